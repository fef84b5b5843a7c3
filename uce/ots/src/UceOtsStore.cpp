// What the outgoing half call keeps in the call context from the B side's
// messages: the B leg's alias and context, its SDP and synchronisation data,
// the received messages in the buffered message list, the buffered RELEASE
// of a reroute; the internal release; the time-out traces.
#include "UceOtsModel.h"

#include <cstddef>
#include <cstring>

#include "OpRtt.h"
#include "SvcCallServices.h"
#include "SvcServicesContext.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceLegMsg.h"
#include "UceMediaInfo.h"
#include "UceParameterManagement.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceTrace.h"
#include "cNegotTraceManager.h"
#include "cSdpNegotiator.h"
#include "cUceRWCallContext.h"

// Moves what arrives from the B side out of UceCurrentMsg and into the call context, where later
// steps of the call find it. Typically a function checks the type of the current message, adjusts
// its indications, keeps its SDP as B's description or adds it to the buffered message list; a
// RELEASE goes to its own single buffer instead. Adjustments come before the buffering, so the
// stored message carries them. For a repeated RELEASE, storeReleaseMsg and continueContactList
// decide whether the contact list already under way goes on, and may write the stored result back
// over the current message. Some functions use static work areas and are not to be entered twice
// at a time.
#define OTS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

