#pragma once

// A background run that never overlaps itself: asked for while one is running, it is owed, and the
// caller runs it once more when the running one is done (what it reads may have changed meanwhile).
class OneRunAtATime {
public:
    // Whether a run may start now; if not, one is owed.
    bool start()
    {
        if (running_) {
            owed_ = true;
            return false;
        }
        running_ = true;
        owed_ = false;
        return true;
    }
    void finish() { running_ = false; }
    // Asked for while the last one ran, and not started since.
    bool owed() const { return owed_; }

private:
    bool running_ = false;
    bool owed_ = false;
};
