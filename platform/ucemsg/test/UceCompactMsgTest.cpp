// The compact form of the other messages and the sender's choice of compact
// form: each expands through MsgConvert to exactly the message as sent, with
// its length; what has no form or would not shrink goes as it is; damaged
// compact forms are refused and leave the target untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceCompactMsg.h"
#include "UceCompactSetup.h"
#include "UceCompactTestSupport.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"

namespace {

using ucecompacttest::tBytes;

// A message object as bytes: its first `length` bytes.
template <class tMsg>
tBytes bytesOf(const tMsg& msg, uint32_t length)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&msg);
    return tBytes(p, p + length);
}

tBytes compact(const tBytes& msg, uint32_t (*compressor)(const void*, uint32_t, void*, uint32_t) = compressUceMsg)
{
    tBytes out(UCE_MAX_MSG_SIZE);
    out.resize(compressor(msg.data(), static_cast<uint32_t>(msg.size()), out.data(),
                          static_cast<uint32_t>(out.size())));
    return out;
}

// The header a sender fills, presence words, some text and an SDP.
template <class tMsg>
void fillCommon(tMsg& m)
{
    std::memset(m.m_sourceContext.contextName, 0x21, 16);
    m.m_sourceContext.contextType = UCE_CONTEXT_TYPE_CALL;
    std::memset(m.m_destContext.contextName, 0x42, 16);
    m.m_sourceAliasName.set("uagate_G1");
    m.m_traceId = 77;
    m.m_callSide = UCE_CALL_SIDE_B;
    m.m_existingMsgParameters = 0x8001;
    m.m_existingMsgParametersExt3 = 0x10;
}

void addSdp(uint8_t* area)
{
    const char sdp[] = "v=0\r\no=- 1 1 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                       "m=audio 6000 RTP/AVP 0 8\r\na=rtpmap:0 PCMU/8000\r\n";
    std::memcpy(area + 40, sdp, sizeof sdp - 1);
}

// A connected party's display: present, with its digits.
void setDisplay(sCisDisplayInfo& display)
{
    display.m_numberPresent = 1;
    std::memcpy(reinterpret_cast<uint8_t*>(&display) + 8, "2002", 4);
}

std::unique_ptr<cUceAnswer> answer()
{
    auto a = std::make_unique<cUceAnswer>();
    fillCommon(*a);
    a->m_smType = 1;
    setDisplay(a->m_displayInfo);
    a->m_associatedEpid = 4711;
    addSdp(a->m_sdpNegotiator.m_image);
    a->m_pduInfo.init(a->m_pduLength, cUcePduInfo::kControlValue);
    const int32_t index = 12;
    a->m_pduInfo.addPduItem(cUcePduInfo::PDU_CONTEXT_INDEX, &index, sizeof index);
    a->m_pduLength = a->m_pduInfo.length();
    return a;
}

std::unique_ptr<cUceAddrCompl> addrCompl()
{
    auto m = std::make_unique<cUceAddrCompl>();
    fillCommon(*m);
    setDisplay(m->m_displayInfo);
    m->m_pduInfo.init(m->m_pduLength, cUcePduInfo::kControlValue);
    return m;
}

std::unique_ptr<cUceProgress> progress()
{
    auto m = std::make_unique<cUceProgress>();
    fillCommon(*m);
    addSdp(m->m_sdpNegotiator.m_image);
    return m;
}

std::unique_ptr<cUceReleaseAck> releaseAck()
{
    auto m = std::make_unique<cUceReleaseAck>();
    fillCommon(*m);
    m->m_smType = 1;
    return m;
}

