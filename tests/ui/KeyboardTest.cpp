// The pairing window from the keyboard: where the focus goes at each screen change, Enter and Escape,
// and that every tab stop shows its focus.

#include "ui/WindowTest.hpp"
#include "ui/window/LinkField.hpp"
#include "ui/window/LogBox.hpp"

#include <QApplication>
#include <QProgressBar>
#include <QTest>

#include <filesystem>

namespace UiTest {
namespace {

using Strings = std::vector<std::string>;

// What has the keyboard focus, as a user would name it.
std::string focused()
{
    QWidget* widget = QApplication::focusWidget();
    if (!widget) return "nothing";
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().toStdString();
    if (qobject_cast<QProgressBar*>(widget)) return "progress";
    return widget->metaObject()->className();
}

class KeyboardTest : public WindowTest {
protected:
    void SetUp() override
    {
        system->writeServers({{.name = "web1", .ssh = Strings{"web1"}, .hosts = Strings{"web1"}}});
        system->addDeviceFile("tarnwick-aaaa1111"); // its "Remove From Servers" follows in the tab chain
    }

    void openActive()
    {
        open();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }

    void press(Qt::Key key) { QTest::keyClick(view->windowHandle(), key); }

    // Starts a pairing and lets the phone scan it, up to the question about the codes.
    void toConfirming()
    {
        press(Qt::Key_Return); // the focus is on "Pair iPhone Or iPad"
        ASSERT_TRUE(waitForPhase<PairModel::Waiting>());
        phone = std::make_unique<Phone>(model->link());
        ASSERT_TRUE(phone->matchingCode());
        ASSERT_TRUE(waitForPhase<PairModel::Confirming>());
    }
};

TEST_F(KeyboardTest, FocusFollowsEveryScreenAndNeverLandsOnADevice)
{
    openActive();
    EXPECT_EQ(focused(), "Pair iPhone Or iPad");

    press(Qt::Key_Return);
    ASSERT_TRUE(waitForPhase<PairModel::Waiting>());
    EXPECT_EQ(focused(), "Cancel");
    press(Qt::Key_Return); // presses Cancel
    ASSERT_TRUE(waitForPhase<PairModel::Failed>());
    EXPECT_EQ(std::get<PairModel::Failed>(model->phase()).message, "Pairing cancelled.");
    EXPECT_EQ(focused(), "Pair iPhone Or iPad");

    toConfirming();
    EXPECT_EQ(focused(), "Codes Match, Set Up Servers");
    QTest::mouseClick(button("Codes Don't Match"), Qt::LeftButton);
    ASSERT_TRUE(waitForPhase<PairModel::Failed>());
    EXPECT_EQ(focused(), "Pair iPhone Or iPad");

    phone.reset();
    toConfirming();
    press(Qt::Key_Enter); // the keypad's Enter presses "Codes Match, Set Up Servers"
    ASSERT_TRUE(waitForPhase<PairModel::Working>());
    EXPECT_EQ(focused(), "progress");
    system->releaseSetup();
    ASSERT_TRUE(waitForPhase<PairModel::Done>());
    EXPECT_EQ(focused(), "Pair iPhone Or iPad");
}

TEST_F(KeyboardTest, EscapeCancelsAWaitingOrConfirmingPairingOnly)
{
    openActive();
    press(Qt::Key_Escape);
    EXPECT_TRUE(std::holds_alternative<PairModel::Idle>(model->phase())) << "Escape did something with no pairing";

    press(Qt::Key_Return);
    ASSERT_TRUE(waitForPhase<PairModel::Waiting>());
    auto* link = view->findChild<LinkField*>();
    ASSERT_TRUE(link);
    QTest::mouseClick(link, Qt::LeftButton); // selecting in the link, Escape still cancels
    ASSERT_TRUE(link->hasFocus());
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitForPhase<PairModel::Failed>());
    EXPECT_EQ(std::get<PairModel::Failed>(model->phase()).message, "Pairing cancelled.");

