// The call-independent QSIG services of a gateway's INVITE: call back to
// the call-completion scanning service, message waiting to the
// message-waiting manager, network call pickup to the call engine.
#include "sipQsigHandlers.h"

#include "Lnqtm.h"
#include "LnqtmNumberFields.h"
#include "UceInfoRequest.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "VytCom.h"
#include "aliasList.h"
#include "sipXlaInterface.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipFeatureNotificationApp.h"
#include "sipQMessage.h"
#include "sipQsigAppl.h"
#include "sipQsigFacade.h"
#include "sipSdp.h"
#include "sipStateTable.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// Traces with the call's own trace flag and trace id, so a single call can be followed even where
// the general level would not show it. The macro dereferences and evaluates ctx twice, so use it
// only after the null check and pass a plain pointer. The doubled hash lets a format without
// arguments compile.
#define QSVC_TRACE(ctx, level, fmt, ...) \
    SIP_CALL_TRACE((level), (ctx)->isCallTraced(), (ctx)->getTraceId(), fmt, ##__VA_ARGS__)

// Offer/answer states of the context (two bits).
constexpr uint32_t kQsvcOfferRcvdAnswerPending = 2;
// A call-completion request of a gateway's SETUP: its kind (the CCBS
// request bit of the second extension word, else CCNR) and whether the
// gateway can retain the service (third extension word).
constexpr uint64_t kCcbsRequestBit = 0x100000;
constexpr uint64_t kCanRetainServiceBit = 0x800000;


// The context serves only the trace; the type itself lives in the application object. It matters
// beyond logging: endOnByeResponse returns without running the call state engine while the type is
// still eQsigCallUnknown, so a handler that accepts a request has to set it.
void setQsigCallType(cSipContext* ctx, cSipQsigAppl& qsig, int32_t type)
{
    QSVC_TRACE(ctx, SIP_TRC_INFO, "*** Set QSIG Call Type to (%d)%s ***", type, cSipQsigAppl::callTypeName(type));
    qsig.m_callType = type;
}

// A text the message-waiting manager takes as a number.
bool qsvcDialable(const std::string& text)
{
    // The test below is true for an empty range, so an empty user part has to be turned away here.
    // Otherwise it would replace a usable number in the message-waiting request.
    if (text.empty())
        return false;
    // Hex digits count as dialable, so "+49-30" passes and so does "bad", while "sales" fails on
    // its first letter. The cast keeps a char with a negative value from reaching isxdigit, where
    // it would be undefined behaviour.
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) != 0 || std::strchr("#()*+-", c) != nullptr;
    });
}
}  // namespace

// Own alias into a message header: the field keeps 15 characters and its
// terminator; a longer alias is not cut (a cut one would name another
// process), the field stays empty.
bool sipqSetOwnAlias(cUceBaseMsg& msg)
{
    const std::string& own = sipCmnControl.getOwnAliasName();
    // The comparison includes equality to leave room for the terminator: with a 16-byte field, 15
    // characters pass and 16 are refused. The caller learns of the refusal only from the false
    // return, as nothing is traced here.
    if (own.empty() || own.size() >= sizeof msg.m_sourceAliasName.aliasName)
        return false;
    msg.m_sourceAliasName.set(own.c_str());
    return true;
}

// Takes the QSIG octets from the content-control block that pSipp points to; the cast is
// unchecked, so the record must really carry that type. When there is nothing to copy, out keeps
// its earlier content, unlike the overload below, which clears it.
void sipQsigDataToMime(const sip_msg_struct_t* rec, std::vector<uint8_t>& out)
{
    if (rec == nullptr || rec->pSipp == nullptr)
        return;
    const auto* qsig = static_cast<const tSippContentControlInfo*>(rec->pSipp);
    // The stored length is capped by the buffer, so a length field larger than kBufferSize yields
    // kBufferSize octets and the copy never reads past the block.
    const std::size_t length = std::min<std::size_t>(qsig->m_length, tSippContentControlInfo::kBufferSize);
    if (length == 0)
        return;
    out.assign(qsig->m_buffer, qsig->m_buffer + length);
}

// Replaces out in each case: a null pointer or a count of zero or less gives an empty vector, not
// the octets of an earlier call.
void sipQsigDataToMime(const uint8_t* octets, int count, std::vector<uint8_t>& out)
{
    if (octets == nullptr || count <= 0)
        out.clear();
    else
        out.assign(octets, octets + count);
}

