// Renders the pairing window in every phase, the add-server sheet, the alert and the dialogs of ssh's
// questions to PNG files, for people to look at (scripts/screenshots runs it under xvfb-run, in a light
// and a dark palette and at 1.5x). Each phase is reached the real way: a session on 127.0.0.1 and a phone running the real
// exchange; the pairing that leaves a server without the key runs the real setup on this computer only.
//
//   ui_screenshots [--dark] [--pause] <output directory>
//
// With --pause each picture's path is followed by a wait for a line on standard input, the event loop
// running, so that a reader on the accessibility bus can go through the same screen.

#include "ui/UiFixture.hpp"
#include "ui/askpass/AskpassDialog.hpp"
#include "ui/look/QtLanguage.hpp"
#include "ui/look/Widgets.hpp"
#include "ui/look/WindowStyle.hpp"
#include "ui/window/AddServerSheet.hpp"
#include "ui/window/PairView.hpp"
#include "support/LoopbackPeers.hpp"
#include "platform/language/Language.hpp"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace {

using namespace UiTest;
using Strings = std::vector<std::string>;
using Look::qs;

class Shooter {
public:
    Shooter(QString directory, bool pause) : directory_(std::move(directory)), pause_(pause)
    {
        system_->writeServers({
            {.name = "This computer", .local = true},
            {.name = "web1", .ssh = Strings{"web1"}, .sudo = true, .user = "root", .hosts = Strings{"192.168.1.20"}},
            {.name = "Build farm in the basement with a long name", .ssh = Strings{"-p", "2222", "build.example.org"},
             .user = "deploy", .hosts = Strings{"build.example.org"}},
            {.name = "nas", .ssh = Strings{"nas"}, .hosts = Strings{"nas"}},
        });
        system_->writeSshConfig("Host web2\n  HostName 192.168.1.20\nHost db\n  User postgres\nHost nas\n");
        system_->addDeviceFile("tarnwick-7f3k9q2a");
        model_ = createModel(system_);
        view_ = std::make_unique<PairView>(model_);
        view_->setWindowTitle("Tarnwick Pair");
        view_->resize(PairView::defaultSize);
        view_->move(0, 0);
        view_->show();
        require(QTest::qWaitForWindowExposed(view_.get()), "the window was not shown");
        // Active, as the window a user works in: the keyboard focus shows.
        view_->activateWindow();
        require(QTest::qWaitForWindowActive(view_.get()), "the window did not become active");
    }

    // Ends a pairing that is still going, also when a step has thrown. The members are destroyed
    // after this body, so the system and the model are both still there.
    ~Shooter() { endPairing(*system_, *model_); }

    // The order of the steps matters. The pairings come first, on the four servers of the
    // constructor, and the step that replaces the whole list comes last, because the rows used by
    // tick() no longer mean the same after it.
    void run()
    {
        shoot("01-idle");
        // Four is the number of servers written in the constructor.
        for (int i = 0; i < 4; ++i) tick(i, false);
        shoot("02-idle-nothing-ticked");
        for (int i = 0; i < 4; ++i) tick(i, true);

        // Firewall and addresses are set before the click, so the session that starts finds them.
        system_->activeFirewall = Platform::Firewall::ufw;
        system_->networkAddresses = laptopAddresses;
        click("Pair iPhone Or iPad");
        wait<PairModel::Waiting>();
        shoot("03-waiting");
        view_->resize(view_->minimumSizeHint());
        shoot("04-waiting-smallest-window");
        view_->resize(PairView::defaultSize);
        system_->activeFirewall.reset();
        // Ends with a new pairing on loopback, so the link has changed when it returns. The phone
        // below has to be made after it.
        addressShots();

        Phone phone(model_->link());
        require(phone.matchingCode().has_value(), "the phone derived no code");
        wait<PairModel::Confirming>();
        shoot("05-confirming");

        click("Codes Match, Set Up Servers");
        // The setup stays in this phase until it is released, which gives the picture time.
        wait<PairModel::Working>();
        shoot("06-working");
        system_->releaseSetup();
        wait<PairModel::Done>();
        require(phone.outcome().has_value(), "the phone did not finish");
        shoot("07-done");

        // A second pairing, started only to be cancelled, since that is the shortest way to the
        // failed screen.
        click("Pair iPhone Or iPad");
        wait<PairModel::Waiting>();
        click("Cancel");
        wait<PairModel::Failed>();
        shoot("08-failed");

        sheetShots();
        keyStillNeededShot();
        unconfirmedShot();
        deviceShots();
        askpassShots();
        manyServersShots();
    }

private:
    // A laptop on Wi-Fi with a VPN and Docker. Nothing connects to these: the pairing goes on over
    // loopback once they are shot.
    inline static const std::vector<Platform::NetworkAddress> laptopAddresses = {
        {"192.168.1.20", "wlp2s0", Platform::NetworkKind::wifi},
        {"10.8.0.5", "tun0", Platform::NetworkKind::vpn},
        {"172.17.0.1", "docker0", Platform::NetworkKind::virtualBridge},
    };

