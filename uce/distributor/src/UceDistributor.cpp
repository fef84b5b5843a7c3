// The event distributor and its processing phases.
#include "UceDistributor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <unistd.h>

#include "OpLog.h"
#include "SvcUtility.h"
#include "OpRttCallTrace.h"
#include "QuvMainParms.h"
#include "UceAnswer.h"
#include "UceEnumNames.h"
#include "UceEsrpMode.h"
#include "UceGlobals.h"
#include "UceHeldSends.h"
#include "UceSetup.h"
#include "PSTNRouting.h"
#include "UceTrace.h"
#include "VytTypes.h"

// Takes one message at a time and runs its event, and the events raised meanwhile, through three
// phases: observers before, the owning model, observers after. process_messages clears the last
// message's state, gets the next event and passes it to distribute, which loads observer
// registrations from the call record, starts services, runs the event queue and then closes the
// record. Some messages hold back their outgoing sends until the record is stored. Models are
// loaded from the record at their first use in a message and reach each other through raised
// events and observer registrations. The globals below are set up by the distributor's
// constructor.
UceDistributor* udistributor = nullptr;
UscCDRClient CDRClient;
PSTNRouting* pstnRoute = nullptr;
const char* requested_alias = nullptr;
char UCE_localHostName[72] = "";
char AAA_alias[16] = "";
char Routing_alias[16] = "";
char SIP_SM_alias[16] = "";
char CCM_alias[16] = "";

#define D_TRACE(level, ...) UCE_TRACE(UCE_TRC_MAIN, level, __VA_ARGS__)

namespace {
constexpr const char* kSrc = "src/uceDistributor";

// The parameter is a reference to an array of 16, so sizeof gives the array's size and not a
// pointer's. At most 15 characters are kept, and a null text gives an empty alias.
void setAlias(char (&field)[16], const char* text)
{
    std::memset(field, 0, sizeof field);
    if (text) std::strncpy(field, text, sizeof field - 1);
}

const char* callId() { return ctxToStr(UceCurrCtxname); }

// The per-call feature bits of the current call (its call detail record), as
// the operator-log and trace lines of the distribution write them; 0 without
// a call.
int perCallFeatures()
{
    return UceRWcontext != nullptr ? static_cast<int>(UceRWcontext->getCDR().getPerCallFeature()) : 0;
}
}  // namespace

namespace handle {
UceEventStack<UceEvent>* get_stack(UceDistributor* distributor)
{
    return distributor != nullptr ? &distributor->event_stack() : nullptr;
}
}  // namespace handle

const char* uceModelName(uceModelID_t id)
{
    // An id outside the table and a gap in the table both give the fallback text, so the result
    // can be printed without a test for null.
    if (id >= 0 && id < SERVICE_ID_TEXT_COUNT && SERVICE_ID_TEXT[id] != nullptr) return SERVICE_ID_TEXT[id];
    return "UnknownSVC";
}

UceDistributor::UceDistributor()
    : m_currentEvent(nullptr), m_picEventId(EvUCENull), m_picModelId(0), m_currentPhase(UCE_PHASE_PREPROCESS),
      m_nextPhase(UCE_PHASE_PREPROCESS), m_serviceInitList{}, m_models{}, m_messageEvent(nullptr), m_useLocal(false),
      m_preCount(0), m_procCount(0), m_postCount(0)
{
    // The context handler writes this alias as the timer owner into the records it creates and
    // puts. The cast treats the target as an array of 16, so it must have at least that much room.
    setAlias(*reinterpret_cast<char(*)[16]>(My_alias_with_backup), requested_alias ? requested_alias : my_logical_name);
    m_messageMgr.set_context_handler(&m_contextHandler);
    if (!CDRClient.initialize(true)) D_TRACE(2, "Distributor(%s) the CDR client cannot write its records", my_logical_name);
    // An earlier distributor may have left its routing object behind; it is replaced, so that
    // there is one at a time.
    delete pstnRoute;
    pstnRoute = new PSTNRouting(5000, 0, 0666, 2);
    // The newest distributor becomes the global one. The destructor compares against this before
    // it takes down shared objects.
    udistributor = this;
    uceInstallSvcCallAccess(true);
    setAlias(AAA_alias, "uce1");
    setAlias(Routing_alias, "uce1");
    setAlias(SIP_SM_alias, "uce1");
    setAlias(CCM_alias, "ccm1");
    if (gethostname(UCE_localHostName, sizeof UCE_localHostName) != 0)
        D_TRACE(2, "Distributor(%s) Error getting host name of QUV, error = %d", my_logical_name, errno);
    // gethostname need not end a name that it had to cut, so the last byte is set by hand.
    UCE_localHostName[sizeof UCE_localHostName - 1] = '\0';
}

UceDistributor::~UceDistributor()
{
    CDRClient.terminate();
    // If another distributor has been made since, pstnRoute belongs to that one and stays.
    if (udistributor == this) {
        delete pstnRoute;
        pstnRoute = nullptr;
    }
    m_eventStack.initialize();
    if (udistributor == this) {
        udistributor = nullptr;
        uceInstallSvcCallAccess(false);
    }
}

