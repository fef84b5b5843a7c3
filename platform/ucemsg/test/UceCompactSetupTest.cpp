// The compact set-up: it expands to exactly what the set-up sends; what is not
// a sound set-up is not compacted; damaged compact forms are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "../src/UceCompactRuns.h"
#include "UceCompactSetup.h"
#include "UceCompactTestSupport.h"
#include "UceSetup.h"

namespace {

using ucecompacttest::tBytes;

tBytes compressSetup(const cUceSetup& setup)
{
    return ucecompacttest::compressWith(setup, compressUceSetup);
}

int expandSetup(const tBytes& compact, tBytes& out, uint32_t capacity = UCE_MAX_MSG_SIZE)
{
    return ucecompacttest::expandCompact(compact, out, capacity);
}

// A MakeCall's set-up request as the CSTA side builds it: parties, the
// service to start, presence bits, an empty tunnelled-data area.
std::unique_ptr<cUceSetup> makeCallRequest()
{
    auto s = std::make_unique<cUceSetup>(UCE_MSGTYPE_SETUPREQUEST);
    std::memcpy(s->m_sourceContext.contextName, "0000002A00000007", 16);
    s->m_sourceContext.contextType = UCE_CONTEXT_TYPE_CSTA;
    s->m_sourceAliasName.set("ctigate_G1");
    s->m_existingMsgParameters = 0x6;
    s->m_existingMsgParametersExt3 = UCE_MSGPARAM_EXT3_3PCC_ELEMENT;
    s->m_calledPartyReceived = 1;
    s->m_calledParty.setE164Address("5001");
    s->m_callingParty.m_address.setE164Address("3001");
    s->m_3pccIndicator = UCE_3PCC_INDICATOR_3PCC | UCE_3PCC_INDICATOR_A_SIDE;
    s->m_3pccCallType = UCE_3PCC_CALL_TYPE_CSTA;
    s->m_svcInitRequest.m_startService = 1;
    s->m_svcInitRequest.m_startServiceId = 97;
    s->m_pduInfo.init(s->m_pduLength, cUcePduInfo::kControlValue);
    return s;
}

void expectSetupAsSent(const cUceSetup& setup, const tBytes& expanded)
{
    ASSERT_EQ(expanded.size(), setup.sendLength());
    EXPECT_EQ(std::memcmp(expanded.data(), &setup, expanded.size()), 0);
    EXPECT_EQ(uceValidateSetup(expanded.data(), static_cast<uint32_t>(expanded.size())), UCE_MSG_OK);
}

// Set-ups of different shapes come back byte for byte, each far shorter
// than the fixed part.
TEST(UceCompactSetup, SetupsShrinkAndExpandBackExactly)
{
    struct Case
    {
        const char* name;
        void (*shape)(cUceSetup&);
        uint32_t most;  // the compact form is at most this long
    };
    const Case cases[] = {
        {"MakeCall set-up request", [](cUceSetup&) {}, 400},
        {"without tunnelled data",
         [](cUceSetup& s) {
             std::memset(&s.m_pduInfo, 0, sizeof s.m_pduInfo);
             s.m_pduLength = 0;
         },
         400},
        {"SETUP with tunnelled items",
         [](cUceSetup& s) {
             s.m_messageId = UCE_MSGTYPE_SETUP;
             const char json[] = "{\"connector\":true}";
             s.m_pduInfo.addPduItem(cUcePduInfo::PDU_JSON_OBJECT, json, sizeof json - 1);
             const int32_t index = 7;
             s.m_pduInfo.addPduItem(cUcePduInfo::PDU_CONTEXT_INDEX, &index, sizeof index);
             s.m_pduLength = s.m_pduInfo.length();
         },
         500},
        {"non-zero byte right after the header",
         [](cUceSetup& s) { s.m_existingMsgParameters = 0x1; },
         400},
        {"zero gaps just below and at the run split",
         [](cUceSetup& s) {
             uint8_t* b = reinterpret_cast<uint8_t*>(&s);
             b[5000] = 1, b[5005] = 2;  // four zeros between: one run
             b[6000] = 3, b[6006] = 4;  // five zeros between: two runs
         },
         420},
        {"last byte sent non-zero",
         [](cUceSetup& s) {
             // A 15-byte area: the set-up sends up to 12436, past the area's end.
             const uint8_t one = 1;
             s.m_pduInfo.addPduItem(cUcePduInfo::PDU_CONTEXT_INDEX, &one, 1);
             s.m_pduLength = s.m_pduInfo.length();
             reinterpret_cast<uint8_t*>(&s)[s.sendLength() - 1] = 0x7F;
         },
         400},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<cUceSetup> setup = makeCallRequest();
        c.shape(*setup);
        const tBytes compact = compressSetup(*setup);
        ASSERT_GT(compact.size(), 0u) << c.name;
        EXPECT_LE(compact.size(), c.most) << c.name;
        EXPECT_TRUE(uceIsCompactSetup(compact.data(), static_cast<uint32_t>(compact.size()))) << c.name;
        // Before expansion the compact form is not a set-up a receiver may read.
        EXPECT_EQ(uceValidateMessage(compact.data(), static_cast<uint32_t>(compact.size())), UCE_MSG_TOO_SHORT)
            << c.name;
        tBytes expanded;
        ASSERT_EQ(expandSetup(compact, expanded), MSG_CONVERT_RC_OK) << c.name;
        expectSetupAsSent(*setup, expanded);
    }
}

// A sender that holds the whole structure: what lies past the set-up's sent
// length (the unused tunnelled-data space) is not carried.
TEST(UceCompactSetup, BytesPastTheSentLengthAreNotCarried)
{
    std::unique_ptr<cUceSetup> setup = makeCallRequest();
    tBytes whole(reinterpret_cast<const uint8_t*>(setup.get()),
                 reinterpret_cast<const uint8_t*>(setup.get()) + sizeof(cUceSetup));
    std::memset(whole.data() + setup->sendLength(), 0xEE, whole.size() - setup->sendLength());
    tBytes compact(UCE_MAX_MSG_SIZE);
    compact.resize(compressUceSetupBytes(whole.data(), static_cast<uint32_t>(whole.size()), compact.data(),
                                         static_cast<uint32_t>(compact.size())));
    ASSERT_GT(compact.size(), 0u);
    EXPECT_EQ(compact, compressSetup(*setup));
    tBytes expanded;
    ASSERT_EQ(expandSetup(compact, expanded), MSG_CONVERT_RC_OK);
    expectSetupAsSent(*setup, expanded);
}

// What is not a sound set-up, or would not shrink, is left to go in full.
TEST(UceCompactSetup, OnlySoundSetupsThatShrinkAreCompacted)
{
    struct Case
    {
        const char* name;
        void (*spoil)(cUceSetup&, uint32_t& length, uint32_t& capacity);
    };
    const Case cases[] = {
        {"another message type", [](cUceSetup& s, uint32_t&, uint32_t&) { s.m_messageId = UCE_MSGTYPE_SETUPACK; }},
        {"shorter than the fixed part", [](cUceSetup&, uint32_t& n, uint32_t&) { n = cUceSetup::kFixedLength - 1; }},
        {"tunnelled data beyond the bytes given",
         [](cUceSetup&, uint32_t& n, uint32_t&) { n = cUceSetup::kFixedLength; }},
        {"tunnelled-data length beyond the area",
         [](cUceSetup& s, uint32_t&, uint32_t&) { s.m_pduLength = cUcePduInfo::kCapacity + 1; }},
        {"no room for the header", [](cUceSetup&, uint32_t&, uint32_t& cap) { cap = 79; }},
        {"no room for the runs", [](cUceSetup&, uint32_t&, uint32_t& cap) { cap = 120; }},
        {"no gain: the fixed part full of non-zero bytes",
         [](cUceSetup& s, uint32_t&, uint32_t&) {
             // Everything but the tunnelled-data length and area.
             uint8_t* b = reinterpret_cast<uint8_t*>(&s);
             std::memset(b + 72, 0x5A, cUceSetup::kPduLengthOffset - 72);
             std::memset(b + cUceSetup::kPduLengthOffset + 4, 0x5A,
                         cUceSetup::kPduOffset - cUceSetup::kPduLengthOffset - 4);
         }},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<cUceSetup> setup = makeCallRequest();
        uint32_t length = sizeof(cUceSetup);
        uint32_t capacity = UCE_MAX_MSG_SIZE;
        c.spoil(*setup, length, capacity);
        tBytes out(UCE_MAX_MSG_SIZE);
        EXPECT_EQ(compressUceSetupBytes(setup.get(), length, out.data(), capacity), 0u) << c.name;
    }
    EXPECT_EQ(compressUceSetupBytes(nullptr, sizeof(cUceSetup), tBytes(100).data(), 100), 0u);
}

TEST(UceCompactSetup, FullSetupsAndOtherPlatformTypesAreLeftAlone)
{
    std::unique_ptr<cUceSetup> setup = makeCallRequest();
    tBytes out(UCE_MAX_MSG_SIZE);
    uint32_t length = 0;
    EXPECT_EQ(MsgConvert(UCE_VYT_MSGTYPE_CALL, setup.get(), setup->sendLength(), out.data(), UCE_MAX_MSG_SIZE,
                         &length),
              MSG_CONVERT_RC_NOTHING);
    const tBytes compact = compressSetup(*setup);
    EXPECT_EQ(MsgConvert(0x100008D, compact.data(), static_cast<uint32_t>(compact.size()), out.data(),
                         UCE_MAX_MSG_SIZE, &length),
              MSG_CONVERT_RC_NOTHING);
}

TEST(UceCompactSetup, TargetTooSmallIsReportedAndUntouched)
{
    const tBytes compact = compressSetup(*makeCallRequest());
    tBytes out;
    EXPECT_EQ(expandSetup(compact, out, cUceSetup::kFixedLength), MSG_CONVERT_RC_INSUFF_MEMORY);
    for (uint8_t b : out)
        ASSERT_EQ(b, 0xCC);
}

// Compact forms whose runs lie: each is refused with MSG_CONVERT_RC_ERROR
// and nothing is written to the target.
TEST(UceCompactSetup, DamagedCompactFormsAreRefused)
{
    const tBytes good = compressSetup(*makeCallRequest());
    auto get16 = [](const tBytes& b, size_t at) {
        uint16_t v;
        std::memcpy(&v, b.data() + at, 2);
        return v;
    };
    auto put16 = [](tBytes& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); };
    // Where the second and the last run start.
    struct sRuns
    {
        size_t second = 0;
        size_t last = 0;
    } at;
    const uint16_t runs = get16(good, 76);
    ASSERT_GE(runs, 3);
    for (size_t pos = 80, r = 0; r < runs; ++r)
    {
        if (r == 1)
            at.second = pos;
        at.last = pos;
        pos += 4 + get16(good, pos + 2);
    }
    // The last run is the tunnelled-data area's header, which ends where the
    // set-up's sent length does.
    ASSERT_EQ(get16(good, at.last), cUceSetup::kPduOffset);

