// Call, dialog and reference identifiers: Call-IDs, dialog ids across
// threads, context-id texts, reference ids against the context tables,
// header URI texts and loop-detection branches.
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipShm.h"
#include "sipUtils.h"

#include "sipHash.h"
#include "OpRtt.h"
#include "VytTestDirs.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
class RfridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedKey = gUagateKey;
        sipCmnControl.setNodePhyIpAddr(1, "10.1.2.3");
        sipCmnControl.setNodePhyIpAddr(2, "10.1.2.4");
        buildRfridPreTxt();
    }
    void TearDown() override
    {
        for (cSipContext* c : m_ctx)
        {
            cSipShmData::removeContext(c);
            delete c;
        }
        gUagateKey = m_savedKey;
    }
    cSipContext* place(int32_t index, bool first, const char* callId = "")
    {
        auto* c = new cSipContext;
        c->setCallId(callId);
        EXPECT_TRUE(cSipShmData::insertContext(c, index, first));
        m_ctx.push_back(c);
        return c;
    }
    int m_savedKey = 11;
    std::vector<cSipContext*> m_ctx;
};
} // namespace

TEST_F(RfridTest, PrefixesGroupsAndLookUp)
{
    EXPECT_EQ(sipControl.m_rfridPreTxt[0], "0a0102031");
    EXPECT_EQ(sipControl.m_rfridPreTxt[1], "0a0102042");
    gUagateKey = 11;
    EXPECT_EQ(getSipGroupId(), 1);
    cSipContext* c42 = place(42, true);
    cSipContext* other = place(7, false);
    std::string id;
    generateRfrid(id, 42);
    EXPECT_EQ(id, "0a010203142");
    EXPECT_EQ(getCtxFromRfrid(id), c42);
    // The other node's prefix is own too and is looked up in its group's table.
    EXPECT_TRUE(isOwnRfrid("0a0102042" "7"));
    EXPECT_EQ(getCtxFromRfrid("0a01020427"), other);
    EXPECT_EQ(getCtxFromRfrid("0a0102042" "42"), nullptr);  // not in use in the second table
    // An index past 16 bits (a range of more than 65,536 contexts) is found
    // at its place, not refused or cut short.
    cSipContext* high = place(100000, true);
    generateRfrid(id, 100000);
    EXPECT_EQ(getCtxFromRfrid(id), high);
    EXPECT_EQ(getCtxFromRfrid("0a0102031" "34464"), nullptr);  // 100000 mod 65536

    struct sCase
    {
        const char* rfrid;
    };
    // Garbage: prefix alone, another system, overflowing or missing index.
    for (const char* bad : {"0a0102031", "0b01020314", "", "0a0102031x", "0a010203199999999999999999",
                            "0a0102031" "262144"})
        EXPECT_EQ(getCtxFromRfrid(bad), nullptr) << bad;

    gUagateKey = 22;
    EXPECT_EQ(getSipGroupId(), 2);
    generateRfrid(id, 5);
    EXPECT_EQ(id, "0a01020425");
    gUagateKey = 33;
    EXPECT_EQ(getSipGroupId(), 0);
}

// Every look-up of an own reference id is traced with the index it read and
// the context found, also when the index lies beyond the table or the number
// does not fit 32 bits (it is then read as the largest value).
TEST_F(RfridTest, EveryLookUpIsTracedWithItsIndexAndContext)
{
    gUagateKey = 11;
    cSipContext* c42 = place(42, true);
    char found[32];
    std::snprintf(found, sizeof found, "ctx-pointer[%p]", static_cast<void*>(c42));
    const struct
    {
        const char* rfrid;
        std::string line;
    } cases[] = {
        {"0a010203142", std::string("FRN9646 rfrid[0a010203142] ctx-index[2a] ") + found},
        {"0a010204243", "FRN9646 rfrid[0a010204243] ctx-index[2b] ctx-pointer[(nil)]"},
        {"0a0102031262144", "FRN9646 rfrid[0a0102031262144] ctx-index[40000] ctx-pointer[(nil)]"},
        {"0a010203199999999999999999", "FRN9646 rfrid[0a010203199999999999999999] ctx-index[ffffffff] ctx-pointer[(nil)]"},
    };
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("rfrid-trace-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rfrid);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        (void)getCtxFromRfrid(c.rfrid);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_NE(written.find(c.line), std::string::npos) << written;
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// Call-IDs drawn on several threads at once: all distinct, and the random
// part only letters and digits.
TEST_F(RfridTest, CallIdsAreUniqueAcrossThreads)
{
    gUagateKey = 11;
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::string> ids(kThreads * kEach);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < kEach; ++i)
            {
                char buf[128];
                g_callid_generator.generateCallId(buf, sizeof(buf));
                ids[t * kEach + i] = buf;
            }
        });
    for (std::thread& th : threads)
        th.join();
    const std::set<std::string> seen(ids.begin(), ids.end());
    EXPECT_EQ(seen.size(), ids.size());
    for (const std::string& id : ids)
    {
        ASSERT_EQ(id.compare(0, 24, "YMK11-a010203-a010204-1-"), 0) << id;
        ASSERT_EQ(id.size(), 36u) << id;
        for (std::size_t i = 24; i < id.size(); ++i)
            ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(id[i]))) << id;
    }
}

