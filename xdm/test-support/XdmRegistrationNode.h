// Shared by the provisioning tests of several areas.
// A node for the registration models: the contact-model node (database,
// shared tables, translation files) plus fake processes of the registration
// road. A fake process is a child registered under its name: a recorder
// appends every message it takes to "<dir>/<name>.msgs" (type, length,
// body), a sink never reads, so that its queue fills and its count tells
// what arrived. Children end with the test.
#pragma once

#include "XdmContactFixture.h"
#include "XdmContactBase.h"
#include "XdmEndpoint.h"
#include "XdmEndpointContact.h"
#include "XdmEndpointModel.h"
#include "XdmRegisterContact.h"

#include "VytCom.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

struct sRecorded
{
    int32_t m_type = 0;
    std::vector<unsigned char> m_body;
};

class XdmRegistrationNodeTest : public XdmContactNodeTest
{
protected:
    static void SetUpTestSuite() { s_runDir = vyttest::makeTempDirForProcess("xdmreg_"); }
    // Every test has queues of its own: a queue a former test made does not
    // count as readable.
    void SetUp() override
    {
        const std::string run = s_runDir + "/run" + std::to_string(++s_tests);
        ::mkdir(run.c_str(), 0700);
        ::setenv("VYT_RUN_DIR", run.c_str(), 1);
        XdmContactNodeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
    }

    void TearDown() override
    {
        for (pid_t pid : m_children)
        {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        m_children.clear();
        XdmContactNodeTest::TearDown();
    }

    std::string recordFile(const char* name) const { return s_runDir + "/" + name + ".msgs"; }

    // A fake process of the name: recording (true) or a sink.
    void spawn(const char* name, bool record)
    {
        const std::string file = recordFile(name);
        std::remove(file.c_str());
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::close(ends[0]);
            ::setenv("VYT_LOGICAL_NAME", name, 1);
            VytComRegInfo_t reg{};
            const char ready = VytComRegister(2, &reg) == VytSuccess ? 'r' : 'x';
            if (::write(ends[1], &ready, 1) != 1 || ready != 'r')
                ::_exit(3);
            if (!record)
                for (;;)
                    ::pause();
            std::vector<char> buffer(VYT_COM_MAX_MSG_LEN);
            for (;;)
            {
                VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
                VytComMsgInfo_t info{};
                if (VytComReceiveMessage(&msg, &info, 1, 60000, 0) != VytSuccess)
                    continue;
                if (FILE* f = std::fopen(file.c_str(), "ab"))
                {
                    std::fwrite(&msg.type, 4, 1, f);
                    std::fwrite(&msg.length, 4, 1, f);
                    std::fwrite(buffer.data(), 1, static_cast<std::size_t>(msg.length), f);
                    std::fclose(f);
                }
            }
        }
        ::close(ends[1]);
        char ready = 0;
        const bool there = ::read(ends[0], &ready, 1) == 1 && ready == 'r';
        ::close(ends[0]);
        m_children.push_back(child);
        ASSERT_TRUE(there) << name;
    }