// Looks the endpoint up by id alone and classifies the reply. False means either that the peer is
// no server-to-server one or that the lookup failed; a caller that must tell these apart cannot do
// so from the result.
bool GetServer2ServerFromXla(uint32_t epId, cSipContext* ctx)
{
    aliasList byId;
    byId.m_epId = static_cast<int32_t>(epId);
    XLA::XlaEpInfoReplyMsg reply;
    if (getEpstateFromXLA(&byId, reply, ctx, false) != 0)
        return false;
    return isServer2ServerEndpoint(reply);
}

// Appends the type as a two-byte element to the SETUP's tunnelled data. Callers test the result
// against 0, so success is mapped to 0 whatever value PDU_OK has, and a failure passes on the code
// of addData.
int populateCISCCallTypePdu(cUceSetup& setup, uint16_t type)
{
    SIP_TRACE(SIP_TRC_INFO, "Adding eTLV_CISCCallType to PDU; call type = %d", static_cast<int>(type));
    const int rc = setup.m_pduInfo.addData(&type, sizeof type, cUcePduInfo::eTLV_CISCCallType, setup.m_pduLength);
    if (rc != PDU_OK)
        SIP_TRACE(SIP_TRC_ERROR, "Failed adding CISCCallType to PDU; Error code=%d", rc);
    return rc == PDU_OK ? 0 : rc;
}

void sipqMarkQsigRequired(cUceSetup& setup)
{
    setup.m_sipqIndicator = 2;
    setParam(setup, UCE_MSGPARAM_EXT2_SIPQ_CALLER);
}

// Reads the secure-call flag from the second extension word. A message without the flag words
// gives kInsecure, the same answer as a message whose flag is clear, so the result never reports
// an error.
int getSecurityIndicationFromUceMsg(const cUceBaseMsg* msg)
{
    // The flag words sit where the QSIG library finds them: a message
    // without a tunnelled-data area has none.
    const uint64_t* flags1 = nullptr;
    const uint64_t* flags2 = nullptr;
    const uint32_t* pduLength = nullptr;
    const cUcePduInfo* pdu = nullptr;
    if (LNQTM::getUceMsgPDU(msg, &flags1, &flags2, &pduLength, &pdu) != 0)
        return cSipQsigAppl::kInsecure;
    const bool secure = (*flags2 & UCE_MSGPARAM_EXT2_SECURE_RTP_CALL) != 0;
    SIP_TRACE(SIP_TRC_INFO, "Read security indication from UceMsg based on the SECURE_RTP_CALL flag: call is %s",
              secure ? "secure" : "insecure");
    return secure ? cSipQsigAppl::kSecure : cSipQsigAppl::kInsecure;
}

// Writes the flag that getSecurityIndicationFromUceMsg reads. The indication passed in is only a
// default: when the context has the secure third-party attribute, the value is worked out again
// from the dialog and the SDP, and the argument is ignored.
void setSecurityIndicationInUceMsg(cUceBaseMsg* msg, int indication, cSipContext* ctx)
{
    SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s_%d =>ENTER %s", "sipQsigServices", __LINE__, "setSecurityIndicationInUceMsg");
    // The destructor writes the exit trace, so the early return and the normal end are both
    // covered without a trace line at each.
    struct sExit
    {
        ~sExit()
        {
            SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s_%d <=EXIT %s", "sipQsigServices", __LINE__,
                      "setSecurityIndicationInUceMsg");
        }
    } exitTrace;
    uint64_t* flags1 = nullptr;
    uint64_t* flags2 = nullptr;
    uint32_t* pduLength = nullptr;
    cUcePduInfo* pdu = nullptr;
    // Without a context or without flag words the message stays untouched, and so does the
    // application's local security state.
    if (ctx == nullptr || LNQTM::getUceMsgPDU(msg, &flags1, &flags2, &pduLength, &pdu) != 0)
        return;
    // A reference, so that the changes below land in the message itself and not in a copy of the
    // word.
    uint64_t& word = *flags2;
    if (ctx->m_bits.m_xlaAttrsSecure3rdParty != 0)
    {
        cSipQsigAppl* appl = ctx->getQsigAppl();
        // The call's application dialog: its active one, else its first.
        const cSipDialogBase* dialog = ctx->getApplicationDialog();
        // All the conditions must hold: a dialog, TLS as its transport, an SDP message and a
        // secure network-side SDP. Secure media over a transport other than TLS therefore counts
        // as insecure. The null tests come first because the later terms dereference what they
        // test.
        const bool secure = dialog != nullptr && dialog->m_transportType == WIB_TT_TLS && ctx->getSdpMsg() != nullptr &&
                            ctx->getSdpMsg()->m_nwSideSdp.isSecureCall();
        // Written by the trace level alone, as every line of the message
        // helpers (not by the call's own trace).
        SIP_TRACE(SIP_TRC_INFO, "FRN2823: Set Local state to %s", secure ? "Secure" : "InSecure");
        // The local state is stored only if the call has a QSIG application; the flag in the
        // message is written either way.
        if (appl != nullptr)
            appl->m_localSecState = secure ? cSipQsigAppl::kSecure : cSipQsigAppl::kInsecure;
        indication = secure ? cSipQsigAppl::kSecure : cSipQsigAppl::kInsecure;
    }
    // Any value other than kSecure clears the bit, so a flag already in the message cannot outlive
    // an insecure indication. The other bits of the word are kept.
    if (indication == cSipQsigAppl::kSecure)
        word |= UCE_MSGPARAM_EXT2_SECURE_RTP_CALL;
    else
        word &= ~static_cast<uint64_t>(UCE_MSGPARAM_EXT2_SECURE_RTP_CALL);
}

