// The silent-monitoring messages: what a send puts on the wire (byte layout,
// header, the stamped source block, zero elsewhere), every kind decoded back
// from what was sent, decoders refusing malformed areas whole, senders that
// are no engine refused, and the local raise. The receiving services' use of
// the messages is left out.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SilmMwciInterface.h"
#include "SilmQueries.h"
#include "cUceRWCallContext.h"
#include "SilmTestCall.h"
#include "SilmTraceFile.h"
#include "VytCtx.h"

using namespace silmService;

namespace
{
// A call context that exists in the store: the destination of the sends.
sCommonContextId storedCall(uint8_t n)
{
    sCommonContextId id{};
    id.contextName[0] = 0xA0;
    id.contextName[1] = n;
    id.contextType = 55;
    const uint8_t record[8] = {1};
    // A send looks its destination up in the store and fails when it is absent, so this entry has
    // to exist before a message is addressed to it. The name bytes 0xA0 and n together with type
    // 55 form the key; n keeps the calls of different tests apart.
    EXPECT_EQ(VytCtxPutContextNoReplication(id.contextName, 16, 55, sizeof record, record), 0);
    return id;
}

// Copies the value out rather than casting the pointer, because wire fields need not be aligned
// for V inside the vector. The offset counts from the start of the whole message and is not
// checked against its length, so check the size first, as checkEnvelope does.
template <class V>
V at(const std::vector<uint8_t>& body, size_t offset)
{
    V v;
    std::memcpy(&v, body.data() + offset, sizeof v);
    return v;
}

sMediaSrvrCircuit circuit(const char* text)
{
    // Zeroing first and copying one byte less than the field keeps the id terminated; a longer
    // text is cut short.
    sMediaSrvrCircuit c{};
    std::strncpy(c.m_circuitId, text, sizeof c.m_circuitId - 1);
    return c;
}
sSilmMediaServerInfo msInfo(const char* text, int16_t gw)
{
    // The has-circuit flag is set whatever the text is, so a test that wants no circuit starts
    // from a zeroed structure instead. The gateway index is signed.
    sSilmMediaServerInfo ms{};
    ms.m_hasCircuit = 1;
    ms.m_circuit = circuit(text);
    ms.m_gwIndex = gw;
    return ms;
}
cMsgSubDn subDn(const char* text)
{
    cMsgSubDn dn;
    dn.setDn(text);
    return dn;
}
sCommonContextId ctx(uint8_t a, uint8_t b)
{
    // Marks the first and the last of the 16 name bytes, so a check of either end shows where a
    // context landed and whether its name was copied in full. Nothing is stored here: such an id
    // serves as payload, and as a destination only where a send is meant to fail or none takes
    // place.
    sCommonContextId id{};
    id.contextName[0] = a;
    id.contextName[15] = b;
    id.contextType = 55;
    return id;
}
}  // namespace

class SilmMessageTest : public SilmCallTest
{
protected:
    // Sends the message (the controller's context running, a stale source
    // block set before) and takes what reached the engine's own queue.
    template <class T>
    std::vector<uint8_t> sendAndTake(T& message)
    {
        // Runs again for each message a test sends, so putting a context that is already stored
        // must return 0 as well.
        const sCommonContextId dest = storedCall(1);
        message.setDestination(225, dest, My_alias_with_backup);
        // These values must not reach the wire: checkEnvelope expects the engine's own alias and
        // the running model in their place. The constexpr test lets message classes without a
        // source block use this template too, even if they lack the two setters.
        if constexpr (T::kStamped) {
            message.setSrcUceName("stale");
            message.setRequestorModel(5);
        }
        // Opened only now, after the caller has filled the message. A field that populate takes
        // from the running service is therefore 0 unless the test opened a context of its own
        // earlier, as the start monitoring response shows at offset 1160.
        SilmAgentCtrlContext running;
        EXPECT_EQ(SilmMWCIInterface::send(message), SILM_RC_SUCCESS);
        sUceReceived got;
        // EXPECT is used because an ASSERT cannot leave a function that returns a value. If
        // nothing arrives, the body comes back empty and the size check in checkEnvelope reports
        // it.
        EXPECT_TRUE(s_engine->takeOwnMessage(got, 30000));
        EXPECT_EQ(got.platformType, static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL));
        return got.body;
    }

    // The header and source block of a sent message, zero outside the block.
    template <class T>
    void checkEnvelope(const std::vector<uint8_t>& body, const T&, const sSvcInitRequest& init)
    {
        // Has to stop the check on failure, since the reads below go to fixed offsets without
        // looking at the size.
        ASSERT_EQ(body.size(), SILM_MWCI_MSG_SIZE);
        EXPECT_EQ(at<int32_t>(body, 0), 25);
        EXPECT_EQ(std::memcmp(body.data() + 4, &UceCurrCtxname, 20), 0);
        // The destination context takes 20 bytes from offset 24, a 16-byte name and a 4-byte type,
        // which puts its alias at 44. 0xA0 is the first name byte that storedCall writes.
        EXPECT_EQ(at<uint8_t>(body, 24), 0xA0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.data() + 44)), std::string(My_alias_with_backup));
        EXPECT_EQ(at<uint8_t>(body, 60), 0);   // trace flag
        EXPECT_EQ(at<int32_t>(body, 64), 0);   // trace id
        EXPECT_EQ(at<int32_t>(body, 68), 225); // call side: the destination model
        // The start request travels in the header, before the data area that begins at 80. The
        // caller passes the request it expects for the kind and, for a notification, for its type.
        EXPECT_EQ(at<int32_t>(body, 72), init.m_startService);
        EXPECT_EQ(at<int32_t>(body, 76), init.m_startServiceId);
        EXPECT_EQ(at<int32_t>(body, SILM_MWCI_TYPE_AT), T::kType);
        // The source block is laid out as 1088 + 16 alias bytes = 1104, + 20 context bytes = 1124,
        // + 4 model bytes = 1128. Fields of a stamped kind therefore start at 1128, while an
        // unstamped kind uses 1088 onward for its own.
        if constexpr (T::kStamped) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.data() + 1088)), std::string(My_alias_with_backup));
            EXPECT_EQ(std::memcmp(body.data() + 1104, &UceCurrCtxname, 20), 0);
            EXPECT_EQ(at<int32_t>(body, 1124), CSILMAG_model_id);
        }
        // Everything from the data area on must be zero except the four type bytes and the block
        // up to kBlockEnd. This catches leftover memory being sent, and also a field written past
        // the end its class declares.
        for (size_t i = 80; i < body.size(); ++i) {
            if (i >= SILM_MWCI_TYPE_AT && i < SILM_MWCI_TYPE_AT + 4) continue;
            if (i >= SILM_PAYLOAD_AT && i < T::kBlockEnd) continue;
            ASSERT_EQ(body[i], 0) << "byte " << i;
        }
    }

    // Sends, checks the envelope, decodes what was sent with the class and
    // gets the same block back.
    template <class T>
    std::vector<uint8_t> roundTrip(T& message, const sSvcInitRequest& init)
    {
        std::vector<uint8_t> body = sendAndTake(message);
        checkEnvelope(body, message, init);
        // Decoders get the data area, not the whole message, so an index into a class's bytes() is
        // the wire offset minus 80. The field at 1128 on the wire, for example, is byte 1048 of
        // the area. The tests below convert in this way throughout.
        const auto* data = reinterpret_cast<const sUceMWCInfo*>(body.data() + SILM_MWCI_DATA_AT);
        T decoded;
        // mapFrom returns 4 when it has taken the area and 0 when it has refused it.
        EXPECT_EQ(decoded.mapFrom(data, SILM_MWCI_DATA_SIZE), 4) << T::kName;
        // Compares the block as raw bytes, so a field that has no getter check in the test is
        // still covered.
        EXPECT_EQ(std::memcmp(decoded.bytes() + (SILM_PAYLOAD_AT - 80), body.data() + SILM_PAYLOAD_AT,
                              T::kBlockEnd - SILM_PAYLOAD_AT),
                  0);
        // Decodes the same area a second time without naming the class, so the type stored in the
        // area has to lead to a decoder. A positive result means taken, 0 refused, and -1 an area
        // too short to hold a type.
        EXPECT_GE(SilmDecodeReceivedMwci(body.data() + SILM_MWCI_DATA_AT, SILM_MWCI_DATA_SIZE), 1);
        return body;
    }
};

