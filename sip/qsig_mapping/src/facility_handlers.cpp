// The operation and answer handlers of a received FACILITY: Lintra-N,
// inter-office call identity, call completion, diverting-leg information,
// call rerouting, callingName, impact level, SIP header transport and APD.
#include "LnqtmFacility.h"

#include "LnqtmCallDiversion.h"
#include "LnqtmCallIdentity.h"
#include "LnqtmCallRerouting.h"
#include "LnqtmClassmarks.h"
#include "LnqtmConv.h"
#include "LnqtmLintraN.h"
#include "LnqtmLintraNQ.h"
#include "LnqtmMapping.h"
#include "LnqtmNumberFields.h"
#include "LnqtmNumbers.h"
#include "LnqtmTraces.h"
#include "Q931Elements.h"

#include "UceFacility.h"
#include "UceInfoRequest.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"

#include <cstring>
#include <string>

namespace LNQTM
{
namespace
{
// Each received FACILITY operation or answer ends in one handler, which writes what it decodes
// into the call-engine message in the context, or into its number-field list. A handler unpacks
// the context with rxTarget, compares the message type, and only then casts and writes. Handlers
// that run on the same message influence one another through m_multiWayCallInfoType: the Lintra-N
// and calling-name handlers leave the display alone once it is nonzero, so the order of operations
// decides the result. Facts that outlast the message, such as the rerouting invoke id, are kept in
// the facade.
constexpr const char* kRxSource = "facility";

// The unpacked context of one handler call. The pointers are borrowed from the context, so a
// target must not outlive the call it was filled for.
struct sTarget
{
    // Null is possible. A handler compares type with a message id before it calls as or mwc, since
    // neither of them tests the pointer.
    cUceBaseMsg* msg = nullptr;
    SMFacade* facade = nullptr;
    // May be null as well. The handlers for callRerouting and divertingLegInfo1 accept a field
    // list in place of a matching message.
    cSIPQ_NumberFields* fields = nullptr;
    int32_t type = 0;
};

// False without a context: the handler then does nothing at all.
bool rxTarget(void* context, sTarget& t)
{
    // The cast is unchecked, so whoever registers these handlers has to pass an
    // sFacilityHandlerContext. A null context or a null facade ends the handler, because even
    // tracing needs the facade.
    auto* c = static_cast<sFacilityHandlerContext*>(context);
    if (c == nullptr || c->m_facade == nullptr)
        return false;
    t.msg = c->m_msg;
    t.facade = c->m_facade;
    t.fields = c->m_fields;
    // A missing message is no failure here. The type becomes 0 and the handler's own type test
    // decides what happens next.
    t.type = t.msg != nullptr ? t.msg->m_messageId : 0;
    return true;
}

// An unchecked cast to the concrete message. It is right only after type has been compared with
// the id that belongs to tMsg.
template <class tMsg> tMsg* as(const sTarget& t) { return reinterpret_cast<tMsg*>(t.msg); }
sUceMWCInfo& mwc(const sTarget& t) { return as<cUceMultiWayCallInfo>(t)->m_info; }

void rxInfo(SMFacade* facade, const std::string& text) { facade->Trace(SMFacade::TraceInfo, text.c_str()); }
void rxError(SMFacade* facade, const std::string& text) { facade->Trace(SMFacade::TraceError, text.c_str()); }

int operationNumber(const ASN1::BEREncoded& operation)
{
    // An operation may also be coded as an object identifier. That gives -1, for which the table
    // search in handle_call_compl finds no row.
    return operation.identifier() == ASN1::TAG_INTEGER ? static_cast<int>(operation.intValue()) : -1;
}

// The classmarks of a Lintra-N facility into a body's word, traced.
void takeClassmarks(const ClassmarkData& marks, sClassmarks& into, const char* title)
{
    // Fills only the word. The caller sets the parameter bit that tells a reader the word counts,
    // since the bit may sit in the message or in the multi-way body.
    marks.toUceClassmarks(into);
    trace_uce_classmarks(title, into.classmarks);
}

// A Lintra-N facility into a Progress (names and numbers of the
// redirecting party, selector 18) or a media information (the connected
// party's, selector 45): the display and the classmarks.
template <class tMsg>
void lintraNDisplay(const ASN1::BEREncoded& argument, tMsg& m, int selector, const char* title, SMFacade* facade,
                    cSIPQ_NumberFields* fields)
{
    sCisDisplayInfo display;
    initCisDisplayInfo(display);
    ClassmarkData marks;
    bool notification = false;
    int found = 0;
    // The decoder works into local records, so when it fails this function has written nothing
    // into m.
    if (!decode_lintraN(argument, facade, notification, fields, selector, &display, found, &marks, nullptr, nullptr))
    {
        rxError(facade, "RX-FACILITY: Lintra-N IE decoding failure");
        return;
    }
    // The display bit is set only if the update reports a change, so a Lintra-N without usable
    // names or numbers does not announce a display.
    if (updateLintraNDispInfoIntoUceMsg(facade, display, m.m_displayInfo))
        setParam(m, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    // found is a set of bits, one for each kind of element met. Without the classmarks bit, marks
    // holds no received data and must not be copied.
    if ((found & LINTRA_N_FOUND_CLASSMARKS) != 0)
    {
        takeClassmarks(marks, m.m_classMarks, title);
        setParam(m, UCE_MSGPARAM_EXT2_CLASS_MARK);
    }
}

// The intrusion a PNSF announces, if its code asks for one.
void pnsfIntrusion(const PNSF_IE& pnsf, bool notification, cUceMultiWayCallInfo& msg, SMFacade* facade)
{
    sUceMWCInfo& body = msg.m_info;
    sMWCIIntrusionData& data = body.m_mwciSpeData.m_intrusion;
    // The code chooses the kind and octet 4 the direction: zero is an invoke, nonzero an end. For
    // example PNSF_INTRUSION with octet 0 and notification true gives UCE_MWCI_INTRUSION_INVOKE,
    // kind 1, m_valid 1 and a service start. With octet 1 the type is UCE_MWCI_INTRUSION_END and
    // no service starts.
    const uint8_t code = pnsf.privateFacilityCode();
    if ((code == PNSF_INTRUSION || code == PNSF_EMERGENCY_INTRUSION) && pnsf.hasOctet4(0))
    {
        const bool end = pnsf.octet4(0) != 0;
        std::memset(data.m_rsvd4, 0, sizeof data.m_rsvd4);
        body.m_multiWayCallInfoType = end ? UCE_MWCI_INTRUSION_END : UCE_MWCI_INTRUSION_INVOKE;
        // The kinds are 1 for intrusion, 2 for emergency intrusion and 3 for forced release. The
        // sending side picks the PNSF response by the same numbers, so both sides must change
        // together.
        data.m_intrusionKind = code == PNSF_INTRUSION ? 1 : 2;
        // Records whether the Lintra-N came as a notification. On sending, an invoke or an end is
        // passed on only while m_valid is nonzero.
        data.m_valid = notification ? 1 : 0;
        // The service request belongs to the start of an announced intrusion. An end, or an invoke
        // outside a notification, only fills the body.
        if (!end && notification)
        {
            msg.m_svcInitRequest.m_startService = 1;
            msg.m_svcInitRequest.m_startServiceId = SERVICE_INTRUSION;
        }
        sourceTrace(facade, SMFacade::TraceInfo, kRxSource, __LINE__,
                    std::string("Found PNSF ") + (code == PNSF_INTRUSION ? "Intrusion" : "Emergency Intrusion") +
                        " (code=" + std::to_string(code) + ") " + (end ? "End" : "Invoke") +
                        ". Setting MWCINFO type to " + (end ? "UCE_MWCI_INTRUSION_END" : "UCE_MWCI_INTRUSION_INVOKE") +
                        ". Notification=" + (notification ? "true" : "false"));
        return;
    }
    // Forced release is taken only with octet 4 present and zero. Another value leaves the body as
    // it was, so the names and numbers may still be used.
    if (code == PNSF_FORCED_RELEASE && pnsf.hasOctet4(0) && pnsf.octet4(0) == 0)
    {
        body.m_multiWayCallInfoType = UCE_MWCI_INTRUSION_INVOKE;
        data.m_intrusionKind = 3;
        sourceTrace(facade, SMFacade::TraceInfo, kRxSource, __LINE__,
                    "Found PNSF 75 setting MWCI type to UCE_MWCI_INTRUSION_INVOKE /FORCED_RELEASE");
    }
}

// Three steps in a fixed order: the PNSF may set the multi-way type, the classmarks follow if that
// type is an intrusion, and the display is used only while the type is still 0.
void lintraNMwc(const ASN1::BEREncoded& argument, cUceMultiWayCallInfo& msg, SMFacade* facade,
                cSIPQ_NumberFields* fields)
{
    sUceMWCInfo& body = msg.m_info;
    sCisDisplayInfo display;
    initCisDisplayInfo(display);
    ClassmarkData marks;
    // Built with 0 just to have an object for the decoder to fill. It is read only when found
    // carries the PNSF bit.
    PNSF_IE pnsf(0);
    bool notification = false;
    int found = 0;
    if (!decode_lintraN(argument, facade, notification, fields, 45, &display, found, &marks, &pnsf, nullptr))
    {
        rxError(facade, "RX-FACILITY: Lintra-N IE decoding failure");
        return;
    }
    // Has to come before the tests of the type below, because this call may set it. Run later, an
    // intrusion would already have been overwritten by a display update.
    if ((found & LINTRA_N_FOUND_PNSF) != 0)
        pnsfIntrusion(pnsf, notification, msg, facade);
    // An intrusion, announced by this PNSF or before it, takes the classmarks.
    const bool intrusion = body.m_multiWayCallInfoType == UCE_MWCI_INTRUSION_INVOKE ||
                           body.m_multiWayCallInfoType == UCE_MWCI_INTRUSION_END;
    // Both elements must come from this facility. An intrusion type left by an earlier one is not
    // enough for the classmarks to be taken.
    if ((found & LINTRA_N_FOUND_PNSF) != 0 && intrusion && (found & LINTRA_N_FOUND_CLASSMARKS) != 0)
    {
        setParam(body, UCE_MSGPARAM_EXT2_CLASS_MARK);
        // The intrusion data's classmarks: the multi-way body's word.
        takeClassmarks(marks, body.m_classMarks, "UceMWCInfo(IntrusionData) classmarks");
    }
    // The body has room for one multi-way event. If a callRerouting was handled first, its type
    // stays and the names of this Lintra-N are dropped, so that the data area keeps matching the
    // type.
    if (body.m_multiWayCallInfoType != 0)
    {
        rxInfo(facade, "RX-FACILITY: Lintra-N Names/Numbers ignored because MWCI type is already set");
        return;
    }
    if (updateLintraNDispInfoIntoUceMsg(facade, display, body.m_displayInfo))
    {
        setParam(body, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        body.m_multiWayCallInfoType = UCE_MWCI_DISPLAY_UPDATE;
        rxInfo(facade, " setting MWCI type to UCE_MWCI_DISPLAY_UPDATE");
    }
}

// One call-completion operation and the number it takes in each of two message types. The
// multi-way message needs no number, as it gets the common type UCE_MWCI_CC_OPERATION.
struct sCcRow
{
    int m_operation;
    const char* m_label;
    // Goes into the notification indicator of a cUceFacility.
    int32_t m_notification;
    // Goes into m_operType of a cUceInfoRequest.
    int32_t m_kind;
};
// For Suspend, Resume and Exec the numbers are the ones the sending side turns back into the same
// operations: a Suspend is received as 0 or 5, and facilityNotification sends 0, infoRequest 5, as
// Suspend again. Changing a row here means changing its counterpart there.
constexpr sCcRow kCcRows[] = {
    {QSIG_OP_CC_CANCEL, "CC-Cancel", 74, 10},
    {QSIG_OP_CC_EXEC_POSSIBLE, "CC-Exec", 2, 6},
    {QSIG_OP_CC_SUSPEND, "CC-Suspend", 0, 5},
    {QSIG_OP_CC_RESUME, "CC-Resume", 1, 4},
};

// The two party numbers of a full ccCancel or ccExecPossible argument.
void rxCcNumbers(const ASN1::BEREncoded& argument, int operation, SMFacade* facade, cSIPQ_NumberFields* fields)
{
    // The full form is recognized by tag number 0. Another tag or an empty argument carries no two
    // numbers and is passed over without a trace.
    if (fields == nullptr || argument.empty() || argument.tagNumber() != 0)
        return;
    const std::string name = operation == QSIG_OP_CC_CANCEL ? "ccCancel" : "ccExecPossible";
    // Having subfield 1 implies subfield 0, so this one test covers both reads below.
    if (!argument.isConstructed() || !argument.hasSubfield(1))
    {
        rxInfo(facade, name + ": Invalid Format");
        return;
    }
    sCisNumInfo a;
    sCisNumInfo b;
    initCisNumInfo(a);
    initCisNumInfo(b);
    // Both numbers are decoded before either is stored. If the second fails, the list does not
    // receive half a pair.
    if (!DecodePartyNumber(argument.Subfield(0), a, facade) || !DecodePartyNumber(argument.Subfield(1), b, facade))
        return;
    // The third argument, 0 or 1, tells the two numbers of one operation apart, and so does the
    // name, as in ccCancel.numberA and ccCancel.numberB.
    fields->addField(3, static_cast<uint16_t>(operation), 0, (name + ".numberA").c_str(), a, facade);
    fields->addField(3, static_cast<uint16_t>(operation), 1, (name + ".numberB").c_str(), b, facade);
}

// A callRerouting answer: the multi-way type and its data area.
template <class tComponent, class tRecord>
void reroutingAnswer(const tComponent& component, void* context, const char* name, bool clearsId,
                     eMultiWayCallInfoType type, bool (*decode)(const tComponent&, tRecord&, SMFacade*))
{
    sTarget t;
    if (!rxTarget(context, t))
        return;
    rxInfo(t.facade, std::string("LNQTM-RX FACILITY: Entered ") + name + "(), facade->getCallRerouteInvokeId() = " +
                       std::to_string(t.facade->getCallRerouteInvokeId()));
    // Done before the message type is tested: an error or a reject ends the rerouting even when
    // there is no multi-way message to report it in. A result leaves the id in place.
    if (clearsId)
        t.facade->setCallRerouteInvokeId(0);
    if (t.type != UCE_MSGTYPE_MWC_INFO)
    {
        rxError(t.facade, std::string("LNQTM-RX FACILITY: Received ") + name +
                            " but not given a uceMWCInfo message, ignoring");
        return;
    }
    sUceMWCInfo& body = mwc(t);
    body.m_multiWayCallInfoType = type;
    // The record starts as a copy of the data area, so members the decoder does not touch go back
    // unchanged. Copying bytes also avoids reading the raw array through a pointer of another
    // type.
    tRecord record{};
    std::memcpy(&record, body.m_mwciSpeData.m_raw, sizeof record);
    decode(component, record, t.facade);
    std::memcpy(body.m_mwciSpeData.m_raw, &record, sizeof record);
}
}  // namespace

// One byte of the raw data area marks a display update as a calling name. multiWay reads it to
// choose between a calling-name operation and connected-party data.
bool callingNameMark(const sUceMWCInfo& body) { return body.m_mwciSpeData.m_raw[MWCI_CALLING_NAME_MARK] != 0; }
// Rerouting records are copied into the same raw area, so the mark has a meaning only together
// with UCE_MWCI_DISPLAY_UPDATE. Set it only when no other event owns the area.
void setCallingNameMark(sUceMWCInfo& body, bool on) { body.m_mwciSpeData.m_raw[MWCI_CALLING_NAME_MARK] = on ? 1 : 0; }

void handle_cn(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& argument, void* context)
{
    sTarget t;
    if (!rxTarget(context, t))
        return;
    rxInfo(t.facade, "RX-FACILITY: Found Lintra-N IE");
    // The message type picks the decoder's selector and the place of the result. Progress and
    // media information share one template, while the multi-way body also needs the PNSF.
    switch (t.type)
    {
    case UCE_MSGTYPE_PROGRESS:
        lintraNDisplay(argument, *as<cUceProgress>(t), 18, "UceProgress classmarks", t.facade, t.fields);
        return;
    case UCE_MSGTYPE_MEDIAINFO:
        lintraNDisplay(argument, *as<cUceMediaInfo>(t), 45, "UceMediaInfo classmarks", t.facade, t.fields);
        return;
    case UCE_MSGTYPE_MWC_INFO: lintraNMwc(argument, *as<cUceMultiWayCallInfo>(t), t.facade, t.fields); return;
    default: break;
    }
    // For another message, or none, the argument is still decoded, with the field list but without
    // a place for display, classmarks or PNSF. The outcome only chooses the trace.
    bool notification = false;
    int found = 0;
    if (decode_lintraN(argument, t.facade, notification, t.fields, 0, nullptr, found, nullptr, nullptr, nullptr))
        rxInfo(t.facade, "Do not update Lintra-N Info in Unknown Uce Msg");
    else
        rxError(t.facade, "RX-FACILITY: Lintra-N IE decoding failure");
}

void handle_ioc(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& argument, void* context)
{
    sTarget t;
    if (!rxTarget(context, t))
        return;
    // Facility and multi-way messages hold the same three items at different places. The pointers
    // let one decoding step and one update of the parameter word serve both.
    sGIDData* gid = nullptr;
    sTIDData* tid = nullptr;
    uint64_t* words2 = nullptr;
    if (t.type == UCE_MSGTYPE_FACILITY)
    {
        gid = &as<cUceFacility>(t)->m_gidData;
        tid = &as<cUceFacility>(t)->m_tidData;
        words2 = &as<cUceFacility>(t)->m_existingMsgParametersExt2;
    }
    else if (t.type == UCE_MSGTYPE_MWC_INFO)
    {
        gid = &mwc(t).m_gidData;
        tid = &mwc(t).m_tidData;
        words2 = &mwc(t).m_existingMsgParametersExt2;
    }
    else
    {
        rxError(t.facade, "RX FACILITY: Fail to set GID and TID. Unexpected UCE message type");
        return;
    }
    // Neither presence bit is set unless the whole argument decodes. The sending side needs both
    // bits before it adds the call identity, so they are set as a pair.
    if (!decode_callIdentArg(argument, *gid, *tid, t.facade))
    {
        rxError(t.facade, "RX FACILITY: Fail to set GID and TID. Could not decode IOC CallIdentArg.");
        return;
    }
    *words2 |= UCE_MSGPARAM_EXT2_GID_DATA | UCE_MSGPARAM_EXT2_TID_DATA;
    rxInfo(t.facade, std::string(t.type == UCE_MSGTYPE_FACILITY ? "RX FACILITY: Found IOC for Facility - "
                                                             : "RX FACILITY MWC_INFO: Found IOC for MWC - ") +
                       " GID Node = " + std::string(gid->m_node, ::strnlen(gid->m_node, sizeof gid->m_node)) +
                       ", GID Sequence = " + std::to_string(gid->globalCallIDSequence) + ", TID Node = " +
                       std::string(tid->m_node, ::strnlen(tid->m_node, sizeof tid->m_node)) +
                       ", TID Sequence = " + std::to_string(tid->threadIDSequence));
}

void handle_call_compl(const ASN1::BEREncoded& operation, uint16_t, unsigned int, const ASN1::BEREncoded& argument,
                       void* context)
{
    sTarget t;
    if (!rxTarget(context, t))
        return;
    // Comes before the facade is changed, so an operation with an unsuitable message does not
    // leave a call-completion mark behind.
    if (t.type != UCE_MSGTYPE_FACILITY && t.type != UCE_MSGTYPE_MWC_INFO && t.type != UCE_MSGTYPE_INFO_REQUEST)
        return;
    const int op = operationNumber(operation);
    const sCcRow* row = nullptr;
    for (const sCcRow& r : kCcRows)
        if (r.m_operation == op)
            row = &r;
    // An operation outside the table is left without a trace and without a change.
    if (row == nullptr)
        return;
    // Kept in the facade whichever of the three message types is being filled.
    if (op == QSIG_OP_CC_EXEC_POSSIBLE)
        t.facade->setCCExecPossibleReceived(true);
    rxInfo(t.facade, std::string("RX FACILITY: ") + row->m_label + " received");
    // The same operation is reported in the form of its carrier. A Resume becomes operType 4 in an
    // information request, notification 1 in a facility, and UCE_MWCI_CC_OPERATION in a multi-way
    // message.
    if (t.type == UCE_MSGTYPE_INFO_REQUEST)
        as<cUceInfoRequest>(t)->m_data.m_ccsSipq.m_operType = row->m_kind;
    else if (t.type == UCE_MSGTYPE_FACILITY)
    {
        setParam(*as<cUceFacility>(t), UCE_MSGPARAM_NOTIFICATION_INDICATOR);
        as<cUceFacility>(t)->m_notificationIndicator = row->m_notification;
    }
    else
    {
        setParam(mwc(t), UCE_MSGPARAM_EXT3_PATH_RESERVATION);
        mwc(t).m_multiWayCallInfoType = UCE_MWCI_CC_OPERATION;
        // The multi-way body tells only that a call-completion operation came, not which one. The
        // facade's reservation state moves along with it.
        t.facade->setPathReservationState(SMFacade::PathResCcReceived);
    }
    // Suspend and Resume are left out because rxCcNumbers reads the two party numbers of Cancel
    // and ExecPossible only, and would name a different operation ccExecPossible.
    if (op == QSIG_OP_CC_CANCEL || op == QSIG_OP_CC_EXEC_POSSIBLE)
        rxCcNumbers(argument, op, t.facade, t.fields);
}

void handle_ringout(const ASN1::BEREncoded&, uint16_t invokeId, unsigned int, const ASN1::BEREncoded&, void* context)
{
    sTarget t;
    if (!rxTarget(context, t) || t.type != UCE_MSGTYPE_MWC_INFO)
        return;
    setParam(mwc(t), UCE_MSGPARAM_EXT3_PATH_RESERVATION);
    mwc(t).m_multiWayCallInfoType = UCE_MWCI_CC_RINGOUT;
    // The invoke id goes into the facade because it belongs to this one invocation and the message
    // body does not receive it here.
    t.facade->setCcInvoke(invokeId);
    t.facade->setPathReservationState(SMFacade::PathResRingoutReceived);
    rxInfo(t.facade, "RX FACILITY: Detected ccRingout.inv (" + std::to_string(invokeId) + ")");
}

void handle_callRerouting(const ASN1::BEREncoded&, uint16_t invokeId, unsigned int, const ASN1::BEREncoded& argument,
                          void* context)
{
    sTarget t;
    if (!rxTarget(context, t))
        return;
    rxInfo(t.facade, "LNQTM-RX FACILITY: Entered handle_callRerouting()");
    const bool toMwc = t.type == UCE_MSGTYPE_MWC_INFO;
    // Two kinds of target will do: a multi-way message, which gets the whole record, or a field
    // list, which the decoder is given. With neither there is nowhere to put the result.
    if (!toMwc && t.fields == nullptr)
    {
        rxError(t.facade, "LNQTM-RX FACILITY: Received callReroute but not given a valid UCE message, ignoring");
        return;
    }
    sNqCallReroute record;
    initCallReroute(record);
    // Nothing is written to message or facade before decoding succeeds. With only a field list,
    // the work ends here as well.
    if (!decode_CallRerouting(argument, record, t.fields, t.facade) || !toMwc)
        return;
    auto* msg = as<cUceMultiWayCallInfo>(t);
    // Remembered so that the answer can be tied to this invoke. An error, a reject or a failed
    // diverted leg sets it back to 0.
    t.facade->setCallRerouteInvokeId(invokeId);
    msg->m_info.m_multiWayCallInfoType = UCE_MWCI_SIPQ_CALLREROUTE_INV;
    static_assert(sizeof(sNqCallReroute) <= sizeof msg->m_info.m_mwciSpeData.m_raw);
    // Type and record belong together: on sending, multiWay reads the area as an sNqCallReroute
    // because of the type set above. The assertion stops the build if the record outgrows the
    // area.
    std::memcpy(msg->m_info.m_mwciSpeData.m_raw, &record, sizeof record);
    msg->m_svcInitRequest.m_startService = 1;
    msg->m_svcInitRequest.m_startServiceId = SERVICE_CALL_REROUTING;
}

void handle_cfNQReroute(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded&, void* context)
{
    sTarget t;
    if (!rxTarget(context, t))
        return;
    rxInfo(t.facade, "LNQTM-RX FACILITY: Entered handle_cfNQReroute()");
    // The operation counts only after a callRerouting in the same multi-way message, which is
    // recognized by the type that handle_callRerouting left there. The handler only traces and
    // changes neither message nor facade.
    if (t.type != UCE_MSGTYPE_MWC_INFO)
        rxError(t.facade, "LNQTM-RX FACILITY: Received CfNqReroute but not given a uceMWCInfo message, ignoring");
    else if (mwc(t).m_multiWayCallInfoType != UCE_MWCI_SIPQ_CALLREROUTE_INV)
        rxError(t.facade, "LNQTM-RX FACILITY: Received CfNqReroute but no CallRerouting yet, ignoring");
}

void handle_cfnrDivertedLegFailed(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded&,
                                  void* context)
{
    sTarget t;
    if (!rxTarget(context, t))
        return;
    rxInfo(t.facade, "LNQTM-RX FACILITY: Entered cfnrDivertedLegFailed(), facade->getCallRerouteInvokeId() = " +
                       std::to_string(t.facade->getCallRerouteInvokeId()));
    // The rerouting is over even if no multi-way message is at hand, so the id is cleared before
    // the type test.
    t.facade->setCallRerouteInvokeId(0);
    if (t.type != UCE_MSGTYPE_MWC_INFO)
    {
        rxError(t.facade, "LNQTM-RX FACILITY: Received cfnrDivertedLegFailed but not given a uceMWCInfo message, ignoring");
        return;
    }
    mwc(t).m_multiWayCallInfoType = UCE_MWCI_SIPQ_DIVLEGFAILED;
    // The reason is fixed, since the argument of the operation is not read. The copy below
    // overwrites only the first bytes of the data area.
    const sNqDivLegFailed failed{REROUTE_REASON_REJECTED, 0};
    std::memcpy(mwc(t).m_mwciSpeData.m_raw, &failed, sizeof failed);
}

void handle_divertingLegInfo1(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& argument,
                              void* context)
{
    sTarget t;
    if (!rxTarget(context, t))
        return;
    SMFacade* facade = t.facade;
    rxInfo(facade, "LNQTM-RX FACILITY: Entered handle_divertingLegInfo1");
    const bool progress = t.type == UCE_MSGTYPE_PROGRESS;
    if (!progress && t.fields == nullptr)
    {
        rxError(facade, "LNQTM-RX FACILITY: Received divLeg1 but not given a uceProgress message, ignoring");
        return;
    }
    sNqDivertingLegInformation1 record;
    initDivertingLegInformation1(record);
    // The facade learns of the leg only after a successful decoding into a Progress. A field list
    // alone does not set the flag.
    if (decode_divertingLegInfo1(argument, record, t.fields, facade) && progress)
    {
        auto* p = as<cUceProgress>(t);
        facade->setReceivedDivLegInfo1(true);
        // The calling PINX is where the information is used, so it is unpacked into the members of
        // the message. Elsewhere the record is kept whole as a PDU item.
        if (facade->isCallingPinx())
        {
            convertUCENumber(record.nominatedNr.m_address, p->m_redirectingParty.m_numInfo);
            p->m_redirectingParty.m_numberPresent = 1;
            setParam(*p, UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER);
            // The nominated party comes with a number only. The redirection name, if there is one,
            // goes into the display below and not into the redirecting party.
            makeNameUnavailable(&p->m_redirectingParty);
            p->m_redirectingReason = mapNQRedirectReasonToUce(record.diversionReason);
            p->m_notificationSubscriptionOption = mapNQSubscriptionOptionsToUce(record.subscriptionOption);
            // Availability 0 means that a name is there. The sending side writes 1 when it has
            // none.
            if (record.m_redirectionName.m_availability == 0)
            {
                convertUCEName(record.m_redirectionName, p->m_displayInfo.m_nameInfo);
                p->m_displayInfo.m_namePresent = 1;
                setParam(*p, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
            }
            p->m_eventType = UCE_CALL_FORWARDED;
            setParam(*p, UCE_MSGPARAM_EXT1_REDIRECTION_NOTIFICATION);
        }
        else
        {
            // A length of 0 means the PDU area has not been set up, so it is initialized before
            // the first item. Doing it at another length would discard items already in it.
            if (p->m_pduLength == 0)
                p->m_pduInfo.init(p->m_pduLength, cUcePduInfo::kControlValue);
            if (p->m_pduInfo.addData(&record, static_cast<uint16_t>(sizeof record),
                                     cUcePduInfo::PDU_DIVERTING_LEG_INFO_1, p->m_pduLength) != 0)
                rxError(facade, "LNQTM-RX FACILITY: divLeg1 not written to the PDU");
        }
    }
    rxInfo(facade, "LNQTM-RX FACILITY: Exit handle_divertingLegInfo1");
}

void handle_divertingLegInfo3(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& argument,
                              void* context)
{
    sTarget t;
    if (!rxTarget(context, t))
        return;
    SMFacade* facade = t.facade;
    rxInfo(facade, "LNQTM-RX FACILITY: Entered handle_divertingLegInfo3");
    if (t.type != UCE_MSGTYPE_PROGRESS)
    {
        rxError(facade, "LNQTM-RX FACILITY: Received divLeg3 but not given a uceProgress message, ignoring");
        return;
    }
    auto* p = as<cUceProgress>(t);
    // Set before decoding, so the message reports ringing even if the argument turns out to be
    // unreadable.
    p->m_eventType = UCE_CALL_RINGING;
    sNqDivertingLegInformation3 record;
    initDivertingLegInformation3(record);
    if (!decode_divertingLegInfo3(argument, record, facade))
        return;
    // With a restricted subscription option, the caller is not to learn the new party, so neither
    // number nor name is copied.
    if (!facade->isSubOpt_Restriction())
    {
        sCisDisplayInfo& d = p->m_displayInfo;
        const sCisDisplayInfo& r = record.m_redirectionParty;
        // The number only fills a gap. If a Lintra-N of the same message has already given a
        // connected number, that one stays.
        if (r.m_numberPresent != 0 && (!hasParam(*p, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) || d.m_numberPresent == 0))
        {
            d.m_numInfo = r.m_numInfo;
            d.m_numberPresent = 1;
            setParam(*p, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
            rxInfo(facade, "Lintra-N Connected Number is missing so far. Using number info from previously received "
                         "divLegInfo1: " +
                             recordText(r.m_numInfo));
        }
        // Unlike the number, a name from this operation replaces one already in the display.
        if (r.m_namePresent != 0)
        {
            d.m_nameInfo = r.m_nameInfo;
            d.m_namePresent = 1;
            setParam(*p, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        }
    }
    // The diversion announced by divertingLegInfo1 is complete. The flag is cleared with a
    // restricted display too, but not when decoding fails.
    facade->setReceivedDivLegInfo1(false);
}

void handle_nqDiversionReasonHistory(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& argument,
                                     void* context)
{
    sTarget t;
    if (!rxTarget(context, t) || t.type != UCE_MSGTYPE_FACILITY)
        return;
    rxInfo(t.facade, "LNQTM-RX FACILITY: Entered handle_nqDiversionReasonHistory");
    sNqDivRsnHist history;
    initNQDiversionReasonHistory(history);
    decode_nqDiversionReasonHistory(argument, history, t.facade);
}

void handle_cnip(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& argument, void* context)
{
    sTarget t;
    if (!rxTarget(context, t) || t.type != UCE_MSGTYPE_MWC_INFO)
        return;
    sUceMWCInfo& body = mwc(t);
    // A calling name is taken once, until the facade's flag is reset, and only while the message
    // reports nothing else. Otherwise the update would overwrite another event's type and a byte
    // of its data.
    if (t.facade->getCallingNameReceived() || body.m_multiWayCallInfoType != 0)
        return;
    sCisDisplayInfo display;
    initCisDisplayInfo(display);
    if (!parse_NameIdentification(argument, display, t.facade))
        return;
    const sCisNameInfo& name = display.m_nameInfo;
    const std::size_t length = ::strnlen(name.m_name, sizeof name.m_name);
    const bool blank = length == 1 && name.m_name[0] == ' ';
    // Turned away are an empty name, a single blank and a name that is out of area without being
    // private. With m_priv set, an out-of-area name passes as long as it has text.
    if (blank || length == 0 || (name.m_outOfArea != 0 && name.m_priv == 0))
        return;
    body.m_displayInfo.m_nameInfo = name;
    // Only the name is new. Clearing the number flag keeps an older number in the body from being
    // shown as part of this update.
    body.m_displayInfo.m_numberPresent = 0;
    body.m_displayInfo.m_namePresent = 1;
    setParam(body, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    setCallingNameMark(body, true);
    body.m_multiWayCallInfoType = UCE_MWCI_DISPLAY_UPDATE;
    // Set only after a name has been accepted, so an empty or blank one does not block a better
    // one that follows.
    t.facade->setCallingNameReceived(true);
    rxInfo(t.facade, "LNQTM-FACILITY: Found CNIP " + std::string(name.m_name, length));
}

void handleImpactLevelInv(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& argument,
                          void* context)
{
    sTarget t;
    if (!rxTarget(context, t) || !t.facade->isImpactLevelEndpointAttrSet(false))
        return;
    int level = -2;
    if (!decodeImpactLevelInv(argument, t.facade, level))
        return;
    rxInfo(t.facade, "RX FACILITY: ImpactLevel.inv: callLevel=" + std::to_string(level));
    // There is no type test in this handler. The message goes on as a base pointer, and the callee
    // chooses the place for the level.
    writeImpactLevelInUceMsg(t.facade, t.msg, level);
}

void handle_SipHeaderTransport(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& argument,
                               void* context)
{
    sTarget t;
    if (!rxTarget(context, t) || t.type != UCE_MSGTYPE_MEDIAINFO)
        return;
    int cause = -1;
    bool audioOnly = false;
    // Only a request for audio alone has an effect on the message. The cause is decoded but does
    // not decide anything here.
    if (!decode_SipHeaderTransport(argument, cause, audioOnly, t.facade) || !audioOnly)
        return;
    sourceTrace(t.facade, SMFacade::TraceInfo, kRxSource, __LINE__,
                "ANF-SHT SIP Header Transport: setting m_callDegradationToAudioOnly");
    auto* m = as<cUceMediaInfo>(t);
    setParam(*m, UCE_MSGPARAM_EXT2_BITWISEDATA);
    // Added with OR, so other media flags stay. mediaInfo on the sending side tests the same flag
    // together with the same parameter bit and then sends the header transport again.
    m->m_mediaFlags |= UCE_MEDIA_FLAG_AUDIO_ONLY;
}

void handle_apd(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& argument, void* context)
{
    sTarget t;
    if (!rxTarget(context, t) || t.type != UCE_MSGTYPE_PROGRESS)
        return;
    // The argument has to be a primitive BIT STRING. A constructed one splits its bits over
    // segments, and the fixed octet position used below would not hold.
    if (argument.empty() || argument.isConstructed() || argument.tagNumber() != ASN1::TAG_BIT_STRING)
    {
        rxError(t.facade, "LNQTM-RX FACILITY:Invalid APD parameter format");
        return;
    }
    // Bit 22 is the mask 0x02 of the third data octet (the fourth content
    // octet): at least 23 bits.
    const std::size_t length = argument.Length();
    // The first content octet counts the unused bits at the end. Four octets with a count of 1
    // give 24 - 1 = 23 bits, just enough for bit 22; a count of 2 gives 22 and is refused. From
    // five octets on there are at least 32 - 7 = 25 bits, so the count no longer matters.
    if (length < 4 || (length == 4 && argument.contents()[0] > 1))
    {
        rxError(t.facade, "LNQTM-RX FACILITY:Received APD with too few bits");
        return;
    }
    auto* p = as<cUceProgress>(t);
    if ((argument.contents()[3] & 0x02) != 0)
    {
        p->m_farEndRingBack = 1;
        rxInfo(t.facade, "LNQTM-RX FACILITY:APD-farEndTonesAvailable  found, m_farEndRingBack set");
    }
    else
    {
        // Written explicitly, so that a clear bit also takes back a ring-back mark set earlier in
        // this message.
        p->m_farEndRingBack = 0;
        rxInfo(t.facade, "LNQTM-RX FACILITY:APD-farEndTonesAvailable is clear, m_farEndRingBack clear");
    }
}

// A result keeps the stored invoke id, unlike the two answers below.
void handle_callRerouting_rr(const Q932::RoseRetResult& result, void* context)
{
    reroutingAnswer<Q932::RoseRetResult, sNqCallRerouteRr>(result, context, "callRerouting_rr", false,
                                                          UCE_MWCI_SIPQ_CALLREROUTE_RR, decode_CallRerouting_Rr);
}

void handle_callRerouting_re(const Q932::RoseRetError& error, void* context)
{
    reroutingAnswer<Q932::RoseRetError, sNqCallRerouteRe>(error, context, "callRerouting_re", true,
                                                         UCE_MWCI_SIPQ_CALLREROUTE_RE, decode_CallRerouting_Re);
}

// A reject is reported like an error, with the same type and the same record layout. Only the
// decoder differs, so the reader of the message needs one branch for both.
void handle_callRerouting_rej(const Q932::RoseReject& reject, void* context)
{
    reroutingAnswer<Q932::RoseReject, sNqCallRerouteRe>(reject, context, "callRerouting_rej", true,
                                                       UCE_MWCI_SIPQ_CALLREROUTE_RE, decode_CallRerouting_Rej);
}
}  // namespace LNQTM
