#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace TestSupport {

// A fresh private directory for one test, removed with everything in it when the value goes.
class TempDir {
public:
    // In the system's temporary directory, or in `base`.
    TempDir();
    explicit TempDir(const std::filesystem::path& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

    // Writes `content` to the relative path, creating missing directories; returns the full path.
    std::filesystem::path write(const std::filesystem::path& relative, std::string_view content) const;
    // The bytes of the relative path; throws std::runtime_error when it cannot be read.
    std::string read(const std::filesystem::path& relative) const;

private:
    std::filesystem::path path_;
};

} // namespace TestSupport