namespace {
// Index of the B leg in the context's per-leg data; the A leg is 0, as in storeAnswerMsg.
constexpr uceModelID_t kBSide = 1;
constexpr uint64_t kExt2CcIndication = 0x2;        // CCNR (ADDRCOMPL, PROGRESS) present
constexpr uint64_t kExt2CcbsIndication = 0x8;      // CCBS indication of a RELEASE present
constexpr uint64_t kExt1ContactInfo = 0x100;       // contact information of a RELEASE
constexpr uint64_t kExt2RenegotiateSdp = 1ull << 17;
constexpr uint64_t kExt2SecureCall = 1ull << 18;
constexpr uint64_t kExt3AssocEpid = 1ull << 21;
constexpr uint64_t kExt3KeepRenegotiation = 1ull << 46;
constexpr uint64_t kParamPartySubaddress = 1ull << 31;
constexpr uint64_t kParamNoLongCallAudit = 1ull << 39;
constexpr uint64_t kParamSyncData = 1ull << 9;
// The presence bits an internal RELEASE starts with; the location bit is added separately, only
// for a given location.
constexpr uint64_t kParamRelease = 0x1 | UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
constexpr uint64_t kParamLocation = 0x100000;
constexpr uint64_t kInd3ForwardCcIndication = 0x4000;
constexpr uint64_t kInd3Forwarding = 0x200;
constexpr uint64_t kInd3SecureCall = 0x8;
constexpr uint64_t kInd2RenegotiateSdpOnAnswer = 0x80000000ull;
constexpr uint64_t kInd2ContactWrittenBack = 0x40000;
constexpr uint64_t kIndClccLeg = 0x40;
constexpr uint64_t kIndMemorySlotCalls = 0x2000000 | 0x4000000;
constexpr uint64_t kExt1CiscCall = 1ull << 14;
constexpr uint8_t kConnectionInactive = 4;
constexpr int32_t kRerouteOnContactList = 4;
constexpr int32_t kCauseForwarded = 25;
constexpr int32_t kCauseForwardedReplaced = 31;
constexpr int32_t kCcbsKeep = 2;
constexpr uint16_t kTlvTransparentInfo = 28;
constexpr uint32_t kMaxTransparentInfo = 3500;
constexpr uint32_t kCmnPcBSideOrigGw = 0x1;

const char* ctxName() { return ctxToStr(UceCurrCtxname); }

// Views the current message as T without copying it, or gives null when the type differs or less
// than the base part arrived. Changes made through the pointer are changes to UceCurrentMsg
// itself, which is how the adjusted indications get into the message that is then buffered.
template <typename T>
T* currentAs(int32_t type)
{
    if (UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != type || UceCurrentMsglen < sizeof(cUceBaseMsg))
        return nullptr;
    return reinterpret_cast<T*>(UceCurrentMsg);
}

// The message carries the negotiator as a byte area; this reads it in place, so the reference
// lasts only as long as the message does.
const cSdpNegotiator& sdpOf(const sUceSdpArea& area) { return *reinterpret_cast<const cSdpNegotiator*>(&area); }

// Falls back to 1. The value is set again after a failed read, so nothing a failing call might
// have left in it is used.
int32_t registeredInt(const char* key)
{
    int32_t value = 1;
    if (UceParameterManagement == nullptr || !UceParameterManagement->getParameterIntegerValue(key, value)) value = 1;
    return value;
}

bool bSideIsSip() { return UceRWcontext->getLegSignalingManagerType(kBSide) == UCE_SIP_SM; }

// Keeps B's SDP in the call's local part; `always` marks B's media known
// whatever the message held.
void keepBSdp(const sUceSdpArea& area, const char* text, bool always)
{
    const cSdpNegotiator& sdp = sdpOf(area);
    if (sdp.isSdpPresent()) {
        OTS_TRACE(5, "%s", text);
        // The dump reads the whole description: only while the negotiator's
        // trace (its line flag 2) writes it.
        if (OpRttTstFlag(negotTrcManager.facilityId(), 2) != 0) {
            sdp.displaySDPData();
            sdp.displaySDPRawData();
        }
        cUceRWCallContext* ctx = UceRWcontext;
        // The media flag follows the copy now in the context, not the one in the message, so it is
        // set only if the kept description is present. When the copy fails, the flag stays as it
        // was unless `always` is set.
        if (ctx->copySdpNegotiatorBlegToCtx(sdp)) {
            cSdpNegotiator* kept = ctx->getSdpNegotiatorPtr(kBSide);
            ctx->setMediaInfoAvailable(kBSide, kept != nullptr && kept->isSdpPresent());
        }
    }
    // Comes last so that it overrides a false from above. With `always` the flag can therefore be
    // true although no SDP was kept.
    if (always) UceRWcontext->setMediaInfoAvailable(kBSide, true);
}

// The completion-on-no-reply or busy indication of a B-side message: set to
// the registered value when absent (or when the call forwards it), replaced
// unless it holds `keep`.
void applyCcIndication(uint64_t& ext2, uint64_t presentBit, int32_t& value, int32_t parameter, int32_t keep,
                       const char* replacedText)
{
    // With parameter 1 and keep 0: an absent value becomes 1, a present 0 stays 0 and a present 2
    // becomes 1. While the call forwards the indication, a present 0 becomes 1 too.
    if ((ext2 & presentBit) == 0 || UceRWcontext->checkStatusIndication3(kInd3ForwardCcIndication)) {
        ext2 |= presentBit;
        value = parameter;
    } else if (value != keep) {
        value = parameter;
        if (replacedText != nullptr) OTS_TRACE(5, replacedText, ctxName(), value);
    }
}

template <typename T>
void appendToBuffer(const T* msg, int& rc)
{
    rc = UceRWcontext->getBuffMsgList().addMsg(reinterpret_cast<const cUceBaseMsg*>(msg));
}

// Step 7.3 of a reroute on the contact list: the new RELEASE continues the
// buffered one. False when the current message keeps its own contents.
bool continueContactList(cUceRelease& buffered, const cUceRelease& received)
{
    // Saved first, because setBufferedReleaseMsg below replaces the message that `buffered` refers
    // to. After that call only the saved copies and `now` are used.
    sUceContactEntry saved[5];
    std::memcpy(saved, buffered.m_contactList, sizeof saved);
    const uint8_t savedIndex = buffered.m_contactListIndex;
    OTS_TRACE(5, "OTS(%s) Cause value in buffered release message = %d and current release message = %d.", ctxName(),
              buffered.m_causeValue, received.m_causeValue);
    static uint8_t transparent[kMaxTransparentInfo];
    uint32_t transparentLength = 0;
    if (buffered.m_pduLength != 0) {
        const uint8_t* value = nullptr;
        uint32_t n = 0;
        // Kept only when it is 1 to 3500 bytes long. Otherwise the length stays 0 and nothing is
        // restored later, which also keeps bytes of an earlier call in the static area from being
        // used.
        if (buffered.m_pduInfo.getTLV(kTlvTransparentInfo, &n, &value) == PDU_OK && value != nullptr && n > 0 &&
            n <= sizeof transparent) {
            OTS_TRACE(5, "OTS(%s) , copying  TransparentInfo", ctxName());
            std::memcpy(transparent, value, n);
            transparentLength = n;
        }
    }
    UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&received));
    cUceRelease* now = nullptr;
    if (UceRWcontext->getBufferedReleaseMsg(now) != 0 || now == nullptr) return false;
    OTS_TRACE(5, "OTS(%s) Resultant cause value in buffered release message = %d.", ctxName(), now->m_causeValue);
    // The new RELEASE asks for a contact-list reroute of its own and has no first-attempt mark, so
    // its contents stand and the saved list is given up. The false result makes storeReleaseMsg
    // leave the current message alone.
    if ((now->m_existingMsgParametersExt & kExt1ContactInfo) != 0 && now->m_sipReRouteInd == kRerouteOnContactList &&
        (now->m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_1ST_ATTEMPT_TO_INFO) == 0) {
        UceRWcontext->setStatusIndication2(kInd2ContactWrittenBack);
        cUceSetup* setup = nullptr;
        if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0 && setup != nullptr) {
            if (savedIndex >= 1 && savedIndex <= 5) {
                const sUceContactEntry& entry = saved[savedIndex - 1];
                // An index of 2 takes saved[1]. Only an entry that asked for re-translation is
                // written back to the buffered SETUP; for one that did not,
                // addReleasePduToSetupMsg puts the address straight into the outgoing SETUP.
                if (entry.m_reTranslation != 0) {
                    setup->m_calledParty = entry.m_address;
                    std::memcpy(reinterpret_cast<uint8_t*>(setup) + 156, "\1\0\0\0", 4);
                    OTS_TRACE(5, "OTS(%s) Wrote back the Contact Information into the SETUP", ctxName());
                }
            } else {
                OTS_TRACE(3, "OTS(%s) contact index %u of the buffered release out of range", ctxName(), savedIndex);
            }
        }
        return false;
    }
    // Here the old list goes on. It is put into the new RELEASE with its index, the two presence
    // bits and the reroute indication, because addReleasePduToSetupMsg checks these before it uses
    // an entry; with one of them missing the next reroute would not follow the list.
    std::memcpy(now->m_contactList, saved, sizeof saved);
    now->m_contactListIndex = savedIndex;
    now->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_CONTACT_LIST;
    now->m_existingMsgParametersExt |= kExt1ContactInfo;
    now->m_sipReRouteInd = kRerouteOnContactList;
    if (transparentLength > 0) {
        uint32_t length = now->m_pduLength;
        if (length == 0) now->m_pduInfo.init(length, cUcePduInfo::kControlValue);
        if (now->m_pduInfo.updateOrAddTLV(kTlvTransparentInfo, transparentLength, transparent) == PDU_OK)
            OTS_TRACE(5, "OTS(%s) , restoring TransparentInfo", ctxName());
        else
            OTS_TRACE(3, "OTS(%s) , failed to restore TransparentInfo", ctxName());
    }
    // True makes storeReleaseMsg copy the continued RELEASE over the current message.
    return true;
}
}  // namespace

