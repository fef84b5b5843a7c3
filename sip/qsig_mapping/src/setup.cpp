// SETUP: the mapping of a received SETUP into the call-engine SETUP
// prepared for it, and the SETUP of the call-independent connections this
// node opens (message waiting, call completion).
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
#include "LnqtmSetup.h"
#include "LnqtmSetupOperations.h"

#include "Asn1Ber.h"
#include "Q931Message.h"
#include "Q932Facility.h"
#include "Q932Party.h"
#include "RoseDispatch.h"
#include "UceAddress.h"
#include "UceBaseMsg.h"
#include "UceMsgParam.h"
#include "UceInfoRequest.h"
#include "UceRecords.h"
#include "UceSetup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace LNQTM
{
namespace
{
// The service the call engine starts for the path reservation of a
// call-completion call.
constexpr int32_t kServicePathReservation = 135;

cUceSetup* setupOf(cUceBaseMsg* msg)
{
    return msg != nullptr && msg->m_messageId == UCE_MSGTYPE_SETUP ? reinterpret_cast<cUceSetup*>(msg) : nullptr;
}

// A Called party number element into an address: type of number and plan
// in octet 3, the digits in the octets after it (at most 31 kept, the
// rest cut with a trace).
void decodeCalledNumberIE(const Q931::ITU_IE& ie, sUceGenericAddressElement& out, SMFacade* facade)
{
    if (ie.Length() < 1)
        throw Q931::ITU_Message::INSUFFICIENT_DATA;
    const auto ton = static_cast<uint8_t>(ie.Field(2, 3, 5));
    const auto plan = static_cast<uint8_t>(ie.Field(2, 4, 1));
    out.init();
    out.setE164Address({}, npiQ931ToUce(plan), party_noa(plan, ton));
    copy_uce_digits(reinterpret_cast<const char*>(ie.octets().data() + 3), ie.Length() - 1, out.m_e164.m_digits,
                    facade);
}

}  // namespace
namespace
{
constexpr uint8_t IE_CALLING_SUBADDRESS = 0x6D;
constexpr uint8_t IE_CALLED_SUBADDRESS = 0x71;
constexpr uint8_t IE_TRANSIT_NETWORK = 0x78;
constexpr uint8_t IE_LOW_LAYER = 0x7C;
constexpr uint8_t IE_HIGH_LAYER = 0x7D;
constexpr uint64_t EXT1_CALL_INDEPENDENT = 0x4000;

void keepPss1(const Q931::ITU_IE& ie, SMFacade* facade)
{
    facade->addPss1Data(ie.octets().data(), static_cast<unsigned int>(ie.Size()));
}

// The called number and the copy of it kept as received.
void calledNumber(const Q931::ITU_IE& ie, cUceSetup& setup, SMFacade* facade)
{
    decodeCalledNumberIE(ie, setup.m_calledParty, facade);
    setup.m_calledPartyReceived = 1;
    setup.m_setupOptionBits &= ~1u;
    setup.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_CDN_ELEMENT | UCE_MSGPARAM_EXT2_BITWISEDATA;
    setup.m_receivedCalledNumber = setup.m_calledParty.m_e164;
    setParam(setup, UCE_MSGPARAM_CALLED_PARTY);
}

void callingNumber(const Q931::ITU_IE& ie, cUceSetup& setup, SMFacade* facade)
{
    if (!DecodeInvokingNumberIE(ie, setup.m_callingParty, facade))
        return;
    convertUCENumber(setup.m_callingParty, setup.m_displayInfo.m_numInfo);
    setup.m_displayInfo.m_numberPresent = 1;
    setParam(setup, UCE_MSGPARAM_CALLING_PARTY);
    setParam(setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    facade->Trace(SMFacade::TraceInfo, "---handle_calling_party---");
    traceText(facade, SMFacade::TraceInfo,
              std::string("m_callingParty: ") +
                  std::string(setup.m_callingParty.m_address.m_e164.m_digits,
                              ::strnlen(setup.m_callingParty.m_address.m_e164.m_digits, 32)));
    traceText(facade, SMFacade::TraceInfo,
              "m_displayInfo: " + std::string(setup.m_displayInfo.m_numInfo.m_number.getDn()));
}

// What a SETUP lacks gets its defaults: a calling number from the picking
// party of a pickup join, the public number or an empty one; a name from
// the picking party or an empty one; the public display's name.
void setupDefaults(cUceSetup& setup, SMFacade* facade)
{
    sCisDisplayInfo& d = setup.m_displayInfo;
    sQsigPick pick{};
    const bool join = pickDataOf(setup, pick) && pick.m_pickType == sQsigPick::PICK_JOIN;
    const sCisDisplayInfo& picking = pick.m_partyToRetrieveDisplayInfo;
    const bool numbered = hasParam(setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) && d.m_numberPresent != 0;
    if (!numbered)
    {
        if (join)
        {
            convertUCENumber(picking.m_numInfo, setup.m_callingParty);
            d.m_numInfo = picking.m_numInfo;
            d.m_numberPresent = 1;
            setParam(setup, UCE_MSGPARAM_CALLING_PARTY);
            facade->Trace(SMFacade::TraceError,
                          "Missing Calling Number IE, copying pickingParty number into m_callingParty, m_displayInfo");
        }
        else if (hasParam(setup, UCE_MSGPARAM_EXT1_PUBLIC_DISPLAY_INFO))
        {
            convertUCENumber(setup.m_publicDisplayInfo.m_numInfo, setup.m_callingParty);
            d.m_numInfo = setup.m_publicDisplayInfo.m_numInfo;
            d.m_numberPresent = 1;
            setParam(setup, UCE_MSGPARAM_CALLING_PARTY);
            facade->Trace(SMFacade::TraceError, "QSIG CallingParty is missing, copying APN into m_callingParty, m_displayInfo");
        }
        else
        {
            // An empty number: no digits, unknown nature and numbering
            // plan, not available.
            initCisNumInfo(d.m_numInfo);
            d.m_numInfo.m_numberingPlan = UCE_NP_UNKNOWN;
            d.m_numInfo.m_noa = UCE_NOA_UNKNOWN;
            d.m_numInfo.m_priv = 0;
            d.m_numInfo.m_outOfArea = 1;
            d.m_numberPresent = 1;
            facade->Trace(SMFacade::TraceError, "QSIG CallingParty is missing, setting m_displayInfo to empty");
        }
        setParam(setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    }
    if (d.m_namePresent == 0 && join)
    {
        d.m_nameInfo = picking.m_nameInfo;
        d.m_namePresent = 1;
        setParam(setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        facade->Trace(SMFacade::TraceError, "Missing Calling Name, copying pickingParty name into m_displayInfo");
    }
    else if (d.m_namePresent == 0)
    {
        initCisNameInfo(d.m_nameInfo);
        d.m_nameInfo.m_priv = 0;
        d.m_nameInfo.m_outOfArea = 1;
        d.m_namePresent = 1;
    }
    if (hasParam(setup, UCE_MSGPARAM_EXT1_PUBLIC_DISPLAY_INFO) && setup.m_publicDisplayInfo.m_numberPresent != 0)
    {
        if (hasParam(setup, UCE_MSGPARAM_EXT2_CLASS_MARK) &&
            (setup.m_classMarks.classmarks & UCE_CLASSMARK_EXTERNAL_CALL) != 0)
        {
            setup.m_publicDisplayInfo.m_nameInfo = d.m_nameInfo;
            setup.m_publicDisplayInfo.m_namePresent = d.m_namePresent;
            facade->Trace(SMFacade::TraceInfo, "External call: setting m_publicDisplayInfo name equal m_displayInfo");
        }
        else
        {
            initCisNameInfo(setup.m_publicDisplayInfo.m_nameInfo);
            setup.m_publicDisplayInfo.m_nameInfo.m_outOfArea = 1;
            setup.m_publicDisplayInfo.m_namePresent = 1;
        }
    }
}
}  // namespace

int process_setup(const Q931::ITU_Message& message, cUceBaseMsg* msg, SMFacade* facade)
{
    cUceSetup* setup = setupOf(msg);
    if (message.Type() != Q931::SETUP || setup == nullptr)
    {
        facade->Level1Trace(SMFacade::TraceSevere, "ERROR--Invalid QSIG and/or UCE Message to LNQTM::process_setup!");
        return 0;
    }
    sSetupHandlerContext d{msg, facade, false};
    // Segments of one APDU may come in several Facility elements.
    sSegmentedAPDUField segments;
    initSegmentedAPDUField(segments);
    bool cisc = false;
    uint8_t codeset = 0;
    cLiSubaddresses lawfulInterception;
    for (int i = 0; i < message.NumIEs(); ++i)
    {
        const Q931::ITU_IE ie = message.IE(i);
        if (shiftCodeset(ie, codeset))
            continue;
        switch (ie.Id())
        {
        case IE_BEARER_CAPABILITY:
            if (Q931::BearerCapIE(ie).isCISC())
                cisc = true;
            keepPss1(ie, facade);
            break;
        case Q931::IE_CHANNEL_ID:
            if (Q931::ChanIdentIE(ie).isCISC())
                cisc = true;
            else
                facade->gotChannel();
            break;
        // An operation that cannot be read loses only its Facility
        // element: the walk goes on with the next element.
        case Q931::IE_FACILITY:
            try
            {
                processFacilityIE(Q932::FacilityIE(ie), setupHandlers().rows(), facade, &d, segments, nullptr);
            }
            catch (const std::logic_error&)
            {
                facade->Trace(SMFacade::TraceError, "processFacilityIE()- Exception: INSUFFICIENT_DATA");
            }
            break;
        case IE_PROGRESS_INDICATOR:
        case IE_LOW_LAYER:
        case IE_HIGH_LAYER: keepPss1(ie, facade); break;
        case Q931::IE_NOTIFICATION:
        {
            int32_t indicator = 0;
            if (engineNotification(ie, indicator))
            {
                setup->m_notificationIndicator = indicator;
                setParam(*setup, UCE_MSGPARAM_NOTIFICATION_INDICATOR);
                traceText(facade, SMFacade::TraceInfo, "LNQTM: Found Notification = " + std::to_string(indicator));
            }
            break;
        }
        case IE_TRANSIT_COUNTER:
        case IE_TRANSIT_NETWORK:
        case IE_SENDING_COMPLETE: break;
        case Q931::IE_CALLING_NUMBER: callingNumber(ie, *setup, facade); break;
        case Q931::IE_CALLED_NUMBER: calledNumber(ie, *setup, facade); break;
        case IE_CALLING_SUBADDRESS: lawfulInterception.calling(ie, facade, *setup); break;
        case IE_CALLED_SUBADDRESS: lawfulInterception.called(ie, facade); break;
        default:
            if (codeset == 5 && ie.Id() == IE_PARTY_CATEGORY)
                keepPss1(ie, facade);
            else if (!(codeset == 4 && ie.Id() == IE_PARTY_CATEGORY))
                traceText(facade, SMFacade::TraceError,
                          "RX SETUP: Unexpected IE, Type=" + std::to_string(ie.Id()) + ", Size=" +
                              std::to_string(ie.Length()) + ", Ignored");
            break;
        }
    }
    lawfulInterception.finish(*setup, facade);
    setupDefaults(*setup, facade);
    if (cisc && !d.m_handled)
    {
        setup->m_existingMsgParametersExt |= EXT1_CALL_INDEPENDENT;
        setup->m_callIndependentSignalling = 1;
        setup->m_sipqIndicator = 2;
        setParam(*setup, UCE_MSGPARAM_EXT2_SIPQ_CALLER);
        facade->Trace(SMFacade::TraceInfo, "LNQTM-SETUP[CISC]-Unrecognized but marked");
    }
    // Services to start: path replacement, or the path reservation of a
    // call-completion call (which wins).
    if (hasParam(*setup, UCE_MSGPARAM_EXT2_PR_CALL_IDENTITY))
    {
        setup->m_svcInitRequest.m_startService = 1;
        setup->m_svcInitRequest.m_startServiceId = SERVICE_TRANSFER_OR_PATH_REPLACEMENT;
    }
    if (hasParam(*setup, UCE_MSGPARAM_EXT3_PATH_RESERVATION))
    {
        setup->m_svcInitRequest.m_startService = 1;
        setup->m_svcInitRequest.m_startServiceId = kServicePathReservation;
        facade->Trace(SMFacade::TraceInfo, "LNQTM-SETUP[PathReserv]-wake up RICC service");
    }
    return 0;
}

namespace
{
// A number of the message-waiting record in the call engine's forms.
sUceGenericAddressElement addressOf(const sQsigNumber& n)
{
    sUceGenericAddressElement a;
    a.init();
    char digits[sizeof n.m_digits];
    std::memcpy(digits, n.m_digits, sizeof digits);
    digits[sizeof digits - 1] = '\0';
    if (digits[0] != '\0')
        a.setE164Address(digits, n.m_numberingPlan, n.m_natureOfAddress);
    return a;
}

sUceOrigAddressElement originOf(const sQsigNumber& n)
{
    sUceOrigAddressElement o{};
    o.m_address = addressOf(n);
    return o;
}

std::string digitsOf(const sUceGenericAddressElement& a)
{
    return a.m_addressType == UCE_ADDRESS_TYPE_E164 ? std::string(a.m_e164.m_digits, ::strnlen(a.m_e164.m_digits, 32))
                                                    : std::string();
}

// The start of every call-independent SETUP: the call's reference (made
// when it has none), sending complete, the bearer capability and channel
// identification of a connection without bearer.
Q931::ITU_Message ciscSetupStart(SMFacade* facade)
{
    uint16_t crv = facade->getCRV();
    if (crv == 0)
    {
        crv = facade->createCRV();
        facade->setCRV(crv);
    }
    Q931::ITU_Message m(0x08, crv, Q931::SETUP);
    m.AddIE(0xA1, 0, nullptr);
    const uint8_t bearer[] = {0xA8, 0x80};
    m.AddIE(0x04, sizeof bearer, bearer);
    const uint8_t channel[] = {0xAC};
    m.AddIE(Q931::IE_CHANNEL_ID, sizeof channel, channel);
    return m;
}

// The rest of a call-independent SETUP after its invoke: the progress
// indicator "origination address is non-ISDN", the two numbers and the
// transit counter.
void ciscSetupEnd(SMFacade* facade, Q931::ITU_Message& m, const sUceOrigAddressElement& calling,
                  const sUceGenericAddressElement& called)
{
    m.AddIE(make_interworking_progress());
    m.AddIE(make_calling_number(calling));
    m.AddIE(make_called_number(called));
    add_CodeSet4TransitCounter(facade, m);
}

// The invoke of a call-independent SETUP: end-PINX extension,
// unrecognised invokes rejected.
void addCiscInvoke(SMFacade* facade, Q931::ITU_Message& m, const Q932::RoseInvoke& invoke)
{
    const ASN1::BEREncoded nfe = Q932::NFE(false, false, nullptr, nullptr);
    addFacilityIE(m, Q932::FacilityIE(&nfe, Q932::IAPDU_REJECT, invoke), facade);
}

// The call-completion SETUP of an initial activation: ccbsRequest or
// ccnrRequest {numberA, numberB, service, can-retain-service,
// retain-sig-connection}; a kind other than CCBS and CCNR asks for no
// request: the connection is opened with its numbers only.
bool buildCcSetup(const cUceBaseMsg* msg, SMFacade* facade, Q931::ITU_Message& qsig)
{
    const auto* req = reinterpret_cast<const cUceInfoRequest*>(msg);
    const sUceInfoCcsSipq& ccs = req->m_data.m_ccsSipq;
    if (req->m_InfoType != RE_CCS_SIPQ || ccs.m_operType != CCS_SIPQ_REQ_INITIAL_ACTIVATION_ATTEMPT_INTER_SPCS)
        return false;
    Q931::ITU_Message m = ciscSetupStart(facade);
    const bool ccbs = ccs.m_ccKind == CCS_SVC_CCBS;
    const bool ccnr = ccs.m_ccKind == CCS_SVC_CCNR;
    if (ccbs || ccnr)
        traceText(facade, SMFacade::TraceInfo,
                  std::string(ccbs ? "LNQTM-SETUP: Generated ccbsRequst.inv " : "LNQTM-SETUP: Generated ccnrRequest.inv ") +
                      digitsOf(ccs.m_ccNumberA.m_address) + " => " + digitsOf(ccs.m_ccNumberB));
    const std::vector<ASN1::BEREncoded> fields{
        make_PresentedNumberUnscreened(ccs.m_ccNumberA), make_party_num(ccs.m_ccNumberB),
        // service: the bearer capability element.
        ASN1::BEREncoded::make(0x40, make_bc(facade).octets()),
        // can-retain-service and retain-sig-connection.
        ASN1::Boolean(true, 0x8C), ASN1::Boolean(true, 0x8D)};
    const uint16_t id = facade->allocOperation();
    // Both kinds keep the id as the call-completion invoke: its answers
    // are found by it.
    facade->setCcInvoke(id);
    const int32_t mark = 1;
    facade->setData(FACADE_DATA_CALL_COMPLETION, &mark, static_cast<int>(sizeof mark));
    if (ccbs || ccnr)
        addCiscInvoke(facade, m,
                      Q932::RoseInvoke(id, ASN1::Integer(ccbs ? QSIG_OP_CCBS_REQUEST : QSIG_OP_CCNR_REQUEST),
                                       ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE, fields)));
    ciscSetupEnd(facade, m, ccs.m_ccNumberA, ccs.m_ccNumberB);
    qsig = m;
    return true;
}
}  // namespace

// The SETUP of a network call pickup connection: the group indication the
// request asks for (on or off) with the source group as the calling number
// and the request's called number; a request without its pickup record, or
// whose invoke cannot be built, leaves only the basic elements and the
// transit counter.
bool buildPickupSetup(const cUceBaseMsg* msg, SMFacade* facade, Q931::ITU_Message& qsig)
{
    const auto* req = reinterpret_cast<const cUceInfoRequest*>(msg);
    const sUceInfoNwCpu& nw = req->m_data.m_nwCpu;
    Q931::ITU_Message m = ciscSetupStart(facade);
    bool added = false;
    if (nw.m_spickSet != 0)
    {
        facade->Trace(SMFacade::TraceInfo, "CPU: Request with SPICK_SET");
        sQsigPick pick = pickOf(*req);
        pick.m_pickType = static_cast<uint32_t>(nw.m_pickData.m_pickType);
        if (pick.m_pickType == sQsigPick::GROUP_INDICATION_ON)
            added = generate_GrpIndOn_Inv(facade, pick, m);
        else if (pick.m_pickType == sQsigPick::GROUP_INDICATION_OFF)
            added = generate_GrpIndOff_Inv(facade, pick, m);
        if (added)
        {
            const int32_t mark = 1;
            facade->setData(FACADE_DATA_GROUP_INDICATION, &mark, static_cast<int>(sizeof mark));
            ciscSetupEnd(facade, m, setSrcGrpAddrAsCallingNum(pick.m_srcPickGrp), nw.m_pickCalledAddress);
        }
    }
    if (!added)
        add_CodeSet4TransitCounter(facade, m);
    qsig = m;
    return true;
}

// The message-waiting SETUP of the facade's record: mwiActivate {served
// user, basic service 1, message centre [1], number of messages [3]} or
// mwiDeactivate {served user, basic service 1, message centre [1]}, from
// the message centre to the served user.
bool generate_cisc_setup_for_mwi(SMFacade* facade, const cUceBaseMsg*, Q931::ITU_Message& qsig)
{
    sQsigMwiData mwi{};
    // A shorter stored record leaves the rest of the request zero.
    std::vector<uint8_t> record(1024, 0);
    facade->getData(record.data());
    std::memcpy(&mwi, record.data(), sizeof mwi);
    const bool activate = mwi.m_mwiOperation == 1;
    const sUceGenericAddressElement served = addressOf(mwi.servedUserNr);
    const sUceOrigAddressElement centre = originOf(mwi.msgCentreId);
    Q931::ITU_Message m = ciscSetupStart(facade);
    traceText(facade, SMFacade::TraceInfo,
              std::string(activate ? "LNQTM-SETUP: Generated mwiActivate.inv " : "LNQTM-SETUP: Generated mwiDeactivate.inv ") +
                  digitsOf(centre.m_address) + " => " + digitsOf(served));
    std::vector<ASN1::BEREncoded> fields{
        make_party_num(served), ASN1::Integer(1, ASN1::TAG_ENUMERATED),
        ASN1::BEREncoded::make(0xA1, std::vector<ASN1::BEREncoded>{make_party_num(centre.m_address)})};
    if (activate)
        fields.push_back(ASN1::Integer(mwi.nbOfMessages, 0x83));
    const uint16_t id = facade->allocOperation();
    addCiscInvoke(facade, m,
                  Q932::RoseInvoke(id, ASN1::Integer(activate ? QSIG_OP_MWI_ACTIVATE : QSIG_OP_MWI_DEACTIVATE),
                                   ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE, fields)));
    facade->setMwiInvoke(id);
    ciscSetupEnd(facade, m, centre, served);
    qsig = m;
    return true;
}

bool generate_cisc_setup(SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& message)
{
    if (msg == nullptr)
        return facade->checkData(FACADE_DATA_MWI) && generate_cisc_setup_for_mwi(facade, msg, message);
    if (msg->m_messageId != UCE_MSGTYPE_INFO_REQUEST)
        return false;
    // A connection whose data hold a message-waiting record is a
    // message-waiting one, whatever the request asks.
    if (facade->checkData(FACADE_DATA_MWI))
        return generate_cisc_setup_for_mwi(facade, msg, message);
    const int32_t infoType = reinterpret_cast<const cUceInfoRequest*>(msg)->m_InfoType;
    if (infoType == REQ_NWCPU)
        return buildPickupSetup(msg, facade, message);
    if (infoType == RE_CCS_SIPQ)
        return buildCcSetup(msg, facade, message);
    // A request of any other kind opens the connection with the basic
    // elements and the transit counter only.
    Q931::ITU_Message m = ciscSetupStart(facade);
    add_CodeSet4TransitCounter(facade, m);
    message = m;
    return true;
}
}  // namespace LNQTM
