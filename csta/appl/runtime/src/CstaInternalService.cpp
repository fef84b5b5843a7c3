// Internal-service messages between applications and the dispatcher process.
#include "CstaInternalService.h"

#include "CstaConnectionRecord.h"
#include "CstaDispProcRequestTimer.h"
#include "CstaMessage.h"
#include "CstaMonitorRecord.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"
#include "CstaXml.h"

#include <cstring>
#include <list>
#include <string_view>

namespace
{
constexpr const char* EVENT_INVOKE_ID = "9999";

void answerWithError(eISEC code, const char* invokeId, int32_t handle)
{
    std::string text;
    if (CreateInternalServiceErrorString(text, code, invokeId))
        CstaVytMessage::CstaSendInternalXMLToApplication(text.data(), text.size(), handle, CSTA_APP_RESPONSE, "");
}
} // namespace

bool CstaIsInternalServiceMessage(const char* xml, std::size_t length, std::string& sub)
{
    sub.clear();
    if (xml == nullptr)
        return false;
    const std::string_view text(xml, strnlen(xml, length));
    // The first element: past declarations, processing instructions and
    // comments.
    std::size_t at = 0;
    for (;;)
    {
        at = text.find('<', at);
        if (at == std::string_view::npos || at + 1 >= text.size())
            return false;
        if (text[at + 1] != '?' && text[at + 1] != '!')
            break;
        at = text.find('>', at);
        if (at == std::string_view::npos)
            return false;
    }
    const std::size_t end = text.find('>', at);
    if (end == std::string_view::npos)
        return false;
    const std::string_view head = text.substr(at, end - at);
    bool internal = false;
    for (std::size_t a = head.find("xmlns"); a != std::string_view::npos && !internal; a = head.find("xmlns", a + 5))
    {
        const std::size_t open = head.find_first_of("\"'", a);
        if (open == std::string_view::npos)
            break;
        const std::size_t close = head.find(head[open], open + 1);
        if (close == std::string_view::npos)
            break;
        const std::string uri(head.substr(open + 1, close - open - 1));
        CSTA_INF("isInternalServiceMessage:Index %d has namespace %s", XMLData::NameSpaceIndex(uri.c_str()),
                 uri.c_str());
        internal = XMLData::NameSpaceIndex(uri.c_str()) != XMLNS_NONE && uri.find("internal-service") != std::string::npos;
    }
    if (!internal)
        return false;
    const std::size_t subTag = text.find("<sub", end);
    const std::size_t subOpen = subTag != std::string_view::npos ? text.find('>', subTag) : std::string_view::npos;
    const std::size_t subClose = subOpen != std::string_view::npos ? text.find("</sub", subOpen) : std::string_view::npos;
    if (subClose != std::string_view::npos)
        sub = std::string(text.substr(subOpen + 1, subClose - subOpen - 1));
    return true;
}

void CstaRelayInternalServiceMessage(const tsMessageWrapper& w, const char* frame, std::size_t total,
                                     const std::string& sub)
{
    if (sub.empty())
        CSTA_WRN("isInternalServiceMessage: Did not find <sub> tag with invokeID %s and xml=%.*s", w.m_invokeId,
                 static_cast<int>(total > CSTA_FRAME_HEADER_SIZE ? total - CSTA_FRAME_HEADER_SIZE : 0),
                 frame + CSTA_FRAME_HEADER_SIZE);
    int32_t bulk = 0;
    if (!CstaMonitorRecord::getBulkMonitorConnectionHandle(bulk))
    {
        answerWithError(ISEC_DISPATCHER_NOT_ACTIVE, w.m_invokeId, w.m_connHandle);
        return;
    }
    const bool event = std::strcmp(w.m_invokeId, EVENT_INVOKE_ID) == 0;
    if (w.m_connHandle == bulk && event)
    {
        std::list<CstaMonitorRecord> monitors;
        int32_t count = 0;
        if (sub.empty() ||
            CstaMonitorRecord::getCstaMonitorRecordFromMemory(sub.c_str(), monitors, count, false) != 0 ||
            monitors.empty())
        {
            CstaVytMessage::CstaSendVytMsgToCstaVytApp(sub.c_str(), nullptr, 0, CSTA_INTERNAL_NO_MONITOR_LEFT);
            return;
        }
        // The event was traced in full when it came in: each copy sent on
        // is traced in the short form.
        const int savedMask = OpRttXtraMask;
        OpRttXtraMask = static_cast<int>(CSTA_TRX_DUPLICATE);
        for (const CstaMonitorRecord& m : monitors)
        {
            SDAL::cCstaAppData app;
            if (CstaVytData::getAppData(m.m_connHandle, app) && app.getCstaEnableInternalServiceEvents())
                CstaVytMessage::CstaSendInternalXMLToApplication(frame, total, m.m_connHandle, CSTA_APP_EVENT,
                                                                 sub.c_str());
        }
        OpRttXtraMask = savedMask;
        return;
    }
    if (w.m_connHandle == bulk)
    {
        int32_t asking = 0;
        if (!CancelDispProcRequestTimer(asking, w.m_invokeId))
        {
            CSTA_ERR("received response from DispatcherProcess that had unknown invokeID %s, dropping message",
                     w.m_invokeId);
            return;
        }
        CstaVytMessage::CstaSendInternalXMLToApplication(frame, total, asking, CSTA_APP_RESPONSE, sub.c_str());
        return;
    }
    SDAL::cCstaAppData app;
    if (!CstaVytData::getAppData(w.m_connHandle, app) || !app.getCstaEnableInternalServiceEvents())
    {
        // The application is named by its address, when its connection
        // has one.
        CstaConnectionRecord r;
        if (CstaConnectionRecord::getCstaConnectionRecordFromMemory(w.m_connHandle, r) == 0 &&
            r.m_remoteAddrText[0] != '\0')
            CSTA_ERR("CSTA application with ipAddr=%s is does not have Application feature attribute "
                     "EnableInternalServiceEvents configured.",
                     r.m_remoteAddrText);
        if (CstaVytMessage::CstaSendCSTAErrorToApplication("privilegeViolationSpecifiedDevice", w.m_invokeId,
                                                           w.m_connHandle, cstatag::Operation, "") != 0)
            CSTA_ERR("Failed to send error to TTUD");
        return;
    }
    VString device{std::string_view(sub)};
    CstaGetServiceID(device);
    sCstaServiceData data;
    if (!IsSvcIdBulkMonitorable(device.c_str(), data))
    {
        answerWithError(ISEC_SUBSCRIBER_NOT_FOUND, w.m_invokeId, w.m_connHandle);
        return;
    }
    if (event || !CreateDispProcRequestTimer(w.m_connHandle, w.m_invokeId))
    {
        answerWithError(ISEC_INVOKE_ID_ALREADY_IN_USE, w.m_invokeId, w.m_connHandle);
        return;
    }
    CstaVytMessage::CstaSendInternalXMLToApplication(frame, total, bulk, CSTA_APP_REQUEST, sub.c_str());
}
