// The registrar's endpoint and contact state (registration, accessibility
// with its alarm, contact states, the proxy's connection id) and its
// notices: loss-of-communication alarms, feature-status batches, the
// registration-available notice, emergency-location notices and the limit
// and expiry reports.
#include "XdmDynamicContactRegModel.h"

#include "OpAlarm.h"
#include "OpLog.h"
#include "OpTime.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpointModel.h"
#include "XdmHandlerBase.h"
#include "XdmHandlerReg.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"

#include "VytArm.h"
#include "VytCfg.h"
#include "VytCom.h"
#include "VytEvt.h"
#include "VytPaths.h"
#include "XlaContactList.h"
#include "XlaEpInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
constexpr const char* kRsSource = "src/XdmDynamicContactReg";
// Catalogue numbers for the trace calls below: this one is traced with the name of a changed table
// and the registrar's identifier, the next carries free text, and the third reports a message that
// could not be sent, with its receiver and error number.
constexpr XdmCatalogEnum kRsChanged = static_cast<XdmCatalogEnum>(1047);
constexpr XdmCatalogEnum kRsText = static_cast<XdmCatalogEnum>(1193);
constexpr XdmCatalogEnum kRsSendFailed = static_cast<XdmCatalogEnum>(1089);
constexpr int kRsAlarmSet = 217;
// Bit of m_attributes recording that an alarm was raised for the endpoint. updateEndpointState
// sets it when it raises the alarm, and later clears an alarm only for an endpoint that carries
// it.
constexpr int32_t kRsAttrAlarm = 0x20000;
constexpr int32_t kRsAttr2Proxy = 0x800;
// Bit of m_attributes2 that lets setEndpointAccessible and updateAssociatedEndpointState do their
// work. An endpoint without it is left alone by both.
constexpr int32_t kRsAttr2Lost = 0x2000;
// Bit of m_attributes3 for an endpoint that is not audited. With it set, each change of state also
// raises or clears the alarm, and no immediate audit is requested.
constexpr int32_t kRsAttr3NoAudit = 0x800000;
// Contact bit that lets a change to state 3 add the contact's subscriber to a feature-status
// batch. Updating the contact clears it, so one failure leads to one notice.
constexpr int32_t kRsContactNotifyFailed = 0x4000000;

// The location manager's settings for a model with no handler to hold
// the configuration: read once for each parse of the node's settings store
// (vyt::cfgLoadShared gives the same parse until the store changes), not at
// each contact, so that a setting that is missing is reported once for the
// store, and a change is seen as soon as the store is read again, as a
// handler's configuration sees it. Without a store to compare, every call
// reads them, as before.
struct sRsE911Settings
{
    // Holding the parse, and not just its address, keeps it alive. A later parse therefore cannot
    // reuse the same address and be taken for the one already read.
    std::shared_ptr<const vyt::sCfgFile> m_store;
    bool m_enabled = false;
    AucString m_test1{32};
    AucString m_test2{32};
};

const sRsE911Settings& rsE911Settings()
{
    // One copy per thread, so no lock is needed. The returned reference stays valid, but the next
    // call on the same thread may change what it refers to, so notifyE911DM copies the values at
    // once.
    thread_local sRsE911Settings kept;
    std::shared_ptr<const vyt::sCfgFile> store = vyt::cfgLoadShared(vyt::keptCfgFile());
    // The null test comes first because a new copy also holds a null store. Without it, a missing
    // store would match that copy and the settings would never be read.
    if (store != nullptr && store == kept.m_store)
        return kept;
    // A failed read puts the default back, here and for the two strings. Otherwise a setting
    // removed from the store would keep the value of the earlier parse.
    if (!XdmConfiguration::readVytParameter(kept.m_enabled, "Quv/Service/E911/EnableRedSkyE911Manager"))
        kept.m_enabled = false;
    if (!XdmConfiguration::readVytParameter(kept.m_test1, "Quv/TCG/TestDN1"))
        kept.m_test1 = "";
    if (!XdmConfiguration::readVytParameter(kept.m_test2, "Quv/TCG/TestDN2"))
        kept.m_test2 = "";
    // Kept under the parse looked at before the reads: a change between
    // them is read again at the next call.
    kept.m_store = std::move(store);
    return kept;
}

// Gives the audit type's name for the log texts of updateEndpointState. The pointers are to string
// literals, so the caller frees nothing, and a number outside the list gives "UNKNOWN".
const char* rsAuditTypeName(int32_t type)
{
    switch (type)
    {
    case 0: return "ONDEMAND_AUDIT";
    case 1: return "SCHEDULED_AUDIT";
    case 2: return "CANCEL_SCHEDULED_AUDIT";
    case 3: return "IMMEDIATE_AUDIT";
    case 7: return "PERIODIC_AUDIT";
    default: return "UNKNOWN";
    }
}

// Keeps one entry per endpoint id: a second change to the same endpoint overwrites the first, so
// the list holds its latest state. The entry is a copy, so callers must finish changing the
// endpoint before they record it.
void rsRecord(XdmEndpointRecordList& list, const XdmEndpoint_t& endpoint)
{
    for (XdmEndpoint_t& e : list)
        if (e.m_id == endpoint.m_id)
        {
            e = endpoint;
            return;
        }
    list.push_back(endpoint);
}

