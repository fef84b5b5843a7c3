// FACILITY received: the walk of its elements, the operation and answer
// tables, the Notification indicator.
#include "LnqtmFacility.h"

#include "LnqtmCallRerouting.h"
#include "LnqtmCallTransfer.h"
#include "LnqtmGroupIndication.h"
#include "LnqtmMapping.h"
#include "LnqtmNumberFields.h"
#include "LnqtmNumbers.h"
#include "LnqtmPathReplacement.h"
#include "LnqtmPickup.h"
#include "LnqtmSecurePath.h"
#include "LnqtmTraces.h"
#include "Q931Elements.h"

#include "UceFacility.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"

#include <string>
#include <vector>

namespace LNQTM
{
namespace
{
// Source label passed to sourceTrace with __LINE__, so a trace entry can be matched to its place
// here.
constexpr const char* kFacSource = "facility";

// Pairs each encoded operation with the handler for its invoke. Cancel, execution possible,
// suspend and resume share handle_call_compl, while ring-out has its own. The last entry, a NULL
// tag with a null handler, must stay last: the table is handed on as a bare pointer without a
// length, so new operations go above it.
std::vector<RoseOperationEntry> buildHandlers()
{
    return {
        {NQ_Operation(LNQ_OP_LINTRA_N), handle_cn},
        {QsigOperation(QSIG_OP_CT_ACTIVE), handle_ctActive},
        {QsigOperation(QSIG_OP_CT_COMPLETE), handle_ctComplete},
        {NQ_Operation(LNQ_OP_IOC), handle_ioc},
        {QsigOperation(QSIG_OP_CC_CANCEL), handle_call_compl},
        {QsigOperation(QSIG_OP_CC_EXEC_POSSIBLE), handle_call_compl},
        {QsigOperation(QSIG_OP_CC_RINGOUT), handle_ringout},
        {QsigOperation(QSIG_OP_CC_SUSPEND), handle_call_compl},
        {QsigOperation(QSIG_OP_CC_RESUME), handle_call_compl},
        {QsigOperation(QSIG_OP_DIVLEG_INFO1), handle_divertingLegInfo1},
        {QsigOperation(QSIG_OP_DIVLEG_INFO3), handle_divertingLegInfo3},
        {QsigOperation(QSIG_OP_CALL_REROUTING), handle_callRerouting},
        {NQ_Operation(NQ_OP_CF_REROUTE), handle_cfNQReroute},
        {NQ_Operation(NQ_OP_DIVERSION_REASON_HISTORY), handle_nqDiversionReasonHistory},
        {QsigOperation(QSIG_OP_CFNR_DIVERTED_LEG_FAILED), handle_cfnrDivertedLegFailed},
        {QsigOperation(QSIG_OP_PATH_REPLACE_PROPOSE), handle_prPropose_inv},
        {NQ_Operation(LNQ_OP_SPE), handle_spe},
        {NQ_Operation(LNQ_OP_GROUP_INDICATION_ON), handle_GrpIndOn_Inv},
        {NQ_Operation(LNQ_OP_GROUP_INDICATION_OFF), handle_GrpIndOff_Inv},
        {QsigOperation(QSIG_OP_PATH_REPLACE_INVITE), handle_prInvite_inv},
        {QsigOperation(QSIG_OP_CALLING_NAME), handle_cnip},
        {NQ_Operation(LNQ_OP_IMPACT_LEVEL), handleImpactLevelInv},
        {NQ_Operation(LNQ_OP_SIP_HEADER_TRANSPORT), handle_SipHeaderTransport},
        {NQ_Operation(LNQ_OP_APD), handle_apd},
        {ASN1::BEREncoded::make(ASN1::TAG_NULL, std::vector<uint8_t>{}), nullptr},
    };
}

// Handlers for answers to operations sent earlier, in the order return result, return error,
// reject. Path replacement has a null result slot, so a successful answer to it has no handler
// here, though errors and rejects do. The RoseNone row closes the array, which is also passed on
// without a size.
const RoseResultEntry kResults[] = {
    {SMFacade::RoseCallRerouting, handle_callRerouting_rr, handle_callRerouting_re, handle_callRerouting_rej},
    {SMFacade::RosePathReplacement, nullptr, handle_prPropose_re, handle_prPropose_rej},
    {SMFacade::RoseSpe, handle_spe_rr, handle_spe_re, handle_spe_rej},
    {SMFacade::RoseGroupIndicationOn, handle_GrpIndOn_rr, handle_GrpIndOn_re, handle_GrpIndOn_rej},
    {SMFacade::RoseGroupIndicationOff, handle_GrpIndOff_rr, handle_GrpIndOff_re, handle_GrpIndOff_rej},
    {SMFacade::RoseNone, nullptr, nullptr, nullptr},
};

// Message types whose handlers get a context to write through. For other types process_facility
// passes a null context and no answer table.
bool takesContext(int32_t type)
{
    return type == UCE_MSGTYPE_MWC_INFO || type == UCE_MSGTYPE_FACILITY || type == UCE_MSGTYPE_MEDIAINFO ||
           type == UCE_MSGTYPE_INFO_REQUEST || type == UCE_MSGTYPE_PROGRESS;
}

// Drops both presence flags and reinitialises both records, so no number or name left in the
// message can be taken for received data.
void clearDisplay(sCisDisplayInfo& d)
{
    d.m_numberPresent = 0;
    initCisNumInfo(d.m_numInfo);
    d.m_namePresent = 0;
    initCisNameInfo(d.m_nameInfo);
}

// Runs before the element walk, because the handlers may fill the same fields. Progress and media
// info lose display and classmarks, multi-way call info its display alone, and other types,
// facility among them, stay as they came. A null message is accepted.
void prepare(cUceBaseMsg* msg)
{
    if (msg == nullptr)
        return;
    switch (msg->m_messageId)
    {
    case UCE_MSGTYPE_PROGRESS:
    {
        auto* p = reinterpret_cast<cUceProgress*>(msg);
        clearDisplay(p->m_displayInfo);
        p->m_classMarks.classmarks = 0;
        break;
    }
    case UCE_MSGTYPE_MWC_INFO: clearDisplay(reinterpret_cast<cUceMultiWayCallInfo*>(msg)->m_info.m_displayInfo); break;
    case UCE_MSGTYPE_MEDIAINFO:
    {
        auto* m = reinterpret_cast<cUceMediaInfo*>(msg);
        clearDisplay(m->m_displayInfo);
        m->m_classMarks.classmarks = 0;
        break;
    }
    default: break;
    }
}

// The message id is tested before the cast, since m_multiWayCallInfoType exists only in a
// multi-way call info body. A null message or another type gives false.
bool transferOrPathReplacement(const cUceBaseMsg* msg)
{
    if (msg == nullptr || msg->m_messageId != UCE_MSGTYPE_MWC_INFO)
        return false;
    const int32_t type = reinterpret_cast<const cUceMultiWayCallInfo*>(msg)->m_info.m_multiWayCallInfoType;
    return type == UCE_MWCI_CT_COMPLETE_PRIMARY || type == UCE_MWCI_CT_COMPLETE_SECONDARY ||
           type == UCE_MWCI_PATH_REPLACEMENT_PROPOSE;
}

// Needs a non-null facade, which is used for tracing on every path that doesn't throw. The
// description is always traced, but it reaches m_notificationIndicator just for remote hold and
// remote retrieval; with another value that field keeps its content.
void notificationIE(const Q931::ITU_IE& ie, cUceFacility& facility, SMFacade* facade)
{
    // A single-octet element has no content to hold a description. The exception isn't caught in
    // process_facility, so the walk ends there and finishDisplay is skipped, while the effects of
    // earlier elements remain.
    if (ie.isSingleOctet())
        throw Q931::ITU_Message::INSUFFICIENT_DATA;
    const uint32_t description = Q932::NotificationIE(ie).description();
    // A facade of another class yields null here and is treated as not interworking, which leaves
    // m_facilityCallInfoType untouched.
    auto* sipq = dynamic_cast<SIPQ_Facade*>(facade);
    if (sipq != nullptr && sipq->isInterworking())
    {
        facility.m_facilityCallInfoType = FACILITY_TYPE_NOTIFICATION;
        sourceTrace(facade, SMFacade::TraceInfo, kFacSource, __LINE__,
                    "m_facilityCallInfoType set to UCE_FACILITY_TYPE_NOTIFICATION_INDICATOR (" +
                        std::to_string(FACILITY_TYPE_NOTIFICATION) + ")");
    }
    std::string text = "NotificationIE:: ";
    if (description == NOTIFICATION_REMOTE_HOLD || description == NOTIFICATION_REMOTE_RETRIEVAL)
    {
        facility.m_notificationIndicator = static_cast<int32_t>(description);
        text += description == NOTIFICATION_REMOTE_HOLD ? "remoteHold: " : "remoteRetrieve: ";
    }
    facade->Trace(SMFacade::TraceInfo, (text + std::to_string(description)).c_str());
}

// Number and name made consistent where the display was written.
void finishDisplay(cUceBaseMsg* msg)
{
    if (msg == nullptr)
        return;
    switch (msg->m_messageId)
    {
    case UCE_MSGTYPE_PROGRESS:
    {
        auto* p = reinterpret_cast<cUceProgress*>(msg);
        if (hasParam(*p, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER))
            makeNumNameConsistent(&p->m_displayInfo);
        break;
    }
    case UCE_MSGTYPE_MWC_INFO:
    {
        sUceMWCInfo& body = reinterpret_cast<cUceMultiWayCallInfo*>(msg)->m_info;
        // Both tests must pass: the display parameter is flagged as present and the body doesn't
        // carry the calling-name mark. With the mark set, number and name stay as the handlers
        // left them.
        if (hasParam(body, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) && !callingNameMark(body))
            makeNumNameConsistent(&body.m_displayInfo);
        break;
    }
    case UCE_MSGTYPE_MEDIAINFO:
    {
        auto* m = reinterpret_cast<cUceMediaInfo*>(msg);
        if (hasParam(*m, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER))
            makeNumNameConsistent(&m->m_displayInfo);
        break;
    }
    default: break;
    }
}
}  // namespace

const RoseOperationEntry* facilityHandlers()
{
    // Built on first use (a static's guarded initialisation); read only after.
    static const std::vector<RoseOperationEntry> table = buildHandlers();
    // The vector is never changed after it is built and lives until program exit, so callers may
    // keep this pointer.
    return table.data();
}

const RoseResultEntry* facilityResults() { return kResults; }

// Walks the elements in message order, then does the work that depends on all of them: display
// consistency and the service start. True means the facade counts at least one rejected operation,
// so it isn't a success flag. The facade must not be null; msg may be.
bool process_facility(const Q931::ITU_Message& message, cUceBaseMsg* msg, cSIPQ_NumberFields* fields,
                      SMFacade* facade)
{
    prepare(msg);
    // Declared outside the loop so that one segment state serves all Facility elements of the
    // message; moving it inside would lose a partly collected APDU at the next element.
    sSegmentedAPDUField segments;
    initSegmentedAPDUField(segments);
    bool transfer = false;
    // Read once, before any handler runs; 0 stands in for a null message.
    const int32_t type = msg != nullptr ? msg->m_messageId : 0;
    for (int i = 0; i < message.NumIEs(); ++i)
    {
        const Q931::ITU_IE ie = message.IE(i);
        if (ie.Id() == Q931::IE_FACILITY)
        {
            const Q932::FacilityIE facility(ie);
            if (takesContext(type))
            {
                // A fresh context for each element, holding just pointers, so what handlers write
                // through it lands in the caller's message and number fields.
                sFacilityHandlerContext context{msg, facade, fields};
                processFacilityIE(facility, facilityHandlers(), facade, &context, segments, facilityResults());
            }
            else
                processFacilityIE(facility, facilityHandlers(), facade, nullptr, segments, nullptr);
            // Checked after each Facility element and kept once true, because a later element may
            // overwrite the info type. If the first sets UCE_MWCI_CT_COMPLETE_PRIMARY and the
            // second another type, the transfer is still remembered.
            transfer = transfer || transferOrPathReplacement(msg);
        }
        else if (ie.Id() == Q931::IE_NOTIFICATION)
        {
            if (type == UCE_MSGTYPE_FACILITY)
                notificationIE(ie, *reinterpret_cast<cUceFacility*>(msg), facade);
        }
        else
            facade->Trace(SMFacade::TraceError,
                          ("RX FACILITY: Unexpeced IE, Type=" + std::to_string(ie.Id()) +
                           ", Size=" + std::to_string(ie.isSingleOctet() ? 0 : ie.Length()) + ", Ignored")
                              .c_str());
    }
    finishDisplay(msg);
    // The flag can be true only if msg was non-null and a multi-way call info message, which is
    // what makes the cast below valid.
    if (transfer)
    {
        auto* mwci = reinterpret_cast<cUceMultiWayCallInfo*>(msg);
        mwci->m_svcInitRequest.m_startService = 1;
        mwci->m_svcInitRequest.m_startServiceId = SERVICE_TRANSFER_OR_PATH_REPLACEMENT;
    }
    return facade->numRejectedOperations() != 0;
}

// Uses the currently active number fields and turns the result into an int: 1 when operations were
// rejected, otherwise 0.
int mapFacility(const Q931::ITU_Message& message, cUceBaseMsg* msg, SMFacade* facade)
{
    return process_facility(message, msg, activeNumberFields(), facade) ? 1 : 0;
}
}  // namespace LNQTM
