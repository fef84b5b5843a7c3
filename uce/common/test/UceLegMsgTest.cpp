// The tunnelled data of a received multi-way call information carried over
// into the one passed on to the other leg: only from the expected side and
// for the same information, and only as far as the received message holds a
// sound area; the send of a call message to a full queue; the SETUP on the
// wire in its compact form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "UceGlobals.h"
#include "UceLegMsg.h"
#include "UceMsgConvert.h"
#include "UceMediaInfo.h"
#include "UceProgress.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceTestNodeDir.h"
#include "UceCompactSetup.h"
#include "VytCom.h"
#include "VytSendWait.h"

namespace
{
// Points the engine's current message at `msg` for one test case and back.
class cCurrentMwci
{
public:
    cCurrentMwci(cUceMultiWayCallInfo& msg, uint32_t length)
    {
        UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&msg);
        UceCurrentMsglen = length;
    }
    ~cCurrentMwci()
    {
        UceCurrentMsg = nullptr;
        UceCurrentMsglen = 0;
    }
    cCurrentMwci(const cCurrentMwci&) = delete;
    cCurrentMwci& operator=(const cCurrentMwci&) = delete;
};
}  // namespace

TEST(UceLegMsgMwci, TunnelledDataCarriedOnlyWhenSoundAndReceived)
{
    const std::string text = "X-Carried: some header";
    struct sCase
    {
        const char* name;
        int32_t side;       // call side of the received message
        int32_t type;       // information type of the received message
        int32_t cut;        // bytes of the area missing from the received length
        uint32_t length;    // 0: the area's own length, else written into the length field
        bool damaged;       // control header overwritten
        bool copied;
    };
    const sCase cases[] = {
        {"from the expected side", 0, UCE_MWCI_DISPLAY_UPDATE, 0, 0, false, true},
        {"from the other side", 1, UCE_MWCI_DISPLAY_UPDATE, 0, 0, false, false},
        {"another information", 0, UCE_MWCI_CALL_TRANSFER_REQ, 0, 0, false, false},
        {"area beyond the received bytes", 0, UCE_MWCI_DISPLAY_UPDATE, 4, 0, false, false},
        {"length beyond the area's capacity", 0, UCE_MWCI_DISPLAY_UPDATE, 0, cUcePduInfo::kCapacity + 4, false, false},
        {"damaged control header", 0, UCE_MWCI_DISPLAY_UPDATE, 0, 0, true, false},
        {"empty area", 0, UCE_MWCI_DISPLAY_UPDATE, 0, cUcePduInfo::kHeaderSize, false, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto in = std::make_unique<cUceMultiWayCallInfo>();
        in->m_callSide = c.side;
        in->m_info.m_multiWayCallInfoType = c.type;
        ASSERT_EQ(in->preparePdu(), PDU_OK);
        ASSERT_EQ(in->m_pduInfo.addData(text.c_str(), static_cast<uint16_t>(text.size() + 1),
                                        cUcePduInfo::PDU_HEADER_TRANSPARENCY, in->m_pduLength),
                  PDU_OK);
        const uint32_t area = in->m_pduLength;
        if (c.length != 0)
            in->m_pduLength = c.length;
        if (c.damaged)
            std::memset(in->m_pduInfo.m_data, 0x5A, 2);
        const uint32_t received =
            c.length > area ? static_cast<uint32_t>(sizeof *in) : cUceMultiWayCallInfo::kPduOffset + area - c.cut;
        auto out = std::make_unique<cUceMultiWayCallInfo>();
        out->m_pduLength = 77;  // whatever a previous use left
        {
            cCurrentMwci current(*in, received);
            EXPECT_EQ(uceCopyReceivedMwciPdu(*out, 0, UCE_MWCI_DISPLAY_UPDATE), c.copied);
        }
        if (!c.copied)
        {
            EXPECT_EQ(out->m_pduLength, 0u);
            EXPECT_EQ(out->sendLength(), cUceMultiWayCallInfo::kFixedLength);
            continue;
        }
        EXPECT_EQ(out->m_pduLength, area);
        EXPECT_EQ(std::memcmp(out->m_pduInfo.m_data, in->m_pduInfo.m_data, area), 0);
        std::string got;
        ASSERT_EQ(out->m_pduInfo.readData(got, cUcePduInfo::PDU_HEADER_TRANSPARENCY), PDU_OK);
        EXPECT_EQ(std::string(got.c_str()), text);
    }
}

TEST(UceLegMsgMwci, NothingWithoutAReceivedMwci)
{
    auto out = std::make_unique<cUceMultiWayCallInfo>();
    UceCurrentMsg = nullptr;
    UceCurrentMsglen = 0;
    EXPECT_FALSE(uceCopyReceivedMwciPdu(*out, 0, UCE_MWCI_DISPLAY_UPDATE));
    // A message of another type is not read as one.
    auto other = std::make_unique<cUceMultiWayCallInfo>();
    other->m_messageId = UCE_MSGTYPE_MEDIAINFO;
    UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(other.get());
    UceCurrentMsglen = sizeof *other;
    EXPECT_FALSE(uceCopyReceivedMwciPdu(*out, 0, UCE_MWCI_DISPLAY_UPDATE));
    UceCurrentMsg = nullptr;
    UceCurrentMsglen = 0;
    EXPECT_EQ(out->m_pduLength, 0u);
}

// The signalling manager's queue is full: a SETUP to it is refused at once,
// a message of a call in progress waits until the manager has taken enough
// of its queue, and goes behind everything queued before it.
TEST(UceLegMsgSend, CallMessagesWaitForRoomInAFullQueueButASetupDoesNot)
{
    cUceTestNodeDir node("ucelegsend.");
    ::setenv("VYT_LOGICAL_NAME", "smtest", 1);
    VytComRegInfo_t reg{};
    ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
    ::unsetenv("VYT_LOGICAL_NAME");

    constexpr int32_t kFiller = 0x7A5C0004;
    std::vector<char> filler(60000, 'f');
    VytComMsg_t fill{kFiller, VYT_COM_MSG_VERSION, static_cast<int32_t>(filler.size()), filler.data()};
    int queued = 0;
    while (queued < 10000 && VytComSendMessage("smtest", &fill, 0) == VytSuccess)
        ++queued;
    ASSERT_EQ(___VytErrno, VYT_EQFULL) << "after " << queued << " messages";

    auto setup = std::make_unique<cUceSetup>();
    EXPECT_EQ(uceSendToAlias("smtest", setup.get(), sizeof(cUceSetup), "UceSetup", "test", 2), 1);
    EXPECT_EQ(___VytErrno, VYT_EQFULL);

    // The manager starts taking its queue once the RELEASEACK waits for room.
    std::vector<int32_t> taken;
    const pid_t sender = vyttest::ownThreadId();
    std::thread manager([&] {
        EXPECT_TRUE(vyttest::waitUntilThreadPolls(sender)) << "the send did not wait";
        std::vector<char> buffer(VYT_COM_MAX_MSG_LEN);
        for (int n = 0; n <= queued; ++n)
        {
            VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
            VytComMsgInfo_t info{};
            if (VytComReceiveMessage(&msg, &info, 1, 10000, 0) != VytSuccess)
                return;
            int32_t type = 0;
            std::memcpy(&type, buffer.data(), sizeof type);
            taken.push_back(msg.type == kFiller ? kFiller : type);
        }
    });
    cUceReleaseAck ack;
    ack.m_messageId = UCE_MSGTYPE_RELEASEACK;
    EXPECT_EQ(uceSendToAlias("smtest", &ack, cUceReleaseAck::kFixedLength, "UceReleaseAck", "test", 2), 0);
    manager.join();
    ASSERT_EQ(taken.size(), static_cast<std::size_t>(queued) + 1);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), kFiller), queued);
    EXPECT_EQ(taken.back(), UCE_MSGTYPE_RELEASEACK);
    VytComUnregister();
}

