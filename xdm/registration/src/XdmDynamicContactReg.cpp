// The registrar model's data: construction and reset, the class-wide
// settings, the working lists' small operations, the overload level and the
// registration audit timer; and the clearing of an endpoint's contacts from
// both stores, which the endpoint model uses.
#include "XdmDynamicContactRegModel.h"

#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpointModel.h"
#include "XdmHandlerBase.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"

#include "OpTime.h"

#include "VytCom.h"

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <string>

namespace XDM
{
// Index 0, 1 or 2 in these three arrays is the overload level that getOverloadLevel returns. The
// values are the seconds between audits, so a busier queue makes the audit run less often.
int32_t XdmDynamicContactReg::m_expireInterval[3] = {60, 300, 1800};
// The most expiry-list entries one audit handles at each level. The 0 at level 2 makes
// registrationAudit skip the walk through the table altogether.
int32_t XdmDynamicContactReg::m_maximumUnregisterCount[3] = {100, 50, 0};
// Queue usage at which a level begins. Entry 0 is never compared, only traced, because level 0 is
// whatever lies below entry 1.
int32_t XdmDynamicContactReg::m_overloadLevel[3] = {0, 60, 80};
int32_t XdmDynamicContactReg::m_firstRegisterExpireInterval = 600;
bool XdmDynamicContactReg::m_enableMultiplePrimaryLines = false;
// Seconds past a contact's expiry after which the audit removes it whatever its endpoint's state;
// 604800 is seven days of 86400 seconds.
int32_t XdmDynamicContactReg::m_maxRenewalTime = 604800;
int32_t XdmDynamicContactReg::m_maxNotifyEndpoints = 123;
bool XdmDynamicContactReg::m_supportUnreachableState = false;
// Grace period in seconds: the audit leaves a contact alone until it has been expired for longer
// than this.
int32_t XdmDynamicContactReg::m_registerExpireDelay = 600;
bool XdmDynamicContactReg::m_processAuditFlag = false;
XdmCrc32 XdmDynamicContactReg::m_crc32;

namespace
{
constexpr XdmCatalogEnum kRgLevelLimit = static_cast<XdmCatalogEnum>(1093);
constexpr XdmCatalogEnum kRgTimerStarted = static_cast<XdmCatalogEnum>(366);
constexpr XdmCatalogEnum kRgTimerNotStarted = static_cast<XdmCatalogEnum>(368);
// Floor in seconds for the three configured audit intervals, so a zero or negative setting cannot
// turn into a timer that fires without pause.
constexpr int32_t kRgMinimumInterval = 60;
// The audit timer as last known running (started here or so answered by the
// timer service): the service is asked again only a second later, not at
// every registration (one round trip each).
struct sRgTimerSeen
{
    VytTmTimerId m_id{};
    // Taken from the steady clock, so a change of the node's wall time neither stretches nor cuts
    // short the second for which the answer holds.
    std::chrono::steady_clock::time_point m_at{};
    // While this is false the other two members mean nothing; auditTimerStopped only has to reset
    // this one.
    bool m_known = false;
};
sRgTimerSeen gRgTimerSeen;
constexpr auto kRgTimerSeenFor = std::chrono::seconds(1);
// Call this only when the timer service has just confirmed or started the timer, because it opens
// a new period in which the service is not asked.
void rgTimerSeenRunning(const VytTmTimerId& id)
{
    gRgTimerSeen.m_id = id;
    gRgTimerSeen.m_at = std::chrono::steady_clock::now();
    gRgTimerSeen.m_known = true;
}
// Upper bound that setConfiguration puts on the configured number of endpoints to notify; it
// equals the default of m_maxNotifyEndpoints.
constexpr int32_t kRgMaximumNotify = 123;
// The remove command of the dynamic-contact model, which a clear of
// registrations is.
constexpr int32_t kRgRemoveCommand = 0x1000686;
constexpr XdmCatalogEnum kRgCleared = static_cast<XdmCatalogEnum>(364);
constexpr XdmCatalogEnum kRgNotAllCleared = static_cast<XdmCatalogEnum>(365);
constexpr XdmCatalogEnum kRgNotStaticNorDynamic = static_cast<XdmCatalogEnum>(206);

int32_t rgAtLeast(int32_t value, int32_t minimum) { return value < minimum ? minimum : value; }
} // namespace

XdmDynamicContactReg::XdmDynamicContactReg()
{
    setModelType(XDM_MODEL_DYNAMIC_ENDPOINT_CONTACT);
    // The members start as clear(false) leaves them (their initialisers and
    // the records' own constructors): only the class-wide settings are reset.
    resetSettings();
}

XdmDynamicContactReg::~XdmDynamicContactReg() = default;

// Repeats the initial values of the static members, and the two sets must stay equal. The settings
// are shared by all objects, so constructing or clearing any one of them puts the defaults back
// for the others too; setConfiguration has to run afterwards before configured values count again.
void XdmDynamicContactReg::resetSettings()
{
    m_expireInterval[0] = 60;
    m_expireInterval[1] = 300;
    m_expireInterval[2] = 1800;
    m_maximumUnregisterCount[0] = 100;
    m_maximumUnregisterCount[1] = 50;
    m_maximumUnregisterCount[2] = 0;
    m_overloadLevel[0] = 0;
    m_overloadLevel[1] = 60;
    m_overloadLevel[2] = 80;
    m_firstRegisterExpireInterval = 600;
    m_enableMultiplePrimaryLines = false;
    m_maxRenewalTime = 604800;
    m_maxNotifyEndpoints = 123;
    m_supportUnreachableState = false;
    m_registerExpireDelay = 600;
    m_processAuditFlag = false;
}

// Returns the object to its newly constructed state and resets the class-wide settings with it.
// The base part is cleared only when derived is true; with false, whatever XdmContactBase holds is
// left as it is.
void XdmDynamicContactReg::clear(bool derived)
{
    m_sipProcessAlias.clear();
    m_auditExpirationTime = 0;
    m_doNotReply = false;
    m_viaEndpoint.clear();
    m_dataSyncRequest = 0;
    m_requestorEpId = 0;
    // The whole arrays are zeroed rather than just their first character, so nothing of the
    // previous request's user name, realm or m_a1 stays behind in the object.
    std::memset(m_userName, 0, sizeof m_userName);
    std::memset(m_realm, 0, sizeof m_realm);
    std::memset(m_a1, 0, sizeof m_a1);
    m_pidfLo.clear();
    m_pidfLoLength = 0;
    m_newContact[0] = m_newContact[1] = false;
    m_endpointModified = false;
    // The one flag here whose resting value is true: connection paths are updated unless a request
    // turns that off.
    m_updateConnectionPath = true;
    m_updateUuid = false;
    m_endOfRecord = false;
    m_replicateToQueue = false;
    // Only the pointer is dropped. registrationAudit checks it for null before it reports the
    // audit time.
    m_handlerReg = nullptr;
    m_auditRequest.clear();
    m_accessToken.clear();
    m_hashedCallId = 0;
    m_requestEndpointId = 0;
    m_bindings.clear();
    // Minus one stands for no value, since 0 could be a real one.
    m_requestListed = -1;
    m_createdLines.clear();
    m_createdBindings = 0;
    resetSettings();
    if (derived)
        XdmContactBase::clear(true);
}

// Loads the class-wide settings, so the new values apply to all objects at once. Entry 0 of
// m_overloadLevel is not configurable and keeps its 0. The thresholds are taken as they come:
// getOverloadLevel tests level 1 first, so level 1 can only occur if the second threshold is
// higher than the first.
XdmCatalogEnum XdmDynamicContactReg::setConfiguration(const XdmConfiguration& c)
{
    // A configured interval of 30 becomes 60, while 300 stays 300. The interval for the first
    // timer, further down, is taken without this floor.
    m_expireInterval[0] = rgAtLeast(c.getRegisterExpireInterval(), kRgMinimumInterval);
    m_maximumUnregisterCount[0] = c.getMaximumUnregisterCount();
    m_overloadLevel[1] = c.getRegistrarOverloadLevel1();
    m_expireInterval[1] = rgAtLeast(c.getRegisterExpireInterval1(), kRgMinimumInterval);
    m_maximumUnregisterCount[1] = c.getMaximumUnregisterCount1();
    m_overloadLevel[2] = c.getRegistrarOverloadLevel2();
    m_expireInterval[2] = rgAtLeast(c.getRegisterExpireInterval2(), kRgMinimumInterval);
    m_maximumUnregisterCount[2] = c.getMaximumUnregisterCount2();
    m_firstRegisterExpireInterval = c.getFirstRegisterExpireInterval();
    m_enableMultiplePrimaryLines = c.getMultiPrimaryFlag();
    m_maxRenewalTime = c.getMaximumRegistrationRenewal();
    const int32_t notify = c.getMaximumNotifyEndpoints();
    // Only the upper side is bounded: 200 becomes 123, while 50 passes unchanged.
    m_maxNotifyEndpoints = notify > kRgMaximumNotify ? kRgMaximumNotify : notify;
    m_supportUnreachableState = c.getSupportUnreachableState();
    m_registerExpireDelay = c.getRegisterExpireDelay();
    m_processAuditFlag = c.getProcessAuditFlag();
    return XdmContactBase::setConfiguration(c);
}

// Names the partner node's process, or its alias when toAliases is set. The result is null when
// there is no partner, on a single node or a simplex cluster, so callers must test it. Node 1 gets
// the names with 2, and any other node id gets those with 1.
const char* XdmDynamicContactReg::peerName(XdmPlatform& platform, bool toAliases)
{
    if (platform.getNodeBreadth() < 2 || platform.getClusterConfSimplex())
        return nullptr;
    const bool first = platform.getNodeId() == 1;
    if (toAliases)
        return first ? "Xdm2Alias" : "Xdm1Alias";
    return first ? "Xdm2" : "Xdm1";
}

// ---- working lists -------------------------------------------------------------

bool compareEndpointIds(const XdmEndpointContact_t& a, const XdmEndpointContact_t& b)
{
    return a.m_endpointId <= b.m_endpointId;
}

// Puts the endpoint on the list of endpoints to update, marked as registered. An endpoint that is
// already registered and was not modified needs no update and is left out, which still counts as
// success. The work is done on a copy, so the caller's record keeps its old state.
XdmCatalogEnum XdmDynamicContactReg::updateEndpoint(const XdmEndpoint_t& endpoint)
{
    XdmEndpoint_t e(endpoint);
    if (e.xlaRrqState() != XDM_RRQ_STATE_UNREGISTERED && !m_endpointModified)
        return XDM_CAT_SUCCESS;
    e.setRrqState(XDM_RRQ_STATE_REGISTERED);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Object is identified: %s", "XdmDynamicContactReg::updateEndpoint",
                     __LINE__, -m_identifier);
    // An endpoint already listed is replaced by the newer record, so the list holds one entry per
    // endpoint id and the last update wins.
    for (XdmEndpoint_t& listed : m_endpointList)
        if (listed.m_id == e.m_id)
        {
            listed = e;
            return XDM_CAT_SUCCESS;
        }
    m_endpointList.push_back(e);
    return XDM_CAT_SUCCESS;
}

