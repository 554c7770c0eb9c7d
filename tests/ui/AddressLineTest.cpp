// Under the QR code: the address the link carries and its network, the other addresses in a menu that
// starts the pairing again on the one chosen, and the hint when nothing has connected.

#include "platform/qr/QrCode.hpp"
#include "protocol/Link.hpp"
#include "ui/WindowTest.hpp"
#include "ui/window/LinkField.hpp"
#include "ui/window/QrView.hpp"

#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>

namespace UiTest {
namespace {

using Platform::NetworkAddress;
using Platform::NetworkKind;

// Loopback addresses dressed as networks: the phone of the test reaches each.
const NetworkAddress wifi{"127.0.0.1", "wlp2s0", NetworkKind::wifi};
const NetworkAddress vpn{"127.0.0.2", "tun0", NetworkKind::vpn};
const NetworkAddress bridge{"127.0.0.3", "docker0", NetworkKind::virtualBridge};

// The menu's texts in the order shown, for comparing a whole menu at once.
QStringList entries(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions()) texts << action->text();
    return texts;
}

class AddressLineTest : public WindowTest {
protected:
    // Null when the window shows no such button, as with a single address.
    QPushButton* otherAddresses() { return named<QPushButton>(view.get(), QStringLiteral("Use Another Address")); }

    // Clicks the menu button, then chooses the entry with `text` in the menu that opens, as a user does.
    // The menu opens inside the click on Qt 6.4 and just after it on 6.8: the entry is chosen once it shows.
    void choose(const QString& text)
    {
        QPushButton* opener = otherAddresses();
        ASSERT_TRUE(opener);
        QMenu* menu = opener->menu();
        bool chosen = false, shown = false;
        QObject::connect(menu, &QMenu::aboutToShow, menu, [&] {
            QTimer::singleShot(0, menu, [&] {
                shown = true;
                for (QAction* action : menu->actions()) {
                    if (action->text() != text) continue;
                    // Chosen with the keyboard: Qt 6.8's menu ignores a click that no pointer motion led to.
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    chosen = true;
                }
                if (!chosen) menu->close();
            });
        }, Qt::SingleShotConnection);
        QTest::mouseClick(opener, Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return shown; }, 5)) << "the menu did not open";
        EXPECT_TRUE(chosen) << "no menu entry " << text.toStdString() << " in " << entries(menu).join(", ").toStdString();
    }
};

// The first address in the list goes into the first link; the other two are left for the menu.
TEST_F(AddressLineTest, ChoosingAnotherAddressGivesANewLinkOnIt)
{
    system->networkAddresses = {wifi, vpn, bridge};
    open();
    const QString firstLink = startPairing();
    EXPECT_EQ(Pairing::Link::parse(firstLink.toStdString()).host, "127.0.0.1");
    EXPECT_TRUE(showing<QLabel>(view.get(), "Listening on Wi-Fi wlp2s0, 127.0.0.1"));
    ASSERT_TRUE(otherAddresses());
    EXPECT_EQ(entries(otherAddresses()->menu()),
              QStringList({"127.0.0.2 (VPN tun0)", "127.0.0.3 (virtual network docker0)"}));

    choose("127.0.0.2 (VPN tun0)");
    // The choice starts a new pairing, so a changed link is the sign that it has taken effect.
    ASSERT_TRUE(waitFor([&] { return QString::fromStdString(model->link()) != firstLink; }));
    const QString link = QString::fromStdString(model->link());
    EXPECT_EQ(Pairing::Link::parse(link.toStdString()).host, "127.0.0.2");
    EXPECT_TRUE(waitForPhase<PairModel::Waiting>());
    EXPECT_EQ(view->findChild<LinkField*>()->text(), link);
    auto* qr = view->findChild<QrView*>();
    // Read back from the pixels on screen, so a code still drawn for the old link would fail here.
    EXPECT_EQ(Platform::qrDecode(grabGray(qr)), std::vector{link.toStdString()}) << "the QR code shows the new link";
    EXPECT_TRUE(showing<QLabel>(view.get(), "Listening on VPN tun0, 127.0.0.2"));
    EXPECT_EQ(entries(otherAddresses()->menu()),
              QStringList({"127.0.0.1 (Wi-Fi wlp2s0)", "127.0.0.3 (virtual network docker0)"}));

    phone = std::make_unique<Phone>(link.toStdString());
    EXPECT_TRUE(waitForPhase<PairModel::Confirming>()) << "the new link is the live one";
}

// An address found on a network is shown with its kind and interface, a given one by the address
// alone.
TEST_F(AddressLineTest, NoMenuWithOneAddressAndAGivenOneIsNamedAsItIs)
{
    const std::pair<NetworkAddress, const char*> cases[] = {
        {wifi, "Listening on Wi-Fi wlp2s0, 127.0.0.1"},
        {Platform::givenAddress("127.0.0.1"), "Listening at 127.0.0.1"},
    };
    open();
    for (const auto& [only, line] : cases) {
        // Set before the pairing starts, so each round picks up its own address.
        system->networkAddresses = {only};
        startPairing();
        EXPECT_TRUE(showing<QLabel>(view.get(), line)) << line;
        EXPECT_FALSE(otherAddresses()) << line;
        // Cancelling ends in the Failed phase; waiting for it keeps the next round from starting
        // while this one is still under way.
        click("Cancel");
        ASSERT_TRUE(waitForPhase<PairModel::Failed>());
    }
}

// Follows the hint from absent, to shown after a quiet spell, to gone once a phone connects.
TEST_F(AddressLineTest, NothingConnectedPointsToTheMenuBelow)
{
    const QString hint = "Nothing has connected yet. If the phone is on another network, choose its address below.";
    system->networkAddresses = {wifi, vpn};
    // A tenth of a second without a connection is enough here, so the test needn't sit through the
    // usual wait.
    system->adjustSettings = [](PairingSession::Settings& s) { s.quietSeconds = 0.1; };
    open();
    startPairing();
    EXPECT_FALSE(showing<QLabel>(view.get(), hint));
    ASSERT_TRUE(waitFor([&] { return showing<QLabel>(view.get(), hint) != nullptr; }));
    QLabel* shown = showing<QLabel>(view.get(), hint);
    QPushButton* opener = otherAddresses();
    ASSERT_TRUE(opener);
    // Both positions are mapped to the window because the widgets may have different parents; a
    // smaller y is higher up.
    EXPECT_LT(shown->mapTo(view.get(), QPoint(0, 0)).y(), opener->mapTo(view.get(), QPoint(0, 0)).y()) << "above the menu";

    // The phone uses the link already on show, so the hint must go without a new pairing.
    phone = std::make_unique<Phone>(model->link());
    ASSERT_TRUE(waitForPhase<PairModel::Confirming>());
    ASSERT_TRUE(waitFor([&] { return !showing<QLabel>(view.get(), hint); })) << "a phone came";
}

} // namespace
} // namespace UiTest
