// Per-call timers of one model: a 48-byte table of three slots kept flat in
// the replicated call record, so that a timer is found and cancelled by its
// event id in this process or, after a fail-over, in the partner.
//
// A running timer is a platform timer addressed to My_alias_with_backup whose
// user data names the model, the event and the call; on expiry the message
// manager raises that event on that model of that call. The platform carries
// 20 bytes of user data: {int16 model, int16 event, 16-byte context name}; the
// receiver restores the context type (55).
#pragma once

#include <cstdint>

#include "UceEnums.h"
#include "VytTm.h"

// Call-processing durations in milliseconds (replaced at start by the
// call-processing timer table).
extern int32_t UceAuthReqTMO;        // 52 "AuthRequestTimeout"
extern int32_t UceAddAccTMO;         // 53, 63 "AddAccessTimeout"
extern int32_t UceModAccTMO;         // 54 "ModifyAccessTimeout"
extern int32_t UceRelAccTMO;         // 55 "ReleaseAccessTimeout"
extern int32_t UceRelTMO;            // 56 "ReleaseTimeout"
extern int32_t UceSetupAckTMO;       // 57 "SetupAckTimeout"
extern int32_t UceAddrPendTMO;       // 58 "AddrPendTimeout"
extern int32_t UceRteReqTMO;         // 59 "RouteRequestTimeout"
extern int32_t UceStableCallCDRTMO;  // 60 "IntermediateCdrTimeout"
extern int32_t UceAckConfirmTMO;     // "AckConfirmTimeout"
extern int32_t UceAnswerTMO;         // "AnswerTimeout"
extern int32_t UceCallCleanupTMO;    // "CallCleanupTimeout"

// Reads an integer parameter of the engine; false when it cannot be read. It
// reads the configuration store until the parameter registry installs itself.
extern bool (*g_uceReadRegistryInt)(const char* key, int32_t* value);
bool uceReadConfigInt(const char* key, int32_t* value);

// The user data of an engine timer as it travels in the platform timer.
struct sUceTimerUserData
{
    int16_t modelId;
    int16_t eventId;
    uint8_t contextName[16];
};
static_assert(sizeof(sUceTimerUserData) == VYT_TM_USER_DATA_SIZE);

struct sUceTimerSlot
{
    uint8_t active;
    uint8_t model;  // the model that started the timer (0: not known)
    uint8_t reserved[2];
    int32_t eventId;
    VytTmTimerId timerId;
};
static_assert(sizeof(sUceTimerSlot) == 16);

class cUceCtxTimerData
{
public:
    static constexpr int SLOTS = 3;

    int initialize();
    // True (refused) when the event already has an active slot or no slot is
    // free; freeSlot := the first inactive slot (3 when none).
    bool validateEvent(eUceEventID event, int& freeSlot) const;
    // Records the timer of the event, started for the model (0: not known).
    int setTimerEvent(eUceEventID event, const VytTmTimerId& timerId, int32_t model = 0);
    int getTimerEvent(eUceEventID event, VytTmTimerId& timerId) const;
    int cancelTimerEvent(eUceEventID event);
    // 0 started (a running timer of the same event is restarted), 1 failed:
    // no free slot, an event without a duration, or the platform refused.
    int startVytTimer(int32_t model, eUceEventID event, int kind, uint8_t flag);
    int stopVytTimer(eUceEventID event);
    int clearVytTimer(eUceEventID event);
    int cancelAllTimers();

    // Duration of an event's timer in milliseconds; false for an event that
    // has no timer.
    static bool durationOf(eUceEventID event, int32_t& ms);

    // A call taken over from a process that ended: the timers it recorded
    // whose platform timer the node's timer service does not have (their
    // creation was still deferred in that process, or their expiry waited in
    // its queue) are started again, each with the duration duration() gives
    // its event (an event it gives none keeps its slot as it is), for the
    // model that started it (defaultModel when that is not known). How many
    // were started again. Only the timers this node made are looked at,
    // unless partnerTimersToo (a call taken over from the partner node: its
    // timers the partner made and this node's service does not hold, neither
    // mirrored nor adopted, are lost as well).
    int restartLostTimers(int32_t defaultModel, bool (*duration)(eUceEventID event, int32_t& ms),
                          bool partnerTimersToo = false);

private:
    int activeSlot(eUceEventID event) const;
    sUceTimerSlot m_slots[SLOTS];
};
static_assert(sizeof(cUceCtxTimerData) == 48);
