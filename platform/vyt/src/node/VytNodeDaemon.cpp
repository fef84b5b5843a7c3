// The daemon's start, main loop, control requests and orderly stop.
#include "VytNodeDaemon.h"
#include "VytNodeKeyRange.h"
#include "VytClock.h"
#include "VytCfg.h"
#include "VytLineFile.h"

#include "../com/VytAliasDirectory.h"
#include "../com/VytComEndpoint.h"
#include "../com/VytComNames.h"
#include "../com/VytComProcess.h"
#include "VytComBell.h"
#include "../nm/VytNmCtl.h"
#include "../adm/VytAdmProtocol.h"
#include "../pair/VytPairLink.h"
#include "../tm/VytTmMirror.h"
#include "VytNm.h"
#include "VytPaths.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vyt::node
{
namespace
{
std::atomic<bool> g_stopRequested{false};
std::atomic<bool> g_childEnded{false};

void onStopSignal(int)
{
    g_stopRequested.store(true);
    VytComCancel();
}

void onChildSignal(int)
{
    g_childEnded.store(true);
    VytComCancel();
}

// How often the daemon looks whether registered processes it did not start
// are still there (their end sends it no signal).
constexpr auto CHECK_INTERVAL = std::chrono::milliseconds(500);

// At most this many messages taken from the rings before the timers due run
// (the rest are taken by the receives after).
constexpr int TAKE_WAITING_MAX = 4096;

// With the partner node up: the longest sleep the daemon tells its senders
// of, and its longest sleep while requests come.
constexpr auto PAIR_QUIET_SLEEP = std::chrono::milliseconds(10);

// How long the sweep of the key range waits for programs of a killed run
// that are still ending to let go of their segments.
constexpr int ENDING_HOLDERS_WAIT_MS = 5000;

std::string absolute(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr)
        return resolved;
    return path;
}

void replyResult(const VytComMsgInfo_t& info, int32_t type, int32_t result, int32_t err, const void* extra = nullptr,
                 size_t extraLen = 0)
{
    std::vector<char> body(sizeof(vyt::nm::sCtlResult) + extraLen);
    const vyt::nm::sCtlResult r{result, err};
    std::memcpy(body.data(), &r, sizeof r);
    if (extraLen > 0)
        std::memcpy(body.data() + sizeof r, extra, extraLen);
    VytComMsg_t msg{type, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()), body.data()};
    VytComReply(&info, &msg);
}
} // namespace

cNodeDaemon::cNodeDaemon() = default;
cNodeDaemon::~cNodeDaemon()
{
    detachTimerMirror();
}

void cNodeDaemon::say(const std::string& text) { m_log.line(text); }

