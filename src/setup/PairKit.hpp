#pragma once

// PairKit: the stateless operations on this computer's own files and programs.
#include "setup/devices/PairedDevices.hpp"
#include "setup/edits/NewServer.hpp"
#include "setup/edits/ServerListEdit.hpp"
#include "setup/list/ConfigFile.hpp"
#include "setup/list/PairConfig.hpp"
#include "setup/local/NetworkFacts.hpp"
#include "setup/run/Runner.hpp"
#include "setup/sshconfig/SSHConfig.hpp"