// One case per kind that crosses call contexts: fields set, the block on
// the wire at its offsets, decoded back whole.
TEST_F(SilmMessageTest, EveryKindRoundTripsWithItsLayout)
{
    {
        SCOPED_TRACE("89 start monitoring");
        cSilmStartMonitorReqEv m;
        sSilmSubDnInfo target{};
        target.m_subDn[0].setDn("2002");
        m.populate(true, circuit("cnf7"), 3, SILM_MONITOR_ON_DEMAND, target, ctx(1, 1));
        const auto b = roundTrip(m, SilmAgSvcInitRequest);
        // The expected values here are mostly plain numbers instead of the constants passed in.
        // They pin what crosses the wire, so renumbering a constant fails the test even though
        // both sides of the code would still agree.
        EXPECT_EQ(at<int32_t>(b, 1128), 2);
        EXPECT_EQ(at<uint8_t>(b, 1132), 1);
        EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 1133), "cnf7");
        // The circuit id starts right after its one-byte flag, at the odd offset 1133, and the
        // gateway index follows 17 bytes later. The circuit information response has the same
        // spacing, from 1161 to 1178.
        EXPECT_EQ(at<int16_t>(b, 1150), 3);
        EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 1152), "2002");
    }
    {
        SCOPED_TRACE("90 start monitoring response");
        cSilmStartMonitorRespEv m;
        m.populate(CSILM_SUCCESS, {11, 12}, ctx(2, 2), 4711, msInfo("cnf8", 2), CSILM_STATUS_SECURE, subDn("2002"));
        const auto b = roundTrip(m, NILSvcInitRequest);
        EXPECT_EQ(at<int32_t>(b, 1152), 11);
        EXPECT_EQ(at<int32_t>(b, 1156), 12);
        EXPECT_EQ(at<int32_t>(b, 1160), 0);  // no service ran while populating
        EXPECT_EQ(at<uint8_t>(b, 1164), 2);
        EXPECT_EQ(at<uint32_t>(b, 1188), 4711u);
        EXPECT_EQ(at<int32_t>(b, 1192), 1);
        EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 1196), "2002");
    }
    {
        SCOPED_TRACE("93 handover request");
        cSilmHandoverReqEv m;
        m.populate(SILM_MONITOR_CONTINUOUS, 198, ctx(3, 3), "uce2");
        const auto b = roundTrip(m, SilmAgSvcInitRequest);
        EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 1132), "uce2");
        EXPECT_EQ(at<int32_t>(b, 1168), 198);
        // Decodes through the constructor this time. It throws SilmException on a bad area, where
        // mapFrom would return 0.
        cSilmHandoverReqEv back(reinterpret_cast<const sUceMWCInfo*>(b.data() + 80), SILM_MWCI_DATA_SIZE);
        EXPECT_EQ(back.getOriginatorInfo().m_model, 198);
        EXPECT_STREQ(back.getOriginatorInfo().m_alias, "uce2");
    }
    {
        SCOPED_TRACE("94 handover response");
        cSilmHandoverRespEv m;
        m.setRespCode(CSILM_ERROR_CALL_HOLD);
        EXPECT_EQ(at<int32_t>(roundTrip(m, NILSvcInitRequest), 1128), 9);
    }
    {
        SCOPED_TRACE("95 suspend");
        cSilmSuspendEv m;
        m.populate(SILM_SUSPEND_HANDOVER, {21, 22}, ctx(4, 4));
        const auto b = roundTrip(m, NILSvcInitRequest);
        EXPECT_EQ(at<int32_t>(b, 1128), 7);
        // 22 is the second number of the pair. It sits four bytes after the first, so checking the
        // second also shows that the pair was not swapped.
        EXPECT_EQ(at<int32_t>(b, 1136), 22);
        EXPECT_EQ(at<uint8_t>(b, 1140), 4);
    }
    {
        SCOPED_TRACE("96 resume");
        cSilmResumeEv m;
        m.populate(msInfo("cnf9", 5), {31, 32}, ctx(5, 5), CSILM_STATUS_INSECURE, true, true, ctx(6, 6), subDn("2003"));
        const auto b = roundTrip(m, NILSvcInitRequest);
        EXPECT_EQ(at<uint8_t>(b, 1128), 1);
        EXPECT_EQ(at<uint8_t>(b, 1129), 1);
        // 6 comes from the associated context; the call id passed earlier carries 5. Giving the
        // two contexts different bytes makes an exchange of the two arguments visible.
        EXPECT_EQ(at<uint8_t>(b, 1152), 6);
        EXPECT_EQ(at<int32_t>(b, 1176), 32);
        EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 1181), "cnf9");
        EXPECT_EQ(at<int32_t>(b, 1200), 2);
        EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 1208), "2003");
    }
    {
        SCOPED_TRACE("122 notification, conference information");
        cSilmNotificationEv m;
        sConnectionId conn{};
        std::strcpy(conn.m_id, "conn-1");
        // This form of populate sets the type as well: 3 is read back at 1128 although setType is
        // not called. That type is also why the agent service's start request is expected, whereas
        // the monitoring end below expects none.
        m.populate(99, conn);
        const auto b = roundTrip(m, SilmAgSvcInitRequest);
        EXPECT_EQ(at<int32_t>(b, 1128), 3);
        EXPECT_EQ(at<uint32_t>(b, 1156), 99u);
        EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 1160), "conn-1");
    }
    {
        SCOPED_TRACE("122 notification, monitoring end");
        cSilmNotificationEv m;
        m.setType(SILM_NOTIF_MONITORING_END);
        m.setMonitorType(SILM_MONITOR_WHISPER);
        m.setCallSecStatus(CSILM_STATUS_SECURE);
        m.setImpactLevel(3);
        const auto b = roundTrip(m, NILSvcInitRequest);
        EXPECT_EQ(at<int32_t>(b, 1196), 1);
        EXPECT_EQ(at<int32_t>(b, 1200), 3);
    }
    {
        SCOPED_TRACE("134 error");
        cSilmErrorEv m;
        m.populate(SILM_ERROR_OWN_CIRCUIT_RESTART, {41, 42}, true);
        const auto b = roundTrip(m, NILSvcInitRequest);
        EXPECT_EQ(at<uint8_t>(b, 1128), 1);
        EXPECT_EQ(at<int32_t>(b, 1132), 2);
        EXPECT_EQ(at<int32_t>(b, 1140), 42);
    }
    {
        SCOPED_TRACE("157 circuit information request");
        cSilmInfoReqEv m;
        m.populate(SILM_INFO_CIRCUIT, {51, 52}, true, ctx(7, 7));
        const auto b = roundTrip(m, NILSvcInitRequest);
        EXPECT_EQ(at<uint8_t>(b, 1140), 1);
        EXPECT_EQ(at<uint8_t>(b, 1144), 7);
    }
    {
        SCOPED_TRACE("158 circuit information response");
        cSilmInfoRespEv m;
        m.setSuccess(true);
        m.sethasAgentActive(true);
        m.setagentContextId(ctx(8, 8));
        m.setHasCircuit(true);
        m.setCircuitInfo(circuit("cnf10"));
        // A negative index shows that the 16-bit field keeps its sign through both mappings.
        m.setGwIndex(-2);
        const auto b = roundTrip(m, NILSvcInitRequest);
        EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 1161), "cnf10");
        EXPECT_EQ(at<int16_t>(b, 1178), -2);
    }
    {
        SCOPED_TRACE("91 add parties");
        cSilmApiAddPartiesReq m;
        m.populate(subDn("2002"));
        m.setSupervisorCircuitInfo(msInfo("cnf11", 1));
        m.setConnectionModeB(3);
        const auto b = roundTrip(m, SilmApiABSvcInitRequest);
        EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 1372), "2002");
        EXPECT_EQ(at<int32_t>(b, 1688), 3);
    }
    {
        SCOPED_TRACE("92 add parties response");
        cSilmApiAddPartiesResp m;
        m.setPartnerUceCtx(ctx(9, 9));
        m.setResponseCode(CSILM_MONITOR_NOT_ALLOWED);
        m.setPartnerCallSecure(true);
        m.setPartnerABLowerLevel(2);
        const auto b = roundTrip(m, NILSvcInitRequest);
        // The partner context begins at 1644 and takes 20 bytes, which puts the response code at
        // 1664. The flag byte at 1688 is followed by padding up to the level at 1692, and the
        // block ends at 1696.
        EXPECT_EQ(at<uint8_t>(b, 1644), 9);
        EXPECT_EQ(at<int32_t>(b, 1664), 4);
        EXPECT_EQ(at<int32_t>(b, 1692), 2);
    }
    {
        SCOPED_TRACE("131 and 132 remove parties");
        cSilmApiRemPartiesReq req;
        // Two messages go out in this block. Each call to roundTrip takes its own message off the
        // queue before it returns, so the second does not meet the first.
        req.setDoNotRevert(true);
        EXPECT_EQ(at<uint8_t>(roundTrip(req, NILSvcInitRequest), 1128), 1);
        cSilmApiRemPartiesResp resp;
        resp.setResponseCode(CSILM_UNSTABLE_CALL);
        EXPECT_EQ(at<int32_t>(roundTrip(resp, NILSvcInitRequest), 1128), 3);
    }
    {
        SCOPED_TRACE("93 and 94 partner start");
        cSilmApiPartnerStartReq req;
        req.setSupervisorUceCtx(ctx(10, 10));
        EXPECT_EQ(at<uint8_t>(roundTrip(req, SilmApiABSvcInitRequest), 1644), 10);
        cSilmApiPartnerStartResp resp;
        resp.setResponseCode(CSILM_SUCCESS);
        roundTrip(resp, NILSvcInitRequest);
    }
    {
        SCOPED_TRACE("160 barge-in request");
        cSilmBargeinReqEv m;
        sAliasName alias;
        alias.set("uce2");
        m.populate(BARGEIN_FROM_CSTA, ctx(11, 11), 1, alias);
        m.setTargetDn(subDn("2002"));
        m.setCstaCallId(ctx(12, 12));
        const auto b = roundTrip(m, SccSvcInitRequest);
        // This kind carries no stamped source block. Its own context starts at 1088, where a
        // stamped kind would have the sender's alias, and its alias follows 20 bytes later at
        // 1108.
        EXPECT_EQ(at<uint8_t>(b, 1088), 11);
        EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 1108), "uce2");
        EXPECT_EQ(at<int32_t>(b, 1124), 2);
        EXPECT_EQ(at<int32_t>(b, 1128), 1);
        EXPECT_EQ(at<uint8_t>(b, 1212), 12);
    }
    {
        SCOPED_TRACE("164 release LEAs");
        // Opened before the message is built, unlike the cases above, so that a service is running
        // from construction on. The message has to name that service at 1092.
        SilmAgentCtrlContext running;
        cMwcInfoCaleaReleaseLeas m;
        // roundTrip does not fit here because it expects mapFrom to return 4 and to give the same
        // block back, while this kind takes nothing from a received area. The send and the
        // envelope check are therefore called directly.
        const auto b = sendAndTake(m);
        checkEnvelope(b, m, NILSvcInitRequest);
        EXPECT_EQ(at<int32_t>(b, 1088), 4);
        EXPECT_EQ(at<int32_t>(b, 1092), CSILMAG_model_id);
        for (size_t i = 1096; i < 1120; ++i) EXPECT_EQ(b[i], 0) << i;  // side and target positions
        // A received one is never decoded: whatever it holds, nothing is
        // taken and the mapping is traced as a success.
        cSilmTraceFile trace("silm_release_leas_test");
        std::vector<uint8_t> area(b.begin() + SILM_MWCI_DATA_AT, b.begin() + SILM_MWCI_DATA_AT + SILM_MWCI_DATA_SIZE);
        // Fills bytes 1088 to 1139 with a value that is not zero. The zeros found in the decoded
        // object below can then only mean that nothing was copied.
        std::memset(area.data() + 1088 - SILM_MWCI_DATA_AT, 0x5a, 52);
        const cMwcInfoCaleaReleaseLeas received(reinterpret_cast<const sUceMWCInfo*>(area.data()), area.size());
        for (size_t i = 1088; i < 1140; ++i) EXPECT_EQ(received.bytes()[i - SILM_MWCI_DATA_AT], 0) << i;
        EXPECT_NE(trace.since().find("cMwcInfoCaleaReleaseLeas::Mapped Data OK."), std::string::npos) << trace.since();
    }
}

