/*
 * Sorts a command's words into flags, option values and positional arguments, checked against the
 * shape the command passes in. A word that does not fit ends in a UsageError, so callers get a
 * complete Arguments or none. serverRun then reads --batch and --jobs from that result.
 */
#include "cli/Arguments.hpp"

#include "platform/language/Language.hpp"
#include "setup/run/SideBySide.hpp"

#include <charconv>

namespace Cli {

std::optional<std::string> Arguments::value(const std::string& option) const
{
    const auto it = options.find(option);
    if (it == options.end() || it->second.empty()) return std::nullopt;
    // The last one given wins: --host a --host b yields b.
    return it->second.back();
}

std::vector<std::string> Arguments::values(const std::string& option) const
{
    const auto it = options.find(option);
    return it == options.end() ? std::vector<std::string>{} : it->second;
}

Arguments parseArguments(const std::vector<std::string>& words, const CommandShape& shape)
{
    Arguments arguments;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (optionsEnded || !word.starts_with("--")) {
            arguments.positional.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // Without an equals sign the name is the whole word; --host=a splits into --host and a,
        // and --host= gives an empty value.
        const auto equals = word.find('=');
        const std::string name = word.substr(0, equals);
        // A flag written with a value, such as --batch=1, falls through and is reported as
        // unknown.
        if (shape.flags.contains(name) && equals == std::string::npos) {
            arguments.flags.insert(name);
        } else if (shape.options.contains(name)) {
            if (equals != std::string::npos) {
                arguments.options[name].push_back(word.substr(equals + 1));
            } else if (i + 1 < words.size()) {
                // Takes the next word whatever it looks like, even one starting with dashes, and
                // steps the loop past it.
                arguments.options[name].push_back(words[++i]);
            } else {
                // TRANSLATORS: {option} is a command line option such as --host.
                throw UsageError(i18n("{option} needs a value", {{"option", name}}));
            }
        } else {
            throw UsageError(i18n("unknown option {option}", {{"option", name}}));
        }
    }
    if (arguments.positional.size() != shape.positional) {
        throw UsageError(shape.positional == 0 ? i18n("this command takes no arguments")
                                               : i18np("expected {count} argument", "expected {count} arguments",
                                                       shape.positional));
    }
    return arguments;
}

ServerRun serverRun(const Arguments& arguments)
{
    const auto jobs = arguments.value("--jobs");
    if (!arguments.has("--batch")) {
        if (jobs) throw UsageError(i18n("--jobs needs --batch: servers that may ask for a password go one at a time"));
        return {};
    }
    ServerRun run{.prompting = PairKit::Prompting::never(), .jobs = PairKit::maxServersAtOnce};
    if (jobs) {
        const char* end = jobs->data() + jobs->size();
        const auto [stop, error] = std::from_chars(jobs->data(), end, run.jobs);
        // The whole text must be digits: 4x stops early, -1 and an empty value don't parse as
        // unsigned, and a number too large gives an error.
        if (error != std::errc() || stop != end || run.jobs == 0) throw UsageError(i18n("--jobs needs a whole number from 1 up"));
    }
    return run;
}

} // namespace Cli
