// Configuration-change requests: written to the store (synchronously and in
// order through the worker), bad keys and types refused; the change notice
// itself is covered by the configuration store's own tests.
#include "JNIWrapper.h"

#include "VytCfg.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
class JniTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("jni_");
        ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
        ::setenv("VYT_RUN_DIR", m_dir.c_str(), 1);
        ::setenv("VYT_CFG_FILE", (m_dir + "/config").c_str(), 1);
        vyttest::writeFile(m_dir + "/config", "# node settings\nQuv/Sip/AuthEnabled = VytFalse\n");
    }
    static std::string value(const std::string& key)
    {
        std::string v;
        return vyt::cfgRead(key, &v) ? v : "<none>";
    }
    std::string m_dir;
};
} // namespace

TEST_F(JniTest, SyncAndAsyncRequestsReachTheStore)
{
    JNIWrapper* w = JNIWrapper::instance();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->setVYTParmSync("Quv/Sip/AuthEnabled", "VytTrue", 0), 0);
    EXPECT_EQ(value("Quv/Sip/AuthEnabled"), "VytTrue");
    EXPECT_EQ(w->setVYTParmAsync("Quv/Sip/CentralSbcSupport", "VytTrue", 0), 0);
    EXPECT_EQ(w->setVYTParmAsync("Quv/Sip/CentralSbcSupport", "VytFalse", 0), 0);
    w->drain();
    EXPECT_EQ(value("Quv/Sip/CentralSbcSupport"), "VytFalse");   // in order
}

TEST_F(JniTest, BadRequestsAreRefused)
{
    JNIWrapper* w = JNIWrapper::instance();
    EXPECT_EQ(w->setVYTParmSync("bad key", "x", 0), 1);
    EXPECT_EQ(w->setVYTParmSync("Quv/Sip/X", "line\nbreak", 0), 1);
    EXPECT_EQ(w->setVYTParmAsync("Quv/Sip/X", "1", 7), 1);
    EXPECT_EQ(value("Quv/Sip/X"), "<none>");
}