TEST_F(SilmMessageTest, BuildersFillWhatTheySay)
{
    const sCommonContextId dest = storedCall(2);
    sSilmSendRecvInfo to{};
    to.m_model = 225;
    to.m_context = dest;
    // The engine's own alias brings each built message back to the queue this test reads.
    to.setAlias(My_alias_with_backup);
    SilmAgentCtrlContext running;
    sUceReceived got;

    ASSERT_EQ(SilmMWCIInterface::buildAndSendWhisperReq(to), SILM_RC_SUCCESS);
    ASSERT_TRUE(s_engine->takeOwnMessage(got, 30000));
    EXPECT_EQ(at<int32_t>(got.body, 1128), SILM_MONITOR_WHISPER);
    // Apart from its type, a whisper request leaves the circuit, number and remaining fields
    // empty. The range starts right behind the monitor type, at 1128 + 4 = 1132.
    for (size_t i = 1132; i < 1184; ++i) ASSERT_EQ(got.body[i], 0) << i;
    EXPECT_EQ(at<int32_t>(got.body, 76), CSILMAG_model_id);  // starts the agent service

    ASSERT_EQ(SilmMWCIInterface::buildAndSendMonitorResp(CSILM_UNSTABLE_CALL, to), SILM_RC_SUCCESS);
    ASSERT_TRUE(s_engine->takeOwnMessage(got, 30000));
    EXPECT_EQ(at<int32_t>(got.body, 1128), CSILM_UNSTABLE_CALL);
    EXPECT_EQ(at<int32_t>(got.body, 1160), CSILMAG_model_id);  // the running service
    EXPECT_EQ(at<uint8_t>(got.body, 1132), 0);                 // no circuit
    // The circuit id and the gateway index must be zero too, not just the flag, so no old circuit
    // travels with a response that says it has none.
    for (size_t i = 1133; i < 1152; ++i) ASSERT_EQ(got.body[i], 0) << i;

    ASSERT_EQ(SilmMWCIInterface::buildAndSendCirquitInfoResp(true, msInfo("cnf3", 4), to), SILM_RC_SUCCESS);
    ASSERT_TRUE(s_engine->takeOwnMessage(got, 30000));
    cSilmInfoRespEv resp(reinterpret_cast<const sUceMWCInfo*>(got.body.data() + 80), SILM_MWCI_DATA_SIZE);
    sSilmMediaServerInfo ms{};
    // Returns true and fills ms only when the response holds a circuit. The empty response below
    // returns false and has to leave the caller's structure as it was, which the index 9 set
    // beforehand makes visible.
    ASSERT_TRUE(resp.getMediaServerCircuitInfo(ms));
    EXPECT_EQ(ms.m_gwIndex, 4);
    cSilmInfoRespEv empty;
    sSilmMediaServerInfo untouched = msInfo("keep", 9);
    EXPECT_FALSE(empty.getMediaServerCircuitInfo(untouched));
    EXPECT_EQ(untouched.m_gwIndex, 9);
}

