// dbpaird: the node database's server on a pair, as the pair's roles say.
//
//   dbpaird [init|serve-alone] --data DIR --listen HOST:PORT --partner HOST:PORT --user NAME --passfile PATH
//           [--bin DIR] [--socket-dir DIR] [--alias NAME] [--run-as ACCOUNT] [--log FILE]
//           [--interval MS] [--node N] [--stuck-after S] [--keep-wal MB]
//
// Under vytnode (a member of the backup alias, by default "DbPairAlias", with
// the partner's dbpaird as the other member) it follows the roles the node
// sends and looks at the servers every interval (500 ms by default); an
// orderly stop stops the local server, so that the partner's standby takes
// over at once. "init" makes the pair's first database in DIR and exits: run
// it once, on the node that is to be the first primary, with that node's
// dbpaird not running. "serve-alone" records the operator's word that this
// node's database holds what is to be kept, so that a node waiting for its
// partner (it was not streaming when the partner's primary was lost, and
// may lack what the partner committed alone) serves without it; the
// running dbpaird takes it at its next look. Relative paths are taken
// from the node directory.
//
// Each time the primary is seen to move (the local standby promoted, the
// partner's server found primary) it is named in the run directory's page
// dbpair.primary (DalPairPrimary.h), so that the node's programs leave a
// connection to a server that is no longer the primary at once.
// --stuck-after: a standby that has received nothing from the partner's
// primary for so many seconds (120) is copied anew; --keep-wal: the records
// a primary keeps for a standby that is away (1024 MB).
#include "DbPairController.h"
#include "DbPgControl.h"

#include "DalPairPrimary.h"

#include "VytCom.h"
#include "VytNm.h"
#include "VytPaths.h"
#include "VytProgram.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace
{
using namespace dbpair;

// dbpaird to dbpaird over the pair link: "my primary stopped in order while
// your standby streamed" (no body).
constexpr int32_t kMsgStoppedInOrder = 0x7DB0001;

bool hostPort(const std::string& text, std::string& host, int& port)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    host = text.substr(0, colon);
    char* end = nullptr;
    const long p = std::strtol(text.c_str() + colon + 1, &end, 10);
    if (end == nullptr || *end != '\0' || p <= 0 || p > 65535)
        return false;
    port = static_cast<int>(p);
    return true;
}

std::string fromNodeDir(const std::string& path)
{
    return path.empty() || path[0] == '/' ? path : vyt::nodeDir() + "/" + path;
}

int usage()
{
    std::fprintf(stderr, "usage: dbpaird [init|serve-alone] --data DIR --listen HOST:PORT --partner HOST:PORT --user NAME "
                         "--passfile PATH [--bin DIR] [--socket-dir DIR] [--alias NAME] [--run-as ACCOUNT] "
                         "[--log FILE] [--interval MS] [--node N] [--stuck-after S] [--keep-wal MB]\n");
    return 2;
}

