#pragma once

// The device key and the server list that the session benchmarks pair with.

#include "protocol/Server.hpp"

#include <string>
#include <vector>

namespace BenchSupport {

inline const std::vector<Pairing::Server> sampleServers{
    Pairing::Server{.name = "Build box", .hosts = {"192.168.1.20", "build.example"}, .port = 22, .username = "anna",
                    .hostKeys = {"SHA256:B80oONpevGp6+uZG44bfso/cYPyjUbNewF+3AdxOPLM"}}};

// A valid device key line with the given tag as its comment.
inline std::string sampleKeyLine(const std::string& tag)
{
    return "ecdsa-sha2-nistp256 AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBIChFHtTD6yfmJ6Pq+cv4sIZxwvcP3qmRbqDpkJ"
           "jwxJ7LBH2T0PV7YZ7psNBHWTum0xNcnlUDSIZvEu6Ou58DxI= " + tag;
}

inline const std::string samplePublicKey = sampleKeyLine("tarnwick-abcd1234");

} // namespace BenchSupport
