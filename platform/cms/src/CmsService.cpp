// The call-management service (model 231): relays the request-pending
// information a CSTA side raises for it to the other call of a transfer, and
// the services' information of a second call, with the called party's
// synchronisation data, to the first (see Cms.h for what it relays and where
// the target comes from).
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "Cms.h"
#include "QuvVytCom.h"
#include "UceCsta.h"
#include "UceDisplay.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceFSModel.h"
#include "UceGlobals.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "UceSvcModel.h"
#include "UceTrace.h"
#include "VytCom.h"
#include "cUceRWCallContext.h"

namespace
{
using namespace CMS;

constexpr uceModelPrio_t kPriority = 100;  // after the CSTA sides (365)
constexpr uceModelID_t kCstaA = 119;
constexpr uceModelID_t kCstaB = 120;

#define CMS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

std::string nameOf(const sCommonContextId& id)
{
    return std::string(reinterpret_cast<const char*>(id.contextName), sizeof id.contextName);
}

// The second call of each first call that has one, by the first call's
// context name (process-local: a stand-in; dropped when the service stops).
std::map<std::string, sCommonContextId>& secondCalls()
{
    static std::map<std::string, sCommonContextId> calls;
    return calls;
}

const uint8_t* eventData(UceEvent* event)
{
    auto* call = dynamic_cast<UceCallEvent*>(event);
    return call != nullptr ? call->get_data() : nullptr;
}

// The first call of a transfer whose second call is the current one: named
// by the second call's SETUP (its transfer block's partner context).
bool firstCall(sCommonContextId& first)
{
    cUceSetup* setup = nullptr;
    if (UceRWcontext == nullptr || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr ||
        !hasParam(*setup, UCE_MSGPARAM_EXT1_BT_IND) || setup->m_bt.m_partnerContext.contextName[0] == 0 ||
        setup->m_bt.m_partnerContext.isNull())
        return false;
    first = setup->m_bt.m_partnerContext;
    return true;
}

// The transfer's other call of the current call: the first call named by a
// second call's SETUP, else the second call a set-up report named.
bool otherCall(sCommonContextId& other)
{
    if (firstCall(other))
        return true;
    const auto found = secondCalls().find(nameOf(UceCurrCtxname));
    if (found == secondCalls().end())
        return false;
    other = found->second;
    return true;
}

// The synchronisation data of the current call's called side, when the
// call knows a party there.
bool calledPartyData(sSynchronizationData& sync)
{
    sync = sSynchronizationData{};
    return UceRWcontext != nullptr && UceRWcontext->getSynchronizationData(sync, kSyncDataSide) == 1 &&
           namesParty(sync);
}

// The information record whole to `target`, as side `activeSide`'s, with
// the synchronisation data `sync` when not null.
void relay(const uint8_t* data, const sCommonContextId& target, int32_t activeSide,
           const sSynchronizationData* sync = nullptr)
{
    sCstaInfoData info{};
    std::memcpy(static_cast<void*>(&info), data, sizeof info);
    auto msg = std::make_unique<cUceCmsInfo>();
    if (!buildRelay(*msg, target, UceCurrCtxname, My_alias_with_backup, activeSide, EvUCECstaInfo, data, sizeof info,
                    sync))
    {
        CMS_TRACE(2, "CMS(%s): CSTA information %d does not fit a relay", ctxToStr(UceCurrCtxname), info.m_CstaInfoType);
        return;
    }
    msg->m_traceFlag = UceRWcontext != nullptr && UceRWcontext->isCallTraceActive() ? 1 : 0;
    msg->m_traceId = UceRWcontext != nullptr ? static_cast<int32_t>(UceRWcontext->getCallTraceId()) : 0;
    const std::string from = ctxToStr(UceCurrCtxname);
    CMS_TRACE(4, "CMS(%s): CSTA information %d of side %d relayed to %s%s", from.c_str(), info.m_CstaInfoType,
              activeSide, ctxToStr(target), sync != nullptr ? " with the called party's data" : "");
    VytComMsg_t out{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), UCE_VYT_MSG_VERSION,
                    static_cast<int32_t>(msg->sendLength()), msg.get()};
    if (QuvVytComSendMessage(My_alias_with_backup, &out, 2, 0) != 0)
        CMS_TRACE(2, "CMS(%s): relay not sent, VytErrno %d", from.c_str(), ___VytErrno);
}

