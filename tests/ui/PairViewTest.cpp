// The server column, the paired devices and the problem alert of the pairing window.

#include "setup/list/ConfigFile.hpp"
#include "ui/WindowTest.hpp"
#include "ui/window/LogBox.hpp"
#include "ui/window/RemovalQuestion.hpp"
#include "ui/window/ServerColumn.hpp"
#include "ui/window/ServerSubtitle.hpp"
#include "ui/window/WindowWords.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <fstream>

namespace UiTest {
namespace {

using PairKit::thisComputerTitle;
using WindowWords::needsTerminalSudo;
using Strings = std::vector<std::string>;

// Calls the function directly, with no window. The account comes from the second argument, not the
// entry: the first case has no user in its entry and still expects "alice".
TEST(ServerSubtitle, FollowsTheEntrysWayIn)
{
    // "-p 2222 web1" is expected to shorten to "via web1", so ssh options stay out of the
    // subtitle. An entry with no ssh field and one with an empty list both end in "via ?".
    // Expected texts that depend on the wording of the title or the sudo note call the same
    // functions as the window, so rewording those does not break the table.
    const struct {
        PairEntry entry;
        std::optional<std::string> account;
        std::string subtitle;
    } cases[] = {
        {{.name = "me", .local = true}, "alice", thisComputerTitle() + " · alice"},
        {{.name = "w", .ssh = Strings{"-p", "2222", "web1"}, .sudo = true, .user = "root"}, "root",
         "root · via web1" + needsTerminalSudo()},
        {{.name = "w", .ssh = Strings{"web1"}, .sudo = false}, std::nullopt, "via web1"}, // ssh hasn't told it yet
        {{.name = "n"}, std::nullopt, "via ?"},
        {{.name = "n", .local = false, .ssh = Strings{}, .user = "deploy"}, "deploy", "deploy · via ?"},
    };
    for (const auto& c : cases) EXPECT_EQ(serverSubtitle(c.entry, c.account), c.subtitle) << c.entry.name;
}

// A server's tick box; rows rebuilt after a change appear once the event loop has run.
QCheckBox* tickBox(QWidget* root, const QString& server)
{
    QCheckBox* box = nullptr;
    // The wait's own result is dropped because the pointer carries it: still null if no such box
    // turned up in time. Callers assert on it before use.
    waitFor([&] { return (box = named<QCheckBox>(root, server)) != nullptr; }, 2);
    return box;
}

// A click on the box itself, as the user ticks it.
void toggle(QCheckBox* box)
{
    // A failed ASSERT in a helper leaves only the helper. The calling test is marked as failed but
    // runs on, so later expectations there may fail as a consequence.
    ASSERT_TRUE(box);
    // Without a position, mouseClick() aims at the widget's centre, which in a wide row can lie
    // past the box and its text, where a click does nothing.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Adds nothing to WindowTest; it gives these tests a suite name, and each of them still gets a
// fresh fixture.
class ServerColumnTest : public WindowTest {};

TEST_F(ServerColumnTest, RowsShowEveryServerInOrderWithItsSubtitle)
{
    // The second entry has a name only, with no way in, address or user, so it doubles as the
    // entry that can't be ticked.
    system->writeServers({{.name = "web1", .ssh = Strings{"web1"}, .user = "root", .hosts = Strings{"web1"}}, {.name = "R&D <b>lab</b>"}});
    open();
    const QList<QCheckBox*> boxes = view->findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0]->text(), "web1");
    // Qt takes a single & in a button's text as the mark of a shortcut letter, so the text holds
    // it doubled and draws one. The accessible name must keep the plain form.
    EXPECT_EQ(boxes[1]->text(), "R&&D <b>lab</b>") << "a name is shown as written, with no shortcut letter";
    EXPECT_EQ(boxes[1]->accessibleName(), "R&D <b>lab</b>");
    EXPECT_TRUE(boxes[0]->isChecked()) << "a loaded list starts ticked";
    EXPECT_TRUE(showing<QLabel>(view.get(), "root · via web1"));
    // What the phone can't take says why, and can't be ticked.
    EXPECT_FALSE(boxes[1]->isChecked() || boxes[1]->isEnabled());
    EXPECT_TRUE(showing<QLabel>(view.get(), "needs an address and a user"));
}

// An entry that leaves its account to ssh shows it, and can be found by it, once ssh has told it.
TEST_F(ServerColumnTest, ARowShowsTheAccountSshLogsInAsOnceItIsKnown)
{
    // The "-F" argument below makes ssh read this file instead of the user's own configuration, so
    // the account it reports for "web" is "deploy" on whichever machine runs the test.
    system->writeSshConfig("Host web\n  User deploy\n");
    system->writeServers({{.name = "web", .ssh = Strings{"-F", system->sshConfig.string(), "web"}, .hosts = Strings{"10.0.0.5"}},
                          {.name = "nas", .ssh = Strings{"nas"}, .user = "admin", .hosts = Strings{"10.0.0.6"}}});
    open();
    auto* filter = named<QLineEdit>(view.get(), "Filter Servers");
    ASSERT_TRUE(filter);
    QTest::keyClicks(filter, "deploy");
    // The filter may be typed before ssh has answered, so the row has to turn up by itself when
    // the account arrives. Only then is "nas" looked for, when the filter has demonstrably taken
    // effect.
    EXPECT_TRUE(waitFor([&] { return named<QCheckBox>(view.get(), "web") != nullptr; })) << "the filter finds the account";
    EXPECT_FALSE(named<QCheckBox>(view.get(), "nas"));
    // "nas" is filtered out by "deploy"; clearing brings its row back so that both subtitles can
    // be found.
    filter->clear();
    EXPECT_TRUE(showing<QLabel>(view.get(), "deploy · via web"));
    EXPECT_TRUE(showing<QLabel>(view.get(), "admin · via nas"));
}

TEST_F(ServerColumnTest, StartButtonIsEnabledOnlyWhileSomethingIsTicked)
{
    system->writeServers({{.name = "web1", .ssh = Strings{"web1"}, .hosts = Strings{"web1"}}, {.name = "nas", .ssh = Strings{"nas"}, .hosts = Strings{"nas"}}});
    open();
    QPushButton* start = button("Pair iPhone Or iPad");
    ASSERT_TRUE(start);
    EXPECT_TRUE(start->isEnabled());

    // Ticked servers go from both, to "nas", to none, and back to "nas". The box is looked up anew
    // for each click, since a row rebuilt after a change would leave an earlier pointer dangling.
    toggle(tickBox(view.get(), "web1"));
    EXPECT_TRUE(start->isEnabled());
    toggle(tickBox(view.get(), "nas"));
    EXPECT_TRUE(model->selected().empty());
    EXPECT_FALSE(start->isEnabled());

    toggle(tickBox(view.get(), "nas"));
    EXPECT_EQ(model->selected(), std::set<std::string>{"nas"});
    EXPECT_TRUE(start->isEnabled());

    model->reload(); // ticks every server again; the boxes follow the model
    // "web1" was left unticked above, so a tick here can only come from the reload.
    QCheckBox* web1 = tickBox(view.get(), "web1");
    ASSERT_TRUE(web1);
    EXPECT_TRUE(web1->isChecked());
}

TEST_F(ServerColumnTest, RemoveFromListInTheRowsMenuRemovesTheServer)
{
    system->writeServers({{.name = "web1", .ssh = Strings{"web1"}, .hosts = Strings{"web1"}}, {.name = "nas", .ssh = Strings{"nas"}, .hosts = Strings{"nas"}}});
    open();
    QCheckBox* box = tickBox(view.get(), "web1");
    ASSERT_TRUE(box);

    QStringList offered;
    // Queued before the event is sent, because sendEvent() does not return until the menu has
    // closed. The timer fires inside the menu's own event loop and answers it from there; started
    // afterwards, it would come too late. That order also keeps the captured locals alive.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // With no menu open, the list of offered actions stays empty and the comparison below
        // reports it.
        if (!menu) return;
        for (QAction* action : menu->actions()) offered << action->text();
        // A menu opens with no action highlighted, so Down moves to the first one and Return
        // triggers it.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), box->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(box, &event);

    EXPECT_EQ(offered, QStringList{"Remove From List"});
    // The model has changed by the time the menu closes, but the row goes only when the event loop
    // rebuilds the list, hence the wait below.
    ASSERT_EQ(model->config().servers.size(), 1u);
    EXPECT_EQ(model->config().servers[0].name, "nas");
    EXPECT_TRUE(waitFor([&] { return named<QCheckBox>(view.get(), "web1") == nullptr; }));
    EXPECT_TRUE(tickBox(view.get(), "nas"));
}

TEST_F(ServerColumnTest, EmptyListKeepsItsHeightAndDevicesSayNoneYet)
{
    system->writeServers({});
    open();
    EXPECT_TRUE(view->findChildren<QCheckBox*>().isEmpty());
    auto* list = named<QWidget>(view.get(), "Servers");
    ASSERT_TRUE(list);
    EXPECT_GE(list->height(), 170);
    EXPECT_TRUE(showing<QLabel>(view.get(), "None yet."));
    EXPECT_FALSE(showing<QPushButton>(view.get(), "Remove From Servers"));
    EXPECT_FALSE(button("Pair iPhone Or iPad")->isEnabled());
}

// The question that "Remove From Servers" asks, once it is up.
QMessageBox* removalQuestion(QWidget* view)
{
    QMessageBox* question = nullptr;
    waitFor([&] {
        // Existing is not enough: the callers send keys and clicks next, so the question has to be
        // on screen as well.
        question = view->findChild<QMessageBox*>();
        return question && question->isVisible();
    });
    return question;
}

TEST_F(ServerColumnTest, RemoveFromServersAsksFirstAndOnlyRemoveStartsTheRemoval)
{
    system->writeServers({{.name = "nas", .ssh = Strings{"nas"}, .hosts = Strings{"nas"}}, {.name = "web1", .ssh = Strings{"web1"}, .hosts = Strings{"web1"}}});
    system->addDeviceFile("tarnwick-aaaa1111");
    open();
    EXPECT_FALSE(showing<QLabel>(view.get(), "None yet."));
    EXPECT_TRUE(named<QLabel>(view.get(), "tarnwick-aaaa1111"));
    const auto* noLog = view->findChild<LogBox*>();
    EXPECT_FALSE(noLog && noLog->isVisible()) << "no log, no box";
    QPushButton* remove = button("Remove From Servers");
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->toolTip(), "Removes this device's key from every server in the list");

