// The senders of ctigate and its receive call.
#include "CstaVytMessage.h"
#include "CstaMonitorRecord.h"
#include "CtigateUagateMsg.h"
#include "CtigateUagateHandler.h"
#include <list>

#include "CstaConnectionRecord.h"
#include "CstaControl.h"
#include "CstaHeldTexts.h"
#include "CstaKeptTexts.h"
#include "CstaMsgTypes.h"
#include "CstaNames.h"
#include "CstaSoap.h"
#include "CstaTrace.h"
#include "CstaTtud.h"
#include "CstaUceSendQueue.h"
#include "CstaVytData.h"
#include "OpCommon.h"
#include "OpRtt.h"
#include "QuvVytCom.h"
#include "TtudMessages.h"
#include "UceBaseMsg.h"
#include "UceMsgConvert.h"
#include "VytTm.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

char CstaVytMessage::uceCtxStr[33] = {};

namespace
{
std::atomic<int> gOversizeEvents{0};
constexpr int RECEIVE_WAIT_TICKS = 20;

// The invoke id of a ready text: kept when all four bytes are set, else
// each of the four positions keeps a digit or A-E/a-e and becomes '0'
// otherwise (also one after a NUL keeps its digit).
void headerInvokeId(const char* text, std::size_t length, char out[5])
{
    char raw[4] = {};
    if (length >= CSTA_FRAME_HEADER_SIZE)
        std::memcpy(raw, text + 4, 4);
    const bool full = raw[0] && raw[1] && raw[2] && raw[3];
    for (int i = 0; i < 4; ++i)
    {
        const char c = raw[i];
        const bool ok = full || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'E') || (c >= 'a' && c <= 'e');
        out[i] = ok ? c : '0';
    }
    out[4] = '\0';
}

// A text that goes out on every send (a frame, a transport wrapper): one
// kept per thread keeps the room it has grown to, so that a send allocates
// nothing for it; a send made while the kept one is in use (from inside
// another send) gets a text of its own.
class cSendText
{
public:
    explicit cSendText(std::string& kept, bool& busy) : m_busy(busy), m_text(busy ? m_own : kept)
    {
        m_mine = !busy;
        busy = true;
        m_text.clear();
    }
    ~cSendText()
    {
        if (m_mine)
            m_busy = false;
    }
    cSendText(const cSendText&) = delete;
    cSendText& operator=(const cSendText&) = delete;
    std::string& text() { return m_text; }

private:
    bool& m_busy;
    bool m_mine = false;
    std::string m_own;
    std::string& m_text;
};
thread_local std::string tFrameText;
thread_local bool tFrameTextBusy = false;
thread_local std::string tWrapperText;
thread_local bool tWrapperTextBusy = false;

bool isNoInvokeId(const char* invokeId)
{
    return invokeId == nullptr || *invokeId == '\0' || std::strcmp(invokeId, CSTA_NO_INVOKE_ID) == 0;
}

thread_local std::string tXmlText;
thread_local bool tXmlTextBusy = false;

// The long-tag text of an element with its header; false when it does not fit.
bool buildLongText(const cElementBase& element, const char* invokeId, std::string& out)
{
    cSendText kept(tXmlText, tXmlTextBusy);
    std::string& xml = kept.text();
    return element.BuildToXML(xml, true, CSTA_FRAME_MAX_SIZE) && CstaBuildFrame(invokeId, xml, out);
}
} // namespace

std::string CstaMarkXmlError(const std::string& text)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size());
    const std::size_t at =
        r ? text.size() : std::min(text.size(), static_cast<std::size_t>(std::max<ptrdiff_t>(r.offset, 0)));
    return text.substr(0, at) + " * " + text.substr(at);
}

int CstaVytMessage::OversizeEventsDropped()
{
    return gOversizeEvents.load();
}

// ---- receiving -------------------------------------------------------------------------------

