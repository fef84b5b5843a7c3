// The SETUP operation table and its handlers: what the invokes of a
// received SETUP write into the call-engine SETUP and the facade.
#include "LnqtmSetupOperations.h"

#include "LnqtmCallDiversion.h"
#include "LnqtmCallIdentity.h"
#include "LnqtmConv.h"
#include "LnqtmFacility.h"
#include "LnqtmLawfulInterception.h"
#include "LnqtmLintraN.h"
#include "LnqtmLintraNQ.h"
#include "LnqtmMapping.h"
#include "LnqtmNumberFields.h"
#include "LnqtmNumbers.h"
#include "LnqtmPickup.h"
#include "LnqtmSecurePath.h"
#include "LnqtmSetup.h"

#include "Asn1Ber.h"
#include "Lnqtm.h"
#include "RoseDispatch.h"
#include "UceAddress.h"
#include "UceBaseMsg.h"
#include "UceMsgParam.h"
#include "UceRecords.h"
#include "UceSetup.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace LNQTM
{
namespace setup_rx
{
namespace
{
constexpr int QSIG_OP_CC_PATH_RESERVE = 30;
// Number-field families: QSIG and proprietary operations.
constexpr uint8_t FIELD_QSIG = 3;
constexpr uint8_t FIELD_NQ = 4;
constexpr uint8_t TAG_CAN_RETAIN_SERVICE = 0x8C;

cUceSetup* setupOf(cUceBaseMsg* msg)
{
    return msg != nullptr && msg->m_messageId == UCE_MSGTYPE_SETUP ? reinterpret_cast<cUceSetup*>(msg) : nullptr;
}

// The context, or null when a handler is called without one.
sSetupHandlerContext* contextOf(void* context)
{
    auto* c = static_cast<sSetupHandlerContext*>(context);
    return c != nullptr && c->m_facade != nullptr ? c : nullptr;
}

// The SETUP being filled, with its context; null (nothing to do) without
// either.
cUceSetup* setupOfContext(void* context, sSetupHandlerContext*& c)
{
    c = contextOf(context);
    return c != nullptr ? setupOf(c->m_msg) : nullptr;
}

std::string text(const char* s, std::size_t room) { return std::string(s, ::strnlen(s, room)); }

// A party number of a message-waiting argument, read by the party-number
// decoder (an overlong number is cut to 31 digits with a trace); false, with
// its trace, when it cannot be read.
bool mwiNumber(const ASN1::BEREncoded& e, sQsigNumber& out, SMFacade* facade)
{
    out = sQsigNumber{};
    sUceGenericAddressElement address;
    address.init();
    if (!DecodePartyNumber(e, address, facade))
        return false;
    std::memcpy(out.m_digits, address.m_e164.m_digits, sizeof out.m_digits);
    out.m_digits[sizeof out.m_digits - 1] = '\0';
    out.m_numberingPlan = address.m_e164.m_numberingPlan;
    out.m_natureOfAddress = address.m_e164.m_natureOfAddress;
    return true;
}

// A message-waiting number recorded for transit number modification.
void addMwiField(uint16_t operation, std::size_t position, const char* name, const sQsigNumber& number,
                 SMFacade* facade)
{
    cSIPQ_NumberFields* fields = activeNumberFields();
    if (fields == nullptr)
        return;
    sUceGenericAddressElement address;
    address.init();
    if (!address.setE164Address(number.m_digits, number.m_numberingPlan, number.m_natureOfAddress))
        return;
    fields->addField(FIELD_QSIG, operation, static_cast<uint8_t>(position), name, address, facade);
}

// The message centre of a message-waiting argument (the [1] element):
// read as a party number, kept in the record's form.
void mwiCentre(SMFacade* facade, const ASN1::BEREncoded& e, sQsigNumber& centre, int32_t& present)
{
    centre = sQsigNumber{};
    present = 0;
    sUceOrigAddressElement address{};
    if (!handle_msgCentreId(e, address, facade))
        return;
    const sE164Address& a = address.m_address.m_e164;
    std::memcpy(centre.m_digits, a.m_digits, sizeof centre.m_digits);
    centre.m_digits[sizeof centre.m_digits - 1] = '\0';
    centre.m_numberingPlan = a.m_numberingPlan;
    centre.m_natureOfAddress = a.m_natureOfAddress;
    present = 1;
}

// The request's invoke is kept as the one the answer goes to (the
// message-waiting invoke is the one this side sends itself).
void handOverMwi(SMFacade* facade, uint16_t id, const sQsigMwiData& mwi)
{
    facade->setCcInvoke(id);
    facade->setData(FACADE_DATA_MWI, &mwi, static_cast<int>(sizeof mwi));
}

// mwiActivate and mwiDeactivate: the request goes to the message-waiting
// manager through the facade. An argument that cannot be read is traced
// and nothing is handed over; the SETUP goes on.
void handleMwi(sSetupHandlerContext& c, uint16_t id, bool activate, const ASN1::BEREncoded& raw)
{
    SMFacade* facade = c.m_facade;
    const std::string name = activate ? "mwiActivate" : "mwiDeactivate";
    const char* field = activate ? "mWIActivate" : "mWIDeactivate";
    const uint16_t operation = activate ? QSIG_OP_MWI_ACTIVATE : QSIG_OP_MWI_DEACTIVATE;
    sQsigMwiData mwi{};
    mwi.m_mwiOperation = activate ? 1 : 2;
    mwi.m_flag = 1;
    mwi.m_word = 1;
    if (activate)
        mwi.nbOfMessages = sQsigMwiData::NB_OF_MESSAGES_UNKNOWN;
    if (!raw.isConstructed() || !ASN1::Constructed(raw).hasSubfield(1))
    {
        traceText(facade, SMFacade::TraceError, "LNQTM: " + name + " operation incorrectly formatted.");
        return;
    }
    traceText(facade, SMFacade::TraceInfo, "LNQTM: " + name + " operation recognized.");
    const ASN1::BEREncoded arg = ASN1::Constructed(raw);
    if (!mwiNumber(arg.Subfield(0), mwi.servedUserNr, facade))
    {
        traceText(facade, SMFacade::TraceError, name + " servedUserNr error.");
        return;
    }
    const ASN1::BEREncoded service = arg.Subfield(1);
    if (service.isConstructed() || service.identifier() != ASN1::TAG_ENUMERATED)
    {
        traceText(facade, SMFacade::TraceError, name + " mwiService error.");
        return;
    }
    mwi.mwiService = static_cast<int32_t>(service.intValue());
    traceText(facade, SMFacade::TraceInfo, "LNQTM: " + name + " mwiService = " + std::to_string(mwi.mwiService));
    std::size_t centreAt = 0;
    std::size_t originatingAt = 0;
    for (std::size_t i = 2, n = arg.numSubfields(); i < n; ++i)
    {
        const ASN1::BEREncoded f = arg.Subfield(i);
        // Elements by their tag number alone (short or long form, any
        // class): an element numbered 1, 3 or 4 is read as the message
        // centre, the number of messages or the originating number, and
        // one that does not decode as such is traced as that element.
        const uint32_t tag = f.tagNumber();
        if (tag == 1)
        {
            mwiCentre(facade, f, mwi.msgCentreId, mwi.m_msgCentrePresent);
            centreAt = mwi.m_msgCentrePresent != 0 ? i : 0;
        }
        else if (activate && tag == 3)
        {
            mwi.nbOfMessages = static_cast<int32_t>(f.intValue());
            traceText(facade, SMFacade::TraceInfo, "LNQTM: mwiActivate nbOfMessages = " + std::to_string(mwi.nbOfMessages));
        }
        else if (activate && tag == 4)
        {
            if (!f.hasSubfield(0) || !mwiNumber(f.Subfield(0), mwi.originatingNr, facade))
            {
                facade->Trace(SMFacade::TraceError, "mwiActivate originatingNr error.");
                return;
            }
            originatingAt = i;
            traceText(facade, SMFacade::TraceInfo,
                      std::string("LNQTM: mwiActivate originatingNr = ") + mwi.originatingNr.m_digits);
        }
        // Time stamp, priority, extensions and the message centre's other
        // forms: skipped.
    }
    handOverMwi(facade, id, mwi);
    addMwiField(operation, 0, (std::string(field) + ".servedUserNr").c_str(), mwi.servedUserNr, facade);
    if (centreAt != 0)
        addMwiField(operation, centreAt, (std::string(field) + ".msgCentreId").c_str(), mwi.msgCentreId, facade);
    if (originatingAt != 0)
        addMwiField(operation, originatingAt, (std::string(field) + ".originatingNr").c_str(), mwi.originatingNr,
                    facade);
}

// The pickup record of the SETUP emptied, as every pickup handler does
// before it reads its argument.
void clearPickData(cUceSetup& setup)
{
    sQsigPick pick{};
    if (pickDataOf(setup, pick))
    {
        pick = sQsigPick{};
        initCallPickUp(pick);
        setPickDataOf(setup, pick);
    }
}
}  // namespace

bool handle_msgCentreId(const ASN1::BEREncoded& element, sUceOrigAddressElement& address, SMFacade* facade)
{
    address = sUceOrigAddressElement{};
    address.m_address.init();
    switch (element.tagNumber())
    {
    case 1:
    {
        if (!element.isConstructed() || !element.hasSubfield(0) ||
            !DecodePartyNumber(element.Subfield(0), address.m_address, facade))
        {
            address = sUceOrigAddressElement{};
            address.m_address.init();
            facade->Trace(SMFacade::TraceError, "LNQTM::msgCentreId (Party Number)--invalid encoding");
            return false;
        }
        traceText(facade, SMFacade::TraceInfo,
                  std::string("LNQTM::msgCentreId (Party Number): ") + address.m_address.m_e164.m_digits);
        return true;
    }
    case 2:
    {
        if (element.isConstructed())
            throw std::logic_error("msgCentreId-Invalid numericString");
        char digits[32] = {};
        std::memcpy(digits, element.contents(), std::min<std::size_t>(element.Length(), 31));
        address.m_address.setE164Address(digits, UCE_NP_UNKNOWN, UCE_NOA_UNKNOWN);
        address.m_presentationIndicator = 3;
        traceText(facade, SMFacade::TraceInfo, std::string("LNQTM::msgCentreId (numeric) : ") + digits);
        return true;
    }
    case 0:
        traceText(facade, SMFacade::TraceError,
                  "LNQTM::msgCentreId--integer format for " + std::to_string(element.intValue()) + " not supported");
        return false;
    default:
        traceText(facade, SMFacade::TraceError,
                  "LNQTM::msgCentreId encoding " + std::to_string(element.tagNumber()) + " unsupported, invalid!");
        return false;
    }
}

// callingName: the calling party's name into the SETUP's display.
void handle_cnip(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& argument, void* context)
{
    sSetupHandlerContext* c = nullptr;
    cUceSetup* setup = setupOfContext(context, c);
    if (setup == nullptr)
        return;
    if (argument.empty())
        throw ASN1::BEREncoded::INSUFFICIENT_DATA;
    sCisDisplayInfo& display = setup->m_displayInfo;
    parse_NameIdentification(argument, display, c->m_facade);
    sCisNameInfo& name = display.m_nameInfo;
    if (std::strcmp(name.m_name, " ") == 0)
    {
        name.m_name[0] = '\0';
        name.m_priv = 0;
        name.m_outOfArea = 0;
        display.m_namePresent = 1;
    }
    setParam(*setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    if (name.m_name[0] != '\0' && (name.m_priv != 0 || name.m_outOfArea == 0))
        c->m_facade->setCallingNameReceived(true);
    traceText(c->m_facade, SMFacade::TraceInfo, std::string("LNQTM-SETUP: Found CNIP ") + name.m_name);
}

// The alternative party number: the public number (first flag 0x80) or
// the authentication number (0x08) of the caller.
void handle_apn(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& argument, void* context)
{
    sSetupHandlerContext* c = nullptr;
    cUceSetup* setup = setupOfContext(context, c);
    if (setup == nullptr || argument.empty())
        return;
    SMFacade* facade = c->m_facade;
    try
    {
        const ASN1::BEREncoded arg = ASN1::Constructed(argument);
        if (!arg.hasSubfield(1))
            return;
        const ASN1::BEREncoded flags = arg.Subfield(0);
        if (flags.isConstructed() || flags.identifier() != ASN1::TAG_BIT_STRING || flags.Length() < 2)
            return;
        switch (flags.contents()[1])
        {
        case 0x80:
            DecodePresentedNumber(arg.Subfield(1), setup->m_publicDisplayInfo.m_numInfo, facade);
            setup->m_publicDisplayInfo.m_numberPresent = 1;
            setParam(*setup, UCE_MSGPARAM_EXT1_PUBLIC_DISPLAY_INFO);
            traceText(facade, SMFacade::TraceInfo,
                      "LNQTM-SETUP: Found APN: " + std::string(setup->m_publicDisplayInfo.m_numInfo.m_number.getDn()));
            break;
        case 0x08:
            DecodePresentedNumber(arg.Subfield(1), setup->m_authenticationNumber, facade);
            setParam(*setup, UCE_MSGPARAM_EXT1_AUTH_NUMBER);
            traceText(facade, SMFacade::TraceInfo,
                      "LNQTM-SETUP: Found APN(authenticationNum): " +
                          std::string(setup->m_authenticationNumber.m_number.getDn()));
            if (cSIPQ_NumberFields* fields = activeNumberFields())
                fields->addField(FIELD_NQ, LNQ_OP_APN, 1, "APN.authenticationNumber", setup->m_authenticationNumber,
                                 facade);
            break;
        default: break;
        }
    }
    catch (const std::logic_error&)
    {
        facade->Trace(SMFacade::TraceError, "LNQTM-SETUP Invalid APN encoding, ignored");
    }
}

// The line identity of an emergency call server, at most 20 characters.
void handle_ecs(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& identity, void* context)
{
    sSetupHandlerContext* c = nullptr;
    cUceSetup* setup = setupOfContext(context, c);
    if (setup == nullptr)
        return;
    if (identity.empty())
        throw ASN1::BEREncoded::INSUFFICIENT_DATA;
    if (identity.isConstructed())
    {
        c->m_facade->Trace(SMFacade::TraceError, "ECS operation incorrectly formatted.  Not a primitive.");
        return;
    }
    std::memset(setup->m_ecsLin, 0, sizeof setup->m_ecsLin);
    std::memcpy(setup->m_ecsLin, identity.contents(), std::min<std::size_t>(identity.Length(), sizeof setup->m_ecsLin));
    setup->m_existingMsgParametersExt |= 0x1;
    setup->m_ecsPresent = 1;
    traceText(c->m_facade, SMFacade::TraceInfo,
              "LNQTM-SETUP: Found ECS  LIN = " + text(setup->m_ecsLin, sizeof setup->m_ecsLin));
}

// ccbsRequest and ccnrRequest: the SETUP opens a call-completion
// connection; its CALL PROCEEDING names no B-channel and the answers are
// found by the kept invoke.
void handle_ccbs(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int, const ASN1::BEREncoded& argument,
                 void* context)
{
    sSetupHandlerContext* c = nullptr;
    cUceSetup* setup = setupOfContext(context, c);
    if (setup == nullptr)
        return;
    SMFacade* facade = c->m_facade;
    setup->m_ccRetainData = 0;
    facade->Trace(SMFacade::TraceInfo, "LNQTM:Entering handle_ccbs");
    const int64_t op = operation.identifier() == ASN1::TAG_INTEGER ? operation.intValue() : -1;
    if (op != QSIG_OP_CCBS_REQUEST && op != QSIG_OP_CCNR_REQUEST)
        return;
    const bool ccnr = op == QSIG_OP_CCNR_REQUEST;
    facade->Trace(SMFacade::TraceInfo,
                  ccnr ? "LNQTM:CCNR operation found. Start decoding" : "LNQTM:CCBS operation found. Start decoding");
    // numberA, numberB and the basic service are required: a request
    // without them is not a call-completion connection.
    if (argument.empty() || !argument.isConstructed() || !ASN1::Constructed(argument).hasSubfield(2))
    {
        facade->Trace(SMFacade::TraceSevere, "Missing fields in CcRequestArg");
        return;
    }
    const ASN1::BEREncoded arg = ASN1::Constructed(argument);
    if (cSIPQ_NumberFields* fields = activeNumberFields())
    {
        sUceOrigAddressElement numberA;
        sUceGenericAddressElement numberB;
        // Numbers that cannot be read are not recorded; the request stands.
        bool numbers = false;
        try
        {
            numbers = DecodePresentedNumber(arg.Subfield(0), numberA, false, facade) &&
                      DecodePartyNumber(arg.Subfield(1), numberB, facade);
        }
        catch (const std::logic_error&)
        {
            numbers = false;
        }
        if (numbers)
        {
            fields->addField(FIELD_QSIG, static_cast<uint16_t>(op), 0,
                             ccnr ? "ccnrRequest.numberA" : "ccbsRequest.numberA", numberA, facade);
            fields->addField(FIELD_QSIG, static_cast<uint16_t>(op), 1,
                             ccnr ? "ccnrRequest.numberB" : "ccbsRequest.numberB", numberB, facade);
        }
    }
    bool canRetain = false;
    for (std::size_t i = 3, n = arg.numSubfields(); i < n; ++i)
    {
        setup->m_existingMsgParametersExt3 &= ~static_cast<uint64_t>(0x800000);
        facade->Trace(SMFacade::TraceInfo, "LNQTM: no 'can_retain_service' data, set by default to false");
        const ASN1::BEREncoded f = arg.Subfield(i);
        if (f.identifier() != TAG_CAN_RETAIN_SERVICE)
            continue;
        facade->Trace(SMFacade::TraceInfo, "LNQTM: can retain service data found ");
        canRetain = f.Length() >= 1 && f.contents()[0] != 0;
        if (canRetain)
        {
            setup->m_existingMsgParametersExt3 |= 0x800000;
            facade->Trace(SMFacade::TraceInfo, "LNQTM: can retain service is set to true. ");
        }
        else
            facade->Trace(SMFacade::TraceInfo, "LNQTM: can retain service is set to false");
        traceText(facade, SMFacade::TraceInfo, std::string("LNQTM:Can_Retain_Service = ") + (canRetain ? "true" : "false"));
        break;
    }
    c->m_handled = true;
    setup->m_existingMsgParametersExt |= 0x4000;
    setup->m_existingMsgParametersExt2 |= 0x20 | (ccnr ? 0x200000 : 0x100000);
    setup->m_callIndependentSignalling = 1;
    // The kind also in m_ccCall (1 CCBS, 2 CCNR): the INVITE handling
    // recognises a call-completion request by it. The kind and the
    // retention are read from the presence bits.
    setup->m_ccCall = ccnr ? 2 : 1;
    facade->setData(FACADE_DATA_CALL_COMPLETION, &setup->m_callIndependentSignalling,
                    static_cast<int>(sizeof setup->m_callIndependentSignalling));
    facade->setCcInvoke(invokeId);
    if (ccnr)
        facade->setCcnrInvoke(invokeId);
}

// ccPathReserve: a call-completion call reserving its path first.
void handle_pathReservation(const ASN1::BEREncoded&, uint16_t invokeId, unsigned int, const ASN1::BEREncoded&,
                            void* context)
{
    sSetupHandlerContext* c = nullptr;
    cUceSetup* setup = setupOfContext(context, c);
    if (setup == nullptr)
        return;
    setParam(*setup, UCE_MSGPARAM_EXT3_PATH_RESERVATION);
    setParam(*setup, UCE_MSGPARAM_EXT2_CCS_MARKER);
    setup->m_ccCall = 1;
    c->m_facade->setPathReservationInvoke(invokeId);
    c->m_facade->setPathReservationState(SMFacade::PathResInvokeReceived);
    traceText(c->m_facade, SMFacade::TraceInfo,
              "RX SETUP: Detected ccPathReservation.inv (" + std::to_string(invokeId) + ")");
}

// ccRingout: this call is the call-completion call of a ringout.
void handle_ringout(const ASN1::BEREncoded&, uint16_t invokeId, unsigned int, const ASN1::BEREncoded&, void* context)
{
    sSetupHandlerContext* c = nullptr;
    cUceSetup* setup = setupOfContext(context, c);
    if (setup == nullptr)
        return;
    setParam(*setup, UCE_MSGPARAM_EXT2_CCS_MARKER);
    setup->m_ccRingout = 1;
    setup->m_ccCall = 1;
    c->m_facade->setCcInvoke(invokeId);
    traceText(c->m_facade, SMFacade::TraceInfo, "RX SETUP: Detected ccRingout.inv (" + std::to_string(invokeId) + ")");
}

void handle_lintra_n(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& argument, void* context)
{
    sSetupHandlerContext* c = contextOf(context);
    if (c == nullptr || setupOf(c->m_msg) == nullptr || argument.empty())
        return;
    LNQTM::handle_lintra_n(argument, c->m_msg, c->m_facade, activeNumberFields());
}

void handle_mwiActivate(const ASN1::BEREncoded&, uint16_t invokeId, unsigned int, const ASN1::BEREncoded& argument,
                        void* context)
{
    if (sSetupHandlerContext* c = contextOf(context))
        handleMwi(*c, invokeId, true, argument);
}

void handle_mwiDeactivate(const ASN1::BEREncoded&, uint16_t invokeId, unsigned int, const ASN1::BEREncoded& argument,
                          void* context)
{
    if (sSetupHandlerContext* c = contextOf(context))
        handleMwi(*c, invokeId, false, argument);
}

// mwiInterrogate: not served; uagate is handed the bare request (its
// served user only) and answers it.
void handle_mwiInterrogate(const ASN1::BEREncoded&, uint16_t invokeId, unsigned int, const ASN1::BEREncoded& arg,
                           void* context)
{
    sSetupHandlerContext* c = contextOf(context);
    if (c == nullptr)
        return;
    if (arg.empty())
        throw ASN1::BEREncoded::INSUFFICIENT_DATA;
    if (!arg.isConstructed() || !ASN1::Constructed(arg).hasSubfield(1))
    {
        c->m_facade->Trace(SMFacade::TraceError, "LNQTM: mwiInterrogate operation incorrectly formatted.");
        return;
    }
    c->m_facade->Trace(SMFacade::TraceInfo, "LNQTM: mwiInterrogate operation is not supported.");
    sQsigMwiData mwi{};
    mwi.m_mwiOperation = 3;
    // Only the served user, by which uagate finds whose request it is.
    mwiNumber(ASN1::Constructed(arg).Subfield(0), mwi.servedUserNr, c->m_facade);
    mwi.m_flag = 1;
    mwi.m_word = 1;
    handOverMwi(c->m_facade, invokeId, mwi);
}

// pathReplaceSetup: the call replaces the path of another; its identity,
// at most 4 characters, and the invoke the answer goes to.
void handle_prSetup_inv(const ASN1::BEREncoded&, uint16_t invokeId, unsigned int, const ASN1::BEREncoded& argument,
                        void* context)
{
    sSetupHandlerContext* c = nullptr;
    cUceSetup* setup = setupOfContext(context, c);
    if (setup == nullptr)
        return;
    std::memset(setup->m_prCallIdentity, 0, sizeof setup->m_prCallIdentity);
    // An invoke without an argument has no call identity: a decoding error.
    try
    {
        const ASN1::BEREncoded identity = ASN1::Constructed(argument).Subfield(0);
        if (identity.isConstructed())
        {
            c->m_facade->Trace(SMFacade::TraceSevere, "RX SETUP: prSetup.Inv-callIdentity is not a Primitive field");
            return;
        }
        // At most four characters, as a proposal stores the identity.
        std::memcpy(setup->m_prCallIdentity, identity.contents(),
                    std::min<std::size_t>(identity.Length(), sizeof setup->m_prCallIdentity - 1));
    }
    catch (const std::logic_error& e)
    {
        traceText(c->m_facade, SMFacade::TraceInfo, std::string("RX SETUP: prSetup.Inv-decoding error: ") + e.what());
        return;
    }
    setParam(*setup, UCE_MSGPARAM_EXT2_PR_CALL_IDENTITY);
    c->m_facade->setPrInvokeId(invokeId);
    traceText(c->m_facade, SMFacade::TraceInfo,
              std::string("RX SETUP: prSetup-callIdentity '") + setup->m_prCallIdentity + "'");
}

// divertingLegInformation2: the diversion the call went through, into the
// SETUP's redirecting data.
void handle_divertingLegInfo2(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& argument,
                              void* context)
{
    sSetupHandlerContext* c = contextOf(context);
    if (c == nullptr)
        return;
    c->m_facade->Trace(SMFacade::TraceInfo, "LNQTM-RX SETUP: Entered handle_divertingLegInfo2");
    cUceSetup* setup = setupOf(c->m_msg);
    if (setup == nullptr || argument.empty())
        return;
    decode_divertingLegInfo2(argument, setup, activeNumberFields(), c->m_facade);
    c->m_facade->setReceived_Divleg2();
    c->m_facade->clearGenerated_Divleg3();
}

// The diversion reason history is read (and traced) but not kept.
void handle_nqDiversionReasonHistory(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& argument,
                                     void* context)
{
    sSetupHandlerContext* c = contextOf(context);
    if (c == nullptr)
        return;
    c->m_facade->Trace(SMFacade::TraceInfo, "LNQTM-RX SETUP: Entered handle_nqDiversionReasonHistory");
    sNqDivRsnHist history{};
    if (!argument.empty())
        decode_nqDiversionReasonHistory(argument, history, c->m_facade);
}

// The inter-office call identity of the call.
void handle_ioc(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& argument, void* context)
{
    sSetupHandlerContext* c = nullptr;
    cUceSetup* setup = setupOfContext(context, c);
    if (setup == nullptr)
        return;
    if (argument.empty() || !decode_callIdentArg(argument, setup->m_gidData, setup->m_tidData, c->m_facade))
    {
        c->m_facade->Trace(SMFacade::TraceError, "LNQTM-SETUP: Fail to set GID and TID in outgoing uceSetup message");
        return;
    }
    setParam(*setup, UCE_MSGPARAM_EXT2_GID_DATA);
    setParam(*setup, UCE_MSGPARAM_EXT2_TID_DATA);
    traceText(c->m_facade, SMFacade::TraceInfo,
              std::string("RX SETUP: Found IOC for UceSetup - ") +
                  " GID Node = " + text(setup->m_gidData.m_node, sizeof setup->m_gidData.m_node) +
                  ", GID Sequence = " + std::to_string(setup->m_gidData.globalCallIDSequence) +
                  ", TID Node = " + text(setup->m_tidData.m_node, sizeof setup->m_tidData.m_node) +
                  ", TID Sequence = " + std::to_string(setup->m_tidData.threadIDSequence));
}

void handle_UUS1(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& argument, void* context)
{
    sSetupHandlerContext* c = nullptr;
    cUceSetup* setup = setupOfContext(context, c);
    if (setup == nullptr || argument.empty())
        return;
    LNQTM::handle_UUS1(argument, *setup, c->m_facade);
}

// The secure path exchange: the call's security type and the invoke the
// return result goes to; an argument that cannot be read changes nothing.
void handle_spe(const ASN1::BEREncoded&, uint16_t invokeId, unsigned int, const ASN1::BEREncoded& argument,
                void* context)
{
    sSetupHandlerContext* c = contextOf(context);
    if (c == nullptr)
        return;
    SMFacade* facade = c->m_facade;
    facade->Trace(SMFacade::TraceInfo, "RX-SETUP: FRN2149(SPE) - Try to decode SPE");
    bool secure = false;
    if (!takeSpeInvoke(argument, invokeId, facade, secure))
        return;
    traceText(facade, SMFacade::TraceInfo,
              std::string("RX-SETUP FRN2149(SPE) - received (") + (secure ? "Secure" : "Insecure") +
                  ")identifier =  " + std::to_string(invokeId));
}

// The pickup invokes: the SETUP's pickup record emptied, then the
// invoke's reader; a group indication read makes the SETUP handled, the
// call pickup join does not.
enum class ePickupInvoke
{
    GroupIndicationOn,
    GroupIndicationOff,
    Join
};

void pickupInvoke(ePickupInvoke kind, uint16_t invokeId, const ASN1::BEREncoded& argument, void* context)
{
    sSetupHandlerContext* c = nullptr;
    cUceSetup* setup = setupOfContext(context, c);
    if (setup == nullptr)
        return;
    clearPickData(*setup);
    switch (kind)
    {
    case ePickupInvoke::GroupIndicationOn:
        c->m_handled = setup_GrpIndOn_Inv(invokeId, argument, *setup, c->m_facade, activeNumberFields()) || c->m_handled;
        break;
    case ePickupInvoke::GroupIndicationOff:
        c->m_handled = setup_GrpIndOff_Inv(invokeId, argument, *setup, c->m_facade) || c->m_handled;
        break;
    case ePickupInvoke::Join: setup_CPickJoin_Inv(invokeId, argument, *setup, c->m_facade, activeNumberFields()); break;
    }
}

void handle_GrpIndOn_Inv(const ASN1::BEREncoded&, uint16_t invokeId, unsigned int, const ASN1::BEREncoded& argument,
                         void* context)
{
    pickupInvoke(ePickupInvoke::GroupIndicationOn, invokeId, argument, context);
}

void handle_GrpIndOff_Inv(const ASN1::BEREncoded&, uint16_t invokeId, unsigned int, const ASN1::BEREncoded& argument,
                          void* context)
{
    pickupInvoke(ePickupInvoke::GroupIndicationOff, invokeId, argument, context);
}

void handle_CPickJoin_Inv(const ASN1::BEREncoded&, uint16_t invokeId, unsigned int, const ASN1::BEREncoded& argument,
                          void* context)
{
    pickupInvoke(ePickupInvoke::Join, invokeId, argument, context);
}

// The impact level of the call, taken only from an endpoint marked for it.
void handleImpactLevelInv(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& argument,
                          void* context)
{
    sSetupHandlerContext* c = contextOf(context);
    if (c == nullptr)
        return;
    int level = -2;
    if (!c->m_facade->isImpactLevelEndpointAttrSet(false) || argument.empty() ||
        !decodeImpactLevelInv(argument, c->m_facade, level))
        return;
    traceText(c->m_facade, SMFacade::TraceInfo, "RX SETUP: ImpactLevel.inv: callLevel=" + std::to_string(level));
    writeImpactLevelInUceMsg(c->m_facade, c->m_msg, level);
}
}  // namespace setup_rx

cInvokeTable& setupHandlers()
{
    // Room for the rows of the service mappings after these 21.
    static cInvokeTable table = [] {
        cInvokeTable t(40);
        t.addInvokeRow(QsigOperation(QSIG_OP_CALLING_NAME), setup_rx::handle_cnip);
        t.addInvokeRow(NQ_Operation(LNQ_OP_APN), setup_rx::handle_apn);
        t.addInvokeRow(NQ_Operation(LNQ_OP_ECS), setup_rx::handle_ecs);
        t.addInvokeRow(QsigOperation(QSIG_OP_CCBS_REQUEST), setup_rx::handle_ccbs);
        t.addInvokeRow(QsigOperation(QSIG_OP_CCNR_REQUEST), setup_rx::handle_ccbs);
        t.addInvokeRow(QsigOperation(setup_rx::QSIG_OP_CC_PATH_RESERVE), setup_rx::handle_pathReservation);
        t.addInvokeRow(QsigOperation(QSIG_OP_CC_RINGOUT), setup_rx::handle_ringout);
        t.addInvokeRow(NQ_Operation(LNQ_OP_LINTRA_N), setup_rx::handle_lintra_n);
        t.addInvokeRow(QsigOperation(QSIG_OP_MWI_ACTIVATE), setup_rx::handle_mwiActivate);
        t.addInvokeRow(QsigOperation(QSIG_OP_MWI_DEACTIVATE), setup_rx::handle_mwiDeactivate);
        t.addInvokeRow(QsigOperation(QSIG_OP_MWI_INTERROGATE), setup_rx::handle_mwiInterrogate);
        t.addInvokeRow(QsigOperation(QSIG_OP_PATH_REPLACE_SETUP), setup_rx::handle_prSetup_inv);
        t.addInvokeRow(QsigOperation(QSIG_OP_DIVLEG_INFO2), setup_rx::handle_divertingLegInfo2);
        t.addInvokeRow(NQ_Operation(NQ_OP_DIVERSION_REASON_HISTORY), setup_rx::handle_nqDiversionReasonHistory);
        t.addInvokeRow(NQ_Operation(LNQ_OP_IOC), setup_rx::handle_ioc);
        t.addInvokeRow(LI_Operation(), setup_rx::handle_UUS1);
        t.addInvokeRow(NQ_Operation(LNQ_OP_SPE), setup_rx::handle_spe);
        t.addInvokeRow(NQ_Operation(LNQ_OP_GROUP_INDICATION_ON), setup_rx::handle_GrpIndOn_Inv);
        t.addInvokeRow(NQ_Operation(LNQ_OP_GROUP_INDICATION_OFF), setup_rx::handle_GrpIndOff_Inv);
        t.addInvokeRow(NQ_Operation(LNQ_OP_CPICK_JOIN), setup_rx::handle_CPickJoin_Inv);
        t.addInvokeRow(NQ_Operation(LNQ_OP_IMPACT_LEVEL), setup_rx::handleImpactLevelInv);
        return t;
    }();
    return table;
}
}  // namespace LNQTM