    struct Case
    {
        const char* name;
        void (*damage)(tBytes&, const sRuns&);
    };
    const Case cases[] = {
        {"run count larger than the runs present", [](tBytes& b, const sRuns&) { b[76] += 1; }},
        {"run count smaller: bytes left over", [](tBytes& b, const sRuns&) { b[76] -= 1; }},
        {"reserved word not zero", [](tBytes& b, const sRuns&) { b[78] = 1; }},
        {"run inside the header", [](tBytes& b, const sRuns&) { b[80] = 8; b[81] = 0; }},
        {"run length beyond the input", [](tBytes& b, const sRuns&) { b[82] = 0xFF; b[83] = 0x0F; }},
        {"run of length zero", [](tBytes& b, const sRuns&) { b[82] = 0; b[83] = 0; }},
        {"runs out of order", [](tBytes& b, const sRuns& r) { b[r.second] = 72; b[r.second + 1] = 0; }},
        // 12424: inside the structure, but the run then ends past what a
        // set-up of that tunnelled-data length sends.
        {"run past the sent length", [](tBytes& b, const sRuns& r) { b[r.last] = 0x88; b[r.last + 1] = 0x30; }},
        {"run offset beyond the full set-up",
         [](tBytes& b, const sRuns& r) { b[r.last] = 0x30; b[r.last + 1] = 0x3E; }},
        {"truncated inside a run", [](tBytes& b, const sRuns&) { b.pop_back(); }},
    };
    for (const Case& c : cases)
    {
        tBytes bad = good;
        c.damage(bad, at);
        tBytes out;
        EXPECT_EQ(expandSetup(bad, out), MSG_CONVERT_RC_ERROR) << c.name;
        for (uint8_t b : out)
            ASSERT_EQ(b, 0xCC) << c.name;
    }

