// The provisioning platform adapter: start-up, shut-down, identity,
// messaging and broadcast.
#include "XdmPlatform.h"

#include "OpLog.h"
#include "OpOperationMode.h"
#include "VytNm.h"
#include "XdmCatalog.h"
#include "XdmServerTrace.h"
#include "XdmFrame.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace
{
// The record decoders of the provisioning records trace through the
// provisioning trace once this library is loaded.
void traceRecordLine(int level, const char* text)
{
    const auto l = static_cast<AucDebugLevelEnum>(level);
    if (XDM::XdmTracing::isActive(l))
        XDM::XdmTracing::traceDirect(l, "%s", text);
}
const bool g_recordTraceSet = (xdmSetRecordTrace(&traceRecordLine), true);
} // namespace

namespace XDM
{
namespace
{
constexpr XdmCatalogEnum kCatalogNodeId = static_cast<XdmCatalogEnum>(2);
constexpr XdmCatalogEnum kCatalogSkipped = static_cast<XdmCatalogEnum>(1102);
constexpr XdmCatalogEnum kCatalogSent = static_cast<XdmCatalogEnum>(1103);
constexpr XdmCatalogEnum kCatalogNotSent = static_cast<XdmCatalogEnum>(1104);
constexpr XdmCatalogEnum kCatalogStatisticsOf = static_cast<XdmCatalogEnum>(1083);
constexpr const char* kPlatformSource = "src/XdmPlatform";

void copyField(char* field, std::size_t size, const char* text)
{
    std::memset(field, 0, size);
    if (text != nullptr)
        std::memcpy(field, text, strnlen(text, size - 1));
}
} // namespace

void XdmPlatform::deriveIdentity()
{
    const char* name = getProcess();
    if (name == nullptr || *name == '\0')
    {
        m_origin = 0;
        m_node = 0;
        return;
    }
    m_origin = 0;
    std::size_t p = 0;
    while (name[p] != '\0' && std::isdigit(static_cast<unsigned char>(name[p])) == 0)
        ++p;
    char broadcast[BROADCAST_SIZE];
    copyField(broadcast, sizeof(broadcast), std::string(name, std::min<std::size_t>(p, BROADCAST_SIZE - 1)).c_str());
    setBroadcast(broadcast);
    if (name[p] != '\0')
    {
        // The digits from there, bounded so that no name overflows the number.
        long v = 0;
        for (std::size_t i = p; std::isdigit(static_cast<unsigned char>(name[i])) != 0 && v < 100000000; ++i)
            v = v * 10 + (name[i] - '0');
        m_origin = static_cast<int32_t>(v);
    }
    m_node = m_origin > 9 ? m_origin / 10 : m_origin;
}

bool XdmPlatform::initialize(const AucPlatformRoleEnum& role)
{
    const bool statistics = m_statistics.initialize();
    AucPlatform::initialize(role);
    deriveIdentity();
    setRole(role);
    int attached = 0;
    if (role == AUC_ROLE_HANDLER && getAttach() == 1)
    {
        VytNmAttachInfo_t info{};
        copyField(info.name, sizeof(info.name), getProcess());
        std::snprintf(info.className, sizeof(info.className), "CE_0%d", static_cast<int>(m_node));
        copyField(info.path, 65, getExecutable());
        copyField(info.args, 5, "-p e");
        const int32_t values[8] = {0, 1, 300000, 300000, 100000, 50000, 0, 0};
        std::memcpy(info.values, values, sizeof(values));
        attached = VytNmAttach(&info);
    }
    if (statistics)
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Statistics manager is initialized", "XdmPlatform::initialize",
                         __LINE__);
    else
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Statistics manager is not initialized", "XdmPlatform::initialize",
                         __LINE__);
    const char* fn = "XdmPlatform::initialize";
    if (role == AUC_ROLE_HANDLER)
    {
        if (attached == 1)
        {
            OpLogReport(kPlatformSource, __LINE__, 27, 1, 0x350033, "%s had failed to attach to VYT. VytErrno: %d",
                        "VytNmAttach", ___VytErrno);
            return false;
        }
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Component has attached to VYT successfully", fn, __LINE__);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Executable: %s", fn, __LINE__, getExecutable());
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Logical name of process: %s", fn, __LINE__, getProcess());
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Broadcast name of process: %s", fn, __LINE__, getBroadcast());
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Origin identifier: %d", fn, __LINE__, m_origin);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Node: %d", fn, __LINE__, m_node);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Number of nodes: %d", fn, __LINE__, m_nodeBreadth);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Method for attaching to VYT: %d", fn, __LINE__, getAttach());
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Platform is running in handler mode", fn, __LINE__);
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Product market is %s", fn, __LINE__, AucMarketList[getMarket()]);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> XDM catalog has %d messages. Loaded from %s", fn, __LINE__,
                     XdmCatalogEntries, XdmCatalogList.fileName());
    m_clusterSimplex = isClusterConfSimplex();
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Cluster Configuration is %s", fn, __LINE__,
                     m_clusterSimplex ? "Simplex" : "Duplex");
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> VYT interface is initialized", fn, __LINE__);
    return true;
}

