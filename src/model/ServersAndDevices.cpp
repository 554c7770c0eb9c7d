// The model's server list, selection, paired devices and device removal.

#include "model/PairModel.hpp"

#include "platform/SerialQueue.hpp"
#include "setup/ConfigFile.hpp"
#include "setup/PairedDevices.hpp"
#include "setup/Revoke.hpp"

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
        configUnread_ = false;
        publish(Field::config);
        selected_.clear();
        for (const PairEntry& entry : config_.servers) selected_.insert(entry.name);
        publish(Field::selected);
    } catch (const std::exception& error) {
        configUnread_ = true;
        problem_ = PairKit::unreadableConfig(file, error);
        publish(Field::problem);
    }
    refreshDevices();
}

void PairModel::refreshDevices()
{
    devices_ = PairKit::pairedDevices(system_->devicesDirectory());
    publish(Field::devices);
}

void PairModel::save()
{
    if (configUnread_) {
        problem_ = PairKit::keptUnreadable(system_->configFile());
        publish(Field::problem);
        return;
    }
    try {
        PairKit::saveConfig(config_, system_->configFile());
    } catch (const std::exception& error) {
        problem_ = "Couldn't save the server list: " + std::string(error.what());
        publish(Field::problem);
    }
}

bool PairModel::isSelected(const std::string& name) const { return selected_.contains(name); }

void PairModel::setSelected(const std::string& name, bool on)
{
    if (on)
        selected_.insert(name);
    else
        selected_.erase(name);
    publish(Field::selected);
}

void PairModel::addServer(const PairEntry& entry)
{
    if (PairKit::hasServerNamed(config_, entry.name)) {
        problem_ = "There's already a server called " + entry.name + ".";
        publish(Field::problem);
        return;
    }
    config_.servers.push_back(entry);
    publish(Field::config);
    selected_.insert(entry.name);
    publish(Field::selected);
    save();
}

void PairModel::removeServer(const std::string& name)
{
    std::erase_if(config_.servers, [&](const PairEntry& entry) { return entry.name == name; });
    publish(Field::config);
    selected_.erase(name);
    publish(Field::selected);
    save();
}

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
    log_ = {"Removing " + device + " from your servers…"};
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