    // What the recorder of the name took so far.
    std::vector<sRecorded> recorded(const char* name) const
    {
        std::vector<sRecorded> out;
        std::ifstream in(recordFile(name), std::ios::binary);
        for (;;)
        {
            sRecorded r;
            int32_t length = 0;
            if (!in.read(reinterpret_cast<char*>(&r.m_type), 4) || !in.read(reinterpret_cast<char*>(&length), 4) ||
                length < 0)
                break;
            r.m_body.resize(static_cast<std::size_t>(length));
            if (length > 0 && !in.read(reinterpret_cast<char*>(r.m_body.data()), length))
                break;
            out.push_back(std::move(r));
        }
        return out;
    }
    // Waits until the recorder holds at least n messages: up to 20 s, times
    // the tree's slow-down (an instrumented recorder on a busy machine).
    std::vector<sRecorded> awaitRecorded(const char* name, std::size_t n) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20 * SW_TEST_TIME_FACTOR);
        std::vector<sRecorded> got = recorded(name);
        while (got.size() < n && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            got = recorded(name);
        }
        return got;
    }
    // Messages waiting in a sink's queue.
    static int32_t queued(const char* name)
    {
        VytComQueueInfo_t info{};
        return VytComQueueInfo(name, &info) == VytSuccess ? info.numMessages : -1;
    }
    static int32_t usage(const char* name)
    {
        VytComQueueInfo_t info{};
        if (VytComQueueInfo(name, &info) != VytSuccess || info.queueLength <= 0)
            return -1;
        return static_cast<int32_t>(static_cast<double>(info.bytesUsed) * 100.0 / info.queueLength);
    }
    // Fills a sink's queue to at least the percentage (never beyond the next
    // whole message); the usage reached.
    static int32_t fillTo(const char* name, int32_t percent)
    {
        VytComQueueInfo_t info{};
        if (VytComQueueInfo(name, &info) != VytSuccess || info.queueLength <= 0)
            return -1;
        const int64_t target = (static_cast<int64_t>(info.queueLength) * percent + 99) / 100;
        std::vector<char> body(60000, 'x');
        while (static_cast<int64_t>(info.bytesUsed) < target)
        {
            const int64_t missing = target - info.bytesUsed;
            // The queue counts a message's header with its body: step down
            // to small messages near the target.
            const int32_t length = missing > 120000 ? 60000 : missing > 8192 ? 4096 : missing > 512 ? 256 : 1;
            VytComMsg_t msg{0x7777, 0, length, body.data()};
            if (VytComSendMessage(name, &msg, 2) != VytSuccess)
            {
                ADD_FAILURE() << "fill of " << name << " stopped at " << info.bytesUsed << " of " << info.queueLength
                              << " bytes, error " << ___VytErrno;
                return -1;
            }
            if (VytComQueueInfo(name, &info) != VytSuccess)
                return -1;
        }
        return usage(name);
    }

    // A SIP endpoint in the database and the translation data; registered
    // (served by the process of the cluster node) when serving > 0; of the
    // subscriber profile when profileId > 0.
    void addSipEndpoint(int32_t id, const char* name, int32_t registration, int32_t serving = 0,
                        int32_t keysetUse = 0, int32_t accountAuth = 1, int32_t profileId = 0)
    {
        addEndpoint(id, name, registration, keysetUse, accountAuth);
        if (profileId > 0)
            execute("update ENDPOINT_T set PROFILE_ID = ? where EP_ID = ?", {profileId, id});
        XdmEndpoint_t record;
        record.m_profileId = profileId;
        record.m_id = id;
        record.setName(name);
        record.m_endpointType = 3;
        record.m_keysetUse = static_cast<int16_t>(keysetUse);
        record.m_accountAuth = static_cast<int16_t>(accountAuth);
        record.m_registration = static_cast<uint16_t>(registration);
        XLA::Endpoint row;
        XDM::XdmEndpoint::setXlaEndpointData(row, record);
        m_translation.beginCommand();
        ASSERT_EQ(m_translation.create(m_platform, row, name), XDM_CAT_SUCCESS);
        if (serving > 0)
        {
            char process[16] = {};
            XDM::XdmEndpoint::getRegisterProcess(serving, process);
            record.setRegisterProcess(process);
            XDM::XdmEndpoint::setXlaEndpointData(row, record);
            ASSERT_EQ(m_translation.registerDynamic(m_platform, row), XDM_CAT_SUCCESS);
        }
        ASSERT_TRUE(m_translation.endCommand(true));
    }
    // A registered contact in the translation data and the shared contact
    // table.
    void addRegisteredContact(const XdmEndpointContact_t& contact)
    {
        XLA::TblContact row;
        XDM::XdmContactBase::setXlaContactData(row, contact);
        XLA::XlaDevice device;
        XDM::XdmContactBase::copyField(device.m_host, sizeof device.m_host, contact.m_host, sizeof contact.m_host);
        device.m_port = static_cast<uint16_t>(contact.m_port);
        m_translation.beginCommand();
        ASSERT_EQ(m_translation.createEndpointContact(m_platform, contact.m_endpointId, row, device, 0,
                                                      contact.m_timeToLive),
                  XDM_CAT_SUCCESS);
        ASSERT_TRUE(m_translation.endCommand(true));
    }

    static std::vector<unsigned char> frameOf(const XdmRegisterContactRequest_t& request)
    {
        std::vector<unsigned char> frame(XDM_REGISTER_BUFFER_SIZE);
        int space = static_cast<int>(frame.size());
        const int length = request.encode(frame.data(), space);
        frame.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        return frame;
    }
    static bool decodeAck(const sRecorded& message, XdmRegisterContactAck_t& ack)
    {
        int remaining = static_cast<int>(message.m_body.size());
        return message.m_type == 0x1000683 && ack.decode(message.m_body.data(), remaining) > 0;
    }

    static inline std::string s_runDir;
    static inline int s_tests = 0;
    std::vector<pid_t> m_children;
};
