// A device's reservation of a keyset line: the holder, the reservation
// timer and its length (the business group's line-reservation service), and
// the timer's expiry.
#include "sipLineApp.h"

#include "BgApi.h"
#include "RssSubscriber.h"
#include "sipCmnControl.h"
#include "sipMsgIds.h"
#include "sipTrace.h"
#include "sipKeysetInfo.h"
#include "sipUtils.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
// The business group's service that holds the reservation time.
constexpr int32_t kLineReservationService = 110;
// Used whenever the subscriber entry, its group id or the group's service entry cannot be read.
constexpr int32_t kDefaultReservationSeconds = 120;
// Where the seconds lie in the service's data.
constexpr std::size_t kReservationSecondsOffset = 12;

} // namespace

// A chain of two reads: the DN gives the subscriber's business group id, and the group gives the
// service entry whose data holds the seconds. A value that was read is returned as it stands, zero
// and negative included; the caller limits it.
int32_t cSipLineApp::readLineReservationTimerValue(const char* dn)
{
    RSS::SubscriberSvc sub;
    std::strncpy(sub.m_SubscriberID, dn != nullptr ? dn : "", sizeof sub.m_SubscriberID - 1);
    int rc = RSS::SubSvcTblModifier::readSubSvcEntry(sub);
    if (rc != RSS::RSS_OK)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to read sub service entry - RSS return Code = %i", rc);
        return kDefaultReservationSeconds;
    }
    char* end = nullptr;
    const long bg = std::strtol(sub.m_BusinessGroupId, &end, 10);
    BGAPI::ServiceEntry entry;
    entry.m_serviceId = kLineReservationService;
    // The id must be a decimal number from end to end. Empty text, "12a", a negative number or one
    // above INT32_MAX sets the result to 1 without asking for the group, and the default time
    // applies.
    rc = end == sub.m_BusinessGroupId || *end != '\0' || bg < 0 || bg > INT32_MAX
             ? 1
             : BGAPI::BgApi::getServiceEntry(static_cast<int32_t>(bg), entry);
    if (rc != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to read BG service entry - RSS return Code = %i", rc);
        return kDefaultReservationSeconds;
    }
    int32_t seconds = 0;
    // The bytes are copied rather than read through a cast pointer, because the position within
    // the data need not be aligned for an int32_t.
    std::memcpy(&seconds, entry.m_data + kReservationSecondsOffset, sizeof seconds);
    SIP_TRACE(SIP_TRC_INFO, "Line reservation timer value = %i seconds", seconds);
    return seconds;
}

// The device becomes the holder before the timer is created, and it stays the holder if the timer
// cannot be created.
void cSipLineApp::setReservationAndTimer(const char* host, int port)
{
    std::strncpy(m_in_use_ip_address, host != nullptr ? host : "", sizeof m_in_use_ip_address - 1);
    m_in_use_ip_address[sizeof m_in_use_ip_address - 1] = '\0';
    m_in_use_ip_port = static_cast<uint16_t>(port);
    SIP_TRACE(SIP_TRC_INFO, "(%s) Line %s has been reserved for %s:%d.\n", getKey(), getKey(), m_in_use_ip_address,
              port);
    // The product is formed in 64 bits and then limited to int32_t: 120 seconds give 120000 ms,
    // while 3000000 seconds would give 3000000000 ms and are cut to INT32_MAX. A negative time
    // becomes 0.
    const int64_t ms = static_cast<int64_t>(readLineReservationTimerValue(getKey())) * 1000;
    const auto duration = static_cast<int32_t>(ms < 0 ? 0 : (ms > INT32_MAX ? INT32_MAX : ms));
    // The timer names the line by its key.
    if (sipVytTmCreateFastTimer(SIP_TIMER_KEYSET_LINE_RESERVATION, duration, m_reservationTimerId, nullptr, getKey(),
                                true))
        return;
    // Reached only when the timer was created. Elsewhere a value of 0 is read as "no reservation
    // time running".
    lineReservationTime = g_sip_time;
}

// The time mark is cleared first in every case. With calls on the line nothing more happens, since
// the holder now belongs to them; an empty line gives up its reservation in one of two ways,
// depending on reserve_request.
int cSipLineApp::processLineReservationTimeout()
{
    SIP_TRACE(SIP_TRC_INFO, "Line Reservation timed out.");
    lineReservationTime = 0;
    if (m_callCount != 0)
        return 0;
    if (reserve_request)
        resetLineReservationData();
    else
        cancelLineReservation(false);
    return 0;
}

bool cSipLineApp::isLineReserved(const char* host, int port, const char* dialogState) const
{
    // All conditions must hold: a reservation, a dialog state beginning with "TERMINATED" in
    // either letter case, and the same device as the holder. A null state gives false.
    return isReserved() && dialogState != nullptr && strncasecmp(dialogState, "TERMINATED", 10) == 0 &&
           lineMatchesInUseAddrPort(host, port);
}