// Raises (number 2) or clears (4) the loss-of-communication alarm of an
// endpoint name and address.
void rsSendAlarm(const char* name, const char* address, bool raise)
{
    // Name and address share 56 characters, and the name is served first. A name of 20 characters
    // leaves 36 for the address; one of 56 or more is cut to 56 and leaves the address empty.
    char cutName[57] = {};
    std::snprintf(cutName, sizeof cutName, "%s", name != nullptr ? name : "");
    const std::size_t room = 56 > std::strlen(cutName) ? 56 - std::strlen(cutName) : 0;
    std::string cutAddress(address != nullptr ? address : "");
    // Taking the smaller size means the string can only shrink. Resizing straight to the room left
    // would pad a short address with zero characters.
    cutAddress.resize(std::min(cutAddress.size(), room));
    const int number = raise ? 2 : 4;
    const char* text = raise ? "Loss of communication" : "Communication reestablished";
    char arg1[QUV_ALARM_ARG_SIZE] = {};
    char arg2[QUV_ALARM_ARG_SIZE] = {};
    char arg3[QUV_ALARM_ARG_SIZE] = {};
    char object[QUV_ALARM_OBJECT_SIZE] = {};
    char operatorText[QUV_ALARM_TEXT_SIZE] = {};
    // Prepares the faulty object and the operator text for the event. A zero return ends the work
    // here, with neither an event nor a log line.
    if (QuvAlarmEventProcessArgs("SIP-EP", cutName, cutAddress.c_str(), arg1, arg2, arg3, object, operatorText, text,
                                 kRsAlarmSet) == 0)
        return;
    // The operator text goes in as an argument of "%s", not as the format, so a percent sign in an
    // endpoint name is not read as a conversion.
    if (VytEvtSendEventExt(kRsAlarmSet, number, object, "%s", operatorText) != VytSuccess)
    {
        OpLogReport(kRsSource, __LINE__, 29, 5, 0,
                    "Error calling VytEvtSendEventExt() from QUV_ALARM_EVENT (faulty object = %s, event set = %d, "
                    "event num = %d",
                    object, kRsAlarmSet, number);
        return;
    }
    // The prefix "Event=217-2 " takes 12 characters and the terminator one more, 13 in all. A text
    // of 523 characters still gets the prefix; one of 524 is logged without it.
    if (std::strlen(operatorText) + 13 <= 536)
        OpLogReport(kRsSource, __LINE__, 28, 5, 0, "Event=%d-%d %s", kRsAlarmSet, number, operatorText);
    else
        OpLogReport(kRsSource, __LINE__, 28, 5, 0, "%s", operatorText);
}

// Whether the alarm is one of this registrar's for the object: raised by a
// registrar, its faulty object's three parts holding the object type, the
// endpoint name and the address. A faulty object whose parts do not end
// within the field matches nothing.
bool matchAlarm(const VytEvtAttr& alarm, const char* objectType, const char* name, const char* address)
{
    const char* fn = "XdmDynamicContactReg::matchAlarm";
    // The faulty object holds its three strings one after another, each ended by a zero byte. With
    // "SIP-EP" first, its length of 6 puts the second part at offset 7. If the first part has no
    // end within the field, the computed start lies beyond the field and the next test rejects it.
    const char* end = alarm.faultyObject + sizeof alarm.faultyObject;
    const char* part1 = alarm.faultyObject;
    const char* part2 = part1 + ::strnlen(part1, static_cast<std::size_t>(end - part1)) + 1;
    if (part2 >= end)
        return false;
    const char* part3 = part2 + ::strnlen(part2, static_cast<std::size_t>(end - part2)) + 1;
    // The third part must start inside the field and also end there. If strnlen uses up all the
    // remaining bytes, there is no terminator, and the trace and strstr calls below would read
    // past the field.
    if (part3 >= end || ::strnlen(part3, static_cast<std::size_t>(end - part3)) == static_cast<std::size_t>(end - part3))
        return false;
    // Placed after the bound checks because it prints the parts with "%s", which needs terminated
    // strings.
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> alarmType:%d, faultyObject:%s, faultyObj1:%s, epName:%s, ipAddress:%s", fn,
                     __LINE__, alarm.eventNumber, part1, part2, name, address);
    // The process name is checked for a terminator before strstr searches it. The searches test
    // for containment, not equality, so an empty name or address matches whatever the alarm holds.
    if (::strnlen(alarm.originatingProcess, sizeof alarm.originatingProcess) == sizeof alarm.originatingProcess ||
        std::strstr(alarm.originatingProcess, "XdmRegistrar") == nullptr || std::strstr(part1, objectType) == nullptr ||
        std::strstr(part2, name) == nullptr || std::strstr(part3, address) == nullptr)
        return false;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Match found: logId:%ld, sev:%d, faultyObject:%s", fn, __LINE__,
                     alarm.logId, alarm.severity, part1);
    return true;
}

bool rsAlarmActive(const char* name, const char* address)
{
    // Walks the alarms of event number 2, the one rsSendAlarm uses to raise. Name and address must
    // not be null, since they go on to strstr and "%s"; isAlarmActive replaces nulls before
    // calling.
    VytArmCursor_t cursor{};
    VytEvtAttr alarm{};
    bool active = false;
    // The loop does not stop at a match. Each matching alarm overwrites the flag, so the last one
    // read decides: a match that is active followed by one that is not gives false.
    for (int rc = VytArmGetAlarm(kRsAlarmSet, 2, &cursor, &alarm); rc == 0; rc = VytArmGetNextAlarm(&cursor, &alarm))
        if (matchAlarm(alarm, "SIP-EP", name, address))
            active = alarm.severity == VYT_EVT_SEVERITY_ACTIVE;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Alarm is %s for epName=%s address=%s", "XdmDynamicContactReg::isAlarmActive",
                     __LINE__, active ? "ON" : "OFF", name, address);
    return active;
}
} // namespace

// ---- endpoint state ------------------------------------------------------------------

bool XdmDynamicContactReg::isAlarmActive(const char* name, const char* address)
{
    // A null name or address becomes an empty string, which matchAlarm finds in every alarm, so a
    // null places no condition on that part.
    return rsAlarmActive(name != nullptr ? name : "", address != nullptr ? address : "");
}

