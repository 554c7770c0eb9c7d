#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace TestSupport {

// Ways a file that a program must read can be spoiled, each one failing for root too (permissions do
// not stop root).
struct Spoiling {
    const char* what;
    void (*spoil)(const std::filesystem::path& file);
};
// Malformed JSON; a directory in its place; a socket in its place (open fails, yet a rename over it
// would succeed, so only the program's own care keeps it).
const std::vector<Spoiling>& spoilings();

// What is at `path`, in a form that changes with any write: its type, inode and, for a file, its bytes.
std::string snapshot(const std::filesystem::path& path);

} // namespace TestSupport
