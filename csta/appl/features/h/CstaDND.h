// Do-not-disturb of devices and night service of hunt groups: the CSTA
// services GetDoNotDisturb and SetDoNotDisturb, the DoNotDisturb events,
// and the answers and change notices of the feature-status service.
//
// SetDoNotDisturb goes to the feature-status service ("fsnlocal"), whose
// answer (matched by connection handle and invoke id) answers the
// application; the request timer of the runtime answers it when the
// service is silent. A hunt group's night service reads as its
// do-not-disturb; only changes of it are reported (the last reported state
// is kept in the group's ACD record). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct tsMessageWrapper;
class cElementBase;

class cCstaDND
{
public:
    enum eDevType : int32_t
    {
        DEV_NULL = 0,
        DEV_INVALID = 1,
        DEV_MLHG = 2,
        DEV_SUBSCRIBER = 3,
    };
    // What IsNightSvcActive reads of the night-service record.
    enum eNsType : int32_t
    {
        NS_ACTIVE = 0,
        NS_AUTOMATIC = 1,
        NS_MANUAL = 2,
    };

    // The request, feature-status message or night-service notice of the
    // wrapper, handled once.
    static void processIncomingMsg(tsMessageWrapper* w);

    explicit cCstaDND(tsMessageWrapper* w);
    virtual ~cCstaDND();
    cCstaDND(const cCstaDND&) = delete;
    cCstaDND& operator=(const cCstaDND&) = delete;
    virtual void ProcessMsg();

    static bool IsNightSvcActive(const char* dn, eNsType kind);

protected:
    cCstaDND() = default;
    void CheckDevType();
    bool UpdateReportedNS(bool on);
    void SendDndEvent();
    void SendResponse(std::unique_ptr<cElementBase> response);
    void SendError(const char* value);
    // The device of the request, as its service id.
    void readRequest(const tsMessageWrapper& w);
    bool acceptsPrivateDataV8() const;

    const char* m_device = nullptr;
    char m_deviceBuf[31] = {};
    eDevType m_devType = DEV_NULL;
    bool m_dndOn = false;
    int32_t m_connectionHandle = -1;
    const char* m_invokeID = nullptr;
    uint32_t m_snoozeDuration = 0;
    uint32_t m_remainingSnoozeTime = 0;
    cCstaDND* m_handler = nullptr;
};