namespace
{
// While peers of an older message version are in the node (rolling
// upgrade), a received message is converted to the current form; the
// received one is kept when it cannot be.
void convertForRollingUpgrade(VytComMsg_t& msg)
{
    if (WiBOldSwVersion == VYT_COM_MSG_VERSION)
        return;
    CSTA_INF("Rolling Upgrade undergoing: converting the VYT message received...");
    msg.version = std::max(msg.version, static_cast<int32_t>(WiBOldSwVersion));
    VytComMsg_t converted{msg.type, msg.version, static_cast<int32_t>(UCE_MAX_MSG_SIZE), std::malloc(UCE_MAX_MSG_SIZE)};
    if (converted.data != nullptr && MsgConvert(&msg, &converted, UCE_COMPRESSION_COMPACT) == MSG_CONVERT_RC_OK)
    {
        std::free(msg.data);
        msg.type = converted.type;
        msg.length = converted.length;
        msg.data = converted.data;
        msg.version = VYT_COM_MSG_VERSION;
        CSTA_INF("Message converted successfully; using the convereted message");
        return;
    }
    std::free(converted.data);
    CSTA_INF("Message conversion failed; using the recevied data");
}

// One message from the queues, in their order; waits until there is one.
int receiveOne(VytComMsg_t* msg, VytComMsgInfo_t* info)
{
    static cStandAloneQueuePoll poll;
    for (;;)
    {
        // What the engine's full queue refused goes first, as soon as it
        // has room.
        cCstaUceSendQueue::flush();
        msg->data = nullptr;
        if (VytComReceiveMessage(msg, info, VYT_COM_NOWAIT, 0, 0) == VytSuccess && msg->data != nullptr)
            return 0;
        const auto now = cStandAloneQueuePoll::tClock::now();
        if (cstaControl.m_primary && cstaControl.m_standAloneQueue1[0] != '\0' && poll.due(now))
        {
            msg->data = nullptr;
            if (VytComReceiveFrom(cstaControl.m_standAloneQueue1, msg, info, VYT_COM_NOWAIT) == VytSuccess &&
                msg->data != nullptr)
            {
                poll.taken(now);
                return 0;
            }
            if (VytErrno == VYT_ENOTARGET)
                poll.missing(now);
            else
                poll.empty(now);
        }
        // Nothing waiting: the burst is over and its held texts and timer
        // work go.
        cCstaHeldTexts::flush();
        VytTmFlush();
        msg->data = nullptr;
        // While messages to the engine are held, the wait is short: they go
        // once the engine has taken some of its queue.
        const int waitMs = cCstaUceSendQueue::holding() ? cCstaUceSendQueue::kRetryMs : 0;
        if (VytComReceiveMessage(msg, info, RECEIVE_WAIT_TICKS, waitMs, 0) == VytSuccess && msg->data != nullptr)
            return 0;
    }
}
} // namespace

int CstaVytMessage::CstaReceiveVytMsg(VytComMsg_t* msg, VytComMsgInfo_t* info)
{
    const int received = receiveOne(msg, info);
    convertForRollingUpgrade(*msg);
    return received;
}

// ---- platform sends --------------------------------------------------------------------------

int CstaVytMessage::CstaSendVytMsg(const char* dest, int32_t type, const void* data, int32_t length,
                                   bool synchronous)
{
    VytComMsg_t m{type, VYT_COM_MSG_VERSION, length, const_cast<void*>(data)};
    CSTA_DET("dest=%s, msg type=%d(%s),length=%d synch=%s", dest, type,
             getVytComMsgString(static_cast<uint32_t>(type)), length, synchronous ? "true" : "false");
    if (QuvVytComSendMessage(dest, &m, synchronous ? 1 : 0, OpRttCstaCallTrid) == 1)
    {
        CSTA_ERR("Failed to send message through VYT. VYT error = %d, return %d", VytErrno, 1);
        return 1;
    }
    return 0;
}

int CstaVytMessage::CstaSendVytMsgToUce(const char* dest, int32_t type, const void* data, int32_t length,
                                        const char* ctxId, const char* invokeId, bool mayShed)
{
    CSTA_DET("UCE Message: Msg type = %d, length = %d, destination = %s", type, length, dest);
    if (cCstaUceSendQueue::send(dest, type, data, length, 1, OpRttCstaCallTrid, ctxId, invokeId, mayShed) == 0)
        return 0;
    CSTA_ERR("Failed to send message through VYT. VYT error = %d, return %d", VytErrno, 1);
    CSTA_ERR("Failed to send message to UCE through VYT.");
    return 1;
}

