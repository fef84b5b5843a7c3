// Monitors: start, stop, filter change and the filter test.
#include "CstaMonitor.h"
#include "CstaHeartBeat.h"

#include "CstaAppSessionRecord.h"
#include "CstaConnectionRecord.h"
#include "CstaDataFlowManager.h"
#include "CstaMessage.h"
#include "CstaMonitorRecord.h"
#include "CstaRouteRegisterRecord.h"
#include "CstaTagSupport.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"
#include "CstaXml.h"
#include "CstaACDRecords.h"
#include "CstaAgentStates.h"
#include "CtigateOutgoing.h"
#include "SdalCstaApp.h"

#include "OpLog.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <list>
#include <string_view>
#include <unordered_map>

namespace
{
// A value of zero or below counts as not set, and the default below applies.
constexpr const char* MAX_MONITORS_KEY = "wiB/CSTA/MaxMonitoredEndpoints";
constexpr int32_t MAX_MONITORS_DEFAULT = 100000;
constexpr int TAG_SUBSCRIBED_RESOURCE = cstatag::SubscribedResourceAvailability;
constexpr const char* SESSION_ID_ITEM = "sessionID";
// Length to which the session id is cut in the monitor record. Comparisons and answers use the
// full id.
constexpr std::size_t SESSION_ID_MAX = 10;
// Used both when the group record is stored and when it is deleted. The two must cut alike, or the
// deletion would look for another key.
constexpr std::size_t PILOT_GROUP_ID_MAX = 30;
// 18 characters and the terminator exactly fill the 19 bytes of a cross-reference id, which this
// text becomes in storeNew().
constexpr std::size_t VARIANT_DEVICE_MAX = 18;
// Operator-log entry of a MonitorStart for a device that may not be monitored.
constexpr int OP_LOG_FACILITY_CSTA_REQUEST = 34;
constexpr unsigned OP_LOG_EVT_MONITOR_REFUSED = 393245;


// A filter element and the category element around it. An entry's position in the table is its bit
// number, so inserting or moving entries would change the meaning of masks already stored in
// monitor records.
struct sFilterEntry
{
    const char* category;
    const char* filter;
};
// Entry i is mask 1 bit i (0-31), mask 2 bit i-32 (32-63), mask 3 bit i-64.
const sFilterEntry g_filters[] = {
    {"callcontrol", "bridged"}, {"callcontrol", "callCleared"}, {"callcontrol", "conferenced"},
    {"callcontrol", "connectionCleared"}, {"callcontrol", "delivered"}, {"callcontrol", "digitsDialed"},
    {"callcontrol", "diverted"}, {"callcontrol", "established"}, {"callcontrol", "failed"},
    {"callcontrol", "held"}, {"callcontrol", "networkCapabilitiesChanged"}, {"callcontrol", "networkReached"},
    {"callcontrol", "offered"}, {"callcontrol", "originated"}, {"callcontrol", "queued"},
    {"callcontrol", "retrieved"}, {"callcontrol", "serviceInitiated"}, {"callcontrol", "transferred"},
    {"callAssociated", "callInformation"}, {"callAssociated", "charging"}, {"callAssociated", "digitsGenerated"},
    {"callAssociated", "telephonyTonesGenerated"}, {"callAssociated", "serviceCompletionFailure"},
    {"mediaAttachment", "mediaAttached"}, {"mediaAttachment", "mediaDetached"},
    {"physicalDeviceFeature", "buttonInformation"}, {"physicalDeviceFeature", "buttonPress"},
    {"physicalDeviceFeature", "displayUpdated"}, {"physicalDeviceFeature", "hookswitch"},
    {"physicalDeviceFeature", "lampMode"}, {"physicalDeviceFeature", "messageWaiting"},
    {"physicalDeviceFeature", "microphoneGain"}, {"physicalDeviceFeature", "microphoneMute"},
    {"physicalDeviceFeature", "ringerStatus"}, {"physicalDeviceFeature", "speakerMute"},
    {"physicalDeviceFeature", "speakerVolume"},
    {"logicalDeviceFeature", "agentBusy"}, {"logicalDeviceFeature", "agentLoggedOn"},
    {"logicalDeviceFeature", "agentLoggedOff"}, {"logicalDeviceFeature", "agentNotReady"},
    {"logicalDeviceFeature", "agentReady"}, {"logicalDeviceFeature", "agentWorkingAfterCall"},
    {"logicalDeviceFeature", "autoAnswer"}, {"logicalDeviceFeature", "autoWorkMode"},
    {"logicalDeviceFeature", "callBack"}, {"logicalDeviceFeature", "callBackMessage"},
    {"logicalDeviceFeature", "callerIDStatus"}, {"logicalDeviceFeature", "doNotDisturb"},
    {"logicalDeviceFeature", "forwarding"}, {"logicalDeviceFeature", "routeingMode"},
    {"maintenance", "backInService"}, {"maintenance", "deviceCapsChanged"}, {"maintenance", "outOfService"},
    {"maintenance", "partiallyInService"},
    {"voiceUnit", "play"}, {"voiceUnit", "record"}, {"voiceUnit", "review"}, {"voiceUnit", "stop"},
    {"voiceUnit", "suspendPlay"}, {"voiceUnit", "suspendRecord"}, {"voiceUnit", "voiceAttributesChange"},
    {"voiceUnit", "dtmfDetected"}, {"voiceUnit", "promptDone"}, {"voiceUnit", "speechDetected"},
    {"voiceUnit", "silenceDetected"}, {"voiceUnit", "voiceUnitStarted"}, {"voiceUnit", "voiceUnitStopped"},
    {"voiceUnit", "bargeIn"}, {"voiceUnit", "recognitionDone"}, {"voiceUnit", "grammarLoaded"},
    {"voiceUnit", "toneDetected"}, {"voiceUnit", "dispatcherConnection"},
};
constexpr int FILTER_COUNT = static_cast<int>(sizeof g_filters / sizeof g_filters[0]);
// Guards the table's length, on which the fixed positions below depend. The 72 entries use all of
// masks 1 and 2 and bits 0 to 7 of mask 3.
static_assert(FILTER_COUNT == 72);

// The event element a filter element names: "delivered" -> "DeliveredEvent".
int eventTagOf(int entry)
{
    std::string name = g_filters[entry].filter;
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return GetCSTATags().GetIdFromString(name + "Event");
}

// Whether name is the event element of the filter entry, as eventTagOf
// spells it, without building it.
bool spellsEventOf(int entry, const char* name)
{
    // For "delivered" and "DeliveredEvent" the capital D is compared first, then the eight letters
    // "elivered", then the rest with "Event". The order matters: the last comparison reads at name
    // + length, which is known to lie within the name once the letters before it have matched.
    const char* filter = g_filters[entry].filter;
    const std::size_t length = std::strlen(filter);
    return name != nullptr && length != 0 &&
           name[0] == static_cast<char>(std::toupper(static_cast<unsigned char>(filter[0]))) &&
           std::strncmp(name + 1, filter + 1, length - 1) == 0 && std::strcmp(name + length, "Event") == 0;
}

// Entry must be from 0 to 71, so a look-up that may give -1 has to be checked before. "delivered",
// entry 4, sets 0x10 in mask 1, and "agentBusy", entry 36, sets the same bit in mask 2. The shift
// is unsigned because bit 31 is in use.
void setBit(int entry, int32_t& m1, int32_t& m2, int32_t& m3)
{
    int32_t& m = entry < 32 ? m1 : entry < 64 ? m2 : m3;
    m |= static_cast<int32_t>(1u << (entry % 32));
}

// Counterpart of setBit, with the same split into masks. The cast to unsigned keeps the test of
// bit 31 clear of the sign.
bool bitOf(int entry, int32_t m1, int32_t m2, int32_t m3)
{
    const int32_t m = entry < 32 ? m1 : entry < 64 ? m2 : m3;
    return (static_cast<uint32_t>(m) & (1u << (entry % 32))) != 0;
}

// Compares exactly, case included, and gives -1 for a name that is not in the table.
int entryOfFilter(const char* name)
{
    for (int i = 0; i < FILTER_COUNT; ++i)
        if (std::strcmp(g_filters[i].filter, name) == 0)
            return i;
    return -1;
}

// The entry whose event element name spells (as spellsEventOf), -1 none:
// its filter element is the name without "Event", its first letter in lower
// case, found in a map of the fixed table made once (this runs for every
// event and monitor).
int entrySpelledBy(const char* name)
{
    // The keys are views of the string literals in the table, which live as long as the program,
    // so nothing is copied. A static local is set up once, even when several threads arrive
    // together.
    static const std::unordered_map<std::string_view, int> byFilter = [] {
        std::unordered_map<std::string_view, int> m;
        for (int i = 0; i < FILTER_COUNT; ++i)
            m.emplace(g_filters[i].filter, i);
        return m;
    }();
    constexpr std::string_view suffix = "Event";
    if (name == nullptr)
        return -1;
    const std::string_view n(name);
    // At least one character must stand before "Event". The bare word "Event" gives -1.
    if (n.size() <= suffix.size() || n.substr(n.size() - suffix.size()) != suffix)
        return -1;
    char filter[64];
    const std::size_t length = n.size() - suffix.size();
    // The name is lowered in a fixed buffer to avoid an allocation. A stem of 64 characters or
    // more cannot be in the table, whose longest filter name is far shorter.
    if (length >= sizeof filter)
        return -1;
    std::memcpy(filter, n.data(), length);
    filter[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(filter[0])));
    const auto it = byFilter.find(std::string_view(filter, length));
    // The second check restores what lowering the first letter lost: "deliveredEvent" finds entry
    // 4 in the map but is refused here, because the event element starts with a capital.
    return it != byFilter.end() && spellsEventOf(it->second, name) ? it->second : -1;
}