// Messages as uagate sends them: the answer whole, the others with their
// sent length (or whole, as message translation sends them).
TEST(UceCompactMsg, MessagesShrinkAndExpandBackWithTheirLength)
{
    struct Case
    {
        const char* name;
        tBytes msg;
        uint32_t fixedLength;
    };
    const std::unique_ptr<cUceAnswer> a = answer();
    const std::unique_ptr<cUceAddrCompl> ac = addrCompl();
    const std::unique_ptr<cUceProgress> p = progress();
    const std::unique_ptr<cUceReleaseAck> ra = releaseAck();
    const Case cases[] = {
        {"answer whole", bytesOf(*a, sizeof *a), cUceAnswer::kFixedLength},
        {"answer sent length", bytesOf(*a, a->sendLength()), cUceAnswer::kFixedLength},
        {"address complete sent length", bytesOf(*ac, ac->sendLength()), cUceAddrCompl::kFixedLength},
        {"address complete whole", bytesOf(*ac, sizeof *ac), cUceAddrCompl::kFixedLength},
        {"progress sent length", bytesOf(*p, p->sendLength()), cUceProgress::kFixedLength},
        {"release acknowledgement fixed part", bytesOf(*ra, cUceReleaseAck::kFixedLength),
         cUceReleaseAck::kFixedLength},
    };
    for (const Case& c : cases)
    {
        const tBytes small = compact(c.msg);
        ASSERT_GT(small.size(), 0u) << c.name;
        EXPECT_LT(small.size(), 400u) << c.name;
        EXPECT_TRUE(uceIsCompactMsg(small.data(), static_cast<uint32_t>(small.size()))) << c.name;
        EXPECT_FALSE(uceIsCompactSetup(small.data(), static_cast<uint32_t>(small.size()))) << c.name;
        EXPECT_FALSE(uceIsCompactRelease(small.data(), static_cast<uint32_t>(small.size()))) << c.name;
        // Before expansion the compact form is not a message a receiver may read.
        EXPECT_EQ(uceValidateMessage(small.data(), static_cast<uint32_t>(small.size())), UCE_MSG_TOO_SHORT)
            << c.name;
        // The full message is not taken for a compact one.
        EXPECT_FALSE(uceIsCompactMsg(c.msg.data(), static_cast<uint32_t>(c.msg.size()))) << c.name;
        tBytes expanded;
        ASSERT_EQ(ucecompacttest::expandCompact(small, expanded), MSG_CONVERT_RC_OK) << c.name;
        EXPECT_EQ(expanded, c.msg) << c.name;
        EXPECT_EQ(uceValidateMessage(expanded.data(), static_cast<uint32_t>(expanded.size())), UCE_MSG_OK) << c.name;
    }
}

// What has no form, a length outside the type's, no room, or no gain.
TEST(UceCompactMsg, OnlyMessagesThatShrinkAreCompacted)
{
    const std::unique_ptr<cUceAnswer> a = answer();
    struct Case
    {
        const char* name;
        tBytes msg;
        uint32_t capacity;
    };
    tBytes noGain = bytesOf(*a, sizeof *a);
    std::memset(noGain.data() + 72, 0x5A, cUceAnswer::kFixedLength - 72);
    tBytes setupAck = bytesOf(*a, cUceSetupAck::kFixedLength);
    const int32_t ackType = UCE_MSGTYPE_SETUPACK;
    std::memcpy(setupAck.data(), &ackType, sizeof ackType);
    const Case cases[] = {
        {"a type without the form", setupAck, UCE_MAX_MSG_SIZE},
        {"shorter than the fixed part", bytesOf(*a, cUceAnswer::kFixedLength - 4), UCE_MAX_MSG_SIZE},
        {"longer than the structure", [&a] {
             tBytes b = bytesOf(*a, sizeof *a);
             b.resize(b.size() + 4, 0);
             return b;
         }(), UCE_MAX_MSG_SIZE},
        {"no room for the header", bytesOf(*a, sizeof *a), 79},
        {"no room for the runs", bytesOf(*a, sizeof *a), 120},
        {"no gain", noGain, UCE_MAX_MSG_SIZE},
        {"only a header", bytesOf(*a, 72), UCE_MAX_MSG_SIZE},
    };
    for (const Case& c : cases)
    {
        tBytes out(UCE_MAX_MSG_SIZE);
        EXPECT_EQ(compressUceMsg(c.msg.data(), static_cast<uint32_t>(c.msg.size()), out.data(), c.capacity), 0u)
            << c.name;
    }
    EXPECT_EQ(compressUceMsg(nullptr, sizeof(cUceAnswer), tBytes(100).data(), 100), 0u);
}

