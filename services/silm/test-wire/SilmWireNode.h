// The node of the silent-monitoring wire tests: sipp as subscribers 2001,
// 2002 (an agent: service 69) and 2003, the transport process, uagate and two
// call engines (uce1 behind ucebk1, uce2 behind ucebk2, both in ucerr), with
// the plug-in and the services it asks in their service directory (or
// without it, for a comparison), all started by vytnode on loopback; the
// agent's day of calls and what each call must leave. One node per test
// program: the test process keeps the context store of the first node it
// reads.
#pragma once

#include "uagateCallFixture.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>
#include <algorithm>
#include <regex>
#include <set>

#include "BgApi.h"
#include "RssSubscriber.h"
#include "SdalSilmAgent.h"
#include "SdalSvcData.h"
#include "SsalSilmData.h"
#include "UceMultiWayCallInfo.h"
#include "VytCom.h"

namespace silmwire
{
using namespace uagatecall;

inline constexpr int32_t kAgentService = 69;
inline constexpr int32_t kSupervisorService = 68;
// The code a supervisor dials, alone or followed by the agent's number.
inline constexpr const char* kMonitorCode = "68";
// 2001, 2002 and 2004 are of business group 5, 2003 of group 6; group 5
// lets an agent have this many supervisors at once.
inline constexpr int32_t kGroupMaxSupervisors = 1;

// One of the agent's calls: the phones' scenarios and what the record says.
struct sAgentCall
{
    const char* name;
    const char* callee;  // 2002's scenario
    const char* caller;  // 2001's scenario
    const char* callerExtra;
};

inline const sAgentCall kAgentDay[] = {
    {"answered, the caller hangs up", "call_uas.xml", "call_uac.xml", "-s 2002 -d 500"},
    {"answered, the agent hangs up", "call_uas_bye.xml", "call_uac_byed.xml", "-s 2002"},
    {"held and retrieved", CSH_SIPP_DIR "/call_uas_answer_all.xml", CSH_SIPP_DIR "/call_uac_hold_retrieve_quiet.xml",
     "-s 2002"},
};

// The SIP a phone saw, message by message: who sent it, its method or
// status code, and the SDP direction it carried. Retransmissions, 100
// Trying and anything that changes from run to run (tags, branches, ports)
// are left out.
inline std::string sipShape(const std::string& log)
{
    std::string shape;
    for (const std::string& m : messagesStartingWith(log, ""))
    {
        const std::string first = m.substr(0, m.find_first_of("\r\n"));
        if (first.rfind("SIP/2.0 100", 0) == 0)
            continue;
        std::string line = first.rfind("SIP/2.0 ", 0) == 0 ? first.substr(0, 11) : first.substr(0, first.find(' '));
        line += " " + header(m, "CSeq").substr(header(m, "CSeq").find(' ') + 1);
        if (m.find("m=audio") != std::string::npos)
        {
            line += " sdp";
            for (const char* dir : {"sendonly", "recvonly", "inactive"})
                if (m.find(std::string("a=") + dir) != std::string::npos)
                    line += std::string(" ") + dir;
        }
        shape += line + "\n";
    }
    return shape;
}

// The lines of a stand-in's actions log written after `from` (its size
// before the scenario).
inline std::vector<std::string> linesSince(const std::string& file, size_t from)
{
    const std::string text = readFile(file);
    std::vector<std::string> lines;
    std::istringstream in(from < text.size() ? text.substr(from) : std::string());
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}
inline size_t countMatching(const std::vector<std::string>& lines, const std::string& pattern)
{
    const std::regex re(pattern);
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return std::regex_search(l, re); }));
}
// Every INVITE a phone sent or received (its sipp's message log) has had
// its ACK (matched by Call-ID and CSeq number, so a repeated INVITE counts
// once): no INVITE transaction is still open, and the phone's scenario is
// past it. A phone told to hang up before then would take the tell for the
// ACK it waits for.
inline bool invitesAcknowledged(const std::string& messages)
{
    const std::string log = readFile(messages);
    auto keys = [&](const char* method) {
        std::set<std::string> out;
        for (const std::string& m : messagesStartingWith(log, method))
        {
            const std::string cseq = header(m, "CSeq");
            out.insert(header(m, "Call-ID") + " " + cseq.substr(0, cseq.find(' ')));
        }
        return out;
    };
    const std::set<std::string> acks = keys("ACK ");
    for (const std::string& invite : keys("INVITE "))
        if (acks.count(invite) == 0)
            return false;
    return true;
}

