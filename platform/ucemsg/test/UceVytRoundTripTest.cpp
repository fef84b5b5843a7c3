// A SETUP and a compact RELEASE sent through platform messaging from one
// thread of a registered process to another, received, converted, checked
// and read back. (No node daemon: the process registers in a temporary node
// directory.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "UceMsgConvert.h"
#include "UceMsgValidate.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "VytCom.h"

namespace {

// Registers the test process with platform messaging in a throwaway directory, then sends two
// messages from a worker thread to the process's own logical name. The main thread takes them out
// with receive(), which converts and checks them as a real receiver would. SetUp() prepares the
// environment before it registers, and TearDown() unregisters before it deletes the directory. The
// test relies on the messages arriving in the order in which they were sent.
class UceVytRoundTrip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp() writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char templ[] = "/tmp/ucemsgXXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        // Copies the path, since templ ends with this function and TearDown() still needs the
        // name.
        m_dir = templ;
        ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
        // Values inherited from the caller's shell could point the process at a real node, so they
        // are removed before registration.
        for (const char* name : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_NODE_FILE", "VYT_NODE_ID", "VYT_RESTARTED"})
            ::unsetenv(name);
        ::setenv("VYT_LOGICAL_NAME", "ucemsgtest", 1);
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << VytErrno;
    }

    void TearDown() override
    {
        // GoogleTest runs this even after a failed ASSERT in SetUp(). The error_code form of
        // remove_all() reports a failed removal without throwing.
        VytComUnregister();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    // Receives one call-engine message the way a receiver does: into a buffer
    // of the receive limit, then MsgConvert and the intake check.
    std::vector<uint8_t> receive()
    {
        std::vector<uint8_t> buffer(UCE_MAX_MSG_SIZE);
        // The length goes in as the room in the buffer and comes back as the size of the message,
        // which the resize below depends on.
        VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
        VytComMsgInfo_t info{};
        EXPECT_EQ(VytComReceiveMessage(&msg, &info, 2, 5000, 0), VytSuccess) << VytErrno;
        EXPECT_EQ(msg.type, static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL));
        buffer.resize(static_cast<size_t>(msg.length));

        std::vector<uint8_t> target(UCE_MAX_MSG_SIZE);
        VytComMsg_t converted{0, 0, static_cast<int32_t>(target.size()), target.data()};
        const int rc = MsgConvert(&msg, &converted, UCE_COMPRESSION_COMPACT);
        EXPECT_TRUE(rc == MSG_CONVERT_RC_OK || rc == MSG_CONVERT_RC_NOTHING) << rc;
        if (rc == MSG_CONVERT_RC_OK)
        {
            EXPECT_EQ(converted.type, msg.type);
            EXPECT_EQ(converted.version, VYT_COM_MSG_VERSION);
            // Only the converted length is kept. The rest of target is unused room and would make
            // the size checks in the test fail.
            buffer.assign(target.begin(), target.begin() + converted.length);
        }
        EXPECT_EQ(uceCheckReceivedMessage(buffer.data(), static_cast<uint32_t>(buffer.size()), info.senderName),
                  UCE_MSG_OK);
        return buffer;
    }

    std::string m_dir;
};

TEST_F(UceVytRoundTrip, SetupAndCompactReleaseBetweenThreads)
{
    std::thread sender([] {
        // The checks in this thread use EXPECT, because a failed ASSERT would only leave the
        // lambda and the second message would never be sent.
        cUceSetup setup;
        setup.m_sourceAliasName.set("uagate_1");
        setup.m_calledParty.setE164Address("4989700");
        setParam(setup, UCE_MSGPARAM_CALLED_PARTY);
        setup.m_pduInfo.init();
        setup.m_pduInfo.addPduItem(cUcePduInfo::PDU_REPLACES, "call-1;to-tag=a", 15);
        // Taken after the item is added and before sendLength() is called: 8 + 6 + 15 = 29 bytes.
        setup.m_pduLength = setup.m_pduInfo.length();
        VytComMsg_t m1{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                       static_cast<int32_t>(setup.sendLength()), &setup};
        EXPECT_EQ(VytComSendMessage("ucemsgtest", &m1, 2), VytSuccess) << VytErrno;

        cUceRelease rel;
        // Marks reason and cause as present in one step. No reason is assigned, so the receiver
        // must see the default, UCE_RELEASE_REASON_NONE.
        rel.m_existingMsgParameters = 0x60000;
        rel.m_causeValue = UCE_CAUSE_SWITCHING_EQUIPMENT_CONGESTION;
        uint8_t compact[UCE_MAX_MSG_SIZE];
        const uint32_t n = compressUceRelease(rel, compact, sizeof compact);
        EXPECT_GT(n, 0u);
        VytComMsg_t m2{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION, static_cast<int32_t>(n), compact};
        EXPECT_EQ(VytComSendMessage("ucemsgtest", &m2, 2), VytSuccess) << VytErrno;
    });

    const std::vector<uint8_t> first = receive();
    ASSERT_GE(first.size(), cUceSetup::kFixedLength);
    cUceSetup setup;
    std::memcpy(static_cast<void*>(&setup), first.data(), first.size());
    EXPECT_EQ(setup.m_messageId, UCE_MSGTYPE_SETUP);
    EXPECT_STREQ(setup.m_sourceAliasName.aliasName, "uagate_1");
    EXPECT_STREQ(setup.m_calledParty.m_e164.m_digits, "4989700");
    const uint8_t* value = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(setup.m_pduInfo.getPduItem(cUcePduInfo::PDU_REPLACES, &value, &length), PDU_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value), length), "call-1;to-tag=a");

    const std::vector<uint8_t> second = receive();
    // Expanded on receipt: the fixed part and the empty tunnelled-data area.
    ASSERT_EQ(second.size(), cUceRelease::kFixedLength + cUcePduInfo::kHeaderSize);
    cUceRelease rel(false);
    std::memcpy(static_cast<void*>(&rel), second.data(), second.size());
    EXPECT_EQ(rel.m_messageId, UCE_MSGTYPE_RELEASE);
    EXPECT_EQ(rel.m_existingMsgParameters, 0x60000u);
    EXPECT_EQ(rel.m_internalReleaseReason, UCE_RELEASE_REASON_NONE);
    EXPECT_EQ(rel.m_causeValue, UCE_CAUSE_SWITCHING_EQUIPMENT_CONGESTION);
    // Not assigned by the sender, so this value must come out of the compact form and its
    // expansion unaided.
    EXPECT_EQ(rel.m_location, 1);
    EXPECT_TRUE(rel.m_pduInfo.isControlHdrValid());
    EXPECT_EQ(rel.m_pduInfo.itemCount(), 0u);
    // Both messages have been received by now, so the wait is only for the thread to finish.
    sender.join();
}

} // namespace