// A SETUP sent as exactly what it holds goes in its compact form and the
// receiver's intake (MsgConvert) gives back byte for byte the bytes and the
// length sent; a SETUP sent longer or shorter than what it holds, one that
// does not compact and any other message arrive as they were sent.
TEST(UceLegMsgSend, ASetupGoesCompactAndIsReceivedAsSent)
{
    cUceTestNodeDir node("ucelegcompact.");
    ::setenv("VYT_LOGICAL_NAME", "smcompact", 1);
    VytComRegInfo_t reg{};
    ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
    ::unsetenv("VYT_LOGICAL_NAME");

    enum eBody { kCall, kEveryByteSet, kMediaInfo };
    struct sCase
    {
        const char* name;
        eBody body;
        uint32_t pduLength;
        int32_t sent;   // bytes sent: -1 what the message holds (sendLength), else that many
        bool compact;   // compact on the wire
    };
    const sCase cases[] = {
        {"a call's set-up", kCall, 0, -1, true},
        {"with tunnelled data", kCall, 1000, -1, true},
        {"with tunnelled data of an odd length", kCall, 37, -1, true},
        {"with tunnelled data as long as the area", kCall, cUcePduInfo::kCapacity, -1, true},
        {"the whole structure", kCall, 0, static_cast<int32_t>(sizeof(cUceSetup)), false},
        {"tunnelled data cut off", kCall, 200, static_cast<int32_t>(cUceSetup::kFixedLength), false},
        {"no byte zero: no gain", kEveryByteSet, 0, -1, false},
        {"another message", kMediaInfo, 0, -1, false},
    };
    static cUceSetup setup;
    static cUceMediaInfo media;
    std::vector<uint8_t> buffer(VYT_COM_MAX_MSG_LEN);
    static uint8_t full[UCE_MAX_MSG_SIZE];
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint8_t* sent = nullptr;
        uint32_t length = 0;
        if (c.body == kMediaInfo)
        {
            uceRenew(media);
            media.m_messageId = UCE_MSGTYPE_MEDIAINFO;
            media.m_callSide = 1;
            sent = reinterpret_cast<const uint8_t*>(&media);
            length = media.sendLength();
        }
        else
        {
            uceRenew(setup);
            auto* bytes = reinterpret_cast<uint8_t*>(&setup);
            if (c.body == kEveryByteSet)
                std::memset(bytes + sizeof(cUceBaseMsg), 0x5A, sizeof setup - sizeof(cUceBaseMsg));
            setup.m_messageId = UCE_MSGTYPE_SETUP;
            setup.m_callSide = 1;
            setup.m_sourceAliasName.set("uce1");
            setup.m_existingMsgParameters = 0x6;
            setup.m_pduLength = c.pduLength;
            std::memcpy(bytes + offsetof(cUceSetup, m_calledParty) + 8, "2002", 4);
            std::memcpy(bytes + offsetof(cUceSetup, m_callingParty) + 8, "2001", 4);
            for (uint32_t i = 0; i < c.pduLength; ++i)
                bytes[cUceSetup::kPduOffset + 4 + i] = static_cast<uint8_t>(i % 7 == 0 ? 0 : 1 + i % 251);
            sent = bytes;
            length = c.sent < 0 ? setup.sendLength() : static_cast<uint32_t>(c.sent);
        }
        ASSERT_EQ(uceSendToAlias("smcompact", sent, length, "UceSetup", "test", 2), 0) << ___VytErrno;

        VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
        VytComMsgInfo_t info{};
        ASSERT_EQ(VytComReceiveMessage(&msg, &info, 1, 10000, 0), VytSuccess);
        const auto wire = static_cast<uint32_t>(msg.length);
        uint32_t got = 0;
        const int rc = MsgConvert(static_cast<uint32_t>(msg.type), buffer.data(), wire, full, sizeof full, &got);
        if (c.compact)
        {
            EXPECT_TRUE(uceIsCompactSetup(buffer.data(), wire));
            EXPECT_LT(wire, 2000u + c.pduLength) << "only the set-up's non-zero runs";
            ASSERT_EQ(rc, MSG_CONVERT_RC_OK);
            ASSERT_EQ(got, length);
            EXPECT_EQ(std::memcmp(full, sent, length), 0);
        }
        else
        {
            EXPECT_EQ(rc, MSG_CONVERT_RC_NOTHING);
            ASSERT_EQ(wire, length);
            EXPECT_EQ(std::memcmp(buffer.data(), sent, length), 0);
        }
    }
    VytComUnregister();
}