// Records the sender's alias and context as the B leg's, then resets B's media: the flag goes
// false and, when the local context is usable, the negotiator is cleared. Left standing, media
// known from an earlier B side would make storeAnswerData accept an ANSWER without SDP.
int storeSetupAckData()
{
    OTS_TRACE(5, "OTS(%s):  Processing Request to store OTS SetupAck data", ctxName());
    cUceRWCallContext* ctx = UceRWcontext;
    if (UceCurrentMsg != nullptr) {
        // Sixteen name bytes and a zero behind them, so the alias is terminated even when the name
        // fills its field.
        char alias[17] = {};
        std::memcpy(alias, UceCurrentMsg->m_sourceAliasName.aliasName, 16);
        ctx->setLegSignalingManagerAlias(kBSide, alias);
        ctx->setLegContextID(kBSide, UceCurrentMsg->m_sourceContext);
    }
    ctx->setMediaInfoAvailable(kBSide, false);
    if (ctx->isLocalContextOk()) ctx->clearSdpNegotiator(kBSide);
    return 0;
}

// Works on the current message or, when that is of another type, on the ADDRCOMPL already
// buffered. Only the current one is appended at the end; the buffered one is in the list already
// and would be stored twice.
int storeAddrComplMsg()
{
    cUceRWCallContext* ctx = UceRWcontext;
    cUceAddrCompl* acm = currentAs<cUceAddrCompl>(UCE_MSGTYPE_ADDRCOMPL);
    const bool current = acm != nullptr;
    if (current) {
        OTS_TRACE(5, "OTS(%s): UceCurrentMsg is Address Complete", ctxName());
    } else {
        OTS_TRACE(5, "OTS(%s): Address Complete message is buffered", ctxName());
        cUceBaseMsg* buffered = nullptr;
        const int rc = ctx->getBuffMsgList().getMsgWithId(buffered, UCE_MSGTYPE_ADDRCOMPL);
        // A lookup that reports success but gives no message still has to return nonzero, hence
        // the 1.
        if (rc != 0 || buffered == nullptr) return rc != 0 ? rc : 1;
        acm = reinterpret_cast<cUceAddrCompl*>(buffered);
    }
    // For a B side that is not SIP nothing is adjusted, kept or appended, and the result is still
    // 0.
    if (!bSideIsSip()) return 0;
    applyCcIndication(acm->m_existingMsgParametersExt2, kExt2CcIndication, acm->m_ccnrIndication,
                      registeredInt("Quv/Main/ccnrInd"), 0, "OTS(%s):  CCNRInd in ACM is set to %d");
    OTS_TRACE(5, "OTS(%s): CCNRInd in ACM is set to %d", ctxName(), acm->m_ccnrIndication);
    // B's media count as known from here on, even when the message has no SDP.
    keepBSdp(acm->m_sdpNegotiator, "OTS:  Setting B-side SDP Negotiator", true);
    int rc = 0;
    if (current) appendToBuffer(acm, rc);
    return rc;
}

