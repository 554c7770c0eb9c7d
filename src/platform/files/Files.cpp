#include "platform/files/Files.hpp"

#include "platform/files/FileDescriptor.hpp"
#include "platform/language/Language.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

namespace Platform {
namespace {

[[noreturn]] void fail(int error, const std::string& what)
{
    throw std::system_error(error, std::generic_category(), what);
}

void writeAll(int fd, ByteView bytes, const std::string& path)
{
    if (!writeFully(fd, bytes)) fail(errno, i18n("can't write {path}", {{"path", path}}));
}

// The start of the names our temporary files take beside the target: ".NAME." and six random characters.
std::string temporaryPrefix(const std::filesystem::path& target)
{
    return "." + target.filename().string() + ".";
}

// A temporary file beside the target, removed again unless it has been renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& target)
    {
        std::string pattern = (target.parent_path() / (temporaryPrefix(target) + "XXXXXX")).string();
        fd_.reset(::mkostemp(pattern.data(), O_CLOEXEC));
        if (!fd_) fail(errno, i18n("can't create a file in {path}", {{"path", target.parent_path().string()}}));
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
        if (::fsync(fd_.get()) != 0) fail(errno, i18n("can't write {path}", {{"path", path_}}));
        if (fd_.close() != 0) fail(errno, i18n("can't write {path}", {{"path", path_}}));
    }
    void renameTo(const std::filesystem::path& target)
    {
        if (::rename(path_.c_str(), target.c_str()) != 0) fail(errno, i18n("can't replace {path}", {{"path", target.string()}}));
        path_.clear();
    }

private:
    FileDescriptor fd_;
    std::string path_;
};

// The old file's permissions, and its owner when we may give files away (root writing into another
// account's home); a new file is private.
void takeOverAttributes(const TemporaryFile& temporary, const std::filesystem::path& target)
{
    struct stat old{};
    const bool hadFile = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (hadFile && ::geteuid() == 0 && ::fchown(temporary.fd(), old.st_uid, old.st_gid) != 0)
        fail(errno, i18n("can't write {path}", {{"path", temporary.path()}}));
    if (::fchmod(temporary.fd(), hadFile ? old.st_mode & 07777 : 0600) != 0)
        fail(errno, i18n("can't write {path}", {{"path", temporary.path()}}));
}

// Links followed before giving up, as the kernel does when it opens a path.
constexpr int maxLinkHops = 40;

// mkostemp's six characters.
bool isTemporarySuffix(std::string_view suffix)
{
    if (suffix.size() != 6) return false;
    for (const char c : suffix) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// Temporary files of ours that a save killed midway left beside the target. Only those older than a
// minute go, so a save running at the same moment in another process keeps its file.
void removeLeftovers(const std::filesystem::path& target)
{
    const std::string prefix = temporaryPrefix(target);
    const auto cutoff = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1);
    std::error_code error;
    for (std::filesystem::directory_iterator it(target.parent_path(), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) || !isTemporarySuffix(std::string_view(name).substr(prefix.size()))) continue;
        std::error_code ignored;
        if (!it->is_regular_file(ignored) || it->is_symlink(ignored)) continue;
        if (it->last_write_time(ignored) < cutoff && !ignored) std::filesystem::remove(it->path(), ignored);
    }
}

} // namespace

std::filesystem::path linkTarget(const std::filesystem::path& path, std::error_code& error)
{
    error.clear();
    std::filesystem::path current = path;
    for (int hops = 0;; ++hops) {
        if (!std::filesystem::is_symlink(current, error)) {
            error.clear(); // nothing there (yet) is the end of the chain too
            return current;
        }
        if (hops == maxLinkHops) {
            error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
            return path;
        }
        const std::filesystem::path next = std::filesystem::read_symlink(current, error);
        if (error) return path;
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
}

Bytes readFile(const std::filesystem::path& path)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) fail(errno, i18n("can't read {path}", {{"path", path.string()}}));
    Bytes content;
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(errno, i18n("can't read {path}", {{"path", path.string()}}));
        if (n == 0) return content;
        content.insert(content.end(), chunk, chunk + n);
    }
}

void writeFileAtomically(const std::filesystem::path& path, ByteView content)
{
    // Renaming over a link would replace the link and leave its target, often a dotfiles copy, with the
    // old content.
    std::error_code linkError;
    const std::filesystem::path target = linkTarget(path.has_parent_path() ? path : std::filesystem::path(".") / path, linkError);
    if (linkError) throw std::system_error(linkError, i18n("can't write {path}", {{"path", path.string()}}));
    TemporaryFile temporary(target);
    takeOverAttributes(temporary, target);
    writeAll(temporary.fd(), content, temporary.path());
    temporary.closeFlushed();
    temporary.renameTo(target);

    // The rename itself survives a power loss only once the directory is on disk.
    FileDescriptor directory(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory) ::fsync(directory.get());
    removeLeftovers(target);
}

bool writeFully(int fd, ByteView bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO; // no progress and no reason given
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string reasonOf(const std::exception& error)
{
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) return system->code().message();
    return error.what();
}

void createDirectories(const std::filesystem::path& directory)
{
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) throw std::system_error(error, i18n("can't create the directory {path}", {{"path", directory.string()}}));
}

} // namespace Platform