// Records who owes the next SDP step of an INVITE. With SDP, an offer has arrived and the answer
// is pending; without SDP, an offer is marked as expected only when the call is not SIP-Q version
// 2. A version 2 call without SDP leaves both fields as they were.
void sipqNoteInviteOffer(cSipContext* ctx)
{
    if (ctx->getSdpState())
    {
        ctx->m_bits.m_offerAnswerState = kQsvcOfferRcvdAnswerPending;
        ctx->m_bits.m_offerExpected = 0;
        QSVC_TRACE(ctx, SIP_TRC_DETAIL, "setOfferRcvdAnswerPending(TRUE)");
    }
    else if (!isSipqV2(ctx))
    {
        ctx->m_bits.m_offerExpected = 1;
        QSVC_TRACE(ctx, SIP_TRC_DETAIL, "setOfferExpected(TRUE)");
    }
}

// Handles a call-back request in one of two ways and returns true on failure. With notHome set,
// the SETUP is only marked as a call-back call and false is returned. Otherwise an info request is
// built from the SETUP and the INVITE, sent to the scanning service, and the call moves to
// proceeding. Missing input, an event handler that is no dialog, an own alias that does not fit
// and a failed send all give true.
bool cQsigCallBackHandler::CCRequestHandler(sip_msg_struct_t* rec, cSipContext* ctx, int notHome, cUceSetup* setup)
{
    if (rec == nullptr || rec->pSipObject == nullptr || ctx == nullptr || setup == nullptr ||
        dynamic_cast<cSipDialogBase*>(rec->m_eventHandler) == nullptr)
        return true;
    cSipQsigAppl* qsig = ctx->getQsigAppl();
    if (qsig == nullptr)
        return true;
    cSipQsigFacade facade(*qsig);
    if (notHome != 0)
    {
        // Interworking is switched off only on this branch. A failure to add the call type element
        // is traced but does not fail the request: the type is still set and false is returned.
        facade.clearInterworking();
        if (populateCISCCallTypePdu(*setup, SIP_CISC_TYPE_CALLBACK) != 0)
            QSVC_TRACE(ctx, SIP_TRC_ERROR, "Failed adding CISCCallType into PDU");
        setQsigCallType(ctx, *qsig, cSipQsigAppl::eQsigCallCallback);
        return false;
    }
    QSVC_TRACE(ctx, SIP_TRC_INFO, "SIP-Q CALLBACK CISC call, sending to ACARSCAN");
    cSip* sip = rec->pSipObject;
    auto req = std::make_unique<cUceInfoRequest>();
    req->m_callSide = 0;
    req->infoRequestorID = SIP_QSIG_CCS_REQUESTOR;
    req->m_InfoType = RE_CCS_SIPQ;
    sUceInfoCcsSipq& ccs = req->m_data.m_ccsSipq;
    ccs.m_requestType = 8;
    // The kind is noted twice, in the request and in the context. With bit 0x100000 set, the
    // request says CCBS and m_qsigCcRequest becomes 1; with it clear, they are CCNR and 0.
    const bool ccbs = (setup->m_existingMsgParametersExt2 & kCcbsRequestBit) != 0;
    ccs.m_ccKind = ccbs ? CCS_SVC_CCBS : CCS_SVC_CCNR;
    ctx->m_qsigCcRequest = ccbs ? 1 : 0;
    ccs.m_operType = CCS_SIPQ_REQ_INITIAL_ACTIVATION_ATTEMPT_INTER_SPCS;
    ccs.m_endpointType = 1;
    ccs.m_endpointId = setup->m_endPointId;
    const std::string& callId = sip->getCallId();
    // The copy is limited to one byte less than the field, so a longer Call-ID is cut and the last
    // byte keeps the value the new request was built with. The directory number below is handled
    // the same way.
    std::memcpy(ccs.m_callId, callId.data(), std::min(callId.size(), sizeof ccs.m_callId - 1));
    const std::string fromUser = sipFromUriUser(sip);
    std::memcpy(ccs.m_dn, fromUser.data(), std::min(fromUser.size(), sizeof ccs.m_dn - 1));
    // The call's later reports to the scanning service name the same
    // directory number.
    std::memset(ctx->m_qsigCcDn, 0, sizeof ctx->m_qsigCcDn);
    // The context outlives this request, which is why its field is cleared before the copy: a
    // shorter number written over a longer one would otherwise keep the old tail, "789" over
    // "123456" reading as "789456".
    std::memcpy(ctx->m_qsigCcDn, fromUser.data(), std::min(fromUser.size(), sizeof ctx->m_qsigCcDn - 1));
    // The calling element travels as 203 bytes, the called one as its 200;
    // the context keeps both for the later reports (the called one with the
    // word before it in the SETUP).
    constexpr std::size_t kCallingElement = 203;
    static_assert(sizeof ccs.m_ccNumberA >= kCallingElement && sizeof ctx->m_qsigData1 >= kCallingElement);
    // The element is copied as raw octets, so its layout in the SETUP and in the request must stay
    // the same. The assertion above checks only that both targets are large enough.
    std::memcpy(static_cast<void*>(&ccs.m_ccNumberA), &setup->m_callingParty, kCallingElement);
    std::memcpy(ctx->m_qsigData1, &setup->m_callingParty, kCallingElement);
    std::memcpy(static_cast<void*>(&ccs.m_ccNumberB), &setup->m_calledParty, sizeof ccs.m_ccNumberB);
    // One copy takes the word and the called element together, which works only if they are
    // adjacent and the target is exactly their sum. For a 200-byte element that is 4 + 200 = 204
    // bytes. The two assertions stop the build if a structure change breaks this.
    static_assert(sizeof ctx->m_qsigData2 == sizeof(uint32_t) + sizeof setup->m_calledParty);
    static_assert(offsetof(cUceSetup, m_calledParty) == offsetof(cUceSetup, m_calledPartyReceived) + sizeof(uint32_t));
    std::memcpy(ctx->m_qsigData2, &setup->m_calledPartyReceived, sizeof ctx->m_qsigData2);
    // This bit comes from the third extension word, whereas the CCBS bit above comes from the
    // second; the two masks must not be applied to the same word.
    ccs.m_canRetainService = (setup->m_existingMsgParametersExt3 & kCanRetainServiceBit) != 0 ? 1 : 0;
    QSVC_TRACE(ctx, SIP_TRC_INFO, "SIP-Q ACAR can retain service set to %s", ccs.m_canRetainService ? "true" : "false");
    ccs.m_flag594 = 0;
    ccs.m_value596 = 5;
    req->m_sourceContext = ctx->m_sourceContext;
    req->m_destContext = ctx->m_destContext;
    // The scanning service answers to the alias the request names: one
    // that does not fit would leave the call waiting for an answer that
    // never comes, so the request is not sent.
    if (!sipqSetOwnAlias(*reinterpret_cast<cUceBaseMsg*>(req.get())))
    {
        QSVC_TRACE(ctx, SIP_TRC_ERROR, "SIP-Q  ACAR-ERROR: Length of myAlias  too long (%d)",
                   static_cast<int>(sipCmnControl.getOwnAliasName().size()));
        // At this point the context already holds the request kind, the directory number and both
        // parties, but the call type, the last engine event and the call state are still
        // unchanged.
        return true;
    }
    QSVC_TRACE(ctx, SIP_TRC_INFO, "SIP-Q ACAR callingPty=%s", ccs.m_ccNumberA.m_address.m_e164.m_digits);
    QSVC_TRACE(ctx, SIP_TRC_INFO, "SIP-Q ACAR calledPty=%s", ccs.m_ccNumberB.m_e164.m_digits);
    QSVC_TRACE(ctx, SIP_TRC_INFO, "SIP-Q ACAR CallID=%s", ccs.m_callId);
    // Set before the send, so the call counts as a call-back call even if the send fails.
    setQsigCallType(ctx, *qsig, cSipQsigAppl::eQsigCallCallback);

    // The message only points to the request, and its length is the fixed part of the info
    // request. The unique pointer keeps ownership, so the request is freed on return whether or
    // not it was sent.
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), static_cast<int32_t>(UCE_VYT_MSG_VERSION),
                    static_cast<int32_t>(cUceInfoRequest::kFixedLength), req.get()};
    const bool failed = VytComSendMessage(SIP_CCS_SCAN_ALIAS, &msg, 2) != VytSuccess;
    if (failed)
        QSVC_TRACE(ctx, SIP_TRC_ERROR, "ACAR-ERROR: UceInfoReq not sent to %s, errno=%d", SIP_CCS_SCAN_ALIAS,
                   ___VytErrno);
    // These steps run after a failed send too: the context then shows an info request as its last
    // engine event and the call is proceeding, and only the return value tells the caller of the
    // failure.
    ctx->m_lastUceEvent = UCE_MSGTYPE_INFO_REQUEST;
    sipqNoteInviteOffer(ctx);
    ctx->setCallState(eProceeding, true);
    return failed;
}

