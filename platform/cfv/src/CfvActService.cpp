// The call-forwarding activation service (model 18), a stand-in: started
// on a call by a hot-desking log-off (the call's sAcfvPcSpecificData names
// the home number), it takes the routing response of the forwarding
// destination, switches on call forwarding variable (service 12) of that
// number to the destination, has the media server play the confirmation
// and releases the call on its answer.
#include <cstring>

#include "SdalForwardSvcData.h"
#include "SvcMsUtil.h"
#include "SvcServicesContext.h"
#include "UceDistributor.h"
#include "UceFSModel.h"
#include "UceGlobals.h"
#include "UceRelease.h"
#include "UceSvcModel.h"
#include "UceTrace.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
// Runs as a small state machine on a call: initiate moves the service from state 0 to 1 and
// watches for the routing response, handle_preprocess writes the forwarding record and moves to
// state 2, and process releases the call once the media server has answered. The number to forward
// and the result travel in the call's services context, not in the service object. A failed
// activation takes the same path with a different treatment, and a release seen in between ends
// the service early.
constexpr uceModelID_t kCfvAct = 18;
constexpr uceModelPrio_t kPriority = 300;
constexpr uceModelID_t kAssociator = 3;
constexpr uceModelID_t kIts = 1;
constexpr int32_t kConfirmation = 919;
constexpr int32_t kFailure = 917;
constexpr int32_t kIndexDone = 1;
constexpr uint32_t kReleaseBodyOffset = 72;
constexpr uint64_t kRelHasReason = 0x20000;
constexpr uint64_t kRelHasCause = 0x40000;

#define CFV_TRACE(level, ...) UCE_TRACE(2703, level, __VA_ARGS__)

// Keeps the whole release message in the call context, then raises an event carrying the same
// message without its first 72 bytes.
void releaseCall(UceDistributor* d, int32_t cause)
{
    cUceRelease rel;
    // Both bits are added to those already set (0x20000 | 0x40000 = 0x60000), marking the reason
    // and cause filled in below as present.
    rel.m_existingMsgParameters |= kRelHasReason | kRelHasCause;
    rel.m_internalReleaseReason = UceRWcontext->getOTSstate() == 0 ? 13 : 17;
    rel.m_causeValue = cause;
    UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel));
    UceEventHandle<UceCallEvent> ev;
    ev->set_event_id(EvUCEReleaseReqS);
    ev->set_owner_model_id(kAssociator);
    ev->write_data(0, reinterpret_cast<const uint8_t*>(&rel) + kReleaseBodyOffset,
                   static_cast<uint32_t>(sizeof(cUceRelease) - kReleaseBodyOffset));
    if (ev.raise_event_on_distr(d) != 0) CFV_TRACE(2, "CFVACT: the release could not be raised");
}

// Switches the forwarding of number on to destination: true when written.
bool activate(const char* number, const char* destination)
{
    SDAL::sCfSvcData cf;
    std::memcpy(cf.m_dn, number, ::strnlen(number, sizeof cf.m_dn - 1));
    cf.m_serviceNumber = SDAL::SDAL_SVC_CFV;
    // Reading first keeps the record's other fields as stored, since the whole structure is
    // written back.
    if (SDAL::sdalReadCfRecord(cf) != SDAL::SDAL_OK) return false;
    if (cf.m_status == SDAL::FWD_STATUS_DENIED) return false;
    cf.m_status = SDAL::FWD_STATUS_ACTIVE;
    // Clears the old destination first: copying 678 over 12345 alone would leave 67845. Copying at
    // most size minus one bytes then keeps a terminating zero.
    std::memset(cf.m_forwardTo, 0, sizeof cf.m_forwardTo);
    std::memcpy(cf.m_forwardTo, destination, ::strnlen(destination, sizeof cf.m_forwardTo - 1));
    return SDAL::sdalWriteCfRecord(cf) == SDAL::SDAL_OK;
}

// One instance is registered when the library is loaded, so nothing belonging to a single call may
// be kept in its members.
class cCfvActService : public UceSvcModel
{
public:
    cCfvActService() : UceSvcModel(kCfvAct, kPriority) {}
    void setHost(UceFSModel* host) { m_host = host; }
    const char* get_service_name() override { return "ACFV"; }