// Drops a namespace prefix: "csta:delivered" becomes "delivered". A name without a colon is
// returned whole.
std::string localName(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}

// The three masks of a filter. A set bit means that the event is blocked, so all zeros lets
// everything through.
struct sEventMasks
{
    int32_t m1 = 0;
    int32_t m2 = 0;
    int32_t m3 = 0;
};

// The bits of the events the system does not support, which every filter
// blocks: the tag set and the supported-tag map are fixed in the program, so
// they are worked out once (each entry's event name built and looked up).
const sEventMasks& unsupportedEvents()
{
    static const sEventMasks masks = [] {
        sEventMasks m;
        const CstaTagSupport& supported = CstaTagSupport::getInstance();
        for (int i = 0; i < FILTER_COUNT; ++i)
        {
            const int tag = eventTagOf(i);
            // An event name that the tag set does not know at all is blocked in the same way as a
            // known but unsupported one.
            if (tag < 0 || !supported.isTagSupported(static_cast<uint32_t>(tag)))
                setBit(i, m.m1, m.m2, m.m3);
        }
        return m;
    }();
    return masks;
}

// Positions in g_filters of "bridged" and "dispatcherConnection". They must follow the table if it
// is ever reordered.
constexpr int ENTRY_BRIDGED = 0;
constexpr int ENTRY_DISPATCHER = 71;
} // namespace

// Starts a monitor for the program itself by building a MonitorStart request and running it
// through the same path as one from an application. Handle -1 marks it as internal, and
// MonitorStart() relies on that to reuse a monitor of the same requester.
void CstaMonitor::StartMonitorOnBehalfOf(const char* device, const char* requester)
{
    tsMessageWrapper w;
    w.m_element = cElementBase::Create(cstatag::MonitorStart, GetCSTATags(), XMLNS_ECMA323_ED4);
    if (w.m_element == nullptr)
        return;
    w.m_element->SetData("monitorObject/deviceObject", device != nullptr ? device : "");
    w.m_msgType = cstatag::MonitorStart;
    std::memcpy(w.m_invokeId, "0000", 5);
    w.m_connHandle = -1;
    // The monitor keeps a plain pointer to the wrapper's element, so the wrapper has to outlive
    // it. Being declared first, it does.
    CstaMonitor monitor(w, requester);
    monitor.MonitorStart(nullptr);
}