// Appends the PROGRESS whatever B's signalling is; only the change of the indication is limited to
// SIP. The SDP is left to storeProgressData. A current message of another type gives 1.
int storeProgressMsg()
{
    cUceProgress* cpg = currentAs<cUceProgress>(UCE_MSGTYPE_PROGRESS);
    if (cpg == nullptr) return 1;
    if (bSideIsSip()) {
        applyCcIndication(cpg->m_existingMsgParametersExt2, kExt2CcIndication, cpg->m_ccAllowed,
                          registeredInt("Quv/Main/ccnrInd"), 0, "OTS(%s): CCNRInd in CPG modified to %d");
        OTS_TRACE(5, "OTS(%s): CCNRInd in CPG is set to %d", ctxName(), cpg->m_ccAllowed);
    }
    int rc = 0;
    appendToBuffer(cpg, rc);
    return rc;
}

// Keeps the SDP without buffering the message. Another message type is no error here and gives 0,
// unlike in storeProgressMsg.
int storeProgressData()
{
    const cUceProgress* cpg = currentAs<cUceProgress>(UCE_MSGTYPE_PROGRESS);
    if (cpg == nullptr) return 0;
    OTS_TRACE(5, "OTS:  storeProgressData, m_eventType=%d", cpg->m_eventType);
    keepBSdp(cpg->m_sdpNegotiator, "OTS:  storeProgressData -- Setting B-side SDP Negotiator", true);
    return 0;
}

// Buffers the ANSWER of either side; the secure-call, renegotiation and memory-slot steps are for
// the B side's only. Past the type check, the message is added to the list once on either way out.
void storeAnswerMsg(bool aSide)
{
    cUceAnswer* answer = currentAs<cUceAnswer>(UCE_MSGTYPE_ANSWER);
    if (answer == nullptr) return;
    cUceRWCallContext* ctx = UceRWcontext;
    const uceModelID_t side = aSide ? 0 : 1;
    if (!aSide) {
        if ((answer->m_existingMsgParametersExt2 & kExt2SecureCall) != 0) {
            ctx->setStatusIndication3(kInd3SecureCall);
            OTS_TRACE(5, "OTS:  Set UCE_IND3_SECURE_CALL indication");
        }
        // Cleared before it is tested, so an ANSWER with this bit does not get the renegotiation
        // flag below.
        if ((answer->m_existingMsgParametersExt3 & kExt3KeepRenegotiation) != 0)
            ctx->clearStatusIndication2(kInd2RenegotiateSdpOnAnswer);
        if (ctx->checkStatusIndication2(kInd2RenegotiateSdpOnAnswer)) {
            // Written into the message before it is buffered, so that the buffered ANSWER carries
            // the flag.
            answer->m_existingMsgParametersExt2 |= kExt2RenegotiateSdp;
            OTS_TRACE(5, "OTS:  Set RENEGOTIATE_SDP flag in Answer message");
        }
        svcUtility::updateSubsMemorySlots(true, false, ctx->checkStatusIndication(kIndMemorySlotCalls) ? 6 : 0, false);
    }
    if ((answer->m_existingMsgParameters & kParamNoLongCallAudit) != 0) {
        ctx->setStatusIndication(UCE_IND_NO_LONG_CALL_AUDIT);
        OTS_TRACE(5, "OTS: set UCE_IND_NO_LONG_CALL_AUDIT");
    }
    if ((answer->m_existingMsgParameters & kParamPartySubaddress) != 0)
        ctx->setPartySubaddress(answer->m_connectedPartySubaddress, side);
    // The parameter can be present with the value 0. That and an absent parameter both leave 0 in
    // the context, so an id from an earlier ANSWER does not stay behind.
    if ((answer->m_existingMsgParametersExt3 & kExt3AssocEpid) != 0) {
        ctx->setAssocEpid(answer->m_associatedEpid, side);
        if (answer->m_associatedEpid != 0) {
            ctx->getBuffMsgList().addMsg(reinterpret_cast<const cUceBaseMsg*>(answer));
            return;
        }
    } else {
        ctx->setAssocEpid(0, side);
    }
    OTS_TRACE(5, "OTS:  Answer message does not have an Associated EPID");
    ctx->getBuffMsgList().addMsg(reinterpret_cast<const cUceBaseMsg*>(answer));
}

