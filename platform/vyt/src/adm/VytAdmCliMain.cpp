// VytAdmCli: the administration command line of a node. Stops, starts and
// shows the programs of the node file through the node daemon, in the name
// of the administrator whose login and password open the session.
//
//   VytAdmCli [-p <seconds>] [-x]
//
// The first line of standard input is the login, the second the password
// (at a terminal without -x both are asked for, the password without echo);
// the rest are commands (VytAdmSession.h). The password is never printed,
// logged, written or sent: each request proves it with a mac over the
// daemon's fresh challenge (VytAdmProtocol.h).
//   -p <seconds>   the longest wait for the node's answer to one request (default 10)
//   -x             batch use: no prompts
// Exit status: 0 every command done; 1 a command failed; 2 no session (bad
// options, no credentials, login refused, no node daemon).
#include "VytAdmSession.h"

#include "VytCom.h"
#include "VytNm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace
{
using namespace vyt::adm;

// Asks this node's daemon, and the partner node's for a program this node
// does not run. The credentials are wiped when the session ends.
class cDaemonNodes : public iAdmNodes
{
public:
    cDaemonNodes(std::string login, std::string password, int timeoutMs)
        : m_login(std::move(login)), m_password(std::move(password)), m_timeoutMs(timeoutMs)
    {
    }
    ~cDaemonNodes() override
    {
        ::explicit_bzero(m_password.data(), m_password.size());
        ::explicit_bzero(m_login.data(), m_login.size());
    }

    bool valid(std::string& why) const
    {
        if (m_login.empty() || m_login.size() >= sizeof(sAdmRequest{}.login))
            why = "the login must have 1 to 63 characters";
        else if (m_password.empty() || m_password.size() > 255)
            why = "the password must have 1 to 255 characters";
        else
            return true;
        return false;
    }

    bool ask(int32_t command, const std::string& program, sAdmAnswer& answer, std::string& why) override
    {
        if (program.size() >= sizeof(sAdmRequest{}.program))
        {
            why = "the name is too long";
            return false;
        }
        if (!askNode("vytnode", command, program, answer, why))
            return false;
        int32_t own = 0;
        if (answer.result != ADM_NO_PROGRAM || VytNmGetOwnNodeId(&own) != VytSuccess || (own != 1 && own != 2))
            return true;
        // Not a program of this node: perhaps one of the partner node.
        sAdmAnswer there{};
        std::string ignored;
        if (askNode("vytnode@" + std::to_string(3 - own), command, program, there, ignored))
            answer = there;
        return true;
    }

private:
    // One request and its answer.
    bool exchange(const std::string& daemon, sAdmRequest& req, sAdmAnswer& answer, std::string& why)
    {
        VytComMsg_t msg{ADM_REQUEST, VYT_COM_MSG_VERSION, sizeof req, &req};
        VytComMsg_t reply{0, 0, 0, nullptr};
        if (VytComSendReceive(daemon.c_str(), &msg, m_timeoutMs, &reply) != VytSuccess)
        {
            why = VytErrno == VYT_EINTR ? daemon + " did not answer in time"
                                        : daemon + " cannot be reached (errno " + std::to_string(VytErrno) + ")";
            return false;
        }
        const bool good = reply.length == static_cast<int32_t>(sizeof answer) && reply.data != nullptr;
        if (good)
            std::memcpy(&answer, reply.data, sizeof answer);
        std::free(reply.data);
        if (!good)
            why = daemon + " answered with a malformed message";
        return good;
    }

    // The daemon's challenge, then the request with its proof: the password
    // itself never leaves this process.
    bool askNode(const std::string& daemon, int32_t command, const std::string& program, sAdmAnswer& answer,
                 std::string& why)
    {
        sAdmRequest req{};
        req.command = ADM_CMD_CHALLENGE;
        sAdmAnswer challenge{};
        if (!exchange(daemon, req, challenge, why))
            return false;
        if (challenge.result != ADM_OK)
        {
            answer = challenge;
            return true;
        }
        req.command = command;
        std::memcpy(req.login, m_login.data(), m_login.size());
        std::memcpy(req.program, program.data(), program.size());
        std::memcpy(req.nonce, challenge.nonce, sizeof req.nonce);
        const vyt::pair::tPairMac proof = admProof(m_password, req.nonce, command, req.program, req.login);
        std::memcpy(req.proof, proof.data(), sizeof req.proof);
        return exchange(daemon, req, answer, why);
    }

    std::string m_login;
    std::string m_password;
    int m_timeoutMs;
};

bool readLine(std::string& line, bool secret, const char* prompt)
{
    const bool terminal = prompt != nullptr && ::isatty(STDIN_FILENO);
    termios saved{};
    bool echoOff = false;
    if (terminal)
    {
        std::fprintf(stderr, "%s", prompt);
        std::fflush(stderr);
        if (secret && ::tcgetattr(STDIN_FILENO, &saved) == 0)
        {
            termios quiet = saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            echoOff = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
    }
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (echoOff)
    {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fprintf(stderr, "\n");
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    return got;
}

int usage()
{
    std::fprintf(stderr, "usage: VytAdmCli [-p <seconds>] [-x]\n"
                         "  login and password on the first two lines of standard input, then commands\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    int timeoutSeconds = 10;
    bool batchUse = false;
    int opt = 0;
    while ((opt = ::getopt(argc, argv, "p:xh")) != -1)
    {
        if (opt == 'p')
        {
            char* end = nullptr;
            const long v = std::strtol(optarg, &end, 10);
            if (*optarg == '\0' || *end != '\0' || v < 1 || v > 3600)
            {
                std::fprintf(stderr, "VytAdmCli: -p takes seconds (1..3600)\n");
                return usage();
            }
            timeoutSeconds = static_cast<int>(v);
        }
        else if (opt == 'x')
            batchUse = true;
        else
            return usage();
    }
    if (optind != argc)
        return usage();

    std::string login;
    std::string password;
    if (!readLine(login, false, batchUse ? nullptr : "login: ") ||
        !readLine(password, true, batchUse ? nullptr : "password: "))
    {
        ::explicit_bzero(password.data(), password.size());
        std::fprintf(stderr, "VytAdmCli: no login and password given\n");
        return 2;
    }
    cDaemonNodes nodes(std::move(login), std::move(password), timeoutSeconds * 1000);
    ::explicit_bzero(password.data(), password.capacity());
    std::string why;
    if (!nodes.valid(why))
    {
        std::fprintf(stderr, "VytAdmCli: %s\n", why.c_str());
        return 2;
    }
    sAdmAnswer answer{};
    if (!nodes.ask(ADM_CMD_LOGIN, "", answer, why))
    {
        std::fprintf(stderr, "VytAdmCli: %s\n", why.c_str());
        return 2;
    }
    if (answer.result != ADM_OK)
    {
        std::fprintf(stderr, "VytAdmCli: Login refused\n");
        return 2;
    }

    cAdmSession session(nodes, stdout);
    const bool prompt = !batchUse && ::isatty(STDIN_FILENO);
    std::string line;
    while (!session.ended())
    {
        if (prompt)
        {
            std::fprintf(stdout, "VytAdmCli> ");
            std::fflush(stdout);
        }
        if (!std::getline(std::cin, line))
            break;
        session.runLine(line);
    }
    return session.failures() == 0 ? 0 : 1;
}
