// The node daemon: starts and supervises the node's programs, keeps the alias
// directory and the roles of backup aliases, answers the client library's
// control requests, keeps the stand-alone queues, hosts the node services and
// runs the pair link to the other node (VytNodePair.cpp, src/pair).
//
// One thread. Signals (SIGCHLD, SIGTERM, SIGINT) only set flags and cancel
// the daemon's receive; the main loop does the work.
#pragma once

#include "VytNodeBackoff.h"
#include "VytNodeConfig.h"
#include "VytNodeLog.h"
#include "VytNodeService.h"

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <sys/types.h>

namespace vyt::com
{
class cEndpoint;
}
namespace vyt::pair
{
class cPairLink;
}
namespace vyt::tm
{
class iTmMirrorLink;
}
namespace vyt::adm
{
struct sAdmRequest;
}

namespace vyt::node
{
class cNodeDaemon
{
public:
    using tClock = std::chrono::steady_clock;

    cNodeDaemon();
    ~cNodeDaemon();

    // Reads the node file, prepares the directories, registers. 0 when the
    // node can run, else an exit status.
    int init();
    // Runs until SIGTERM/SIGINT, then stops the programs. Returns the exit status.
    int run();

    const cNodeLog& log() const { return m_log; }

private:
    struct sProgram
    {
        sProgramConfig cfg;
        pid_t pid = 0;
        bool denyRestart = false;       // registered with VYT_COM_DENY_RESTART
        int quickDeaths = 0;            // ends within QUICK_DEATH of a start, in a row
        int starts = 0;
        tClock::time_point startedAt{};
        tClock::time_point restartAt = tClock::time_point::max();
        // Administration (VytNodeAdmin.cpp): stopped by request, it stays
        // down until started; one still running then is killed at stopDeadline.
        bool held = false;
        bool startWhenEnded = false;    // started by request while it was stopping
        bool freshStart = false;        // the next start is not a restart
        tClock::time_point stopDeadline = tClock::time_point::max();
    };
    struct sRegistered
    {
        pid_t pid = 0;
        int options = 0;
        bool ready = false;
        bool leftAliases = false;
    };
    struct sBackupRoles
    {
        std::string primary;
        std::string secondary;
    };

    // Steps of the main loop.
    void handleMessage(const VytComMsg_t& msg, const VytComMsgInfo_t& info);
    // Handles what the rings hold already, without waiting; true when there was something.
    bool takeWaiting();
    void handleControl(const VytComMsg_t& msg, const VytComMsgInfo_t& info);
    void reapChildren();
    void checkRegistrations();
    tClock::time_point nextWake() const;
    void stopNode();
    void endLeftPrograms();
    void removeStaleReplySockets();
    // Removes the semaphore sets and lock pages ended processes left in the
    // node's IPC key range (VytNodeKeyRange.h), the range of the
    // configuration as it stands and the one the node started with; when
    // says why, for the log.
    void sweepOwnKeyRange(const char* when);

    // Programs (VytNodePrograms.cpp).
    void startProgram(sProgram& program, bool restart);
    void programEnded(sProgram& program, int status);
    void startDuePrograms(tClock::time_point now);

    // Administration requests (VytNodeAdmin.cpp).
    void handleAdmin(const VytComMsg_t& msg, const VytComMsgInfo_t& info);
    bool adminAuthenticated(const vyt::adm::sAdmRequest& req);
    bool takeAdminNonce(const uint8_t (&nonce)[32]);
    int32_t adminState(const sProgram& program) const;
    void killOverdueStops(tClock::time_point now);

    // Registrations, observers, aliases (VytNodeAliases.cpp).
    void processUp(const std::string& name);
    void processDown(const std::string& name);
    int32_t statusOf(const std::string& name) const;
    // The observers of the partner's processes get their status again (the
    // link came up or went down).
    void notifyPartnerObservers();
    void notifyObservers(const std::string& name);
    bool isEligible(const std::string& member, int nodeId) const;
    void recomputeRoles(const std::string& reason);
    void sendBackupStatus(const sAliasConfig& alias, const std::string& to);
    void publishDirectory();