    // Enter answers the default, "Cancel"; Escape and closing do the same. None of them removes anything.
    for (const auto& answer : std::vector<std::function<void(QMessageBox*)>>{
             [](QMessageBox* q) { QTest::keyClick(q, Qt::Key_Return); },
             [](QMessageBox* q) { QTest::keyClick(q, Qt::Key_Escape); },
             [](QMessageBox* q) { q->close(); }}) {
        QTest::mouseClick(remove, Qt::LeftButton);
        QMessageBox* question = removalQuestion(view.get());
        ASSERT_TRUE(question);
        EXPECT_EQ(question->text(), "Remove tarnwick-aaaa1111 from your servers?");
        EXPECT_EQ(question->informativeText(), "Its key comes off the 2 servers in your list.");
        EXPECT_EQ(question->windowModality(), Qt::WindowModal);
        ASSERT_TRUE(question->defaultButton() && question->escapeButton());
        EXPECT_EQ(question->defaultButton()->text(), "Cancel");
        // One button serves as both default and escape button, and Qt also answers a closed
        // message box with the escape button, so all three ways out end in "Cancel".
        EXPECT_EQ(question->escapeButton(), question->defaultButton());
        answer(question);
        // The old question must be gone before the next round, or removalQuestion() could find it
        // instead of the new one.
        EXPECT_TRUE(waitFor([&] { return view->findChild<QMessageBox*>() == nullptr; }));
        // The message after << is evaluated only when the expectation fails, so front() is not
        // called on an empty log.
        EXPECT_TRUE(model->log().empty()) << model->log().front();
        EXPECT_EQ(model->devices(), Strings{"tarnwick-aaaa1111"});
    }

