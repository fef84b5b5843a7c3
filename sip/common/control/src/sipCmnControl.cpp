// Process-wide settings of the SIP libraries.
#include "sipCmnControl.h"

#include "headerFields.h"
#include "sipCmnCfgUtils.h"
#include "sipCmnTraceAt.h"
#include "sipConnHdl.h"
#include "VytClock.h"

#include <openssl/rand.h>
#include <sys/times.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

cSipCmnControl sipCmnControl;
int32_t g_sip_time = 0;
int32_t cConnHdl::defConnPath = 0;

cSipCmnTextsHolder::cSipCmnTextsHolder() { publish(std::make_unique<sSipCmnTexts>()); }

cSipCmnTextsHolder::cSipCmnTextsHolder(const cSipCmnTextsHolder& o)
{
    publish(std::make_unique<sSipCmnTexts>(o.get()));
}

cSipCmnTextsHolder& cSipCmnTextsHolder::operator=(const cSipCmnTextsHolder& o)
{
    if (this != &o)
        publish(std::make_unique<sSipCmnTexts>(o.get()));
    return *this;
}

cSipCmnTextsHolder::~cSipCmnTextsHolder() = default;

void cSipCmnTextsHolder::publish(std::unique_ptr<sSipCmnTexts> next)
{
    m_current.store(next.get(), std::memory_order_release);
    m_versions.push_back(std::move(next));
}

namespace
{
const char* const SRC = "src/sipCmnControl";

std::string randomSecret()
{
    unsigned char raw[32];
    if (RAND_bytes(raw, sizeof(raw)) != 1)
        return std::string();
    char hex[2 * sizeof(raw) + 1];
    cSip::convertBin2Hex(hex, raw, sizeof(raw));
    OPENSSL_cleanse(raw, sizeof(raw));
    std::string s(hex);
    OPENSSL_cleanse(hex, sizeof(hex));
    return s;
}
} // namespace

cSipCmnControl::cSipCmnControl()
{
    const long perSecond = sysconf(_SC_CLK_TCK);
    m_tickLength = perSecond > 0 ? static_cast<int32_t>(1000 / perSecond) : 10;
    updateClockTime();
    m_constructionTime = static_cast<int32_t>(std::time(nullptr));
    // Parameter head of a registration before the process fills it.
    const int32_t head[2] = {31, 0};
    std::memcpy(m_pluginParams, head, sizeof(head));
    m_auth.m_nonceSecret = randomSecret();
}

void cSipCmnControl::setLogicalName(const std::string& name)
{
    updateTexts([&](sSipCmnTexts& t) { t.logicalName = name; });
}
void cSipCmnControl::setFqdn(int i, const std::string& name)
{
    if (i >= 0 && i < 4)
        updateTexts([&](sSipCmnTexts& t) { t.fqdns[i] = name; });
}
void cSipCmnControl::setDnsSrvName(int i, const std::string& name)
{
    if (i >= 0 && i < 4)
        updateTexts([&](sSipCmnTexts& t) { t.dnsSrvNames[i] = name; });
}
void cSipCmnControl::setTtudAlias(int path, const std::string& alias)
{
    if (path < 0 || path >= cSmNetworkInterfaces::KIND_COUNT)
        return;
    updateInterfaces([&](cSmNetworkInterfaces& normal, cSmNetworkInterfaces& s2s) {
        normal.setDispatcher(path, alias, alias, alias);
        s2s.setDispatcher(path, alias, alias, alias);
    });
}
void cSipCmnControl::setNodePhyIpAddr(int node, const char* text)
{
    updateTexts([&](sSipCmnTexts& t) { t.nodePhyIpAddr[node == 2 ? 1 : 0].set(text); });
}
void cSipCmnControl::setProcessName(const std::string& name)
{
    updateTexts([&](sSipCmnTexts& t) { t.processName = name; });
}
void cSipCmnControl::setOwnAliasName(const std::string& name)
{
    updateTexts([&](sSipCmnTexts& t) { t.ownAliasName = name; });
}
void cSipCmnControl::setSoftwareVersion(const std::string& v)
{
    updateTexts([&](sSipCmnTexts& t) { t.softwareVersion = v; });
}
void cSipCmnControl::setNewSoftwareVersion(const std::string& v)
{
    updateTexts([&](sSipCmnTexts& t) { t.newSoftwareVersion = v; });
}
void cSipCmnControl::setAllowedMobileUserAgentTypes(const std::vector<std::string>& types)
{
    updateTexts([&](sSipCmnTexts& t) { t.mobileUaTypes = types; });
}
void cSipCmnControl::setSsoFiles(const std::string& decryption, const std::string& verification)
{
    updateTexts([&](sSipCmnTexts& t) {
        t.m_ssoDecryptCertPathFileName = decryption;
        t.m_ssoVerifyCertPathFileName = verification;
    });
}
void cSipCmnControl::setWildcardedResponsibleDomains(const std::string& d)
{
    updateTexts([&](sSipCmnTexts& t) { t.wildcardedDomains = d; });
}