    // The menu of the other addresses, open; then the hint on another of them when nothing connects.
    void addressShots()
    {
        QPushButton* opener = named<QPushButton>(view_.get(), qs(i18n("Use Another Address")));
        require(opener != nullptr, "no menu of other addresses");
        // Qt 6.4 opens the menu within the click, Qt 6.8 a moment after it: the shot waits for it either way.
        auto shot = std::make_shared<bool>(false);
        QTimer::singleShot(0, opener->menu(), [this, menu = opener->menu(), shot] {
            if ((*shot = waitFor([menu] { return menu->isVisible(); }, 5))) shoot("20-waiting-address-menu");
            menu->close();
        });
        QTest::mouseClick(opener, Qt::LeftButton);
        require(waitFor([shot] { return *shot; }, 10), "the menu of other addresses did not open");

        system_->adjustSettings = [](PairingSession::Settings& s) { s.quietSeconds = 0.1; };
        model_->useAddress("10.8.0.5");
        require(waitFor([this] { return !model_->addressHint().empty(); }), "no hint that nothing connected");
        shoot("21-waiting-nothing-connected");
        system_->adjustSettings = {};

        click("Cancel");
        wait<PairModel::Failed>();
        system_->networkAddresses = {Platform::givenAddress("127.0.0.1")};
        click("Pair iPhone Or iPad");
        wait<PairModel::Waiting>();
    }

    // This computer gets the key; web1 (sudo) cannot get it from the app, and its log line holds the key.
    void keyStillNeededShot()
    {
        // Leaves only this computer and web1 ticked. The real setup below would otherwise try to
        // reach the build farm and nas.
        tick(2, false);
        tick(3, false);
        system_->realSetup = true;
        click("Pair iPhone Or iPad");
        wait<PairModel::Waiting>();
        // No release follows here as in run(): the real setup ends by itself.
        Phone phone(model_->link());
        require(phone.matchingCode().has_value(), "the phone derived no code");
        wait<PairModel::Confirming>();
        click("Codes Match, Set Up Servers");
        wait<PairModel::Done>();
        require(phone.outcome().has_value(), "the phone did not finish");
        shoot("13-done-key-still-needed");
        // Back to the simulated setup and all four ticks for the steps that follow.
        system_->realSetup = false;
        tick(2, true);
        tick(3, true);
    }

    // The phone took the list but went without acknowledging it.
    void unconfirmedShot()
    {
        click("Pair iPhone Or iPad");
        wait<PairModel::Waiting>();
        const auto link = Pairing::Link::parse(model_->link());
        // A peer driven one message at a time, unlike Phone, so it can stop in the middle of the
        // exchange.
        TestSupport::LoopbackDevice phone(link.port, link.code);
        require(phone.handshake(Pairing::Request("Anna's iPhone", TestSupport::SampleKey::keyLine("tarnwick-7f3k9q2b"))),
                "the phone's handshake failed");
        wait<PairModel::Confirming>();
        click("Codes Match, Set Up Servers");
        system_->releaseSetup();
        // The reply has to be read before the socket closes: the list has then arrived, and only
        // the acknowledgement is missing.
        require(phone.readResponse().has_value(), "the phone got no reply");
        phone.socket().close();
        wait<PairModel::Done>();
        shoot("20-done-unconfirmed");
    }

