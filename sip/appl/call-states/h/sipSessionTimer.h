// cSipSessionTimer: the session timer of a call (RFC 4028). One record per
// call in a shared-memory pool of its own (plain data, no virtual
// functions), kept in the call application's list: the negotiated interval
// and refresher, the peer's support, and the one timer that runs for the
// session (refresh, expiry, or the wait for the answer to an own refresh).
//
// Negotiation: what a received INVITE, UPDATE, 2xx or 422 sets, which
// session-timer header lines the call's requests and answers carry, and
// when a request is refused with 420 or 422. Timers: the process-wide timer
// list gSessionTimers queues message 5100 to the call's process thread,
// which refreshes the session with UPDATE or re-INVITE or releases the call.
//
// Everything runs on the process thread that owns the call except the
// timer callback, which only queues the message. m_pid names the process
// that acts on the record (a process that takes calls over sets it).
#pragma once

#include "sipDynShmLinkedList.h"
#include "sipDynShmPtr.h"

#include <atomic>
#include <cstdint>
#include <string>

class cSip;
class cSdpNegotiator;
class cSipContext;
class cSipDialogBase;
class cQuvTimer;
struct sip_msg_struct_t;

// Who refreshes the session (the Session-Expires "refresher" parameter).
enum eSessionTimerRefresher : int32_t
{
    eSESSION_REFRESHER_NONE = 0,
    eSESSION_REFRESHER_UAS = 1,
    eSESSION_REFRESHER_UAC = 2,
};

// Role of this side in the latest negotiation.
enum eSessionTimerUaType : int32_t
{
    eSESSION_UA_NONE = 0,
    eSESSION_UA_UAS = 1,  // the peer sent the request
    eSESSION_UA_UAC = 2,  // this side sent it
};

// Process-queue message id of a session-timer expiry.
constexpr uint32_t SIP_SESSION_TIMEOUT_MSG = 5100;

// The record a running timer carries to the process thread.
struct t_SessionTimerData
{
    uint32_t m_type;         // eSessionTimerType
    uint32_t m_index;        // the session timer's pool index
    uint64_t m_threadIndex;  // process-thread queue that owns the call
};
static_assert(sizeof(t_SessionTimerData) == 16);

// The process-wide timer list of the session timers (one-second slots);
// null until the process starts it. Tests may install their own.
extern cQuvTimer* gSessionTimers;

class cSipSessionTimer : public cDynShmListObject<cSipSessionTimer>
{
public:
    // Tags of the items of the partner copy.
    enum eTag : int16_t
    {
        eTagsessionMinExpires = 10,
        eTagEPsessionTimerSupported = 20,
        eTagEPsessionExpiresRequested = 30,
        eTagSessionRefresher = 40,
        eTagSessionRefreshSent = 50,
        eTagInviteReceived = 60,
        eTagSessionTimerType = 70,
        eTagSessionTimerStartTime = 80,
        eTagUpdateMethodSesRefresh = 90,
        eTagSwitchBackToInvite = 100,
    };

    // ---- creation and configuration ----

    // A record from the pool, initialised for the context and dialog (no
    // dialog: none); null without context or when the pool is exhausted.
    static cSipSessionTimer* getNewSessionTimer(cSipContext* ctx, cSipDialogBase* dialog);
    // A new record when session timers run for the call, else null. ok
    // becomes false when the request was refused (420) and the call cleaned
    // up.
    static cSipSessionTimer* verifySessionTimerEnabled(cSipContext* ctx, cSipDialogBase* dialog, cSip* msg, bool& ok);
    // The configured interval of the call in seconds: the emergency value
    // for an emergency call or a call the engine asked to time as one, the
    // reduced value for a call marked for it,
    // else the default (also without context).
    static int getDefaultSessionTimerMin(const cSipContext* ctx);
    // False when the node's operation mode is not normal (first mode above
    // 3); true when it is or cannot be read.
    static bool startSessionTimerOnNormalOpMode();
    // Session-Expires (";refresher=uac") and Min-SE lines of a first
    // INVITE, both with the configured interval, when the call's application
    // has session timers on.
    static void sipConstructSessionTimerInviteHeaders(std::string& headers, cSipContext* ctx);
    // Append "Session-Expires: <interval>[;refresher=uas|uac]" resp.
    // "Min-SE: <value>" (CR LF ended) unless the text already names the
    // header.
    static void constructSessionExpiresHeader(std::string& text, int interval, int refresher);
    static void constructMinSE(std::string& text, int value);

    // Sets the handles from context and dialog, the own process id, every
    // other field 0.
    void init(cSipContext* ctx, cSipDialogBase* dialog);
    cSipContext* getContext() const;
    cSipDialogBase* getDialog() const;
    void setDialog(cSipDialogBase* dialog);

    // ---- negotiation ----
    // The process* operations return true when the caller goes on with its
    // normal processing, false when the message was answered or the call
    // released here.

