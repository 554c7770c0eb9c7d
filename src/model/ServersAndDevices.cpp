// The model's server list, selection, paired devices and device removal.

#include "model/PairModel.hpp"

#include "platform/io/SerialQueue.hpp"
#include "platform/language/Language.hpp"
#include "setup/devices/PairedDevices.hpp"
#include "setup/keys/Revoke.hpp"
#include "setup/list/ConfigFile.hpp"
#include "setup/phone/PhoneLimits.hpp"

#include <algorithm>

namespace {

// Removals run one after another, in the order asked: two at once on the same server would each
// rewrite its authorized_keys from their own reading, and the later write could bring back the key
// that the earlier one had just removed.
Platform::SerialQueue& removals()
{
    static const auto queue = Platform::SerialQueue::make("tarnwick-revoke");
    return *queue;
}

} // namespace

void PairModel::reload()
{
    const std::filesystem::path file = system_->configFile();
    try {
        config_ = PairKit::loadConfig(file).config;
        publish(Field::config);
        // ssh's configuration may have changed as well: its accounts are asked for again, and meanwhile
        // an entry awaiting one is ticked like the others.
        if (!sshAccounts_.empty()) {
            sshAccounts_.clear();
            publish(Field::accounts);
        }
        selected_.clear();
        for (const PairEntry& entry : config_.servers) {
            if (!phoneRefusal(entry)) selected_.insert(entry.name);
        }
        publish(Field::selected);
        checkLocalSsh();
        resolveAccounts();
    } catch (const std::exception& error) {
        report(PairKit::unreadableConfig(file, error));
    }
    refreshDevices();
}

void PairModel::refreshDevices()
{
    devices_ = PairKit::pairedDevices(system_->devicesDirectory());
    publish(Field::devices);
}

void PairModel::watchFiles()
{
    const Platform::FileWatch::Paths paths{.files = {system_->configFile()}, .folders = {system_->devicesDirectory()}};
    watch_ = system_->watchFiles(paths, [queue = mainQueue_, model = weak_from_this()] {
        later(queue, model, [](PairModel& self) { self.follow(); });
    });
}

void PairModel::follow()
{
    const std::filesystem::path file = system_->configFile();
    try {
        // A file that is gone may be on its way back (deleted, then written again): the list stays.
        if (auto list = PairKit::readConfig(file)) showList(std::move(*list));
    } catch (const std::exception& error) {
        report(PairKit::unreadableConfig(file, error));
    }
    if (auto devices = PairKit::pairedDevices(system_->devicesDirectory()); devices != devices_) {
        devices_ = std::move(devices);
        publish(Field::devices);
    }
}

void PairModel::showList(PairConfig list)
{
    std::set<std::string> selected;
    for (const PairEntry& entry : list.servers) {
        const bool ticked = selected_.contains(entry.name) || !PairKit::hasServerNamed(config_, entry.name);
        if (ticked && !phoneRefusal(entry)) selected.insert(entry.name);
    }
    if (list != config_) {
        config_ = std::move(list);
        publish(Field::config);
        checkLocalSsh();
        resolveAccounts();
    }
    if (selected != selected_) {
        selected_ = std::move(selected);
        publish(Field::selected);
    }
}

void PairModel::report(std::string problem)
{
    if (problem_ == problem) return; // still on screen
    problem_ = std::move(problem);
    publish(Field::problem);
}

void PairModel::edit(const PairKit::ListEdit& edit, Refusal refusal)
{
    using Outcome = PairKit::ListEditResult::Outcome;
    auto result = PairKit::editServerList(system_->configFile(), edit);
    switch (result.outcome) {
    case Outcome::saved: showList(std::move(result.list)); break;
    case Outcome::refused:
        showList(std::move(result.list));
        if (refusal == Refusal::reported) report(std::move(result.message));
        break;
    case Outcome::unreadable:
        keepInMemory(edit);
        report(PairKit::keptUnreadable(system_->configFile()));
        break;
    case Outcome::unsaved:
        keepInMemory(edit);
        report(std::move(result.message));
        break;
    }
}