TEST(UceCompactMsg, TargetTooSmallIsReportedAndUntouched)
{
    const tBytes small = compact(bytesOf(*answer(), sizeof(cUceAnswer)));
    tBytes out;
    EXPECT_EQ(ucecompacttest::expandCompact(small, out, sizeof(cUceAnswer) - 4), MSG_CONVERT_RC_INSUFF_MEMORY);
    for (uint8_t b : out)
        ASSERT_EQ(b, 0xCC);
}

// Compact forms that lie: each is refused and nothing reaches the target.
TEST(UceCompactMsg, DamagedCompactFormsAreRefused)
{
    const std::unique_ptr<cUceAnswer> a = answer();
    const tBytes good = compact(bytesOf(*a, sizeof *a));
    auto get16 = [](const tBytes& b, size_t at) {
        uint16_t v;
        std::memcpy(&v, b.data() + at, 2);
        return v;
    };
    const uint16_t runs = get16(good, 76);
    ASSERT_GE(runs, 3);
    size_t second = 0, last = 0;
    for (size_t pos = 80, r = 0; r < runs; ++r)
    {
        if (r == 1)
            second = pos;
        last = pos;
        pos += 4 + get16(good, pos + 2);
    }
    struct Case
    {
        const char* name;
        void (*damage)(tBytes&, size_t second, size_t last);
    };
    const Case cases[] = {
        {"run count larger than the runs present", [](tBytes& b, size_t, size_t) { b[76] += 1; }},
        {"run count smaller: bytes left over", [](tBytes& b, size_t, size_t) { b[76] -= 1; }},
        {"full length below the fixed part",
         [](tBytes& b, size_t, size_t) {
             const uint16_t n = cUceAnswer::kFixedLength - 4;
             std::memcpy(b.data() + 78, &n, 2);
         }},
        {"full length beyond the structure",
         [](tBytes& b, size_t, size_t) {
             const uint16_t n = sizeof(cUceAnswer) + 4;
             std::memcpy(b.data() + 78, &n, 2);
         }},
        {"last run past the full length",
         [](tBytes& b, size_t, size_t) {
             const uint16_t n = cUceAnswer::kFixedLength;  // the tunnelled items lie beyond
             std::memcpy(b.data() + 78, &n, 2);
         }},
        {"run inside the header", [](tBytes& b, size_t, size_t) { b[80] = 8; b[81] = 0; }},
        {"run length beyond the input", [](tBytes& b, size_t, size_t) { b[82] = 0xFF; b[83] = 0x0F; }},
        {"run of length zero", [](tBytes& b, size_t, size_t) { b[82] = 0; b[83] = 0; }},
        {"runs out of order", [](tBytes& b, size_t s, size_t) { b[s] = 72; b[s + 1] = 0; }},
        {"run offset beyond the message", [](tBytes& b, size_t, size_t l) { b[l] = 0x48; b[l + 1] = 0x26; }},
        {"truncated inside a run", [](tBytes& b, size_t, size_t) { b.pop_back(); }},
    };
    for (const Case& c : cases)
    {
        tBytes bad = good;
        c.damage(bad, second, last);
        tBytes out;
        EXPECT_EQ(ucecompacttest::expandCompact(bad, out), MSG_CONVERT_RC_ERROR) << c.name;
        for (uint8_t b : out)
            ASSERT_EQ(b, 0xCC) << c.name;
    }
}