// Raising is unconditional, while clearing first looks for an active alarm, so no "reestablished"
// event goes out for an alarm that is not there. This method leaves the endpoint's own alarm bit
// as it is; updateEndpointState handles that.
void XdmDynamicContactReg::triggerOrClearAlarm(const char* name, const char* address, bool trigger)
{
    if (trigger)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Trigger Loss of Comm Alarm", "XdmDynamicContactReg::triggerOrClearAlarm",
                         __LINE__);
        rsSendAlarm(name, address, true);
    }
    else if (isAlarmActive(name, address))
    {
        XDM_TRACE_CATALOG("XdmDynamicContactReg::triggerOrClearAlarm", XDM_LEVEL_RESULT, kRsText,
                          "Clearing Loss of Comm Alarm");
        rsSendAlarm(name, address, false);
    }
}

// Copies the lifetime, connection id and, where allowed, the address of a contact into its
// endpoint, then records the endpoint as changed. Which contact supplies them depends on whether
// the endpoint is already registered and on its keyset use. The endpoint is changed in place, so
// the caller sees the result too.
void XdmDynamicContactReg::registerEndpoint(XdmPlatform& platform, const XdmEndpointContact_t& c, XdmEndpoint_t& e)
{
    const bool dynamic = e.xlaRrqType() == XDM_RRQ_TYPE_DYNAMIC;
    // The first registration takes its values from whichever contact arrives, even for a keyset,
    // and this is the only branch that sets the registered state. The address is taken only by a
    // dynamic endpoint; other types keep the one they have.
    if (e.xlaRrqState() == XDM_RRQ_STATE_UNREGISTERED || e.xlaRrqState() == XDM_RRQ_STATE_UNASSIGNED)
    {
        e.m_timeToLive = c.m_timeToLive;
        e.m_connectionId = c.m_connectionId;
        e.setRrqState(XDM_RRQ_STATE_REGISTERED);
        if (dynamic)
        {
            e.setIpAddress(c.m_host);
            e.m_port = c.m_port;
        }
    }
    else if (e.m_keysetUse == TYPE_NON_KEYSET)
    {
        e.m_timeToLive = c.m_timeToLive;
        e.m_connectionId = c.m_connectionId;
        // A registered non-keyset endpoint keeps the address it already has, whatever its type. A
        // second contact from another host renews the lifetime and connection id but fills in host
        // and port only when the address is empty.
        if (e.m_ipAddress[0] == '\0')
        {
            e.setIpAddress(c.m_host);
            e.m_port = c.m_port;
        }
    }
    else if (c.m_type == TYPE_KEYSET_PRIMARY)
    {
        e.m_timeToLive = c.m_timeToLive;
        e.m_connectionId = c.m_connectionId;
        if (dynamic)
        {
            e.setIpAddress(c.m_host);
            e.m_port = c.m_port;
        }
    }
    else
    {
        // A keyset contact that is not the primary one must not replace the endpoint's data with
        // its own, so the primary contact is looked up and its values are used. If none is found,
        // the arriving contact stands in for it.
        XdmEndpointContact_t primary;
        const bool found = retrieve(platform, primary, e.m_id, nullptr, 0, nullptr, 0, TYPE_KEYSET_PRIMARY);
        const XdmEndpointContact_t& from = found ? primary : c;
        e.m_timeToLive = from.m_timeToLive;
        e.m_connectionId = from.m_connectionId;
        if (dynamic)
        {
            e.setIpAddress(from.m_host);
            e.m_port = from.m_port;
        }
    }
    char where[300] = {};
    std::snprintf(where, sizeof where, "(%s,%d)", e.m_ipAddress, e.m_port);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Object is identified: %s", "XdmDynamicContactReg::registerEndpoint",
                     __LINE__, where);
    // Comes after the branches because the list stores a copy; values set later would not reach
    // it.
    rsRecord(m_endpointList, e);
    XDM_TRACE_CATALOG("XdmDynamicContactReg::registerEndpoint", XDM_LEVEL_FLOW, kRsChanged, "ENDPOINT_T",
                      -m_identifier);
}