// Puts a permanent model into its slot. The slot number is the model id that get_model_instance
// later uses as an index, so an id outside the table is refused with 2.
int UceDistributor::register_perma_segment(uceModelID_t id, UceAbstractModel* model)
{
    if (id < 0 || id >= UCE_PERMANENT_MODELS) {
        D_TRACE(2, "%s Distributor invalid segmentID", "LVL1:");
        return 2;
    }
    m_models[id] = model;
    // Slot 4 is the service host. A model of another type makes the cast give null, and
    // m_serviceHost is then empty.
    if (id == 4) m_serviceHost = dynamic_cast<UceServiceHost*>(model);
    return 0;
}

// Brings everything back to the state before a message, also after a message that ended in an
// exception. The order matters for memory: the message event is deleted while its pool slot is
// still in use, then the pool is reset, and only then is the new message event made.
void UceDistributor::callp_init()
{
    m_currentEvent = nullptr;
    m_picEventId = EvUCENull;
    m_picModelId = 0;
    m_currentPhase = m_nextPhase = UCE_PHASE_PREPROCESS;
    m_serviceInitList.count = 0;
    // Messages held by a message that was abandoned are not sent.
    uceHeldSendsEnd();
    // The last message's event goes back to the pool (clearing what it
    // wrote); events still held from the last message go back without their
    // destructors.
    delete m_messageEvent;
    // After this reset the old pool slots are free again, so events that came from them must not
    // be deleted any more.
    GlobalPool.initialize();
    m_messageEvent = new UceCallEvent();
    define_ucemsg_event(m_messageEvent);
    // Raised events of the last message that never ran are pool slots (reset
    // above) or heap events: drop the queue without touching pooled ones.
    UceEvent* stale = nullptr;
    // Empties the queue. Heap events are deleted here, while pooled ones went back with the reset
    // above, and a delete would return their slots a second time.
    while (m_eventStack.pop(stale))
        if (stale != nullptr && !GlobalPool.owns(stale)) delete stale;
    m_localRegistrar.initialize();
    m_failoverRegistrar.initialize();
    m_messageMgr.initialize();
    // Also stores a record that was unpacked but not yet written, and frees the block of an
    // information request.
    m_contextHandler.initialize();
    for (UceAbstractModel* model : m_models)
        if (model != nullptr) {
            model->initialize();
            // Makes get_model_instance load the model from the new call's record at its first use.
            model->set_populated(false);
        }
}

bool UceDistributor::traceOn() const
{
    // Either switch is enough: the global detail flag or the run-time trace point.
    return globaldetailedTraceFlag || OpRttTstFlag(OpRttUCETrid, UCE_RTT_MAIN_DET);
}

// The main loop, one message per pass. An exception that gets this far abandons its message, and
// callp_init cleans up after it at the start of the next pass. The running flag is tested between
// messages, so a message already in work is finished first.
int UceDistributor::process_messages(volatile sig_atomic_t& running)
{
    printUCEDatStructsSizes();
    while (running) {
        try {
            callp_init();
            UceEvent* event = nullptr;
            // No event means that there is nothing to distribute; the loop goes back to test the
            // running flag.
            if (!m_messageMgr.get_next_event(event, m_serviceInitList)) continue;
            distribute(event);
        } catch (const std::exception& e) {
            OpLogReport(kSrc, __LINE__, 29, 2, 0x320005, "UCE-DIST:  Caught StdError exception : [%s]", e.what());
            D_TRACE(1, "%s DIST: Caught StdError exception: [%s]", "LVL1:", e.what());
            // Running out of memory is recognised by the exception's text and ends the process.
            // After other exceptions the loop goes on with the next message.
            if (std::strcmp(e.what(), "std::bad_alloc") == 0) {
                D_TRACE(1, "DIST:  We are running out of memory, cause a pstack to restart UCE");
                std::abort();
            }
            D_TRACE(1, "DIST:  Exception is not a bad_alloc");
        } catch (...) {
            OpLogReport(kSrc, __LINE__, 29, 1, 0x320013, "DIST: Unhandled unknown exception");
            D_TRACE(1, "DIST: Unhandled Exception, please investigate who throwed it, re-init callp now");
        }
    }
    return 0;
}

// Handles one message from its first event to the stored record. The record is closed after the
// last queued event, so it holds what all of them changed. Without an event no model runs, but the
// record is still closed.
void UceDistributor::distribute(UceEvent* event)
{
    m_currentEvent = event;
    // The observer registrations are kept with the call, so both registrars and the service host
    // are filled from its record before an event is run.
    reset_from_context(m_contextHandler.get_context_block());
    // Decided once per message: all its events, raised ones too, take their observers from the
    // same registrar.
    m_useLocal = is_repos1_valid();
    D_TRACE(5, "DIST:  repos_valid:%d", m_useLocal ? 1 : 0);
    m_picModelId = 0;
    m_picEventId = event ? event->get_event_id() : EvUCENull;
    if (event != nullptr) {
        // Services start before the first event runs, so that those which register as observers
        // already take part in its phases.
        startMessageServices();
        runServiceInitList();
        startSetupServices();
        if (traceOn() && UceRWcontext != nullptr) high_level_trace(4, 0, false);
    }
    // The counters run over the whole message and not per event, so events that keep raising each
    // other reach the limit in the end.
    m_preCount = m_procCount = m_postCount = 0;
    if (holdsSendsUntilStored()) uceHeldSendsBegin();
    runQueuedEvents();
    if (traceOn() && UceRWcontext != nullptr) high_level_trace(UCE_PHASE_COMPLETED, 0, false);
    // The mark must be in the record before the close stores it: if the process ends between the
    // store and the sends, the record still shows that messages were pending. It is taken out
    // again after the sends.
    const bool pending = markHeldMessages();
    m_contextHandler.close_context();
    // Sent after the close, so that a reply finds the new state of the call in the store.
    sendHeldMessages();
    if (pending) markSentHeldMessages();
    // A call whose record could not be written is ended rather than left
    // in the store with a state it has moved on from.
    if (m_contextHandler.storeFailed() && m_contextHandler.get_context_block() != nullptr &&
        m_contextHandler.requested() != UCE_CTX_DELETE)
        m_messageMgr.releaseUnstoredCall();
    // Comes last because the held sends and their reactions may still need the local part and the
    // set-up image, which packing takes out of the record.
    m_contextHandler.packAtRest();
}

