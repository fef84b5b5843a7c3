// CONNECT: a received one into the call-engine ANSWER (or, on a
// call-completion connection, into its information request), one built
// from an ANSWER.
#include "LnqtmConnect.h"

#include "Asn1Ber.h"
#include "LnqtmConv.h"
#include "LnqtmMapping.h"
#include "LnqtmNumbers.h"
#include "LnqtmSetup.h"
#include "Q931Elements.h"
#include "Q932Facility.h"
#include "RoseDispatch.h"
#include "UceAnswer.h"
#include "UceInfoRequest.h"
#include "UceMsgParam.h"

#include <cstring>
#include <memory>
#include <string>

namespace LNQTM
{
namespace
{
constexpr uint8_t IE_CONNECTED_SUBADDRESS = 0x4D;
constexpr uint8_t IE_IGNORED_0D = 0x0D;
constexpr uint8_t IE_LOW_LAYER_COMPATIBILITY = 0x7C;
constexpr int QSIG_OP_CONNECTED_NAME = 2;
constexpr int64_t CC_SHORT_TERM_REJECTION = 1010;
constexpr int32_t CCS_MSG_CLASS_RESPONSE = 8;
constexpr int32_t PICK_JOIN = 1;
constexpr int32_t PICK_GROUP_ON = 2;
constexpr int32_t PICK_GROUP_OFF = 3;
constexpr int32_t PICK_INFO = 4;

// What the CONNECT handlers get as their context.
struct sConnectContext
{
    cUceAnswer* m_answer;
    SMFacade* m_facade;
    cUceInfoRequest* m_request;
};

std::string nameOf(const sCisNameInfo& n) { return std::string(n.m_name, ::strnlen(n.m_name, sizeof n.m_name)); }
std::string numberOf(const sCisNumInfo& n) { return std::string(n.m_number.getDn()); }

void handleConnectedName(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg, void* context)
{
    auto* c = static_cast<sConnectContext*>(context);
    sCisDisplayInfo scratch;
    if (c == nullptr || !parseNameArgument(arg, scratch, c->m_facade))
        return;
    c->m_answer->m_displayInfo.m_nameInfo = scratch.m_nameInfo;
    c->m_answer->m_displayInfo.m_namePresent = 1;
    traceText(c->m_facade, SMFacade::TraceInfo, "LNQTM-RX CONNECT:Got Connected Name '" + nameOf(scratch.m_nameInfo) + "'");
}

// ---- answers to what this side invoked ----
sUceInfoCcsSipq* ccsOf(const sConnectContext* c) { return c->m_request != nullptr ? &c->m_request->m_data.m_ccsSipq : nullptr; }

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
    ccs->m_canRetainService = retain ? 1 : 0;
}

void ccError(const Q932::RoseRetError& re, void* context)
{
    auto* c = static_cast<sConnectContext*>(context);
    sUceInfoCcsSipq* ccs = c != nullptr ? ccsOf(c) : nullptr;
    if (ccs == nullptr)
        return;
    const ASN1::BEREncoded error = re.errorValue();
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
}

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

void prResult(const Q932::RoseRetResult&, void* context)
{
    auto* c = static_cast<sConnectContext*>(context);
    if (c == nullptr)
        return;
    SMFacade* f = c->m_facade;
    const char* identity = f->getPrCallIdentity();
    std::memset(c->m_answer->m_prCallIdentity, 0, sizeof c->m_answer->m_prCallIdentity);
    if (identity != nullptr)
        std::memcpy(c->m_answer->m_prCallIdentity, identity, ::strnlen(identity, 4));
    setParam(*c->m_answer, UCE_MSGPARAM_EXT2_PR_CALL_IDENTITY);
    f->setPrState(SMFacade::PrNone);
    f->clearPrInvokeId();
    traceText(f, SMFacade::TraceInfo,
              std::string("LNQTM-RX CONNECT:prSetup.RR - callIdentity '") + c->m_answer->m_prCallIdentity + "'");
}

void speResult(const Q932::RoseRetResult& rr, void* context)
{
    auto* c = static_cast<sConnectContext*>(context);
    if (c == nullptr)
        return;
    SMFacade* f = c->m_facade;
    f->Trace(SMFacade::TraceInfo, "LNQTM-RX CONNECT:FRN2149(SPE) - handle_spe_rr");
    uint16_t type = 64;
    try
    {
        if (rr.hasSubfield(1) && rr.id() == f->getSpeInvoke())
        {
            const ASN1::BEREncoded result = rr.operationResult();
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

// Group indication and call pickup answers come with the service mappings.
const RoseResultEntry kConnectResults[] = {
    {SMFacade::RoseCallCompletion, ccResult, ccError, ccReject},
    {SMFacade::RosePathReplacement, prResult, nullptr, nullptr},
    {SMFacade::RoseSpe, speResult, speError, speReject},
    {SMFacade::RoseMessageWaiting, mwiResult, nullptr, nullptr},
    {SMFacade::RoseNone, nullptr, nullptr, nullptr},
};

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

ASN1::BEREncoded endPinx() { return Q932::NFE(false, false, nullptr, nullptr); }

void addResult(Q931::ITU_Message& m, SMFacade* facade, const Q932::RoseRetResult& rr, Q932::Interpretations i)
{
    const ASN1::BEREncoded nfe = endPinx();
    addFacilityIE(m, Q932::FacilityIE(&nfe, i, rr), facade);
}

void addCcResult(const cUceAnswer& a, SMFacade* facade, Q931::ITU_Message& m)
{
    facade->Trace(SMFacade::TraceInfo, "SIPQ - Entering add_ccReq_rr");
    const bool retain = hasParam(a, UCE_MSGPARAM_EXT3_SIPQ_RR_CAN_RETAIN_SERVICE);
    facade->Trace(SMFacade::TraceInfo,
                  retain ? "SIPQ - UCE_MSGPARAM_EXT3_SIPQ_RR_CAN_RETAIN_SERVICE exists. Set retain service to true"
                         : "SIPQ - UCE_MSGPARAM_EXT3_SIPQ_RR_CAN_RETAIN_SERVICE does not exist. Set retain service to false");
    const ASN1::BEREncoded result = ASN1::BEREncoded::make(
        ASN1::TAG_SEQUENCE,
        std::vector<ASN1::BEREncoded>{ASN1::Boolean(!facade->isPathReservationSupported(), 0x80),
                                      ASN1::Boolean(retain, 0x81)});
    if (facade->hasCcnrInvoke())
    {
        addResult(m, facade, Q932::RoseRetResult(facade->getCcnrInvoke(), QsigOperation(QSIG_OP_CCNR_REQUEST), result),
                  Q932::IAPDU_DISCARD);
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
    if (!facade->hasSpeInvoke())
    {
        facade->Trace(SMFacade::TraceInfo,
                      "LNQTM-TX CONNECT:FRN2149(SPE) - NO SpeInvoke Found! Failed to add spe.rr to outgoing Q931::CONNECT");
        return;
    }
    try
    {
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
}  // namespace

void speAnswerInsecure(SMFacade* facade, uint16_t invokeId, const char* text, bool reject)
{
    if (invokeId != facade->getSpeInvoke())
        return;
    facade->setXBrandelCallType(64);
    facade->clearSpeInvoke();
    facade->setReceived_SpeRr();
    facade->Trace(SMFacade::TraceInfo, text);
    if (reject && facade->isInterworking())
        facade->setSpeBlocked();
}

cInvokeTable& connectHandlers()
{
    // Room for the rows of the service mappings (Lintra-N, diverting-leg
    // information 1 and 3, diversion reason history, call pickup
    // information, impact level, SIP header transport).
    static cInvokeTable table = [] {
        cInvokeTable t(16);
        t.addInvokeRow(QsigOperation(QSIG_OP_CONNECTED_NAME), handleConnectedName);
        return t;
    }();
    return table;
}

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
    std::unique_ptr<cUceAnswer> scratch;
    sConnectContext context{nullptr, facade, nullptr};
    if (msg->m_messageId == UCE_MSGTYPE_ANSWER)
    {
        facade->Trace(SMFacade::TraceInfo, "LNQTM::process_connect -- handle UceAnswer");
        context.m_answer = reinterpret_cast<cUceAnswer*>(msg);
    }
    else if (msg->m_messageId == UCE_MSGTYPE_INFO_REQUEST)
    {
        facade->Trace(SMFacade::TraceInfo, "LNQTM::process_connect -- handle UceInfoResponse");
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
    a.m_existingMsgParameters &= ~static_cast<uint64_t>(UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    initCisDisplayInfo(a.m_displayInfo);
    sSegmentedAPDUField segments;
    initSegmentedAPDUField(segments);
    uint8_t codeset = 0;
    for (int i = 0; i < message.NumIEs(); ++i)
    {
        const Q931::ITU_IE ie = message.IE(i);
        if (shiftCodeset(ie, codeset))
            continue;
        switch (ie.Id())
        {
        case Q931::IE_CHANNEL_ID:
            if (!isCiscChannel(ie))
                facade->gotChannel();
            break;
        case Q931::IE_FACILITY:
            processFacilityIE(Q932::FacilityIE(ie), connectHandlers().rows(), facade, &context, segments,
                              kConnectResults);
            break;
        case Q931::IE_PROGRESS:
        {
            const Q931::ProgressIE pi(ie);
            a.m_progressIndicator.m_codingStandard = pi.codingStandard();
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
            uint32_t description = 0;
            if (notificationDescription(ie, description))
            {
                a.m_notificationIndicator = static_cast<int32_t>(description);
                setParam(a, UCE_MSGPARAM_NOTIFICATION_INDICATOR);
                traceText(facade, SMFacade::TraceInfo, "LNQTM-RX CONNECT: Notification " + std::to_string(description));
            }
            break;
        }
        case IE_CONNECTED_NUMBER: handle_connected_number(ie, a.m_displayInfo, facade); break;
        case IE_IGNORED_0D:
        case IE_CONNECTED_SUBADDRESS:
        case IE_LOW_LAYER_COMPATIBILITY: break;
        case IE_PARTY_CATEGORY:
            if (codeset != 5)
                unexpected(facade, ie);
            break;
        default: unexpected(facade, ie); break;
        }
    }

    sCisDisplayInfo& d = a.m_displayInfo;
    const bool numbered = d.m_numberPresent != 0;
    if (!numbered && hasParam(a, UCE_MSGPARAM_EXT3_SPICK_SET))
        pickupParty(a, facade);
    if (facade->isReceived_DivLegInfo1() && d.m_namePresent != 0 && d.m_numberPresent == 0)
    {
        facade->Trace(SMFacade::TraceInfo,
                      "LNQTM-RX CONNECT:While waiting for DivLegInfo3, we got Name info but no number. This is partial "
                      "display info, so it will be discarded.");
        d.m_namePresent = 0;
        a.m_existingMsgParameters &= ~static_cast<uint64_t>(UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    }
    if (numbered && d.m_namePresent == 0)
        makeNameUnavailable(&d);
    if (d.m_numberPresent != 0 || d.m_namePresent != 0)
        setParam(a, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    facade->connectAck();
    return true;
}

bool modifyCcRequestResOnTandem(Q932::FacilityIE& element, SMFacade* facade)
{
    if (element.numComponents() < 1)
        return false;
    const std::unique_ptr<Q932::RoseAPDU> component = element.operation(0);
    const auto* rr = dynamic_cast<const Q932::RoseRetResult*>(component.get());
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
    const ASN1::BEREncoded nfe = element.nfe();
    element = Q932::FacilityIE(nfe.empty() ? nullptr : &nfe, static_cast<Q932::Interpretations>(element.interpretation()),
                               rebuilt);
    return changed;
}

bool generate_connect(SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& message)
{
    if (msg == nullptr || msg->m_messageId != UCE_MSGTYPE_ANSWER)
        return false;
    const auto& a = *reinterpret_cast<const cUceAnswer*>(msg);
    Q931::ITU_Message m(0x08, facade->getCRV(), Q931::CONNECT);
    const bool display = hasParam(a, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);

    if (display)
    {
        ASN1::BEREncoded name;
        if (generate_NameIdentification(a.m_displayInfo, name, facade))
        {
            const ASN1::BEREncoded nfe = endPinx();
            addFacilityIE(m,
                          Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD,
                                           Q932::RoseInvoke(facade->allocOperation(),
                                                            QsigOperation(QSIG_OP_CONNECTED_NAME), name)),
                          facade);
            traceText(facade, SMFacade::TraceInfo,
                      "LNQTM-TX CONNECT: Connected Name " + nameOf(a.m_displayInfo.m_nameInfo));
        }
    }

    if (hasParam(a, UCE_MSGPARAM_EXT2_PR_CALL_IDENTITY))
    {
        try
        {
            addResult(m, facade,
                      Q932::RoseRetResult(facade->getPrInvokeId(), QsigOperation(QSIG_OP_PATH_REPLACE_SETUP), ASN1::Null()),
                      Q932::IAPDU_DISCARD);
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

    if (a.m_callKind == 0 && (facade->hasCcInvoke() || facade->hasCcnrInvoke()))
        addCcResult(a, facade, m);

    if (hasParam(a, UCE_MSGPARAM_EXT3_SPICK_SET))
    {
        const int32_t kind = a.m_pickData.m_pickType;
        if (kind == PICK_GROUP_ON || kind == PICK_GROUP_OFF)
        {
            facade->Trace(SMFacade::TraceInfo, "LNQTM-TX CONNECT:TX-CONNECT: Adding GrpInd-On-Off.RR IE");
            addGroupIndicationResult(kind == PICK_GROUP_ON, facade, m);
        }
        else
            // Call pickup join and information come with the service mappings.
            facade->Trace(SMFacade::TraceError, "LNQTM-TX CONNECT:TX-CONNECT: There is no request for adding NW-CPU FacIE");
    }

    addSpeResult(facade->getXBrandelCallType() == 32, m, facade);

    if (hasParam(a, UCE_MSGPARAM_PROGRESS_INDICATOR))
    {
        m.AddIE(Q931::ProgressIE(static_cast<Q931::Locations>(uce_location(a.m_progressIndicator.m_location) & 0x0F),
                                 a.m_progressIndicator.m_description & 0x7F,
                                 static_cast<Q931::CodingStandards>(a.m_progressIndicator.m_codingStandard & 0x03)));
        traceText(facade, SMFacade::TraceInfo,
                  "LNQTM-TX CONNECT: PI " + std::to_string(a.m_progressIndicator.m_description));
    }
    else
    {
        m.AddIE(Q931::ProgressIE(Q931::LOC_PRIVATE_LOCAL, 2));
        facade->Trace(SMFacade::TraceInfo, "LNQTM-TX CONNECT: PI-Destination Not ISDN");
    }

    if (display && a.m_displayInfo.m_numberPresent != 0)
    {
        m.AddIE(make_invoking_number(IE_CONNECTED_NUMBER, a.m_displayInfo.m_numInfo));
        traceText(facade, SMFacade::TraceInfo,
                  "LNQTM-TX CONNECT: Connected Number " + numberOf(a.m_displayInfo.m_numInfo));
    }
    message = m;
    return true;
}
}  // namespace LNQTM