// Reply sockets of threads of processes that ended are left behind; remove them.
void cNodeDaemon::removeStaleReplySockets()
{
    DIR* dir = ::opendir(m_context.runDir.c_str());
    if (dir == nullptr)
        return;
    while (dirent* e = ::readdir(dir))
    {
        int pid = 0;
        unsigned slot = 0;
        if (std::sscanf(e->d_name, "r.%d.%u", &pid, &slot) == 2 && pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
            ::unlink((m_context.runDir + "/" + e->d_name).c_str());
    }
    ::closedir(dir);
}

int cNodeDaemon::init()
{
    // Children may change directory: give them absolute paths.
    const std::string nodeDir = absolute(vyt::nodeDir());
    ::setenv("VYT_NODE_DIR", nodeDir.c_str(), 1);
    for (const char* var : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_FILE"})
        if (const char* value = std::getenv(var); value != nullptr && *value != '\0')
        {
            vyt::makeDirs(value);   // harmless for the file names: only their parents matter
            ::setenv(var, absolute(value).c_str(), 1);
        }
    ::unsetenv("VYT_LOGICAL_NAME");
    ::unsetenv("VYT_RESTARTED");

    std::ifstream file(vyt::nodeFile());
    if (!file)
    {
        std::fprintf(stderr, "vytnode: cannot read the node file %s\n", vyt::nodeFile().c_str());
        return 2;
    }
    std::stringstream text;
    text << file.rdbuf();
    std::vector<std::string> errors;
    m_cfg = parseNodeConfig(text.str(), errors);
    ::setenv("VYT_NODE_ID", std::to_string(m_cfg.nodeId).c_str(), 1);

    m_context.nodeId = m_cfg.nodeId;
    m_context.nodeDir = nodeDir;
    m_context.runDir = vyt::runDir();
    m_context.logDir = vyt::logDir();
    m_context.cfgFile = vyt::cfgFile();
    m_context.log = [this](const std::string& line) { say(line); };
    if (!vyt::makeDirs(m_context.runDir) || !vyt::makeDirs(m_context.logDir))
    {
        std::fprintf(stderr, "vytnode: cannot create %s or %s\n", m_context.runDir.c_str(), m_context.logDir.c_str());
        return 2;
    }
    if (!m_log.open(m_context.logDir + "/vytnode.log"))
    {
        std::fprintf(stderr, "vytnode: cannot open the log in %s\n", m_context.logDir.c_str());
        return 2;
    }
    say("node " + std::to_string(m_cfg.nodeId) + " starting in " + nodeDir + " (node file " + vyt::nodeFile() + ")");
    // The moved clock is decided here, before anything of the daemon reads
    // the time: the process maps its clock once, at its first read.
    ::unsetenv(vyt::TEST_CLOCK_ENV);
    if (m_cfg.testClock)
    {
        const std::string clockFile = vyt::movedClockDefaultPath();
        if (!vyt::movedClockCreate(clockFile))
        {
            say("cannot create the test clock " + clockFile);
            std::fprintf(stderr, "vytnode: cannot create the test clock %s\n", clockFile.c_str());
            return 2;
        }
        ::setenv(vyt::TEST_CLOCK_ENV, clockFile.c_str(), 1);
        std::int64_t offset = 0;
        vyt::movedClockRead(clockFile, offset);
        say("test clock " + clockFile + ", " + std::to_string(offset / 1000000) + " ms ahead");
    }
    for (const std::string& e : errors)
        say("node file " + e + " (line skipped)");
    // The programs read the configuration store by its generation: a change
    // is announced there (vytcfg set raises it), not looked for on every read.
    // Where it cannot be written, the programs look at the file's stamps on
    // every read, as without a daemon.
    vyt::cfgPublishGeneration(m_context.cfgFile);

    ::setenv("VYT_LOGICAL_NAME", vyt::nm::DAEMON_NAME, 1);
    VytComRegInfo_t reg{};
    const int rc = VytComRegister(VYT_COM_DENY_RESTART, &reg);
    ::unsetenv("VYT_LOGICAL_NAME");
    if (rc != VytSuccess)
    {
        const std::string why = VytErrno == VYT_EBUSY ? "another vytnode runs on this node"
                                                      : "cannot register, errno " + std::to_string(VytErrno);
        say(why);
        std::fprintf(stderr, "vytnode: %s\n", why.c_str());
        return 1;
    }
    removeStaleReplySockets();
    endLeftPrograms();
    // The sets and lock pages a node killed hard (or programs of it) left in
    // the key range go before any program starts and makes them afresh.
    sweepOwnKeyRange("at start");
    // The shared address before anything else: what an earlier daemon of
    // this node left goes, and the watcher that removes it should this
    // daemon die starts.
    m_sharedAddress = std::make_unique<cSharedAddress>(m_cfg.sharedAddress);
    if (m_sharedAddress->configured())
    {
        const std::string& address = m_sharedAddress->config().address;
        bool removed = false;
        std::string error;
        if (!m_sharedAddress->prepare(m_context.runDir, removed, error))
            say("shared address " + address + ": not removed should the daemon die: " + error);
        if (removed)
            say("shared address " + address + " left by an earlier daemon of this node removed");
    }

    for (const sQueueConfig& q : m_cfg.queues)
    {
        auto endpoint = std::make_unique<vyt::com::cEndpoint>();
        if (endpoint->open(q.name, false) != 0)
        {
            say("stand-alone queue " + q.name + " cannot be created (the name is taken?)");
            continue;
        }
        if (!q.on)
            endpoint->switchOff();
        m_queues[q.name] = std::move(endpoint);
        say("stand-alone queue " + q.name + (q.on ? " on" : " off"));
    }

    for (const sVytNodeServiceEntry& entry : vytNodeServices())
    {
        auto service = entry.factory();
        if (!service || !service->start(m_context))
        {
            say("service " + entry.name + " failed to start");
            return 1;
        }
        say("service " + std::string(service->name()) + " started");
        m_services.push_back(std::move(service));
    }

    startPair();
    recomputeRoles("node start");
    for (const sProgramConfig& p : m_cfg.programs)
        m_programs.push_back(sProgram{p});
    m_programsWaitForAddress = m_addressWaits && m_sharedAddress != nullptr && m_sharedAddress->configured();
    if (m_programsWaitForAddress)
        m_programsWaitUntil = tClock::now() + roleHold() + std::chrono::seconds(1);
    return 0;
}

void cNodeDaemon::startProgramsOnceTheAddressIsDecided(tClock::time_point now)
{
    if (!m_programsWaitForAddress || (!m_addressDecided && now < m_programsWaitUntil))
        return;
    m_programsWaitForAddress = false;
    if (!m_addressDecided)
        say("the shared address is not decided: the programs start without it");
    for (sProgram& p : m_programs)
        startProgram(p, false);
}

cNodeDaemon::tClock::time_point cNodeDaemon::nextWake() const
{
    tClock::time_point wake = m_nextCheck;
    for (const sProgram& p : m_programs)
        wake = std::min({wake, p.restartAt, p.stopDeadline});
    for (const auto& s : m_services)
        wake = std::min(wake, s->nextTick());
    if (m_rolesHeldUntil != tClock::time_point{})
        wake = std::min(wake, m_rolesHeldUntil);
    if (m_programsWaitForAddress)
        wake = std::min(wake, m_programsWaitUntil);
    // While its own timers are held the daemon looks again every 20 ms.
    if (m_link && m_link->holdOwnTimers())
        wake = std::min(wake, tClock::now() + std::chrono::milliseconds(20));
    return wake;
}

int cNodeDaemon::run()
{
    struct sigaction sa{};
    sa.sa_handler = onStopSignal;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    sa.sa_handler = onChildSignal;
    sa.sa_flags = SA_NOCLDSTOP;
    ::sigaction(SIGCHLD, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    if (!m_programsWaitForAddress)
        for (sProgram& p : m_programs)
            startProgram(p, false);
    m_nextCheck = tClock::now() + CHECK_INTERVAL;

    bool received = false;   // the last receive handed a message
    while (!g_stopRequested.load())
    {
        if (g_childEnded.exchange(false))
            reapChildren();
        auto now = tClock::now();
        startProgramsOnceTheAddressIsDecided(now);
        startDuePrograms(now);
        killOverdueStops(now);
        if (now >= m_nextCheck)
        {
            checkRegistrations();
            m_nextCheck = now + CHECK_INTERVAL;
        }
        if (m_link)
            vyt::tm::tmMirrorHold(m_link->holdOwnTimers());
        if (m_rolesHeldUntil != tClock::time_point{} && now >= m_rolesHeldUntil)
        {
            m_rolesHeldUntil = {};
            if (!m_partnerUp)
            {
                recomputeRoles("no word from the partner node: this node decides alone");
                if (m_addressWaits)
                    takeSharedAddress("no word from the partner node");
            }
            m_addressWaits = false;
        }
        // What waits in the rings comes before the timers due now: timer
        // requests that were put there without waking the daemon (not due
        // before this wake-up), a cancel among them.
        const bool took = takeWaiting() || received;
        received = false;
        for (auto& s : m_services)
            if (s->nextTick() <= now)
                s->tick(now);

        long long wait = std::chrono::ceil<std::chrono::milliseconds>(nextWake() - tClock::now()).count();
        // The senders learn by when the daemon wakes, so that a timer request
        // not due before then goes without waking it. With the partner up,
        // only for a short sleep (while requests come, the daemon sleeps no
        // longer than that), so that a new timer reaches the partner's mirror
        // as soon as before, give or take that sleep.
        bool publish = true;
        if (m_partnerUp)
        {
            if (took)
                wait = std::min<long long>(wait, PAIR_QUIET_SLEEP.count());
            publish = wait <= PAIR_QUIET_SLEEP.count();
        }
        vyt::com::setPublishWakeBy(publish);
        // A signal whose cancel the look into the rings took is not waited out.
        if (g_stopRequested.load() || g_childEnded.load())
            continue;
        VytComMsg_t msg{0, 0, 0, nullptr};
        VytComMsgInfo_t info;
        if (VytComReceiveMessage(&msg, &info, 1, static_cast<int>(std::clamp<long long>(wait, 1, 60000)), 0) ==
            VytSuccess)
        {
            handleMessage(msg, info);
            std::free(msg.data);
            received = true;
        }
    }
    vyt::com::setPublishWakeBy(false);
    stopNode();
    return 0;
}

bool cNodeDaemon::takeWaiting()
{
    int taken = 0;
    VytComMsg_t msg{0, 0, 0, nullptr};
    VytComMsgInfo_t info;
    while (taken < TAKE_WAITING_MAX && !g_stopRequested.load() &&
           VytComReceiveFromRingsAwake(&msg, &info) == VytSuccess)
    {
        handleMessage(msg, info);
        std::free(msg.data);
        msg = VytComMsg_t{0, 0, 0, nullptr};
        ++taken;
    }
    return taken > 0;
}

void cNodeDaemon::handleMessage(const VytComMsg_t& msg, const VytComMsgInfo_t& info)
{
    if (handlePairMessage(msg, info))
        return;
    if (msg.type == vyt::adm::ADM_REQUEST)
    {
        handleAdmin(msg, info);
        return;
    }
    if (msg.type >= vyt::nm::CTL_REGISTERED && msg.type <= vyt::nm::CTL_QUEUE_TAKE)
    {
        // Control requests speak for a process of this node; one that came
        // over the pair link carries a pid of the other node.
        if (info.senderNodeId != m_cfg.nodeId)
        {
            say("control request from node " + std::to_string(info.senderNodeId) + " refused");
            if (info.replyExpected)
                replyResult(info, msg.type, VytFailure, VYT_EINVAL);
            return;
        }
        handleControl(msg, info);
        return;
    }
    for (auto& s : m_services)
        if (s->handle(msg, info))
            return;
    say("message 0x" + [&] {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(msg.type));
        return std::string(hex);
    }() + " from \"" + info.senderName + "\" not handled");
    if (info.replyExpected)
        replyResult(info, msg.type, VytFailure, VYT_EINVAL);
}

void cNodeDaemon::handleControl(const VytComMsg_t& msg, const VytComMsgInfo_t& info)
{
    using namespace vyt::nm;
    sCtlRequest req{};
    if (msg.length != sizeof req || msg.data == nullptr)
    {
        replyResult(info, msg.type, VytFailure, VYT_EINVAL);
        return;
    }
    std::memcpy(&req, msg.data, sizeof req);
    req.name[sizeof req.name - 1] = '\0';
    const std::string name = req.name;
    if (!vyt::com::isValidName(name.c_str()))
    {
        replyResult(info, msg.type, VytFailure, VYT_EINVAL);
        return;
    }
    // A process speaks only for itself: the kernel must name the process at
    // the other end as the holder of the name's lock.
    auto ownsName = [&] { return info.senderPid > 0 && vyt::com::nameHolder(name) == info.senderPid; };
    auto registered = m_registered.find(name);
    const bool isHolder = registered != m_registered.end() && registered->second.pid == info.senderPid;

    switch (msg.type)
    {
    case CTL_REGISTERED: {
        if (!ownsName())
            break;
        sRegistered& r = m_registered[name];
        r = sRegistered{info.senderPid, req.value, false, false};
        bool child = false;
        for (sProgram& p : m_programs)
            if (p.pid == info.senderPid && p.cfg.name == name)
            {
                p.denyRestart = (req.value & VYT_COM_DENY_RESTART) != 0;
                child = true;
            }
        say(name + " (pid " + std::to_string(info.senderPid) + ") registered, options 0x" + [&] {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(req.value));
            return std::string(hex);
        }() + (child ? "" : ", not started by this node"));
        // Roles and directory first, then the answer: once registered, the
        // process finds itself in the directory.
        processUp(name);
        replyResult(info, msg.type, VytSuccess, 0);
        return;
    }
    case CTL_UNREGISTERED:
        if (!isHolder)
            break;
        m_registered.erase(registered);
        say(name + " unregistered");
        processDown(name);
        replyResult(info, msg.type, VytSuccess, 0);
        return;
    case CTL_ATTACH:
    case CTL_DETACH:
        say(name + " (pid " + std::to_string(info.senderPid) + (msg.type == CTL_ATTACH ? ") attached" : ") detached"));
        replyResult(info, msg.type, VytSuccess, 0);
        return;
    case CTL_READY:
        if (!isHolder)
            break;
        registered->second.ready = true;
        say(name + " ready");
        replyResult(info, msg.type, VytSuccess, 0);
        notifyObservers(name);
        return;
    case CTL_ALIAS:
        if (!isHolder)
            break;
        registered->second.leftAliases = req.value != VYT_NM_ALIAS_JOIN;
        say(name + (req.value != VYT_NM_ALIAS_JOIN ? " left its aliases" : " joined its aliases"));
        tellPartner(name);
        recomputeRoles(name + (req.value != VYT_NM_ALIAS_JOIN ? " left" : " joined"));
        replyResult(info, msg.type, VytSuccess, 0);
        return;
    case CTL_OBSERVE: {
        const std::string observer = info.senderName;
        if (observer.empty())
        {
            replyResult(info, msg.type, VytFailure, VYT_ENOTREG);
            return;
        }
        m_observers[name].insert(observer);
        replyResult(info, msg.type, VytSuccess, 0);
        // The present status at once, then every change.
        VytNmProcessStatusMsg_t body{};
        std::strncpy(body.name, name.c_str(), sizeof body.name - 1);
        body.status = statusOf(name);
        m_lastStatus[name] = body.status;
        VytComMsg_t out{VYT_MSG_NM_PROCESSSTATUS, VYT_COM_MSG_VERSION, sizeof body, &body};
        VytComSendMessage(observer.c_str(), &out, 2);
        return;
    }
    case CTL_QUEUE_CHANGE: {
        auto it = m_queues.find(name);
        if (it == m_queues.end())
        {
            auto endpoint = std::make_unique<vyt::com::cEndpoint>();
            const int err = endpoint->open(name, false);
            if (err != 0)
            {
                replyResult(info, msg.type, VytFailure, err);
                return;
            }
            it = m_queues.emplace(name, std::move(endpoint)).first;
        }
        const int err = req.value == 1 ? it->second->switchOn() : req.value == 2 ? it->second->switchOff() : VYT_EINVAL;
        say("stand-alone queue " + name + (req.value == 1 ? " on" : " off") + " (asked by \"" + info.senderName + "\")");
        replyResult(info, msg.type, err == 0 ? VytSuccess : VytFailure, err);
        return;
    }
    case CTL_QUEUE_TAKE: {
        const auto it = m_queues.find(name);
        if (it == m_queues.end())
        {
            replyResult(info, msg.type, VytFailure, VYT_ENOTARGET);
            return;
        }
        VytComMsg_t taken{0, 0, 0, nullptr};
        VytComMsgInfo_t takenInfo;
        const auto now = tClock::now();
        if (it->second->receive(&taken, &takenInfo, &now, 0) != VytSuccess)
        {
            replyResult(info, msg.type, VytFailure, VytErrno);
            return;
        }
        std::vector<char> extra(sizeof takenInfo + static_cast<size_t>(taken.length));
        std::memcpy(extra.data(), &takenInfo, sizeof takenInfo);
        if (taken.length > 0)
            std::memcpy(extra.data() + sizeof takenInfo, taken.data, static_cast<size_t>(taken.length));
        std::free(taken.data);
        replyResult(info, msg.type, VytSuccess, 0, extra.data(), extra.size());
        return;
    }
    default:
        break;
    }
    say("control request 0x" + std::to_string(msg.type) + " for " + name + " refused: pid " +
        std::to_string(info.senderPid) + " does not hold the name");
    vyt::com::countRefused(vyt::com::CONTROL_REFUSED_COUNTER);
    replyResult(info, msg.type, VytFailure, VYT_EINVAL);
}

// Processes the daemon did not start end without a signal to it; the kernel
// dropping their name's lock tells.
void cNodeDaemon::checkRegistrations()
{
    std::vector<std::string> gone;
    for (const auto& [name, reg] : m_registered)
        if (vyt::com::nameHolder(name) != reg.pid)
            gone.push_back(name);
    for (const std::string& name : gone)
    {
        bool child = false;
        for (const sProgram& p : m_programs)
            child = child || (p.pid != 0 && p.pid == m_registered[name].pid);
        if (child)
            continue;   // its end comes with SIGCHLD
        m_registered.erase(name);
        say(name + " is gone");
        processDown(name);
    }
}

// Programs of the node file that still hold their names were left by an
// earlier run of the daemon (one that died before the kernel ended them):
// they are ended before anything starts, so every program runs once and no
// stale primary remains.
void cNodeDaemon::endLeftPrograms()
{
    std::vector<std::pair<std::string, int>> left;
    for (const sProgramConfig& p : m_cfg.programs)
        if (const int pid = vyt::com::nameHolder(p.name); pid > 0 && pid != ::getpid())
        {
            say(p.name + " (pid " + std::to_string(pid) + ") was left running by an earlier run of the node: ended");
            ::kill(pid, SIGKILL);
            left.emplace_back(p.name, pid);
        }
    const auto deadline = tClock::now() + std::chrono::seconds(5);
    for (const auto& [name, pid] : left)
        while (vyt::com::nameHolder(name) == pid && tClock::now() < deadline)
            ::usleep(10000);
}

void cNodeDaemon::sweepOwnKeyRange(const char* when)
{
    vyt::sCfgFile cfg;
    std::string configured;
    if (vyt::cfgLoad(m_context.cfgFile, &cfg))
        if (const auto it = cfg.values.find("Quv/Sip/ShmKeyBase"); it != cfg.values.end())
            configured = it->second;
    const uint32_t base = nodeKeyRange(configured, m_context.nodeDir, m_cfg.nodeId);
    if (base == 0)
        say(std::string("IPC key range ") + when + ": Quv/Sip/ShmKeyBase '" + configured +
            "' is no key base; nothing removed");
    if (m_keyBase == 0)
        m_keyBase = base;
    std::vector<uint32_t> ranges;
    if (m_keyBase != 0)
        ranges.push_back(m_keyBase);
    if (base != 0 && base != m_keyBase)
        ranges.push_back(base);
    for (const uint32_t range : ranges)
    {
        // Programs of a run killed outright may still be ending, or not yet
        // have begun to; a child a program forked may outlive it. Every
        // program of this run has been reaped at the stop: without such a
        // holder this returns at once.
        if (!awaitNodeHolders(range, sNodeIdentity{m_context.nodeDir, m_cfg.nodeId}, ENDING_HOLDERS_WAIT_MS))
        {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(range));
            say(std::string("IPC key range ") + hex +
                ": segments still mapped by ending processes or the node's own after " +
                std::to_string(ENDING_HOLDERS_WAIT_MS) + " ms");
        }
        say(describeSweep(range, sweepKeyRange(range)) + " (" + when + ")");
    }
}

