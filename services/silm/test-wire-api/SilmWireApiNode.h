// The node of the API monitoring wire tests: the node of the agent's wire
// tests (SilmWireNode.h) with the CSTA plug-in, ctigate and the injecting
// test service (libuceinject); the test's CTI application (cCtiApplication,
// as ctiapp speaks); the call contexts of the node's store and the engine
// that made each; the injector's scripts and answers; what ctigate's call
// store and the stand-ins' action logs hold.
#pragma once

#include "SilmWireNode.h"

#include <cstring>
#include <set>
#include <vector>

#include "CstaCallContext.h"
#include "CstaStoreFiles.h"
#include "CtiApplication.h"
#include "CtigateTestStores.h"
#include "DalDb.h"
#include "SdalCstaApp.h"
#include "UceInjectScript.h"
#include "UceMsgConvert.h"
#include "VytCom.h"

namespace silmwire
{
inline constexpr const char* kSender = "uce3";  // an engine alias the node's engines take messages from
// The operation request (event 85) of the application's requester and the
// API conference model (244) it is for; the request's fields (little-endian).
inline constexpr int32_t kOperationEvent = 85, kConferenceModel = 244;
inline constexpr int32_t kBeginConference = 1, kRemoveParties = 5, kEndConference = 7;
inline constexpr uint32_t kTypeAt = 0, kRequestorAt = 4, kResponseRequiredAt = 8, kImpactPartiesAt = 24,
                   kPartnerContextAt = 44, kPartnerAliasAt = 64;

inline std::string hexOf(const sCommonContextId& call)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : call.contextName)
        text += std::string{digits[b >> 4], digits[b & 0xF]};
    return text;
}

// Lines of a stand-in's actions log that hold every word given.
inline int linesWith(const std::string& log, std::initializer_list<const char*> words)
{
    int n = 0;
    size_t start = 0;
    while (start < log.size())
    {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(start, end - start);
        bool all = true;
        for (const char* w : words)
            all = all && line.find(w) != std::string::npos;
        n += all && !line.empty() ? 1 : 0;
        start = end + 1;
    }
    return n;
}
class SilmWireApiNode : public SilmWireNode
{
protected:
    static void SetUpTestSuite()
    {
        prepare(s_withPlugin);
        s_ctiPort = uagatenode::reservedPort();
        const uint16_t tlsPort = uagatenode::reservedPort();
        s_extraNode = [] {
            std::vector<std::string> plugins{CTIPLUG_PLUGIN, INJECT_PLUGIN};
            plugins.insert(plugins.end(), s_morePlugins.begin(), s_morePlugins.end());
            for (const std::string& plugin : plugins)
                std::filesystem::copy_file(plugin, s_dir + "/callp/lib/services/" +
                                                       std::filesystem::path(plugin).filename().string(),
                                           std::filesystem::copy_options::overwrite_existing);
            std::filesystem::copy_file(CSTA_RULES_FILE, s_dir + "/etc/cstaRules.xml",
                                       std::filesystem::copy_options::overwrite_existing);
            DAL::dalSetDbPath(s_dir + "/data/node.db");
            if (SDAL::sdalSeedCstaApp("127.0.0.1", 0, "") != SDAL::SDAL_CSTA_OK)
                ADD_FAILURE() << "the CTI application could not be provisioned";
            if (s_moreProvisioning)
                s_moreProvisioning();
            return std::string("program ctigate11 ") + CTIGATE_PROGRAM +
                   " -i 11 -a ctigate_G1\nalias ctigate_G1 backup ctigate11 ctigate12@2\n";
        };
        // The four phones have the CSTA service.
        s_extraSeed = [] {
            return std::string("service 2001 97 data=1,1,0\nservice 2002 97 data=1,1,0\n"
                               "service 2003 97 data=1,1,0\nservice 2004 97 data=1,1,0\n") +
                   s_moreSeed;
        };
        startCallNode("Quv/Sip/Timer_T1 = 250\nCstaAddress/1/IPv4 = 127.0.0.1\nCstaAddress/Failover = VytFalse\n"
                      "wiB/CSTA/ListenerPortNumber = " +
                      std::to_string(s_ctiPort) + "\nwiB/CSTA/MTLSListenerPort = " + std::to_string(tlsPort) +
                      "\nQuv/TLS_Disabled = VytTrue\nVyt/Trace/SVC = 0xffff\n");
        if (s_startFailures.empty() && !uagatenode::waitReady("ctigate11"))
            s_startFailures = "ctigate11 did not start\n" + readFile(s_dir + "/log/vytnode.log");
        VytComRegInfo_t reg{};
        std::strncpy(reg.logicalName, kSender, sizeof reg.logicalName - 1);
        s_registered = VytComRegister(0, &reg) == 0;
    }
    static void TearDownTestSuite()
    {
        if (const char* keep = std::getenv("SILMAPI_KEEP"))
        {
            std::error_code ec;
            std::filesystem::copy(s_dir, keep, std::filesystem::copy_options::recursive, ec);
        }
        s_extraNode = nullptr;
        s_extraSeed = nullptr;
        forget();
        UagateCall::TearDownTestSuite();
    }
    // Each test starts as the call fixture's do: on a node that holds no
    // call of an earlier test.
    void SetUp() override
    {
        UagateCall::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(s_registered);
    }

