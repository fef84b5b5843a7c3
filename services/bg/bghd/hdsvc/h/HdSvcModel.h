// The hot-desking call model HDSVCModel (service 154, "HD", priority 310):
// started for a calling or called subscriber with hot desking, it makes the
// logged-on user's home number the party of the call (HdRetarget), then
// takes over the call's set-up at the incoming half call, the associator
// and the outgoing half call (HdSetupHandlers), adjusts it and lets it go
// on. Its results stay in the call's sHdPcSpecificData, which the outgoing
// half call reads. Machine HDFSM: 3 states, 5 events, default 4.
#pragma once

#include <cstdint>

#include "AhdDefs.h"
#include "UceDistributor.h"
#include "UceFSModel.h"
#include "UceSvcModel.h"
#include "XlaTranslate.h"
#include "cStateEventMachine.h"

enum eHdState : int16_t
{
    HDIdle = 0,
    HDWaitForSetup = 1,
    HDWaitForSetupAs = 2,
};
constexpr int HD_STATE_COUNT = 3;

enum eHdEvent : int32_t
{
    EvHDNull = 0,
    EvHDSetupIts = 1,
    EvHDSetupAs = 2,
    EvHDSetupOts = 3,
    EvHDUnexpected = 4,
};
constexpr int HD_EVENT_COUNT = 5;
// The model's own event, outside the machine: a set-up that could not be
// re-raised; the call is released.
constexpr int32_t EvHDReleaseLostSetup = 5;

// Status indications of the call context.
constexpr uint64_t HD_IND2_CONT_SILM_SUPERVISOR = 0x2000000000000ull;
constexpr uint64_t HD_IND3_HOME_EP_UNREGISTERED = 0x800ull;
constexpr uint64_t HD_IND3_HOME_ORIGINATED = 0x20000000000ull;
constexpr uint64_t HD_IND3_HOME_TERMINATED_SRS = 0x40000000000ull;
constexpr uint64_t HD_IND4_REMOTE_ORIGINATION = 0x40000000ull;

class hdSvcEvent : public UceSvcEvent
{
public:
    hdSvcEvent() : UceSvcEvent(EvUCENull, HD_SVC_ID) {}
    hdSvcEvent(eUceEventID id, uceModelID_t owner) : UceSvcEvent(id, owner) {}
    void initialize() override { UceEvent::initialize(); }

private:
    XLA::XlaTransReplyMsg m_reply{};
};

class HDSVCModel : public UceSvcModel
{
public:
    HDSVCModel() : UceSvcModel(HD_SVC_ID, HD_SVC_PRIORITY) {}

    int handle_preprocess(uceModelID_t owner, eUceEventID event, UceDistributor* distributor) override;
    void handle_postprocess(uceModelID_t owner, eUceEventID event, UceDistributor* distributor) override;
    void process(UceEvent* event, UceDistributor* distributor) override;
    void reset_from_ctxt() override;
    // 0 running, 2 started inside a half call, 3 error.
    int initiate(UceDistributor* distributor) override;
    int terminate(UceDistributor* distributor) override;
    const char* get_service_name() override { return "HD"; }
    int get_svc_start_side() override { return 3; }
    int get_service_type() override { return 1; }

    void setmyFSptr(UceFSModel* host) { m_host = host; }

private:
    int16_t state() const { return m_host != nullptr ? m_host->get_service_state(HD_SVC_ID) : int16_t{0}; }
    void observe(UceDistributor* distributor, bool on);

    UceFSModel* m_host = nullptr;
};

extern const cStateEventMachine HDFSM;
// The set-up type of the set-up last taken over (first word of its data).
extern int32_t hdSetupType;

int HDhandleNull(void* event, void* distributor);
int HDhandleUnexpected(void* event, void* distributor);
int HDhandleSetupIts(void* event, void* distributor);
int HDhandleSetupAs(void* event, void* distributor);
int HDhandleSetupOts(void* event, void* distributor);

// Re-raises the taken-over set-up for its owner with hdSetupType; 1 when
// queued. When no call event is free, 0: the model's own event
// EvHDReleaseLostSetup is queued instead (ordinary allocation), whose
// processing, once this event's events are done, releases the call (cause
// 41) so that it does not stall.
int PostSetupEvent(void* distributor, eUceEventID event, uceModelID_t owner);
// Marks the call's hot-desking record as started by the SRS service.
void setHdSrsFlag();
// The plug-in's formatted trace line ("HDSVC::" and the text, cut to 511).
void hdSvcTrace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The re-targeting of the call's services at the start (HdRetarget.cpp).
void HDstartRemoteOrgServices(void* distributor);
void HDstartRemoteTermServices(void* distributor);

// Counts of what the call model could not do (tests read them).
struct sHdFailureCounts
{
    int lostSetups = 0;  // a set-up that could not be re-raised (the call was released)
};
extern sHdFailureCounts gHdFailures;
