// Registrations on the real road with digest on: sipp as phones of 2002
// registers through the transport process and uagate, the dispatcher
// provdispd, the registrar provregd and the contact-database process
// provdbsyncd under vytnode. The endpoints 2001-2004 are made in the node
// database through the endpoint model (provseed: 2001-2003 dynamic, 2004
// static), the bindings checked in the translation data and, after the
// drain, in the node database. After each exchange uagate's pools are back.
#include "RssSip.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaTranslate.h"
#include "ShmCachedTbl.h"
#include "ShmContactTbl.h"
#include "OpTime.h"
#include "VytClock.h"
#include "uagateCallFixture.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace uagatecall;

namespace
{
constexpr const char* kRoadPassword = "Rd7wLp2xTq9mZs4k";
constexpr const char* kRoadRealm = "127.0.0.1";
constexpr int32_t kRoadEndpoint2002 = 2;
// The burst's subscribers: numbers 3001.., endpoints 5.. (after 2001-2004).
constexpr int kBurstSubscribers = 40;
constexpr int kBurstFirstNumber = 3001;
constexpr int32_t kBurstFirstEndpoint = 5;
// The storm's subscribers: numbers 5001.., endpoints after the burst's.
constexpr int kStormSubscribers = 1500;
constexpr int kStormFirstNumber = 5001;
constexpr int32_t kStormFirstEndpoint = kBurstFirstEndpoint + kBurstSubscribers;
// The subscribers of the writer's kill: numbers 4001.., endpoints after the
// storm's, registered by that test alone.
constexpr int kWriterSubscribers = 20;
constexpr int kWriterFirstNumber = 4001;
constexpr int32_t kWriterFirstEndpoint = kStormFirstEndpoint + kStormSubscribers;

class UagateRegistrarRoad : public UagateCall
{
protected:
    static void SetUpTestSuite()
    {
        s_extraNode = [] {
            return std::string("program XdmDbRegistrar1 ") + PROVDBSYNCD_PROGRAM +
                   " -executable provdbsyncd -id XdmDbRegistrar1\n" + "program XdmDispatcher1 " + PROVDISPD_PROGRAM +
                   " -executable provdispd -id XdmDispatcher1\n" + "program XdmRegistrar1 " + PROVREGD_PROGRAM +
                   " -executable provregd -id XdmRegistrar1\n" + "alias XdmSipAlias roundrobin XdmDispatcher1\n" +
                   "alias XdmDispGroup roundrobin XdmDispatcher1\nalias XdmRegGroup roundrobin XdmRegistrar1\n" +
                   "alias XdmRegistrar backup XdmRegistrar1\n" +
                   // The expiry test moves the node's time (vytclock).
                   "test-clock\n";
        };
        s_beforeStart = [] { prepareProvisioning(); };
        // The treatments (intercepts) of the `make run` node's translation
        // data: what its callers get for numbers it cannot ring.
        s_treatmentsFrom = XLA_SEED_SAMPLE;
        // 2002 and 2003 are reached only through their registrations, as on
        // that node (2001 keeps its sample binding: the probe comes from it).
        s_mustRegister = {2002, 2003};
        s_extraSeed = [] {
            std::string seed;
            for (int k = 0; k < kBurstSubscribers; ++k)
            {
                const std::string number = std::to_string(kBurstFirstNumber + k);
                const std::string id = std::to_string(kBurstFirstEndpoint + k);
                seed += "endpoint " + id + " 8 auth=1 public=" + number + " sub=" + number + "\nalias " + number + " " +
                        id + "\nsubscriber " + number + " " + number + "\n";
            }
            for (int k = 0; k < kStormSubscribers; ++k)
            {
                const std::string number = std::to_string(kStormFirstNumber + k);
                const std::string id = std::to_string(kStormFirstEndpoint + k);
                seed += "endpoint " + id + " 8 auth=1 public=" + number + " sub=" + number + "\nalias " + number + " " +
                        id + "\nsubscriber " + number + " " + number + "\n";
            }
            for (int k = 0; k < kWriterSubscribers; ++k)
            {
                const std::string number = std::to_string(kWriterFirstNumber + k);
                const std::string id = std::to_string(kWriterFirstEndpoint + k);
                seed += "endpoint " + id + " 8 auth=1 public=" + number + " sub=" + number + "\nalias " + number + " " +
                        id + "\nsubscriber " + number + " " + number + "\n";
            }
            return seed;
        };
        // The registrar audits every 60 s from its start and removes a
        // binding 30 s after its expiry.
        startCallNode(std::string("Quv/Sip/AuthEnabled = VytTrue\nQuv/Sip/Min_Register_Time = 60000\n"
                                  "Quv/Sip/AuthMaxAttempts = 3\nQuv/Xdm/ProcessAuditFlag = VytTrue\n"
                                  "Quv/Xdm/FirstRegisterExpireInterval = 60\nQuv/Xdm/RegisterExpireInterval = 60\n"
                                  "Quv/Xdm/RegisterExpireDelay = 30\nQuv/Xdm/CatalogDirectory = ") +
                      XDM_CATALOG_DIR + "\n");
        s_extraNode = nullptr;
        s_beforeStart = nullptr;
        s_extraSeed = nullptr;
        s_treatmentsFrom.clear();
        s_mustRegister.clear();
        for (const char* name : {"XdmDispatcher1", "XdmRegistrar1", "XdmDbRegistrar1"})
            if (s_startFailures.empty() && !uagatenode::waitReady(name))
                s_startFailures += std::string(name) + " did not come up\n" + logs();
        XLA::xlaSetDbPath(s_dir + "/data/translation.db");
    }
    static void TearDownTestSuite()
    {
        XLA::xlaSetDbPath("");
        uagatenode::stopNode(s_node);
        keepNodeDir(s_dir);
    }

    // The endpoints in the node database, made through the endpoint model,
    // the digest passwords of 2001 and 2002, and no sample binding of 2002
    // and 2003 (their phones register; 2001 keeps its sample binding: the
    // suite's probe is sent from it).
    static void prepareProvisioning()
    {
        const std::string db = s_dir + "/data/node.db";
        std::string seed = std::string(PROVSEED_PROGRAM) + " " + XDM_CATALOG_DIR + " " + db +
                           " 2001:1:dynamic 2002:2:dynamic 2003:3:dynamic 2004:4:127.0.0.1:" +
                           std::to_string(s_phonePort[3]);
        for (int k = 0; k < kBurstSubscribers; ++k)
            seed += " " + std::to_string(kBurstFirstNumber + k) + ":" + std::to_string(kBurstFirstEndpoint + k) +
                    ":dynamic";
        for (int k = 0; k < kStormSubscribers; ++k)
            seed += " " + std::to_string(kStormFirstNumber + k) + ":" + std::to_string(kStormFirstEndpoint + k) +
                    ":dynamic";
        for (int k = 0; k < kWriterSubscribers; ++k)
            seed += " " + std::to_string(kWriterFirstNumber + k) + ":" + std::to_string(kWriterFirstEndpoint + k) +
                    ":dynamic";
        seed += " > " + s_dir + "/provseed.out 2>&1";
        ASSERT_EQ(std::system(seed.c_str()), 0) << readFile(s_dir + "/provseed.out");
        ::setenv("DAL_DB_FILE", db.c_str(), 1);
        ASSERT_EQ(RSS::rssSeedSubSip("2002", kRoadRealm, "2002", kRoadPassword), RSS::RSS_OK);
        ASSERT_EQ(RSS::rssSeedSubSip("2001", kRoadRealm, "2001", kRoadPassword), RSS::RSS_OK);
        for (int k = 0; k < kBurstSubscribers; ++k)
        {
            const std::string number = std::to_string(kBurstFirstNumber + k);
            ASSERT_EQ(RSS::rssSeedSubSip(number.c_str(), kRoadRealm, number.c_str(), kRoadPassword), RSS::RSS_OK);
        }
        for (int k = 0; k < kWriterSubscribers; ++k)
        {
            const std::string number = std::to_string(kWriterFirstNumber + k);
            ASSERT_EQ(RSS::rssSeedSubSip(number.c_str(), kRoadRealm, number.c_str(), kRoadPassword), RSS::RSS_OK);
        }
        seedStormPasswords(db);
        ::unsetenv("DAL_DB_FILE");
        XLA::xlaSetDbPath(s_dir + "/data/translation.db");
        for (int32_t binding = 2; binding <= 3; ++binding)
            XLA::xlaRemoveContact(binding);
        XLA::xlaSetDbPath("");
    }