int32_t kindOf(const uint8_t* data)
{
    int32_t kind = 0;
    std::memcpy(&kind, data, sizeof kind);
    return kind;
}

int32_t sideOf(const uint8_t* data)
{
    int32_t side = 0;
    std::memcpy(&side, data + sizeof(int32_t), sizeof side);
    return side;
}

class cCmsService : public UceSvcModel
{
public:
    cCmsService() : UceSvcModel(kServiceId, kPriority) {}

    int initiate(UceDistributor* d) override
    {
        if (d == nullptr)
            return 3;
        d->register_for_preprocessing(kCstaA, EvUCECstaInfo, this, false);
        d->register_for_preprocessing(kCstaB, EvUCECstaInfo, this, false);
        return 0;
    }
    int terminate(UceDistributor* d) override
    {
        if (d == nullptr)
            return 3;
        d->deregister_for_preprocessing(kCstaA, EvUCECstaInfo, this, false);
        d->deregister_for_preprocessing(kCstaB, EvUCECstaInfo, this, false);
        secondCalls().erase(nameOf(UceCurrCtxname));
        return 0;
    }
    // The call-transfer service's set-up report on its way to a CSTA side
    // names the second call; in a second call, what the call's services tell
    // a CSTA side goes to the first call as well. The event goes on
    // untouched.
    int handle_preprocess(uceModelID_t owner, eUceEventID event, UceDistributor* d) override
    {
        if (event != EvUCECstaInfo || d == nullptr)
            return 0;
        sCommonContextId second{};
        const uint8_t* data = eventData(d->get_current_event());
        // A report that came as a message is read from the message itself.
        auto info = std::make_unique<sCstaInfoData>();
        if (UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_CSTA_INFO &&
            UceCurrentMsglen >= sizeof(cCstaInformation) &&
            reinterpret_cast<const cCstaInformation*>(UceCurrentMsg)->getCstaInfoData(*info))
            data = reinterpret_cast<const uint8_t*>(info.get());
        if (data != nullptr && secondCallOfSetupReport(data, sizeof(sCstaInfoData), second))
        {
            secondCalls()[nameOf(UceCurrCtxname)] = second;
            const std::string self = ctxToStr(UceCurrCtxname);
            CMS_TRACE(5, "CMS(%s): second call %s", self.c_str(), ctxToStr(second));
        }
        else if (data != nullptr && endsTransfer(data, sizeof(sCstaInfoData)))
            secondCalls().erase(nameOf(UceCurrCtxname));
        else if (data != nullptr && relayOf(kindOf(data)) == CMS_RELAY_SECOND_TO_FIRST)
        {
            sCommonContextId first{};
            if (firstCall(first))
            {
                // The party the second call reached, for the first call's
                // displays and new destination.
                auto sync = std::make_unique<sSynchronizationData>();
                relay(data, first, owner == kCstaA ? 0 : 1, calledPartyData(*sync) ? sync.get() : nullptr);
            }
        }
        return 0;
    }
    // What the CSTA sides raise for this service (they have already read it).
    void process(UceEvent* event, UceDistributor*) override
    {
        if (event == nullptr)
            return;
        const uint8_t* data = eventData(event);
        if (event->get_event_id() != EvUCECstaInfo || data == nullptr)
        {
            CMS_TRACE(5, "CMS(%s): event %d ignored", ctxToStr(UceCurrCtxname), event->get_event_id());
            return;
        }
        const int32_t kind = kindOf(data);
        if (relayOf(kind) != CMS_RELAY_TO_OTHER_CALL)
        {
            CMS_TRACE(5, "CMS(%s): CSTA information %d ignored", ctxToStr(UceCurrCtxname), kind);
            return;
        }
        sCommonContextId other{};
        if (!otherCall(other))
        {
            // Both CSTA sides of this call have already seen it.
            CMS_TRACE(5, "CMS(%s): CSTA information %d: no other call, not relayed", ctxToStr(UceCurrCtxname), kind);
            return;
        }
        relay(data, other, sideOf(data));
    }
    const char* get_service_name() override { return "CMS"; }
};
}  // namespace

extern "C" void InitUCEService(UceFSModel* host)
{
    if (host != nullptr)
        host->register_service(new cCmsService(), false);
}
