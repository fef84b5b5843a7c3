// The device of a local conference member, as a call snapshot reports it.
#include "CstaSnapShotCall.h"

#include "CstaCallContext.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaXml.h"
#include "SsalParticipant.h"
#include "UceDisplay.h"

#include <cstring>
#include <string>

namespace
{
// The outside party's unique id is a call-engine context (type 55).
constexpr int32_t SCC_UID_CONTEXT_TYPE = 55;

std::string sccText(const char* field, std::size_t size) { return std::string(field, ::strnlen(field, size)); }

std::string sccInternational(const std::string& number)
{
    char out[64] = {};
    CstaGetInternationalNumFormat(number.c_str(), out, nullptr, false, nullptr);
    return out[0] != '\0' ? out : number;
}
} // namespace

DeviceInSFRFormatWriter* GetDeviceInSFRWriterFromSSAL(const SSAL::sParticipant& p)
{
    const std::string gateway = sccText(p.m_fqn, sizeof p.m_fqn);
    const std::string member = sccText(p.m_participantDn, sizeof p.m_participantDn);
    // A member reached through a gateway is reported by the gateway's number.
    if (!gateway.empty())
        CSTA_INF("GetDeviceInSFRWriterFromSSAL: using Gateway GNF member %s as device", gateway.c_str());
    else
        CSTA_INF("GetDeviceInSFRWriterFromSSAL: using Local Conference member %s as device", member.c_str());
    const std::string number = sccInternational(gateway.empty() ? member : gateway);
    auto* w = new DeviceInSFRFormatWriter();
    w->SetNumber(number.c_str());
    w->SetDn(member.c_str());
    if (p.m_onsExists != 0)
    {
        sAssociatedDevice device;
        static_assert(sizeof device == sizeof p.m_associatedDevice);
        std::memcpy(static_cast<void*>(&device), p.m_associatedDevice, sizeof device);
        w->SetOneNumberDevice(std::string(device.getDnUri()).c_str());
    }
    if (p.m_externalIndex == -1)
    {
        // A keyset line of this switch: the keyset is the member's key.
        if (p.m_keyset != 0 && p.m_onsExists != 1)
        {
            const std::string key = sccInternational(sccText(p.m_keyNumber, sizeof p.m_keyNumber));
            w->SetKeyId(key.c_str());
            CSTA_INF("GetDeviceInSFRWriterFromSSAL: FRN3623 keyId = %s added", key.c_str());
        }
        return w;
    }
    CSTA_INF("GetDeviceInSFRWriterFromSSAL: Conference member is external device");
    if (p.m_cstaUidType == SCC_UID_CONTEXT_TYPE)
    {
        char uid[33] = {};
        cCstaCallContext::reportedCallIdBinToString(p.m_cstaUidName, uid);
        w->SetUid(uid);
        CSTA_INF("GetDeviceInSFRWriterFromSSAL: FRN3623 cstaUID = %s added", uid);
    }
    else
        CSTA_INF("GetDeviceInSFRWriterFromSSAL: FRN3623 cstaUID NOT found in uceNumberInfo");
    return w;
}
