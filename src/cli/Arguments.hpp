#pragma once

#include "setup/run/Prompting.hpp"

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace Cli {

// A command line that does not fit the command's usage; what() says what is wrong.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a command accepts: flags (no value), options (one value each; repeatable ones collect all),
// and how many positional arguments.
struct CommandShape {
    std::set<std::string> flags = {};
    std::set<std::string> options = {};
    std::size_t positional = 0;
};

struct Arguments {
    std::vector<std::string> positional;
    std::set<std::string> flags = {};
    std::map<std::string, std::vector<std::string>> options;

    bool has(const std::string& flag) const { return flags.contains(flag); }
    std::optional<std::string> value(const std::string& option) const;
    std::vector<std::string> values(const std::string& option) const;
};

// Parses the words after the command name. Options take "--name value" or "--name=value".
Arguments parseArguments(const std::vector<std::string>& words, const CommandShape& shape);

// How the commands that reach servers run them. By default ssh and sudo may ask in this terminal, so
// one server after the other; `--batch` asks nothing and works on up to `--jobs N` servers at once.
struct ServerRun {
    PairKit::Prompting prompting = PairKit::Prompting::terminal();
    std::size_t jobs = 1;
};
inline const std::set<std::string> serverRunFlags{"--batch"};
inline const std::set<std::string> serverRunOptions{"--jobs"};
ServerRun serverRun(const Arguments& arguments);

} // namespace Cli
