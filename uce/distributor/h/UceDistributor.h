// The event distributor: for every platform message it asks the message
// manager for the event, loads the call, starts the services the message
// calls for and runs the event and every raised event through pre-processing
// (observers may consume it), processing (the owner model) and
// post-processing (observers are told), then closes the call context.
#pragma once

#include <cstdint>
#include <string>

#include "UceContextHdlr.h"
#include "UceEvent.h"
#include "UceEventRegistrar.h"
#include "UceMessageMgr.h"
#include "UceServiceHost.h"
#include "UceServiceInitList.h"
#include "UscCDRClient.h"

constexpr int UCE_PERMANENT_MODELS = 5;
constexpr int UCE_PHASE_LIMIT = 165;

// Alias given with -a; the engine's own alias when set.
extern const char* requested_alias;
extern char UCE_localHostName[72];
extern char AAA_alias[16];
extern char Routing_alias[16];
extern char SIP_SM_alias[16];
extern char CCM_alias[16];

class UceDistributor
{
public:
    UceDistributor();
    ~UceDistributor();
    UceDistributor(const UceDistributor&) = delete;
    UceDistributor& operator=(const UceDistributor&) = delete;

    int register_perma_segment(uceModelID_t id, UceAbstractModel* model);
    int define_ucemsg_event(UceCallEvent* event) { return m_messageMgr.define_ucemsg_event(event); }
    void callp_init();
    int process_messages(volatile sig_atomic_t& running);
    // One message cycle after the receive: distributes `event` (used by the
    // loop and by the in-process harness).
    void distribute(UceEvent* event);

    int register_for_preprocessing(uceModelID_t owner, int event, UceAbstractModel* observer, bool failover);
    int register_for_postprocessing(uceModelID_t owner, int event, UceAbstractModel* observer, bool failover);
    int deregister_for_preprocessing(uceModelID_t owner, int event, UceAbstractModel* observer, bool failover);
    int deregister_for_postprocessing(uceModelID_t owner, int event, UceAbstractModel* observer, bool failover);
    int block_current_event_processing();
    void getPIC(uceModelID_t& model, eUceEventID& event) const
    {
        model = m_picModelId;
        event = m_picEventId;
    }
    UceEvent* get_current_event() const { return m_currentEvent; }
    bool get_model_instance(uceModelID_t id, UceAbstractModel*& model);
    UceMessageMgr* get_message_mgr() { return &m_messageMgr; }
    UceContextHdlr* get_cntx_handler() { return &m_contextHandler; }
    // The service host (model 4), found once when the model registers.
    UceServiceHost* get_feature_segment() const { return m_serviceHost; }
    UceAbstractModel* get_its_segment() const { return m_models[1]; }
    const char* get_my_vyt_name() const { return m_messageMgr.get_my_vyt_name(); }
    sServiceInitList* getServiceInitList() { return &m_serviceInitList; }
    int reset_populated_from_ctxt(uceModelID_t id);
    bool is_repos1_valid() { return m_localRegistrar.is_repos1_valid(); }
    void reset_from_context(cUceRWCallContext* context);
    void close_context(UceContextHdlr* handler) { handler->close_context(); }
    int start_service(uceModelID_t id);
    int stop_service(uceModelID_t id);
    int start_assigned_services(int side);
    int start_office_wide_services(int side);
    int stop_all_initiated_services();
    int stop_initiated_services(int side, uceModelID_t kept);
    int stop_initiated_services(int side, int count, const uceModelID_t* kept);
    int retrieve_service_data(uceModelID_t id, sSubSVCData* data);
    int put_service_data(uceModelID_t id, const sSubSVCData* data);
    int handleStdErrExceptionInProcess();

    // Tracing of the distribution.
    void high_level_trace(int ph, uceModelID_t model, bool consumed);
    static const char* phaseToStr(int ph);
    void get_current_event_id_str(std::string& out) const;
    void printUCEDatStructsSizes() const;

    UceEventStack<UceEvent>& event_stack() { return m_eventStack; }
    phase current_phase() const { return m_currentPhase; }

private:
    void startMessageServices();
    void runServiceInitList();
    // A SETUP on the incoming side: precedence (PNP) when the switch has the
    // feature, keyset line reservation (KLR) for an endpoint-authorised call
    // while the switch answers emergency calls.
    void startSetupServices();
    void runEvent();
    // Runs m_currentEvent and every event queued behind it.
    void runQueuedEvents();
    // An answer or a release of a stored call: its call messages are held
    // until the record is written (UceHeldSends.h).
    bool holdsSendsUntilStored() const;
    // After the close of the context: the held messages leave; the
    // reactions of those that could not be sent run as events of the same
    // message, whose context is then closed again.
    void sendHeldMessages();
    // Before the close of the context: the record names this process as
    // having messages still to send when some are held (else none); true
    // when it does. After they left the record is stored again without the
    // name (markSentHeldMessages), so that a process that takes the call
    // over knows whether the sides may lack what the record tells.
    bool markHeldMessages();
    void markSentHeldMessages();
    void preprocess();
    void processOwner();
    void postprocess();
    bool phaseLimit(const char* what, int count);
    bool traceOn() const;
    template <typename Fn>
    int registration(const char* what, uceModelID_t owner, int event, UceAbstractModel* observer, bool failover, Fn fn);
    UceEvent* get_next_event_from_stack();
    void startAndTrace(uceModelID_t id, const char* name);

    UceEvent* m_currentEvent;
    eUceEventID m_picEventId;
    uceModelID_t m_picModelId;
    phase m_currentPhase;
    phase m_nextPhase;
    sServiceInitList m_serviceInitList;
    UceEventRegistrar m_failoverRegistrar;
    UceMessageMgr m_messageMgr;
    UceContextHdlr m_contextHandler;
    UceEventStack<UceEvent> m_eventStack;
    UceAbstractModel* m_models[UCE_PERMANENT_MODELS];
    // Model 4 as the service host, null when it is none: every message asks
    // for it several times.
    UceServiceHost* m_serviceHost = nullptr;
    UceEventRegistrar1 m_localRegistrar;
    UceCallEvent* m_messageEvent;
    bool m_useLocal;
    int m_preCount;
    int m_procCount;
    int m_postCount;
};

extern UceDistributor* udistributor;
// The engine's call-detail-record client.
extern UscCDRClient CDRClient;
// The routing library's routing memory as the distributor opens it (key
// 5000, mode 0666, attach or create): made and freed with the distributor.
class PSTNRouting;
extern PSTNRouting* pstnRoute;

// Names of the models for traces: "UCE" models and services by id.
const char* uceModelName(uceModelID_t id);

// Gives the services library the engine's access to the current call (the
// distributor does it when it is made) or takes it back.
void uceInstallSvcCallAccess(bool install);