    // The tunnelled-data length, carried in a run, claims more than the area.
    std::unique_ptr<cUceSetup> full = makeCallRequest();
    full->m_pduLength = cUcePduInfo::kCapacity;
    tBytes compact = compressSetup(*full);
    ASSERT_GT(compact.size(), 0u);
    bool patched = false;
    for (size_t pos = 80; pos + 4 <= compact.size();)
    {
        const uint16_t off = get16(compact, pos), len = get16(compact, pos + 2);
        if (off <= cUceSetup::kPduLengthOffset && off + len >= cUceSetup::kPduLengthOffset + 2)
        {
            put16(compact, pos + 4 + (cUceSetup::kPduLengthOffset - off), 4000);
            patched = true;
        }
        pos += 4 + len;
    }
    ASSERT_TRUE(patched);
    tBytes out;
    EXPECT_EQ(expandSetup(compact, out), MSG_CONVERT_RC_ERROR);
}

// The run form split byte by byte, as the writer must split it: a run ends
// before the first gap of five zero bytes.
tBytes referenceRuns(const tBytes& msg)
{
    tBytes out(msg.begin(), msg.begin() + ucecompact::kBaseLength);
    out.resize(ucecompact::kHeadLength, 0);
    uint16_t runs = 0;
    size_t i = ucecompact::kBaseLength;
    while (i < msg.size())
    {
        if (msg[i] == 0)
        {
            ++i;
            continue;
        }
        size_t last = i + 1;
        for (size_t j = i + 1; j < msg.size(); ++j)
        {
            if (msg[j] != 0)
                last = j + 1;
            else if (j + 1 - last >= 5)
                break;
        }
        const uint8_t head[4] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8),
                                 static_cast<uint8_t>(last - i), static_cast<uint8_t>((last - i) >> 8)};
        out.insert(out.end(), head, head + 4);
        out.insert(out.end(), msg.begin() + static_cast<long>(i), msg.begin() + static_cast<long>(last));
        ++runs;
        i = last;
    }
    out[76] = static_cast<uint8_t>(runs);
    out[77] = static_cast<uint8_t>(runs >> 8);
    return out;
}