int CstaVytMessage::CstaSendVytMsgToUce(int32_t type, const void* data, int32_t length, const char* ctxId,
                                        const char* invokeId)
{
    return CstaSendVytMsgToUce(CSTA_UCE_ALIAS, type, data, length, ctxId, invokeId);
}

int CstaVytMessage::CstaSendVytMsgToUagate(const char* dest, int32_t type, const void* data, int32_t length)
{
    CSTA_DET("UAGATE Message: Msg type = %d, length = %d, destination = %s", type, length, dest);
    const int rc = CstaSendVytMsg(dest, type, data, length, true);
    if (rc != 0)
        CSTA_ERR("Failed to send message to UAGATE through VYT.");
    return rc;
}

int CstaVytMessage::CstaSendVytMsgToUagate(const cUaCstaMsg& msg, const char* dest)
{
    const std::string wire = msg.encode();
    return CstaSendVytMsgToUagate(dest != nullptr && *dest != '\0' ? dest : CSTA_UAGATE_ALIAS,
                                  SRS_CTIGATE_MSG_UACSTA_DYNAMIC, wire.data(), static_cast<int32_t>(wire.size()));
}

int CstaVytMessage::CstaSendVytMsgToCstaVytApp(const char* deviceId, const void* data, int32_t length,
                                               eCSTAInternalMsgType type)
{
    CstaConnectionRecord r;
    if (CstaConnectionRecord::getCstaConnectionRecordFromMemory(CSTA_INTERNAL_CONN_HANDLE, r) != 0)
    {
        CSTA_ERR("Cannot VYT connection handle");
        return 1;
    }
    const int32_t n = data != nullptr && length > 0 ? length : 0;
    std::vector<unsigned char> body(static_cast<std::size_t>(n) + 40, 0);
    std::snprintf(reinterpret_cast<char*>(body.data()), 25, "%s", deviceId != nullptr ? deviceId : "");
    const int32_t kind = type;
    std::memcpy(&body[28], &kind, 4);
    std::memcpy(&body[32], &n, 4);
    if (n > 0)
        std::memcpy(&body[36], data, static_cast<std::size_t>(n));
    const int rc = CstaSendVytMsg(CSTA_DISPPROC_ALIAS, SRS_CTIGATE_INTERNALSERVICE_MSG, body.data(),
                                  static_cast<int32_t>(body.size()), false);
    if (rc != 0)
        CSTA_ERR("Failed to send message to %s through VYT.  Returning %d", CSTA_DISPPROC_ALIAS, rc);
    return rc;
}

namespace
{
// The transport process of a message: the alias when given, else the
// connection's; false (logged) when there is none.
bool ttudDest(int32_t connHandle, const char* alias, char (&dest)[64])
{
    dest[0] = '\0';
    if (alias != nullptr && *alias != '\0')
    {
        std::snprintf(dest, sizeof dest, "%s", alias);
        CSTA_DET("Responding to TTUD process: %s", dest);
    }
    else if (connHandle != 0)
    {
        char proc[16] = {};
        if (CstaConnectionRecord::getTTUDProc(connHandle, proc) == 0)
            std::snprintf(dest, sizeof dest, "%s", proc);
    }
    if (dest[0] != '\0')
        return true;
    CSTA_ERR("Failed to send message to TTUD through VYT: no transport for connection %d", connHandle);
    return false;
}
} // namespace

int CstaVytMessage::CstaSendVytMsgToTTUD(int32_t type, const void* data, int32_t length, int32_t connHandle,
                                         const char* alias)
{
    // Held texts go first: the transport process sees every message in the
    // order it was made.
    cCstaHeldTexts::flush();
    char dest[64];
    if (!ttudDest(connHandle, alias, dest))
        return 1;
    const int rc = CstaSendVytMsg(dest, type, data, length, false);
    if (rc != 0)
        CSTA_ERR("Failed to send message to TTUD through VYT.  Returning %d", rc);
    else
        CSTA_DET("Successfully sent message to TTUD through VYT.  Returning %d", rc);
    return rc;
}

