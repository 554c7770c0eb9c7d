#pragma once

#include <functional>

namespace Platform {

// The thread that owns the user-facing state (the Qt GUI thread, the terminal's loop, or a queue a
// test drains by hand). post may be called from any thread; the work runs later on the main thread,
// in the order it was posted, never inside the call to post.
class MainQueue {
public:
    virtual ~MainQueue() = default;
    virtual void post(std::function<void()> work) = 0;
};

} // namespace Platform
