// The add-server sheet: its host picker, what a choice fills in, when "Add" may be pressed, the entry it
// adds, and the alert for a name already taken.

#include "ui/WindowTest.hpp"
#include "ui/window/AddServerSheet.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTextDocumentFragment>

#include <filesystem>
#include <fstream>

namespace UiTest {
namespace {

using Strings = std::vector<std::string>;

// Runs of separators, also at either end, yield no empty address: ",a,,b  c," gives a, b and c,
// and ", ," gives an empty list. A tab stays part of the address.
TEST(AddressSplitting, CommasAndSpacesSeparateOtherWhiteSpaceDoesNot)
{
    const struct {
        std::string typed;
        Strings addresses;
    } cases[] = {
        {"192.168.1.20, 100.64.0.7", {"192.168.1.20", "100.64.0.7"}},
        {"192.168.1.20 100.64.0.7", {"192.168.1.20", "100.64.0.7"}},
        {",a,,b  c,", {"a", "b", "c"}},
        {", ,", {}},
        {"a\tb", {"a\tb"}},
    };
    for (const auto& c : cases) EXPECT_EQ(PairKit::splitAddresses(c.typed), c.addresses) << c.typed;
}

class AddServerSheetTest : public WindowTest {
protected:
    // The hosts are chosen to exercise each fallback: web2 has a HostName but no User, db has a
    // User but no HostName, and nas is in both files, so the picker must leave it out.
    void SetUp() override
    {
        system->writeServers({{.name = "nas", .ssh = Strings{"nas"}, .hosts = Strings{"nas"}}});
        system->writeSshConfig("Host web2\n  HostName 192.168.1.20\nHost db\n  User postgres\nHost nas\n");
    }

    // The function returns a value, so it can't use a fatal ASSERT; it records the failure and
    // hands back what it found, possibly null. Callers therefore assert the pointer before they
    // use it.
    AddServerSheet* openSheet()
    {
        click("Add From SSH Config…");
        AddServerSheet* sheet = view->addServerSheet();
        EXPECT_TRUE(sheet && waitFor([&] { return sheet->isVisible(); })) << "no sheet";
        return sheet;
    }

    // These look the widget up again at each call, so a test may use them after the sheet has
    // rebuilt its content. A missing picker or field comes back as null, which some tests check
    // for.
    static QComboBox* picker(QWidget* sheet) { return named<QComboBox>(sheet, "Host"); }
    static QLineEdit* field(QWidget* sheet, const char* label) { return named<QLineEdit>(sheet, label); }
    static QLineEdit* nameField(QWidget* sheet) { return field(sheet, "Name shown on the device"); }
    static QLineEdit* userField(QWidget* sheet) { return field(sheet, "Account the device signs in as"); }
    static QLineEdit* addressField(QWidget* sheet) { return field(sheet, "Addresses the device tries, in order (commas)"); }
    static QPushButton* addButton(QWidget* sheet) { return showing<QPushButton>(sheet, "Add"); }

    // Real key events, so the sheet reacts as it would to a user. The Backspace is needed for an
    // empty `text`: keyClicks would then send nothing and the old text would stay.
    static void retype(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    // Includes the "Choose…" row at index 0, so the first host is at index 1.
    static QStringList choices(QComboBox* picker)
    {
        QStringList items;
        for (int i = 0; i < picker->count(); ++i) items << picker->itemText(i);
        return items;
    }
};

// Steps through both hosts and back to "Choose…", looking at the fields and the button after each
// choice.
TEST_F(AddServerSheetTest, ChoosingAHostFillsTheFieldsFromItsSshConfig)
{
    open();
    AddServerSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->width(), 460);
    EXPECT_TRUE(sheet->isModal());
    QComboBox* hosts = picker(sheet);
    ASSERT_TRUE(hosts);
    EXPECT_EQ(choices(hosts), (QStringList{"Choose…", "web2", "db"})) << "listed hosts are not offered";
    EXPECT_FALSE(addButton(sheet)->isEnabled());
    // Labels may hold rich text, so the markup is turned into plain text first; otherwise a tag
    // between two words or an escaped "<" would break the match. Hidden labels don't count.
    auto helpShows = [&](const QString& part) {
        for (QLabel* label : sheet->findChildren<QLabel*>()) {
            const QString text = QTextDocumentFragment::fromHtml(label->text()).toPlainText();
            if (label->isVisible() && text.contains(part)) return true;
        }
        return false;
    };
    EXPECT_TRUE(helpShows("signs in with ssh <host> once"));

