// Starting, restarting and reaping the node's programs.
#include "VytNodeDaemon.h"

#include "VytCom.h"
#include "VytPaths.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vyt::node
{
namespace
{
// A program that ends within this time of its start counts as a quick death.
constexpr auto QUICK_DEATH = std::chrono::seconds(10);

std::string describeStatus(int status)
{
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("signal ") + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")";
    return "status " + std::to_string(status);
}
} // namespace

void cNodeDaemon::startProgram(sProgram& program, bool restart)
{
    program.restartAt = tClock::time_point::max();
    const std::string out = m_context.logDir + "/" + program.cfg.name + ".out";
    // Everything the child needs is built before fork: services may run
    // threads, and after fork only async-signal-safe calls are allowed.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "VYT_LOGICAL_NAME=", 17) != 0 && std::strncmp(*e, "VYT_RESTARTED=", 14) != 0)
            env.emplace_back(*e);
    env.push_back("VYT_LOGICAL_NAME=" + program.cfg.name);
    if (restart)
        env.emplace_back("VYT_RESTARTED=1");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& a : program.cfg.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string failText = "vytnode: cannot run " + program.cfg.argv[0] + "\n";
    const pid_t daemonPid = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
    {
        say("cannot start " + program.cfg.name + ": fork failed: " + std::strerror(errno));
        program.restartAt = tClock::now() + std::chrono::seconds(1);
        return;
    }
    if (pid == 0)
    {
        // Own process group: a Ctrl-C at the terminal reaches the daemon only,
        // which then stops the programs in order.
        ::setpgid(0, 0);
        // A program does not outlive its daemon: should the daemon die (even
        // by SIGKILL), the kernel kills the program, so that a restarted
        // daemon finds the names free and no orphan keeps a role. A daemon
        // that died before this line is seen as a new parent.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != daemonPid)
            ::_exit(126);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGPIPE, SIGHUP})
            ::signal(sig, SIG_DFL);
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
        if (fd >= 0)
        {
            ::fchmod(fd, 0640);   // whatever the umask
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
        }
        const int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0)
            ::dup2(devnull, STDIN_FILENO);
        ::execvpe(argv[0], argv.data(), envp.data());
        const ssize_t n = ::write(STDERR_FILENO, failText.data(), failText.size());
        (void)n;
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    program.pid = pid;
    program.startedAt = tClock::now();
    ++program.starts;
    say(std::string(restart ? "restarted " : "started ") + program.cfg.name + " (pid " + std::to_string(pid) +
        "): " + program.cfg.argv[0]);
}

void cNodeDaemon::programEnded(sProgram& program, int status)
{
    const std::string name = program.cfg.name;
    say(name + " (pid " + std::to_string(program.pid) + ") ended: " + describeStatus(status));
    program.pid = 0;
    auto reg = m_registered.find(name);
    if (reg != m_registered.end())
    {
        m_registered.erase(reg);
        processDown(name);
    }
    program.stopDeadline = tClock::time_point::max();
    if (program.held)
    {
        say(name + " stopped by request; it stays down until it is started");
        return;
    }
    if (program.startWhenEnded)
    {
        program.startWhenEnded = false;
        program.quickDeaths = 0;
        program.freshStart = true;
        program.restartAt = tClock::now();
        return;
    }
    // A program that registered with deny-restart stays down once it ends on
    // its own (exit status 0, e.g. after a shutdown request); an abnormal end
    // (a signal such as the abort of a severe-failure path, or a non-zero
    // exit) is still restarted, since programs abort precisely so that the
    // node brings them back. The node file's "norestart" keeps a program down
    // whatever the cause.
    const bool endedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (program.cfg.noRestart || (program.denyRestart && endedCleanly))
    {
        say(name + " is not restarted (" + (program.cfg.noRestart ? "node file" : "registered with deny-restart") +
            ")");
        return;
    }
    const auto now = tClock::now();
    program.quickDeaths = now - program.startedAt < QUICK_DEATH ? program.quickDeaths + 1 : 0;
    const auto delay = restartDelay(program.quickDeaths);
    program.restartAt = now + delay;
    if (delay.count() > 0)
        say(name + " ended " + std::to_string(program.quickDeaths) + " times in a row soon after its start; restart in " +
            std::to_string(delay.count()) + " ms");
}

void cNodeDaemon::startDuePrograms(tClock::time_point now)
{
    for (sProgram& program : m_programs)
        if (program.pid == 0 && program.restartAt <= now)
        {
            startProgram(program, program.starts > 0 && !program.freshStart);
            program.freshStart = false;
        }
}

void cNodeDaemon::reapChildren()
{
    for (;;)
    {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid <= 0)
            return;
        for (sProgram& program : m_programs)
            if (program.pid == pid)
                programEnded(program, status);
        removeStaleReplySockets();   // those of its threads that waited for answers
    }
}
} // namespace vyt::node