bool XdmPlatform::registerMessages(bool restart)
{
    VytComRegInfo_t info{};
    copyField(info.logicalName, sizeof(info.logicalName), getProcess());
    if (VytComRegister(restart ? 2 : 0x202, &info) == 1)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Component has not registered for VYT messages (error %d)",
                         "XdmPlatform::registerMessages", __LINE__, ___VytErrno);
        return false;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Component has registered for VYT messages",
                     "XdmPlatform::registerMessages", __LINE__);
    if (getRole() == AUC_ROLE_HANDLER)
    {
        int32_t node = 0;
        if (VytNmGetOwnNodeId(&node) == 0)
            defineContextAccess(node == 1 ? 58 : 72, static_cast<unsigned>(node));
    }
    return true;
}

bool XdmPlatform::initializeBroadcast(const char* name, int32_t breadth, int32_t origin)
{
    if (*getBroadcast() == '\0' && name != nullptr)
        setBroadcast(name);
    if (m_nodeBreadth == 1)
        m_nodeBreadth = breadth;
    if (m_origin == 0)
        m_origin = origin != 0 ? origin : getNodeId();
    const char* fn = "XdmPlatform::initializeBroadcast";
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Broadcast name of process: %s", fn, __LINE__, getBroadcast());
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Number of nodes: %d", fn, __LINE__, m_nodeBreadth);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Origin identifier: %d", fn, __LINE__, m_origin);
    return true;
}

int32_t XdmPlatform::getNodeId()
{
    int32_t node = 0;
    if (VytNmGetOwnNodeId(&node) != 0)
    {
        XDM_TRACE_CATALOG("XdmPlatform::getNodeId", XDM_LEVEL_WARNING, kCatalogNodeId);
        return 0;
    }
    return node;
}

bool XdmPlatform::notifyReady()
{
    if (getRole() == AUC_ROLE_CLIENT)
        return true;
    if (getRole() != AUC_ROLE_HANDLER)
        return false;
    if (VytNmReady() == 1)
    {
        OpLogReport(kPlatformSource, __LINE__, 27, 1, 0x350035,
                    "%s had failed to declare its readiness for process communications. VytErrno: %d", "VytNmReady",
                    ___VytErrno);
        return false;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> VYT interface is ready", "XdmPlatform::notifyReady", __LINE__);
    return true;
}

bool XdmPlatform::observeProcess(const char* name) { return name != nullptr && VytNmObserveProcess(name) == 0; }

bool XdmPlatform::terminate()
{
    bool result = true;
    if (getRole() == AUC_ROLE_HANDLER)
    {
        if (VytComUnregister() == 1)
        {
            OpLogReport(kPlatformSource, __LINE__, 27, 1, 0x350034,
                        "%s had failed to unregister with VYT communications component. VytErrno: %d",
                        "VytComUnregister", ___VytErrno);
            result = false;
        }
        else
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Component has unregistered for VYT messages",
                             "XdmPlatform::terminate", __LINE__);
    }
    m_statistics.terminate();
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Statistics manager is terminated", "XdmPlatform::terminate", __LINE__);
    return result;
}

bool XdmPlatform::hold(const char* alias, int32_t type, const void* payload, int32_t length, bool flag, bool posted)
{
    sHeldSend held;
    held.m_alias = alias;
    held.m_type = type;
    const auto* bytes = static_cast<const unsigned char*>(payload);
    if (bytes != nullptr && length > 0)
        held.m_payload.assign(bytes, bytes + length);
    held.m_flag = flag;
    held.m_posted = posted;
    m_heldSends.push_back(std::move(held));
    return true;
}