    QTest::mouseClick(remove, Qt::LeftButton);
    QMessageBox* question = removalQuestion(view.get());
    ASSERT_TRUE(question);
    QAbstractButton* confirm = nullptr;
    // Found by its text, because the order of a message box's buttons differs between platforms.
    for (QAbstractButton* b : question->buttons())
        if (b->text() == "Remove") confirm = b;
    ASSERT_TRUE(confirm);
    EXPECT_EQ(question->buttonRole(confirm), QMessageBox::DestructiveRole);
    QTest::mouseClick(confirm, Qt::LeftButton);
    auto* log = view->findChild<LogBox*>();
    ASSERT_TRUE(log && log->isVisible());
    // Checked without a wait: the first line must be in the log once the click returns. Only the
    // start is compared, as the removal may add more lines.
    EXPECT_TRUE(log->text().startsWith("Removing tarnwick-aaaa1111 from your servers…"));
    EXPECT_EQ(log->height(), LogBox::heightPoints);
}

// How far a removal reaches, for every count the sentence has a form for.
TEST(RemovalQuestion, SaysHowManyServersTheKeyComesOff)
{
    // Zero has a sentence of its own, 1 takes the singular, and 2 and 301 share the plural with
    // the number filled in.
    const std::pair<std::size_t, QString> cases[] = {
        {0, "Your list has no servers, so only its entry under Paired Devices goes."},
        {1, "Its key comes off the 1 server in your list."},
        {2, "Its key comes off the 2 servers in your list."},
        {301, "Its key comes off the 301 servers in your list."},
    };
    QWidget window;
    for (const auto& [servers, reach] : cases) {
        QMessageBox* question = askToRemoveDevice(&window, "Anna's iPhone", servers, [] {});
        EXPECT_EQ(question->text(), "Remove Anna's iPhone from your servers?");
        EXPECT_EQ(question->informativeText(), reach) << servers << " servers";
        // Deleting a child also takes it off its parent's list, so the window does not delete it
        // again at the end of the test.
        delete question;
    }
}