    // The call contexts in the node's store, each with the engine that made
    // it (its trace names the context at its creation).
    static std::vector<std::pair<sCommonContextId, std::string>> calls()
    {
        std::vector<std::pair<sCommonContextId, std::string>> out;
        void* handle = nullptr;
        int slots = 0, used = 0, total = 0;
        if (VytCtxNamesSetup(UCE_CONTEXT_TYPE_CALL, 0, 0, &handle, &slots, &used, &total) != 0)
            return out;
        int done = 0, next = 0, count = 0;
        VytCtxNameRec* names = nullptr;
        const bool listed = VytCtxNamesData(handle, 0, 16, &done, &next, &count, &names) == 0;
        std::free(handle);
        if (!listed || names == nullptr)
            return out;
        const std::string traces[2] = {readFile(s_dir + "/log/uce1.trc"), readFile(s_dir + "/log/uce2.trc")};
        for (int i = 0; i < count; ++i)
        {
            sCommonContextId call{};
            std::memcpy(call.contextName, names[i].m_name, 16);
            call.contextType = UCE_CONTEXT_TYPE_CALL;
            const std::string created = "created UCE context=" + hexOf(call);
            const std::string engine = traces[0].find(created) != std::string::npos   ? "ucebk1"
                                       : traces[1].find(created) != std::string::npos ? "ucebk2"
                                                                                      : "";
            out.emplace_back(call, engine);
        }
        std::free(names);
        return out;
    }
    // The call context that is not among `known`; false when there is not
    // exactly one.
    static bool newCall(const std::set<std::string>& known, sCommonContextId& call, std::string& engine)
    {
        int found = 0;
        for (const auto& [c, e] : calls())
            if (known.count(hexOf(c)) == 0)
            {
                call = c;
                engine = e;
                ++found;
            }
        return found == 1 && !engine.empty();
    }

