// The app around the window: the tray menu, the window's life with and without a tray and as trays
// come and go, Ctrl+Q, and the hand-over from a second start with its launch token.
#include "platform/files/FileDescriptor.hpp"
#include "ui/AppShell.hpp"
#include "ui/UiFixture.hpp"
#include "ui/desktop/ActivationRequest.hpp"
#include "ui/desktop/SingleInstance.hpp"
#include "ui/window/LinkField.hpp"
#include "ui/window/PairWindow.hpp"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>

namespace UiTest {
namespace {

// The empty string marks the separator, as entries() returns one for it, so a single comparison
// checks the texts, their order and where the separator sits.
const QStringList menuEntries{"Pair iPhone Or iPad…", "Reload Server List", "Start at Login", "", "Quit Tarnwick Pair"};

QStringList entries(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions()) texts << (action->isSeparator() ? QString() : action->text());
    return texts;
}

// Matches the whole text, the ellipsis character included, and returns null when no action has it.
// A renamed entry therefore has to change both in menuEntries and in the tests that look it up
// here.
QAction* entry(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text) return action;
    return nullptr;
}

class AppShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        system->writeServers({PairEntry{.name = "Build box", .ssh = std::vector<std::string>{"build"}, .hosts = std::vector<std::string>{"build"}}});
        model = createModel(system);
    }

    void TearDown() override
    {
        // The tests' shells are locals and are gone by now, while the fixture still holds the
        // model and the system, so a pairing left running, as the first tray test leaves one, can
        // be ended here.
        EXPECT_TRUE(endPairing(*system, *model));
        // This setting belongs to the whole application and a shell with a tray leaves it false.
        // Putting back Qt's default keeps one test from deciding how the next one behaves.
        QApplication::setQuitOnLastWindowClosed(true);
    }

    std::shared_ptr<UiSystem> system = std::make_shared<UiSystem>();
    std::shared_ptr<PairModel> model;
};

TEST_F(AppShellTest, WithATrayTheMenuOpensTheWindowAndClosingItKeepsThePairing)
{
    AppShell shell(model);
    // The test states whether there is a tray, so the result does not depend on the desktop it
    // runs on.
    shell.useTray(true);
    EXPECT_EQ(entries(shell.menu()), menuEntries);
    EXPECT_FALSE(shell.window().isVisible()) << "with a tray the window waits for the menu";

    // trigger() runs what is connected to the action without popping up the menu, so no tray has
    // to be clicked.
    entry(shell.menu(), "Pair iPhone Or iPad…")->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell.window()));
    EXPECT_EQ(shell.window().windowTitle(), "Tarnwick Pair");
    EXPECT_EQ(shell.window().size(), PairWindow::defaultSize);

    model->startPairing();
    // The link is read only once the model waits for a device; it is kept to compare with what the
    // window shows after it was closed and opened again.
    ASSERT_TRUE(waitForPhase<PairModel::Waiting>(*model));
    const QString link = QString::fromStdString(model->link());
    // close() returns true when the window accepted the event. The window is hidden, not
    // destroyed, which is why shell.window() can still be used below.
    EXPECT_TRUE(shell.window().close());
    EXPECT_FALSE(shell.window().isVisible());
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed()) << "closing the window would quit the app";
    EXPECT_TRUE(model->hasSession()) << "closing the window ended the pairing";

    entry(shell.menu(), "Pair iPhone Or iPad…")->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell.window()));
    const auto* field = shell.window().findChild<LinkField*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), link) << "the reopened window shows another link";
}