// Reads all that the later call needs out of the request, according to its tag. A start request
// gives the device, filter and session id, a stop request gives the cross-reference id, and a
// filter change gives that id and the new masks. Any other tag leaves these at their initial
// values.
CstaMonitor::CstaMonitor(const tsMessageWrapper& w, const char* requestingDevice)
    : m_invokeId(w.m_invokeId), m_connHandle(w.m_connHandle), m_request(w.m_element.get())
{
    char peer[64] = {};
    m_peer = w.m_peerAddr.getIPAddressText(peer, sizeof peer);
    if (m_request == nullptr)
        return;
    const int tag = m_request->GetTagId();
    if (tag == cstatag::MonitorStart)
    {
        const pugi::xml_node object = m_request->GetNode("monitorObject/deviceObject");
        const std::string device = object ? object.text().get() : "";
        // A device number is kept as received. Other devices are converted to the form that the
        // monitor records are searched by.
        if (std::strcmp(object.attribute("typeOfNumber").value(), "deviceNumber") == 0)
        {
            m_networkInterface = true;
            m_device = device;
        }
        else
        {
            VString v{std::string_view(device)};
            if (CstaConnectionRecord::isConnectionHandleForPelantrova(m_connHandle))
            {
                // The unconverted device, cut to 18 characters, is kept besides the converted one.
                // storeNew() uses it as the cross-reference id, and checkExisting() recognises a
                // second monitor by it.
                m_variantDevice = device.substr(0, VARIANT_DEVICE_MAX);
                CstaConvertEIDPlusExtensionToSvcID(m_connHandle, v);
            }
            else
                CstaGetServiceID(v);
            m_device = v.c_str();
        }
        // Assigns all three masks, so it has to run before the calls below that add bits. In the
        // opposite order those bits would be lost.
        CreateBitmapsFromXML(*m_request, "requestedMonitorFilter", m_mask1, m_mask2, m_mask3);
        // The filter actually in force is returned only to an application that sent one.
        m_echoFilter = m_request->HasElement("requestedMonitorFilter");
        m_sessionId = CtigateGetPrivateItem(*m_request, SESSION_ID_ITEM);
        maskBridgedUnlessSba();
        // The dispatcher process marks its connection in the filter.
        std::string dispatcher;
        m_request->GetData(std::string("requestedMonitorFilter/voiceUnit/") + g_filters[ENTRY_DISPATCHER].filter,
                           dispatcher);
        if (dispatcher == "true")
        {
            CSTA_INF("Connection %d marked as non-VYT connection for dispProc", m_connHandle);
            CstaConnectionRecord::SetConnectionFlag(m_connHandle, CSTA_CONN_FLAG_DISPPROC_MONITORS);
        }
        if (requestingDevice != nullptr)
        {
            // A monitor started on behalf of another device does not report networkReached and
            // originated. Both names are in the table, so the look-ups cannot give -1 here.
            m_requester = std::string(requestingDevice).substr(0, 32);
            setBit(entryOfFilter("networkReached"), m_mask1, m_mask2, m_mask3);
            setBit(entryOfFilter("originated"), m_mask1, m_mask2, m_mask3);
        }
    }
    else if (tag == cstatag::MonitorStop)
        m_request->GetData("monitorCrossRefID", m_xrefId);
    else if (tag == GetCSTATags().GetIdFromString("ChangeMonitorFilter"))
    {
        // The new masks are built from this request alone. They replace the stored filter and are
        // not merged with it, so an event that is not listed is no longer blocked by the
        // application's choice.
        m_request->GetData("monitorCrossRefID", m_xrefId);
        CreateBitmapsFromXML(*m_request, "requestedFilterList", m_mask1, m_mask2, m_mask3);
        maskBridgedUnlessSba();
    }
}

// Blocks the bridged event, bit 0 of mask 1, for a connection without shared bridged appearances,
// whatever the application's filter says. It adds to the masks and so must follow
// CreateBitmapsFromXML.
void CstaMonitor::maskBridgedUnlessSba()
{
    if (CstaVytData::getCstaEnableSharedBridgedAppearances(m_connHandle))
        return;
    CSTA_INF("CstaMonitor::CstaMonitor() - Appl with connectionHandle %d not SBA enabled. Mask out bridged event",
             m_connHandle);
    setBit(ENTRY_BRIDGED, m_mask1, m_mask2, m_mask3);
}

bool CstaMonitor::phantomLineAllowed() const
{
    return CstaVytData::AppUsesSharedBridgedAppearances(m_connHandle);
}

void CstaMonitor::CreateBitmapsFromXML(const cElementBase& request, const char* filterPath, int32_t& m1, int32_t& m2,
                                       int32_t& m3)
{
    // The masks start with the unsupported events and the loop can merely add bits, so a request
    // cannot open an event that the system does not support.
    const sEventMasks& unsupported = unsupportedEvents();
    m1 = unsupported.m1;
    m2 = unsupported.m2;
    m3 = unsupported.m3;
    const pugi::xml_node filter = request.GetNode(filterPath);
    for (pugi::xml_node category = filter.first_child(); category; category = category.next_sibling())
        for (pugi::xml_node f = category.first_child(); f; f = f.next_sibling())
        {
            // Text nodes between the elements are skipped, and a filter counts when its text is
            // exactly "true". Other spellings, such as "TRUE" or "1", leave the event open.
            if (f.type() != pugi::node_element || std::strcmp(f.text().get(), "true") != 0)
                continue;
            // The look-up goes by the filter's own name. The category around it is not checked,
            // and unknown names are passed over without an error.
            const int entry = entryOfFilter(localName(f.name()).c_str());
            if (entry >= 0)
                setBit(entry, m1, m2, m3);
        }
    CSTA_DET("set masks %08x %08x %08x", static_cast<unsigned>(m1), static_cast<unsigned>(m2),
             static_cast<unsigned>(m3));
}

