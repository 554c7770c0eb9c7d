#include "platform/files/FileLock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <system_error>

namespace Platform {

FileLock::FileLock(const std::filesystem::path& lockFile)
    : fd_(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
{
    if (!fd_) throw std::system_error(errno, std::generic_category(), "can't lock " + lockFile.string());
    while (::flock(fd_.get(), LOCK_EX) != 0) {
        if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "can't lock " + lockFile.string());
    }
}

} // namespace Platform
