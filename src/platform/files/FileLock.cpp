/*
 * Opens or creates the lock file, then blocks until flock grants exclusive access.
 */
#include "platform/files/FileLock.hpp"

#include "platform/language/Language.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <system_error>

namespace Platform {

namespace {

[[noreturn]] void fail(const std::filesystem::path& lockFile)
{
    // Saved first, because building the message may change errno.
    const int error = errno;
    throw std::system_error(error, std::generic_category(), i18n("can't lock {path}", {{"path", lockFile.string()}}));
}

} // namespace

FileLock::FileLock(const std::filesystem::path& lockFile)
    : fd_(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
{
    if (!fd_) fail(lockFile);
    // A signal can interrupt the wait with EINTR, which means try again, not failure.
    while (::flock(fd_.get(), LOCK_EX) != 0) {
        if (errno != EINTR) fail(lockFile);
    }
}

} // namespace Platform