// A start from a launcher must show something, tray or not; the start at login stays in the tray (and
// without one waits for it before it shows the window).
TEST_F(AppShellTest, APlainStartShowsTheWindowTrayOrNotAndAStartAtLoginOnlyTheIcon)
{
    // Only the combination of a tray and a start in the background can rely on the icon alone. In
    // the last row there is neither window nor icon yet: the shell is still waiting for a tray.
    for (const auto& [tray, background, shown] : {std::tuple{true, false, true}, {false, false, true}, {true, true, false},
                                                  {false, true, false}}) {
        SCOPED_TRACE(std::string(tray ? "with" : "without") + " a tray, " + (background ? "--background" : "plain"));
        AppShell shell(model);
        shell.useTray(tray);
        shell.start(background, {});
        EXPECT_EQ(shell.window().isVisible(), shown);
        EXPECT_EQ(shell.trayIcon() != nullptr, tray);
        shell.window().hide();
    }
}

TEST_F(AppShellTest, WithoutATrayTheWindowCarriesTheMenuAndClosingItQuits)
{
    AppShell shell(model);
    shell.useTray(false);
    const QList<QAction*> bar = shell.window().menuBar()->actions();
    // An assertion, because bar[0] is read next and would be out of range in an empty menu bar.
    ASSERT_EQ(bar.size(), 1);
    EXPECT_EQ(bar[0]->text(), "Tarnwick Pair");
    // Compares addresses: the menu bar shows the same QMenu object that shell.menu() returns, so
    // both ways in share one set of actions.
    EXPECT_EQ(bar[0]->menu(), &shell.menu());
    EXPECT_EQ(entries(shell.menu()), menuEntries);

    shell.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell.window()));
    // Measured on the central widget, so the height the menu bar takes is not counted as room for
    // the content.
    EXPECT_GE(shell.window().centralWidget()->width(), 740);
    EXPECT_GE(shell.window().centralWidget()->height(), 560);

    // Closing the window must end the application's event loop; the watchdog ends it otherwise.
    constexpr int closed = 0, stillRunning = 2;
    // The zero timer fires only once exec() is running. Closing the window before that would ask
    // for a quit while there is no event loop to end, and exec() would then go on until the
    // watchdog.
    QTimer::singleShot(0, &shell.window(), [&shell] { shell.window().close(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // Exit code 2 tells the watchdog's end from a normal quit, which makes exec() return 0.
    // Without it a shell that fails to quit would hang the test run.
    QObject::connect(&watchdog, &QTimer::timeout, [] { QApplication::exit(stillRunning); });
    watchdog.start(10'000);
    EXPECT_EQ(QApplication::exec(), closed) << "the app went on without a window or a tray icon";
}

TEST_F(AppShellTest, TheIconFollowsTheTrayAndTheWindowIsTheWayInWhileThereIsNone)
{
    AppShell shell(model);
    shell.useTray(false);
    EXPECT_EQ(shell.trayIcon(), nullptr) << "an icon without a tray";
    shell.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell.window()));
    EXPECT_TRUE(shell.window().menuBar()->isVisible());

    // useTray() may be called again on a living shell. Each call moves the menu between tray and
    // window and sets whether closing the last window quits.
    shell.useTray(true); // a panel that started after the app
    const QSystemTrayIcon* first = shell.trayIcon();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(entries(shell.menu()), menuEntries);
    EXPECT_FALSE(shell.window().menuBar()->isVisible()) << "the menu is in the tray now";
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed()) << "closing the window would quit although there is a tray";

    // QPointer turns null when its object is destroyed. Comparing addresses would not do, since
    // the new icon may be allocated where the old one was. No events are processed before the
    // check, so the old icon has to be deleted within useTray() itself.
    QPointer<const QSystemTrayIcon> old(first);
    shell.useTray(true); // the tray was replaced: a restarted panel knows nothing of the old icon
    EXPECT_TRUE(old.isNull()) << "the old icon was kept for the new tray";
    ASSERT_NE(shell.trayIcon(), nullptr);

    shell.useTray(false);
    EXPECT_EQ(shell.trayIcon(), nullptr);
    EXPECT_TRUE(shell.window().menuBar()->isVisible());
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed()) << "without a tray nothing would be left after the window";
}

