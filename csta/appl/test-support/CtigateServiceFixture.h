// Shared by the tests of the areas of ctigate (csta/appl).
// A temporary node for the service tests of ctigate: this test process is
// registered under one logical name and plays the transport process of the
// applications' connections (and any outside service sent to that name);
// the record stores, the call-context store and the node database live in
// the node's directory. Connection 5 is an application at 127.0.0.7 that
// monitors device 2001.
#pragma once

#include "CstaCache.h"
#include "CstaCallContext.h"
#include "CstaConnectionRecord.h"
#include "CstaControl.h"
#include "CstaMonitorRecord.h"
#include "CstaReplication.h"
#include "CstaMessageCaches.h"
#include "CstaStoreFiles.h"
#include "CstaTtud.h"
#include "CstaTags.h"
#include "CstaVytData.h"
#include "DalDb.h"
#include "VytCom.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

struct sCtigateGot
{
    int32_t type = 0;
    std::string body; // the text to the application, or the whole body
};

class cCtigateServiceFixture : public ::testing::Test
{
protected:
    static constexpr int32_t APP = 5;
    explicit cCtigateServiceFixture(const char* self) : m_self(self) {}

    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("ctigate_svc");
        ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
        for (const char* name : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_ID", "VYT_RESTARTED"})
            ::unsetenv(name);
        ::setenv("VYT_LOGICAL_NAME", m_self, 1);
        std::filesystem::create_directories(m_dir + "/etc");
        std::ofstream(m_dir + "/etc/config") << "";
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << VytErrno;
        int dup = 0;
        ASSERT_TRUE(InitCSTATags(CSTA_RULES_FILE, dup));
        CstaVytData::ReadAll();
        SetCstaStoreDir(m_dir + "/stores");
        ::mkdir((m_dir + "/stores").c_str(), 0700);
        DAL::dalSetDbPath(m_dir + "/node.db");
        SetCstaReplicationSink([](const sRemoteMethodCall&) {});
        CstaConnectionRecord::detachStore();
        CstaConnectionRecord::setInstance(11);
        ASSERT_EQ(CstaConnectionRecord::rebuildMappingObjects(), 0);
        cCstaCallContext::detachStore();
        cCstaCallContext::setInstance(11);
        ASSERT_EQ(cCstaCallContext::rebuildMappingObjects(), 0);
        CstaMonitorRecord::detachStore();
        CstaMonitorRecord::setInstance(11);
        ASSERT_EQ(CstaMonitorRecord::rebuildMappingObjects(), 0);
        // Each test starts as a new message does: nothing read for an
        // earlier test's node (a device's one-number service, its services'
        // facts) is answered again.
        newMessage();
        connection(APP, "127.0.0.7");
        CstaMonitorRecord m("11M");
        std::strcpy(m.m_deviceDN, "2001");
        m.m_connHandle = APP;
        ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(m), 0);
        drain();
    }
    void TearDown() override
    {
        newMessage();
        CstaMonitorRecord::detachStore();
        cCstaCallContext::detachStore();
        CstaConnectionRecord::detachStore();
        SetCstaReplicationSink(nullptr);
        CleanupCstaRules();
        VytComUnregister();
    }
    // What the main loop does before each message: the answers read for the
    // messages before are dropped (not kept across messages in tests).
    static void newMessage() { CstaResetMessageCaches(); }
    void connection(int32_t handle, const char* remote, eCstaConnectionType type = CONN_TYPE_TTUD)
    {
        CstaConnectionRecord r;
        r.m_connHandle = handle;
        r.m_connType = type;
        r.m_localAddr.ip.setIPAddress("127.0.0.1");
        r.m_localAddr.port = 1041;
        r.m_remoteAddr.ip.setIPAddress(remote);
        r.m_remoteAddr.port = 40000;
        std::snprintf(r.m_ttudProc, sizeof r.m_ttudProc, "%s", m_self);
        ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(r), 0);
    }
    // Every message queued for this process; texts to applications are
    // given as their text, other messages whole.
    static std::vector<sCtigateGot> drainAll()
    {
        std::vector<sCtigateGot> got;
        for (;;)
        {
            VytComMsg_t m{};
            VytComMsgInfo_t info{};
            if (VytComReceiveMessage(&m, &info, VYT_COM_NOWAIT, 0, 0) != VytSuccess)
                return got;
            std::string body(static_cast<const char*>(m.data), static_cast<std::size_t>(m.length));
            std::free(m.data);
            if (m.type == SRS_TTUD_OUT_MSG)
            {
                ttudMessageOut_t head;
                std::memcpy(&head, body.data(), sizeof head);
                body = body.substr(TTUD_OUT_HEAD_SIZE, static_cast<std::size_t>(head.length));
            }
            got.push_back({m.type, body});
        }
    }
    // The texts that reached the applications' transport.
    static std::vector<std::string> drain()
    {
        std::vector<std::string> texts;
        for (const sCtigateGot& g : drainAll())
            if (g.type == SRS_TTUD_OUT_MSG)
                texts.push_back(g.body);
        return texts;
    }
    static int tag(const char* name) { return GetCSTATags().GetIdFromString(name); }
    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    std::string m_dir;
    const char* m_self;
};