void say(const std::string& line)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    ::gmtime_r(&now.tv_sec, &parts);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03ld", parts.tm_hour, parts.tm_min, parts.tm_sec,
                  now.tv_nsec / 1000000);
    std::printf("%s dbpaird: %s\n", stamp, line.c_str());
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    sPgPairConfig cfg;
    std::string alias = "DbPairAlias";
    std::string runAs;
    int intervalMs = 500;
    bool init = false;
    bool serveAlone = false;
    int node = 0;
    int stuckAfterS = 120;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "init" && i == 1)
        {
            init = true;
            continue;
        }
        if (a == "serve-alone" && i == 1)
        {
            serveAlone = true;
            continue;
        }
        if (i + 1 >= argc)
            return usage();
        const std::string v = argv[++i];
        if (a == "--data")
            cfg.dataDir = fromNodeDir(v);
        else if (a == "--listen" && hostPort(v, cfg.listenHost, cfg.port))
            continue;
        else if (a == "--partner" && hostPort(v, cfg.partnerHost, cfg.partnerPort))
            continue;
        else if (a == "--user")
            cfg.user = v;
        else if (a == "--passfile")
            cfg.passFile = fromNodeDir(v);
        else if (a == "--bin")
            cfg.binDir = v;
        else if (a == "--socket-dir")
            cfg.socketDir = fromNodeDir(v);
        else if (a == "--alias")
            alias = v;
        else if (a == "--run-as")
            runAs = v;
        else if (a == "--log")
            cfg.logFile = fromNodeDir(v);
        else if (a == "--interval")
            intervalMs = std::atoi(v.c_str());
        else if (a == "--node")
            node = std::atoi(v.c_str());
        else if (a == "--stuck-after")
            stuckAfterS = std::atoi(v.c_str());
        else if (a == "--keep-wal")
            cfg.keepWalMb = std::atoi(v.c_str());
        else
            return usage();
    }
    if (cfg.dataDir.empty() || cfg.listenHost.empty() || cfg.partnerHost.empty() || cfg.user.empty() ||
        cfg.passFile.empty() || intervalMs <= 0 || stuckAfterS <= 0 || cfg.keepWalMb < 0)
        return usage();
    // The server refuses root: its tools run as the account named, else as
    // "postgres".
    if (::geteuid() == 0)
    {
        const passwd* pw = ::getpwnam(runAs.empty() ? "postgres" : runAs.c_str());
        if (pw == nullptr)
        {
            std::fprintf(stderr, "dbpaird: no account %s for the server\n", runAs.empty() ? "postgres" : runAs.c_str());
            return 1;
        }
        cfg.uid = pw->pw_uid;
        cfg.gid = pw->pw_gid;
    }
    if (cfg.logFile.empty())
        cfg.logFile = vyt::logDir() + "/dbpair-server.log";
    cfg.nodeId = node != 0 ? node : vyt::nodeId();
    cPgServerControl control(cfg);
    if (control.config().binDir.empty())
    {
        std::fprintf(stderr, "dbpaird: no PostgreSQL server programs (initdb, pg_ctl, pg_rewind, pg_basebackup)\n");
        return 1;
    }
    if (init)
    {
        std::string why;
        if (!control.init(why))
        {
            std::fprintf(stderr, "dbpaird: init: %s\n", why.c_str());
            return 1;
        }
        std::printf("dbpaird: the pair's first database is made in %s\n", cfg.dataDir.c_str());
        return 0;
    }

    if (serveAlone)
    {
        std::string why;
        if (!control.setHolds(eDbHolds::Operator, why))
        {
            std::fprintf(stderr, "dbpaird: serve-alone: %s\n", why.c_str());
            return 1;
        }
        std::printf("dbpaird: recorded: the database in %s is to serve alone (the running dbpaird takes it at its "
                    "next look)\n",
                    cfg.dataDir.c_str());
        return 0;
    }

    VytComRegInfo_t reg{};
    if (!VytProgramRegister("dbpaird", &reg))
        return 1;
    const std::string self = reg.logicalName;
    // The partner's server is looked at on a thread of its own, so that a
    // look at a lost machine (its connect time-out) never holds up a role
    // the node tells; each answer wanted, or one that moves the primary,
    // ends the loop's wait at once. An answer is stepped on while no older
    // than a look at a lost machine and two intervals.
    const std::chrono::milliseconds interval(intervalMs);
    cPgPartnerLook partnerLook(control);
    cPartnerWatch partnerWatch(partnerLook);
    if (!partnerWatch.start(interval, [] { VytComCancel(); }))
    {
        std::fprintf(stderr, "dbpaird: cannot start the partner's watch (errno %d)\n", errno);
        return 1;
    }
    cDbPairController controller(control, say, std::chrono::seconds(stuckAfterS), cDbPairController::tClock::now,
                                 std::chrono::seconds(control.config().connectTimeoutS) + 2 * interval);
    controller.usePartnerWatch(partnerWatch);
    // The partner's member, by the name this one has there.
    const std::string partner = self.substr(0, self.find('@')) + "@" + std::to_string(3 - cfg.nodeId);
    auto tellStoppedInOrder = [&] {
        char none = 0;
        VytComMsg_t note{kMsgStoppedInOrder, VYT_COM_MSG_VERSION, 0, &none};
        if (VytComSendMessage(partner.c_str(), &note, 2) == VytSuccess)
            say("told the partner: the primary stopped in order, its standby streaming");
        else
            say("the partner cannot be told the primary stopped in order (errno " + std::to_string(VytErrno) + ")");
    };
    controller.setStoppedInOrder(tellStoppedInOrder);
    controller.setMembership([](bool join) {
        return VytNmChangeAliasMembership(join ? VYT_NM_ALIAS_JOIN : VYT_NM_ALIAS_LEAVE) == VytSuccess;
    });
    int primarySaid = -1;   // the page names: 1 this node's server, 0 the partner's
    controller.setPrimarySeen([&](bool local) {
        if (primarySaid == (local ? 1 : 0))
            return;
        std::string why;
        const bool written = local ? DAL::dalPairPrimaryPublish(cfg.listenHost, cfg.port, &why)
                                   : DAL::dalPairPrimaryPublish(cfg.partnerHost, cfg.partnerPort, &why);
        if (written)
        {
            primarySaid = local ? 1 : 0;
            say(std::string("the node's programs told: the primary is ") + (local ? "this node's server" : "the partner's"));
        }
        else
            say("the node's programs cannot be told where the primary is: " + why);
    });
    if (VytNmReady() != VytSuccess)
        std::fprintf(stderr, "dbpaird: ready failed (errno %d)\n", VytErrno);
    for (;;)
    {
        VytComMsg_t msg{0, 0, 0, nullptr};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, VYT_COM_WAIT, intervalMs, 0) != VytSuccess)
        {
            if (VytErrno != VYT_EINTR)
            {
                std::fprintf(stderr, "dbpaird: cannot receive (errno %d): stops\n", VytErrno);
                return 1;
            }
            controller.step();
            continue;
        }
        if (msg.type == VYT_MSG_NM_SHUTDOWNREQUEST)
        {
            std::free(msg.data);
            bool files = false;
            const eDbServer s = control.localState(files);
            bool streams = false;
            bool synchronous = false;
            if (s == eDbServer::Primary)
                control.replication(streams, synchronous);
            std::string why;
            if (s != eDbServer::NoData && s != eDbServer::Stopped)
            {
                // A primary's stop hands its streaming standby every record:
                // that standby may serve alone, and this one no longer.
                std::string holdsWhy;
                if (s == eDbServer::Primary && streams && !control.setHolds(eDbHolds::Shared, holdsWhy))
                    say("cannot record what the database holds: " + holdsWhy);
                const bool stopped = control.stop(why);
                say(stopped ? "the node stops: server stopped" : "the node stops: " + why);
                if (stopped && streams)
                    tellStoppedInOrder();
            }
            return 0;
        }
        if (msg.type == kMsgStoppedInOrder)
            controller.partnerStoppedInOrder();
        if (msg.type == VYT_MSG_COM_BACKUPSTATUS && msg.length == sizeof(VytComBackupStatusMsg_t))
        {
            VytComBackupStatusMsg_t st;
            std::memcpy(&st, msg.data, sizeof st);
            st.aliasName[sizeof st.aliasName - 1] = st.primary[sizeof st.primary - 1] =
                st.secondary[sizeof st.secondary - 1] = '\0';
            if (alias == st.aliasName)
            {
                const std::string primary = st.primary;
                const std::string secondary = st.secondary;
                const eDbRole role = primary == self     ? eDbRole::Primary
                                     : secondary == self ? eDbRole::Secondary
                                                         : eDbRole::Unknown;
                const std::string& other = role == eDbRole::Primary ? secondary : primary;
                controller.told(role, other.find('@') != std::string::npos);
            }
        }
        std::free(msg.data);
        controller.step();
    }
}
