// An event for the applications that monitor a device: each monitor of the
// reporting device gets a copy of the event element, with its monitor
// cross-reference id in front, as a switch-initiated message (invoke id
// "9999") on its application's connection. Two marks withhold the event
// from applications with or without shared-bridged appearances enabled
// ("wiB/CSTA/SharedBridgedAppearanceEnable").
#pragma once

#include "CtigateOutgoing.h"

#include <memory>
#include <string>

class cCtigateApplEvent : public cCtigateApplResponse
{
public:
    cCtigateApplEvent(const char* reportingDevice, const char* callContextId, int32_t resourcePriority);
    ~cCtigateApplEvent() override = default;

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
    // agent's call is reported after the sending.
    int send(cCtigateEvent* event, int64_t receiveTime) override;

    // Completes a call-control event element with the services permitted of
    // its connection (where the setting wants them; never a CallCleared
    // event), keeps them with the context and brings the device's other
    // connections up to date where asked; a connection without a readable
    // context is taken as in Null.
    void setServicesPermitted(const char* pilotDn, cCtigateEvent* event);

    // When set, the next services-permitted computation also sends the
    // device's other connections their CallInformation (main thread only).
    static bool m_updateOtherLegsServicesPermitted;
    static void clearUpdateOtherLegs(const char* reason);

    // What the constructor read from the context (empty without one).
    const std::string& ondDevice() const { return m_ondDevice; }
    const std::string& contactIP() const { return m_contactIP; }
    uint16_t port() const { return m_port; }
    const std::string& keyId() const { return m_keyId; }

private:
    // The sending to the monitors of the reporting device.
    int deliver(cCtigateEvent* event);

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
};
