// CONNECT: a received one into the call-engine ANSWER (or, on a
// call-completion connection, into its information request), one built
// from an ANSWER.
#include "LnqtmConnect.h"

#include "Asn1Ber.h"
#include "LnqtmCallDiversion.h"
#include "LnqtmCallIdentity.h"
#include "LnqtmClassmarks.h"
#include "LnqtmConv.h"
#include "LnqtmGroupIndication.h"
#include "LnqtmLintraN.h"
#include "LnqtmLintraNQ.h"
#include "LnqtmMapping.h"
#include "LnqtmNumberFields.h"
#include "LnqtmNumbers.h"
#include "LnqtmPickup.h"
#include "LnqtmPnsf.h"
#include "LnqtmSetup.h"
#include "LnqtmTraces.h"
#include "Q931Elements.h"
#include "Q932Facility.h"
#include "RoseDispatch.h"
#include "UceAnswer.h"
#include "UceInfoRequest.h"
#include "UceMsgParam.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace LNQTM
{
namespace
{
// process_connect accepts these three elements without reading them. An identifier that its switch
// does not list goes to unexpected() instead, so removing one of these cases would turn a harmless
// element into an error trace.
constexpr uint8_t IE_CONNECTED_SUBADDRESS = 0x4D;
constexpr uint8_t IE_IGNORED_0D = 0x0D;
constexpr uint8_t IE_LOW_LAYER_COMPATIBILITY = 0x7C;
constexpr int QSIG_OP_CONNECTED_NAME = 2;
// ccError compares the error value of a call-completion answer with this number. A match is
// reported as a short-term failure, a different value as a long-term one.
constexpr int64_t CC_SHORT_TERM_REJECTION = 1010;
constexpr int32_t CCS_MSG_CLASS_RESPONSE = 8;
// Values of m_pickData.m_pickType. On receipt they tell pickupParty which of the two stored
// parties to show; on sending they tell generate_connect which pickup answer to add. The value 0,
// left by the memset calls in the pickup handlers, matches none of them and so means that there is
// no pickup.
constexpr int32_t PICK_JOIN = 1;
constexpr int32_t PICK_GROUP_ON = 2;
constexpr int32_t PICK_GROUP_OFF = 3;
constexpr int32_t PICK_INFO = 4;
// The picked-up party of a call pickup join result: [0] constructed.
constexpr uint8_t kPickedUpPartyTag = 0xA0;

// What the CONNECT handlers get as their context.
struct sConnectContext
{
    // process_connect sets this for both kinds of message: to the caller's ANSWER, or to a
    // throwaway one when the caller passed an information request. Handlers therefore check the
    // context for null but not this pointer.
    cUceAnswer* m_answer;
    SMFacade* m_facade;
    // Null unless the CONNECT is read into an information request. The call-completion handlers
    // reach their output through ccsOf and stop when this is null.
    cUceInfoRequest* m_request;
};

std::string numberOf(const sCisNumInfo& n) { return std::string(n.m_number.getDn()); }

void handleConnectedName(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg, void* context)
{
    auto* c = static_cast<sConnectContext*>(context);
    // The name is parsed into a scratch display, so an argument that fails to parse leaves the
    // ANSWER as it was. Copying the name alone also keeps a number that another element of the
    // same CONNECT has already put into the display.
    sCisDisplayInfo scratch;
    if (c == nullptr || !parseNameArgument(arg, scratch, c->m_facade))
        return;
    c->m_answer->m_displayInfo.m_nameInfo = scratch.m_nameInfo;
    // The display parameter is not flagged here. process_connect does that after the last element,
    // once it knows whether a name without a number may be kept.
    c->m_answer->m_displayInfo.m_namePresent = 1;
    traceText(c->m_facade, SMFacade::TraceInfo, "LNQTM-RX CONNECT:Got Connected Name '" + recordText(scratch.m_nameInfo));
}

// Lintra-N: the connected number, the classmarks and the answer to an
// intercom call's PNSF.
void handleLintraN(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg, void* context)
{
    auto* c = static_cast<sConnectContext*>(context);
    if (c == nullptr)
        return;
    SMFacade* facade = c->m_facade;
    cUceAnswer& a = *c->m_answer;
    // The rest of this handler writes ANSWER fields and flags, so a context message of another
    // type is refused before decoding.
    if (a.m_messageId != UCE_MSGTYPE_ANSWER)
    {
        facade->Trace(SMFacade::TraceError, "Invalid Uce Msg for handling of the Lintra-N IE");
        return;
    }
    facade->Trace(SMFacade::TraceInfo, "RX-CONNECT: Found Lintra-N IE");
    sLintraNParts parts;
    // A CONNECT's facility is read for the connected number, the classmarks
    // and the PNSF only.
    if (!decodeLintraNParts(arg, facade, LINTRA_N_CONNECTED_NUMBER, parts, false))
    {
        facade->Trace(SMFacade::TraceError, "RX-CONNECT: Lintra-N IE decoding failure");
        return;
    }
    if (parts.m_display.m_numberPresent != 0)
    {
        // A number already in the display wins, and the Lintra-N number fills a gap. The outcome
        // therefore depends on the order of the elements: if the connected number element came
        // first, its number stays.
        if (a.m_displayInfo.m_numberPresent == 0)
        {
            a.m_displayInfo.m_numInfo = parts.m_display.m_numInfo;
            a.m_displayInfo.m_numberPresent = 1;
        }
        setParam(a, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    }
    if ((parts.m_found & LINTRA_N_FOUND_CLASSMARKS) != 0)
    {
        parts.m_classmarks.toUceClassmarks(a.m_classMarks);
        setParam(a, UCE_MSGPARAM_EXT2_CLASS_MARK);
        trace_uce_classmarks("UceAnswer classmarks", a.m_classMarks.classmarks);
    }
    if ((parts.m_found & LINTRA_N_FOUND_PNSF) == 0)
    {
        // For an intercom call, a Lintra-N facility without a PNSF counts as a rejection, so the
        // response becomes 0. Clearing the intercom mark afterwards matters when a second Lintra-N
        // facility without a PNSF follows: it then finds no intercom call and does not overwrite
        // the response already stored.
        if (facade->isIntercomCall())
        {
            setParam(a, UCE_MSGPARAM_EXT3_INTERCOM);
            a.m_intercomResponse = 0;
            sourceTrace(facade, SMFacade::TraceInfo, "connect", __LINE__,
                        "Q931:No PNSF_ACK/REJ in the CONNECT set it to PNSF_REJ");
            facade->setIntercomCall(false);
        }
    }
    else if (parts.m_pnsf.hasOctet4(0) && parts.m_pnsf.octet4(0) == PNSF_IE::PNSF_SPEAKER_PHONE_CONTROL)
    {
        // Here a PNSF for speaker phone control is present, and its facility code decides: code 0
        // gives response 1 (ACK), and the explicit rejection code gives response 0 (REJ). This
        // branch does not ask whether the call is marked as an intercom call, but it clears the
        // mark like the branch above.
        setParam(a, UCE_MSGPARAM_EXT3_INTERCOM);
        if (parts.m_pnsf.privateFacilityCode() == 0)
            a.m_intercomResponse = 1;
        else if (parts.m_pnsf.privateFacilityCode() == PNSF_IE::PNSF_EXPLICIT_FACILITY_REJECTION)
            a.m_intercomResponse = 0;
        sourceTrace(facade, SMFacade::TraceInfo, "connect", __LINE__,
                    std::string("UceAnswer is set with PNSF ") + (a.m_intercomResponse == 1 ? "ACK" : "REJ") +
                        " response for Intercom Call");
        facade->setIntercomCall(false);
    }
    facade->Trace(SMFacade::TraceInfo, "update Lintra-N Info in the ANSWER msg");
}

void handleDivertingLegInfo1(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg,
                             void* context)
{
    auto* c = static_cast<sConnectContext*>(context);
    if (c == nullptr)
        return;
    c->m_facade->Trace(SMFacade::TraceInfo, "LNQTM-RX CONNECT: Entered handle_divertingLegInfo1");
    // The decoded record is local and nothing from it is copied into the ANSWER. The decoder also
    // receives the active number fields and the facade, so whatever outlasts this handler goes
    // through those two.
    sNqDivertingLegInformation1 record;
    initDivertingLegInformation1(record);
    decode_divertingLegInfo1(arg, record, activeNumberFields(), c->m_facade);
}

void handleDiversionReasonHistory(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg,
                                  void* context)
{
    auto* c = static_cast<sConnectContext*>(context);
    if (c == nullptr)
        return;
    c->m_facade->Trace(SMFacade::TraceInfo, "LNQTM-RX CONNECT: Entered handle_nqDiversionReasonHistory");
    // As with divertingLegInformation1, the history is decoded into a local that ends with the
    // handler, and the ANSWER is not changed.
    sNqDivRsnHist history{};
    decode_nqDiversionReasonHistory(arg, history, c->m_facade);
}

// divertingLegInformation3: the diverted-to party fills a display still
// without a number (and gives its name), unless the subscription option
// forbids disclosing the diversion; divertingLegInformation1 is no longer
// awaited.
void handleDivertingLegInfo3(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg,
                             void* context)
{
    auto* c = static_cast<sConnectContext*>(context);
    if (c == nullptr)
        return;
    SMFacade* facade = c->m_facade;
    facade->Trace(SMFacade::TraceInfo, "LNQTM-RX CONNECT: Entered handle_divertingLegInfo3");
    sNqDivertingLegInformation3 record;
    initDivertingLegInformation3(record);
    // A failed decode returns before the wait for this operation is ended. process_connect then
    // still treats a name without a number as partial information and discards it.
    if (!decode_divertingLegInfo3(arg, record, facade))
        return;
    // The restriction hides the party but does not stop the wait: the flag below is cleared in
    // both cases, because the awaited operation has arrived either way.
    if (!facade->isSubOpt_Restriction())
        showDivertedToParty(*c->m_answer, record.m_redirectionParty, facade);
    facade->setReceivedDivLegInfo1(false);
}

// Call pickup information: the picking party of a call picked up across
// the network, announced as a remote retrieval.
void handlePickInfo(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg, void* context)
{
    auto* c = static_cast<sConnectContext*>(context);
    if (c == nullptr)
        return;
    SMFacade* facade = c->m_facade;
    cUceAnswer& a = *c->m_answer;
    // Cleared before decoding, so a failed decode leaves pick type 0 and pickupParty does nothing.
    // It also drops what an earlier pickup operation in the same CONNECT had stored.
    std::memset(&a.m_pickData, 0, sizeof a.m_pickData);
    facade->Trace(SMFacade::TraceInfo, "RX CONNECT: CPU CPickInfo.inv Operation found");
    sQsigPick pick{};
    if (!decode_cPickInfoArg(arg, pick, facade))
    {
        facade->Trace(SMFacade::TraceSevere, "LNQTM: CPickInfo operation decoding failure.");
        return;
    }
    a.m_pickData.m_partyToRetrieveDisplayInfo = pick.m_partyToRetrieveDisplayInfo;
    a.m_pickData.m_partyToRetrieveFromDisplayInfo = pick.m_partyToRetrieveFromDisplayInfo;
    setParam(a, UCE_MSGPARAM_NOTIFICATION_INDICATOR);
    // This flag makes process_connect call pickupParty when the CONNECT brought no number. With
    // PICK_INFO the party then shown is m_partyToRetrieveFromDisplayInfo, which here holds the
    // picking party.
    setParam(a, UCE_MSGPARAM_EXT3_SPICK_SET);
    a.m_pickData.m_pickType = PICK_INFO;
    // A notification element later in the same CONNECT replaces this value if the engine knows its
    // indicator, since both are stored in the same field.
    a.m_notificationIndicator = UCE_NOTIFY_REMOTE_RETRIEVAL;
    facade->Trace(SMFacade::TraceInfo, "LNQTM: CPickInfo setting RemoteRetrieval.");
    const sCisNumInfo& picking = a.m_pickData.m_partyToRetrieveFromDisplayInfo.m_numInfo;
    traceText(facade, SMFacade::TraceInfo, "RX CONNECT: CPU CPickInfo.inv pickingParty=" + numberOf(picking));
    // There may be no active collector of number fields, hence the test. The picking number is
    // registered with its operation and a field name when there is one.
    if (cSIPQ_NumberFields* fields = activeNumberFields())
        fields->addField(NUMBER_FIELD_NQ_OPERATION, LNQ_OP_CPICK_INFO, 0, "cPickInfo.pickingParty", picking, facade);
}

// Impact level: the call level, for an endpoint configured for it.
void handleImpactLevel(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg, void* context)
{
    auto* c = static_cast<sConnectContext*>(context);
    // The null test has to come first, because the configuration is read through the context. For
    // an endpoint without the attribute, the operation is dropped before it is decoded.
    if (c == nullptr || !c->m_facade->isImpactLevelEndpointAttrSet(false))
        return;
    int level = -2;
    if (!decodeImpactLevelInv(arg, c->m_facade, level))
        return;
    traceText(c->m_facade, SMFacade::TraceInfo, "RX CONNECT: ImpactLevel.inv: callLevel=" + std::to_string(level));
    writeImpactLevelInUceMsg(c->m_facade, reinterpret_cast<cUceBaseMsg*>(c->m_answer), level);
}

// SIP header transport: the audio-only warning degrades the call.
void handleSipHeaderTransport(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg,
                              void* context)
{
    auto* c = static_cast<sConnectContext*>(context);
    if (c == nullptr)
        return;
    int cause = -1;
    bool warning = false;
    // Two things must hold before the ANSWER is changed: the argument decodes, and it carries the
    // warning. The cause is read by the decoder but plays no part in the decision.
    if (!decode_SipHeaderTransport(arg, cause, warning, c->m_facade) || !warning)
        return;
    sourceTrace(c->m_facade, SMFacade::TraceInfo, "connect", __LINE__,
                "ANF-SHT SIP Header Transport: setting m_callDegradationToAudioOnly");
    setParam(*c->m_answer, UCE_MSGPARAM_EXT2_BITWISEDATA);
    // The bit is OR-ed in so that other bits already set in m_bitwiseData survive.
    // generate_connect tests the same bit together with the same parameter flag when it builds a
    // CONNECT.
    c->m_answer->m_bitwiseData |= UCE_ANSWER_BITS_AUDIO_ONLY;
}

// ---- answers to what this side invoked ----
sUceInfoCcsSipq* ccsOf(const sConnectContext* c) { return c->m_request != nullptr ? &c->m_request->m_data.m_ccsSipq : nullptr; }

// Handles the positive answer to a call-completion request by filling the CCS part of the
// information request. For a CONNECT read into an ANSWER there is no such part, and the handler
// ends after its first trace. Message class and operation type are written before the result is
// examined, so a result without a body still yields a response, with retain service 0.
void ccResult(const Q932::RoseRetResult& rr, void* context)
{
    auto* c = static_cast<sConnectContext*>(context);
    if (c == nullptr)
        return;
    SMFacade* f = c->m_facade;
    f->Trace(SMFacade::TraceInfo, "SIPQ - Entering handle_ccbs");
    sUceInfoCcsSipq* ccs = ccsOf(c);
    if (ccs == nullptr)
        return;
    ccs->m_ccsMsgClass = CCS_MSG_CLASS_RESPONSE;
    ccs->m_operType = CCS_SIPQ_RESP_DELAYED_PROCESSING;
    const uint16_t id = rr.id();
    // The id is compared only while an invoke of that kind is pending, so an id left over from an
    // earlier request cannot match by chance. An answer that matches neither kind is not decoded,
    // and retain service stays false.
    const bool ccbs = f->hasCcInvoke() && id == f->getCcInvoke();
    const bool ccnr = f->hasCcnrInvoke() && id == f->getCcnrInvoke();
    if (ccbs)
        f->Trace(SMFacade::TraceInfo, "LNQTM-RX CONNECT: CCBS.rr Received");
    else if (ccnr)
        f->Trace(SMFacade::TraceInfo, "LNQTM-RX CONNECT:CCNR.rr Received");
    bool retain = false;
    if (!rr.hasSubfield(1))
        f->Trace(SMFacade::TraceInfo, "LNQTM-RX CONNECT:SIP-Q - Invalid ccbs.rr");
    else if (ccbs || ccnr)
    {
        f->Trace(SMFacade::TraceInfo, "SIPQ - CCBS/CCNR return result found. Start decoding");
        const ASN1::BEREncoded result = rr.operationResult();
        // The result is a sequence whose field 0 concerns path reservation and whose field 1 is
        // the retain-service boolean, the same layout addCcResult writes. A result with field 0
        // alone takes the default of false. A field 1 with content 0xFF decodes to a non-zero
        // number and gives true; content 0x00 gives false.
        if (result.isConstructed() && result.hasSubfield(1))
        {
            f->Trace(SMFacade::TraceInfo, "SIPQ - can retain service data found ");
            const ASN1::BEREncoded field = result.Subfield(1);
            retain = ASN1::DecodeNumber(field.contents(), field.Length()) != 0;
            f->Trace(SMFacade::TraceInfo, retain ? "SIPQ - can retain service is set to true. "
                                                 : "SIPQ - can retain service is set to false");
        }
        else
            f->Trace(SMFacade::TraceInfo, "SIPQ - can retain service data not found, setting to default:false ");
    }
    // Written on every path that gets past the null checks, so the request does not keep an older
    // value.
    ccs->m_canRetainService = retain ? 1 : 0;
}

// Turns an error answer into a short-term or long-term failure in the information request. The
// invoke id selects the trace text and has no influence on the stored type.
void ccError(const Q932::RoseRetError& re, void* context)
{
    auto* c = static_cast<sConnectContext*>(context);
    sUceInfoCcsSipq* ccs = c != nullptr ? ccsOf(c) : nullptr;
    if (ccs == nullptr)
        return;
    const ASN1::BEREncoded error = re.errorValue();
    // The constructed test comes first because DecodeNumber is meant for a primitive value. For
    // example, a primitive error value of 1010 gives the short-term type, while 1011 or a
    // constructed value gives the long-term type.
    const bool shortTerm = !error.isConstructed() &&
                           ASN1::DecodeNumber(error.contents(), error.Length()) == CC_SHORT_TERM_REJECTION;
    const int32_t type = shortTerm ? CCS_SIPQ_RESP_ERROR_SHORT_TERM : CCS_SIPQ_RESP_ERROR_LONG_TERM;
    ccs->m_ccsMsgClass = CCS_MSG_CLASS_RESPONSE;
    ccs->m_operType = type;
    SMFacade* f = c->m_facade;
    if (f->hasCcInvoke() && re.id() == f->getCcInvoke())
        traceText(f, SMFacade::TraceInfo, "LNQTM-RX CONNECT: CCBS.re Received, Status is " + std::to_string(type));
    else if (f->hasCcnrInvoke() && re.id() == f->getCcnrInvoke())
        traceText(f, SMFacade::TraceInfo, "LNQTM-RX CONNECT: CCNR.re Received, Status is " + std::to_string(type));
    else
        f->Trace(SMFacade::TraceInfo, "");
}

// A reject carries no error value that could mark it as temporary, so it is reported as a
// long-term failure in every case that reaches the request.
void ccReject(const Q932::RoseReject& rej, void* context)
{
    auto* c = static_cast<sConnectContext*>(context);
    sUceInfoCcsSipq* ccs = c != nullptr ? ccsOf(c) : nullptr;
    if (ccs == nullptr)
        return;
    ccs->m_ccsMsgClass = CCS_MSG_CLASS_RESPONSE;
    ccs->m_operType = CCS_SIPQ_RESP_ERROR_LONG_TERM;
    SMFacade* f = c->m_facade;
    if (f->hasCcInvoke() && rej.id() == f->getCcInvoke())
        f->Trace(SMFacade::TraceInfo, "LNQTM-RX CONNECT: CCBS.rej received -- Rejected!");
    else if (f->hasCcnrInvoke() && rej.id() == f->getCcnrInvoke())
        f->Trace(SMFacade::TraceInfo, "LNQTM-RX CONNECT:CCNR.rej received --- Rejected!");
}

// Completes a path replacement set up by this side. The result's content is not needed: the call
// identity comes from the facade, which kept it, and goes into the ANSWER. After that the state
// and invoke id are reset, so the path replacement no longer counts as pending.
void prResult(const Q932::RoseRetResult&, void* context)
{
    auto* c = static_cast<sConnectContext*>(context);
    if (c == nullptr)
        return;
    SMFacade* f = c->m_facade;
    const char* identity = f->getPrCallIdentity();
    // The field is zeroed first because the copy below brings no terminator. At most 4 characters
    // are copied: an identity of "12" copies two bytes and leaves zeros behind them, and a null
    // identity leaves the field empty. The trace further down reads the field as a C string.
    std::memset(c->m_answer->m_prCallIdentity, 0, sizeof c->m_answer->m_prCallIdentity);
    if (identity != nullptr)
        std::memcpy(c->m_answer->m_prCallIdentity, identity, ::strnlen(identity, 4));
    setParam(*c->m_answer, UCE_MSGPARAM_EXT2_PR_CALL_IDENTITY);
    f->setPrState(SMFacade::PrNone);
    f->clearPrInvokeId();
    traceText(f, SMFacade::TraceInfo,
              std::string("LNQTM-RX CONNECT:prSetup.RR - callIdentity '") + c->m_answer->m_prCallIdentity + "'");
}

// Evaluates the answer to the SPE invoke and stores the call type: 32 for secure, 64 for not
// secure. A result with the right id but a missing or malformed body counts as an answer and gives
// 64. A result with a foreign id changes nothing, so the real answer can still arrive.
void speResult(const Q932::RoseRetResult& rr, void* context)
{
    auto* c = static_cast<sConnectContext*>(context);
    if (c == nullptr)
        return;
    SMFacade* f = c->m_facade;
    f->Trace(SMFacade::TraceInfo, "LNQTM-RX CONNECT:FRN2149(SPE) - handle_spe_rr");
    // Starting from the insecure value means that every path which does not find a valid true
    // boolean ends with 64.
    uint16_t type = 64;
    try
    {
        if (rr.hasSubfield(1) && rr.id() == f->getSpeInvoke())
        {
            const ASN1::BEREncoded result = rr.operationResult();
            // The first field must be a universal BOOLEAN with one content octet, and any non-zero
            // octet is true. Octets 01 01 FF give type 32, and 01 01 00 give type 64. The length
            // test also guards the read of contents()[0].
            if (result.isConstructed() && result.hasSubfield(0) && result.Subfield(0).identifier() == ASN1::TAG_BOOLEAN &&
                result.Subfield(0).Length() == 1)
            {
                const bool secure = result.Subfield(0).contents()[0] != 0;
                type = secure ? 32 : 64;
                traceText(f, SMFacade::TraceInfo,
                          std::string("LNQTM-RX CONNECT: FRN2149(SPE) - handle_spe_rr: tLSe2e = ") +
                              (secure ? "true" : "false"));
            }
            else
                f->Trace(SMFacade::TraceInfo, "LNQTM-RX CONNECT: FRN2149(SPE) - handle_spe_rr: invalid SPE.tLSe2e");
        }
        else if (rr.id() != f->getSpeInvoke())
        {
            // Not the answer to this side's invoke: the state stays.
            f->Trace(SMFacade::TraceInfo, "LNQTM-RX CONNECT:FRN2149(SPE): Incorrect InvokeId in SPE.rr");
            return;
        }
    }
    catch (const std::logic_error&)
    {
        // A decoding exception is treated as an insecure answer: the same three facade updates are
        // made as on the normal path, with 64 as the type. Otherwise the invoke would remain
        // pending after its answer had come.
        f->Trace(SMFacade::TraceInfo, "LNQTM-RX CONNECT: FRN2149(SPE) - handle_spe_rr failed.");
        f->clearSpeInvoke();
        f->setXBrandelCallType(64);
        f->setReceived_SpeRr();
        return;
    }
    f->setXBrandelCallType(type);
    f->clearSpeInvoke();
    f->setReceived_SpeRr();
    f->Trace(SMFacade::TraceInfo, "RX-CONNECT FRN2149(SPE) - handle_spe_rr:Secure");
}

// An error and a reject share speAnswerInsecure. The last argument is the difference: a reject may
// additionally block SPE on an interworking call, an error does not.
void speError(const Q932::RoseRetError& re, void* context)
{
    if (auto* c = static_cast<sConnectContext*>(context))
        speAnswerInsecure(c->m_facade, re.id(), "LNQTM-RX CONNECT: FRN2149(SPE) - handle_spe_re(INSECURE).", false);
}

void speReject(const Q932::RoseReject& rej, void* context)
{
    if (auto* c = static_cast<sConnectContext*>(context))
        speAnswerInsecure(c->m_facade, rej.id(), "LNQTM-RX CONNECT: FRN2149(SPE) - handle_spe_rej(INSECURE).", true);
}

void mwiResult(const Q932::RoseRetResult&, void* context)
{
    if (auto* c = static_cast<sConnectContext*>(context))
        c->m_facade->Trace(SMFacade::TraceInfo,
                           "LNQTM-TX CONNECT:MWI.rr in Q931::CONNECT needs to send out CONNECT_ACK and RELEASE");
}

void groupOnResult(const Q932::RoseRetResult& rr, void* context)
{
    if (auto* c = static_cast<sConnectContext*>(context))
        handle_groupIndicationOn_rr(rr, c->m_facade);
}

void groupOffResult(const Q932::RoseRetResult& rr, void* context)
{
    if (auto* c = static_cast<sConnectContext*>(context))
        handle_groupIndicationOff_rr(rr, c->m_facade);
}

void groupOnError(const Q932::RoseRetError& re, void* context)
{
    // The handler is given this starting value along with the error. Nothing here reads the
    // variable after the call, so the error code does not reach the ANSWER from this function.
    eGroupIndErrorCode code = static_cast<eGroupIndErrorCode>(4);
    if (auto* c = static_cast<sConnectContext*>(context))
        handle_groupIndicationOn_re(re, c->m_facade, code);
}

void groupOffError(const Q932::RoseRetError& re, void* context)
{
    eGroupIndErrorCode code = static_cast<eGroupIndErrorCode>(4);
    if (auto* c = static_cast<sConnectContext*>(context))
        handle_groupIndicationOff_re(re, c->m_facade, code);
}

// The result of this side's call pickup join: the retrieved and the
// picked-up party into the ANSWER's pickup data (its display takes the
// retrieved party when the CONNECT names none).
void pickJoinResult(const Q932::RoseRetResult& rr, void* context)
{
    auto* c = static_cast<sConnectContext*>(context);
    if (c == nullptr)
        return;
    SMFacade* facade = c->m_facade;
    // Without its second component the return result has no operation result to decode. The pickup
    // data and the pending join are both left as they were.
    if (!rr.hasSubfield(1))
    {
        facade->Trace(SMFacade::TraceError,
                      "LNQTM-RX CONNECT:handle_CPickJoin_rr(): Invalid format in CPickJoin.RR operation");
        return;
    }
    cUceAnswer& a = *c->m_answer;
    // Zeroed before decoding, so both failure paths below leave pick type 0 and pickupParty has
    // nothing to show.
    std::memset(&a.m_pickData, 0, sizeof a.m_pickData);
    sQsigPick pick{};
    try
    {
        if (!decode_cPickJoinRes(rr.operationResult(), pick, facade))
        {
            facade->Trace(SMFacade::TraceError, "LNQTM-RX CONNECT:handle_CPickJoin_rr(): decoding failed");
            a.m_pickData.m_pickType = 0;
            return;
        }
    }
    catch (const std::logic_error&)
    {
        facade->Trace(SMFacade::TraceSevere, "LNQTM-RX CONNECT:handle_CPickJoin_rr(): decoding failed.");
        return;
    }
    // The join stops being pending only after its result has been decoded. Both failure paths
    // above return before this point.
    facade->clearCPickJoinHasSent();
    facade->clearCPickJoinInvoke();
    a.m_pickData.m_partyToRetrieveDisplayInfo = pick.m_partyToRetrieveDisplayInfo;
    a.m_pickData.m_partyToRetrieveFromDisplayInfo = pick.m_partyToRetrieveFromDisplayInfo;
    setParam(a, UCE_MSGPARAM_EXT3_SPICK_SET);
    // With this type pickupParty shows m_partyToRetrieveDisplayInfo, the retrieved party, whereas
    // PICK_INFO selects the other of the two.
    a.m_pickData.m_pickType = PICK_JOIN;
    traceText(facade, SMFacade::TraceInfo,
              "RX-CONNECT:: CPickJoin.Res: retrievedParty= " + numberOf(pick.m_partyToRetrieveDisplayInfo.m_numInfo) +
                  ", pickedUpParty= " + numberOf(pick.m_partyToRetrieveFromDisplayInfo.m_numInfo));
}

void pickJoinError(const Q932::RoseRetError& re, void* context)
{
    ePickJoinErrorCode code = static_cast<ePickJoinErrorCode>(5);
    if (auto* c = static_cast<sConnectContext*>(context))
        handle_cPickJoinError(re, c->m_facade, code);
}

// Pairs the kind of invoke this side has sent with the handlers for its result, error and reject,
// in that order. A null entry means that this code has no handler for that outcome. The table is
// passed as a bare pointer without a count, so the RoseNone row has to stay last as the end mark,
// and new rows go before it.
const RoseResultEntry kConnectResults[] = {
    {SMFacade::RoseCallCompletion, ccResult, ccError, ccReject},
    {SMFacade::RosePathReplacement, prResult, nullptr, nullptr},
    {SMFacade::RoseSpe, speResult, speError, speReject},
    {SMFacade::RoseGroupIndicationOn, groupOnResult, groupOnError, nullptr},
    {SMFacade::RoseGroupIndicationOff, groupOffResult, groupOffError, nullptr},
    {SMFacade::RoseCallPickupJoin, pickJoinResult, pickJoinError, nullptr},
    {SMFacade::RoseMessageWaiting, mwiResult, nullptr, nullptr},
    {SMFacade::RoseNone, nullptr, nullptr, nullptr},
};

// Reports an element that process_connect does not use. It is a trace and nothing more: reading
// continues with the next element and the CONNECT is still accepted.
void unexpected(SMFacade* facade, const Q931::ITU_IE& ie)
{
    traceText(facade, SMFacade::TraceError,
              "LNQTM-RX CONNECT: Unexpeced IE, Type=" + std::to_string(ie.Id()) + ", Size=" +
                  std::to_string(ie.Length()) + ", Ignored");
}

// The party the pickup data name takes the display's empty number (and
// empty name).
void pickupParty(cUceAnswer& a, SMFacade* facade)
{
    const sCisDisplayInfo* party = nullptr;
    const char* text = nullptr;
    // A pickup type other than these two leaves the party null, and the display is not touched.
    if (a.m_pickData.m_pickType == PICK_INFO)
    {
        party = &a.m_pickData.m_partyToRetrieveFromDisplayInfo;
        text = "LNQTM-RX CONNECT:Updating pickingParty into m_displayInfo";
    }
    else if (a.m_pickData.m_pickType == PICK_JOIN)
    {
        party = &a.m_pickData.m_partyToRetrieveDisplayInfo;
        text = "LNQTM-RX CONNECT:Updating m_partyToRetrieveDisplayInfo into m_displayInfo";
    }
    if (party == nullptr)
        return;
    sCisDisplayInfo& d = a.m_displayInfo;
    // The display's own number is not tested here because process_connect calls this function only
    // when the CONNECT brought none. The name does need the test below, since a CONNECT can carry
    // a connected name without a number, and that name takes precedence.
    if (party->m_numberPresent != 0)
    {
        d.m_numInfo = party->m_numInfo;
        d.m_numberPresent = 1;
    }
    if (d.m_namePresent == 0 && party->m_namePresent != 0)
    {
        d.m_nameInfo = party->m_nameInfo;
        d.m_namePresent = 1;
    }
    facade->Trace(SMFacade::TraceInfo, text);
}

// Supplies the network facility extension for the facilities built in this code: both flags false
// and no party numbers.
ASN1::BEREncoded endPinx() { return Q932::NFE(false, false, nullptr, nullptr); }

void addResult(Q931::ITU_Message& m, SMFacade* facade, const Q932::RoseRetResult& rr, Q932::Interpretations i)
{
    // FacilityIE takes the extension by address, so it needs a named object that lives until the
    // element has been built. The interpretation passed along tells a peer whether to discard or
    // reject an invoke it does not recognise.
    const ASN1::BEREncoded nfe = endPinx();
    addFacilityIE(m, Q932::FacilityIE(&nfe, i, rr), facade);
}

// Answers a pending call-completion request. The caller must have checked that a CCBS or CCNR
// invoke is pending, because whatever is not CCNR is answered here as CCBS. If both are pending,
// CCNR is answered and the CCBS invoke stays.
void addCcResult(const cUceAnswer& a, SMFacade* facade, Q931::ITU_Message& m)
{
    facade->Trace(SMFacade::TraceInfo, "SIPQ - Entering add_ccReq_rr");
    const bool retain = hasParam(a, UCE_MSGPARAM_EXT3_SIPQ_RR_CAN_RETAIN_SERVICE);
    facade->Trace(SMFacade::TraceInfo,
                  retain ? "SIPQ - UCE_MSGPARAM_EXT3_SIPQ_RR_CAN_RETAIN_SERVICE exists. Set retain service to true"
                         : "SIPQ - UCE_MSGPARAM_EXT3_SIPQ_RR_CAN_RETAIN_SERVICE does not exist. Set retain service to false");
    // The two booleans carry the context tags [0] and [1]. The first is the negation of the
    // facade's setting, because the field says that there is no path reservation. With path
    // reservation supported and the retain parameter present, the result is [0] false, [1] true.
    const ASN1::BEREncoded result = ASN1::BEREncoded::make(
        ASN1::TAG_SEQUENCE,
        std::vector<ASN1::BEREncoded>{ASN1::Boolean(!facade->isPathReservationSupported(), 0x80),
                                      ASN1::Boolean(retain, 0x81)});
    if (facade->hasCcnrInvoke())
    {
        addResult(m, facade, Q932::RoseRetResult(facade->getCcnrInvoke(), QsigOperation(QSIG_OP_CCNR_REQUEST), result),
                  Q932::IAPDU_DISCARD);
        // The id is read into the result before it is cleared. Clearing it keeps a later message
        // from answering the same invoke again.
        facade->clearCcnrInvoke();
        facade->Trace(SMFacade::TraceInfo, "Added ccnrRequest.RR Operation");
    }
    else
    {
        addResult(m, facade, Q932::RoseRetResult(facade->getCcInvoke(), QsigOperation(QSIG_OP_CCBS_REQUEST), result),
                  Q932::IAPDU_DISCARD);
        facade->clearCcInvoke();
        facade->Trace(SMFacade::TraceInfo, "Added ccbsRequest.RR Operation");
    }
}

void addGroupIndicationResult(bool on, SMFacade* facade, Q931::ITU_Message& m)
{
    // Answers the first received group indication of the chosen direction. Id 0 stands for none
    // received, and the second test confirms that the id is still marked as received. If either
    // fails, no facility is added and the CONNECT goes out without it.
    const uint16_t id = on ? facade->getGrpIndOnHasReceivedFirst() : facade->getGrpIndOffHasReceivedFirst();
    const bool received = id != 0 && (on ? facade->hasGrpIndOnReceived(id) : facade->hasGrpIndOffReceived(id));
    if (!received)
    {
        facade->Trace(SMFacade::TraceError, on ? "LNQTM: GrpIndOn has not received." : "LNQTM: GrpIndOff has not received.");
        return;
    }
    addResult(m, facade,
              Q932::RoseRetResult(id, NQ_Operation(on ? LNQ_OP_GROUP_INDICATION_ON : LNQ_OP_GROUP_INDICATION_OFF),
                                  ASN1::Integer(0)),
              Q932::IAPDU_REJECT);
    // The mark is removed for this id alone, after the answer has been added, so another received
    // indication keeps its own mark.
    if (on)
        facade->clearGrpIndOnHasReceived(id);
    else
        facade->clearGrpIndOffHasReceived(id);
    facade->Trace(SMFacade::TraceInfo, on ? "FRN2853: Q931::Connect[GrpIndOn.RR] sending..."
                                          : "FRN2853: Q931::Connect[GrpIndOff.RR] sending...");
}

void addSpeResult(bool secure, Q931::ITU_Message& m, SMFacade* facade)
{
    facade->Trace(SMFacade::TraceInfo, "LNQTM-TX CONNECT:FRN2149(SPE) - Try to add spe.rr to outgoing Q931::CONNECT");
    // generate_connect calls this function for each CONNECT it builds, so this test is what keeps
    // the result out of calls where the peer never sent the invoke.
    if (!facade->hasSpeInvoke())
    {
        facade->Trace(SMFacade::TraceInfo,
                      "LNQTM-TX CONNECT:FRN2149(SPE) - NO SpeInvoke Found! Failed to add spe.rr to outgoing Q931::CONNECT");
        return;
    }
    try
    {
        // The first boolean is the one speResult reads on the receiving side. A nested sequence
        // repeats it and adds a six-bit string whose first two bits follow it: a secure call sends
        // 110000, an insecure one 000000.
        const ASN1::BEREncoded result = ASN1::BEREncoded::make(
            ASN1::TAG_SEQUENCE,
            std::vector<ASN1::BEREncoded>{
                ASN1::Boolean(secure),
                ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE,
                                       std::vector<ASN1::BEREncoded>{
                                           ASN1::Boolean(secure),
                                           ASN1::BitString({secure, secure, false, false, false, false})})});
        addResult(m, facade, Q932::RoseRetResult(facade->getSpeInvoke(), NQ_Operation(LNQ_OP_SPE), result),
                  Q932::IAPDU_DISCARD);
        // Reached only when the facility has been added. If encoding throws, the invoke stays
        // pending and the CONNECT is still built, without this result.
        facade->clearSpeInvoke();
        traceText(facade, SMFacade::TraceInfo,
                  std::string("LNQTM-TX CONNECT:FRN2149(SPE) - Successfully added spe.rr to outgoing Q931::CONNECT with "
                              "tLSe2e = ") +
                      (secure ? "1" : "0"));
    }
    catch (const std::exception&)
    {
        facade->Trace(SMFacade::TraceInfo, "LNQTM-TX CONNECT:FRN2149(SPE) - Failed to add spe.RR to outgoing Q931::CONNECT");
    }
}

// The Lintra-N facility: the answer to an intercom call's PNSF, a pending
// PNSF answer and the classmarks.
void addLintraN(const cUceAnswer& a, SMFacade* facade, Q931::ITU_Message& m)
{
    // The three contributions are appended to one buffer in a fixed order: the intercom response,
    // a pending PNSF response, then the classmarks. They leave together in one Lintra-N facility.
    std::vector<uint8_t> contents;
    if (hasParam(a, UCE_MSGPARAM_EXT3_INTERCOM))
    {
        facade->Trace(SMFacade::TraceInfo, "TX-CONNECT: UceAnswer indicates Intercom Call Response add PNSF response ");
        add_pnsf_response(static_cast<eIntercomResp>(a.m_intercomResponse), contents);
    }
    sendAnyPendingPNSFResponse(contents, facade);
    // A null pointer tells add_classmarks that the engine supplied none. The call is made in
    // either case, with the facade as the other source of information.
    add_classmarks(facade, hasParam(a, UCE_MSGPARAM_EXT2_CLASS_MARK) ? &a.m_classMarks : nullptr, contents);
    add_lintra_n(nullptr, &contents, facade, m, false);
}

// cPickInfo: the picking party (the display) to the peer whose call was
// picked up.
void addPickInfo(const cUceAnswer& a, SMFacade* facade, Q931::ITU_Message& m)
{
    facade->Trace(SMFacade::TraceInfo, "LNQTM-TX CONNECT:TX-CONNECT: Adding CPickInfo.Inv IE");
    ASN1::Constructed picking(ASN1::CLASS_UNIVERSAL, 16);
    // If the display cannot be encoded, the function returns before an operation id is allocated,
    // so no id is used up for an invoke that is not sent.
    if (!encode_partyData(facade, a.m_displayInfo, picking))
        return;
    ASN1::Constructed argument(ASN1::CLASS_UNIVERSAL, 16);
    argument.Append(static_cast<const ASN1::BEREncoded&>(picking));
    // The encoded party is wrapped in an outer sequence that forms the argument, and the invoke
    // gets a fresh id from the facade.
    const ASN1::BEREncoded nfe = endPinx();
    addFacilityIE(m,
                  Q932::FacilityIE(&nfe, Q932::IAPDU_REJECT,
                                   Q932::RoseInvoke(facade->allocOperation(), NQ_Operation(LNQ_OP_CPICK_INFO), argument)),
                  facade);
    traceText(facade, SMFacade::TraceInfo,
              "LNQTM-CONNECT: Generated cPickInfo.inv pickingParty=" + recordText(a.m_displayInfo));
}

// divertingLegInformation1 with its diversion reason history, kept by the
// engine as data item 20.
void addDivertingLegInformation1(const cUceAnswer& a, SMFacade* facade, Q931::ITU_Message& m)
{
    constexpr uint16_t kDivLeg1Length = 304;
    // The stored item is a fixed block of 304 bytes: the leg information at the start and the
    // history at offset 288, which leaves 16 bytes for the history. sNqDivRsnHist must fit into
    // those 16 bytes, and a change to either number or structure has to keep the layout in step
    // with the engine.
    constexpr std::size_t kHistoryOffset = 288;
    if (a.m_pduLength == 0 || !a.m_pduInfo.hasDataType(cUcePduInfo::PDU_DIVERTING_LEG_INFO_1))
        return;
    facade->Trace(SMFacade::TraceInfo, "LNQTM-TX CONNECT: DivLegInfo1");
    alignas(sNqDivertingLegInformation1) uint8_t buffer[kDivLeg1Length] = {};
    uint16_t length = kDivLeg1Length;
    // A non-zero return means the item could not be read, and neither of the two operations is
    // added.
    if (a.m_pduInfo.readData(buffer, length, cUcePduInfo::PDU_DIVERTING_LEG_INFO_1) != 0)
        return;
    sNqDivertingLegInformation1 record;
    // Copying out of the byte buffer avoids reading it through a differently typed pointer. The
    // smaller of the two sizes limits the copy, so it stops at the end of the buffer even if the
    // record type grows beyond 304 bytes.
    std::memcpy(&record, buffer, std::min(sizeof record, sizeof buffer));
    sNqDivRsnHist history;
    std::memcpy(&history, buffer + kHistoryOffset, sizeof history);
    add_divertingLegInfo1(facade, record, m);
    add_NQDiversionReasonHistory(facade, history, m);
}

// divertingLegInformation3: the engine's kept one (data item 21), else the
// diversion service's own when the engine asks for it.
void addDivertingLegInformation3(const cUceAnswer& a, SMFacade* facade, Q931::ITU_Message& m)
{
    constexpr uint16_t kDivLeg3Max = 500;
    sNqDivertingLegInformation3 record;
    initDivertingLegInformation3(record);
    if (a.m_pduLength != 0 && a.m_pduInfo.hasDataType(cUcePduInfo::PDU_DIVERTING_LEG_INFO_3))
    {
        facade->Trace(SMFacade::TraceInfo, "LNQTM-TX CONNECT: DivLegInfo3(uagate B)");
        // The read is limited to the record's size or 500 bytes, whichever is smaller. A record of
        // 400 bytes would ask for 400, one of 600 for 500.
        uint16_t length = static_cast<uint16_t>(std::min<std::size_t>(sizeof record, kDivLeg3Max));
        if (a.m_pduInfo.readData(&record, length, cUcePduInfo::PDU_DIVERTING_LEG_INFO_3) == 0)
            add_divertingLegInfo3(facade, record, m);
        // An item kept by the engine takes precedence. Even when it cannot be read, the diversion
        // service's version below is not tried.
        return;
    }
    if (!hasParam(a, UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER))
        return;
    facade->Trace(SMFacade::TraceInfo, "LNQTM-TX CONNECT: DivLegInfo3(CF Svc)");
    // With display information, the record is initialised again from the ANSWER's display. Without
    // it, the record goes out with the plain initial values set at the top.
    if (hasParam(a, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER))
        initDivertingLegInformation3(record, a.m_displayInfo);
    add_divertingLegInfo3(facade, record, m);
}
}  // namespace

// Ends a pending SPE invoke that was answered with an error or a reject, and records the call as
// not secure. It lies outside the unnamed namespace, so other code can call it as well. An id that
// does not match the pending invoke is ignored without a trace, and the state stays.
void speAnswerInsecure(SMFacade* facade, uint16_t invokeId, const char* text, bool reject)
{
    if (invokeId != facade->getSpeInvoke())
        return;
    // The same value speResult stores for an insecure answer. It has to be recorded together with
    // the two calls below, so that the call no longer waits for SPE.
    facade->setXBrandelCallType(64);
    facade->clearSpeInvoke();
    facade->setReceived_SpeRr();
    facade->Trace(SMFacade::TraceInfo, text);
    // Only a reject on an interworking call blocks SPE. An error answer, or a reject on another
    // call, leaves it unblocked.
    if (reject && facade->isInterworking())
        facade->setSpeBlocked();
}

cInvokeTable& connectHandlers()
{
    // Built on the first call and shared by later ones; C++ guarantees that the initialisation
    // runs once even with several threads. The reference is not const, so a change made by a
    // caller would affect each CONNECT read afterwards.
    static cInvokeTable table = [] {
        cInvokeTable t(16);
        t.addInvokeRow(QsigOperation(QSIG_OP_CONNECTED_NAME), handleConnectedName);
        t.addInvokeRow(NQ_Operation(LNQ_OP_LINTRA_N), handleLintraN);
        t.addInvokeRow(QsigOperation(QSIG_OP_DIVLEG_INFO1), handleDivertingLegInfo1);
        t.addInvokeRow(QsigOperation(QSIG_OP_DIVLEG_INFO3), handleDivertingLegInfo3);
        t.addInvokeRow(NQ_Operation(NQ_OP_DIVERSION_REASON_HISTORY), handleDiversionReasonHistory);
        t.addInvokeRow(NQ_Operation(LNQ_OP_CPICK_INFO), handlePickInfo);
        t.addInvokeRow(NQ_Operation(LNQ_OP_IMPACT_LEVEL), handleImpactLevel);
        t.addInvokeRow(NQ_Operation(LNQ_OP_SIP_HEADER_TRANSPORT), handleSipHeaderTransport);
        return t;
    }();
    return table;
}

// Reads a received CONNECT into the engine message. It returns false, with the message untouched,
// when the Q.931 type is wrong, the engine message is null, or its type is neither ANSWER nor
// information request. Once reading has started it returns true; unexpected elements are traced
// and skipped.
bool process_connect(const Q931::ITU_Message& message, cUceBaseMsg* msg, SMFacade* facade)
{
    if (message.Type() != Q931::CONNECT)
    {
        facade->Level1Trace(SMFacade::TraceSevere, ("LNQTM::process_connect -- invalid QSIG (" +
                                                    std::to_string(message.Type()) + "), ignored!")
                                                       .c_str());
        return false;
    }
    if (msg == nullptr)
    {
        facade->Trace(SMFacade::TraceError, "LNQTM::process_connect -- no UCE Message, ignored!");
        return false;
    }
    // Owns the throwaway ANSWER for the duration of the call, since the context holds raw
    // pointers. It must stay declared outside the branch that fills it, or context.m_answer would
    // dangle in the loop below.
    std::unique_ptr<cUceAnswer> scratch;
    sConnectContext context{nullptr, facade, nullptr};
    if (msg->m_messageId == UCE_MSGTYPE_ANSWER)
    {
        facade->Trace(SMFacade::TraceInfo, "LNQTM::process_connect -- handle UceAnswer");
        // The cast relies on the message id tested just before: the id is what says which
        // structure the base message really is.
        context.m_answer = reinterpret_cast<cUceAnswer*>(msg);
    }
    else if (msg->m_messageId == UCE_MSGTYPE_INFO_REQUEST)
    {
        facade->Trace(SMFacade::TraceInfo, "LNQTM::process_connect -- handle UceInfoResponse");
        // On a call-completion connection the handlers still need an ANSWER to write to. What they
        // store there is dropped at the end; what the caller gets are the CCS fields, written
        // through m_request.
        scratch = std::make_unique<cUceAnswer>();
        context.m_answer = scratch.get();
        context.m_request = reinterpret_cast<cUceInfoRequest*>(msg);
    }
    else
    {
        facade->Level1Trace(SMFacade::TraceSevere, ("LNQTM::process_connect -- invalid UCE type (" +
                                                    std::to_string(msg->m_messageId) + ")")
                                                       .c_str());
        return false;
    }
    cUceAnswer& a = *context.m_answer;
    // Flag and display are reset together, so the display reported at the end comes from this
    // CONNECT and not from values the message held before.
    a.m_existingMsgParameters &= ~static_cast<uint64_t>(UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    initCisDisplayInfo(a.m_displayInfo);
    // Kept outside the loop and passed along with each facility element, so segment state carries
    // over from one facility to the next within this message.
    sSegmentedAPDUField segments;
    initSegmentedAPDUField(segments);
    // Codeset 0 applies until a shift element changes it. shiftCodeset updates the variable and
    // returns true for an element it has dealt with, which then skips the switch.
    uint8_t codeset = 0;
    for (int i = 0; i < message.NumIEs(); ++i)
    {
        const Q931::ITU_IE ie = message.IE(i);
        if (shiftCodeset(ie, codeset))
            continue;
        switch (ie.Id())
        {
        case Q931::IE_CHANNEL_ID:
            // A channel element that isCiscChannel recognises does not count as an assigned
            // channel.
            if (!isCiscChannel(ie))
                facade->gotChannel();
            break;
        case Q931::IE_FACILITY:
            // The operations run here, in element order, so their effects mix with those of the
            // other elements. Invokes are looked up in the connectHandlers table, answers to this
            // side's own invokes in kConnectResults.
            processFacilityIE(Q932::FacilityIE(ie), connectHandlers().rows(), facade, &context, segments,
                              kConnectResults);
            break;
        case Q931::IE_PROGRESS:
        {
            const Q931::ProgressIE pi(ie);
            a.m_progressIndicator.m_codingStandard = pi.codingStandard();
            // The location is converted to the engine's numbering, while coding standard and
            // description are taken over unchanged. A second progress element would overwrite the
            // first, because there is one set of fields.
            a.m_progressIndicator.m_location = uce_location(pi.location());
            a.m_progressIndicator.m_description = pi.description();
            setParam(a, UCE_MSGPARAM_PROGRESS_INDICATOR);
            traceText(facade, SMFacade::TraceInfo,
                      "LNQTM-RX CONNECT: PI: CodStd(" + std::to_string(a.m_progressIndicator.m_codingStandard) +
                          "), Loc(" + std::to_string(a.m_progressIndicator.m_location) + "), ProgDesc(" +
                          std::to_string(a.m_progressIndicator.m_description) + ")");
            break;
        }
        case Q931::IE_NOTIFICATION:
        {
            int32_t indicator = 0;
            // An indicator without an engine equivalent is skipped, so a value set earlier, for
            // instance by a cPickInfo, remains.
            if (engineNotification(ie, indicator))
            {
                a.m_notificationIndicator = indicator;
                setParam(a, UCE_MSGPARAM_NOTIFICATION_INDICATOR);
                traceText(facade, SMFacade::TraceInfo, "LNQTM-RX CONNECT: Notification " + std::to_string(indicator));
            }
            break;
        }
        case IE_CONNECTED_NUMBER: handle_connected_number(ie, a.m_displayInfo, facade); break;
        case IE_IGNORED_0D:
        case IE_CONNECTED_SUBADDRESS:
        case IE_LOW_LAYER_COMPATIBILITY: break;
        case IE_PARTY_CATEGORY:
            // This identifier means party category in codeset 5 alone. With another codeset active
            // the same number is something else and is reported as unexpected.
            if (codeset != 5)
                unexpected(facade, ie);
            break;
        default: unexpected(facade, ie); break;
        }
    }

    sCisDisplayInfo& d = a.m_displayInfo;
    // Remembered before pickupParty can fill in a number, because the rule about unavailable names
    // below is meant for numbers the CONNECT itself brought. If the pickup data supply a number
    // but no name, numbered stays false and the name is left absent.
    const bool numbered = d.m_numberPresent != 0;
    if (!numbered && hasParam(a, UCE_MSGPARAM_EXT3_SPICK_SET))
        pickupParty(a, facade);
    // This has to follow pickupParty: a number found there makes the display complete and saves
    // the name. The test concerns a diversion whose divertingLegInformation3 has not arrived,
    // since that operation's handler clears the flag.
    if (facade->isReceived_DivLegInfo1() && d.m_namePresent != 0 && d.m_numberPresent == 0)
    {
        facade->Trace(SMFacade::TraceInfo,
                      "LNQTM-RX CONNECT:While waiting for DivLegInfo3, we got Name info but no number. This is partial "
                      "display info, so it will be discarded.");
        // The name mark must go as well as the parameter flag, because the final test below would
        // otherwise set the flag again.
        d.m_namePresent = 0;
        a.m_existingMsgParameters &= ~static_cast<uint64_t>(UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    }
    if (numbered && d.m_namePresent == 0)
        makeNameUnavailable(&d);
    if (d.m_numberPresent != 0 || d.m_namePresent != 0)
        setParam(a, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    // Reached for both kinds of engine message, so a CONNECT on a call-completion connection is
    // acknowledged like one that answers a call.
    facade->connectAck();
    return true;
}

// Rewrites a call-completion result passing through this node so that it states that no path is
// reserved. It returns false and leaves the element alone if the first component is missing or is
// not a return result. A return result with missing or wrongly formed fields throws
// std::logic_error, which the caller has to handle.
bool modifyCcRequestResOnTandem(Q932::FacilityIE& element, SMFacade* facade)
{
    if (element.numComponents() < 1)
        return false;
    const std::unique_ptr<Q932::RoseAPDU> component = element.operation(0);
    const auto* rr = dynamic_cast<const Q932::RoseRetResult*>(component.get());
    // Besides the class, the first octet is checked against the return-result tag, and the empty
    // test must come before that octet is read.
    if (rr == nullptr || component->octets().empty() || component->octets()[0] != Q932::RETURN_RESULT_tag)
        return false;
    if (!rr->hasSubfield(1))
        throw std::logic_error("CcRequestRes does not have 2 mandatory fields");
    const ASN1::BEREncoded operation = rr->operationValue();
    if (operation.isConstructed())
        throw std::logic_error("ASN1-Invalid primitive field");
    const ASN1::BEREncoded result = rr->operationResult();
    if (!result.isConstructed() || !result.hasSubfield(1))
        throw std::logic_error("CcRequestRes does not have 2 mandatory fields");
    std::vector<ASN1::BEREncoded> fields;
    bool changed = false;
    for (std::size_t i = 0, n = result.numSubfields(); i < n; ++i)
    {
        const ASN1::BEREncoded field = result.Subfield(i);
        // Only a field at position 0 with tag [0] and one content octet is replaced; the others
        // are copied as they are. A result of [0] false, [1] true becomes [0] true, [1] true. The
        // change is also reported when the field was true already.
        if (i == 0 && field.tagNumber() == 0 && field.Length() == 1)
        {
            fields.push_back(ASN1::Boolean(true, 0x80));
            facade->Trace(SMFacade::TraceInfo, "no_path_reservation field is set to true");
            changed = true;
        }
        else
            fields.push_back(field);
    }
    const Q932::RoseRetResult rebuilt(rr->id(), operation, ASN1::BEREncoded::make(result.identifier(), fields));
    const bool hasNfe = element.nfeOffset() > 0;
    // The extension is copied out before the element is overwritten, because the new element is
    // built from it. An element without one is rebuilt with a null pointer, so none is added, and
    // the interpretation is carried over unchanged.
    const ASN1::BEREncoded nfe = hasNfe ? ASN1::BEREncoded(element.nfe()) : ASN1::BEREncoded();
    element = Q932::FacilityIE(hasNfe ? &nfe : nullptr, static_cast<Q932::Interpretations>(element.interpretation()),
                               rebuilt);
    return changed;
}

// Answers the peer's call pickup join. The invoke id and the received mark must both be there, and
// both are cleared after the answer has been added. Each early return leaves them set, so the join
// remains unanswered.
void generate_CPickJoin_Rr(SMFacade* facade, const sPick& pick, Q931::ITU_Message& message)
{
    if (!facade->hasCPickJoinInvoke() || !facade->hasCPickJoinHasReceived())
    {
        facade->Trace(SMFacade::TraceError, "LNQTM: CPickJoin has not received.");
        return;
    }
    if (pick.m_pickType != PICK_JOIN)
    {
        traceText(facade, SMFacade::TraceInfo,
                  "LNQTM-CONNECT: Invalid Request for cPickJoin.rr " + std::to_string(pick.m_pickType) + " ");
        return;
    }
    // The result: the retrieved party, then the picked-up party under [0]
    // when it has a number; a party that cannot be encoded adds nothing.
    ASN1::Constructed retrieved(ASN1::CLASS_UNIVERSAL, 16);
    if (!encode_partyData(facade, pick.m_partyToRetrieveDisplayInfo, retrieved))
        return;
    ASN1::Constructed result(ASN1::CLASS_UNIVERSAL, 16);
    result.Append(static_cast<const ASN1::BEREncoded&>(retrieved));
    // The picked-up party is optional in the result, but if it has a number and cannot be encoded,
    // the whole answer is given up and not sent without it.
    if (pick.m_partyToRetrieveFromDisplayInfo.m_numberPresent != 0)
    {
        facade->Trace(SMFacade::TraceInfo, "Adding pickedUpParty.");
        ASN1::Constructed picked(ASN1::CLASS_UNIVERSAL, 16);
        if (!encode_partyData(facade, pick.m_partyToRetrieveFromDisplayInfo, picked))
            return;
        result.Append(kPickedUpPartyTag, picked);
    }
    addResult(message, facade,
              Q932::RoseRetResult(facade->getCPickJoinInvoke(), NQ_Operation(LNQ_OP_CPICK_JOIN), result),
              Q932::IAPDU_REJECT);
    facade->clearCPickJoinInvoke();
    facade->clearCPickJoinHasReceived();
    traceText(facade, SMFacade::TraceInfo,
              "LNQTM-CONNECT: Generated cPickJoin.rr retrievedParty=" + numberOf(pick.m_partyToRetrieveDisplayInfo.m_numInfo) +
                  " pickedUpParty=" + numberOf(pick.m_partyToRetrieveFromDisplayInfo.m_numInfo));
}

// Builds a CONNECT from an ANSWER. Pending invokes from the peer are answered on the way and then
// cleared in the facade, so calling this twice for one call does not produce the same message. A
// null message or one of another type returns false and leaves the output untouched.
bool generate_connect(SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& message)
{
    if (msg == nullptr || msg->m_messageId != UCE_MSGTYPE_ANSWER)
        return false;
    const auto& a = *reinterpret_cast<const cUceAnswer*>(msg);
    // The message is built in a local and assigned at the end. The first argument is the Q.931
    // protocol discriminator, and the call reference comes from the facade.
    Q931::ITU_Message m(0x08, facade->getCRV(), Q931::CONNECT);
    const bool display = hasParam(a, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    addLintraN(a, facade, m);

    if (display)
    {
        ASN1::BEREncoded name;
        // A name that cannot be generated is left out, and no operation id is allocated for it;
        // the connected number at the end does not depend on it.
        if (generate_NameIdentification(a.m_displayInfo, name, facade))
        {
            const ASN1::BEREncoded nfe = endPinx();
            addFacilityIE(m,
                          Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD,
                                           Q932::RoseInvoke(facade->allocOperation(),
                                                            QsigOperation(QSIG_OP_CONNECTED_NAME), name)),
                          facade);
            traceText(facade, SMFacade::TraceInfo,
                      "LNQTM-TX CONNECT: Connected Name " + recordText(a.m_displayInfo.m_nameInfo));
        }
    }

    if (hasParam(a, UCE_MSGPARAM_EXT2_PR_CALL_IDENTITY))
    {
        try
        {
            addResult(m, facade,
                      Q932::RoseRetResult(facade->getPrInvokeId(), QsigOperation(QSIG_OP_PATH_REPLACE_SETUP), ASN1::Null()),
                      Q932::IAPDU_DISCARD);
            // The invoke id is cleared and the state moved on only after the result has been
            // added. When encoding throws, both keep their values and the CONNECT goes out without
            // the path replacement answer.
            facade->clearPrInvokeId();
            facade->setPrState(SMFacade::PrSetupResultSent);
            facade->Trace(SMFacade::TraceInfo, "LNQTM-TX CONNECT: prSetup.RR - added to CONNECT message");
        }
        catch (const std::logic_error& e)
        {
            facade->Level1Trace(SMFacade::TraceSevere,
                                (std::string("LNQTM-TX CONNECT: prSetup.RR-encoding error: ") + e.what()).c_str());
        }
    }

    // The test for a pending invoke must stay in front of addCcResult, which takes the absence of
    // a CCNR invoke to mean CCBS.
    if (a.m_callKind == 0 && (facade->hasCcInvoke() || facade->hasCcnrInvoke()))
        addCcResult(a, facade, m);

    // The pick type chooses one answer. PICK_INFO also needs display information, because
    // addPickInfo sends the display as the picking party; without it the request ends in the error
    // trace like an unknown type.
    if (hasParam(a, UCE_MSGPARAM_EXT3_SPICK_SET))
    {
        const int32_t kind = a.m_pickData.m_pickType;
        if (kind == PICK_GROUP_ON || kind == PICK_GROUP_OFF)
        {
            facade->Trace(SMFacade::TraceInfo, "LNQTM-TX CONNECT:TX-CONNECT: Adding GrpInd-On-Off.RR IE");
            addGroupIndicationResult(kind == PICK_GROUP_ON, facade, m);
        }
        else if (kind == PICK_JOIN)
        {
            facade->Trace(SMFacade::TraceInfo, "LNQTM-TX CONNECT:TX-CONNECT: Adding CPickJoin.RR IE");
            generate_CPickJoin_Rr(facade, a.m_pickData, m);
        }
        else if (kind == PICK_INFO && display)
            addPickInfo(a, facade, m);
        else
            facade->Trace(SMFacade::TraceError, "LNQTM-TX CONNECT:TX-CONNECT: There is no request for adding NW-CPU FacIE");
    }

    addDivertingLegInformation1(a, facade, m);
    // The argument compares with 32, the value speResult stores for a secure call; another call
    // type is answered as not secure.
    addSpeResult(facade->getXBrandelCallType() == 32, m, facade);
    addDivertingLegInformation3(a, facade, m);
    addImpactLevelInv(msg, facade, m);
    // Both the parameter flag and the bit are needed: the flag says that m_bitwiseData is filled
    // in, the bit says that the call is audio only.
    if (hasParam(a, UCE_MSGPARAM_EXT2_BITWISEDATA) && (a.m_bitwiseData & UCE_ANSWER_BITS_AUDIO_ONLY) != 0)
        add_SipHeaderTransport(m, -1, facade, true);

    if (hasParam(a, UCE_MSGPARAM_PROGRESS_INDICATOR))
    {
        // The masks keep each value within its field in the element: 4 bits for the location, 7
        // for the description, 2 for the coding standard. A description of 0x82, for example,
        // becomes 2, so the extension bit cannot be disturbed.
        m.AddIE(Q931::ProgressIE(static_cast<Q931::Locations>(uce_location(a.m_progressIndicator.m_location) & 0x0F),
                                 a.m_progressIndicator.m_description & 0x7F,
                                 static_cast<Q931::CodingStandards>(a.m_progressIndicator.m_codingStandard & 0x03)));
        traceText(facade, SMFacade::TraceInfo,
                  "LNQTM-TX CONNECT: PI " + std::to_string(a.m_progressIndicator.m_description));
    }
    else
    {
        // Without an indicator from the engine a default is sent, so a CONNECT built here carries
        // a progress indicator in either case. Description 2 says that the destination is not
        // ISDN.
        m.AddIE(Q931::ProgressIE(Q931::LOC_PRIVATE_LOCAL, 2));
        facade->Trace(SMFacade::TraceInfo, "LNQTM-TX CONNECT: PI-Destination Not ISDN");
    }

    // The display flag alone is not enough, since it can also be set for a display that has just a
    // name; the number element is added when a number is really there.
    if (display && a.m_displayInfo.m_numberPresent != 0)
    {
        m.AddIE(make_invoking_number(IE_CONNECTED_NUMBER, a.m_displayInfo.m_numInfo));
        traceText(facade, SMFacade::TraceInfo,
                  "LNQTM-TX CONNECT: Connected Number " + recordText(a.m_displayInfo.m_numInfo));
    }
    message = m;
    return true;
}
}  // namespace LNQTM
