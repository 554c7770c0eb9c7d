#pragma once

#include "connections/Confirmation.hpp"
#include "protocol/Link.hpp"
#include "protocol/Server.hpp"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Pairing {

// How long the scanning side gives the other side to answer its hello and reveal.
inline constexpr double handshakeSeconds = 15.0;

struct ExchangeCallbacks {
    std::function<void(std::string)> codeReady; // the matching code, once the keys are derived
    std::function<void()> replyReady;           // the servers arrived and the connection is closed
};

// The whole conversation of the side that scanned `link`: connect, handshake, hand out the matching
// code, send the request, receive the servers, acknowledge, then wait for the local user's
// confirmation. Transport failures become sentences naming the other side; the role's errors pass
// unchanged; a cancelled task ends with Platform::Cancelled. Callbacks run on the task's executor.
// `handshakeAllowance` is the handshake deadline (15 s); tests pass less. Like every coroutine here,
// build it in a statement of its own before co_await (see Platform::awaitCallback).
boost::asio::awaitable<std::vector<Server>> exchange(Link link, std::string device, std::string publicKey,
                                                     std::shared_ptr<const Confirmation> confirmation,
                                                     double timeout, double connectTimeout,
                                                     ExchangeCallbacks callbacks,
                                                     double handshakeAllowance = handshakeSeconds);

} // namespace Pairing
