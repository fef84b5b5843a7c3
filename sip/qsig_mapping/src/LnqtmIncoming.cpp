// Received QSIG: the tunnel's call states and the decoding of a message into
// the call-engine message prepared for it.
#include "Lnqtm.h"

#include "Asn1Ber.h"
#include "Q931Message.h"
#include "Q932Facility.h"
#include "UceAddress.h"
#include "UceBaseMsg.h"
#include "UceMsgParam.h"
#include "UceSetup.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace LNQTM
{
namespace
{
// Causes of a clear-call request: a message the codec refuses, an
// unrecognised operation whose interpretation asks to clear the call.
constexpr uint16_t kCauseInvalidContents = 100;
constexpr uint16_t kCauseFacilityRejected = 29;

// Q.931 numbering plan and type of number to the call engine's values.
int32_t enginePlan(unsigned npi)
{
    switch (npi)
    {
    case 1: return UCE_NP_ISDN;
    case 9: return UCE_NP_PRIVATE;
    default: return UCE_NP_UNKNOWN;
    }
}

int32_t engineNoa(unsigned ton)
{
    switch (ton)
    {
    case 1: return UCE_NOA_INTERNATIONAL;
    case 2: return UCE_NOA_NATIONAL;
    case 4: return UCE_NOA_SUBSCRIBER;
    default: return UCE_NOA_UNKNOWN;
    }
}

// Digits of at most 31 characters; longer ones are refused.
void copyDigits(char (&out)[32], const uint8_t* p, std::size_t n)
{
    if (n >= sizeof out)
        throw std::logic_error("PartyNumber-Invalid digits");
    std::memcpy(out, p, n);
    out[n] = '\0';
}

// A Q.932 PartyNumber (the CHOICE element itself).
sQsigNumber decodePartyNumber(const ASN1::BEREncoded& e)
{
    sQsigNumber n{};
    const uint8_t id = e.identifier();
    switch (id)
    {
    case 0x80:  // unknownPartyNumber
    case 0x83:  // dataPartyNumber
    case 0x84:  // telexPartyNumber
    case 0x88:  // nationalStandardPartyNumber
        copyDigits(n.m_digits, e.contents(), e.Length());
        return n;
    case 0xA1:  // publicPartyNumber { type of number, digits }
    case 0xA5:  // privatePartyNumber { type of number, digits }
    {
        const ASN1::BEREncoded type = e.Subfield(0);
        const ASN1::BEREncoded digits = e.Subfield(1);
        if (type.identifier() != ASN1::TAG_ENUMERATED || digits.isConstructed())
            throw std::logic_error("PartyNumber-Invalid content");
        copyDigits(n.m_digits, digits.contents(), digits.Length());
        n.m_numberingPlan = id == 0xA1 ? UCE_NP_ISDN : UCE_NP_PRIVATE;
        n.m_natureOfAddress = id == 0xA1 ? engineNoa(static_cast<unsigned>(type.intValue())) : UCE_NOA_UNKNOWN;
        return n;
    }
    default: throw std::logic_error("PartyNumber-Invalid type");
    }
}

// What decoding one message collects besides the facade.
struct sDecodeContext
{
    cUceBaseMsg* msg;
    SIPQ_Facade* facade;
    int interpretation;
};

cUceSetup* setupOf(cUceBaseMsg* msg)
{
    return msg != nullptr && msg->m_messageId == UCE_MSGTYPE_SETUP ? reinterpret_cast<cUceSetup*>(msg) : nullptr;
}

bool isProprietary(const ASN1::BEREncoded& op, uint32_t number)
{
    return op == ASN1::ObjectIdentifier(std::vector<uint8_t>(std::begin(NQ_PREFIX), std::end(NQ_PREFIX)), number);
}

void handleCallCompletion(sDecodeContext& d, uint16_t id, int64_t op, const Q932::RoseInvoke& inv)
{
    bool canRetain = false;
    if (inv.hasArgument())
    {
        const ASN1::BEREncoded arg = ASN1::Constructed(inv.argument());
        for (std::size_t i = 0, n = arg.numSubfields(); i < n; ++i)
        {
            const ASN1::BEREncoded f = arg.Subfield(i);
            if (f.identifier() == 0x8C && f.Length() == 1)
                canRetain = f.contents()[0] != 0;
        }
    }
    if (op == QSIG_OP_CCBS_REQUEST)
        d.facade->setCcInvoke(id);
    else
        d.facade->setCcnrInvoke(id);
    d.facade->Trace(SMFacade::TraceInfo, op == QSIG_OP_CCBS_REQUEST ? "LNQTM-RX SETUP: ccbsRequest.inv"
                                                                     : "LNQTM-RX SETUP: ccnrRequest.inv");
    if (cUceSetup* setup = setupOf(d.msg))
    {
        setup->m_ccCall = op == QSIG_OP_CCBS_REQUEST ? 1 : 2;
        setup->m_ccRetainData = canRetain ? 1 : 0;
    }
}

void handleMwi(sDecodeContext& d, uint16_t id, int64_t op, const Q932::RoseInvoke& inv)
{
    sQsigMwiData mwi{};
    mwi.m_mwiOperation = op == QSIG_OP_MWI_ACTIVATE ? 1 : op == QSIG_OP_MWI_DEACTIVATE ? 2 : 3;
    mwi.m_flag = 1;
    mwi.m_word = 1;
    mwi.nbOfMessages = sQsigMwiData::NB_OF_MESSAGES_UNKNOWN;
    const ASN1::BEREncoded arg = ASN1::Constructed(inv.argument());
    mwi.servedUserNr = decodePartyNumber(arg.Subfield(0));
    const ASN1::BEREncoded service = arg.Subfield(1);
    if (service.identifier() != ASN1::TAG_ENUMERATED)
        throw std::logic_error("MWI-Invalid basicService");
    mwi.mwiService = static_cast<int32_t>(service.intValue());
    for (std::size_t i = 2, n = arg.numSubfields(); i < n; ++i)
    {
        const ASN1::BEREncoded f = arg.Subfield(i);
        switch (f.identifier())
        {
        case 0x80:  // message centre as an integer
        {
            mwi.m_msgCentrePresent = 1;
            const std::string text = std::to_string(f.intValue());
            copyDigits(mwi.msgCentreId.m_digits, reinterpret_cast<const uint8_t*>(text.data()), text.size());
            break;
        }
        case 0xA1:  // message centre as a party number
            mwi.m_msgCentrePresent = 1;
            mwi.msgCentreId = decodePartyNumber(f.Subfield(0));
            break;
        case 0x82:  // message centre as digits
            mwi.m_msgCentrePresent = 1;
            copyDigits(mwi.msgCentreId.m_digits, f.contents(), f.Length());
            break;
        case 0x83: mwi.nbOfMessages = static_cast<int32_t>(f.intValue()); break;
        case 0xA4: mwi.originatingNr = decodePartyNumber(f.Subfield(0)); break;
        default: break;  // time stamp, priority, extensions
        }
    }
    d.facade->setMwiInvoke(id);
    d.facade->setData(FACADE_DATA_MWI, &mwi, static_cast<int>(sizeof mwi));
    d.facade->Trace(SMFacade::TraceInfo, "LNQTM-RX SETUP: MWI operation received");
}

void handleGroupIndication(sDecodeContext& d, uint16_t id, const Q932::RoseInvoke& inv)
{
    sQsigGroupIndData data{};
    data.m_invokeId = id;
    const ASN1::BEREncoded arg = ASN1::Constructed(inv.argument());
    const ASN1::BEREncoded code = arg.Subfield(0);
    if (code.isConstructed() || code.Length() >= sizeof data.m_accessCode)
        throw std::logic_error("GroupIndication-Invalid access code");
    std::memcpy(data.m_accessCode, code.contents(), code.Length());
    const ASN1::BEREncoded group = arg.Subfield(1);
    if (group.identifier() != ASN1::TAG_INTEGER)
        throw std::logic_error("GroupIndication-Invalid group number");
    data.m_groupNumber = static_cast<int32_t>(group.intValue());
    d.facade->setData(FACADE_DATA_GROUP_INDICATION, &data, static_cast<int>(sizeof data));
    d.facade->Trace(SMFacade::TraceInfo, "LNQTM-RX SETUP: GroupIndicationOn.inv");
}

void handleSpe(sDecodeContext& d, uint16_t id, const Q932::RoseInvoke& inv)
{
    bool secure = false;
    if (inv.hasArgument())
    {
        const ASN1::BEREncoded arg = ASN1::Constructed(inv.argument());
        const ASN1::BEREncoded e2e = arg.Subfield(0);
        if (e2e.identifier() != ASN1::TAG_BOOLEAN || e2e.Length() != 1)
            throw std::logic_error("SPE-Invalid tLSe2e");
        secure = e2e.contents()[0] != 0;
    }
    d.facade->setSpeInvoke(id);
    d.facade->setReceived_SpeInv();
    d.facade->setXBrandelCallType(secure ? 32 : 64);
}

void handlePathReplaceSetup(sDecodeContext& d, const Q932::RoseInvoke& inv)
{
    cUceSetup* setup = setupOf(d.msg);
    if (setup == nullptr)
        return;
    std::memset(setup->m_prCallIdentity, 0, sizeof setup->m_prCallIdentity);
    if (inv.hasArgument())
    {
        const ASN1::BEREncoded identity = ASN1::Constructed(inv.argument()).Subfield(0);
        if (identity.isConstructed() || identity.Length() >= sizeof setup->m_prCallIdentity)
            throw std::logic_error("prSetup-Invalid callIdentity");
        std::memcpy(setup->m_prCallIdentity, identity.contents(), identity.Length());
    }
    setParam(*setup, UCE_MSGPARAM_EXT2_PR_CALL_IDENTITY);
    d.facade->Trace(SMFacade::TraceInfo, "LNQTM-RX SETUP: prSetup.inv");
}

// One invoke: handled when its operation is known, else treated as the
// element's interpretation says.
void handleInvoke(sDecodeContext& d, const Q932::RoseInvoke& inv)
{
    const uint16_t id = inv.id();
    const ASN1::BEREncoded op = inv.operation();
    if (op.identifier() == ASN1::TAG_INTEGER)
    {
        const int64_t value = op.intValue();
        switch (value)
        {
        case QSIG_OP_CCBS_REQUEST:
        case QSIG_OP_CCNR_REQUEST: handleCallCompletion(d, id, value, inv); return;
        case QSIG_OP_MWI_ACTIVATE:
        case QSIG_OP_MWI_DEACTIVATE:
        case QSIG_OP_MWI_INTERROGATE: handleMwi(d, id, value, inv); return;
        case QSIG_OP_PATH_REPLACE_SETUP: handlePathReplaceSetup(d, inv); return;
        default: break;
        }
    }
    else if (isProprietary(op, LNQ_OP_SPE))
    {
        handleSpe(d, id, inv);
        return;
    }
    else if (isProprietary(op, LNQ_OP_GROUP_INDICATION_ON))
    {
        handleGroupIndication(d, id, inv);
        return;
    }
    switch (d.interpretation)
    {
    case Q932::IAPDU_DISCARD: break;
    case Q932::IAPDU_CLEAR_CALL:
        d.facade->Trace(SMFacade::TraceError, "LNQTM-RX: unrecognised operation, clearing the call");
        d.facade->ClearCall(kCauseFacilityRejected, 0, 0);
        break;
    default: d.facade->AddRejectedOperation(id); break;
    }
}

void handleFacility(sDecodeContext& d, const Q931::ITU_IE& ie)
{
    const Q932::FacilityIE facility(ie);
    d.interpretation = facility.interpretation();
    for (int i = 0; i < facility.numComponents(); ++i)
    {
        const std::unique_ptr<Q932::RoseAPDU> component = facility.operation(i);
        if (const auto* inv = dynamic_cast<const Q932::RoseInvoke*>(component.get()))
            handleInvoke(d, *inv);
    }
}

// Called (0x70) or calling (0x6C) party number element into an address.
void decodeNumberIE(const Q931::ITU_IE& ie, sUceGenericAddressElement& out, uint8_t* presentation)
{
    if (ie.Length() < 1)
        throw Q931::ITU_Message::INSUFFICIENT_DATA;
    const unsigned ton = ie.Field(2, 3, 5);
    const unsigned npi = ie.Field(2, 4, 1);
    std::size_t first = 3;
    if (ie.Field(2, 1, 8) == 0)
    {
        // Octet 3a: presentation and screening (calling number only).
        if (ie.Length() < 2)
            throw Q931::ITU_Message::INSUFFICIENT_DATA;
        if (presentation != nullptr)
        {
            const unsigned pi = ie.Field(3, 2, 6);
            *presentation = static_cast<uint8_t>(pi == 2 ? 4 : pi);
        }
        first = 4;
    }
    char digits[32] = {};
    copyDigits(digits, ie.octets().data() + first, ie.Length() + 2 - first);
    out.init();
    if (!out.setE164Address(digits, enginePlan(npi), engineNoa(ton)))
        throw std::logic_error("PartyNumber-Invalid digits");
}

// Decodes the message into msg and the facade; a message the codec refuses
// is traced and leaves a clear-call request.
void decodeTunnelledMessage(const std::vector<uint8_t>& qsig, cUceBaseMsg* msg, SIPQ_Facade* facade)
{
    try
    {
        const Q931::ITU_Message message(qsig);
        const uint8_t type = message.Type();
        if (type == Q931::SETUP)
        {
            facade->setCRV(static_cast<uint16_t>(message.CRV() & 0xFFFF));
            facade->setupAck();
        }
        sDecodeContext d{msg, facade, Q932::IAPDU_REJECT};
        cUceSetup* setup = setupOf(msg);
        for (int i = 0; i < message.NumIEs(); ++i)
        {
            const Q931::ITU_IE ie = message.IE(i);
            if (ie.isSingleOctet())
                continue;
            switch (ie.Id())
            {
            case Q931::IE_FACILITY: handleFacility(d, ie); break;
            case Q931::IE_CALLED_NUMBER:
                if (setup != nullptr)
                {
                    decodeNumberIE(ie, setup->m_calledParty, nullptr);
                    setup->m_calledPartyReceived = 1;
                }
                break;
            case Q931::IE_CALLING_NUMBER:
                if (setup != nullptr)
                    decodeNumberIE(ie, setup->m_callingParty.m_address, &setup->m_callingParty.m_presentationIndicator);
                break;
            default: break;
            }
        }
    }
    catch (const std::logic_error& e)
    {
        facade->Trace(SMFacade::TraceSevere, (std::string("LNQTM-RX: QSIG message refused: ") + e.what()).c_str());
        facade->ClearCall(kCauseInvalidContents, 0, 0);
    }
}

const char* callStateName(SMFacade::CallStates state)
{
    switch (state)
    {
    case SMFacade::NullState: return "(0) NullState";
    case SMFacade::Initiated: return "(1) Initiated";
    case SMFacade::Proceeding: return "(3) Proceeding";
    case SMFacade::Delivered: return "(4) Delivered";
    case SMFacade::Present: return "(6) Present";
    case SMFacade::Received: return "(7) Received";
    case SMFacade::Active: return "(10) Active";
    case SMFacade::Disconnect: return "(11) Disconnect";
    case SMFacade::Release: return "(19) Release";
    }
    return "(0) NullState";
}

// The transitions every state shares.
SMFacade::CallStates commonTransition(SMFacade::CallStates own, uint8_t type)
{
    switch (type)
    {
    case Q931::DISCONNECT: return SMFacade::Disconnect;
    case Q931::RELEASE: return SMFacade::Release;
    case Q931::RELEASE_COMPLETE: return SMFacade::NullState;
    default: return own;
    }
}

bool isKnownState(SMFacade::CallStates s)
{
    switch (s)
    {
    case SMFacade::NullState:
    case SMFacade::Initiated:
    case SMFacade::Proceeding:
    case SMFacade::Delivered:
    case SMFacade::Present:
    case SMFacade::Received:
    case SMFacade::Active:
    case SMFacade::Disconnect:
    case SMFacade::Release: return true;
    }
    return false;
}
}  // namespace

uint8_t qsigMessageType(const std::vector<uint8_t>& qsig)
{
    return qsig.size() > 4 && qsig[1] == 2 ? qsig[4] : 0;
}

SMFacade::CallStates receiveTransition(SMFacade::CallStates state, uint8_t type)
{
    using S = SMFacade;
    if (!isKnownState(state))
        return commonTransition(S::NullState, type);
    switch (state)
    {
    case S::NullState:
        if (type == Q931::SETUP)
            return S::Present;
        break;
    case S::Initiated:
        if (type == Q931::ALERTING)
            return S::Delivered;
        if (type == Q931::CALL_PROCEEDING)
            return S::Proceeding;
        if (type == Q931::CONNECT)
            return S::Active;
        break;
    case S::Proceeding:
        if (type == Q931::ALERTING || type == Q931::PROGRESS)
            return S::Delivered;
        if (type == Q931::CONNECT)
            return S::Active;
        break;
    case S::Delivered:
        if (type == Q931::CONNECT)
            return S::Active;
        break;
    default: break;
    }
    return commonTransition(state, type);
}

SMFacade::CallStates transmitTransition(SMFacade::CallStates state, uint8_t type)
{
    using S = SMFacade;
    if (!isKnownState(state))
        return commonTransition(S::NullState, type);
    switch (state)
    {
    case S::NullState:
        if (type == Q931::SETUP)
            return S::Initiated;
        break;
    case S::Present:
        if (type == Q931::ALERTING)
            return S::Received;
        if (type == Q931::CONNECT)
            return S::Active;
        break;
    case S::Received:
        if (type == Q931::CONNECT)
            return S::Active;
        break;
    default: break;
    }
    return commonTransition(state, type);
}

bool incomingQSIG(const std::vector<uint8_t>& qsig, cUceBaseMsg* msg, SIPQ_Facade* facade, bool applyTransition)
{
    if (facade == nullptr)
        return false;
    const uint8_t type = qsigMessageType(qsig);
    char line[160];
    std::snprintf(line, sizeof line, "ENTERING incomingQSIG in state %s with QSIG [%4.4X] and UCE type %d",
                  callStateName(facade->getCallState()), type, msg != nullptr ? msg->m_messageId : 0);
    facade->Trace(SMFacade::TraceInfo, line);
    if (qsig.empty())
    {
        facade->Trace(SMFacade::TraceError, "EXITING incomingQSIG No QSIG Message -- nothing incoming, why am I here!");
        return false;
    }
    decodeTunnelledMessage(qsig, msg, facade);
    if (applyTransition)
    {
        const SMFacade::CallStates next = receiveTransition(facade->getCallState(), type);
        facade->setCallState(next);
        if (!facade->isInterworking() &&
            (next == SMFacade::Delivered || next == SMFacade::Received || next == SMFacade::Active ||
             next == SMFacade::Disconnect || next == SMFacade::Release))
        {
            facade->clearInvalidMessageCause();
            facade->ClearRejectedOperations();
            facade->ClearCall(0, 0, 0);
        }
    }
    const int32_t uceType = msg != nullptr ? msg->m_messageId : 0;
    switch (type)
    {
    case Q931::CONNECT_ACKNOWLEDGE:
    case Q931::CALL_PROCEEDING: return false;
    case Q931::RELEASE:
        return msg != nullptr && (uceType == UCE_MSGTYPE_RELEASE ||
                                  (facade->isInterworking() && uceType == UCE_MSGTYPE_FACILITY));
    default: return true;
    }
}
}  // namespace LNQTM
