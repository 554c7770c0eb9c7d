#pragma once

#include "platform/text/Bytes.hpp"

#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

namespace Platform {

// The whole content of a file. Throws std::system_error whose description names the file and the
// system's reason ("can't read {path}: Is a directory"); code() tells the cause.
Bytes readFile(const std::filesystem::path& path);

// Replaces the file so that readers, and the file after a crash at any moment, show either the old
// content or the new one, never a mix: the bytes go to a temporary file in the same directory, are
// flushed to disk, and the temporary file is renamed over the old one; then the directory entry is
// flushed too. The new file keeps the old one's permissions (and, when run as root, its owner), or is
// private (0600) when there was none. A path that is a symlink (or a chain of them) is written where
// the last link points, beside that file, and the links stay as they are. Temporary files of earlier
// saves that were killed midway, older than a minute, are removed. The directory must exist. Throws std::system_error naming the file that
// failed; the old file is then unchanged.
void writeFileAtomically(const std::filesystem::path& path, ByteView content);

// The file that a read or write of `path` reaches: `path` itself, or, through a chain of symlinks, the
// file the last link names, which need not exist yet. A relative link is read from the link's own
// folder. On a loop of links, or a link that can't be read, `error` says why and `path` comes back.
std::filesystem::path linkTarget(const std::filesystem::path& path, std::error_code& error);

// Writes all of `bytes` to `fd`, again after a signal or a short write. False when the descriptor takes
// no more (errno tells why).
bool writeFully(int fd, ByteView bytes);

// An error's reason without the path: the system's text for a std::system_error, what() otherwise.
std::string reasonOf(const std::exception& error);

// Creates the directory and its missing parents with default permissions; an existing one is fine.
// Throws std::system_error naming the directory.
void createDirectories(const std::filesystem::path& directory);

} // namespace Platform