    // A received INVITE (first or re-INVITE); this side is UAS.
    bool processSessionTimerInviteData(cSip* msg, cSdpNegotiator* sdp);
    // A received UPDATE; this side is UAS.
    bool processSessionTimerData(cSip* msg);
    // A final response to an own INVITE or UPDATE; this side is UAC.
    bool processReceivedResponse(cSip* msg, cSdpNegotiator* sdp);
    // The session-timer part of a 2xx to an own INVITE or UPDATE.
    bool processSessionTimer200OKData(cSip* msg, cSdpNegotiator* sdp);
    // Sends the request again with the 422's Min-SE, or releases the call
    // when that is below the configured interval. 0.
    int processReceived422Response(cSip* msg, cSipContext* ctx, cSipDialogBase* dialog);
    // An ACK: false when it acknowledges the 200 OK to a refresh re-INVITE
    // of the peer (the caller drops it), else true.
    bool processSessionRefreshACK();
    // True when the received SDP equals the call's stored SDP.
    bool compareSDP(cSdpNegotiator* sdp, bool isRequest);

    // Header lines of a mid-call INVITE or UPDATE (stops the running timer).
    void sipConstructSessionTimerRefreshHeaders(std::string& headers);
    // Header lines of an answer of the given status.
    void sipConstructSessionTimerResponseHeaders(int status, std::string& headers);
    void sipConstructSessionTimer200OKHeaders(std::string& headers);
    void addSessionTimerHeadersTo422Response(std::string& headers);

    // Stops the timer and returns the record to its pool: 0, or 1 when the
    // pool refused it. The caller unlinks it from the application's list.
    int sipPerformSessionTimerCleanup();

    // ---- refresh and expiry ----

    // Starts the refresh or the expiry timer after a negotiation; duration
    // (seconds) replaces the interval as base when 1 or more.
    void sipConstructAndStartSessionTimer(int duration = 0);
    // Starts a timer of the stored kind again (after a switch-over: the
    // remaining time of the stored period).
    void sipConstructAndReStartSessionTimer();
    // That, then clears SessionRefreshSent.
    void sipRestartSessionTimer();
    // The wait for the answer to an own refresh (the whole interval).
    void startSessionExpireTimer();
    // Stops the running timer and clears the start time.
    void stopSessionExpireTimer();
    // Removes the timer from the list; m_timerId becomes 0 in any case.
    void sipRemoveSessionTimerData(uint32_t timerId);
    // The common timer start (takes the record).
    void sipStartTimerByAddingTimeOutStructure(t_SessionTimerData* rec, int duration);
    // Duration of a timer kind from the interval I: refresh I/2, expiry
    // I - min(I/3, 10), wait on response I; 0 for another kind.
    static int sipSessionTimerCalculation(int interval, int kind);
    // Timer-thread callback: queues message 5100 to the record's thread.
    static void sipSessionTimerTimeoutCallback(unsigned msgId, unsigned timerId, void* data);
    // Process-thread handling of message 5100.
    static void sipHandleSessionTimeoutMsg(sip_msg_struct_t* msg);
    // The process-wide delay counter: starts at 10, adds the increment,
    // subtracts 11 at 21 or more.
    static int generateDelay(int increment);

    void processRefreshTimerTimeout();
    void processRefreshTimerTimeoutWithUpdateRequest();
    void processRefreshTimerTimeoutWithInviteRequest();
    // An answer to an own refresh (SessionRefreshSent set).
    bool processSessionRefreshResponse(cSip* msg, cSdpNegotiator* sdp);
    // A 200 OK to an own INVITE.
    bool processSessionTimerInvite200OKData(cSip* msg, cSdpNegotiator* sdp);
    // Starts a media renegotiation (re-INVITE without SDP, or queued).
    void sipMediaNegotiate();
    // Releases the call: the session expired or its refresh failed.
    void processSessionTimerCallRelease();
    // Transaction time-out resp. transport error of the call: false when it
    // concerned an own refresh and was handled here, else true.
    bool processSessionRefreshTXTimeout();
    bool processSessionRefreshTransportError();

    // ---- partner copy ----

    // Bytes the partner copy needs besides the application's own items.
    static int addEncodeBufferLength() { return 78; }

    // Appends the items at cursor: 0, or 1 when an item does not fit in
    // remaining (the items before it stay written). cursor, written and
    // remaining advance with every item.
    int encodeSipSessionTimer(char*& cursor, int& written, int& remaining) const;
    // Reads items from cursor until read reaches end; unknown tags are
    // skipped, an item whose length is not its field's width is skipped
    // too, an item running past end stops the reading. A start time of 0
    // becomes the current second. Always 0.
    int decodeSipSessionTimer(const char*& cursor, int end, int& read);

    // ---- data (shared memory; plain values only) ----

    int32_t m_sessionRefresher = 0;  // eSessionTimerRefresher
    int32_t m_sessionTimerType = 0;  // eSessionTimerType of the last started timer
    bool EPsessionTimerSupported = false;
    bool EPsessionExpiresRequested = false;
    bool SessionRefreshSent = false;
    bool InviteReceived = false;
    int32_t m_sessionMinExpires = 0;  // the session interval, seconds
    uint32_t m_timerId = 0;
    cDynShmPtr m_dialog;
    int32_t m_contextIndex = -1;
    int32_t m_contextPool = 0;  // 0 or 1: which context pool holds the call
    int64_t m_sessionTimerStartTime = 0;
    int32_t m_pid = 0;
    int32_t m_422Count = 0;
    int32_t m_refreshRetryCount = 0;
    int32_t m_uaType = 0;  // eSessionTimerUaType
    uint8_t m_updateMethodSesRefresh = 0;
    uint8_t m_switchBackToInvite = 0;
};
