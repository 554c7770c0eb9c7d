/*
 * Gives each error kind a fixed English phrase for what(), leaving out the system's own error
 * code.
 */
#include "connections/LineError.hpp"

const char* LineError::what() const noexcept
{
    switch (kind_) {
    case Kind::failed: return "the connection failed";
    case Kind::closed: return "the connection is closed";
    case Kind::timeout: return "no line arrived in time";
    case Kind::tooLong: return "the line is too long";
    }
    return "line error";
}
