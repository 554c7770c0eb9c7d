#include "ui/UiFixture.hpp"

#include "setup/ConfigFile.hpp"

#include <QTest>

namespace UiTest {

UiSystem::UiSystem() : TestSystem(directory.path())
{
    login = "alice";
    holdSetup = true;
}

UiSystem::~UiSystem()
{
    // A setup still held must not wait for a release that no test will give any more.
    releaseSetup();
}

void UiSystem::copyText(const std::string& text)
{
    TestSystem::copyText(text);
    desktop_.copyText(text);
}

void UiSystem::writeServers(const std::vector<PairEntry>& servers)
{
    PairKit::saveConfig(PairConfig{servers}, config);
}

void UiSystem::writeSshConfig(const std::string& text)
{
    directory.write(sshConfig.filename(), text);
}

void UiSystem::addDeviceFile(const std::string& tag)
{
    directory.write(devices.filename() / (tag + ".pub"), "ecdsa-sha2-nistp256 AAAA " + tag + "\n");
}

bool waitFor(const std::function<bool()>& condition, double seconds)
{
    return QTest::qWaitFor(condition, static_cast<int>(seconds * 1000));
}

} // namespace UiTest
