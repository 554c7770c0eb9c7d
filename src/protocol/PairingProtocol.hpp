#pragma once

// The pairing protocol: pure values, no I/O, no threads, no clock.
#include "protocol/Codes.hpp"
#include "protocol/Constants.hpp"
#include "protocol/Encoder.hpp"
#include "protocol/Line.hpp"
#include "protocol/Link.hpp"
#include "protocol/PairingError.hpp"
