// Originator credentials and trusted hosts: look-ups of system entries (by
// host and port) and subscriber entries (by directory number), walks over
// the Via headers, the trusted-host tests, the key that ties a table entry
// to the sending host, and the tests that recognise an unregister.
//
// Trust is granted only to the host the request really came from: a Via or
// Contact naming a trusted host counts when that host is the queued
// record's source address (see isRealSource), since any sender can write
// those headers.
#include "RssSip.h"
#include "cMsgIPAddress.h"
#include "headerFields.h"
#include "sipBaseAuth.h"
#include "sipBaseAuthMsg.h"
#include "sipCmnControl.h"
#include "sipCmnFqdnUtils.h"
#include "sipCmnTrace.h"
#include "sipCmnTxUtils.h"
#include "sipCmnUtils.h"
#include "sipToken.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>
#include <exception>

#define SIPAUTH_SRC "src/sipBaseAuth"
// A macro rather than a function so that __LINE__ is the line of the call; the ## drops the comma
// when a message has no arguments.
#define AUTH_TRC(level, fmt, ...) authTrace((level), SIPAUTH_SRC, __LINE__, fmt, ##__VA_ARGS__)

namespace
{
// Copies at most max characters of text (empty for null) into a field of
// the given size.
template <std::size_t N>
void setField(char (&field)[N], const char* text, std::size_t max)
{
    std::size_t n = 0;
    // Both bounds hold at once: no more than max characters and no more than N - 1, so the
    // terminator below always has room. Longer text is cut without an error.
    if (text != nullptr)
        for (; n < max && n + 1 < N && text[n] != '\0'; ++n)
            field[n] = text[n];
    field[n] = '\0';
}

template <std::size_t N>
void setAllText(char (&field)[N])
{
    std::snprintf(field, N, "0");
}

// A system entry with every text field "0" (the look-up fills what it finds).
void initSysSip(RSS::SysSip& r)
{
    setAllText(r.m_hostKey);
    // Port 0 is the key of a host's entry for any port. Callers set the host key and the wanted
    // port after this reset and before the read.
    r.m_port = 0;
    setAllText(r.m_trusted);
    setAllText(r.m_localRealm);
    setAllText(r.m_localUserName);
    setAllText(r.m_localPassword);
    setAllText(r.m_remoteRealm);
    setAllText(r.m_remoteUserName);
    setAllText(r.m_remotePassword);
}

void initSubSip(RSS::SubSip& r)
{
    setAllText(r.m_key);
    setAllText(r.m_realm);
    setAllText(r.m_userName);
    setAllText(r.m_password);
}

// Contact default port: that of its transport parameter (UDP without one).
int contactPort(const sipauthmsg::sContactHostPort& c)
{
    // A port of 0 means the Contact named none; a port it does name wins over the transport's
    // default.
    if (c.port != 0)
        return c.port;
    return protocolDefaultPortInt(c.transport.empty() ? std::string("UDP") : c.transport);
}
} // namespace

// ---- the outside records ---------------------------------------------------
cSipBaseAuth::cSipBaseAuth() : m_sysSip(new RSS::SysSip), m_subSip(new RSS::SubSip)
{
    // Until the first look-up the getters return empty strings. A look-up resets its record to "0"
    // texts again, so a field its read leaves alone then reads "0", not empty.
    initSysSip(*m_sysSip);
    initSubSip(*m_subSip);
    // The text fields start as "0" with their first byte cleared.
    m_sysSip->m_hostKey[0] = m_sysSip->m_trusted[0] = m_sysSip->m_localRealm[0] = m_sysSip->m_localUserName[0] =
        m_sysSip->m_localPassword[0] = m_sysSip->m_remoteRealm[0] = m_sysSip->m_remoteUserName[0] =
            m_sysSip->m_remotePassword[0] = '\0';
    m_subSip->m_key[0] = m_subSip->m_realm[0] = m_subSip->m_userName[0] = m_subSip->m_password[0] = '\0';
}