namespace
{
// The message-waiting request's fields (offsets of its 1420 bytes).
constexpr std::size_t kMwiVmUserKind = 0;
// The number texts have 32 bytes, from 4 up to the numbering plan at 36, which is why they are
// written with a limit of 31 characters.
constexpr std::size_t kMwiVmUserId = 4;
constexpr std::size_t kMwiVmUserNpi = 36;
constexpr std::size_t kMwiVmUserNoa = 40;
constexpr std::size_t kMwiData = 200;
// Data starts at 200 and 200 + 512 = 712, exactly where the server element begins. A longer limit
// would let the text run into that element.
constexpr std::size_t kMwiDataMax = 512;
constexpr std::size_t kMwiVmServerKind = 712;
// The server element repeats the layout of the user element from its own start: 712 + 4 = 716, 712
// + 36 = 748 and 712 + 40 = 752.
constexpr std::size_t kMwiVmServerId = 716;
constexpr std::size_t kMwiVmServerNpi = 748;
constexpr std::size_t kMwiVmServerNoa = 752;
constexpr std::size_t kMwiMode = 916;
constexpr std::size_t kMwiProfileId = 924;
constexpr std::size_t kMwiOrigCalledPresent = 928;
// Each optional number has a presence byte and starts six bytes after it. From 934 to the next
// presence byte at 1168 there are 234 bytes, and cMsgPubDn must not grow beyond them.
constexpr std::size_t kMwiOrigCalled = 934;
constexpr std::size_t kMwiCallingPresent = 1168;
constexpr std::size_t kMwiCalling = 1174;
// Longest served-user number the manager takes.
constexpr std::size_t kMwiDnMax = 30;

// Copies the bytes because the target is a plain byte array, where a store through an integer
// pointer would break the aliasing rules. The value is in host byte order.
void mwiPutInt(uint8_t* p, std::size_t at, int32_t value)
{
    std::memcpy(p + at, &value, sizeof value);
}

// Writes no terminator and cuts the text at max. The text ends correctly only over zeroed bytes,
// so a field written a second time has to be cleared first, as the served-user field is below.
void mwiPutText(uint8_t* p, std::size_t at, const std::string& text, std::size_t max)
{
    std::memcpy(p + at, text.data(), std::min(text.size(), max));
}

// Sets the presence byte together with the number, so neither can be sent without the other.
void mwiPutPubDn(uint8_t* p, std::size_t presentAt, std::size_t at, const std::string& number)
{
    cMsgPubDn dn{};
    dn.setDn(number);
    p[presentAt] = 1;
    std::memcpy(p + at, &dn, sizeof dn);
}
}  // namespace

