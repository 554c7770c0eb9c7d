#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace TestSupport {

// A program running in the background, its standard output read line by line with deadlines. Killed
// when the value goes.
class Background {
public:
    // What the program reads: the null device (every question answered at once with end of input), or
    // a pipe held open and never written, so a question waits as it would for a user.
    enum class Input { none, held };

    explicit Background(const std::vector<std::string>& argv, Input input = Input::none);
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    // The next whole line, or nothing when none arrives within `seconds` or the output ended.
    std::optional<std::string> line(double seconds);
    // The first line that starts with `prefix`, skipping others.
    std::optional<std::string> lineStartingWith(const std::string& prefix, double seconds);
    // The exit status, waiting at most `seconds`; nothing if it is still running.
    std::optional<int> exitStatus(double seconds);
    void signal(int number);
    // Everything read so far, consumed lines included.
    const std::string& transcript() const { return transcript_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    std::string buffered_;
    std::string transcript_;
};

} // namespace TestSupport
