// The uaCSTA requests that wait for an answer, one per phone, whichever way
// they go, and everything that ends a wait: a message from uagate, the call
// event that proves a request the phone accepted, the request's timer.
// Main thread only.
#pragma once

#include "CtigateUagateMsg.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>

class cCstaStageSet;
class cCtigateEvent;

class cUagateMessageHandler
{
public:
    // Takes the request as the phone's pending one (moved out of the
    // argument); false, the argument untouched, when the phone already has
    // one.
    static bool AddUagateRequestToQueue(std::unique_ptr<cCtigateUagateRequest>& request);
    // The pending request of the DN; with an invoke id only when it is the
    // request's too, or else the request with that invoke id whose
    // requesting DN the DN is (a phone's request answered for the device it
    // runs for).
    static cCtigateUagateRequest* getPendingRequest(const char* dn, const char* invokeId);
    static bool IsRequestPending(const char* dn);
    // Deletes the pending request of the DN (its timer is the caller's).
    static void removePendingRequest(const char* dn);
    // The pending request is taken out of the table and handed over.
    static std::unique_ptr<cCtigateUagateRequest> takePendingRequest(const char* dn);
    static bool getTimerId(const char* dn, const char* invokeId, VytTmTimerId& out);
    // Cancels the timer of the DN's pending request and deletes it.
    static void endPendingRequest(const char* dn);

    // A decoded record from uagate (alias of the instance that sent it).
    static int HandleUagateMessage(const cUaCstaMsg& record, const char* alias);
    // Expiry of the DN's request timer: 1 when a request was pending.
    static int UagateRequestTimeoutCallback(const char* dn);
    // The DN's pending request could not be sent (uagate's queue full): its
    // timer is cancelled and it ends at once as an unanswered one (a
    // fall-back to the engine where it has one), the application answered
    // "internalResourceBusy" instead of "otherResourceOutOfService". 1 when
    // a request was pending.
    static int UagateRequestRefused(const char* dn);
    // A call event of the DN answers a request the phone accepted: 1 when
    // it did.
    static int HandleEventForUaCstaRequest(const char* dn, int eventId, const char* callId, cCtigateEvent* event);
    static int HandleEventForUaCstaRequest(cCtigateEvent* event);

    // The stages a phone's request runs through (the process's set).
    static void setStageSet(cCstaStageSet* stages) { s_stages = stages; }
    static cCstaStageSet* stageSet() { return s_stages; }

    // The phone whose request is being run (empty otherwise): answers that
    // name no device go to it.
    static const std::string& processingDn() { return s_processingDn; }
    static void setProcessingDn(const std::string& dn) { s_processingDn = dn; }

    static std::size_t pendingCount() { return uagateRequestMap.size(); }
    // Empties the table, cancelling every timer.
    static void clear();

private:
    // Ends the DN's pending request that the phone never answered (its
    // timer no longer runs), answered errorValue.
    static int endUnanswered(const char* dn, const char* errorValue);

    static std::map<std::string, std::unique_ptr<cCtigateUagateRequest>> uagateRequestMap;
    static cCstaStageSet* s_stages;
    static std::string s_processingDn;
};

// Timer of a pending uaCSTA request (keyed by the full DN).
bool CstaCreateUagateRequestTimer(const char* dn, int32_t ms, VytTmTimerId& out);
