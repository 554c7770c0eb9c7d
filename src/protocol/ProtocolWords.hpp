#pragma once

#include "protocol/Link.hpp"

#include <string>

// The scanning side's sentences that name the side that showed the code: the other device, or the
// computer (on Linux the showing side is spoken of as "the computer"). Each is a whole sentence for
// each side, in the user's language, since a language may bend the words around the side's name.
namespace Pairing::Words {

std::string unsealedReply(Kind shower);
std::string unreachable(Kind shower);
std::string noAnswerInTime(Kind shower);
std::string timedOutReaching(Kind shower, const std::string& host);
std::string sentTooMuch(Kind shower);
std::string closedBeforeAnswering(Kind shower);

} // namespace Pairing::Words
