// The node's nonce secret file: made once (a file of this user alone, 64
// hexadecimal digits) and taken again as it is; refused when others may
// read or write it, when it is a symbolic link or not a secret at all; a
// configured secret is never replaced. Left out: the digests made with it
// (the table step's tests).
#include "sipCmnControl.h"
#include "sipNonceSecret.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace
{
class NodeNonceSecret : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char dirTemplate[] = "/tmp/nonce-secret-XXXXXX";
        ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
        m_dir = dirTemplate;
        m_path = m_dir + "/" + SIP_NODE_NONCE_SECRET_FILE;
        m_saved = sipCmnControl.auth();
    }
    void TearDown() override
    {
        sipCmnControl.auth() = m_saved;
        std::filesystem::remove_all(m_dir);
    }
    void write(const std::string& text, mode_t mode) const
    {
        std::ofstream(m_path) << text;
        ::chmod(m_path.c_str(), mode);
    }
    std::string m_dir;
    std::string m_path;
    cSipCmnControl::sAuthSettings m_saved;
};
} // namespace

TEST_F(NodeNonceSecret, TheFirstStartMakesItAndEveryLaterOneTakesIt)
{
    std::string first, why;
    ASSERT_TRUE(sipNodeNonceSecret(m_path, first, why)) << why;
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{64}"))) << first;
    struct stat st{};
    ASSERT_EQ(::stat(m_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // Only the file itself is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), std::filesystem::directory_iterator()), 1);

    std::string again;
    ASSERT_TRUE(sipNodeNonceSecret(m_path, again, why)) << why;
    EXPECT_EQ(again, first);

    // Another node's run directory has a secret of its own.
    const std::string other = m_dir + "/other";
    std::string theirs;
    ASSERT_TRUE(sipNodeNonceSecret(other, theirs, why)) << why;
    EXPECT_NE(theirs, first);
}

TEST_F(NodeNonceSecret, AFileOthersCanReachOrThatHoldsNoSecretIsRefused)
{
    const std::string good(64, 'a');
    struct sCase
    {
        const char* name;
        std::string text;
        mode_t mode;
        bool taken;
    };
    const sCase cases[] = {
        {"owner only", good + "\n", 0600, true},
        {"owner only, read only", good, 0400, true},
        {"readable by the group", good + "\n", 0640, false},
        {"readable by others", good + "\n", 0604, false},
        {"writable by others", good + "\n", 0602, false},
        {"too short", std::string(63, 'a') + "\n", 0600, false},
        {"too long", good + "a\n", 0600, false},
        {"not hexadecimal", std::string(63, 'a') + "g\n", 0600, false},
        {"upper case", std::string(64, 'A') + "\n", 0600, false},
        {"empty", "", 0600, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(m_path);
        write(c.text, c.mode);
        std::string secret = "kept", why;
        EXPECT_EQ(sipNodeNonceSecret(m_path, secret, why), c.taken) << why;
        if (c.taken)
        {
            EXPECT_EQ(secret, good);
        }
        else
        {
            EXPECT_EQ(secret, "kept");
            EXPECT_FALSE(why.empty());
            EXPECT_EQ(why.find(good), std::string::npos) << why;
        }
    }

    // A symbolic link is not followed, even to a file of the right form.
    std::filesystem::remove(m_path);
    const std::string target = m_dir + "/target";
    std::ofstream(target) << good << "\n";
    ::chmod(target.c_str(), 0600);
    std::filesystem::create_symlink(target, m_path);
    std::string secret = "kept", why;
    EXPECT_FALSE(sipNodeNonceSecret(m_path, secret, why));
    EXPECT_EQ(secret, "kept");
}

TEST_F(NodeNonceSecret, AConfiguredSecretIsKeptAndTheProcessDrawIsReplaced)
{
    cSipCmnControl::sAuthSettings& a = sipCmnControl.auth();
    a.m_nonceSecret = "configured-secret";
    a.m_nonceSecretConfigured = true;
    EXPECT_TRUE(sipTakeNodeNonceSecret(m_dir));
    EXPECT_EQ(a.m_nonceSecret, "configured-secret");
    EXPECT_FALSE(std::filesystem::exists(m_path));

    a.m_nonceSecret = "drawn-by-this-process";
    a.m_nonceSecretConfigured = false;
    EXPECT_TRUE(sipTakeNodeNonceSecret(m_dir));
    std::string node, why;
    ASSERT_TRUE(sipNodeNonceSecret(m_path, node, why)) << why;
    EXPECT_EQ(a.m_nonceSecret, node);

    // A run directory where the file cannot be made: the process's draw stays.
    a.m_nonceSecret = "drawn-by-this-process";
    EXPECT_FALSE(sipTakeNodeNonceSecret(m_dir + "/missing"));
    EXPECT_EQ(a.m_nonceSecret, "drawn-by-this-process");
}