class SilmWireNode : public UagateCall
{
protected:
    // The node file's engines, the agent's data and (with the plug-in) the
    // plug-in in the service directory.
    static void prepare(bool withPlugin)
    {
        s_engineNode = [] {
            return std::string("program uce1 ") + CALLCORED_PROGRAM + " -a ucebk1\n" + "program uce2 " +
                   CALLCORED_PROGRAM + " -a ucebk2\n" +
                   "alias ucebk1 backup uce1\nalias ucebk2 backup uce2\nalias ucerr roundrobin ucebk1 ucebk2\n";
        };
        s_extraEngines = {"uce2"};
        s_extraSeed = [] { return std::string("code 0 ") + kMonitorCode + " service 68 2 6\n"; };
        s_beforeStart = [withPlugin] {
            // With the plug-in: the conference shell it intercepts through,
            // the bridge and lawful-interception stand-ins it asks.
            if (withPlugin)
                for (const char* plugin : {QUIETLISTEN_PLUGIN, BRIDGEHOST_PLUGIN, BRIDGE_PLUGIN, LI_PLUGIN})
                    std::filesystem::copy_file(plugin, s_dir + "/callp/lib/services/" +
                                                           std::filesystem::path(plugin).filename().string());
            // 2002 is an agent: service 69 active, untagged, monitoring,
            // barge-in and whisper allowed, no tones.
            ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2002", 0, kAgentService, kAgentService), SDAL::SDAL_OK);
            ASSERT_EQ(SDAL::sdalSeedServiceData("2002", kAgentService, "1,0,1,1,1,0,0,0"), SDAL::SDAL_OK);
            // 2004 is a supervisor of 2002's group: service 68 active,
            // continuous monitoring allowed.
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2004", 0, kSupervisorService, kSupervisorService), SDAL::SDAL_OK);
            ASSERT_EQ(SDAL::sdalSeedServiceData("2004", kSupervisorService, "1,1,0,0,0,0,0"), SDAL::SDAL_OK);
            for (const char* dn : {"2001", "2002", "2003", "2004"})
            {
                RSS::SubscriberSvc rec;
                std::strcpy(rec.m_SubscriberID, dn);
                ASSERT_EQ(RSS::SubSvcTblModifier::readSubSvcEntry(rec), RSS::RSS_OK) << dn;
                std::strcpy(rec.m_BusinessGroupId, std::strcmp(dn, "2003") == 0 ? "6" : "5");
                ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
            }
            const char maxSupervisors[] = {static_cast<char>(kGroupMaxSupervisors), 0};
            ASSERT_EQ(BGAPI::bgSeedServiceEntry(5, 227, maxSupervisors), 0);
            ::unsetenv("DAL_DB_FILE");
        };
    }
    static void forget()
    {
        s_engineNode = nullptr;
        s_extraEngines.clear();
        s_extraSeed = nullptr;
        s_beforeStart = nullptr;
    }

    // Names of the services' store records in the node's context store.
    static int storedServiceContexts()
    {
        void* handle = nullptr;
        int slots = 0, used = 0, total = 0;
        if (VytCtxNamesSetup(UCE_CONTEXT_TYPE_SVC_STORE, 0, 0, &handle, &slots, &used, &total) != 0)
            return -1;
        std::free(handle);
        return total;
    }
    // The continuous supervisors the shared store lists for the agent.
    // What the node holds before a scenario.
    struct sMark
    {
        sNodeMark node;
        int serviceContexts = 0;
        size_t media = 0, bridges = 0;
    };
    static std::string mediaLog() { return s_dir + "/log/mediasrv-actions.log"; }
    static std::string bridgeLog() { return s_dir + "/log/bridge-actions.log"; }
    static sMark mark()
    {
        return {markNode(), storedServiceContexts(), readFile(mediaLog()).size(), readFile(bridgeLog()).size()};
    }
    static std::vector<std::string> mediaSince(const sMark& m) { return linesSince(mediaLog(), m.media); }
    static std::vector<std::string> bridgesSince(const sMark& m) { return linesSince(bridgeLog(), m.bridges); }
    static size_t bridgesMade(const sMark& m) { return countMatching(bridgesSince(m), " create .* 0 [0-9]+$"); }
    static size_t bridgesGone(const sMark& m) { return countMatching(bridgesSince(m), " (delete|release) "); }

