#include "setup/devices/PairedDevices.hpp"

#include "setup/list/ConfigFile.hpp"

#include <algorithm>
#include <optional>

namespace PairKit {
namespace {

struct DeviceFile {
    std::string tag;
    std::optional<std::filesystem::file_time_type> modified; // unreadable times sort last
};

} // namespace

std::vector<std::string> pairedDevices() { return pairedDevices(devicesURL()); }

std::vector<std::string> pairedDevices(const std::filesystem::path& directory)
{
    std::vector<DeviceFile> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path& path = it->path();
        if (path.extension() != ".pub") continue;
        std::error_code timeError;
        const auto modified = it->last_write_time(timeError);
        files.push_back({path.stem().string(), timeError ? std::nullopt : std::optional(modified)});
    }
    if (error) return {};

    std::ranges::stable_sort(files, [](const DeviceFile& a, const DeviceFile& b) { return a.modified > b.modified; });
    std::vector<std::string> tags;
    for (DeviceFile& file : files) tags.push_back(std::move(file.tag));
    return tags;
}

} // namespace PairKit
