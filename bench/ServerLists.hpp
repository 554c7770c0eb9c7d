#pragma once

// A HOME whose server list and ssh configuration hold `count` servers, for the window's benchmarks.

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace BenchSupport {

class ServerListHome {
public:
    explicit ServerListHome(int count)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-bench-list-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        std::filesystem::create_directories(path_ / ".ssh");
        std::ofstream list(path_ / "pair.json");
        std::ofstream config(path_ / ".ssh/config");
        list << R"({"servers":[{"name":"This computer","local":true})";
        for (int i = 1; i < count; ++i) {
            const std::string name = "server-" + std::to_string(i);
            list << R"(,{"name":")" << name << R"(","ssh":[")" << name << R"("],"user":"deploy","hosts":["10.0.)" << i / 250
                 << "." << i % 250 + 1 << R"("]})";
            config << "Host " << name << "\n  HostName 10.1." << i / 250 << "." << i % 250 + 1 << "\n";
        }
        list << "]}";
        // As many hosts again that are not listed yet: what the add-server sheet offers.
        for (int i = 0; i < count; ++i) config << "Host spare-" << i << "\n";
    }
    ~ServerListHome() { std::filesystem::remove_all(path_); }
    ServerListHome(const ServerListHome&) = delete;
    ServerListHome& operator=(const ServerListHome&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace BenchSupport