void cSipCmnControl::setOfficeCode(const std::string& code)
{
    updateTexts([&](sSipCmnTexts& t) {
        for (int i = 0; i < 4; ++i)
            t.healthCheckPrefix[i] = code + static_cast<char>('1' + i);
    });
}

void cSipCmnControl::sipSetupOtherCfgData()
{
    std::memset(m_pluginParams, 0, sizeof(m_pluginParams));
    const int32_t head[2] = {2, m_instanceKey};
    std::memcpy(m_pluginParams, head, sizeof(head));
    // 68-byte zero-terminated alias field: at most 65 characters.
    const std::string& alias = getOwnAliasName();
    std::memcpy(m_pluginParams + sizeof(head), alias.data(), std::min<std::size_t>(alias.size(), 65));
}

int32_t cSipCmnControl::getMaxEPsInAssociationChain() const
{
    return m_auth.m_centralSbcSupport == 0 ? 1 : m_maxEPsInAssociationChain;
}

void cSipCmnControl::setParseQThresh(uint32_t first, uint32_t drop, uint32_t maximum)
{
    // Unsigned on purpose: a drop threshold below the first level wraps, as
    // the overload control has always seen it.
    m_setParseThresh_l1 = first;
    m_setParseThresh_l6 = maximum;
    uint32_t* const lower[4] = {&m_setParseThresh_l1_1, &m_setParseThresh_l1_2, &m_setParseThresh_l1_3,
                                &m_setParseThresh_l1_4};
    uint32_t* const upper[4] = {&m_setParseThresh_l2, &m_setParseThresh_l3, &m_setParseThresh_l4,
                                &m_setParseThresh_l5};
    for (uint32_t k = 1; k <= 4; ++k)
    {
        *lower[k - 1] = first + ((drop - first) * (20u * k)) / 100u;
        *upper[k - 1] = drop + ((maximum - drop) * (20u * k)) / 100u;
    }
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "m_setParseThresh_l1 = %d", static_cast<int>(m_setParseThresh_l1));
    for (int k = 0; k < 4; ++k)
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "m_setParseThresh_l1_%d = %d", k + 1, static_cast<int>(*lower[k]));
    for (int k = 0; k < 4; ++k)
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "m_setParseThresh_l%d = %d", k + 2, static_cast<int>(*upper[k]));
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "m_setParseThresh_l6 = %d", static_cast<int>(m_setParseThresh_l6));
}

void cSipCmnControl::setQueueThresholds()
{
    m_setParseDropThresh = m_dropParseQThresh;
    setParseQThresh(m_parseQMaxThresh, m_dropParseQThresh, static_cast<uint32_t>(m_maxMsgQueueSize));
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "setQueueThresholds:|n  m_setParseDropThresh=%d\n ",
                    static_cast<int>(m_setParseDropThresh));
}

bool cSipCmnControl::isFeatureQoSCDRsEnabled() const
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "XXX - getQoSCDRsEnable() is : %d", m_qosCDRs ? 1 : 0);
    return m_qosCDRs;
}

