#pragma once

// The device key and the server list that the session benchmarks pair with.

#include "protocol/Server.hpp"
#include "support/SampleKey.hpp"

#include <string>
#include <vector>

namespace BenchSupport {

inline const std::vector<Pairing::Server> sampleServers{
    Pairing::Server{.name = "Build box", .hosts = {"192.168.1.20", "build.example"}, .port = 22, .username = "anna",
                    .hostKeys = {"SHA256:B80oONpevGp6+uZG44bfso/cYPyjUbNewF+3AdxOPLM"}}};

inline const std::string samplePublicKey = TestSupport::SampleKey::keyLine("tarnwick-abcd1234");

} // namespace BenchSupport
