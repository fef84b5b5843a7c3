// The partner copy of a call's session timer: tagged items in a fixed order.
#include "sipSessionTimer.h"

#include "sipEncodeDecode.h"
#include "sipSyncItem.h"
#include "sipTrace.h"

#include <cstring>
#include <ctime>

namespace
{
int put(char*& cursor, int& written, int& remaining, int16_t tag, const void* value, int16_t length)
{
    return sipEncodeDecode::encodeObj(cursor, remaining, value, length, tag, written);
}

int putFlag(char*& cursor, int& written, int& remaining, int16_t tag, bool flag)
{
    const uint8_t value = flag ? 1 : 0;
    return put(cursor, written, remaining, tag, &value, 1);
}

// Copies an item's value into a field of exactly its width; an item of
// another width is left out (traced).
template <typename T>
bool take(const cSyncItemReader& item, T& field)
{
    if (item.len() != static_cast<int>(sizeof field))
    {
        SIP_TRACE(SIP_TRC_ERROR, "SESSION TIMER: item %d of length %d skipped (field of %d bytes)", item.tag(),
                  item.len(), static_cast<int>(sizeof field));
        return false;
    }
    std::memcpy(&field, item.value(), sizeof field);
    return true;
}

bool takeFlag(const cSyncItemReader& item, bool& flag, const char* name)
{
    uint8_t value = 0;
    if (!take(item, value))
        return false;
    flag = (value & 1) != 0;
    SIP_TRACE(SIP_TRC_DETAIL, "received %s = %d", name, flag ? 1 : 0);
    return true;
}
} // namespace

int cSipSessionTimer::encodeSipSessionTimer(char*& cursor, int& written, int& remaining) const
{
    if (put(cursor, written, remaining, eTagsessionMinExpires, &m_sessionMinExpires, 4) != 0)
        return 1;
    SIP_TRACE(SIP_TRC_DETAIL, "SESSION TIMER: Encoding MinimumSesssionExpires of %d. Remaining buffer len is %d",
              m_sessionMinExpires, remaining);
    if (putFlag(cursor, written, remaining, eTagEPsessionTimerSupported, EPsessionTimerSupported) != 0 ||
        putFlag(cursor, written, remaining, eTagEPsessionExpiresRequested, EPsessionExpiresRequested) != 0 ||
        put(cursor, written, remaining, eTagSessionRefresher, &m_sessionRefresher, 4) != 0 ||
        putFlag(cursor, written, remaining, eTagSessionRefreshSent, SessionRefreshSent) != 0 ||
        putFlag(cursor, written, remaining, eTagInviteReceived, InviteReceived) != 0 ||
        put(cursor, written, remaining, eTagUpdateMethodSesRefresh, &m_updateMethodSesRefresh, 1) != 0 ||
        put(cursor, written, remaining, eTagSwitchBackToInvite, &m_switchBackToInvite, 1) != 0)
        return 1;
    SIP_TRACE(SIP_TRC_DETAIL, "SESSION TIMER: Encoding SessionTimer bits. Remaining buffer len is %d", remaining);
    if (put(cursor, written, remaining, eTagSessionTimerType, &m_sessionTimerType, 4) != 0 ||
        put(cursor, written, remaining, eTagSessionTimerStartTime, &m_sessionTimerStartTime, 8) != 0)
        return 1;
    SIP_TRACE(SIP_TRC_DETAIL, "SESSION TIMER: Encoding SessionTimerStartTime of %d. Remaining buffer len is %d",
              static_cast<int>(m_sessionTimerStartTime), remaining);
    return 0;
}

int cSipSessionTimer::decodeSipSessionTimer(const char*& cursor, int end, int& read)
{
    cSyncItemReader item(cursor, end - read);
    while (read < end && item.next())
    {
        read += 4 + item.len();
        switch (item.tag())
        {
        case eTagsessionMinExpires:
            if (take(item, m_sessionMinExpires))
                SIP_TRACE(SIP_TRC_DETAIL, "received eTagsessionMinExpires = %d", m_sessionMinExpires);
            break;
        case eTagEPsessionTimerSupported:
            takeFlag(item, EPsessionTimerSupported, "eTagEPsessionTimerSupported");
            break;
        case eTagEPsessionExpiresRequested:
            takeFlag(item, EPsessionExpiresRequested, "eTagEPsessionExpiresRequested");
            break;
        case eTagSessionRefresher:
            if (take(item, m_sessionRefresher))
                SIP_TRACE(SIP_TRC_DETAIL, "received eTagSessionRefresher = %d", m_sessionRefresher);
            break;
        case eTagSessionRefreshSent: takeFlag(item, SessionRefreshSent, "eTagSessionRefreshSent"); break;
        case eTagInviteReceived: takeFlag(item, InviteReceived, "eTagInviteReceived"); break;
        case eTagUpdateMethodSesRefresh:
            if (take(item, m_updateMethodSesRefresh))
                SIP_TRACE(SIP_TRC_DETAIL, "received eTagUpdateMethodSesRefresh = %d", m_updateMethodSesRefresh);
            break;
        case eTagSwitchBackToInvite:
            if (take(item, m_switchBackToInvite))
                SIP_TRACE(SIP_TRC_DETAIL, "received eTagSwitchBackToInvite = %d", m_switchBackToInvite);
            break;
        case eTagSessionTimerType:
            if (take(item, m_sessionTimerType))
                SIP_TRACE(SIP_TRC_DETAIL, "received eTagSessionTimerType = %d", m_sessionTimerType);
            break;
        case eTagSessionTimerStartTime:
            if (take(item, m_sessionTimerStartTime) && m_sessionTimerStartTime == 0)
            {
                m_sessionTimerStartTime = static_cast<int64_t>(std::time(nullptr));
                SIP_TRACE(SIP_TRC_DETAIL, "eTagSessionTimerStartTime = %d set to local time",
                          static_cast<int>(m_sessionTimerStartTime));
            }
            break;
        default: SIP_TRACE(SIP_TRC_DETAIL, "HDRTAG: default tag  of len %d Rcvd", item.len()); break;
        }
    }
    if (item.bad())
        SIP_TRACE(SIP_TRC_ERROR, "SESSION TIMER: item running past the record, reading stopped");
    cursor += item.consumed();
    return 0;
}

bool cSipSessionTimer::processSessionRefreshACK()
{
    // No refresh of the peer ends in the session timer yet: every ACK goes
    // on to the call.
    return true;
}

bool cSipSessionTimer::processReceivedResponse(cSip&, cSdpNegotiator*)
{
    // No response ends in the session timer yet: the call handles each.
    return true;
}