    // The storm subscribers' digest passwords, in the table the subscriber
    // service reads (made by the seeds above), in one transaction: one
    // commit per subscriber would cost the suite seconds.
    static void seedStormPasswords(const std::string& db)
    {
        sqlite3* conn = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &conn), SQLITE_OK);
        sqlite3_busy_timeout(conn, 5000);
        ASSERT_EQ(sqlite3_exec(conn, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(conn,
                                     "INSERT OR REPLACE INTO rss_sub_sip(dn, realm, user_name, password) "
                                     "VALUES(?1, ?2, ?1, ?3)",
                                     -1, &st, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(conn);
        for (int k = 0; k < kStormSubscribers; ++k)
        {
            const std::string number = std::to_string(kStormFirstNumber + k);
            sqlite3_bind_text(st, 1, number.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, kRoadRealm, -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 3, kRoadPassword, -1, SQLITE_STATIC);
            ASSERT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(conn);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        ASSERT_EQ(sqlite3_exec(conn, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(conn);
    }

    // Runs the scenario as 2002 from the port; sipp's exit status and the
    // last answer it got (status line and headers).
    static int registerAs2002(const char* scenario, uint16_t port, std::string& answer,
                              const char* password = kRoadPassword, const std::string& extra = "")
    {
        sSipp run = startSipp(scenario, "phone", port, "-s 2002 -au 2002 -ap " + std::string(password) + extra, 15);
        const int status = finish(run, 40000);
        const std::string log = readFile(run.messages);
        const std::size_t at = log.rfind("SIP/2.0 ");
        answer = at == std::string::npos ? readFile(run.out) : log.substr(at, log.find("\r\n\r\n", at) - at);
        return status;
    }

    // The expires parameters a 200 lists, in order.
    static std::vector<int> listedExpires(const std::string& answer)
    {
        std::vector<int> out;
        for (std::size_t at = answer.find("expires="); at != std::string::npos; at = answer.find("expires=", at + 1))
            out.push_back(std::atoi(answer.c_str() + at + 8));
        return out;
    }

    // 2002's bindings in the translation data.
    static std::vector<XLA::XlaContact> bindings2002() { return bindingsOf(kRoadEndpoint2002); }
    static std::vector<XLA::XlaContact> bindingsOf(int32_t endpoint)
    {
        XLA::XlaContactListReqMsg request;
        std::snprintf(request.m_requester, sizeof request.m_requester, "%s", "test");
        request.m_epId = endpoint;
        // What the translation data holds, expired bindings the audit has
        // not removed yet included.
        request.m_withExpired = true;
        XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
        std::vector<XLA::XlaContact> out;
        if (XLA::xlaGetContactList(request, reply) == 1 && reply.m_returnCode == 0)
            out.assign(reply.m_contacts, reply.m_contacts + reply.m_numContacts);
        return out;
    }
    static bool boundAt(const std::vector<XLA::XlaContact>& bindings, uint16_t port)
    {
        for (const XLA::XlaContact& c : bindings)
            if (c.m_port == port && std::string(c.m_host) == "127.0.0.1")
                return true;
        return false;
    }

    // 2002's rows in the node database's contact table (the drained
    // registrations), by port; -1 when the table cannot be read.
    static std::vector<int> databasePorts2002() { return databasePortsOf(kRoadEndpoint2002); }
    static std::vector<int> databasePortsOf(int32_t endpoint)
    {
        std::vector<int> ports;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2((s_dir + "/data/node.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        {
            sqlite3_busy_timeout(db, 2000);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT DEVICE_PORT FROM EPT_CONTACT_DEVICE_T WHERE EP_ID = ?1 ORDER BY 1", -1,
                                   &st, nullptr) == SQLITE_OK)
            {
                sqlite3_bind_int(st, 1, endpoint);
                while (sqlite3_step(st) == SQLITE_ROW)
                    ports.push_back(sqlite3_column_int(st, 0));
            }
            else
                ports.push_back(-1);
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return ports;
    }

    // The ports of 2002's bindings as the registration file holds them, read
    // past the look-ups' kept lists (with each one's stamp), for failures.
    static std::string storedBindings2002()
    {
        std::string out = "--- 2002's bindings in the registration file:";
        sqlite3* db = nullptr;
        if (sqlite3_open_v2((s_dir + "/data/registrations.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK)
        {
            sqlite3_busy_timeout(db, 2000);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db,
                                   "SELECT c.port, c.expiration, (SELECT stamp FROM xla_contact_change"
                                   " WHERE ep_id = c.ep_id) FROM xla_contact c WHERE c.ep_id = ?1 ORDER BY 1",
                                   -1, &st, nullptr) == SQLITE_OK)
            {
                sqlite3_bind_int(st, 1, kRoadEndpoint2002);
                while (sqlite3_step(st) == SQLITE_ROW)
                    out += " port " + std::to_string(sqlite3_column_int(st, 0)) + " expires " +
                           std::to_string(sqlite3_column_int64(st, 1)) + " stamp " +
                           std::to_string(sqlite3_column_int64(st, 2)) + ";";
            }
            else
                out += std::string(" unreadable: ") + sqlite3_errmsg(db);
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return out + "\n";
    }

    // The expiry the node database holds for 2002's binding at the port; 0
    // when there is no such row.
    static int64_t databaseExpiry2002(uint16_t port)
    {
        int64_t expiry = 0;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2((s_dir + "/data/node.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        {
            sqlite3_busy_timeout(db, 2000);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db,
                                   "SELECT EXPIRATION_TIME_SECONDS FROM EPT_CONTACT_DEVICE_T WHERE EP_ID = ?1 AND "
                                   "DEVICE_PORT = ?2",
                                   -1, &st, nullptr) == SQLITE_OK)
            {
                sqlite3_bind_int(st, 1, kRoadEndpoint2002);
                sqlite3_bind_int(st, 2, port);
                if (sqlite3_step(st) == SQLITE_ROW)
                    expiry = sqlite3_column_int64(st, 0);
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return expiry;
    }

    // The node's running program of that name (a child of the node daemon),
    // 0 when none runs.
    static pid_t programPid(const char* name)
    {
        pid_t found = 0;
        DIR* proc = ::opendir("/proc");
        if (proc == nullptr)
            return 0;
        while (dirent* e = ::readdir(proc))
        {
            const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
            if (pid <= 0)
                continue;
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            std::getline(stat, line);
            const std::size_t open = line.find('('), close = line.rfind(')');
            if (open == std::string::npos || close == std::string::npos || close + 4 >= line.size())
                continue;
            const std::string comm = line.substr(open + 1, close - open - 1);
            const pid_t parent = static_cast<pid_t>(std::atoi(line.c_str() + close + 4));
            if (comm == name && parent == s_node)
                found = pid;
        }
        ::closedir(proc);
        return found;
    }

    // A UDP socket on 127.0.0.1 at the port (-1 when it cannot be bound).
    static int udpListener(uint16_t port)
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0)
            return -1;
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0)
        {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // A call from 2001 to 2002 gets the answer for a number without a
    // binding (an absent subscriber: 480 Temporarily Unavailable under the
    // treatments of the `make run` node), no request reaches any of the
    // ports, and the call leaves nothing in the store and the pools.
    static void expectCallReachesNone(const std::vector<uint16_t>& ports)
    {
        expectCallAnsweredWithoutRinging("2002", "SIP/2.0 480 ", ports);
    }

    // A call from 2001 to the number is answered with the status line
    // `answer` (its start), ACKed, reaches none of the ports and leaves
    // nothing in the store and the pools.
    static void expectCallAnsweredWithoutRinging(const char* number, const std::string& answer,
                                                 const std::vector<uint16_t>& ports)
    {
        std::vector<int> listeners;
        for (const uint16_t port : ports)
        {
            listeners.push_back(udpListener(port));
            ASSERT_GE(listeners.back(), 0) << port;
        }
        const sNodeMark beforeCall = markNode();
        const sCallRun call = runCall(nullptr, "call_uac_auth_unreachable.xml",
                                      std::string("-s ") + number + " -au 2001 -ap " + kRoadPassword);
        EXPECT_EQ(call.callerStatus, 0) << call.report;
        EXPECT_EQ(call.aLog.find("SIP/2.0 200"), std::string::npos) << call.report;
        // The final answer of the second INVITE (the first is the challenge).
        std::vector<std::string> finals;
        for (const std::string& m : messagesStartingWith(call.aLog, "SIP/2.0 "))
            if (m.compare(8, 1, "1") != 0 && m.rfind("SIP/2.0 401", 0) != 0)
                finals.push_back(m.substr(0, m.find("\r\n")));
        EXPECT_EQ(finals.size(), 1u) << call.report;
        EXPECT_TRUE(!finals.empty() && finals.front().rfind(answer, 0) == 0)
            << "expected " << answer << ", got " << (finals.empty() ? std::string("none") : finals.front()) << "\n"
            << call.report;
        EXPECT_TRUE(messagesStartingWith(call.aLog, "SIP/2.0 487").empty()) << call.report;
        for (std::size_t i = 0; i < listeners.size(); ++i)
        {
            char datagram[2048];
            EXPECT_LT(::recv(listeners[i], datagram, sizeof datagram, MSG_DONTWAIT), 0)
                << "a request reached the old address at port " << ports[i];
            ::close(listeners[i]);
        }
        waitFor([&] { return storedCalls() == beforeCall.storedCalls; }, 20000);
        EXPECT_EQ(storedCalls(), beforeCall.storedCalls) << "a call context is left in the store";
        expectPoolsBack(beforeCall);
    }

    // Whether something holds the UDP address and port, as the kernel's
    // socket table shows it ("<hex address>:<hex port>", the address as the
    // kernel keeps it). A probe socket bound there would hold the port for a
    // moment, and sipp binding it in that moment fails and ends.
    static bool udpTaken(const char* address, uint16_t port)
    {
        in_addr at{};
        if (::inet_pton(AF_INET, address, &at) != 1)
            return false;
        char wanted[24];
        std::snprintf(wanted, sizeof wanted, "%08X:%04X", static_cast<unsigned>(at.s_addr), port);
        return uagatenode::socketInTables({"/proc/net/udp"}, wanted);
    }

    // The contact ids of the endpoint's entries in the shared contact table
    // (the registrar's audit list); {-1} when the table cannot be attached.
    static std::set<int32_t> sharedContactIdsOf(int32_t endpoint)
    {
        std::set<int32_t> ids;
        if (!XDM::ShmCachedTbl::attach(false))
        {
            ids.insert(-1);
            return ids;
        }
        XDM::ShmContact entry;
        if (XDM::ShmContactTblModifier::getFirst(entry))
            do
                if (entry.m_endpointId == endpoint)
                    ids.insert(entry.m_contactId);
            while (XDM::ShmContactTblModifier::getNext(entry));
        return ids;
    }

    // How many audits the registrar has run (each reports the number of
    // active registrations in its trace, before its removals are kept).
    static int auditCount()
    {
        const std::string trace = readFile(s_dir + "/log/XdmRegistrar1.trc");
        int count = 0;
        for (std::size_t at = trace.find("ACTIVE_REGISTRATIONS="); at != std::string::npos;
             at = trace.find("ACTIVE_REGISTRATIONS=", at + 1))
            ++count;
        return count;
    }

    // Moves the node's clock forward (vytclock); true when it moved.
    static bool advanceClock(int seconds)
    {
        const std::string cmd = std::string(VYT_CLOCK_PROGRAM) + " advance " + std::to_string(seconds) + " > " +
                                s_dir + "/vytclock.out 2>&1";
        return std::system(cmd.c_str()) == 0;
    }

    // The node's time as its programs read it (wall-clock seconds plus the
    // moved clock's offset); it runs on in real time between the moves.
    static int64_t nodeNow()
    {
        const char* env = std::getenv(vyt::TEST_CLOCK_ENV);
        const std::string path = env != nullptr && *env != '\0' ? std::string(env) : vyt::movedClockDefaultPath();
        std::int64_t offset = 0;
        if (!vyt::movedClockRead(path, offset))
            return -1;
        return static_cast<int64_t>(std::time(nullptr)) + offset / 1000000000LL;
    }

    // The registrar audits 60 s of the node's time after its last audit and
    // reports a time gap (and skips the audit) when one comes more than half
    // an interval late. The clock is moved so that no audit can be late: it
    // never jumps past the next audit's time before that audit was seen, so
    // an audit waits on the registrar alone, in real time.
    static constexpr int64_t kAuditInterval = 60;

    // Counts the audits run so far; an audit not seen before ran after the
    // last check, whose node time is kept as the lower bound of its own.
    static void noteAudits()
    {
        const int64_t now = nodeNow();
        const int count = auditCount();
        if (count > s_auditsSeen)
        {
            s_auditsSeen = count;
            s_lastAuditFrom = s_checkedAt;
            s_clockHistory += "audit " + std::to_string(count) + " after " + std::to_string(s_checkedAt) + "\n";
        }
        s_checkedAt = now;
    }

    // Moves the node's clock forward by seconds (no limit; only before the
    // first audit, which checks no gap, or in a test that checks none).
    static bool jumpClock(int64_t seconds)
    {
        if (seconds <= 0)
            return true;
        const bool moved = advanceClock(static_cast<int>(seconds));
        s_clockHistory += "at " + std::to_string(nodeNow() - seconds) + " +" + std::to_string(seconds) + " s\n";
        return moved;
    }

    // Lets the registrar's next audit run: the clock jumps to a second
    // before it is due, then runs on in real time until it is counted.
    static bool awaitNextAudit()
    {
        noteAudits();
        const int before = s_auditsSeen;
        if (s_lastAuditFrom >= 0 && !jumpClock(s_lastAuditFrom + kAuditInterval - 1 - nodeNow()))
            return false;
        return waitFor(
            [before] {
                noteAudits();
                return s_auditsSeen > before;
            },
            (kAuditInterval + 30) * 1000);
    }

    // Moves the node's time on to at least target, letting every audit due
    // on the way run first.
    static bool moveNodeTo(int64_t target)
    {
        noteAudits();
        while (s_lastAuditFrom >= 0 && target > s_lastAuditFrom + kAuditInterval - 1)
            if (!awaitNextAudit())
                return false;
        return jumpClock(target - nodeNow());
    }

    // The first audit (no gap is checked on it) comes 300 s after the
    // registrar's start: a registrar that has not audited yet is moved close
    // to it at once, then on in steps until it has run. One that has
    // audited is followed in small steps to its next audit.
    static bool syncWithAudits()
    {
        noteAudits();
        const int before = s_auditsSeen;
        const bool first = before == 0;
        if (first && !jumpClock(270))
            return false;
        for (int step = 0; step < 20; ++step)
        {
            if (waitFor(
                    [before] {
                        noteAudits();
                        return s_auditsSeen > before;
                    },
                    1500))
                return true;
            if (!jumpClock(first ? 10 : 3))
                return false;
        }
        return false;
    }
    static inline int s_auditsSeen = 0;          // audits counted so far
    static inline int64_t s_checkedAt = -1;      // node time of the last count
    static inline int64_t s_lastAuditFrom = -1;  // the last audit ran after this node time
    static inline std::string s_clockHistory;    // the moves and audits, for failures

    // The numbers whose REGISTER got a 200 in sipp's message log.
    static std::set<int> answeredNumbers(const std::string& log)
    {
        std::set<int> numbers;
        for (std::size_t at = log.find("SIP/2.0 200"); at != std::string::npos; at = log.find("SIP/2.0 200", at + 1))
        {
            const std::size_t to = log.find("To: <sip:", at);
            if (to != std::string::npos && to < log.find("\r\n\r\n", at))
                numbers.insert(std::atoi(log.c_str() + to + 9));
        }
        return numbers;
    }

    // The resident set of the process in KB (0 when it is gone).
    static long rssKb(pid_t pid)
    {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0)
                return std::atol(line.c_str() + 6);
        return 0;
    }

    // What one storm got: whether sipp ended within its bound, the answers
    // by status code (retransmitted answers included), the 503s without
    // Retry-After, the numbers answered 200 and those answered 503.
    struct sStorm
    {
        bool ended = false;
        std::map<int, int> answers;
        int busyWithoutRetryAfter = 0;
        std::set<int> registered;
        std::set<int> refused;
        std::string report;
    };

    // Every storm subscriber registers once (digest) at the rate, each with
    // a Call-ID of its own for the run.
    static sStorm runStorm(const char* name, int rate)
    {
        const std::string users = s_dir + "/" + name + ".csv";
        {
            std::ofstream out(users);
            out << "SEQUENTIAL\n";
            for (int k = 0; k < kStormSubscribers; ++k)
                out << kStormFirstNumber + k << ";[authentication username=" << kStormFirstNumber + k
                    << " password=" << kRoadPassword << "];" << stormContactHost(k) << ";1\n";
        }
        sSipp run = startSipp("register_storm_auth.xml", name, s_phonePort[2],
                              "-inf " + users + " -cid_str " + name + "-%u@storm -r " + std::to_string(rate) +
                                  " -m " + std::to_string(kStormSubscribers) +
                                  " -l 4000 -recv_timeout 5000 -default_behaviors all,-bye",
                              50);
        sStorm storm;
        storm.ended = finish(run, 70000) >= 0;
        const std::string log = readFile(run.messages);
        for (std::size_t at = log.find("\nSIP/2.0 "); at != std::string::npos; at = log.find("\nSIP/2.0 ", at + 1))
        {
            const int code = std::atoi(log.c_str() + at + 9);
            ++storm.answers[code];
            const std::size_t end = log.find("\r\n\r\n", at);
            if (code != 503)
                continue;
            const std::string answer = log.substr(at, end - at);
            if (answer.find("\nRetry-After: ") == std::string::npos)
                ++storm.busyWithoutRetryAfter;
            const std::size_t to = answer.find("To: <sip:");
            if (to != std::string::npos)
                storm.refused.insert(std::atoi(answer.c_str() + to + 9));
        }
        storm.registered = answeredNumbers(log);
        storm.report = readFile(run.out);
        return storm;
    }
    static std::string describe(const std::map<int, int>& answers)
    {
        std::string text;
        for (const auto& [code, count] : answers)
            text += std::to_string(code) + ":" + std::to_string(count) + " ";
        return text;
    }

    // The contact host of the storm's k-th subscriber (one host each).
    static std::string stormContactHost(int k)
    {
        return "127.0." + std::to_string(3 + k / 250) + "." + std::to_string(1 + k % 250);
    }

    // The storm endpoints bound in the translation data, by number, and
    // their bindings in all.
    static std::set<int> stormNumbersBound(std::size_t& bindings)
    {
        std::set<int> numbers;
        bindings = 0;
        for (int k = 0; k < kStormSubscribers; ++k)
        {
            const std::size_t n = bindingsOf(kStormFirstEndpoint + k).size();
            if (n > 0)
                numbers.insert(kStormFirstNumber + k);
            bindings += n;
        }
        return numbers;
    }

    // The storm endpoints' rows in the node database's contact table; -1
    // when it cannot be read.
    static int stormDatabaseRows()
    {
        int rows = -1;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2((s_dir + "/data/node.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        {
            sqlite3_busy_timeout(db, 2000);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM EPT_CONTACT_DEVICE_T WHERE EP_ID BETWEEN ?1 AND ?2", -1,
                                   &st, nullptr) == SQLITE_OK)
            {
                sqlite3_bind_int(st, 1, kStormFirstEndpoint);
                sqlite3_bind_int(st, 2, kStormFirstEndpoint + kStormSubscribers - 1);
                if (sqlite3_step(st) == SQLITE_ROW)
                    rows = sqlite3_column_int(st, 0);
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return rows;
    }

    // The storm endpoints whose contact rows in the node database differ
    // from their bindings in the translation data (ids of both; at most
    // ten), for a failure's message.
    static std::string stormRowsApart()
    {
        std::map<int32_t, std::set<int>> rows;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2((s_dir + "/data/node.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        {
            sqlite3_busy_timeout(db, 2000);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db,
                                   "SELECT EP_ID, EPT_CONTACT_DEVICE_ID FROM EPT_CONTACT_DEVICE_T WHERE EP_ID "
                                   "BETWEEN ?1 AND ?2",
                                   -1, &st, nullptr) == SQLITE_OK)
            {
                sqlite3_bind_int(st, 1, kStormFirstEndpoint);
                sqlite3_bind_int(st, 2, kStormFirstEndpoint + kStormSubscribers - 1);
                while (sqlite3_step(st) == SQLITE_ROW)
                    rows[sqlite3_column_int(st, 0)].insert(sqlite3_column_int(st, 1));
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        std::string text;
        int shown = 0;
        for (int k = 0; k < kStormSubscribers && shown < 10; ++k)
        {
            const int32_t endpoint = kStormFirstEndpoint + k;
            std::set<int> bound;
            for (const XLA::XlaContact& c : bindingsOf(endpoint))
                bound.insert(c.m_bindingId);
            if (bound == rows[endpoint])
                continue;
            ++shown;
            text += "endpoint " + std::to_string(endpoint) + ": rows";
            for (const int id : rows[endpoint])
                text += " " + std::to_string(id);
            text += ", bindings";
            for (const int id : bound)
                text += " " + std::to_string(id);
            text += "\n";
        }
        return text;
    }
};
} // namespace

// Challenged, then registered by the registrar: the 200 lists the contact
// with its expires; the binding is in the translation data with its time to
// live and expiry, and the contact-database process writes it into the node
// database. A refresh with the same Call-ID keeps the one binding (its id)
// and moves its expiry on.
TEST_F(UagateRegistrarRoad, ARegistrationIsBoundRefreshedAndDrainedIntoTheDatabase)
{
    const sNodeMark before = markNode();
    const uint16_t port = s_phonePort[1];
    std::string answer;
    ASSERT_EQ(registerAs2002("register_phone.xml", port, answer), 0) << answer << logs();
    EXPECT_EQ(answer.rfind("SIP/2.0 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("Contact: <sip:2002@127.0.0.1:" + std::to_string(port) + ">;expires=1"), std::string::npos)
        << answer;
    const std::vector<XLA::XlaContact> bound = bindings2002();
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_TRUE(boundAt(bound, port));
    EXPECT_EQ(bound[0].m_timeToLive, 120);
    const int32_t now = static_cast<int32_t>(std::time(nullptr));
    EXPECT_GT(bound[0].m_expiration, now + 60);
    EXPECT_LE(bound[0].m_expiration, now + 121);
    EXPECT_TRUE(waitFor([] { return databasePorts2002() == std::vector<int>{static_cast<int>(s_phonePort[1])}; },
                        20000))
        << "rows: " << databasePorts2002().size() << "\n" << logs();
    expectPoolsBack(before);

    // register_auth registers and then refreshes with one Call-ID.
    ASSERT_EQ(registerAs2002("register_auth.xml", port, answer), 0) << answer << logs();
    EXPECT_EQ(answer.rfind("SIP/2.0 200", 0), 0u) << answer;
    const std::vector<XLA::XlaContact> refreshed = bindings2002();
    ASSERT_EQ(refreshed.size(), 1u);
    EXPECT_EQ(refreshed[0].m_bindingId, bound[0].m_bindingId);
    EXPECT_GE(refreshed[0].m_expiration, bound[0].m_expiration);
    EXPECT_TRUE(waitFor([] { return databasePorts2002().size() == 1u; }, 20000));
    expectPoolsBack(before);
}

// A refresh with the same Call-ID and contact, seconds later, is answered
// on the dispatcher's fast path: the binding's expiry moves on in the
// translation data, while the node database keeps what the registrar wrote
// (the fast path queues nothing); a refresh handed to the registrar would
// have rewritten the row. Its 200 lists the endpoint's bindings as they are
// now: the refreshed one with its new expiry and the other device's.
TEST_F(UagateRegistrarRoad, ARefreshWithTheSameCallIdIsAnsweredOnTheFastPath)
{
    const uint16_t port = s_phonePort[1];
    const uint16_t other = s_phonePort[2];
    std::string answer;
    ASSERT_EQ(registerAs2002("register_phone.xml", other, answer), 0) << answer << logs();
    const sNodeMark before = markNode();
    ASSERT_EQ(registerAs2002("register_refresh_later.xml", port, answer), 0) << answer << logs();
    EXPECT_EQ(answer.rfind("SIP/2.0 200", 0), 0u) << answer;
    int32_t translated = 0;
    int32_t otherExpiry = 0;
    for (const XLA::XlaContact& c : bindings2002())
    {
        if (c.m_port == port)
            translated = c.m_expiration;
        if (c.m_port == other)
            otherExpiry = c.m_expiration;
    }
    ASSERT_GT(translated, 0);
    ASSERT_GT(otherExpiry, 0);
    const int64_t now = static_cast<int64_t>(wibTime());
    const auto listed = [&answer](uint16_t p) {
        const std::string line = "Contact: <sip:2002@127.0.0.1:" + std::to_string(p) + ">;expires=";
        const std::size_t at = answer.find(line);
        return at == std::string::npos ? -1 : std::atoi(answer.c_str() + at + line.size());
    };
    // The answer's seconds were counted a moment before now.
    EXPECT_GE(listed(port), translated - now) << answer;
    EXPECT_LE(listed(port), translated - now + 5) << answer;
    EXPECT_GE(listed(other), otherExpiry - now) << answer;
    EXPECT_LE(listed(other), otherExpiry - now + 5) << answer;
    ASSERT_TRUE(waitFor([port] { return databaseExpiry2002(port) > 0; }, 20000)) << logs();
    // The drain of a forwarded refresh would come within this time.
    EXPECT_FALSE(waitFor([&] { return databaseExpiry2002(port) >= translated; }, 3000));
    EXPECT_GE(translated, databaseExpiry2002(port) + 2) << "the refresh came 2.2 s after the registration";
    expectPoolsBack(before);
    ASSERT_EQ(registerAs2002("register_unregister.xml", other, answer), 0) << answer << logs();
}

// Two devices of 2002: Expires 0 from one removes its binding only (the
// other device keeps its own); Contact * with Expires 0 removes the rest,
// from the translation data and, after the drain, from the database.
TEST_F(UagateRegistrarRoad, OneDeviceUnregistersItselfAndStarRemovesTheRest)
{
    const uint16_t first = s_phonePort[1];
    const uint16_t second = s_phonePort[2];
    std::string answer;
    ASSERT_EQ(registerAs2002("register_phone.xml", first, answer), 0) << answer << logs();
    ASSERT_EQ(registerAs2002("register_phone.xml", second, answer), 0) << answer << logs();
    EXPECT_EQ(answer.rfind("SIP/2.0 200", 0), 0u) << answer;
    std::vector<XLA::XlaContact> bound = bindings2002();
    EXPECT_TRUE(boundAt(bound, first) && boundAt(bound, second)) << bound.size();
    EXPECT_TRUE(waitFor([] { return databasePorts2002().size() == 2u; }, 20000)) << databasePorts2002().size();
    const sNodeMark before = markNode();

    ASSERT_EQ(registerAs2002("register_unregister.xml", second, answer), 0) << answer << logs();
    EXPECT_EQ(answer.rfind("SIP/2.0 200", 0), 0u) << answer;
    bound = bindings2002();
    EXPECT_TRUE(boundAt(bound, first));
    EXPECT_FALSE(boundAt(bound, second));
    EXPECT_TRUE(waitFor([] { return databasePorts2002() == std::vector<int>{static_cast<int>(s_phonePort[1])}; },
                        20000))
        << databasePorts2002().size();

    ASSERT_EQ(registerAs2002("register_remove_all.xml", first, answer), 0) << answer << logs();
    EXPECT_EQ(answer.rfind("SIP/2.0 200", 0), 0u) << answer;
    EXPECT_EQ(answer.find("Contact:"), std::string::npos) << answer;
    EXPECT_TRUE(bindings2002().empty());
    EXPECT_TRUE(waitFor([] { return databasePorts2002().empty(); }, 20000)) << databasePorts2002().size();
    expectPoolsBack(before);

    // A call to 2002 now gets the answer for a number without a binding, and
    // nothing reaches either old address.
    expectCallReachesNone({first, second});
}

// The only device of 2002 removes its binding (Expires 0): a call to 2002
// is answered 480 Temporarily Unavailable at once, as the `make run` node's
// treatments give an absent subscriber, and the old address is not rung.
TEST_F(UagateRegistrarRoad, ACallAfterTheOnlyBindingIsRemovedIsTemporarilyUnavailable)
{
    const uint16_t phone = s_phonePort[1];
    std::string answer;
    ASSERT_EQ(registerAs2002("register_phone.xml", phone, answer), 0) << answer << logs();
    ASSERT_TRUE(boundAt(bindings2002(), phone));
    ASSERT_EQ(registerAs2002("register_unregister.xml", phone, answer), 0) << answer << logs();
    EXPECT_EQ(answer.rfind("SIP/2.0 200", 0), 0u) << answer;
    ASSERT_TRUE(bindings2002().empty());
    expectCallReachesNone({phone});
}

// Numbers nobody has, under the `make run` node's treatments: one under the
// subscribers' code (2555, no endpoint) and one no code covers (4555) are
// answered 404 Not Found at once, not ended as a cancelled call (487).
TEST_F(UagateRegistrarRoad, AnUnassignedNumberIsNotFound)
{
    for (const char* number : {"2555", "4555"})
    {
        SCOPED_TRACE(number);
        expectCallAnsweredWithoutRinging(number, "SIP/2.0 404 ", {s_phonePort[1], s_phonePort[2]});
    }
}

// The 200 of a registration the registrar wrote lists every binding of the
// AOR as the translation data holds them after it, each with its seconds
// left: a second device's registration lists the first device's binding
// too; one device's removal lists only the other's; Contact * lists none.
TEST_F(UagateRegistrarRoad, EachAnswerListsTheBindingsTheRegistrationLeaves)
{
    const uint16_t first = s_phonePort[1];
    const uint16_t second = s_phonePort[2];
    // The Contact lines the answer must hold: one per binding of 2002 with
    // the seconds its expiry leaves (counted a moment before the check).
    const auto expectListed = [](const std::string& answer, const char* what) {
        const std::vector<XLA::XlaContact> bound = bindings2002();
        const int64_t now = static_cast<int64_t>(wibTime());
        std::size_t lines = 0;
        for (std::size_t at = answer.find("\nContact: "); at != std::string::npos;
             at = answer.find("\nContact: ", at + 1))
            ++lines;
        EXPECT_EQ(lines, bound.size()) << what << "\n" << answer;
        for (const XLA::XlaContact& c : bound)
        {
            const std::string line = "Contact: <sip:2002@127.0.0.1:" + std::to_string(c.m_port) + ">;expires=";
            const std::size_t at = answer.find(line);
            ASSERT_NE(at, std::string::npos) << what << ": port " << c.m_port << "\n" << answer;
            const int listed = std::atoi(answer.c_str() + at + line.size());
            EXPECT_GE(listed, c.m_expiration - now) << what << "\n" << answer;
            EXPECT_LE(listed, c.m_expiration - now + 5) << what << "\n" << answer;
        }
    };
    std::string answer;
    ASSERT_EQ(registerAs2002("register_phone.xml", first, answer), 0) << answer << logs();
    EXPECT_EQ(answer.rfind("SIP/2.0 200", 0), 0u) << answer;
    expectListed(answer, "one device");
    const sNodeMark before = markNode();

    ASSERT_EQ(registerAs2002("register_phone.xml", second, answer), 0) << answer << logs();
    EXPECT_EQ(answer.rfind("SIP/2.0 200", 0), 0u) << answer;
    std::vector<XLA::XlaContact> bound = bindings2002();
    EXPECT_TRUE(boundAt(bound, first) && boundAt(bound, second)) << bound.size();
    expectListed(answer, "a second device");

    ASSERT_EQ(registerAs2002("register_unregister.xml", second, answer), 0) << answer << logs();
    EXPECT_EQ(answer.rfind("SIP/2.0 200", 0), 0u) << answer;
    bound = bindings2002();
    EXPECT_TRUE(boundAt(bound, first));
    EXPECT_FALSE(boundAt(bound, second));
    EXPECT_EQ(answer.find(":" + std::to_string(second) + ">"), std::string::npos) << answer;
    expectListed(answer, "the second device removed");

    ASSERT_EQ(registerAs2002("register_remove_all.xml", first, answer), 0) << answer << logs();
    EXPECT_EQ(answer.rfind("SIP/2.0 200", 0), 0u) << answer;
    EXPECT_EQ(answer.find("Contact:"), std::string::npos) << answer;
    EXPECT_TRUE(bindings2002().empty());
    expectPoolsBack(before);
}

// Expiries that are not delta-seconds, in the Expires header or in the
// Contact's parameter, are refused with 400 and bind nothing; a valid one is
// answered 200, whose Via carries the rport and received the phone asked
// for (RFC 3581).
TEST_F(UagateRegistrarRoad, BadExpiriesAreRefusedAndRportIsAnswered)
{
    const uint16_t port = s_phonePort[1];
    const sNodeMark before = markNode();
    const struct
    {
        const char* header;
        const char* parameter;
        const char* status;
    } cases[] = {
        {"-1", "120", "SIP/2.0 400"},  {"120", "-1", "SIP/2.0 400"},  {"soon", "120", "SIP/2.0 400"},
        {"120", "abc", "SIP/2.0 400"}, {"120", "1e3", "SIP/2.0 400"}, {"120", "120", "SIP/2.0 200"},
    };
    int k = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.header) + "/" + c.parameter);
        const std::string fields = s_dir + "/expiry" + std::to_string(k++) + ".csv";
        {
            std::ofstream out(fields);
            out << "SEQUENTIAL\n" << c.header << ";" << c.parameter << "\n";
        }
        std::string answer;
        ASSERT_EQ(registerAs2002("register_expiry_fields.xml", port, answer, kRoadPassword, " -inf " + fields), 0)
            << answer << logs();
        EXPECT_EQ(answer.substr(0, 11), c.status) << answer;
        const bool accepted = std::string(c.status) == "SIP/2.0 200";
        EXPECT_EQ(boundAt(bindings2002(), port), accepted);
        if (accepted)
        {
            EXPECT_NE(answer.find(";rport=" + std::to_string(port) + ";received=127.0.0.1"), std::string::npos)
                << answer;
        }
    }
    std::string answer;
    ASSERT_EQ(registerAs2002("register_remove_all.xml", port, answer), 0) << answer << logs();
    EXPECT_TRUE(bindings2002().empty());
    expectPoolsBack(before);
}

// RFC 3261 10.3 step 7: a REGISTER of the binding's Call-ID whose CSeq is
// below the binding's fails and changes nothing.
TEST_F(UagateRegistrarRoad, AnOutOfOrderCSeqIsRefusedAndLeavesTheBinding)
{
    const uint16_t port = s_phonePort[1];
    const sNodeMark before = markNode();
    std::string answer;
    ASSERT_EQ(registerAs2002("register_stale_cseq.xml", port, answer), 0) << answer << logs();
    EXPECT_EQ(answer.rfind("SIP/2.0 400", 0), 0u) << answer;
    const std::vector<XLA::XlaContact> bound = bindings2002();
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_TRUE(boundAt(bound, port));
    EXPECT_EQ(bound[0].m_timeToLive, 120) << "the out-of-order REGISTER rewrote the binding";
    EXPECT_EQ(bound[0].m_cSeq, 4);
    ASSERT_EQ(registerAs2002("register_remove_all.xml", port, answer), 0) << answer << logs();
    EXPECT_TRUE(bindings2002().empty());
    expectPoolsBack(before);
}

// A REGISTER that reaches uagate with no server transaction of it (sent again
// after a uagate restart killed the one that waited for the registrar, here
// on a new branch) while the registrar holds the binding it made: the same
// Call-ID and CSeq are the same request, answered 200, the binding kept once.
TEST_F(UagateRegistrarRoad, TheSameRegisterWithoutItsTransactionIsAnswered200)
{
    const uint16_t port = s_phonePort[1];
    const sNodeMark before = markNode();
    std::string answer;
    ASSERT_EQ(registerAs2002("register_sent_again.xml", port, answer), 0) << answer << logs();
    EXPECT_EQ(answer.rfind("SIP/2.0 200", 0), 0u) << answer;
    const std::vector<XLA::XlaContact> bound = bindings2002();
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_TRUE(boundAt(bound, port));
    EXPECT_EQ(bound[0].m_cSeq, 2);
    ASSERT_EQ(registerAs2002("register_remove_all.xml", port, answer), 0) << answer << logs();
    EXPECT_TRUE(bindings2002().empty());
    expectPoolsBack(before);
}

// Wrong passwords: challenged again and nothing bound; past
// "Quv/Sip/AuthMaxAttempts" (3 here) refused with 403. The right password
// still registers afterwards.
TEST_F(UagateRegistrarRoad, WrongPasswordsBindNothingAndAreLockedOut)
{
    const uint16_t port = s_phonePort[2];
    const sNodeMark before = markNode();
    const std::string wrong = std::string(kRoadPassword) + "x";
    std::vector<std::string> answers;
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        std::string answer;
        ASSERT_EQ(registerAs2002("register_once.xml", port, answer, wrong.c_str()), 0) << answer << logs();
        answers.push_back(answer.substr(0, 11));
        EXPECT_FALSE(boundAt(bindings2002(), port)) << attempt;
    }
    EXPECT_EQ(answers.front(), "SIP/2.0 401");
    EXPECT_EQ(answers.back(), "SIP/2.0 403");
    std::string answer;
    ASSERT_EQ(registerAs2002("register_once.xml", port, answer), 0) << answer << logs();
    EXPECT_EQ(answer.rfind("SIP/2.0 200", 0), 0u) << answer;
    EXPECT_TRUE(boundAt(bindings2002(), port));
    expectPoolsBack(before);
}

// provregd killed during a burst of REGISTERs: vytnode starts it again;
// every REGISTER answered 200 has its binding in the translation data and,
// after the drain, in the node database; those the dead registrar never
// answered got 503 with Retry-After (the phone registers again), none 500.
TEST_F(UagateRegistrarRoad, ARegistrarKilledDuringABurstLosesNoAnsweredRegistration)
{
    const std::string users = s_dir + "/burst.csv";
    {
        std::ofstream out(users);
        out << "SEQUENTIAL\n";
        for (int k = 0; k < kBurstSubscribers; ++k)
        {
            const int number = kBurstFirstNumber + k;
            out << number << ";[authentication username=" << number << " password=" << kRoadPassword << "];127.0.1."
                << k + 1 << ";1\n";
        }
    }
    const pid_t registrar = programPid("provregd");
    ASSERT_GT(registrar, 0);
    sSipp run = startSipp("register_load_auth.xml", "burst", s_phonePort[2],
                          "-inf " + users + " -cid_str reg-%u@burst -r 20 -m " + std::to_string(kBurstSubscribers) +
                              " -recv_timeout 6000",
                          30);
    // A few REGISTERs in, the registrar dies.
    ASSERT_TRUE(waitFor([&] { return readFile(run.messages).find("SIP/2.0 200") != std::string::npos; }, 20000))
        << readFile(run.out) << logs();
    ASSERT_EQ(::kill(registrar, SIGKILL), 0);
    finish(run, 120000);
    EXPECT_TRUE(waitFor([&] { const pid_t now = programPid("provregd"); return now > 0 && now != registrar; }, 30000))
        << readFile(s_dir + "/log/vytnode.log");
    EXPECT_TRUE(uagatenode::waitReady("XdmRegistrar1"));
    const std::set<int> answered = answeredNumbers(readFile(run.messages));
    EXPECT_FALSE(answered.empty());
    for (const int number : answered)
    {
        const int32_t endpoint = kBurstFirstEndpoint + (number - kBurstFirstNumber);
        EXPECT_EQ(bindingsOf(endpoint).size(), 1u) << number;
        EXPECT_TRUE(waitFor([endpoint] { return databasePortsOf(endpoint).size() == 1u; }, 20000)) << number;
    }
    for (const std::string& m : messagesStartingWith(readFile(run.messages), "SIP/2.0 5"))
    {
        EXPECT_EQ(m.rfind("SIP/2.0 503", 0), 0u) << m;
        EXPECT_FALSE(header(m, "Retry-After").empty()) << m;
    }
    // The registrar that came back registers.
    std::string answer;
    ASSERT_EQ(registerAs2002("register_phone.xml", s_phonePort[1], answer), 0) << answer << logs();
    EXPECT_EQ(answer.rfind("SIP/2.0 200", 0), 0u) << answer;
}

// provdbsyncd, the writer of the node database, killed with a burst's
// registrations answered 200 and not yet written (it is stopped before the
// burst, so none is): vytnode starts it again and it writes every one; killed
// again once they are written, none is lost or written twice.
TEST_F(UagateRegistrarRoad, AWriterKilledBeforeOrAfterItsWritesLosesNoAnsweredRegistration)
{
    const std::string users = s_dir + "/writer-kill.csv";
    {
        std::ofstream out(users);
        out << "SEQUENTIAL\n";
        for (int k = 0; k < kWriterSubscribers; ++k)
        {
            const int number = kWriterFirstNumber + k;
            out << number << ";[authentication username=" << number << " password=" << kRoadPassword << "];127.0.3."
                << k + 1 << ";1\n";
        }
    }
    const auto endpointOf = [](int number) { return kWriterFirstEndpoint + (number - kWriterFirstNumber); };
    const pid_t writer = programPid("provdbsyncd");
    ASSERT_GT(writer, 0);
    ASSERT_EQ(::kill(writer, SIGSTOP), 0);
    // However the test ends, the stopped writer does not stay stopped.
    struct sKillStopped
    {
        pid_t m_pid;
        ~sKillStopped()
        {
            if (m_pid > 0)
                ::kill(m_pid, SIGKILL);
        }
    } stopped{writer};
    sSipp run = startSipp("register_load_auth.xml", "writer-kill", s_phonePort[2],
                          "-inf " + users + " -cid_str reg-%u@writer-kill -r 20 -m " +
                              std::to_string(kWriterSubscribers) + " -recv_timeout 6000",
                          30);
    const int finished = finish(run, 120000);
    const std::set<int> answered = answeredNumbers(readFile(run.messages));
    // Answered, bound in the translation data, and not in the database yet.
    std::size_t written = 0;
    for (const int number : answered)
    {
        EXPECT_EQ(bindingsOf(endpointOf(number)).size(), 1u) << number;
        written += databasePortsOf(endpointOf(number)).size();
    }
    // Killed while every answered registration waits for it.
    stopped.m_pid = 0;
    ASSERT_EQ(::kill(writer, SIGKILL), 0);
    ASSERT_EQ(finished, 0) << readFile(run.out) << logs();
    ASSERT_EQ(answered.size(), static_cast<std::size_t>(kWriterSubscribers)) << readFile(run.out);
    EXPECT_EQ(written, 0u) << "written by the stopped writer";
    pid_t again = 0;
    ASSERT_TRUE(waitFor([&] { again = programPid("provdbsyncd"); return again > 0 && again != writer; }, 30000))
        << readFile(s_dir + "/log/vytnode.log");
    const auto allWritten = [&] {
        for (const int number : answered)
            if (databasePortsOf(endpointOf(number)).size() != 1u)
                return false;
        return true;
    };
    EXPECT_TRUE(waitFor(allWritten, 30000)) << logs();
    // Killed after its writes: the rows stay, once each, and its successor
    // has nothing of them left to write.
    ASSERT_EQ(::kill(again, SIGKILL), 0);
    EXPECT_TRUE(waitFor([&] { const pid_t now = programPid("provdbsyncd"); return now > 0 && now != again; }, 30000))
        << readFile(s_dir + "/log/vytnode.log");
    EXPECT_TRUE(uagatenode::waitReady("XdmDbRegistrar1"));
    for (const int number : answered)
    {
        EXPECT_EQ(bindingsOf(endpointOf(number)).size(), 1u) << number;
        EXPECT_EQ(databasePortsOf(endpointOf(number)).size(), 1u) << number;
    }
}

// A sipp phone registered as 2002 from an address no sample data names
// (127.0.2.2): 2001, registered too, calls 2002 and the INVITE reaches that
// address; the call leaves no context, pools back and one call record.
TEST_F(UagateRegistrarRoad, APhoneRegisteredFromANewAddressIsCalledThere)
{
    // No binding of 2002 left by an earlier test.
    std::string answer;
    ASSERT_EQ(registerAs2002("register_remove_all.xml", s_phonePort[1], answer), 0) << answer << logs();
    ASSERT_TRUE(bindings2002().empty());
    sSipp register2001 = startSipp("register_phone.xml", "reg2001", s_phonePort[0],
                                   "-s 2001 -au 2001 -ap " + std::string(kRoadPassword), 15);
    ASSERT_EQ(finish(register2001, 40000), 0) << readFile(register2001.out) << logs();
    const uint16_t port = s_phonePort[2];
    const char* const address = "127.0.2.2";
    const std::string from = std::string("-i ") + address;
    sSipp phone = startSipp("register_phone.xml", "phone2002", port,
                            from + " -s 2002 -au 2002 -ap " + kRoadPassword, 15);
    ASSERT_EQ(finish(phone, 40000), 0) << readFile(phone.out) << logs();
    bool bound = false;
    for (const XLA::XlaContact& c : bindings2002())
        bound = bound || (c.m_port == port && std::string(c.m_host) == address);
    ASSERT_TRUE(bound) << "2002 bound at " << address << ":" << port;
    // The phone answers there.
    sSipp callee = startSipp("call_uas.xml", "callee2002", port, from, 30);
    ASSERT_TRUE(waitFor([&] { return udpTaken(address, port); }, 10000)) << readFile(callee.out);
    const sNodeMark before = markNode();
    const sCallRun call =
        runCall(nullptr, "call_uac_auth.xml", "-s 2002 -d 1000 -au 2001 -ap " + std::string(kRoadPassword));
    EXPECT_EQ(call.callerStatus, 0) << call.report;
    EXPECT_EQ(finish(callee, 60000), 0) << readFile(callee.out) << readFile(callee.messages);
    EXPECT_NE(readFile(callee.messages).find("INVITE sip:2002@" + std::string(address) + ":" + std::to_string(port)),
              std::string::npos)
        << readFile(callee.messages);
    expectCallCleared(before, {.answered = true, .cause = 16});
    // 2002 left without bindings for the suite's other tests.
    ASSERT_EQ(registerAs2002("register_remove_all.xml", s_phonePort[1], answer), 0) << answer << logs();
    EXPECT_TRUE(bindings2002().empty());
}

// A storm: every storm subscriber registers at a rate several times what
// the road sustains, three times. Each REGISTER is answered 200, or 503 with
// Retry-After, in time; no program dies or stalls; every 200 is bound in the
// translation data and, after the drain, in the database, and nothing else
// is; afterwards registrations succeed; the third storm leaves uagate's and
// the registrar's memory where the second left it.
TEST_F(UagateRegistrarRoad, ARegistrationStormIsAnsweredOrRefusedAndLosesNothing)
{
    const char* const programs[] = {"uagate", "provregd", "provdispd", "provdbsyncd", "vyttransport"};
    std::map<std::string, pid_t> pids;
    for (const char* name : programs)
    {
        pids[name] = programPid(name);
        ASSERT_GT(pids[name], 0) << name;
    }
    const sNodeMark before = markNode();
    const long uagateAtStart = rssKb(pids["uagate"]), registrarAtStart = rssKb(pids["provregd"]);
    std::string answer;

    // Each storm: every subscriber's REGISTER is answered, only with 200,
    // the challenge and 503 with Retry-After; no program is restarted; the node
    // still answers at once afterwards; every 200 is bound in the
    // translation data, nothing else is, and the drained database holds as
    // many rows.
    std::set<int> everRegistered;
    const auto unanswered = [](const sStorm& storm) {
        std::set<int> answered = storm.registered;
        answered.insert(storm.refused.begin(), storm.refused.end());
        return kStormSubscribers - static_cast<int>(answered.size());
    };
    // The first storm's REGISTERs are all new registrations, the heaviest
    // kind; the later ones register the same subscribers again. In every
    // storm each REGISTER must be answered within sipp's 5 s: uagate refuses
    // what it cannot answer in time with 503.
    const auto checkStorm = [&](const sStorm& storm) {
        EXPECT_TRUE(storm.ended) << storm.report;
        // A REGISTER the context pool has no room for is refused, not dropped.
        EXPECT_EQ(unanswered(storm), 0) << describe(storm.answers) << "\n" << storm.report;
        for (const auto& [code, count] : storm.answers)
            EXPECT_TRUE(code == 200 || code == 401 || code == 503) << code << " x" << count << "\n" << storm.report;
        EXPECT_EQ(storm.busyWithoutRetryAfter, 0);
        EXPECT_FALSE(storm.registered.empty()) << describe(storm.answers);
        for (const char* name : programs)
            EXPECT_EQ(programPid(name), pids[name]) << name << " was restarted\n" << logs();
        everRegistered.insert(storm.registered.begin(), storm.registered.end());
        // A refused retransmission may end sipp's transaction while the
        // request it repeats still registers (its 200 then comes to a
        // transaction sipp gave up): bound, but not in the 200s seen.
        std::size_t bindings = 0;
        const std::set<int> bound = stormNumbersBound(bindings);
        for (const int number : everRegistered)
            EXPECT_EQ(bound.count(number), 1u) << number << " was answered 200 but is not bound";
        EXPECT_EQ(bindings, bound.size()) << "a subscriber has two bindings of its one contact";
        // The drained database holds a row for each binding. Both are
        // counted again at each look: a REGISTER that uagate still worked
        // off after sipp ended binds (and is written) after the counts above.
        std::size_t boundNow = bindings;
        EXPECT_TRUE(waitFor(
            [&boundNow] {
                (void)stormNumbersBound(boundNow);
                return stormDatabaseRows() == static_cast<int>(boundNow);
            },
            30000))
            << stormDatabaseRows() << " rows for " << boundNow << " registrations\n"
            << stormRowsApart();
        // Drained, the node registers again: at once, or, while uagate still
        // works off the storm's last messages (a machine loaded by other
        // work), after refusals with 503 (the phone is told to wait; sipp
        // sends no BYE for them).
        EXPECT_TRUE(waitFor(
            [&] {
                return registerAs2002("register_phone.xml", s_phonePort[1], answer, kRoadPassword,
                                      " -default_behaviors all,-bye") == 0 &&
                       answer.rfind("SIP/2.0 200", 0) == 0;
            },
            30000))
            << answer << logs();
    };

    const sStorm first = runStorm("storm1", 300);
    checkStorm(first);

    // Subscribers the storm left unregistered register now, at a gentle rate.
    std::vector<int> left;
    for (int k = 0; k < kStormSubscribers && left.size() < 20; ++k)
        if (first.registered.count(kStormFirstNumber + k) == 0)
            left.push_back(kStormFirstNumber + k);
    if (!left.empty())
    {
        const std::string users = s_dir + "/storm-after.csv";
        {
            std::ofstream out(users);
            out << "SEQUENTIAL\n";
            for (const int number : left)
                out << number << ";[authentication username=" << number << " password=" << kRoadPassword
                    << "];" << stormContactHost(number - kStormFirstNumber) << ";1\n";
        }
        sSipp after = startSipp("register_load_auth.xml", "storm-after", s_phonePort[2],
                                "-inf " + users + " -cid_str after-%u@storm -r 20 -m " + std::to_string(left.size()),
                                30);
        EXPECT_EQ(finish(after, 40000), 0) << readFile(after.out) << logs();
        for (const int number : left)
            EXPECT_EQ(bindingsOf(kStormFirstEndpoint + (number - kStormFirstNumber)).size(), 1u) << number;
        everRegistered.insert(left.begin(), left.end());
    }

    // The second and third storms register the same subscribers again (new
    // Call-IDs).
    const sStorm second = runStorm("storm2", 300);
    checkStorm(second);
    const long uagateAfterSecond = rssKb(pids["uagate"]), registrarAfterSecond = rssKb(pids["provregd"]);
    const sStorm third = runStorm("storm3", 300);
    checkStorm(third);
    const long uagateAfterThird = rssKb(pids["uagate"]), registrarAfterThird = rssKb(pids["provregd"]);
    for (const sStorm* storm : {&first, &second, &third})
        std::printf("storm answers: %s(%zu registered, %zu refused, %d unanswered)\n", describe(storm->answers).c_str(),
                    storm->registered.size(), storm->refused.size(), unanswered(*storm));
    std::printf("RSS KB uagate %ld -> %ld -> %ld, provregd %ld -> %ld -> %ld\n", uagateAtStart, uagateAfterSecond,
                uagateAfterThird, registrarAtStart, registrarAfterSecond, registrarAfterThird);

    // Memory: what the first two storms grew is what storms hold for a
    // while (server transactions live 64 x T1 after their answer, the
    // allocator's and, under the sanitizer, its quarantine's free memory);
    // how much each storm registers and refuses varies, so two storms warm
    // it. The third, of the same size and started within that time, reuses
    // it: it may grow by half of what the first two grew (8 MB more for the
    // heap's rounding); a leak of what registrations hold would grow it as
    // much as each of them.
    EXPECT_LE(uagateAfterThird - uagateAfterSecond, (uagateAfterSecond - uagateAtStart) / 2 + 8192);
    EXPECT_LE(registrarAfterThird - registrarAfterSecond, (registrarAfterSecond - registrarAtStart) / 2 + 8192);

    ASSERT_EQ(registerAs2002("register_remove_all.xml", s_phonePort[1], answer), 0) << answer << logs();
    expectPoolsBack(before);

    const std::string added = operatorLogSince(before);
    // Error lines but the refusals (uagate's and the registrar's overload)
    // and the context pool running out (each time it does uagate rebuilds
    // its free list and audits the store, which may end within the test).
    std::string unexpected;
    std::istringstream lines(added);
    for (std::string line; std::getline(lines, line);)
        if (std::regex_search(line, std::regex(" sev=[0-3] ")) &&
            line.find("Sent SIP error code <503>") == std::string::npos &&
            line.find("of XDM Registrar overload condition.") == std::string::npos &&
            line.find("There are no more objects available for smContext") == std::string::npos &&
            line.find("Rebuilding the free list for smContext") == std::string::npos &&
            line.find("SIP shared memory audit started") == std::string::npos &&
            line.find("SIP shared memory audit ended: success") == std::string::npos)
            unexpected += line + "\n";
    EXPECT_EQ(unexpected, "");
}

// Expiry on the node's moved clock (kept last: it moves the node's time on).
// Two devices of 2002 register for 60 s; before that expires one refreshes
// for 120 s. The registrar audits every 60 s of the node's time and removes a
// binding 30 s past its expiry: the lapsed binding goes from the translation
// data, the shared contact table and, after the drain, the database, while
// the refreshed one stays until its own expiry and grace have passed. The
// times are the node's (its clock also runs on in real time between the
// moves), and no move outruns an audit, so none sees a time gap.
TEST_F(UagateRegistrarRoad, AnExpiredBindingIsAuditedAwayWhileARefreshedOneStays)
{
    const uint16_t kept = s_phonePort[1];
    const uint16_t lapsed = s_phonePort[2];
    const sNodeMark before = markNode();
    const auto history = [] { return "--- the node's clock\n" + s_clockHistory; };

    ASSERT_TRUE(syncWithAudits()) << "no audit on the moved clock\n" << history() << logs();

    std::string answer;
    ASSERT_EQ(registerAs2002("register_phone_short.xml", kept, answer), 0) << answer << logs();
    ASSERT_EQ(registerAs2002("register_phone_short.xml", lapsed, answer), 0) << answer << logs();
    EXPECT_EQ(answer.rfind("SIP/2.0 200", 0), 0u) << answer;
    // Both expire 60 s after this at the latest.
    const int64_t registered = nodeNow();
    std::vector<XLA::XlaContact> bound = bindings2002();
    ASSERT_TRUE(boundAt(bound, kept) && boundAt(bound, lapsed)) << bound.size();
    for (const XLA::XlaContact& c : bound)
        EXPECT_EQ(c.m_timeToLive, 60);
    ASSERT_TRUE(waitFor([] { return databasePorts2002().size() == 2u; }, 20000)) << databasePorts2002().size();
    EXPECT_EQ(sharedContactIdsOf(kRoadEndpoint2002).size(), 2u);

    // 40 s on, before the expiry: one device refreshes for 120 s.
    ASSERT_TRUE(moveNodeTo(registered + 40)) << history();
    ASSERT_EQ(registerAs2002("register_phone.xml", kept, answer), 0) << answer << logs();
    EXPECT_EQ(answer.rfind("SIP/2.0 200", 0), 0u) << answer;
    const int64_t refreshed = nodeNow();
    // The 200 lists what is left of each binding on the node's clock: the
    // refreshed one at most its 120 s, the other at most its last 20 s.
    std::vector<int> left = listedExpires(answer);
    std::sort(left.begin(), left.end());
    ASSERT_EQ(left.size(), 2u) << answer;
    EXPECT_GT(left[0], 0) << answer << history();
    EXPECT_LE(left[0], 20) << answer;
    EXPECT_LE(left[1], 120) << answer;

    // The first audit past the lapsed one's grace (90 s after its
    // registration) takes it, or the next one (an audit leaves an expiry for
    // the next when the database queue has no room); the refreshed one's
    // grace ends 150 s after the refresh, beyond both.
    ASSERT_TRUE(moveNodeTo(registered + 91)) << history();
    ASSERT_TRUE(awaitNextAudit()) << history() << logs();
    // The audit is counted before its removals are kept: waited for.
    const auto lapsedGone = [lapsed] { return !boundAt(bindings2002(), lapsed); };
    if (!waitFor(lapsedGone, 10000) && s_lastAuditFrom + kAuditInterval + 5 < refreshed + 150)
    {
        ASSERT_TRUE(awaitNextAudit()) << history() << logs();
    }
    EXPECT_TRUE(waitFor(lapsedGone, 30000))
        << "the lapsed binding is still in the translation data\n"
        << storedBindings2002() << history() << logs();
    bound = bindings2002();
    EXPECT_TRUE(boundAt(bound, kept)) << "the refreshed binding was removed\n" << history();
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_TRUE(waitFor(
        [&] { return sharedContactIdsOf(kRoadEndpoint2002) == std::set<int32_t>{bound[0].m_bindingId}; }, 30000))
        << sharedContactIdsOf(kRoadEndpoint2002).size();
    EXPECT_TRUE(waitFor([] { return databasePorts2002() == std::vector<int>{static_cast<int>(s_phonePort[1])}; },
                        30000))
        << databasePorts2002().size();

    // Past the refreshed one's expiry and grace it is gone too.
    ASSERT_TRUE(moveNodeTo(refreshed + 120 + 31)) << history();
    ASSERT_TRUE(awaitNextAudit()) << history() << logs();
    EXPECT_TRUE(waitFor([] { return bindings2002().empty(); }, 30000)) << bindings2002().size() << history() << logs();
    EXPECT_TRUE(waitFor([] { return sharedContactIdsOf(kRoadEndpoint2002).empty(); }, 30000));
    EXPECT_TRUE(waitFor([] { return databasePorts2002().empty(); }, 30000)) << databasePorts2002().size();
    expectPoolsBack(before);

    const std::string added = operatorLogSince(before);
    EXPECT_EQ(added.find("Time gap"), std::string::npos) << added << history();
    // Error lines but the audit's report of each binding it removed, and a
    // note of the contact-database process that came, in the runs so far,
    // during the first steps, before this test registered anything.
    std::string unexpected;
    std::istringstream lines(added);
    for (std::string line; std::getline(lines, line);)
        if (std::regex_search(line, std::regex(" sev=[0-3] ")) &&
            line.find("Subscriber DN Expired") == std::string::npos &&
            line.find("Registering (refresh) contact not found") == std::string::npos)
            unexpected += line + "\n";
    EXPECT_EQ(unexpected, "");
}

// A binding whose registration has expired is not called, though the
// audit's grace time keeps it in the translation data a while longer: the
// call gets the answer for a number without a binding and nothing reaches
// the lapsed address. (It moves the node's clock: it comes last.)
TEST_F(UagateRegistrarRoad, AnExpiredBindingIsNotCalledBeforeTheAuditRemovesIt)
{
    const uint16_t lapsed = s_phonePort[2];
    std::string answer;
    // No binding of 2002 from before.
    ASSERT_EQ(registerAs2002("register_remove_all.xml", s_phonePort[1], answer), 0) << answer << logs();
    ASSERT_TRUE(bindings2002().empty());
    ASSERT_EQ(registerAs2002("register_phone_short.xml", lapsed, answer), 0) << answer << logs();
    ASSERT_EQ(answer.rfind("SIP/2.0 200", 0), 0u) << answer;
    ASSERT_TRUE(boundAt(bindings2002(), lapsed));
    // 65 s on: expired 5 s ago, removed 30 s after the expiry at the earliest.
    ASSERT_TRUE(jumpClock(65)) << readFile(s_dir + "/vytclock.out");
    ASSERT_TRUE(boundAt(bindings2002(), lapsed)) << "the audit's grace keeps the binding stored";

    expectCallReachesNone({lapsed});
    // None left for what follows.
    ASSERT_EQ(registerAs2002("register_remove_all.xml", s_phonePort[1], answer), 0) << answer << logs();
    EXPECT_TRUE(bindings2002().empty());
}