// The start-monitoring request given only the agent's call goes to the engine
// that the stored call names; a call that is not stored gets nothing.
TEST_F(SilmMessageTest, BeginConferenceRequestFindsTheEngineOfTheAgentsCall)
{
    sCommonContextId agentCall{};
    agentCall.contextName[0] = 0xB7;
    // The type has to be UCE_CTX_TYPE here, not the 55 of the other tests, because the builder
    // looks the agent's call up under that type to learn which engine holds it.
    agentCall.contextType = UCE_CTX_TYPE;
    sSilmSubDnInfo target{};
    target.m_subDn[0].setDn("2002");
    SilmAgentCtrlContext running;
    // The call is not in the store yet, so there is no engine name to send to. The same arguments
    // succeed further down, once the record exists.
    EXPECT_EQ(SilmMWCIInterface::buildAndSendBeginConfReq(SILM_MONITOR_CONTINUOUS, CSILMAG_model_id, agentCall, target),
              SILM_RC_FAILURE);
    sUceReceived got;
    EXPECT_FALSE(s_engine->takeOwnSent(got));

    std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
    // The builder takes the engine's alias from offset 3992 of the stored record. The rest of the
    // record is zero, so the name cannot come from anywhere else. Copying at most 15 characters
    // leaves the 16th byte as the terminator.
    std::memcpy(record.data() + 3992, My_alias_with_backup, ::strnlen(My_alias_with_backup, 15));
    ASSERT_EQ(VytCtxPutContextNoReplication(agentCall.contextName, 16, UCE_CTX_TYPE, static_cast<int>(record.size()),
                                            record.data()),
              0);
    ASSERT_EQ(SilmMWCIInterface::buildAndSendBeginConfReq(SILM_MONITOR_CONTINUOUS, CSILMAG_model_id, agentCall, target),
              SILM_RC_SUCCESS);
    ASSERT_TRUE(s_engine->takeOwnMessage(got, 30000));
    EXPECT_EQ(at<int32_t>(got.body, SILM_MWCI_TYPE_AT), UCE_MWCI_SILM_BEGIN_CONF_REQ);
    EXPECT_EQ(std::memcmp(got.body.data() + 24, agentCall.contextName, 16), 0);  // destination context
    EXPECT_EQ(at<int32_t>(got.body, 68), CSILMAG_model_id);
    EXPECT_EQ(at<int32_t>(got.body, 76), CSILMAG_model_id);  // starts the agent service
    EXPECT_EQ(at<int32_t>(got.body, 1128), SILM_MONITOR_CONTINUOUS);
    EXPECT_STREQ(reinterpret_cast<const char*>(got.body.data() + 1152), "2002");
    // The first half of this test relies on the call being absent. A record left behind could make
    // a repeated run succeed where a failure is expected.
    EXPECT_EQ(VytCtxDeleteContext(agentCall.contextName, 16, UCE_CTX_TYPE), 0);
}

// A message for a call that does not exist is refused before it is mapped:
// nothing sent, its source block not stamped and no mapping traced.
TEST_F(SilmMessageTest, NothingGoesToAContextThatDoesNotExist)
{
    cSilmTraceFile trace("silm_no_context_test");
    SilmAgentCtrlContext running;
    sCommonContextId none{};
    // One destination has a name that was not put in the store, the other is left empty. Names
    // made by storedCall begin with 0xA0, so 0x77 cannot match one of them.
    for (const sCommonContextId& dest : {ctx(0x77, 0x77), none}) {
        cSilmStartMonitorReqEv m;
        sSilmSubDnInfo target{};
        target.m_subDn[0].setDn("2002");
        m.setTargetDn(target);
        m.setSrcUceName("stale");
        m.setRequestorModel(5);
        m.setDestination(225, dest, My_alias_with_backup);
        EXPECT_EQ(SilmMWCIInterface::send(m), SILM_RC_FAILURE);
        // The values set above are still in place, which shows that the destination is looked up
        // before the source block is overwritten. A caller keeps its message unchanged after this
        // failure.
        EXPECT_STREQ(m.getSrcUceName(), "stale");
        EXPECT_EQ(m.getRequestorModel(), 5);
    }
    const std::string written = trace.since();
    EXPECT_NE(written.find("Failed to get the uceRwContext ptr of the target uce context"), std::string::npos) << written;
    // Mapping a start request out writes its target number to the trace, so the missing text shows
    // that the mapping did not run. A target number was set above to give it something to write.
    EXPECT_EQ(written.find("Dn in ="), std::string::npos) << written;
    sUceReceived got;
    EXPECT_FALSE(s_engine->takeOwnSent(got));
}

