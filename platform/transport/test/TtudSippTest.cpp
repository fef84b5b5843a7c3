// sipp drives OPTIONS and INVITE scenarios over UDP and TCP into vyttransport;
// a test receiver registered on the platform answers every request through
// transport-out. sipp runs on loopback with a bounded number of calls and a
// global time-out, so it always ends.
#include "TtudVytFixture.h"

#include <atomic>
#include <poll.h>
#include <sstream>
#include <thread>

using namespace ttudtest;

namespace
{
// The value of the first header `name` (full line without the name), "" when absent.
std::vector<std::string> headerLines(const std::string& text, const std::string& name)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            break;
        if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == ':')
            out.push_back(line);
    }
    return out;
}

// A response to `request` (RFC 3261 8.2.6: Via, From, To with a tag, Call-ID, CSeq copied).
std::string respond(const std::string& request, int code, const char* reason, uint16_t port, bool tcp)
{
    std::string r = "SIP/2.0 " + std::to_string(code) + " " + reason + "\r\n";
    for (const std::string& v : headerLines(request, "Via"))
        r += v + "\r\n";
    for (const char* h : {"From", "Call-ID", "CSeq"})
        for (const std::string& v : headerLines(request, h))
            r += v + "\r\n";
    for (const std::string& v : headerLines(request, "To"))
        r += v + (v.find(";tag=") == std::string::npos && code > 100 ? ";tag=ttud-test" : "") + "\r\n";
    if (request.compare(0, 6, "INVITE") == 0 && code == 200)
        r += "Contact: <sip:callee@127.0.0.1:" + std::to_string(port) + (tcp ? ";transport=tcp" : "") + ">\r\n";
    r += "Content-Length: 0\r\n\r\n";
    return r;
}

class TtudSippTest : public cTransportProcessFixture
{
protected:
    // Answers requests until stopped: OPTIONS, BYE -> 200; INVITE -> 100 and 200; ACK -> nothing.
    void answerLoop()
    {
        while (!m_stop)
        {
            sVytMsg m;
            if (!receive(m, 100, static_cast<int32_t>(SRS_TTUD_IN_MSG)))
                continue;
            sIn in{};
            if (!parseIn(m.m_body, in))
                continue;
            ++m_requests;
            const std::string& t = in.m_text;
            std::vector<std::string> answers;
            const bool tcp = in.m_head.transport != WIB_TT_UDP;
            if (t.compare(0, 6, "INVITE") == 0)
                answers = {respond(t, 100, "Trying", in.m_head.localPort, tcp), respond(t, 200, "OK", in.m_head.localPort, tcp)};
            else if (t.compare(0, 3, "ACK") != 0 && t.compare(0, 4, "SIP/") != 0)
                answers = {respond(t, 200, "OK", in.m_head.localPort, tcp)};
            char local[IP_ADDRESS_TEXT_SIZE], remote[IP_ADDRESS_TEXT_SIZE];
            in.m_head.localAddr.getIPAddressText(local, sizeof local);
            in.m_head.remoteAddr.getIPAddressText(remote, sizeof remote);
            for (const std::string& a : answers)
                sendToTransport(SRS_TTUD_OUT_MSG, makeOut(-1, 200, in.m_head.conHdl, in.m_head.transport, local,
                                                          in.m_head.localPort, remote, in.m_head.remotePort, a));
        }
    }

    // Runs one sipp scenario to the end; returns its exit status. A local port
    // taken between choosing and binding is retried with another.
    int runSipp(const std::string& scenario, const char* transport, uint16_t port, int calls)
    {
        const std::string out = m_dir + "/sipp-" + scenario + "-" + transport + ".out";
        int status = -1;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            const pid_t pid = spawn({SIPP_PROGRAM, "127.0.0.1:" + std::to_string(port), "-sf",
                                     std::string(TTUD_SIPP_DIR) + "/" + scenario + ".xml", "-t", transport, "-i",
                                     "127.0.0.1", "-p", std::to_string(freePort(std::string(transport) == "t1")),
                                     "-m", std::to_string(calls), "-r", "20", "-timeout", "20s", "-timeout_error",
                                     "-nostdin", "-max_socket", "64"},
                                    "", out);
            status = waitChild(pid, 30000);
            if (status == 0 || readFile(out).find("Unable to bind main socket") == std::string::npos)
                break;
        }
        if (status != 0)
            ADD_FAILURE() << "sipp " << scenario << " over " << transport << " ended with " << status << "\n"
                          << readFile(out);
        return status;
    }

    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
};
} // namespace

TEST_F(TtudSippTest, OptionsAndInviteScenariosOverUdpAndTcp)
{
    const uint16_t udpPort = registerOnFreePort(WIB_TT_UDP);
    const uint16_t tcpPort = registerOnFreePort(WIB_TT_TCP);
    ASSERT_NE(udpPort, 0);
    ASSERT_NE(tcpPort, 0);
    // Registration is asynchronous: the TCP listener accepting a connection shows both are done.
    cSock probe;
    for (int i = 0; i < 200 && probe.fd() < 0; ++i)
    {
        probe = cSock::tcpConnect("127.0.0.1", tcpPort);
        if (probe.fd() < 0)
            poll(nullptr, 0, 10);
    }
    ASSERT_GE(probe.fd(), 0);
    probe.close();

    std::thread answerer([this] { answerLoop(); });
    EXPECT_EQ(runSipp("options", "u1", udpPort, 3), 0);
    EXPECT_EQ(runSipp("invite", "u1", udpPort, 5), 0);
    EXPECT_EQ(runSipp("options", "t1", tcpPort, 3), 0);
    EXPECT_EQ(runSipp("invite", "t1", tcpPort, 5), 0);
    m_stop = true;
    answerer.join();
    // 2 x (3 OPTIONS + 5 x (INVITE, ACK, BYE)), retransmissions aside.
    EXPECT_GE(m_requests.load(), 36);
}