// Accepts the ANSWER on one of three grounds, tried in this order: it has SDP, B's media are
// already known, or the buffered SETUP is of a call type that expects none. With none of these it
// returns 1.
int storeAnswerData()
{
    OTS_TRACE(5, "OTS:  storeAnswerData");
    cUceRWCallContext* ctx = UceRWcontext;
    const cUceAnswer* answer = currentAs<cUceAnswer>(UCE_MSGTYPE_ANSWER);
    if (answer != nullptr && sdpOf(answer->m_sdpNegotiator).isSdpPresent()) {
        keepBSdp(answer->m_sdpNegotiator, "OTS:  storeAnswerData -- Setting B-side SDP Negotiator", true);
        const uint8_t mode = answer->m_sdpNegotiator.m_image[sUceSdpArea::kConnectionModeOffset];
        // The value 4 is masked out before the test, so modes 0 and 4 leave the last active media
        // alone, while 1 or 5 (5 & ~4 = 1) saves them.
        if ((mode & ~kConnectionInactive) != 0) {
            OTS_TRACE(5, "FRN4886 OTS:  Set MediaType and ConnectionMode in ctx if connection is active");
            svcUtility::saveLastActiveMediaTraits(kBSide, &sdpOf(answer->m_sdpNegotiator));
        }
        return 0;
    }
    if (ctx->isMediaInfoAvailable(kBSide)) {
        OTS_TRACE(5, "OTS:  Answer Message received without SDP but SDP already available");
        if (ctx->checkStatusIndication(kIndClccLeg)) {
            OTS_TRACE(5, "OTS:  This is a CLCC call");
            // The restore is tried only when there is a services context; without one the result
            // is still 0.
            if (ctx->isSvcsContextPtrNull())
                OTS_TRACE(2, "OTS:  Services Context Not Valid");
            else
                SvcMwcUtil::restoreOrigSdpToUceCtx(kBSide);
        }
        return 0;
    }
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) == 0 && setup != nullptr &&
        (setup->m_existingMsgParametersExt & kExt1CiscCall) != 0) {
        int32_t callType = 0;
        // Read from a fixed offset in the raw bytes of the SETUP, which ties this test to the
        // message's layout. memcpy does not need the offset to be aligned.
        std::memcpy(&callType, reinterpret_cast<const uint8_t*>(setup) + 2972, sizeof callType);
        if (callType == 1) {
            OTS_TRACE(5, "OTS:  This is CISC call.  Answer without SDP is expected.");
            return 0;
        }
    }
    OTS_TRACE(5, "OTS:  Answer without SDP and no available SDP for B-side.  Error.");
    return 1;
}

