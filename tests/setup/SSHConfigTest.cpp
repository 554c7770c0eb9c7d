/*
 * Checks how host entries are read from ssh configuration text, from files with includes, and from
 * the settings ssh prints. The table tests parse strings in memory, with included text supplied by
 * a reader function where needed. The later tests write a configuration to a temporary home, read
 * it, resolve each host and compare the result with what the installed ssh reports. HOME is
 * changed for that comparison and put back afterwards. Parsing alone yields what the Host blocks
 * say; resolving adds what only ssh can work out, such as Match blocks and tokens.
 */
#include "setup/sshconfig/SSHConfig.hpp"

#include "support/Sshd.hpp"
#include "support/TempDir.hpp"

#include "platform/user/UserInfo.hpp"

#include <gmock/gmock.h>

#include <cstdlib>
#include <map>

using PairKit::parseSSHConfig;
using PairKit::SSHHost;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

namespace {

// One row of the parsing table; what appears in the failure message to identify it.
struct Case {
    const char* what;
    std::string config;
    std::vector<SSHHost> hosts;
};

// Writes a missing value as "-", as in "[prod - ops -] ". The other names on a host's line are not
// shown, so two lists that differ only there look the same.
std::string describe(const std::vector<SSHHost>& hosts)
{
    std::string text;
    for (const SSHHost& host : hosts)
        text += "[" + host.alias + " " + host.hostName.value_or("-") + " " + host.user.value_or("-") + " " +
                (host.port ? std::to_string(*host.port) : "-") + "] ";
    return text;
}

std::vector<std::string> aliasesOf(const std::vector<SSHHost>& hosts)
{
    std::vector<std::string> aliases;
    for (const SSHHost& host : hosts) aliases.push_back(host.alias);
    return aliases;
}

// HOME for one test: ssh and the Include patterns take ~ from it.
class ScopedHome {
public:
    // Remembers the old value before overwriting it. The environment belongs to the whole process,
    // so no other thread should be reading it meanwhile.
    explicit ScopedHome(const std::filesystem::path& home)
    {
        if (const char* old = std::getenv("HOME")) old_ = old;
        setenv("HOME", home.c_str(), 1);
    }
    ~ScopedHome()
    {
        // An unset HOME is removed again and not left as an empty string, which programs treat
        // differently.
        if (old_) setenv("HOME", old_->c_str(), 1);
        else unsetenv("HOME");
    }

private:
    std::optional<std::string> old_;
};

} // namespace

