// cSipHotDeskingApp: the hot-desking application of one subscribing
// directory number (the From user of its "keyset-toggle" SUBSCRIBE to the
// Request-URI user "HDlogonToggle"). It holds at most one subscription,
// answers the SUBSCRIBE, asks the feature-status service for the DN's
// hot-desking data (service 156) and, on its answer and on every hot-desking
// report of the call engine, sends the phone a keyset-toggle NOTIFY with the
// hot-desking state ("invoked" or "idle") and a home DN. Nothing of it is
// copied to the partner node.
//
// Its records lie in one array of the shared-memory store (not a pool); the
// store hands them out from its free list, linked through the record's list
// links by record index, and finds them by key. Dialogs refer to an
// application by its address in this process. The store runs the restore
// step (constructor taking sDynShmRestore) over the records when it takes
// an existing array over, so that every record has this process's vtable.
#pragma once

#include "sipBaseAppl.h"
#include "sipShmKeyedRecord.h"

#include <cstdint>
#include <string>

class cSip;
class cSipDialogBase;
class cSipEvent;
class cSubscription;
struct VytComMsg_t;
struct sip_msg_struct_t;

// Feature-status service id of hot desking.
constexpr int32_t SIP_FSN_HOT_DESKING_SID = 156;
// The call engine's hot-desking status that means "invoked".
constexpr int32_t SIP_HOT_DESKING_INVOKED = 111;

class cSipHotDeskingApp : public cSipShmKeyedRecord<cSipHotDeskingApp, 32>, public cSipBaseAppl
{
public:
    static constexpr int TOGGLE_EVENT_MAX = 32;
    // The smallest duration a refresh is granted (seconds).
    static constexpr int MIN_EXPIRES = 300;
    // The duration of a SUBSCRIBE without Expires header.
    static constexpr int DEFAULT_EXPIRES = 3600;

    // A free record: no key, no subscription, no toggle event.
    cSipHotDeskingApp() noexcept;
    // In-place restore: every field and both list links are kept.
    explicit cSipHotDeskingApp(sDynShmRestore r) noexcept;
    ~cSipHotDeskingApp() override = default;

    // Start values of a record handed out for a new DN.
    void init(const char* key);

    // 0 handled, -1 refused (see the .cpp for the event ids).
    int process_event(cSipEvent& event) override;
    const char* getKey() override { return cSipShmKeyedRecord::getKey(); }
    const char* getKey() const { return cSipShmKeyedRecord::getKey(); }
    void setKey(const char* key) override { cSipShmKeyedRecord::setKey(key); }

    // A SUBSCRIBE in the dialog: 0, or -1 for a dialog neither trying nor
    // confirmed.
    int handleSubscribe(sip_msg_struct_t* rec, cSipDialogBase* dialog);
    // 0 when the request may be served, 1 when it was refused (answered,
    // and the application ended).
    int verifySubscriptionRequest(sip_msg_struct_t* rec, cSipDialogBase* dialog);
    void validateSubscription(cSip* sip, cSipDialogBase* dialog);
    void renewOrCancel(cSip* sip, cSipDialogBase* dialog);
    // The keyset-toggle NOTIFY of the subscription (nothing without one).
    void sendNotify(const char* subState, const char* ktState, const char* homeDn);
    // The feature-status answer of service 156.
    void processFsnSDALResponse(const VytComMsg_t* msg);
    // Ends the subscription (its dialog terminated, its record freed) and
    // the application, which goes back to its free list: not to be used
    // after the call.
    void removeSubscription(cSubscription* subscription);

    // The NOTIFY's header lines and body.
    static std::string buildNotifyHeaders(const std::string& event, const char* subState, int expires,
                                          const std::string& accept, const std::string& body);
    std::string buildKeysetHotDeskingBody(const std::string& toggleId, const char* ktState, const char* homeDn,
                                          const char* ktEvent, const char* ktStatus) const;

    // The subscription, or null.
    cSubscription* getSubscription() const;
    const char* getToggleEvent() const { return m_toggleEvent; }

    // Pool index of the subscription (-1: none).
    int32_t m_subscription;
    // "monitor" while a SUBSCRIBE is served, "invoke-request" after a
    // call-engine report: the kt-event of the NOTIFY.
    char m_toggleEvent[TOGGLE_EVENT_MAX + 1];
    // CSeq number of the NOTIFY that said the subscription is terminated (0:
    // none sent yet): only the answer to it ends the application (the
    // answer to an earlier NOTIFY may come after the unsubscribe).
    int32_t m_terminatingNotifySeq;

private:
    void setToggleEvent(const char* event);
    void sendSubscribeAnswer(cSip* sip, cSipDialogBase* dialog, int duration);
};

// A new application for the DN from the store's free list, entered under the
// DN; null when none is free or the table refuses it.
cSipHotDeskingApp* getNewHotDeskingApp(const std::string& fromDn);
// The application of the DN in the hot-desking table, ready for this
// process's calls (its vtable put back in place), or null.
cSipHotDeskingApp* sipFindHotDeskingApp(const char* dn);

// The SUBSCRIBE resolver's step: the application of the From DN, found or
// made (type: how the dialog refers to it); null when none can be had.
cSipEventHandler* sipHotDeskingForSubscribe(const std::string& fromDn, eSipObjectType& type);

// The process thread's handling of a hot-desking report of the call engine
// (INFORMATION feature 4): the application of the hot-desking number gets
// event 200 with the queued message. 0 when one got it.
int sipHotDeskingUceInformation(sip_msg_struct_t* rec);
// The feature-status answer of service 156 for the DN: its application
// handles it. 0 when one did.
int sipHotDeskingFsnAnswer(const char* dn, sip_msg_struct_t* rec);
// The process thread that owns the subscription dialog of the DN's
// application (the thread that takes the phone's requests in it); -1 when
// the DN has no application with a dialog.
int sipHotDeskingDialogThread(const char* dn);