    hosts->setCurrentIndex(1);
    EXPECT_EQ(nameField(sheet)->text(), "web2");
    EXPECT_EQ(userField(sheet)->text(), "alice") << "no User: the account running the app";
    EXPECT_EQ(addressField(sheet)->text(), "192.168.1.20");
    EXPECT_TRUE(helpShows("ssh web2"));
    EXPECT_TRUE(addButton(sheet)->isEnabled());

    // The name is changed by hand first, so the next check can tell an overwritten field from one
    // left alone.
    retype(nameField(sheet), "Web two");
    hosts->setCurrentIndex(2);
    EXPECT_EQ(nameField(sheet)->text(), "db") << "a new choice overwrites what was typed";
    EXPECT_EQ(userField(sheet)->text(), "postgres");
    EXPECT_EQ(addressField(sheet)->text(), "db") << "no HostName: the alias";

    // The fields still hold valid values here, so the button is disabled for want of a chosen host
    // alone.
    hosts->setCurrentIndex(0);
    EXPECT_EQ(nameField(sheet)->text(), "db") << "Choose… leaves the fields";
    EXPECT_FALSE(addButton(sheet)->isEnabled());
}

// A host stays chosen throughout, so the three fields alone decide whether the button is enabled.
TEST_F(AddServerSheetTest, AddIsEnabledOnlyForANameAnAddressAndAValidAccount)
{
    open();
    AddServerSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    picker(sheet)->setCurrentIndex(1);

    // An account may start with a lowercase letter or an underscore; a capital, a leading digit,
    // no text or 34 characters are refused. A single space passes as a name, whereas ", ," is no
    // address because splitting it leaves nothing.
    const struct {
        const char* name;
        const char* user;
        const char* addresses;
        bool enabled;
    } cases[] = {
        {"web2", "alice", "192.168.1.20", true},
        {"web2", "_svc-1", "x", true},
        {"web2", "Alice", "x", false},
        {"web2", "9lives", "x", false},
        {"web2", "", "x", false},
        {"web2", "a234567890123456789012345678901234", "x", false},
        {"", "alice", "x", false},
        {" ", "alice", "x", true},
        {"web2", "alice", "", false},
        {"web2", "alice", ", ,", false},
        {"web2", "alice", "a b c d e f g h i", false}, // more than the phone takes
    };
    // All three fields are retyped each time, so no case inherits a value from the one before.
    for (const auto& c : cases) {
        retype(nameField(sheet), c.name);
        retype(userField(sheet), c.user);
        retype(addressField(sheet), c.addresses);
        EXPECT_EQ(addButton(sheet)->isEnabled(), c.enabled) << c.name << "|" << c.user << "|" << c.addresses;
    }
}

// Hundreds of hosts: part of an alias is typed, the matches complete it, Enter picks without adding.
TEST_F(AddServerSheetTest, TypingPartOfAnAliasAndEnterPickIt)
{
    open();
    AddServerSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    QLineEdit* typed = picker(sheet)->lineEdit();
    ASSERT_TRUE(typed);
    // "DB" finds db whatever the case, and "eb" finds web2 from the middle of its alias. "nothing"
    // matches no host, so the earlier choice, web2, stays current.
    for (const auto& [keys, picked] : {std::pair{"DB", "db"}, {"eb", "web2"}, {"nothing", "web2"}}) {
        typed->clear();
        QTest::keyClicks(typed, keys);
        QTest::keyClick(typed, Qt::Key_Return);
        EXPECT_EQ(picker(sheet)->currentData().toString(), picked) << keys;
    }
    EXPECT_EQ(view->addServerSheet(), sheet) << "Enter in the host field picks; it adds nothing";
    // The picker's current data is still web2 while its text reads "nothing"; the button must go
    // by both, or Add would take a host the user no longer sees named.
    EXPECT_FALSE(addButton(sheet)->isEnabled()) << "what is typed no longer names the host chosen";
    // Typing the alias in full makes text and choice agree again, which enables the button.
    typed->clear();
    QTest::keyClicks(typed, "web2");
    QTest::keyClick(typed, Qt::Key_Return);
    EXPECT_EQ(nameField(sheet)->text(), "web2");
    EXPECT_TRUE(addButton(sheet)->isEnabled());

    // What the phone can't take is refused in the words the pairing uses.
    retype(addressField(sheet), "a b c d e f g h i");
    EXPECT_FALSE(addButton(sheet)->isEnabled());
    EXPECT_TRUE(showing<QLabel>(sheet, "The phone takes at most 8 addresses; this entry has 9."));
}

// Follows an entry from the sheet into the model's config, then opens a second sheet to see that
// the picker has caught up.
TEST_F(AddServerSheetTest, AddHandsTheModelTheEntryAndCloses)
{
    open();
    AddServerSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    picker(sheet)->setCurrentIndex(1);
    // Replaces the address filled in from the HostName, so the entry must carry what was typed,
    // split into two and in the same order.
    retype(addressField(sheet), "192.168.1.20, 100.64.0.7");
    QTest::mouseClick(addButton(sheet), Qt::LeftButton);

    EXPECT_TRUE(waitFor([&] { return view->addServerSheet() == nullptr; })) << "the sheet stays open";
    ASSERT_EQ(model->config().servers.size(), 2u);
    // The new entry comes after nas, at index 1. The alias goes into `ssh`, and the port stays
    // unset because web2 has no Port line.
    const PairEntry added = model->config().servers[1];
    EXPECT_EQ(added, (PairEntry{.name = "web2", .ssh = Strings{"web2"}, .user = "alice",
                                .hosts = Strings{"192.168.1.20", "100.64.0.7"}}));
    EXPECT_TRUE(model->isSelected("web2"));
    EXPECT_FALSE(model->problem());

    // web2 is now listed itself, so db is the one host left to offer.
    sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(choices(picker(sheet)), (QStringList{"Choose…", "db"}));
}

// The host is web2 but its name is changed to that of the listed nas, so the clash is in the name
// and not in the alias.
TEST_F(AddServerSheetTest, ANameAlreadyListedShowsTheAlertOnceTheSheetHasClosed)
{
    open();
    AddServerSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    picker(sheet)->setCurrentIndex(1);
    retype(nameField(sheet), "nas");
    QTest::mouseClick(addButton(sheet), Qt::LeftButton);

    QMessageBox* alert = nullptr;
    // The alert is fetched anew at each poll because it doesn't exist until the sheet has closed.
    // The assignment inside the condition leaves the pointer for the checks below.
    ASSERT_TRUE(waitFor([&] { return (alert = view->problemAlert()) && alert->isVisible(); }));
    EXPECT_EQ(view->addServerSheet(), nullptr) << "the alert came while the sheet was open";
    EXPECT_EQ(alert->text(), "There's already a server called nas.");
    EXPECT_EQ(model->config().servers.size(), 1u);
    // Dismissing the alert must also clear the model's problem, not just hide the box.
    QTest::mouseClick(alert->button(QMessageBox::Ok), Qt::LeftButton);
    EXPECT_FALSE(model->problem());
}

// The config is rewritten before the window opens, leaving nas, which is already listed, as its
// sole host.
TEST_F(AddServerSheetTest, WithNoHostLeftOnlyTheNoteAndCancelRemain)
{
    system->writeSshConfig("Host nas\n");
    open();
    AddServerSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(showing<QLabel>(sheet, "Every host in ~/.ssh/config is already listed."));
    EXPECT_FALSE(picker(sheet));
    EXPECT_FALSE(nameField(sheet));
    // The button is still there but disabled; the picker and the fields are absent altogether.
    EXPECT_FALSE(addButton(sheet)->isEnabled());
    QTest::mouseClick(showing<QPushButton>(sheet, "Cancel"), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return view->addServerSheet() == nullptr; }));
    EXPECT_EQ(model->config().servers.size(), 1u);
}