    toConfirming();
    QWidget* tick = named<QWidget>(view.get(), "web1");
    ASSERT_TRUE(tick);
    tick->setFocus(); // Escape works wherever the focus is in the window
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitForPhase<PairModel::Failed>());
    EXPECT_EQ(std::get<PairModel::Failed>(model->phase()).message, "Pairing cancelled.");
    EXPECT_TRUE(model->devices() == Strings{"tarnwick-aaaa1111"});
}

// A device's button keeps the focus when the list is read again; when its device is gone, the focus
// goes to "Add From SSH Config…", never to another device's button.
TEST_F(KeyboardTest, ReadingTheDevicesAgainKeepsTheFocusOffOtherDevices)
{
    openActive();
    system->addDeviceFile("tarnwick-bbbb2222");
    model->reload();
    const auto removeButtonOf = [&](const QString& device) -> QPushButton* {
        QWidget* name = named<QWidget>(view.get(), device);
        return name ? name->parentWidget()->findChild<QPushButton*>() : nullptr;
    };
    QPushButton* second = nullptr;
    ASSERT_TRUE(waitFor([&] { return (second = removeButtonOf("tarnwick-bbbb2222")) != nullptr; }));
    second->setFocus();

    system->addDeviceFile("tarnwick-0000aaaa"); // listed before it
    model->reload();
    EXPECT_EQ(QApplication::focusWidget(), removeButtonOf("tarnwick-bbbb2222"));

    std::filesystem::remove(system->devices / "tarnwick-bbbb2222.pub");
    model->reload();
    EXPECT_EQ(focused(), "Add From SSH Config…");
}

// Each widget the Tab key reaches looks different with the focus than without it.
TEST_F(KeyboardTest, EveryTabStopShowsItsFocusInLightAndDarkPalettes)
{
    const QPalette light = QApplication::palette();
    for (const QPalette& palette : {light, darkPalette()}) {
        SCOPED_TRACE(palette.color(QPalette::Window).name().toStdString());
        QApplication::setPalette(palette);
        system->activeFirewall = Platform::Firewall::ufw; // a log line, so the log box is a stop too
        openActive();
        QPushButton* start = button("Pair iPhone Or iPad");
        ASSERT_TRUE(start);
        for (bool waiting : {false, true}) {
            if (waiting) {
                press(Qt::Key_Return);
                ASSERT_TRUE(waitForPhase<PairModel::Waiting>());
            }
            QWidget* first = QApplication::focusWidget();
            QWidget* stop = first;
            int stops = 0;
            do {
                const std::string name = focused() + " (" + stop->accessibleName().toStdString() + ")";
                stop->clearFocus();
                const QImage without = stop->grab().toImage();
                stop->setFocus(Qt::TabFocusReason);
                ASSERT_TRUE(stop->hasFocus()) << name;
                QWidget* drawn = qobject_cast<LogBox*>(stop->parentWidget()) ? stop->parentWidget() : stop;
                const QImage withFocus = drawn->grab().toImage();
                const QImage withoutDrawn = drawn == stop ? without : [&] {
                    stop->clearFocus();
                    QImage image = drawn->grab().toImage();
                    stop->setFocus(Qt::TabFocusReason);
                    return image;
                }();
                int changed = 0;
                for (int y = 0; y < withFocus.height(); ++y)
                    for (int x = 0; x < withFocus.width(); ++x) changed += withFocus.pixel(x, y) != withoutDrawn.pixel(x, y);
                EXPECT_GE(changed, 30) << name << " shows no focus";
                QTest::keyClick(view->windowHandle(), Qt::Key_Tab);
                stop = QApplication::focusWidget();
                ++stops;
            } while (stop && stop != first && stops < 20);
            EXPECT_GE(stops, waiting ? 5 : 4) << "the tab chain is shorter than the window's controls";
        }
        ASSERT_TRUE(endPairing(*system, *model));
        view.reset();
        model.reset();
    }
    QApplication::setPalette(light);
}

} // namespace
} // namespace UiTest