int CstaVytMessage::CstaSendVytMsgToTTUD(const char* text, std::size_t length, int32_t connHandle, int32_t sequence)
{
    std::size_t sent = 0;
    do
    {
        const std::size_t piece = std::min(CSTA_TTUD_PIECE_SIZE, length - sent);
        if (length > CSTA_TTUD_PIECE_SIZE)
            CSTA_DET("SendToTTUD loop of size %d with left_to_send %d len_to_send %d p_msg_block %x",
                     static_cast<int>(length), static_cast<int>(length - sent), static_cast<int>(piece),
                     static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(text + sent)));
        cSendText kept(tWrapperText, tWrapperTextBusy);
        std::string& wrapper = kept.text();
        if (CstaTtud::BuildTtudWrapper(text + sent, static_cast<int32_t>(piece), connHandle, wrapper, sequence) != 0)
        {
            CSTA_ERR("Failed to build TTUD message.");
            return 1;
        }
        // A whole text (one piece) may be held by the main loop (CstaHeldTexts.h).
        char dest[64];
        if (piece == length && piece != 0 && cCstaHeldTexts::holding() && ttudDest(connHandle, nullptr, dest) &&
            cCstaHeldTexts::take(dest, connHandle, wrapper.data(), piece))
            return 0;
        if (CstaSendVytMsgToTTUD(SRS_TTUD_OUT_MSG, wrapper.data(), static_cast<int32_t>(TTUD_OUT_HEAD_SIZE + piece),
                                 connHandle, nullptr) != 0)
        {
            CSTA_ERR("Failed to send message intended for a CSTA application to TTUD through VYT.");
            return 1;
        }
        sent += piece;
    } while (sent < length);
    return 0;
}

// ---- applications ----------------------------------------------------------------------------

namespace
{
constexpr std::string_view kExtendedServicesPermitted = "extensions/privateData/private/extendedServicesPermitted";
constexpr std::string_view kVendorPrivate = "extensions/privateData/private";
constexpr const char* kExtendedServicesPermittedName = "extendedServicesPermitted";
} // namespace

std::unique_ptr<cElementBase> CstaVytMessage::stripExtendedServicesPermitted(const cElementBase& element)
{
    CSTA_DET("stripExtendedServicesPermitted()");
    if (!element.HasElement(kExtendedServicesPermitted))
        return nullptr;
    auto copy = element.Clone();
    stripExtendedServicesPermittedInPlace(*copy);
    return copy;
}

bool CstaVytMessage::TakesExtendedServicesPermitted(int32_t connHandle)
{
    if (CstaVytData::GetFlag(cstakey::SendExtendedSPToApps))
        return true;
    CstaConnectionRecord r;
    return CstaConnectionRecord::getCstaConnectionRecordFromMemory(connHandle, r) != 0 ||
           r.m_connType != CONN_TYPE_TTUD;
}

namespace
{
// The list a strip takes: the private element's first element child of
// that local name, as the path finds it (none: null).
pugi::xml_node extendedListOf(pugi::xml_node priv)
{
    for (pugi::xml_node list = priv.first_child(); list; list = list.next_sibling())
    {
        if (list.type() != pugi::node_element)
            continue;
        const char* name = list.name();
        const char* colon = std::strchr(name, ':');
        if (std::strcmp(colon != nullptr ? colon + 1 : name, kExtendedServicesPermittedName) == 0)
            return list;
    }
    return {};
}

// The copies of the calling thread's keeps: one document for all of them, so
// that its memory is kept from one keep to the next.
pugi::xml_document& scratchDocument()
{
    thread_local pugi::xml_document document;
    return document;
}
} // namespace

bool CstaVytMessage::stripExtendedServicesPermittedInPlace(cElementBase& element)
{
    // One walk to the private element for both questions: the list goes,
    // and with it the extensions when nothing else was private.
    pugi::xml_node priv = element.GetNode(kVendorPrivate);
    pugi::xml_node list = extendedListOf(priv);
    if (!list || !priv.remove_child(list))
        return false;
    if (!priv.first_child())
        element.RemoveElement("extensions");
    return true;
}

