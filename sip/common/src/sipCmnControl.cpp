// Process-wide settings of the SIP libraries.
#include "sipCmnControl.h"

#include "VytCfg.h"

#include <sys/times.h>
#include <unistd.h>

cSipCmnControl sipCmnControl;

cSipCmnControl::cSipCmnControl() : m_multiThreaded(true) {}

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
    char text[64];
    VytCfgGetParamString("Quv/Main/node1PhyIpAddr", text, sizeof(text), "");
    m_nodePhyIpAddr[0].init();
    m_nodePhyIpAddr[0].setIPAddress(text);
    VytCfgGetParamString("Quv/Main/node2PhyIpAddr", text, sizeof(text), "");
    m_nodePhyIpAddr[1].init();
    m_nodePhyIpAddr[1].setIPAddress(text);
    VytCfgEndParam();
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

void cSipCmnControl::updateClockTime()
{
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
