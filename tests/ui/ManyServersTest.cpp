// The window with hundreds of servers: the filter, "Check All" and "Check None" on what it shows, the
// count, the phone's limit beside the pair button, and a pairing with as many as the phone takes.
#include "support/InLanguage.hpp"
#include "ui/WindowTest.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace UiTest {
namespace {

using Strings = std::vector<std::string>;

// Starts each test with 301 rows on screen: 300 the phone can take and "broken", which it can't.
class ManyServersTest : public WindowTest {
protected:
    void SetUp() override
    {
        // server-1 … server-300; the addresses' third part counts the servers in sixty-fours.
        std::vector<PairEntry> servers;
        for (int i = 1; i <= 300; ++i) {
            const std::string name = "server-" + std::to_string(i);
            servers.push_back({.name = name, .ssh = Strings{name}, .user = i == 42 ? "alice" : "deploy",
                               .hosts = Strings{"10.0." + std::to_string(i / 64) + "." + std::to_string(i % 64)}});
        }
        // Nine addresses are one over the limit of 8. No other entry contains "10.9", so that
        // filter shows this row alone.
        servers.push_back({.name = "broken", .ssh = Strings{"broken"}, .user = "deploy", .hosts = Strings(9, "10.9.9.9")});
        system->writeServers(servers);
        open();
    }

    QLineEdit* filter() { return named<QLineEdit>(view.get(), "Filter Servers"); }
    int shownRows() { return static_cast<int>(std::ranges::count_if(view->findChildren<QCheckBox*>(), [](QCheckBox* box) { return box->isVisible(); })); }
    // Clears the field first, so the text replaces the last filter instead of extending it; an
    // empty text just removes the filter.
    void type(const QString& text)
    {
        filter()->clear();
        QTest::keyClicks(filter(), text);
    }
    bool counted(const QString& text) { return showing<QLabel>(view.get(), text) != nullptr; }
};

TEST_F(ManyServersTest, TheFilterNarrowsTheRowsAndTheButtonsTickWhatItShows)
{
    ASSERT_TRUE(filter());
    EXPECT_TRUE(counted("300 of 301 checked")) << "the entry the phone can't take is not ticked";
    EXPECT_FALSE(button("Pair iPhone Or iPad")->isEnabled());
    EXPECT_TRUE(showing<QLabel>(view.get(), "The phone takes up to 64 servers; 300 are checked."));

    const std::pair<QString, int> filters[] = {
        {"server-1", 1 + 10 + 100}, // server-1, -10 … -19, -100 … -199
        {"ALICE", 1},                   // the account, letter case aside
        {"10.0.4.", 300 - 256 + 1},     // an address: server-256 … server-300
        {"10.9", 1},
        {"nothing like it", 0},
    };
    for (const auto& [text, rows] : filters) {
        type(text);
        EXPECT_EQ(shownRows(), rows) << text.toStdString();
    }

    // The filter still matches no row, so there is nothing for the button to untick.
    click("Check None"); // what "nothing like it" shows: nothing changes
    EXPECT_TRUE(counted("300 of 301 checked"));
    type("");
    click("Check None");
    EXPECT_TRUE(counted("0 of 301 checked"));
    EXPECT_FALSE(button("Pair iPhone Or iPad")->isEnabled());
    // The limit is mentioned only when it is exceeded; with nothing ticked the button is disabled
    // without that line.
    EXPECT_FALSE(showing<QLabel>(view.get(), "The phone takes up to 64 servers; 0 are checked."));

    type("server-1");
    click("Check All");
    EXPECT_TRUE(counted("111 of 301 checked"));
    EXPECT_TRUE(showing<QLabel>(view.get(), "The phone takes up to 64 servers; 111 are checked."));
    // Escape in the field empties it and brings every row back.
    QTest::keyClick(filter(), Qt::Key_Escape);
    EXPECT_EQ(filter()->text(), "");
    EXPECT_EQ(shownRows(), 301);
    EXPECT_TRUE(counted("111 of 301 checked")) << "ticks stay through the filter";
    EXPECT_TRUE(model->isSelected("server-150") && !model->isSelected("server-250"));

    // "broken" is the only row shown, yet "Check All" must skip it, as its box is disabled.
    type("10.9");
    click("Check All");
    EXPECT_FALSE(model->isSelected("broken"));
    QCheckBox* broken = named<QCheckBox>(view.get(), "broken");
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->isEnabled());
    EXPECT_EQ(broken->accessibleDescription(), "the phone takes at most 8 addresses; this entry has 9."); // its subtitle
}

TEST_F(ManyServersTest, APairingWithAsManyAsThePhoneTakes)
{
    // This has to come before the filter: "Check None" reaches only the rows shown, so afterwards
    // it would leave the other 236 servers ticked.
    click("Check None");
    type("10.0.1."); // server-64 … server-127
    click("Check All");
    // 127 - 64 + 1 = 64 servers, exactly the phone's limit, so the pair button is enabled.
    EXPECT_TRUE(counted("64 of 301 checked"));
    ASSERT_TRUE(button("Pair iPhone Or iPad")->isEnabled());

    pairUntilConfirming();
    click("Codes Match, Set Up Servers");
    system->releaseSetup();
    ASSERT_TRUE(waitForPhase<PairModel::Done>());
    EXPECT_TRUE(showing<QLabel>(view.get(), "Paired. On your iPhone or iPad, tap a server and look at it to connect."));
    const auto outcome = phone->outcome();
    // The outer check is that the phone finished at all, the inner one that it ended with servers
    // and not a failure.
    ASSERT_TRUE(outcome && *outcome) << (outcome ? TestSupport::failureText(*outcome) : "no outcome");
    ASSERT_EQ((*outcome)->size(), 64u);
    // The first server ticked in list order is also the first the phone receives.
    EXPECT_EQ((*outcome)->front().name, "server-64");
}

// The texts on one line, cut off where they are narrower than they ask to be: German runs about a third
// longer than English, French a little less.
std::vector<std::string> cutOffTexts(const QWidget& window)
{
    std::vector<std::string> cut;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        const auto* label = qobject_cast<const QLabel*>(widget);
        const auto* button = qobject_cast<const QAbstractButton*>(widget);
        if (!widget->isVisible() || !(button || (label && !label->wordWrap()))) continue;
        if (widget->width() < widget->sizeHint().width()) cut.push_back((label ? label->text() : button->text()).toStdString());
    }
    return cut;
}

TEST_F(ManyServersTest, NoTextIsCutOffInTheSmallestWindowInGermanOrFrench)
{
    for (const char* language : {"de", "fr"}) {
        const TestSupport::InLanguage in(language, BUILT_CATALOGUE_DIR);
        PairView window(model);
        window.resize(window.minimumSizeHint());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(cutOffTexts(window), std::vector<std::string>()) << language;
    }
}

} // namespace
} // namespace UiTest