cExtendedListKeep::cExtendedListKeep(cElementBase& element) : m_element(element)
{
    pugi::xml_node priv = element.GetNode(kVendorPrivate);
    const pugi::xml_node list = extendedListOf(priv);
    if (!list)
        return;
    // The strip takes the extensions element too when the list is all that
    // is private.
    m_whole = priv.first_child() == list && !list.next_sibling();
    const pugi::xml_node taken = m_whole ? element.GetNode("extensions") : list;
    if (!taken)
        return;
    m_parent = taken.parent();
    m_next = taken.next_sibling();
    m_copy = scratchDocument().append_copy(taken);
    m_kept = static_cast<bool>(m_copy);
}

cExtendedListKeep::~cExtendedListKeep()
{
    if (!m_kept)
        return;
    // Put back only what the send took: the list is then no longer found.
    if (!extendedListOf(m_element.GetNode(kVendorPrivate)))
    {
        if (m_next)
            m_parent.insert_copy_before(m_copy, m_next);
        else
            m_parent.append_copy(m_copy);
    }
    scratchDocument().remove_child(m_copy);
}

namespace
{
std::string tagName(int tag)
{
    const char* n = GetCSTATags().GetStringFromId(tag);
    return n != nullptr ? n : "";
}

pugi::xml_node ensureElement(cElementBase& element, const std::string& path)
{
    pugi::xml_node n = element.GetNode(path);
    return n ? n : element.AddElement(path);
}

// The private part of a uaCSTA text: a permitted single-step transfer is
// repeated in the extended services list, and the endpoint id of the device
// the text reports is added when the caller gives one.
void addSipPrivateData(cElementBase& element, const char* extraPrivate)
{
    const std::string sst = tagName(86);
    const bool transfer = !sst.empty() && element.HasElement(tagName(46) + "/" + tagName(41) + "/" + sst);
    const bool extra = extraPrivate != nullptr && *extraPrivate != '\0';
    if (!transfer && !extra)
        return;
    const std::string priv = tagName(251) + "/" + tagName(250) + "/" + tagName(4);
    ensureElement(element, priv);
    if (transfer)
        ensureElement(element, priv + "/" + tagName(2432) + "/" + sst);
    if (extra)
        element.AddElement(priv + "/" + tagName(cstatag::ReportingDeviceEndpointId)).text().set(extraPrivate);
}

// What became of a uaCSTA text.
enum eSipText
{
    SIP_TEXT_MADE,
    SIP_TEXT_NONE,     // no element could be made of the stripped copy
    SIP_TEXT_TOO_BIG,  // it does not fit a frame
};

// The uaCSTA text: the element with the phone's private data and without
// what may not go over SIP, in the short-tag form, behind the frame header.
eSipText buildSipText(const cElementBase& element, const char* invokeId, const char* extraPrivate, std::string& out)
{
    std::unique_ptr<cElementBase> copy = element.Clone();
    if (copy == nullptr)
    {
        std::string xml;
        element.BuildToXML(xml, false);
        CSTA_ERR("Could not create new element after stripping to %s", xml.c_str());
        return SIP_TEXT_NONE;
    }
    addSipPrivateData(*copy, extraPrivate);
    recurseRemoveElementsForSIP(*copy);
    std::string xml;
    if (!copy->BuildToXML(xml, false) || !CstaBuildFrame(invokeId, CstaWithoutXmlDeclaration(xml), out))
        return SIP_TEXT_TOO_BIG;
    CstaTtud::TraceUaCstaText(out.data(), out.size());
    return SIP_TEXT_MADE;
}

std::string monitorReceiver(const char* deviceId);

// What the application's settings change in every element it is sent,
// whatever its connection: devices that are SIP addresses are written as
// SIP URIs only for an application that expects them (none without
// settings). The shared-bridged-appearance setting is traced with them; the
// text writer has no form of its own for it.
void applyApplicationSettings(cElementBase& element, int32_t connHandle)
{
    SDAL::cCstaAppData app;
    const bool settings = CstaVytData::getAppData(connHandle, app);
    const bool sipUri = settings && app.getCstaEnableSipUri();
    if (settings)
        CSTA_DET("Application handle %d, ip=%s has sipUri %s", connHandle, app.getCstaAppIpAddr().c_str(),
                 sipUri ? "enabled" : "disabled");
    element.DoDisplaySipUriInElements(!sipUri);
    if (!CstaVytData::GetFlag(cstakey::SharedBridgedAppearanceEnable))
        CSTA_DET("VYT param 'wiB/CSTA/SharedBridgedAppearanceEnable' is not equal to VytTrue");
    else if (settings)
        CSTA_DET("Application handle %d, ip=%s has Shared-Bridged Appearances %s", connHandle,
                 app.getCstaAppIpAddr().c_str(), app.getCstaEnableSharedBridgedAppearances() ? "enabled" : "disabled");
}

// The phone that receives a uaCSTA text about a device: the requester of
// the device's last uaCSTA monitor (none: "", the pending request decides).
std::string alternateReceiver(const cElementBase& element, const char* deviceId)
{
    if (deviceId == nullptr || *deviceId == '\0')
        return std::string();
    if (element.GetTagId() == GetCSTATags().GetIdFromString("GetConfigurationDataResponse"))
        return deviceId;
    return monitorReceiver(deviceId);
}

// The phone a uaCSTA text goes to: the monitor's receiver, else the device
// itself, else the phone whose request is being handled.
std::string uaCstaReceiver(std::string receiver, const char* deviceId)
{
    if (receiver.empty())
        receiver = deviceId != nullptr && *deviceId != '\0' ? deviceId : cUagateMessageHandler::processingDn();
    return receiver;
}

// A uaCSTA response or event with a ready text.
void sendToUagate(eApplicationMsgType kind, const std::string& receiver, const char* text, std::size_t length)
{
    if (kind == CSTA_APP_RESPONSE)
    {
        CSTA_INF("Sending response to UAGATE for alternateReceiver %s", receiver.c_str());
        cCtigateUagateResponse(receiver.c_str(), text, length).send(nullptr, 0);
    }
    else
    {
        CSTA_INF("Sending event to UAGATE for alternateReceiver %s", receiver.c_str());
        cCtigateUagateEvent(receiver.c_str(), text, length).send(nullptr, 0);
    }
}

// The requester of the device's last uaCSTA monitor ("" none).
std::string monitorReceiver(const char* deviceId)
{
    if (deviceId == nullptr || *deviceId == '\0')
        return std::string();
    std::list<CstaMonitorRecord> monitors;
    int32_t count = 0;
    CstaMonitorRecord::getCstaMonitorRecordFromMemory(deviceId, monitors, count, false);
    std::string receiver;
    for (const CstaMonitorRecord& m : monitors)
        if (m.m_connHandle == CstaConnectionRecord::SIP_HANDLE)
        {
            receiver = m.m_requester;
            CSTA_INF("Found monitor record %s for device %s with alternateReceiver %s", m.m_monitorXrefId, deviceId,
                     m.m_requester);
        }
    return receiver;
}
} // namespace