// Moves an endpoint to a state, where 1 means communication is lost and any other value means it
// is back, and brings log, alarm, change list and translation data into line. The loss type only
// selects the log text. Each return is a success, so callers cannot learn from it whether the
// translation data was written.
XdmCatalogEnum XdmDynamicContactReg::updateEndpointState(XdmPlatform& platform, XdmTranslationServer* translation,
                                                         XdmEndpoint_t& e, int state, int lossType, bool alarm)
{
    const char* fn = "XdmDynamicContactReg::updateEndpointState";
    AucString endpoint(256);
    identify(endpoint, 0, e.m_id, e.m_name, e.m_ipAddress, e.m_port, e.m_addressOfRecord);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                     "%s:%d> %s: regState=%d, commLossType=%d, alarm=%d, auditType=%d, auditable=%d, activeAlarm=%d", fn,
                     __LINE__, -endpoint, state, lossType, alarm ? 1 : 0, m_auditRequest.m_auditType,
                     (e.m_attributes3 & kRsAttr3NoAudit) == 0 ? 1 : 0, (e.m_attributes & kRsAttrAlarm) != 0 ? 1 : 0);
    const bool changed = e.m_registrationState != state;
    if (changed)
    {
        // The caller's wish for an alarm is widened only on a real change of state. An audited
        // endpoint under audit type 0 with alarm false changes state without an alarm; with the
        // no-audit bit, or audit type 1, the same change raises or clears one.
        alarm = (e.m_attributes3 & kRsAttr3NoAudit) != 0 || m_auditRequest.m_auditType != 0 || alarm;
        const char* type = rsAuditTypeName(m_auditRequest.m_auditType);
        char text[1024] = {};
        // A loss of type 2, which the calls in this file pass, matches neither loss text, so the
        // buffer stays empty and nothing is logged. A return of communication is logged for every
        // loss type.
        if (state == 1 && lossType == 0)
            std::snprintf(text, sizeof text,
                          "Loss of Communication: On Demand Audit Requested by SIP due to a signaling timeout - epName: "
                          "%s, epIpAddr: %s, auditType: %s",
                          e.m_name, e.m_ipAddress, type);
        else if (state == 1 && lossType == 1)
            std::snprintf(text, sizeof text,
                          "Loss of Communication: Unsuccessful Endpoint Audit result - epName: %s, epIpAddr: %s, "
                          "auditType: %s",
                          e.m_name, e.m_ipAddress, type);
        else if (state != 1)
            std::snprintf(text, sizeof text,
                          "Communication reestablished: successful audit result - epName: %s, epIpAddr: %s, "
                          "auditType: %s",
                          e.m_name, e.m_ipAddress, type);
        if (text[0] != '\0')
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kRsText, text);
            OpLogReport(kRsSource, __LINE__, 0, 4, 0x350028, "Loss of communication. Extra data: %s", text);
        }
    }
    bool alarmChanged = false;
    // Does not ask whether the state changed: a caller that passes alarm as true for an endpoint
    // already in state 1 sends the event again.
    if (alarm && state == 1)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kRsText, "Raise Loss of Comm Alarm");
        rsSendAlarm(e.m_name, e.m_ipAddress, true);
        e.setAttributeFlag(kRsAttrAlarm, true);
        alarmChanged = true;
    }
    else if (alarm && state != 1 && (e.m_attributes & kRsAttrAlarm) != 0)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_RESULT, kRsText, "Clearing Loss of Comm Alarm");
        // The endpoint's bit may outlast the alarm itself, so the clearing event is sent only if
        // the alarm is still active. The bit is dropped either way; otherwise each later return of
        // communication would try to clear it again.
        if (rsAlarmActive(e.m_name, e.m_ipAddress))
            rsSendAlarm(e.m_name, e.m_ipAddress, false);
        e.setAttributeFlag(kRsAttrAlarm, false);
        alarmChanged = true;
    }
    // A change of the alarm bit alone also has to be recorded, since it is part of the endpoint's
    // attributes. Only when neither state nor bit changed is there nothing to write.
    if (!changed && !alarmChanged)
        return XDM_CAT_SUCCESS;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Update endpoint data", fn, __LINE__);
    // The state is set before the two steps below, because both the change list and the
    // translation row are filled from the endpoint as it stands then.
    e.setRegistrationState(static_cast<int16_t>(state));
    rsRecord(m_endpointList, e);
    // The new state goes into the translation data at once (the command's
    // translation transaction).
    if (translation != nullptr)
    {
        XLA::Endpoint row;
        XdmEndpoint::setXlaEndpointData(row, e);
        // A failed write is only traced. The endpoint is already in the change list at this point
        // and stays there.
        if (translation->registerDynamic(platform, row, true) != XDM_CAT_SUCCESS)
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> The state of endpoint %d was not written to the translation data",
                             fn, __LINE__, e.m_id);
    }
    return XDM_CAT_SUCCESS;
}

// Brings a lost endpoint back: first its own state, then, if it is audited, the contacts
// associated with it. The order of the flag tests matters, as an endpoint not marked lost costs no
// lookups at all. Failures are not passed on; the answer is a success on each path.
XdmCatalogEnum XdmDynamicContactReg::setEndpointAccessible(XdmPlatform& platform, XdmDatabaseServer& database,
                                                           XdmTranslationServer* translation, XdmEndpoint_t& e)
{
    if ((e.m_attributes2 & kRsAttr2Lost) == 0)
        return XDM_CAT_SUCCESS;
    if (updateEndpointState(platform, translation, e, 0, 2, false) != XDM_CAT_SUCCESS ||
        (e.m_attributes3 & kRsAttr3NoAudit) != 0)
        return XDM_CAT_SUCCESS;
    // The request starts zeroed because its count is the next free place. updateContactStateList
    // passes it down to updateContactState, which adds subscribers and sends only full batches.
    cFsnXdmRequest request{};
    if (updateContactStateList(platform, database, translation, e.m_id, 0, request, 3, 0xFFFFFFFFu) ==
        XDM_CAT_SUCCESS)
        notifyFsn(platform, request, true, 0);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDynamicContactReg::updateContactState(XdmPlatform& platform, XdmDatabaseServer& database,
                                                        XdmTranslationServer* translation, XdmEndpointContact_t& c,
                                                        cFsnXdmRequest& request, int state)
{
    const char* fn = "XdmDynamicContactReg::updateContactState";
    AucString text(256);
    identify(text, c);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> State=%d for %s", fn, __LINE__, state, -text);
    // A contact already in the wanted state is left untouched, so it is neither put in the change
    // list nor announced.
    if (XdmRegistrationStateConvert(c.m_attributes) == state)
        return XDM_CAT_SUCCESS;
    XdmEndpoint_t e;
    e.m_id = c.m_endpointId;
    // The answer is the last answer of the endpoint reads and state changes
    // below: a contact whose endpoint cannot be read is still updated, and
    // says so.
    XdmCatalogEnum result = retrieveEndpoint(platform, database, e, false);
    const bool read = result == XDM_CAT_SUCCESS;
    bool update = true;
    bool notify = false;
    if (read && state == 2)
    {
        // For such an endpoint the loss belongs to the endpoint, not the contact: the endpoint
        // goes to state 1 and the contact is not written at all.
        if (isEndpointProfile(e))
            return updateEndpointState(platform, translation, e, 1, 2, false);
        if (c.m_associatedEndpointId > 0)
        {
            XdmEndpoint_t proxy;
            proxy.m_id = c.m_associatedEndpointId;
            result = retrieveEndpoint(platform, database, proxy, false);
            // Losing a contact also marks its associated endpoint as lost, but only from state 0,
            // so one already lost is not handled again. The contact itself is still updated below,
            // whatever this read or change answers.
            if (result == XDM_CAT_SUCCESS && proxy.m_registrationState == 0)
                result = updateEndpointState(platform, translation, proxy, 1, 2, false);
        }
    }
    else if (state == 3)
    {
        if (read && isEndpointProfile(e))
            update = false;
        else
            notify = true;
    }
    else if (read && isEndpointProfile(e))
        update = false;
    if (notify)
    {
        // Must be tested before the update below, which clears the bit.
        if ((c.m_attributes & kRsContactNotifyFailed) != 0)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> NOTIFY failure reported, sending FSN notification to %s", fn,
                             __LINE__, -text);
            XLA::XlaEpInfoReqMsg q;
            copyField(q.m_requester, sizeof q.m_requester, platform.getProcess(), 128);
            q.m_epId = c.m_endpointId;
            XLA::XlaEpInfoReplyMsg reply;
            // A failed lookup only leaves the subscriber out of the batch; the contact is still
            // updated. With flush false the index may wait in the request, so whoever owns the
            // request has to flush it after the last contact.
            if (XLA::xlaGetEpInfo(q, reply) == 1 && reply.m_returnCode == 0)
                notifyFsn(platform, request, false, reply.m_epProfileId);
        }
        else
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> No NOTIFY failure reported, skipping FSN notification for %s",
                             fn, __LINE__, -text);
    }
    if (update)
    {
        c.m_attributes &= ~kRsContactNotifyFailed;
        c.setRegistrationState(state);
        bool replaced = false;
        // A contact already waiting in the change list is replaced, not added twice, and keeps its
        // own request index so that it still belongs to the same part of the request. The
        // contact's changes come first because the entry is a copy.
        for (XdmEndpointContactRequest_t& m : m_modifyList)
            if (m.m_id == c.m_id)
            {
                m = XdmEndpointContactRequest_t(c, m.m_requestIndex);
                replaced = true;
            }
        if (!replaced)
            m_modifyList.emplace_back(c);
    }
    return result;
}