// Decoders take an area only when all of it is sound; otherwise nothing.
TEST_F(SilmMessageTest, MalformedAreasAreRefusedWhole)
{
    cSilmStartMonitorReqEv good;
    sSilmSubDnInfo target{};
    target.m_subDn[0].setDn("2002");
    good.populate(false, circuit(""), 0, SILM_MONITOR_CONTINUOUS, target, ctx(1, 1));
    // The area is made by calling mapTo directly, without a send, so the source alias is given by
    // hand.
    good.setSrcUceName("uce2");
    std::vector<uint8_t> area(SILM_MWCI_DATA_SIZE);
    {
        SilmAgentCtrlContext running;
        ASSERT_EQ(good.mapTo(reinterpret_cast<sUceMWCInfo*>(area.data())), 4);
    }
    // The type is at 124 on the wire, which is byte 44 of the area. It is written here by hand so
    // that the sound row passes the decoder's check of the kind.
    std::memcpy(area.data() + 44, &cSilmStartMonitorReqEv::kType, 4);
    // Takes wire offsets and subtracts 80 itself, so the rows below use the same numbers as the
    // layout checks; 1128 becomes byte 1048. An offset below 80 would wrap around.
    auto put32 = [](std::vector<uint8_t>& a, size_t msgOffset, int32_t v) { std::memcpy(a.data() + msgOffset - 80, &v, 4); };
    // Each row spoils one thing in an area that is otherwise sound, so a refusal has a single
    // cause. The first row proves that the starting area is accepted. Monitor types 0 and 5 lie
    // just outside the accepted range, and filling all 16 bytes of the number or the alias removes
    // the terminator.
    const struct
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
        // The length the decoder is told; the buffer itself keeps its full length. 1183 - 80 =
        // 1103 leaves out the byte at 1183, which still belongs to the block, so a block that is
        // cut by its last byte is refused as well.
        size_t size;
    } cases[] = {
        {"sound", [](std::vector<uint8_t>&) {}, SILM_MWCI_DATA_SIZE},
        {"another kind", [&](std::vector<uint8_t>& a) { put32(a, 124, UCE_MWCI_SILM_SUSPEND); }, SILM_MWCI_DATA_SIZE},
        {"cut before the block ends", [](std::vector<uint8_t>&) {}, 1183 - 80},
        {"monitor type 0", [&](std::vector<uint8_t>& a) { put32(a, 1128, 0); }, SILM_MWCI_DATA_SIZE},
        {"monitor type 5", [&](std::vector<uint8_t>& a) { put32(a, 1128, 5); }, SILM_MWCI_DATA_SIZE},
        {"has-circuit 2", [](std::vector<uint8_t>& a) { a[1132 - 80] = 2; }, SILM_MWCI_DATA_SIZE},
        {"number not terminated", [](std::vector<uint8_t>& a) { std::memset(a.data() + 1152 - 80, '9', 16); }, SILM_MWCI_DATA_SIZE},
        {"alias not terminated", [](std::vector<uint8_t>& a) { std::memset(a.data() + 1088 - 80, 'u', 16); }, SILM_MWCI_DATA_SIZE},
        {"requestor model 600", [&](std::vector<uint8_t>& a) { put32(a, 1124, 600); }, SILM_MWCI_DATA_SIZE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Works on a copy, so the damage done by one row does not reach the next.
        std::vector<uint8_t> spoilt = area;
        c.spoil(spoilt);
        cSilmStartMonitorReqEv taker;
        const bool sound = std::string(c.what) == "sound";
        EXPECT_EQ(taker.mapFrom(reinterpret_cast<const sUceMWCInfo*>(spoilt.data()), c.size), sound ? 4 : 0);
        if (!sound) {
            // The object was fresh, so a monitor type of 0 shows that the fields read before the
            // bad one was met were not kept.
            EXPECT_EQ(taker.getMonitorType(), 0);  // nothing taken
            try {
                // The constructor cannot return a result, so it reports the same refusal by
                // throwing, with the class name in the text. The line after it is reached only if
                // nothing was thrown.
                cSilmStartMonitorReqEv thrown(reinterpret_cast<const sUceMWCInfo*>(spoilt.data()), c.size);
                ADD_FAILURE() << "taken";
            } catch (const SilmException& e) {
                EXPECT_EQ(e.message(), "cSilmStartMonitorReqEv::Data Mapping FAILED");
            }
        }
    }
    // The response code of a notification's kinds and a connection id without end.
    cSilmNotificationEv notif;
    notif.setType(SILM_NOTIF_SECURITY_STATUS);
    // Neither the setter nor mapTo objects to 7; the range is checked when the area is decoded,
    // which gives the 0 below.
    notif.setCallSecStatus(7);
    std::vector<uint8_t> n(SILM_MWCI_DATA_SIZE);
    notif.mapTo(reinterpret_cast<sUceMWCInfo*>(n.data()));
    put32(n, 124, UCE_MWCI_SILM_NOTIFICATION);
    EXPECT_EQ(SilmDecodeReceivedMwci(n.data(), n.size()), 0);
    // Changing the status alone to 2 makes the area acceptable, which proves that the 7 was the
    // only reason for the refusal before.
    put32(n, 1196, 2);
    EXPECT_EQ(SilmDecodeReceivedMwci(n.data(), n.size()), 1);
    // Fills 33 bytes, from 1160 to 1192, and so removes the terminator of the connection id. The
    // status at 1196 is not touched and stays valid, so the id alone causes the refusal.
    std::memset(n.data() + 1160 - 80, 'c', 33);
    EXPECT_EQ(SilmDecodeReceivedMwci(n.data(), n.size()), 0);
    // The type occupies bytes 44 to 47 of the area, so 40 bytes end before it. That gives -1,
    // apart from the 0 for a known kind with bad content.
    EXPECT_EQ(SilmDecodeReceivedMwci(n.data(), 40), -1);  // too short to hold a kind
}