// Runs of non-zero bytes of every length up to three words, at every
// alignment to the eight-byte words the writer reads, followed by zero gaps
// of one to seven bytes (a gap of five or more splits the run) or about the
// 32- and 64-byte blocks it skips at once, and a last run that reaches the end or
// stops short of it: the run form is the one split byte by byte.
TEST(UceCompactRuns, RunsSplitAtFiveZerosWhateverTheirAlignment)
{
    for (uint32_t align = 0; align < 8; ++align)
        for (uint32_t length = 1; length <= 24; ++length)
            for (uint32_t gap : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 31u, 32u, 33u, 39u, 40u, 41u, 63u, 64u, 65u, 70u, 129u})
                for (uint32_t tail = 0; tail <= 9; tail += 3)
                {
                    tBytes msg(ucecompact::kBaseLength + 40, 0);
                    for (int round = 0; round < 3; ++round)
                    {
                        for (uint32_t k = 0; k < length; ++k)
                            msg.push_back(static_cast<uint8_t>(0x41 + (k + round) % 26));
                        msg.resize(msg.size() + gap, 0);
                    }
                    msg[ucecompact::kBaseLength + align] = 0x7E;  // one byte alone before the runs
                    msg.push_back(0x5A);                          // the last run
                    msg.resize(msg.size() + tail, 0);
                    const uint32_t marker = 0x12345678;
                    tBytes out(msg.size() * 2 + 64);
                    const uint32_t written = ucecompact::writeRuns(msg.data(), static_cast<uint32_t>(msg.size()),
                                                                   marker, out.data(),
                                                                   static_cast<uint32_t>(out.size()), 0xFFFFFFFFu);
                    out.resize(written);
                    tBytes expected = referenceRuns(msg);
                    std::memcpy(expected.data() + ucecompact::kBaseLength, &marker, sizeof marker);
                    ASSERT_EQ(out, expected) << "align " << align << " length " << length << " gap " << gap
                                             << " tail " << tail;
                }
}