// Shown until the file can be read and written again; the next change of the file replaces it.
void PairModel::keepInMemory(const PairKit::ListEdit& edit)
{
    PairConfig list = config_;
    if (!edit(list)) showList(std::move(list));
}

bool PairModel::isSelected(const std::string& name) const { return selected_.contains(name); }

void PairModel::setSelected(const std::string& name, bool on) { setSelected(std::vector<std::string>{name}, on); }

void PairModel::setSelected(const std::vector<std::string>& names, bool on)
{
    for (const std::string& name : names) {
        const auto entry = std::ranges::find(config_.servers, name, &PairEntry::name);
        if (!on) selected_.erase(name);
        else if (entry != config_.servers.end() && !phoneRefusal(*entry)) selected_.insert(name);
    }
    publish(Field::selected);
}

std::optional<std::string> PairModel::phoneRefusal(const PairEntry& entry) const
{
    return PairKit::phoneRefusal(entry, system_->loginName(), toldOrAwaitedAccounts());
}

std::optional<std::string> PairModel::tooManyChecked() const
{
    return PairKit::tooManyForPhone(chosenServers().size(), PairKit::ChosenIn::window);
}

bool PairModel::localSshMissing(const PairEntry& entry) const
{
    return entry.local == true && silentLocalPorts_.contains(entry.port.value_or(22));
}

void PairModel::checkLocalSsh()
{
    std::set<std::int64_t> ports;
    for (const PairEntry& entry : config_.servers) {
        if (entry.local == true) ports.insert(entry.port.value_or(22));
    }
    if (ports.empty()) return localSshChecked({});
    // One asked for meanwhile runs when this one is done (a server may have started).
    if (!localSshCheck_.start()) return;
    Platform::runInBackground([queue = mainQueue_, model = weak_from_this(), system = system_, ports] {
        std::set<std::int64_t> silent;
        for (const std::int64_t port : ports) {
            if (!system->sshServerAnswers(port)) silent.insert(port);
        }
        later(queue, model, [silent = std::move(silent)](PairModel& self) mutable {
            self.localSshCheck_.finish();
            self.localSshChecked(std::move(silent));
            if (self.localSshCheck_.owed()) self.checkLocalSsh();
        });
    });
}

void PairModel::localSshChecked(std::set<std::int64_t> silent)
{
    if (silent == silentLocalPorts_) return;
    silentLocalPorts_ = std::move(silent);
    publish(Field::localSsh);
}

void PairModel::addServer(const PairKit::NewServer& server) { edit(PairKit::adding(server), Refusal::reported); }

// A server already gone (removed elsewhere meanwhile) is no problem: the list shown says it is gone.
void PairModel::removeServer(const std::string& name) { edit(PairKit::removing(name), Refusal::expected); }

PairKit::SSHConfigRead PairModel::readAvailableHosts() const
{
    PairKit::SSHConfigRead read = PairKit::readSSHConfig(system_->sshConfigFile());
    std::erase_if(read.hosts, [&](const PairKit::SSHHost& host) { return PairKit::isListed(config_, host); });
    return read;
}

std::vector<PairKit::SSHHost> PairModel::availableHosts() const
{
    return readAvailableHosts().hosts;
}

PairKit::SSHHost PairModel::resolvedHost(const PairKit::SSHHost& host) const
{
    return PairKit::resolveSSHHost(host, system_->sshConfigFile());
}

void PairModel::revokeDevice(const std::string& device)
{
    // TRANSLATORS: {device} is a paired device's name.
    log_ = {i18n("Removing {device} from your servers…", {{"device", device}})};
    publish(Field::log);
    // Everything the background work needs is taken now; it reaches the model only through the main queue.
    removals().post([queue = mainQueue_, model = weak_from_this(), device, config = config_,
                     devices = system_->devicesDirectory(), paths = system_->localPaths(),
                     prompting = system_->prompting()] {
        const PairKit::Log log = [&](const std::string& line) {
            later(queue, model, [line](PairModel& self) { self.appendLog(line); });
        };
        PairKit::revoke(device, config, prompting, log, devices, paths);
        later(queue, model, [](PairModel& self) { self.refreshDevices(); });
    });
}