int XdmDynamicContactReg::countContact(const XdmContactRequestList& list, int endpointId)
{
    int n = 0;
    for (const XdmEndpointContactRequest_t& c : list)
        if (c.m_endpointId == endpointId)
            ++n;
    return n;
}

// Flattens one contact of a REGISTER into a request record: fields common to the whole request are
// repeated in each record, the rest come from the contact at index. The index is not checked, so
// the caller must keep it within the request's contacts.
void XdmDynamicContactReg::copyContact(XdmEndpointContactRequest_t& out, const XdmRegisterContactRequest_t& request,
                                       int index)
{
    const XdmRegisterContact_t& c = request.m_contacts[index];
    out.m_endpointId = request.m_endpointId;
    copyField(out.m_primaryAddressOfRecord, sizeof out.m_primaryAddressOfRecord, request.m_addressOfRecord,
              sizeof request.m_addressOfRecord);
    copyField(out.m_associatedEndpointAlias, sizeof out.m_associatedEndpointAlias, request.m_associatedEndpointAlias,
              sizeof request.m_associatedEndpointAlias);
    out.m_associatedEndpointId = request.m_associatedEndpointId;
    out.m_attributes = request.m_attributes;
    out.m_attributesUpdateFlags = request.m_attributesUpdateFlags;
    // The record keeps a CRC instead of the Call-ID text. The calculation is given the size of the
    // whole field, not the length of the text in it.
    out.m_callId = m_crc32.calculate(request.m_callId, sizeof request.m_callId);
    out.m_cSeq = request.m_cSeq;
    // The contact alias and the primary address of record are both filled from the request's
    // address of record.
    copyField(out.m_contactAlias, sizeof out.m_contactAlias, request.m_addressOfRecord,
              sizeof request.m_addressOfRecord);
    // The serving SIP process's cluster node travels in the auxiliary value.
    out.m_auxiliary = request.m_clusterNodeId;
    copyField(out.m_macAddress, sizeof out.m_macAddress, request.m_macAddress, sizeof request.m_macAddress);
    copyField(out.m_host, sizeof out.m_host, c.m_host, sizeof c.m_host);
    out.m_port = c.m_port;
    out.m_priority = c.m_priority;
    out.m_connectionId = c.m_connectionId;
    out.m_timeToLive = c.m_timeToLive;
    out.m_timeToLiveRand = c.m_timeToLiveRand;
    out.m_transportType = c.m_transportType;
    copyField(out.m_contactUri, sizeof out.m_contactUri, c.m_contactUri, sizeof c.m_contactUri);
    out.m_mediaType = c.m_mediaType;
    out.m_connectionPath = c.m_connectionPath;
    out.m_synchronize = c.m_synchronize;
    copyField(out.m_contactUuid, sizeof out.m_contactUuid, c.m_contactUuid, sizeof c.m_contactUuid);
    copyField(out.m_locationDomainName, sizeof out.m_locationDomainName, c.m_locationDomainName,
              sizeof c.m_locationDomainName);
    out.m_uaType = c.m_uaType;
    out.m_forkingSupport = c.m_forkingSupport;
    out.m_srtpMode = c.m_srtpMode;
    // Leads back from the record to its contact in the request, which matters once records have
    // been sorted into separate lists.
    out.m_requestIndex = index;
}