bool CstaVytMessage::CstaSendKeptEventText(const cCstaKeptTexts& kept, int32_t connHandle, std::string_view xref,
                                           int32_t sequence, bool& sent)
{
    CstaConnectionRecord r;
    if (CstaConnectionRecord::getCstaConnectionRecordFromMemory(connHandle, r) != 0 || r.m_connType != CONN_TYPE_TTUD)
        return false;
    const std::string* text = kept.find(connHandle, xref, CstaVytData::GetFlag(cstakey::SendExtendedSPToApps));
    if (text == nullptr)
        return false;
    CstaSendVytMsgToTTUD(text->data(), text->size(), connHandle, sequence);
    sent = true;
    return true;
}

bool CstaVytMessage::CstaSendXMLToApplication(cElementBase& element, int32_t connHandle, eApplicationMsgType kind,
                                              const char* invokeId, const char* deviceId, int32_t sequence,
                                              const char* extraPrivate, bool disposable, cCstaKeptTexts* keep,
                                              std::string_view keepXref)
{
    CstaConnectionRecord r;
    if (CstaConnectionRecord::getCstaConnectionRecordFromMemory(connHandle, r) != 0)
        return false;
    if (kind == CSTA_APP_RESPONSE && isNoInvokeId(invokeId))
    {
        CSTA_ERR("Response sent without invokeID, not sending to application");
        return false;
    }
    applyApplicationSettings(element, connHandle);
    cSendText kept(tFrameText, tFrameTextBusy);
    std::string& text = kept.text();
    switch (r.m_connType)
    {
    case CONN_TYPE_TTUD:
    {
        std::unique_ptr<cElementBase> stripped;
        bool strippedInPlace = false;
        const bool extendedKept = CstaVytData::GetFlag(cstakey::SendExtendedSPToApps);
        if (!extendedKept)
        {
            if (disposable)
            {
                CSTA_DET("stripExtendedServicesPermitted()");
                strippedInPlace = stripExtendedServicesPermittedInPlace(element);
            }
            else
                stripped = stripExtendedServicesPermitted(element);
        }
        const bool built = buildLongText(stripped ? *stripped : element, invokeId, text);
        // The stripped form is done with once its text is made (a copy, or
        // the disposable element itself).
        if (stripped || strippedInPlace)
        {
            stripped.reset();
            CSTA_DET("p_xml_oj deleted");
        }
        if (!built)
            break;
        if (keep != nullptr)
            keep->keep(connHandle, keepXref, extendedKept, text);
        CstaSendVytMsgToTTUD(text.data(), text.size(), connHandle, sequence);
        return true;
    }
    case CONN_TYPE_SIP:
    {
        // A phone is sent no requests, and nothing whose text cannot be made.
        const eSipText made = kind == CSTA_APP_REQUEST ? SIP_TEXT_NONE : buildSipText(element, invokeId, extraPrivate, text);
        if (made == SIP_TEXT_TOO_BIG)
            break;
        if (made != SIP_TEXT_MADE)
        {
            CSTA_ERR("Failed to send message to CSTA Application to connHdl=%d and connnectionType=%d", connHandle,
                     r.m_connType);
            return false;
        }
        sendToUagate(kind, uaCstaReceiver(alternateReceiver(element, deviceId), deviceId), text.data(), text.size());
        return true;
    }
    case CONN_TYPE_SOAP:
    {
        const eSoapSend sent = CstaSendXMLToSoap(element, connHandle, kind, invokeId, deviceId, sequence);
        if (sent == SOAP_SENT)
            return true;
        if (sent == SOAP_SEND_TOO_BIG)
            break;
        CSTA_ERR("Failed to send message to CSTA Application to connHdl=%d and connnectionType=%d", connHandle,
                 r.m_connType);
        return false;
    }
    case CONN_TYPE_VYT:
        if (!buildLongText(element, invokeId, text))
            break;
        CstaSendVytMsgToCstaVytApp(deviceId, text.data(), static_cast<int32_t>(text.size()), CSTA_INTERNAL_XML);
        return true;
    default:
        CSTA_ERR("Failed to send message to CSTA Application to connHdl=%d and connnectionType=%d", connHandle,
                 r.m_connType);
        return false;
    }
    // The text does not fit a frame: never sent with a cut length.
    if (kind == CSTA_APP_RESPONSE)
    {
        CSTA_ERR("Response of %s to connection %d exceeds %zu bytes: answered with an error", element.GetName(),
                 connHandle, r.m_connType == CONN_TYPE_SOAP ? CSTA_SOAP_TEXT_MAX : CSTA_FRAME_MAX_SIZE);
        if (element.GetTagId() != cstatag::CstaErrorCode)
            CstaSendCSTAErrorToApplication("resourceLimitExceeded", invokeId, connHandle,
                                           cstatag::SystemResourceAvailability, deviceId);
    }
    else
    {
        ++gOversizeEvents;
        CSTA_ERR("%s to connection %d exceeds %zu bytes: dropped (%d so far)", element.GetName(), connHandle,
                 r.m_connType == CONN_TYPE_SOAP ? CSTA_SOAP_TEXT_MAX : CSTA_FRAME_MAX_SIZE, gOversizeEvents.load());
    }
    return false;
}