TEST_F(AppShellTest, ControlQQuitsFromTheWindowAndReloadReadsTheListAgain)
{
    AppShell shell(model);
    shell.useTray(true);
    QAction* quit = entry(shell.menu(), "Quit Tarnwick Pair");
    ASSERT_NE(quit, nullptr);
    shell.showWindow();
    // Waits for the active window, not just an exposed one, because Qt matches window shortcuts
    // only in the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell.window()));
    QSignalSpy quitting(quit, &QAction::triggered);
    // Sent to the window handle, so the key passes through Qt's shortcut handling as a real one
    // does. The tray is in use, so this also shows that the shortcut works while the window's menu
    // bar is hidden.
    QTest::keyClick(shell.window().windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quitting.count(), 1) << "Ctrl+Q in the window did not reach the quit entry";
    QCoreApplication::processEvents(); // the quit it asked for, a no-op outside the event loop

    // Deselected first, so the last check can pass only if the reload selects a server again that
    // kept its name. Its entry changes from ssh to local in between.
    model->setSelected("Build box", false);
    system->writeServers({PairEntry{.name = "Build box", .local = true}, PairEntry{.name = "Web", .local = true}});
    entry(shell.menu(), "Reload Server List")->trigger();
    // Checked right after trigger() with no wait, so the reload has to be finished when the action
    // returns.
    EXPECT_EQ(model->config().servers.size(), 2u);
    EXPECT_TRUE(model->isSelected("Build box") && model->isSelected("Web"));
}

TEST(SingleInstance, ALaterStartAsksTheRunningOneToShowItsWindowWithItsLaunchToken)
{
    // A fresh UUID gives a name that no running app and no parallel test run listens on.
    const QByteArray name = SingleInstance::socketName(QUuid::createUuid().toString());
    // Three objects in one process play three starts. Constructing one claims nothing; the name is
    // taken only by listen(), as the first check shows.
    SingleInstance running(name), later(name), other(SingleInstance::socketName("another list"));
    EXPECT_FALSE(later.askRunningToShow()) << "found an app where none runs";

    ASSERT_TRUE(running.listen());
    std::vector<ActivationRequest> requests;
    QObject::connect(&running, &SingleInstance::showRequested, [&requests](const ActivationRequest& r) { requests.push_back(r); });
    EXPECT_FALSE(later.listen()) << "two apps answer for the same list";
    const ActivationRequest launch{"a1b2c3d4e5f6", "launcher-42-host_TIME1234"};
    EXPECT_TRUE(later.askRunningToShow(launch));
    EXPECT_TRUE(later.askRunningToShow());
    // Requests arrive through the event loop, which waitFor() keeps turning. They must come in the
    // order they were sent, and the one without a token counts as a request too.
    ASSERT_TRUE(waitFor([&requests] { return requests.size() == 2; }));
    EXPECT_EQ(requests[0], launch);
    EXPECT_EQ(requests[1], ActivationRequest{});
    EXPECT_FALSE(other.askRunningToShow()) << "an app for another list answered";
}