void XdmDynamicContactReg::setLocationDomainName(XdmPlatform&, XdmEndpointContact_t& contact,
                                                 const XdmEndpoint_t& endpoint)
{
    // The endpoint's own location domain replaces the contact's, except for subscriber-based
    // accounts. An empty endpoint value is no value and leaves the contact's domain in place.
    if (endpoint.m_accountAuth != XdmEndpoint::AUTH_SUBSCRIBER_BASED && endpoint.m_locationDomainName[0] != '\0')
        copyField(contact.m_locationDomainName, sizeof contact.m_locationDomainName, endpoint.m_locationDomainName,
                  sizeof endpoint.m_locationDomainName);
}

// Finds an endpoint by its device alias, which is host and port joined by a colon: host "phone"
// and port 5060 give "phone:5060". If the alias is not found, the caller's endpoint is left
// untouched.
XdmCatalogEnum XdmDynamicContactReg::retrieveEndpointByDeviceAlias(XdmPlatform& platform, XdmDatabaseServer& database,
                                                                   const char* host, int port, XdmEndpoint_t& endpoint)
{
    char alias[128];
    // A null host is treated as empty text, and an alias longer than 127 characters is cut off to
    // fit the buffer.
    std::snprintf(alias, sizeof alias, "%s:%d", host != nullptr ? host : "", port);
    // The device alias is looked up as every endpoint look-up by alias is
    // (and traced when not found); the endpoint it names is then read whole.
    XdmEndpoint_t found;
    const XdmCatalogEnum result = XdmEndpoint::retrieveEndpointByAlias(platform, alias, nullptr, found);
    if (result != XDM_CAT_SUCCESS)
        return result;
    // Only the id is carried over from the alias look-up; the record is emptied first so that no
    // older field of the caller's mixes with what is read next.
    endpoint.clear();
    endpoint.m_id = found.m_id;
    return retrieveEndpoint(platform, database, endpoint, false);
}

