#pragma once

// PairKit: the stateless operations on this computer's own files and programs.
#include "setup/ConfigFile.hpp"
#include "setup/NetworkFacts.hpp"
#include "setup/NewServer.hpp"
#include "setup/PairConfig.hpp"
#include "setup/PairedDevices.hpp"
#include "setup/Runner.hpp"
#include "setup/SSHConfig.hpp"
#include "setup/ServerListEdit.hpp"