bool CstaMonitor::EventBlocked(int eventTag, int32_t m1, int32_t m2, int32_t m3)
{
    // The entry whose event element the tag set gives eventTag: its name is
    // the tag's long name, or its short name when no long name is the same
    // (then the look-up decides). The names are compared in place: this runs
    // for every event and monitor.
    // At most one entry is spelled by each name; the first of the two
    // counts (the short name's only when the look-up gives its event tag).
    const NameSpaceLookupTable& tags = GetCSTATags();
    const char* longName = tags.GetStringFromId(eventTag);
    if (longName != nullptr)
    {
        // With the long name "DeliveredEvent" the entry is 4, so a first mask of 0x10 blocks the
        // event and a first mask of 0 lets it pass.
        const int byLong = entrySpelledBy(longName);
        const int byShort = entrySpelledBy(tags.GetShortStringFromId(eventTag));
        int entry = byLong;
        if (byShort >= 0 && (byLong < 0 || byShort < byLong) && eventTagOf(byShort) == eventTag)
            entry = byShort;
        if (entry >= 0)
            return bitOf(entry, m1, m2, m3);
    }
    CSTA_ERR("did not find eventId %d in table, not blocking event", eventTag);
    return false;
}

// Writes an element with the text "true" for each blocked event. The path itself is added first,
// so the answer has the list element even when no bit is set. Bits forced by the system are
// written as well, so the application may see more than it asked for.
void CstaMonitor::WriteFilter(cElementBase& element, const char* path, int32_t m1, int32_t m2, int32_t m3)
{
    element.AddElement(path);
    for (int i = 0; i < FILTER_COUNT; ++i)
        if (bitOf(i, m1, m2, m3))
            element.SetData(std::string(path) + "/" + g_filters[i].category + "/" + g_filters[i].filter, "true");
}

// The cross-reference id goes into the trace and is not part of the error call. For a stop or a
// filter change the device is empty, since the constructor does not read one for them.
void CstaMonitor::answerError(eMonitorRequest request, int categoryTag, const char* value, const char* xref)
{
    if (request == MONITOR_STOP)
        CSTA_INF("Sending a negative Monitor Stop acknowledgement for m_pXrefId %s, error = %s", xref, value);
    else if (request == MONITOR_CHANGE_FILTER)
        CSTA_INF("Sending a negative ChangeMonitorFilter acknowledgement for m_pXrefId %s, error = %s", xref, value);
    else
        CSTA_INF("Sending a negative Monitor Start acknowledgement for cross ref id %s, error = %s", xref, value);
    CstaVytMessage::CstaSendCSTAErrorToApplication(value, m_invokeId.c_str(), m_connHandle, categoryTag,
                                                   m_device.c_str());
}

// Checks the device and the session, asks the heartbeat code about an existing controlling
// monitor, and then reuses a monitor or stores a new one. With xrefOut set nothing is sent to an
// application: the buffer, which must hold 19 bytes, receives the id, or "000000" on failure.
// Without it the result goes out as a response or an error.
void CstaMonitor::MonitorStart(char* xrefOut)
{
    // The cross-reference id of the monitor, once step by step it is known
    // (a negative answer names it).
    char xref[19] = {};
    // The one way out for refusals. xref is captured by reference, so the trace shows the id as it
    // stands at the time of the call. The helpers that receive this function report their own
    // refusals through it.
    auto fail = [&](int category, const char* value) {
        if (xrefOut != nullptr)
        {
            std::memset(xrefOut, 0, 19);
            std::memcpy(xrefOut, "000000", 6);
            CSTA_INF("MonitorStart() - Not sending response and returning xrefId %s for device %s by request of %s",
                     xrefOut, m_device.c_str(), m_requester.c_str());
            return;
        }
        answerError(MONITOR_START, category, value, xref);
    };
    const bool bulk = m_device == CstaMonitorRecord::BULK_DEVICE;
    if (bulk && !bulkMonitorAllowed())
    {
        CSTA_INF("CSTA request=MonitorStart for the bulk monitor from application with IPAddress %s, connection %d, "
                 "which may not monitor in bulk",
                 m_peer.c_str(), m_connHandle);
        fail(cstatag::Operation, "invalidMonitorObject");
        return;
    }
    if (!deviceAdmitted(bulk))
    {
        // A refusal is reported to the operator when an application asked. A caller with xrefOut
        // sees it from the returned id.
        if (xrefOut == nullptr)
            reportRefusedDevice();
        fail(cstatag::Operation, "invalidMonitorObject");
        return;
    }
    bool controlling = false;
    {
        const char* category = nullptr;
        const char* error = nullptr;
        if (!sessionAdmits(bulk, controlling, category, error))
        {
            // A category comes back as a name and is turned into its tag here. Null stands for the
            // Operation category.
            fail(category != nullptr ? GetCSTATags().GetIdFromString(category) : cstatag::Operation, error);
            return;
        }
    }
    // An application that controls a hunt group gets its own monitor back.
    bool reused = false;
    if (!bulk && !m_networkInterface)
    {
        // May write the id of an existing monitor into xref. A negative result refuses the
        // request, MONITOR_REUSE continues with that id, and other results lead on to a new
        // monitor.
        const int hb = cHeartBeatCore::getInstance().heartBeatMonitorStart(m_sessionId.c_str(), m_device.c_str(),
                                                                           xref, m_connHandle);
        if (hb < 0)
        {
            failControlled(xref, controlling);
            fail(cstatag::Operation, "featureAlreadySet");
            return;
        }
        if (hb == cHeartBeatCore::MONITOR_REUSE)
        {
            CSTA_INF("HEART-BEAT: MonitorStart() - XrefId set to [%s]", xref);
            reused = true;
        }
    }
    if (!bulk && !checkExisting(reused, xref, fail))
    {
        // checkExisting() has already answered the application, so calling fail again would send a
        // second error. The same holds for storeNew() below.
        failControlled(xref, controlling);
        return;
    }
    // An internal request for a phone speaking CSTA over SIP reuses the
    // monitor it already keeps for the same requesting device.
    if (!bulk && !reused && m_connHandle == -1)
    {
        // Internal requests share handle -1, so the handle alone does not tell them apart: the
        // requester has to match as well. The existing id is then returned and no second record is
        // stored for the pair.
        std::list<CstaMonitorRecord> records;
        int32_t found = 0;
        if (CstaMonitorRecord::getCstaMonitorRecordFromMemory(m_device.c_str(), records, found, true) == 0)
            for (const CstaMonitorRecord& r : records)
                if (r.m_connHandle == m_connHandle && m_requester == r.m_requester)
                {
                    CSTA_INF("Found monitor record on CSTAOverSIP connection already present for DN = %s",
                             m_device.c_str());
                    CstaCopyText(xref, sizeof xref, r.m_monitorXrefId);
                    reused = true;
                    break;
                }
    }
    if (!reused && !storeNew(bulk, controlling, xref, fail))
    {
        failControlled(xref, controlling);
        return;
    }
    // Reused and new monitors get the same positive answer.
    answerStarted(xref, controlling, xrefOut);
}