// A supervisor takes a suspend with every cause the agent side sends: the
// hold and the transfer of the agent's call (2, 3) as well as its end, a
// restart of the circuit or a hand-over; nothing beyond them.
TEST_F(SilmMessageTest, ASuspendIsTakenWithEveryCauseTheAgentSends)
{
    // The hand-over cause is 7 on the wire, so 8 is the first number past it and -1 the first
    // below zero. Adding a cause means widening the decoder's range and moving the 8 here.
    const struct
    {
        int32_t cause;
        bool taken;
    } cases[] = {{SILM_SUSPEND_NONE, true},      {SILM_SUSPEND_CALL, true},      {SILM_SUSPEND_HOLD, true},
                 {SILM_SUSPEND_TRANSFER, true},  {SILM_SUSPEND_RESTART_4, true}, {SILM_SUSPEND_RESTART_2, true},
                 {SILM_SUSPEND_HANDOVER, true},  {8, false},                     {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        cSilmSuspendEv sent;
        sent.populate(c.cause, {21, 22}, ctx(4, 4));
        sent.setSrcUceName("uce2");
        std::vector<uint8_t> area(SILM_MWCI_DATA_SIZE);
        {
            SilmAgentCtrlContext running;
            ASSERT_EQ(sent.mapTo(reinterpret_cast<sUceMWCInfo*>(area.data())), 4);
        }
        std::memcpy(area.data() + 44, &cSilmSuspendEv::kType, 4);
        cSilmSuspendEv taken;
        EXPECT_EQ(taken.mapFrom(reinterpret_cast<const sUceMWCInfo*>(area.data()), area.size()), c.taken ? 4 : 0);
        // A refused message leaves the cause at 0 instead of passing the unknown number on.
        EXPECT_EQ(taken.getSuspendCause(), c.taken ? c.cause : 0);
    }
}

// An API message's area is taken as it stands, whatever its fields hold;
// only an unusable answer address or a cut area is refused.
TEST_F(SilmMessageTest, ApiAreasAreTakenAsTheyStand)
{
    cSilmApiAddPartiesResp sent;
    // Not a known response code. It has to come through unchanged, where a monitoring message with
    // a number outside its range would be refused.
    sent.setResponseCode(12345);
    sent.setPartnerCallSecure(true);
    std::vector<uint8_t> area(SILM_MWCI_DATA_SIZE);
    {
        SilmApiCSvcContext running(true);
        sent.mapTo(reinterpret_cast<sUceMWCInfo*>(area.data()));
        running.invalidate();
    }
    std::memcpy(area.data() + 124 - 80, &cSilmApiAddPartiesResp::kType, 4);
    area[1688 - 80] = 7;                                      // a flag byte that is not 0 or 1
    // The numbers fill 1340 to 1371 and the display bytes 1372 to 1643, so the two fills meet
    // without overlapping and stop just before the partner context at 1644.
    std::memset(area.data() + 1340 - 80, '5', 32);            // numbers without end
    std::memset(area.data() + 1372 - 80, 0xab, 272);          // any display bytes
    cSilmApiAddPartiesResp taken;
    ASSERT_EQ(taken.mapFrom(reinterpret_cast<const sUceMWCInfo*>(area.data()), area.size()), 4);
    EXPECT_EQ(taken.getResponseCode(), 12345);
    // 1088 + 608 = 1696 is the end of the block, so this compares all of it, including the flag
    // byte 7, which must not be turned into 1.
    EXPECT_EQ(std::memcmp(taken.bytes() + 1088 - 80, area.data() + 1088 - 80, 608), 0);
    cSilmApiAddPartiesResp cut;
    // The length 1695 - 80 = 1615 leaves out only the last byte of the block, and that is enough
    // for a refusal.
    EXPECT_EQ(cut.mapFrom(reinterpret_cast<const sUceMWCInfo*>(area.data()), 1695 - 80), 0);
    std::memset(area.data() + 1088 - 80, 'u', 16);            // the answer address has no end
    cSilmApiAddPartiesResp unaddressed;
    EXPECT_EQ(unaddressed.mapFrom(reinterpret_cast<const sUceMWCInfo*>(area.data()), area.size()), 0);
}

// Only engines of this node and of its partner, and the signalling managers
// of the call's legs, named exactly, may send.
TEST_F(SilmMessageTest, SendersThatAreNoEngineAreRefused)
{
    cUceMultiWayCallInfo msg;
    UceCallEvent* ev = new UceCallEvent(EvUCEMWCInfoA, 1);
    // SilmGetMWCInfoData takes the sender's alias and the message length from these globals, not
    // from the event. They are pointed at a local message here and have to be put back before it
    // goes out of scope.
    cUceBaseMsg* saved = UceCurrentMsg;
    const uint32_t savedLen = UceCurrentMsglen;
    UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&msg);
    UceCurrentMsglen = SILM_MWCI_MSG_SIZE;
    // "uce12" and "uce2x" begin with names that are accepted, so comparing only the start of the
    // alias would let them in. An empty alias is refused too.
    const struct
    {
        const char* alias;
        bool accepted;
    } cases[] = {{"uce1", true}, {"uce2", true}, {"ucebk2", true}, {"uce12", false}, {"uce2x", false},
                 {"uagate11", false}, {"ctigate_G1", false}, {"", false}};
    for (const auto& c : cases) {
        msg.m_sourceAliasName.set(c.alias);
        // Starts at a value that is neither result, so the check below shows that the size is
        // written in both cases: the area's length when accepted, 0 when refused.
        size_t size = 1;
        EXPECT_EQ(SilmGetMWCInfoData(ev, size) != nullptr, c.accepted) << c.alias;
        EXPECT_EQ(size, c.accepted ? SILM_MWCI_DATA_SIZE : 0u) << c.alias;
    }
    // The signalling manager of one of the call's legs (a phone's toggle
    // key), named exactly, may send too; another manager may not.
    m_own.setLegSignalingManagerAlias(0, "uagate_G1");
    const struct
    {
        const char* alias;
        bool accepted;
    } managers[] = {{"uagate_G1", true}, {"uagate_G2", false}, {"uagate_G", false}, {"uagate_G12", false},
                    {"ctigate_G1", false}, {"", false}};
    for (const auto& c : managers) {
        msg.m_sourceAliasName.set(c.alias);
        size_t size = 1;
        EXPECT_EQ(SilmGetMWCInfoData(ev, size) != nullptr, c.accepted) << c.alias;
    }
    // Clears the leg again, so the checks that follow rest on the engine's alias alone.
    m_own.setLegSignalingManagerAlias(0, "");
    // A short platform message gives a short area: the decoders see its size.
    msg.m_sourceAliasName.set("uce2");
    // 1000 received bytes less the 80 before the data area leave 920, the size expected below.
    UceCurrentMsglen = 1000;
    size_t size = 0;
    ASSERT_NE(SilmGetMWCInfoData(ev, size), nullptr);
    EXPECT_EQ(size, 920u);
    // The record is read where it is aligned, whatever the event's data area
    // is, and holds the received bytes only.
    int32_t kind = UCE_MWCI_SILM_BEGIN_CONF_REQ;
    ev->write_data(offsetof(sUceMWCInfo, m_multiWayCallInfoType), &kind, sizeof kind);
    const uint8_t beyond = 0x5A;
    // Byte 930 lies past the 920 received ones. It is put into the event so that the check below
    // can tell a copy that stops at the received size from one that goes on.
    ev->write_data(930, &beyond, 1);
    const sUceMWCInfo* data = SilmGetMWCInfoData(ev, size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % alignof(sUceMWCInfo), 0u);
    EXPECT_EQ(data->m_multiWayCallInfoType, UCE_MWCI_SILM_BEGIN_CONF_REQ);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(data)[930], 0) << "nothing beyond the received size";
    // Restored while the local message still exists; otherwise later code that reads the current
    // message would follow a dangling pointer.
    UceCurrentMsg = saved;
    UceCurrentMsglen = savedLen;
    delete ev;
}

// A message rebuilt from what was received and sent on (the agent service
// forwards requests and notifications from one leg's context to the other's)
// carries the start request its kind and type ask for: a conference
// notification starts the agent service in the receiving call.
TEST_F(SilmMessageTest, ARebuiltMessageSentOnAsksForTheServiceItsTypeStarts)
{
    // Pairs each notification type with the start request expected after forwarding. Only
    // conference information asks for the agent service.
    const struct
    {
        int32_t type;
        sSvcInitRequest init;
    } cases[] = {{SILM_NOTIF_CONFERENCE_INFO, SilmAgSvcInitRequest},
                 {SILM_NOTIF_MONITORING_END, NILSvcInitRequest},
                 {SILM_NOTIF_SECURITY_STATUS, NILSvcInitRequest},
                 {SILM_NOTIF_AGENT_MONITORING_STATUS, NILSvcInitRequest}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        cSilmNotificationEv first;
        first.setType(c.type);
        const std::vector<uint8_t> received = sendAndTake(first);
        // The rebuilt object sees the data area only. The start request at 72 and 76 lies before
        // it and cannot be copied, so it has to be worked out again from the type. A decoder that
        // skipped this step would forward conference information without starting the service.
        cSilmNotificationEv rebuilt(reinterpret_cast<const sUceMWCInfo*>(received.data() + SILM_MWCI_DATA_AT),
                                    SILM_MWCI_DATA_SIZE);
        const std::vector<uint8_t> forwarded = sendAndTake(rebuilt);
        EXPECT_EQ(at<int32_t>(forwarded, 1128), c.type);
        EXPECT_EQ(at<int32_t>(forwarded, 72), c.init.m_startService);
        EXPECT_EQ(at<int32_t>(forwarded, 76), c.init.m_startServiceId);
    }
    cSilmStartMonitorReqEv request;
    request.setMonitorType(SILM_MONITOR_BARGE_IN);
    const std::vector<uint8_t> received = sendAndTake(request);
    cSilmStartMonitorReqEv again(reinterpret_cast<const sUceMWCInfo*>(received.data() + SILM_MWCI_DATA_AT),
                                 SILM_MWCI_DATA_SIZE);
    const std::vector<uint8_t> forwarded = sendAndTake(again);
    EXPECT_EQ(at<int32_t>(forwarded, 72), SilmAgSvcInitRequest.m_startService);
    EXPECT_EQ(at<int32_t>(forwarded, 76), SilmAgSvcInitRequest.m_startServiceId);
}