void UceDistributor::runQueuedEvents()
{
    while (m_currentEvent != nullptr) {
        runEvent();
        // The message event belongs to the distributor and lives until callp_init; raised events
        // are deleted as soon as they have run.
        if (m_currentEvent != m_messageEvent) delete m_currentEvent;
        m_currentEvent = get_next_event_from_stack();
    }
}

// True for a release or an answer that has a call record. Sends of other messages are not held and
// leave while the events are being run.
bool UceDistributor::holdsSendsUntilStored() const
{
    if (m_contextHandler.get_context_block() == nullptr || UceCurrentMsg == nullptr) return false;
    const int32_t type = UceCurrentMsg->m_messageId;
    return type == UCE_MSGTYPE_RELEASE || type == UCE_MSGTYPE_ANSWER;
}

void UceDistributor::sendHeldMessages()
{
    // Each round's reactions may hold messages of their own; a few rounds
    // end any chain of failed sends.
    constexpr int kMaxRounds = 3;
    constexpr std::size_t kMaxReactions = 8;
    for (int round = 0; round < kMaxRounds && uceHeldSendsCount() > 0; ++round) {
        sUceHeldFailure failed[kMaxReactions] = {};
        // Returns how many sends failed, with their errors and the actions to run. With none
        // failed the work is done.
        const std::size_t n = uceHeldSendsFlush(failed, kMaxReactions);
        // A deleted call has nothing left to react with.
        if (n == 0 || m_contextHandler.requested() == UCE_CTX_DELETE) break;
        for (std::size_t i = 0; i < n; ++i) {
            bool seen = false;
            // The same reaction runs once per round even if several sends failed with it: failures
            // with actions A, B, A run A and B, and A sees the error of its first failure.
            for (std::size_t j = 0; j < i; ++j) seen = seen || failed[j].m_action == failed[i].m_action;
            if (seen) continue;
            // The error number may have changed since the send, so it is set back for the action
            // to read.
            ___VytErrno = failed[i].m_error;
            failed[i].m_action(m_messageEvent, this);
        }
        // The reactions work by raising events, so the queue is run again in the normal way.
        m_currentEvent = get_next_event_from_stack();
        runQueuedEvents();
        // The events just run may have changed the record, so it is written again before the next
        // round sends what they held.
        m_contextHandler.close_context();
    }
    // What is still held after the last round is sent without a failure list, so its failures
    // start no further reaction.
    if (uceHeldSendsCount() > 0) uceHeldSendsFlush(nullptr, 0);
    uceHeldSendsEnd();
}

// Notes this process in the record while it has messages to send after the close, and writes 0
// otherwise, which also clears an old mark. A call about to be deleted gets no mark. The result
// tells distribute whether the mark has to be removed later.
bool UceDistributor::markHeldMessages()
{
    cUceRWCallContext* record = m_contextHandler.get_context_block();
    if (record == nullptr) return false;
    const bool pending = uceHeldSendsCount() > 0 && m_contextHandler.requested() != UCE_CTX_DELETE;
    record->setSendsPendingPid(pending ? my_pid : 0);
    return pending;
}

void UceDistributor::markSentHeldMessages()
{
    cUceRWCallContext* record = m_contextHandler.get_context_block();
    // A deleted record must not be written again, and a record whose store failed is left to the
    // release that distribute starts.
    if (record == nullptr || m_contextHandler.requested() == UCE_CTX_DELETE || m_contextHandler.storeFailed()) return;
    record->setSendsPendingPid(0);
    // Written as the close wrote it (with replication when it replicated):
    // the partner's copy must not keep the name either.
    m_contextHandler.close_context();
}

UceEvent* UceDistributor::get_next_event_from_stack()
{
    // Starts as null, because a null result is what ends the loop in runQueuedEvents.
    UceEvent* next = nullptr;
    m_eventStack.pop(next);
    return next;
}

// A service that does not start is traced and nothing more: the message goes on without it.
void UceDistributor::startAndTrace(uceModelID_t id, const char* name)
{
    const int rc = start_service(id);
    if (rc == 0)
        D_TRACE(5, "DIST:  Service model %s Started", name);
    else
        D_TRACE(5, "DIST:  Service model %s NOT Started rc=%d", name, rc);
}

