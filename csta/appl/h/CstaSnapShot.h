// SnapshotDevice: the calls of a device, one entry per call context, with
// the call id, the device's connection state and the services it may ask
// for. More than 32 calls are sent in SnapshotDeviceData segments of at most
// 32 entries, tied to the response by a cross-reference id.
#pragma once

#include <string>

struct tsMessageWrapper;

class cCstaSnapshotDevice
{
public:
    explicit cCstaSnapshotDevice(const tsMessageWrapper& wrapper);
    // Answers the request (or refuses it: no device, no CSTA service).
    void processIncomingMsg();

    static constexpr int ENTRIES_PER_SEGMENT = 32;

    // Whether the device can take part in calls: false when its subscriber
    // data say it is administratively blocked, or when it is connected by
    // registration (connection type 3) and not registered. A device without
    // subscriber or status data counts as in service. A null DN is looked
    // up as the empty DN; a DN is looked up by its first 41 characters.
    static bool deviceInService(const char* dn);

private:
    void constructSnapshotResponse();

    std::string m_device;
    std::string m_invokeId;
    int m_connHandle;
};