// Uses the event and the current message side by side: the event gives purpose and action for the
// trace, the current message gives the SDP and the synchronisation data. A wrong event or a
// failover call returns 1; a current message that is not MediaInfo, or is too short, returns 0.
int storeMediaInfoMsgData_OTS(UceCallEvent* event, UceDistributor*)
{
    if (event == nullptr || event->get_event_id() != EvUCEMediaInfoB) return 1;
    int32_t purpose = 0;
    int32_t action = 0;
    // The event's data begin behind the base message, so the base size is taken off the member's
    // offset in cUceMediaInfo.
    std::memcpy(&purpose, event->read_data() + offsetof(cUceMediaInfo, m_purpose) - sizeof(cUceBaseMsg), 4);
    std::memcpy(&action, event->read_data() + offsetof(cUceMediaInfo, m_action) - sizeof(cUceBaseMsg), 4);
    OTS_TRACE(5, "OTS:  storeMediaInfoMsgData_OTS - Action=%d, Purpose=%d", action, purpose);
    cUceRWCallContext* ctx = UceRWcontext;
    if (ctx->isFailoverCall()) {
        OTS_TRACE(5, "OTS:  storeMediaInfoMsgData_OTS -- This is a failover call.  Data cannot be saved.");
        return 1;
    }
    cUceMediaInfo* info = currentAs<cUceMediaInfo>(UCE_MSGTYPE_MEDIAINFO);
    // The type check in currentAs covers the base part only; the members read below need the
    // message up to kPduOffset.
    if (info == nullptr || UceCurrentMsglen < cUceMediaInfo::kPduOffset) {
        OTS_TRACE(5, "OTS:  Current message is NOT MediaInfo");
        return 0;
    }
    // `always` is false here, so B's media become known only through a description that was kept.
    if (sdpOf(info->m_sdpNegotiator).isSdpPresent())
        keepBSdp(info->m_sdpNegotiator, "OTS:  storeMediaInfoMsgData_OTS -- Setting B-side SDP Negotiator", false);
    else
        OTS_TRACE(5, "OTS:  storeMediaInfoMsgData_OTS -- MediaInfo message does NOT contain SDP");
    if ((info->m_existingMsgParameters & kParamSyncData) != 0) {
        OTS_TRACE(5, "OTS:  SynchData saved from incoming MediaInfo message");
        svcUtility::setSynchronizationData(info->m_syncData, kBSide);
        // The bit is cleared in the message and in the event, whose data start with the parameter
        // word; left in either, it would announce data already taken over.
        info->m_existingMsgParameters &= ~kParamSyncData;
        uint64_t params = 0;
        std::memcpy(&params, event->read_data(), sizeof params);
        params &= ~kParamSyncData;
        event->write_data(0, &params, sizeof params);
    }
    cServicesContext* svcs = nullptr;
    if (ctx->getServicesContext(svcs) == 0 && svcs != nullptr) {
        // The record is copied out only when the flag is to be cleared.
        if ((svcs->getCmnPcFlags() & kCmnPcBSideOrigGw) != 0) {
            // Read, changed and written back as a whole record, so the other flags and members are
            // kept.
            sCmnPcData cmn;
            svcs->getCmnPcData(cmn);
            cmn.m_flags &= ~kCmnPcBSideOrigGw;
            svcs->setCmnPcData(cmn);
        }
    }
    return 0;
}