// Picks the cross-reference id, checks the limit and stores the record. On false the refusal has
// already gone through fail and no new record has been stored. xref must hold 19 bytes and is
// passed as an array so that its size is known to the copy.
bool CstaMonitor::storeNew(bool bulk, bool controlling, char (&xref)[19],
                           const std::function<void(int, const char*)>& fail)
{
    // A connection has one bulk monitor: a new one replaces the old, which
    // goes only once the new one is stored (a refusal leaves it running).
    std::string oldBulkXref;
    if (bulk)
    {
        std::list<CstaMonitorRecord> records;
        int32_t found = 0;
        if (CstaMonitorRecord::getCstaMonitorRecordFromMemory(CstaMonitorRecord::BULK_DEVICE, records, found, true) ==
            0)
            for (const CstaMonitorRecord& r : records)
                if (r.m_connHandle == m_connHandle)
                {
                    CSTA_INF("Found existing bulk monitor record for connection %d, recreating record", m_connHandle);
                    oldBulkXref = r.m_monitorXrefId;
                    break;
                }
    }
    // The id has three sources: the variant device's own text, the series for bulk monitors, or a
    // newly created id.
    if (!m_variantDevice.empty())
        CstaCopyText(xref, sizeof xref, m_variantDevice.c_str());
    else if (bulk)
        CstaCopyText(xref, sizeof xref, CstaMonitorRecord::GetNextBulkMonitorXref().c_str());
    else
        CstaMonitorRecord::createMonitorXrefId(xref);
    int32_t count = 0;
    if (CstaMonitorRecord::countCstaMonitorRecordsInMemory(count) != 0)
    {
        CSTA_ERR("Count monitor records failed, DN = %s", m_device.c_str());
        fail(cstatag::Operation, "generic");
        return false;
    }
    // The monitor being replaced does not count against the limit.
    if (!oldBulkXref.empty() && count > 0)
        --count;
    // With a limit of 100000 and as many monitors stored, a bulk monitor that replaces an old one
    // is compared as 99999 and admitted, while an additional monitor is refused.
    int32_t limit = CstaVytData::GetInt(MAX_MONITORS_KEY);
    if (limit <= 0)
        limit = MAX_MONITORS_DEFAULT;
    // The count does not include the new monitor, so equality already means full: with a limit of
    // 3, the third is accepted at a count of 2 and the fourth refused at 3.
    if (count >= limit)
    {
        fail(TAG_SUBSCRIBED_RESOURCE, "objectMonitorLimitExceeded");
        return false;
    }
    // The record carries what later steps rely on: the handle shows who may stop or change the
    // monitor, the masks hold its filter, and the requester lets an internal request find it
    // again.
    CstaMonitorRecord record(xref);
    CstaCopyText(record.m_deviceDN, sizeof record.m_deviceDN, m_device.c_str());
    record.m_connHandle = m_connHandle;
    record.m_filter1 = m_mask1;
    record.m_filter2 = m_mask2;
    record.m_filter3 = m_mask3;
    CstaCopyText(record.m_requester, sizeof record.m_requester, m_requester.c_str());
    record.m_controllingApp = controlling;
    record.m_networkInterfaceDevice = m_networkInterface;
    if (!m_sessionId.empty())
    {
        CstaCopyText(record.m_sessionId, sizeof record.m_sessionId, m_sessionId.substr(0, SESSION_ID_MAX).c_str());
        CSTA_INF("HEART-BEAT: MonitorStart() - SessionId set in MonitorRec [%s]", record.m_sessionId);
    }
    // From here on the monitor exists. The steps that follow log their failures but do not take it
    // back.
    if (CstaMonitorRecord::putCstaMonitorRecordIntoMemory(record) != 0)
    {
        CSTA_ERR("Failed to create monitor record, handle=%d, DN=%s", m_connHandle, m_device.c_str());
        fail(cstatag::Operation, "generic");
        return false;
    }
    // A result of 0 or 1 passes without a message, and a higher one is logged. The new bulk
    // monitor stands in either case.
    if (!oldBulkXref.empty() && CstaMonitorRecord::delCstaMonitorRecordFromMemory(oldBulkXref.c_str()) > 1)
        CSTA_ERR("Accessing call context record failed, cross ref id= %s", oldBulkXref.c_str());
    // A monitored pilot gets the group record its agents' states use.
    if (!bulk && !m_networkInterface && cCstaAgentStateEvent::isMlhgGroup(m_device.c_str()))
    {
        const std::string group = m_device.substr(0, PILOT_GROUP_ID_MAX);
        CstaACDGroupRecord existing;
        // An existing group record is left as it is, so another monitor on the same pilot does not
        // replace it with an empty one.
        if (CstaACDGroupRecord::getCstaACDGroupRecordFromMemory(group, existing) != 0)
        {
            CstaACDGroupRecord acd{};
            CstaCopyText(acd.m_acdGroupID, sizeof acd.m_acdGroupID, group.c_str());
            if (CstaACDGroupRecord::putCstaACDGroupRecordIntoMemory(acd) != 0)
                CSTA_ERR("Failed to create the ACD group record of pilot %s", group.c_str());
        }
    }
    return true;
}

// Takes back the controlling mark of a monitor when its start is refused after the session check.
// It does nothing for a request that was not controlling, or when no id was known yet.
void CstaMonitor::failControlled(const char* xref, bool controlling) const
{
    if (!controlling || xref == nullptr || xref[0] == '\0')
        return;
    CSTA_INF("HEART-BEAT: Clearing the controllingApp flag for %s", xref);
    CstaMonitorRecord::setControllingApp(xref, false);
}

