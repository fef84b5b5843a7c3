// Call-backs of devices: the CSTA services GetCallBack and CancelCallBack
// and the CallBack events, through the call-completion service
// "ccscanactive".
//
// One object per request or report. A request that waits for the service's
// answer stays registered under its key (originator, or line key, followed
// by the target; for GetCallBack the DN followed by the connection handle)
// until the answer or its 26.4-second timer ends it; a second request of the
// same key meanwhile gets "featureAlreadySet". A cancel of all call-backs is
// answered at once and reports no event. Main thread only; the pending
// requests are not replicated.
#pragma once

#include "RssSubscriber.h"
#include "VytTm.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct tsMessageWrapper;
struct sCisDisplayInfo;

constexpr int32_t CSTATAG_GETCALLBACK = 1760;
constexpr int32_t CSTATAG_CANCELCALLBACK = 2113;
constexpr int32_t CSTA_CALLBACK_REQUEST_TIMEOUT_MS = 26400;

class cCstaCallback
{
public:
    enum CbState : int32_t
    {
        CB_STATE_NULL = 0,
        CB_STATE_INITIALIZED = 1,
        CB_STATE_ORIGINATOR_VALIDATED = 2,
        CB_STATE_TARGET_VALIDATED = 3,
        CB_STATE_REQUEST_STORED = 4,
        CB_STATE_AWAITING_RESPONSE = 5,
        CB_STATE_RECEIVED_RESPONSE = 6,
        CB_STATE_FINAL = 7,
    };
    static const char* CbStateStr(int32_t state);

    // A request (1760, 2113), an info response (23) or a list response
    // (0x1001B04) of the system-manager stage.
    static void processIncomingMsg(tsMessageWrapper& w);
    // The expiry of a request timer.
    static void processTimerExpiration(const VytTmTimerId& timer);

    // The 16-character key of a timer id (upper-case hexadecimal).
    static std::string getTimerKey(const VytTmTimerId& timer);
    // A new call-back context id ("%s%04u%04u": the logical name's last two
    // characters, the time of day modulo 100000, a counter 1..9999, 0, ...).
    static void createCallbackContextId(char (&out)[16]);

    // For the tests: the requests waiting, and their running timers.
    static std::size_t pendingCount() { return m_pendingCallbacks.size(); }
    static std::vector<VytTmTimerId> runningTimers();
    // Ends every waiting request without an answer (tests).
    static void clearPending();

    virtual ~cCstaCallback();
    cCstaCallback(const cCstaCallback&) = delete;
    cCstaCallback& operator=(const cCstaCallback&) = delete;

    // The presentation of a target from its display information: device
    // id, display number, display name and SIP URI (see the algorithm in
    // the source).
    struct sTargetPresentation
    {
        std::string deviceId;
        std::string displayNumber;
        std::string displayName;
        std::string sipUri;
    };
    static sTargetPresentation getTargetDisplayInfo(const sCisDisplayInfo& info, const std::string& target,
                                                    bool plusSign);
    // The text of a target device element: the identifier (none for
    // "notKnown" with a SIP URI), or the SIP URI without one.
    static std::string targetDeviceText(const sTargetPresentation& p, const std::string& target);

protected:
    cCstaCallback();
    void processMsg(tsMessageWrapper& w);
    virtual void process() = 0;
    virtual void handleTimerExpiration();

    void SetState(CbState state);
    bool validateOriginator();
    void insertPending();
    void insertTimer(const VytTmTimerId& timer);
    bool sendInfoRequest();
    bool startRequestTimer(VytTmTimerId& timer);
    void sendEvent();
    void sendError(int errorTag, const char* value);
    void removeCallbackObject();
    std::string getKey() const;
    // The originator and target of an info response body.
    static void decodeCcsEvent(const unsigned char* body, std::string& originator, std::string& target);
    const unsigned char* getCcsEvent() const;
    // Stops the request timer and forgets it.
    void cancelRequestTimer();
    // The originator's text in international form.
    std::string originatorFqn() const;

    int32_t m_connectionHandle = -1;
    char m_invokeID[5] = {};
    int32_t m_requestType = 2;
    std::string m_originatingDn;
    std::string m_originatingKeyId;
    RSS::SubscriberSvc m_subscriberSvc;
    std::string m_targetDevice_FQN;
    bool m_callbackSet = false;
    std::string m_timerKey;
    tsMessageWrapper* m_msgWrapper = nullptr;
    const unsigned char* m_ccsEvent = nullptr;
    char m_callbackContextId[16] = {};
    CbState m_state = CB_STATE_NULL;

    static std::map<std::string, cCstaCallback*> m_pendingCallbacks;
    static std::map<std::string, cCstaCallback*> m_timerMap;

    VytTmTimerId m_ownTimer{};

private:
    static cCstaCallback* getCallbackObject(tsMessageWrapper& w);
    static cCstaCallback* getCallbackObjectFromInfoResponse(tsMessageWrapper& w);
    static std::string m_processId;
    static unsigned uniqueCBId;
};

// The timer dispatcher's entry for a call-back request timer.
void AcArScanRequestTimeoutCallback(const VytTmTimerId* timer);
