// The application event with its copy to the phone over CSTA over SIP.
#include "CtigateApplUagateEvent.h"

#include "CstaTrace.h"
#include "CstaXml.h"
#include "CtigateOutgoing.h"
#include "CtigateUagateMsg.h"

#include <string>

namespace
{
constexpr int32_t UAE_TAG_FORWARDING_EVENT = 2178;
} // namespace

cCtigateApplUagateEvent::cCtigateApplUagateEvent(const char* reportingDevice, const char* callContextId)
    : cCtigateApplEvent(reportingDevice, callContextId, -1)
{
}

bool cCtigateApplUagateEvent::copiedToPhone(const cElementBase& element)
{
    if (element.GetTagId() != UAE_TAG_FORWARDING_EVENT)
        return true;
    std::string type;
    element.GetData("forwardingType", type);
    if (!type.empty())
        return true;
    for (const char* item : {"staticOndActive", "staticOndDN"})
        if (!CtigateGetPrivateItem(element, item).empty())
        {
            CSTA_INF("Don't send forwarding event to uaCSTA device for CF-Static OND activation or de-activation");
            return false;
        }
    return true;
}

int cCtigateApplUagateEvent::send(cCtigateEvent* event, int64_t receiveTime)
{
    if (const cElementBase* e = element(); e != nullptr && copiedToPhone(*e))
    {
        cCtigateUagateEvent copy(*e, reportingDevice());
        std::string text;
        e->BuildToXML(text, true);
        CSTA_INF("uagateEvent: %s", text.c_str());
        // The copy checks itself that the device takes uaCSTA.
        copy.send(nullptr, 0);
    }
    cCtigateApplEvent::send(event, receiveTime);
    return 1;
}
