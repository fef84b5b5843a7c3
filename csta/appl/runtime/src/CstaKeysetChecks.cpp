// The keyset and line-appearance checks.
#include "CstaCache.h"
#include "CstaCallContext.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "FsnStaticFeature.h"
#include "RssKeysetInfo.h"
#include "RssKeysetLines.h"
#include "UceCstaDevice.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// A subscriber record keyed by the DN (cut to the key's 41 characters).
RSS::SubscriberSvc keyedBy(const char* dn)
{
    RSS::SubscriberSvc rec;
    CstaCopyText(rec.m_SubscriberID, sizeof rec.m_SubscriberID, dn);
    return rec;
}

std::string fieldText(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}

// The subscriber index of a DN; false when the subscriber cannot be read.
bool subscriberIndex(const char* dn, int32_t& index)
{
    RSS::SubscriberSvc rec = keyedBy(dn);
    if (rec.m_SubscriberID[0] == '\0' || RSS::SubSvcTblModifier::readSubSvcEntry(rec) != RSS::RSS_OK)
        return false;
    index = rec.m_SubscriberIndex;
    return true;
}
} // namespace

bool isKeyset(const char* dn)
{
    const RSS::SubscriberSvc rec = keyedBy(dn);
    if (rec.m_SubscriberID[0] == '\0' || !CstaCacheSubscriberFlags::get_instance().keysetOf(rec.m_SubscriberID))
        return false;
    CSTA_INF("DN %s is provisioned for Keyset", rec.m_SubscriberID);
    return true;
}

bool getKeysetModes(const char* keysetDn, const char* lineDn, int& mode1, int& mode2)
{
    RSS::SubscriberSvc rec = keyedBy(keysetDn);
    if (RSS::readSubscriberIndexFromId(rec) != RSS::RSS_OK)
        return false;
    char key[10];
    std::snprintf(key, sizeof key, "%d", static_cast<int>(rec.m_SubscriberIndex));
    return RSS::checkForKeysetLineAppearance(key, lineDn != nullptr ? lineDn : "", mode1, mode2) ==
           RSS::RSS_KEYSET_LINE_APPEARANCE;
}

bool isOfferedKeyset(const sCstaDeviceInfo& offered)
{
    const std::string device(offered.deviceID.getDn());
    CSTA_DET("Offered Party:device id is %s ", device.c_str());
    return !device.empty() && isKeyset(device.c_str());
}

bool isAnsweringKeyset(const sCstaDeviceInfo& answering)
{
    if (answering.m_isCstaUID != 0)
        return false;
    const std::string keyId = fieldText(answering.uKeyOrUID.primeDn, sizeof answering.uKeyOrUID.primeDn);
    const std::string device(answering.deviceID.getDn());
    if (keyId.empty() || device.empty())
        return false;
    VString serviceId{std::string_view(keyId)};
    CstaGetServiceID(serviceId);
    CSTA_INF("Answering Party: KEY ID is %s and DeviceDN is %s  ", serviceId.c_str(), device.c_str());
    return device != serviceId.c_str();
}

bool is_keyset_shared_appearance(const char* device, const char* keyId)
{
    return device != nullptr && keyId != nullptr && *device != '\0' && *keyId != '\0' && std::strcmp(device, keyId) != 0;
}

bool is_keyset_same_device(const char* device, const char* keyId)
{
    return device != nullptr && keyId != nullptr && *device != '\0' && *keyId != '\0' && std::strcmp(device, keyId) == 0;
}

bool is_sba_connection_inactive_mode(const cCstaCallContext* ctx)
{
    if (ctx == nullptr || ctx->m_keyId[0] == '\0')
        return false;
    switch (ctx->m_connectionState)
    {
    case CSTA_QUEUED: return (ctx->m_flags & CCFLAG_NOT_FOR_SBA) != 0;
    case CSTA_HOLD:
    case CSTA_HOLDONHELD: return (ctx->m_flags2 & CCFLAG2_HOLDING_CTX) == 0;
    default: return false;
    }
}

bool hasKeysetPrivacy(const char* dn)
{
    RSS::KeysetInfo info;
    return subscriberIndex(dn, info.m_profileId) && RSS::KeysetInfoTblModifier::readKeysetInfoEntry(info) == RSS::RSS_OK &&
           info.m_privateLine != 0;
}

namespace
{
bool readPhantomLine(const char* dn)
{
    RSS::KeysetProfile profile;
    if (!subscriberIndex(dn, profile.m_profileId) || RSS::readKeysetProfile(profile) != RSS::RSS_OK)
        return false;
    CSTA_INF("CstaDevice KeysetInfo.m_PrimaryLine: %d, KeysetInfo.m_PhantomLine: %d", profile.m_PrimaryLine,
             profile.m_PhantomLine);
    return profile.m_PhantomLine != 0;
}
} // namespace

bool CstaDevicePhantomLine(const char* dn)
{
    // Every MakeCall and monitor start asks: the answer is kept with the
    // subscriber's flags (under the id as the key cuts it).
    const RSS::SubscriberSvc rec = keyedBy(dn);
    if (rec.m_SubscriberID[0] == '\0')
        return false;
    return CstaCacheSubscriberFlags::get_instance().phantomLineOf(rec.m_SubscriberID, readPhantomLine);
}

bool isLCallowedForKeysetAppearance(const char* physicalDn, const char* logicalDn)
{
    cCstaFctTrace fct("isLCallowedForKeysetAppearance");
    VString line{std::string_view(logicalDn != nullptr ? logicalDn : "")};
    CstaGetServiceID(line);
    FSNAPI::staticFeatPres phone, appearance;
    const int a = FSNAPI::FsnStaticFeature::getStaticFeaturePresentation(physicalDn, phone);
    const int b = FSNAPI::FsnStaticFeature::getStaticFeaturePresentation(line.c_str(), appearance);
    if (a != FSNAPI::FSN_OK || b != FSNAPI::FSN_OK || !phone.hasLC || !appearance.hasLC)
        return false;
    CSTA_INF("Both physical %s and logical %s have LC", physicalDn, line.c_str());
    return true;
}