TEST_F(ServerColumnTest, AProblemShowsInAnAlertThatTakesTheKeyboardUntilDismissed)
{
    // The temporary stream closes at the end of this statement, so the broken text is on disk
    // before open() reads it.
    std::ofstream(system->config) << "{ not json";
    open();
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(waitFor([&] { return (alert = view->problemAlert()) && alert->isVisible(); }));
    EXPECT_EQ(alert->windowTitle(), "Tarnwick Pair");
    // What follows the colon is the reason for the failure, whose wording is left open here.
    EXPECT_TRUE(alert->text().startsWith(QString::fromStdString("Couldn't read " + system->config.string() + ": ")))
        << alert->text().toStdString();

    // In front, with the focus: Enter answers it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(alert));
    EXPECT_EQ(QApplication::focusWidget(), alert->button(QMessageBox::Ok));
    // Sent to the window rather than to the button, so the key takes the route of real typing and
    // reaches whatever holds the focus.
    QTest::keyClick(alert->windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return view->problemAlert() == nullptr; }));
    EXPECT_FALSE(model->problem());
}

// A wider window gives the server column part of the spare width, up to its widest, and long names
// show more of themselves.
TEST_F(ServerColumnTest, TheServerColumnTakesSpareWidthUpToItsWidest)
{
    const std::string longName = "Build farm in the basement behind the boiler, second rack from the left";
    system->writeServers({{.name = longName, .ssh = Strings{"build"}, .hosts = Strings{"build"}}});
    open();
    auto* column = view->findChild<ServerColumn*>();
    QCheckBox* box = tickBox(view.get(), QString::fromStdString(longName));
    ASSERT_TRUE(column && box);
    const auto widthAt = [&](int windowWidth) {
        view->resize(windowWidth, PairView::defaultSize.height());
        waitFor([&] { return view->width() == windowWidth; }, 2);
        // Lets the layout work still queued after the resize finish, so that the column's width is
        // the settled one.
        QCoreApplication::processEvents();
        return column->width();
    };
    EXPECT_EQ(widthAt(PairView::defaultSize.width()), ServerColumn::widthPoints);
    const QString shortened = box->text();
    EXPECT_TRUE(shortened.endsWith(QStringLiteral("…")));
    const int wider = widthAt(1100);
    EXPECT_GT(wider, ServerColumn::widthPoints);
    // Strictly between the two limits, which shows the column growing with the window rather than
    // jumping to its widest.
    EXPECT_LT(wider, ServerColumn::widestPoints);
    EXPECT_GT(box->text().size(), shortened.size()) << "the name is not given the new width";
    EXPECT_EQ(widthAt(2400), ServerColumn::widestPoints);
}