cSipBaseAuth::~cSipBaseAuth()
{
    // The passwords of the records and members do not outlive the request
    // in freed memory.
    OPENSSL_cleanse(m_sysSip->m_localPassword, sizeof(m_sysSip->m_localPassword));
    OPENSSL_cleanse(m_sysSip->m_remotePassword, sizeof(m_sysSip->m_remotePassword));
    OPENSSL_cleanse(m_subSip->m_password, sizeof(m_subSip->m_password));
    OPENSSL_cleanse(m_password.data(), m_password.size());
}

// These getters return pointers into the one record of their kind, so the next look-up overwrites
// the text. A caller that needs a value longer must copy it, as the Via walk does with the realm,
// user name and password.
const char* cSipBaseAuth::subRealm() const { return m_subSip->m_realm; }
const char* cSipBaseAuth::subUserName() const { return m_subSip->m_userName; }
const char* cSipBaseAuth::subPassword() const { return m_subSip->m_password; }
// Exactly "1" counts as trusted, so both the reset value "0" and the empty text from the
// constructor mean untrusted.
bool cSipBaseAuth::sysIsTrusted() const { return std::strcmp(m_sysSip->m_trusted, "1") == 0; }
const char* cSipBaseAuth::sysLocalRealm() const { return m_sysSip->m_localRealm; }
const char* cSipBaseAuth::sysLocalUserName() const { return m_sysSip->m_localUserName; }
const char* cSipBaseAuth::sysLocalPassword() const { return m_sysSip->m_localPassword; }
const char* cSipBaseAuth::sysRemoteRealm() const { return m_sysSip->m_remoteRealm; }
const char* cSipBaseAuth::sysRemoteUserName() const { return m_sysSip->m_remoteUserName; }
const char* cSipBaseAuth::sysRemotePassword() const { return m_sysSip->m_remotePassword; }

// Returns 0 when an entry was found and 1 otherwise; the record is meaningful just after a 0. For
// port 5070 with usePort set, it reads the entry for 5070 and, failing that, the one for port 0.
// Without usePort it reads port 0 alone.
int cSipBaseAuth::getRssSysDbInfo(const char* host, int port, bool usePort)
{
    RSS::SysSip& rec = *m_sysSip;
    int result = 1;
    try
    {
        initSysSip(rec);
        setField(rec.m_hostKey, host, 129);
        rec.m_port = usePort ? port : 0;
        int rc = RSS::SysSipTblModifier::readSysSipEntry(rec);
        // A first read with port 0 was already the any-port one, so it is not repeated.
        if (rc != 0 && rec.m_port != 0)
        {
            // No entry for this port: the host's entry for any port.
            initSysSip(rec);
            setField(rec.m_hostKey, host, 129);
            rec.m_port = 0;
            rc = RSS::SysSipTblModifier::readSysSipEntry(rec);
        }
        if (rc == 0)
        {
            // The trust question goes through a separate record, which keeps the entry just read
            // intact. It uses the real port even if the entry came from port 0, and it can only
            // raise m_trusted to "1", not lower it.
            RSS::SysSip probe;
            initSysSip(probe);
            setField(probe.m_hostKey, host, 129);
            probe.m_port = port;
            if (RSS::SysSipTblModifier::isSysSipEntryTrusted(probe))
                setField(rec.m_trusted, "1", 1);
            result = 0;
        }
    }
    catch (const std::exception& e)
    {
        AUTH_TRC(SIPCMN_TRC_ERROR, "Exception %s.", e.what());
        // A database exception counts as no entry, so an outage cannot grant trust.
        result = 1;
    }
    catch (...)
    {
        AUTH_TRC(SIPCMN_TRC_ERROR, "Unknown Exception ");
        result = 1;
    }
    // On every path the record ends with the port asked for, not the 0 of the fallback read.
    rec.m_port = port;
    return result;
}

