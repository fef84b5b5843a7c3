// Forwarding of devices: the CSTA services SetForwarding and GetForwarding,
// the feature-status service's answers and forwarding updates, and the
// ForwardingEvent.
//
// SetForwarding is checked against the subscriber's service data and handed
// to the feature-status service ("fsnlocal"); its answer, matched by
// connection handle and invoke id, answers the application (the request
// timer of the runtime answers "internalResourceBusy" when the service is
// silent). Its updates become ForwardingEvents of the device. GetForwarding
// is answered from the service data alone. One object per message, made on
// the stack, main thread only.
#pragma once

#include "CstaVString.h"

#include <cstdint>
#include <memory>

struct tsMessageWrapper;
class cElementBase;
namespace SDAL
{
struct sCfSvcData;
struct sCfsieSvcData;
struct sCfvmSvcData;
} // namespace SDAL

// The errors a forwarding request gets (the smaller codes are this
// service's own, the larger ones the feature-status service's).
constexpr int32_t CF_ERR_NO_SUCH_TYPE = 1;
constexpr int32_t CF_ERR_INVALID_TYPE = 2;
constexpr int32_t CF_ERR_RESOURCE_BUSY = 4;
constexpr int32_t CF_ERR_NOT_PROVISIONED = 5;
constexpr int32_t CF_ERR_PRIVATE_DATA = 6;
constexpr int32_t CF_ERR_INVALID_DEVICE = 8;
constexpr int32_t CF_ERR_NO_PRIVILEGE = 34200033;
constexpr int32_t CF_ERR_INVALID_PARAMETER = 34200034;
constexpr int32_t CF_ERR_VM_NOT_PROVISIONED = 34200035;

// What a forwarding record reader gives.
constexpr int32_t CF_READ_FAILED = 0;
constexpr int32_t CF_READ_VALID = 1;
constexpr int32_t CF_READ_BG_LACKS_SERVICE = 3;

class cCstaForward
{
public:
    // The request or feature-status message of the wrapper, handled once.
    static void processIncomingMsg(tsMessageWrapper* w);

    explicit cCstaForward(tsMessageWrapper* w);
    ~cCstaForward();
    cCstaForward(const cCstaForward&) = delete;
    cCstaForward& operator=(const cCstaForward&) = delete;

    void setForwarding();
    void getForwarding();
    void processFsnMessage();
    // The ForwardingEvent that tells the applications of a device that newly
    // has the CSTA service that its forwarding permissions changed.
    static void sendEventForNewCstaDevice(const char* dn);

    // The category element name and value of an error code (for the tests
    // and the error sender).
    static void errorOf(int32_t code, const char*& category, const char*& value);
    // The forwardingType text of a service id, "" for none.
    static const char* typeNameOf(int32_t type);

    int32_t type() const { return m_type; }
    const char* forwardTo() const { return m_forwardTo.c_str(); }
    bool activate() const { return m_activate; }

    // Readers of the device's forwarding records with the business group's
    // inheritance (CF_READ_*); bgId -1 for none.
    int32_t readCfvSvcData(SDAL::sCfSvcData& rec, int32_t bgId) const;
    int32_t readCfblSvcData(SDAL::sCfSvcData& rec, int32_t bgId) const;
    int32_t readCfdaSvcData(SDAL::sCfSvcData& rec, int32_t bgId) const;
    int32_t readCfvmSvcData(SDAL::sCfvmSvcData& rec, int32_t bgId) const;
    int32_t readCfsieSvcData(SDAL::sCfsieSvcData& rec, int32_t bgId) const;

private:
    void readSetForwarding();
    void readFsnMessage(const tsMessageWrapper& w);
    bool verifyForwardingType();
    int32_t isOnsOrVoiceMailOrYrvoReq() const;
    bool validateCFType();
    bool validateMobileClient();
    bool getDeviceBgId(int32_t& bgId) const;
    int32_t readCfSvcData(SDAL::sCfSvcData& rec, int32_t service, int32_t bgId) const;
    void parseOnsRequest();
    void parseVoiceMailRequest();
    void parseMobileClientRequest();
    void normaliseForwardTo(const std::string& forwardTo);
    void sendForwardingResponse(std::unique_ptr<cElementBase> response);
    void sendForwardingError(int32_t code);
    void sendForwardingEvent();
    void setDevice(const std::string& device);
    std::string requestText(const char* name) const;
    std::string privateItem(const char* name) const;
    bool hasPrivateItem(const char* name) const;

    const char* m_pDevice = nullptr;
    char m_deviceId[33] = {};
    int32_t m_connHandle = -1;
    const char* m_invokeId = "";
    int32_t m_msgType = 0;
    int32_t m_type = -1;
    const char* m_typeName = "";
    char m_ringDuration[21] = {};
    char m_VMringDuration[21] = {};
    bool m_activate = false;
    bool m_permissionChanged = false;
    int32_t m_errorCode = CF_ERR_RESOURCE_BUSY;
    char m_clientRD[21] = {};
    char m_mainRD[21] = {};
    char m_cellRD[21] = {};
    bool m_routeToCell = false;
    bool m_overrideProfile = false;
    const cElementBase* m_pSetForwarding = nullptr;
    const cElementBase* m_pGetForwarding = nullptr;
    VString m_forwardTo;
    VString m_forwardToCell;
};
