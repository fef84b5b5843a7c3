// Round trips of every message: build, copy the sent bytes as the platform
// does, convert and check, then read the same fields on the receiving side.
// (Sending through the platform between processes is covered elsewhere.)
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceCmsInfo.h"
#include "UceFacility.h"
#include "UceHalfCallRelease.h"
#include "UceInfoRequest.h"
#include "UceInformation.h"
#include "UceMediaInfo.h"
#include "UceMsgConvert.h"
#include "UceMsgValidate.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceTie.h"

namespace {

// Fills messages field by field, passes them through transfer() and compares what comes out on the
// receiving side. fillHeader() and expectHeader() are a matching pair for the common header, as
// are addPdu() and pduText() for the tunnelled data, so a changed value in one needs the same
// change in the other. The tests set a value and its presence flag in separate steps. Several
// fields are written under one name and read under another, which ties both names to the same
// bytes.
void fillHeader(cUceBaseMsg& h)
{
    std::memset(h.m_sourceContext.contextName, 0xA5, 16);
    h.m_sourceContext.contextType = UCE_CONTEXT_TYPE_CALL;
    h.m_destContext.setNull();
    h.m_sourceAliasName.set("uagate_1");
    h.m_traceFlag = 1;
    h.m_traceId = 4711;
    h.m_callSide = UCE_CALL_SIDE_B;
}

// Looking at the last of the 16 name bytes shows that the context name arrived in full. The
// destination is expected to stay null, as fillHeader() left it.
void expectHeader(const cUceBaseMsg& h)
{
    EXPECT_EQ(h.m_sourceContext.contextName[15], 0xA5);
    EXPECT_EQ(h.m_sourceContext.contextType, UCE_CONTEXT_TYPE_CALL);
    EXPECT_TRUE(h.m_destContext.isNull());
    EXPECT_STREQ(h.m_sourceAliasName.aliasName, "uagate_1");
    EXPECT_EQ(h.m_traceFlag, 1);
    EXPECT_EQ(h.m_traceId, 4711);
    EXPECT_EQ(h.m_callSide, UCE_CALL_SIDE_B);
}

// Sends `sent` as the platform would (a copy of sendLength() bytes at an odd
// address), runs the receiver's intake and returns the received message.
template <class tMsg>
tMsg transfer(const tMsg& sent)
{
    // The message decides how many of its bytes travel, so any field or length that affects this
    // must be set before transfer() is called.
    const uint32_t length = sent.sendLength();
    std::vector<uint8_t> wire(length + 1);
    std::memcpy(wire.data() + 1, &sent, length);  // the receiver's buffer need not be aligned
    const uint8_t* received = wire.data() + 1;

    // Needed only to satisfy the call. The expected result is "nothing to convert", so the checks
    // go on with the received bytes and this buffer is not read.
    static uint8_t converted[UCE_MAX_MSG_SIZE];
    uint32_t convertedLength = 0;
    EXPECT_EQ(MsgConvert(UCE_VYT_MSGTYPE_CALL, received, length, converted, sizeof converted, &convertedLength),
              MSG_CONVERT_RC_NOTHING);
    EXPECT_EQ(uceCheckReceivedMessage(received, length, "test"), UCE_MSG_OK);

    tMsg out;
    // Wipes the defaults set by the constructor. Without this, a field that was never sent could
    // still show its default and pass for one that had arrived.
    std::memset(static_cast<void*>(&out), 0, sizeof out);
    // Only the sent length is copied, so whatever lies behind it in the object reads as zero.
    std::memcpy(static_cast<void*>(&out), received, length);
    return out;
}

void addPdu(cUcePduInfo& pdu, uint32_t& lengthField, const char* text)
{
    // init() gets no length field here, so the caller's field does not follow the addition and is
    // filled from length() after the item is in. With the text "rel" that is 8 + 6 + 3 = 17.
    pdu.init();
    pdu.addPduItem(cUcePduInfo::PDU_USER_TO_USER, text, static_cast<uint32_t>(std::strlen(text)));
    lengthField = pdu.length();
}

std::string pduText(const cUcePduInfo& pdu)
{
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (pdu.getPduItem(cUcePduInfo::PDU_USER_TO_USER, &data, &length) != PDU_OK)
        return "<none>";
    return std::string(reinterpret_cast<const char*>(data), length);
}

TEST(UceRoundTrip, Setup)
{
    cUceSetup m;
    fillHeader(uceHeader(m));
    m.m_smType = UCE_SIP_SM;
    // Storing m_smType does not mark it as present; the flag is a step of its own. Leaving it out
    // would send the value without its mark.
    setParam(m, UCE_MSGPARAM_SM_TYPE);
    setParam(m, UCE_MSGPARAM_CALLED_PARTY);
    m.m_calledParty.setE164Address("4989700");
    m.m_callingParty.m_address.setUri("alice", "example.com", 5060);
    m.m_callingParty.m_presentationIndicator = 1;
    m.m_chargeNumber.setDn("498970001");
    m.m_redirectingInfo.redirectCounter = 2;
    m.m_bt.m_ctSecondCallType = 3;
    m.m_bt.m_transferringAlias.set("ucebk1");
    setParam(m, UCE_MSGPARAM_EXT3_TRACE_ID);
    uceSetText(m.m_traceIdentifier, sizeof m.m_traceIdentifier, "trace-7");
    m.m_setupOptionBits = UCE_SETUP_BITS_LOCAL_RECORDING;
    setParam(m, UCE_MSGPARAM_EXT2_BITWISEDATA);
    // The first number is read back as m_startService and the second as m_startServiceId.
    m.m_svcInitRequest = {1, 189};
    addPdu(m.m_pduInfo, m.m_pduLength, "setup-uui");

    const cUceSetup r = transfer(m);
    expectHeader(uceHeader(r));
    EXPECT_EQ(r.m_messageId, UCE_MSGTYPE_SETUP);
    EXPECT_EQ(r.m_smType, UCE_SIP_SM);
    EXPECT_TRUE(hasParam(r, UCE_MSGPARAM_CALLED_PARTY));
    EXPECT_STREQ(r.m_calledParty.m_e164.m_digits, "4989700");
    EXPECT_STREQ(r.m_callingParty.m_address.m_url.m_host, "example.com");
    EXPECT_EQ(r.m_callingParty.m_presentationIndicator, 1);
    // Written through m_chargeNumber and read through m_chargeNum: both names must reach the same
    // number.
    EXPECT_EQ(r.m_chargeNum.getDn(), "498970001");
    EXPECT_EQ(r.m_redirectingInfo.redirectCounter, 2);
    EXPECT_EQ(r.m_bt.m_ctSecondCallType, 3);
    EXPECT_STREQ(r.m_bt.m_transferringAlias.aliasName, "ucebk1");
    EXPECT_STREQ(r.m_traceIdentifier, "trace-7");
    EXPECT_TRUE(r.isLocalRecording());
    EXPECT_EQ(r.m_svcInitRequest.m_startServiceId, 189);
    EXPECT_EQ(pduText(r.m_pduInfo), "setup-uui");
}

TEST(UceRoundTrip, SetupAckAndConfirm)
{
    cUceSetupAck ack;
    fillHeader(uceHeader(ack));
    ack.m_lineStatus = LINE_STATUS_BUSY;
    ack.m_silmSessionInfo.m_numberOfSessions = 2;
    ack.m_featureStatus = UCE_CFV_ASSIGNED;
    const cUceSetupAck r = transfer(ack);
    expectHeader(uceHeader(r));
    EXPECT_EQ(r.m_lineStatus, LINE_STATUS_BUSY);
    EXPECT_EQ(r.m_silmSessionInfo.m_numberOfSessions, 2);
    EXPECT_EQ(r.m_featureStatus, UCE_CFV_ASSIGNED);

    // The common header is left as constructed, so this also shows that the defaults alone pass
    // the receiver's check.
    cUceSetupConfirm conf;
    conf.m_smType = UCE_SIP_SM;
    setParam(conf, UCE_MSGPARAM_SM_TYPE);
    const cUceSetupConfirm rc = transfer(conf);
    EXPECT_EQ(rc.m_smType, UCE_SIP_SM);
    // Asked of the received copy, which must work out the same length as the sender. The figure
    // pins the size on the wire, so adding a field to this message would show up here.
    EXPECT_EQ(rc.sendLength(), 124u);
}

TEST(UceRoundTrip, AddrComplAnswerProgress)
{
    cUceAddrCompl acm;
    fillHeader(uceHeader(acm));
    acm.m_eventType = UCE_CALL_RINGING;
    acm.m_farEndRingBack = 1;
    acm.m_displayInfo.init();
    acm.m_displayInfo.m_numInfo.m_number.setDn("200");
    addPdu(acm.m_pduInfo, acm.m_pduLength, "acm");
    const cUceAddrCompl ra = transfer(acm);
    EXPECT_EQ(ra.m_eventType, UCE_CALL_RINGING);
    EXPECT_EQ(ra.m_farEndRingBack, 1);
    EXPECT_EQ(ra.m_displayInfo.m_numInfo.m_number.getDn(), "200");
    EXPECT_EQ(pduText(ra.m_pduInfo), "acm");

    cUceAnswer ans;
    fillHeader(uceHeader(ans));
    ans.m_connectedPartySubaddress.m_host.setHostAddress("192.0.2.7");
    ans.m_connectedPartySubaddress.setPort(5061);
    uceSetText(ans.m_epidFromContactHeader, sizeof ans.m_epidFromContactHeader, "ep123");
    // The text and its flag are set together, because the receiving side asks the getter, which
    // returns a pointer that may be null, and does not read the array.
    setParam(ans, UCE_MSGPARAM_EXT3_EPID_PRESENT);
    ans.m_xChannelTrunk = 12;
    const cUceAnswer rn = transfer(ans);
    EXPECT_EQ(rn.m_connectedPartySubaddress.m_host.getHostAddressText(), "192.0.2.7");
    EXPECT_EQ(rn.m_connectedPartySubaddress.m_port, 5061);
    ASSERT_NE(rn.getEpidFromContactHdr(), nullptr);
    EXPECT_STREQ(rn.getEpidFromContactHdr(), "ep123");
    EXPECT_EQ(rn.m_xChannelTrunk, 12);

    cUceProgress prg;
    fillHeader(uceHeader(prg));
    prg.m_eventType = UCE_CALL_FORWARDED;
    prg.m_causeValue = 123;
    prg.m_diagnosticsLength = 2;
    // Set through the accessor and read below through m_redirectingParty, which shows that the
    // accessor hands out the stored number itself and not a copy.
    prg.redirectionNumber().m_number.setDn("300");
    const cUceProgress rp = transfer(prg);
    EXPECT_EQ(rp.m_eventType, UCE_CALL_FORWARDED);
    EXPECT_EQ(rp.m_causeValue, 123);
    EXPECT_EQ(rp.m_redirectingParty.m_numInfo.m_number.getDn(), "300");
}

TEST(UceRoundTrip, FacilityAndMediaInfo)
{
    cUceFacility fac;
    fillHeader(uceHeader(fac));
    fac.m_notificationIndicator = UCE_NOTIFY_SIP_INFO_REQUEST;
    // A negative value shows that the sign survives the trip.
    fac.m_responseCode = -1;
    fac.m_gidData.globalCallIDSequence = 99;
    // In this message the length of the area is kept in m_protocolDataLength, not in m_pduLength
    // as in the others that carry an area here.
    addPdu(fac.m_pduInfo, fac.m_protocolDataLength, "INFO body");
    const cUceFacility rf = transfer(fac);
    EXPECT_EQ(rf.m_notificationIndicator, UCE_NOTIFY_SIP_INFO_REQUEST);
    EXPECT_EQ(rf.m_responseCode, -1);
    EXPECT_EQ(rf.m_gidData.globalCallIDSequence, 99);
    EXPECT_EQ(pduText(rf.m_pduInfo), "INFO body");

    cUceMediaInfo mi;
    fillHeader(uceHeader(mi));
    mi.m_purpose = ePurposeHold;
    mi.m_action = eActionAck;
    mi.prim_type = PRIMTYPE_REINVITEREQUEST;
    mi.m_syncData.assocEpid = 77;
    mi.m_syncData.selectedDn.setDn("4711");
    const cUceMediaInfo rm = transfer(mi);
    EXPECT_EQ(rm.m_purpose, ePurposeHold);
    EXPECT_EQ(rm.m_action, eActionAck);
    EXPECT_EQ(rm.prim_type, PRIMTYPE_REINVITEREQUEST);
    // The test does not assign m_eventType by name. As transfer() clears the received object
    // first, the 4 must have been in the sent bytes.
    EXPECT_EQ(rm.m_eventType, 4);
    EXPECT_EQ(rm.m_syncData.assocEpid, 77);
    EXPECT_EQ(rm.m_syncData.selectedDn.getDn(), "4711");
}

TEST(UceRoundTrip, ReleaseAndReleaseAck)
{
    cUceRelease rel;
    fillHeader(uceHeader(rel));
    setParam(rel, UCE_MSGPARAM_RELEASE_REASON);
    setParam(rel, UCE_MSGPARAM_CAUSE_VALUE);
    // Read back below as releaseReason, and m_causeValue as uceCauseCode, so older and newer names
    // must stay on the same storage.
    rel.m_internalReleaseReason = UCE_RELEASE_REASON_REROUTE_ON_SIP;
    rel.m_causeValue = UCE_CAUSE_USER_BUSY;
    rel.m_sipReRouteInd = SIP_REROUTE_CONTACT_LIST;
    rel.m_contactCount = 2;
    rel.m_contactListIndex = 1;
    // The second entry is used on purpose: it arrives intact only if both sides agree on the size
    // of one entry. The busy context below does the same for its own array.
    rel.m_contactList[1].m_address.setUri("bob", "b.example");
    rel.m_busyContextId[1].resourcePriority = 3;
    addPdu(rel.m_pduInfo, rel.m_pduLength, "rel");
    const cUceRelease rr = transfer(rel);
    expectHeader(uceHeader(rr));
    EXPECT_EQ(rr.releaseReason, UCE_RELEASE_REASON_REROUTE_ON_SIP);
    EXPECT_EQ(rr.uceCauseCode, UCE_CAUSE_USER_BUSY);
    // The two setParam() calls and nothing else: 0x20000 + 0x40000 = 0x60000.
    EXPECT_EQ(rr.m_existingMsgParameters, 0x60000u);
    EXPECT_EQ(rr.m_contactCount, 2);
    EXPECT_STREQ(rr.m_contactList[1].m_address.m_url.m_host, "b.example");
    EXPECT_EQ(rr.m_busyContextId[1].resourcePriority, 3);
    // Left unset by the test, so -1 is the sender's own default, carried across and not replaced
    // by zero.
    EXPECT_EQ(rr.m_sipReasonId, -1);
    EXPECT_EQ(pduText(rr.m_pduInfo), "rel");

    cUceReleaseAck ack;
    fillHeader(uceHeader(ack));
    setParam(ack, UCE_MSGPARAM_RELEASE_REASON);
    ack.m_internalReleaseReason = UCE_RELEASE_REASON_NONE;
    // No tunnelled data is added to the acknowledgement, so its size is a fixed figure that guards
    // the layout.
    EXPECT_EQ(ack.sendLength(), 396u);
    const cUceReleaseAck ra = transfer(ack);
    EXPECT_EQ(ra.m_internalReleaseReason, UCE_RELEASE_REASON_NONE);
}

TEST(UceRoundTrip, InformationAndInfoRequest)
{
    cUceInformation info;
    fillHeader(uceHeader(info));
    info.m_featureType = UCE_INFO_PICKUP_GROUP;
    info.m_data.m_pickupGroup.m_pickupGroupId = 5;
    info.m_data.m_pickupGroup.m_dnList.m_count = 2;
    // m_dn is one flat character array with 32 bytes per number, so entry 1 starts at byte 32.
    // Entry 0 is left alone.
    uceSetText(info.m_data.m_pickupGroup.m_dnList.m_dn + 32, 32, "5002");
    const cUceInformation ri = transfer(info);
    EXPECT_EQ(ri.m_data.m_pickupGroup.m_pickupGroupId, 5);
    EXPECT_EQ(ri.m_data.m_pickupGroup.m_dnList.dn(1), "5002");
    // With a count of 2 the valid indexes are 0 and 1. An index past the count gives an empty
    // string and does not read the next slot.
    EXPECT_EQ(ri.m_data.m_pickupGroup.m_dnList.dn(2), "");

    cUceInfoRequest req;
    fillHeader(uceHeader(req));
    req.m_msgClass = 126;
    req.m_InfoType = RE_CCS_SIPQ;
    req.m_data.m_ccsSipq.m_ccKind = 2;
    req.m_data.m_ccsSipq.m_canRetainService = 1;
    uceSetText(req.m_data.m_ccsSipq.m_qRef, sizeof req.m_data.m_ccsSipq.m_qRef, "qref");
    const cUceInfoRequest rq = transfer(req);
    // m_msgClass on the sending side and infoRequestorID here are two names for one field.
    EXPECT_EQ(rq.infoRequestorID, 126);
    EXPECT_EQ(rq.m_data.m_ccsSipq.m_ccKind, 2);
    EXPECT_EQ(rq.m_data.m_ccsSipq.m_canRetainService, 1);
    EXPECT_STREQ(rq.m_data.m_ccsSipq.m_qRef, "qref");
}

TEST(UceRoundTrip, AuditMultiWayTieHalfCallCms)
{
    cUceAudit audit;
    fillHeader(uceHeader(audit));
    audit.m_auditType = AuditTypeResponse;
    audit.m_auditResponse = UCE_AUDIT_NACK;
    // Eight raw bytes without a terminating NUL, which is why they are compared with memcmp below
    // and not as a string.
    std::memcpy(audit.m_requesterData, "route-17", 8);
    const cUceAudit ra = transfer(audit);
    EXPECT_EQ(ra.m_auditResponse, UCE_AUDIT_NACK);
    EXPECT_EQ(std::memcmp(ra.m_requesterData, "route-17", 8), 0);

    cUceMultiWayCallInfo mw;
    fillHeader(uceHeader(mw));
    mw.m_svcInitRequest = {1, 147};
    mw.m_info.m_multiWayCallInfoType = UCE_MWCI_HOOK_FLASH_INVOKE_RESP;
    mw.m_info.m_mwciSpeData.m_hookFlash.m_serviceId = 147;
    mw.m_info.m_mwciSpeData.m_hookFlash.m_result = 1;
    // The flag belongs to m_info and not to the message around it, so setParam() is given the
    // inner structure.
    setParam(mw.m_info, MWCI_FLAG_REVERT_TO_BASIC_CALL);
    mw.m_syncData.m_impactLevel = 3;
    const cUceMultiWayCallInfo rm = transfer(mw);
    EXPECT_EQ(rm.m_svcInitRequest.m_startService, 1);
    EXPECT_EQ(rm.m_info.m_multiWayCallInfoType, UCE_MWCI_HOOK_FLASH_INVOKE_RESP);
    EXPECT_EQ(rm.m_info.m_mwciSpeData.m_hookFlash.m_result, 1);
    EXPECT_TRUE(hasParam(rm.m_info, MWCI_FLAG_REVERT_TO_BASIC_CALL));
    // Shows which word the flag is kept in: bit 13 of m_mwciFlags2 and no other bit of that word.
    EXPECT_EQ(rm.m_info.m_mwciFlags2, 0x2000u);
    EXPECT_EQ(rm.m_syncData.m_impactLevel, 3);

    cUceTieResponse tie;
    tie.m_addresseeModel = 40;
    // One field is enough here; transfer() itself checks that the remaining defaults are accepted
    // on receipt.
    EXPECT_EQ(transfer(tie).m_addresseeModel, 40);

    cUceHalfCallRelease hcr;
    hcr.m_trunkId = 8;
    // uceSetText() is told the size of the target array, so the limit follows the field if its
    // size changes.
    uceSetText(hcr.m_releasingPartyNumber, sizeof hcr.m_releasingPartyNumber, "12345");
    const cUceHalfCallRelease rh = transfer(hcr);
    EXPECT_EQ(rh.m_trunkId, 8);
    EXPECT_STREQ(rh.m_releasingPartyNumber, "12345");

    cUceCmsInfo cms;
    cms.m_indication = CMS_IND_PROGRESSB;
    cms.m_cmsContextId.contextType = UCE_CONTEXT_TYPE_CALL;
    const cUceCmsInfo rc = transfer(cms);
    EXPECT_EQ(rc.m_indication, CMS_IND_PROGRESSB);
    EXPECT_EQ(rc.m_cmsContextId.contextType, UCE_CONTEXT_TYPE_CALL);
}

} // namespace