// Starts the services that follow from the kind of event alone, before the list that came with the
// message is worked off. It relies on m_currentEvent being set, which distribute has tested.
void UceDistributor::startMessageServices()
{
    const uceModelID_t owner = m_currentEvent->get_owner_model_id();
    const eUceEventID id = m_currentEvent->get_event_id();
    if (owner == 1 && id == EvUCESetupCommon) {
        // The A-side services are started only when the signalling side is an endpoint or an SRS;
        // other origins get a trace line.
        if (m_messageMgr.isSManEP() || m_messageMgr.isSMSRS()) {
            if (start_assigned_services(0) != 0) D_TRACE(3, "DIST:  A-Side Services Failed To Start");
        } else {
            D_TRACE(5, "DIST:  A-Side Services not Started for non-EPs");
        }
    }
    // The second set-up event starts these four as well, although the A-side services above belong
    // to the common one alone.
    if (owner == 1 && (id == EvUCESetupCommon || id == EvUCESetupRequest)) {
        startAndTrace(231, "CMS");
        startAndTrace(7, "CHMS");
        startAndTrace(11, "CIDA");
        startAndTrace(15, "CIDB");
    } else if (owner == 2 && id == EvUCEAnswer && UceCurrentMsg != nullptr &&
               UceCurrentMsg->m_messageId == UCE_MSGTYPE_ANSWER && UceCurrentMsglen > 100 &&
               (reinterpret_cast<const uint8_t*>(UceCurrentMsg)[100] & 0x04) != 0) {
        // Reached only for an answer message longer than 100 bytes, so that byte 100 exists, and
        // only if bit 0x04 is set in it.
        startAndTrace(238, "NWKSVC");
    }
}

// Runs after the message's own service list and adds services that depend on the system's set-up:
// one when the ECP feature is on, and one in PSAP emergency mode when the SETUP carries the
// matching authentication value.
void UceDistributor::startSetupServices()
{
    constexpr uceModelID_t kSvcPnp = 257;
    constexpr uceModelID_t kSvcKlr = 262;
    constexpr uint32_t kAuthOffset = 3488;
    constexpr int32_t kAuthByEndpoint = 2;
    if (m_currentEvent->get_owner_model_id() != 1 || m_currentEvent->get_event_id() != EvUCESetupCommon) return;
    if (svcUtility::isECPFeatureEnabled()) {
        if (start_service(kSvcPnp) == 0)
            D_TRACE(5, "DIST:  Service model PNP Started");
        else
            D_TRACE(5, "DIST:  Service model PNP NOT Started");
    }
    // The null tests stand before the uses they protect. The length must reach the end of the
    // field, 3488 + 4 = 3492 bytes, before it is copied below.
    if (UceEsrpMode == nullptr || UceEsrpMode->getEmergencyMode() != E911_MODE_PSAP || UceCurrentMsg == nullptr ||
        UceCurrentMsg->m_messageId != UCE_MSGTYPE_SETUP || UceCurrentMsglen < kAuthOffset + sizeof(int32_t))
        return;
    int32_t auth = 0;
    std::memcpy(&auth, reinterpret_cast<const uint8_t*>(UceCurrentMsg) + kAuthOffset, sizeof auth);
    if (auth == kAuthByEndpoint) startAndTrace(kSvcKlr, "KLR");
}

// Works off the start and stop requests that get_next_event filled in. A request that fails is
// traced, and the entries after it are still handled.
void UceDistributor::runServiceInitList()
{
    // The count is limited to the size of the arrays, so that a larger one cannot lead the loop
    // past their end.
    const uint32_t count = m_serviceInitList.count < UCE_SVC_INIT_MAX ? m_serviceInitList.count : UCE_SVC_INIT_MAX;
    for (uint32_t i = 0; i < count; ++i) {
        const sServiceInitEntry& e = m_serviceInitList.entry[i];
        switch (e.action) {
        case UCE_SVC_ACTION_NONE: break;
        case UCE_SVC_ACTION_START: {
            D_TRACE(5, "DIST:  Starting Service %d", e.serviceId);
            const int rc = start_service(e.serviceId);
            // Data is handed over only after a successful start. Entry i and data i belong
            // together, so the two arrays must be filled in step. A result of 2 is also what
            // start_service gives when there is no service host.
            if (rc == 0) {
                D_TRACE(5, "DIST:  Started Service %d", e.serviceId);
                put_service_data(e.serviceId, &m_serviceInitList.data[i]);
            } else if (rc == 2) {
                D_TRACE(3, "%s DIST:  Invalid conditions for Service %d", "LVL1:", e.serviceId);
            } else {
                D_TRACE(3, "%s DIST:  Service %d initiation failed", "LVL1:", e.serviceId);
            }
            break;
        }
        case UCE_SVC_ACTION_STOP:
            D_TRACE(5, "%s DIST:  Stopping Service %d", "LVL1:", e.serviceId);
            if (stop_service(e.serviceId) == 0)
                D_TRACE(5, "DIST:  Stopped Service %d", e.serviceId);
            else
                D_TRACE(3, "%s DIST:  Service %d termination failed", "LVL1:", e.serviceId);
            break;
        default:
            D_TRACE(3, "%s DIST:  Invalid Service request for SVC %d", "LVL1:", e.serviceId);
            break;
        }
    }
}

