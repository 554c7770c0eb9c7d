#include "setup/run/Runner.hpp"

#include "platform/files/Files.hpp"
#include "platform/language/Language.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/text/Unicode.hpp"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>

namespace PairKit {
namespace {

void echo(Platform::ByteView chunk)
{
    // When nobody reads our output any more, the capture goes on all the same.
    Platform::writeFully(STDOUT_FILENO, chunk);
}

std::string notStarted(const std::string& path)
{
    // TRANSLATORS: why a program did not run; {path} is its path.
    return i18n("couldn't start {path}", {{"path", path}});
}

} // namespace

void Captured::append(Platform::ByteView chunk)
{
    const std::lock_guard guard(lock);
    data.insert(data.end(), chunk.begin(), chunk.end());
}

std::string Captured::text() const
{
    const std::lock_guard guard(lock);
    return Platform::repairUTF8(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

RunResult run(const std::string& path, const std::vector<std::string>& arguments,
              const std::optional<std::string>& input, bool interactive, const Platform::Environment& environment)
{
    try {
        const auto output = std::make_shared<Captured>();
        const auto error = std::make_shared<Captured>();
        const Platform::ChunkSink onOutput = [output, interactive](Platform::ByteView chunk) {
            if (chunk.empty()) return;
            if (interactive) echo(chunk);
            output->append(chunk);
        };
        const Platform::ChunkSink onError = [error](Platform::ByteView chunk) { error->append(chunk); };

        if (interactive) {
            // What the caller printed so far must come before the child's output.
            std::cout.flush();
            std::fflush(stdout);
        }
        const Platform::ChildRequest request{path, arguments, input, interactive, !interactive, environment};
        const std::optional<int> status = Platform::runChild(request, onOutput, onError);
        if (!status) return {-1, "", notStarted(path)};
        return {*status, output->text(), error->text()};
    } catch (const std::exception&) {
        // Only memory exhaustion gets here; the caller is promised a result, not an exception.
        return {-1, "", notStarted(path)};
    }
}

std::string posixShellCommand(std::string_view script)
{
    // A quote, a backslash or an exclamation mark (tcsh expands history even inside single quotes, and
    // fish reads backslash escapes there) leaves the quotes and stands escaped, which every shell reads
    // as that one character.
    std::string command = "sh -c '";
    for (const char c : script) {
        if (c == '\'' || c == '\\' || c == '!') {
            command += "'\\";
            command += c;
            command += '\'';
        } else {
            command += c;
        }
    }
    return command + "'";
}

} // namespace PairKit
