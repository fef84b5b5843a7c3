// cSubscription: one SIP subscription (the SUBSCRIBE/NOTIFY usage of a
// dialog) held by uagate, in either role: as notifier (a phone or another
// element subscribed to this node) or as subscriber (this node sent the
// SUBSCRIBE). Every subscription-based application keeps its subscriptions
// as records of this type, in its own cDynShmLinkedList<cSubscription>.
//
// Records live in the subscriptions pool of the shared-memory store, so
// they survive a switch-over and are copied to the partner node as tagged
// items. They are addressed by pool index inside shared memory, never by
// pointer: the dialog is a pool handle and the list links are pool handles.
//
// The event-handler base is the primary base (its vtable is the record's);
// the list links follow it. A process that takes the pool over restores the
// vtable in place (the constructor taking sDynShmRestore keeps every field).
//
// Records and lists are used only by the process thread that owns the
// application; they carry no lock. Pool allocation and release and the
// synchronisation queue may be called from any thread.
#pragma once

#include "sipDynShm.h"
#include "sipDynShmLinkedList.h"
#include "sipEncodeDecode.h"
#include "sipEventHandler.h"

#include <cstdint>
#include <string>

class cSipDialogBase;
class cSipEvent;
struct sip_msg_struct_t;

class cSubscription : public cDynShmListObject<cSubscription>, public cSipEventHandler
{
public:
    // Field limits in characters (each field holds one more byte for the
    // terminating NUL); a text stored into a field is cut at its limit.
    static constexpr int DN_LEN = 24;
    static constexpr int EVENT_LEN = 20;
    static constexpr int EP_ADDR_LEN = 128;
    static constexpr int QUEUE_URI_LEN = 256;

    enum eSubState : int32_t
    {
        eTrying = 0,
        eActive = 1,
        ePending = 2,
        eTerminating = 3,
        eTerminated = 4,
    };

    // Items of a subscription in a partner-node message (16-bit tag, 16-bit
    // length, value; a text's length counts its NUL).
    enum eSubTag : int16_t
    {
        eTagKeyDataSubscriptions = 10101,  // m_epAddr, always the first item
        eTagKeyDataDialogs = 10102,        // begins the subscription's dialog
        eTagSubState = 10401,
        eTagSubIsClient = 10402,
        eTagSubDn = 10403,
        eTagSubInvoked = 10404,
        eTagSubEventStr = 10405,
        eTagSubDuration = 10407,           // receiver: expiry = value + its own clock
        eTagSubEpAddr = 10408,             // understood when received, never written
        eTagSubEpPort = 10409,
        eTagSubNotifyIdx = 10410,          // receiver keeps the larger counter
        eTagSubDialogIdx = 10411,
        eTagSubToggleType = 10412,
    };

    // Buffer margins of the full and the NOTIFY-counter message behind the
    // owner's prefix.
    static constexpr int BULK_SYNC_ROOM = 588;
    static constexpr int NOTIFY_SYNC_ROOM = 548;

    // A fresh record: trying, not client, empty texts, not invoked, expiry,
    // duration, port, NOTIFY counter and toggle code 0, dialog key -1, no
    // dialog, unlinked, parent cleared.
    cSubscription() noexcept;
    // In-place restore of a pooled record by a process that takes the pool
    // over: sets the vtable pointer and keeps every field.
    explicit cSubscription(sDynShmRestore restore) noexcept;
    // Every field to its fresh value.
    void init() noexcept;

    // ---- handler ---------------------------------------------------------
    // A timer event (30) becomes SubscriptionExpired (60) on the parent,
    // with the record as its data; every other event is ignored. 0.
    int process_event(cSipEvent& event) override;

    // ---- state and dialog ------------------------------------------------
    void setSubscriptionState(eSubState state);
    // "trying" .. "terminated", "INVALID" for any other value.
    static const char* stateName(int32_t state);
    // Trace name of a toggle feature code ("NotAToggleSub" for others).
    static const char* toggleTypeName(int32_t type);
    // The dialog that carries the subscription, or null (none, or no longer
    // in use).
    cSipDialogBase* getDialog() const;
    // Binds the dialog (null: none).
    void setDialog(cSipDialogBase* dialog);
    // The pool index of the bound dialog (-1 for none).
    int32_t getDialogIndex() const { return m_dialog.m_index; }

    // ---- texts (cut at the field's limit, always terminated) ---------------
    void setDn(const char* dn) { copyText(m_dn, DN_LEN + 1, dn); }
    void setEventStr(const char* event) { copyText(m_eventStr, EVENT_LEN + 1, event); }
    void setEpAddr(const char* addr) { copyText(m_epAddr, EP_ADDR_LEN + 1, addr); }
    void setQueueUri(const char* uri) { copyText(m_queueUri, QUEUE_URI_LEN + 1, uri); }
    // Grants the subscription for duration seconds from now (the process
    // clock).
    void setExpiry(uint32_t now, int32_t duration)
    {
        m_duration = duration;
        m_expiryTime = now + static_cast<uint32_t>(duration);
    }
    // Copies text into a field of size bytes, cut and always terminated.
    static void copyText(char* to, int size, const char* text);