// A leg handed over to another call: nothing more is sent to it; a RELEASE
// towards it comes back at once as the RELEASEACK of its call side, sent by
// the engine to itself for the current call. The other leg is untouched.
TEST(UceLegMsgSend, AHandedOverLegGetsNothingAndItsReleaseIsAcknowledgedInPlace)
{
    cUceTestNodeDir node("ucelegmoved.");
    ::setenv("VYT_LOGICAL_NAME", "uceself", 1);
    VytComRegInfo_t reg{};
    ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
    ::unsetenv("VYT_LOGICAL_NAME");
    char savedAlias[sizeof My_alias_with_backup];
    std::memcpy(savedAlias, My_alias_with_backup, sizeof savedAlias);
    std::snprintf(My_alias_with_backup, sizeof My_alias_with_backup, "%s", "uceself");
    const sCommonContextId savedName = UceCurrCtxname;
    UceCurrCtxname = sCommonContextId{};
    UceCurrCtxname.contextName[0] = 0x5C;
    auto call = std::make_unique<cUceRWCallContext>();
    cUceRWCallContext* saved = UceRWcontext;
    UceRWcontext = call.get();
    sCommonContextId leg{};
    leg.contextName[0] = 0xA1;
    for (int side : {0, 1})
    {
        ASSERT_EQ(call->setLegContextID(side, leg), 0);
        call->setLegSignalingManagerAlias(side, "uceself");
    }
    EXPECT_FALSE(uceLegHandedOver(0));
    uceHandOverLeg(0);
    EXPECT_TRUE(uceLegHandedOver(0));
    EXPECT_FALSE(uceLegHandedOver(1));

    auto take = [](std::vector<uint8_t>& out) {
        out.assign(VYT_COM_MAX_MSG_LEN, 0);
        VytComMsg_t msg{0, 0, static_cast<int32_t>(out.size()), out.data()};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, 1, 300, 0) != VytSuccess)
            return false;
        out.resize(static_cast<size_t>(msg.length));
        return true;
    };
    std::vector<uint8_t> got;
    cUceReleaseAck answerLike;
    answerLike.m_messageId = UCE_MSGTYPE_ANSWER;
    EXPECT_EQ(uceSendToLeg(0, &answerLike, cUceReleaseAck::kFixedLength, "UceAnswer", "test", 2), 0);
    EXPECT_FALSE(take(got)) << "nothing goes to the handed-over leg";

    auto rel = std::make_unique<cUceRelease>();
    rel->m_messageId = UCE_MSGTYPE_RELEASE;
    EXPECT_EQ(uceSendToLeg(0, rel.get(), cUceRelease::kPduLengthOffset, "UceRelease", "test", 2), 0);
    ASSERT_TRUE(take(got));
    ASSERT_GE(got.size(), sizeof(cUceBaseMsg));
    const auto* ack = reinterpret_cast<const cUceBaseMsg*>(got.data());
    EXPECT_EQ(ack->m_messageId, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(ack->m_callSide, 0);
    EXPECT_TRUE(ack->m_destContext.sameName(UceCurrCtxname)) << "for this call";
    EXPECT_FALSE(take(got)) << "one acknowledgement";

    EXPECT_EQ(uceSendToLeg(1, rel.get(), cUceRelease::kPduLengthOffset, "UceRelease", "test", 2), 0);
    ASSERT_TRUE(take(got));
    EXPECT_EQ(reinterpret_cast<const cUceBaseMsg*>(got.data())->m_messageId, UCE_MSGTYPE_RELEASE) << "B's leg as before";

    UceRWcontext = saved;
    call->freeContext();
    UceCurrCtxname = savedName;
    std::memcpy(My_alias_with_backup, savedAlias, sizeof savedAlias);
    VytComUnregister();
}

