// GetSwitchingFunctionDevices: the devices of one category, announced by a
// positive response with a cross-reference id and then delivered in
// SwitchingFunctionDevices segments of at most 325 devices, the last one
// marked. "groupHunt" lists hunt groups (the agents of a requested pilot,
// the groups of a requested member); "networkInterface" lists the trunk
// endpoints by their network-interface device numbers. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct tsMessageWrapper;
class cElementBase;

class cCstaGSFD
{
public:
    explicit cCstaGSFD(const tsMessageWrapper& wrapper);
    void processIncomingMsg();

    static constexpr int DEVICES_PER_SEGMENT = 325;
    // The ids of positive responses run from 0 to 999998 and repeat.
    static void setServiceCrossRefId(uint32_t next) { m_serviceCrossRefID = next; }

private:
    void processGetSwitchingFunctionDevicesRequest();
    // Positive: sends the response and leaves its id in xref (11 bytes at
    // least); otherwise the error "invalidParameterValue".
    void sendGetSwitchingFunctionDevicesResponse(bool positive, char* xref);
    // Adds one device (null: the list ends) and sends the segment when it is
    // full or the list ends.
    void AddDeviceAndSendDeviceSegment(std::unique_ptr<cElementBase>& segment, const char* xref, const char* device,
                                       bool networkInterface);
    void sendSegment(std::unique_ptr<cElementBase>& segment, const char* xref, bool last);
    std::string presentationForm(const std::string& dn) const;

    std::string m_invokeId;
    int32_t m_connHandle;
    std::string m_device;
    std::string m_category;
    int32_t m_segments = 0;
    int32_t m_devices = 0;

    static uint32_t m_serviceCrossRefID;
};