    // Hundreds of servers: over the phone's limit, one entry it can't take, then the filter in use.
    void manyServersShots()
    {
        std::vector<PairEntry> servers{{.name = "This computer", .local = true},
                                       {.name = "web-01", .ssh = Strings{"web-01"}, .user = "deploy", .hosts = Strings(9, "10.0.0.1")}};
        for (int i = 2; i <= 300; ++i) {
            const std::string name = "server-" + std::to_string(i);
            servers.push_back({.name = name, .ssh = Strings{name}, .user = "deploy", .hosts = Strings{"10.0.1." + std::to_string(i % 250)}});
        }
        system_->writeServers(servers);
        model_->reload();
        shoot("21-many-servers-over-the-limit");
        auto* filter = view_->findChild<QLineEdit*>();
        require(filter && filter->accessibleName() == qs(i18n("Filter Servers")), "no server filter");
        click("Check None");
        QTest::keyClicks(filter, "server-2");
        click("Check All");
        shoot("22-many-servers-filtered");
        filter->clear();
    }

    void deviceShots()
    {
        click("Remove From Servers");
        require(waitFor([] { return QApplication::activeModalWidget() != nullptr; }), "no removal question");
        shoot("14-remove-question");
        // Closing the question counts as "Cancel", so no removal starts and the device stays in
        // the list.
        QApplication::activeModalWidget()->close();

        // The number is padded to four digits: 7 gives tarnwick-many0007.
        for (int i = 0; i < 30; ++i) system_->addDeviceFile(QStringLiteral("tarnwick-many%1").arg(i, 4, 10, QLatin1Char('0')).toStdString());
        model_->reload();
        shoot("15-many-devices");
    }

    // The dialogs ssh's questions come in, alone on the screen as they come.
    void askpassShots()
    {
        view_->hide();
        using Kind = AskpassQuestion::Kind;
        const std::string password = "deploy@build.example.org's password: ";
        askpassShot("16-askpass-password", {.kind = Kind::secret, .prompt = password, .server = "web1"}, "secret");
        askpassShot("17-askpass-password-refused",
                    {.kind = Kind::secret, .prompt = password, .server = "Build farm in the basement with a long name",
                     .refused = true});
        askpassShot("18-askpass-host-key",
                    {.kind = Kind::yesNo,
                     .prompt = "The authenticity of host '[build.example.org]:2222 ([192.168.1.20]:2222)' can't be "
                               "established.\nED25519 key fingerprint is SHA256:MvSk2d0yGXxZ4Gq1Xk5mRZ7r3vC1b8tHnQe0aJpLw9s.\n"
                               "This key is not known by any other names.\n"
                               "Are you sure you want to continue connecting (yes/no/[fingerprint])? ",
                     .server = "nas"});
        askpassShot("23-askpass-another-key-known",
                    {.kind = Kind::changedKey,
                     .prompt = "The authenticity of host '[build.example.org]:2222 ([192.168.1.20]:2222)' can't be "
                               "established\nbut keys of different type are already known for this host.\n"
                               "ED25519 key fingerprint is SHA256:MvSk2d0yGXxZ4Gq1Xk5mRZ7r3vC1b8tHnQe0aJpLw9s.\n"
                               "Are you sure you want to continue connecting (yes/no/[fingerprint])? ",
                     .server = "Build farm in the basement with a long name"});
        askpassShot("19-askpass-passphrase-no-server",
                    {.kind = Kind::secret,
                     .prompt = "Enter passphrase for key '/home/alice/.ssh/id_ed25519_work_laptop': ",
                     .server = ""});
        // The window is needed again for the step that comes next.
        view_->show();
    }

    // Shows one dialog and pictures it alone. present() returns at once, so the dialog can be
    // filled in from here, and it goes away with the end of this function.
    void askpassShot(const QString& name, AskpassQuestion question, const QString& typed = {})
    {
        AskpassDialog dialog(std::move(question), std::chrono::hours(1));
        dialog.present();
        require(QTest::qWaitForWindowActive(&dialog), "the askpass dialog did not become active");
        // Not every question has a text field. Without a given text the field is left empty.
        if (auto* field = dialog.findChild<QLineEdit*>()) field->setText(typed);
        shoot(name, &dialog);
    }

