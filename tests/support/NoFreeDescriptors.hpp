#pragma once

// A computer that has run out of file descriptors, made real in this process: nothing it opens (an
// accepted connection included) gets one.

#include <sys/resource.h>

#include <cstdint>
#include <functional>

namespace TestSupport {

// While it lives, the soft limit is the lowest free descriptor, so every descriptor below it is taken.
class NoFreeDescriptors {
public:
    NoFreeDescriptors();
    ~NoFreeDescriptors();
    NoFreeDescriptors(const NoFreeDescriptors&) = delete;
    NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

private:
    rlimit before_{};
};

// Connects to 127.0.0.1:port, on a socket made beforehand, while no descriptor is free, and keeps it so
// until `done` holds (polled, deadline 10 s). False when the connection or the wait failed.
bool knockWithNoFreeDescriptors(std::uint16_t port, const std::function<bool()>& done);

} // namespace TestSupport