// Tells whether a phase counter has gone past UCE_PHASE_LIMIT, and reports it if so. A count equal
// to the limit still passes. The caller decides what to give up: preprocessing and postprocessing
// end the event, while the owner's phase is skipped and postprocessing follows.
bool UceDistributor::phaseLimit(const char* what, int count)
{
    if (count <= UCE_PHASE_LIMIT) return false;
    const uceModelID_t owner = m_currentEvent->get_owner_model_id();
    const int eventId = m_currentEvent->get_event_id();
    const int features = perCallFeatures();
    D_TRACE(2,
            "%s UCE-DIST:  While %s Event: %d Owner: %d, Phase limit reached.\nNum PreProcess: %d. Num Process: %d. "
            "Num PostProcess: %d.\nCurrent phase is: %d\nCallId: %s.\nPerCallFeatures: %d.",
            "LVL1:", what, eventId, owner, m_preCount, m_procCount, m_postCount, m_currentPhase, callId(), features);
    OpLogReport(kSrc, __LINE__, 29, 2, 0x320004,
                "UCE-DIST: While %s Event: %s Owner: %d, Phase limit reached.\nNum PreProcess: %d. Num Process: %d. "
                "Num PostProcess: %d.\nCurrent phase is: %d\nCallId: %s.\nPerCallFeatures: %d.",
                what, eventIdToStr(static_cast<eUceEventID>(eventId)), owner, m_preCount, m_procCount, m_postCount,
                m_currentPhase, callId(), features);
    return true;
}

// Takes the current event through its phases. Owner and event id are copied to members first, and
// the phase methods work from those copies.
void UceDistributor::runEvent()
{
    m_nextPhase = UCE_PHASE_PREPROCESS;
    m_picModelId = m_currentEvent->get_owner_model_id();
    m_picEventId = m_currentEvent->get_event_id();
    if (m_picEventId > UCE_MAX_EVENT_ID || m_picEventId < 0) {
        m_nextPhase = UCE_PHASE_PROCESS;
        D_TRACE(3, "UCE-DIST:  Event ID (%d) > MAX_EVENT_ID.  Skip pre-/post-processing.", m_picEventId);
    }
    if (m_useLocal) {
        // The markers remember how far the walk over the observers has come. Without the reset, a
        // second event of the same message would start where the last one stopped.
        m_localRegistrar.reset_pre_marker();
        m_localRegistrar.reset_post_marker();
    } else {
        m_failoverRegistrar.reset_pre_marker();
        m_failoverRegistrar.reset_post_marker();
    }
    while (m_nextPhase != UCE_PHASE_COMPLETED) {
        m_currentPhase = m_nextPhase;
        // The following phase is set before the current one runs, so that the phase or a model
        // called by it can replace it. If preprocessing sets COMPLETED, for instance, the loop
        // ends with neither the owner nor the later observers called.
        m_nextPhase = static_cast<phase>(m_currentPhase + 1);
        switch (m_currentPhase) {
        case UCE_PHASE_PREPROCESS: preprocess(); break;
        case UCE_PHASE_PROCESS: processOwner(); break;
        case UCE_PHASE_POSTPROCESS: postprocess(); break;
        default:
            D_TRACE(2, "%s DIST:  Current phase is: %d.  Invalid.  Resetting to Completed.  Skipping processing.", "LVL1:",
                    m_currentPhase);
            OpLogReport(kSrc, __LINE__, 29, 2, 0x320004,
                        "UCE-DIST:  Current phase is: %d.  Invalid.  Resetting to Completed.\nCallId: %s.\nPerCallFeatures: "
                        "%d.\nSkipping processing",
                        m_currentPhase, callId(), perCallFeatures());
            // An unknown phase ends the event, since counting on from it would not reach a valid
            // phase again.
            m_nextPhase = UCE_PHASE_COMPLETED;
            break;
        }
    }
}

namespace {
// Gives both registrars the same call form, whatever their types, so that the callers can choose
// between them in one expression.
template <typename Registrar>
int nextObserver(Registrar& r, uceModelID_t owner, int event, phase ph, uceModelID_t& observer)
{
    return r.get_next_obsrvr(owner, event, ph, observer);
}
}  // namespace

