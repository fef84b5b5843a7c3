// Whether a device is in service, from its subscriber data: the
// administrative block first, then, for devices connected by registration,
// their registration status.
#include "CstaSnapShot.h"

#include "CstaCache.h"
#include "CstaTrace.h"
#include "RssSubStatus.h"
#include "RssSubscriber.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Connection type of a device that is reachable only while registered.
constexpr int CONNECTION_TYPE_REGISTERED = 3;

// The DN as a 42-byte key: at most 41 characters, always terminated.
void copyKey(char (&key)[RSS::RSS_SUBSCRIBER_ID_SIZE], const char* dn)
{
    const std::size_t n = dn != nullptr ? ::strnlen(dn, sizeof key - 1) : 0;
    if (n != 0)
        std::memcpy(key, dn, n);
    key[n] = '\0';
}
} // namespace

bool cCstaSnapshotDevice::deviceInService(const char* dn)
{
    const char* shown = dn != nullptr ? dn : "";
    // Each call asks for both its devices: the subscriber's access facts are
    // kept with its flags; the registration status is read every time.
    char key[RSS::RSS_SUBSCRIBER_ID_SIZE];
    copyKey(key, dn);
    sCstaSubscriberFlags access;
    if (!CstaCacheSubscriberFlags::get_instance().accessOf(key, access))
    {
        // The connection type is traced read or not: empty when not read.
        CSTA_DET("m_ConnectionType is %s", "");
        CSTA_INF("readSubSvcEntry failed for %s", shown);
        return true;
    }
    CSTA_DET("m_ConnectionType is %s", access.connectionType);
    if (std::strcmp(access.adminState, "0") == 0)
    {
        CSTA_INF("%s is administratively blocked", shown);
        return false;
    }
    // atoi's reading: leading blanks and a sign, up to the first non-digit.
    if (std::atoi(access.connectionType) != CONNECTION_TYPE_REGISTERED)
        return true;
    RSS::SubStatus status;
    copyKey(status.m_SubscriberID, dn);
    const int src = RSS::SubStatusTblModifier::readSubStatusEntry(RSS::RSS_UPDATE_TYPE_READ, status);
    if (src != RSS::RSS_OK)
    {
        CSTA_INF("readSubStatusEntry failed for %s with rc = %d", shown, src);
        return true;
    }
    CSTA_DET("readSubStatusEntry m_RegistrationStatus = %d", status.m_stateFlags);
    return (status.m_stateFlags & 1) != 0;
}