// Works on a copy, so the received message keeps its contents until uceCopyOut near the end. With
// no RELEASE in the buffer the copy is just stored. A further one either continues the contact
// list of the buffered one or replaces it, and the stored result may then go back over the current
// message.
void storeReleaseMsg()
{
    OTS_TRACE(5, "OTS(%s): Processing Request to store Ots Release data.", ctxName());
    const cUceRelease* received = currentAs<cUceRelease>(UCE_MSGTYPE_RELEASE);
    if (received == nullptr) return;
    static cUceRelease copy(false);
    // The area is static and the received message may be shorter than it, so the bytes of an
    // earlier RELEASE are wiped first.
    std::memset(static_cast<void*>(&copy), 0, sizeof copy);
    std::memcpy(&copy, received, UceCurrentMsglen < sizeof copy ? UceCurrentMsglen : sizeof copy);
    cUceRWCallContext* ctx = UceRWcontext;
    if (ctx->checkStatusIndication3(kInd3Forwarding)) {
        OTS_TRACE(5, "OTS(%s):  Forwarding is indicated on this call", ctxName());
        if ((copy.m_existingMsgParameters & UCE_MSGPARAM_CAUSE_VALUE) != 0) {
            // On a forwarded call cause 25 is stored as 31; other causes stay as received.
            if (copy.m_causeValue == kCauseForwarded) {
                copy.m_causeValue = kCauseForwardedReplaced;
                OTS_TRACE(3, "OTS(%s): Cause value Changed.", ctxName());
            }
        } else {
            OTS_TRACE(3, "OTS(%s): No Cause Value specified.", ctxName());
        }
    } else {
        OTS_TRACE(3, "OTS(%s): CFx indication is NOT set.", ctxName());
    }
    // Consecutive reroutes on the contact list are counted; a RELEASE of another kind clears the
    // count.
    if ((copy.m_existingMsgParametersExt & kExt1ContactInfo) != 0 &&
        (copy.m_existingMsgParameters & UCE_MSGPARAM_RELEASE_REASON) != 0 &&
        copy.m_internalReleaseReason == UCE_RELEASE_REASON_REROUTE_ON_SIP && copy.m_sipReRouteInd == kRerouteOnContactList)
        ctx->incSIPRerouteOnContactListLoopControl();
    else
        ctx->clearSIPRerouteOnContactListLoopControl();
    if (bSideIsSip()) {
        // Here the value to keep is 2: with a registered 1, a present 2 stays and a present 0
        // becomes 1. When the call forwards the indication, the 2 is replaced as well.
        applyCcIndication(copy.m_existingMsgParametersExt2, kExt2CcbsIndication, copy.m_ccbsFlag,
                          registeredInt("Quv/Main/ccbsInd"), kCcbsKeep, nullptr);
        OTS_TRACE(5, "OTS(%s): CCBSInd in REL is set to %d", ctxName(), copy.m_ccbsFlag);
    }
    svcUtility::set302CFDA();
    if ((copy.m_existingMsgParameters & kParamLocation) != 0)
        OTS_TRACE(5, "OTS(%s): Location is present in the Release message: %d", ctxName(), copy.m_location);
    else
        OTS_TRACE(5, "OTS(%s): Location is not present in the Release message", ctxName());

    cUceRelease* buffered = nullptr;
    if (!ctx->isReleaseMsgBuffered() || ctx->getBufferedReleaseMsg(buffered) != 0 || buffered == nullptr) {
        if (ctx->isReleaseMsgBuffered())
            OTS_TRACE(3, "OTS(%s) Release message was buffered, but pointer is null.", ctxName());
        // With nothing buffered there is no list to continue. The current message is not rewritten
        // on this path, so the adjusted cause and CCBS values are in the buffer only.
        ctx->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&copy));
        OTS_TRACE(5, "OTS(%s): storeReleaseMsg parameters=%llx, ext1=%llx", ctxName(),
                  static_cast<unsigned long long>(copy.m_existingMsgParameters),
                  static_cast<unsigned long long>(copy.m_existingMsgParametersExt));
        return;
    }
    bool enumCall = false;
    // The mark is used up by this RELEASE: it is cleared here, and enumCall keeps the message out
    // of the contact-list case below.
    if ((buffered->m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_BITWISEDATA) != 0 &&
        (buffered->m_bitwiseData & 0x8) != 0) {
        buffered->m_bitwiseData &= ~0x8u;
        OTS_TRACE(5, "OTS: ENUM Call");
        enumCall = true;
    }
    // An index of 0 or above 5 points to no entry; a buffered RELEASE with such an index is
    // replaced as a whole.
    const bool inList = buffered->m_contactListIndex >= 1 && buffered->m_contactListIndex <= 5;
    OTS_TRACE(5, inList ? "OTS: Not the initial list so handle" : "OTS: This is the initial list, so no need to handle");
    if (!enumCall && inList && (buffered->m_existingMsgParameters & UCE_MSGPARAM_RELEASE_REASON) != 0 &&
        buffered->m_internalReleaseReason == UCE_RELEASE_REASON_REROUTE_ON_SIP &&
        (buffered->m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_CONTACT_LIST) != 0) {
        // buffered is fetched again, because continueContactList has replaced the stored message.
        // The copy back is limited to the length received, so it does not run past the current
        // message.
        if (continueContactList(*buffered, copy) && ctx->getBufferedReleaseMsg(buffered) == 0 && buffered != nullptr)
            uceCopyOut(UceCurrentMsg, *buffered, UceCurrentMsglen < sizeof copy ? UceCurrentMsglen : sizeof copy);
        return;
    }
    OTS_TRACE(5, "OTS(%s): Error release buffer already present in context.", ctxName());
    // Replaces the buffered RELEASE, then copies back what the context now holds; this is how the
    // cause and CCBS changes made above get into the current message.
    ctx->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&copy));
    if (ctx->getBufferedReleaseMsg(buffered) != 0 || buffered == nullptr) return;
    OTS_TRACE(5, "OTS(%s) Resultant cause value in buffered release message = %d.", ctxName(), buffered->m_causeValue);
    uceCopyOut(UceCurrentMsg, *buffered, UceCurrentMsglen < sizeof copy ? UceCurrentMsglen : sizeof copy);
}