// Asks the observers one after another before the owner sees the event. An observer that returns 1
// stops it: the remaining observers, the owner and postprocessing are all skipped.
void UceDistributor::preprocess()
{
    const uceModelID_t owner = m_picModelId;
    const int eventId = m_picEventId;
    uceModelID_t observer = 0;
    int rc = m_useLocal ? nextObserver(m_localRegistrar, owner, eventId, UCE_PHASE_PREPROCESS, observer)
                        : nextObserver(m_failoverRegistrar, owner, eventId, UCE_PHASE_PREPROCESS, observer);
    // Counted once per event here, even if it has no observers, whereas postprocess counts each
    // observer.
    ++m_preCount;
    if (phaseLimit("preprocessing", m_preCount)) {
        m_nextPhase = UCE_PHASE_COMPLETED;
        return;
    }
    while (rc == 0) {
        UceAbstractModel* model = nullptr;
        // An observer that cannot be reached might have stopped the event, and here the event is
        // given up: it is completed without the owner.
        if (!get_model_instance(observer, model)) {
            D_TRACE(2, "%s DIST:  Failed to get model instance to Preprocess Event: %d, Model Id: %d.", "LVL1:", eventId,
                    observer);
            m_nextPhase = UCE_PHASE_COMPLETED;
            OpLogReport(kSrc, __LINE__, 29, 2, 0x320004,
                        "UCE-DIST:  Unable to get model instance for Event: %s Owner: %d. Callid: %s, PerCallFeatures: %d",
                        eventIdToStr(static_cast<eUceEventID>(eventId)), owner, callId(), perCallFeatures());
            return;
        }
        if (traceOn()) high_level_trace(UCE_PHASE_PREPROCESS, observer, false);
        // Stays 0 if the model throws, so an exception does not count as a request to stop, and
        // the next observer is asked.
        int result = 0;
        try {
            result = model->handle_preprocess(owner, static_cast<eUceEventID>(eventId), this);
        } catch (const std::exception& e) {
            OpLogReport(kSrc, __LINE__, 29, 2, 0x320005,
                        "UCE-DIST:  PREPROCESS phase caught std exception : [%s] Event: %s Owner: %d. Callid: %s, "
                        "PerCallFeatures: %d",
                        e.what(), eventIdToStr(static_cast<eUceEventID>(eventId)), owner, callId(), perCallFeatures());
            D_TRACE(1,
                    "%s UCE-DIST:  PREPROCESS phase caught std exception : [%s] Event: %d Owner: %d. Callid: %s, "
                    "PerCallFeatures: %d",
                    "LVL1:", e.what(), eventId, owner, callId(), perCallFeatures());
        } catch (...) {
            OpLogReport(kSrc, __LINE__, 29, 1, 0x320013,
                        "UCE-DIST:  PREPROCESS phase caught unknown exception :  Event: %s Owner: %d. Callid: %s, "
                        "PerCallFeatures: %d",
                        eventIdToStr(static_cast<eUceEventID>(eventId)), owner, callId(), perCallFeatures());
            D_TRACE(1,
                    "%s UCE-DIST:  PREPROCESS phase caught unknown exception :  Event: %d Owner: %d. Callid: %s, "
                    "PerCallFeatures: %d",
                    "LVL1:", eventId, owner, callId(), perCallFeatures());
        }
        if (result == 1) {
            if (traceOn()) high_level_trace(UCE_PHASE_PREPROCESS, observer, true);
            m_nextPhase = UCE_PHASE_COMPLETED;
            return;
        }
        // The marker in the registrar moves the walk on; a result other than 0 means that there
        // are no more observers.
        rc = m_useLocal ? nextObserver(m_localRegistrar, owner, eventId, UCE_PHASE_PREPROCESS, observer)
                        : nextObserver(m_failoverRegistrar, owner, eventId, UCE_PHASE_PREPROCESS, observer);
    }
}

// Gives the event to the model that owns it. A missing owner, a reached limit or an exception ends
// this phase alone: m_nextPhase already stands at postprocessing and is not changed here.
void UceDistributor::processOwner()
{
    const uceModelID_t owner = m_picModelId;
    const int eventId = m_picEventId;
    ++m_procCount;
    if (phaseLimit("processing", m_procCount)) return;  // post-processing still follows
    UceAbstractModel* model = nullptr;
    if (!get_model_instance(owner, model)) {
        D_TRACE(2, "%s DIST:  Process Event: %d, Model Id: %d.  OWNER NOT ALIVE!", "LVL1:", eventId, owner);
        OpLogReport(kSrc, __LINE__, 29, 2, 0x320004,
                    "UCE-DIST: Event was raised on model that was not alive, model id: %d, event: %s\n Callid: %s, "
                    "PerCallFeatures: %d",
                    owner, eventIdToStr(static_cast<eUceEventID>(eventId)), callId(), perCallFeatures());
        return;
    }
    if (traceOn()) high_level_trace(UCE_PHASE_PROCESS, owner, false);
    try {
        // The model gets the event itself, not just its id as observers do, and the distributor,
        // through which it can raise events or start services.
        model->process(m_currentEvent, this);
    } catch (const std::exception& e) {
        OpLogReport(kSrc, __LINE__, 29, 2, 0x320005,
                    "UCE-DIST: PROCESS phase caught std exception : [%s] Owner model id:[%d], Event:[%s] CallId:[%s]",
                    e.what(), owner, eventIdToStr(static_cast<eUceEventID>(eventId)), callId());
        D_TRACE(1, "%s UCE-DIST: PROCESS phase caught std exception : [%s] Owner model id:[%d], Event id:[%d] CallId:[%s]",
                "LVL1:", e.what(), owner, eventId, callId());
        D_TRACE(1, "UCE-DIST: Exception encountered.  Continue to post-processing.");
    } catch (...) {
        OpLogReport(kSrc, __LINE__, 29, 1, 0x320013,
                    "UCE-DIST:  PROCESS phase caught unknown exception :  Event: %s Owner: %d. Callid: %s, "
                    "PerCallFeatures: %d",
                    eventIdToStr(static_cast<eUceEventID>(eventId)), owner, callId(), perCallFeatures());
        D_TRACE(1,
                "%s UCE-DIST:  PROCESS phase caught unknown exception :  Event: %d Owner: %d. Callid: %s, "
                "PerCallFeatures: %d",
                "LVL1:", eventId, owner, callId(), perCallFeatures());
    }
}

