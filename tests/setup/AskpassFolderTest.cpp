#include "setup/run/Runner.hpp"

#include "support/TempDir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// The folder is made in a probe process, so that its end (exit, or the quick_exit the desktop app uses)
// can be watched removing it.
TEST(AskpassFolder, LiesUnderTheRuntimeFolderWhenThereIsOneAndGoesWithItsContentWhenTheProcessEnds)
{
    const TestSupport::TempDir temp;
    struct Case {
        std::vector<std::string> environment; // for env
        fs::path parent;
        const char* end;
    };
    // A runtime folder that is missing, set to nothing or unset leads to /tmp in each case.
    const std::vector<Case> cases{
        {{"XDG_RUNTIME_DIR=" + temp.path().string()}, temp.path(), "exit"},
        {{"XDG_RUNTIME_DIR=" + temp.path().string()}, temp.path(), "quick_exit"},
        {{"XDG_RUNTIME_DIR=" + (temp / "missing").string()}, "/tmp", "exit"},
        {{"XDG_RUNTIME_DIR="}, "/tmp", "quick_exit"},
        {{"-u", "XDG_RUNTIME_DIR"}, "/tmp", "exit"},
    };
    for (const auto& [environment, parent, end] : cases) {
        SCOPED_TRACE(environment.back() + " " + end);
        std::vector<std::string> arguments = environment;
        arguments.insert(arguments.end(), {SETUP_PROBE_PATH, "askpass-folder", end});
        const PairKit::RunResult result = PairKit::run("/usr/bin/env", arguments);
        ASSERT_EQ(result.status, 0) << result.error;
        // The path is the first line of the output. Without a newline, find returns npos and
        // substr takes the whole text.
        const fs::path folder = result.output.substr(0, result.output.find('\n'));
        EXPECT_EQ(folder.parent_path(), parent);
        EXPECT_THAT(folder.filename().string(), testing::MatchesRegex("tarnwick-pair-askpass-[A-Za-z0-9]{6}"));
        // The probe's exit status is already in, so its clean-up has had its chance to run.
        EXPECT_FALSE(fs::exists(folder));
    }
}