int cSipBaseAuth::getRssSubDbInfo(const char* dn, const char* realm)
{
    RSS::SubSip& rec = *m_subSip;
    try
    {
        initSubSip(rec);
        setField(rec.m_key, dn, 41);
        setField(rec.m_realm, realm, 128);
        // Every non-zero read code becomes 1, the same result as an exception, so callers can tell
        // found from not found but not why.
        return RSS::SubSipTblModifier::readSubSipEntry(rec) == 0 ? 0 : 1;
    }
    catch (const std::exception& e)
    {
        AUTH_TRC(SIPCMN_TRC_ERROR, "Exception %s.", e.what());
    }
    catch (...)
    {
        AUTH_TRC(SIPCMN_TRC_ERROR, "Unknown Exception ");
    }
    return 1;
}

// ---- trust ------------------------------------------------------------------
bool cSipBaseAuth::isRealSource(const char* host)
{
    // With no host or no known source address nothing can be proved, so the answer is no. Without
    // the zero test, an all-zero address written in a header could equal an unset source.
    if (host == nullptr || host[0] == '\0' || m_srcAddr.isZero())
        return false;
    // A literal address is compared in parsed form and needs no name look-up.
    if (cMsgIPAddress::isValid(host))
    {
        cMsgIPAddress a;
        return a.setIPAddress(host) && a == m_srcAddr;
    }
    cSocketData addrs;
    if (sipGet_A_RecordsfromMap(host, addrs, SIP_XLA_REQUESTER) != 0)
        return false;
    // At most the first two addresses of a name are compared; a source equal to a third one gives
    // false.
    const int count = addrs.m_count < 2 ? addrs.m_count : 2;
    for (int i = 0; i < count; ++i)
    {
        cMsgIPAddress a;
        if (a.setIPAddress(addrs.getHost(i)) && a == m_srcAddr)
            return true;
    }
    return false;
}

// Fills the system record as a side effect, so the sys getters describe this host afterwards. When
// no entry is found it returns before touching m_flags, and an earlier trusted flag stays.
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
    // Both conditions are needed: the table must trust the host and the request must have come
    // from it. The table test goes first and spares untrusted hosts the address look-up.
    if (sysIsTrusted() && isRealSource(host))
    {
        m_flags |= SIP_AUTH_FLAG_TRUSTED;
        AUTH_TRC(SIPCMN_TRC_INFO, "Request came from trusted site %s:%d", host, port);
        // A trusted request is not challenged with credentials, so those gathered from an earlier
        // entry are dropped.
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

bool cSipBaseAuth::isSubscriberTrusted(cSip* sip)
{
    if (sip == nullptr)
        return false;
    std::string host;
    int port = 0;
    const sipauthmsg::sContactHostPort c = sipauthmsg::topContact(*sip);
    // A wildcard Contact names no host, so the bottom Via, added by the first sender, stands in
    // for it.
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
    // Sets the flag for both outcomes, because isHostPortTrusted leaves it unchanged when it finds
    // no entry.
    if (trusted)
        m_flags |= SIP_AUTH_FLAG_TRUSTED;
    else
        m_flags &= static_cast<uint16_t>(~SIP_AUTH_FLAG_TRUSTED);
    return trusted;
}

// Returns 1 for a trusted Via or when a realm is held at the end, so the caller must read the
// trusted flag to tell these apart. The key buffer must hold SIP_AUTH_KEY_SIZE bytes; it is
// rewritten for each Via that has a host.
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
        // The first realm found is kept, but the walk goes on since a later trusted Via outranks
        // it. If Via 0 gives realm "a", Via 1 gives "b" and Via 2 is trusted and the real source,
        // "a" is taken, "b" ignored, and Via 2 clears "a" and returns 1.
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
    // A realm already set before the call also counts here.
    return m_realm.empty() ? 0 : 1;
}