// Reports a successful start in one of two ways: through the caller's buffer, with no message
// sent, or as a MonitorStartResponse to the application.
void CstaMonitor::answerStarted(const char* xref, bool controlling, char* xrefOut)
{
    if (xrefOut != nullptr)
    {
        // Copies the full 19 bytes with the terminator, so the caller's buffer must be at least
        // that long.
        std::memcpy(xrefOut, xref, 19);
        CSTA_INF("MonitorStart() - Not sending response and returning xrefId %s for device %s by request of %s", xref,
                 m_device.c_str(), m_requester.c_str());
        return;
    }
    auto response = cElementBase::Create(GetCSTATags().GetIdFromString("MonitorStartResponse"), GetCSTATags(),
                                         XMLNS_ECMA323_ED4);
    if (response == nullptr)
        return;
    response->SetData("monitorCrossRefID", xref);
    if (!m_sessionId.empty())
    {
        CSTA_INF("HEART-BEAT: Setting sessionId [%s].", m_sessionId.c_str());
        CtigateSetPrivateItem(*response, SESSION_ID_ITEM, m_sessionId.c_str());
    }
    if (m_echoFilter)
        WriteFilter(*response, "actualMonitorFilter", m_mask1, m_mask2, m_mask3);
    // For a controlling application the hunt group's mode is switched before the positive response
    // is sent.
    if (controlling)
    {
        CSTA_INF("HEART-BEAT: MLHG DN [%s] belong's to a Controlling CSTA App.", m_device.c_str());
        cHeartBeatCore::getInstance().heartBeatSwitchMode(true, m_device.c_str(), m_connHandle);
    }
    CstaVytMessage::CstaSendXMLToApplication(*response, m_connHandle, CSTA_APP_RESPONSE, m_invokeId.c_str(),
                                             m_device.c_str(), -1, nullptr);
}

// Decides whether the request fits the connection's application session, and sets controlling for
// a pilot monitor that names the session. On false, error holds the value to answer with and
// category its name, or null for the default.
bool CstaMonitor::sessionAdmits(bool bulk, bool& controlling, const char*& category, const char*& error) const
{
    // The outputs are set first, so the early refusals below can simply return with
    // "invalidParameterValue".
    controlling = false;
    category = nullptr;
    error = "invalidParameterValue";
    CstaAppSessionRecord session;
    if (CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(m_connHandle, session) != 0)
    {
        // Without a session on the connection a plain request is admitted, but one that names a
        // session id is refused.
        if (m_sessionId.empty())
            return true;
        CSTA_ERR("MonitorStart() - DN [%s] had private sessionId=%s with no appSessionId", m_device.c_str(),
                 m_sessionId.c_str());
        return false;
    }
    // Leaving out the id is allowed even when the connection has a session. An id that is given
    // must equal the session's.
    if (!m_sessionId.empty() && m_sessionId != session.m_appSessionID)
    {
        CSTA_ERR("MonitorStart() - DN [%s] had private sessionId=%s where appSessionId=%s", m_device.c_str(),
                 m_sessionId.c_str(), session.m_appSessionID);
        return false;
    }
    if (bulk || m_networkInterface || !cCstaAgentStateEvent::isMlhgGroup(m_device.c_str()))
        return true;
    // A pilot needs an active session with a heartbeat duration other than zero. The application
    // counts as controlling when the request also carried the session id; without it the monitor
    // is admitted as an ordinary one.
    if (session.m_state == CtigateAppSessionActive && session.m_hbtDuration != 0)
    {
        if (!m_sessionId.empty())
        {
            controlling = true;
            CSTA_INF("HEART-BEAT: MonitorStart() - Controlling CSTA App flag is TRUE for DN [%s]", m_device.c_str());
        }
        return true;
    }
    CSTA_ERR("MonitorStart() - DN [%s] is pilot on sessionId=%s with invalid heartbeat (state=%d, hbtimer=%d)",
             m_device.c_str(), session.m_appSessionID, session.m_state, session.m_hbtDuration);
    // Here the session's state is wrong and not a parameter, so both the category and the value
    // differ from the defaults.
    category = "stateIncompatibility";
    error = "invalidConnectionState";
    return false;
}

// The kind of device decides the test. A network interface is checked against its endpoint, and
// the bulk device passes because its permission was checked earlier. Any other device must have
// the service, and a phantom line also needs an application with shared bridged appearances.
bool CstaMonitor::deviceAdmitted(bool bulk) const
{
    if (m_networkInterface)
        return networkInterfaceAdmitted();
    if (bulk)
        return true;
    if (!CstaServiceProvisionedForDN(m_device.c_str()))
        return false;
    return !CstaDevicePhantomLine(m_device.c_str()) || phantomLineAllowed();
}

bool CstaMonitor::networkInterfaceAdmitted() const
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would make a
    // good number look out of range.
    errno = 0;
    // For "12a" the end pointer stops at "a", and 3000000000 exceeds INT32_MAX or sets errno where
    // long has 32 bits. Both are refused by the test below, so the cast to int32_t keeps the
    // value.
    const long number = std::strtol(m_device.c_str(), &end, 10);
    // Only a whole decimal number in range names a network-interface device.
    if (m_device.empty() || end == nullptr || *end != '\0' || errno != 0 || number < 0 || number > INT32_MAX)
    {
        CSTA_INF("MonitorStart:networkInterface request for nid %s is no device number", m_device.c_str());
        return false;
    }
    SDAL::cEndpointData endpoint;
    endpoint.setNetworkInterfaceDevice(static_cast<int32_t>(number));
    const int rc = SDAL::sdalCstaAppDataModifier::getEndpointData(endpoint);
    const std::string endpointId = std::to_string(endpoint.getEpProfileId());
    CSTA_INF("MonitorStart:networkInterface request for nid %s 0x%X endpointId %s", m_device.c_str(),
             static_cast<unsigned>(number), endpointId.c_str());
    if (rc != SDAL::SDAL_CSTA_OK)
        return false;
    bool nameProvider = false;
    // The endpoint's profile must yield a result, or the device is refused. Whether it is a name
    // provider is just traced and has no influence on the admission.
    if (!CstaEndpointProfileService(endpoint.getEpProfileId(), nameProvider))
        return false;
    CSTA_INF("MonitorStart:networkInterface name_provider=%s", nameProvider ? "true" : "false");
    return true;
}

