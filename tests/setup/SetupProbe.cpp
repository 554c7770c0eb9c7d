// A helper program for the setup tests, for what needs a fresh process:
//   setup_probe locations       the three locations, then the config location again after a change of
//                               TARNWICK_PAIR_CONFIG (it must not move)
//   setup_probe load            loads the server list: "created" or "read", then the list as JSON
//   setup_probe askpass-folder exit|quick_exit
//                               makes the askpass folder, leaves a file in it, prints its path and ends
//                               the way named
#include "setup/PairKit.hpp"
#include "setup/run/SshPrompting.hpp"

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "locations") {
            std::cout << PairKit::home().string() << '\n' << PairKit::configURL().string() << '\n'
                      << PairKit::devicesURL().string() << '\n';
            ::setenv("TARNWICK_PAIR_CONFIG", "/changed/later.json", 1);
            std::cout << PairKit::configURL().string() << '\n';
            return 0;
        }
        if (mode == "load") {
            const PairKit::LoadedConfig loaded = PairKit::loadConfig();
            std::cout << (loaded.created ? "created" : "read") << '\n' << PairKit::encodeConfig(loaded.config);
            return 0;
        }
        if (mode == "askpass-folder" && argc > 2) {
            const auto folder = PairKit::askpassFolder();
            if (!folder) return 1;
            std::ofstream question(*folder / "question");
            question << "asked\n";
            question.close();
            if (!question) return 1;
            std::cout << folder->string() << '\n' << std::flush;
            if (std::string(argv[2]) == "quick_exit") std::quick_exit(0);
            std::exit(0);
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    std::cerr << "usage: setup_probe locations | load | askpass-folder exit|quick_exit\n";
    return 2;
}
