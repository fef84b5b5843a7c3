// Process-wide settings of the SIP libraries.
#include "sipCmnControl.h"

#include "VytCfg.h"
#include "headerFields.h"
#include "sipCmnCfgUtils.h"
#include "sipCmnFqdnUtils.h"

#include <openssl/rand.h>
#include <sys/times.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

cSipCmnControl sipCmnControl;

namespace
{
int32_t readInt(const char* key, int32_t def)
{
    int32_t v = def;
    if (VytCfgGetParamValue(key, &v, def) != 0)
        return def;
    return v;
}

std::string readText(const char* key, const char* def)
{
    char text[512];
    VytCfgGetParamString(key, text, sizeof(text), def);
    text[sizeof(text) - 1] = '\0';
    return text;
}

// Boolean keys are written "VytTrue" / "VytFalse" (or a number).
bool readBool(const char* key, bool def)
{
    const std::string t = readText(key, def ? "VytTrue" : "VytFalse");
    if (t == "VytTrue" || t == "true" || t == "TRUE")
        return true;
    if (t == "VytFalse" || t == "false" || t == "FALSE" || t.empty())
        return false;
    return std::strtol(t.c_str(), nullptr, 10) != 0;
}

std::vector<std::string> splitLowerList(const std::string& text)
{
    std::vector<std::string> out;
    std::string cur;
    for (const char ch : text + ",")
    {
        if (ch == ',')
        {
            while (!cur.empty() && cur.back() == ' ')
                cur.pop_back();
            if (!cur.empty())
                out.push_back(cur);
            cur.clear();
        }
        else if (ch != ' ' || !cur.empty())
            cur.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
    }
    return out;
}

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

cSipCmnControl::cSipCmnControl() : m_multiThreaded(true)
{
    m_auth.m_nonceSecret = randomSecret();
}

void cSipCmnControl::setOfficeCode(const std::string& code)
{
    for (int i = 0; i < 4; ++i)
        m_healthCheckPrefix[i] = code + static_cast<char>('1' + i);
}

int32_t cSipCmnControl::getMaxEPsInAssociationChain() const
{
    if (m_auth.m_centralSbcSupport == 0)
        return 1;
    return std::clamp(m_maxEPsInAssociationChain, 1, 5);
}

void cSipCmnControl::readAuthConfig()
{
    sAuthSettings& a = m_auth;
    a.m_cleanAuthentication = readBool("Quv/Sip/CleanAuthentication", false);
    a.m_authTraverseViaHdrs = readBool("Quv/Sip/AuthTraverseViaHdrs", false);
    a.m_yrvoMutualAuth = readInt("Quv/MobileClient/YRVOMutualAuth", 0) == 1;
    a.m_enableSBCunregister = readInt("Quv/Sip/EnableSBCunregister", 1);
    a.m_centralSbcSupport = readInt("Quv/Sip/CentralSbcSupport", 1);
    a.m_authReplayAttackCheck = readInt("Quv/Sip/AuthReplayAttackCheck", 0);
    a.m_authServerQopOptions = readInt("Quv/Sip/AuthServerQopOptions", 0x1f);
    a.m_authNonceLifetime = readInt("Quv/Sip/AuthNonceLifetime", 300);
    a.m_authMaxAttempts = readInt("Quv/Sip/AuthMaxAttempts", 5);
    a.m_authInfoTableSize = readInt("Quv/Sip/sipAuthInfoTableSize", 20000);
    a.m_accessTokenLifeTime = readInt("Quv/Sip/AccessTokenLifeTime", 10000);
    a.m_ssoDocClockSkew = readInt("Quv/Sip/SSODocClockSkew", 30);
    a.m_enableSSOAuthentication = readBool("Quv/Sip/EnableSSOAuthentication", false);
    // A configured secret keeps nonces valid across a restart and between
    // the two nodes; without one each process draws its own.
    std::string secret = readText("Quv/Sip/AuthNonceSecret", "");
    if (!secret.empty())
    {
        OPENSSL_cleanse(a.m_nonceSecret.data(), a.m_nonceSecret.capacity());
        a.m_nonceSecret = secret;
    }
    OPENSSL_cleanse(secret.data(), secret.capacity());
}

void cSipCmnControl::readConfig()
{
    int32_t v = 0;
    VytCfgBeginParam();
    if (VytCfgGetParamValue("Quv/Sip/Timer_T1", &v, DEFAULT_T1) == 0 && v > 0)
        m_t1 = v;
    if (VytCfgGetParamValue("Quv/Sip/Timer_T2", &v, DEFAULT_T2) == 0 && v > 0)
        m_t2 = v;
    if (VytCfgGetParamValue("Quv/Sip/max_message_queue_size", &v, DEFAULT_MAX_MSG_QUEUE_SIZE) == 0 && v > 0)
        m_maxMsgQueueSize = v;
    if (VytCfgGetParamValue("Quv/Sip/sip_max_transactions", &v, DEFAULT_MAX_TRANSACTIONS) == 0 && v > 0)
        m_maxTransactions = v;
    {
        char flag[32];
        if (VytCfgGetParamString("Quv/Sip/EnableStaleTxnLog", flag, sizeof(flag), "VytTrue") == 0)
            m_staleTxnLog = sipCfgFlagValue(flag);
    }
    char text[64];
    VytCfgGetParamString("Quv/Main/node1PhyIpAddr", text, sizeof(text), "");
    m_nodePhyIpAddr[0].init();
    m_nodePhyIpAddr[0].setIPAddress(text);
    VytCfgGetParamString("Quv/Main/node2PhyIpAddr", text, sizeof(text), "");
    m_nodePhyIpAddr[1].init();
    m_nodePhyIpAddr[1].setIPAddress(text);

    m_bypassDA = readInt("Quv/Sip/BypassDA", 0);
    m_mobileUaTypes = splitLowerList(readText("Quv/Sip/AllowedMobileUserAgentTypes", ""));
    setOfficeCode(readText("Quv/TCG/OfficeCode", "999999999"));
    m_healthCheck1 = readBool("Quv/TCG/SystemHealthCheck1", false);
    m_healthCheck2 = readBool("Quv/TCG/SystemHealthCheck2", false);
    readAuthConfig();
    m_maxEPsInAssociationChain = readInt("Quv/Main/MaxEPsInAssociationChain", 1);
    m_wildcardedDomains = readText("Quv/Sip/WildcardedResponsibleDomains", "");
    m_useNscd = readBool("Quv/Sip/UseNSCDForDNSLookup", false);
    m_blacklistedFqdnTimeout = readInt("Quv/FqdnRes/BlacklistedFqdnTimeout", 3600);
    VytCfgEndParam();
    applyFqdnResolutionSettings();
}

void cSipCmnControl::onConfigChange(const char* key)
{
    readConfig();
    if (key != nullptr && std::strcmp(key, "Quv/Sip/SipDumpFQDNHeap") == 0)
        dumpFqdnCache();
}

void cSipCmnControl::setOwnAddresses(const char* sipV4, const char* s2sV4, const char* sipV6, const char* s2sV6,
                                     bool single)
{
    const char* texts[4] = {sipV4, s2sV4, sipV6, s2sV6};
    cMsgIPAddress* slots[4] = {&m_sipAddr[0], &m_s2sAddr[0], &m_sipAddr[1], &m_s2sAddr[1]};
    for (int i = 0; i < 4; ++i)
    {
        slots[i]->init();
        if (texts[i] != nullptr)
            slots[i]->setIPAddress(texts[i]);
    }
    m_singleAddress = single;
}

uint16_t cSipCmnControl::getTlsPortForFlexIpConfig(bool server2server, XLA::ContactAddrType type) const
{
    if (!server2server)
        return m_ports[1];
    bool same = m_singleAddress;
    if (type == XLA::CONTACT_ADDR_IPV4 || type == XLA::CONTACT_ADDR_IPV6)
    {
        const int v = (type == XLA::CONTACT_ADDR_IPV4) ? 0 : 1;
        same = !m_sipAddr[v].isZero() && m_sipAddr[v] == m_s2sAddr[v];
    }
    return same ? m_ports[2] : m_ports[1];
}

uint32_t cSipCmnControl::nextTxId()
{
    return std::atomic_ref<uint32_t>(m_txIdCounter).fetch_add(1);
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
    m_clockTime = static_cast<int64_t>(ticks) * (1000 / perSecond);
}

void cSmNetworkInterfaces::add(const char* addrText, int32_t node, int32_t ifType)
{
    sEntry e{};
    e.m_addr.init();
    if (addrText == nullptr || !e.m_addr.setIPAddress(addrText))
        return;
    e.m_node = node;
    e.m_ifType = ifType;
    m_entries.push_back(e);
}

bool cSmNetworkInterfaces::getNodeValues(const cMsgIPAddress& addr, int32_t& node, int32_t& ifType) const
{
    for (const sEntry& e : m_entries)
        if (e.m_addr == addr)
        {
            node = e.m_node;
            ifType = e.m_ifType;
            return true;
        }
    return false;
}