    // The pair link (VytNodePair.cpp).
    void startPair();
    bool handlePairMessage(const VytComMsg_t& msg, const VytComMsgInfo_t& info);
    void partnerLink(bool up, bool authority, bool stalled);
    void partnerProcess(const std::string& name, int32_t state);
    void partnerRoles(const std::string& alias, const std::string& primary, const std::string& secondary);
    void tellPartner(const std::string& name);
    void detachTimerMirror();
    bool isLocal(const sAliasMemberConfig& m) const { return m.nodeId == 0 || m.nodeId == m_cfg.nodeId; }
    // How roles name a member: "name" on this node, "name@<node>" on the partner.
    std::string memberKey(const sAliasMemberConfig& m) const;
    std::string qualified(const std::string& key) const;
    bool isShared(const sAliasConfig& alias) const;
    bool partnerDecides(const sAliasConfig& alias) const { return m_partnerUp && !m_authority && isShared(alias); }
    // While the link has not yet said who holds the roles of shared aliases
    // (after the daemon's start, and after this node was stalled past the
    // link's silence limit) no member of this node is made primary of one:
    // the partner may hold it. For at most the node file's role hold (by
    // default 6 s, above the partner's longest reconnect back-off of 5 s);
    // then this node decides alone.
    std::chrono::milliseconds roleHold() const { return std::chrono::milliseconds(m_cfg.roleHoldMs); }
    bool rolesHeld() const { return !m_partnerUp && tClock::now() < m_rolesHeldUntil; }

    void say(const std::string& text);

    sNodeConfig m_cfg;
    cNodeLog m_log;
    sVytNodeContext m_context;
    std::vector<sProgram> m_programs;
    std::map<std::string, sRegistered> m_registered;
    std::map<std::string, std::set<std::string>> m_observers;   // observed -> observers
    std::map<std::string, int32_t> m_lastStatus;
    std::map<std::string, sBackupRoles> m_roles;
    std::optional<std::string> m_publishedDirectory;   // text of the alias directory last written
    std::map<std::string, std::unique_ptr<vyt::com::cEndpoint>> m_queues;
    std::vector<std::unique_ptr<cVytNodeService>> m_services;
    tClock::time_point m_nextCheck{};
    bool m_stopping = false;   // the node goes down: roles are no longer announced
    uint32_t m_keyBase = 0;    // the node's IPC key range at its start (0: none)
    std::unique_ptr<vyt::pair::cPairLink> m_link;
    std::unique_ptr<vyt::tm::iTmMirrorLink> m_timerMirror;   // the timer service's way to m_link
    bool m_partnerUp = false;
    // The pair's shared service address, when the node file names one.
    std::unique_ptr<cSharedAddress> m_sharedAddress;
    // Takes the shared address (why: for the log) / gives it up.
    void takeSharedAddress(const std::string& why);
    void giveUpSharedAddress(const std::string& why);
    // The link is up and the partner said all (this node decides): the
    // address goes to this node unless the partner holds it.
    void settleSharedAddress();
    bool m_addressWaits = false;          // takes the address when the hold ends without the link
    bool m_partnerHoldsAddress = false;   // as the partner said since the link came up
    // Node 1 of a pair with a shared address starts its programs once it is
    // known where the address is (taken here, or held by the partner), so
    // that a program listening on it finds it on the machine; at the latest
    // when the wait ends.
    bool m_programsWaitForAddress = false;
    bool m_addressDecided = false;
    tClock::time_point m_programsWaitUntil{};
    void startProgramsOnceTheAddressIsDecided(tClock::time_point now);
    bool m_authority = false;                   // this node decides the roles of shared aliases
    tClock::time_point m_rolesHeldUntil{};      // see rolesHeld
    std::map<std::string, int32_t> m_partnerProcs;   // the partner's registered processes, ePairProcState
    std::string m_adminKey;          // random key of the digests that compare logins
    std::vector<std::pair<std::array<uint8_t, 32>, tClock::time_point>> m_adminNonces;   // open challenges
    std::string m_adminOffReason;    // why administration is off, logged once until it changes
};
} // namespace vyt::node