// Applies one state to the contacts associated with an endpoint, apart from the excluded one, by
// calling updateContactState for each. The contacts come from the translation data, so without a
// translation server there is nothing to do. The caller owns the batch in the request and sends
// the remainder.
XdmCatalogEnum XdmDynamicContactReg::updateContactStateList(XdmPlatform& platform, XdmDatabaseServer& database,
                                                            XdmTranslationServer* translation, int associatedEndpointId,
                                                            int excludedContactId, cFsnXdmRequest& request, int state,
                                                            uint32_t filter)
{
    const char* fn = "XdmDynamicContactReg::updateContactStateList";
    if (translation == nullptr)
        return XDM_CAT_SUCCESS;
    XdmContactList list;
    if (retrieveList(platform, *translation, associatedEndpointId, excludedContactId, filter, list) < 1)
        return XDM_CAT_SUCCESS;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> assocEpId=%d, excludedContactId=%d, registrationState=%d, filter=%d", fn,
                     __LINE__, associatedEndpointId, excludedContactId, state, static_cast<int>(filter));
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Found %d contacts to update", fn, __LINE__, list.size());
    bool anyGood = false;
    bool anyTried = false;
    XdmCatalogEnum last = XDM_CAT_SUCCESS;
    for (int32_t i = 0; i < list.size(); ++i)
    {
        XdmEndpointContact_t c(list.at(i));
        // updateContactState would answer success for such a contact without doing anything.
        // Skipping it here keeps that from counting as a good result and hiding failures of the
        // others.
        if (XdmRegistrationStateConvert(c.m_attributes) == state)
            continue;
        anyTried = true;
        const XdmCatalogEnum r = updateContactState(platform, database, translation, c, request, state);
        if (r == XDM_CAT_SUCCESS)
            anyGood = true;
        else
            last = r;
    }
    // One good update is enough: with three contacts tried and two failing, the answer is a
    // success. If all three fail, it is the code of the last one, and if none needed a change, a
    // success.
    return !anyTried || anyGood ? XDM_CAT_SUCCESS : last;
}

// Acts when a contact shows that the proxy it came through may be reachable again. The flags are
// checked in the quick endpoint data first, and the database is read only for a proxy marked lost.
XdmCatalogEnum XdmDynamicContactReg::updateAssociatedEndpointState(XdmPlatform& platform, XdmDatabaseServer& database,
                                                                   XdmTranslationServer* translation,
                                                                   int associatedEndpointId)
{
    const char* fn = "XdmDynamicContactReg::updateAssociatedEndpointState";
    if (associatedEndpointId < 1)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Contact has no associated endpoint to update", fn, __LINE__);
        return XDM_CAT_SUCCESS;
    }
    XLA::XlaEpInfoReqMsg q;
    copyField(q.m_requester, sizeof q.m_requester, platform.getProcess(), 128);
    q.m_epId = associatedEndpointId;
    XLA::XlaEpInfoReplyMsg reply;
    // Both the call and the status in its reply must be good. A failure here is traced and
    // answered with success, while a failed database read further down is returned to the caller.
    if (XLA::xlaGetEpInfo(q, reply) != 1 || reply.m_returnCode != 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Error retrieving associated endpoint data for epId=%d from XLA", fn,
                         __LINE__, associatedEndpointId);
        return XDM_CAT_SUCCESS;
    }
    const bool proxy = (reply.m_attributes2 & kRsAttr2Proxy) != 0;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> AssocEpId = %d, PROXY flag is %s", fn, __LINE__, associatedEndpointId,
                     proxy ? "set" : "not set");
    if (!proxy || (reply.m_attributes2 & kRsAttr2Lost) == 0)
        return XDM_CAT_SUCCESS;
    XdmEndpoint_t p;
    p.m_id = associatedEndpointId;
    const XdmCatalogEnum read = retrieveEndpoint(platform, database, p, false);
    if (read != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Error retrieving associated endpoint data for epId=%d from DB", fn,
                         __LINE__, associatedEndpointId);
        return read;
    }
    // An audited proxy: the presence manager audits it now. One without
    // audits: its scheduled audit is cancelled and it is taken as reachable
    // again.
    XdmEndpointAuditRequest_t request;
    if ((p.m_attributes3 & kRsAttr3NoAudit) == 0)
    {
        sendEndpointAuditRequest(platform, IMMEDIATE_AUDIT, p, request, false);
        // The endpoint's state is not touched on this path; asking for the audit does not by
        // itself mark the proxy as reachable.
        return XDM_CAT_SUCCESS;
    }
    sendEndpointAuditRequest(platform, CANCEL_SCHEDULED_AUDIT, p, request, false);
    // The no-audit bit is set here, so a change from state 1 to 0 also clears the alarm if the
    // endpoint carries the alarm bit, even though alarm is passed as false.
    return updateEndpointState(platform, translation, p, 0, 2, false);
}

