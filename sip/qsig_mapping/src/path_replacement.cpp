// Path replacement.
#include "LnqtmPathReplacement.h"

#include "LnqtmMapping.h"
#include "LnqtmNumberFields.h"
#include "LnqtmNumbers.h"
#include "LnqtmTraces.h"
#include "RoseDispatch.h"

#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace LNQTM
{
namespace
{
// Carries path replacement proposals and their refusals between ROSE components and the call
// engine's multi-way call message. Engine data sits in a raw area of the message body, so the
// functions copy it out, change the copy and write it back. The facade holds the state that links
// the two directions: sending a proposal stores its invoke id, identity and number, and an
// incoming error or reject takes identity and number from there to report the refusal. A received
// proposal stores its invoke id, which an outgoing reject uses and then clears.
constexpr std::size_t kCallIdentityMax = 4;

void prTrace(SMFacade* facade, SMFacade::TraceSeverity severity, const std::string& text)
{
    facade->Trace(severity, text.c_str());
}

// Stops at the first zero octet, at size or after four characters, whichever comes first, so a
// full field without a terminator is read correctly. The size 5 passed by some callers still gives
// at most four characters.
std::string identityOf(const char* text, std::size_t size)
{
    return std::string(text, ::strnlen(text, std::min(size, kCallIdentityMax)));
}

// The field is cleared first so that a shorter identity leaves no old digits: "12" written over
// "3456" must not read as "1256".
void setIdentity(sMwciPathReplacement& pr, const std::string& identity)
{
    std::memset(pr.m_callIdentity, 0, sizeof pr.m_callIdentity);
    std::memcpy(pr.m_callIdentity, identity.data(), std::min(identity.size(), kCallIdentityMax));
}

// The facade and, if asked for, the number fields are handed out before the message is checked. A
// null result can therefore come with a usable facade, which handle_prPropose_inv needs for
// collecting numbers without an engine message.
sUceMWCInfo* mwcBody(void* context, SMFacade*& facade, cSIPQ_NumberFields** fields = nullptr)
{
    auto* c = static_cast<sFacilityHandlerContext*>(context);
    if (c == nullptr)
        return nullptr;
    facade = c->m_facade;
    if (fields != nullptr)
        *fields = c->m_fields;
    if (c->m_msg == nullptr || c->m_msg->m_messageId != UCE_MSGTYPE_MWC_INFO)
        return nullptr;
    return &reinterpret_cast<cUceMultiWayCallInfo*>(c->m_msg)->m_info;
}

// The refusal of this side's proposal reported to the call engine.
sMwciPathReplacement refused(sUceMWCInfo& body, SMFacade* facade)
{
    // The proposal is over whatever the refusal says, so state and invoke id are cleared before
    // the handlers try to decode the reason.
    facade->setPrState(SMFacade::PrNone);
    facade->clearPrInvokeId();
    body.m_multiWayCallInfoType = UCE_MWCI_PATH_REPLACEMENT_ERROR;
    // This is a copy. The caller adds the kind and reason of the refusal and must store it with
    // setPathReplacement, or the body keeps its old data.
    sMwciPathReplacement pr = getPathReplacement(body);
    // The identity and number come from the facade, where add_prPropose_inv left them, and not
    // from the received component.
    setIdentity(pr, identityOf(facade->getPrCallIdentity(), kCallIdentityMax));
    setParam(body, UCE_MSGPARAM_EXT2_PR_CALL_IDENTITY);
    pr.m_reroutingNumber = facade->getRedirectionAddress();
    pr.m_primaryLeg = facade->isPrPrimaryLeg() ? 1 : 0;
    setParam(body, UCE_MSGPARAM_EXT2_PR_RESULT);
    return pr;
}
}  // namespace

sMwciPathReplacement getPathReplacement(const sUceMWCInfo& body)
{
    // Keeps both copies, here and in setPathReplacement, within the raw area if the structure
    // grows.
    static_assert(sizeof(sMwciPathReplacement) <= sizeof body.m_mwciSpeData.m_raw);
    sMwciPathReplacement pr;
    std::memcpy(&pr, &body.m_mwciSpeData.m_raw, sizeof pr);
    return pr;
}

void setPathReplacement(sUceMWCInfo& body, const sMwciPathReplacement& data)
{
    std::memcpy(&body.m_mwciSpeData.m_raw, &data, sizeof data);
}

// The facade is updated after the element has been added. If encoding throws, the error is traced
// and the path replacement state stays as it was.
void add_prPropose_inv(SMFacade* facade, const sUceMWCInfo& body, Q931::ITU_Message& message)
{
    const sMwciPathReplacement pr = getPathReplacement(body);
    const std::string identity = identityOf(pr.m_callIdentity, sizeof pr.m_callIdentity);
    try
    {
        // The identity goes first as a NumericString and the rerouting number second, the
        // positions that handle_prPropose_inv reads.
        const ASN1::BEREncoded argument = ASN1::BEREncoded::make(
            ASN1::TAG_SEQUENCE, std::vector<ASN1::BEREncoded>{ASN1::OctetString(identity, ASN1::TAG_NUMERIC_STRING),
                                                              make_party_num(pr.m_reroutingNumber)});
        const uint16_t id = facade->allocOperation();
        const ASN1::BEREncoded nfe = endPinxExtension();
        // The reject interpretation makes a peer that does not know the operation answer with a
        // reject, which then ends the proposal through handle_prPropose_rej.
        addFacilityIE(message,
                      Q932::FacilityIE(&nfe, Q932::IAPDU_REJECT,
                                       Q932::RoseInvoke(id, QsigOperation(QSIG_OP_PATH_REPLACE_PROPOSE), argument)),
                      facade);
        facade->setPrState(SMFacade::PrProposeSent);
        // The id must be the one used in the invoke, because the peer's answer refers to it.
        facade->setPrInvokeId(id);
        facade->setPrCallIdentity(identity.c_str());
        facade->setRedirectionAddress(pr.m_reroutingNumber);
        prTrace(facade, SMFacade::TraceInfo,
                "TX FACILITY: prPropose.Inv-reroutingNumber " + recordText(pr.m_reroutingNumber) +
                    "\nTX FACILITY: prPropose.Inv-callIdentity '" + identity + "'");
    }
    catch (const std::logic_error& x)
    {
        prTrace(facade, SMFacade::TraceSevere,
                std::string("TX FACILITY: prPropose.Inv-encoding error: ") + x.what() + ", callIdentity=" + identity);
    }
}

// Answers the proposal whose invoke id handle_prPropose_inv stored in the facade.
void add_prPropose_rej(SMFacade* facade, const sUceMWCInfo& body, Q931::ITU_Message& message)
{
    const sMwciPathReplacement pr = getPathReplacement(body);
    try
    {
        const uint32_t type = uce_to_qsig_pr_problem_type(pr.m_errorOrType);
        const uint8_t problem = static_cast<uint8_t>(pr.m_problem);
        const ASN1::BEREncoded nfe = endPinxExtension();
        addFacilityIE(message,
                      Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD,
                                       Q932::RoseReject(facade->getPrInvokeId(),
                                                        static_cast<Q932::RoseReject::RejectProblems>(type), problem)),
                      facade);
        // Cleared only after the reject has been built with it; if encoding throws, the id is
        // kept.
        facade->clearPrInvokeId();
        prTrace(facade, SMFacade::TraceInfo,
                "TX FACILITY: prPropose.REJ-problem '" + std::to_string(pr.m_problem) + "' type=" +
                    std::to_string(pr.m_errorOrType));
    }
    catch (const std::logic_error& x)
    {
        prTrace(facade, SMFacade::TraceSevere, std::string("TX FACILITY: prPropose.REJ-encoding error: ") + x.what());
    }
}