    // ---- partner node ------------------------------------------------------
    // The full item list (encode) or the NOTIFY-counter list
    // (encodeForNotifies) at the cursor. length: the room on entry, the bytes
    // written on return. 0, or 1 when an item did not fit (traced).
    int encode(char*& cursor, int& length);
    int encodeForNotifies(char*& cursor, int& length);
    // Builds and queues the full (bulkSync) or NOTIFY-counter (notifySync)
    // message behind the owner's prefix and, where due, the dialog message.
    // 0 queued, 1 on failure (nothing queued).
    int bulkSync(char*& prefix, int& prefixLength);
    int notifySync(char*& prefix, int& prefixLength, eSyncOp op);
    // The call-forward notification indicator of the keyset profile of the
    // device of this subscription: 0 on a failed look-up, 1 on an exception.
    int chkCfwdNotifyOption();

    // ---- statics -----------------------------------------------------------
    // The duration to grant for a requested one, randomized downwards when
    // "Quv/Sip/RandomizeSubscribeExpiration" is on (never below minimum).
    static int getRandomizedExpireTime(int requested, int minimum);
    // Checks an incoming SUBSCRIBE (Event, Accept, Expires, subscription and
    // dialog): false when it passes; true when it was refused (the response
    // has been sent through the dialog). sub: the subscription found for
    // the request or null; expectedEvent: the served package;
    // acceptSubtype: the body subtype sent (empty: no Accept check);
    // minExpires: the smallest duration granted (0 or less: no check).
    static bool verifySubscription(sip_msg_struct_t* msg, cSipDialogBase* dialog, cSubscription* sub,
                                   const std::string& expectedEvent, const std::string& acceptSubtype,
                                   int minExpires);
    // A new record of the pool with the endpoint address (cut to 128), the
    // port and (second form) the queue URI (cut to 256), at the front of the
    // list; null when the pool is exhausted or there is no list.
    static cSubscription* createNewSubscription(const char* epAddr, uint16_t epPort,
                                                cDynShmLinkedList<cSubscription>* list);
    static cSubscription* createNewSubscription(const char* epAddr, uint16_t epPort, const char* queueUri,
                                                cDynShmLinkedList<cSubscription>* list);
    // Look-ups: the first match walking from the list's first record, at
    // most the list's count of records, stopping at a missing link.
    static cSubscription* findSubWithKey(int key, cDynShmLinkedList<cSubscription>* list);
    // With a null dialog: the first record without a dialog.
    static cSubscription* findSubWithDialog(cSipDialogBase* dialog, cDynShmLinkedList<cSubscription>* list);
    static cSubscription* findSubByEpAddr(const char* epAddr, uint16_t epPort,
                                          cDynShmLinkedList<cSubscription>* list);
    static cSubscription* findTogSubByEpAddr(const char* epAddr, uint16_t epPort, const char* dn,
                                             cDynShmLinkedList<cSubscription>* list);
    // The queue URI matches when it is contained in m_queueUri.
    static cSubscription* findSubByEpAddrAndQueueUri(const char* epAddr, uint16_t epPort, std::string queueUri,
                                                     cDynShmLinkedList<cSubscription>* list);
    // Unlinks the record, terminates its dialog and frees it; a list that
    // refuses (null record, empty list, broken links) keeps it untouched.
    static void removeSubscription(cSubscription* sub, cDynShmLinkedList<cSubscription>* list);
    // Sends one subscription or, without one, the whole list (ops 6, 7:
    // full data, expired records removed instead; ops 8, 16: counters).
    static void sipSubscriptionSync(eSyncOp op, cSubscription* sub, char* prefix, int prefixLength,
                                    cDynShmLinkedList<cSubscription>* list);
    // Applies received items to the subscription (the first item, the
    // address, already used by the caller): 0.
    static int decode(const char*& cursor, int& remaining, cSubscription* sub);
    // The subscription a received message is about, found (by address and
    // port, or with byDn also by DN) or created for ops 6 and 7, decoded;
    // null when none. item holds the header of the first item (10101), the
    // cursor its value; total is the body length, consumed what the caller
    // read of it.
    static cSubscription* decodeSubscriptionOrDialog(int& total, int& consumed, const char*& cursor, eSyncOp op,
                                                     sipEncodeDecode::Header& item,
                                                     cDynShmLinkedList<cSubscription>* list, bool byDn);

    // ---- fields (in shared memory) ------------------------------------------
    cDynShmPtr m_dialog;         // the dialog's pool handle (index -1: none)
    eSubState m_subscr_state;
    bool m_isClient;             // this node sent the initial SUBSCRIBE
    char m_dn[DN_LEN + 1];
    char m_eventStr[EVENT_LEN + 1];
    bool m_invoked;              // feature toggle: invoked / idle
    uint32_t m_expiryTime;       // absolute, seconds of g_sip_time
    int32_t m_duration;          // granted duration in seconds
    char m_epAddr[EP_ADDR_LEN + 1];
    uint16_t m_epPort;
    int32_t m_notifyIdx;         // NOTIFY sequence counter
    int32_t m_dialogIdx;         // the owner's key of the dialog; -1 unset
    int32_t m_toggleType;        // feature code of a toggle subscription
    int32_t m_failedNotifyCnt;   // NOTIFYs in a row answered 500 for their CSeq
    char m_queueUri[QUEUE_URI_LEN + 1];
};

// A record of the pool, fresh; null (traced) when the pool is exhausted.
cSubscription* getNewSubscription();
// Returns the record to the pool (its dialog handle cleared first); does
// not unlink it. 0.
int freeSubscription(cSubscription* subscription);
// True for the requests that only exist within a session: INFO and BYE. A
// request of these that matches no call is answered 481.
bool isSessionSpecificRequest(int msgId);
