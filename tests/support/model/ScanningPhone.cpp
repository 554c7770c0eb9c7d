/*
 * Runs the scanning side's exchange as a task on the phone's own host. The code it shows reaches
 * the test through a shared mailbox, and the result is kept in `outcome_` once taken, so later
 * calls return it without asking the task again.
 */
#include "support/model/ScanningPhone.hpp"

#include "connections/Exchange.hpp"
#include "protocol/Link.hpp"

namespace TestSupport {

ScanningPhone::ScanningPhone(const std::string& linkText, std::string device, std::string publicKey, bool confirmed)
{
    if (confirmed) confirmation_->confirm();
    const Pairing::Link link = Pairing::Link::parse(linkText);
    task_ = host_.spawn([=, confirmation = confirmation_, codes = codes_] {
        return Pairing::exchange(link, device, publicKey, confirmation, 30.0, 5.0,
                                 {.codeReady = [codes](std::string code) { codes->push(std::move(code)); }, .replyReady = {}},
                                 5.0);
    });
}

ScanningPhone::~ScanningPhone()
{
    // A result already taken means the exchange has ended; otherwise it is cancelled and given 10
    // s to finish.
    if (!outcome_) {
        leave();
        outcome(10.0);
    }
}

std::optional<std::string> ScanningPhone::matchingCode(double seconds) { return codes_->pop(seconds); }

std::optional<Outcome<ScanningPhone::Servers>> ScanningPhone::outcome(double seconds)
{
    if (!outcome_) outcome_ = task_.outcome(seconds);
    return outcome_;
}

} // namespace TestSupport