// Thirty devices appearing later (a reload) neither squeeze the rows into each other nor push the
// window off the screen: the device list scrolls and the window's minimum follows its content.
TEST_F(ServerColumnTest, ThirtyDevicesScrollInsteadOfOverlapping)
{
    system->writeServers({{.name = "nas", .ssh = Strings{"nas"}, .hosts = Strings{"nas"}}});
    open();
    // Added after open(), so the window was first laid out with no devices. The numbers run from
    // 1000 to 1029, which keeps the names equally long.
    for (int i = 0; i < 30; ++i) system->addDeviceFile("tarnwick-many" + std::to_string(1000 + i));
    model->reload();

    QList<QPushButton*> removes;
    auto laidOut = [&] {
        removes = view->findChildren<QPushButton*>();
        removes.removeIf([](QPushButton* b) { return b->text() != "Remove From Servers" || !b->isVisible(); });
        // A widget scrolled or clipped out of sight still counts as visible, but its visible
        // region is empty. The size is compared first, so front() is not reached on an empty list.
        return removes.size() == 30 && removes.front()->visibleRegion().boundingRect().height() > 0;
    };
    ASSERT_TRUE(waitFor(laidOut)) << "the first device's row is not on screen";
    // Holds the bottom edge of the row before; -1 lets the first one pass. A row at 0 with a
    // height of 40 requires the next to start at 40 or lower down.
    int below = -1;
    for (QPushButton* b : removes) {
        const QWidget* row = b->parentWidget();
        EXPECT_GE(row->height(), row->sizeHint().height()) << "a squeezed row";
        EXPECT_GE(row->y(), below) << "rows overlap";
        below = row->y() + row->height();
    }
    // From the button up: its row, the widget holding the rows, the viewport, the scroll area.
    // Another layer of nesting would make the cast give null, which the assertion catches.
    const auto* list = qobject_cast<QAbstractScrollArea*>(removes.front()->parentWidget()->parentWidget()->parentWidget()->parentWidget());
    ASSERT_TRUE(list);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0) << "the device list does not scroll";
    EXPECT_GE(list->height(), 3 * removes.front()->parentWidget()->height()) << "fewer than three rows shown";
    auto* servers = named<QWidget>(view.get(), "Servers");
    ASSERT_TRUE(servers);
    EXPECT_GE(servers->height(), ServerColumn::listMinimumHeight);
    EXPECT_GE(view->height(), view->minimumSizeHint().height());
    // The minimum has to equal what the layout asks for now, with thirty devices, and still stay
    // within the bound below. Both hold only if the rows scroll instead of adding their full
    // height.
    EXPECT_EQ(view->minimumSize(), view->layout()->totalMinimumSize()) << "the minimum was fixed at the start";
    EXPECT_LE(view->minimumSize().height(), 700) << "the window no longer fits a small screen";
}

} // namespace
} // namespace UiTest