// The Call-ID's first part keeps at most two digits of the instance key:
// the parts after it stay in their places whatever key the command line gave.
TEST_F(RfridTest, ACallIdKeepsAtMostTwoDigitsOfTheInstanceKey)
{
    const int32_t savedKey = gUagateKey;
    struct sCase
    {
        int32_t key;
        const char* start;
    };
    const sCase cases[] = {
        {7, "YMK7-a010203-a010204-0-"},
        {22, "YMK22-a010203-a010204-2-"},
        {123, "YMK12-a010203-a010204-0-"},
        {4711, "YMK47-a010203-a010204-0-"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.key);
        gUagateKey = c.key;
        char buf[128];
        g_callid_generator.generateCallId(buf, sizeof(buf));
        const std::string id = buf;
        EXPECT_EQ(id.compare(0, std::strlen(c.start), c.start), 0) << id;
        EXPECT_EQ(id.size(), std::strlen(c.start) + 12) << id;
    }
    gUagateKey = savedKey;
}

TEST_F(RfridTest, CallIdsAreUniqueAndFindable)
{
    gUagateKey = 21;
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i)
    {
        char buf[128];
        getNewCallId(buf, sizeof(buf));
        EXPECT_EQ(std::strncmp(buf, "YMK21-a010203-a010204-2-", 24), 0) << buf;
        EXPECT_EQ(std::strlen(buf), 36u);
        seen.insert(buf);
    }
    EXPECT_EQ(seen.size(), 200u);
    char small[10];
    getNewCallId(small, sizeof(small));
    EXPECT_EQ(std::strlen(small), 9u);

    cSipContext* c = place(3, false, "abc@host");
    int rc = 1;
    EXPECT_EQ(cSipShmData::findContextByCallId("abc@host", rc, false), c);
    EXPECT_EQ(rc, 0);
    gUagateKey = 11;
    EXPECT_EQ(cSipShmData::findContextByCallId("abc@host", rc, false), nullptr);
    EXPECT_EQ(cSipShmData::findContextByCallId("abc@host", rc, true), c);
    EXPECT_EQ(cSipShmData::findContextByCallId("", rc, true), nullptr);
}

TEST(SipIdent, DialogIdsAcrossThreadsAreUnique)
{
    char first[32];
    getNewDialogId(first, sizeof(first));
    const int base = std::atoi(first + std::strlen("dialog_id_"));
    EXPECT_EQ(std::strncmp(first, "dialog_id_", 10), 0);
    constexpr int kThreads = 4;
    constexpr int kEach = 1000;
    std::vector<std::vector<int>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&got, t] {
            for (int i = 0; i < kEach; ++i)
            {
                char b[32];
                getNewDialogId(b, sizeof(b));
                got[t].push_back(std::atoi(b + 10));
            }
        });
    for (auto& th : threads)
        th.join();
    std::set<int> all;
    for (auto& v : got)
        all.insert(v.begin(), v.end());
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(*all.begin(), base + 1);
    EXPECT_EQ(*all.rbegin(), base + kThreads * kEach);
    EXPECT_EQ(getNewStartCSeq(), 1234);
}

TEST(SipIdent, ContextIdTexts)
{
    const uint8_t bytes[2] = {0x0A, 0xFF};
    char text[5];
    EXPECT_STREQ(ctxToStr(bytes, text, 2), "0AFF");
    EXPECT_STREQ(convRMctxToStr(bytes, text, 2), "0AFF");
    uint8_t back[3] = {1, 1, 1};
    strToCtx("0AFF", back, 2);
    EXPECT_EQ(back[0], 0x0A);
    EXPECT_EQ(back[1], 0xFF);
    EXPECT_EQ(back[2], 0);
    // A text shorter than the count stops at its end.
    uint8_t shortOut[5] = {9, 9, 9, 9, 9};
    strToCtx("AB", shortOut, 4);
    EXPECT_EQ(shortOut[0], 0xAB);
    EXPECT_EQ(shortOut[1], 0);
    EXPECT_EQ(shortOut[4], 0);
    uint8_t none[1] = {7};
    strToCtx("AB", none, 0);
    EXPECT_EQ(none[0], 0);
}