// Starts with nothing to offer, so the first edit must also bring the picker into being, and the
// second must update it without losing the user's input.
TEST_F(AddServerSheetTest, HostsFollowEditsOfTheSshConfigWhileTheSheetIsOpen)
{
    system->writeSshConfig("Host nas\n");
    open();
    AddServerSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(showing<QLabel>(sheet, "Every host in ~/.ssh/config is already listed."));

    // Saved as many editors do: a new file renamed over the old one.
    const auto saved = system->sshConfig.parent_path() / "ssh_config.new";
    // The temporary stream closes at the end of this statement, so the text is fully written
    // before the rename.
    std::ofstream(saved) << "Host nas\nHost backup\n";
    std::filesystem::rename(saved, system->sshConfig);
    // There is no picker until a host can be offered, so its pointer is tested before its items
    // are read.
    ASSERT_TRUE(waitFor([&] { return picker(sheet) && choices(picker(sheet)) == QStringList{"Choose…", "backup"}; }))
        << "the new host is not offered";
    picker(sheet)->setCurrentIndex(1);
    // A name that differs from the alias shows whether the next refresh fills the fields again.
    retype(nameField(sheet), "Backups");

    // Then written in place, which the watch on the renamed file must still see.
    system->writeSshConfig("Host nas\nHost backup\nHost web3\n");
    ASSERT_TRUE(waitFor([&] { return choices(picker(sheet)) == QStringList{"Choose…", "backup", "web3"}; }));
    EXPECT_EQ(picker(sheet)->currentText(), "backup") << "the choice stays";
    EXPECT_EQ(nameField(sheet)->text(), "Backups") << "and so does what was typed";
}