    // After `calls` monitored calls: nothing of them left (call and services
    // contexts, pools, monitoring entries of 2002), one record each, every
    // circuit made released and every bridge made deleted or gone with its
    // call.
    static void expectMonitoringLeft(const sMark& before, size_t calls)
    {
        waitFor([&] {
            return storedCalls() == before.node.storedCalls && poolCounts() == before.node.pools &&
                   cdrRows().size() >= before.node.records + calls && storedServiceContexts() == before.serviceContexts;
        });
        EXPECT_EQ(storedCalls(), before.node.storedCalls) << "a call context is left in the store";
        EXPECT_EQ(poolCounts(), before.node.pools) << "pools not back";
        EXPECT_EQ(storedServiceContexts(), before.serviceContexts) << "a services context is left";
        EXPECT_EQ(cdrRows().size(), before.node.records + calls) << "one call record per call";
        EXPECT_EQ(storeEntries("2002"), 0) << "a monitoring entry is left in the shared store";
        const auto media = mediaSince(before);
        EXPECT_EQ(countMatching(media, " circuit create "), countMatching(media, " circuit release "))
            << "a circuit is left";
        size_t made = 0, gone = 0;
        for (const std::string& l : bridgesSince(before))
        {
            std::istringstream in(l);
            std::string ctx, kind, id, a, b, ma, mb, result;
            in >> ctx >> kind >> id >> a >> b >> ma >> mb >> result;
            if (kind == "create" && result == "0")
                ++made;
            if ((kind == "delete" || kind == "release") && result == "0")
                ++gone;
            if (kind == "release-call") // the bridges that went with the call
                gone += static_cast<size_t>(std::stoi(result));
        }
        EXPECT_EQ(made, gone) << "a bridge is left\n" << readFile(bridgeLog());
    }
    static int storeEntries(const char* agent)
    {
        ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
        SSAL::SsalList<SSAL::sContSilmData> entries;
        const int rc = SSAL::SsalContSilmDataModifier::readSilmMonitEntryList(agent, entries);
        ::unsetenv("DAL_DB_FILE");
        if (rc == SSAL::SSAL_CALL_DATA_NOT_PRESENT)
            return 0;
        return rc == SSAL::SSAL_OK ? static_cast<int>(entries.size()) : -1;
    }
    // How often vytnode restarted a call engine (one that ended mid-call).
    static int engineRestarts()
    {
        const std::string log = readFile(s_dir + "/log/vytnode.log");
        int n = 0;
        for (size_t at = log.find("restarted uce"); at != std::string::npos; at = log.find("restarted uce", at + 1))
            ++n;
        return n;
    }
    static std::string engineTraces()
    {
        return readFile(s_dir + "/log/uce1.trc") + readFile(s_dir + "/log/uce2.trc");
    }

    // Runs one of the agent's calls to its end and checks what every call
    // must leave (with `leftChecks`: a node whose context store this process
    // reads, see above; else only the phones and the call record); the
    // phones' SIP.
    static std::string runAgentCall(const sAgentCall& c, bool leftChecks = true)
    {
        SCOPED_TRACE(c.name);
        const sNodeMark before = markNode();
        const int serviceContexts = storedServiceContexts();
        const int restarts = engineRestarts();
        const sCallRun call = runCall(c.callee, c.caller, c.callerExtra, 60);
        expectPhonesPassed(call);
        EXPECT_EQ(engineRestarts(), restarts) << "a call engine ended during the call\n" << readFile(s_dir + "/log/vytnode.log");
        if (leftChecks)
        {
            expectCallCleared(before, {.dest = "2002", .answered = true});
            EXPECT_TRUE(waitFor([&] { return storedServiceContexts() == serviceContexts; }))
                << "a services context is left: " << storedServiceContexts() << " of " << serviceContexts;
            EXPECT_EQ(storeEntries("2002"), 0) << "a monitoring entry is left in the shared store";
        }
        else
        {
            EXPECT_TRUE(waitFor([&] { return cdrRows().size() == before.records + 1; })) << "one call record";
        }
        return "--- 2001\n" + sipShape(call.aLog) + "--- 2002\n" + sipShape(call.bLog);
    }
};
} // namespace silmwire
