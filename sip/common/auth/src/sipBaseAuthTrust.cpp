// Trusted hosts and credentials along the Via headers. Trust is granted
// only to the host the request really came from: a Via or Contact naming a
// trusted host counts when that host is the queued record's source address
// (isRealSource), since any sender can write those headers.
#include "headerFields.h"
#include "sipAuthTrace.h"
#include "sipBaseAuth.h"
#include "sipBaseAuthMsg.h"
#include "sipCmnControl.h"
#include "sipCmnTrace.h"

#include <cstdio>
#include <string>

#define SIPAUTH_SRC "src/sipBaseAuth"

namespace
{
// Contact default port: that of its transport parameter (UDP without one).
int contactPort(const sipauthmsg::sContactHostPort& c)
{
    // Port 0 stands for a Contact that named no port, so the default depends on the transport:
    // with neither given, the result is the default port for UDP.
    if (c.port != 0)
        return c.port;
    return sipparts::defaultPortOf(c.transport.empty() ? std::string("UDP") : c.transport);
}
} // namespace

// Returns true only when the record found is marked trusted and the host is the request's real
// source. Success also changes state: it sets the trust flag and empties realm, user name and
// password. When no record is found it returns before touching the flag, so an earlier value
// survives.
bool cSipBaseAuth::isHostPortTrusted(const char* host, int port)
{
    if (getRssSysDbInfo(host, port, true) != 0)
    {
        AUTH_TRC(SIPCMN_TRC_INFO,
                 "getRssSysDbInfo(): No Record Found for Key[%s], port[%d], OR non-trusted record found, but local "
                 "realm is empty",
                 host != nullptr ? host : "", port);
        return false;
    }
    AUTH_TRC(SIPCMN_TRC_INFO, "getRssSysDbInfo(): Record Found for Key[%s], port[%d]", host, port);
    if (sysIsTrusted() && isRealSource(host))
    {
        m_flags |= SIP_AUTH_FLAG_TRUSTED;
        AUTH_TRC(SIPCMN_TRC_INFO, "Request came from trusted site %s:%d", host, port);
        if (!m_realm.empty())
        {
            m_realm.clear();
            m_username.clear();
            m_password.clear();
        }
        return true;
    }
    if (sysIsTrusted())
        AUTH_TRC(SIPCMN_TRC_INFO, "Trusted entry of %s:%d not used: the request did not come from that host", host,
                 port);
    m_flags &= static_cast<uint16_t>(~SIP_AUTH_FLAG_TRUSTED);
    return false;
}

// Judges the Contact's host first. A missing or wildcard Contact gives no host to look up, so the
// bottom Via is used instead.
bool cSipBaseAuth::isSubscriberTrusted(cSip* sip)
{
    if (sip == nullptr)
        return false;
    std::string host;
    int port = 0;
    const sipauthmsg::sContactHostPort c = sipauthmsg::topContact(*sip);
    if (c.present && !sipauthmsg::contactIsWildcard(*sip))
    {
        host = c.host.substr(0, 255);
        port = contactPort(c);
    }
    else
    {
        const sipparts::sHostPort v = sipparts::bottomViaHostPort(*sip);
        host = v.host;
        port = v.port;
    }
    AUTH_TRC(SIPCMN_TRC_INFO, "Check if Sub host:port[%s:%d] is trusted", host.c_str(), port);
    const bool trusted = isHostPortTrusted(host.c_str(), port);
    // Setting the flag again matters when no record was found, since isHostPortTrusted then leaves
    // it as it was and an older trust would persist.
    if (trusted)
        m_flags |= SIP_AUTH_FLAG_TRUSTED;
    else
        m_flags &= static_cast<uint16_t>(~SIP_AUTH_FLAG_TRUSTED);
    return trusted;
}