// A leg of another call takes a side's place: the side's leg context,
// signalling manager and stored session description become the new leg's,
// and a leg handed over before is served again. A leg without a name or an
// alias, or a side other than 0 and 1, is refused and nothing changes.
TEST(UceLegMsgSend, ALegOfAnotherCallTakesTheSidesPlace)
{
    auto call = std::make_unique<cUceRWCallContext>();
    cUceRWCallContext* saved = UceRWcontext;
    UceRWcontext = call.get();
    sCommonContextId old{};
    old.contextName[0] = 0xA1;
    ASSERT_EQ(call->setLegContextID(0, old), 0);
    call->setLegSignalingManagerAlias(0, "smold");
    call->setLegSignalingManagerType(0, 1);
    uceHandOverLeg(0);
    ASSERT_TRUE(uceLegHandedOver(0));

    sCommonContextId moved{};
    moved.contextName[0] = 0xB7;
    moved.contextType = 90;
    auto sdp = std::make_unique<cSdpNegotiator>();
    sdp->clear();
    sdp->setRawSDP("v=0\r\no=- 7 7 IN IP4 127.0.0.7\r\ns=-\r\nc=IN IP4 127.0.0.7\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\n");
    const sCommonContextId unnamed{};
    EXPECT_FALSE(uceTakeOverLeg(0, unnamed, "smnew", 2, nullptr));
    EXPECT_FALSE(uceTakeOverLeg(0, moved, "", 2, nullptr));
    EXPECT_FALSE(uceTakeOverLeg(2, moved, "smnew", 2, nullptr));
    EXPECT_TRUE(uceLegHandedOver(0)) << "refusals change nothing";
    EXPECT_STREQ(call->getLegSignalingManagerAlias(0), "smold");

    // A signalling manager's first context: its name begins with a zero byte.
    sCommonContextId first{};
    first.contextName[4] = 0x3B;
    ASSERT_TRUE(uceTakeOverLeg(1, first, "smfirst", 1, nullptr));
    sCommonContextId taken{};
    ASSERT_EQ(call->getLegContextID(1, taken), 0);
    EXPECT_TRUE(taken.sameName(first));

    ASSERT_TRUE(uceTakeOverLeg(0, moved, "smnew", 2, sdp.get()));
    EXPECT_FALSE(uceLegHandedOver(0));
    sCommonContextId now{};
    ASSERT_EQ(call->getLegContextID(0, now), 0);
    EXPECT_TRUE(now.sameName(moved));
    EXPECT_STREQ(call->getLegSignalingManagerAlias(0), "smnew");
    EXPECT_EQ(call->getLegSignalingManagerType(0), 2);
    auto stored = std::make_unique<cSdpNegotiator>();
    ASSERT_TRUE(call->copySdpNegotiatorFromCtx(*stored, 0));
    char text[256] = {};
    stored->getRawSDP(text, sizeof text);
    EXPECT_NE(std::string(text).find("127.0.0.7"), std::string::npos);

    UceRWcontext = saved;
    call->freeContext();
}

