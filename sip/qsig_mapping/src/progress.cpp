// PROGRESS received: cause, progress indicators and the operations that
// ride on a PROGRESS, into the call-engine PROGRESS (or ADDRCOMPL) through
// an adapter that reaches only the fields the message type has.
#include "LnqtmMapping.h"
#include "LnqtmConv.h"
#include "LnqtmLintraN.h"
#include "LnqtmLintraNQ.h"
#include "LnqtmNumberFields.h"
#include "LnqtmPnsf.h"
#include "LnqtmNumbers.h"
#include "LnqtmTraces.h"

#include "Q931Elements.h"
#include "RoseDispatch.h"
#include "UceAddrCompl.h"
#include "UceFacility.h"
#include "UceMsgParam.h"
#include "UceProgress.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace LNQTM
{
Uce4Progress::Uce4Progress(cUceBaseMsg* msg)
{
    if (msg == nullptr)
        return;
    switch (msg->m_messageId)
    {
    case UCE_MSGTYPE_PROGRESS:
    {
        auto* p = reinterpret_cast<cUceProgress*>(msg);
        m_words = &p->m_existingMsgParameters;
        m_notification = &p->m_notificationIndicator;
        m_progress = &p->m_progressIndicator;
        m_cause = &p->m_causeValue;
        m_location = &p->m_causeLocation;
        m_diagnosticsLength = &p->m_diagnosticsLength;
        m_diagnostics = p->m_diagnostics;
        m_display = &p->m_displayInfo;
        m_farEndRingBack = &p->m_farEndRingBack;
        m_words2 = &p->m_existingMsgParametersExt2;
        m_words3 = &p->m_existingMsgParametersExt3;
        m_impactLevel = &p->m_impactLevel;
        m_classmarks = &p->m_classMarks;
        m_intercom = &p->m_intercomResponse;
        m_degradation8 = &p->m_bitwiseData;
        m_degradationBit = UCE_PROGRESS_BITS_AUDIO_ONLY;
        break;
    }
    case UCE_MSGTYPE_ADDRCOMPL:
    {
        auto* a = reinterpret_cast<cUceAddrCompl*>(msg);
        m_words = &a->m_existingMsgParameters;
        m_notification = &a->m_notificationIndicator;
        m_progress = &a->m_progressIndicator;
        m_cause = &a->m_causeValue;
        m_display = &a->m_displayInfo;
        m_farEndRingBack = &a->m_farEndRingBack;
        m_words2 = &a->m_existingMsgParametersExt2;
        m_words3 = &a->m_existingMsgParametersExt3;
        m_impactLevel = &a->m_impactLevel;
        m_classmarks = &a->m_classMarks;
        m_intercom = &a->m_intercomResponse;
        m_degradation32 = &a->m_bitwiseData;
        m_degradationBit = UCE_ACM_BITS_AUDIO_ONLY;
        break;
    }
    case UCE_MSGTYPE_FACILITY:
    {
        auto* f = reinterpret_cast<cUceFacility*>(msg);
        m_words = &f->m_existingMsgParameters;
        m_words2 = &f->m_existingMsgParametersExt2;
        m_notification = &f->m_notificationIndicator;
        m_classmarks = &f->m_classMarks;
        break;
    }
    default: break;
    }
}

bool Uce4Progress::has(uint64_t bit) const { return m_words != nullptr && (*m_words & bit) != 0; }

void Uce4Progress::set(uint64_t bit)
{
    if (m_words != nullptr)
        *m_words |= bit;
}

void Uce4Progress::save_cause(const Q931::CauseIE& cause, SMFacade* facade)
{
    if (m_cause == nullptr)
        return;
    set(UCE_MSGPARAM_CAUSE_VALUE);
    *m_cause = cause.causeValue();
    const uint8_t location = cause.location();
    if (m_location != nullptr)
    {
        *m_location = location;
        set(UCE_MSGPARAM_LOCATION);
    }
    const std::size_t count = cause.diagnosticsLength();
    if (m_diagnosticsLength != nullptr && count != 0)
    {
        const std::size_t kept = std::min<std::size_t>(count, 31);
        set(UCE_MSGPARAM_DIAGNOSTICS);
        *m_diagnosticsLength = static_cast<int32_t>(kept);
        std::memcpy(m_diagnostics, cause.Diagnostics(), kept);
    }
    traceText(facade, SMFacade::TraceInfo,
              "LNQTM-RX PROGRESS:Received Cause=" + std::to_string(cause.causeValue()) + " (Loc " +
                  std::to_string(location) + ")");
}

uint8_t uce_location(uint8_t location)
{
    switch (location)
    {
    case 1: case 2: case 3: case 4: case 5: case 7: case 10: return location;
    default: return 0;
    }
}

void Uce4Progress::save_progress(const Q931::ITU_IE& ie, SMFacade* facade)
{
    // A message without an indicator field (a FACILITY) takes nothing.
    if (m_progress == nullptr)
        return;
    const Q931::ProgressIE pi(ie);
    const uint8_t coding = pi.codingStandard();
    const uint8_t location = uce_location(pi.location());
    const uint8_t description = pi.description();
    traceText(facade, SMFacade::TraceInfo,
              "Decode PI: CodStd(" + std::to_string(coding) + "), Loc(" + std::to_string(location) + "), ProgDesc(" +
                  std::to_string(description) + ")");
    // The first indicator stays unless a later one says "not end-to-end
    // ISDN" (1) or "in-band information available" (8).
    if (description != 1 && description != 8 && has(UCE_MSGPARAM_PROGRESS_INDICATOR))
        return;
    set(UCE_MSGPARAM_PROGRESS_INDICATOR);
    m_progress->m_codingStandard = coding;
    m_progress->m_location = location;
    m_progress->m_description = description;
    traceText(facade, SMFacade::TraceInfo, "LNQTM-RX PROGRESS: PI " + std::to_string(description));
}

void Uce4Progress::save_name(const ASN1::BEREncoded& name, SMFacade* facade)
{
    if (m_display == nullptr)
        return;
    parse_NameIdentification(name, *m_display, facade);
    const sCisNameInfo& n = m_display->m_nameInfo;
    if (n.m_outOfArea == 0 || n.m_name[0] != '\0')
        set(UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    else
        m_display->m_namePresent = 0;
    traceText(facade, SMFacade::TraceInfo, "LNQTM-RX PROGRESS:Got Connected Name: " + recordText(n));
}

void Uce4Progress::save_name(const sCisNameInfo& name, SMFacade* facade)
{
    if (m_display == nullptr)
        return;
    if (has(UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) && m_display->m_namePresent != 0)
    {
        traceText(facade, SMFacade::TraceInfo, "Got LINTRA Disp Name Info: Ignoring because name is already filled");
        return;
    }
    if (name.m_name[0] == '\0' && name.m_outOfArea != 0)
        m_display->m_namePresent = 0;
    else
    {
        set(UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        m_display->m_namePresent = 1;
        m_display->m_nameInfo = name;
    }
    traceText(facade, SMFacade::TraceInfo, "LNQTM-RX PROGRESS:Saved display name: " + recordText(name));
}

void Uce4Progress::save_number(const sCisNumInfo& number, SMFacade* facade)
{
    if (m_display == nullptr)
        return;
    if (number.m_number.getDn().empty() && number.m_outOfArea != 0)
        m_display->m_numberPresent = 0;
    else
    {
        set(UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        m_display->m_numberPresent = 1;
        m_display->m_numInfo = number;
    }
    traceText(facade, SMFacade::TraceInfo, "LNQTM-RX PROGRESS:Saved displayInfo number: " + recordText(number));
}

// The trace of the classmarks is the library's own line, written without
// the facade.
void Uce4Progress::save_classmarks(const ClassmarkData& classmarks, SMFacade* /*facade*/)
{
    if (m_classmarks == nullptr || m_words2 == nullptr)
        return;
    *m_words2 |= UCE_MSGPARAM_EXT2_CLASS_MARK;
    classmarks.toUceClassmarks(*m_classmarks);
    trace_uce_classmarks("progress classmarks", m_classmarks->classmarks);
}

void Uce4Progress::save_pnsfInfo(const PNSF_IE& pnsf, SMFacade* facade)
{
    if (m_intercom == nullptr || m_words3 == nullptr || !pnsf.hasOctet4(0) ||
        pnsf.octet4(0) != PNSF_IE::PNSF_SPEAKER_PHONE_CONTROL)
        return;
    *m_words3 |= UCE_MSGPARAM_EXT3_INTERCOM;
    if (pnsf.privateFacilityCode() != PNSF_IE::PNSF_EXPLICIT_FACILITY_REJECTION)
        traceText(facade, SMFacade::TraceInfo,
                  "PNSF response is not PNSF REJECT as it should be, set it to INTERCOM_CALL_NACK in the UceMSg");
    *m_intercom = 0;
    traceText(facade, SMFacade::TraceInfo, "UceMsg with PNSF response for Intercom Call");
}

void Uce4Progress::save_lintraN_cause(const Q931::CauseIE& cause, SMFacade* facade)
{
    const uint8_t value = cause.causeValue();
    if (cause.codingStandard() == 3)
        facade->setLintraNCauseIEPrivateCodingCauseCode(value);
    sourceTrace(facade, SMFacade::TraceInfo, "progress", __LINE__,
                "INFO:QSIG Progress with CauseIE(CV=" + std::to_string(value) + ")");
}

void Uce4Progress::save_callImpactLevel(int level)
{
    if (m_impactLevel == nullptr)
        return;
    set(UCE_MSGPARAM_CALL_IMPACT_LEVEL);
    *m_impactLevel = level;
}

void Uce4Progress::save_callDegradationToAudioOnly()
{
    if (m_words2 == nullptr || (m_degradation8 == nullptr && m_degradation32 == nullptr))
        return;
    *m_words2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
    if (m_degradation8 != nullptr)
        *m_degradation8 = static_cast<uint8_t>(*m_degradation8 | m_degradationBit);
    else
        *m_degradation32 |= m_degradationBit;
}

void Uce4Progress::update_DispInfoForCheSe(const sCisDisplayInfo& chief, SMFacade* facade)
{
    if (m_display == nullptr || !has(UCE_MSGPARAM_CAUSE_VALUE) || m_display->m_numberPresent != 0)
        return;
    m_display->m_numInfo = chief.m_numInfo;
    m_display->m_nameInfo = chief.m_nameInfo;
    traceText(facade, SMFacade::TraceInfo,
              "LNQTM-RX PROGRESS:Updated displayInfo:" + recordText(chief.m_numInfo) + recordText(chief.m_nameInfo));
}

void Uce4Progress::save_farendringback(bool on)
{
    if (m_farEndRingBack != nullptr)
        *m_farEndRingBack = on ? 1 : 0;
}

void Uce4Progress::makeNumNameConsistentForProg()
{
    if (m_display != nullptr && has(UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) && m_display->m_numberPresent != 0)
        makeNameUnavailable(m_display);
}

void Uce4Progress::checkCheSeDispInfoPrioritazionForProg(SMFacade* facade)
{
    if (m_display != nullptr && has(UCE_MSGPARAM_CAUSE_VALUE) && m_display->m_numberPresent == 0 &&
        facade->isChiefSecretaryReceived())
    {
        set(UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        m_display->m_numberPresent = 1;
        m_display->m_namePresent = 1;
    }
    facade->setChiefSecretaryReceived(false);
}

namespace
{
// What the PROGRESS handlers get as their context.
struct sProgressContext
{
    Uce4Progress* m_msg;
    SMFacade* m_facade;
};

// APD: a BIT STRING whose third bit says cannotProvideTones.
void handleApd(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg, void* context)
{
    auto* c = static_cast<sProgressContext*>(context);
    if (c == nullptr)
        return;
    if (arg.empty() || arg.isConstructed() || arg.tagNumber() != ASN1::TAG_BIT_STRING)
    {
        c->m_facade->Trace(SMFacade::TraceError, "LNQTM-RX PROGRESS:Invalid APD parameter format");
        return;
    }
    if (arg.Length() <= 1 || (arg.Length() == 2 && arg.contents()[0] > 5))
    {
        c->m_facade->Trace(SMFacade::TraceError, "LNQTM-RX PROGRESS:Received APD with too few bits");
        return;
    }
    const bool cannotProvideTones = (arg.contents()[1] & 0x20) != 0;
    c->m_msg->save_farendringback(!cannotProvideTones);
    c->m_facade->Trace(SMFacade::TraceInfo, cannotProvideTones
                                                ? "LNQTM-RX PROGRESS:APD-cannotProvideTones, Far-end-ring-back cleared"
                                                : "LNQTM-RX PROGRESS:APD-cannotProvideTones, Far-end-ring-back set");
}

// connectedName and busyName: the connected party's display name.
void handleName(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg, void* context)
{
    if (auto* c = static_cast<sProgressContext*>(context))
        c->m_msg->save_name(arg, c->m_facade);
}

// Lintra-N: connected number and name, classmarks, PNSF, private cause.
void handleLintraN(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg, void* context)
{
    auto* c = static_cast<sProgressContext*>(context);
    if (c == nullptr)
        return;
    sLintraNParts parts;
    c->m_facade->Trace(SMFacade::TraceInfo, "RX-PROGRESS: Found Lintra-N IE");
    if (!decodeLintraNParts(arg, c->m_facade, LINTRA_N_CONNECTED_NUMBER | LINTRA_N_CONNECTED_NAME, parts))
    {
        c->m_facade->Trace(SMFacade::TraceError, "RX-PROGRESS: Lintra-N IE decoding failure");
        return;
    }
    if (parts.m_display.m_numberPresent != 0)
        c->m_msg->save_number(parts.m_display.m_numInfo, c->m_facade);
    if (parts.m_display.m_namePresent != 0)
        c->m_msg->save_name(parts.m_display.m_nameInfo, c->m_facade);
    if ((parts.m_found & LINTRA_N_FOUND_CLASSMARKS) != 0)
    {
        c->m_msg->save_classmarks(parts.m_classmarks, c->m_facade);
        c->m_facade->setCcAllowed((parts.m_classmarks.m_b & 0x01) != 0);
    }
    if ((parts.m_found & LINTRA_N_FOUND_PNSF) != 0)
        c->m_msg->save_pnsfInfo(parts.m_pnsf, c->m_facade);
    if ((parts.m_found & LINTRA_N_FOUND_CAUSE) != 0)
        c->m_msg->save_lintraN_cause(parts.m_cause, c->m_facade);
}

// Impact level: the call level for an endpoint configured for it.
void handleImpactLevel(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg, void* context)
{
    auto* c = static_cast<sProgressContext*>(context);
    if (c == nullptr || !c->m_facade->isImpactLevelEndpointAttrSet(false))
        return;
    int level = -2;
    if (!decodeImpactLevelInv(arg, c->m_facade, level))
        return;
    c->m_facade->Trace(SMFacade::TraceInfo, ("RX PROGRESS: ImpactLevel.inv: callLevel=" + std::to_string(level)).c_str());
    c->m_msg->save_callImpactLevel(level);
}

// SIP header transport: only the audio-only warning matters in a PROGRESS.
void handleSipHeaderTransport(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg,
                              void* context)
{
    auto* c = static_cast<sProgressContext*>(context);
    if (c == nullptr)
        return;
    int cause = -1;
    bool warning = false;
    if (decode_SipHeaderTransport(arg, cause, warning, c->m_facade) && warning)
    {
        sourceTrace(c->m_facade, SMFacade::TraceInfo, "progress", __LINE__,
                    "ANF-SHT SIP Header Transport: setting m_callDegradationToAudioOnly");
        c->m_msg->save_callDegradationToAudioOnly();
    }
}

// Chief/secretary: the chief's display stands for a missing one.
void handleChiefSecretary(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg, void* context)
{
    auto* c = static_cast<sProgressContext*>(context);
    if (c == nullptr)
        return;
    sCisDisplayInfo chief;
    sCisDisplayInfo secretary;
    if (!decodeChiefSecretaryInv(arg, c->m_facade, chief, secretary))
        return;
    c->m_msg->update_DispInfoForCheSe(chief, c->m_facade);
    c->m_facade->setChiefSecretaryReceived(true);
    recordChiefSecretaryNumbers(chief, secretary, c->m_facade);
}

void speResult(const Q932::RoseRetResult&, void* context)
{
    if (auto* c = static_cast<sProgressContext*>(context))
        c->m_facade->Trace(SMFacade::TraceInfo, "SIP-Q - Not correct there should not be an RR here. Thus, Ignore");
}

void speError(const Q932::RoseRetError&, void* context)
{
    if (auto* c = static_cast<sProgressContext*>(context))
        c->m_facade->Trace(SMFacade::TraceInfo, "SIP-Q - Not correct there should not be an RE here. Thus, Ignore");
}

void speReject(const Q932::RoseReject& reject, void* context)
{
    if (auto* c = static_cast<sProgressContext*>(context))
        speAnswerInsecure(c->m_facade, reject.id(), "RX-PROGRESS FRN3328 - handle_spe_rej:(Insecure)", true);
}

const RoseResultEntry kProgressResults[] = {
    {SMFacade::RoseSpe, speResult, speError, speReject},
    {SMFacade::RoseNone, nullptr, nullptr, nullptr},
};
}  // namespace

cInvokeTable& progressHandlers()
{
    // Room for the operations of the service mappings (Lintra-N, names,
    // impact level, SIP header transport, chief/secretary), which add their
    // rows when they are loaded.
    static cInvokeTable table = [] {
        cInvokeTable t(16);
        t.addInvokeRow(NQ_Operation(LNQ_OP_LINTRA_N), handleLintraN);
        t.addInvokeRow(QsigOperation(2), handleName);
        t.addInvokeRow(QsigOperation(3), handleName);
        t.addInvokeRow(NQ_Operation(LNQ_OP_APD), handleApd);
        t.addInvokeRow(NQ_Operation(LNQ_OP_IMPACT_LEVEL), handleImpactLevel);
        t.addInvokeRow(NQ_Operation(LNQ_OP_SIP_HEADER_TRANSPORT), handleSipHeaderTransport);
        t.addInvokeRow(NQ_Operation(LNQ_OP_CHIEF_SECRETARY), handleChiefSecretary);
        return t;
    }();
    return table;
}

bool process_progress(const Q931::ITU_Message& message, cUceBaseMsg* msg, SMFacade* facade)
{
    if (message.Type() != Q931::PROGRESS)
    {
        facade->Level1Trace(SMFacade::TraceSevere, "ERROR--Invalid QSIG MEssage to LNQTM::process_progress");
        return false;
    }
    Uce4Progress uce(msg);
    sProgressContext context{&uce, facade};
    sSegmentedAPDUField segments;
    for (int i = 0; i < message.NumIEs(); ++i)
    {
        const Q931::ITU_IE ie = message.IE(i);
        switch (ie.Id())
        {
        case Q931::IE_CAUSE: uce.save_cause(Q931::CauseIE(ie), facade); break;
        case Q931::IE_FACILITY:
            processFacilityIE(Q932::FacilityIE(ie), progressHandlers().rows(), facade, &context, segments,
                              kProgressResults);
            break;
        case Q931::IE_PROGRESS: uce.save_progress(ie, facade); break;
        case Q931::IE_NOTIFICATION:
        {
            // Checked; a notification changes nothing in the message.
            uint32_t description = 0;
            if (!notificationDescription(ie, description))
                throw Q931::ITU_Message::INVALID_DATA;
            break;
        }
        default:
            traceText(facade, SMFacade::TraceError,
                      "RX PROGRESS: Unexpeced IE, Type=" + std::to_string(ie.Id()) +
                          ", Size=" + std::to_string(ie.isSingleOctet() ? 0 : ie.Length()) + ", Ignored");
            break;
        }
    }
    uce.makeNumNameConsistentForProg();
    uce.checkCheSeDispInfoPrioritazionForProg(facade);
    return false;
}
}  // namespace LNQTM