// The sender's choice: the set-up's and the RELEASE's own forms when the
// length is what they send, the form above for a set-up of another length
// and for the other types; every choice expands back to the bytes and the
// length given.
TEST(UceCompactForSend, PicksTheFormThatExpandsToWhatWasGiven)
{
    auto setup = std::make_unique<cUceSetup>();
    fillCommon(*setup);
    setup->m_calledParty.setE164Address("2002");
    setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
    cUceRelease release;
    fillCommon(release);
    release.m_causeValue = 16;
    const std::unique_ptr<cUceAnswer> a = answer();
    const std::unique_ptr<cUceProgress> p = progress();

    struct Case
    {
        const char* name;
        tBytes msg;
        bool (*isForm)(const void*, uint32_t);  // null: sent as it is
    };
    const Case cases[] = {
        {"set-up with its sent length", bytesOf(*setup, setup->sendLength()), uceIsCompactSetup},
        {"set-up whole", bytesOf(*setup, sizeof *setup), uceIsCompactMsg},
        {"set-up of its fixed part alone", bytesOf(*setup, cUceSetup::kFixedLength), uceIsCompactMsg},
        {"set-up cut inside its fixed part", bytesOf(*setup, cUceSetup::kFixedLength - 4), nullptr},
        {"RELEASE with its sent length", bytesOf(release, release.sendLength()), uceIsCompactRelease},
        {"RELEASE whole", bytesOf(release, sizeof release), nullptr},
        {"answer whole", bytesOf(*a, sizeof *a), uceIsCompactMsg},
        {"progress with its sent length", bytesOf(*p, p->sendLength()), uceIsCompactMsg},
        {"a type without a form", [&a] {
             tBytes b = bytesOf(*a, 2000);
             const int32_t type = UCE_MSGTYPE_FACILITY;
             std::memcpy(b.data(), &type, sizeof type);
             return b;
         }(), nullptr},
    };
    for (const Case& c : cases)
    {
        const tBytes small = compact(c.msg, uceCompactForSend);
        if (c.isForm == nullptr)
        {
            EXPECT_TRUE(small.empty()) << c.name;
            continue;
        }
        ASSERT_GT(small.size(), 0u) << c.name;
        EXPECT_TRUE(c.isForm(small.data(), static_cast<uint32_t>(small.size()))) << c.name;
        tBytes expanded;
        ASSERT_EQ(ucecompacttest::expandCompact(small, expanded), MSG_CONVERT_RC_OK) << c.name;
        EXPECT_EQ(expanded, c.msg) << c.name;
    }
    tBytes out(UCE_MAX_MSG_SIZE);
    EXPECT_EQ(uceCompactForSend(nullptr, 100, out.data(), UCE_MAX_MSG_SIZE), 0u);
    EXPECT_EQ(uceCompactForSend(a.get(), 40, out.data(), UCE_MAX_MSG_SIZE), 0u);
}

// A sender's storage is clear again once what the compact form carries is
// zeroed; a form whose runs lie past the storage is refused.
TEST(UceCompactForSend, ZeroingWhatTheFormCarriesClearsTheMessage)
{
    const std::unique_ptr<cUceAnswer> a = answer();
    auto setup = std::make_unique<cUceSetup>();
    fillCommon(*setup);
    setup->m_calledParty.setE164Address("2002");
    setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
    const std::unique_ptr<cUceProgress> p = progress();
    struct Case
    {
        const char* name;
        tBytes msg;
    };
    const Case cases[] = {
        {"answer whole", bytesOf(*a, sizeof *a)},
        {"set-up with its sent length", bytesOf(*setup, setup->sendLength())},
        {"progress with its sent length", bytesOf(*p, p->sendLength())},
    };
    for (const Case& c : cases)
    {
        const tBytes small = compact(c.msg, uceCompactForSend);
        ASSERT_GT(small.size(), 0u) << c.name;
        tBytes msg = c.msg;
        ASSERT_TRUE(uceZeroCompacted(small.data(), static_cast<uint32_t>(small.size()), msg.data(),
                                     static_cast<uint32_t>(msg.size())))
            << c.name;
        EXPECT_EQ(msg, tBytes(c.msg.size(), 0)) << c.name;
        // Storage shorter than the runs reach.
        tBytes shorter(c.msg.begin(), c.msg.begin() + 200);
        EXPECT_FALSE(uceZeroCompacted(small.data(), static_cast<uint32_t>(small.size()), shorter.data(),
                                      static_cast<uint32_t>(shorter.size())))
            << c.name;
    }
}

} // namespace