// A message cleared around the body its sender copies in next: every byte
// outside [from, to) is zero, the bytes inside keep what they held, and
// bounds beyond the object are clipped to it.
TEST(UceLegMsgZeroAround, ClearsAllButTheBodyLeftForTheCopy)
{
    struct sCase
    {
        std::size_t from, to;
    };
    const sCase cases[] = {
        {sizeof(cUceBaseMsg), 9700},  // a SETUP's header around its body
        {0, sizeof(cUceSetup)},       // nothing cleared
        {0, 0},                       // everything cleared
        {100, 50},                    // an empty body: everything cleared
        {9700, sizeof(cUceSetup) + 64},  // the end clipped to the object
    };
    static cUceSetup msg;
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
        std::memset(static_cast<void*>(&msg), 0x5A, sizeof msg);
        uceZeroAround(msg, c.from, c.to);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&msg);
        const std::size_t to = std::min(c.to, sizeof msg);
        const std::size_t from = std::min(c.from, to);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < sizeof msg; ++i)
            if (bytes[i] != (i >= from && i < to ? 0x5A : 0)) ++wrong;
        EXPECT_EQ(wrong, 0u);
    }
}

// A message renewed in place reads byte for byte as one its constructor
// makes, whatever the object held before (the media information's
// constructor sets fields and its PDU area besides clearing).
template <typename tMsg>
void expectRenewedAsNew()
{
    static tMsg used;
    static const tMsg fresh;
    std::memset(static_cast<void*>(&used), 0x5A, sizeof used);
    uceRenew(used);
    EXPECT_EQ(std::memcmp(&used, &fresh, sizeof used), 0);
}
TEST(UceLegMsgRenew, AMessageRenewedInPlaceIsANewMessage)
{
    expectRenewedAsNew<cUceMediaInfo>();
    expectRenewedAsNew<cUceRelease>();
    expectRenewedAsNew<cUceProgress>();
    expectRenewedAsNew<cUceMultiWayCallInfo>();
    expectRenewedAsNew<cUceSetup>();
}
