// One screen per pairing phase, driven by a real session on 127.0.0.1 and a phone running the real
// exchange.

#include "model/ModelWords.hpp"
#include "platform/qr/QrCode.hpp"
#include "support/SampleKey.hpp"
#include "support/SshdEntry.hpp"
#include "ui/WindowTest.hpp"
#include "ui/look/Style.hpp"
#include "ui/window/LinkField.hpp"
#include "ui/window/LogBox.hpp"
#include "ui/window/QrView.hpp"
#include "ui/window/WindowWords.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QScrollBar>
#include <QProgressBar>
#include <QTest>

#include <gmock/gmock.h>

namespace UiTest {
namespace {

using Strings = std::vector<std::string>;
using ::testing::IsEmpty;

// Takes the text as a std::string, so callers can build it with + from phoneName and phoneTag.
bool visibleLabel(QWidget* root, const std::string& text)
{
    return showing<QLabel>(root, QString::fromStdString(text)) != nullptr;
}

class PairingScreensTest : public WindowTest {
protected:
    // Runs before each test body, so web1 is already stored when open() is called. It replaces the
    // SetUp inherited from WindowTest and does not call it.
    void SetUp() override { system->writeServers({{.name = "web1", .ssh = Strings{"web1"}, .hosts = Strings{"web1"}}}); }
};

TEST_F(PairingScreensTest, WaitingShowsASharpQrCodeOfTheWholeLinkAndCopiesIt)
{
    open();
    // This one string is the reference for the decoded picture, the field, its accessible name and
    // the clipboard below.
    const QString link = startPairing();
    ASSERT_TRUE(link.startsWith("tarnwick://pair?"));

    auto* qr = view->findChild<QrView*>();
    ASSERT_TRUE(qr && qr->isVisible() && qr->hasPicture());
    EXPECT_EQ(qr->size(), QSize(220, 220));
    EXPECT_EQ(qr->accessibleName(), "Pairing QR Code");
    // Drawn without smoothing, the picture on screen holds only black and white, and it still reads.
    const Platform::GrayImage shown = grabGray(qr);
    EXPECT_TRUE(std::all_of(shown.pixels.begin(), shown.pixels.end(), [](std::uint8_t p) { return p == 0 || p == 255; }));
    // Comparing with a list of one demands exactly one code in the picture, holding the link to
    // its last character. It also catches an empty picture, which the all_of above would let
    // through.
    EXPECT_EQ(Platform::qrDecode(shown), Strings{link.toStdString()});

    auto* field = view->findChild<LinkField*>();
    ASSERT_TRUE(field && field->isVisible());
    EXPECT_EQ(field->text(), link);
    EXPECT_EQ(field->accessibleName(), link);
    EXPECT_TRUE(field->shownText().contains(QStringLiteral("…"))) << "shortened on screen";
    EXPECT_TRUE(link.startsWith(field->shownText().section(QStringLiteral("…"), 0, 0)));
    EXPECT_TRUE(link.endsWith(field->shownText().section(QStringLiteral("…"), 1)));

    // Emptied first, so that a link already on the clipboard cannot pass for the button's work.
    QGuiApplication::clipboard()->clear();
    QPushButton* copy = button("Copy Link");
    ASSERT_TRUE(copy);
    // Measured before the click, because the click changes the button's text and with it the width
    // it would like to have.
    const int copyWidth = copy->width();
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
    EXPECT_EQ(copy->text(), "Copied");
    EXPECT_EQ(copy->accessibleName(), "Copied");
    EXPECT_EQ(copy->width(), copyWidth) << "the row moves while it says Copied";
    EXPECT_TRUE(waitFor([&] { return copy->text() == "Copy Link" && copy->accessibleName() == "Copy Link"; }, 5))
        << "it still says Copied";

    EXPECT_TRUE(button("Cancel"));
    // Either no log box at all or a hidden one will do, hence the null test inside the
    // expectation.
    const auto* noLog = view->findChild<LogBox*>();
    EXPECT_FALSE(noLog && noLog->isVisible()) << "no firewall line, no log box";
    EXPECT_FALSE(showing<QPushButton>(view.get(), "Pair iPhone Or iPad"));
    EXPECT_THAT(unnamedForScreenReader(view.get()), IsEmpty());
}

TEST_F(PairingScreensTest, AFirewallLineOpensTheLogBox)
{
    // Set before the pairing starts, so that the session finds a firewall from the beginning.
    system->activeFirewall = Platform::Firewall::ufw;
    open();
    startPairing();
    auto* log = view->findChild<LogBox*>();
    ASSERT_TRUE(log->isVisible());
    // The port is read out of the running session's link, so the expected line names the port the
    // phone is told.
    const auto port = Pairing::Link::parse(model->link()).port;
    EXPECT_EQ(log->text().toStdString(), ModelWords::firewallOn(Platform::Firewall::ufw, port));
}

// The waiting screen says how long the code lasts as the session counts it: a code said to last a
// second is gone after one.
TEST_F(PairingScreensTest, WaitingSaysTheCodesOwnLifetime)
{
    // 120 seconds are said as whole minutes, 90 stay seconds because they make no whole minute,
    // and 1 takes the singular. The one-second case has to stay last: it alone runs out by itself,
    // and the message checked after the loop is that of the last attempt.
    const struct {
        std::optional<double> expirySeconds; // none: the session's default
        const char* said;
    } cases[] = {{std::nullopt, "10 minutes"}, {120, "2 minutes"}, {90, "90 seconds"}, {1, "1 second"}};
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        // Replaced on every round, before the pairing starts. The expiry is captured by value, and
        // an empty one leaves the session's settings as they are.
        system->adjustSettings = [expiry = c.expirySeconds](PairingSession::Settings& s) {
            if (expiry) s.expirySeconds = *expiry;
        };
        startPairing();
        const QString expected = QStringLiteral("In Tarnwick, tap Pair and scan this code. It works once and expires "
                                                "in %1. You'll compare a matching code here before anything is set up.")
                                     .arg(QString::fromUtf8(c.said));
        EXPECT_TRUE(firstVisible<QLabel>(view.get(), [&](QLabel* label) { return label->text() == expected; }));
        // An empty optional also compares unequal to 1, so the default case is cancelled like the
        // two long ones. Each round must reach Failed before the next, since that phase brings the
        // start button back.
        if (c.expirySeconds != 1) click("Cancel");
        ASSERT_TRUE(waitForPhase<PairModel::Failed>());
    }
    EXPECT_EQ(std::get<PairModel::Failed>(model->phase()).message, "The pairing code expired. Start pairing again.");
}

TEST_F(PairingScreensTest, CancelShowsTheMessageInRedWithTheStartButton)
{
    open();
    startPairing();
    click("Cancel");
    ASSERT_TRUE(waitForPhase<PairModel::Failed>());
    QLabel* failure = showing<QLabel>(view.get(), "Pairing cancelled.");
    ASSERT_TRUE(failure);
    // WindowText is the palette role a QLabel draws its text in.
    EXPECT_GT(failure->palette().color(QPalette::WindowText).red(), 150);
    EXPECT_TRUE(button("Pair iPhone Or iPad")->isEnabled());
    EXPECT_TRUE(visibleLabel(view.get(), WindowWords::sameNetwork()));
    // findChild finds hidden widgets too, so the view still exists here and its visibility has to
    // be asked for.
    EXPECT_FALSE(view->findChild<QrView*>()->isVisible());
}

TEST_F(PairingScreensTest, ConfirmingAsksAboutTheDeviceWithTheCodeBothSidesShow)
{
    open();
    const std::string code = pairUntilConfirming();

    EXPECT_TRUE(visibleLabel(view.get(), "Set Up Your " + phoneName + "?"));
    // Looked up by a name that includes the code, while the text is the code alone: for 1234,
    // "Matching Code 1234" and "1234".
    QLabel* shownCode = named<QLabel>(view.get(), QString::fromStdString("Matching Code " + code));
    ASSERT_TRUE(shownCode) << "no label named for the code " << code;
    EXPECT_EQ(shownCode->text().toStdString(), code);
    // pixelSize() is -1 for a font sized in points, so this also requires a size set in pixels.
    EXPECT_GE(shownCode->font().pixelSize(), 52);
    EXPECT_TRUE(visibleLabel(view.get(), "Check that your " + phoneName +
                                             " shows this same code. If it doesn't, someone else may have scanned "
                                             "this QR code."));
    EXPECT_TRUE(visibleLabel(view.get(), "Key " + phoneTag));
    EXPECT_TRUE(button("Codes Match, Set Up Servers"));
    EXPECT_TRUE(button("Codes Don't Match"));
    EXPECT_FALSE(view->findChild<QrView*>()->isVisible());
}

TEST_F(PairingScreensTest, ApprovingShowsProgressThenTheSuccess)
{
    open();
    pairUntilConfirming();
    click("Codes Match, Set Up Servers");

    // The setup is held until releaseSetup() below, so the Working screen stays up while it is
    // examined.
    ASSERT_TRUE(waitForPhase<PairModel::Working>());
    EXPECT_TRUE(visibleLabel(view.get(), WindowWords::settingUp()));
    auto* progress = view->findChild<QProgressBar*>();
    ASSERT_TRUE(progress && progress->isVisible());
    // With minimum and maximum both 0, a QProgressBar shows a busy indicator instead of a share
    // done.
    EXPECT_EQ(progress->maximum(), 0) << "indeterminate";
    EXPECT_FALSE(showing<QPushButton>(view.get(), "Codes Match, Set Up Servers"));
    EXPECT_FALSE(showing<QPushButton>(view.get(), "Cancel")) << "the setup cannot be cancelled";

    system->releaseSetup();
    ASSERT_TRUE(waitForPhase<PairModel::Done>());
    EXPECT_TRUE(visibleLabel(view.get(), "Paired. On your iPhone or iPad, tap a server and look at it to connect."));
    EXPECT_TRUE(button("Pair iPhone Or iPad")->isEnabled()) << "a new pairing can start at once";
    EXPECT_FALSE(progress->isVisible());
    // Polled, because the device list may catch up a little after the Done phase.
    EXPECT_TRUE(waitFor([&] { return showing<QLabel>(view.get(), QString::fromStdString(phoneTag)) != nullptr; }))
        << "the new device is not listed";
    EXPECT_FALSE(showing<QLabel>(view.get(), "None yet."));
    EXPECT_THAT(unnamedForScreenReader(view.get()), IsEmpty()) << "the pictures are decoration";
    // Two things can go wrong here, and the failure message tells them apart: the phone came to no
    // outcome, or its outcome is a failure.
    const auto outcome = phone->outcome();
    ASSERT_TRUE(outcome && *outcome) << (outcome ? TestSupport::failureText(*outcome) : "no outcome");
}

TEST_F(PairingScreensTest, CodesThatDoNotMatchEndTheAttempt)
{
    open();
    pairUntilConfirming();
    click("Codes Don't Match");
    // Refusing the codes ends in the same phase as Cancel does; only the message differs.
    ASSERT_TRUE(waitForPhase<PairModel::Failed>());
    EXPECT_TRUE(visibleLabel(view.get(), "The codes didn't match, so nothing was set up."));
    EXPECT_FALSE(showing<QLabel>(view.get(), "Paired. On your iPhone or iPad, tap a server and look at it to connect."));
    EXPECT_TRUE(button("Pair iPhone Or iPad"));
}

// A server whose port refuses the connection: the pairing still ends as paired, and the done screen
// says in the warning colour which server still needs the key; the log box opens at the failure, with
// the key line on one line of its own.
TEST(KeyStillNeeded, TheDoneScreenNamesTheServerThatRefused)
{
    if (const auto reason = TestSupport::Sshd::unavailableReason()) GTEST_SKIP() << *reason;
    // Declared first and so destroyed last, after the view and the model whose server entries
    // point to it.
    const auto sshd = TestSupport::Sshd::start();
    auto system = std::make_shared<UiSystem>();
    system->realSetup = true;
    // Both entries lead to the same sshd; only Downstairs goes through the alias that refuses.
    system->writeServers({TestSupport::plainEntry(*sshd),
                          TestSupport::remoteEntry(*sshd, "Downstairs", sshd->sshArgs(TestSupport::Sshd::downAlias),
                                                   sshd->login())});
    const auto model = createModel(system);
    PairView view(model);
    view.resize(PairView::defaultSize);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    QTest::mouseClick(showing<QPushButton>(&view, "Pair iPhone Or iPad"), Qt::LeftButton);
    // The order is fixed: the link exists once the session waits, the phone needs that link, and
    // Confirming follows only when the phone has done its part.
    ASSERT_TRUE(waitForPhase<PairModel::Waiting>(*model));
    Phone phone(model->link());
    ASSERT_TRUE(phone.matchingCode());
    ASSERT_TRUE(waitForPhase<PairModel::Confirming>(*model));
    QTest::mouseClick(showing<QPushButton>(&view, "Codes Match, Set Up Servers"), Qt::LeftButton);
    ASSERT_TRUE(waitForPhase<PairModel::Done>(*model, 60));

    QLabel* outcome =
        showing<QLabel>(&view, "Paired, but Downstairs still needs the key: the log below has the line to add.");
    ASSERT_TRUE(outcome) << "no outcome naming the server";
    EXPECT_EQ(outcome->palette().color(QPalette::WindowText), Style::warning());
    EXPECT_FALSE(showing<QLabel>(&view, "Paired. On your iPhone or iPad, tap a server and look at it to connect."));

    auto* log = view.findChild<LogBox*>();
    ASSERT_TRUE(log && log->isVisible());
    const QStringList lines = log->text().split(QLatin1Char('\n'));
    const auto failure = std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith(u"✗ Downstairs"); });
    ASSERT_NE(failure, lines.end());
    const auto* text = log->findChild<QTextEdit*>();
    // The index in the split text also serves as the block number, since a QTextDocument keeps
    // each newline-separated line as one block.
    const int failureLine = static_cast<int>(failure - lines.begin());
    const bool scrolledToEnd = text->verticalScrollBar()->value() == text->verticalScrollBar()->maximum();
    EXPECT_TRUE(log->firstShownLine() == failureLine || (scrolledToEnd && log->firstShownLine() < failureLine));
    // Needed beside the check above: a log without any scroll range is at its end and its start at
    // once.
    EXPECT_GT(log->firstShownLine(), 0) << "the log opened at its start, not at the failure";
    const QString keyLine = QString::fromStdString(TestSupport::SampleKey::keyLine(phoneTag));
    ASSERT_TRUE(lines.contains(keyLine)) << "the key line is not a line of its own";
    // The contains() check above keeps indexOf from giving -1 here. lineCount() counts the lines
    // as laid out on screen, so 1 means unwrapped.
    const QTextBlock keyBlock = text->document()->findBlockByNumber(static_cast<int>(lines.indexOf(keyLine)));
    EXPECT_EQ(keyBlock.layout()->lineCount(), 1) << "the key line wraps";
    EXPECT_GT(text->horizontalScrollBar()->maximum(), 0) << "the key line does not scroll sideways";
    // Together with the key line this shows that wrapping differs from block to block within the
    // same box.
    EXPECT_GT(text->document()->findBlockByNumber(failureLine).layout()->lineCount(), 1)
        << "the failure's explanation does not wrap to the box";
    // One server refusing the key must not keep the phone's own exchange from coming to an end.
    ASSERT_TRUE(phone.outcome());
}

} // namespace
} // namespace UiTest
