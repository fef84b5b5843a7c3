// PROGRESS built from a call-engine PROGRESS or ADDRCOMPL: the adapter's
// sending operations read the fields the message type has and add the
// Cause, the Facility elements (connected name, Lintra-N, path-reservation
// result, impact level, SIP header transport) and one Progress indicator.
#include "LnqtmClassmarks.h"
#include "LnqtmConv.h"
#include "LnqtmLintraN.h"
#include "LnqtmLintraNQ.h"
#include "LnqtmMapping.h"
#include "LnqtmNumbers.h"
#include "LnqtmPnsf.h"
#include "LnqtmTraces.h"

#include "Asn1Ber.h"
#include "Q931Elements.h"
#include "Q932Facility.h"
#include "RoseDispatch.h"
#include "UceAddrCompl.h"
#include "UceMsgParam.h"
#include "UceProgress.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace LNQTM
{
namespace
{
// The engine's cause that travels as cause 21, with its true value as the
// privately coded cause 1 in the Lintra-N operation.
constexpr int32_t kProgressCauseLintraN = 128;

bool wordHas(const uint64_t* words, uint64_t bit) { return words != nullptr && (*words & bit) != 0; }
}  // namespace

Uce4Progress::Uce4Progress(const cUceBaseMsg* msg)
    // The adapter of a message it must not change: only the sending
    // operations, all const, are used on it.
    : Uce4Progress(const_cast<cUceBaseMsg*>(msg))
{
}

void Uce4Progress::add_cause(SMFacade* facade, Q931::ITU_Message& message) const
{
    if (!has(UCE_MSGPARAM_CAUSE_VALUE) || m_cause == nullptr)
        return;
    // An ADDRCOMPL has no location and no diagnostics field.
    const uint8_t location = m_location != nullptr && has(UCE_MSGPARAM_LOCATION)
                                 ? q931_location(static_cast<uint8_t>(*m_location))
                                 : 0;
    const bool lintraN = *m_cause == kProgressCauseLintraN;
    const uint8_t cause = lintraN ? 21 : static_cast<uint8_t>(*m_cause & 0x7F);
    // A stored count beyond the field (31 octets) is not trusted: the
    // cause goes without diagnostics.
    const bool diagnostics = !lintraN && m_diagnosticsLength != nullptr && has(UCE_MSGPARAM_DIAGNOSTICS) &&
                             *m_diagnosticsLength > 0 && *m_diagnosticsLength <= 31;
    message.AddIE(Q931::CauseIE(static_cast<Q931::Locations>(location), cause, diagnostics ? m_diagnostics : nullptr,
                                diagnostics ? static_cast<uint8_t>(*m_diagnosticsLength) : 0));
    sourceTrace(facade, SMFacade::TraceInfo, "progress", __LINE__,
                std::string(lintraN ? "FRN4061" : "INFO") + ":QSIG Progress - Add CauseIE(CV=" +
                    std::to_string(cause) + ")");
}

void Uce4Progress::add_lintraN_cause(SMFacade* facade, std::vector<uint8_t>& list) const
{
    if (!has(UCE_MSGPARAM_CAUSE_VALUE) || m_cause == nullptr || *m_cause != kProgressCauseLintraN)
        return;
    // Coding standard 3, location 0, cause 1.
    list.insert(list.end(), {Q931::IE_CAUSE, 0x02, 0xE0, 0x81});
    facade->setLintraNCauseIEPrivateCodingCauseCode(1);
    sourceTrace(facade, SMFacade::TraceInfo, "progress", __LINE__,
                "FRN4061: Add Lintra-N CauseIE: Loc=0,CodingStd=3,CV=1");
}

void Uce4Progress::add_lintraN_connectedNumber(SMFacade* facade, std::vector<uint8_t>& list) const
{
    if (!has(UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) || m_display == nullptr || m_display->m_numberPresent == 0)
        return;
    const Q931::ITU_IE ie = make_invoking_number(0x0C, m_display->m_numInfo);
    list.insert(list.end(), ie.octets().begin(), ie.octets().end());
    traceText(facade, SMFacade::TraceInfo,
              "LNQTM-TX PROGRESS:Lintra-N Connected Number: " + recordText(m_display->m_numInfo));
}

void Uce4Progress::add_connectedName(SMFacade* facade, Q931::ITU_Message& message) const
{
    if (!has(UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) || m_display == nullptr || m_display->m_namePresent == 0)
        return;
    ASN1::BEREncoded name;
    if (!generate_NameIdentification(*m_display, name, facade) || name.empty())
        return;
    const Q932::RoseInvoke invoke(facade->allocOperation(), QsigOperation(2), name);
    traceText(facade, SMFacade::TraceInfo, "LNQTM-TX PROGRESS: Connected Name: " + recordText(m_display->m_nameInfo));
    const ASN1::BEREncoded nfe = endPinxExtension();
    addFacilityIE(message, Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD, invoke), facade);
}

