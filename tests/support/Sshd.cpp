#include "support/Sshd.hpp"

#include "support/Daemons.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <crypt.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace TestSupport {
namespace {

constexpr const char* sshdPath = "/usr/sbin/sshd";
constexpr const char* accountPrefix = "twp"; // twp<pid><role>: unique per test process
const fs::path sudoersDirectory = "/etc/sudoers.d";
// What a session's PATH holds after the fixture's tools folder: Debian's defaults for accounts and for sudo.
constexpr const char* sessionPath = "/usr/local/bin:/usr/bin:/bin:/usr/games";
constexpr const char* sudoPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

void check(bool ok, const std::string& what)
{
    if (!ok) throw std::runtime_error("sshd fixture: " + what);
}

// useradd and userdel refuse while another process holds the password files' lock.
void runWithLockRetry(const std::vector<std::string>& argv)
{
    std::string output;
    // At most 100 tries with 50 ms between them, so about 5 seconds of waiting besides the
    // programs' own time. A failure whose output doesn't mention a lock ends the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (runProgram(argv, &output) == 0) return;
        if (output.find("lock") == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("sshd fixture: " + argv[0] + " failed: " + output);
}

// Swallows failures because it runs during clean-up, also from the destructor, where an exception
// would end the process. With -f the account goes even if it is still logged in.
void removeAccount(const std::string& name)
{
    try {
        runWithLockRetry({"/usr/sbin/userdel", "-f", name});
    } catch (const std::exception&) {
    }
}

// Accounts left by a test process that died before cleaning up.
void removeStaleAccounts()
{
    // Matches the names createAccounts() makes: twp4321l, or twp4321x0 with a numbered role. The
    // first group is the process id, 4321. A new role letter has to be added here too, or its
    // accounts are never swept up.
    const std::regex ours(std::string("^") + accountPrefix + "([0-9]+)([lat]|[xsp][0-9]+)$");
    std::istringstream passwd(readFileText("/etc/passwd"));
    for (std::string line; std::getline(passwd, line);) {
        const std::string name = line.substr(0, line.find(':'));
        std::smatch match;
        if (!std::regex_match(name, match, ours)) continue;
        const pid_t owner = std::stoi(match[1]);
        // Signal 0 sends nothing and just asks whether the process exists. Only ESRCH proves it
        // gone; success or another error, such as a missing permission, leaves the account alone,
        // as a parallel test run may be using it.
        if (kill(owner, 0) == 0 || errno != ESRCH) continue;
        removeAccount(name);
        std::error_code ignored;
        // The rule file bears the admin account's name; for the other roles there is nothing to
        // remove.
        fs::remove(sudoersDirectory / name, ignored);
    }
}

// A client config block for one alias on 127.0.0.1 (the shared settings come from `Host *`; ssh keeps the
// first value it reads, so `extra` lines override them).
std::string hostBlock(const std::string& alias, std::uint16_t port, const std::string& user, const fs::path& knownHosts,
                      const std::string& extra = "")
{
    // Without a user the block has no User line, and the account comes from ssh's -l option.
    return "Host " + alias + "\n  Port " + std::to_string(port) + (user.empty() ? "" : "\n  User " + user) +
           "\n  UserKnownHostsFile " + knownHosts.string() + "\n" + extra;
}

// The SHA-512 crypt hash useradd stores in the shadow file.
std::string passwordHash(const char* password)
{
    // crypt_data is a large structure, so it goes on the heap rather than the stack.
    const auto data = std::make_unique<crypt_data>();
    const char* hash = crypt_r(password, "$6$tarnwickfixture$", data.get());
    // Depending on the library, a failed crypt_r gives null or a string that starts with '*'; a
    // real hash here starts with '$'.
    check(hash != nullptr && hash[0] == '$', "crypt failed");
    return hash;
}

std::vector<fs::path> hostKeyFiles(const std::string& suffix)
{
    std::vector<fs::path> keys;
    for (const auto& entry : fs::directory_iterator("/etc/ssh")) {
        const std::string name = entry.path().filename();
        // An empty suffix gives the private keys (ssh_host_ed25519_key) and leaves out their .pub
        // files; ".pub" gives just those.
        if (name.starts_with("ssh_host_") && name.ends_with("_key" + suffix)) keys.push_back(entry.path());
    }
    // Directory order is unspecified; sorting keeps the order of the configuration lines and the
    // choice of front() stable.
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

int runProgram(const std::vector<std::string>& argv, std::string* output)
{
    int pipeFds[2];
    // Close-on-exec keeps these descriptors out of programs started meanwhile; a stray copy of the
    // write end would hold back the end of the output.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    const int pid = spawnProgram(argv, pipeFds[1], pipeFds[1]);
    // While this process holds the write end open, the read loop below can't see the end of the
    // output.
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    // Reads to the end before waiting for the exit: a program that fills the pipe blocks until
    // someone reads, and waiting first would then never finish.
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    if (output) *output = text;
    if (pid < 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // -1 also stands for a program ended by a signal, so callers that compare with 0 treat it as a
    // failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<std::string> Sshd::unavailableReason()
{
    if (geteuid() != 0) return "the real-sshd tests need root (throwaway accounts and a sudo rule); run scripts/test as root";
    if (access(sshdPath, X_OK) != 0) return std::string(sshdPath) + " is missing; run scripts/setup";
    return std::nullopt;
}

std::unique_ptr<Sshd> Sshd::start(std::size_t extraLogins) { return start(Options{.extraLogins = extraLogins}); }

std::unique_ptr<Sshd> Sshd::start(const Options& options)
{
    if (const auto reason = unavailableReason()) throw std::runtime_error(*reason);
    std::unique_ptr<Sshd> sshd(new Sshd());
    // Held until stop(), so the port behind downAlias keeps refusing connections and the server
    // can't be given the same one.
    sshd->downSocket_ = boundSocket(&sshd->downPort_);
    char pattern[] = "/tmp/tarnwick-sshd-XXXXXX";
    check(mkdtemp(pattern) != nullptr, "mkdtemp failed");
    sshd->dir_ = pattern;
    // mkdtemp makes the folder for its owner alone (0700). The accounts' homes and the tools
    // folder lie inside, so other users must be able to pass through: 0755.
    fs::permissions(sshd->dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    try {
        removeStaleAccounts();
        // ssh-keygen -A creates the default host keys that are missing in /etc/ssh. They belong to
        // the machine and stay there after stop().
        if (hostKeyFiles("").empty()) runProgram({"/usr/bin/ssh-keygen", "-A"});
        // Debian's sshd refuses to start without this folder for privilege separation.
        fs::create_directories("/run/sshd");
        fs::create_directory(sshd->toolsDirectory());
        sshd->createAccounts(options);
        sshd->launch();
    } catch (...) {
        sshd->stop();
        throw;
    }
    return sshd;
}

Sshd::~Sshd() { stop(); }

void Sshd::createAccounts(const Options& options)
{
    check(runProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "this-computer", "-f",
                      dir_ / "identity"}) == 0,
          "ssh-keygen failed");
    const std::string identity = readFileText(dir_ / "identity.pub");
    const std::string base = accountPrefix + std::to_string(getpid());
    // "*" matches no password but doesn't lock the account. A field starting with "!" would, and
    // sshd without PAM refuses locked accounts even when the key is right.
    const auto make = [&](const std::string& role, bool withIdentity, const fs::path& shell = "/bin/sh",
                          const std::string& passwordField = "*") {
        Account account{base + role, dir_ / ("home-" + role)};
        runWithLockRetry({"/usr/sbin/useradd", "--no-create-home", "--home-dir", account.home, "--shell", shell,
                          "--password", passwordField, account.name});
        // Recorded right after useradd, so a failure in any later step still leads to its removal.
        createdAccounts_.push_back(account.name);
        const passwd* pw = getpwnam(account.name.c_str());
        check(pw != nullptr, "account " + account.name + " missing after useradd");
        fs::create_directories(account.home / ".ssh");
        if (withIdentity) writeFileText(account.home / ".ssh/authorized_keys", identity, fs::perms::owner_read | fs::perms::owner_write);
        // This process made the files as root; the account has to own them to change them itself.
        // authorized_keys is skipped where no identity was installed.
        for (const auto& path : {account.home, account.home / ".ssh", account.home / ".ssh/authorized_keys"}) {
            if (fs::exists(path)) check(chown(path.c_str(), pw->pw_uid, pw->pw_gid) == 0, "chown failed");
        }
        fs::permissions(account.home / ".ssh", fs::perms::owner_all);
        // fs::remove takes away only an empty folder, which this one is, as no key was written to
        // it.
        if (!withIdentity) fs::remove(account.home / ".ssh"); // a fresh account: the installer makes it
        return account;
    };
    login_ = make("l", true);
    admin_ = make("a", true);
    target_ = make("t", false);
    for (std::size_t i = 0; i < options.extraLogins; ++i) extraLogins_.push_back(make("x" + std::to_string(i), true));
    for (std::size_t i = 0; i < options.loginShells.size(); ++i)
        shellLogins_.push_back(make("s" + std::to_string(i), true, options.loginShells[i]));
    const std::string hash = passwordHash(password);
    // These accounts get no key, so at first the password is their only way in; writeConfigs()
    // allows password login for them alone.
    for (std::size_t i = 0; i < options.passwordLogins; ++i)
        passwordLogins_.push_back(make("p" + std::to_string(i), false, "/bin/sh", hash));
    writeSudoRule();
}

// The admin and the shell accounts may sudo without a password; sudo's PATH starts with the tools folder.
void Sshd::writeSudoRule()
{
    std::vector<const Account*> sudoers{&admin_};
    for (const auto& account : shellLogins_) sudoers.push_back(&account);
    std::string rule;
    for (const Account* account : sudoers) {
        // Each Defaults line is bound to one account, so sudo's PATH stays as it was for the
        // machine's other users.
        rule += "Defaults:" + account->name + " secure_path=\"" + toolsDirectory().string() + ":" + sudoPath + "\"\n" +
                account->name + " ALL=(ALL) NOPASSWD: ALL\n";
    }
    // removeStaleAccounts() relies on this name to find the rule. It has only letters and digits;
    // sudo skips files in this folder whose names contain a dot.
    sudoRule_ = sudoersDirectory / admin_.name;
    fs::create_directories(sudoersDirectory);
    writeFileText(sudoRule_, rule, fs::perms::owner_read | fs::perms::group_read);
}

namespace {

// Whether this sshd takes the configuration line `keyword value` (asked of sshd itself, whose version
// decides: an unknown keyword is an error there).
bool sshdTakes(const std::string& keyword, const std::string& value, const fs::path& hostKey)
{
    // -t checks the configuration and exits without serving. /dev/null stands for an empty
    // configuration file, and the host key is passed because the check needs one to succeed.
    return runProgram({sshdPath, "-t", "-f", "/dev/null", "-o", "HostKey=" + hostKey.string(), "-o", keyword + "=" + value}) == 0;
}

} // namespace

// Writes the server's and the client's files afresh for the current port_, which appears in
// sshd_config, known_hosts and ssh_config alike. Blocks appended by addHost() are lost when it
// runs again.
void Sshd::writeConfigs()
{
    std::string serverConfig = "Port " + std::to_string(port_) + "\nListenAddress 127.0.0.1\n";
    for (const auto& key : hostKeyFiles("")) serverConfig += "HostKey " + key.string() + "\n";
    // The text ends inside the AllowUsers line on purpose: the loop below adds the remaining
    // accounts before the line feed. Accounts not listed there can't log in.
    serverConfig += "PidFile none\nAuthorizedKeysFile .ssh/authorized_keys\nPubkeyAuthentication yes\n"
                    "PasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\nPermitRootLogin no\n"
                    "StrictModes yes\nPrintMotd no\nLogLevel ERROR\nSetEnv PATH=" + toolsDirectory().string() + ":" +
                    sessionPath + "\nAllowUsers " + login_.name + " " + admin_.name + " " + target_.name;
    for (const auto* accounts : {&extraLogins_, &shellLogins_, &passwordLogins_}) {
        for (const auto& account : *accounts) serverConfig += " " + account.name;
    }
    serverConfig += "\n";
    // OpenSSH 9.8 and later refuse connections for a while from an address whose logins failed, as the
    // tests' do on purpose, one after another from 127.0.0.1.
    if (sshdTakes("PerSourcePenalties", "no", hostKeyFiles("").front())) serverConfig += "PerSourcePenalties no\n";
    if (!passwordLogins_.empty()) {
        std::string names;
        for (const auto& account : passwordLogins_) names += (names.empty() ? "" : ",") + account.name;
        // Has to stay last, since a Match block reaches to the next Match or the end of the file;
        // a general setting written after it would hold for these accounts only.
        serverConfig += "Match User " + names + "\n  PasswordAuthentication yes\n";
    }
    writeFileText(dir_ / "sshd_config", serverConfig, fs::perms::owner_read | fs::perms::owner_write);

    std::string knownHosts;
    for (const auto& key : hostKeyFiles(".pub")) knownHosts += "[127.0.0.1]:" + std::to_string(port_) + " " + readFileText(key);
    writeFileText(dir_ / "known_hosts", knownHosts, fs::perms::owner_read | fs::perms::owner_write);
    writeFileText(dir_ / "known_hosts_empty", "", fs::perms::owner_read | fs::perms::owner_write);
    // Kept apart from known_hosts_empty because ssh adds a host key to this file once the user
    // accepts it; in a shared file that would make untrustedAlias trusted.
    writeFileText(unknownKnownHosts(), "", fs::perms::owner_read | fs::perms::owner_write);

    const std::string dir = dir_.string();
    const auto host = [&](const char* alias, std::uint16_t port, const Account& user, const char* knownHostsFile) {
        return hostBlock(alias, port, user.name, dir_ / knownHostsFile);
    };
    clientConfig_ = dir_ / "ssh_config";
    // `Host *` follows the blocks, so the "ask" of unknownAlias wins over the general "yes". With
    // the global file set to /dev/null, host keys known to the machine can't change what an alias
    // finds.
    writeFileText(clientConfig_,
              host(plainAlias, port_, login_, "known_hosts") + host(untrustedAlias, port_, login_, "known_hosts_empty") +
                  host(adminAlias, port_, admin_, "known_hosts") + host(downAlias, downPort_, login_, "known_hosts") +
                  hostBlock(unknownAlias, port_, login_.name, unknownKnownHosts(), "  StrictHostKeyChecking ask\n") +
                  "Host *\n  HostName 127.0.0.1\n  IdentityFile " + dir + "/identity\n  IdentitiesOnly yes\n"
                  "  GlobalKnownHostsFile /dev/null\n  StrictHostKeyChecking yes\n  UpdateHostKeys no\n"
                  "  ConnectTimeout 5\n",
              fs::perms::owner_read | fs::perms::owner_write);
}

void Sshd::launch()
{
    // The function may be called for several ports, so the files are rewritten each time and match
    // the last one tried. -D keeps sshd in the foreground, which makes the returned pid the
    // server's own; -e sends its messages to the log.
    const Listening server = startListening(
        [&](std::uint16_t port) -> std::vector<std::string> {
            port_ = port;
            writeConfigs();
            return {sshdPath, "-D", "-e", "-f", dir_ / "sshd_config"};
        },
        dir_ / "sshd.log");
    pid_ = server.pid;
}

void Sshd::addHost(const std::string& alias, std::uint16_t port, const fs::path& knownHosts) const
{
    // Appended after `Host *`, yet its port and known hosts file still count, because `Host *`
    // sets neither. The address and the identity come from there.
    std::ofstream(clientConfig_, std::ios::binary | std::ios::app) << hostBlock(alias, port, "", knownHosts);
}

std::vector<std::string> Sshd::sshArgs(const std::string& alias) const { return {"-F", clientConfig_.string(), alias}; }

std::vector<std::string> Sshd::sshArgs(const std::string& alias, const Account& as) const
{
    // -l on the command line takes precedence over the User line of the alias.
    return {"-F", clientConfig_.string(), "-l", as.name, alias};
}

std::string Sshd::authorizedKeys(const Account& account) { return readFileText(account.home / ".ssh/authorized_keys"); }

void Sshd::writeAuthorizedKeys(const Account& account, const std::string& text)
{
    const fs::path directory = account.home / ".ssh";
    if (!fs::exists(directory)) {
        const passwd* pw = getpwnam(account.name.c_str());
        // Evaluated left to right: the ids are used only after the account was found, and chown
        // runs only on a folder that was created.
        check(pw != nullptr && fs::create_directory(directory) && chown(directory.c_str(), pw->pw_uid, pw->pw_gid) == 0,
              "can't create " + directory.string());
        fs::permissions(directory, fs::perms::owner_all);
    }
    // Truncating an existing file keeps its owner and permissions.
    std::ofstream(account.home / ".ssh/authorized_keys", std::ios::binary | std::ios::trunc) << text;
}

std::string Sshd::publicKeyLine(const fs::path& publicKeyFile)
{
    // Gives the first line without its line feed, or "" when the file can't be read.
    std::ifstream in(publicKeyFile);
    std::string line;
    std::getline(in, line);
    return line;
}

bool Sshd::canLogIn(const Account& account, const fs::path& privateKey) const
{
    // The qualifier is needed: inside the class the plain name finds this member, which hides the
    // free function.
    return TestSupport::canLogIn(port_, dir_ / "known_hosts", account, privateKey);
}

bool canLogIn(std::uint16_t port, const fs::path& knownHosts, const Sshd::Account& account, const fs::path& privateKey)
{
    // BatchMode makes ssh fail rather than ask for a password or passphrase. The result is true
    // only if the host key is in `knownHosts`, the login succeeds and the remote `true` runs.
    return runProgram({"/usr/bin/ssh", "-F", "/dev/null", "-o", "BatchMode=yes", "-o", "IdentitiesOnly=yes", "-o",
                       "StrictHostKeyChecking=yes", "-o", "UserKnownHostsFile=" + knownHosts.string(), "-o",
                       "GlobalKnownHostsFile=/dev/null", "-i", privateKey, "-p", std::to_string(port), "-l",
                       account.name, "127.0.0.1", "true"}) == 0;
}

fs::path Sshd::generatePhoneKey(const std::string& comment) const
{
    const fs::path key = dir_ / comment;
    // ssh-keygen asks before it overwrites a key and would get no answer, so an earlier pair of
    // the same name goes first. The comment is also the file name and so can't contain a slash.
    fs::remove(key);
    fs::remove(key.string() + ".pub");
    check(runProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ecdsa", "-b", "256", "-N", "", "-C", comment, "-f", key}) == 0,
          "ssh-keygen failed");
    return key;
}

// Ends the server alone; accounts, keys and configuration stay until stop().
void Sshd::stopServer() { stopProcess(pid_); }

// Can run more than once, as it does when start() fails: first from its handler, then from the
// destructor. The server ends before its accounts go, and the homes disappear with the folder at
// the end. Removal errors are ignored so that the remaining steps still run.
void Sshd::stop()
{
    stopServer();
    if (downSocket_ >= 0) close(downSocket_);
    downSocket_ = -1;
    for (const auto& name : createdAccounts_) removeAccount(name);
    createdAccounts_.clear();
    std::error_code ignored;
    if (!sudoRule_.empty()) fs::remove(sudoRule_, ignored);
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
    dir_.clear();
}

} // namespace TestSupport
