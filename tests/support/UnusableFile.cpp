/*
 * Replaces a file with something a program can't read as its data, and describes what is at a path
 * so that a test can compare before and after.
 */
#include "support/UnusableFile.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace TestSupport {
namespace {

void writeMalformed(const std::filesystem::path& file)
{
    // The text ends after a comma with the array and object still open, so parsing fails although
    // two whole entries came before.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << R"({"servers":[{"name":"kept 1"},{"name":"kept 2"},)";
}

void makeDirectory(const std::filesystem::path& file)
{
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
}

void bindSocket(const std::filesystem::path& file)
{
    // bind() fails if the path already exists.
    std::filesystem::remove(file);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An equal size is refused too, since strcpy also writes the terminating zero.
    if (file.string().size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + file.string());
    std::strcpy(address.sun_path, file.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd); // the socket file stays
    if (!bound) throw std::runtime_error("can't bind a socket at " + file.string());
}

} // namespace

const std::vector<Spoiling>& spoilings()
{
    static const std::vector<Spoiling> all = {
        {"malformed", writeMalformed}, {"a directory", makeDirectory}, {"a socket", bindSocket}};
    return all;
}

std::string snapshot(const std::filesystem::path& path)
{
    struct stat info{};
    // lstat describes a symlink itself, so swapping a file for a link to it shows up.
    if (::lstat(path.c_str(), &info) != 0) return "nothing";
    std::ostringstream text;
    text << "mode " << std::oct << info.st_mode << std::dec << " inode " << info.st_ino;
    if (S_ISREG(info.st_mode)) text << " bytes " << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

} // namespace TestSupport