// Serves two uses: with an engine message the proposal is stored there, and with number fields
// alone just the rerouting number is collected. The engine sees the kind PROPOSE only after both
// identity and number have been decoded.
void handle_prPropose_inv(const ASN1::BEREncoded&, uint16_t invokeId, unsigned int, const ASN1::BEREncoded& argument,
                          void* context)
{
    SMFacade* facade = nullptr;
    cSIPQ_NumberFields* fields = nullptr;
    sUceMWCInfo* body = mwcBody(context, facade, &fields);
    if (facade == nullptr)
        return;
    sMwciPathReplacement pr{};
    if (body != nullptr)
    {
        pr = getPathReplacement(*body);
        // Result fields left from an earlier use are reset and written back at once, so they are
        // gone even if decoding fails further down.
        pr.m_resultKind = 0;
        pr.m_afterPrimaryLeg = 0;
        setPathReplacement(*body, pr);
    }
    else if (fields == nullptr)
    {
        prTrace(facade, SMFacade::TraceError, "RX Facility: prPropose.inv - no valid UCE message, ignoring...");
        return;
    }
    try
    {
        if (argument.empty() || !argument.hasSubfield(1))
        {
            prTrace(facade, SMFacade::TraceError, "RX Facility: prPropose.inv - invalid format");
            return;
        }
        if (body != nullptr)
        {
            const ASN1::BEREncoded id = argument.Subfield(0);
            if (id.tagClass() != ASN1::CLASS_UNIVERSAL || id.tagNumber() != ASN1::TAG_NUMERIC_STRING)
            {
                prTrace(facade, SMFacade::TraceError, "RX Facility: prPropose.inv - callIdentity missing");
                return;
            }
            // An identity of more than four characters is cut: "12345" is stored as "1234".
            const std::string identity(reinterpret_cast<const char*>(id.contents()),
                                       std::min(id.Length(), kCallIdentityMax));
            setIdentity(pr, identity);
            setPathReplacement(*body, pr);
            prTrace(facade, SMFacade::TraceInfo,
                    "RX FACILITY: prPropose.inv - callIdentity '" + identityOf(pr.m_callIdentity, 5) + "'");
        }
        sCisNumInfo number;
        initCisNumInfo(number);
        if (!DecodePartyNumber(argument.Subfield(1), number, facade))
        {
            prTrace(facade, SMFacade::TraceError,
                    "RX FACILITY: prPropose.inv - Failed to decode prPropose reroutingNumber");
            return;
        }
        prTrace(facade, SMFacade::TraceInfo, "RX FACILITY: prPropose.inv - reroutingNumber " + recordText(number));
        if (fields != nullptr)
            fields->addField(3, QSIG_OP_PATH_REPLACE_PROPOSE, 1, "pathReplacePropose.reroutingNumber", number, facade);
        // From here on the data is for the engine, so number collection ends at this point.
        if (body == nullptr)
            return;
        pr.m_reroutingNumber = number;
        setParam(*body, UCE_MSGPARAM_EXT2_PR_CALL_IDENTITY);
        body->m_multiWayCallInfoType = UCE_MWCI_PATH_REPLACEMENT_PROPOSE;
        // Stored for the answer, as add_prPropose_rej takes the id from the facade.
        facade->setPrInvokeId(invokeId);
        pr.m_primaryLeg = facade->isPrPrimaryLeg() ? 1 : 0;
        // The rerouting number and the leg were put into the local copy after the last write, so
        // the copy has to be stored again.
        setPathReplacement(*body, pr);
        prTrace(facade, SMFacade::TraceInfo,
                "RX FACILITY: prPropose.inv - primary leg '" + std::to_string(pr.m_primaryLeg) + "'");
    }
    catch (const std::logic_error& x)
    {
        prTrace(facade, SMFacade::TraceInfo, std::string("RX FACILITY: prPropose.inv - decoding error: ") + x.what());
    }
}