void Uce4Progress::add_pnsf(SMFacade* facade, std::vector<uint8_t>& list) const
{
    // Facilities with or without B-channel for a busy cause, unless the
    // classmarks say otherwise.
    if (has(UCE_MSGPARAM_CAUSE_VALUE) && m_cause != nullptr && *m_cause == 17 &&
        wordHas(m_words2, UCE_MSGPARAM_EXT2_CLASS_MARK) && m_classmarks != nullptr &&
        (m_classmarks->classmarks & (0x0080 | 0x0200)) == 0)
    {
        const PNSF_IE ie(PNSF_IE::PNSF_FACILITIES_WITH_OR_WITHOUT_B_CHANNEL);
        list.insert(list.end(), ie.octets().begin(), ie.octets().end());
        sourceTrace(facade, SMFacade::TraceInfo, "progress", __LINE__,
                    "Added PNSF with code 1 = 'Facilities with and/or without B-channel possible'");
    }
    if (wordHas(m_words3, UCE_MSGPARAM_EXT3_INTERCOM) && m_intercom != nullptr)
    {
        add_pnsf_response(static_cast<eIntercomResp>(*m_intercom), list);
        sourceTrace(facade, SMFacade::TraceInfo, "progress", __LINE__, "Added PNSF with code 81 = 'Speaker Phone Control'");
    }
}

void Uce4Progress::add_classmarks(SMFacade* facade, std::vector<uint8_t>& list) const
{
    if (wordHas(m_words2, UCE_MSGPARAM_EXT2_CLASS_MARK) && m_classmarks != nullptr)
        LNQTM::add_classmarks(facade, m_classmarks, list);
}

void Uce4Progress::add_pathReservation_rr(SMFacade* facade, Q931::ITU_Message& message) const
{
    if (!wordHas(m_words3, UCE_MSGPARAM_EXT3_PATH_RESERVATION))
        return;
    try
    {
        // Result { invokeId, { operation ccPathReserve (30), NULL } }.
        const Q932::RoseRetResult rr(facade->getPathReservationInvoke(), QsigOperation(30), ASN1::Null());
        facade->clearPathReservationInvoke();
        facade->setPathReservationState(SMFacade::PathResResultSent);
        const ASN1::BEREncoded nfe = endPinxExtension();
        addFacilityIE(message, Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD, rr), facade);
        facade->Trace(SMFacade::TraceInfo, "LNQTM-TX PROGRESS: ccPathReservation.RR - added to PROGRESS message");
    }
    catch (const std::logic_error& e)
    {
        facade->Level1Trace(SMFacade::TraceSevere,
                            (std::string("LNQTM-TX PROGRESS: ccPathReservation.RR-encoding error: ") + e.what()).c_str());
    }
}

void Uce4Progress::add_callDegradationToAudioOnly(SMFacade* facade, Q931::ITU_Message& message) const
{
    const bool degraded = (m_degradation8 != nullptr && (*m_degradation8 & m_degradationBit) != 0) ||
                          (m_degradation32 != nullptr && (*m_degradation32 & m_degradationBit) != 0);
    if (wordHas(m_words2, UCE_MSGPARAM_EXT2_BITWISEDATA) && degraded)
        add_SipHeaderTransport(message, -1, facade, true);
}

void Uce4Progress::add_progress(SMFacade* facade, Q931::ITU_Message& message) const
{
    const bool ringBack = m_farEndRingBack != nullptr && *m_farEndRingBack != 0;
    if (has(UCE_MSGPARAM_PROGRESS_INDICATOR) && m_progress != nullptr)
    {
        if (ringBack)
            message.AddIE(Q931::ProgressIE(static_cast<Q931::Locations>(q931_location(m_progress->m_location) & 0x0F),
                                           m_progress->m_description & 0x7F,
                                           static_cast<Q931::CodingStandards>(m_progress->m_codingStandard & 0x03)));
        else
            message.AddIE(Q931::ProgressIE(Q931::LOC_USER, 2));
        return;
    }
    message.AddIE(Q931::ProgressIE(Q931::LOC_USER, facade->hasMediaData() || ringBack ? 8 : 2));
}

void Uce4Progress::add_notification(SMFacade*, Q931::ITU_Message&) const
{
    // Notification indicators are not sent in a PROGRESS.
}

bool generate_progress(SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& message)
{
    if (msg == nullptr || (msg->m_messageId != UCE_MSGTYPE_PROGRESS && msg->m_messageId != UCE_MSGTYPE_ADDRCOMPL))
        return false;
    Q931::ITU_Message m(Q931_DISCRIMINATOR, facade->getCRV(), Q931::PROGRESS);
    const Uce4Progress uce(msg);
    std::vector<uint8_t> ies;
    std::vector<uint8_t> contents;
    uce.add_cause(facade, m);
    uce.add_lintraN_cause(facade, ies);
    // While the peer loops on the private cause only that cause is sent in
    // the Lintra-N operation.
    if (facade->isLintraNCauseIEPrivateCodingCauseCodeLoop())
        add_lintra_n(&ies, nullptr, facade, m, false);
    else
    {
        uce.add_lintraN_connectedNumber(facade, ies);
        uce.add_connectedName(facade, m);
        uce.add_pnsf(facade, contents);
        sendAnyPendingPNSFResponse(contents, facade);
        uce.add_classmarks(facade, contents);
        add_lintra_n(&ies, &contents, facade, m, false);
    }
    uce.add_pathReservation_rr(facade, m);
    addImpactLevelInv(msg, facade, m);
    uce.add_callDegradationToAudioOnly(facade, m);
    uce.add_progress(facade, m);
    uce.add_notification(facade, m);
    if (m.NumIEs() == 0)
        return false;
    message = m;
    return true;
}
}  // namespace LNQTM
