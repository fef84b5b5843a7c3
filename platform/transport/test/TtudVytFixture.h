// Fixture of the tests through real platform messaging: a node directory of
// its own, the test registered as "uagate11", and vyttransport started as
// "ttudProc1" in that node.
#pragma once

#include "TtudTestUtil.h"

#include "VytCom.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>
#include <vector>

namespace ttudtest
{
struct sVytMsg
{
    int32_t m_type = 0;
    std::vector<uint8_t> m_body;
    std::string m_sender;
};

class cTransportProcessFixture : public ::testing::Test
{
protected:
    // With a node daemon program: start it with a node file that runs the
    // transport (program ttudProc1, alias ttudGroup1); without: start the
    // transport directly.
    explicit cTransportProcessFixture(const char* nodeProgram = nullptr) : m_nodeProgram(nodeProgram) {}
    void SetUp() override;
    void TearDown() override;

    // Sends to the transport process, retrying while it is still starting.
    bool sendToTransport(uint32_t type, const std::vector<uint8_t>& body);
    // Registers a SIP listening point for "uagate11" on a free port and returns
    // the port (0 on failure). A port taken by someone else between choosing
    // and binding is answered with an error reply; then another is tried.
    uint16_t registerOnFreePort(int32_t transport);
    // Receives one message (of `type` when not 0) within the time-out.
    bool receive(sVytMsg& out, int timeoutMs = 5000, int32_t type = 0);
    // Sends the datagram `text` from `phone` to the transport's UDP port until
    // the transport hands it on as a transport-in message (into `out`). The
    // registration of the port is handled asynchronously, so the first
    // datagrams may arrive before it is in place: up to 50 tries, 200 ms each.
    bool sendUntilDelivered(const cSock& phone, const std::string& text, uint16_t udpPort, sVytMsg& out);
    // Starts a program in the node directory with output to a file there; returns its pid.
    pid_t spawn(const std::vector<std::string>& argv, const std::string& logicalName, const std::string& outFile);
    // Waits for a child to end (at most timeoutMs; then kills it). Returns its exit status, -1 when killed.
    int waitChild(pid_t pid, int timeoutMs);
    std::string readFile(const std::string& path) const;

    const char* m_nodeProgram;
    std::string m_dir;
    std::string m_transportName = "ttudProc1";   // where the test sends its transport messages
    std::string m_transportOut;                   // the transport's output file
    pid_t m_transport = -1;                       // the transport, or the node daemon
    std::vector<pid_t> m_children;
};

// A port that was free a moment ago (bound with port 0, then released).
uint16_t freePort(bool tcp);
} // namespace ttudtest
