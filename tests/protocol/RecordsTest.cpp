/*
 * Checks the JSON records sent inside the sealed boxes: how they are written, what decoding
 * accepts, and the limits on the servers in a response. Decoding judges only shape and types and
 * gives an empty optional on failure. Values are judged separately by serverFault for one server
 * and checkServers for a list. The limit tests start from one good server and edit a fresh copy
 * for each case, so goodServer must itself stay within the limits.
 */
#include "Support.hpp"

#include <functional>

using namespace Pairing;

namespace {

// checkServers gives this one message for any refusal in these tests; serverFault is what tells
// the rules apart.
const std::string unusable = "The other device sent a reply Tarnwick can't use. Start pairing again.";
// A 7-character prefix and 43 base64 characters without padding, 50 in all. The refusal cases
// below cut and alter it by position.
const std::string fingerprintText = "SHA256:B80oONpevGp6+uZG44bfso/cYPyjUbNewF+3AdxOPLM";

// The optional id, via and pending are left unset, so tests can add just the ones they need.
Server goodServer()
{
    return Server{.name = "Build box", .hosts = {"192.168.1.20", "build.example"}, .port = 22, .username = "anna",
                  .hostKeys = {fingerprintText}};
}

std::string repeat(std::string_view piece, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += piece;
    return out;
}

} // namespace

TEST(Records, WrittenCompactWithSortedKeysAndEscapedSlashes)
{
    // The version is not passed in, so the 3 in the output comes from the record's own default.
    EXPECT_EQ(encoder(Request("iPhone/2", "key").toJSON()), R"({"device":"iPhone\/2","publicKey":"key","v":3})");
    // An empty server list is still written, as decoding requires the key. The error appears only
    // when it is set.
    EXPECT_EQ(encoder(Response({}, "Too long/large").toJSON()), R"({"error":"Too long\/large","servers":[],"v":3})");
    EXPECT_EQ(encoder(Response({goodServer()}).toJSON()),
              R"({"servers":[{"hostKeys":["SHA256:B80oONpevGp6+uZG44bfso\/cYPyjUbNewF+3AdxOPLM"],)"
              R"("hosts":["192.168.1.20","build.example"],"name":"Build box","port":22,"username":"anna"}],"v":3})");
    Server full = goodServer();
    full.pending = "p";
    full.id = "0F0E0D0C-0B0A-4908-8706-050403020100";
    full.via = "00112233-4455-6677-8899-aabbccddeeff";
    const std::string text = encoder(full.toJSON());
    // Keys sort by byte value, which also puts "hostKeys" before "hosts", because a capital K
    // comes before a small s.
    EXPECT_LT(text.find("\"hosts\""), text.find("\"id\""));
    EXPECT_LT(text.find("\"name\""), text.find("\"pending\""));
    EXPECT_LT(text.find("\"username\""), text.find("\"via\""));
    EXPECT_EQ(encoder(Acknowledgement{}.toJSON()), R"({"ok":true})");
}

TEST(Records, ReadBackWhatWasWrittenAndIgnoreUnknownKeys)
{
    Server full = goodServer();
    full.pending = "later";
    full.id = "0f0e0d0c-0b0a-4908-8706-050403020100";
    const Response response({goodServer(), full}, "why");
    EXPECT_EQ(Response::decode(encoder(response.toJSON())), response);
    EXPECT_EQ(Request::decode(R"({"v":3,"device":"a\/b","publicKey":"k","extra":[1]})"), Request("a/b", "k"));
    // Decoding keeps a version it does not support. Refusing it is left to the responder, which
    // can then answer in its own way.
    EXPECT_EQ(Request::decode(R"({"v":2,"device":"d","publicKey":"k"})")->v, 2);
    // Null is accepted for the optional fields and means the same as leaving them out.
    const auto withNulls = Response::decode(
        R"({"v":3,"error":null,"servers":[{"name":"n","hosts":["h"],"port":22,"username":"u","hostKeys":[],"id":null,"via":null,"pending":null}]})");
    // Stops here on failure, since the next lines dereference the result.
    ASSERT_TRUE(withNulls);
    EXPECT_FALSE(withNulls->error);
    EXPECT_FALSE(withNulls->servers[0].id);
    // A false acknowledgement is a valid record at this level, though the responder does not
    // accept it.
    EXPECT_EQ(Acknowledgement::decode(R"({"ok":false})"), Acknowledgement{.ok = false});
}

