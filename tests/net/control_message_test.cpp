// The control-message parser takes whatever a peer sends: a valid message
// comes back whole, and every kind of damage refuses the whole message.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/net/peer_control_message.h"

namespace {

// Checks the peer control-message codec by encoding messages into a buffer and parsing the bytes
// back. The helpers entry and welcome build a valid welcome of any size. Each test then does one
// of four things: compares every field after a round trip, damages one field of a valid message
// and expects the whole parse to fail, hand-writes raw bytes to cut, lengthen or corrupt the
// layout, or sends names with bad bytes that must be replaced with '?' rather than refused. No
// state is shared between tests; each builds its own messages.
RosterEntry entry(uint32_t id, uint32_t ipv4, uint16_t port, const char* name) {
    RosterEntry e;
    e.id = id;
    e.ipv4 = ipv4;
    e.port = port;
    std::strcpy(e.name, name);
    return e;
}

constexpr uint32_t local1 = 0x0100007F;  // 127.0.0.1

// Entry ids run 1..members, so the host id 1 is listed and the joiner id 100 is not. The damage
// cases rely on this starting point being accepted, so that each refusal comes from the one field
// they change.
ControlMessage welcome(int members) {
    ControlMessage m;
    m.kind = ControlKind::welcome;
    m.id = 100;
    m.hostId = 1;
    std::strcpy(m.sessionName, "Quorvellans");
    m.entryCount = members;
    for (int i = 0; i < members; ++i) {
        m.entries[i] = entry(static_cast<uint32_t>(i + 1), local1, static_cast<uint16_t>(2345 + i), "P");
        m.tokens[i] = 0xA5A5000000000000u + static_cast<uint64_t>(i);
    }
    return m;
}

// The buffer starts at maxControlBytes and is shrunk to the length the encoder reports, so the
// tests can cut it or add bytes exactly at its end.
std::vector<uint8_t> encode(const ControlMessage& m) {
    std::vector<uint8_t> bytes(maxControlBytes);
    bytes.resize(static_cast<size_t>(encodeControlMessage(m, bytes.data())));
    return bytes;
}

// Every field is compared for every kind, including fields that kind never sets, so the parser
// must leave those fields just as the sender had them.
TEST(ControlMessage, EveryKindSurvivesTheTrip) {
    ControlMessage hello;
    hello.kind = ControlKind::hello;
    for (int i = 0; i < gameIdBytes; ++i) hello.gameId[i] = static_cast<uint8_t>(i * 7);
    hello.port = 2346;
    std::strcpy(hello.name, "Ann#FF8000");
    ControlMessage joined;
    joined.kind = ControlKind::joined;
    joined.entryCount = 1;
    joined.entries[0] = entry(7, 0x0201000A, 40000, "Bob");
    joined.token = 0x1122334455667788u;
    ControlMessage intro;
    intro.kind = ControlKind::intro;
    intro.id = 12;
    intro.word = 0x8877665544332211u;
    intro.token = 0x0102030405060708u;
    ControlMessage left;
    left.kind = ControlKind::left;
    left.id = 9;
    left.hostId = 3;
    left.word = 0xF00DFACE12345678u;
    // A roster uses every slot, and its session name and tokens are cleared because a roster does
    // not carry them; the comparison would fail if the parser filled them in.
    ControlMessage roster = welcome(maxMeshPlayers);
    roster.kind = ControlKind::roster;
    roster.hostId = 30;
    roster.id = 0;
    roster.sessionName[0] = '\0';  // a roster carries neither
    for (uint64_t& token : roster.tokens) token = 0;  // nor tokens

    for (const ControlMessage& m : {hello, welcome(29), joined, intro, left, roster}) {
        std::vector<uint8_t> bytes = encode(m);
        ControlMessage back;
        ASSERT_TRUE(parseControlMessage(bytes.data(), static_cast<int>(bytes.size()), back))
            << static_cast<int>(m.kind);
        EXPECT_EQ(back.kind, m.kind);
        EXPECT_EQ(back.entryCount, m.entryCount);
        EXPECT_EQ(back.port, m.port);
        EXPECT_EQ(back.id, m.id);
        EXPECT_EQ(back.hostId, m.hostId);
        EXPECT_EQ(back.word, m.word);
        EXPECT_EQ(back.token, m.token);
        EXPECT_STREQ(back.name, m.name);
        EXPECT_STREQ(back.sessionName, m.sessionName);
        EXPECT_EQ(0, std::memcmp(back.gameId, m.gameId, gameIdBytes));
        for (int i = 0; i < m.entryCount; ++i) {
            EXPECT_EQ(back.entries[i].id, m.entries[i].id);
            EXPECT_EQ(back.entries[i].ipv4, m.entries[i].ipv4);
            EXPECT_EQ(back.entries[i].port, m.entries[i].port);
            EXPECT_STREQ(back.entries[i].name, m.entries[i].name);
            EXPECT_EQ(back.tokens[i], m.tokens[i]);
        }
    }
}

struct Damage {
    const char* what;
    void (*apply)(ControlMessage& m);
};

// Each case starts from welcome(4) and changes one thing. The encoder still writes it, so any
// refusal must come from the parser's own checks on the whole message.
TEST(ControlMessage, DamagedRostersAreRefusedWhole) {
    const Damage cases[] = {
        {"id 0", [](ControlMessage& m) { m.entries[2].id = 0; }},
        {"id 0xFFFFFFFF", [](ControlMessage& m) { m.entries[2].id = 0xFFFFFFFF; }},
        {"repeated id", [](ControlMessage& m) { m.entries[2].id = m.entries[1].id; }},
        {"address 0.0.0.0", [](ControlMessage& m) { m.entries[1].ipv4 = 0; }},
        {"broadcast address", [](ControlMessage& m) { m.entries[1].ipv4 = 0xFFFFFFFF; }},
        {"multicast address", [](ControlMessage& m) { m.entries[1].ipv4 = 0x010000E0; }},
        {"port 0", [](ControlMessage& m) { m.entries[1].port = 0; }},
        {"host not listed", [](ControlMessage& m) { m.hostId = 99; }},
        {"joiner already listed", [](ControlMessage& m) { m.id = m.entries[0].id; }},
        {"joiner id 0", [](ControlMessage& m) { m.id = 0; }},
        {"joiner makes 31", [](ControlMessage& m) {
             // Every slot is listed, and the joiner id 100 is not among ids 1..maxMeshPlayers, so
             // the welcome would make one member more than the mesh holds.
             m.entryCount = maxMeshPlayers;
             for (int i = 0; i < maxMeshPlayers; ++i) m.entries[i] = entry(static_cast<uint32_t>(i + 1), local1, 2345, "P");
         }},
    };
    for (const Damage& d : cases) {
        ControlMessage m = welcome(4);
        d.apply(m);
        std::vector<uint8_t> bytes = encode(m);
        ControlMessage back;
        EXPECT_FALSE(parseControlMessage(bytes.data(), static_cast<int>(bytes.size()), back)) << d.what;
    }
}

TEST(ControlMessage, DamagedBytesAreRefused) {
    // Parsing every shorter prefix, down to zero bytes, must fail, and so must the message with
    // one extra byte.
    std::vector<uint8_t> good = encode(welcome(3));
    ControlMessage back;
    // Every cut short, and one byte too many.
    for (size_t size = 0; size < good.size(); ++size)
        EXPECT_FALSE(parseControlMessage(good.data(), static_cast<int>(size), back)) << size;
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_FALSE(parseControlMessage(longer.data(), static_cast<int>(longer.size()), back));

    // A roster count above the most players, with enough bytes behind it.
    std::vector<uint8_t> big(1 + 4 + 4 + 1 + 1, 0);
    // The count byte claims one entry more than maxMeshPlayers, and that many 11-byte entries
    // follow. Each entry inserts before the final zero byte, and the length passed leaves that
    // byte out, so the refusal can only come from the count.
    big[0] = static_cast<uint8_t>(ControlKind::roster);
    big[1] = 1;
    big[5] = static_cast<uint8_t>(maxMeshPlayers + 1);
    for (int i = 0; i <= maxMeshPlayers; ++i) {
        const uint8_t e[] = {static_cast<uint8_t>(i + 1), 0, 0, 0, 127, 0, 0, 1, 0x29, 0x09, 0};
        big.insert(big.end() - 1, e, e + sizeof e);
    }
    EXPECT_FALSE(parseControlMessage(big.data(), static_cast<int>(big.size()) - 1, back));

    // A name length past its field, and an unknown kind.
    const uint8_t longName[] = {static_cast<uint8_t>(ControlKind::hello), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0, 0, 0x29, 0x09, 200};
    EXPECT_FALSE(parseControlMessage(longName, sizeof longName, back));
    const uint8_t unknown[] = {42, 0, 0, 0, 0};
    EXPECT_FALSE(parseControlMessage(unknown, sizeof unknown, back));

    // The news of a player gone names the host that sent it.
    ControlMessage nameless;
    // The round trip passes with a left that has host id 3; without a host id the same kind must
    // be refused.
    nameless.kind = ControlKind::left;
    nameless.id = 9;
    std::vector<uint8_t> anonymous = encode(nameless);
    EXPECT_FALSE(parseControlMessage(anonymous.data(), static_cast<int>(anonymous.size()), back));
}

TEST(ControlMessage, NamesAreCleanedNotRefused) {
    struct Case {
        std::string sent;
        std::string kept;
    };
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    const Case cases[] = {
        {"Ann\tB\x7F", "Ann?B?"},
        {"bad\xC0\xAFutf", "bad??utf"},
        {std::string(124, 'a') + euro, std::string(124, 'a') + euro},
    };
    for (const Case& c : cases) {
        // The hello is written by hand (kind, gameIdBytes zeros, two port bytes, length byte, raw
        // name), so no encoder cleans the name before the parser sees it.
        std::vector<uint8_t> bytes = {static_cast<uint8_t>(ControlKind::hello)};
        bytes.insert(bytes.end(), gameIdBytes, 0);
        bytes.push_back(0x29);
        bytes.push_back(0x09);
        bytes.push_back(static_cast<uint8_t>(c.sent.size()));
        bytes.insert(bytes.end(), c.sent.begin(), c.sent.end());
        ControlMessage back;
        ASSERT_TRUE(parseControlMessage(bytes.data(), static_cast<int>(bytes.size()), back)) << c.sent;
        EXPECT_EQ(std::string(back.name), c.kept);
    }
    // Our own long name is cut before the character that would not fit,
    // never inside it.
    const std::string longName = std::string(126, 'a') + euro;
    char out[peerNameBytes + 1];
    // Of 129 bytes, the three bytes of the euro sign would cross the output's limit, so all three
    // are dropped and the count returned is 126.
    EXPECT_EQ(cleanPeerText(longName.c_str(), static_cast<int>(longName.size()), out, sizeof out), 126);
    EXPECT_EQ(std::string(out), std::string(126, 'a'));
}

}  // namespace