// Tells the observers that the event has been handled. It can no longer be stopped, so their
// result is not looked at, and an exception from one does not keep the next from being called.
void UceDistributor::postprocess()
{
    const uceModelID_t owner = m_picModelId;
    const int eventId = m_picEventId;
    uceModelID_t observer = 0;
    for (;;) {
        const int rc = m_useLocal ? nextObserver(m_localRegistrar, owner, eventId, UCE_PHASE_POSTPROCESS, observer)
                                  : nextObserver(m_failoverRegistrar, owner, eventId, UCE_PHASE_POSTPROCESS, observer);
        if (rc != 0) return;
        // Counted per observer over the whole message: three events with four observers each bring
        // it to 12.
        ++m_postCount;
        if (phaseLimit("postprocessing", m_postCount)) {
            m_nextPhase = UCE_PHASE_COMPLETED;
            return;
        }
        UceAbstractModel* model = nullptr;
        // An observer that cannot be reached is passed over, unlike in preprocessing, where it
        // ends the event.
        if (!get_model_instance(observer, model)) {
            D_TRACE(2, "%s DIST:  PostProcess Event: %d, Model Id: %d. OWNER NOT ALIVE!", "LVL1:", eventId, observer);
            continue;
        }
        if (traceOn()) high_level_trace(UCE_PHASE_POSTPROCESS, observer, false);
        try {
            model->handle_postprocess(owner, static_cast<eUceEventID>(eventId), this);
        } catch (const std::exception& e) {
            OpLogReport(kSrc, __LINE__, 29, 2, 0x320005,
                        "UCE-DIST: POSTPROCESS phase caught std exception : [%s] Event: %s Owner: %d. Callid: %s, "
                        "PerCallFeatures: %d",
                        e.what(), eventIdToStr(static_cast<eUceEventID>(eventId)), owner, callId(), perCallFeatures());
            D_TRACE(1,
                    "%s UCE-DIST: POSTPROCESS phase caught stdError exception : [%s] Event: %d Owner: %d. Callid: %s, "
                    "PerCallFeatures: %d",
                    "LVL1:", e.what(), eventId, owner, callId(), perCallFeatures());
        } catch (...) {
            OpLogReport(kSrc, __LINE__, 29, 1, 0x320013,
                        "UCE-DIST:  POSTPROCESS phase caught unknown exception :  Event: %s Owner: %d. Callid: %s, "
                        "PerCallFeatures: %d",
                        eventIdToStr(static_cast<eUceEventID>(eventId)), owner, callId(), perCallFeatures());
            D_TRACE(1,
                    "%s UCE-DIST:  POSTPROCESS phase caught unknown exception :  Event: %d Owner: %d. Callid: %s, "
                    "PerCallFeatures: %d",
                    "LVL1:", eventId, owner, callId(), perCallFeatures());
        }
    }
}

// Finds the model for an id: permanent ones in the table, the others through the service host. On
// false the model pointer is null, and callers must test the result before using it.
bool UceDistributor::get_model_instance(uceModelID_t id, UceAbstractModel*& model)
{
    model = nullptr;
    // The cast turns a negative id into a very large number, so one comparison keeps both ends of
    // the table.
    if (static_cast<unsigned>(id) < UCE_PERMANENT_MODELS) {
        UceAbstractModel* m = m_models[id];
        if (m == nullptr) return false;
        // Loads the model from the call record at its first use in the message. Later uses keep
        // the state it has built up since, unless reset_populated_from_ctxt cleared the mark.
        if (!m->is_populated()) {
            m->reset_from_ctxt();
            m->set_populated(true);
        }
        model = m;
        return true;
    }
    UceServiceHost* host = get_feature_segment();
    if (host != nullptr) {
        const int rc = host->get_service_instance(id, model);
        // A result other than 0 is an ordinary refusal and is not logged here. The log entry below
        // is for a missing host, or one that reports success without giving a model.
        if (rc != 0) {
            model = nullptr;
            return false;
        }
        if (model != nullptr) return true;
    }
    OpLogReport(kSrc, __LINE__, 29, 1, 0x320004, "UCE-DIST: get_model_instance, SegmentMap Corrupted ModelId:[%d]", id);
    return false;
}

int UceDistributor::reset_populated_from_ctxt(uceModelID_t id)
{
    if (static_cast<unsigned>(id) >= UCE_PERMANENT_MODELS) return 1;
    if (m_models[id] == nullptr) return 0;
    // The model is not reloaded now but at its next get_model_instance, so it then sees what the
    // record holds at that time.
    m_models[id]->set_populated(false);
    return 1;
}

void UceDistributor::reset_from_context(cUceRWCallContext* context)
{
    m_localRegistrar.reset_from_context(context);
    m_failoverRegistrar.reset_from_context(context);
    UceServiceHost* host = get_feature_segment();
    // The service host is loaded only when there is a record, and is marked as populated, so that
    // get_model_instance does not load it a second time. The registrars are called even without
    // one.
    if (host != nullptr && context != nullptr) {
        host->reset_from_ctxt(context);
        host->set_populated(true);
    }
}

// Common part of the four methods below. The passed function picks the registrar operation and
// takes either registrar as auto&. An observer and a current record are both required; otherwise 2
// is returned and nothing is registered.
template <typename Fn>
int UceDistributor::registration(const char* what, uceModelID_t owner, int event, UceAbstractModel* observer,
                                 bool failover, Fn fn)
{
    if (observer == nullptr || m_contextHandler.get_context_block() == nullptr) {
        D_TRACE(2, "%s Distributor %s failed", "LVL1:", what);
        return 2;
    }
    // With failover set, the change goes to both registrars, so that it also holds when distribute
    // chooses the failover one. The value returned is the local registrar's.
    if (failover) fn(m_failoverRegistrar, owner, event, observer->get_model_id(), observer->get_model_prio());
    return fn(m_localRegistrar, owner, event, observer->get_model_id(), observer->get_model_prio());
}

