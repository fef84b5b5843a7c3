// The voice-mail service's toolbox: the no-answer timer, the called
// subscriber's voice-mail data, the per-call data in the services context,
// the business-group ids of the parties, the services that take precedence
// over voice mail, and the call events the service raises towards the half
// calls (SETUP and RELEASE passed on, release request, forwarding).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "SvcServicesContext.h"
#include "SvcVoiceMail.h"
#include "UceDistributor.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "VmDefs.h"
#include "VytTm.h"

// A field of a message at a byte offset (header included), read and written
// by copy: the positions are the messages' wire layout.
template <typename T>
T vmField(const void* msg, std::size_t offset)
{
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(msg) + offset, sizeof v);
    return v;
}
template <typename T>
void vmSetField(void* msg, std::size_t offset, T v)
{
    std::memcpy(static_cast<uint8_t*>(msg) + offset, &v, sizeof v);
}

// RELEASE fields (header included).
constexpr std::size_t VM_REL_PRESENCE1 = 72;
constexpr std::size_t VM_REL_PRESENCE2 = 80;
constexpr uint64_t VM_REL_HAS_REASON = 0x20000;
constexpr uint64_t VM_REL_HAS_CAUSE = 0x40000;
constexpr uint64_t VM_REL_HAS_LOCATION = 0x100000;
constexpr uint64_t VM_REL_HAS_SM_TYPE = 0x1;
constexpr uint64_t VM_REL2_HAS_REDIRECTION = 0x10;

// SETUP fields (header included).
constexpr std::size_t VM_SETUP_PRESENCE1 = 72;
constexpr std::size_t VM_SETUP_PRESENCE2 = 80;
constexpr std::size_t VM_SETUP_PRESENCE3 = 88;
constexpr std::size_t VM_SETUP_SM_TYPE = 112;
constexpr std::size_t VM_SETUP_CLEARED_BLOCK = 1588;  // 40 bytes zeroed on forwarding
constexpr uint64_t VM_SETUP_CLEARED_BIT = 0x10000000;
constexpr std::size_t VM_SETUP_SECOND_CALL_TYPE = 1668;
constexpr std::size_t VM_SETUP_HANDOVER_KIND = 1676;
constexpr std::size_t VM_SETUP_TANDEM = 3488;
constexpr std::size_t VM_SETUP_DSS = 4644;
constexpr uint64_t VM_SETUP2_HAS_TRANSFER_INFO = 0x80;
constexpr uint64_t VM_SETUP3_HAS_DSS = 0x4000;

// The number text of a voice-mail target or called number.
constexpr std::size_t VM_NUMBER_SIZE = 128;

class vmUtility
{
public:
    // Timer: a one-shot platform timer towards this engine whose expiry
    // raises `event` on `model` for the current call; the platform's result
    // (0 created, the id then in `id`).
    static int setTimer(VytTmTimerId& id, int32_t durationMs, int32_t event, uceModelID_t model);
    // Cancels the timer; the platform's result. The id is not changed.
    static int cancelTimer(VytTmTimerId& id);
    static bool timerRuns(const sVmPcSpecificData& data) { return VytTmTimerNumber(data.m_timerId) != 0; }
    static void forgetTimer(sVmPcSpecificData& data) { std::memset(&data.m_timerId, 0, sizeof data.m_timerId); }
    // Restarts a running no-answer timer with the configured time.
    static void restartVMTimer();
    // The no-answer time in ms: T x 1000 up to 60 s, else 18 s.
    static int32_t noAnswerMs(int32_t seconds) { return seconds <= 60 ? seconds * 1000 : 18000; }

    // The called number of the call's buffered outgoing SETUP (at most 15
    // characters) into out: false without SETUP or number.
    static bool calledNumber(char (&out)[SDAL::SDAL_DN_SIZE]);
    // The called subscriber's voice-mail data (by the buffered SETUP).
    static bool getVmSvcData(SDAL::sVmForwardData& data);
    // Per-call data in the services context: false without one. A failed
    // write is traced and counted.
    static bool getVmContext(sVmPcSpecificData& data);
    static bool setVmContext(const sVmPcSpecificData& data);

