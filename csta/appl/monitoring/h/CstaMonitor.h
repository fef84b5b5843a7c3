// Monitors of devices: MonitorStart, MonitorStop and ChangeMonitorFilter of
// an application, and the filter test every event sender applies.
//
// A monitor belongs to the application connection that started it: only
// that connection stops it or changes its filter (cross-reference ids are
// not secrets). A filter element "true" blocks its event; events the system
// does not support are always blocked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct tsMessageWrapper;
class cCstaCallContext;
class cElementBase;

class CstaMonitor
{
public:
    // Reads the request of the wrapper; requestingDevice is the device an
    // internal caller starts the monitor for (null for an application).
    CstaMonitor(const tsMessageWrapper& wrapper, const char* requestingDevice);

    // With a result buffer (19 characters) nothing is sent: it gets the
    // cross-reference id, or "000000" when no monitor was set up.
    void MonitorStart(char* xrefOut);
    void MonitorStop();
    void ChangeMonitorFilter();

    // Fills the three masks from the filter element at the path.
    static void CreateBitmapsFromXML(const cElementBase& request, const char* filterPath, int32_t& mask1,
                                     int32_t& mask2, int32_t& mask3);
    // True when a monitor with these masks does not want the event element.
    static bool EventBlocked(int eventTag, int32_t mask1, int32_t mask2, int32_t mask3);
    // Deletes the monitors and route registrations left on a connection
    // that has gone (on the work thread, after any move of a session's
    // monitors queued before); a connection an application session still
    // holds keeps them. The application's address is taken at the call, so
    // the caller may delete the connection record right after it.
    static void clearMonitorRecords(int32_t connHandle, bool replicate = true);

    // Starts a monitor on device for requester (its second device) as if a
    // MonitorStart with invoke id "0000" had come without an application
    // connection: the CSTA-over-SIP monitor of a mobile client.
    static void StartMonitorOnBehalfOf(const char* device, const char* requester);

    // The filter elements of the set bits, under their categories, at path.
    static void WriteFilter(cElementBase& element, const char* path, int32_t mask1, int32_t mask2, int32_t mask3);

    // Device maintenance (registration changes of devices): see
    // CstaDeviceMaintenance.cpp. eventTag is BackInServiceEvent or
    // OutOfServiceEvent; regChange: the device's overall registration
    // changed; secondaryDn not empty: the DN is a keyset line and
    // secondaryDn its physical device.
    static void SendDeviceMaintenanceEvent(int eventTag, const char* dn, bool regChange, const char* secondaryDn);
    static bool send_BIS_OOS_event(int eventTag, const char* dn, bool regChange);
    static void send_devCapChanged_event_forYRVO(const char* dn, bool deskReleased);
    static void SendClearConnectionEventForOOS(const char* dn, const cCstaCallContext& ctx);
    static void CheckClearConnectionEventsForOOS(const char* dn);

private:
    // The request a negative answer belongs to (its trace names it).
    enum eMonitorRequest
    {
        MONITOR_START,
        MONITOR_STOP,
        MONITOR_CHANGE_FILTER,
    };
    void answerError(eMonitorRequest request, int categoryTag, const char* value, const char* xref);
    bool bulkMonitorAllowed() const;
    // Applications without shared bridged appearances never get the
    // bridged event.
    void maskBridgedUnlessSba();
    // A phantom line is monitored only with shared bridged appearances on
    // in the node and for the application.
    bool phantomLineAllowed() const;
    // The application-session rules of a MonitorStart: false (answered
    // through fail) when the request must be refused; controlling set when
    // the monitor makes its application control the hunt group.
    // Stores the new monitor (a bulk monitor replacing the connection's old
    // one) under a new id in xref; false once fail has answered.
    bool storeNew(bool bulk, bool controlling, char (&xref)[19], const std::function<void(int, const char*)>& fail);
    // A refusal after the controlling flag was set clears it again.
    void failControlled(const char* xref, bool controlling) const;
    // The response, or the id handed to an internal caller.
    void answerStarted(const char* xref, bool controlling, char* xrefOut);
    bool sessionAdmits(bool bulk, bool& controlling, const char*& category, const char*& error) const;
    // Whether the device may be monitored: a network-interface device by its
    // trunk endpoint's profile, any other by its CSTA service and the
    // phantom-line rule (the bulk device always).
    bool deviceAdmitted(bool bulk) const;
    bool networkInterfaceAdmitted() const;
    // A refused device is traced and written to the operator log.
    void reportRefusedDevice() const;
    // The monitors the device already has: a re-established controlling
    // monitor (reused) marks the device monitored again; false (answered
    // through fail) when the variant connection monitors the device already.
    bool checkExisting(bool reused, const char* xref, const std::function<void(int, const char*)>& fail) const;

    std::string m_invokeId;
    int32_t m_connHandle;
    std::string m_peer;
    std::string m_device;
    std::string m_xrefId;
    int32_t m_mask1 = 0;
    int32_t m_mask2 = 0;
    int32_t m_mask3 = 0;
    bool m_echoFilter = false;
    std::string m_requester;
    // The application session id the request names in its private data.
    std::string m_sessionId;
    // On a connection of the enterprise-gateway variant: the device as the
    // request gave it (at most 18 characters), also its monitor's
    // cross-reference id.
    std::string m_variantDevice;
    // The device was given as the number of a network-interface device.
    bool m_networkInterface = false;
    const cElementBase* m_request;
};