// Returns 1 either for a trusted source, with the flag set and the realm empty, or when a realm is
// held, including one set before the call. The key buffer must hold SIP_AUTH_KEY_SIZE bytes; it
// ends up with the last host looked up, which need not be the one that supplied the credentials.
int cSipBaseAuth::FindCredentialsUsingViaHdrs(cSip* sip, char* key)
{
    if (sip == nullptr || key == nullptr)
        return 0;
    const int count = sipparts::viaCount(*sip);
    for (int i = 0; i < count; ++i)
    {
        const sipparts::sHostPort v = sipparts::viaHostPort(*sip, i);
        if (v.host.empty())
            continue;
        std::snprintf(key, SIP_AUTH_KEY_SIZE, "%.254s", v.host.c_str());
        if (getRssSysDbInfo(key, v.port, true) != 0)
        {
            AUTH_TRC(SIPCMN_TRC_INFO,
                     "getRssSysDbInfo(): No Record Found for Key[%s], port[%d], OR non-trusted record found, but "
                     "local realm is empty",
                     key, v.port);
            continue;
        }
        AUTH_TRC(SIPCMN_TRC_INFO, "getRssSysDbInfo(): Record Found for Key[%s], port[%d]", key, v.port);
        if (sysIsTrusted() && isRealSource(key))
        {
            m_flags |= SIP_AUTH_FLAG_TRUSTED;
            AUTH_TRC(SIPCMN_TRC_INFO, "Request came from trusted site %s:%d", key, v.port);
            // Trust overrides credentials picked up from an earlier Via, so they are dropped
            // before the walk ends.
            if (!m_realm.empty())
            {
                m_realm.clear();
                m_username.clear();
                m_password.clear();
            }
            return 1;
        }
        if (sysIsTrusted())
            AUTH_TRC(SIPCMN_TRC_INFO,
                     "Trusted entry of %s:%d not used: the request did not come from that host", key, v.port);
        m_flags &= static_cast<uint16_t>(~SIP_AUTH_FLAG_TRUSTED);
        // The first realm found wins, yet the walk goes on because a later Via may still prove
        // trusted. If Via 0 gives realm A and Via 1 realm B, A is kept; if Via 2 is then the
        // trusted source, A is cleared and 1 is returned.
        if (m_realm.empty())
        {
            m_realm = sysRemoteRealm();
            if (!m_realm.empty())
            {
                AUTH_TRC(SIPCMN_TRC_INFO, "Found remote realm for key %s:%d", key, v.port);
                m_username = sysRemoteUserName();
                m_password = sysRemotePassword();
            }
            else
            {
                AUTH_TRC(SIPCMN_TRC_INFO, "No remote realm for key %s:%d", key, v.port);
            }
        }
    }
    return m_realm.empty() ? 0 : 1;
}

// The Via is matched by host name, but the record is looked up by address with that Via's port.
// Trust flag and credentials are not changed here.
int cSipBaseAuth::FindRssEntryUsingViaHdrsAndFQDN(cSip* sip, const char* address, const char* hostName)
{
    if (sip == nullptr || address == nullptr || hostName == nullptr)
        return 0;
    const int count = sipparts::viaCount(*sip);
    // With traversal off only the top Via counts: three Vias give a limit of 1, none gives 0.
    const int last = sipCmnControl.auth().m_authTraverseViaHdrs ? count : (count > 0 ? 1 : 0);
    for (int i = 0; i < last; ++i)
    {
        const sipparts::sHostPort v = sipparts::viaHostPort(*sip, i);
        // Only the first 128 characters of the Via host are compared, so a longer hostName never
        // matches.
        if (v.host.substr(0, 128) != hostName)
            continue;
        if (getRssSysDbInfo(address, v.port, true) == 0)
        {
            AUTH_TRC(SIPCMN_TRC_INFO, "getRssSysDbInfo(): Record Found for Key[%s], port[%d]", address, v.port);
            return 1;
        }
        AUTH_TRC(SIPCMN_TRC_INFO, "getRssSysDbInfo(): No Record Found for Key[%s], port[%d]", address, v.port);
    }
    return 0;
}