bool XdmPlatform::sendMessage(const char* alias, int32_t type, const void* payload, int32_t length, bool flag)
{
    if (m_holdSends && alias != nullptr && *alias != '\0' && length >= 0 && (payload != nullptr || length == 0))
        return hold(alias, type, payload, length, flag, false);
    return AucPlatform::sendMessage(alias, type, payload, length, flag);
}

std::vector<XdmPlatform::sHeldSend> XdmPlatform::releaseSends(bool send)
{
    m_holdSends = false;
    std::vector<sHeldSend> held;
    held.swap(m_heldSends);
    if (!send)
        return held;
    for (const sHeldSend& m : held)
    {
        const void* payload = m.m_payload.empty() ? nullptr : m.m_payload.data();
        const auto length = static_cast<int32_t>(m.m_payload.size());
        if (m.m_posted)
        {
            if (postMessage(m.m_alias.c_str(), m.m_type, payload, length, m.m_flag) != 0)
                addErrorCount(1);
        }
        else if (!AucPlatform::sendMessage(m.m_alias.c_str(), m.m_type, payload, length, m.m_flag))
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Failed to send held message 0x%X to %s",
                             "XdmPlatform::releaseSends", __LINE__, static_cast<unsigned>(m.m_type),
                             m.m_alias.c_str());
            addErrorCount(1);
        }
    }
    return {};
}

int32_t XdmPlatform::postMessage(const char* alias, int32_t type, const void* payload, int32_t length, bool flag)
{
    if (alias == nullptr || payload == nullptr || length < 1)
        return 0;
    if (m_holdSends)
        return hold(alias, type, payload, length, flag, true) ? 0 : -1;
    VytComMsg_t msg{type, 0, length, const_cast<void*>(payload)};
    if (VytComSendMessage(alias, &msg, flag ? 6 : 2) == 0)
    {
        XDM_TRACE_CATALOG("XdmPlatform::postMessage", XDM_LEVEL_FLOW, kCatalogSent, type, alias);
        return 0;
    }
    const int error = ___VytErrno;
    char text[256];
    std::snprintf(text, sizeof(text), "Failed to send %d message to process %s (error %d)", type, alias, error);
    XDM_TRACE_CATALOG("XdmPlatform::postMessage", XDM_LEVEL_ERROR, XDM_CAT_TEXT, text);
    return error;
}

int32_t XdmPlatform::postMessageNow(const char* alias, int32_t type, const void* payload, int32_t length, bool flag)
{
    const bool holding = m_holdSends;
    m_holdSends = false;
    const int32_t result = postMessage(alias, type, payload, length, flag);
    m_holdSends = holding;
    return result;
}

bool XdmPlatform::receiveMessage(AucString& alias, int32_t& type, void* payload, int32_t& length, int32_t wait,
                                 int32_t option)
{
    char name[NAME_SIZE] = {};
    const bool ok = AucPlatform::receiveMessage(name, type, payload, length, wait, option);
    alias = name;
    return ok;
}

