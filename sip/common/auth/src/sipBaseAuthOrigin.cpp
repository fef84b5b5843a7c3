// Checks a single-sign-on document or an access token must pass before it
// is trusted: the request came from a connector appliance over the
// mutual-TLS interface, the token belongs to the endpoint named in the From
// header (epid parameter), and a document is younger than its lifetime.
#include "OpTime.h"
#include "sipAuthMsgParts.h"
#include "sipBaseAuth.h"
#include "sipCmnChecks.h"
#include "sipCmnControl.h"
#include "sipCmnTrace.h"
#include "sipCmnUtils.h"
#include "sipQMessage.h"
#include "sipSsoDecryptData.h"
#include "sipTokenXla.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace
{
const char* const SRC = "src/sipBaseAuth";

int64_t defaultSsoWallClock()
{
    return static_cast<int64_t>(wibTime());
}

// A Via list longer than the parser keeps cannot be examined.
constexpr int MAX_VIA_FOR_ORIGIN = 15;
} // namespace

cSip* cSipBaseAuth::beginTokenCheck(sip_msg_struct_t* msg, std::string& response, const char* entry)
{
    authTrace(SIPCMN_TRC_ENTRY_EXIT, SRC, __LINE__, "=>ENTER %s", entry);
    cSip* sip = msg != nullptr ? msg->pSipObject : nullptr;
    if (sip == nullptr)
    {
        m_responseCode = 500;
        char reason[SIP_AUTH_REASON_MAX];
        std::snprintf(reason, sizeof(reason), "Failed to  Allocate a New %s Resource.", "pSipObj or pSipMsgStruct");
        buildChallengeMsg(msg, response, reason, false);
        authTrace(SIPCMN_TRC_ENTRY_EXIT, SRC, __LINE__, "<=EXIT %s", entry);
        return nullptr;
    }
    m_responseCode = 200;
    setupFromRecord(msg);
    setTlsPeerName(msg->m_commonName, msg->m_commonNameLength);
    return sip;
}

tSipSsoWallClock gSipSsoWallClock = defaultSsoWallClock;

sSsoDecryptData* sipAllocSsoDecryptData()
{
    return static_cast<sSsoDecryptData*>(std::calloc(1, sizeof(sSsoDecryptData)));
}

void cSipBaseAuth::setTlsPeerName(const char* name, int length)
{
    m_tlsPeerName.clear();
    if (name != nullptr && length > 0)
        m_tlsPeerName.assign(name, static_cast<std::size_t>(length));
}