// Turns the facade's message-waiting record into the manager's request. The QSIG values are filled
// in first, then numbers from the SIP message may replace or complete them, and the request is
// sent last. Returns 1 when nothing usable could be sent, and 0 after a send or for an operation
// that needs none.
int cQsigMwiHandler::sipQsigSendMWItoSmdiMgr(cSipQsigFacade& facade, const sip_msg_struct_t* rec)
{
    LNQTM::sQsigMwiData mwi{};
    if (!facade.checkData(LNQTM::FACADE_DATA_MWI) || facade.dataLength() != static_cast<int>(sizeof mwi))
    {
        SIP_TRACE(SIP_TRC_ERROR, "MWI: no message-waiting data in the facade");
        return 1;
    }
    // getData receives only a pointer, so the exact length test above is what ensures that the
    // record matches this structure.
    facade.getData(&mwi);
    // The record's texts are read within their fields.
    mwi.servedUserNr.m_digits[sizeof mwi.servedUserNr.m_digits - 1] = '\0';
    mwi.msgCentreId.m_digits[sizeof mwi.msgCentreId.m_digits - 1] = '\0';
    mwi.originatingNr.m_digits[sizeof mwi.originatingNr.m_digits - 1] = '\0';
    SIP_TRACE(SIP_TRC_INFO, "mwiData->m_mwiOperation = %d", mwi.m_mwiOperation);
    SIP_TRACE(SIP_TRC_INFO, "mwiData->msgCentreId = %s", mwi.msgCentreId.m_digits);
    SIP_TRACE(SIP_TRC_INFO, "mwiData->mwiService = %d", mwi.mwiService);
    SIP_TRACE(SIP_TRC_INFO, "mwiData->nbOfMessages = %d", mwi.nbOfMessages);
    SIP_TRACE(SIP_TRC_INFO, "mwiData->originatingNr = %s", mwi.originatingNr.m_digits);
    SIP_TRACE(SIP_TRC_INFO, "mwiData->servedUserNr = %s", mwi.servedUserNr.m_digits);

    sSmdiMwiRequest request{};
    uint8_t* p = request.bytes;
    const std::string servedUser = mwi.servedUserNr.m_digits;
    if (servedUser.size() > kMwiDnMax)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:DN length is greater than:%d, ignore the request...", static_cast<int>(kMwiDnMax));
        // A number of 30 characters goes on and one of 31 ends the request. It is refused and not
        // shortened, since a cut number would address a different mailbox.
        return 1;
    }
    mwiPutInt(p, kMwiVmUserKind, 1);
    mwiPutText(p, kMwiVmUserId, servedUser, 31);
    mwiPutInt(p, kMwiVmUserNpi, mwi.servedUserNr.m_numberingPlan);
    mwiPutInt(p, kMwiVmUserNoa, mwi.servedUserNr.m_natureOfAddress);
    SIP_TRACE(SIP_TRC_INFO, "setting vmUserId = %s, NOA=%d, NPI=%d ", servedUser.c_str(),
              mwi.servedUserNr.m_natureOfAddress, mwi.servedUserNr.m_numberingPlan);

    std::string data;
    // Only an activation with a known count needs the header: a count of 3 gives "Voice-Message:
    // 3/0". In the other two cases the data field stays empty.
    if (mwi.m_mwiOperation == 2)
        SIP_TRACE(SIP_TRC_INFO, "SIP-Q: Operation is MWI_DEACTIVATE. No Voice-Message header is required");
    else if (mwi.nbOfMessages == LNQTM::sQsigMwiData::NB_OF_MESSAGES_UNKNOWN)
        SIP_TRACE(SIP_TRC_INFO, "SIP-Q: Operation is MWI_ACTIVATE but there was no number of msgs received from the "
                                "network. No Voice-Message header is required");
    else
        data = "Voice-Message: " + std::to_string(mwi.nbOfMessages) + "/0";
    if (data.size() > kMwiDataMax - 1)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Data length is grater than:%d, ignore the request...", static_cast<int>(kMwiDataMax));
        return 1;
    }
    mwiPutText(p, kMwiData, data, kMwiDataMax - 1);

    // Without a message centre the whole server element, its kind included, keeps its initial
    // value.
    if (mwi.m_msgCentrePresent == 1)
    {
        mwiPutInt(p, kMwiVmServerKind, 1);
        mwiPutText(p, kMwiVmServerId, mwi.msgCentreId.m_digits, 31);
        mwiPutInt(p, kMwiVmServerNpi, mwi.msgCentreId.m_numberingPlan);
        mwiPutInt(p, kMwiVmServerNoa, mwi.msgCentreId.m_natureOfAddress);
        SIP_TRACE(SIP_TRC_INFO, "setting vmServerId=%s, NOA=%d, NPI=%d", mwi.msgCentreId.m_digits,
                  mwi.msgCentreId.m_natureOfAddress, mwi.msgCentreId.m_numberingPlan);
    }

    // The two numberings are reversed: operation 1, activate, becomes mode 2, and operation 2,
    // deactivate, becomes mode 1. Any other operation ends here with 0, so the caller sees no
    // error although nothing was sent.
    int32_t mode = 0;
    if (mwi.m_mwiOperation == 1)
        mode = 2;
    else if (mwi.m_mwiOperation == 2)
        mode = 1;
    else
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: MWI INTERROGATE is not supported, don't send message to SMDI");
        return 0;
    }
    mwiPutInt(p, kMwiMode, mode);
    SIP_TRACE(SIP_TRC_INFO, "MWI request contains mode:%d,Data:%s", mode, data.c_str());

    // The record may be null. The request then goes out with the QSIG numbers alone, without a
    // profile id and without the two optional numbers.
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    bool hasContact = false;
    if (sip != nullptr)
    {
        // The header has to be parsed before the iterator is started; only the presence of a
        // contact is of interest, not its content.
        sip->parseContact();
        sip->contact_iter_begin();
        hasContact = sip->contact_iter_not_done();
    }
    if (hasContact)
    {
        mwiPutInt(p, kMwiProfileId, rec->profileId);
        SIP_TRACE(SIP_TRC_INFO, "SMDI: End point profile ID %d ", rec->profileId);
    }
    else
        SIP_TRACE(SIP_TRC_INFO, "SMDI: No Contact header in message from SIPQ or "
                                "Quv/Sip/Profile_validate_based_on_contact is NO.");

    if (sip != nullptr)
    {
        const std::string fromUser = sipFromUriUser(sip);
        const std::string toUser = sipToUriUser(sip);
        // The setting decides which SIP number names the mailbox: the user of the request URI if
        // it is set, else the user of the From header. In both cases From also becomes the
        // original called number. A user part that is not dialable leaves the served number of the
        // QSIG record in place.
        if (sipControl.m_start.mwiUseTranslatorOutputDn)
        {
            const std::string ruriUser = sipRequestUriUser(sip);
            if (qsvcDialable(ruriUser))
            {
                // Clears the number written earlier, as the new one may be shorter. The numbering
                // plan and nature of address are not touched and remain those of the QSIG record.
                std::memset(p + kMwiVmUserId, 0, 32);
                mwiPutText(p, kMwiVmUserId, ruriUser, 31);
                SIP_TRACE(SIP_TRC_INFO, "MWI flag is set: vmUserId=%s vmUserNOA=%d, vmUserNPI=%d", ruriUser.c_str(),
                          mwi.servedUserNr.m_natureOfAddress, mwi.servedUserNr.m_numberingPlan);
            }
            if (qsvcDialable(fromUser))
            {
                mwiPutPubDn(p, kMwiOrigCalledPresent, kMwiOrigCalled, fromUser);
                SIP_TRACE(SIP_TRC_INFO, "MWI flag is set: originalCalledPartyNumber=%s ", fromUser.c_str());
            }
        }
        else if (qsvcDialable(fromUser))
        {
            std::memset(p + kMwiVmUserId, 0, 32);
            mwiPutText(p, kMwiVmUserId, fromUser, 31);
            mwiPutPubDn(p, kMwiOrigCalledPresent, kMwiOrigCalled, fromUser);
            SIP_TRACE(SIP_TRC_INFO,
                      "MWI flag is not set: vmUserId=%s vmUserNOA=%d, vmUserNPI=%d, originalCalledPartyNumber=%s",
                      fromUser.c_str(), mwi.servedUserNr.m_natureOfAddress, mwi.servedUserNr.m_numberingPlan,
                      fromUser.c_str());
        }
        // The To user becomes the calling number whichever way the setting above went; if it is
        // not dialable, the presence byte stays unset.
        if (qsvcDialable(toUser))
        {
            mwiPutPubDn(p, kMwiCallingPresent, kMwiCalling, toUser);
            SIP_TRACE(SIP_TRC_INFO, "callingPartyNumber=%s", toUser.c_str());
        }
    }

    VytComMsg_t out{SRS_SMDI_MWI_REQUEST, static_cast<int32_t>(UCE_VYT_MSG_VERSION), sSmdiMwiRequest::SIZE,
                    request.bytes};
    if (VytComSendMessage(SIP_SMDI_ALIAS, &out, 2) != VytSuccess)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: UAGATE failed to send MWI to smdiMgr; errorNo=%d", ___VytErrno);
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "UAGATE successfully sent MWI message to MWI manager.");
    return 0;
}

