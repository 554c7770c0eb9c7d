/*
 * Collects the concrete hosts of an ssh configuration and the paths they depend on. readSSHConfig
 * loads the main file and supplies the reader for Include patterns; parseSSHConfig opens no file
 * itself and drives a HostCollector, which splits each line into a keyword and words and keeps the
 * block in force as indices into its host list. An Include recurses into the same collector, so
 * included lines can fill in hosts of the outer file. entryPort and isListed relate a host to the
 * server list.
 */
#include "setup/sshconfig/SSHConfig.hpp"

#include "platform/files/Files.hpp"
#include "platform/text/Text.hpp"
#include "platform/text/Unicode.hpp"
#include "setup/list/ConfigFile.hpp"

#include <glob.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <system_error>

namespace PairKit {
namespace {

constexpr std::string_view blanks = " \t";
// Include files within include files, as deep as ssh follows them.
constexpr int maxIncludeDepth = 16;
// Characters ssh refuses in a destination, besides white space and control characters.
constexpr std::string_view refusedCharacters = "'`\"$\\;&<>|(){},";

struct Setting {
    std::string_view keyword;
    std::string_view value;
};

// "Keyword value", "Keyword=value" and "Keyword = value" read alike.
Setting settingOf(std::string_view line)
{
    line = Platform::trimmed(line, blanks);
    const std::size_t start = line.find_first_not_of(" \t=");
    if (start == std::string_view::npos) return {};
    line = line.substr(start);
    const std::size_t separator = line.find_first_of(" \t=");
    if (separator == std::string_view::npos) return {line, {}};
    std::string_view value = Platform::trimmed(line.substr(separator + 1), blanks);
    // In "Port = 2222" the separator is the space after Port, which leaves "= 2222" here, so the
    // '=' still has to go; in "Port=2222" the separator was the '=' itself.
    if (value.starts_with('=')) value = Platform::trimmed(value.substr(1), blanks);
    return {line.substr(0, separator), value};
}

// ssh's words: split at spaces and tabs; single or double quotes group (and are removed); a backslash
// makes a following quote, backslash or (outside quotes) space literal; a word that starts with '#'
// ends the line. Nothing when a quote is left open, a line ssh refuses.
std::optional<std::vector<std::string>> wordsOf(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        if (blanks.find(text[i]) != std::string_view::npos) {
            ++i;
            continue;
        }
        if (text[i] == '#') break;
        std::string word;
        // The quote character now open, 0 for none. While one is open, the other kind is an
        // ordinary character. Quoted parts join their neighbours: a"b c"d is the one word ab cd.
        char quote = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            const char next = i + 1 < text.size() ? text[i + 1] : '\0';
            if (c == '\\' && (next == '\'' || next == '"' || next == '\\' || (quote == 0 && next == ' '))) {
                word += next;
                ++i;
            } else if (quote == 0 && blanks.find(c) != std::string_view::npos) {
                break;
            } else if (quote == 0 && (c == '"' || c == '\'')) {
                quote = c;
            } else if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        }
        if (quote != 0) return std::nullopt;
        words.push_back(std::move(word));
    }
    return words;
}