TEST(Records, RefuseWrongShapes)
{
    // The smallest server that decodes, with an empty host key list but no key missing. It comes
    // first in one refused list, so the incomplete second entry has to be what fails it.
    const std::string server = R"({"name":"n","hosts":["h"],"port":22,"username":"u","hostKeys":[]})";
    // Each decoder is wrapped to return a bool, so records of different types can share one loop.
    // A required field must be present, not null and of its exact type: 22.0 is no port, and the
    // string "3" is no version.
    const std::pair<std::function<bool(const std::string&)>, std::vector<std::string>> groups[] = {
        {[](const std::string& t) { return Request::decode(t).has_value(); },
         {"", "[]", "null", R"({"device":"d","publicKey":"k"})", R"({"v":3.0,"device":"d","publicKey":"k"})",
          R"({"v":"3","device":"d","publicKey":"k"})", R"({"v":3,"device":null,"publicKey":"k"})",
          R"({"v":3,"device":"d","publicKey":7})", "{\"v\":3,\"device\":\"\xC3\",\"publicKey\":\"k\"}",
          R"({"v":3,"device":"d","publicKey":"k"} trailing)"}},
        {[](const std::string& t) { return Response::decode(t).has_value(); },
         {R"({"v":3})", R"({"v":3,"servers":{}})", R"({"v":3,"servers":null})", R"({"servers":[]})",
          R"({"v":3,"servers":[],"error":5})", R"({"v":3,"servers":[7]})",
          R"({"v":3,"servers":[{"name":"n","hosts":["h"],"port":22,"username":"u"}]})",
          R"({"v":3,"servers":[{"name":"n","hosts":["h"],"port":22.0,"username":"u","hostKeys":[]}]})",
          R"({"v":3,"servers":[{"name":"n","hosts":"h","port":22,"username":"u","hostKeys":[]}]})",
          R"({"v":3,"servers":[{"name":"n","hosts":[1],"port":22,"username":"u","hostKeys":[]}]})",
          R"({"v":3,"servers":[{"name":"n","hosts":["h"],"port":22,"username":"u","hostKeys":[],"id":1}]})",
          R"({"v":3,"servers":[)" + server + "," + R"({"name":"n"}]})"}},
        {[](const std::string& t) { return Acknowledgement::decode(t).has_value(); },
         {"{}", R"({"ok":1})", R"({"ok":"true"})", R"({"ok":null})", "true"}},
    };
    for (const auto& [decodes, texts] : groups)
        for (const auto& text : texts) EXPECT_FALSE(decodes(text)) << text;
    // Shows that the fragment is accepted alone, so the refusal of the list containing it is due
    // to the other entry.
    EXPECT_TRUE(Response::decode(R"({"v":3,"servers":[)" + server + "]}"));
}

