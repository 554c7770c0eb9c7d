#pragma once

#include "platform/text/Bytes.hpp"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

// Variables set or replaced for a child only, as name and value.
using Environment = std::vector<std::pair<std::string, std::string>>;

// One run of a program, started directly (no shell) with the caller's environment and working directory.
struct ChildRequest {
    std::string path;
    std::vector<std::string> arguments;
    // Written in full to the child's standard input, which is then closed.
    std::optional<std::string> input;
    // Without input: the child reads the caller's standard input rather than the null device.
    bool inheritInput = false;
    // false: the child writes its errors to the caller's standard error and nothing reaches onError.
    bool captureError = true;
    // Added to the caller's environment for this child; the caller's own environment stays as it is.
    Environment environment = {};
};

// Receives each chunk of a stream, in order, on the thread that runs the child.
using ChunkSink = std::function<void(ByteView chunk)>;

// Starts the child and feeds both output streams to the sinks while it runs, so a child printing more
// than a pipe holds never stalls; returns once the child has ended and both streams reached their end.
// The result is the exit code, or the number of the signal that ended the child; nothing when it could
// not be started. The child receives only descriptors 0 to 2, default signal dispositions and an empty
// signal mask. Safe to call from several threads at once.
std::optional<int> runChild(const ChildRequest& request, const ChunkSink& onOutput, const ChunkSink& onError);

} // namespace Platform
