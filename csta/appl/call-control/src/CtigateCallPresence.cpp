// The call presence of a device: the connection states of its calls, by
// medium, handed to the subscriber status table for the subscribers that
// keep it.
#include "CtigateCpThread.h"

#include "CstaCache.h"
#include "CstaCallContext.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CtigateEvent.h"
#include "RssSubStatus.h"
#include "RssSubscriber.h"

#include <vector>

namespace
{
// The states of one medium's calls, in list order (traced one by one).
std::vector<int32_t> statesOf(const char* dn, const char* medium, const cCstaCallContext::tDevStates& calls)
{
    std::vector<int32_t> states;
    states.reserve(calls.size());
    for (const auto& call : calls)
    {
        // The number logged is the size before push_back, so it is the call's zero-based place in
        // the list: the third call is traced as 2.
        CSTA_WRN("cCtigateCpThread device %s %s state %d is %s", dn, medium, static_cast<int>(states.size()),
                 getStateStr(call.second));
        states.push_back(call.second);
    }
    return states;
}

// The result points into v and holds only while v lives unchanged; an empty list gives a null
// pointer, to go with a count of 0.
const int32_t* dataOf(const std::vector<int32_t>& v) { return v.empty() ? nullptr : v.data(); }
} // namespace

void cCtigateCpThread::CallPresenceTrigger(const char* dn)
{
    if (dn == nullptr || *dn == '\0')
        return;
    CSTA_DET("Updating presence state for %s.", dn);
    RSS::SubscriberSvc svc;
    CstaCopyText(svc.m_SubscriberID, sizeof svc.m_SubscriberID, dn);
    // From here on the copy in svc is the key, so the flags, the call states and the stored
    // presence all refer to the same, possibly shortened, identifier.
    const sCstaSubscriberFlags flags = CstaCacheSubscriberFlags::get_instance().flagsOf(svc.m_SubscriberID, false);
    // Both flags must be set; otherwise the calls are not even read.
    if (!flags.read || !flags.presence)
        return;
    cCstaCallContext::tDevStates audio, video, message;
    cCstaCallContext::getAllMediaCallStates(svc.m_SubscriberID, audio, video, message);
    CSTA_WRN("cCtigateCpThread presence for device %s: %d audio %d video %d message", svc.m_SubscriberID,
             static_cast<int>(audio.size()), static_cast<int>(video.size()), static_cast<int>(message.size()));
    // The three vectors need names of their own, because the table call below receives bare
    // pointers into them.
    const std::vector<int32_t> a = statesOf(svc.m_SubscriberID, "audio", audio);
    const std::vector<int32_t> v = statesOf(svc.m_SubscriberID, "video", video);
    const std::vector<int32_t> m = statesOf(svc.m_SubscriberID, "message", message);
    // The count and pointer pairs go in the order audio, message, video, not in the order audio,
    // video, message used above. Swapping two pairs would still compile, since the types are the
    // same.
    if (RSS::SubStatusTblModifier::presenceTriggerCTIGATE(svc.m_SubscriberID, static_cast<int32_t>(a.size()),
                                                          dataOf(a), static_cast<int32_t>(m.size()), dataOf(m),
                                                          static_cast<int32_t>(v.size()), dataOf(v)) != RSS::RSS_OK)
        CSTA_ERR("cCtigateCpThread: presence of %s not stored", svc.m_SubscriberID);
}