TEST(SipIdent, HeaderUriTextAndBranches)
{
    const std::string hdrs = "Via: x\r\nDiversion: <sip:2000@host;user=phone>;reason=busy\r\nTo: y\r\n";
    EXPECT_EQ(extractHeaderURIHostFromBuffer(hdrs, "Diversion"), "2000@host");
    EXPECT_EQ(extractHeaderURIHostFromBuffer("Diversion: <sip:2000@h>", "Diversion"), "");  // no line end
    EXPECT_EQ(extractHeaderURIHostFromBuffer("Diversion: none\r\nX: a:b\r\n", "Diversion"), "");
    EXPECT_EQ(extractHeaderURIHostFromBuffer(hdrs, "Referred-By"), "");

    std::string a;
    std::string b;
    createNewBranchWithLoopDetectionParm(nullptr, "", a);
    createNewBranchWithLoopDetectionParm(nullptr, "", b);
    ASSERT_NE(a.rfind('-'), std::string::npos);
    // The hash part of the empty input is the MD5 of "".
    EXPECT_EQ(a.substr(a.rfind('-') + 1), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(a.compare(0, 10, "z9hG4bKSEC"), 0);
    // The random last part of the branch is replaced by the hash: the same
    // routing data give the same branch.
    EXPECT_EQ(a, b);

    cSipDialogBase d;
    d.setRemoteTarget("<sip:alice@10.0.0.1:5060;transport=tcp>");
    d.setLocalTarget("bob", "10.0.0.2");
    d.setKey("k1");
    std::string c1;
    std::string c2;
    createNewBranchWithLoopDetectionParm(&d, hdrs, c1);
    createNewBranchWithLoopDetectionParm(&d, hdrs, c2);
    EXPECT_EQ(c1.substr(c1.rfind('-')), c2.substr(c2.rfind('-')));
    EXPECT_NE(c1.substr(c1.rfind('-')), a.substr(a.rfind('-')));
}

// The hashed routing data: the remote target's user and host as its parse
// finds them (a target without user still names its host; a sips target
// names both), the local target and the dialog's key.
TEST(SipIdent, LoopBranchHashesTheRemoteTargetParts)
{
    struct sCase
    {
        const char* target;
        const char* remotePart;
    } const cases[] = {
        {"<sip:alice@10.0.0.1:5060;transport=tcp>", "sip:alice@10.0.0.1"},
        {"sip:10.0.0.1:5060", "sip:@10.0.0.1"},
        {"sips:carol@h.example;lr", "sip:carol@h.example"},
    };
    for (const sCase& c : cases)
    {
        cSipDialogBase d;
        d.setRemoteTarget(c.target);
        d.setLocalTarget("bob", "10.0.0.2");
        d.setKey("k1");
        std::string branch;
        createNewBranchWithLoopDetectionParm(&d, "", branch);
        std::string hash;
        createHashForBranch(std::string(c.remotePart) + "bob@10.0.0.2;k1", hash);
        ASSERT_NE(branch.rfind('-'), std::string::npos) << c.target;
        EXPECT_EQ(branch.substr(branch.rfind('-') + 1), hash) << c.target;
    }
}

// One scan of header lines by name serves the dialog's challenge reading
// (a whole response text) and its User-Agent check (header lines only).
TEST(SipIdent, HeaderLinesAreFoundByNameAtAnyLine)
{
    const std::string response = "SIP/2.0 401 Unauthorized\r\nVia: SIP/2.0/UDP h\r\n"
                                 "www-authenticate :  Digest realm=\"r\"\r\nContent-Length: 0\r\n\r\n";
    struct sCase
    {
        const char* text;
        const char* name;
        bool found;
        const char* value;
    };
    const sCase cases[] = {
        {response.c_str(), "WWW-Authenticate", true, "Digest realm=\"r\""},
        {response.c_str(), "Proxy-Authenticate", false, ""},
        {response.c_str(), "Content-Length", true, "0"},
        {"User-Agent: x/1\r\nAllow: INVITE", "User-Agent", true, "x/1"},
        {"Allow: INVITE\r\nuser-agent:y", "User-Agent", true, "y"},
        {"User-Agent-Id: 7\r\n", "User-Agent", false, ""},
        {"X-User-Agent: 7\r\n", "User-Agent", false, ""},
        {"Subject: User-Agent: 7\r\n", "User-Agent", false, ""},
        {"", "User-Agent", false, ""},
        {"User-Agent", "User-Agent", false, ""},
        {"User-Agent:\r\n", "User-Agent", true, ""},
    };
    for (const sCase& c : cases)
    {
        std::string value = "unset";
        const bool found = sipFindHeaderLine(c.text, c.name, &value);
        EXPECT_EQ(found, c.found) << c.text << " / " << c.name;
        if (found)
        {
            EXPECT_EQ(value, c.value) << c.text;
        }
        EXPECT_EQ(sipFindHeaderLine(c.text, c.name), c.found) << c.text;
    }
    EXPECT_FALSE(sipFindHeaderLine("A: 1", ""));
    EXPECT_FALSE(sipFindHeaderLine("A: 1", nullptr));
}
