/*
 * Reads whole files and replaces them in one step. A write goes to a temporary file in the
 * target's own directory, is flushed and closed, and is then renamed over the target, so a reader
 * sees either the old content or the new. An error on the way throws std::system_error, and the
 * TemporaryFile destructor removes the unfinished file.
 */
#include "platform/Files.hpp"

#include "platform/FileDescriptor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace Platform {
namespace {

[[noreturn]] void fail(int error, const std::string& what)
{
    throw std::system_error(error, std::generic_category(), what);
}

void writeAll(int fd, ByteView bytes, const std::string& path)
{
    // One write may take only part of the bytes, so the loop goes on from what is done. A signal
    // before anything was written gives EINTR, which is retried.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(errno, "can't write " + path);
        done += static_cast<std::size_t>(n);
    }
}

// A temporary file beside the target, removed again unless it has been renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& target)
    {
        // The same directory means the same file system in the normal case, which rename needs.
        // For "dir/list" the pattern is "dir/.list.XXXXXX", and mkostemp overwrites the X's in
        // place.
        std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
        fd_.reset(::mkostemp(pattern.data(), O_CLOEXEC));
        if (!fd_) fail(errno, "can't create a file in " + target.parent_path().string());
        path_ = pattern;
    }
    ~TemporaryFile()
    {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }

    void closeFlushed()
    {
        if (::fsync(fd_.get()) != 0) fail(errno, "can't write " + path_);
        // Close can still report a failed write, so it is checked before the rename makes the file
        // visible.
        if (fd_.close() != 0) fail(errno, "can't write " + path_);
    }
    void renameTo(const std::filesystem::path& target)
    {
        if (::rename(path_.c_str(), target.c_str()) != 0) fail(errno, "can't replace " + target.string());
        // An empty path tells the destructor that there is nothing left to remove.
        path_.clear();
    }

private:
    FileDescriptor fd_;
    std::string path_;
};

mode_t modeFor(const std::filesystem::path& target)
{
    struct stat old{};
    // A replaced file keeps its permissions, for example 0644; a new one is readable and writable
    // by its owner only.
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) return old.st_mode & 07777;
    return 0600;
}

} // namespace

Bytes readFile(const std::filesystem::path& path)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // The path is left out of the message, unlike in the write errors.
    if (!fd) throw std::system_error(errno, std::generic_category());
    Bytes content;
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::system_error(errno, std::generic_category());
        if (n == 0) return content;
        content.insert(content.end(), chunk, chunk + n);
    }
}

void writeFileAtomically(const std::filesystem::path& path, ByteView content)
{
    // A bare "list" becomes "./list", so that parent_path() names a directory that can be opened
    // for the sync below.
    const std::filesystem::path target = path.has_parent_path() ? path : std::filesystem::path(".") / path;
    TemporaryFile temporary(target);
    // Set before content is written, so the file never stands under its final name with other
    // permissions.
    if (::fchmod(temporary.fd(), modeFor(target)) != 0) fail(errno, "can't write " + temporary.path());
    writeAll(temporary.fd(), content, temporary.path());
    temporary.closeFlushed();
    temporary.renameTo(target);

    // The rename itself survives a power loss only once the directory is on disk.
    FileDescriptor directory(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failure here is ignored, since the new content is already in place.
    if (directory) ::fsync(directory.get());
}

void createDirectories(const std::filesystem::path& directory)
{
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) throw std::system_error(error, "can't create the directory " + directory.string());
}

} // namespace Platform