// Hosts of included files are offered and followed like those of the main file, and a host's Port
// reaches the entry.
TEST_F(AddServerSheetTest, IncludedFilesAreFollowedAndAHostsPortIsKept)
{
    // The folder exists but is empty when the sheet opens, so the pattern matches no file yet and
    // the watch must notice one being created.
    const auto included = system->sshConfig.parent_path() / "ssh_config.d";
    std::filesystem::create_directories(included);
    system->writeSshConfig("Include " + (included / "*.conf").string() + "\nHost nas\n");
    open();
    AddServerSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(showing<QLabel>(sheet, "Every host in ~/.ssh/config is already listed."));

    std::ofstream(included / "work.conf") << "Host vm\n  HostName 10.0.0.3\n  Port 2022\n";
    ASSERT_TRUE(waitFor([&] { return picker(sheet) && choices(picker(sheet)) == QStringList{"Choose…", "vm"}; }))
        << "a new file in the included folder";
    // Appends to the same file, so this tests an edit in place where the step above tested a new
    // file.
    std::ofstream(included / "work.conf", std::ios::app) << "Host vm2\n";
    ASSERT_TRUE(waitFor([&] { return choices(picker(sheet)) == QStringList{"Choose…", "vm", "vm2"}; }))
        << "an edit of the included file";

    // vm is still at index 1 after vm2 was added behind it.
    picker(sheet)->setCurrentIndex(1);
    EXPECT_EQ(addressField(sheet)->text(), "10.0.0.3");
    QTest::mouseClick(addButton(sheet), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return view->addServerSheet() == nullptr; }));
    // The port comes from the host's Port line; with no User line the account falls back to the
    // one running the app.
    EXPECT_EQ(model->config().servers.back(), (PairEntry{.name = "vm", .ssh = Strings{"vm"}, .user = "alice",
                                                          .hosts = Strings{"10.0.0.3"}, .port = 2022}));
}

} // namespace
} // namespace UiTest