TEST(Records, CheckServersKeepsEveryEntryWithinItsLimits)
{
    using Edit = std::function<void(Server&)>;
    // The limits are inclusive. The emoji is three code points and 11 bytes but one character to
    // the reader, so 128 of them make a valid name of 1,408 bytes.
    const std::pair<std::string, Edit> acceptable[] = {
        {"as made", [](Server&) {}},
        {"no host keys", [](Server& s) { s.hostKeys.clear(); }},
        {"eight hosts and keys", [](Server& s) { s.hosts.assign(8, "h"); s.hostKeys.assign(8, fingerprintText); }},
        {"253-character host", [](Server& s) { s.hosts = {std::string(253, 'h')}; }},
        {"128 emoji name", [](Server& s) { s.name = repeat("\U0001F469\u200D\U0001F4BB", 128); }},
        {"64-character user", [](Server& s) { s.username = std::string(64, 'u'); }},
        {"ports at the ends", [](Server& s) { s.port = 65'535; }},
        {"upper-case UUIDs", [](Server& s) { s.id = "0F0E0D0C-0B0A-4908-8706-050403020100"; s.via = s.id; }},
        {"pending is not judged", [](Server& s) { s.pending = ""; }},
    };
    using Rule = ServerFault::Rule;
    // The number in the expected fault is the measured count or the port itself: nine hosts give
    // 9, an empty host gives 0. Faults of form carry no number. The cases vary one thing: the
    // fingerprint with a line break keeps its 50 characters, and the id without hyphens keeps the
    // 36 of a UUID, so a length check alone would miss them.
    const std::tuple<std::string, Edit, ServerFault> refused[] = {
        {"no hosts", [](Server& s) { s.hosts.clear(); }, {Rule::hostCount, 0}},
        {"nine hosts", [](Server& s) { s.hosts.assign(9, "h"); }, {Rule::hostCount, 9}},
        {"empty host", [](Server& s) { s.hosts = {"h", ""}; }, {Rule::hostCharacters, 0}},
        {"254-character host", [](Server& s) { s.hosts = {std::string(254, 'h')}; }, {Rule::hostCharacters, 254}},
        {"port 0", [](Server& s) { s.port = 0; }, {Rule::port, 0}},
        {"port 65536", [](Server& s) { s.port = 65'536; }, {Rule::port, 65'536}},
        {"empty name", [](Server& s) { s.name.clear(); }, {Rule::nameCharacters, 0}},
        {"129-character name", [](Server& s) { s.name = std::string(129, 'n'); }, {Rule::nameCharacters, 129}},
        {"129 emoji name", [](Server& s) { s.name = repeat("\U0001F469\u200D\U0001F4BB", 129); }, {Rule::nameCharacters, 129}},
        {"empty user", [](Server& s) { s.username.clear(); }, {Rule::usernameCharacters, 0}},
        {"65-character user", [](Server& s) { s.username = std::string(65, 'u'); }, {Rule::usernameCharacters, 65}},
        {"nine host keys", [](Server& s) { s.hostKeys.assign(9, fingerprintText); }, {Rule::hostKeyCount, 9}},
        {"padded fingerprint", [](Server& s) { s.hostKeys = {fingerprintText + "="}; }, {Rule::hostKeyForm}},
        {"fingerprint with a line break", [](Server& s) { s.hostKeys = {fingerprintText.substr(0, 49) + "\n"}; }, {Rule::hostKeyForm}},
        {"MD5 fingerprint", [](Server& s) { s.hostKeys = {"MD5:" + fingerprintText.substr(7)}; }, {Rule::hostKeyForm}},
        {"fingerprint in base64url", [](Server& s) { s.hostKeys = {"SHA256:B80oONpevGp6-uZG44bfso_cYPyjUbNewF-3AdxOPLM"}; }, {Rule::hostKeyForm}},
        {"id not a UUID", [](Server& s) { s.id = "not-a-uuid"; }, {Rule::id}},
        {"id without hyphens", [](Server& s) { s.id = "0F0E0D0C0B0A490887060504030201000000"; }, {Rule::id}},
        {"via with a non-hex digit", [](Server& s) { s.via = "0F0E0D0C-0B0A-4908-8706-05040302010G"; }, {Rule::via}},
        // The first rule broken is the one named.
        {"nine hosts and port 0", [](Server& s) { s.hosts.assign(9, "h"); s.port = 0; }, {Rule::hostCount, 9}},
    };
    for (const auto& [what, edit] : acceptable) {
        Server server = goodServer();
        edit(server);
        // The same server must pass both alone and as a list of one.
        EXPECT_EQ(checkServers({server}), std::nullopt) << what;
        EXPECT_EQ(serverFault(server), std::nullopt) << what;
    }
    for (const auto& [what, edit, fault] : refused) {
        Server server = goodServer();
        edit(server);
        // The bad server comes second, so a check that looked only at the first entry would fail
        // this test.
        EXPECT_EQ(checkServers({goodServer(), server}), unusable) << what;
        EXPECT_EQ(serverFault(server), fault) << what;
    }
    // No servers at all is valid here, as a response carrying only an error has none.
    EXPECT_EQ(checkServers({}), std::nullopt);
    EXPECT_EQ(checkServers(std::vector<Server>(64, goodServer())), std::nullopt);
    // All 65 entries are good, so only the limit of 64 can refuse the list.
    EXPECT_EQ(checkServers(std::vector<Server>(65, goodServer())), unusable);
}
