#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Cli {

// The terminal front end's main thread: runs work posted from other threads, one at a time, and reads
// one answer line from standard input only while a question is open (standard input otherwise
// belongs to the ssh children that ask for sudo passwords). Ctrl-C becomes a callback, not a kill.
class MainLoop {
public:
    MainLoop();
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // From any thread.
    void post(std::function<void()> work);
    // Runs until stop(); returns at once if stop() was called already.
    void run();
    void stop();

    // Reads the next line of standard input (without its line feed) and hands it to `answer`; end of
    // input gives an empty answer.
    void ask(std::function<void(std::string)> answer);
    // Prints the question with "[y/N]" and hands over whether the answer was yes.
    void confirm(const std::string& question, std::function<void(bool)> decided);
    // Called on the loop for every Ctrl-C while the loop runs.
    void onInterrupt(std::function<void()> handler);

private:
    void drainPosted();
    void readAnswer();

    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::mutex lock_;
    std::vector<std::function<void()>> posted_;
    bool stopped_ = false;
    std::function<void(std::string)> answer_;
    std::string partialAnswer_;
    std::function<void()> interrupt_;
};

} // namespace Cli