    // Returns 0 when started and 3 when refused; the watches are registered only after every check
    // has passed and state 1 is set.
    int initiate(UceDistributor* d) override
    {
        if (d == nullptr || m_host == nullptr || m_host->get_service_state(kCfvAct) != 0) return 3;
        cServicesContext* svc = nullptr;
        if (UceRWcontext->getServicesContext(svc) != 0 || svc == nullptr) return 3;
        sAcfvPcSpecificData acfv;
        svc->getAcfvPcData(acfv);
        if (acfv.m_fromHotDesk != 1 || acfv.m_number[0] == '\0') {
            CFV_TRACE(3, "CFVACT: started without a number to forward");
            return 3;
        }
        if (m_host->set_service_state(kCfvAct, 1) != 0) return 3;
        d->register_for_preprocessing(kAssociator, EvUCERoutingResponse, this, false);
        d->register_for_postprocessing(kIts, EvUCEReleaseA, this, false);
        return 0;
    }
    int terminate(UceDistributor* d) override
    {
        if (d == nullptr) return 3;
        // The arguments must match those registered in initiate.
        d->deregister_for_preprocessing(kAssociator, EvUCERoutingResponse, this, false);
        d->deregister_for_postprocessing(kIts, EvUCEReleaseA, this, false);
        return 0;
    }
    // The routing response of the destination: the forwarding is switched
    // on and the call is the service's from now on.
    int handle_preprocess(uceModelID_t, eUceEventID event, UceDistributor* d) override
    {
        if (event != EvUCERoutingResponse || m_host->get_service_state(kCfvAct) != 1) return 0;
        cServicesContext* svc = nullptr;
        const auto* current = static_cast<const UceCallEvent*>(d->get_current_event());
        if (current == nullptr || UceRWcontext->getServicesContext(svc) != 0 || svc == nullptr) return 0;
        XLA::XlaTransReplyMsg reply;
        // Works on a copy, so the terminator set below does not alter the event's data.
        std::memcpy(&reply, current->get_data(), sizeof reply);
        sAcfvPcSpecificData acfv;
        svc->getAcfvPcData(acfv);
        reply.m_callInfo.m_destDn[sizeof reply.m_callInfo.m_destDn - 1] = '\0';
        // The record is touched only if routing succeeded; otherwise the result is 2 and the
        // failure treatment is requested.
        const bool done = reply.m_returnCode == XLA::XLA_RC_SUCCESS && activate(acfv.m_number, reply.m_callInfo.m_destDn);
        CFV_TRACE(4, "CFVACT: forwarding of %s %s", acfv.m_number, done ? "switched on" : "not switched on");
        acfv.m_result = done ? 1 : 2;
        svc->setAcfvPcData(acfv);
        // Set before the treatment is requested, because process ignores a media server response
        // in any state but 2.
        m_host->set_service_state(kCfvAct, 2);
        SvcMsUtil::requestTreatment(d, kCfvAct, done ? kConfirmation : kFailure, kIndexDone);
        // Returned after a failed activation too, whereas the early exits return 0 and leave the
        // event alone.
        return 1;
    }
    void handle_postprocess(uceModelID_t, eUceEventID event, UceDistributor*) override
    {
        if (event == EvUCEReleaseA) m_host->terminate_service(kCfvAct);
    }
    void process(UceEvent* event, UceDistributor* d) override
    {
        if (event == nullptr || event->get_event_id() != EvUCEMediaSrvrResp) return;
        if (m_host->get_service_state(kCfvAct) != 2) return;
        // The content of the response is not examined: whatever it reports, the call is released.
        releaseCall(d, 16);
        m_host->terminate_service(kCfvAct);
    }

private:
    // Null until registration has succeeded, and initiate refuses to start while it is.
    UceFSModel* m_host = nullptr;
};
} // namespace

extern "C" __attribute__((visibility("default"))) void InitUCEService(UceFSModel* host)
{
    auto* model = new cCfvActService();
    // A result other than 0 leaves the model with this function, which deletes it.
    if (host->register_service(model, true) == 0)
        model->setHost(host);
    else
        delete model;
}