// ---- overload and the audit timer -------------------------------------------------

int XdmDynamicContactReg::getOverloadLevel(XdmPlatform& platform)
{
    VytComQueueInfo_t info{};
    int usage = 0;
    // An unreadable queue counts as the highest overload, so with the default settings the audit
    // removes nothing and waits the longest interval.
    if (!getQueueUsage(usage, platform.getProcess(), info))
        return 2;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Queue usage for %s is %d", "XdmDynamicContactReg::getOverloadLevel",
                     __LINE__, platform.getProcess(), usage);
    if (usage < m_overloadLevel[1])
        return 0;
    if (usage < m_overloadLevel[2])
        return 1;
    return 2;
}

// Only reports: it traces the queue usage of the dispatcher and registrar processes on this node
// and, in a duplex cluster, on the partner. It changes no setting and has no effect on the level
// the audit uses.
void XdmDynamicContactReg::checkOverloadLevel(XdmPlatform& platform)
{
    const char* fn = "XdmDynamicContactReg::checkOverloadLevel";
    const int32_t node = platform.getNodeId();
    std::vector<int32_t> nodes{node};
    // Node ids are taken to be 1 and 2: node 1 adds 2, any other node adds 1.
    if (!platform.getClusterConfSimplex() && platform.getNodeBreadth() > 1)
        nodes.push_back(node == 1 ? 2 : 1);
    for (int32_t n : nodes)
        for (const char* stem : {"XdmDispatcher", "XdmRegistrar"})
        {
            char name[64];
            std::snprintf(name, sizeof name, "%s%d", stem, n);
            VytComQueueInfo_t info{};
            int usage = 0;
            getQueueUsage(usage, name, info);
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Process Queue Occupancy: %s = %d%%", fn, __LINE__, name, usage);
            // Only the first threshold is tested, and usage must be above it: with a threshold of
            // 60, a usage of 60 is not reported but 61 is.
            if (usage > m_overloadLevel[1])
                XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Process Queue Threshold Exceeded: %s = %d%%", fn, __LINE__,
                                 name, usage);
        }
}