bool XdmPlatform::receiveMessage(char* alias, int32_t& type, AucString& payload, int32_t& length, int32_t wait,
                                 int32_t option)
{
    // One byte more than the message may fill: the text always ends.
    std::vector<char> buffer(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
    const bool ok = AucPlatform::receiveMessage(alias, type, buffer.data(), length, wait, option);
    payload = ok ? buffer.data() : "";
    return ok;
}

bool XdmPlatform::receiveMessage(AucString& alias, int32_t& type, AucString& payload, int32_t& length, int32_t wait,
                                 int32_t option)
{
    char name[NAME_SIZE] = {};
    const bool ok = receiveMessage(name, type, payload, length, wait, option);
    alias = name;
    return ok;
}

bool XdmPlatform::broadcastMessage(int32_t type, const void* payload, int32_t length, bool includeSelf)
{
    if (m_nodeBreadth < (includeSelf ? 1 : 2))
        return true;
    if (m_holdBroadcasts)
    {
        const auto* bytes = static_cast<const unsigned char*>(payload);
        sHeldBroadcast held;
        held.m_type = type;
        if (bytes != nullptr && length > 0)
            held.m_payload.assign(bytes, bytes + length);
        held.m_includeSelf = includeSelf;
        m_heldBroadcasts.push_back(std::move(held));
        return true;
    }
    bool all = true;
    for (int32_t n = 1; n <= m_nodeBreadth; ++n)
    {
        char alias[BROADCAST_SIZE + 12];
        std::snprintf(alias, sizeof(alias), "%s%d", getBroadcast(), static_cast<int>(n));
        if (!includeSelf && n == m_origin)
        {
            XDM_TRACE_CATALOG("XdmPlatform::broadcastMessage", XDM_LEVEL_WARNING, kCatalogSkipped, type, alias);
            continue;
        }
        if (sendMessage(alias, type, payload, length, false))
        {
            XDM_TRACE_CATALOG("XdmPlatform::broadcastMessage", XDM_LEVEL_FLOW, kCatalogSent, type, alias);
            continue;
        }
        // A lost broadcast is logged and counted, not only traced.
        XDM_TRACE_CATALOG("XdmPlatform::broadcastMessage", XDM_LEVEL_WARNING, kCatalogNotSent, type, alias);
        OpLogReport(kPlatformSource, __LINE__, 27, 2, 0x350038, "Broadcast of message 0x%X to %s failed (error %d)",
                    static_cast<unsigned>(type), alias, ___VytErrno);
        m_statistics.addErrorCount(1);
        all = false;
    }
    return all;
}

void XdmPlatform::releaseBroadcasts(bool send)
{
    m_holdBroadcasts = false;
    std::vector<sHeldBroadcast> held;
    held.swap(m_heldBroadcasts);
    if (!send)
        return;
    for (const sHeldBroadcast& b : held)
        broadcastMessage(b.m_type, b.m_payload.empty() ? nullptr : b.m_payload.data(),
                         static_cast<int32_t>(b.m_payload.size()), b.m_includeSelf);
}

bool XdmPlatform::fromPartnerPeer() const
{
    // "<broadcast><origin>", as the partner's process is named, or
    // "<broadcast><origin>@<node>" as the pair link hands it over.
    const VytComMsgInfo_t& sender = lastSender();
    const std::size_t length = strnlen(sender.senderName, sizeof(sender.senderName));
    const char* stem = getBroadcast();
    const std::size_t stemLength = std::strlen(stem);
    if (stemLength == 0 || length <= stemLength || std::strncmp(sender.senderName, stem, stemLength) != 0)
        return false;
    int32_t origin = 0;
    int32_t via = -1;
    std::size_t i = stemLength;
    for (; i < length && sender.senderName[i] != '@'; ++i)
    {
        if (std::isdigit(static_cast<unsigned char>(sender.senderName[i])) == 0 || origin > 100000)
            return false;
        origin = origin * 10 + (sender.senderName[i] - '0');
    }
    if (i == stemLength)
        return false;
    if (i < length)
    {
        via = 0;
        if (i + 1 == length)
            return false;
        for (++i; i < length; ++i)
        {
            if (std::isdigit(static_cast<unsigned char>(sender.senderName[i])) == 0 || via > 100000)
                return false;
            via = via * 10 + (sender.senderName[i] - '0');
        }
    }
    const int32_t node = origin > 9 ? origin / 10 : origin;
    return origin != m_origin && node >= 1 && node <= m_nodeBreadth && node != m_node &&
           sender.senderNodeId == node && (via < 0 || via == node);
}

bool XdmPlatform::calculateStatistics(const AucString& destination)
{
    XdmStatistics_t record;
    m_statistics.print();
    m_statistics.get(record);
    char message[96];
    std::snprintf(message, sizeof(message), XdmCatalogList[kCatalogStatisticsOf], getProcess());
    record.set(0, message, record.m_counts, record.m_commandCount, record.m_errorCount, record.m_databaseAccessCount,
               record.m_translationAccessCount, nullptr, nullptr, record.m_elapsedTime);
    unsigned char image[XdmStatistics_t::IMAGE_SIZE];
    const int n = record.image(image, sizeof(image));
    const bool sent = n == XdmStatistics_t::IMAGE_SIZE && sendMessage(destination, XDM_MSG_STATISTICS, image, n, false);
    if (sent)
        XDM_TRACE_CATALOG("XdmPlatform::calculateStatistics", XDM_LEVEL_RESULT, kCatalogSent, XDM_MSG_STATISTICS,
                          -destination);
    else
        XDM_TRACE_CATALOG("XdmPlatform::calculateStatistics", XDM_LEVEL_WARNING, kCatalogNotSent, XDM_MSG_STATISTICS,
                          -destination);
    return sent;
}
} // namespace XDM
