// The called-side identity service (see CidbService.h).
#include "CidbService.h"

#include <cstring>
#include <string>

#include "SdalSvcData.h"
#include "SvcCalledParty.h"
#include "SvcFormattedDisplay.h"
#include "UceAnswer.h"
#include "UceDisplay.h"
#include "UceDistributor.h"
#include "UceFSModel.h"
#include "UceGlobals.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "UceSvcModel.h"
#include "UceTrace.h"
#include "cUceRWCallContext.h"

#define CIDB_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

bool cidbNameAnsweringParty(cUceAnswer& answer, const cUceSetup& outgoingSetup)
{
    const bool shown = (answer.m_existingMsgParameters & UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) != 0;
    if (shown && answer.m_displayInfo.m_numberPresent != 0) {
        CIDB_TRACE(5, "CIDB: the answering side named itself");
        return false;
    }
    const sUceGenericAddressElement& called = outgoingSetup.m_calledParty;
    if (called.m_addressType != UCE_ADDRESS_TYPE_E164) {
        CIDB_TRACE(5, "CIDB: the called party has no number (address type %d)", called.m_addressType);
        return false;
    }
    const std::string dn(called.m_e164.m_digits, strnlen(called.m_e164.m_digits, sizeof called.m_e164.m_digits));
    const bool restricted = SDAL::SdalSvcDataModifier::isServiceAssignedToDn(dn.c_str(), CIDB_SVC_COLR, 0);
    sUceDisplayInfo display;
    sCisDisplayInfo cis;
    if (dn.empty() || !svcUtility::getInternalDisplayInfo(dn.c_str(), restricted, display) ||
        !svcUtility::getFormattedDisplay(display, cis) || cis.m_numberPresent == 0) {
        CIDB_TRACE(5, "CIDB: no display for the called number '%s'", dn.c_str());
        return false;
    }
    // A name the answering side gave stays with the number found here.
    if (shown && answer.m_displayInfo.m_namePresent != 0) {
        cis.m_namePresent = 1;
        cis.m_nameInfo = answer.m_displayInfo.m_nameInfo;
    }
    answer.m_displayInfo = cis;
    answer.m_existingMsgParameters |= UCE_MSGPARAM_DISPLAY_INFO_PARAMETER;
    CIDB_TRACE(5, "CIDB: answering party %s%s", dn.c_str(), restricted ? " (restricted)" : "");
    return true;
}

namespace {
constexpr uceModelPrio_t kPriority = 300;
// The called side's ANSWER as it enters the engine: the outgoing half
// call's (model 2) event.
constexpr uceModelID_t kOutgoingHalfCall = 2;

UceFSModel* s_host = nullptr;

class cCidbService : public UceSvcModel
{
public:
    cCidbService() : UceSvcModel(UCE_CIDB_MODEL_ID, kPriority) {}

    void process(UceEvent* event, UceDistributor*) override
    {
        CIDB_TRACE(5, "CIDB: event %d ignored", event != nullptr ? static_cast<int>(event->get_event_id()) : -1);
    }
    int initiate(UceDistributor* d) override
    {
        if (s_host == nullptr || s_host->set_service_state(UCE_CIDB_MODEL_ID, 1) != 0) return 1;
        if (d != nullptr) d->register_for_preprocessing(kOutgoingHalfCall, EvUCEAnswer, this, false);
        return 0;
    }
    int terminate(UceDistributor* d) override
    {
        if (d != nullptr) d->deregister_for_preprocessing(kOutgoingHalfCall, EvUCEAnswer, this, false);
        return 0;
    }
    // The ANSWER goes on to the calling side with the display given here.
    int handle_preprocess(uceModelID_t owner, eUceEventID event, UceDistributor*) override
    {
        if (owner != kOutgoingHalfCall || event != EvUCEAnswer) return 0;
        cUceBaseMsg* msg = UceCurrentMsg;
        cUceRWCallContext* ctx = UceRWcontext;
        if (msg == nullptr || ctx == nullptr || msg->m_messageId != UCE_MSGTYPE_ANSWER ||
            UceCurrentMsglen < offsetof(cUceAnswer, m_displayInfo) + sizeof(sCisDisplayInfo))
            return 0;
        cUceSetup* setup = nullptr;
        if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
            CIDB_TRACE(5, "CIDB: no outgoing SETUP kept: the answering party is not named");
            return 0;
        }
        cidbNameAnsweringParty(*reinterpret_cast<cUceAnswer*>(msg), *setup);
        return 0;
    }
    const char* get_service_name() override { return CIDB_SERVICE_NAME; }
};
}  // namespace

extern "C" void InitUCEService(UceFSModel* host)
{
    s_host = host;
    host->register_service(new cCidbService(), false);
}