// Writes the same text to the trace and to the operator log, with the device and the address of
// the application that asked.
void CstaMonitor::reportRefusedDevice() const
{
    CSTA_TRACE_AT(CSTA_TRC_INT, "INT",
                  "CSTA request=MonitorStart received for device not provisioned with CSTA=%s from application with "
                  "IPAddress %s ",
                  m_device.c_str(), m_peer.c_str());
    OpLogReport(__FILE__, __LINE__, OP_LOG_FACILITY_CSTA_REQUEST, 1, OP_LOG_EVT_MONITOR_REFUSED,
                "CSTA request=MonitorStart received for device not provisioned with CSTA=%s from application with "
                "IPAddress %s ",
                m_device.c_str(), m_peer.c_str());
}

// Runs before a monitor is stored or reused. False means that the request has been refused and
// answered through fail. True lets the start go on, also when the records cannot be read.
bool CstaMonitor::checkExisting(bool reused, const char* xref, const std::function<void(int, const char*)>& fail) const
{
    // An ordinary new monitor needs no check here: several monitors on one device are allowed.
    if (!reused && m_variantDevice.empty())
        return true;
    std::list<CstaMonitorRecord> records;
    int32_t found = 0;
    if (CstaMonitorRecord::getCstaMonitorRecordFromMemory(m_device.c_str(), records, found, true) != 0)
        return true;
    // The taken-over monitor is handled before the connection is compared, so it is marked as
    // monitored even if its record still names another handle.
    for (const CstaMonitorRecord& r : records)
    {
        // The controlling monitor taken over again: its device counts as
        // monitored by this application once more.
        if (reused && std::strcmp(r.m_monitorXrefId, xref) == 0)
            CstaMonitorRecord::SetSDALMonitoringStatus(r, true, true);
        if (r.m_connHandle != m_connHandle)
            continue;
        // The variant device's text is also its cross-reference id, so a record with that id on
        // this connection is the same monitor started twice.
        if (!reused && !m_variantDevice.empty() && m_variantDevice == r.m_monitorXrefId)
        {
            CSTA_INF("Pelantrova does not allow more than one  monitor record for the same Dn -- Reject monitorStart");
            fail(cstatag::Operation, "featureAlreadySet");
            return false;
        }
    }
    return true;
}

bool CstaMonitor::bulkMonitorAllowed() const
{
    // The bulk monitor feeds the dispatcher process's connection: only an
    // application provisioned to exchange internal-service messages with it
    // may start one.
    SDAL::cCstaAppData app;
    // An application whose data cannot be found is refused as well.
    return CstaVytData::getAppData(m_connHandle, app) && app.getCstaEnableInternalServiceEvents();
}

// Ends a monitor of this connection. The group record and the hunt mode are dealt with first,
// while the monitor record still exists, then the record is deleted and the positive response
// sent.
void CstaMonitor::MonitorStop()
{
    CstaMonitorRecord record;
    // Another application's monitor is treated as unknown.
    if (m_xrefId.empty() || CstaMonitorRecord::getCstaMonitorRecordFromMemory(m_xrefId.c_str(), record) != 0 ||
        record.m_connHandle != m_connHandle)
    {
        // An unknown id and a monitor of another connection get the same answer, so an application
        // cannot tell from it that the other monitor exists.
        CSTA_ERR("Getting the monitor record failed, cross ref id = %s.", m_xrefId.c_str());
        answerError(MONITOR_STOP, cstatag::Operation, "invalidMonitorCrossRefID", m_xrefId.c_str());
        return;
    }
    int32_t same = 0;
    // The monitor being stopped is still stored and so is part of the count: 1 means that it is
    // the last one for the device, 2 that another remains.
    if (CstaMonitorRecord::countCstaMonitorRecordsWithSameDN(record.m_deviceDN, same) != 0)
    {
        CSTA_ERR("Failed to count monitor records for DN %s.", record.m_deviceDN);
        same = 0;
    }
    CSTA_INF("Monitor record count for device %s is %d", record.m_deviceDN, same);
    // The last monitor of a pilot takes the pilot's group record with it.
    if (same < 2 && cCstaAgentStateEvent::isMlhgGroup(record.m_deviceDN))
        CstaACDGroupRecord::delCstaACDGroupRecordFromMemory(std::string(record.m_deviceDN).substr(0, PILOT_GROUP_ID_MAX));
    CSTA_INF("HEART-BEAT: MonitorStop() - Validating MLHG DN for Hunt mode switching: [%s crossRefId]", m_xrefId.c_str());
    // A controlling monitor's hunt group goes back to its start-up mode.
    cHeartBeatCore::getInstance().heartBeatMonitorStop(m_xrefId.c_str());
    // Comes after the heartbeat call, which is given nothing but the cross-reference id. A failure
    // here is logged and the positive response is still sent.
    if (CstaMonitorRecord::delCstaMonitorRecordFromMemory(m_xrefId.c_str()) > 1)
        CSTA_ERR("Accessing call context record failed, cross ref id= %s", m_xrefId.c_str());
    CSTA_INF("Sending a positive Monitor Stop acknowledgement for cross ref id %s", m_xrefId.c_str());
    auto response = cElementBase::Create(GetCSTATags().GetIdFromString("MonitorStopResponse"), GetCSTATags(),
                                         XMLNS_ECMA323_ED4);
    if (response != nullptr)
        CstaVytMessage::CstaSendXMLToApplication(*response, m_connHandle, CSTA_APP_RESPONSE, m_invokeId.c_str(),
                                                 nullptr, -1, nullptr);
}

