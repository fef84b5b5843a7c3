// The pending bundle of CSTA events of one call and the bundling rule. The
// CSTA events of a call reach the CSTA signalling manager in bundles: one
// platform message (0x10014B9 to "ctigate_G1") of one or more event
// elements of the same kind. A basic call of two monitored parties sends its
// two DELIVERED, its two ESTABLISHED and its three CONNECTIONCLEARED events
// as one message each; a conference reports its participants together;
// everything else goes one event per message.
#pragma once

#include <cstdint>
#include <vector>

#include "CstaMarshalled.h"
// Bundling is on only while the platform's WiBOldSwVersion (the setting
// Quv/Main/OldSwVersion, default 16) is 16.
#include "OpCommon.h"

class cCstaEventList
{
public:
    cCstaEventList() = default;
    ~cCstaEventList();
    cCstaEventList(const cCstaEventList&) = delete;
    cCstaEventList& operator=(const cCstaEventList&) = delete;

    // A list of the kind holding the given element (owned from now on), or,
    // without one, count new empty elements.
    static cCstaEventList* CreateEventList(int count, int32_t event, cCstaEventElement* element);
    static void cleanup(cCstaEventList* list);
    static void DestroyEventList(cCstaEventList* list);

    // The element at index, or null outside 0 .. count-1.
    cCstaEventElement* GetBundledEvent(int index) const;
    int32_t getEvent() const { return m_event; }
    void setEvent(int32_t event) { m_event = event; }
    int getNumMessages() const { return static_cast<int>(m_events.size()); }
    // Grows with empty elements or frees elements from the end.
    void setNumMessages(int count);
    // Appends the bundle's kind field and every element; the byte length.
    uint32_t GetClassAndListSize(VArray& out) const;

private:
    std::vector<cCstaEventElement*> m_events;
    int32_t m_event = CSTA_EVENT_UNDEFINED;
};

// Events lost because their bundle could not be sent, since start.
extern uint64_t g_cstaLostEvents;
// How long a send waits for room in a full receiver queue (ms).
constexpr int CSTA_SEND_QUEUE_FULL_WAIT_MS = 1000;
constexpr unsigned int CSTA_SEND_EVENT_TIMER_MS = 3000;

// The number of events a bundle opened by this event is to hold (1: no
// bundling); may switch bundling off for the call.
int CstaCalculateMessagesToBundle(int32_t side, int32_t event);
// Sends the call's pending bundle and frees it; true when sent.
bool CstaSendBundledEvent(int32_t side);
int CstaCreateSendEventTimer(int32_t model);
int CstaStopSendEventTimer();
// State handler of event 199: flushes the bundle, switches bundling off; -1.
int CstaSendEventTimeout(void* event, void* distributor);
// True when none of the transfer, forwarding, deflection, hunt-group,
// pickup or handover flags of the side block being processed is set.
bool isBasicCall();
