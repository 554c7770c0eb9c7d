// The accounts of the listed servers where only ssh can tell them: asked off the main queue, since one
// `ssh -G` takes some 10 ms and a list may hold hundreds.

#include "model/PairModel.hpp"

#include "platform/io/SerialQueue.hpp"

#include <algorithm>
#include <set>

namespace {

// Stands for an account ssh has not told yet: any valid one, so that the entry is judged by its other
// fields meanwhile.
const std::string accountToCome = "pending";

} // namespace

std::optional<std::string> PairModel::account(const PairEntry& entry) const
{
    return PairKit::entryAccount(entry, system_->loginName(), toldAccounts());
}

PairKit::SshAccountLookup PairModel::toldAccounts() const
{
    return [this](const std::vector<std::string>& arguments) -> std::optional<std::string> {
        const auto found = sshAccounts_.find(arguments);
        return found != sshAccounts_.end() ? found->second : std::nullopt;
    };
}

PairKit::SshAccountLookup PairModel::toldOrAwaitedAccounts() const
{
    return [this](const std::vector<std::string>& arguments) -> std::optional<std::string> {
        const auto found = sshAccounts_.find(arguments);
        return found != sshAccounts_.end() ? found->second : accountToCome;
    };
}

void PairModel::resolveAccounts()
{
    std::set<std::vector<std::string>> asked;
    for (const PairEntry& entry : config_.servers) {
        if (auto arguments = PairKit::accountAskedOfSsh(entry)) asked.insert(std::move(*arguments));
    }
    if (asked.empty()) return accountsResolved({});
    // A list changed meanwhile is asked about when this run is done.
    if (!accountsQuestion_.start()) return;
    Platform::runInBackground([queue = mainQueue_, model = weak_from_this(), asked = std::move(asked)] {
        SshAccounts found;
        for (const auto& arguments : asked) found.emplace(arguments, PairKit::sshLoginAccount(arguments));
        later(queue, model, [found = std::move(found)](PairModel& self) mutable {
            self.accountsQuestion_.finish();
            self.accountsResolved(std::move(found));
            if (self.accountsQuestion_.owed()) self.resolveAccounts();
        });
    });
}

void PairModel::accountsResolved(SshAccounts found)
{
    if (found == sshAccounts_) return;
    sshAccounts_ = std::move(found);
    publish(Field::accounts);
    // An entry ticked while its account was awaited loses its tick when ssh gives none it can use.
    const auto refused = [&](const std::string& name) {
        const auto entry = std::ranges::find(config_.servers, name, &PairEntry::name);
        return entry != config_.servers.end() && phoneRefusal(*entry);
    };
    if (std::erase_if(selected_, refused) > 0) publish(Field::selected);
}