void cNodeDaemon::stopNode()
{
    m_stopping = true;
    giveUpSharedAddress("the node stops");
    say("stopping: shutdown request to every program, " + std::to_string(m_cfg.shutdownTimeoutMs) + " ms to stop");
    const VytNmShutdownMsg_t body{m_cfg.shutdownTimeoutMs};
    for (const auto& [name, reg] : m_registered)
    {
        VytComMsg_t msg{VYT_MSG_NM_SHUTDOWNREQUEST, VYT_COM_MSG_VERSION, sizeof body, const_cast<VytNmShutdownMsg_t*>(&body)};
        if (VytComSendMessage(name.c_str(), &msg, 2) != VytSuccess)
            say("shutdown request not sent to " + name + ": errno " + std::to_string(VytErrno));
    }
    // A program that never registered cannot get the message: it gets SIGTERM.
    for (sProgram& p : m_programs)
    {
        p.restartAt = tClock::time_point::max();
        if (p.pid != 0 && m_registered.count(p.cfg.name) == 0)
            ::kill(p.pid, SIGTERM);
    }
    const auto deadline = tClock::now() + std::chrono::milliseconds(m_cfg.shutdownTimeoutMs);
    auto running = [&] {
        for (const sProgram& p : m_programs)
            if (p.pid != 0)
                return true;
        return false;
    };
    while (running() && tClock::now() < deadline)
    {
        g_childEnded.store(false);
        for (;;)
        {
            int status = 0;
            const pid_t pid = ::waitpid(-1, &status, WNOHANG);
            if (pid <= 0)
                break;
            for (sProgram& p : m_programs)
                if (p.pid == pid)
                {
                    say(p.cfg.name + " stopped");
                    p.pid = 0;
                    m_registered.erase(p.cfg.name);
                }
        }
        if (!running())
            break;
        // Wait for the next child's end (SIGCHLD cancels the receive). The
        // programs still talk to the daemon while they stop (unregistering).
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - tClock::now()).count();
        if (left <= 0)
            break;
        VytComMsg_t msg{0, 0, 0, nullptr};
        VytComMsgInfo_t info;
        if (VytComReceiveMessage(&msg, &info, 1, static_cast<int>(left), 0) == VytSuccess)
        {
            handleMessage(msg, info);
            std::free(msg.data);
        }
    }
    for (sProgram& p : m_programs)
        if (p.pid != 0)
        {
            say(p.cfg.name + " (pid " + std::to_string(p.pid) + ") did not stop in time: killed");
            ::kill(-p.pid, SIGKILL);
            ::kill(p.pid, SIGKILL);
            ::waitpid(p.pid, nullptr, 0);
            p.pid = 0;
        }
    // Every program has ended: the sets and lock pages they leave in the key
    // range go (those a process outside the node still holds stay).
    sweepOwnKeyRange("on stop");
    if (m_link)
        m_link->stop();   // the partner sees the link end and takes over
    detachTimerMirror();
    for (auto& s : m_services)
        s->stop();
    m_services.clear();
    m_queues.clear();
    VytComUnregister();
    ::unlink(vyt::com::aliasDirectoryPath().c_str());
    say("node stopped");
}
} // namespace vyt::node
