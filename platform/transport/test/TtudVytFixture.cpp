// Fixture of the tests through real platform messaging.
#include "TtudVytFixture.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace ttudtest
{
void cTransportProcessFixture::SetUp()
{
    char tmpl[] = "/tmp/ttud-node-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
    for (const char* v : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_NODE_FILE", "VYT_NODE_ID", "VYT_RESTARTED"})
        unsetenv(v);
    setenv("VYT_LOGICAL_NAME", "uagate11", 1);
    VytComRegInfo_t reg{};
    ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << VytErrno;
    if (m_nodeProgram == nullptr)
    {
        m_transportOut = m_dir + "/ttudProc1.out";
        m_transport = spawn({TTUD_PROGRAM}, "ttudProc1", m_transportOut);
        return;
    }
    std::filesystem::create_directories(m_dir + "/etc");
    std::ofstream(m_dir + "/etc/node.conf") << "node 1\n"
                                               "shutdown-timeout 3000\n"
                                               "program ttudProc1 " TTUD_PROGRAM "\n"
                                               "alias ttudGroup1 backup ttudProc1\n";
    m_transportName = "ttudGroup1";
    m_transportOut = m_dir + "/log/ttudProc1.out";
    m_transport = spawn({m_nodeProgram}, "", m_dir + "/vytnode.out");
}

void cTransportProcessFixture::TearDown()
{
    if (m_transport > 0)
    {
        kill(m_transport, SIGTERM);
        EXPECT_EQ(waitChild(m_transport, 8000), 0) << "the transport process did not stop cleanly\n"
                                                   << readFile(m_transportOut);
    }
    for (pid_t p : m_children)
        waitChild(p, 0);
    VytComUnregister();
    if (!HasFailure())
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    else
        std::fprintf(stderr, "transport output:\n%s\n", readFile(m_transportOut).c_str());
}

pid_t cTransportProcessFixture::spawn(const std::vector<std::string>& argv, const std::string& logicalName,
                                      const std::string& outFile)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        if (!logicalName.empty())
            setenv("VYT_LOGICAL_NAME", logicalName.c_str(), 1);
        else
            unsetenv("VYT_LOGICAL_NAME");
        if (chdir(m_dir.c_str()) != 0)
            _exit(126);
        const int fd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0)
        {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        const int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0)
            dup2(devnull, 0);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    m_children.push_back(pid);
    return pid;
}

int cTransportProcessFixture::waitChild(pid_t pid, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;)
    {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || r < 0)
            break;
        if (std::chrono::steady_clock::now() >= deadline)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            std::erase(m_children, pid);
            return -1;
        }
        poll(nullptr, 0, 10);
    }
    std::erase(m_children, pid);
    if (pid == m_transport)
        m_transport = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool cTransportProcessFixture::sendToTransport(uint32_t type, const std::vector<uint8_t>& body)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;)
    {
        VytComMsg_t msg{static_cast<int32_t>(type), VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()),
                        const_cast<uint8_t*>(body.data())};
        if (VytComSendMessage(m_transportName.c_str(), &msg, 2) == VytSuccess)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        poll(nullptr, 0, 10); // the process is still starting
    }
}

uint16_t cTransportProcessFixture::registerOnFreePort(int32_t transport)
{
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        const uint16_t port = freePort(transport != WIB_TT_UDP);
        if (!sendToTransport(SRS_TTUD_REGISTER_MSG,
                             makeRegister(transport, "127.0.0.1", port, TTUD_CON_MGMT_NONE, "uagate11")))
            return 0;
        sVytMsg err;
        if (!receive(err, 300, static_cast<int32_t>(SRS_TTUD_ERROR_MSG)))
            return port;
    }
    return 0;
}

bool cTransportProcessFixture::receive(sVytMsg& out, int timeoutMs, int32_t type)
{
    std::vector<uint8_t> buffer(VYT_COM_MAX_MSG_LEN);
    VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
    VytComMsgInfo_t info{};
    if (VytComReceiveMessage(&msg, &info, 1, timeoutMs, type) != VytSuccess)
        return false;
    out.m_type = msg.type;
    out.m_body.assign(buffer.begin(), buffer.begin() + msg.length);
    out.m_sender = info.senderName;
    return true;
}

bool cTransportProcessFixture::sendUntilDelivered(const cSock& phone, const std::string& text, uint16_t udpPort,
                                                  sVytMsg& out)
{
    for (int i = 0; i < 50; ++i)
    {
        phone.sendTo(text, "127.0.0.1", udpPort);
        if (receive(out, 200, static_cast<int32_t>(SRS_TTUD_IN_MSG)))
            return true;
    }
    return false;
}

std::string cTransportProcessFixture::readFile(const std::string& path) const
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

uint16_t freePort(bool tcp)
{
    cSock s = tcp ? cSock::tcpListen("127.0.0.1") : cSock::udp("127.0.0.1");
    return s.localPort();
}
} // namespace ttudtest