bool sameKeyword(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::optional<std::int64_t> portNumber(std::string_view text)
{
    const auto port = Platform::wholeNumber(text);
    return port && *port >= 1 && *port <= 65535 ? port : std::nullopt;
}

// The hosts of one configuration and the files it includes, read line by line in ssh's order.
class HostCollector {
public:
    explicit HostCollector(const IncludeReader& include) : include_(include) {}

    void read(std::string_view text, int depth)
    {
        for (const std::string_view line : Platform::splitLines(text)) {
            const Setting setting = settingOf(line);
            const auto words = wordsOf(setting.value);
            // Comment lines need no case of their own: "# Host a" yields the keyword "#", which
            // apply matches with nothing.
            if (!words || words->empty()) continue;
            apply(setting.keyword, *words, depth);
        }
    }

    std::vector<SSHHost> hosts;

private:
    void apply(std::string_view keyword, const std::vector<std::string>& words, int depth)
    {
        if (sameKeyword(keyword, "host")) {
            startBlock(words);
        } else if (sameKeyword(keyword, "match")) {
            current_.clear(); // what follows applies to the hosts the Match selects
        } else if (sameKeyword(keyword, "include")) {
            // The main file has depth 0, so files are read down to depth 16, and a file that
            // includes itself comes to an end.
            if (include_ && depth < maxIncludeDepth)
                for (const std::string& pattern : words) includeFiles(pattern, depth);
        } else if (words.size() != 1 || words[0].empty()) {
            return; // ssh refuses an empty value and one of more than one word
        } else if (sameKeyword(keyword, "hostname")) {
            fillIn(&SSHHost::hostName, words[0]);
        } else if (sameKeyword(keyword, "user")) {
            fillIn(&SSHHost::user, words[0]);
        } else if (sameKeyword(keyword, "port")) {
            // A port outside 1 to 65535 leaves the field empty, so a later valid Port line of the
            // block can still fill it.
            if (const auto port = portNumber(words[0])) fillIn(&SSHHost::port, *port);
        }
    }

    void startBlock(const std::vector<std::string>& names)
    {
        current_.clear();
        // Names are filtered first, so patterns become neither hosts nor sameLine entries: "Host
        // web www *.lan" adds web with sameLine www, and www with sameLine web.
        std::vector<std::string> line;
        std::ranges::copy_if(names, std::back_inserter(line), [](const std::string& name) { return isImportableName(name); });
        for (const std::string& name : line) {
            SSHHost host{.alias = name};
            std::ranges::copy_if(line, std::back_inserter(host.sameLine), [&](const std::string& other) { return other != name; });
            // An index stays valid when hosts grows and moves its elements; a pointer would not.
            current_.push_back(hosts.size());
            hosts.push_back(std::move(host));
        }
    }

    void includeFiles(const std::string& pattern, int depth)
    {
        for (const std::string& text : include_(pattern)) {
            // A Host or Match line in the included text changes current_. When "Host a" is
            // followed by an Include and then "User u", the saved copy sends the user to a, even
            // if the included text ended in a block for b. Restoring after each text also lets the
            // next one start in the outer block.
            const std::vector<std::size_t> outer = current_;
            read(text, depth + 1);
            current_ = outer;
        }
    }

    template <typename Value>
    void fillIn(std::optional<Value> SSHHost::*field, const Value& value)
    {
        // Before the first Host line and after a Match, current_ is empty and the value goes
        // nowhere.
        for (const std::size_t i : current_)
            if (!(hosts[i].*field)) hosts[i].*field = value;
    }

    const IncludeReader& include_;
    std::vector<std::size_t> current_; // indices of the hosts of the block in force
};

std::optional<std::string> configText(const std::filesystem::path& file)
{
    std::string text;
    try {
        text = Platform::textOf(Platform::readFile(file));
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    if (!Platform::isValidUTF8(text)) return std::nullopt;
    return text;
}

// The files an Include argument names, in byte order: relative to ~/.ssh, with '~' expanded by glob
// itself, so that the same files are found as ssh finds them.
std::vector<std::filesystem::path> includedFiles(const std::string& pattern)
{
    const std::string anchored = pattern.starts_with('/') || pattern.starts_with('~') ? pattern : "~/.ssh/" + pattern;
    glob_t found{};
    std::vector<std::filesystem::path> files;
    if (::glob(anchored.c_str(), GLOB_TILDE | GLOB_NOSORT, nullptr, &found) == 0)
        files.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
    ::globfree(&found);
    // The order decides which file's value comes first and so wins; glob's own sorting would
    // depend on the locale.
    std::ranges::sort(files, [](const auto& a, const auto& b) { return a.native() < b.native(); });
    return files;
}

// The folder in which files matching an Include argument appear.
std::filesystem::path patternFolder(const std::string& pattern)
{
    // Globbing the parent expands '~' and finds only a folder that exists; otherwise the result is
    // an empty path. For "*.conf" the parent is empty, so "~/.ssh/" is globbed, and the trailing
    // slash in the match is then dropped by parent_path.
    const auto folders = includedFiles(std::filesystem::path(pattern).parent_path().string());
    if (folders.empty()) return {};
    return folders.front().has_filename() ? folders.front() : folders.front().parent_path();
}

} // namespace

bool isImportableName(std::string_view name)
{
    if (name.empty() || name.starts_with('-') || name.find_first_of("*?!") != std::string_view::npos) return false;
    return std::ranges::none_of(name, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return std::isspace(byte) || std::iscntrl(byte) || refusedCharacters.find(c) != std::string_view::npos;
    });
}

std::vector<SSHHost> parseSSHConfig(std::string_view text, const IncludeReader& include)
{
    HostCollector collector(include);
    collector.read(text, 0);
    // A plain return would copy the list, since hosts is a member and not a local variable.
    return std::move(collector.hosts);
}

std::filesystem::path sshConfigURL() { return home() / ".ssh" / "config"; }

SSHConfigRead readSSHConfig(const std::filesystem::path& file)
{
    SSHConfigRead result;
    // Added before anything is read, so that a missing main file still leaves the folder in which
    // it would appear.
    result.sources.push_back(file.parent_path());
    const IncludeReader include = [&](const std::string& pattern) {
        std::vector<std::string> texts;
        // Recorded even when the pattern matches no file yet. An included file that gives no text
        // is not listed itself.
        if (const auto folder = patternFolder(pattern); !folder.empty()) result.sources.push_back(folder);
        for (const std::filesystem::path& included : includedFiles(pattern)) {
            const auto text = configText(included);
            if (!text) continue;
            result.sources.push_back(included);
            texts.push_back(*text);
        }
        return texts;
    };
    const auto text = configText(file);
    if (!text) return result;
    result.sources.push_back(file);
    result.hosts = parseSSHConfig(*text, include);
    return result;
}

std::vector<SSHHost> sshConfigHosts() { return sshConfigHosts(sshConfigURL()); }

std::vector<SSHHost> sshConfigHosts(const std::filesystem::path& file) { return readSSHConfig(file).hosts; }

std::optional<std::int64_t> entryPort(const SSHHost& host)
{
    return host.port == 22 ? std::nullopt : host.port;
}

bool isListed(const PairConfig& config, const SSHHost& host)
{
    // All names of one Host line count as the same host: with "Host web www", an entry whose last
    // ssh argument is www makes web listed as well.
    const auto onTheLine = [&](const std::string& name) {
        return name == host.alias || std::ranges::find(host.sameLine, name) != host.sameLine.end();
    };
    return std::ranges::any_of(config.servers, [&](const PairEntry& entry) {
        return onTheLine(entry.name) || (entry.ssh && !entry.ssh->empty() && onTheLine(entry.ssh->back()));
    });
}

} // namespace PairKit