TEST_F(SilmMessageTest, LocalRaiseKeepsTheSourceAndMarksTheService)
{
    // Destination 0 goes to owner 1 and destination 1 to owner 2. The flag picks the event in
    // opposite ways: destination 0 with true and destination 1 with false give 25, the other two
    // give 26. Destination 223 is its own owner and gets 25.
    const struct
    {
        uceModelID_t dest;
        bool flag;
        int32_t owner;
        int32_t event;
    } cases[] = {{0, true, 1, 25}, {0, false, 1, 26}, {1, true, 2, 26}, {1, false, 2, 25}, {223, false, 223, 25}};
    SilmAgentBSvcContext running(true);
    for (const auto& c : cases) {
        cSilmSuspendEv m;
        m.setSrcUceName("given");
        m.setDestination(c.dest);
        ASSERT_EQ(SilmMWCIInterface::raise(m, d(), c.flag), SILM_RC_SUCCESS);
        // Finding exactly one event in each pass depends on raised() handing over only what came
        // since its last call.
        const auto seen = raised();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].owner, c.owner);
        EXPECT_EQ(seen[0].id, c.event);
        // Byte 1008 is wire offset 1088, the source alias. A raise leaves it as the caller set it,
        // whereas a send replaces it.
        EXPECT_STREQ(reinterpret_cast<const char*>(seen[0].data.data() + 1008), "given");  // not stamped
        uint64_t processed = 0;
        // The 64-bit mask at byte 32 of the event data must hold just the bit of the service that
        // is running here, and no other.
        std::memcpy(&processed, seen[0].data.data() + 32, 8);
        EXPECT_EQ(processed, SilmProcessedServiceBit(CSILMB_model_id));
    }
    // An event the distributor refuses still counts as raised: the
    // waiting models' timers cover it.
    cSilmSuspendEv refused;
    refused.setDestination(0);
    EXPECT_EQ(SilmMWCIInterface::raise(refused, nullptr, true), SILM_RC_SUCCESS);
    EXPECT_EQ(SilmMWCIInterface::buildAndSendMWCInfoSpe(1, 0, 0, nullptr), SILM_RC_SUCCESS);
    EXPECT_TRUE(raised().empty());
    // The security-status payload: secure only for status 1.
    for (int32_t status : {0, 1, 2}) {
        // The second argument appears at 1088 and the status, reduced to a flag, at 1092. Status 2
        // has to give 0, so passing on any status other than 0 as secure would fail here.
        ASSERT_EQ(SilmMWCIInterface::buildAndSendMWCInfoSpe(status, 2, 1, d()), SILM_RC_SUCCESS);
        const auto seen = raised();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].data[1092 - 80], status == 1 ? 1 : 0);
        EXPECT_EQ(seen[0].data[1088 - 80], 2);
    }
    running.invalidate();
}

// The start-monitoring request traces its target number as it maps it out,
// the response its code (and, taken in, its circuit flag and conference id),
// the resume what it took in.
TEST_F(SilmMessageTest, MappingTheMonitoringMessagesIsTraced)
{
    cSilmTraceFile trace("silm_mapping_test");
    cSilmStartMonitorReqEv req;
    sSilmSubDnInfo target{};
    target.m_subDn[0].setDn("2002");
    req.setTargetDn(target);
    sendAndTake(req);
    EXPECT_NE(trace.since().find("cSilmStartMonitorReqEv:: Dn in = 2002, dn out = 2002"), std::string::npos)
        << trace.since();

    cSilmStartMonitorRespEv resp;
    resp.setRespCode(5);
    resp.setMediaServerInfo(msInfo("cnf1", 2));
    resp.setssalConfId(4711);
    std::vector<uint8_t> body = sendAndTake(resp);
    EXPECT_NE(trace.since().find("cSilmStartMonitorRespEv::mapTo() - ResponseCode=5"), std::string::npos);
    // Building the object from the received area is what writes the mapFrom line; the send before
    // it wrote only the mapTo line.
    cSilmStartMonitorRespEv taken(reinterpret_cast<const sUceMWCInfo*>(body.data() + SILM_MWCI_DATA_AT),
                                  SILM_MWCI_DATA_SIZE);
    EXPECT_NE(trace.since().find("cSilmStartMonitorRespEv::mapFrom() - ResponseCode=5,MSCircuit=1, SsalConfId(4711)"),
              std::string::npos)
        << trace.since();

    cSilmResumeEv resume;
    resume.setEpId(7);
    resume.setContactId(9);
    resume.setIsNewCall(true);
    body = sendAndTake(resume);
    cSilmResumeEv resumed(reinterpret_cast<const sUceMWCInfo*>(body.data() + SILM_MWCI_DATA_AT), SILM_MWCI_DATA_SIZE);
    // The expected text stops at the equals sign, so the printed form of the call id is left open.
    EXPECT_NE(trace.since().find("cSilmResumeEv::mapFrom() - EpId=7, ContactId=9, IsNewCall=1, CSTA_CallID="),
              std::string::npos)
        << trace.since();
}