// What reaches the running app comes from another process: a start that sends too much is not
// obeyed, and one that connects and says nothing holds up no one.
TEST(SingleInstance, AnOversizedOrSilentRequestIsDroppedWithoutHoldingUpTheNext)
{
    const QByteArray name = SingleInstance::socketName(QUuid::createUuid().toString());
    SingleInstance running(name), later(name);
    ASSERT_TRUE(running.listen());
    std::vector<ActivationRequest> requests;
    QObject::connect(&running, &SingleInstance::showRequested, [&requests](const ActivationRequest& r) { requests.push_back(r); });

    // A bare client that connects and writes nothing. It stays open until the end of the test, so
    // the requests below have to get past it.
    const Platform::FileDescriptor silent(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    // The first byte of sun_path stays zero, which puts the name in Linux's abstract socket
    // namespace, so no file is created.
    std::memcpy(address.sun_path + 1, name.constData(), static_cast<std::size_t>(name.size()));
    // An abstract name is not ended by a zero byte: its length comes from the address length. That
    // must be the offset of sun_path, plus one for the leading zero, plus the name, so 2 + 1 + 20
    // = 23 for a name of 20 bytes. Passing the size of the whole struct would make the trailing
    // zeros part of the name.
    ASSERT_EQ(::connect(silent.get(), reinterpret_cast<const sockaddr*>(&address),
                        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(name.size()))),
              0);
    // The token alone is as long as a whole message may be, so the message naming it is too long.
    // The sender still gets true; the request is dropped on the receiving side.
    EXPECT_TRUE(later.askRunningToShow({QByteArray(ActivationRequest::maxMessageBytes, 'x'), {}}));
    EXPECT_TRUE(later.askRunningToShow({"token", {}}));
    ASSERT_TRUE(waitFor([&requests] { return !requests.empty(); }));
    EXPECT_EQ(requests.front(), (ActivationRequest{"token", {}}));
    // Nothing more may arrive, so a passing test waits out this whole limit.
    EXPECT_FALSE(waitFor([&requests] { return requests.size() > 1; }, 3.0)) << "the oversized or the silent start was shown";
}

TEST(ActivationRequest, KeepsOnlyValuesALauncherCouldHaveGiven)
{
    const QByteArray longest(ActivationRequest::maxValueBytes, 'a');
    // The two values are judged separately: a bad token is dropped while a good startup id beside
    // it is kept. A value of exactly maxValueBytes passes and one byte more does not. Blanks,
    // tabs, bytes outside ASCII, quotes and backslashes rule a value out, while unknown keys and
    // lines without an equals sign are skipped. The last row starts with a good id of two letters,
    // but its 22 bytes plus maxMessageBytes line feeds exceed the limit, so the whole message is
    // ignored.
    const struct {
        QByteArray message;
        ActivationRequest expected;
    } cases[] = {
        {ActivationRequest{"0123abcdef", "host;1234;5;6_TIME987"}.encoded(), {"0123abcdef", "host;1234;5;6_TIME987"}},
        {"", {}},
        {"XDG_ACTIVATION_TOKEN=" + longest, {longest, {}}},
        {"XDG_ACTIVATION_TOKEN=" + longest + "a\nDESKTOP_STARTUP_ID=id", {{}, "id"}},
        {"XDG_ACTIVATION_TOKEN=two words\nDESKTOP_STARTUP_ID=ok", {{}, "ok"}},
        {"XDG_ACTIVATION_TOKEN=tab\there", {}},
        {"XDG_ACTIVATION_TOKEN=caf\xc3\xa9", {}},
        {"XDG_ACTIVATION_TOKEN=quo\"te\nDESKTOP_STARTUP_ID=back\\slash", {}},
        {"SOMETHING_NEW=1\nno equals sign\nDESKTOP_STARTUP_ID=kept", {{}, "kept"}},
        {"DESKTOP_STARTUP_ID=id\n" + QByteArray(ActivationRequest::maxMessageBytes, '\n'), {}},
    };
    for (const auto& [message, expected] : cases) EXPECT_EQ(ActivationRequest::parse(message), expected) << message.toStdString();
}

// On Wayland the token, else the startup id, which older launchers pass as the token; a notification
// server's token serves both platforms, and only when a launcher could have given it.
TEST(ActivationRequest, WaylandTakesTheTokenElseTheStartupId)
{
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((ActivationRequest{"token", "id_TIME1"}.waylandToken()), "token");
    EXPECT_EQ((ActivationRequest{{}, "id_TIME1"}.waylandToken()), "id_TIME1");
    EXPECT_EQ(ActivationRequest{}.waylandToken(), "");
    EXPECT_EQ(ActivationRequest::fromServiceToken("click_TIME2"), (ActivationRequest{"click_TIME2", "click_TIME2"}));
    EXPECT_EQ(ActivationRequest::fromServiceToken("two words"), ActivationRequest{});
}

} // namespace
} // namespace UiTest
