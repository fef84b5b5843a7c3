// Received-message checks: truncated messages and lying length fields are refused (table of cases).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceCmsInfo.h"
#include "UceFacility.h"
#include "UceHalfCallRelease.h"
#include "UceInfoRequest.h"
#include "UceInformation.h"
#include "UceMediaInfo.h"
#include "UceMsgValidate.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceTie.h"

namespace {

using tBytes = std::vector<uint8_t>;

template <class tMsg>
tBytes wire(const tMsg& msg)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&msg);
    return tBytes(p, p + msg.sendLength());
}

template <class tMsg>
tBytes withPdu()
{
    tMsg msg;
    msg.m_pduInfo.init();
    msg.m_pduInfo.addPduItem(cUcePduInfo::PDU_USER_TO_USER, "uui", 3);
    msg.m_pduLength = msg.m_pduInfo.length();
    return wire(msg);
}

// A SETUP carrying a whole 256-byte user data record of a CSTA request.
tBytes setupWithWholeUserData()
{
    cUceSetup setup;
    const std::vector<uint8_t> data(sizeof setup.m_applicationData.m_data, 'g');
    setup.m_applicationData.set(data.data(), data.size());
    setParam(setup, UCE_MSGPARAM_EXT2_USER_DATA);
    return wire(setup);
}

template <class tField>
void poke(tBytes& b, size_t offset, tField value)
{
    ASSERT_LE(offset + sizeof value, b.size());
    std::memcpy(b.data() + offset, &value, sizeof value);
}

eUceMsgStatus check(const tBytes& b)
{
    return uceValidateMessage(b.data(), static_cast<uint32_t>(b.size()));
}

// Every message as it is normally sent passes.
TEST(UceMsgValidate, SoundMessagesPass)
{
    const std::vector<tBytes> sound = {
        withPdu<cUceSetup>(),      wire(cUceSetup(UCE_MSGTYPE_SETUPREQUEST)), withPdu<cUceSetupAck>(),
        wire(cUceSetupConfirm()),  withPdu<cUceAddrCompl>(),                  withPdu<cUceAnswer>(),
        withPdu<cUceProgress>(),   withPdu<cUceFacility>(),                   withPdu<cUceMediaInfo>(),
        withPdu<cUceRelease>(),    withPdu<cUceReleaseAck>(),                 withPdu<cUceInformation>(),
        wire(cUceInfoRequest()),   wire(cUceAudit()),                         wire(cUceMultiWayCallInfo()),
        wire(cUceTieRequest()),    wire(cUceTieResponse()),                   wire(cUceHalfCallRelease()),
        wire(cUceCmsInfo()),       withPdu<cUceMultiWayCallInfo>(),           setupWithWholeUserData(),
    };
    for (const tBytes& b : sound)
    {
        int32_t type;
        std::memcpy(&type, b.data(), 4);
        EXPECT_EQ(check(b), UCE_MSG_OK) << "type " << type;
    }
}

// One byte short of the fixed part of each type is refused, for every type.
TEST(UceMsgValidate, TruncatedMessagesAreRefused)
{
    const std::vector<tBytes> sound = {
        wire(cUceSetup()),       wire(cUceSetupAck()),     wire(cUceSetupConfirm()), wire(cUceAddrCompl()),
        wire(cUceAnswer()),      wire(cUceProgress()),     wire(cUceFacility()),     wire(cUceMediaInfo(false)),
        wire(cUceRelease(false)), wire(cUceReleaseAck()),   wire(cUceInformation()),  wire(cUceInfoRequest()),
        wire(cUceAudit()),       wire(cUceMultiWayCallInfo()), wire(cUceTieRequest()), wire(cUceTieResponse()),
        wire(cUceHalfCallRelease()),
    };
    for (const tBytes& b : sound)
    {
        int32_t type;
        std::memcpy(&type, b.data(), 4);
        for (size_t cut : {size_t(1), size_t(4), b.size() - 71})
        {
            const tBytes shorter(b.begin(), b.end() - static_cast<long>(cut));
            EXPECT_EQ(check(shorter), UCE_MSG_TOO_SHORT) << "type " << type << " cut " << cut;
        }
    }
    tBytes cms = wire(cUceCmsInfo());
    cms.resize(143);
    EXPECT_EQ(check(cms), UCE_MSG_TOO_SHORT);
}

