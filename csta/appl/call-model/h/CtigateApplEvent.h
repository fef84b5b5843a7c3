// An event for the applications that monitor a device: each monitor of the
// reporting device gets a copy of the event element, with its monitor
// cross-reference id in front, as a switch-initiated message (invoke id
// "9999") on its application's connection. Two marks withhold the event
// from applications with or without shared-bridged appearances enabled
// ("wiB/CSTA/SharedBridgedAppearanceEnable").
#pragma once

#include "CstaMonitorRecord.h"
#include "CtigateCallElements.h"
#include "CtigateOutgoing.h"

class cCstaKeptTexts;

#include <functional>
#include <list>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class cCtigateApplEvent : public cCtigateApplResponse
{
public:
    cCtigateApplEvent(const char* reportingDevice, const char* callContextId, int32_t resourcePriority);
    // Traces the pending events it still holds (sent or not) as they go.
    ~cCtigateApplEvent() override;

    void blockApplEventForNonSBAApplication(bool block) { m_blockNonSba = block; }
    void blockApplEventForSBAApplication(bool block) { m_blockSba = block; }
    bool blockedForNonSBAApplication() const { return m_blockNonSba; }
    // An all-members-busy notice of a hunt group: only applications that
    // asked for these notices get it.
    void setAllMembersBusyEvent(bool on) { m_allMembersBusy = on; }
    // Only the CSTA-over-SIP monitors (connection handle -1) get the event.
    void setOverSipMonitorsOnly(bool on) { m_overSipOnly = on; }
    bool blockedForSBAApplication() const { return m_blockSba; }
    int32_t resourcePriority() const { return m_priority; }
    const std::string& callContextId() const { return m_callContextId; }
    // The event element (attached with setCstaEvResponsePtr; owned).
    const cElementBase* element() const { return m_cstaResponse.get(); }
    // Delivers the event to every monitor of the reporting device it is not
    // withheld from, each in the presentation its settings ask for; the
    // number of applications it was sent to. With the internal event given
    // (not a call-back event), an agent's new call is reported first and the
    // element gets the services permitted of its connection; the end of an
    // agent's call is reported after the sending, also when an Offered event
    // was answered here instead of delivered. The pending events go once:
    // a further send sends none of them again.
    int send(cCtigateEvent* event, int64_t receiveTime) override;
    // The monitors the next send delivers to, already read by the caller
    // as send reads them (the reporting device's own and the bulk monitors
    // that may watch it), instead of reading them again; they also decide
    // who answers an Offered event.
    void setMonitors(std::list<CstaMonitorRecord> monitors) { m_knownMonitors = std::move(monitors); }
    // The element does not change from send to send (its owner lends it and
    // takes it back): its texts for application links are kept there, and
    // a monitor whose application gets it unfiltered gets the kept text.
    void keepTextsIn(cCstaKeptTexts* kept) { m_keptTexts = kept; }
    // The element back from the event (after send).
    std::unique_ptr<cElementBase> takeElement() { return std::move(m_cstaResponse); }

    // Completes a call-control event element with the services permitted of
    // its connection (where the setting wants them; never a CallCleared
    // event), keeps them with the context and brings the device's other
    // connections up to date where asked; a connection without a readable
    // context is taken as in Null. While send knows that no application gets
    // the element, the services are kept and brought up to date the same but
    // not written into it.
    void setServicesPermitted(const char* pilotDn, cCtigateEvent* event);
    // The pending events' services permitted from the stored values: an
    // entry's own context's, or the main event's context's (kept with the
    // entry's context when the entry asks so).
    void setServicesPermittedForCstaPendingEvents();

    // When set, the next services-permitted computation also sends the
    // device's other connections their CallInformation (main thread only).
    static bool m_updateOtherLegsServicesPermitted;
    static void clearUpdateOtherLegs(const char* reason);
    static void SetUpdateOtherLegsServicesPermitted(bool on, const char* reason);

    // Only the application with this connection handle gets the event
    // (the one that asked for the service the event reports on).
    void setSendOnlyToRequester(int32_t connHandle)
    {
        m_sendOnlyToRequester = true;
        m_requesterConnHandle = connHandle;
    }
    bool sendOnlyToRequester() const { return m_sendOnlyToRequester; }
    int32_t requesterConnHandle() const { return m_requesterConnHandle; }

    // Events about other connections (other appearances of a keyset line,
    // other legs of the device) that go out with this event, in the order
    // added, while "wiB/CSTA/SharedBridgedAppearanceEnable" is on: to each
    // application that gets the event, right after it and under the same
    // monitor cross-reference id, and to no other application.
    // An entry without an element or a context id is dropped. The entries
    // stay with the event until it is destroyed.
    void addPendingEvent(sCstaPendingEvent entry);
    void setPendingEvents(std::vector<sCstaPendingEvent> entries);
    const std::vector<sCstaPendingEvent>& pendingEvents() const { return m_pendingEvents; }

    // A DeviceCapsChanged event only for the monitors without an
    // application connection (the phones' own monitors).
    void setCapsChangedOnlyToUnconnected(bool on) { m_capsChangedOnlyToUnconnected = on; }
    // The connection state the services permitted were computed with when
    // it differed from the stored one (during send); -1 otherwise.
    int32_t alteredConnectionState() const { return m_alteredConnectionState; }
    // Element completion from the context (call-control events only): the
    // media classes, the call characteristics, and correlator data as
    // hexadecimal text.
    void setMediaClassType();
    void setCallCharacteristics();
    void set911CorrelatorData(const char* text);
    // What the constructor read from the context (empty without one).
    const std::string& ondDevice() const { return m_ondDevice; }
    const std::string& contactIP() const { return m_contactIP; }
    uint16_t port() const { return m_port; }
    const std::string& keyId() const { return m_keyId; }

private:
    // The sending to the monitor records of the reporting device.
    // A pending event on its way: whether its context has left the store.
    struct sPendingSends
    {
        const sCstaPendingEvent* entry;
        bool contextDeleted;
    };
    int deliver(cCtigateEvent* event, const std::list<CstaMonitorRecord>& monitors,
                std::vector<sPendingSends>* pending);
    // The pending events for one monitor record whose application got the
    // event.
    int sendPendingTo(const CstaMonitorRecord& m, bool sba, cCtigateEvent* event, std::span<sPendingSends> pending);
    void notMonitored();
    // Whether the application of a connection handle is not to get the
    // event: the event's own marks for applications with or without
    // shared-bridged appearances, emergency data, and the handler's marks.
    bool blockedForApplication(const cCtigateEvent* event, int32_t connHandle, bool sba) const;
    // The services permitted of the event's connection, with the
    // connection's intermediate state where the event asks for it.
    void servicesPermittedOfEvent(cCtigateEvent& event);
    void correlatorData(const cCtigateEvent& event);
    // After a consultation's ServiceInitiated event: the held call's
    // CallInformation to an application with consultation support.
    void consultationFollowUp(cCtigateEvent* event, int32_t connHandle, const char* xref) const;
    // An Offered event that ctigate answered itself (not to be sent), with
    // the monitors send read and their count.
    bool offeredAnsweredHere(cCtigateEvent* event, const std::list<CstaMonitorRecord>& monitors, int32_t count);

    std::string m_device;
    std::string m_callContextId;
    int32_t m_mediaType = 0;
    int32_t m_callCharacteristics = 0;
    std::string m_ondDevice;
    std::string m_contactIP;
    uint16_t m_port = 0;
    std::string m_epid;
    std::string m_keyId;
    int32_t m_flags = 0;
    int32_t m_priority;
    bool m_blockNonSba = false;
    bool m_blockSba = false;
    bool m_allMembersBusy = false;
    bool m_overSipOnly = false;
    bool m_sendOnlyToRequester = false;
    bool m_capsChangedOnlyToUnconnected = false;
    int32_t m_alteredConnectionState = -1;
    bool m_elementUnsent = false;  // send: no monitor of the device, the element goes nowhere
    int32_t m_requesterConnHandle = 0;
    std::vector<sCstaPendingEvent> m_pendingEvents;      // not sent yet
    std::vector<sCstaPendingEvent> m_sentPendingEvents;  // taken by a send, kept until destruction
    std::optional<std::list<CstaMonitorRecord>> m_knownMonitors;  // setMonitors, taken by the next send
    cCstaKeptTexts* m_keptTexts = nullptr;                        // keepTextsIn
};