// Gives the stored contacts that share a proxy's alias the connection id of the contact now being
// registered, so that they do not keep the id of an earlier connection. It applies only when the
// request came over TLS through a known endpoint, and it relies on the add or modify list being
// filled beforehand.
void XdmDynamicContactReg::updateAssociatedEndpointConnectionId(XdmPlatform& platform, XdmDatabaseServer& database,
                                                                XdmTranslationServer* translation)
{
    if (m_viaEndpoint.m_transport != XDM_TRANSPORT_TLS || m_viaEndpoint.m_id < 1 || translation == nullptr)
        return;
    XLA::XlaContactListReqMsg q;
    copyField(q.m_requester, sizeof q.m_requester, platform.getProcess(), 128);
    q.m_epId = m_viaEndpoint.m_id;
    q.m_withExpired = true;
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    if (XLA::xlaGetContactList(q, reply) != 1)
        return;
    if (reply.m_returnCode != 0)
    {
        // The list read but answered with an error status: nothing to
        // bring up to date.
        XDM_TRACE_CATALOG("XdmDynamicContactReg::updateAssociatedEndpointConnectionId", XDM_LEVEL_RESULT, 1027,
                          "contact list of endpoint", std::to_string(q.m_epId).c_str());
        return;
    }
    // The first added contact is preferred, provided it already has an id; otherwise the first
    // modified one serves. Without either, or without an alias to compare, there is nothing to
    // match stored contacts against.
    const XdmEndpointContactRequest_t* reference = nullptr;
    if (!m_addList.empty() && m_addList.front().m_id > 0)
        reference = &m_addList.front();
    else if (!m_modifyList.empty())
        reference = &m_modifyList.front();
    if (reference == nullptr || reference->m_associatedEndpointAlias[0] == '\0')
        return;
    // A copy, not a reference: the loop appends to m_modifyList, which may move its elements and
    // leave a pointer into the list dangling.
    const XdmEndpointContactRequest_t r = *reference;
    // The reported number is capped at the size of the reply's array. The rows are then copied, so
    // the loop works on its own data and not on the thread's shared reply while it makes further
    // calls.
    const int count = std::min(reply.m_numContacts, XLA::XLA_MAX_CONTACTS);
    std::vector<XLA::TblContact> rows(reply.m_contacts, reply.m_contacts + count);
    for (XLA::TblContact& row : rows)
    {
        // Rows under another alias are not concerned, and rows that already have the new
        // connection id need no write.
        if (std::strncmp(row.m_host, r.m_associatedEndpointAlias, 132) != 0 || row.m_connId == r.m_connectionId)
            continue;
        XdmEndpointContact_t stored;
        XdmContactSelection selection;
        // The full contact is read by its binding id, because the update writes a whole contact
        // while the row is only the translation server's view of it.
        selection.add("EPT_CONTACT_DEVICE_ID", "=", row.m_bindingId);
        if (retrieve(platform, database, stored, selection, nullptr) != XDM_CAT_SUCCESS)
            continue;
        stored.m_connectionId = r.m_connectionId;
        if (databaseUpdate(platform, database, stored) != XDM_CAT_SUCCESS)
            continue;
        // The row takes the new id only after the database has accepted it, so the translation
        // data is not moved ahead of the database. The contact enters the change list last, once
        // both writes have succeeded; a failure at any step passes on to the next row.
        row.m_connId = r.m_connectionId;
        if (translation->modifyEndpointContact(platform, m_viaEndpoint.m_id, row, false, -1, 0) == XDM_CAT_SUCCESS)
        {
            m_modifyList.emplace_back(stored);
            XDM_TRACE_CATALOG("XdmDynamicContactReg::updateAssociatedEndpointConnectionId", XDM_LEVEL_FLOW, kRsChanged,
                              "EPT_CONTACT_DEVICE_T", -m_identifier);
        }
    }
}

// ---- notices ---------------------------------------------------------------------------

XdmCatalogEnum XdmDynamicContactReg::notifyFsn(XdmPlatform& platform, cFsnXdmRequest& request, bool flush,
                                               int subscriberIndex)
{
    const char* fn = "XdmDynamicContactReg::notifyFsn";
    // Worked out before the index is added. With a limit of 10 and 9 already held, 9 + 1 equals
    // 10, so this call fills the last place and sends the batch.
    const bool full = flush || request.m_count + 1 == m_maxNotifyEndpoints;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Subscriber index=%d", fn, __LINE__, subscriberIndex);
    // The count is checked against both the configured limit and the fixed 123, so a larger
    // setting cannot lead to a write beyond place 122. An index below 1 is not stored, which lets
    // a caller flush with 0.
    if (request.m_count < m_maxNotifyEndpoints && request.m_count >= 0 && request.m_count < 123 && subscriberIndex >= 1)
    {
        request.m_index[request.m_count++] = subscriberIndex;
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> subscriberIndex=%d", fn, __LINE__, subscriberIndex);
    }
    if (!full)
        return XDM_CAT_SUCCESS;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Subscriber count: %d", fn, __LINE__, request.m_count);
    if (!platform.sendMessage("fsnlocal", XDM_MSG_FSN_REQUEST, &request, sizeof request, false))
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Failed to send SRS_FSN_XDM_REQUEST to %s", fn, __LINE__, "fsnlocal");
    // Empties the batch for reuse whether or not it was sent. Without this the next index would
    // follow the old ones and they would be sent again.
    std::memset(&request, 0, sizeof request);
    return XDM_CAT_SUCCESS;
}