bool CstaVytMessage::CstaSendInternalXMLToApplication(const char* text, std::size_t length, int32_t connHandle,
                                                      eApplicationMsgType kind, const char* deviceId)
{
    CstaConnectionRecord r;
    if (text == nullptr || CstaConnectionRecord::getCstaConnectionRecordFromMemory(connHandle, r) != 0)
        return false;
    if (r.m_connType == CONN_TYPE_TTUD)
    {
        SDAL::cCstaAppData app;
        if (CstaVytData::getAppData(connHandle, app) && app.getCstaEnableInternalServiceEvents())
            CstaSendVytMsgToTTUD(text, length, connHandle, -1);
        else
            CSTA_WRN("InternalServiceMessage not sent to application on connection %d because it is not configured "
                     "to receive them",
                     connHandle);
        return true;
    }
    if (r.m_connType == CONN_TYPE_SIP && kind != CSTA_APP_REQUEST)
    {
        // The phone gets the text as it stands, as a uaCSTA answer or event.
        sendToUagate(kind, uaCstaReceiver(monitorReceiver(deviceId), deviceId), text, length);
        return true;
    }
    if (r.m_connType == CONN_TYPE_VYT &&
        CstaSendVytMsgToCstaVytApp(deviceId, text, static_cast<int32_t>(length), CSTA_INTERNAL_XML) == 0)
        return true;
    CSTA_INF("Failed to send message to CSTA Application to connHdl=%d and connnectionType=%d", connHandle,
             r.m_connType);
    return false;
}