// Marks of a pending event (sCstaPendingEvent::marks, by index).
enum eCtigatePendingMark : int
{
    CTIGATE_PENDING_SBA_ONLY = 0,            // only applications with shared-bridged appearances enabled
    CTIGATE_PENDING_SP_FROM_REPORTING = 1,   // services permitted as the reporting device's connection has them
    CTIGATE_PENDING_SP_FROM_OWN_CONTEXT = 2, // services permitted of the entry's own context
    CTIGATE_PENDING_SAVE_SP = 3,             // the element's services permitted are kept with the context
    CTIGATE_PENDING_DELETE_CONTEXT = 4,      // the entry's context leaves the store once sent
};

// A pending event for a context with the marks given (a list of mark
// indexes).
sCstaPendingEvent CtigatePendingEvent(const char* cstaCtxId, std::unique_ptr<cElementBase> element,
                                      std::initializer_list<int> marks);

// Sends an event at once, outside the handler's own outgoing message (the
// event being processed may be null). A test may watch these sends: the sink
// sees each event just before it goes out.
int CtigateSendEventNow(cCtigateApplEvent& out, cCtigateEvent* event);
using CtigateEventNowSink = std::function<void(const cCtigateApplEvent&)>;
void SetCtigateEventNowSink(CtigateEventNowSink sink);

// Whether none of these monitors' applications gets the extended
// services-permitted list: each is connected through the transport process,
// whose sends strip it unless the setting gives it to applications.
bool CtigateNoneTakesTheExtendedList(const std::list<CstaMonitorRecord>& monitors);