int cSipBaseAuth::FindRssEntryUsingViaHdrsAndFQDN(cSip* sip, const char* address, const char* hostName)
{
    if (sip == nullptr || address == nullptr || hostName == nullptr)
        return 0;
    const int count = sipparts::viaCount(*sip);
    // With three Vias this checks all three when traversal is configured, otherwise just the top
    // one; with no Via the loop does not run.
    const int last = sipCmnControl.auth().m_authTraverseViaHdrs ? count : (count > 0 ? 1 : 0);
    for (int i = 0; i < last; ++i)
    {
        const sipparts::sHostPort v = sipparts::viaHostPort(*sip, i);
        // The name selects the Via, but the table is searched by the given address with that Via's
        // port. The match is exact and case-sensitive, and a hostName over 128 characters cannot
        // match the cut text.
        if (v.host.substr(0, 128) != hostName)
            continue;
        // This only finds the entry and leaves it in the system record; trust and m_flags are not
        // touched.
        if (getRssSysDbInfo(address, v.port, true) == 0)
        {
            AUTH_TRC(SIPCMN_TRC_INFO, "getRssSysDbInfo(): Record Found for Key[%s], port[%d]", address, v.port);
            return 1;
        }
        AUTH_TRC(SIPCMN_TRC_INFO, "getRssSysDbInfo(): No Record Found for Key[%s], port[%d]", address, v.port);
    }
    return 0;
}

void cSipBaseAuth::buildAuthInfoKey(cSip* sip, char* key, int keySize)
{
    if (sip == nullptr || key == nullptr || keySize <= 0)
        return;
    // Terminates the buffer before strlen reads it. The key must already hold the caller's text,
    // since the host is appended: "4711" with bottom Via host gw and port 5060 becomes
    // "4711@gw:5060".
    key[keySize - 1] = '\0';
    if (sipparts::viaCount(*sip) == 0)
        return;
    const sipparts::sHostPort v = sipparts::bottomViaHostPort(*sip);
    const std::string text = v.host.substr(0, 255) + ":" + std::to_string(v.port);
    const std::size_t used = std::strlen(key);
    // Needs room for at least one character besides the terminator. With keySize 8, a text of 7
    // stays as it is and a text of 6 gains just the "@"; a longer suffix is cut to fit.
    if (used + 1 < static_cast<std::size_t>(keySize))
    {
        std::snprintf(key + used, static_cast<std::size_t>(keySize) - used, "@%s", text.c_str());
    }
    key[keySize - 1] = '\0';
}

bool cSipBaseAuth::isUnregister(cSip* sip)
{
    if (sip == nullptr || sip->getMethodToken() != SIP_TOKEN_REGISTER)
        return false;
    // The value counts only when the header is present.
    if (sip->expiresExists() && sip->getParserInfo()->expiresHdr.value == 0)
    {
        AUTH_TRC(SIPCMN_TRC_INFO, "processUnregister: returns TRUE for Expires=0 header");
        return true;
    }
    const int count = sipauthmsg::contactCount(*sip);
    for (int i = 0; i < count; ++i)
    {
        const sNameAddr_spi* c = sipauthmsg::contactAt(*sip, i);
        // One Contact with expires 0 is enough, even if the others in the same request are being
        // registered.
        if (c != nullptr && c->expires == 0)
        {
            AUTH_TRC(SIPCMN_TRC_INFO, "processUnregister: returns TRUE for contact expires=0");
            return true;
        }
    }
    return false;
}

bool cSipBaseAuth::processUnregisterFromSbc(cSip* sip)
{
    if (sip == nullptr)
        return false;
    const int enabled = sipCmnControl.auth().m_enableSBCunregister;
    const int vias = sipparts::viaCount(*sip);
    AUTH_TRC(SIPCMN_TRC_INFO, "processUnregisterFromSbc: SBCunregisterEnabled[%d] method[%d] Via hdrCount[%d]",
             enabled, static_cast<int>(sip->getMethodToken()), vias);
    // The method is traced but not tested, so a caller that means REGISTER must check that itself.
    // Exactly one Via is required: none or two give false even when the setting is on.
    return enabled != 0 && vias == 1;
}
