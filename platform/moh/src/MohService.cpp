// The music-on-hold service models 151 and 152 (see MohService.h): the
// events of the held party and the answers of the shell and the media
// server mapped to local events, and the machine that acts on them.
#include "MohService.h"

#include <cstring>

#include "SvcCshUtility.h"
#include "SvcServicesContext.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceFSModel.h"
#include "UceMediaInfo.h"
#include "UceSvcModel.h"
#include "UceTrace.h"
#include "cStateEventMachine.h"

namespace
{
#define MOH_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

constexpr uceModelID_t kIts = 1;
constexpr uceModelID_t kOts = 2;
constexpr uceModelID_t kMediaServer = 58;
// Above the conference shell (348): the service sees the party's offers
// before the shell takes them over.
constexpr uceModelPrio_t kPriority = 360;
// Where the purpose and the action sit in a media-information event's data.
constexpr uint32_t kMediaBodyAt = 72;
// The event data starts at byte 72 of the media-information message, so offsets within the
// structure are reduced by that much.
constexpr uint32_t kPurposeAt = offsetof(cUceMediaInfo, m_purpose) - kMediaBodyAt;
constexpr uint32_t kActionAt = offsetof(cUceMediaInfo, m_action) - kMediaBodyAt;

int32_t wordAt(const uint8_t* data, uint32_t at)
{
    int32_t v = 0;
    std::memcpy(&v, data + at, sizeof v);
    return v;
}

// What an action needs to know about the current event. It lives on the stack of run(), so an
// action must not keep a pointer to it.
struct sMohCall
{
    uceModelID_t m_model;
    UceDistributor* m_distributor;
    const UceCallEvent* m_event;
};
sMohCall& call(void* p) { return *static_cast<sMohCall*>(p); }

// Sides count from 0 here: 151 gives 0 and 152 gives 1.
int side(uceModelID_t model) { return model == MOH_SVC_B ? 1 : 0; }

// Builds the one-item play request and raises it for the media server model; true means it was
// raised, not that music plays. The music goes to the opposite side: for model 151, side is 0 and
// towards is 1 - 0 = 1.
bool playMusic(const sMohCall& c)
{
    UceEventHandle<UceCallEvent> ev;
    ev->set_event_id(EvUCEMediaSrvrReq);
    ev->set_owner_model_id(kMediaServer);
    uint8_t* data = ev->get_data();
    const int32_t items = 1, marker = 1, towards = 1 - side(c.m_model), model = c.m_model;
    std::memcpy(data, &items, 4);
    // The item count occupies the start of the data and the first item begins at byte 8; the
    // offsets below are relative to the item, so the announcement lands at byte 32 of the data.
    uint8_t* item = data + 8;
    std::memcpy(item, &MOH_ITEM_PLAY, 4);
    std::memcpy(item + 4, &marker, 4);
    std::memcpy(item + 8, &model, 4);
    item[12] = 1;
    std::memcpy(item + 16, &MOH_REQUEST_INDEX, 4);
    std::memcpy(item + 24, &MOH_ANNOUNCEMENT, 4);
    std::memcpy(item + 28, &towards, 4);
    const bool raised = ev.raise_event_on_distr(c.m_distributor) == 0;
    MOH_TRACE(4, "MOH %d: music on hold %d towards side %d %s", model, MOH_ANNOUNCEMENT, towards,
              raised ? "asked for" : "could not be asked for");
    return raised;
}

// A result of -1 tells run() to leave the state as it is.
int keep(void*, void*) { return -1; }

// The shell renegotiates the other party first (the held party cannot
// offer media to a conference) and faces the holding party with the
// conference port it creates first.
constexpr uint32_t kOtherPartyFirst = 0x040;

// Model 151 passes 0x040 and model 152 passes 0. If the shell cannot be asked, the state stays
// MohIdle, so a later hold can try again.
int onHold(void* p, void*)
{
    const sMohCall& c = call(p);
    const uint32_t flags = side(c.m_model) == 0 ? kOtherPartyFirst : 0;
    if (cshUtility::StartInterceptingMedia(c.m_distributor, c.m_model, flags) != 1) {
        MOH_TRACE(2, "MOH %d: the conference shell could not be asked", c.m_model);
        return -1;
    }
    return MohWaitShell;
}

int onShellStarted(void* p, void*)
{
    const sMohCall& c = call(p);
    const auto resp = c.m_event->data_as<sUceCshResp>();
    // Only an answer of type 1 belongs to the start request; other types leave the service
    // waiting.
    if (resp.m_respType != 1) return -1;
    if (resp.m_errorCode != 0) {
        MOH_TRACE(3, "MOH %d: the conference shell refused with %d", c.m_model, resp.m_errorCode);
        return MohIdle;
    }
    return playMusic(c) ? MohWaitPlay : MohIdle;
}

// When the play request fails, the interception is already running, so it has to be stopped; the
// service therefore goes through MohWaitStop instead of straight to MohIdle.
int onPlayAnswer(void* p, void*)
{
    const sMohCall& c = call(p);
    const auto resp = c.m_event->data_as<sMediaSrvrResp>();
    if (resp.m_success == 1) return MohPlaying;
    MOH_TRACE(3, "MOH %d: music on hold failed (%d)", c.m_model, resp.m_errorCode);
    cshUtility::StopInterceptingMedia(c.m_distributor, c.m_model, 0);
    return MohWaitStop;
}

// Serves both MohWaitPlay and MohPlaying, so the party can retrieve the call before the play
// request has been answered.
int onRetrieve(void* p, void*)
{
    const sMohCall& c = call(p);
    cshUtility::StopInterceptingMedia(c.m_distributor, c.m_model, 0);
    return MohWaitStop;
}

// Type 2 is the answer to the stop; another type, such as a late start answer, does not end the
// wait.
int onShellStopped(void* p, void*)
{
    const auto resp = call(p).m_event->data_as<sUceCshResp>();
    return resp.m_respType == 2 ? MohIdle : -1;
}

// The shell has ended the interception itself, so no stop is sent.
int onShellError(void*, void*) { return MohIdle; }

// In these tables EvMohNull and EvMohUnexpected map to keep, so an event a state does not list
// causes no transition.
constexpr sStateEvent kNotRunning[] = {{EvMohNull, keep}, {EvMohUnexpected, keep}};
constexpr sStateEvent kIdle[] = {{EvMohNull, keep}, {EvMohHold, onHold}, {EvMohUnexpected, keep}};
constexpr sStateEvent kWaitShell[] = {
    {EvMohNull, keep}, {EvMohShellResp, onShellStarted}, {EvMohShellError, onShellError}, {EvMohUnexpected, keep}};
constexpr sStateEvent kWaitPlay[] = {{EvMohNull, keep},         {EvMohMsResp, onPlayAnswer},
                                     {EvMohRetrieve, onRetrieve}, {EvMohShellError, onShellError},
                                     {EvMohUnexpected, keep}};
constexpr sStateEvent kPlaying[] = {
    {EvMohNull, keep}, {EvMohRetrieve, onRetrieve}, {EvMohShellError, onShellError}, {EvMohUnexpected, keep}};
constexpr sStateEvent kWaitStop[] = {
    {EvMohNull, keep}, {EvMohShellResp, onShellStopped}, {EvMohShellError, onShellError}, {EvMohUnexpected, keep}};
constexpr sStateEvent kMohTable[] = {
    {MohNotRunning, kNotRunning}, {MohIdle, kIdle},       {MohWaitShell, kWaitShell},
    {MohWaitPlay, kWaitPlay},     {MohPlaying, kPlaying}, {MohWaitStop, kWaitStop},
};
// The table is checked at compile time against both counts; a new state or event needs its enum,
// its count and this table changed together.
static_assert(stateTableIsValid(kMohTable, MOH_STATE_COUNT, MOH_EVENT_COUNT, EvMohUnexpected));
// One constant machine serves both models and all calls. It holds no call state; that is kept by
// the host under the model's id.
const cStateEventMachine gMohFsm(kMohTable, MOH_STATE_COUNT, MOH_EVENT_COUNT, EvMohUnexpected);

// Turns call traffic into local events for the state machine. Offers and answers of the parties
// are watched in handle_preprocess, answers of the shell and the media server arrive in process,
// and both go through run().
class cMohService : public UceSvcModel
{
public:
    cMohService(uceModelID_t id, UceFSModel* host) : UceSvcModel(id, kPriority), m_host(host) {}

