// Process-wide settings of the SIP libraries (cSipCmnControl): the values
// that the lists, queues, events and timers read. Built when the library is
// loaded with its defaults; readConfig() reads the configuration store at
// start-up and on every change.
#pragma once

#include "XlaContactAddr.h"
#include "cMsgIPAddress.h"
#include "sipSmNetworkInterfaces.h"

#include <cstdint>

class cSipCmnControl
{
public:
    cSipCmnControl();

    // Reads "Quv/Sip/Timer_T1", "Quv/Sip/Timer_T2",
    // "Quv/Sip/max_message_queue_size" (defaults kept for keys that are
    // absent or not positive numbers) and the node-1 and node-2 physical
    // addresses "Quv/Main/node1PhyIpAddr", "Quv/Main/node2PhyIpAddr".
    void readConfig();

    // clock := process tick count (times) × milliseconds per tick.
    void updateClockTime();
    int64_t getClockTime() const { return m_clockTime; }
    // Sets the clock directly (tests and tools that move time by hand).
    void setClockTime(int64_t ms) { m_clockTime = ms; }

    bool isMultiThreaded() const { return m_multiThreaded; }
    void setMultiThreaded(bool on) { m_multiThreaded = on; }

    int32_t getT1() const { return m_t1; }
    int32_t getT2() const { return m_t2; }
    void setTimers(int32_t t1, int32_t t2)
    {
        m_t1 = t1;
        m_t2 = t2;
    }
    int32_t getMaxMsgQueueSize() const { return m_maxMsgQueueSize; }
    void setMaxMsgQueueSize(int32_t n) { m_maxMsgQueueSize = n; }

    const cMsgIPAddress& getNodePhyIpAddr(int node) const { return m_nodePhyIpAddr[node == 2 ? 1 : 0]; }
    void setNodePhyIpAddr(int node, const char* text) { m_nodePhyIpAddr[node == 2 ? 1 : 0].setIPAddress(text); }

    // Own listening ports in the order SIP (UDP and TCP), TLS, mutual TLS.
    uint16_t getSipPort(int which) const { return (which >= 0 && which < 3) ? m_ports[which] : 0; }
    void setSipPorts(uint16_t sip, uint16_t tls, uint16_t mtls)
    {
        m_ports[0] = sip;
        m_ports[1] = tls;
        m_ports[2] = mtls;
    }
    // The node's SIP address and its server-to-server address of each IP
    // version, and whether one address serves both.
    void setOwnAddresses(const char* sipV4, const char* s2sV4, const char* sipV6, const char* s2sV6, bool single);

    // TLS port to write for a peer: the mutual-TLS port for server-to-server
    // traffic when the node's SIP address of that kind is also its
    // server-to-server address (for other kinds: when one address serves
    // both), else the TLS port.
    uint16_t getTlsPortForFlexIpConfig(bool server2server, XLA::ContactAddrType type) const;

    // The node addresses and the server-to-server addresses of the cluster,
    // and whether one address serves SIP and server-to-server traffic.
    cSmNetworkInterfaces& nodeInterfaces() { return m_nodeIfs; }
    cSmNetworkInterfaces& server2serverInterfaces() { return m_s2sIfs; }
    const cSmNetworkInterfaces& nodeInterfaces() const { return m_nodeIfs; }
    const cSmNetworkInterfaces& server2serverInterfaces() const { return m_s2sIfs; }
    bool isSingleAddress() const { return m_singleAddress; }

    static constexpr int32_t DEFAULT_T1 = 500;
    static constexpr int32_t DEFAULT_T2 = 4000;
    static constexpr int32_t DEFAULT_MAX_MSG_QUEUE_SIZE = 10000;

private:
    // Set by the constructor: the SIP code keeps per-thread lists.
    bool m_multiThreaded = true;
    int64_t m_clockTime = 0;
    int32_t m_t1 = DEFAULT_T1;
    int32_t m_t2 = DEFAULT_T2;
    int32_t m_maxMsgQueueSize = DEFAULT_MAX_MSG_QUEUE_SIZE;
    cMsgIPAddress m_nodePhyIpAddr[2] = {};
    uint16_t m_ports[3] = {5060, 5061, 5061};
    cMsgIPAddress m_sipAddr[2] = {};  // IPv4, IPv6
    cMsgIPAddress m_s2sAddr[2] = {};
    bool m_singleAddress = false;
    cSmNetworkInterfaces m_nodeIfs;
    cSmNetworkInterfaces m_s2sIfs;
};

extern cSipCmnControl sipCmnControl;
