#include "setup/local/LocalSshServer.hpp"

#include "platform/net/LoopbackGreeting.hpp"

namespace PairKit {

bool localSshServerAnswers(std::int64_t port, double seconds)
{
    if (port < 1 || port > 65'535) return false;
    return Platform::loopbackGreeting(static_cast<std::uint16_t>(port), "SSH-2.0-", seconds).has_value();
}

} // namespace PairKit