int cSipBaseAuth::verifyMorvelConnnectApplianceAndMtlsIntf(cSip* sip, bool mtlsUsed, int viaCount)
{
    // The appliance's Via is the second from the bottom: below it only the
    // client that obtained the token or document.
    const int index = viaCount - 2;
    const sipparts::sHostPort hp =
        (sip != nullptr && viaCount >= 2 && viaCount <= MAX_VIA_FOR_ORIGIN) ? sipparts::viaHostPort(*sip, index)
                                                                          : sipparts::sHostPort{};
    if (!hp.present || hp.host.empty())
    {
        authTrace(SIPCMN_TRC_ERROR, SRC, __LINE__,
                  "Via count less than one. Cannot validate Access Token came from Morvel Connector EP");
        m_responseCode = 403;
        m_failureReason = "Authentication: Failed - 19.";
        return 0;
    }
    const std::string alias = hp.host + ":" + std::to_string(hp.port);
    XLA::XlaEpInfoReplyMsg ep;
    if (getEpstateFromXLA(alias.c_str(), ep) != 0)
    {
        authTrace(SIPCMN_TRC_ERROR, SRC, __LINE__,
                  "2nd From last Via host:port%s not found in XLA shared memory. Access Token Authentication fail",
                  alias.c_str());
        m_responseCode = 403;
        m_failureReason = "Authentication: Failed Access Token - 14.";
        return 0;
    }
    if ((ep.m_attributes & SIP_XLA_ATTR_CONNECT_APPLIANCE) == 0)
    {
        authTrace(SIPCMN_TRC_ERROR, SRC, __LINE__,
                  "2nd From last Via host:port%s not an Morvel Connector Appliance. Access Token Authentication fail",
                  alias.c_str());
        m_responseCode = 403;
        m_failureReason = "Authentication: Failed - 15.";
        return 0;
    }
    // A Via is text that any sender writes: the appliance it names must be
    // the peer the request really came from (its source address, or the
    // name in the peer's TLS certificate), else a client could name an
    // appliance in a forged Via.
    const bool peerIsAppliance =
        isRealSource(hp.host.c_str()) ||
        (!m_tlsPeerName.empty() && strcasecmp(m_tlsPeerName.c_str(), hp.host.c_str()) == 0);
    if (!peerIsAppliance)
    {
        authTrace(SIPCMN_TRC_ERROR, SRC, __LINE__,
                  "2nd From last Via host:port%s is not the sender of the request. Access Token Authentication fail",
                  alias.c_str());
        m_responseCode = 403;
        m_failureReason = "Authentication: Failed - 15.";
        return 0;
    }
    if (mtlsUsed && (ep.m_attributes & SIP_XLA_ATTR_MTLS_INTERFACE) != 0)
        return 1;
    authTrace(SIPCMN_TRC_ERROR, SRC, __LINE__,
              "Received Access Token or encrypted SSO doc but the MTLS Interface was not used.");
    m_responseCode = 403;
    m_failureReason = "Authentication: Failed - 16.";
    return 0;
}

int cSipBaseAuth::compareFrEpid(cSip* sip, const char* uuid)
{
    const cSipParserInfo* pi = sip != nullptr ? sip->getParserInfo() : nullptr;
    std::string epid = pi != nullptr ? sipparts::text(pi->from.addr.epid) : std::string();
    const std::string expected = uuid != nullptr ? uuid : "";
    authTrace(SIPCMN_TRC_ERROR, SRC, __LINE__, "Msg Fr hdr epid=%s, SSO Doc or Access Token uuid=%s", epid.c_str(),
              expected.c_str());
    // Two empty texts are no match: a From without epid never matches a
    // token or document that names no endpoint id.
    if (expected.empty() || epid.empty())
        return 1;
    if (epid == expected)
        return 0;
    // Devices send longer ids of which the last 8 characters identify them.
    validateSipFromEpid(sip, epid);
    return epid == expected ? 0 : 1;
}

bool cSipBaseAuth::isSsoDocTimeStampValid(int64_t docTimeStamp)
{
    const int64_t now = gSipSsoWallClock != nullptr ? gSipSsoWallClock() : static_cast<int64_t>(wibTime());
    const int64_t ttl = static_cast<int64_t>(sipCmnControl.auth().m_accessTokenLifeTime) * 60;
    const int64_t age = now - docTimeStamp;
    authTrace(SIPCMN_TRC_INFO, SRC, __LINE__, "current timestamp=%ld, docAge=%ld, TTL=%ld", static_cast<long>(now),
              static_cast<long>(age), static_cast<long>(ttl));
    const int64_t skew = std::max<int64_t>(0, sipCmnControl.auth().m_ssoDocClockSkew);
    if (age < -skew)
    {
        authTrace(SIPCMN_TRC_INFO, SRC, __LINE__,
                  "Timestamp Invalid SSO doc dated %ld s ahead, more than the clock skew=%ld",
                  static_cast<long>(-age), static_cast<long>(skew));
        return false;
    }
    if (age < ttl)
        return true;
    authTrace(SIPCMN_TRC_INFO, SRC, __LINE__, "Timestamp Invalid SSO doc age=%ld, is greater than TTL=%ld",
              static_cast<long>(age), static_cast<long>(ttl));
    return false;
}