// Must be called when the audit timer is stopped. Otherwise checkRegistrationAuditTimer could go
// on answering for up to a second that it is running, and would not start a new one.
void XdmDynamicContactReg::auditTimerStopped() { gRgTimerSeen.m_known = false; }

// Makes sure the audit timer is running. It trusts a recent answer first, then asks the timer
// service, and starts a timer only when neither knows of one. When a start was tried, the returned
// 0 or 1 comes from the event call that follows and not from the start itself.
int XdmDynamicContactReg::checkRegistrationAuditTimer(XdmPlatform& platform, VytTmTimerId& timerId)
{
    const char* fn = "XdmDynamicContactReg::checkRegistrationAuditTimer";
    // The overload level (a read of this process's queue) matters only to a
    // timer started here; it is read first, as it always was, whenever a
    // trace level it writes at is on, so that the traces stay as they were.
    int level = -1;
    const auto readLevel = [&] {
        // Minus one means not read yet, so the queue is read and the limit traced once per call at
        // most, however many places ask for the level.
        if (level < 0)
        {
            level = getOverloadLevel(platform);
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRgLevelLimit, m_overloadLevel[level]);
        }
        return level;
    };
    if (XdmTracing::isActive(XDM_LEVEL_FLOW) || XdmTracing::isActive(XDM_LEVEL_WARNING) ||
        XdmTracing::isActive(XDM_LEVEL_DETAIL))
        readLevel();
    // A hit does not renew the time, so the service is asked again once the second is over,
    // however often registrations call this. The id must match too, since a caller may hold a
    // different timer.
    if (gRgTimerSeen.m_known && std::memcmp(gRgTimerSeen.m_id.m_bytes, timerId.m_bytes, sizeof timerId.m_bytes) == 0 &&
        std::chrono::steady_clock::now() - gRgTimerSeen.m_at < kRgTimerSeenFor)
        return 1;
    if (platform.checkTimer(timerId))
    {
        rgTimerSeenRunning(timerId);
        return 1;
    }
    // A timer id that already has a number has been used before, so this is a restart with the
    // interval of the current overload level. An id numbered 0 gets the first interval, 600
    // seconds by default. The message carries 2 or 1 to tell the two cases apart.
    const bool used = VytTmTimerNumber(timerId) != 0;
    VytTmTimerMsg data{};
    data.m_words[0] = used ? 2 : 1;
    const int32_t seconds = used ? m_expireInterval[readLevel()] : m_firstRegisterExpireInterval;
    if (platform.startTimer(timerId, seconds, data, true))
    {
        rgTimerSeenRunning(timerId);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRgTimerStarted);
        return platform.event(14, nullptr, 0) ? 0 : 1;
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kRgTimerNotStarted);
    return platform.event(13, nullptr, 0) ? 0 : 1;
}

