#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace Platform {

// Tells, from a thread of its own, that watched files or folders may have changed: once the changes
// have settled (a tenth of a second without another, or a third of a second after the first), so an
// editor's save or a program's run of writes is told once and read whole.
//
// A file is watched through its folder, for its name: an atomic replace or an editor's
// write-and-rename gives the file a new inode, which a watch on the file itself would miss. A file
// reached through symlinks is watched where the last link points too. A folder is watched itself, and
// through its parent for its name. A folder that isn't there (not made yet, or deleted, its parents
// too) is watched for through the nearest folder above it that is, and watched again once it is made.
class FileWatch {
public:
    struct Paths {
        std::vector<std::filesystem::path> files;
        std::vector<std::filesystem::path> folders;
    };

    // Starts watching. `changed` runs on the watch's thread, never after the watch is destroyed.
    // Throws std::system_error when the system gives no watch.
    FileWatch(const Paths& paths, std::function<void()> changed);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

private:
    class Watcher;
    std::unique_ptr<Watcher> watcher_;
};

} // namespace Platform
