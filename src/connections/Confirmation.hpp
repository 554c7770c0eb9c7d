#pragma once

#include <boost/asio/awaitable.hpp>

#include <mutex>

namespace Pairing {

// The local user's confirmation that the matching codes agree, handed from the user interface to the
// running exchange. confirm and isConfirmed may be called from any thread.
class Confirmation {
public:
    void confirm();
    bool isConfirmed() const;
    // Returns once confirmed, looking every 100 ms; throws Platform::Cancelled when the task is cancelled.
    boost::asio::awaitable<void> wait() const;

private:
    mutable std::mutex lock_;
    bool value_ = false;
};

} // namespace Pairing
