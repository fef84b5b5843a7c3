// Secrets of the digest authentication do not stay behind in freed memory: the HA1 of the
// data-sync block freed with its queued record, the originator's password in the object, and the
// password and A1 copies that the digest computation makes. While a test watches, every block
// given back through operator delete is searched for the secret before it is freed.
#include "sipAuthTestMsg.h"
#include "sipBaseAuth.h"
#include "sipDASyncData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <string>

namespace
{
std::atomic<bool> g_watching{false};
const void* g_secret = nullptr;
std::size_t g_secretSize = 0;
std::atomic<int> g_found{0};

void inspect(void* p, std::size_t size)
{
    if (!g_watching.load(std::memory_order_relaxed) || p == nullptr)
        return;
    if (size == 0)
        size = malloc_usable_size(p);
    if (memmem(p, size, g_secret, g_secretSize) != nullptr)
        g_found.fetch_add(1, std::memory_order_relaxed);
}

// Counts the blocks freed while it lives that still hold the secret.
class cFreedMemoryWatch
{
public:
    cFreedMemoryWatch(const void* secret, std::size_t size)
    {
        g_secret = secret;
        g_secretSize = size;
        g_found = 0;
        g_watching = true;
    }
    explicit cFreedMemoryWatch(const std::string& secret) : cFreedMemoryWatch(secret.data(), secret.size()) {}
    ~cFreedMemoryWatch() { g_watching = false; }
    int found() const { return g_found.load(); }
};
} // namespace

void* operator new(std::size_t size)
{
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept
{
    inspect(p, 0);
    std::free(p);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t size) noexcept
{
    inspect(p, size);
    std::free(p);
}
void operator delete[](void* p, std::size_t size) noexcept { ::operator delete(p, size); }

namespace
{
// Long enough that no text holding it fits into a string's inner buffer.
const std::string kPassword = "pw-0123456789-abcdefghij-wiped";

cSipBaseAuth& credentials(cSipBaseAuth& a, const std::string& algorithm, const std::string& qop)
{
    std::snprintf(a.m_method, sizeof(a.m_method), "%s", "REGISTER");
    a.m_username = "alice";
    a.m_realm = "example.com";
    a.m_password = kPassword;
    a.m_algorithm = algorithm;
    a.m_nonce = "1700000000-0123456789abcdef0123456789abcdef";
    a.m_digestUri = "sip:example.com";
    a.m_qop = qop;
    a.m_nc = "00000001";
    a.m_cnonce = "0a4f113b";
    return a;
}
} // namespace

TEST(SecretWipe, HA1OfTheDataSyncBlockIsWipedWithItsRecord)
{
    const unsigned char a1[16] = {0xa1, 0x5e, 0xc2, 0x37, 0x11, 0x90, 0xfe, 0x42,
                                  0x6b, 0x08, 0xd3, 0x7c, 0x55, 0xe9, 0x2a, 0xb4};
    auto* rec = new sip_msg_struct_t("abc", 3, 0, false);
    rec->m_daSyncData = new sDASyncData();
    std::memcpy(rec->m_daSyncData->m_a1, a1, sizeof(a1));
    // A copy of the block goes the same way.
    auto* copy = new sDASyncData(*rec->m_daSyncData);
    cFreedMemoryWatch watch(a1, sizeof(a1));
    delete rec;
    delete copy;
    EXPECT_EQ(watch.found(), 0);
}

TEST(SecretWipe, PasswordOfTheObjectIsWipedEvenWhenCleared)
{
    const std::string remote = "remote-" + kPassword;
    const std::string longest(128, 'x');  // the longest password a record holds
    cFreedMemoryWatch watch(kPassword);
    {
        // A trusted host clears the credentials a Via walk found; another
        // password may be taken afterwards.
        cSipBaseAuth auth;
        auth.m_password = remote;
        auth.m_password.clear();
        auth.m_password = kPassword;
        auth.m_password = longest;
        auth.m_password = kPassword;
        auth.m_password.clear();
    }
    EXPECT_EQ(watch.found(), 0);
}

TEST(SecretWipe, DigestComputationLeavesNoPasswordOrA1Behind)
{
    for (const char* algorithm : {"MD5", "MD5-sess"})
        for (const char* qop : {"", "auth"})
        {
            cSipBaseAuth auth;
            credentials(auth, algorithm, qop);
            std::string a1;
            auth.A1(kPassword, a1);
            std::string digest;
            {
                cFreedMemoryWatch watch(kPassword);
                auth.buildChallengeDigestResponse(kPassword, digest, false);
                EXPECT_EQ(watch.found(), 0) << algorithm << " " << qop << ": password";
            }
            {
                cFreedMemoryWatch watch(a1);
                auth.buildChallengeDigestResponse(kPassword, digest, false);
                EXPECT_EQ(watch.found(), 0) << algorithm << " " << qop << ": A1";
            }
            // The request digest itself is what the client sends and may go.
            EXPECT_EQ(digest.size(), 32u);
        }
}