bool CstaVytMessage::CstaSendBufferToApplication(const char* text, std::size_t length, int32_t connHandle,
                                                 eApplicationMsgType kind, const char* deviceId)
{
    CstaConnectionRecord r;
    if (text == nullptr || length < CSTA_FRAME_HEADER_SIZE ||
        CstaConnectionRecord::getCstaConnectionRecordFromMemory(connHandle, r) != 0)
        return false;
    char id[5];
    headerInvokeId(text, length, id);
    if (kind == CSTA_APP_RESPONSE && (std::memcmp(text + 4, CSTA_NO_INVOKE_ID, 4) == 0 || text[4] == '\0'))
    {
        CSTA_ERR("Response sent without invokeID, not sending to application");
        return false;
    }
    if (r.m_connType == CONN_TYPE_TTUD)
        return CstaSendVytMsgToTTUD(text, length, connHandle, -1) == 0;
    // The XML is what the header's length gives (what follows the frame in
    // the buffer is not its text); a header length outside the buffer is
    // not believed.
    const std::size_t framed = (static_cast<std::size_t>(static_cast<unsigned char>(text[2])) << 8) |
                               static_cast<unsigned char>(text[3]);
    const std::size_t xmlLength =
        (framed >= CSTA_FRAME_HEADER_SIZE && framed <= length ? framed : length) - CSTA_FRAME_HEADER_SIZE;
    std::unique_ptr<cElementBase> e;
    const eXmlStatus s =
        cElementBase::Parse(text + CSTA_FRAME_HEADER_SIZE, xmlLength, GetCSTATags(), sXmlLimits{}, e);
    if (s != XML_OK)
    {
        CSTA_ERR("Could not parse data XML\n%s",
                 CstaMarkXmlError(std::string(text + CSTA_FRAME_HEADER_SIZE, xmlLength)).c_str());
        return false;
    }
    return CstaSendXMLToApplication(*e, connHandle, kind, id, deviceId, -1, nullptr);
}

int CstaVytMessage::CstaSendCSTAErrorToApplication(const char* errorValue, const char* invokeId, int32_t connHandle,
                                                   int errorTag, const char* deviceId)
{
    auto e = cElementBase::Create(cstatag::CstaErrorCode, GetCSTATags(), XMLNS_ECMA323_ED4);
    const char* category = GetCSTATags().GetStringFromId(errorTag);
    if (e == nullptr || category == nullptr)
        return 1;
    e->SetData(category, errorValue != nullptr ? errorValue : "");
    return CstaSendXMLToApplication(*e, connHandle, CSTA_APP_RESPONSE, invokeId, deviceId, -1, nullptr) ? 0 : 1;
}
