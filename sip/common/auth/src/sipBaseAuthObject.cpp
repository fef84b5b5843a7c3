// The per-request authenticator object: its records, trace lines, the
// set-up from the queued record and the refusal, the key that ties a table
// entry to the sending host, the unregister tests and the source-address
// test that trust decisions rely on.
#include "cMsgIPAddress.h"
#include "headerFields.h"
#include "sipAuthTrace.h"
#include "sipBaseAuth.h"
#include "sipBaseAuthMsg.h"
#include "sipCmnControl.h"
#include "sipCmnFqdnUtils.h"
#include "sipCmnTrace.h"
#include "sipCmnTxUtils.h"
#include "sipCmnUtils.h"
#include "sipCmnVytComSepList.h"
#include "sipQMessage.h"
#include "sipToken.h"

#include <string.h>

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#define SIPAUTH_SRC "src/sipBaseAuth"

cSipBaseAuth::cSipBaseAuth()
{
    // The text fields start as "0" with their first byte cleared: empty.
    std::memset(&m_sysEntry, 0, sizeof(m_sysEntry));
    std::memset(&m_subEntry, 0, sizeof(m_subEntry));
    // Room for the longest stored password, so that assigning one never
    // moves the member to a new buffer and leaves the old one unwiped.
    m_password.reserve(sizeof(m_sysEntry.m_remotePassword));
}

cSipBaseAuth::~cSipBaseAuth()
{
    // Passwords of the records and members do not outlive the request in
    // freed memory.
    ::explicit_bzero(m_sysEntry.m_localPassword, sizeof(m_sysEntry.m_localPassword));
    ::explicit_bzero(m_sysEntry.m_remotePassword, sizeof(m_sysEntry.m_remotePassword));
    ::explicit_bzero(m_subEntry.m_password, sizeof(m_subEntry.m_password));
    // The whole buffer: a cleared member still holds its last password.
    ::explicit_bzero(m_password.data(), m_password.capacity());
}

const char* cSipBaseAuth::subRealm() const { return m_subEntry.m_realm; }
const char* cSipBaseAuth::subUserName() const { return m_subEntry.m_userName; }
const char* cSipBaseAuth::subPassword() const { return m_subEntry.m_password; }
bool cSipBaseAuth::sysIsTrusted() const { return std::strcmp(m_sysEntry.m_trusted, "1") == 0; }
const char* cSipBaseAuth::sysLocalRealm() const { return m_sysEntry.m_localRealm; }
const char* cSipBaseAuth::sysLocalUserName() const { return m_sysEntry.m_localUserName; }
const char* cSipBaseAuth::sysLocalPassword() const { return m_sysEntry.m_localPassword; }
const char* cSipBaseAuth::sysRemoteRealm() const { return m_sysEntry.m_remoteRealm; }
const char* cSipBaseAuth::sysRemoteUserName() const { return m_sysEntry.m_remoteUserName; }
const char* cSipBaseAuth::sysRemotePassword() const { return m_sysEntry.m_remotePassword; }

void cSipBaseAuth::authTrace(unsigned level, const char* src, int line, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    sipCmnCallTraceV(level, false, isTraceOn(), static_cast<int>(m_traceCallId), src != nullptr ? src : "", line,
                     format, ap);
    va_end(ap);
}

void cSipBaseAuth::setupFromRecord(sip_msg_struct_t* msg)
{
    if (msg == nullptr)
        return;
    m_traceCallId = msg->m_traceCallId;
    if ((msg->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0)
        m_flags |= SIP_AUTH_FLAG_TRACE;
    else
        m_flags &= static_cast<uint16_t>(~SIP_AUTH_FLAG_TRACE);
    const char* method = msg->pSipObject != nullptr ? methodToken2str(msg->pSipObject->getMethodToken()) : nullptr;
    sipCopyText(m_method, static_cast<int>(sizeof(m_method)), method);
    m_srcAddr = msg->m_remoteAddr.m_addr;
}

bool cSipBaseAuth::refuse(sip_msg_struct_t* msg, std::string& response, const char* reason)
{
    m_responseCode = 403;
    m_failureReason = reason != nullptr ? reason : "";
    buildChallengeMsg(msg, response, m_failureReason.c_str(), false);
    return true;
}

bool sipHostNamesAddress(const char* host, const cMsgIPAddress& addr)
{
    if (host == nullptr || host[0] == '\0' || addr.isZero())
        return false;
    if (cMsgIPAddress::isValid(host))
    {
        cMsgIPAddress a;
        return a.setIPAddress(host) && a == addr;
    }
    cSocketData addrs;
    if (sipGet_A_RecordsfromMap(host, addrs, SIP_XLA_REQUESTER) != 0)
        return false;
    const int count = addrs.m_count < 2 ? addrs.m_count : 2;
    for (int i = 0; i < count; ++i)
    {
        cMsgIPAddress a;
        if (a.setIPAddress(addrs.getHost(i)) && a == addr)
            return true;
    }
    return false;
}

bool cSipBaseAuth::isRealSource(const char* host)
{
    return sipHostNamesAddress(host, m_srcAddr);
}

void cSipBaseAuth::buildAuthInfoKey(cSip* sip, char* key, int keySize)
{
    if (sip == nullptr || key == nullptr || keySize <= 0)
        return;
    key[keySize - 1] = '\0';
    if (sipparts::viaCount(*sip) == 0)
        return;
    const sipparts::sHostPort v = sipparts::bottomViaHostPort(*sip);
    const std::size_t used = std::strlen(key);
    if (used + 1 < static_cast<std::size_t>(keySize))
    {
        // "@<host>:<port>" (the host's first 255 characters) appended as far
        // as the key holds it, with its terminator.
        char port[16];
        const std::size_t portLength =
            static_cast<std::size_t>(std::to_chars(port, port + sizeof port, v.port).ptr - port);
        const std::string_view parts[] = {"@", std::string_view(v.host).substr(0, 255), ":",
                                          std::string_view(port, portLength)};
        char* out = key + used;
        std::size_t room = static_cast<std::size_t>(keySize) - used - 1;
        for (const std::string_view part : parts)
        {
            const std::size_t n = part.size() < room ? part.size() : room;
            std::memcpy(out, part.data(), n);
            out += n;
            room -= n;
        }
        *out = '\0';
    }
    key[keySize - 1] = '\0';
}

bool cSipBaseAuth::isUnregister(cSip* sip)
{
    if (sip == nullptr || sip->getMethodToken() != SIP_TOKEN_REGISTER)
        return false;
    if (sip->expiresExists() && sip->getParserInfo()->expiresHdr.value == 0)
    {
        AUTH_TRC(SIPCMN_TRC_INFO, "processUnregister: returns TRUE for Expires=0 header");
        return true;
    }
    const int count = sipauthmsg::contactCount(*sip);
    for (int i = 0; i < count; ++i)
    {
        const sNameAddr_spi* c = sipauthmsg::contactAt(*sip, i);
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
    return enabled != 0 && vias == 1;
}