struct sLieCase
{
    const char* name;
    std::function<tBytes()> build;
    eUceMsgStatus expected;
};

// Each case starts from a sound message and makes one length inside it lie.
TEST(UceMsgValidate, LyingLengthsAreRefused)
{
    const sLieCase cases[] = {
        {"SETUP: PDU length above the area",
         [] { tBytes b = withPdu<cUceSetup>(); poke<uint32_t>(b, 9712, 3501); return b; }, UCE_MSG_BAD_PDU_LENGTH},
        {"SETUP: PDU length beyond the bytes received",
         [] { tBytes b = withPdu<cUceSetup>(); poke<uint32_t>(b, 9712, 200); return b; }, UCE_MSG_BAD_PDU_LENGTH},
        {"SETUP: PDU length shorter than the items",
         [] { tBytes b = withPdu<cUceSetup>(); poke<uint32_t>(b, 9712, 10); return b; }, UCE_MSG_BAD_PDU},
        {"SETUP: user data length above its area",
         [] { tBytes b = wire(cUceSetup()); poke<uint32_t>(b, 7080, 257); return b; }, UCE_MSG_BAD_TEXT_LENGTH},
        {"SETUP: negative user data length",
         [] { tBytes b = wire(cUceSetup()); poke<int32_t>(b, 7080, -1); return b; }, UCE_MSG_BAD_TEXT_LENGTH},
        {"SETUPACK: seven monitoring sessions",
         [] { tBytes b = wire(cUceSetupAck()); poke<int32_t>(b, 304, 7); return b; }, UCE_MSG_BAD_COUNT},
        {"ADDRCOMPL: item length beyond the area",
         [] { tBytes b = withPdu<cUceAddrCompl>(); poke<uint16_t>(b, 3860 + 8 + 4, 300); return b; }, UCE_MSG_BAD_PDU},
        {"ANSWER: control header total lies",
         [] { tBytes b = withPdu<cUceAnswer>(); poke<uint16_t>(b, 6296 + 4, 9); return b; }, UCE_MSG_BAD_PDU},
        {"PROGRESS: diagnostics length 32",
         [] { tBytes b = wire(cUceProgress()); poke<int32_t>(b, 132, 32); return b; }, UCE_MSG_BAD_TEXT_LENGTH},
        {"PROGRESS: negative diagnostics length",
         [] { tBytes b = wire(cUceProgress()); poke<int32_t>(b, 132, -1); return b; }, UCE_MSG_BAD_TEXT_LENGTH},
        {"FACILITY: PDU length 0xFFFFFFFF",
         [] { tBytes b = withPdu<cUceFacility>(); poke<uint32_t>(b, 640, 0xFFFFFFFFu); return b; }, UCE_MSG_BAD_PDU_LENGTH},
        {"MEDIAINFO: damaged marker",
         [] { tBytes b = withPdu<cUceMediaInfo>(); b[5872] = 'Z'; return b; }, UCE_MSG_BAD_PDU},
        {"RELEASE: PDU length beyond the bytes received",
         [] { tBytes b = wire(cUceRelease(false)); poke<uint32_t>(b, 3504, 8); return b; }, UCE_MSG_BAD_PDU_LENGTH},
        {"RELEASE: six contacts",
         [] { tBytes b = wire(cUceRelease()); b[797] = 6; return b; }, UCE_MSG_BAD_COUNT},
        {"RELEASE: current contact 9",
         [] { tBytes b = wire(cUceRelease()); b[796] = 9; return b; }, UCE_MSG_BAD_COUNT},
        {"RELEASE: diagnostics length 200",
         [] { tBytes b = wire(cUceRelease()); poke<int32_t>(b, 132, 200); return b; }, UCE_MSG_BAD_TEXT_LENGTH},
        {"RELEASEACK: PDU length with no PDU bytes",
         [] { tBytes b = wire(cUceReleaseAck()); poke<uint32_t>(b, 392, 3500); return b; }, UCE_MSG_BAD_PDU_LENGTH},
        {"INFORMATION: DN list count 72",
         [] {
             cUceInformation m;
             m.m_featureType = UCE_INFO_PICKUP_GROUP;
             m.m_data.m_pickupGroup.m_dnList.m_count = 72;
             return wire(m);
         },
         UCE_MSG_BAD_COUNT},
        {"INFO_REQUEST: CCS scan event length 223",
         [] {
             cUceInfoRequest m;
             m.m_InfoType = REQ_CCS_SCAN;
             m.m_data.m_ccScan.m_eventLen = 223;
             return wire(m);
         },
         UCE_MSG_BAD_TEXT_LENGTH},
        {"MWC_INFO: user data length 269",
         [] { cUceMultiWayCallInfo m; m.m_info.m_userData.m_length = 269; return wire(m); }, UCE_MSG_BAD_TEXT_LENGTH},
        {"MWC_INFO: negative user data length",
         [] { cUceMultiWayCallInfo m; m.m_info.m_userData.m_length = -5; return wire(m); }, UCE_MSG_BAD_TEXT_LENGTH},
        {"MWC_INFO: cut inside the area's length field",
         [] { tBytes b = withPdu<cUceMultiWayCallInfo>(); b.resize(7490); return b; }, UCE_MSG_BAD_PDU_LENGTH},
        {"MWC_INFO: PDU length beyond the bytes received",
         [] { tBytes b = withPdu<cUceMultiWayCallInfo>(); poke<uint32_t>(b, 7488, 400); return b; },
         UCE_MSG_BAD_PDU_LENGTH},
        {"MWC_INFO: damaged marker",
         [] { tBytes b = withPdu<cUceMultiWayCallInfo>(); b[7492] = 'Z'; return b; }, UCE_MSG_BAD_PDU},
        {"SETUP longer than a full SETUP",
         [] { tBytes b = wire(cUceSetup()); b.resize(sizeof(cUceSetup) + 4); return b; }, UCE_MSG_TOO_LONG},
        {"longer than the receive limit",
         [] { tBytes b = wire(cUceCmsInfo()); b.resize(UCE_MAX_MSG_SIZE + 1); return b; }, UCE_MSG_TOO_LONG},
        {"unknown message type",
         [] { tBytes b = wire(cUceAudit()); poke<int32_t>(b, 0, 99); return b; }, UCE_MSG_UNKNOWN_TYPE},
        {"shorter than a header", [] { return tBytes(71, 0); }, UCE_MSG_TOO_SHORT},
    };
    for (const sLieCase& c : cases)
        EXPECT_EQ(check(c.build()), c.expected) << c.name;
}