// ---- clearing an endpoint's contacts ------------------------------------------------

XdmCatalogEnum XdmDynamicContactReg::removeContactDirectly(XdmPlatform& platform, XdmDatabaseServer& database,
                                                           XdmTranslationServer& translation,
                                                           const XdmEndpointContact_t& contact)
{
    XLA::TblContact row;
    setXlaContactData(row, contact);
    const XLA::XlaDevice device = deviceOf(contact);
    const XdmCatalogEnum result =
        translation.removeEndpointContact(platform, contact.m_endpointId, row, device, contact.m_type);
    if (result != XDM_CAT_SUCCESS)
        return result;
    XdmContactSelection one;
    // Selecting by the contact's own id limits the delete to this contact and spares the
    // endpoint's others.
    one.add("EPT_CONTACT_DEVICE_ID", "=", contact.m_id);
    return deleteRows(platform, database, one);
}

// Clears all contacts that match the condition and gives the number cleared in count. A contact
// that fails does not stop the rest, so part of the work may be done even when an error is
// returned. The other two overloads end up here.
XdmCatalogEnum XdmDynamicContactReg::clearRegistration(XdmPlatform& platform, XdmDatabaseServer& database,
                                                       XdmTranslationServer* translation,
                                                       const XdmContactSelection& condition, int32_t& count)
{
    const char* fn = "XdmDynamicContactReg::clearRegistration";
    const std::time_t started = std::time(nullptr);
    const auto wallStart = std::chrono::steady_clock::now();
    count = 0;
    setCommandType(XDM_COMMAND_REMOVE);
    setSubCommand(XDM_COMMAND_REMOVE);
    setMessageType(kRgRemoveCommand);
    // The caller's translation server comes first, then the one this object holds, then the
    // default. Without any, nothing is cleared, because removing database rows alone would leave
    // the contacts in the translation data.
    if (translation == nullptr)
        translation = m_translation != nullptr ? m_translation : getTranslationServer();
    if (translation == nullptr)
    {
        xdmCatalogReply(m_reply, 1188);
        return static_cast<XdmCatalogEnum>(1188);
    }
    XdmContactList contacts;
    const int32_t listed = retrieveList(platform, database, condition, contacts, 0, "EPT_CONTACT_DEVICE_ID", true);
    // With a total of 0 the loop does not run and count equals total below, so having nothing to
    // clear is a success.
    const int32_t total = listed > 0 ? contacts.size() : 0;
    if (total == 0)
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> No contact for %s", fn, __LINE__, condition.m_readable.c_str());
    // Each contact goes as a registrar's removal does: taken off the
    // translation data, queued for the contact database (which deletes its
    // row), sent to the partner node, and its endpoint's registration state
    // reported. The translation data, the queue and the partner take each
    // contact at once; the database rows go with the contact database's
    // removal (or, for the fallback below, with the caller's command). No
    // database commit is made here: one inside the caller's command would
    // keep the command's earlier writes even when the command is refused.
    int32_t cleared = 0;
    for (int32_t i = 0; i < total; ++i)
    {
        // The lists are emptied for each contact; entries left from the previous one would
        // otherwise be queued and sent a second time.
        m_addList.clear();
        m_modifyList.clear();
        m_removeList.clear();
        m_endpointList.clear();
        m_endpointCompleteList.clear();
        XdmEndpointContact_t contact = contacts.at(i);
        XdmCatalogEnum result = unregisterContact(platform, database, translation, contact, false);
        // A translation write refused or a full queue keeps nothing and
        // sends nothing: that contact is not counted as cleared.
        if (result == XDM_CAT_SUCCESS)
            result = keepQueueAndPropagate(platform, translation, true);
        // The registrar unregisters only static and dynamic endpoints; a
        // contact provisioned for an endpoint of another registration type
        // is taken off the translation data and its row deleted here, else
        // it would outlive its endpoint.
        else if (result == kRgNotStaticNorDynamic)
            result = removeContactDirectly(platform, database, *translation, contact);
        if (result == XDM_CAT_SUCCESS)
            ++cleared;
        else
            XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Contact %d of endpoint %d not cleared (%d)", fn, __LINE__,
                             contact.m_id, contact.m_endpointId, static_cast<int>(result));
    }
    count = cleared;
    const std::time_t ended = std::time(nullptr);
    const std::string startText = wibCtime(started);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> TOTAL:\nstart:%s end:%s diff in seconds[%g]", fn, __LINE__,
                     startText.c_str(), wibCtime(ended), seconds);
    // If 3 of 5 contacts were cleared, the trace and the reply both carry 3 and 5. If none was,
    // only the reply is written.
    if (count == total)
    {
        if (total > 0)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRgCleared, static_cast<int>(count));
        return XDM_CAT_SUCCESS;
    }
    if (count > 0)
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_RESULT, kRgNotAllCleared, static_cast<int>(count), static_cast<int>(total));
    xdmCatalogReply(m_reply, kRgNotAllCleared, static_cast<int>(count), static_cast<int>(total));
    return kRgNotAllCleared;
}

XdmCatalogEnum XdmDynamicContactReg::clearRegistration(XdmPlatform& platform, XdmDatabaseServer& database,
                                                       XdmTranslationServer* translation,
                                                       const XdmContactSelection& condition)
{
    int32_t count = 0;
    return clearRegistration(platform, database, translation, condition, count);
}

// Clears all contacts of one endpoint by selecting on the endpoint id; contacts of other endpoints
// are not matched.
XdmCatalogEnum XdmDynamicContactReg::clearRegistration(XdmPlatform& platform, XdmDatabaseServer& database,
                                                       XdmTranslationServer* translation, int32_t endpointId)
{
    XdmContactSelection condition;
    condition.add("EP_ID", "=", endpointId);
    return clearRegistration(platform, database, translation, condition);
}
} // namespace XDM
