// GetLogicalDeviceInformation: what kind of device an identifier names and
// what an application may do with it, in one response assembled from the
// device's provisioning and translation data (category, controllability,
// appearances, conference capability, media of its contacts, supported
// services and events, vendor data), or the CSTA error "invalidDeviceID"
// (device unknown) or "privilegeViolationSpecifiedDevice" (no CSTA
// service). A device whose type of number is "deviceNumber" is a network
// interface (a trunk endpoint by its device number). One object per
// request, main thread only; nothing survives it.
#pragma once

#include "RssSubscriber.h"
#include "SdalCstaApp.h"

#include <cstdint>
#include <string>

struct tsMessageWrapper;
class cGetLogicalDeviceInformationResponse;

class cCstaGLDI
{
public:
    static constexpr std::size_t DEVICE_MAX = 32;  // characters of the device text
    static constexpr std::size_t DN16 = 16;        // characters of the DN the service checks use

    // Reads the request and the device's data.
    explicit cCstaGLDI(const tsMessageWrapper& wrapper);
    ~cCstaGLDI();
    cCstaGLDI(const cCstaGLDI&) = delete;
    cCstaGLDI& operator=(const cCstaGLDI&) = delete;

    // Sends the response or the error (exactly one message).
    void processIncomingMsg();

    // 0 SIP, 1 MGCP, 2 hunt group, 3 any other device (eSignallingType).
    int getDeviceSignallingType() const;
    // The subscriber record's hunt-group flag is exactly 1.
    bool isMlhgDevice() const;
    // A hunt-group device whose group hunts manually (hunt type 4).
    bool doesDeviceHaveManualHuntSequence() const;
    // A SIP device that is registered now.
    bool isSIPDeviceRegistered() const;

    bool found() const { return m_found != 0; }
    const char* device() const { return m_device; }

private:
    void sendDnResponse();
    void sendNetworkInterfaceResponse();
    void addServicesAndEvents(cGetLogicalDeviceInformationResponse& response, int type, const std::string& dn16);
    void addAppearances(cGetLogicalDeviceInformationResponse& response, int type);
    void addContactMedia(cGetLogicalDeviceInformationResponse& response);
    void addPrivateData(cGetLogicalDeviceInformationResponse& response);
    void send(cGetLogicalDeviceInformationResponse& response);

    int32_t m_connHandle = 0;
    char m_invokeId[5] = {};
    char m_device[DEVICE_MAX + 1] = {};
    RSS::SubscriberSvc m_subscriber;
    SDAL::cEndpointData m_endpoint;
    uint8_t m_found = 0;
};
