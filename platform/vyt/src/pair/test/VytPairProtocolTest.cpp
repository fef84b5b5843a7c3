// The pair link's framing (lengths, split input, macs), its HMAC against the
// RFC 4231 vector, the bounds of the payload reader, and the replica index
// file (kept across a reopen, torn tail dropped). Sockets are in vyt_pair_test.
#include "../VytPairIndex.h"
#include "../VytPairProtocol.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace vyt::pair;

namespace
{
std::string hex(const tMac& m)
{
    std::string out;
    // Two digits and the terminating zero. A uint8_t is at most 0xff, so "%02x" writes exactly two
    // characters, and a small byte such as 0x0a keeps its leading zero.
    char b[3];
    for (uint8_t v : m)
    {
        std::snprintf(b, sizeof b, "%02x", v);
        out += b;
    }
    return out;
}

TEST(VytPairProtocol, HmacMatchesRfc4231)
{
    // RFC 4231 test case 2, split into two parts to prove the parts are concatenated.
    EXPECT_EQ(hex(hmac("Jefe", {"what do ya want ", "for nothing?"})),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(VytPairProtocol, FrameReaderChecksEveryLength)
{
    struct sCase
    {
        const char* what;
        std::string bytes;
        cFrameReader::eResult want;
    };
    // Apart from "payload short", the length cases append no payload bytes, so OVERSIZED has to
    // come from the length field alone, before the payload arrives. The last case passes its size,
    // 8, because the bytes hold zeros: built from the bare literal, the string would end at the
    // first zero and repeat the "empty" case.
    const sCase cases[] = {
        {"empty", "", cFrameReader::NEED_MORE},
        {"half a header", frameHeader(FRAME_BEAT, 0).substr(0, 5), cFrameReader::NEED_MORE},
        {"empty frame", frameHeader(FRAME_BEAT, 0), cFrameReader::FRAME},
        {"payload short", frameHeader(FRAME_MSG, 10) + "12345", cFrameReader::NEED_MORE},
        {"largest allowed, not all here", frameHeader(FRAME_PUT, MAX_PAYLOAD), cFrameReader::NEED_MORE},
        {"one above the largest", frameHeader(FRAME_PUT, MAX_PAYLOAD + 1), cFrameReader::OVERSIZED},
        {"huge", frameHeader(FRAME_PUT, 0xFFFFFFFFu), cFrameReader::OVERSIZED},
        {"reserved word set", std::string("\0\0\0\0\x10\0\1\0", 8), cFrameReader::BAD_HEADER},
    };
    for (const sCase& c : cases)
    {
        // A new reader for each case, so bytes left by an unfinished frame cannot run into the
        // next one. Macs are not switched on, which is why a bare header of length 0 is already a
        // whole frame.
        cFrameReader r;
        r.append(c.bytes.data(), c.bytes.size());
        uint16_t type;
        std::string header, payload;
        tMac mac{};
        EXPECT_EQ(r.next(type, header, payload, mac), c.want) << c.what;
    }
}

TEST(VytPairProtocol, HandshakeFramesHaveALowerLimit)
{
    // The limit itself and one above it. Only the header is appended, so the allowed length gives
    // NEED_MORE, not FRAME.
    for (const uint32_t len : {MAX_HANDSHAKE_PAYLOAD, MAX_HANDSHAKE_PAYLOAD + 1})
    {
        cFrameReader r;
        r.setLimit(MAX_HANDSHAKE_PAYLOAD);
        const std::string bytes = frameHeader(FRAME_HELLO, len);
        r.append(bytes.data(), bytes.size());
        uint16_t type;
        std::string header, payload;
        tMac mac{};
        EXPECT_EQ(r.next(type, header, payload, mac),
                  len > MAX_HANDSHAKE_PAYLOAD ? cFrameReader::OVERSIZED : cFrameReader::NEED_MORE);
    }
}

TEST(VytPairProtocol, FramesSplitAnywhereComeOutWhole)
{
    cWriter w;
    std::string stream;
    for (int i = 0; i < 3; ++i)
    {
        // Each frame can be told from the others: i = 2 gives type FRAME_MSG + 2, 200 times 'c'
        // and a mac filled with 2. The macs are not computed from a key; the reader is expected to
        // hand them over as they came.
        const std::string payload(static_cast<size_t>(i * 100), static_cast<char>('a' + i));
        stream += frameHeader(static_cast<uint16_t>(FRAME_MSG + i), static_cast<uint32_t>(payload.size())) + payload +
                  std::string(MAC_LEN, static_cast<char>(i));
    }
    cFrameReader r;
    // The stream has a mac behind each payload. Without this the reader would take the first mac's
    // bytes for the next header.
    r.setMac(true);
    int got = 0;
    for (char c : stream)
    {
        // One byte at a time tries every split point. A byte can complete at most one frame, so
        // one call of next() after each append is enough.
        r.append(&c, 1);
        uint16_t type;
        std::string header, payload;
        tMac mac{};
        if (r.next(type, header, payload, mac) == cFrameReader::FRAME)
        {
            EXPECT_EQ(type, FRAME_MSG + got);
            EXPECT_EQ(payload.size(), static_cast<size_t>(got * 100));
            EXPECT_EQ(mac[0], got);
            ++got;
        }
    }
    EXPECT_EQ(got, 3);
    EXPECT_EQ(r.pending(), 0u);
}

TEST(VytPairProtocol, ReaderNeverRunsPastItsEnd)
{
    cWriter w;
    w.u32(7);
    w.text8("name");
    const std::string& b = w.out();
    cReader ok(b.data(), b.size());
    EXPECT_EQ(ok.u32(), 7u);
    EXPECT_EQ(ok.text8(), "name");
    EXPECT_TRUE(ok.done());

    cReader shortRead(b.data(), 6);   // the text says 4 bytes, 1 is there
    // The value is not needed, but the read moves past the first 4 bytes. Of the 6 given, that
    // leaves the text's length byte and one character.
    shortRead.u32();
    EXPECT_EQ(shortRead.text8(), "");
    EXPECT_FALSE(shortRead.ok());
    EXPECT_EQ(shortRead.u64(), 0u);   // stays failed
}

TEST(VytPairProtocol, HostPortParsing)
{
    std::string host;
    uint16_t port = 0;
    EXPECT_TRUE(splitHostPort("127.0.0.1:7302", host, port));
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(port, 7302);
    EXPECT_TRUE(splitHostPort("[::1]:0", host, port));
    EXPECT_EQ(host, "::1");
    // In order: nothing at all, no colon, no host, no port, a port above 65535, and a port with a
    // character behind its digits.
    for (const char* bad : {"", "host", ":1", "host:", "host:70000", "host:12x"})
        EXPECT_FALSE(splitHostPort(bad, host, port)) << bad;
}

TEST(VytPairIndex, KeepsEntriesAcrossReopenAndDropsATornTail)
{
    const std::string dir = vyttest::makeTempDir("vytpairidx");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/pair.index";
    // a and c share the name "a" under different numbers, so erasing c below must leave a in
    // place.
    const std::string a = cReplicaIndex::key(7, "a"), b = cReplicaIndex::key(7, "b"), c = cReplicaIndex::key(9, "a");
    {
        cReplicaIndex index;
        ASSERT_TRUE(index.open(path));
        index.set(a, cReplicaIndex::LOCAL);
        index.set(b, cReplicaIndex::LOCAL);
        // The second set replaces the first: after the reopen b must be PARTNER and count once.
        index.set(b, cReplicaIndex::PARTNER);
        index.set(c, cReplicaIndex::LOCAL);
        index.erase(c);
        // Tombstones: one kept, one replaced by a later delete, one purged.
        const std::string d = cReplicaIndex::key(7, "d"), e = cReplicaIndex::key(7, "e");
        index.set(d, cReplicaIndex::LOCAL);
        index.setTomb(d, 100);
        EXPECT_EQ(index.origin(d), 0) << "a deleted record has no origin";
        index.setTomb(d, 200);
        index.setTomb(e, 300);
        index.eraseTomb(e);
    }
    {
        cReplicaIndex index;   // the compacted file, reopened
        ASSERT_TRUE(index.open(path));
        EXPECT_EQ(index.tomb(cReplicaIndex::key(7, "d")), 200u);
        EXPECT_EQ(index.tomb(cReplicaIndex::key(7, "e")), 0u);
    }
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the next open.
    std::ofstream(path, std::ios::app) << std::string("\x01\x30", 2) << "cut";   // a torn entry
    {
        cReplicaIndex index;
        ASSERT_TRUE(index.open(path));
    }
    // The count 5 keeps the zeros inside the literal. The torn entry names key(7, "f"), whose
    // tombstone must read 0 at the end.
    std::ofstream(path, std::ios::app) << std::string("\x03\x05", 2) << std::string("\x07\0\0\0f", 5)
                                       << "cut";   // a tombstone cut inside its version
    cReplicaIndex index;
    ASSERT_TRUE(index.open(path));
    EXPECT_EQ(index.origin(a), cReplicaIndex::LOCAL);
    EXPECT_EQ(index.origin(b), cReplicaIndex::PARTNER);
    EXPECT_EQ(index.origin(c), 0);
    // The live entries are a and b. Tombstones are counted apart, and only d's is left.
    EXPECT_EQ(index.size(), 2u);
    EXPECT_EQ(index.tombs().size(), 1u);
    EXPECT_EQ(index.tomb(cReplicaIndex::key(7, "f")), 0u);
    vyttest::removeDir(dir);
}

} // namespace