void cE911Mode::readE911modeVYT()
{
    int count = 0;
    int value = 0;
    if (sipGetConfigParam("Quv/Main/EmergencyMode", count, value, 0) != 0)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "E911mode not changed");
        return;
    }
    if (static_cast<uint32_t>(value) > E911_PSAP)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Invalid value of E911Mode[%d]. Setting default", value);
        value = E911_ENTERPRISE;
    }
    setE911mode(static_cast<eE911Mode>(value));
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "E911mode[%d]", value);
}

ng911CallDataInfo::ng911CallDataInfo()
    : m_types{{"EmergencyCallData.ProviderInfo+xml", 57},  {"EmergencyCallData.DeviceInfo+xml", 58},
              {"EmergencyCallData.SubsriberInfo+xml", 59}, {"EmergencyCallData.ContactInfo+xml", 60},
              {"EmergencyCallData.HealthInfo+xml", 61},    {"EmergencyCallData.ServiceInfo+xml", 62},
              {"EmergencyCallData.CommentInfo+xml", 63},   {"EmergencyCallData.FloorPlanInfo+xml", 64},
              {"EmergencyCallData.CallerInfo+xml", 65},    {"common-alerting-protocol+xml", 66}}
{
    std::sort(m_types.begin(), m_types.end());
}

int32_t ng911CallDataInfo::getPduType(const char* bodyType) const
{
    if (bodyType == nullptr)
        return 0;
    const auto it = std::lower_bound(m_types.begin(), m_types.end(), bodyType,
                                     [](const auto& e, const char* k) { return std::strcmp(e.first.c_str(), k) < 0; });
    return (it != m_types.end() && it->first == bodyType) ? it->second : 0;
}

void cSipCmnControl::setOwnAddresses(const char* sipV4, const char* s2sV4, const char* sipV6, const char* s2sV6,
                                     bool single)
{
    setVirtualAddresses(sipV4, sipV6, s2sV4, s2sV6);
    m_singleAddress = single;
}

uint16_t cSipCmnControl::getTlsPortForFlexIpConfig(bool server2server, XLA::ContactAddrType type) const
{
    if (!server2server)
        return m_ports[1];
    if (type == XLA::CONTACT_ADDR_IPV4 || type == XLA::CONTACT_ADDR_IPV6)
    {
        const int v = type == XLA::CONTACT_ADDR_IPV4 ? 0 : 1;
        const sSipCmnTexts& t = texts();
        const char* normal = t.addrs[0].own[v].text();
        const char* s2s = t.addrs[1].own[v].text();
        if (v == 0)
            SIPCMN_TRACE_AT("src/sipCmnControl", SIPCMN_TRC_DETAIL,
                            "INFO: isYOCConfiguredWithSingleIP() = %d, IP address for SIP(TLS/MTLS): "
                            "m_virtualIpAddr=[%s], m_virtualIpAddrServer2Server=[%s]",
                            m_singleAddress ? 1 : 0, normal, s2s);
        else
            SIPCMN_TRACE_AT("src/sipCmnControl", SIPCMN_TRC_DETAIL,
                            "INFO: isYOCConfiguredWithSingleIP() = %d, IP address for SIP(TLS/MTLS): "
                            "m_virtualIpV6Addr=[%s], m_virtualIpV6AddrServer2Server=[%s]",
                            m_singleAddress ? 1 : 0, normal, s2s);
        return std::strcmp(normal, s2s) == 0 ? m_ports[2] : m_ports[1];
    }
    if (!m_singleAddress)
        return m_ports[1];
    SIPCMN_TRACE_AT("src/sipCmnControl", SIPCMN_TRC_DETAIL, "INFO: Using Mtls port=%d", m_ports[2]);
    return m_ports[2];
}

void cSipCmnControl::updateClockTime()
{
    if (m_clockHeld)
        return;
    struct tms t;
    const clock_t ticks = times(&t);
    const long perSecond = sysconf(_SC_CLK_TCK);
    if (ticks == static_cast<clock_t>(-1) || perSecond <= 0)
        return;
    m_tickLength = static_cast<int32_t>(1000 / perSecond);
    m_clockTime = static_cast<int64_t>(ticks) * m_tickLength;
}

int64_t cSipCmnControl::getClockTime() const
{
    return m_clockTime + vyt::movedClockOffsetNs() / 1000000;
}
