// Administration requests: stop, start and the state of one program of the
// node file, for an administrator who gives the node's admin login and
// password (the administration command line, VytAdmCli).
#include "VytNodeDaemon.h"

#include "../adm/VytAdmProtocol.h"
#include "VytNm.h"
#include "VytPairAuth.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/random.h>

namespace vyt::node
{
namespace
{
// Answers administration requests in two steps: a client fetches a one-time challenge, then sends
// its command with a proof made from that challenge and the password. handleAdmin checks form,
// random key and proof in that order before it looks at the command. Stop and start do not wait
// for a process to end; they record the wish in the program's held, startWhenEnded, restartAt and
// stopDeadline, from which adminState derives the answer. killOverdueStops has to be called
// repeatedly to enforce the deadlines.
void replyAdmin(const VytComMsgInfo_t& info, vyt::adm::sAdmAnswer answer)
{
    if (!info.replyExpected)
        return;
    VytComMsg_t out{vyt::adm::ADM_REQUEST, VYT_COM_MSG_VERSION, sizeof answer, &answer};
    VytComReply(&info, &out);
}

// Has to hold before login or program is used as a C string, as reading would otherwise run past
// the array.
bool terminated(const char* text, size_t size) { return std::memchr(text, '\0', size) != nullptr; }

// Who asked, for the log: never the password.
std::string requester(const VytComMsgInfo_t& info)
{
    return std::string("\"") + info.senderName + "\" (pid " + std::to_string(info.senderPid) + ", node " +
           std::to_string(info.senderNodeId) + ")";
}
} // namespace

// A challenge is good for one request within its life.
bool cNodeDaemon::takeAdminNonce(const uint8_t (&nonce)[32])
{
    const auto now = tClock::now();
    // Expired challenges go first, so the search below can only match one that is still alive; one
    // whose end equals now is already expired.
    std::erase_if(m_adminNonces, [&](const auto& n) { return n.second <= now; });
    for (auto it = m_adminNonces.begin(); it != m_adminNonces.end(); ++it)
        if (vyt::pair::pairMacEqual(it->first.data(), nonce))
        {
            // The erase invalidates the iterator, so the loop must end here. The same request sent
            // again finds no challenge.
            m_adminNonces.erase(it);
            return true;
        }
    return false;
}

// The login is compared through keyed digests of equal length and the proof
// as a mac, each in constant time, so that neither the stored login nor the
// password shows in the time an answer takes; the challenge is used up.
bool cNodeDaemon::adminAuthenticated(const vyt::adm::sAdmRequest& req)
{
    // Taken before anything else can fail: a wrong login or an unreadable password file uses up
    // the challenge as well.
    const bool fresh = takeAdminNonce(req.nonce);
    std::string expected;
    std::string why;
    const bool loaded = vyt::pair::loadPairSecret("", m_cfg.adminPasswordFile, m_context.nodeDir, expected, why);
    if (!loaded || expected.empty())
    {
        const std::string reason =
            loaded ? "the password file " + m_cfg.adminPasswordFile + " is empty or not set" : why;
        // Logged only when the reason changes, so repeated requests do not fill the log with the
        // same line.
        if (reason != m_adminOffReason)
            say("administration requests are refused: " + reason);
        m_adminOffReason = reason;
        ::explicit_bzero(expected.data(), expected.size());
        return false;
    }
    if (!m_adminOffReason.empty())
        say("administration requests are taken again: the password file is readable");
    m_adminOffReason.clear();
    const vyt::pair::tPairMac proof = vyt::adm::admProof(expected, req.nonce, req.command, req.program, req.login);
    ::explicit_bzero(expected.data(), expected.size());
    const vyt::pair::tPairMac givenLogin = vyt::pair::pairMac(m_adminKey, {req.login});
    const vyt::pair::tPairMac ownLogin = vyt::pair::pairMac(m_adminKey, {m_cfg.adminLogin});
    const bool loginOk = vyt::pair::pairMacEqual(givenLogin.data(), ownLogin.data());
    const bool proofOk = vyt::pair::pairMacEqual(proof.data(), req.proof);
    // All three results exist by now, and & joins them without a short cut: an expired challenge
    // or a wrong login does not spare the proof check.
    return fresh & loginOk & proofOk;
}

int32_t cNodeDaemon::adminState(const sProgram& program) const
{
    using namespace vyt::adm;
    // Without a process, held tells a program stopped by request from one that is merely down.
    if (program.pid == 0)
        return program.held ? ADM_STATE_STOPPED : ADM_STATE_DOWN;
    // startWhenEnded counts too: after a stop and a quick start held is false again, but the old
    // process is still on its way out.
    if (program.held || program.startWhenEnded)
        return ADM_STATE_STOPPING;
    // The pid must match, or a registration left by an earlier process of that name would make a
    // new one look ready.
    const auto reg = m_registered.find(program.cfg.name);
    return reg != m_registered.end() && reg->second.pid == program.pid && reg->second.ready ? ADM_STATE_READY
                                                                                            : ADM_STATE_STARTING;
}

void cNodeDaemon::handleAdmin(const VytComMsg_t& msg, const VytComMsgInfo_t& info)
{
    using namespace vyt::adm;
    sAdmRequest req{};
    const bool wellFormed = msg.data != nullptr && msg.length == static_cast<int32_t>(sizeof req);
    if (wellFormed)
        std::memcpy(&req, msg.data, sizeof req);
    if (!wellFormed || !terminated(req.login, sizeof req.login) || !terminated(req.program, sizeof req.program))
    {
        say("administration request from " + requester(info) + " refused: malformed");
        replyAdmin(info, {ADM_BAD_REQUEST, ADM_STATE_NONE, 0, 0, {}});
        return;
    }
    // The key is made once, at the first well-formed request. An empty key means none yet, so it
    // is cleared when getrandom fails and the next request tries again.
    if (m_adminKey.empty())
    {
        m_adminKey.resize(32);
        if (::getrandom(m_adminKey.data(), m_adminKey.size(), 0) != static_cast<ssize_t>(m_adminKey.size()))
        {
            m_adminKey.clear();
            say("administration requests are refused: no random source");
            replyAdmin(info, {ADM_DENIED, ADM_STATE_NONE, 0, 0, {}});
            return;
        }
    }
    // Answered without authentication, because the client needs the challenge to compute its
    // proof.
    if (req.command == ADM_CMD_CHALLENGE)
    {
        sAdmAnswer answer{ADM_OK, ADM_STATE_NONE, 0, 0, {}};
        if (::getrandom(answer.nonce, sizeof answer.nonce, 0) != static_cast<ssize_t>(sizeof answer.nonce))
        {
            replyAdmin(info, {ADM_DENIED, ADM_STATE_NONE, 0, 0, {}});
            return;
        }
        // New entries go to the back, so the front one is the oldest. The cap bounds the list even
        // if clients only ask for challenges and never use them.
        if (m_adminNonces.size() >= static_cast<size_t>(ADM_MAX_NONCES))
            m_adminNonces.erase(m_adminNonces.begin());
        std::array<uint8_t, 32> kept{};
        std::memcpy(kept.data(), answer.nonce, kept.size());
        m_adminNonces.emplace_back(kept, tClock::now() + std::chrono::milliseconds(ADM_NONCE_LIFE_MS));
        replyAdmin(info, answer);
        return;
    }
    if (!adminAuthenticated(req))
    {
        say("administration request from " + requester(info) + " refused: wrong login or password");
        replyAdmin(info, {ADM_DENIED, ADM_STATE_NONE, 0, 0, {}});
        return;
    }
    const std::string login = req.login;
    const std::string name = req.program;
    // The proof has already been checked, so login only confirms it. It opens no session: the
    // challenge is spent and the next command needs a new one.
    if (req.command == ADM_CMD_LOGIN)
    {
        say("administrator " + login + " logged in from " + requester(info));
        replyAdmin(info, {ADM_OK, ADM_STATE_NONE, 0, 0, {}});
        return;
    }
    if (req.command != ADM_CMD_STOP && req.command != ADM_CMD_START && req.command != ADM_CMD_INFO)
    {
        say("administration request " + std::to_string(req.command) + " from " + requester(info) + " refused: unknown");
        replyAdmin(info, {ADM_BAD_REQUEST, ADM_STATE_NONE, 0, 0, {}});
        return;
    }
    sProgram* program = nullptr;
    for (sProgram& p : m_programs)
        if (p.cfg.name == name)
            program = &p;
    if (program == nullptr)
    {
        replyAdmin(info, {ADM_NO_PROGRAM, ADM_STATE_NONE, 0, 0, {}});
        return;
    }
    sProgram& p = *program;
    int32_t result = ADM_OK;
    if (req.command == ADM_CMD_STOP)
    {
        // A stop also cancels a start that was waiting for the old process to end.
        p.startWhenEnded = false;
        // A repeated stop changes nothing: no second request is sent and the running deadline is
        // not extended.
        if (!p.held)
        {
            say(name + ": stop asked by administrator " + login + " from " + requester(info));
            p.held = true;
            // The farthest time point stands for no restart planned.
            p.restartAt = tClock::time_point::max();
            if (p.pid != 0)
            {
                const auto reg = m_registered.find(name);
                // Only the process that is running now may get the request, not another
                // registration under the same name.
                if (reg != m_registered.end() && reg->second.pid == p.pid)
                {
                    const VytNmShutdownMsg_t body{m_cfg.shutdownTimeoutMs};
                    VytComMsg_t out{VYT_MSG_NM_SHUTDOWNREQUEST, VYT_COM_MSG_VERSION, sizeof body,
                                    const_cast<VytNmShutdownMsg_t*>(&body)};
                    if (VytComSendMessage(name.c_str(), &out, 2) != VytSuccess)
                    {
                        say("shutdown request not sent to " + name + ": errno " + std::to_string(VytErrno));
                        ::kill(p.pid, SIGTERM);
                    }
                }
                else
                    ::kill(p.pid, SIGTERM);   // not registered: it cannot get the request
                // The deadline applies to the request and to SIGTERM alike. With shutdownTimeoutMs
                // at 5000, killOverdueStops kills the program at its first call 5 seconds from now
                // or later.
                p.stopDeadline = tClock::now() + std::chrono::milliseconds(m_cfg.shutdownTimeoutMs);
            }
        }
    }
    else if (req.command == ADM_CMD_START)
    {
        // After a stop, a first start clears held and sets startWhenEnded; a second one before the
        // process has ended lands here and gets ADM_OK. A program that simply runs gets
        // ADM_RUNNING.
        if (p.pid != 0 && !p.held)
            result = p.startWhenEnded ? ADM_OK : ADM_RUNNING;
        else
        {
            say(name + ": start asked by administrator " + login + " from " + requester(info));
            p.held = false;
            p.quickDeaths = 0;
            if (p.pid != 0)
                p.startWhenEnded = true;   // it starts again once it has ended
            else
            {
                // Also reached by a program that is down but not held, whose planned restart is
                // moved forward to now.
                p.freshStart = true;
                p.restartAt = tClock::now();
                startDuePrograms(p.restartAt);
            }
        }
    }
    // Built after the command took effect: stopping a running program answers ADM_STATE_STOPPING
    // with the pid still set.
    replyAdmin(info, {result, adminState(p), static_cast<int32_t>(p.pid), p.starts, {}});
}

// A program stopped by request that outlives the node's shutdown time-out is
// killed, as at the node's own stop.
void cNodeDaemon::killOverdueStops(tClock::time_point now)
{
    for (sProgram& p : m_programs)
        if (p.pid != 0 && p.stopDeadline <= now)
        {
            // The negative pid below reaches the whole process group, the plain one the process
            // itself should it lead no group.
            say(p.cfg.name + " (pid " + std::to_string(p.pid) + ") did not stop in time: killed");
            ::kill(-p.pid, SIGKILL);
            ::kill(p.pid, SIGKILL);
            // The pid stays set here, so without this reset the next call would log and kill
            // again.
            p.stopDeadline = tClock::time_point::max();
        }
}
} // namespace vyt::node