// Tells the database registrar of this node that registrations are waiting, and how many. The
// count grows with each call and goes back to zero when a notice is sent, so calls that send
// nothing are made up for by a later one.
void XdmDynamicContactReg::sendRegistrationAvailable(XdmPlatform& platform, const char* caller)
{
    const char* fn = "XdmDynamicContactReg::sendRegistrationAvailable";
    int32_t count = 1;
    if (m_handlerReg != nullptr)
    {
        // Stored back before any check, so an early return keeps it. With 3 pending the count
        // becomes 4; if the queue is overloaded now, the next call that gets through reports 5.
        count = m_handlerReg->getPendingTransactions() + 1;
        m_handlerReg->setPendingTransactions(count);
    }
    else
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Error Accessing the pointer to the Handler Object (%s)", fn, __LINE__,
                         caller != nullptr ? caller : "");
    // Inside a command group the registrar sends one notice after the
    // group's commit, for all its transactions.
    if (platform.holdingSends())
    {
        // The cast gives null for a missing handler or one of another class. The notice is then
        // sent at once, not held for the commit.
        if (auto* registrar = dynamic_cast<XdmHandlerReg*>(m_handlerReg); registrar != nullptr)
        {
            registrar->holdRegistrationNotice();
            return;
        }
    }
    const char* receiver = platform.getNodeId() == 1 ? "XdmDbRegistrar1" : "XdmDbRegistrar2";
    VytComQueueInfo_t info{};
    int usage = 0;
    // Overload starts at 75 percent. If the usage cannot be read, the queue counts as free and the
    // notice is sent.
    if (getQueueUsage(usage, receiver, info) && usage > 74)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR,
                         "%s:%d> %s is in overload. REGISTRATION_AVAILABLE message will not be sent. (Queue Usage = "
                         "%d%%)",
                         fn, __LINE__, receiver, usage);
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Number of pending transactions increased to %d", fn, __LINE__,
                         count);
        return;
    }
    if (m_handlerReg != nullptr)
    {
        // The handler's count can be reset here because the local variable still holds the number
        // that goes into the message.
        m_handlerReg->setPendingTransactions(0);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Pending transactions are reset.", fn, __LINE__);
    }
    // The message is 16 zero bytes with the count in bytes 8 to 11, in the machine's own byte
    // order. The copy avoids writing an int32_t through a byte pointer, and the receiver must read
    // the same place.
    unsigned char notice[16] = {};
    std::memcpy(notice + 8, &count, sizeof count);
    if (platform.sendMessage(receiver, XDM_MSG_REGISTRATION_AVAILABLE, notice, sizeof notice, false))
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> XDM_REGISTRATION_AVAILABLE sent to %s ", fn, __LINE__, receiver);
    else
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kRsSendFailed, receiver, ___VytErrno);
}

// Decides whether a contact's change goes to the location manager, and in which form. It returns 0
// when a notice was passed on, and 1 when it was skipped or failed, so the caller cannot tell
// those two apart.
int XdmDynamicContactReg::notifyE911DM(XdmPlatform& platform, const XdmEndpointContact_t& contact, bool removal)
{
    const char* fn = "XdmDynamicContactReg::notifyE911DM";
    // Only the node that made the change tells the location manager.
    if (getCommandType() == XDM_COMMAND_PROPAGATE)
        return 1;
    bool enabled = false;
    AucString test1(32);
    AucString test2(32);
    if (m_handlerReg != nullptr)
    {
        const XdmConfiguration& c = m_handlerReg->getConfiguration();
        enabled = c.getEnableRedSkyE911Manager();
        c.getTcgTestDn1(test1);
        c.getTcgTestDn2(test2);
    }
    else
    {
        // No handler to hold the configuration: the platform's settings.
        const sRsE911Settings& settings = rsE911Settings();
        enabled = settings.m_enabled;
        test1 = -settings.m_test1;
        test2 = -settings.m_test2;
    }
    if (!enabled)
    {
        // Only the trace is limited, to 400 characters, and its precision is needed because the
        // location data is a byte buffer with no promised terminator. The dispatch below gets the
        // full length.
        const int shown = m_pidfLoLength > 400 ? 400 : m_pidfLoLength;
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> RedSky feature is not enabled", fn, __LINE__);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> PIDFLO: %.*s, length: %d", fn, __LINE__, m_pidfLo.empty() ? 0 : shown,
                         m_pidfLo.empty() ? "" : reinterpret_cast<const char*>(m_pidfLo.data()), m_pidfLoLength);
        // With the feature off, the location data received with the request is forwarded as it is.
        // The test numbers and the endpoint's flags are not looked at, and removal plays no part.
        // Empty data is passed as a null pointer.
        return dispatchPidfLoToE911DM(platform, contact,
                                      m_pidfLo.empty() ? nullptr : reinterpret_cast<const char*>(m_pidfLo.data()),
                                      m_pidfLoLength)
                   ? 0
                   : 1;
    }
    // Both test numbers must be configured before either is compared; with only one set, the
    // contact is treated like any other.
    if (test1.length() > 0 && test2.length() > 0 &&
        (std::strncmp(-test1, contact.m_contactAlias, sizeof contact.m_contactAlias) == 0 ||
         std::strncmp(-test2, contact.m_contactAlias, sizeof contact.m_contactAlias) == 0))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> %s is a TCG subscriber, skipping notification", fn, __LINE__,
                         contact.m_contactAlias);
        return 1;
    }
    XLA::XlaEpInfoReqMsg q;
    copyField(q.m_requester, sizeof q.m_requester, platform.getProcess(), 128);
    q.m_epId = contact.m_endpointId;
    XLA::XlaEpInfoReplyMsg reply;
    // Only a definite answer stops the notice. If the endpoint cannot be read, or the reply
    // carries an error status, the code goes on and notifies, so a lookup failure does not hold
    // back an emergency location.
    if (XLA::xlaGetEpInfo(q, reply) == 1)
    {
        if (reply.m_returnCode != 0)
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Unable to read endpoint data from XLA for epId=%d", fn,
                             __LINE__, contact.m_endpointId);
        else if (reply.m_accountAuth != 1)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> epId=%d is not a subscriber, skipping notification", fn,
                             __LINE__, contact.m_endpointId);
            return 1;
        }
        else if ((reply.m_attributes4 & XLA::EP_ATTR4_NO_E911_PUBLISH) != 0)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_RESULT,
                             "%s:%d> Skipping notification: Do Not Publish Registration To RedSky E911DM is set for "
                             "epId=%d",
                             fn, __LINE__, contact.m_endpointId);
            return 1;
        }
    }
    return notifyRegistrationToE911DM(platform, contact, removal) ? 0 : 1;
}