// The argument is not read. The invite only sets the kind and asks the engine to start the service
// PR_INVITE_SERVICE_ID.
void handle_prInvite_inv(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded&, void* context)
{
    auto* c = static_cast<sFacilityHandlerContext*>(context);
    if (c == nullptr || c->m_msg == nullptr || c->m_msg->m_messageId != UCE_MSGTYPE_MWC_INFO)
        return;
    auto* msg = reinterpret_cast<cUceMultiWayCallInfo*>(c->m_msg);
    msg->m_info.m_multiWayCallInfoType = UCE_MWCI_PATH_REPLACEMENT_INVITE;
    msg->m_svcInitRequest.m_startService = 1;
    msg->m_svcInitRequest.m_startServiceId = PR_INVITE_SERVICE_ID;
}

void handle_prPropose_re(const Q932::RoseRetError& error, void* context)
{
    SMFacade* facade = nullptr;
    sUceMWCInfo* body = mwcBody(context, facade);
    if (body == nullptr)
        return;
    sMwciPathReplacement pr = refused(*body, facade);
    // Stands when the error value is constructed or cannot be decoded, so that the engine still
    // gets an error through the mapping below.
    uint32_t value = 9;
    try
    {
        const ASN1::BEREncoded e = error.errorValue();
        if (!e.isConstructed())
            value = static_cast<uint32_t>(ASN1::DecodeNumber(e.contents(), e.Length()));
    }
    catch (const std::logic_error& x)
    {
        value = 9;
        prTrace(facade, SMFacade::TraceInfo, std::string("RX FACILITY: prPropose.RE-decoding error: ") + x.what());
    }
    pr.m_resultKind = sMwciPathReplacement::RESULT_ERROR;
    pr.m_errorOrType = qsig_to_uce_pr_error(value);
    setPathReplacement(*body, pr);
    prTrace(facade, SMFacade::TraceInfo,
            "RX FACILITY: prPropose.RE-callIdentity '" + identityOf(pr.m_callIdentity, 5) + "' error=" +
                std::to_string(pr.m_errorOrType) + ", primary leg=" + std::to_string(pr.m_primaryLeg));
}

// Parallel to handle_prPropose_re, but reports the type of the problem and the problem itself.
void handle_prPropose_rej(const Q932::RoseReject& reject, void* context)
{
    SMFacade* facade = nullptr;
    sUceMWCInfo* body = mwcBody(context, facade);
    if (body == nullptr)
        return;
    sMwciPathReplacement pr = refused(*body, facade);
    pr.m_resultKind = sMwciPathReplacement::RESULT_REJECT;
    try
    {
        pr.m_errorOrType = qsig_to_uce_pr_problem_type(reject.problem_choice());
        pr.m_problem = reject.problem();
    }
    catch (const std::logic_error& x)
    {
        prTrace(facade, SMFacade::TraceInfo, std::string("RX FACILITY: prPropose.REJ-decoding error: ") + x.what());
        // Both fields are set again, because the first may already have been assigned when reading
        // the second throws.
        pr.m_errorOrType = 0;
        pr.m_problem = 2;
    }
    setPathReplacement(*body, pr);
    prTrace(facade, SMFacade::TraceInfo,
            "RX FACILITY: prPropose.REJ-callIdentity '" + identityOf(pr.m_callIdentity, 5) + "' problem type=" +
                std::to_string(pr.m_errorOrType) + " problem=" + std::to_string(pr.m_problem) +
                ", primary leg=" + std::to_string(pr.m_primaryLeg));
}
}  // namespace LNQTM