    const char* get_service_name() override { return get_model_id() == MOH_SVC_B ? "MOH-B" : "MOH-A"; }
    // This numbering starts at 1 (A is 1, B is 2), unlike side(), which starts at 0.
    int get_svc_start_side() override { return get_model_id() == MOH_SVC_B ? 2 : 1; }

    int initiate(UceDistributor* d) override
    {
        // The state must be stored as MohIdle first: in MohNotRunning a hold would be ignored.
        if (d == nullptr || m_host == nullptr || m_host->set_service_state(get_model_id(), MohIdle) != 0) return 3;
        // The parties' media changes as they enter the engine: the party's
        // own offers and the other party's answers.
        for (int s : {0, 1})
            if (d->register_for_preprocessing(s == 0 ? kIts : kOts, mediaEvent(s), this, false) != 0)
                MOH_TRACE(2, "MOH %d: cannot watch the media of side %d", get_model_id(), s);
        return 0;
    }
    int terminate(UceDistributor* d) override
    {
        // Takes back the same two registrations that initiate made, with the same owner and event
        // pairs.
        if (d != nullptr)
            for (int s : {0, 1}) d->deregister_for_preprocessing(s == 0 ? kIts : kOts, mediaEvent(s), this, false);
        return 0;
    }
    // The hold is in place once the other party has answered it; the
    // party's next default offer retrieves the call.
    int handle_preprocess(uceModelID_t, eUceEventID event, UceDistributor* d) override
    {
        const auto* ev = d != nullptr ? dynamic_cast<const UceCallEvent*>(d->get_current_event()) : nullptr;
        if (ev == nullptr) return 0;
        const int32_t purpose = wordAt(ev->get_data(), kPurposeAt);
        const int32_t action = wordAt(ev->get_data(), kActionAt);
        const int own = side(get_model_id());
        // The hold counts when the other side acknowledges it, the retrieval when the own side
        // requests default media. For model 151 that is a hold acknowledgement in the B event and
        // a default request in the A event.
        if (event == mediaEvent(1 - own) && purpose == ePurposeHold && action == eActionAck) run(EvMohHold, ev, d);
        if (event != mediaEvent(own) || purpose != ePurposeDefault || action != eActionRequest) return 0;
        // The state before the run shows whether this very offer caused the stop. Only then is it
        // repeated; the copy finds MohWaitStop already set, or the service idle again, and returns
        // 0, so it is not repeated endlessly.
        const int16_t before = m_host->get_service_state(get_model_id());
        run(EvMohRetrieve, ev, d);
        if (before == MohWaitStop || m_host->get_service_state(get_model_id()) != MohWaitStop) return 0;
        // The offer that retrieves the call comes again after the stop, so
        // that the shell, which sees it next, knows that it is to revert.
        UceEventHandle<UceCallEvent> again;
        again->set_event_id(event);
        // The copy carries the same event id, owner and complete data as the first offer, so it
        // reads as the same party's offer.
        again->set_owner_model_id(own == 0 ? kIts : kOts);
        again->write_data(0, ev->get_data(), UCE_EVENT_DATA_SIZE);
        if (again.raise_event_on_distr(d) != 0) {
            MOH_TRACE(2, "MOH %d: the retrieving offer could not be raised again", get_model_id());
            return 0;
        }
        // Returned only when the copy was raised; on failure the result is 0, as for an offer that
        // needs no repeat.
        return 1;
    }
    // Events of other classes are dropped silently, other call events only traced. Whether an
    // answer matters now is left to the state table.
    void process(UceEvent* event, UceDistributor* d) override
    {
        const auto* ev = dynamic_cast<const UceCallEvent*>(event);
        if (ev == nullptr) return;
        switch (ev->get_event_id()) {
        case EvUCEConfShellResp: run(EvMohShellResp, ev, d); break;
        case EvUCEConfShellError: run(EvMohShellError, ev, d); break;
        case EvUCEMediaSrvrResp: run(EvMohMsResp, ev, d); break;
        default: MOH_TRACE(4, "MOH %d: event %d ignored", get_model_id(), ev->get_event_id()); break;
        }
    }

private:
    static eUceEventID mediaEvent(int s) { return s == 0 ? EvUCEMediaInfoA : EvUCEMediaInfoB; }
    // The single place where events change the state. The new state is stored after the action
    // returns, so code reached from inside an action still reads the old one.
    void run(int local, const UceCallEvent* ev, UceDistributor* d)
    {
        const int16_t st = m_host->get_service_state(get_model_id());
        // Rejects a state outside 0 to 5 before it reaches the table.
        if (st < 0 || st >= MOH_STATE_COUNT) return;
        sMohCall c{get_model_id(), d, ev};
        const int next = gMohFsm.exe(st, local, &c, nullptr);
        // Only a positive, different result is stored, so neither -1 nor 0 can move a call; no
        // action can return it to MohNotRunning.
        if (next > 0 && next != st) {
            MOH_TRACE(4, "MOH %d: state %d -> %d", get_model_id(), st, next);
            m_host->set_service_state(get_model_id(), static_cast<int16_t>(next));
        }
    }
    UceFSModel* m_host;
};
} // namespace

// C linkage keeps the name unmangled for lookup by name. One object is registered per side, and a
// failure for one does not keep the other from being tried.
extern "C" void InitUCEService(UceFSModel* host)
{
    for (uceModelID_t id : {MOH_SVC_A, MOH_SVC_B})
        if (host->register_service(new cMohService(id, host), false) != 0) MOH_TRACE(2, "MOH %d: not registered", id);
}
