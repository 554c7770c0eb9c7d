#pragma once

// A phone that scans the model's link: the real scanning-side exchange over 127.0.0.1, on a queue of
// its own.
//
//     TestSupport::ScanningPhone phone(model->link());       // connects, shakes hands, sends its key
//     queue->drainUntil([&] { return std::holds_alternative<PairModel::Confirming>(model->phase()); });
//     phone.matchingCode();                                  // what its screen shows
//     phone.leave();                                         // or: model->confirmCodes(); phone.outcome()
//
// The phone sends its request at once and then waits for the reply; after the reply it waits for its
// own user's confirmation, given up front unless `confirmed` is false.

#include "connections/Confirmation.hpp"
#include "protocol/Server.hpp"
#include "support/SampleKey.hpp"
#include "support/Tasks.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TestSupport {

class ScanningPhone {
public:
    using Servers = std::vector<Pairing::Server>;

    explicit ScanningPhone(const std::string& linkText, std::string device = "Anna's iPhone",
                           std::string publicKey = SampleKey::keyLine("tarnwick-abcd1234"), bool confirmed = true);
    // Leaves if still running, and waits for the exchange to end.
    ~ScanningPhone();
    ScanningPhone(const ScanningPhone&) = delete;
    ScanningPhone& operator=(const ScanningPhone&) = delete;

    // The matching code the phone shows once the keys are agreed; nothing within `seconds`.
    std::optional<std::string> matchingCode(double seconds = 5.0);
    // The phone's user confirms the codes.
    void confirm() { confirmation_->confirm(); }
    // The phone gives up: its connection closes.
    void leave() { task_.cancel(); }
    // The servers received, or the exchange's failure text ("<cancelled>" after leave); nothing while
    // it runs after `seconds`.
    std::optional<Outcome<Servers>> outcome(double seconds = 5.0);

private:
    std::shared_ptr<Pairing::Confirmation> confirmation_ = std::make_shared<Pairing::Confirmation>();
    std::shared_ptr<Mailbox<std::string>> codes_ = std::make_shared<Mailbox<std::string>>();
    std::optional<Outcome<Servers>> outcome_;
    TaskHost host_{"test-phone"};
    Task<Servers> task_;
};

} // namespace TestSupport
