// The window follows the server list and the paired devices as the terminal front end changes them,
// and the edits of both are kept: the real model, the real files, the real `tarnwick-pair`.

#include "ui/window/AddServerSheet.hpp"
#include "ui/WindowTest.hpp"

#include "setup/list/ConfigFile.hpp"
#include "support/Background.hpp"
#include "support/Sshd.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <gmock/gmock.h>

namespace UiTest {
namespace {

using testing::ElementsAre;

class FollowingTest : public WindowTest {
protected:
    void SetUp() override
    {
        system->followFiles = true;
        system->writeServers({{.name = "Here", .local = true}});
        system->writeSshConfig("Host hostC\nHost hostD\n");
        home.write(".ssh/config", "Host hostB\n");
    }

    // `tarnwick-pair` with these arguments on the window's server list, from a home of its own.
    std::vector<std::string> terminal(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> argv = {"/usr/bin/env", "HOME=" + home.path().string(),
                                         "TARNWICK_PAIR_CONFIG=" + system->config.string(), TARNWICK_PAIR_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    }
    int runTerminal(const std::vector<std::string>& arguments) const
    {
        std::string output;
        const int status = TestSupport::runProgram(terminal(arguments), &output);
        EXPECT_EQ(status, 0) << output;
        return status;
    }

    // The servers' tick boxes the window shows, in order (rows it replaced are hidden until they go).
    std::vector<QCheckBox*> ticks() const
    {
        std::vector<QCheckBox*> shown;
        for (QCheckBox* tick : view->findChildren<QCheckBox*>())
            if (tick->isVisible()) shown.push_back(tick);
        return shown;
    }
    QStringList rows() const
    {
        QStringList names;
        for (QCheckBox* tick : ticks()) names << tick->accessibleName();
        return names;
    }
    std::vector<std::string> inFile() const
    {
        std::vector<std::string> names;
        for (const auto& entry : PairKit::loadConfig(system->config).config.servers) names.push_back(entry.name);
        return names;
    }

    void addThroughTheSheet(const QString& alias)
    {
        click("Add From SSH Config…");
        AddServerSheet* sheet = view->addServerSheet();
        ASSERT_TRUE(sheet && waitFor([&] { return sheet->isVisible(); }));
        QComboBox* picker = named<QComboBox>(sheet, "Host");
        ASSERT_TRUE(picker);
        picker->setCurrentIndex(picker->findText(alias));
        QTest::mouseClick(showing<QPushButton>(sheet, "Add"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return view->addServerSheet() == nullptr; }));
    }

    TestSupport::TempDir home;
};

TEST_F(FollowingTest, TheTerminalsEditsAreShownAndTheAppsEditsKeepThem)
{
    open();
    runTerminal({"add", "hostB"});
    ASSERT_TRUE(waitFor([&] { return rows() == QStringList{"Here", "hostB"}; })) << rows().join(", ").toStdString();
    addThroughTheSheet("hostC");
    EXPECT_THAT(inFile(), ElementsAre("Here", "hostB", "hostC"));
    EXPECT_TRUE(waitFor([&] { return rows() == QStringList{"Here", "hostB", "hostC"}; }));
    EXPECT_TRUE(model->isSelected("hostB") && model->isSelected("hostC"));

    // A removal in the terminal, and the app adding before it has shown it.
    runTerminal({"remove", "hostB"});
    model->addServer({.host = {.alias = "hostD"}, .name = "hostD", .user = "alice", .addresses = "hostD"});
    EXPECT_THAT(inFile(), ElementsAre("Here", "hostC", "hostD"));
    EXPECT_TRUE(waitFor([&] { return rows() == QStringList{"Here", "hostC", "hostD"}; }));
    EXPECT_FALSE(model->problem());

    // The rows built anew for a change made elsewhere: a focused server keeps the focus.
    ticks()[1]->setFocus(Qt::TabFocusReason);
    runTerminal({"add", "hostB"});
    ASSERT_TRUE(waitFor([&] { return rows() == QStringList{"Here", "hostC", "hostD", "hostB"}; }));
    ASSERT_TRUE(view->focusWidget());
    EXPECT_EQ(view->focusWidget()->accessibleName(), "hostC");
}

// The app's own write is not shown a second time: the rows stay the same widgets, the focus where it is.
TEST_F(FollowingTest, TheAppsOwnEditIsNotShownTwice)
{
    open();
    addThroughTheSheet("hostC");
    ASSERT_TRUE(waitFor([&] { return rows() == QStringList{"Here", "hostC"}; }));
    const auto shown = ticks();
    QWidget* focused = view->focusWidget();
    ASSERT_TRUE(focused);

    system->addDeviceFile(phoneTag); // what the watch saw before it has been followed once it shows
    ASSERT_TRUE(waitFor([&] { return named<QLabel>(view.get(), QString::fromStdString(phoneTag)) != nullptr; }));
    EXPECT_EQ(ticks(), shown) << "the server rows were built again";
    EXPECT_EQ(view->focusWidget(), focused);
}

// A device the terminal front end pairs appears in the running window's "Paired Devices".
TEST_F(FollowingTest, ADevicePairedInTheTerminalAppearsInTheWindow)
{
    open();
    using TestSupport::Background;
    Background pair(terminal({"pair", "--host", "127.0.0.1", "--no-qr", "--yes", "--batch"}));
    const auto link = pair.lineStartingWith("tarnwick://", 10);
    ASSERT_TRUE(link) << pair.transcript();
    const auto key = home.path() / "phone";
    ASSERT_EQ(TestSupport::runProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ecdsa", "-b", "256", "-N", "", "-C",
                                       "tarnwick-term0001", "-f", key.string()}),
              0);
    Background scan(terminal({"scan", *link, "--key", key.string() + ".pub", "--yes"}));
    ASSERT_EQ(pair.exitStatus(30), 0) << pair.transcript();
    EXPECT_TRUE(waitFor([&] { return named<QLabel>(view.get(), "tarnwick-term0001") != nullptr; }));
}

} // namespace
} // namespace UiTest