TEST(SSHConfig, ReadsHostsAsSshSplitsTheLines)
{
    // A typed empty port, used to reach the fifth field, the other names on the same Host line.
    const std::optional<std::int64_t> none;
    // A Host line with two names gives two hosts with the same settings, each listing the other
    // name. Patterns give none, and their settings are not copied: "Host *" with a User leaves
    // host a without one. Within a block the first valid value counts, so "Port 0" and "Port
    // 70000" are passed over and the port stays empty.
    const Case cases[] = {
        {"one block, two names", "Host web db\n  HostName 10.0.0.9\n  User deploy\n  Port 2222\n",
         {{"web", "10.0.0.9", "deploy", 2222, {"db"}}, {"db", "10.0.0.9", "deploy", 2222, {"web"}}}},
        {"patterns only", "Host *\n  User everyone\nHost a\n", {{"a"}}},
        {"patterns, negations and refused names skipped", "Host !bastion prod web-? *.lan -oProxyCommand=x a;b\n User ops\n",
         {{"prod", std::nullopt, "ops"}}},
        {"keywords in any case, values keep theirs", "HOST Box\n\thostNAME Box.Example.COM\n\tuSeR Admin\n\tpOrT 22\n",
         {{"Box", "Box.Example.COM", "Admin", 22}}},
        {"first value wins", "Host a\n User alice\n User bob\n HostName one\n HostName two\n Port 1\n Port 2\n",
         {{"a", "one", "alice", 1}}},
        {"equals forms", "Host=alpha\nHost = beta\nHost =gamma\nHost= delta\n  HostName=10.0.0.1\n",
         {{"alpha"}, {"beta"}, {"gamma"}, {"delta", "10.0.0.1"}}},
        {"Match ends a block", "Host a\n User a1\nMatch exec true\n  HostName matched\n  User m\n", {{"a", std::nullopt, "a1"}}},
        {"settings before any Host", "User early\nHostName early\nHost a\n", {{"a"}}},
        {"tabs and CRLF", "Host\tweb\tdb \r\n\tHostName\t10.0.0.2\r\n", {{"web", "10.0.0.2", std::nullopt, none, {"db"}}, {"db", "10.0.0.2", std::nullopt, none, {"web"}}}},
        {"other line breaks", "Host a\vHostName h\fUser u\u2028Host b\u0085User v\u2029", {{"a", "h", "u"}, {"b", std::nullopt, "v"}}},
        {"comments", "# Host hidden\nHost box # old one\n  User root#1 # the admin\n#User no\n", {{"box", std::nullopt, "root#1"}}},
        {"quotes and escapes", "Host \"quoted\" 'single' back\\\"slash\n  User \"two words\"\n",
         {{"quoted", std::nullopt, "two words", none, {"single"}}, {"single", std::nullopt, "two words", none, {"quoted"}}}},
        {"what ssh refuses is passed over", "Host a\n User two words\n User \"\"\n HostName \"open\n Port 0\n Port 70000\n Port ssh\n",
         {{"a"}}},
        {"a line without a value", "Host\nUser lost\nHost a\n", {{"a"}}},
        {"a name twice, each from its own block", "Host a\n User one\nHost a\n User two\n", {{"a", std::nullopt, "one"}, {"a", std::nullopt, "two"}}},
        {"Include without a reader", "Include other.conf\nHost a\n", {{"a"}}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseSSHConfig(c.config), c.hosts) << c.what << ": " << describe(parseSSHConfig(c.config));
}

// Included lines continue the block in force; after the Include that block is in force again.
TEST(SSHConfig, IncludesContinueTheBlockAndGiveItBack)
{
    // The key is the pattern as written after Include, the value the text of each file it matches.
    // inner therefore stands for two files, read in order.
    const std::map<std::string, std::vector<std::string>> files = {
        {"inner", {"User fromInner\nHost deep\n HostName deep.example\nInclude loop\n", "Host second\n"}},
        {"loop", {"Host loop\nInclude loop\n"}}, // ssh gives up after 16 levels; so must we
    };
    std::vector<std::string> asked;
    // Records each request and answers an unknown pattern with no files, as for "missing" below.
    const PairKit::IncludeReader reader = [&](const std::string& pattern) {
        asked.push_back(pattern);
        const auto found = files.find(pattern);
        return found == files.end() ? std::vector<std::string>{} : found->second;
    };
    const auto hosts = parseSSHConfig("Host outer\nInclude inner missing\n Port 2200\n", reader);
    ASSERT_GE(hosts.size(), 3u);
    // The User line comes before any Host in the included text, so it belongs to outer. Port 2200
    // comes after the Include and goes to outer too, not to second, the last host read.
    EXPECT_EQ(hosts[0], (SSHHost{"outer", std::nullopt, "fromInner", 2200}));
    EXPECT_EQ(hosts[1], (SSHHost{"deep", "deep.example"}));
    EXPECT_EQ(hosts.back(), (SSHHost{"second"}));
    EXPECT_EQ(hosts.size(), 3u + 15u) << "the loop file, read at depths 2 to 16";
    // Two requests for inner and missing, then one for loop from inner and one from each of the
    // loop files at depths 2 to 15. The file at depth 16 is read, but its own Include is not asked
    // for.
    EXPECT_EQ(asked.size(), 2u + 15u);
}

TEST(SSHConfig, ListedHostsAndTheirHostLineAreNotOfferedAgain)
{
    // nas.lan is named by no entry, yet it is held back because it shares a Host line with nas.
    const auto hosts = parseSSHConfig("Host nas nas.lan\nHost build\nHost other\nHost web\n");
    const PairConfig config{{PairEntry{.name = "nas"}, PairEntry{.name = "Build", .ssh = std::vector<std::string>{"-p", "2", "build"}},
                             PairEntry{.name = "Odd", .ssh = std::vector<std::string>{"other", "-v"}},
                             PairEntry{.name = "Empty", .ssh = std::vector<std::string>{}}}};
    std::vector<std::string> offered;
    for (const SSHHost& host : hosts)
        if (!PairKit::isListed(config, host)) offered.push_back(host.alias);
    EXPECT_THAT(offered, ElementsAre("other", "web"));
}

TEST(SSHConfig, ReadsTheFileAndGivesNothingWhenItCannot)
{
    const TestSupport::TempDir dir;
    // A file that cannot be read gives an empty list, the same as one without hosts, and not an
    // error.
    EXPECT_EQ(PairKit::sshConfigHosts(dir / "missing"), std::vector<SSHHost>{});
    EXPECT_EQ(PairKit::sshConfigHosts(dir.path()), std::vector<SSHHost>{}) << "a directory";
    // One byte that is not valid UTF-8 makes the whole file count as unreadable, not just its
    // line.
    EXPECT_EQ(PairKit::sshConfigHosts(dir.write("latin1", "Host caf\xe9\n")), std::vector<SSHHost>{}) << "not UTF-8";
    EXPECT_EQ(PairKit::sshConfigHosts(dir.write("config", "Host web\n HostName 10.0.0.9\n")),
              (std::vector<SSHHost>{{"web", "10.0.0.9"}}));
}

TEST(SSHConfig, ResolvedSettingsAreReadFromSshOutput)
{
    const auto settings = PairKit::resolvedSettings("host web\nuser deploy\nhostname web.example\nport 2201\nproxyjump none\n");
    EXPECT_EQ(settings.hostName, "web.example");
    EXPECT_EQ(settings.user, "deploy");
    EXPECT_EQ(settings.port, 2201);
    // A port that is not a number is left empty, and a keyword without a value does no harm.
    EXPECT_EQ(PairKit::resolvedSettings("port twenty\nuser\n").port, std::nullopt);
}

// A configuration as people keep one, split into included files. The hosts are those of its Host lines,
// each with exactly the account, address and port that ssh itself gives it.
TEST(SSHConfig, EveryImportableHostGetsWhatSshResolves)
{
    const TestSupport::TempDir home;
    // Must come before the files are read, because the nested Include below starts with ~.
    const ScopedHome scopedHome(home.path());
    // Host * stands last on purpose: ssh keeps the first value it finds, so the fallback user and
    // port 22 fill only what earlier blocks left open.
    const auto config = home.write(".ssh/config", R"(# Personal hosts
Include config.d/*.conf

Host *.internal !bastion.internal
    User ops
    ProxyJump bastion.internal

Host web1 web2	web3   # the web farm
	HostName %h.example.net
	User deploy
	Port 2201

Host "db primary" db
    HostName 10.0.0.7
Match host 10.0.0.7
    User dbadmin
    Port 5022

Host gitbox
    HostName=git.example.org
    User = "git"

Host bastion.internal
    HostName 203.0.113.10
Match originalhost lab
    User labuser

Host *
    User fallback
    Port 22
)");
    // The nested Include stands above this file's own Host line, which puts lab ahead of work-vm
    // in the list.
    home.write(".ssh/config.d/10-work.conf", "Include ~/.ssh/nested/*\nHost work-vm\n\tHostName 192.168.56.10\n\tPort 2022\n");
    home.write(".ssh/config.d/notes.txt", "Host ignored\n");
    home.write(".ssh/nested/lab.conf", "Host lab\n    HostName lab.local\n");

    const auto read = PairKit::readSSHConfig(config);
    // Patterns give no hosts, and "db primary" is left out for its space while db from the same
    // line stays. The included hosts lead because the Include is at the top.
    EXPECT_THAT(aliasesOf(read.hosts), ElementsAre("lab", "work-vm", "web1", "web2", "web3", "db", "gitbox", "bastion.internal"));
    // Folders searched by a pattern are sources along with the files read; notes.txt does not
    // match *.conf and is missing.
    EXPECT_THAT(read.sources, UnorderedElementsAre(home / ".ssh", config, home / ".ssh/config.d", home / ".ssh/config.d/10-work.conf",
                                                   home / ".ssh/nested", home / ".ssh/nested/lab.conf"));

    std::map<std::string, std::string> resolved;
    for (const SSHHost& host : read.hosts) {
        std::string output;
        // With -G ssh prints the settings it would use and exits without connecting.
        ASSERT_EQ(TestSupport::runProgram({"/usr/bin/ssh", "-F", config.string(), "-G", host.alias}, &output), 0) << host.alias;
        std::map<std::string, std::string> ssh;
        // Walks the output line by line and splits at the first space. emplace keeps the first
        // value when a keyword appears again.
        for (std::size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = output.substr(start, end - start);
            const auto space = line.find(' ');
            if (space != std::string::npos) ssh.emplace(line.substr(0, space), line.substr(space + 1));
        }
        const SSHHost ours = PairKit::resolveSSHHost(host, config);
        // A value we leave empty stands for ssh's default, so the login name, the alias and port
        // 22 are filled in before comparing.
        EXPECT_EQ(ours.user.value_or(Platform::loginName()), ssh["user"]) << host.alias;
        EXPECT_EQ(ours.hostName.value_or(host.alias), ssh["hostname"]) << host.alias;
        EXPECT_EQ(std::to_string(ours.port.value_or(22)), ssh["port"]) << host.alias;
        resolved[host.alias] = ssh["user"] + "@" + ssh["hostname"] + ":" + ssh["port"];
    }
    // The cases the file alone gets wrong: Match, '%' tokens, Host * and included Port lines.
    EXPECT_EQ(resolved["db"], "dbadmin@10.0.0.7:5022");
    // %h stands for the name given to ssh, so web2 becomes web2.example.net.
    EXPECT_EQ(resolved["web2"], "deploy@web2.example.net:2201");
    EXPECT_EQ(resolved["lab"], "labuser@lab.local:22");
    // Port 2022 from the included block is found before the 22 of Host *; only the user falls
    // through.
    EXPECT_EQ(resolved["work-vm"], "fallback@192.168.56.10:2022");
    EXPECT_EQ(resolved["gitbox"], "git@git.example.org:22");
}

TEST(SSHConfig, AnAliasIsNeverGivenToSshAsAnOption)
{
    const TestSupport::TempDir dir;
    const auto marker = dir / "ran";
    const auto config = dir.write("config", "Host *\n  User everyone\n");
    // Taken as an option, this alias would make ssh run touch and create the marker file.
    const SSHHost option{"-oProxyCommand=touch " + marker.string(), std::nullopt, "kept"};
    // The host comes back exactly as given, with its own user kept and not replaced by the one
    // under Host *.
    EXPECT_EQ(PairKit::resolveSSHHost(option, config), option);
    EXPECT_FALSE(std::filesystem::exists(marker));
    // The same file does give an ordinary alias its user, so the unchanged result above is due to
    // the leading dash.
    EXPECT_EQ(PairKit::resolveSSHHost({"box"}, config).user, "everyone");
}