// The opposite direction of sipQsigSendMWItoSmdiMgr: it reads the manager's request and stores a
// message-waiting record in the facade for an outgoing INVITE. No length is passed, so the caller
// must supply a buffer that reaches past the centre's nature of address at 728 + 40 = 768.
int cQsigMwiHandler::fillFacadeForInvite(cSipQsigFacade& facade, const uint8_t* p)
{
    if (p == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "MWI: pMsg is NULL");
        return 1;
    }
    // Offsets of the manager's request (see sQsigMwiRequestView).
    constexpr std::size_t kServed = 0;
    constexpr std::size_t kActivation = 200;
    constexpr std::size_t kData = 210;
    constexpr std::size_t kDataEnd = 722;
    constexpr std::size_t kCentre = 728;
    // Reads one number element: text at 4, numbering plan at 36, nature of address at 40. The text
    // copy leaves the last byte of the digits alone, so a source without a terminator still ends
    // within the field of the record, which starts out empty.
    const auto element = [p](std::size_t at, LNQTM::sQsigNumber& out) {
        const char* text = reinterpret_cast<const char*>(p + at + 4);
        std::memcpy(out.m_digits, text, ::strnlen(text, sizeof out.m_digits - 1));
        std::memcpy(&out.m_numberingPlan, p + at + 36, sizeof out.m_numberingPlan);
        std::memcpy(&out.m_natureOfAddress, p + at + 40, sizeof out.m_natureOfAddress);
    };
    LNQTM::sQsigMwiData mwi{};
    mwi.m_mwiOperation = p[kActivation] != 0 ? 1 : 2;
    mwi.m_flag = 1;
    mwi.m_word = 1;
    element(kServed, mwi.servedUserNr);
    SIP_TRACE(SIP_TRC_INFO, "MWI: Setting destination [%s] NOA=%d NumberingPlan=%d", mwi.servedUserNr.m_digits,
              mwi.servedUserNr.m_natureOfAddress, mwi.servedUserNr.m_numberingPlan);
    mwi.m_msgCentrePresent = 1;
    element(kCentre, mwi.msgCentreId);
    SIP_TRACE(SIP_TRC_INFO, "MWI: Setting msgCentreId [%s] NOA=%d NumberingPlan=%d", mwi.msgCentreId.m_digits,
              mwi.msgCentreId.m_natureOfAddress, mwi.msgCentreId.m_numberingPlan);
    mwi.mwiService = 1;
    // Stores the integer's bytes as the digits. On a little-endian host they are 0x20 followed by
    // three zeros, so the originating number reads as a single space.
    const int32_t originating = 32;
    std::memcpy(mwi.originatingNr.m_digits, &originating, sizeof originating);
    // The data text is read within its field.
    const char* data = reinterpret_cast<const char*>(p + kData);
    const std::string text(data, ::strnlen(data, kDataEnd - kData));
    static constexpr char kVoiceMessage[] = "Voice-Message: ";
    const std::size_t at = text.find(kVoiceMessage);
    // Skips the 15 characters of the header name, colon and space; strtol then stops at the slash,
    // so "Voice-Message: 3/0" gives 3. A text without the header, or without digits after it,
    // gives 0.
    mwi.nbOfMessages =
        at == std::string::npos ? 0 : static_cast<int32_t>(std::strtol(text.c_str() + at + sizeof kVoiceMessage - 1, nullptr, 10));
    SIP_TRACE(SIP_TRC_INFO, "MWI: Number of messages string = %s", text.c_str());
    SIP_TRACE(SIP_TRC_INFO, "MWI: Number of messages = %d", mwi.nbOfMessages);
    SIP_TRACE(SIP_TRC_INFO, "MWI: Operation = %i (%s)", mwi.m_mwiOperation,
              mwi.m_mwiOperation == 1 ? "activate" : "de-activate");
    // The size stored here is the one sipQsigSendMWItoSmdiMgr compares against, so both must use
    // the same structure.
    facade.setData(LNQTM::FACADE_DATA_MWI, &mwi, static_cast<int>(sizeof mwi));
    return 0;
}

// Marks a network call pickup and leaves the SETUP for the engine to carry on with; nothing is
// sent here. The offer state, call state and call type are set before the element is added, so a
// nonzero result from that step leaves them changed. Missing input gives 1 with nothing changed.
int cQsigNwCpuHandler::NwCpuRequestHandler(cSipContext* ctx, cUceSetup* setup)
{
    if (ctx == nullptr || setup == nullptr || ctx->getQsigAppl() == nullptr)
        return 1;
    sipqNoteInviteOffer(ctx);
    ctx->setCallState(eProceeding, true);
    setQsigCallType(ctx, *ctx->getQsigAppl(), cSipQsigAppl::eQsigCallNwCpu);
    const int rc = populateCISCCallTypePdu(*setup, SIP_CISC_TYPE_NWCPU);
    if (rc != 0)
        QSVC_TRACE(ctx, SIP_TRC_ERROR, "Failed adding CISCCallType into PDU");
    return rc;
}