    void sheetShots()
    {
        click("Add From SSH Config…");
        AddServerSheet* sheet = view_->addServerSheet();
        require(sheet && QTest::qWaitForWindowExposed(sheet), "no sheet");
        shoot("09-sheet");
        // Part of an alias typed: the matches offered under the field.
        QTest::keyClicks(sheet->findChild<QComboBox*>()->lineEdit(), "b");
        shoot("10-sheet-host-typed");
        sheet->findChild<QComboBox*>()->completer()->popup()->hide();
        sheet->findChild<QComboBox*>()->setCurrentIndex(1);
        shoot("10-sheet-host-chosen");
        // A name already listed: the alert follows once the sheet has closed.
        QLineEdit* name = sheet->findChild<QLineEdit*>();
        name->selectAll();
        QTest::keyClicks(name, "nas");
        QTest::mouseClick(showingButton(sheet, qs(i18nc("adds the chosen host to the server list", "Add"))), Qt::LeftButton);
        require(waitFor([this] { return view_->problemAlert() && view_->problemAlert()->isVisible(); }), "no alert");
        shoot("11-alert");
        view_->problemAlert()->accept();

        system_->writeSshConfig("Host nas\n");
        click("Add From SSH Config…");
        sheet = view_->addServerSheet();
        require(sheet && QTest::qWaitForWindowExposed(sheet), "no sheet");
        shoot("12-sheet-no-hosts");
        sheet->reject();
    }

    // Goes to the model directly and not through the box. The row is an index into the configured
    // servers and is not checked, so it has to be within the list.
    void tick(int row, bool on)
    {
        const auto& servers = model_->config().servers;
        model_->setSelected(servers[static_cast<std::size_t>(row)].name, on);
    }

    // A missing button stops the run with its text in the message, where a null pointer passed on
    // to a click would say nothing.
    static QPushButton* showingButton(QWidget* root, const QString& text)
    {
        QPushButton* found = showing<QPushButton>(root, text);
        require(found != nullptr, "no button " + text.toStdString());
        return found;
    }

    // By the button's text in the language the shots are taken in.
    void click(const char* english) { QTest::mouseClick(showingButton(view_.get(), qs(i18n(english))), Qt::LeftButton); }

    template <typename Phase>
    void wait()
    {
        require(waitForPhase<Phase>(*model_), "a phase did not come");
    }

    // The exception unwinds to main(), destroying the Shooter on the way, and the message becomes
    // the program's error.
    static void require(bool condition, const std::string& what)
    {
        if (!condition) throw std::runtime_error(what);
    }

    // The screen area of the window, with any sheet or alert on top of it as the user sees them; or of
    // `alone` only.
    void shoot(const QString& name, QWidget* alone = nullptr)
    {
        QTest::qWait(200); // lets the window system draw what the last step changed
        QRect area = alone ? alone->frameGeometry() : view_->frameGeometry();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (!alone && top->isVisible() && top != view_.get()) area |= top->frameGeometry();
        const QPixmap shot = view_->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        const QString file = QDir(directory_).filePath(name + ".png");
        require(shot.save(file), "cannot write " + file.toStdString());
        std::printf("%s\n", qPrintable(file));
        std::fflush(stdout);
        if (pause_) waitForALine();
    }

    static void waitForALine()
    {
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QEventLoop loop;
        QObject::connect(&input, &QSocketNotifier::activated, &loop, [&loop] {
            char c = 0;
            while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {}
            loop.quit();
        });
        loop.exec();
    }

    QString directory_;
    bool pause_;
    std::shared_ptr<UiSystem> system_ = std::make_shared<UiSystem>();
    std::shared_ptr<PairModel> model_;
    std::unique_ptr<PairView> view_;
};

} // namespace

int main(int argc, char** argv)
{
    // In the language of the environment, as the app: LANGUAGE=de scripts/screenshots shows it in German.
    Language::setUp();
    QApplication app(argc, argv);
    followUsersLanguage();
    WindowStyle::install();
    bool dark = false, pause = false, known = argc >= 2;
    for (int i = 1; i < argc - 1; ++i) {
        const std::string option = argv[i];
        dark |= option == "--dark";
        pause |= option == "--pause";
        known &= option == "--dark" || option == "--pause";
    }
    if (!known) {
        std::fprintf(stderr, "usage: ui_screenshots [--dark] [--pause] <output directory>\n");
        return 2;
    }
    if (dark) QApplication::setPalette(darkPalette());
    const char* directory = argv[argc - 1];
    QDir().mkpath(directory);
    try {
        Shooter shooter(directory, pause);
        shooter.run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ui_screenshots: %s\n", error.what());
        return 1;
    }
    return 0;
}