// The same split wherever the message lies in memory (the writer skips
// zeros in 256-, 64- and 16-byte blocks from the first 16-byte boundary it
// reaches): the message at every offset from a 16-byte boundary, runs
// after zero gaps about those block sizes and a run in the last bytes,
// with the 32-byte registers (where the processor has them) and without.
TEST(UceCompactRuns, RunsSplitAtFiveZerosWhereverTheMessageLies)
{
    // The writer goes back to its default however the test ends.
    struct sDefaultScan
    {
        ~sDefaultScan() { ucecompact::useWideScan(true); }
    } restore;
    const bool wideAtHand = ucecompact::useWideScan(true);
    for (bool wide : {true, false})
    {
        ASSERT_EQ(ucecompact::useWideScan(wide), wide && wideAtHand);
        for (uint32_t shift = 0; shift < 16; ++shift)
            for (uint32_t gap : {5u, 15u, 16u, 17u, 63u, 64u, 65u, 200u, 255u, 256u, 257u, 300u, 511u, 512u, 700u})
                for (uint32_t length : {1u, 7u, 17u})
                    for (uint32_t tail : {0u, 1u, 15u, 16u, 63u, 255u, 260u})
                    {
                        tBytes msg(ucecompact::kBaseLength + (shift * 7) % 23, 0);
                        for (int round = 0; round < 3; ++round)
                        {
                            msg.resize(msg.size() + gap + round, 0);
                            for (uint32_t k = 0; k < length; ++k)
                                msg.push_back(static_cast<uint8_t>(0x30 + (k * 5 + round) % 40));
                        }
                        msg.resize(msg.size() + tail, 0);
                        msg.back() = 0x01;  // a run of one byte at the very end
                        alignas(16) static uint8_t room[4096];
                        ASSERT_LE(msg.size() + shift, sizeof room);
                        std::memcpy(room + shift, msg.data(), msg.size());
                        const uint32_t marker = 0x12345678;
                        tBytes out(msg.size() * 2 + 64);
                        const uint32_t written =
                            ucecompact::writeRuns(room + shift, static_cast<uint32_t>(msg.size()), marker,
                                                  out.data(), static_cast<uint32_t>(out.size()), 0xFFFFFFFFu);
                        out.resize(written);
                        tBytes expected = referenceRuns(msg);
                        std::memcpy(expected.data() + ucecompact::kBaseLength, &marker, sizeof marker);
                        ASSERT_EQ(out, expected) << "wide " << wide << " shift " << shift << " gap " << gap
                                                 << " length " << length << " tail " << tail;
                    }
    }
}

} // namespace