    // Business-group ids of the parties: -1 none or without services context.
    static bool isCalledPtyMemOfBG(int& bgId);
    static int getCallingPtyBgId();
    static int getCalledPtyBgId();
    // Keeps the SETUP's first called number (before any redirection) in the
    // business-group data of the services context.
    static void saveVmBgContext(const cUceSetup* setup, cServicesContext* svc);

    // True when the forwarding service (13 CFDA, 14 CFBL, 210 CFD) is
    // assigned and active for the number and takes over from voice mail.
    static bool doesFWDSvcInteractWithVM(int serviceId, const std::string& dn);
    // True when the path-reservation service (135) of the number retains the
    // call in place of voice mail.
    static bool doesRICCSvcInteractWithVM(UceDistributor* distributor, const std::string& dn);

    // Call events: each true when queued (a refusal is counted).
    static bool postVmEvent(eUceEventID event, UceDistributor* distributor, eUceEventID extra);
    static void sendReleaseRequestS(UceDistributor* distributor, int32_t reason, int32_t cause);
    static void reraiseSetup(int32_t setupType, UceDistributor* distributor);
    static void reraiseReleaseB(UceDistributor* distributor);
    // The called side's release passed on with cause 18 (no user responding).
    static void reraiseReleaseBNoUserResponding(UceDistributor* distributor);
    // Raises `event` for `owner` whose message buffer holds the RELEASE from
    // offset 72 on (a null release: an empty buffer).
    static bool raiseCallEvent(UceDistributor* distributor, eUceEventID event, uceModelID_t owner,
                               const cUceRelease* release);
    // Answers the called side's release with a RELEASEACK carrying `reason`.
    static bool sendReleaseAckToB(int32_t reason);
    // The user-agent type of the side (0 A, 1 B) as the call keeps it.
    static int32_t readUAType(int side);

    // The forwarding bookkeeping steps (see forwardBookkeeping).
    enum eBookkeeping : uint32_t
    {
        BK_COUNT = 0x01,           // counter "SrvCFVoiceMail"
        BK_CLEAR_SETUP = 0x02,     // presence bit and 40 bytes of the SETUP
        BK_STOP_SERVICES = 0x04,   // the called side's services but voice mail
        BK_STOP_MLHG = 0x08,       // service 114 (forwarding at once)
        BK_VIA_FWD = 0x10,         // the call is marked as set up by forwarding
        BK_PROGRESS = 0x20,        // UCE_IND3_CF_PROGRESS_NEEDED
        BK_CAC_MARK = 0x40,        // set 2 bit 0x100 and the CAC-reroute mark
        BK_TIMER = 0x80,           // the per-call timer forgotten
        BK_FWD_PARTY = 0x100,      // the forwarding party number
        BK_CDR = 0x200,            // the forwarding's call record
    };
    static void forwardBookkeeping(UceDistributor* distributor, cUceSetup* setup, const char* target,
                                   const char* forwarding, uint32_t steps);
    // The forwarding to voice mail by a new translation: target the called
    // party, forwarding number the charge number, EvUceTranslateDigits to
    // the associator, bookkeeping a, b, c, e, f, g, i, j.
    static void setupForwardingData(UceDistributor* distributor, cUceSetup* setup, const char* target,
                                    const char* forwarding);
    // The called subscriber as redirecting party with `reason`; target as
    // called party, the called number as charge number.
    static void rewriteSetup(cUceSetup* setup, const char* target, const char* called, int32_t reason);
    // The called subscriber as the SETUP's redirecting party (and as its
    // original called party when it has none yet).
    static void markRedirectingParty(cUceSetup& setup, const char* called);
};