    // One message for the test's alias within the time, converted; false
    // when none came.
    static bool receive(std::vector<uint8_t>& full, int timeoutMs)
    {
        std::vector<uint8_t> buffer(VYT_COM_MAX_MSG_LEN, 0);
        full.assign(UCE_MAX_MSG_SIZE, 0);
        VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, 1, timeoutMs, 0) != 0)
            return false;
        uint32_t n = 0;
        if (MsgConvert(static_cast<uint32_t>(msg.type), buffer.data(), static_cast<uint32_t>(msg.length), full.data(),
                       static_cast<uint32_t>(full.size()), &n) != MSG_CONVERT_RC_OK)
        {
            n = std::min<uint32_t>(static_cast<uint32_t>(msg.length), static_cast<uint32_t>(full.size()));
            std::memcpy(full.data(), buffer.data(), n);
        }
        return n >= cUceFacility::kFixedLength;
    }
    // Takes the injector's messages from the call for up to timeoutMs: the
    // operations' answers are kept; the script's answer (the number of
    // events raised, or minus a refused line) ends the wait when `script`.
    static int32_t takeMessages(const sCommonContextId& call, int timeoutMs, bool script)
    {
        std::vector<uint8_t> full;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end)
        {
            if (!receive(full, 200))
                continue;
            const auto* f = reinterpret_cast<const cUceFacility*>(full.data());
            if (f->m_messageId != UCE_MSGTYPE_FACILITY ||
                std::memcmp(f->m_sourceContext.contextName, call.contextName, sizeof call.contextName) != 0)
                continue;
            const uint8_t* text = nullptr;
            uint32_t length = 0;
            if (f->m_pduLength != 0 &&
                f->m_pduInfo.getPduItem(cUcePduInfo::eTLV_SipMimeBody, &text, &length) == PDU_OK && text != nullptr)
            {
                s_operationAnswers.emplace_back(reinterpret_cast<const char*>(text), length);
                continue;
            }
            if (script)
                return f->m_responseCode;
        }
        return INT32_MIN;
    }
    // Sends the script to the call's engine; the injector's answer.
    static int32_t inject(const sCommonContextId& call, const std::string& engine, const cUceInjectScript& script)
    {
        static cUceFacility f;
        EXPECT_TRUE(script.facility(call, kSender, f));
        VytComMsg_t out{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(f.sendLength()), &f};
        if (VytComSendMessage(engine.c_str(), &out, 2) != 0)
            return INT32_MIN;
        return takeMessages(call, 30000, true);
    }
    // Waits (bounded) until the conference on the call answered the
    // operation; its answer "operation-answer <type> <code>", "" without one.
    static std::string operationAnswer(const sCommonContextId& call, int32_t answerType)
    {
        const std::string wanted = "operation-answer " + std::to_string(answerType) + " ";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;)
        {
            for (auto it = s_operationAnswers.begin(); it != s_operationAnswers.end(); ++it)
                if (it->rfind(wanted, 0) == 0)
                {
                    const std::string found = *it;
                    s_operationAnswers.erase(it);
                    return found;
                }
            if (std::chrono::steady_clock::now() >= end)
                return "";
            takeMessages(call, 500, false);
        }
    }
    // One operation of the application on the supervisor's call (the
    // conference model started there first), answered to the injector.
    static int32_t operate(const sCommonContextId& supervisor, const std::string& engine, int32_t type,
                           const sCommonContextId* monitored = nullptr)
    {
        cUceInjectScript script;
        script.start(kConferenceModel)
            .event(kOperationEvent, kConferenceModel)
            .i32(kTypeAt, type)
            .i32(kRequestorAt, UCE_INJECT_MODEL)
            .i8(kResponseRequiredAt, 1);
        if (monitored != nullptr)
        {
            script.i8(kImpactPartiesAt, 1);
            const auto* b = reinterpret_cast<const uint8_t*>(monitored);
            std::string digits;
            static const char hex[] = "0123456789abcdef";
            for (size_t i = 0; i < sizeof *monitored; ++i)
                digits += std::string{hex[b[i] >> 4], hex[b[i] & 0xF]};
            script.hex(kPartnerContextAt, digits);
            // The engine that serves the monitored call.
            script.text(kPartnerAliasAt, 16, s_monitoredEngine);
        }
        return inject(supervisor, engine, script);
    }

    // The calls ctigate's call store holds, read from its store files as a
    // restart of it would read them.
    static int ctigateCalls()
    {
        SetCstaStoreDir(s_dir + "/run/ctigate");
        attachStores<cCstaCallContext>(11);
        return cCstaCallContext::countCstaCallContexts();
    }

    static std::string actions(const char* log) { return readFile(s_dir + "/log/" + log); }
    static std::string ctiLogs()
    {
        return logs() + "--- ctigate trace (tail)\n" + tail(readFile(s_dir + "/log/ctigate11.trc")) +
               "--- engine traces (tail)\n" + tail(engineTraces());
    }
    // MakeCall; the call id and the calling device's connection.
    static bool makeCall(cCtiApplication& app, const char* from, const char* to, std::string& callId,
                         std::string& caller)
    {
        sCtiMessage m;
        const std::string root = app.placeCall(from, to, callId, caller, m, 30000 * uagatenode::kTimeFactor);
        EXPECT_EQ(root, "MakeCallResponse") << m.xml << ctiLogs();
        return root == "MakeCallResponse" && !callId.empty();
    }
    // Events until one of `root` comes for the call (bounded).
    static bool awaitEvent(cCtiApplication& app, const std::string& root, const std::string& callId, int seconds = 40)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds * uagatenode::kTimeFactor);
        sCtiMessage m;
        while (std::chrono::steady_clock::now() < until)
            if (app.nextEvent(m, 1000) && m.root == root && cCtiTestClient::textOf(m.xml, "callID") == callId)
                return true;
        return false;
    }
    // A phone that answers as its number (its scenario when given; else
    // 2002 holds and retrieves once it talks to a media-server port).
    sSipp phone(int index, const char* scenario = nullptr)
    {
        if (scenario == nullptr)
            scenario = index == 1 ? SILM_API_SIPP_DIR "/cti_phone_hold_retrieve.xml" : CTI_PHONE_SCENARIO;
        return startSipp(scenario, ("phone" + std::to_string(2001 + index)).c_str(), s_phonePort[index],
                         "-s " + std::to_string(2001 + index) + " -m 1", 120);
    }

    // Set before SetUpTestSuite: the node without the monitoring plug-in (a
    // comparison run), more plug-ins for its service directory, more seed
    // lines for its subscribers, more of the CTI application's provisioning.
    static inline bool s_withPlugin = true;
    static inline std::function<void()> s_moreProvisioning;
    static inline std::vector<std::string> s_morePlugins;
    static inline std::string s_moreSeed;
    static inline uint16_t s_ctiPort = 0;
    static inline bool s_registered = false;
    static inline std::string s_monitoredEngine;
    static inline std::vector<std::string> s_operationAnswers;
};
} // namespace silmwire