// The shorter populate forms of the response, resume and notification:
// what they leave alone is left alone, what they address is addressed.
TEST_F(SilmMessageTest, ShortAndAddressedPopulateForms)
{
    // Reads straight from the message's own bytes, with no send in between, so what is seen here
    // is the work of populate alone.
    auto field = [](const auto& m, size_t offset) {
        int32_t v = 0;
        std::memcpy(&v, m.bytes() + offset - SILM_MWCI_DATA_AT, sizeof v);
        return v;
    };
    auto allZero = [](const auto& m, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (m.bytes()[i - SILM_MWCI_DATA_AT] != 0) return false;
        return true;
    };
    sSilmSendRecvInfo to{};
    to.m_model = CSILM_OD_model_id;
    to.m_context = ctx(8, 8);
    to.setAlias("uce7");
    // Open while the populate calls run, so the response records this service at 1160. In the
    // round trip above the same field is 0.
    SilmAgentCtrlContext running;
    {
        SCOPED_TRACE("90 without the store conference id");
        cSilmStartMonitorRespEv m;
        // This form has no parameter for the conference id. The 77 set beforehand must survive,
        // which a populate that cleared the message first would break.
        m.setssalConfId(77);
        m.populate(CSILM_SUCCESS, {11, 12}, ctx(2, 2), msInfo("cnf8", 2), CSILM_STATUS_SECURE, subDn("2002"));
        EXPECT_EQ(field(m, 1152), 11);
        EXPECT_EQ(field(m, 1156), 12);
        EXPECT_EQ(field(m, 1160), CSILMAG_model_id);
        EXPECT_EQ(m.getHasCircuit(), true);
        EXPECT_STREQ(m.getCircuitInfo().m_circuitId, "cnf8");
        EXPECT_EQ(m.getGwIndex(), 2);
        EXPECT_EQ(m.getCstaCallId().contextName[15], 2);
        EXPECT_EQ(m.getssalConfId(), 77u);
        EXPECT_EQ(m.getcallSecStatus(), CSILM_STATUS_SECURE);
        EXPECT_EQ(m.getAgentPrimeDn().getDn(), "2002");
        EXPECT_EQ(m.getDestination().m_model, 0);
    }
    {
        SCOPED_TRACE("96 without hand-over, then addressed");
        cSilmResumeEv m;
        m.populate(msInfo("cnf9", 5), {31, 32}, ctx(5, 5), CSILM_STATUS_INSECURE, true, subDn("2003"));
        EXPECT_TRUE(m.getIsNewCall());
        EXPECT_FALSE(m.getIsHandover());
        // These 20 bytes are the associated context, which has a meaning only for a hand-over and
        // stays empty in this form.
        EXPECT_TRUE(allZero(m, 1152, 1172));
        EXPECT_EQ(m.getEpId(), 31);
        EXPECT_EQ(m.getContactId(), 32);
        EXPECT_EQ(m.getMediaServerInfo().m_gwIndex, 5);
        EXPECT_EQ(m.getcallSecStatus(), CSILM_STATUS_INSECURE);
        EXPECT_EQ(m.getAgentPrimeDn().getDn(), "2003");
        EXPECT_EQ(m.getDestination().m_model, 0);

        cSilmResumeEv addressed;
        addressed.populate(msInfo("cnf9", 5), {31, 32}, ctx(5, 5), CSILM_STATUS_INSECURE, true, subDn("2003"), to);
        // The destination is kept outside the data area, so the addressed form must produce the
        // same bytes as the plain one and differ only in getDestination.
        EXPECT_EQ(std::memcmp(addressed.bytes(), m.bytes(), SILM_MWCI_DATA_SIZE), 0);
        EXPECT_TRUE(addressed.getDestination().equals(to));

        cSilmResumeEv handover;
        handover.populate(msInfo("cnf9", 5), {31, 32}, ctx(5, 5), CSILM_STATUS_INSECURE, false, true, ctx(6, 6),
                          subDn("2003"), to);
        EXPECT_TRUE(handover.getIsHandover());
        EXPECT_EQ(handover.getAssociatedCtxId().contextName[15], 6);
        EXPECT_TRUE(handover.getDestination().equals(to));
    }
    {
        SCOPED_TRACE("122 security status and agent monitoring status");
        cSilmNotificationEv security;
        // The type of the single argument selects the form of populate and with it the
        // notification's type. The argument comes from another set of constants than the status,
        // so it is translated on the way in.
        security.populate(UCE_SILM_SECURITY_INSECURE);
        EXPECT_EQ(security.getType(), SILM_NOTIF_SECURITY_STATUS);
        EXPECT_EQ(security.getCallSecStatus(), CSILM_STATUS_INSECURE);
        EXPECT_EQ(security.getSvcInitRequest().m_startService, NILSvcInitRequest.m_startService);

        cSilmNotificationEv status;
        status.populate(SILM_AGENT_MONITORED);
        EXPECT_EQ(status.getType(), SILM_NOTIF_AGENT_MONITORING_STATUS);
        EXPECT_EQ(status.getAgentMonitoringStatus(), SILM_AGENT_MONITORED);
        EXPECT_EQ(field(status, 1132), 0);
    }
}

TEST_F(SilmMessageTest, PayloadForms)
{
    // A tone request is answered at its requesting model only.
    cMwcInfoTonesRequest tones;
    tones.populate(CSILMB_model_id, 0, true, 15);
    sSilmSendRecvInfo toneSource = tones.getSource();
    EXPECT_EQ(toneSource.m_model, CSILMB_model_id);
    // With the model cleared the address counts as empty, which shows that no context or alias was
    // filled in along with it.
    toneSource.m_model = 0;
    EXPECT_TRUE(toneSource.isNull());

    cMwcInfoToggleKey toggle;
    sMwciToggleKey key{};
    key.m_serviceId = 226;
    toggle.populate(5, false, key);
    EXPECT_EQ(toggle.getStatus(), 5);
    EXPECT_FALSE(toggle.getResult());
    // Setting the key data therefore replaces the status 5 written by populate. A caller that
    // needs both has to set the key first or put the status into it.
    toggle.setMwciToggleKey(key);  // the key data holds status and result
    EXPECT_EQ(toggle.getStatus(), 0);

    cMwcInfoCallTransferDenied denied;
    for (size_t i = 1088; i < 1652; ++i) ASSERT_EQ(denied.bytes()[i - 80], 0);

    SilmAgentASvcContext running(true);
    cMwcInfoAdhocConfUpdateSecStatus adhoc;
    adhoc.populate(true);
    // The update is given only the flag; the model at 1188 comes from the service that is running
    // when populate is called.
    int32_t model = 0;
    std::memcpy(&model, adhoc.bytes() + 1188 - 80, 4);
    EXPECT_EQ(model, CSILMA_model_id);
    EXPECT_EQ(adhoc.bytes()[1205 - 80], 1);
    running.invalidate();
}

// Two addresses are the same when model, context and alias name agree; the
// bytes after the alias's terminator are no part of the name.
TEST(SilmSendRecvInfoTest, SameAddressByModelContextAndAliasName)
{
    // Clears the whole object, padding included, then fills the alias with the tail byte and
    // copies the name with its terminator over it. With "uce1" and 'x' the field holds the name, a
    // zero and then only x. The name and its terminator must fit into the field.
    auto address = [](uceModelID_t model, uint8_t nameByte, const char* alias, char tail) {
        sSilmSendRecvInfo a;
        std::memset(static_cast<void*>(&a), 0, sizeof a);
        a.m_model = model;
        a.m_context.contextName[0] = nameByte;
        a.m_context.contextType = 55;
        std::memset(a.m_alias, tail, sizeof a.m_alias);
        std::memcpy(a.m_alias, alias, std::strlen(alias) + 1);
        return a;
    };
    const sSilmSendRecvInfo base = address(69, 1, "uce1", 0);
    // The row with other trailing bytes fails if the alias is compared as raw memory, and "uce12"
    // fails if only the length of the shorter name is compared.
    const struct
    {
        const char* name;
        sSilmSendRecvInfo other;
        bool same;
    } cases[] = {
        {"identical", address(69, 1, "uce1", 0), true},
        {"other bytes after the alias", address(69, 1, "uce1", 'x'), true},
        {"other alias", address(69, 1, "uce2", 0), false},
        {"longer alias", address(69, 1, "uce12", 0), false},
        {"other model", address(197, 1, "uce1", 0), false},
        {"other context", address(69, 2, "uce1", 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Checks equals and the operator together, so the two cannot drift apart.
        EXPECT_EQ(base.equals(c.other), c.same);
        EXPECT_EQ(base != c.other, !c.same);
    }
}
