// Clearing: DISCONNECT, RELEASE and RELEASE COMPLETE received, mapped onto
// the call-engine RELEASE and the facade's release request; and the
// clearing messages built from a call-engine RELEASE.
#include "LnqtmMapping.h"
#include "LnqtmConv.h"
#include "LnqtmCallRerouting.h"
#include "LnqtmGroupIndication.h"
#include "LnqtmLintraN.h"
#include "LnqtmLintraNQ.h"
#include "LnqtmNumberFields.h"
#include "LnqtmPnsf.h"
#include "LnqtmNumbers.h"
#include "LnqtmTraces.h"
#include "RoseDispatch.h"
#include "UceFacility.h"
#include "UceInfoRequest.h"

#include "Asn1Ber.h"
#include "Q931Elements.h"
#include "Q932Facility.h"
#include "Q932Party.h"
#include "QsigCallData.h"
#include "UceEnums.h"
#include "UceMsgParam.h"
#include "UceRelease.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace LNQTM
{
namespace
{
// Lies above 127, the largest value a seven-bit cause can hold: 128 & 0x7F would be 0.
// build_rel_msg therefore replaces it by 21 in the Cause element.
constexpr int32_t kEngineCauseLintraN = 128;
// Applies both ways: storeCause cuts longer received diagnostics to this length, while
// build_rel_msg ignores a length beyond it altogether.
constexpr std::size_t kMaxEngineDiagnostics = 31;

// m_messageId decides what the base pointer really points to, so it is tested before the cast. Any
// other message type gives null, which the handlers below take as "no RELEASE to fill".
cUceRelease* releaseOf(cUceBaseMsg* msg)
{
    return msg != nullptr && msg->m_messageId == UCE_MSGTYPE_RELEASE ? reinterpret_cast<cUceRelease*>(msg) : nullptr;
}

const cUceRelease* releaseOf(const cUceBaseMsg* msg)
{
    return msg != nullptr && msg->m_messageId == UCE_MSGTYPE_RELEASE ? reinterpret_cast<const cUceRelease*>(msg)
                                                                     : nullptr;
}

// The texts of one clearing message.
struct sClearing
{
    uint8_t m_type;
    const char* m_received;    // "LNQTM-DISCONNECT: Received Cause="
    const char* m_unexpected;  // "RX DISCONNECT: Unexpected IE, Type="
    bool m_toFacade;           // the cause becomes the facade's release request
};
// The two messages with m_toFacade true leave a release request in the facade, which
// process_rel_comp later prefers to the cause it receives.
constexpr sClearing kDisconnect{Q931::DISCONNECT, "LNQTM-DISCONNECT: Received Cause=",
                                "RX DISCONNECT: Unexpected IE, Type=", true};
constexpr sClearing kRelease{Q931::RELEASE, "LNQTM-RELEASE: Received Cause=", "RX RELEASE: Unexpeced IE, Type=", true};
// A RELEASE COMPLETE must not make a request of its own cause, as process_rel_comp asks hasRelease
// after the walk.
constexpr sClearing kRelComp{Q931::RELEASE_COMPLETE, "LNQTM-REL COMP: Received Cause=",
                             "RX REL COMP: Unexpeced IE, Type=", false};

void storeCause(cUceRelease& rel, uint8_t cause, uint8_t location, const uint8_t* diagnostics, std::size_t length)
{
    // A second Cause element in the same message overwrites value and location of the first, and
    // also a cause that cc_resp had put there.
    rel.m_causeValue = cause;
    rel.m_location = location;
    setParam(rel, UCE_MSGPARAM_CAUSE_VALUE);
    setParam(rel, UCE_MSGPARAM_LOCATION);
    if (length > 0 && diagnostics != nullptr)
    {
        // Diagnostics of 40 octets are stored as 31; length and octets are cut together so that
        // they agree.
        const std::size_t kept = std::min(length, kMaxEngineDiagnostics);
        setParam(rel, UCE_MSGPARAM_DIAGNOSTICS);
        rel.m_diagnosticsLength = static_cast<int32_t>(kept);
        std::memcpy(rel.m_diagnostics, diagnostics, kept);
    }
}

// One Cause element of a received clearing message.
void receiveCause(const sClearing& c, const Q931::ITU_IE& ie, cUceRelease* rel, SMFacade* facade)
{
    const Q931::CauseIE cause(ie);
    uint8_t value = cause.causeValue();
    const uint8_t location = cause.location();
    const std::size_t length = cause.diagnosticsLength();
    const uint8_t* diagnostics = cause.Diagnostics();
    // A DISCONNECT of "call barred" (54) reaches the engine as "incoming
    // calls barred within the closed user group" (55).
    if (c.m_type == Q931::DISCONNECT && value == 54)
        value = 55;
    // The length is handed over as one octet, hence the limit of 255. Without diagnostics the
    // pointer is null as well.
    if (c.m_toFacade)
        facade->sendRelease(value, static_cast<uint8_t>(std::min<std::size_t>(length, 255)),
                            length > 0 ? diagnostics : nullptr);
    // rel is null when the engine message is missing or of another type; the cause then reaches
    // only the facade.
    if (rel != nullptr)
        storeCause(*rel, value, location, diagnostics, length);
    facade->Trace(SMFacade::TraceInfo, (std::string(c.m_received) + std::to_string(value) + " (Loc " +
                                        std::to_string(location) + ")")
                                           .c_str());
}

// What the clearing handlers get: the call-engine message and the facade.
struct sClearingRoseData
{
    cUceBaseMsg* m_msg;
    SMFacade* m_facade;

    // Null for an INFO REQUEST or a FACILITY, so a handler that fills a RELEASE does nothing for
    // those.
    cUceRelease* release() const { return releaseOf(m_msg); }

    // A call-completion answer: an INFO REQUEST takes the response, a
    // FACILITY a notification, a RELEASE the cause of the table (the first
    // cause wins).
    void cc_resp(int32_t response) const
    {
        if (m_msg == nullptr)
            return;
        // The same answer is written in the form of the message at hand.
        // CCS_SIPQ_RESP_ERROR_SHORT_TERM becomes m_operType as it is, notification indicator 74,
        // or cause 41.
        switch (m_msg->m_messageId)
        {
        case UCE_MSGTYPE_INFO_REQUEST:
            reinterpret_cast<cUceInfoRequest*>(m_msg)->m_data.m_ccsSipq.m_operType = response;
            break;
        case UCE_MSGTYPE_FACILITY:
        {
            // Immediate processing gives 2, delayed processing 0, and any other response, errors
            // and cancel included, 74.
            auto* f = reinterpret_cast<cUceFacility*>(m_msg);
            f->m_notificationIndicator = response == CCS_SIPQ_RESP_IMD_PROCESSING ? 2
                                         : response == CCS_SIPQ_RESP_DELAYED_PROCESSING ? 0
                                                                                        : 74;
            setParam(*f, UCE_MSGPARAM_NOTIFICATION_INDICATOR);
            break;
        }
        case UCE_MSGTYPE_RELEASE:
        {
            cUceRelease* rel = release();
            // A cause that is already there stays. If the Cause element comes later in the
            // message, storeCause overwrites the value set here, so the element wins in either
            // order.
            if (hasParam(*rel, UCE_MSGPARAM_CAUSE_VALUE))
                break;
            // 17 is the value for responses without a case of their own, such as delayed
            // processing or cancel.
            int32_t cause = 17;
            switch (response)
            {
            case CCS_SIPQ_RESP_IMD_PROCESSING: cause = 16; break;
            case CCS_SIPQ_RESP_ERROR_SHORT_TERM: cause = 41; break;
            case CCS_SIPQ_RESP_ERROR_LONG_TERM: cause = 21; break;
            default: break;
            }
            rel->m_causeValue = cause;
            setParam(*rel, UCE_MSGPARAM_CAUSE_VALUE);
            break;
        }
        default: break;
        }
    }
};

// The two party numbers of a ccCancel argument ([0] { numberA, numberB,
// ... }) for the transit number modification; both or none.
void recordCcCancelNumbers(const ASN1::BEREncoded& arg, SMFacade* facade)
{
    cSIPQ_NumberFields* fields = activeNumberFields();
    // Number fields exist only while something collects them; without them there is nothing to do.
    // 0xA0 is the constructed context tag 0, and asking for subfield 1 makes sure that both
    // numbers are there.
    if (fields == nullptr || arg.empty() || arg.identifier() != 0xA0 || !arg.hasSubfield(1))
        return;
    sCisNumInfo a{};
    sCisNumInfo b{};
    initCisNumInfo(a);
    initCisNumInfo(b);
    // Both are decoded before either is recorded, so a bad second number does not leave the first
    // one behind alone.
    if (!DecodePartyNumber(arg.Subfield(0), a, facade) || !DecodePartyNumber(arg.Subfield(1), b, facade))
        return;
    // 28 is the ccCancel operation, and 0 and 1 tell its two numbers apart.
    fields->addField(NUMBER_FIELD_QSIG_OPERATION, 28, 0, "ccCancel.numberA", a, facade);
    fields->addField(NUMBER_FIELD_QSIG_OPERATION, 28, 1, "ccCancel.numberB", b, facade);
}

// ccCancel and ccSuspend.
void handleCcInvoke(const ASN1::BEREncoded& op, uint16_t, unsigned int, const ASN1::BEREncoded& arg, void* context)
{
    // context is the sClearingRoseData that walkClearing builds for each Facility element; the
    // handlers must not keep it beyond the call.
    const auto* d = static_cast<const sClearingRoseData*>(context);
    if (d == nullptr)
        return;
    // The identifier is tested first, because an operation may also be something other than an
    // integer and has no intValue to compare then.
    if (op.identifier() == ASN1::TAG_INTEGER && op.intValue() == 28)
    {
        // If execution possible was received before, the cancel is reported as a completed call
        // setup. This shows in an INFO REQUEST; in a RELEASE both responses lead to cause 17.
        d->cc_resp(d->m_facade->vuVIExecPossibleReceived() ? CCS_SIPQ_REQ_CALL_SETUP_COMPLETE : CCS_SIPQ_RESP_CANCEL);
        d->m_facade->Trace(SMFacade::TraceInfo, "RX Clearing: CC-Cancel");
        recordCcCancelNumbers(arg, d->m_facade);
        return;
    }
    // Any other value (ccSuspend included) is only traced, by its decoded
    // local value.
    const std::string value = op.identifier() == ASN1::TAG_INTEGER && op.Length() > 0 && op.Length() <= 8
                                  ? std::to_string(op.intValue())
                                  : std::string(operationToStr(op));
    d->m_facade->Trace(SMFacade::TraceInfo, ("RX Clearing: INVALID OPERATION: " + value).c_str());
}

// busyName: the connected party's name in the RELEASE.
void handleBusyName(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg, void* context)
{
    const auto* d = static_cast<const sClearingRoseData*>(context);
    // One null test covers a missing context and an engine message that is no RELEASE.
    cUceRelease* rel = d != nullptr ? d->release() : nullptr;
    if (rel == nullptr)
        return;
    // The parameter is marked only after the name has been parsed, so a bad argument does not
    // announce a display.
    if (!parse_NameIdentification(arg, rel->m_displayInfo, d->m_facade))
        return;
    setParam(*rel, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    d->m_facade->Trace(SMFacade::TraceInfo, (std::string("Got Busy Name: ") + rel->m_displayInfo.m_nameInfo.m_name).c_str());
}

// checkRestriction: a diversion that is not allowed clears the call with
// cause 28 unless a release is under way.
void handleCheckRestriction(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg,
                            void* context)
{
    const auto* d = static_cast<const sClearingRoseData*>(context);
    if (d == nullptr)
        return;
    // hasRelease is also true once a Cause element earlier in this DISCONNECT or RELEASE has been
    // passed to the facade, so 28 does not replace that cause.
    if (decode_CheckRestriction(arg, d->m_facade) && !d->m_facade->hasRelease())
        d->m_facade->sendRelease(28, 0, nullptr);
}

// Lintra-N in a clearing message: the connected party, classmarks, the
// path-replacement execution notice and a private cause.
void handleClearingLintraN(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg, void* context)
{
    const auto* d = static_cast<const sClearingRoseData*>(context);
    cUceRelease* rel = d != nullptr ? d->release() : nullptr;
    if (rel == nullptr)
        return;
    sLintraNParts parts;
    d->m_facade->Trace(SMFacade::TraceInfo, "Found Lintra-N IE");
    // The connected number and name are asked for by flag. If decoding fails, the release keeps
    // what it has, since nothing has been copied yet.
    if (!decodeLintraNParts(arg, d->m_facade, LINTRA_N_CONNECTED_NUMBER | LINTRA_N_CONNECTED_NAME, parts))
    {
        d->m_facade->Trace(SMFacade::TraceError, "Lintra-N IE decoding failure");
        return;
    }
    // A Lintra-N number replaces one that is already there.
    if (parts.m_display.m_numberPresent != 0)
    {
        rel->m_displayInfo.m_numberPresent = 1;
        rel->m_displayInfo.m_numInfo = parts.m_display.m_numInfo;
        setParam(*rel, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    }
    // A name is taken only if the release has none, so a busyName handled earlier in the message
    // keeps its place.
    if (parts.m_display.m_namePresent != 0 &&
        (!hasParam(*rel, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) || rel->m_displayInfo.m_namePresent == 0))
    {
        rel->m_displayInfo.m_namePresent = 1;
        rel->m_displayInfo.m_nameInfo = parts.m_display.m_nameInfo;
        setParam(*rel, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    }
    // Bit 0x01 of m_b is the callback bit that generate_classmarks sets from ccAllowed; here it
    // goes the opposite way.
    if ((parts.m_found & LINTRA_N_FOUND_CLASSMARKS) != 0)
        d->m_facade->setCcAllowed((parts.m_classmarks.m_b & 0x01) != 0);
    if ((parts.m_found & LINTRA_N_FOUND_PNSF) != 0 &&
        parts.m_pnsf.privateFacilityCode() == PNSF_IE::PNSF_NOTIFICATION_ABOUT_EXEC_OF_SUPPL_SERVICE)
    {
        // 0x47 is the 0xC7 that addPrExecuted sends, without its top bit. hasOctet4 is asked first
        // because the element may have no such octet.
        if (parts.m_pnsf.hasOctet4(0) && parts.m_pnsf.octet4(0) == 0x47)
        {
            setParam(*rel, UCE_MSGPARAM_EXT3_PR_EXECUTION_NOTIFIED);
            d->m_facade->Trace(SMFacade::TraceInfo, "set PR Exec flag in the UceRelease message");
        }
        else
            d->m_facade->Trace(SMFacade::TraceInfo,
                               "PR Exec not Found in the PNSF code=PNSF_NOTIFICATION_ABOUT_EXEC_OF_SUPPL_SERVICE");
    }
    if ((parts.m_found & LINTRA_N_FOUND_CAUSE) != 0)
    {
        // Must run before the question below, which reads from the facade.
        get_lintraN_cause(parts.m_cause, d->m_facade);
        if (d->m_facade->isLintraNCauseIEPrivateCodingCauseCodeLoop())
            d->m_facade->Trace(SMFacade::TraceInfo, "Loop Cause Code found");
    }
    d->m_facade->Trace(SMFacade::TraceInfo, "update Lintra-N Info in the RELEASE msg");
}

// SIP header transport: the SIP response code of the release.
void handleClearingSipHeaderTransport(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg,
                                      void* context)
{
    const auto* d = static_cast<const sClearingRoseData*>(context);
    cUceRelease* rel = d != nullptr ? d->release() : nullptr;
    if (rel == nullptr)
        return;
    // -1 stands for "no code in the argument", so a header transport that decodes but brings no
    // response code leaves m_sipResponseCode alone.
    int cause = -1;
    bool warning = false;
    if (decode_SipHeaderTransport(arg, cause, warning, d->m_facade) && cause != -1)
    {
        rel->m_sipResponseCode = cause;
        sourceTrace(d->m_facade, SMFacade::TraceInfo, "rel_comp", __LINE__,
                    "ANF-SHT SIP Header Transport: setting m_sipResponseCode=" + std::to_string(cause));
    }
}

// Chief/secretary: the chief's display for a release that has none (made
// present after the walk), and both numbers for transit.
void handleClearingChiefSecretary(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg,
                                  void* context)
{
    const auto* d = static_cast<const sClearingRoseData*>(context);
    cUceRelease* rel = d != nullptr ? d->release() : nullptr;
    if (rel == nullptr)
        return;
    cSIPQ_NumberFields* fields = activeNumberFields();
    // With a number present the chief's display is not needed, but while number fields are being
    // collected the argument is still decoded so that both numbers can be recorded.
    if (rel->m_displayInfo.m_numberPresent != 0 && fields == nullptr)
    {
        sourceTrace(d->m_facade, SMFacade::TraceInfo, "rel_comp", __LINE__,
                    "RX DISCONNECT: Disregard ChiefSecretary.inv, DisplayInfo already received");
        return;
    }
    sCisDisplayInfo chief;
    sCisDisplayInfo secretary;
    if (!decodeChiefSecretaryInv(arg, d->m_facade, chief, secretary))
        return;
    d->m_facade->Trace(SMFacade::TraceInfo,
                       ("RX DISCONNECT: ChiefSecretary.inv(Chief disp): " + recordText(chief.m_numInfo) +
                        recordText(chief.m_nameInfo))
                           .c_str());
    // The presence flags stay 0 here and only the facade is marked. A Lintra-N number later in the
    // same message can thus still take the place; process_disconnect sets the flags after the walk
    // if no number has come.
    if (rel->m_displayInfo.m_numberPresent == 0)
    {
        rel->m_displayInfo.m_numInfo = chief.m_numInfo;
        rel->m_displayInfo.m_nameInfo = chief.m_nameInfo;
        d->m_facade->setChiefSecretaryReceived(true);
    }
    // Runs whether or not the chief's display was used.
    recordChiefSecretaryNumbers(chief, secretary, d->m_facade);
}

void traceCc(const sClearingRoseData* d, uint16_t id, const char* ccbs, const char* ccnr)
{
    // The invoke id tells which of the two requests the answer belongs to; an id that matches
    // neither is not traced.
    if (id == d->m_facade->getCcInvoke())
        d->m_facade->Trace(SMFacade::TraceInfo, ccbs);
    else if (id == d->m_facade->getCcnrInvoke())
        d->m_facade->Trace(SMFacade::TraceInfo, ccnr);
}

void ccbsResult(const Q932::RoseRetResult& rr, void* context)
{
    const auto* d = static_cast<const sClearingRoseData*>(context);
    if (d == nullptr)
        return;
    // A positive result means delayed processing: 0 as the notification indicator of a FACILITY,
    // cause 17 in a RELEASE.
    d->cc_resp(CCS_SIPQ_RESP_DELAYED_PROCESSING);
    traceCc(d, rr.id(), "RX Clearing  CCBS.rr Received", "RX ClearingCCNR.rr Received");
}

void ccbsError(const Q932::RoseRetError& re, void* context)
{
    const auto* d = static_cast<const sClearingRoseData*>(context);
    if (d == nullptr)
        return;
    const ASN1::BEREncoded value = re.errorValue();
    // An error value that is constructed or empty has no integer to read and counts as 0, which
    // ends as a long-term error.
    const int64_t error = value.isConstructed() || value.Length() == 0 ? 0 : value.intValue();
    // Only 1010 is short term. In a RELEASE without a cause, 1010 gives 41 and any other error 21.
    const int32_t response = error == 1010 ? CCS_SIPQ_RESP_ERROR_SHORT_TERM : CCS_SIPQ_RESP_ERROR_LONG_TERM;
    d->cc_resp(response);
    const std::string shown = std::to_string(error);
    const std::string status = std::to_string(response);
    traceCc(d, re.id(), ("RX Clearing  CCBS.re Received (" + shown + "), Status is " + status).c_str(),
            ("RX Clearing CCNR.re Received (" + shown + "),Status us " + status).c_str());
}

void ccbsReject(const Q932::RoseReject& rej, void* context)
{
    const auto* d = static_cast<const sClearingRoseData*>(context);
    if (d == nullptr)
        return;
    // A reject counts like a long-term error, whatever problem it names.
    d->cc_resp(CCS_SIPQ_RESP_ERROR_LONG_TERM);
    traceCc(d, rej.id(), "RX Clearing  CCBS.rej received -- Rejected!", "RX Clearing CCNR.rej received .. Rejected!");
}

// A path-replacement answer in a RELEASE: the call identity, the state
// back to none, the invoke forgotten.
cUceRelease* prAnswered(const sClearingRoseData* d)
{
    cUceRelease* rel = d != nullptr ? d->release() : nullptr;
    // Without a RELEASE to fill, the path-replacement state and the invoke id stay as they are.
    if (rel == nullptr)
        return nullptr;
    const char* identity = d->m_facade->getPrCallIdentity();
    // The whole field is zeroed first, so a shorter identity leaves no old characters behind it.
    // At most four characters are copied: "12" copies two, a longer identity is cut.
    std::memset(rel->m_prCallIdentity, 0, sizeof rel->m_prCallIdentity);
    if (identity != nullptr)
        std::memcpy(rel->m_prCallIdentity, identity, strnlen(identity, 4));
    setParam(*rel, UCE_MSGPARAM_EXT2_PR_CALL_IDENTITY);
    // Done before the callers decode the error or the problem, so an answer that cannot be read
    // still ends the path replacement.
    d->m_facade->setPrState(SMFacade::PrNone);
    d->m_facade->clearPrInvokeId();
    return rel;
}

void prSetupError(const Q932::RoseRetError& re, void* context)
{
    const auto* d = static_cast<const sClearingRoseData*>(context);
    cUceRelease* rel = prAnswered(d);
    if (rel == nullptr)
        return;
    // 1008 is reported when the error value is constructed or cannot be decoded.
    uint32_t error = 1008;
    try
    {
        const ASN1::BEREncoded value = re.errorValue();
        if (!value.isConstructed())
            error = static_cast<uint32_t>(value.intValue());
    }
    catch (const std::logic_error& e)
    {
        d->m_facade->Trace(SMFacade::TraceInfo,
                           (std::string("RX DISCONNECT: prSetup.RE-decoding error: ") + e.what()).c_str());
        error = 1008;
    }
    // 1 marks a return error and 2 a reject; addPathReplacementAnswer reads the same two values
    // when a DISCONNECT is built.
    rel->m_prResultType = 1;
    rel->m_prErrorCode = qsig_to_uce_pr_error(error);
    setParam(*rel, UCE_MSGPARAM_EXT2_PR_RESULT);
    d->m_facade->Trace(SMFacade::TraceInfo, ("RX-DISCONNECT: prSetup.RE - qsig error '" + std::to_string(error) +
                                             "' callIdentity=" + std::string(rel->m_prCallIdentity))
                                                .c_str());
}

void prSetupReject(const Q932::RoseReject& rej, void* context)
{
    const auto* d = static_cast<const sClearingRoseData*>(context);
    cUceRelease* rel = prAnswered(d);
    if (rel == nullptr)
        return;
    // Values reported if the reject cannot be decoded: problem type 0 with problem 2.
    uint32_t choice = 0;
    int32_t problemType = 0;
    int32_t problem = 2;
    try
    {
        choice = rej.problem_choice();
        problem = rej.problem();
        problemType = qsig_to_uce_pr_problem_type(choice);
    }
    catch (const std::logic_error& e)
    {
        d->m_facade->Trace(SMFacade::TraceInfo,
                           (std::string("RX DISCONNECT: prSetup.REJ-decoding error: ") + e.what()).c_str());
        // Set again because problem may already hold a decoded value when a later step fails; type
        // and problem must belong together.
        problemType = 0;
        problem = 2;
    }
    rel->m_prResultType = 2;
    rel->m_prProblemType = problemType;
    rel->m_prRejectProblem = problem;
    setParam(*rel, UCE_MSGPARAM_EXT2_PR_RESULT);
    d->m_facade->Trace(SMFacade::TraceInfo,
                       ("RX-DISCONNECT: prSetup.REJ - qsig problem type '" + std::to_string(choice) +
                        "' problem=" + std::to_string(problem) + " callIdentity=" + std::string(rel->m_prCallIdentity))
                           .c_str());
}

// A call pickup join or group indication error into the RELEASE.
void cPickJoinError(const Q932::RoseRetError& re, void* context)
{
    const auto* d = static_cast<const sClearingRoseData*>(context);
    cUceRelease* rel = d != nullptr ? d->release() : nullptr;
    // The facade is needed for the trace, so a missing context is told apart from a missing
    // RELEASE.
    if (rel == nullptr)
    {
        if (d != nullptr)
            d->m_facade->Trace(SMFacade::TraceError, "handle_CPickJoin_re(): There is no UCE Msg");
        return;
    }
    ePickJoinErrorCode code = UCE_PICK_JOIN_OTHER_ERROR;
    // If no code could be taken from the error, the RELEASE stays unmarked.
    if (!handle_cPickJoinError(re, d->m_facade, code))
        return;
    rel->m_pickJoinErrorCode = code;
    // Both parameters go together: UCE_MSGPARAM_EXT3_SPICK_SET for the group of fields, the second
    // one for the error itself. The group indication error below does the same with its own second
    // parameter.
    setParam(*rel, UCE_MSGPARAM_EXT3_SPICK_SET);
    setParam(*rel, UCE_MSGPARAM_EXT3_PICK_JOIN_ERROR);
}

void grpIndOnError(const Q932::RoseRetError& re, void* context)
{
    const auto* d = static_cast<const sClearingRoseData*>(context);
    cUceRelease* rel = d != nullptr ? d->release() : nullptr;
    if (rel == nullptr)
    {
        if (d != nullptr)
            d->m_facade->Trace(SMFacade::TraceError, "handle_GrpIndOn_re(): There is no UCE Msg");
        return;
    }
    eGroupIndErrorCode code = UCE_GROUP_IND_OTHER_ERROR;
    // As with the pickup join, a false answer leaves the RELEASE without an error code.
    if (!handle_groupIndicationOn_re(re, d->m_facade, code))
        return;
    rel->m_groupIndErrorCode = code;
    setParam(*rel, UCE_MSGPARAM_EXT3_SPICK_SET);
    setParam(*rel, UCE_MSGPARAM_EXT3_GROUP_IND_ERROR);
}

// Handlers by operation, in the order result, error, reject; null means that this kind of answer
// has no handler here. The table is handed over without a length, and a row of RoseNone stands at
// its end.
const RoseResultEntry kClearingResults[] = {
    {SMFacade::RoseCallCompletion, ccbsResult, ccbsError, ccbsReject},
    {SMFacade::RosePathReplacement, nullptr, prSetupError, prSetupReject},
    {SMFacade::RoseCallPickupJoin, nullptr, cPickJoinError, nullptr},
    {SMFacade::RoseGroupIndicationOn, nullptr, grpIndOnError, nullptr},
    {SMFacade::RoseNone, nullptr, nullptr, nullptr},
};

// The walk shared by the three messages: Cause elements, Facility elements
// (their operations are the clearing operation table's, filled by the
// service mapping; without a call-engine message they are ignored),
// Notification indicators skipped, anything else traced.
void walkClearing(const sClearing& c, const Q931::ITU_Message& message, cUceBaseMsg* msg, cUceRelease* rel,
                  SMFacade* facade)
{
    // Lives for the whole walk, so that an operation split over several Facility elements of this
    // message can be put together.
    sSegmentedAPDUField segments;
    // Elements are handled in the order they arrive, and handlers look at what earlier ones left:
    // checkRestriction, for instance, asks whether a Cause element has already made a release
    // request.
    for (int i = 0; i < message.NumIEs(); ++i)
    {
        const Q931::ITU_IE ie = message.IE(i);
        switch (ie.Id())
        {
        case Q931::IE_CAUSE: receiveCause(c, ie, rel, facade); break;
        case Q931::IE_NOTIFICATION: break;
        case Q931::IE_FACILITY:
            // Only process_disconnect can get here with null; process_release puts in a temporary
            // message and process_rel_comp refuses null.
            if (msg == nullptr)
            {
                facade->Trace(SMFacade::TraceError, "Most likely Disc in Disconnected state--ignoring FacIE");
                break;
            }
        {
            const sClearingRoseData data{msg, facade};
            // The context parameter is not const, hence the cast; the handlers take it back as
            // const and change only what it points to.
            processFacilityIE(Q932::FacilityIE(ie), clearingHandlers().rows(), facade,
                              const_cast<sClearingRoseData*>(&data), segments, kClearingResults);
            break;
        }
        default:
            // A single-octet element has no length to ask for and is shown with size 0.
            facade->Trace(SMFacade::TraceError, (std::string(c.m_unexpected) + std::to_string(ie.Id()) + ", Size=" +
                                                 std::to_string(ie.isSingleOctet() ? 0 : ie.Length()) + ", Ignored")
                                                    .c_str());
            break;
        }
    }
}

bool hasDisplayNumber(const cUceRelease& rel)
{
    // Both are required: the parameter mark says that the display is filled, m_numberPresent that
    // it contains a number and not just a name.
    return hasParam(rel, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) && rel.m_displayInfo.m_numberPresent != 0;
}
}  // namespace

// The table is built on the first call and shared from then on. It is returned by reference and
// not const, so other code can add rows that apply to all three clearing messages.
cInvokeTable& clearingHandlers()
{
    // Room for the service mappings' rows (checkRestriction, Lintra-N, SIP
    // header transport, chief/secretary).
    static cInvokeTable table = [] {
        cInvokeTable t(16);
        // Both operations go to one handler, which tells them apart by the operation value.
        t.addInvokeRow(QsigOperation(28), handleCcInvoke);
        t.addInvokeRow(QsigOperation(32), handleCcInvoke);
        t.addInvokeRow(QsigOperation(18), handleCheckRestriction);
        t.addInvokeRow(NQ_Operation(LNQ_OP_LINTRA_N), handleClearingLintraN);
        t.addInvokeRow(QsigOperation(3), handleBusyName);
        t.addInvokeRow(NQ_Operation(LNQ_OP_SIP_HEADER_TRANSPORT), handleClearingSipHeaderTransport);
        t.addInvokeRow(NQ_Operation(LNQ_OP_CHIEF_SECRETARY), handleClearingChiefSecretary);
        return t;
    }();
    return table;
}

bool process_disconnect(const Q931::ITU_Message& message, cUceBaseMsg* msg, SMFacade* facade)
{
    if (message.Type() != Q931::DISCONNECT)
    {
        facade->Level1Trace(SMFacade::TraceSevere, "ERROR--Invalid QSIG Message to LNQTM::process_disconnect!");
        return false;
    }
    // May be null although msg is not, for instance for an INFO REQUEST. The walk still gets msg,
    // so a call-completion answer can reach it.
    cUceRelease* rel = releaseOf(msg);
    walkClearing(kDisconnect, message, msg, rel, facade);
    if (rel != nullptr)
    {
        // The order of preference is a number received in this message, then the diverted-to
        // number of an earlier divertingLegInformation1, then the chief's number.
        if (hasDisplayNumber(*rel))
            makeNameUnavailable(&rel->m_displayInfo);
        else if (facade->isReceived_DivLegInfo1())
        {
            // No connected number came: the diverted-to number of the
            // divertingLegInformation1 received earlier stands for it.
            rel->m_displayInfo.m_numberPresent = 1;
            convertUCENumber(facade->getRedirectionNr().m_address, rel->m_displayInfo.m_numInfo);
            setParam(*rel, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
            facade->Trace(SMFacade::TraceInfo,
                          ("Lintra-N Connected Number is missing. Using number info from previously received "
                           "divLegInfo1: " +
                           recordText(rel->m_displayInfo.m_numInfo))
                              .c_str());
            if (hasDisplayNumber(*rel))
                makeNameUnavailable(&rel->m_displayInfo);
        }
        // Still no number after the two steps above: the chief's number and name, stored by the
        // handler during the walk, now become visible.
        if (rel->m_displayInfo.m_numberPresent == 0 && facade->isChiefSecretaryReceived())
        {
            rel->m_displayInfo.m_numberPresent = 1;
            rel->m_displayInfo.m_namePresent = 1;
            setParam(*rel, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        }
        // Cleared after it has been read, so the mark does not carry over to the next clearing
        // message.
        facade->setChiefSecretaryReceived(false);
    }
    // Done with or without an engine message.
    facade->disconnectAck();
    return true;
}

bool process_release(const Q931::ITU_Message& message, cUceBaseMsg* msg, SMFacade* facade)
{
    if (message.Type() != Q931::RELEASE)
    {
        facade->Level1Trace(SMFacade::TraceSevere, "ERROR--Invalid QSIG Message to LNQTM::process_release!");
        return false;
    }
    // Without a call-engine message a RELEASE of our own still lets the
    // facade learn the cause.
    cUceRelease temporary;
    // Three cases: a RELEASE is filled, a missing message is replaced by temporary, and a message
    // of another type leaves rel null, so the causes go only to the facade.
    cUceRelease* rel = releaseOf(msg);
    if (msg == nullptr)
    {
        facade->Trace(SMFacade::TraceInfo, "Using temporary UCE Message for Release");
        rel = &temporary;
    }
    // The temporary is passed as msg too, otherwise walkClearing would ignore the Facility
    // elements. It ends with this function; what lasts is what the facade was told.
    walkClearing(kRelease, message, msg != nullptr ? msg : reinterpret_cast<cUceBaseMsg*>(rel), rel, facade);
    if (rel != nullptr && hasDisplayNumber(*rel))
        makeNameUnavailable(&rel->m_displayInfo);
    // A RELEASE without a Cause element still has to leave a release request, so 16, normal
    // clearing, is used.
    if (!facade->hasRelease())
        facade->sendRelease(16, 0, nullptr);
    // false is the answer for a processed RELEASE as well as for a wrong message type;
    // process_disconnect in contrast returns true when it is done.
    return false;
}

bool process_rel_comp(const Q931::ITU_Message& message, cUceBaseMsg* msg, SMFacade* facade)
{
    cUceRelease* rel = releaseOf(msg);
    // Unlike the other two, this message needs an engine RELEASE, because its cause is written
    // there and not to the facade.
    if (message.Type() != Q931::RELEASE_COMPLETE || rel == nullptr)
    {
        facade->Level1Trace(SMFacade::TraceSevere,
                            "ERROR--Invalid QSIG and/or UCE Message to LNQTM::process_rel_comp!");
        return false;
    }
    walkClearing(kRelComp, message, msg, rel, facade);
    if (hasDisplayNumber(*rel))
        makeNameUnavailable(&rel->m_displayInfo);
    // Asked after the walk, so a request made during it counts too, such as the 28 of a
    // checkRestriction in this very message.
    if (facade->hasRelease())
    {
        // The release this side asked for, or that an earlier DISCONNECT or
        // RELEASE brought, decides the cause.
        uint8_t length = 0;
        uint8_t diagnostics[3] = {};
        const uint8_t cause = facade->getRelease(length, diagnostics);
        // Overwrites the cause the walk took from this message. A DISCONNECT received with 17 and
        // then a RELEASE COMPLETE with 16 gives the engine 17 at location 0.
        rel->m_causeValue = cause;
        rel->m_location = 0;
        setParam(*rel, UCE_MSGPARAM_CAUSE_VALUE);
        setParam(*rel, UCE_MSGPARAM_LOCATION);
        if (length > 0)
        {
            setParam(*rel, UCE_MSGPARAM_DIAGNOSTICS);
            // The buffer holds three octets, so a larger reported length is cut to 3.
            rel->m_diagnosticsLength = std::min<int32_t>(length, 3);
            std::memcpy(rel->m_diagnostics, diagnostics, static_cast<std::size_t>(rel->m_diagnosticsLength));
        }
        facade->Trace(SMFacade::TraceInfo,
                      ("LNQTM-REL COMP: Clearing with Cause=" + std::to_string(cause) + " (Loc 0)").c_str());
    }
    // As in process_release, false is returned on success too.
    return false;
}

// ---- building ----
ASN1::BEREncoded endPinxExtension()
{
    // Both flags are false and both pointers null, so the extension names no party.
    return Q932::NFE(false, false, nullptr, nullptr);
}

void gen_cc_re(uint16_t invokeId, int32_t error, Q931::ITU_Message& message, SMFacade* facade)
{
    // Only builds and adds the error. The callers clear the invoke id afterwards, so that the
    // request is not answered twice.
    const Q932::RoseRetError re(invokeId, ASN1::Integer(error));
    const ASN1::BEREncoded nfe = endPinxExtension();
    addFacilityIE(message, Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD, re), facade);
    facade->Trace(SMFacade::TraceInfo, ("TX REL COMP: Generated Rose.RetErr for InvokeID=" + std::to_string(invokeId) +
                                        ", Error " + std::to_string(error))
                                           .c_str());
}

namespace
{
// The answer of a call-independent request in a clearing message: the
// message-waiting result or reject, or the call-completion error or
// cancel.
void buildInfoRequestAnswer(SMFacade* facade, const cUceInfoRequest& req, Q931::ITU_Message& message, uint8_t type,
                            const char* name)
{
    const ASN1::BEREncoded nfe = endPinxExtension();
    // Message waiting is looked at first; a facade that holds neither kind of data leaves message
    // as it came in.
    if (facade->checkData(FACADE_DATA_MWI))
    {
        sQsigMwiData mwi{};
        // getData is given no size, so the buffer has the full DATA_MAX and only the leading part
        // is then copied into mwi.
        std::vector<uint8_t> record(sQsigCallData::DATA_MAX, 0);
        facade->getData(record.data());
        std::memcpy(&mwi, record.data(), sizeof mwi);
        message = Q931::ITU_Message(Q931_DISCRIMINATOR, facade->getCRV(), type);
        // An operation other than 1, 2 and 3 gets a message without any Cause element.
        const int32_t kind = mwi.m_mwiOperation;
        if (kind != 1 && kind != 2 && kind != 3)
            return;
        // Operations 1 and 2 are answered with 16 and a result; 3 gets 63 together with a reject.
        const uint8_t cause = kind == 3 ? 63 : 16;
        message.AddIE(Q931::CauseIE(Q931::LOC_USER, cause));
        facade->Trace(SMFacade::TraceInfo, (std::string("LNQTM-MWI: ") + name + ": Sending Cause=" +
                                            std::to_string(cause) + " (Loc= 0)")
                                               .c_str());
        if (kind == 3)
        {
            generate_append_reject(message, facade, facade->getCcInvoke());
            facade->Trace(SMFacade::TraceInfo, "LNQTM-MWI: Added mwiRequest.Rej for Operation=MWI_INTERROGATE");
            return;
        }
        // The extension result: [1] { NQ 20002, ENUMERATED 17 or 16 }.
        const ASN1::BEREncoded result = ASN1::BEREncoded::make(
            0xA1, std::vector<ASN1::BEREncoded>{NQ_Operation(20002), ASN1::Integer(kind == 1 ? 17 : 16, ASN1::TAG_ENUMERATED)});
        // The id of the request is the one kept as the call-completion invoke; message waiting
        // shares that slot in the facade.
        const Q932::RoseRetResult rr(facade->getCcInvoke(),
                                     QsigOperation(kind == 1 ? QSIG_OP_MWI_ACTIVATE : QSIG_OP_MWI_DEACTIVATE), result);
        addFacilityIE(message, Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD, rr), facade);
        facade->Trace(SMFacade::TraceInfo, (std::string("LNQTM-MWI: Added mwiRequest.RR Operation with msg_name= ") +
                                            name + " and msg_type= " + std::to_string(type))
                                               .c_str());
        return;
    }
    if (!facade->checkData(FACADE_DATA_CALL_COMPLETION))
        return;
    message = Q931::ITU_Message(Q931_DISCRIMINATOR, facade->getCRV(), type);
    message.AddIE(Q931::CauseIE(Q931::LOC_USER, 16));
    const int32_t response = req.m_data.m_ccsSipq.m_operType;
    if (response == CCS_SIPQ_RESP_ERROR_SHORT_TERM || response == CCS_SIPQ_RESP_ERROR_LONG_TERM)
    {
        // The reverse of ccbsError on the receiving side: short term is sent as 1010, long term as
        // 1011.
        const int32_t error = response == CCS_SIPQ_RESP_ERROR_SHORT_TERM ? 1010 : 1011;
        // One request is answered, and the CCBS one goes first if both are open. With neither
        // open, the message goes out with cause 16 alone.
        if (facade->hasCcInvoke())
        {
            gen_cc_re(facade->getCcInvoke(), error, message, facade);
            facade->clearCcInvoke();
        }
        else if (facade->hasCcnrInvoke())
        {
            gen_cc_re(facade->getCcnrInvoke(), error, message, facade);
            facade->clearCcnrInvoke();
        }
        return;
    }
    // A completed call setup needs no cancel; the cause 16 already added is enough.
    if (response == CCS_SIPQ_REQ_CALL_SETUP_COMPLETE)
        return;
    // Any other response withdraws the request. The cancel is a new invoke with an id of its own
    // and a Null argument.
    const Q932::RoseInvoke cancel(facade->allocOperation(), QsigOperation(28), ASN1::Null());
    addFacilityIE(message, Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD, cancel), facade);
    facade->Trace(SMFacade::TraceInfo, "TX Release: Generated ccCANCEL");
}
}  // namespace

namespace
{
// The answer a DISCONNECT owes to the peer's path-replacement invoke.
void addPathReplacementAnswer(const cUceRelease& rel, Q931::ITU_Message& message, SMFacade* facade)
{
    // Identity and result are both needed; otherwise the engine has given no answer to send.
    if (!hasParam(rel, UCE_MSGPARAM_EXT2_PR_CALL_IDENTITY) || !hasParam(rel, UCE_MSGPARAM_EXT2_PR_RESULT))
        return;
    const ASN1::BEREncoded nfe = endPinxExtension();
    if (rel.m_prResultType == 1)
    {
        try
        {
            // The id must be read before it is cleared. It is cleared only after the component has
            // been built, so a failure while building leaves it in place.
            const Q932::RoseRetError re(facade->getPrInvokeId(),
                                        ASN1::Integer(uce_to_qsig_pr_error(rel.m_prErrorCode)));
            facade->clearPrInvokeId();
            addFacilityIE(message, Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD, re), facade);
            facade->Trace(SMFacade::TraceInfo,
                          ("TX DISCONNECT: prSetup.RE-error '" + std::to_string(rel.m_prErrorCode) + "'").c_str());
        }
        catch (const std::logic_error& e)
        {
            // A failed encoding is only traced; the DISCONNECT goes out without this answer.
            facade->Trace(SMFacade::TraceSevere, (std::string("TX DISCONNECT: prSetup.RE-encoding error: ") + e.what()).c_str());
        }
        return;
    }
    if (rel.m_prResultType == 2)
    {
        try
        {
            // The mask limits the problem type to 0 to 3, the four choices of a reject.
            const Q932::RoseReject rej(
                facade->getPrInvokeId(),
                static_cast<Q932::RoseReject::RejectProblems>(uce_to_qsig_pr_problem_type(rel.m_prProblemType) & 0x03),
                static_cast<uint8_t>(rel.m_prRejectProblem));
            facade->clearPrInvokeId();
            addFacilityIE(message, Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD, rej), facade);
            facade->Trace(SMFacade::TraceInfo, ("TX DISCONNECT: prSetup.REJ-problem '" +
                                                std::to_string(rel.m_prRejectProblem) +
                                                "' type=" + std::to_string(rel.m_prProblemType))
                                                   .c_str());
        }
        catch (const std::logic_error& e)
        {
            facade->Trace(SMFacade::TraceSevere, (std::string("TX DISCONNECT: prSetup.REJ-encoding error: ") + e.what()).c_str());
        }
        return;
    }
    // Reached for a result type other than 1 and 2, with the invoke id still kept.
    facade->Trace(SMFacade::TraceError, "TX DISCONNECT: invalid PR result type");
}

// The error a DISCONNECT owes to the peer's call pickup join.
void addPickJoinError(const cUceRelease& rel, Q931::ITU_Message& message, SMFacade* facade)
{
    // An error code of 0 means that there is no error to report.
    if (!facade->checkData(FACADE_DATA_GROUP_INDICATION) || !hasParam(rel, UCE_MSGPARAM_EXT3_SPICK_SET) ||
        rel.m_pickJoinErrorCode == 0)
        return;
    facade->Trace(SMFacade::TraceInfo, "Adding CPickJoin.ReErr IE.");
    // Two separate marks are required, the stored invoke id to answer and the record that the join
    // was received. Either one missing ends the attempt with a trace.
    if (!facade->hasCPickJoinInvoke())
    {
        facade->Trace(SMFacade::TraceError, "LNQTM: CPickJoin has not received.");
        return;
    }
    if (!facade->hasCPickJoinHasReceived())
    {
        facade->Trace(SMFacade::TraceInfo, "LNQTM: CPickJoin has not received.");
        return;
    }
    // The value sent when the engine's code has no counterpart in the network.
    uint32_t error = GENERAL_ERROR;
    if (!ucePickJoinErrCode_to_nwCpuPickJoinErrCode(static_cast<ePickJoinErrorCode>(rel.m_pickJoinErrorCode), error))
        facade->Trace(SMFacade::TraceError, ("LNQTM: CPickJoin error code " + std::to_string(rel.m_pickJoinErrorCode) +
                                             " has no network error, the general error is sent")
                                                .c_str());
    const ASN1::BEREncoded nfe = endPinxExtension();
    // Uses IAPDU_REJECT, whereas the call-completion and path-replacement answers use
    // IAPDU_DISCARD.
    addFacilityIE(message,
                  Q932::FacilityIE(&nfe, Q932::IAPDU_REJECT, Q932::RoseRetError(facade->getCPickJoinInvoke(), errorValueOf(error))),
                  facade);
    // Both marks go together, so the same join is not answered again by a later DISCONNECT.
    facade->clearCPickJoinInvoke();
    facade->clearCPickJoinHasReceived();
    facade->Trace(SMFacade::TraceInfo, "FRN2853: Q931::Disconnect[CPickJoin.RE] generated...");
}

// The notice that path replacement was executed: PNSF 124 with C7 80.
void addPrExecuted(const cUceRelease& rel, std::vector<uint8_t>& contents, SMFacade* facade)
{
    if (!hasParam(rel, UCE_MSGPARAM_EXT3_PR_EXECUTION_NOTIFIED))
        return;
    // handleClearingLintraN looks for 0x47 in the first octet, which is 0xC7 without its top bit.
    const PNSF_IE ie(PNSF_IE::PNSF_NOTIFICATION_ABOUT_EXEC_OF_SUPPL_SERVICE, {0xC7, 0x80}, true);
    contents.insert(contents.end(), ie.octets().begin(), ie.octets().end());
    facade->Trace(SMFacade::TraceInfo, "Adding PNSF[Pr Exec] IE.");
}
}  // namespace

// The error a RELEASE owes to the first group indication on received: a
// return error for that invoke with the engine's error code.
void generate_GrpIndOn_Re(SMFacade* facade, const cUceRelease& rel, Q931::ITU_Message& message)
{
    const uint16_t id = facade->getGrpIndOnHasReceivedFirst();
    // An id of 0 stands for "none received"; the second test makes sure that this id is still
    // open.
    if (id == 0 || !facade->hasGrpIndOnReceived(id))
    {
        facade->Trace(SMFacade::TraceError, "LNQTM: GrpIndOn has not received.");
        return;
    }
    // Stays in force when the engine's code has no network value.
    uint32_t error = GENERAL_ERROR;
    if (!uceGrpIndErrCode_to_nwCpuGrpIndErrCode(static_cast<eGroupIndErrorCode>(rel.m_groupIndErrorCode), error))
        facade->Trace(SMFacade::TraceError, ("LNQTM: GrpIndOn error code " + std::to_string(rel.m_groupIndErrorCode) +
                                             " has no network error, the general error is sent")
                                                .c_str());
    const ASN1::BEREncoded nfe = endPinxExtension();
    addFacilityIE(message, Q932::FacilityIE(&nfe, Q932::IAPDU_REJECT, Q932::RoseRetError(id, errorValueOf(error))),
                  facade);
    // Clears this one id only; other group indications that were received remain open.
    facade->clearGrpIndOnHasReceived(id);
    facade->Trace(SMFacade::TraceInfo, "FRN2853: Q931::Release[GrpIndOn.RE] generated...");
}

bool build_rel_msg(SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& message, uint8_t type,
                   const char* name)
{
    // A call-independent request is answered from the facade's data and ends here; none of the
    // RELEASE handling below applies to it.
    if (msg != nullptr && msg->m_messageId == UCE_MSGTYPE_INFO_REQUEST)
    {
        buildInfoRequestAnswer(facade, *reinterpret_cast<const cUceInfoRequest*>(msg), message, type, name);
        return true;
    }
    const cUceRelease* rel = releaseOf(msg);
    // With no engine message, or one of another type, message is left unchanged and the answer is
    // still true.
    if (rel == nullptr)
        return true;
    message = Q931::ITU_Message(Q931_DISCRIMINATOR, facade->getCRV(), type);
    const bool causePresent = hasParam(*rel, UCE_MSGPARAM_CAUSE_VALUE);
    // engineCause keeps the engine's value while cause may be rewritten below. The later steps
    // need both: the call-completion error and the choice of the proprietary cause follow
    // engineCause, the Cause element follows cause.
    const int32_t engineCause = causePresent ? rel->m_causeValue : 16;
    int32_t cause = engineCause;
    const std::string prefix = std::string("LNQTM-") + name;
    if (cause == 20)
    {
        cause = 18;
        facade->Trace(SMFacade::TraceInfo,
                      (prefix + ": (CQ00218810)Received CV = 20 Sending Cause=" + std::to_string(cause)).c_str());
    }
    // A busy release answers an outstanding call-completion request with
    // an error whose value follows the engine's cause.
    int32_t ccError = 0;
    if ((facade->hasCcInvoke() || facade->hasCcnrInvoke()) && rel->m_internalReleaseReason == UCE_RELEASE_REASON_BUSY)
    {
        // An engine cause of 21 gives error 1013 while the message itself goes out with 17. Each
        // branch yields a value other than 0, so ccError also serves as the mark for the answers
        // further down.
        ccError = engineCause == 21 ? 1013 : engineCause == 127 ? 1014 : engineCause == 17 ? 1012 : 1008;
        cause = 17;
    }
    // Comes after the busy rule and therefore wins over its 17.
    if (engineCause == kEngineCauseLintraN)
        cause = 21;
    // The engine's own cause goes as 21 from the user; its true value rides
    // in the proprietary cause.
    const uint8_t location = hasParam(*rel, UCE_MSGPARAM_LOCATION) && engineCause != kEngineCauseLintraN
                                 ? static_cast<uint8_t>(rel->m_location & 0x0F)
                                 : uint8_t{Q931::LOC_USER};
    const uint8_t* diagnostics = nullptr;
    uint8_t diagnosticsLength = 0;
    // Diagnostics belong to the cause they came with, so they are left out once the cause has been
    // rewritten, for instance from 20 to 18.
    if (hasParam(*rel, UCE_MSGPARAM_DIAGNOSTICS) && cause == engineCause)
    {
        if (rel->m_diagnosticsLength < 0 || rel->m_diagnosticsLength > static_cast<int32_t>(kMaxEngineDiagnostics))
            facade->Level1Trace(SMFacade::TraceSevere, (prefix + ": Invalid Diagnostic length = " +
                                                        std::to_string(rel->m_diagnosticsLength) + " ignored")
                                                           .c_str());
        else if (rel->m_diagnosticsLength > 0)
        {
            diagnostics = rel->m_diagnostics;
            diagnosticsLength = static_cast<uint8_t>(rel->m_diagnosticsLength);
        }
    }
    message.AddIE(Q931::CauseIE(static_cast<Q931::Locations>(location), static_cast<uint8_t>(cause & 0x7F),
                                diagnostics, diagnosticsLength));
    if (engineCause != kEngineCauseLintraN)
        facade->Trace(SMFacade::TraceInfo, (prefix + ": Sending Cause=" + std::to_string(cause) + " (Loc " +
                                            std::to_string(location) + ")")
                                               .c_str());
    // The facade learns the cause as it was sent, without diagnostics; process_rel_comp later
    // hands it to the engine when the RELEASE COMPLETE arrives.
    facade->sendRelease(static_cast<uint8_t>(cause), 0, nullptr);
    if (ccError != 0)
    {
        // Here both open requests are answered, each under its own id, whereas
        // buildInfoRequestAnswer answers just one.
        if (facade->hasCcInvoke())
        {
            gen_cc_re(facade->getCcInvoke(), ccError, message, facade);
            facade->clearCcInvoke();
        }
        if (facade->hasCcnrInvoke())
        {
            gen_cc_re(facade->getCcnrInvoke(), ccError, message, facade);
            facade->clearCcnrInvoke();
        }
    }
    // Answers to a path replacement and a pickup join travel only in a DISCONNECT, the group
    // indication error below only in a RELEASE.
    if (type == Q931::DISCONNECT)
    {
        addPathReplacementAnswer(*rel, message, facade);
        addPickJoinError(*rel, message, facade);
    }
    if (type == Q931::RELEASE && facade->checkData(FACADE_DATA_GROUP_INDICATION) &&
        hasParam(*rel, UCE_MSGPARAM_EXT3_SPICK_SET) && rel->m_groupIndErrorCode != 0)
    {
        facade->Trace(SMFacade::TraceInfo, "Adding GrpIndOn.ReErr IE.");
        generate_GrpIndOn_Re(facade, *rel, message);
    }
    // Two lists for add_lintra_n: ies takes the number and the proprietary cause, contents the
    // notices and the classmarks.
    std::vector<uint8_t> ies;
    std::vector<uint8_t> contents;
    // Tests the cause as sent, so an engine cause of 20, rewritten to 18, takes this branch as
    // well.
    if (type == Q931::DISCONNECT && (cause == 17 || cause == 18))
    {
        if (hasParam(*rel, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER))
        {
            facade->Trace(SMFacade::TraceInfo, "Adding BusyName IE.");
            ASN1::BEREncoded name;
            // A name that cannot be encoded is left out without stopping the rest; the number
            // below does not depend on it.
            if (rel->m_displayInfo.m_namePresent != 0 &&
                generate_NameIdentification(rel->m_displayInfo, name, facade))
            {
                // Operation 3 is the one clearingHandlers gives to handleBusyName on the receiving
                // side.
                const Q932::RoseInvoke invoke(facade->allocOperation(), QsigOperation(3), name);
                facade->Trace(SMFacade::TraceInfo,
                              (std::string("TX Busy Name :") + rel->m_displayInfo.m_nameInfo.m_name).c_str());
                const ASN1::BEREncoded nfe = endPinxExtension();
                addFacilityIE(message, Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD, invoke), facade);
            }
            if (rel->m_displayInfo.m_numberPresent != 0)
            {
                const Q931::ITU_IE number = make_invoking_number(0x0C, rel->m_displayInfo.m_numInfo);
                ies.insert(ies.end(), number.octets().begin(), number.octets().end());
                facade->Trace(SMFacade::TraceInfo,
                              ("Lintra-N CONNECTED NUM: " + recordText(rel->m_displayInfo.m_numInfo)).c_str());
            }
        }
        // The value 2 forbids a callback, any other value allows it. The flag is looked at only
        // for cause 17.
        if (cause == 17 && hasParam(*rel, UCE_MSGPARAM_EXT2_CCBS))
            facade->setCcAllowed(rel->m_ccbsFlag != 2);
        sendAnyPendingPNSFResponse(contents, facade);
        addPrExecuted(*rel, contents, facade);
        // Null selects the default record, to which classmarkRecord adds the reverse-charge and
        // intercom bits of the facade.
        add_classmarks(facade, nullptr, contents);
        add_lintra_n(&ies, &contents, facade, message, false);
    }
    else if (engineCause == kEngineCauseLintraN && type != Q931::RELEASE_COMPLETE)
    {
        // The engine's own cause travels as the privately coded cause 1.
        facade->setLintraNCauseIEPrivateCodingCauseCode(1);
        add_lintraN_cause(ies, kEngineCauseLintraN, Q931::LOC_USER);
        add_lintra_n(&ies, nullptr, facade, message, false);
    }
    else if (type == Q931::DISCONNECT)
    {
        // contents stays empty unless the execution notice is due; add_lintra_n is called in both
        // cases.
        addPrExecuted(*rel, contents, facade);
        add_lintra_n(nullptr, &contents, facade, message, false);
    }
    // 300 to 699 are the SIP final responses other than success: 486 is passed on, 200 or an unset
    // 0 is not. A RELEASE COMPLETE does not carry the code.
    if (type != Q931::RELEASE_COMPLETE && rel->m_sipResponseCode >= 300 && rel->m_sipResponseCode <= 699)
        add_SipHeaderTransport(message, rel->m_sipResponseCode, facade, false);
    return true;
}

bool generate_disconnect(SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& message)
{
    return build_rel_msg(facade, msg, message, Q931::DISCONNECT, "DISCONNECT");
}

bool generate_release(SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& message)
{
    return build_rel_msg(facade, msg, message, Q931::RELEASE, "RELEASE");
}

bool generate_rel_comp(SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& message)
{
    return build_rel_msg(facade, msg, message, Q931::RELEASE_COMPLETE, "REL COMP");
}
}  // namespace LNQTM
