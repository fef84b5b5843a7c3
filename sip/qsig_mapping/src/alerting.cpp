// CALL PROCEEDING and ALERTING: received ones into the facade and the
// call-engine ADDRCOMPL, ALERTING built from an ADDRCOMPL or a ringing
// PROGRESS.
#include "LnqtmAlerting.h"

#include "Asn1Ber.h"
#include "LnqtmCallDiversion.h"
#include "LnqtmClassmarks.h"
#include "LnqtmConv.h"
#include "LnqtmLintraN.h"
#include "LnqtmLintraNQ.h"
#include "LnqtmMapping.h"
#include "LnqtmNumberFields.h"
#include "LnqtmNumbers.h"
#include "LnqtmPnsf.h"
#include "LnqtmSetup.h"
#include "LnqtmTraces.h"
#include "Q931Elements.h"
#include "Q932Facility.h"
#include "RoseDispatch.h"
#include "UceAddrCompl.h"
#include "UceMsgParam.h"
#include "UceProgress.h"

#include <algorithm>
#include <string>

namespace LNQTM
{
namespace
{
constexpr int QSIG_OP_CALLED_NAME = 1;

// What the ALERTING handlers get as their context.
struct sAlertingContext
{
    cUceAddrCompl* m_msg;
    SMFacade* m_facade;
};

void unexpected(SMFacade* facade, const Q931::ITU_IE& ie)
{
    traceText(facade, SMFacade::TraceError,
              "LNQTM-RX ALERTING: Unexpeced IE, Type=" + std::to_string(ie.Id()) + ", Size=" +
                  std::to_string(ie.Length()) + ", Ignored");
}

// A channel identification other than "D-channel, exclusive, no B-channel"
// marks the channel received.
void channel(SMFacade* facade, const Q931::ITU_IE& ie)
{
    if (!isCiscChannel(ie))
        facade->gotChannel();
}

void handleCalledName(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg, void* context)
{
    auto* c = static_cast<sAlertingContext*>(context);
    sCisDisplayInfo scratch;
    if (c == nullptr || !parseNameArgument(arg, scratch, c->m_facade))
        return;
    c->m_msg->m_displayInfo.m_nameInfo = scratch.m_nameInfo;
    c->m_msg->m_displayInfo.m_namePresent = scratch.m_namePresent;
    setParam(*c->m_msg, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    traceText(c->m_facade, SMFacade::TraceInfo,
              std::string("LNQTM-RX ALERTING:Got Called Name ") + recordText(scratch.m_nameInfo));
}

// APD: a BIT STRING whose third bit says cannotProvideTones.
void handleApd(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg, void* context)
{
    auto* c = static_cast<sAlertingContext*>(context);
    if (c == nullptr)
        return;
    if (arg.empty() || arg.isConstructed() || arg.tagNumber() != ASN1::TAG_BIT_STRING)
    {
        c->m_facade->Trace(SMFacade::TraceError, "LNQTM-RX ALERTING:Invalid APD parameter format");
        return;
    }
    if (arg.Length() <= 1 || (arg.Length() == 2 && arg.contents()[0] > 5))
    {
        c->m_facade->Trace(SMFacade::TraceError, "LNQTM-RX ALERTING:Received APD with too few bits");
        return;
    }
    if ((arg.contents()[1] & 0x20) != 0)
    {
        c->m_msg->m_farEndRingBack = 0;
        c->m_facade->Trace(SMFacade::TraceInfo, "LNQTM-RX ALERTING:APD-cannotProvideTones found, m_farEndRingBack cleared");
    }
    else
        c->m_facade->Trace(SMFacade::TraceInfo, "LNQTM-RX ALERTING:APD-cannotProvideTones is clear, m_farEndRingBack set");
}

// Lintra-N: the connected number into the display, the classmarks with
// the call-completion allowance, the answer to an intercom call's PNSF.
void handleLintraN(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg, void* context)
{
    auto* c = static_cast<sAlertingContext*>(context);
    if (c == nullptr)
        return;
    SMFacade* facade = c->m_facade;
    cUceAddrCompl& ac = *c->m_msg;
    facade->Trace(SMFacade::TraceInfo, "RX-ALERTING: Found Lintra-N IE");
    sLintraNParts parts;
    // Read for the connected number, the classmarks and the PNSF only.
    if (!decodeLintraNParts(arg, facade, LINTRA_N_CONNECTED_NUMBER, parts, false))
    {
        facade->Trace(SMFacade::TraceError, "RX-ALERTING: Lintra-N IE decoding failure");
        return;
    }
    if (parts.m_display.m_numberPresent != 0)
    {
        ac.m_displayInfo.m_numberPresent = 1;
        ac.m_displayInfo.m_numInfo = parts.m_display.m_numInfo;
        setParam(ac, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    }
    if ((parts.m_found & LINTRA_N_FOUND_CLASSMARKS) != 0)
    {
        parts.m_classmarks.toUceClassmarks(ac.m_classMarks);
        ac.m_ccAllowed = (parts.m_classmarks.m_b & 0x01) != 0 ? 1 : 0;
        setParam(ac, UCE_MSGPARAM_EXT2_CLASS_MARK);
        setParam(ac, UCE_MSGPARAM_EXT2_CC_ALLOWED);
        trace_uce_classmarks("UceAddrCompl classmarks", ac.m_classMarks.classmarks);
    }
    if ((parts.m_found & LINTRA_N_FOUND_PNSF) != 0)
    {
        if (parts.m_pnsf.privateFacilityCode() == PNSF_IE::PNSF_EXPLICIT_FACILITY_REJECTION)
        {
            if (parts.m_pnsf.hasOctet4(0) && parts.m_pnsf.octet4(0) == PNSF_IE::PNSF_SPEAKER_PHONE_CONTROL)
            {
                setParam(ac, UCE_MSGPARAM_EXT3_INTERCOM);
                ac.m_intercomResponse = 0;  // INTERCOM_CALL_NACK
                facade->Trace(SMFacade::TraceInfo,
                              "PNSF response PNSF REJECT is received set it to INTERCOM_CALL_NACK in the AddrCompl");
            }
            facade->setIntercomCall(false);
        }
        else if (facade->isIntercomCall())
            facade->Trace(SMFacade::TraceInfo,
                          "PNSF response is not received as it should set it to INTERCOM_CALL_NACK in the AddrCompl");
    }
    else if (facade->isIntercomCall())
    {
        clearParam(ac, UCE_MSGPARAM_EXT3_INTERCOM);
        facade->Trace(SMFacade::TraceInfo, "PNSF response is not received as it should we should expect the "
                                           "INTERCOM_CALL_NACK/ACK in the CONNECT");
    }
}

// divertingLegInformation3: the diverted-to party's number fills a display
// still without one, its name the display's name, unless the subscription
// option forbids disclosing the diversion; divertingLegInformation1 is no
// longer awaited.
void handleDivertingLegInfo3(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg,
                             void* context)
{
    auto* c = static_cast<sAlertingContext*>(context);
    if (c == nullptr)
        return;
    SMFacade* facade = c->m_facade;
    facade->Trace(SMFacade::TraceInfo, "LNQTM-RX ALERTING: Entered handle_divertingLegInfo3");
    sNqDivertingLegInformation3 record;
    initDivertingLegInformation3(record);
    if (!decode_divertingLegInfo3(arg, record, facade))
        return;
    if (!facade->isSubOpt_Restriction())
    {
        facade->Trace(SMFacade::TraceInfo, "LNQTM-RX ALERTING: Subscription Option allows diversion disclosure");
        showDivertedToParty(*c->m_msg, record.m_redirectionParty, facade);
    }
    facade->setReceivedDivLegInfo1(false);
}

// Impact level: the call level, for an endpoint configured for it.
void handleImpactLevel(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg, void* context)
{
    auto* c = static_cast<sAlertingContext*>(context);
    if (c == nullptr || !c->m_facade->isImpactLevelEndpointAttrSet(false))
        return;
    int level = -2;
    if (!decodeImpactLevelInv(arg, c->m_facade, level))
        return;
    traceText(c->m_facade, SMFacade::TraceInfo, "RX ALERTING: ImpactLevel.inv: callLevel=" + std::to_string(level));
    setParam(*c->m_msg, UCE_MSGPARAM_CALL_IMPACT_LEVEL);
    c->m_msg->m_impactLevel = level;
}

// SIP header transport: the audio-only warning degrades the call.
void handleSipHeaderTransport(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg,
                              void* context)
{
    auto* c = static_cast<sAlertingContext*>(context);
    if (c == nullptr)
        return;
    int cause = -1;
    bool warning = false;
    if (!decode_SipHeaderTransport(arg, cause, warning, c->m_facade) || !warning)
        return;
    sourceTrace(c->m_facade, SMFacade::TraceInfo, "alerting", __LINE__,
                "ANF-SHT SIP Header Transport: setting m_callDegradationToAudioOnly");
    setParam(*c->m_msg, UCE_MSGPARAM_EXT2_BITWISEDATA);
    c->m_msg->m_bitwiseData |= UCE_ACM_BITS_AUDIO_ONLY;
}

// Chief/secretary: the chief's display stands for a display the ALERTING
// does not bring (the reception marks it present at the end).
void handleChiefSecretary(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg, void* context)
{
    auto* c = static_cast<sAlertingContext*>(context);
    if (c == nullptr)
        return;
    const sCisDisplayInfo& display = c->m_msg->m_displayInfo;
    const bool displayed = hasParam(*c->m_msg, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) || display.m_numberPresent != 0 ||
                           display.m_namePresent != 0;
    // With a display of its own the operation still names the numbers that
    // a transit number modification rewrites.
    if (displayed && activeNumberFields() == nullptr)
    {
        c->m_facade->Trace(SMFacade::TraceInfo, "RX ALERTING: Disregard ChiefSecretary.inv, DisplayInfo already received");
        return;
    }
    sCisDisplayInfo chief;
    sCisDisplayInfo secretary;
    if (!decodeChiefSecretaryInv(arg, c->m_facade, chief, secretary))
        return;
    traceText(c->m_facade, SMFacade::TraceInfo,
              "RX ALERTING: ChiefSecretary.inv(Chief disp): " + recordText(chief.m_numInfo) +
                  recordText(chief.m_nameInfo));
    if (!displayed)
    {
        c->m_msg->m_displayInfo.m_numInfo = chief.m_numInfo;
        c->m_msg->m_displayInfo.m_nameInfo = chief.m_nameInfo;
        c->m_facade->setChiefSecretaryReceived(true);
    }
    recordChiefSecretaryNumbers(chief, secretary, c->m_facade);
}

void speResult(const Q932::RoseRetResult&, void* context)
{
    if (auto* c = static_cast<sAlertingContext*>(context))
        c->m_facade->Trace(SMFacade::TraceInfo, "SIP-Q - Not correct there should not be an RR here. Thus, Ignore");
}

void speError(const Q932::RoseRetError&, void* context)
{
    if (auto* c = static_cast<sAlertingContext*>(context))
        c->m_facade->Trace(SMFacade::TraceInfo, "SIP-Q - Not correct there should not be an RE here. Thus, Ignore");
}

void speReject(const Q932::RoseReject& reject, void* context)
{
    if (auto* c = static_cast<sAlertingContext*>(context))
        speAnswerInsecure(c->m_facade, reject.id(), "RX-ALERTING FRN3328 - handle_spe_rej:(Insecure)", true);
}

const RoseResultEntry kAlertingResults[] = {
    {SMFacade::RoseSpe, speResult, speError, speReject},
    {SMFacade::RoseNone, nullptr, nullptr, nullptr},
};

// The fields of an ADDRCOMPL or a ringing PROGRESS that ALERTING reads.
struct sAlertingSource
{
    uint64_t m_word0;
    uint64_t m_word2;
    const sProgressIndicator* m_progress;
    bool m_farEndRingBack;
    const sCisDisplayInfo* m_display;
    int32_t m_ccAllowed;
    // What ALERTING carries besides, of either message.
    const cUceBaseMsg* m_msg;
    uint64_t m_word3;
    const sClassmarks* m_classmarks;
    int32_t m_intercomResponse;
    bool m_audioOnly;
    uint32_t m_pduLength;
    const cUcePduInfo* m_pdu;
    // An ADDRCOMPL (a forced-release grant, the diversion service's own
    // divertingLegInformation3); a ringing PROGRESS has neither.
    bool m_addressComplete;
};

void addProgressIndicator(const sAlertingSource& s, SMFacade* facade, Q931::ITU_Message& m)
{
    const bool given = (s.m_word0 & UCE_MSGPARAM_PROGRESS_INDICATOR) != 0;
    const bool media = facade->hasMediaData();
    traceText(facade, SMFacade::TraceInfo,
              "UCE: PI " + std::to_string(given ? s.m_progress->m_description : 4294967295u) +
                  ", farEndRingBack=" + (s.m_farEndRingBack ? "true" : "false") +
                  ", media available=" + (media ? "true" : "false"));
    if (given && s.m_farEndRingBack)
    {
        const uint8_t description = s.m_progress->m_description & 0x7F;
        m.AddIE(Q931::ProgressIE(static_cast<Q931::Locations>(uce_location(s.m_progress->m_location) & 0x0F),
                                 description, static_cast<Q931::CodingStandards>(s.m_progress->m_codingStandard & 0x03)));
        traceText(facade, SMFacade::TraceInfo,
                  "LNQTM-TX ALERTING: Added PI " + std::to_string(description) + " (taken from UCE msg)");
    }
    else if (given)
    {
        m.AddIE(Q931::ProgressIE(Q931::LOC_PRIVATE_LOCAL, 2));
        traceText(facade, SMFacade::TraceInfo,
                  "LNQTM-TX ALERTING: Added PI 2 (ignored PI in UCE msg because farEndRingBack=false)");
    }
    else if (media && s.m_farEndRingBack)
    {
        m.AddIE(Q931::ProgressIE(Q931::LOC_PRIVATE_LOCAL, 8));
        traceText(facade, SMFacade::TraceInfo, "LNQTM-TX ALERTING: Added PI 8 (far end default)");
    }
    else
    {
        m.AddIE(Q931::ProgressIE(Q931::LOC_PRIVATE_LOCAL, 2));
        traceText(facade, SMFacade::TraceInfo, "LNQTM-TX ALERTING: Added PI 2 (near end default)");
    }
}

void addApd(bool farEndTones, SMFacade* facade, Q931::ITU_Message& m)
{
    if (farEndTones)
        return;
    std::vector<bool> bits(32, false);
    bits[2] = true;  // cannotProvideTones
    const ASN1::BEREncoded nfe = Q932::NFE(false, false, nullptr, nullptr);
    const uint16_t id = facade->allocOperation();
    addFacilityIE(m,
                  Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD,
                                   Q932::RoseInvoke(id, NQ_Operation(LNQ_OP_APD), ASN1::BitString(bits))),
                  facade);
    traceText(facade, SMFacade::TraceInfo, "LNQTM-TX ALERTING: Adding ANF-APD to indicate a lack of remote tones");
}

void addCalledName(const sCisDisplayInfo& display, SMFacade* facade, Q931::ITU_Message& m)
{
    ASN1::BEREncoded name;
    if (!generate_NameIdentification(display, name, facade))
        return;
    const ASN1::BEREncoded nfe = Q932::NFE(false, false, nullptr, nullptr);
    const uint16_t id = facade->allocOperation();
    addFacilityIE(m,
                  Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD,
                                   Q932::RoseInvoke(id, QsigOperation(QSIG_OP_CALLED_NAME), name)),
                  facade);
    traceText(facade, SMFacade::TraceInfo,
              std::string("LNQTM-TX ALERTING: Added Called Name ") + recordText(display.m_nameInfo));
}

// The called number of the display, for the Lintra-N facility (which
// traces what it carries).
void addCalledNumber(const sCisDisplayInfo& display, std::vector<uint8_t>& list)
{
    if (display.m_numberPresent == 0)
        return;
    const Q931::ITU_IE ie = make_invoking_number(0x0C, display.m_numInfo);
    list.insert(list.end(), ie.octets().begin(), ie.octets().end());
}

// divertingLegInformation3: the one the engine keeps as data item 21, else
// (an ADDRCOMPL of a diverted call only) the diversion service's own, once.
void addDivertingLegInformation3(const sAlertingSource& s, SMFacade* facade, Q931::ITU_Message& m)
{
    constexpr uint16_t kDivLeg3Max = 500;
    sNqDivertingLegInformation3 record;
    initDivertingLegInformation3(record);
    if (s.m_pduLength != 0 && s.m_pdu != nullptr && s.m_pdu->hasDataType(cUcePduInfo::PDU_DIVERTING_LEG_INFO_3))
    {
        facade->Trace(SMFacade::TraceInfo, s.m_addressComplete ? "LNQTM-TX ALERTING: DivLegInfo3(uagate B)"
                                                               : "LNQTM-TX ALERTING: Facility-DivLegInfo3");
        uint16_t length = static_cast<uint16_t>(std::min<std::size_t>(sizeof record, kDivLeg3Max));
        if (s.m_pdu->readData(&record, length, cUcePduInfo::PDU_DIVERTING_LEG_INFO_3) == 0)
            add_divertingLegInfo3(facade, record, m);
        return;
    }
    if (!s.m_addressComplete || !(facade->isGenerated_Divleg1() || facade->isReceived_Divleg2()) ||
        facade->isGenerated_Divleg3())
        return;
    facade->Trace(SMFacade::TraceInfo, "LNQTM-TX ALERTING: DivLegInfo3(CF Svc)");
    if ((s.m_word0 & UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) != 0)
        initDivertingLegInformation3(record, *s.m_display);
    add_divertingLegInfo3(facade, record, m);
    facade->setGenerated_Divleg3();
}

bool buildAlerting(const sAlertingSource& s, SMFacade* facade, Q931::ITU_Message& out)
{
    if ((s.m_word2 & UCE_MSGPARAM_EXT2_CC_ALLOWED) != 0)
        facade->setCcAllowed(s.m_ccAllowed != 0);
    Q931::ITU_Message m(0x08, facade->getCRV(), Q931::ALERTING);
    m.AddIE(make_chan_id());
    // The Lintra-N facility: the called number, the private facilities
    // (intercom answer, forced-release grant, a pending answer) and the
    // classmarks.
    std::vector<uint8_t> numbers;
    std::vector<uint8_t> contents;
    if ((s.m_word3 & UCE_MSGPARAM_EXT3_INTERCOM) != 0)
        add_pnsf_response(static_cast<eIntercomResp>(s.m_intercomResponse), contents);
    if (s.m_addressComplete && (s.m_word3 & UCE_MSGPARAM_EXT3_FORCED_RELEASE_ALLOWED) != 0)
        add_pnsf_fr_invoke(contents, facade);
    sendAnyPendingPNSFResponse(contents, facade);
    generate_classmarks(facade, (s.m_word2 & UCE_MSGPARAM_EXT2_CLASS_MARK) != 0 ? s.m_classmarks : nullptr,
                        (s.m_word2 & UCE_MSGPARAM_EXT2_CC_ALLOWED) != 0 ? &s.m_ccAllowed : nullptr, contents);
    if ((s.m_word0 & UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) != 0)
    {
        addCalledName(*s.m_display, facade, m);
        addCalledNumber(*s.m_display, numbers);
    }
    add_lintra_n(&numbers, &contents, facade, m, false);
    addDivertingLegInformation3(s, facade, m);
    const bool inband = (s.m_word0 & UCE_MSGPARAM_PROGRESS_INDICATOR) != 0 && s.m_progress->m_description == 8;
    addApd(facade->hasMediaData() && (inband || s.m_farEndRingBack), facade, m);
    addImpactLevelInv(s.m_msg, facade, m);
    if ((s.m_word2 & UCE_MSGPARAM_EXT2_BITWISEDATA) != 0 && s.m_audioOnly)
        add_SipHeaderTransport(m, -1, facade, true);
    addProgressIndicator(s, facade, m);
    out = m;
    return true;
}
}  // namespace

cInvokeTable& alertingHandlers()
{
    static cInvokeTable table = [] {
        cInvokeTable t(16);
        t.addInvokeRow(QsigOperation(QSIG_OP_CALLED_NAME), handleCalledName);
        t.addInvokeRow(NQ_Operation(LNQ_OP_APD), handleApd);
        t.addInvokeRow(NQ_Operation(LNQ_OP_LINTRA_N), handleLintraN);
        t.addInvokeRow(QsigOperation(QSIG_OP_DIVLEG_INFO3), handleDivertingLegInfo3);
        t.addInvokeRow(NQ_Operation(LNQ_OP_IMPACT_LEVEL), handleImpactLevel);
        t.addInvokeRow(NQ_Operation(LNQ_OP_SIP_HEADER_TRANSPORT), handleSipHeaderTransport);
        t.addInvokeRow(NQ_Operation(LNQ_OP_CHIEF_SECRETARY), handleChiefSecretary);
        return t;
    }();
    return table;
}

int process_call_proc(const Q931::ITU_Message& message, cUceBaseMsg*, SMFacade* facade)
{
    if (message.Type() != Q931::CALL_PROCEEDING)
    {
        facade->Level1Trace(SMFacade::TraceSevere, "ERROR--Invalid QSIGto LNQTM::process_call_proc!");
        return 0;
    }
    for (int i = 0; i < message.NumIEs(); ++i)
    {
        const Q931::ITU_IE ie = message.IE(i);
        uint8_t codeset = 0;
        if (shiftCodeset(ie, codeset))
            continue;
        if (ie.Id() == Q931::IE_CHANNEL_ID)
            channel(facade, ie);
        else
            unexpected(facade, ie);
    }
    return 0;
}

int process_alerting(const Q931::ITU_Message& message, cUceBaseMsg* msg, SMFacade* facade)
{
    if (message.Type() != Q931::ALERTING || msg == nullptr || msg->m_messageId != UCE_MSGTYPE_ADDRCOMPL)
    {
        facade->Level1Trace(SMFacade::TraceSevere, "ERROR--Invalid QSIG and/or UCE Message to LNQTM::process_alerting!");
        return 0;
    }
    auto* ac = reinterpret_cast<cUceAddrCompl*>(msg);
    ac->m_farEndRingBack = 1;
    sSegmentedAPDUField segments;
    initSegmentedAPDUField(segments);
    sAlertingContext context{ac, facade};
    bool pi = false;
    bool pi18 = false;
    uint8_t codeset = 0;
    for (int i = 0; i < message.NumIEs(); ++i)
    {
        const Q931::ITU_IE ie = message.IE(i);
        if (shiftCodeset(ie, codeset))
            continue;
        switch (ie.Id())
        {
        case Q931::IE_CHANNEL_ID: channel(facade, ie); break;
        case Q931::IE_FACILITY:
            processFacilityIE(Q932::FacilityIE(ie), alertingHandlers().rows(), facade, &context, segments,
                              kAlertingResults);
            break;
        case Q931::IE_PROGRESS:
        {
            if (!handle_progress(ie, ac->m_progressIndicator, facade))
                break;
            const uint8_t description = ac->m_progressIndicator.m_description;
            if (description == 1 || description == 8)
                pi18 = true;
            setParam(*ac, UCE_MSGPARAM_PROGRESS_INDICATOR);
            traceText(facade, SMFacade::TraceInfo, "LNQTM-RX ALERTING: PI " + std::to_string(description));
            pi = true;
            break;
        }
        case Q931::IE_NOTIFICATION:
        {
            // Checked (a malformed one refuses the message); a
            // notification maps nothing into the ADDRCOMPL.
            eNotificationIndicator unused{};
            handle_notification(ie, unused, facade);
            break;
        }
        case IE_PARTY_CATEGORY:
            if (codeset == 5)
                break;
            unexpected(facade, ie);
            break;
        default: unexpected(facade, ie); break;
        }
    }

    // The APD counts when the message's list of operations (each Facility
    // element by its first component) holds it.
    if (hasOperation(getFacilityOperations(message, facade), SMFacade::RoseAdditionalCallProgress) || pi)
    {
        const bool tones = ac->m_farEndRingBack != 0;
        traceText(facade, SMFacade::TraceInfo,
                  pi18 ? (tones ? "LNQTM-RX ALERTING:PI 1,8 16-19 and m_farEndRingBack = true"
                                : "LNQTM-RX ALERTING:m_farEndRingBack = false despite PI#8")
                       : (tones ? "LNQTM-RX ALERTING:No PI 1,8 16-19 but m_farEndRingBack = true"
                                : "LNQTM-RX ALERTING:No PI 1,8 16-19 and m_farEndRingBack = false"));
    }
    else
    {
        ac->m_farEndRingBack = 0;
        traceText(facade, SMFacade::TraceInfo, "LNQTM-RX ALERTING:No PI 1,8 16-19 and m_farEndRingBack = false");
    }
    if (ac->m_farEndRingBack == 0)
    {
        ac->m_existingMsgParameters &= ~static_cast<uint64_t>(UCE_MSGPARAM_PROGRESS_INDICATOR);
        traceText(facade, SMFacade::TraceInfo,
                  "LNQTM-RX ALERTING:m_farEndRingBack = false, Clear the Progress Indicator flag into the UceMsg");
    }
    setParam(*ac, UCE_MSGPARAM_BACKWARD_CALL_INDICATORS);
    ac->m_calledPartyStatus = 1;
    ac->m_alertType = 1;

    sCisDisplayInfo& display = ac->m_displayInfo;
    const bool present = hasParam(*ac, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    if (facade->isReceived_DivLegInfo1() && present && display.m_namePresent != 0 && display.m_numberPresent == 0)
    {
        traceText(facade, SMFacade::TraceInfo,
                  "LNQTM-RX ALERTING:While waiting for DivLegInfo3, we got Name info but no number. This is partial "
                  "display info, so it will be discarded.");
        display.m_namePresent = 0;
        ac->m_existingMsgParameters &= ~static_cast<uint64_t>(UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    }
    if (hasParam(*ac, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) && display.m_numberPresent != 0)
        makeNameUnavailable(&display);
    if (!hasParam(*ac, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) && facade->isChiefSecretaryReceived())
    {
        display.m_numberPresent = 1;
        display.m_namePresent = 1;
        setParam(*ac, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    }
    facade->setChiefSecretaryReceived(false);
    return 0;
}

bool generate_alerting(SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& message)
{
    if (msg != nullptr && msg->m_messageId == UCE_MSGTYPE_ADDRCOMPL)
    {
        const auto* a = reinterpret_cast<const cUceAddrCompl*>(msg);
        return buildAlerting({a->m_existingMsgParameters, a->m_existingMsgParametersExt2, &a->m_progressIndicator,
                              a->m_farEndRingBack != 0, &a->m_displayInfo, a->m_ccAllowed, msg,
                              a->m_existingMsgParametersExt3, &a->m_classMarks, a->m_intercomResponse,
                              (a->m_bitwiseData & UCE_ACM_BITS_AUDIO_ONLY) != 0, a->m_pduLength, &a->m_pduInfo, true},
                             facade, message);
    }
    if (msg != nullptr && msg->m_messageId == UCE_MSGTYPE_PROGRESS)
    {
        const auto* p = reinterpret_cast<const cUceProgress*>(msg);
        if (p->m_eventType != 1)
        {
            traceText(facade, SMFacade::TraceInfo, "Error, UCE message eventType is not UCE_CALL_RINGING in UceProgress");
            return false;
        }
        return buildAlerting({p->m_existingMsgParameters, p->m_existingMsgParametersExt2, &p->m_progressIndicator,
                              p->m_farEndRingBack != 0, &p->m_displayInfo, p->m_ccAllowed, msg,
                              p->m_existingMsgParametersExt3, &p->m_classMarks, p->m_intercomResponse,
                              (p->m_bitwiseData & UCE_PROGRESS_BITS_AUDIO_ONLY) != 0, p->m_pduLength, &p->m_pduInfo,
                              false},
                             facade, message);
    }
    traceText(facade, SMFacade::TraceInfo, "Error, UCE message Id is not AddrCompl or Progress.");
    return false;
}
}  // namespace LNQTM
