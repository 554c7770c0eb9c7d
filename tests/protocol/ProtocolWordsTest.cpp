/*
 * Compares the pairing sentences, word for word, with the text a user should read. Kind::device
 * must give "the other device" and Kind::mac "the computer", so a changed wording in
 * Pairing::Words has to be changed here too.
 */
#include "protocol/ProtocolWords.hpp"

#include <gtest/gtest.h>

using Pairing::Kind;
namespace Words = Pairing::Words;

// The scanning side names the side that showed the code: the other device, or on Linux the computer.
TEST(ProtocolWordsTest, EachSentenceNamesTheSideThatShowedTheCode)
{
    const std::pair<std::string, std::string> cases[] = {
        {Words::unsealedReply(Kind::device),
         "The reply wasn't sealed with this pairing code. Start pairing again on the other device."},
        {Words::unsealedReply(Kind::mac),
         "The reply wasn't sealed with this pairing code. Start pairing again on the computer."},
        {Words::noAnswerInTime(Kind::device), "The other device didn't answer in time. Check its screen."},
        {Words::noAnswerInTime(Kind::mac), "The computer didn't answer in time. Check its screen."},
        {Words::timedOutReaching(Kind::device, "192.0.2.7"),
         "Timed out reaching 192.0.2.7. Make sure this device is on the same network as the other device and that "
         "Tarnwick may use the local network."},
        {Words::timedOutReaching(Kind::mac, "{host}"),
         "Timed out reaching {host}. Make sure this device is on the same network as the computer and that "
         "Tarnwick may use the local network."},
        {Words::sentTooMuch(Kind::device), "The other device sent something too large."},
        {Words::sentTooMuch(Kind::mac), "The computer sent something too large."},
        {Words::closedBeforeAnswering(Kind::device),
         "The other device closed the connection before answering. Check its screen."},
        {Words::closedBeforeAnswering(Kind::mac),
         "The computer closed the connection before answering. Check its screen."},
        {Words::unreachable(Kind::device),
         "Couldn't reach the other device. Make sure both devices are on the same Wi-Fi and that Tarnwick may use "
         "the local network (Settings, then Tarnwick, then Local Network)."},
    };
    // No extra message is needed on failure, since both printed sentences show which case it was.
    for (const auto& [text, expected] : cases) EXPECT_EQ(text, expected);
}
