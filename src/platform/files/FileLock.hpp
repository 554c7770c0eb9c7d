#pragma once

#include "platform/files/FileDescriptor.hpp"

#include <filesystem>

namespace Platform {

// An exclusive advisory lock (flock) on a lock file, held while the value lives. Every process that
// edits the same file takes the same lock file, so their edits run one after another. The lock file is
// created when missing and never removed: removing it would let two processes lock different inodes.
class FileLock {
public:
    // Waits for the lock. Throws std::system_error naming the lock file when it can't be opened or locked.
    explicit FileLock(const std::filesystem::path& lockFile);
    // Closing the descriptor releases the lock.
    ~FileLock() = default;
    FileLock(FileLock&&) = default;
    FileLock& operator=(FileLock&&) = default;

private:
    FileDescriptor fd_;
};

} // namespace Platform