// Records the sender as the B leg, as storeSetupAckData does, but leaves B's media and SDP alone.
void storeReleaseMsgData()
{
    const cUceRelease* rel = currentAs<cUceRelease>(UCE_MSGTYPE_RELEASE);
    if (rel == nullptr) {
        OTS_TRACE(3, "OTS(%s): Attempted to store release msg data on none release msg.", ctxName());
        return;
    }
    char alias[17] = {};
    std::memcpy(alias, rel->m_sourceAliasName.aliasName, 16);
    UceRWcontext->setLegSignalingManagerAlias(kBSide, alias);
    UceRWcontext->setLegContextID(kBSide, rel->m_sourceContext);
}

// Builds a RELEASE and puts it into the same buffer as a received one. The location defaults to 1,
// but its presence bit is set only for an argument of 1 or more: 0 gives location 1 unmarked, 5
// gives location 5 marked.
void storeInternalReleaseMsg(int32_t reason, int32_t cause, int32_t location)
{
    static cUceRelease rel;
    // The static message still holds the previous release, so it is renewed and its base part
    // wiped before the fields are set; the message id is part of that base and has to come after
    // both.
    uceRenew(rel);
    std::memset(static_cast<void*>(&rel), 0, sizeof(cUceBaseMsg));
    rel.m_messageId = UCE_MSGTYPE_RELEASE;
    rel.m_internalReleaseReason = reason;
    rel.m_causeValue = cause;
    rel.m_location = 1;
    rel.m_pduLength = 0;
    rel.m_existingMsgParameters = kParamRelease;
    if (location >= 1) {
        rel.m_location = location;
        rel.m_existingMsgParameters |= kParamLocation;
    }
    UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel));
}

// Takes the current message whatever its type, so the caller has to know that it is a charge
// message; 2 means there was no message.
int storeChargeMsg()
{
    if (UceCurrentMsg == nullptr) return 2;
    return UceRWcontext->getBuffMsgList().addMsg(UceCurrentMsg);
}

// Writes a trace only; the state of the call is not changed.
void sendOtsReleaseTimeoutVytEvent()
{
    cUceRWCallContext* ctx = UceRWcontext;
    OTS_TRACE(2, "OTS received release timeout.(%s) In State: %s, its/as/ots states=%d:%d:%d", ctxName(),
              otsStateToStr(ctx->getOTSstate()), ctx->getITSstate(), ctx->getASstate(), ctx->getOTSstate());
}

void sendOtsSetupAckTimeoutVytEvent()
{
    OTS_TRACE(2, "OTS received setupack timeout. In State: %s", otsStateToStr(UceRWcontext->getOTSstate()));
}

// Also trace only. The buffered SETUP is fetched just to show the called number, and the trace is
// still written when there is none.
void sendOtsAddrPendTimeoutVytEvent()
{
    const char* state = otsStateToStr(UceRWcontext->getOTSstate());
    cUceSetup* setup = nullptr;
    if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
        OTS_TRACE(2, "OTS received ACM timeout.  In State: %s, setUpMsg is NULL", state);
        return;
    }
    const auto* bytes = reinterpret_cast<const char*>(setup);
    // With this bit set the number is shown from 32 bytes at a fixed offset of the SETUP,
    // otherwise from the called party's digits. The precision bounds both reads, so neither text
    // has to end in a NUL.
    if ((setup->m_existingMsgParametersExt & (1ull << 23)) != 0)
        OTS_TRACE(2, "OTS received ACM timeout.  In State:%s, calledDn=%.*s", state, 32, bytes + 2996);
    else
        OTS_TRACE(2, "OTS received ACM timeout.  In State: %s, calledDn=%.*s", state,
                  static_cast<int>(sizeof setup->m_calledParty.m_e164.m_digits), setup->m_calledParty.m_e164.m_digits);
}
