/*
 * Creates a uniquely named directory, reads and writes files below it, and removes the whole tree
 * on destruction. Creation, reads and writes throw on failure, while the destructor ignores errors
 * because it must not throw.
 */
#include "support/TempDir.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace TestSupport {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& base)
{
    std::string pattern = (base / "tarnwick-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the string must be writable and afterwards holds the
    // real path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("can't create a temporary directory");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Tests may leave read-only directories behind; give them back before removing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // The iterator enters a directory only on the next increment, so access is restored just
        // in time. Symlinks are skipped because permissions() would follow them and change a
        // target outside the tree.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::filesystem::path& relative, std::string_view content) const
{
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Forces buffered bytes out, so that a failed open or write is reported here.
    if (!out.flush()) throw std::runtime_error("can't write " + file.string());
    return file;
}

std::string TempDir::read(const std::filesystem::path& relative) const
{
    std::ifstream in(path_ / relative, std::ios::binary);
    if (!in) throw std::runtime_error("can't read " + (path_ / relative).string());
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace TestSupport
