/*
 * Gives the sentence for each way the exchange with the showing side can fail, worded for the side
 * that shower names. Each function keeps its two English sentences in a constant BySide, marked
 * for translation, picks one with of, and has i18n translate it during the call. No state is
 * shared between them, so they can be called in any order.
 */
#include "protocol/ProtocolWords.hpp"

#include "platform/language/Language.hpp"

namespace Pairing::Words {
namespace {

// The sentence for the side that showed the code, from one English pair.
struct BySide {
    const char* device;
    const char* computer;
    // Any kind other than device gets the computer's sentence. Both members point to string
    // literals, so nothing here owns memory and the result stays valid after the object is gone.
    const char* of(Kind shower) const { return shower == Kind::device ? device : computer; }
};

} // namespace

std::string unsealedReply(Kind shower)
{
    static constexpr BySide sentence{
        i18n_noop("The reply wasn't sealed with this pairing code. Start pairing again on the other device."),
        i18n_noop("The reply wasn't sealed with this pairing code. Start pairing again on the computer."),
    };
    return i18n(sentence.of(shower));
}

std::string unreachable(Kind shower)
{
    static constexpr BySide sentence{
        i18n_noop("Couldn't reach the other device. Make sure both devices are on the same Wi-Fi and that Tarnwick "
                  "may use the local network (Settings, then Tarnwick, then Local Network)."),
        i18n_noop("Couldn't reach the computer. Make sure both devices are on the same Wi-Fi and that Tarnwick "
                  "may use the local network (Settings, then Tarnwick, then Local Network)."),
    };
    return i18n(sentence.of(shower));
}

std::string noAnswerInTime(Kind shower)
{
    static constexpr BySide sentence{
        i18n_noop("The other device didn't answer in time. Check its screen."),
        i18n_noop("The computer didn't answer in time. Check its screen."),
    };
    return i18n(sentence.of(shower));
}

std::string timedOutReaching(Kind shower, const std::string& host)
{
    // i18n fills in the host through the {host} placeholder instead of the code joining it on, so
    // a translation can put it where its grammar needs it. Both sentences must keep the
    // placeholder, or the address drops out of the message.
    static constexpr BySide sentence{
        // TRANSLATORS: {host} is the address the pairing link gave.
        i18n_noop("Timed out reaching {host}. Make sure this device is on the same network as the other device "
                  "and that Tarnwick may use the local network."),
        // TRANSLATORS: {host} is the address the pairing link gave.
        i18n_noop("Timed out reaching {host}. Make sure this device is on the same network as the computer and "
                  "that Tarnwick may use the local network."),
    };
    return i18n(sentence.of(shower), {{"host", host}});
}

std::string sentTooMuch(Kind shower)
{
    static constexpr BySide sentence{
        i18n_noop("The other device sent something too large."),
        i18n_noop("The computer sent something too large."),
    };
    return i18n(sentence.of(shower));
}

std::string closedBeforeAnswering(Kind shower)
{
    static constexpr BySide sentence{
        i18n_noop("The other device closed the connection before answering. Check its screen."),
        i18n_noop("The computer closed the connection before answering. Check its screen."),
    };
    return i18n(sentence.of(shower));
}

} // namespace Pairing::Words
