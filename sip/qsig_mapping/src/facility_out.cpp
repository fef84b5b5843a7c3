// FACILITY built from a call-engine message: the operations, the Lintra-N
// data and the Notification indicator, in a fixed order; a lone
// notification goes as a NOTIFY.
#include "LnqtmFacility.h"

#include "LnqtmCallDiversion.h"
#include "LnqtmCallRerouting.h"
#include "LnqtmCallTransfer.h"
#include "LnqtmClassmarks.h"
#include "LnqtmConv.h"
#include "LnqtmFacilityBuilders.h"
#include "LnqtmGroupIndication.h"
#include "LnqtmLintraN.h"
#include "LnqtmLintraNQ.h"
#include "LnqtmMapping.h"
#include "LnqtmNumbers.h"
#include "LnqtmPathReplacement.h"
#include "LnqtmPickup.h"
#include "LnqtmPnsf.h"
#include "LnqtmSecurePath.h"
#include "LnqtmSetup.h"
#include "LnqtmTraces.h"
#include "Q931Elements.h"

#include "UceAddrCompl.h"
#include "UceFacility.h"
#include "UceInfoRequest.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace LNQTM
{
namespace
{
// Turns one call-engine message into the information elements of a Q.931 message.
// generate_facility dispatches on the message id, a builder for that type appends its operations,
// and commonEnd adds what is common to them. Builders do not add the notification element
// themselves: they leave it in sPending, because only at the end is it known whether it travels
// with operations or alone. The facade holds state across messages, above all whether a remote
// hold or a retrieve has been sent, and the builders both test and update it.
constexpr const char* kTxSource = "facility";
// Marks that no notification is waiting. commonEnd compares with it, so it must differ from the
// indicators that are really sent.
constexpr uint32_t kNoNotification = 255;
constexpr uint8_t kRedirectingNumberIE = 0x74;
constexpr uint8_t kRedirectingNameElement = 0x63;
constexpr uint16_t kDivLeg3Max = 500;

// What the message asks for at the common end.
struct sPending
{
    // Holds one indicator. A builder that sets it a second time replaces the first.
    uint32_t m_notification = kNoNotification;
    // Asks for a Lintra-N facility notification. It is honoured only if the message already has
    // another element, so it does not cause a message by itself.
    bool m_facilityNotification = false;
};

void txInfo(SMFacade* facade, const std::string& text) { facade->Trace(SMFacade::TraceInfo, text.c_str()); }
void txError(SMFacade* facade, const std::string& text) { facade->Trace(SMFacade::TraceError, text.c_str()); }

void txAppendIE(std::vector<uint8_t>& list, const Q931::ITU_IE& ie)
{
    // The element is already coded, with identifier and length, so its octets are copied as they
    // are.
    list.insert(list.end(), ie.octets().begin(), ie.octets().end());
}

bool txFarEndTones(SMFacade* facade, uint64_t word0, const sProgressIndicator& pi, uint8_t farEndRingBack)
{
    // Without media data there are no tones to announce. With it, either sign is enough: a
    // progress description of 8, which counts only if its parameter bit is set, or a nonzero
    // farEndRingBack.
    return facade->hasMediaData() &&
           (((word0 & UCE_MSGPARAM_PROGRESS_INDICATOR) != 0 && pi.m_description == 8) || farEndRingBack != 0);
}

// divertingLegInformation3 kept by the engine as data item 21.
void divLeg3FromPdu(uint32_t pduLength, const cUcePduInfo& pdu, SMFacade* facade, Q931::ITU_Message& message)
{
    // The length is tested first, so a PDU area that holds nothing is not searched.
    if (pduLength == 0 || !pdu.hasDataType(cUcePduInfo::PDU_DIVERTING_LEG_INFO_3))
        return;
    txInfo(facade, "LNQTM-TX FACILITY: Facility-DivLegInfo3");
    sNqDivertingLegInformation3 record;
    initDivertingLegInformation3(record);
    // The read is limited to the smaller of the record's size and 500 octets, so it cannot run
    // past the record. The record is initialized beforehand, which gives defined values to what a
    // shorter item leaves out.
    uint16_t length = static_cast<uint16_t>(std::min<std::size_t>(sizeof record, kDivLeg3Max));
    // Zero means success. An item that cannot be read is left out, and the rest of the message is
    // still built.
    if (pdu.readData(&record, length, cUcePduInfo::PDU_DIVERTING_LEG_INFO_3) == 0)
        add_divertingLegInfo3(facade, record, message);
}

void addrCompl(SMFacade* facade, const cUceAddrCompl& a, Q931::ITU_Message& message)
{
    // The third leg operation answers a diversion, so one must have been generated or received
    // before. The last condition keeps it from being sent twice in a call.
    if ((facade->isGenerated_Divleg1() || facade->isReceived_Divleg2()) && !facade->isGenerated_Divleg3())
    {
        txInfo(facade, "LNQTM-TX FACILITY: DivLegInfo3(CF Svc)");
        sNqDivertingLegInformation3 record;
        // The connected party's display goes in if the message has one. Otherwise the operation is
        // still sent, with an initialized record, because it also tells that the diversion is
        // complete.
        if (hasParam(a, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER))
            initDivertingLegInformation3(record, a.m_displayInfo);
        else
            initDivertingLegInformation3(record);
        add_divertingLegInfo3(facade, record, message);
    }
    if (txFarEndTones(facade, a.m_existingMsgParameters, a.m_progressIndicator, a.m_farEndRingBack))
    {
        txInfo(facade, "LNQTM-TX FACILITY: UceAddrComp: Add Additional-Call-Progress with farEndTonesAvailable ");
        add_apd(facade, message);
    }
}

// The redirecting name of the Lintra-N facility: 0x63, length, 0x80 or
// 0xA0 (restricted), the text in the display set.
void appendRedirectingName(const sCisNameInfo& name, SMFacade* facade, std::vector<uint8_t>& list)
{
    const std::string text = toDisplayCharSet(std::string(name.m_name, ::strnlen(name.m_name, sizeof name.m_name)).c_str(),
                                              facade);
    // The text is cut to 61 characters and the length octet counts the octet in front of it too,
    // so it is at most 62. If the conversion leaves Smith unchanged and it is not private, the
    // result is 63 06 80 53 6D 69 74 68.
    const std::size_t length = std::min<std::size_t>(text.size(), 61);
    list.push_back(kRedirectingNameElement);
    list.push_back(static_cast<uint8_t>(length + 1));
    list.push_back(name.m_priv != 0 ? 0xA0 : 0x80);
    list.insert(list.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

void txProgress(SMFacade* facade, const cUceProgress& p, Q931::ITU_Message& message)
{
    // The redirection number and the redirection notification are both needed. With one of them
    // alone, the diversion part is skipped, but the third leg and the tones below are still
    // considered.
    if (hasParam(p, UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER) && hasParam(p, UCE_MSGPARAM_EXT1_REDIRECTION_NOTIFICATION))
    {
        txInfo(facade, "LNQTM-TX FACILITY: Progress-DivLegInfo1 from uceProgress");
        sNqDivertingLegInformation1 record;
        initDivertingLegInformation1(record);
        convertUCENumber(p.m_redirectingParty.m_numInfo, record.nominatedNr);
        record.diversionReason = mapUceRedirectReasonToNQ(p.m_redirectingReason);
        record.subscriptionOption = mapUceSubscriptionOptionsToNQ(p.m_notificationSubscriptionOption);
        const sCisDisplayInfo& d = p.m_displayInfo;
        // The name is used only if the display is announced, the name is present, it is not out of
        // area and it has text. Otherwise availability 1 says that there is no name, as the
        // receiving handler expects.
        if (hasParam(p, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) && d.m_namePresent != 0 && d.m_nameInfo.m_outOfArea == 0 &&
            d.m_nameInfo.m_name[0] != '\0')
        {
            convertUCEName(d.m_nameInfo, record.m_redirectionName);
            record.m_redirectionName.m_type = 3;
        }
        else
            record.m_redirectionName.m_availability = 1;
        add_divertingLegInfo1(facade, record, message);
        // The history follows the first leg as an operation of its own and is taken from the same
        // record.
        add_NQDiversionReasonHistory(facade, record.m_divRsnHist, message);
        std::vector<uint8_t> ies;
        std::vector<uint8_t> contents;
        // The number and the facility contents are collected in two lists, because the number is
        // an information element of its own inside the Lintra-N and not a part of its facility
        // element.
        if (d.m_numberPresent != 0)
            txAppendIE(ies, make_invoking_number(kRedirectingNumberIE, d.m_numInfo));
        // The contents are built in the order PNSF response, classmarks, redirecting name. A
        // response still owed to the other side uses the first Lintra-N that goes out.
        sendAnyPendingPNSFResponse(contents, facade);
        // A null pointer tells add_classmarks that the message brought none of its own. The call
        // is made in both cases.
        add_classmarks(facade, hasParam(p, UCE_MSGPARAM_EXT2_CLASS_MARK) ? &p.m_classMarks : nullptr, contents);
        if (d.m_namePresent != 0)
            appendRedirectingName(d.m_nameInfo, facade, contents);
        add_lintra_n(&ies, &contents, facade, message, false);
    }
    // Independent of the first leg, so a Progress that carries only the kept third leg still gives
    // a facility.
    divLeg3FromPdu(p.m_pduLength, p.m_pduInfo, facade, message);
    if (txFarEndTones(facade, p.m_existingMsgParameters, p.m_progressIndicator, p.m_farEndRingBack))
    {
        txInfo(facade, "LNQTM-TX FACILITY: UceProgress:Add Additional-Call-Progress with farEndTonesAvailable ");
        add_apd(facade, message);
    }
}

void facilityNotification(SMFacade* facade, const cUceFacility& f, Q931::ITU_Message& message, sPending& pending)
{
    txInfo(facade, "LNQTM-TX FACILITY: UCE_MSGPARAM_NOTIFICATION_INDICATOR= true");
    const int32_t value = f.m_notificationIndicator;
    // With call completion active, the indicator names a call-completion operation and not a hold
    // state. This branch returns in each case, so the same number is not read as a notification
    // too.
    if (facade->checkData(FACADE_DATA_CALL_COMPLETION))
    {
        struct sRow
        {
            int32_t m_value;
            int m_operation;
            const char* m_label;
        };
        // The values match those the receiving side stores for these operations. Value 1, for
        // example, finds the second row and sends a Resume. A Cancel has no row, so its value ends
        // in the error trace.
        static constexpr sRow kRows[] = {{0, QSIG_OP_CC_SUSPEND, "SUSPEND"},
                                         {1, QSIG_OP_CC_RESUME, "RESUME"},
                                         {2, QSIG_OP_CC_EXEC_POSSIBLE, "ExecPossible"}};
        for (const sRow& r : kRows)
            if (r.m_value == value)
            {
                txInfo(facade, "TX FACILITY:UceFacility notification " + std::to_string(value));
                add_cc_oper(facade, message, QsigOperation(r.m_operation), r.m_label);
                return;
            }
        txError(facade, "TX FACILITY:UceFacility notification " + std::to_string(value) + " unexpected, ignored");
        return;
    }
    if (value == static_cast<int32_t>(NOTIFICATION_REMOTE_HOLD))
    {
        // A hold is announced once. The flag stays set until a retrieve is sent, and repeated hold
        // messages are swallowed in between.
        if (facade->getsentRemoteHold())
            txInfo(facade, "FRN4149: RemoteHold is already sent, ignore UceFacility(RemoteHold)");
        else
        {
            txInfo(facade, "FRN4149: UceFacility-RemoteHold");
            pending.m_notification = NOTIFICATION_REMOTE_HOLD;
            facade->setsentRemoteHold(true);
        }
    }
    else if (value == static_cast<int32_t>(NOTIFICATION_REMOTE_RETRIEVAL))
        txInfo(facade, "LNQTM-TX FACILITY: UCE_MSGPARAM_NOTIFICATION_INDICATOR= true");
    else
        txInfo(facade, "FRN4149: ignore UceFacility for unknown Notification Indicator");
}

void facility(SMFacade* facade, const cUceFacility& f, Q931::ITU_Message& message, sPending& pending)
{
    const bool flashHook = f.m_facilityCallInfoType == FACILITY_TYPE_FLASH_HOOK;
    if (flashHook)
    {
        // Changed before an element is built, so what is generated from here on sees reverse
        // charging as not allowed.
        facade->setReverseChargeAllowed(false);
        txInfo(facade, "Uce_Facility type is UCE_FACILITY_TYPE_FLASHHOOK: setting reverse charge to Not Allowed");
    }
    // The call identity goes out only as a complete pair of global and thread id.
    if (hasParam(f, UCE_MSGPARAM_EXT2_GID_DATA) && hasParam(f, UCE_MSGPARAM_EXT2_TID_DATA))
        add_iocApdu(&f.m_gidData, &f.m_tidData, message, facade);
    else
        txInfo(facade, "LNQTM-TX FACILITY: No GID and TID found");
    sourceTrace(facade, SMFacade::TraceInfo, kTxSource, __LINE__,
                "TX the value of uce_facility.m_UceFacilityData.m_existingMsgParameters=" +
                    std::to_string(f.m_existingMsgParameters & UCE_MSGPARAM_NOTIFICATION_INDICATOR));
    // Runs before the interworking part below, which tests the same sent-hold flag. If this call
    // has already taken the hold, the later branch does not take it again and the waiting
    // notification stays.
    if (hasParam(f, UCE_MSGPARAM_NOTIFICATION_INDICATOR))
        facilityNotification(facade, f, message, pending);
    sourceTrace(facade, SMFacade::TraceInfo, kTxSource, __LINE__,
                "TX the value of facility.m_facilityCallInfoType=" + std::to_string(f.m_facilityCallInfoType));
    if (f.m_facilityCallInfoType == FACILITY_TYPE_NOTIFICATION && facade->isInterworking())
    {
        // Hold and retrieve alternate through two flags. Sending one sets its own flag and clears
        // the other, so hold, hold, retrieve gives two notifications, and a new hold can follow.
        if (f.m_notificationIndicator == static_cast<int32_t>(NOTIFICATION_REMOTE_HOLD) && !facade->getsentRemoteHold())
        {
            txInfo(facade, "UceFacility with RemoteHold indication");
            pending.m_notification = NOTIFICATION_REMOTE_HOLD;
            facade->setRemoteRetrieveSent(false);
            facade->setsentRemoteHold(true);
        }
        else if (f.m_notificationIndicator == static_cast<int32_t>(NOTIFICATION_REMOTE_RETRIEVAL) &&
                 !facade->isRemoteRetrieveSent())
        {
            txInfo(facade, "FRN4149: UceFacility-RemoteRetrieve");
            pending.m_notification = NOTIFICATION_REMOTE_RETRIEVAL;
            facade->setRemoteRetrieveSent(true);
            facade->setsentRemoteHold(false);
        }
    }
    // A third leg kept by the engine is sent whatever the facility's own type is.
    divLeg3FromPdu(f.m_pduLength, f.m_pduInfo, facade, message);
    std::vector<uint8_t> contents;
    sendAnyPendingPNSFResponse(contents, facade);
    // Only a flash hook brings classmarks into this Lintra-N. For the other types it contains at
    // most the pending PNSF response.
    if (flashHook)
        add_classmarks(facade, hasParam(f, UCE_MSGPARAM_EXT2_CLASS_MARK) ? &f.m_classMarks : nullptr, contents);
    add_lintra_n(nullptr, &contents, facade, message, false);
}

// A display into connected-party data, or the facility notification when
// it has neither number nor name.
void txDisplay(SMFacade* facade, const sCisDisplayInfo& d, const sClassmarks* marks, bool holdRetrieve,
             Q931::ITU_Message& message, sPending& pending)
{
    if (d.m_numberPresent == 0 && d.m_namePresent == 0)
    {
        // An empty display has nothing to send as connected party, so a facility notification is
        // asked for instead. While a remote hold stands, even that is left out.
        pending.m_facilityNotification = !facade->getsentRemoteHold();
        return;
    }
    bool notification = false;
    // The notification form needs three things: no retrieve in progress, no hold announced, and
    // the facade's consent. Otherwise the connected data goes without it.
    if (!holdRetrieve && !facade->getsentRemoteHold() && facade->isCouldSend_LN_NI())
    {
        txInfo(facade, "TX FACILITY: MediaInfo-NI::FacilityNotification & PNSF::ExplicitFacilityRejection");
        notification = true;
    }
    add_conn_data(d, marks, facade, message, notification, holdRetrieve);
}

// Always gives a defined display. Without the parameter bit, the members in the message may be
// stale, so an initialized record takes their place and leads txDisplay to its empty case.
sCisDisplayInfo displayOf(bool present, const sCisDisplayInfo& d, SMFacade* facade)
{
    if (present)
    {
        txInfo(facade, "TX FACILITY: Using m_displayInfo: " + recordText(d));
        return d;
    }
    sCisDisplayInfo empty;
    initCisDisplayInfo(empty);
    return empty;
}

void mediaInfo(SMFacade* facade, const cUceMediaInfo& m, Q931::ITU_Message& message, sPending& pending)
{
    const sClassmarks* marks = nullptr;
    if (hasParam(m, UCE_MSGPARAM_EXT2_CLASS_MARK))
    {
        txInfo(facade, "Valid ClassMarks in UceMediaInfo Msg");
        marks = &m.m_classMarks;
    }
    if (m.m_holdIndication == 1)
    {
        // A hold is announced only if the call is really held and it has not been announced
        // before. A hold message sends no display in either case.
        if (!facade->getsentRemoteHold() && facade->getCallHoldState())
        {
            txInfo(facade, "TX FACILITY: MediaInfo-RemoteHold");
            pending.m_notification = NOTIFICATION_REMOTE_HOLD;
            facade->setsentRemoteHold(true);
            facade->setRemoteRetrieveSent(false);
        }
    }
    else
    {
        // Read once before txDisplay, because the flag is cleared further down and both steps must
        // see the same state.
        const bool held = facade->getsentRemoteHold();
        txDisplay(facade, displayOf(hasParam(m, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER), m.m_displayInfo, facade), marks,
                held, message, pending);
        // Comes after txDisplay, which reads the flag itself. With a hold standing and no display,
        // txDisplay asks for no facility notification and only the retrieve waits, so commonEnd
        // can send it as a lone NOTIFY. Clearing the flag first would request both.
        if (held)
        {
            txInfo(facade, "TX FACILITY: MediaInfo-RemoteRetrieve");
            pending.m_notification = NOTIFICATION_REMOTE_RETRIEVAL;
            facade->setsentRemoteHold(false);
            facade->setRemoteRetrieveSent(true);
        }
    }
    // Tested for hold and retrieve alike, since the fall to audio does not depend on them. The bit
    // and the flag are the ones handle_SipHeaderTransport sets.
    if (hasParam(m, UCE_MSGPARAM_EXT2_BITWISEDATA) && (m.m_mediaFlags & UCE_MEDIA_FLAG_AUDIO_ONLY) != 0)
        add_SipHeaderTransport(message, -1, facade, true);
}

void infoRequest(SMFacade* facade, const cUceInfoRequest& r, Q931::ITU_Message& message)
{
    if (r.m_InfoType == REQ_NWCPU)
    {
        // Without group indication on this facade or without pick data, the request gives no
        // operation and no error trace.
        if (!facade->checkData(FACADE_DATA_GROUP_INDICATION) || r.m_data.m_nwCpu.m_spickSet == 0)
            return;
        sQsigPick pick = pickOf(r);
        // The type is taken from the request itself after pickOf has filled the record, so the
        // test below follows what the engine asked for.
        pick.m_pickType = static_cast<uint32_t>(r.m_data.m_nwCpu.m_pickData.m_pickType);
        if (pick.m_pickType == sQsigPick::GROUP_INDICATION_ON)
        {
            txInfo(facade, "TX FACILITY: Adding GrpIndOn.Inv IE");
            generate_GrpIndOn_Inv(facade, pick, message);
        }
        else if (pick.m_pickType == sQsigPick::GROUP_INDICATION_OFF)
        {
            txInfo(facade, "TX FACILITY: Adding GrpIndOff.Inv IE");
            generate_GrpIndOff_Inv(facade, pick, message);
        }
        else
            txError(facade, "TX FACILITY: There is no request for adding GrpInd-On-Off.Inv IE");
        return;
    }
    if (r.m_InfoType != RE_CCS_SIPQ || !facade->checkData(FACADE_DATA_CALL_COMPLETION))
        return;
    const int32_t kind = r.m_data.m_ccsSipq.m_operType;
    int operation = 0;
    const char* label = nullptr;
    // Several request kinds share an operation: 0 and 4 are a Resume, 1 to 3 a Cancel. Kinds 4, 5
    // and 6 are the numbers the receiving side stores for Resume, Suspend and ExecPossible.
    switch (kind)
    {
    case 0:
    case 4: operation = QSIG_OP_CC_RESUME, label = "RESUME"; break;
    case 5: operation = QSIG_OP_CC_SUSPEND, label = "SUSPEND"; break;
    case 6: operation = QSIG_OP_CC_EXEC_POSSIBLE, label = "EXECPOSS"; break;
    case 1:
    case 2:
    case 3: operation = QSIG_OP_CC_CANCEL, label = "CANCEL"; break;
    default:
        txError(facade, "TX FACILITY:UceInfoReqeust reqType  " + std::to_string(kind) + " unexpected, ignored");
        return;
    }
    txInfo(facade, "TX FACILITY:UceInfoRequest (AcarSIPQ) request " + std::to_string(kind));
    add_cc_oper(facade, message, QsigOperation(operation), label);
}

void grpIndOffResponse(SMFacade* facade, const cUceInfoResponse& r, Q931::ITU_Message& message)
{
    const int32_t code = r.m_data.m_nwCpu.m_groupIndErrorCode;
    txInfo(facade, "TX FACILITY: Adding GrpIndOff.Rr-Re IE");
    txInfo(facade, "generate_GrpIndOff_Res(): GrpIndCode = " + std::to_string(code));
    // The answer must carry the invoke id of the request it belongs to. An id of 0 means that none
    // is waiting, and one no longer registered is refused too, so no answer goes out without its
    // invoke.
    const uint16_t id = facade->getGrpIndOffHasReceivedFirst();
    if (id == 0 || !facade->hasGrpIndOffReceived(id))
    {
        txError(facade, "LNQTM: GrpIndOff has not received.");
        return;
    }
    const ASN1::BEREncoded nfe = endPinxExtension();
    // Code 0 is success and gives a return result. Any other code gives a return error under the
    // same invoke id.
    if (code == 0)
        addFacilityIE(message,
                      Q932::FacilityIE(&nfe, Q932::IAPDU_REJECT,
                                       Q932::RoseRetResult(id, NQ_Operation(LNQ_OP_GROUP_INDICATION_OFF),
                                                           ASN1::Integer(0))),
                      facade);
    else
    {
        // The general error is set beforehand and stays for UCE_GROUP_IND_OTHER_ERROR, for which
        // the table is not even asked. A code the table does not know is traced, and an error is
        // still sent so that the invoke gets its answer.
        uint32_t number = GENERAL_ERROR;
        if (code != UCE_GROUP_IND_OTHER_ERROR && !uceGrpIndErrCode_to_nwCpuGrpIndErrCode(static_cast<eGroupIndErrorCode>(code), number))
            txError(facade, "generate_GrpIndOff_Res(): code " + std::to_string(code) + " outside the table, general error");
        addFacilityIE(message, Q932::FacilityIE(&nfe, Q932::IAPDU_REJECT, Q932::RoseRetError(id, errorValueOf(number))),
                      facade);
    }
    // Released only after the answer has been added, which lets the next response find the next
    // waiting request.
    facade->clearGrpIndOffHasReceived(id);
    txInfo(facade, code == 0 ? "FRN2853: Q931::Facility[GrpIndOff.RR] generated..."
                           : "FRN2853: Q931::Facility[GrpIndOff.RE] generated...");
}

void infoResponse(SMFacade* facade, const cUceInfoResponse& r, Q931::ITU_Message& message)
{
    txInfo(facade, "TX FACILITY: UCE_MSGTYPE_INFO_RESPONSE Req Msg");
    if (!facade->checkData(FACADE_DATA_GROUP_INDICATION) || r.m_data.m_nwCpu.m_spickSet == 0)
        return;
    txInfo(facade, "TX FACILITY: with SPICK_SET request");
    // Pick type 3 answers a switch-off and 2 a switch-on. Another value is traced as an error and
    // adds no operation.
    if (r.m_data.m_nwCpu.m_pickData.m_pickType == 3)
        grpIndOffResponse(facade, r, message);
    else if (r.m_data.m_nwCpu.m_pickData.m_pickType == 2)
    {
        txInfo(facade, "TX FACILITY: Adding GrpIndOn.Rr-Re IE");
        generate_GrpIndOn_Res(facade, r, message);
    }
    else
        txError(facade, "TX FACILITY: There is no request for adding GrpInd-On-Off.Rr-Re IE");
}

void prError(SMFacade* facade, const sUceMWCInfo& body, Q931::ITU_Message& message)
{
    const sMwciPathReplacement pr = getPathReplacement(body);
    // Coding errors are thrown as logic_error and end here with a severe trace. The elements added
    // before stay in the message, and commonEnd still runs.
    try
    {
        const ASN1::BEREncoded nfe = endPinxExtension();
        const uint32_t value = uce_to_qsig_pr_error(pr.m_errorOrType);
        addFacilityIE(message,
                      Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD,
                                       Q932::RoseRetError(facade->getPrInvokeId(), ASN1::Integer(value))),
                      facade);
        // The id is needed for the error component above and is cleared only once that has been
        // added. If coding throws, it remains.
        facade->clearPrInvokeId();
        txInfo(facade, "TX FACILITY: prPropose.RE-error '" + std::to_string(value) + "'");
    }
    catch (const std::logic_error& x)
    {
        facade->Trace(SMFacade::TraceSevere, (std::string("TX FACILITY: prPropose.RE-encoding error: ") + x.what()).c_str());
    }
}

void prInvite(SMFacade* facade, Q931::ITU_Message& message)
{
    try
    {
        const ASN1::BEREncoded nfe = endPinxExtension();
        // Opens an operation of its own, so a new invoke id is allocated instead of reusing a
        // stored one. The argument is an ASN.1 NULL with no content.
        addFacilityIE(message,
                      Q932::FacilityIE(&nfe, Q932::IAPDU_REJECT,
                                       Q932::RoseInvoke(facade->allocOperation(),
                                                        QsigOperation(QSIG_OP_PATH_REPLACE_INVITE),
                                                        ASN1::BEREncoded::make(ASN1::TAG_NULL, std::vector<uint8_t>{}))),
                      facade);
        txInfo(facade, "TX FACILITY: prInvite.Inv");
    }
    catch (const std::logic_error& x)
    {
        facade->Trace(SMFacade::TraceSevere, (std::string("TX FACILITY: prInvite.Inv-encoding error: ") + x.what()).c_str());
    }
}

// The counterpart of the copying in the receive handlers. The caller names the record that belongs
// to the multi-way type, since the bytes themselves do not tell which one they are.
template <class tRecord> tRecord txAreaOf(const sUceMWCInfo& body)
{
    static_assert(sizeof(tRecord) <= sizeof body.m_mwciSpeData.m_raw);
    tRecord record;
    std::memcpy(&record, body.m_mwciSpeData.m_raw, sizeof record);
    return record;
}

void intrusion(SMFacade* facade, const sUceMWCInfo& body, Q931::ITU_Message& message)
{
    const eMultiWayCallInfoType type = static_cast<eMultiWayCallInfoType>(body.m_multiWayCallInfoType);
    const sMWCIIntrusionData& data = body.m_mwciSpeData.m_intrusion;
    std::vector<uint8_t> contents;
    if (type == UCE_MWCI_INTRUSION_INVOKE || type == UCE_MWCI_INTRUSION_END)
    {
        // An invoke or end that was not received as a notification is not passed on. The receiving
        // side sets m_valid from just that property.
        if (data.m_valid == 0)
            return;
        add_pnsf_intrusion_invoke(type, &data, contents, facade);
        // The last argument sends an invoke or end as a notification, in line with the m_valid
        // test above. The responses further down go with false.
        add_lintra_n(nullptr, &contents, facade, message, true);
        sourceTrace(facade, SMFacade::TraceInfo, kTxSource, __LINE__, "TX Notfication Lintra-N with PNSF");
        return;
    }
    // Kinds 1 and 2 share one response builder and 3, forced release, has another. An unknown kind
    // returns before add_lintra_n, so no empty Lintra-N is sent.
    if (data.m_intrusionKind == 1 || data.m_intrusionKind == 2)
        add_pnsf_intrusion_response(type, &data, contents, facade);
    else if (data.m_intrusionKind == 3)
        add_pnsf_fr_response(&data, contents, facade);
    else
        return;
    add_lintra_n(nullptr, &contents, facade, message, false);
}

void multiWay(SMFacade* facade, const cUceMultiWayCallInfo& m, Q931::ITU_Message& message, sPending& pending)
{
    const sUceMWCInfo& body = m.m_info;
    // Comes before the switch and does not depend on the type, so the call identity goes out even
    // with a type that adds no operation.
    if (hasParam(body, UCE_MSGPARAM_EXT2_GID_DATA) && hasParam(body, UCE_MSGPARAM_EXT2_TID_DATA))
        add_iocApdu(&body.m_gidData, &body.m_tidData, message, facade);
    else
        txInfo(facade, "TX FACILITY: MWCInfo: No ioc data available.");
    const bool withDisplay = hasParam(body, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    switch (body.m_multiWayCallInfoType)
    {
    case UCE_MWCI_MEDIA_INFO_REQ:
        // Works like a media information without classmarks and without a retrieve. If the display
        // is empty, only the facility notification can result.
        txDisplay(facade, displayOf(withDisplay, body.m_displayInfo, facade), nullptr, false, message, pending);
        txInfo(facade, "No Notification sent");
        break;
    case UCE_MWCI_CT_COMPLETE_PRIMARY:
    case UCE_MWCI_CT_COMPLETE_SECONDARY: add_ctComplete(facade, &body, message); break;
    case UCE_MWCI_CT_ACTIVE_PRIMARY: add_ctActive(facade, &body, message); break;
    case UCE_MWCI_PATH_REPLACEMENT_PROPOSE: add_prPropose_inv(facade, body, message); break;
    case UCE_MWCI_PATH_REPLACEMENT_ERROR:
    {
        // The path replacement data counts only with its result bit. Without it, the kind read
        // below could be left over from another use of the body.
        if (!hasParam(body, UCE_MSGPARAM_EXT2_PR_RESULT))
        {
            txError(facade, "TX FACILITY-generate_facility: MWCI PR ERROR received but UCE_MSGPARAM_EXT2_PR_RESULT not set");
            break;
        }
        const int32_t kind = getPathReplacement(body).m_resultKind;
        if (kind == sMwciPathReplacement::RESULT_ERROR)
            prError(facade, body, message);
        else if (kind == sMwciPathReplacement::RESULT_REJECT)
            add_prPropose_rej(facade, body, message);
        else
            txError(facade, "TX FACILITY-generate_facility: invalid PR result type");
        break;
    }
    // In these four cases the type alone decides how the raw area is read. A new type needs the
    // same record here and where the area is filled.
    case UCE_MWCI_SIPQ_CALLREROUTE_INV: add_CallRerouting(facade, txAreaOf<sNqCallReroute>(body), message); break;
    case UCE_MWCI_SIPQ_CALLREROUTE_RE: add_callRerouting_re(facade, txAreaOf<sNqCallRerouteRe>(body), message); break;
    case UCE_MWCI_SIPQ_CALLREROUTE_RR: add_callRerouting_rr(facade, txAreaOf<sNqCallRerouteRr>(body), message); break;
    case UCE_MWCI_SIPQ_DIVLEGFAILED: add_cfnrDivertedLegFailed(facade, txAreaOf<sNqDivLegFailed>(body), message); break;
    case UCE_MWCI_DISPLAY_UPDATE:
        if (!withDisplay)
            break;
        // The mark separates the two meanings of a display update. A calling name goes out as its
        // own operation and also renews the cached display; an unmarked one goes as
        // connected-party data and leaves the cache to others.
        if (callingNameMark(body))
        {
            add_cnipApdu(body.m_displayInfo, message, facade, "LNQTM-FACILITY");
            facade->updateCachedDisplay(&body.m_displayInfo);
        }
        else
            add_conn_data(body.m_displayInfo, nullptr, facade, message, false, false);
        break;
    case UCE_MWCI_INTRUSION_INVOKE:
    case UCE_MWCI_INTRUSION_END:
    case UCE_MWCI_INTRUSION_INVOKE_RESP:
    case UCE_MWCI_INTRUSION_END_RESP: intrusion(facade, body, message); break;
    case UCE_MWCI_PATH_REPLACEMENT_INVITE: prInvite(facade, message); break;
    // Not an error: the call identity may already be in the message, and the common end can still
    // add to it.
    default: break;
    }
}

// Secure path, impact level, the facility notification, the pending
// notification; a lone notification turns the message into a NOTIFY.
bool commonEnd(SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& message, const sPending& pending)
{
    // At most one of the two secure-path operations goes into a message, and the invoke has
    // precedence. Each flag is cleared once its operation is added, so the next message does not
    // repeat it. A blocked invoke keeps its flag and lets a waiting result go.
    if (facade->isGenerated_SpeInv() && !facade->isSpeBlocked())
    {
        add_speApdu(facade->getXBrandelCallType(), message, facade);
        facade->clearGenerated_SpeInv();
    }
    else if (facade->isGenerated_SpeRr())
    {
        add_spe_rr(facade->getXBrandelCallType() == SECURITY_SECURE, message, facade);
        facade->clearGenerated_SpeRr();
    }
    // Has to come before the elements are counted, because an impact level by itself is enough to
    // make this a FACILITY.
    addImpactLevelInv(msg, facade, message);
    if (message.NumIEs() > 0)
    {
        if (pending.m_facilityNotification)
            add_lintra_n_noi(facade, message);
        // With operations in the message, the notification travels along as one more element and
        // the type stays FACILITY.
        if (pending.m_notification != kNoNotification)
            message.AddIE(Q932::NotificationIE(pending.m_notification));
        return true;
    }
    // No element and no notification means that there is nothing to send, and false tells the
    // caller so. A wish for a facility notification alone ends here too.
    if (pending.m_notification == kNoNotification)
        return false;
    const std::vector<uint8_t>& octets = message.octets();
    if (octets.empty())
        throw Q931::ITU_Message::INSUFFICIENT_DATA;
    // The NOTIFY takes over the first octet, which is the protocol discriminator, and the call
    // reference, so it belongs to the same call. An empty message has no such octet, hence the
    // exception before it.
    Q931::ITU_Message notify(octets[0], message.CRV(), Q931::NOTIFY);
    notify.AddIE(Q932::NotificationIE(pending.m_notification));
    message = notify;
    return true;
}
}  // namespace

bool generate_facility(SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& message)
{
    if (facade == nullptr || msg == nullptr)
        return false;
    // The coder's trial hands a message of no type yet: it is a FACILITY.
    if (message.Type() == NO_MESSAGE_TYPE && !message.octets().empty())
        message = Q931::ITU_Message(message.octets()[0], message.CRV(), Q931::FACILITY);
    sPending pending;
    // The message id is the only evidence for the casts below, so a message must carry the id of
    // its real type. Only the facility, media information and multi-way builders receive pending;
    // for the others no notification can be waiting.
    switch (msg->m_messageId)
    {
    case UCE_MSGTYPE_ADDRCOMPL: addrCompl(facade, *reinterpret_cast<const cUceAddrCompl*>(msg), message); break;
    case UCE_MSGTYPE_PROGRESS: txProgress(facade, *reinterpret_cast<const cUceProgress*>(msg), message); break;
    case UCE_MSGTYPE_FACILITY: facility(facade, *reinterpret_cast<const cUceFacility*>(msg), message, pending); break;
    case UCE_MSGTYPE_MEDIAINFO: mediaInfo(facade, *reinterpret_cast<const cUceMediaInfo*>(msg), message, pending); break;
    case UCE_MSGTYPE_INFO_REQUEST: infoRequest(facade, *reinterpret_cast<const cUceInfoRequest*>(msg), message); break;
    case UCE_MSGTYPE_INFO_RESPONSE: infoResponse(facade, *reinterpret_cast<const cUceInfoResponse*>(msg), message); break;
    case UCE_MSGTYPE_MWC_INFO:
        multiWay(facade, *reinterpret_cast<const cUceMultiWayCallInfo*>(msg), message, pending);
        break;
    default:
        txError(facade, "TX FACILITY: Unexpected UCE message " + std::to_string(msg->m_messageId) +
                          " received, no message generated");
        // Returns without the common end, so a secure-path operation that is waiting keeps its
        // flag for a later message.
        return false;
    }
    return commonEnd(facade, msg, message, pending);
}
}  // namespace LNQTM