TEST(UceMsgValidate, PerTypeCheckRefusesAnotherType)
{
    const tBytes b = wire(cUceAudit());
    EXPECT_EQ(uceValidateRelease(b.data(), static_cast<uint32_t>(b.size())), UCE_MSG_WRONG_TYPE);
    EXPECT_EQ(uceValidateRelease(nullptr, 100), UCE_MSG_NULL);
}

TEST(UceMsgValidate, RefusedMessagesAreCounted)
{
    const uint64_t before = uceRefusedMessageCount();
    const tBytes shortRelease(100, 0);
    tBytes b = shortRelease;
    poke<int32_t>(b, 0, UCE_MSGTYPE_RELEASE);
    EXPECT_EQ(uceCheckReceivedMessage(b.data(), static_cast<uint32_t>(b.size()), "ucebk1"), UCE_MSG_TOO_SHORT);
    EXPECT_EQ(uceRefusedMessageCount(), before + 1);
    const tBytes good = wire(cUceAudit());
    EXPECT_EQ(uceCheckReceivedMessage(good.data(), static_cast<uint32_t>(good.size()), "ucebk1"), UCE_MSG_OK);
    EXPECT_EQ(uceRefusedMessageCount(), before + 1);
    EXPECT_STREQ(uceMsgStatusText(UCE_MSG_BAD_PDU), "damaged protocol data");
}

} // namespace