// Reports a registration refused because a limit was reached. Code 391 covers contacts per
// subscriber, with a separate setting and event for keysets, and code 390 covers subscribers per
// device. Any other code leaves the text null and nothing is reported.
void XdmDynamicContactReg::logLimitError(XdmCatalogEnum code, const XdmEndpoint_t& e, const XdmEndpointContact_t& c)
{
    const char* text = nullptr;
    const char* key = nullptr;
    int32_t limit = 0;
    unsigned event = 0;
    if (code == 391 && e.m_keysetUse != 0)
    {
        text = "Failed to register device %s-%d for keyset DN %s. Maximum number of contacts allowed per subscriber "
               "DN has been reached. The limit is defined by VYT parameter %s (Current= %d)";
        key = "Quv/Xdm/MaxEndpointDevices";
        limit = m_maxKeysetContacts;
        event = 0x350004;
    }
    else if (code == 391)
    {
        text = "Failed to register device %s-%d for non-keyset DN %s. Maximum number of contacts allowed per "
               "subscriber DN has been reached. The limit is defined by VYT parameter %s (Current= %d)";
        key = "Quv/Xdm/MaxNonKeysetContacts";
        limit = m_maxNonKeysetContacts;
        event = 0x350003;
    }
    else if (code == 390)
    {
        text = "Failed to register device %s-%d for keyset DN %s. Maximum number of subscriber DNs per device has "
               "been reached. The limit is defined by VYT parameter %s (Current= %d)";
        key = "Quv/Xdm/MaxDeviceContacts";
        limit = m_maxDeviceContacts;
        event = 0x350005;
    }
    if (text == nullptr)
        return;
    char line[600];
    // The chosen text is itself the format, so all three must take the same values in the same
    // order: host, port, endpoint name, setting name, limit. The result is cut to fit the buffer.
    std::snprintf(line, sizeof line, text, c.m_host, c.m_port, e.m_name, key, limit);
    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> %s", "XdmDynamicContactReg::logLimitError", __LINE__, line);
    OpLogReport(kRsSource, __LINE__, 34, 1, event, "%s", line);
    // A VIP endpoint gets the same line a second time under another report number, in addition to
    // the usual report.
    if (e.m_vip == 1)
        OpLogReport(kRsSource, __LINE__, 39, 1, event, "%s", line);
}

// Reports an expired contact, with a second report for a VIP. The endpoint is looked up only for
// the wording and the VIP mark, so a failed lookup still gives a report, worded "Endpoint" and
// without the VIP one.
void XdmDynamicContactReg::logContactExpiration(XdmPlatform& platform, const XdmEndpointContact_t& c)
{
    XLA::XlaEpInfoReqMsg q;
    copyField(q.m_requester, sizeof q.m_requester, platform.getProcess(), 128);
    q.m_epId = c.m_endpointId;
    XLA::XlaEpInfoReplyMsg reply;
    bool vip = false;
    const char* kind = "Endpoint";
    if (XLA::xlaGetEpInfo(q, reply) == 1 && reply.m_returnCode == 0)
    {
        vip = reply.m_vip;
        if (reply.m_accountAuth == 1)
            kind = "Subscriber DN";
    }
    else
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR,
                         "%s:%d> Error retrieving Endpoint Data from XLA. Endpoint Id= %d. VIP Attribute could not be "
                         "determined",
                         "XdmDynamicContactReg::logContactExpiration", __LINE__, c.m_endpointId);
    char when[64] = {};
    const std::time_t t = c.m_expirationTime;
    std::tm parts{};
    // localtime_r fills the local structure, so threads do not share a result. If the time cannot
    // be converted, the text stays empty and the report goes out without it.
    if (::localtime_r(&t, &parts) != nullptr)
        std::strftime(when, sizeof when, "%a %b %d %H:%M:%S %Y", &parts);
    // The precision of 132 limits how much of the alias and host is printed, and also how far they
    // are read if a field is full and has no terminator.
    OpLogReport(kRsSource, __LINE__, 38, 1, 0x35001D,
                "%s Expired: Endpoint Id=%d, Alias: %.132s, Host: %.132s-%d, Expiration Time: %s", kind,
                c.m_endpointId, c.m_contactAlias, c.m_host, c.m_port, when);
    if (vip)
        OpLogReport(kRsSource, __LINE__, 39, 1, 0x35001D,
                    "%s Expired: Endpoint Id=%d, Alias: %.132s, Host: %.132s-%d, Expiration Time: %s", kind,
                    c.m_endpointId, c.m_contactAlias, c.m_host, c.m_port, when);
}
} // namespace XDM