int UceDistributor::register_for_preprocessing(uceModelID_t owner, int event, UceAbstractModel* observer, bool failover)
{
    return registration("register_for_preprocessing", owner, event, observer, failover,
                        [](auto& r, uceModelID_t o, int e, uceModelID_t s, uceModelPrio_t p) {
                            return r.add_preprocess_obsr(o, e, s, p);
                        });
}

int UceDistributor::register_for_postprocessing(uceModelID_t owner, int event, UceAbstractModel* observer, bool failover)
{
    return registration("register_for_postprocessing", owner, event, observer, failover,
                        [](auto& r, uceModelID_t o, int e, uceModelID_t s, uceModelPrio_t p) {
                            return r.add_postprocess_obsr(o, e, s, p);
                        });
}

// Removal passes the same four values as registration, so the observer's priority should be the
// one it was registered with.
int UceDistributor::deregister_for_preprocessing(uceModelID_t owner, int event, UceAbstractModel* observer, bool failover)
{
    return registration("deregister_for_preprocessing", owner, event, observer, failover,
                        [](auto& r, uceModelID_t o, int e, uceModelID_t s, uceModelPrio_t p) {
                            return r.remove_preprocess_obsr(o, e, s, p);
                        });
}

int UceDistributor::deregister_for_postprocessing(uceModelID_t owner, int event, UceAbstractModel* observer,
                                                  bool failover)
{
    return registration("deregister_for_postprocessing", owner, event, observer, failover,
                        [](auto& r, uceModelID_t o, int e, uceModelID_t s, uceModelPrio_t p) {
                            return r.remove_postprocess_obsr(o, e, s, p);
                        });
}

// Lets a model stop the event while it is being preprocessed; in a later phase it is refused with
// 2. The observers still to be asked are called all the same, because preprocess reads the next
// phase only after its walk, but the owner and postprocessing are skipped.
int UceDistributor::block_current_event_processing()
{
    if (m_currentPhase != UCE_PHASE_PREPROCESS) {
        D_TRACE(2, "%s Distributor invalid phased", "LVL1:");
        return 2;
    }
    m_nextPhase = UCE_PHASE_COMPLETED;
    return 0;
}

int UceDistributor::start_service(uceModelID_t id)
{
    UceServiceHost* host = get_feature_segment();
    // Without a service host the result is 2, as in the stop and data calls below, so callers need
    // no test of their own.
    return host != nullptr ? host->initiate_service(id) : 2;
}

int UceDistributor::stop_service(uceModelID_t id)
{
    D_TRACE(5, "%s UCE-DIST: stop_service", "LVL1:");
    UceServiceHost* host = get_feature_segment();
    return host != nullptr ? host->terminate_service(id) : 2;
}

int UceDistributor::start_assigned_services(int side)
{
    UceServiceHost* host = get_feature_segment();
    return host != nullptr ? host->start_assigned_services(side) : 2;
}

int UceDistributor::start_office_wide_services(int side)
{
    // Office-wide services start on the B side when the switch parameter
    // "Quv/Main/SvcAssignedPerOfficeMCT" is "VytTrue".
    if (side != 1 || !QuvMainParms.svcAssignedPerOfficeMCT) return 0;
    const int rc = start_service(130);
    if (rc != 0)
        D_TRACE(3, "%s DIST: Service model %d could not be started", "LVL1:", 130);
    else
        D_TRACE(5, "%s DIST: Service model %d Started", "LVL1:", 130);
    return rc;
}

int UceDistributor::stop_all_initiated_services()
{
    D_TRACE(5, "%s UCE-DIST: stop_all_initiated_services", "LVL1:");
    UceServiceHost* host = get_feature_segment();
    return host != nullptr ? host->stop_all_initiated_services() : 2;
}

int UceDistributor::stop_initiated_services(int side, uceModelID_t kept)
{
    // A single service to keep is passed on as a list of one; the address of the parameter is
    // valid until the call returns.
    return stop_initiated_services(side, 1, &kept);
}

int UceDistributor::stop_initiated_services(int side, int count, const uceModelID_t* kept)
{
    D_TRACE(5, "%s UCE-DIST: stop_initiated_services", "LVL1:");
    UceServiceHost* host = get_feature_segment();
    return host != nullptr ? host->stop_initiated_services(side, count, kept) : 2;
}

int UceDistributor::retrieve_service_data(uceModelID_t id, sSubSVCData* data)
{
    UceServiceHost* host = get_feature_segment();
    // 0 means that data was found. No data and no service host both give 1, unlike the 2 that
    // put_service_data returns without a host.
    return host != nullptr && host->get_service_data(id, data) ? 0 : 1;
}

int UceDistributor::put_service_data(uceModelID_t id, const sSubSVCData* data)
{
    UceServiceHost* host = get_feature_segment();
    return host != nullptr ? host->set_service_data(id, data) : 2;
}

int UceDistributor::handleStdErrExceptionInProcess()
{
    D_TRACE(1, "%s DIST: handleStdErrExceptionInProcess StdErr Exception Hdlr", "LVL1:");
    D_TRACE(1, "%s DIST: handleStdErrExceptionInProcess Freeing Partial UCE RW ctx data", "LVL1:");
    // Releases what a partly built record holds after an exception. The record pointer itself is
    // kept, and without a record this step is skipped.
    if (UceRWcontext != nullptr) UceRWcontext->freePartialContext();
    D_TRACE(1, "%s DIST: handleStdErrExceptionInProcess Freed UCE RW ctx data", "LVL1:");
    return 1;
}
