// The outbound one-number service (model 195), a stand-in without media:
// the CSTA master starts it with every CSTA calling side. For an
// application's MakeCall (a SETUP REQUEST) that names the one-number device
// the call is made from, it tells the calling side which device that is, as
// the request named it (see README.md).
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "../../../services/csta/info/h/CstaOnsInfo.h"
#include "OnsEvents.h"
#include "OnsOutbound.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceEnums.h"
#include "UceFSModel.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "UceSvcModel.h"
#include "UceTrace.h"

namespace Ons::outbound
{
constexpr uceModelID_t kOnsOutbound = 195;
constexpr uceModelPrio_t kPriority = 370;  // ahead of the CSTA sides (365)
constexpr uceModelID_t kIts = 1;
constexpr uceModelID_t kCstaA = 119;
constexpr int32_t kActionMakeCall = 0;  // eOnsActionType
constexpr int32_t kStateWaiting = 1;  // a report is owed before the calling leg's SETUP
constexpr int32_t kStatePassing = 2;

#define ONSA_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

UceFSModel* s_host = nullptr;

// The one-number device each call's MakeCall named, until it is reported.
std::map<std::string, std::string>& owed()
{
    static std::map<std::string, std::string> calls;
    return calls;
}

std::string callKey() { return std::string(reinterpret_cast<const char*>(UceCurrCtxname.contextName), 16); }

// The one-number device the current SETUP REQUEST names; empty when the
// current message is none or names none. Read within the message.
std::string requestedOnd()
{
    constexpr size_t kLeast = offsetof(cUceSetup, m_ondNumber) + sizeof(sUceSetupOndNumber);
    if (UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_SETUPREQUEST ||
        UceCurrentMsglen < kLeast)
        return {};
    const auto& setup = *reinterpret_cast<const cUceSetup*>(UceCurrentMsg);
    return std::string(uceGetText(setup.m_ondNumber.m_text, sizeof setup.m_ondNumber.m_text));
}

// The OND element as the request named it: a DN, or a URI whose first
// characters fill the address and the rest follows the FQN. No FQN: the
// calling side translates it itself.
sOndGenericAddressElement untranslated(const std::string& ond)
{
    sOndGenericAddressElement e;
    std::memset(&e, 0, sizeof e);
    if (ond.find('@') == std::string::npos)
    {
        uceSetText(e.m_address, sizeof e.m_address, ond);
        return e;
    }
    e.m_isUri = 1;
    const size_t first = std::min(ond.size(), sizeof e.m_address);
    std::memcpy(e.m_address, ond.data(), first);
    uceSetText(e.m_uriRest, sizeof e.m_uriRest, std::string_view(ond).substr(first));
    return e;
}

// CSTA information kind 2, action "make call", with the OND, for the A side.
bool reportMakeCall(UceDistributor* d, const std::string& ond)
{
    auto info = std::make_unique<sCstaInfoData>();
    std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
    info->m_CstaInfoType = CSTAINFO_TYPE_ONS;
    info->m_side = 0;
    sCstaOnsInfoData ons;
    std::memset(static_cast<void*>(&ons), 0, sizeof ons);
    ons.m_onsAction = kActionMakeCall;
    ons.m_ond = untranslated(ond);
    static_assert(sizeof ons <= sizeof info->m_data);
    std::memcpy(info->m_data, static_cast<const void*>(&ons), sizeof ons);
    return raiseEvent(d, EvUCECstaInfo, kCstaA, info.get(), sizeof *info);
}

class cOnsOutbound : public UceSvcModel
{
public:
    cOnsOutbound() : UceSvcModel(kOnsOutbound, kPriority) {}

    // Started while the calling side takes the SETUP REQUEST; the calling
    // side hears of the device before it handles the calling leg's SETUP.
    int initiate(UceDistributor* d) override
    {
        const std::string ond = requestedOnd();
        if (s_host == nullptr || d == nullptr ||
            s_host->set_service_state(kOnsOutbound, ond.empty() ? kStatePassing : kStateWaiting) != 0)
            return 1;
        if (ond.empty())
            return 0;
        owed()[callKey()] = ond;
        d->register_for_preprocessing(kIts, EvUCESetupCommon, this, false);
        return 0;
    }
    int terminate(UceDistributor* d) override
    {
        if (owed().erase(callKey()) > 0 && d != nullptr)
            d->deregister_for_preprocessing(kIts, EvUCESetupCommon, this, false);
        return 0;
    }
    // The calling leg's SETUP: the report goes first, then the SETUP again
    // as it came (the events run in the order raised).
    int handle_preprocess(uceModelID_t, eUceEventID event, UceDistributor* d) override
    {
        const auto found = owed().find(callKey());
        if (event != EvUCESetupCommon || d == nullptr || found == owed().end())
            return 0;
        const std::string ond = found->second;
        owed().erase(found);
        d->deregister_for_preprocessing(kIts, EvUCESetupCommon, this, false);
        s_host->set_service_state(kOnsOutbound, kStatePassing);
        auto* setup = dynamic_cast<UceCallEvent*>(d->get_current_event());
        if (setup == nullptr)
            return 0;
        if (!reportMakeCall(d, ond))
        {
            ONSA_TRACE(2, "ONSA(%s): make-call report for %s not raised", ctxToStr(UceCurrCtxname), ond.c_str());
            return 0;
        }
        if (!raiseEvent(d, EvUCESetupCommon, kIts, setup->get_data(), UCE_EVENT_DATA_SIZE))
        {
            ONSA_TRACE(2, "ONSA(%s): the calling leg's SETUP could not be raised again", ctxToStr(UceCurrCtxname));
            return 0;
        }
        ONSA_TRACE(4, "ONSA(%s): make call from one-number device %s", ctxToStr(UceCurrCtxname), ond.c_str());
        return 1;
    }
    const char* get_service_name() override { return "ONSA"; }
    // Not from a subscriber's services: the CSTA master starts it.
    int get_svc_start_side() override { return 0; }
    void process(UceEvent* event, UceDistributor*) override
    {
        ONSA_TRACE(4, "ONSA(%s): event %d ignored", ctxToStr(UceCurrCtxname), event != nullptr ? event->get_event_id() : -1);
    }
};
}  // namespace Ons::outbound

namespace Ons
{
void registerOutbound(UceFSModel* host)
{
    outbound::s_host = host;
    host->register_service(new outbound::cOnsOutbound(), false);
}
}  // namespace Ons