// Replaces the filter of an existing monitor and returns the filter now in force. The monitor
// keeps its id and record, and the rules on unknown and foreign ids are those of MonitorStop().
void CstaMonitor::ChangeMonitorFilter()
{
    CstaMonitorRecord record;
    if (m_xrefId.empty() || CstaMonitorRecord::getCstaMonitorRecordFromMemory(m_xrefId.c_str(), record) != 0 ||
        record.m_connHandle != m_connHandle)
    {
        CSTA_ERR("Accessing call context record failed, cross ref id= %s", m_xrefId.c_str());
        answerError(MONITOR_CHANGE_FILTER, cstatag::Operation, "invalidMonitorCrossRefID", m_xrefId.c_str());
        return;
    }
    // Each mask is written on its own and just when it differs, so a request that changes nothing
    // leaves the record alone.
    if (record.m_filter1 != m_mask1)
        CstaMonitorRecord::setMonitorFilterBitMask1(m_xrefId.c_str(), m_mask1);
    if (record.m_filter2 != m_mask2)
        CstaMonitorRecord::setMonitorFilterBitMask2(m_xrefId.c_str(), m_mask2);
    if (record.m_filter3 != m_mask3)
        CstaMonitorRecord::setMonitorFilterBitMask3(m_xrefId.c_str(), m_mask3);
    CSTA_INF("Sending a positive ChangeMonitorFilter acknowledgement for cross ref id %s", m_xrefId.c_str());
    auto response = cElementBase::Create(GetCSTATags().GetIdFromString("ChangeMonitorFilterResponse"), GetCSTATags(),
                                         XMLNS_ECMA323_ED4);
    if (response == nullptr)
        return;
    // Shows the new masks, including the bits added for unsupported events and for bridged
    // appearances.
    WriteFilter(*response, "actualFilterList", m_mask1, m_mask2, m_mask3);
    CstaVytMessage::CstaSendXMLToApplication(*response, m_connHandle, CSTA_APP_RESPONSE, m_invokeId.c_str(), nullptr,
                                             -1, nullptr);
}

// Removes the monitor and route register records of a connection, unless an application session
// still holds it. The session is checked here and the deletion is left to a work thread, so the
// records may still exist when this returns. The replicate flag selects between the two kinds of
// delete call.
void CstaMonitor::clearMonitorRecords(int32_t connHandle, bool replicate)
{
    CstaAppSessionRecord session;
    // A result of 0 means that a session was found. Its records are kept even if its id is empty,
    // which is logged as an error.
    if (CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(connHandle, session) == 0)
    {
        if (session.m_appSessionID[0] == '\0')
            CSTA_ERR("Active Application Session exists on connection, appSessionRecord.m_appSessionID is empty. "
                     "connHndl=%d",
                     connHandle);
        else
            CSTA_INF("Active Application Session exists on connection. Don't delete Monitor/RouteRegister Records. "
                     "connHndl=%d",
                     connHandle);
        return;
    }
    // The connection record may be gone by the time the work thread runs
    // (a disconnect deletes it right after this): the application's
    // address, under which its devices count as monitored and routed by it,
    // is taken now. A parked (disconnect) handle has no record to ask.
    std::string app;
    // If the address cannot be read, app is emptied, so the delete calls get no half-filled text.
    if (connHandle >= CstaConnectionRecord::LAST_SOAP_HANDLE &&
        CstaConnectionRecord::getRemoteAddressText(connHandle, app) != 0)
        app.clear();
    // The work runs after this function may have returned, so handle, flag and address are
    // captured by value.
    cDataFlowManager::getInstance()->enqueue(new cFunctionWork([connHandle, replicate, app] {
        // The main thread may have given the handle a new session (and new
        // monitors) since the clean-up was queued: those stay.
        CstaAppSessionRecord now;
        if (CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(connHandle, now) == 0)
        {
            CSTA_INF("Application Session %s now holds connection %d. Don't delete Monitor/RouteRegister Records.",
                     now.m_appSessionID, connHandle);
            return;
        }
        CSTA_DET("Checking for monitor records and removing from monitor map for connection handle %d.", connHandle);
        std::list<CstaMonitorRecord> monitors;
        int32_t monitorCount = 0;
        const int monitorRead = CstaMonitorRecord::getCstaMonitorRecordFromMemory(connHandle, monitors, monitorCount,
                                                                                  false);
        // A failed read does not stop the deletion. It also makes the check after the delete call
        // log an error, whatever that call returns.
        if (monitorRead != 0)
            CSTA_ERR("Failed to access monitor records for connection handle %d retVal %d.", connHandle, monitorRead);
        else if (monitorCount == 0)
            CSTA_INF("No monitor records for connection handle %d.", connHandle);
        // Deleted also when none is found here: the partner node drops any
        // copy it still holds.
        if ((replicate ? CstaMonitorRecord::delCstaMonitorRecordsFromMemory(connHandle, app)
                       : CstaMonitorRecord::delCstaMonitorRecordsFromMemoryAsync(connHandle, app)) > 1 ||
            monitorRead != 0)
            CSTA_ERR("Failed to delete monitor records for connection handle %d.", connHandle);
        // Route registrations are cleared in the same way as the monitors, and also when clearing
        // the monitors failed.
        CSTA_DET("Checking for routeRegister records and removing from map for connection handle %d.", connHandle);
        std::list<CstaRouteRegisterRecord> routes;
        int32_t routeCount = 0;
        const int routeRead =
            CstaRouteRegisterRecord::getCstaRouteRegisterRecordsFromMemory(connHandle, routes, routeCount, false);
        if (routeRead != 0)
            CSTA_ERR("Failed to access monitor records for connection handle %d retVal2 %d.", connHandle, routeRead);
        else if (routeCount == 0)
            CSTA_INF("No routeRegister records for connection handle %d.", connHandle);
        if ((replicate ? CstaRouteRegisterRecord::delCstaRouteRegisterRecordsFromMemory(connHandle, app)
                       : CstaRouteRegisterRecord::delCstaRouteRegisterRecordsFromMemoryAsync(connHandle, app)) > 1 ||
            routeRead != 0)
            CSTA_ERR("Failed to delete routeRegister records for connection handle %d.", connHandle);
    }));
}
