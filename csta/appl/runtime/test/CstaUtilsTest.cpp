// Device text forms and context-id texts.
#include "CstaControl.h"
#include "CstaNames.h"
#include "CstaUtils.h"
#include "CstaAppSession.h"
#include "CstaInit.h"

#include <functional>
#include <thread>
#include <set>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(CstaUtils, SipUrisAreRecognisedAndShownWithOneSchemePrefix)
{
    EXPECT_FALSE(IsDeviceStringSIPUri("sip:30123"));
    EXPECT_TRUE(IsDeviceStringSIPUri("30123@host"));
    std::string out = "kept";
    PrepareSipURIForApplication("", out);
    EXPECT_EQ(out, "kept");
    PrepareSipURIForApplication("sip:a@b", out);
    EXPECT_EQ(out, "sip:a@b");
    PrepareSipURIForApplication("a@b", out);
    EXPECT_EQ(out, "sip:a@b");
    PrepareSipURIForApplication("SIP:a@b", out);
    EXPECT_EQ(out, "sip:SIP:a@b");
    EXPECT_FALSE(CheckAndPrepareSipURIForApplication("+4930123", out));
    EXPECT_EQ(out, "+4930123");
}

TEST(CstaUtils, DeviceIdsAndSipUrisAreCheckedCharacterByCharacter)
{
    for (const char* ok : {"", "+4930123", "+49 (30) 123-4", "*#21#", "12*3#", "user@host.example", "sip:a.b-c@x-1.y"})
        EXPECT_TRUE(isValidDeviceID(ok)) << ok;
    for (const char* bad : {"49+30", "30a", "abc", "tel:a@b", "@host", "sip:@host", "a@host:5060", "a@host;x=1"})
        EXPECT_FALSE(isValidDeviceID(bad)) << bad;
    EXPECT_TRUE(isValidString("abc", "abc", 10));   // the text's end stops the check
}

TEST(CstaUtils, ContextIdTextsRoundTripAndShortTextsStopAtTheirEnd)
{
    unsigned char ctx[16];
    strToUceCtx("0A1B", ctx);
    EXPECT_EQ(ctx[0], 0x0A);
    EXPECT_EQ(ctx[1], 0x1B);
    for (int i = 2; i < 16; ++i)
        EXPECT_EQ(ctx[i], 0);
    char text[33];
    EXPECT_STREQ(ucectxToStr(ctx, text), "0A1B0000000000000000000000000000");

    const unsigned char all[16] = {0x00, 0x01, 0x10, 0x7F, 0x80, 0xAB, 0xCD, 0xEF, 0xFF, 1, 2, 3, 4, 5, 6, 7};
    unsigned char back[16];
    strToUceCtx(ucectxToStr(all, text), back);
    EXPECT_EQ(std::memcmp(all, back, 16), 0);

    // An odd-length text: the half pair counts as 0 and nothing after the
    // text's end is read (the buffer holds no NUL after the three bytes).
    const char odd[3] = {'A', 'B', 'C'};
    char bounded[4];
    std::memcpy(bounded, odd, 3);
    bounded[3] = '\0';
    strToUceCtx(bounded, back);
    EXPECT_EQ(back[0], 0xAB);
    EXPECT_EQ(back[1], 0xC0);
    EXPECT_EQ(back[2], 0);
}

// A record's text field takes at most size - 1 characters and is zero-filled
// to its end, whatever it held before; nothing is read past the text's end
// or the field's room.
TEST(CstaUtils, RecordTextsAreCutAndZeroFilled)
{
    struct sCase
    {
        const char* from;
        std::size_t size;
        const char* want;
    } cases[] = {{"2001", 8, "2001"},   {"2001", 5, "2001"}, {"2001", 4, "200"}, {"2001", 1, ""},
                 {"", 8, ""},           {nullptr, 8, ""},    {"+4930552001", 6, "+4930"}};
    for (const sCase& c : cases)
    {
        char field[16];
        std::memset(field, 'x', sizeof field);
        CstaCopyText(field, c.size, c.from);
        EXPECT_STREQ(field, c.want) << c.size;
        for (std::size_t i = std::strlen(c.want); i < c.size; ++i)
            EXPECT_EQ(field[i], '\0') << c.size << " at " << i;
        for (std::size_t i = c.size; i < sizeof field; ++i)
            EXPECT_EQ(field[i], 'x') << c.size << " at " << i;
    }
    // Size 0 writes nothing; a text of exactly the room needs no NUL of its
    // own; a text copied from the field itself stays as it was.
    char none[2] = {'x', 'x'};
    CstaCopyText(none, 0, "ab");
    EXPECT_EQ(none[0], 'x');
    const char unterminated[3] = {'a', 'b', 'c'};
    char three[3];
    CstaCopyText(three, sizeof three, unterminated);
    EXPECT_EQ(std::string(three, 3), std::string("ab\0", 3));
    char self[8] = "30199";
    CstaCopyText(self, sizeof self, self);
    EXPECT_STREQ(self, "30199");
}

TEST(CstaNames, NamesAndInstanceIds)
{
    EXPECT_STREQ(getVytComMsgString(0x100145D), "SRS_TTUD_CON_DISCONNECT_MSG");
    EXPECT_STREQ(getVytComMsgString(0x12345), "UNKNOWN MESSAGE");
    EXPECT_STREQ(getTtudErrorReasonString(4), "ttudIpError");
    EXPECT_STREQ(getTtudErrorReasonString(13), "");
    EXPECT_STREQ(cstaState2Str(4), "Unknown");
    EXPECT_STREQ(cstaEvent2Str(58), "EvCstaUnexpectedEvent");
    const std::string saved = cstaControl.m_logicalName;
    cstaControl.m_logicalName = "ctigate11";
    char out[19];
    getInstanceIdChars("1234", out, true);
    EXPECT_STREQ(out, "111234");
    getInstanceIdChars("1234", out, false);
    EXPECT_STREQ(out, "123411");
    cstaControl.m_logicalName = "ctigate10";
    getInstanceIdChars("77", out, true);
    EXPECT_STREQ(out, "177");
    getInstanceIdChars("0123456789012345678901", out, false);
    EXPECT_EQ(std::strlen(out), 18u);
    cstaControl.m_logicalName = saved;
}

TEST(CstaNames, InvokeIdsCycleThroughFourDigits)
{
    std::string first = cstaGenerateInvokeId();
    ASSERT_EQ(first.size(), 4u);
    int n = std::stoi(first);
    for (int i = 0; i < 10000; ++i)
    {
        const std::string id = cstaGenerateInvokeId();
        n = n >= 9999 ? 1 : n + 1;
        char expect[12];
        std::snprintf(expect, sizeof expect, "%04d", n);
        ASSERT_EQ(id, expect);
    }
}

// Both threads of the process draw invoke ids: one cycle never gives the
// same id twice, however the draws interleave.
TEST(CstaNames, InvokeIdsDrawnOnTwoThreadsAreNeverTheSame)
{
    for (int round = 0; round < 20; ++round)
    {
        std::vector<std::string> a, b;
        auto draw = [](std::vector<std::string>& into) {
            for (int i = 0; i < 4000; ++i)
                into.push_back(cstaGenerateInvokeId());
        };
        std::thread other(draw, std::ref(b));
        draw(a);
        other.join();
        std::set<std::string> seen(a.begin(), a.end());
        seen.insert(b.begin(), b.end());
        ASSERT_EQ(seen.size(), a.size() + b.size()) << "round " << round;
    }
}

TEST(CstaCommandLine, ThePartnerOfInstance11Is12AndTheOtherWayRoundUnlessNamed)
{
    struct
    {
        std::vector<std::string> args;
        const char* mate;
    } cases[] = {
        {{"ctigate", "-i", "11"}, "ctigate12"},
        {{"ctigate", "-i", "12"}, "ctigate11"},
        {{"ctigate", "-i", "12", "-m", "ctigateX"}, "ctigateX"},
    };
    for (const auto& c : cases)
    {
        std::vector<char*> argv;
        for (const std::string& a : c.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        cCstaControl control;
        ASSERT_FALSE(cCstaInit::parseProcArguments(static_cast<int>(c.args.size()), argv.data(), control));
        EXPECT_EQ(control.m_mateLogicalName, c.mate) << c.args[2];
    }
}

// The command line: what each option sets, what it refuses, and what it
// prints on standard output; a refusal leaves the values as they were.
TEST(CstaCommandLine, OptionsSetTheNamesAndRefusalsAreReported)
{
    const std::string usage =
        "usage: ctigate [-d] [-s] [-i <InstanceId>] [-a <myAlias>] [-r <UceRoundRobin>] [-t <ctxType>] "
        "[-f <TraceFileId>] [-l <myLogicalName>] [-b <oracleSid>] [-n <node id>] [-z <ttudGroup>] "
        "[-m <mateLogicalName>]\n";
    struct
    {
        std::vector<std::string> args;
        bool refused;
        int instance;
        const char* traceId;
        const char* alias;
        const char* logicalName;
        const char* queue1;
        const char* queue2;
        std::string out;
    } cases[] = {
        {{}, false, 1, "ctigate1", "ctigate", "ctigate11", "", "", ""},
        {{"-i", "12"}, false, 12, "ctigate12", "ctigate", "ctigate12", "ctigate_sq2", "ctigate_sq1", ""},
        {{"-i", "11"}, false, 11, "ctigate11", "ctigate", "ctigate11", "ctigate_sq1", "ctigate_sq2", ""},
        {{"-i", "5"}, false, 5, "ctigate5", "ctigate", "ctigate5", "", "", ""},
        {{"-i", "123"}, true, 1, "ctigate1", "ctigate", "ctigate11", "", "", ""},
        {{"-a", "abcdefghijklmnop"}, false, 1, "ctigate1", "abcdefghijklmnop", "ctigate11", "", "", ""},
        {{"-a", "abcdefghijklmnopq"}, true, 1, "ctigate1", "ctigate", "ctigate11", "", "",
         "CTIGATE: aliasName is too long abcdefghijklmnopq\n"},
        {{"-r", "abcdefghijklmnopq"}, true, 1, "ctigate1", "ctigate", "ctigate11", "", "",
         "CTIGATE: UCE round-robin aliasName is too long abcdefghijklmnopq\n"},
        {{"-n", "2", "-s", "-t", "79"}, false, 1, "ctigate1", "ctigate", "ctigate11", "", "", ""},
        {{"-n", "0"}, true, 1, "ctigate1", "ctigate", "ctigate11", "", "",
         "CTIGATE: ERROR:Node number should be either 1 or 2  \n"},
        {{"-n", "3"}, true, 1, "ctigate1", "ctigate", "ctigate11", "", "",
         "CTIGATE: ERROR:Node number should be either 1 or 2  \n"},
        {{"-d"}, true, 1, "ctigate1", "ctigate", "ctigate11", "", "", "CTIGATE: Illegal optiond\n" + usage},
        // Outside the option string, or without its argument: the parser's '?'.
        {{"-x"}, true, 1, "ctigate1", "ctigate", "ctigate11", "", "", "CTIGATE: Illegal option?\n" + usage},
        {{"-i"}, true, 1, "ctigate1", "ctigate", "ctigate11", "", "", "CTIGATE: Illegal option?\n" + usage},
        // Parsing runs to the end: an option after a refused one still counts.
        {{"-f", "7", "-i", "12"}, true, 12, "ctigate12", "ctigate", "ctigate12", "ctigate_sq2", "ctigate_sq1",
         "CTIGATE: Illegal optionf\n" + usage},
    };
    for (const auto& c : cases)
    {
        std::string joined;
        for (const std::string& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        std::vector<std::string> args{"ctigate"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        cCstaControl control;
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        const bool refused = cCstaInit::parseProcArguments(static_cast<int>(args.size()), argv.data(), control);
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(control.m_instanceId, c.instance);
        EXPECT_EQ(control.m_traceId, c.traceId);
        EXPECT_EQ(control.m_alias, c.alias);
        EXPECT_EQ(control.m_logicalName, c.logicalName);
        EXPECT_STREQ(control.m_standAloneQueue1, c.queue1);
        EXPECT_STREQ(control.m_standAloneQueue2, c.queue2);
        EXPECT_EQ(out, c.out);
    }
}

// Attaching to trace says the trace id on standard output and nothing more
// when it works; detaching says nothing there.
TEST(CstaCommandLine, TraceAttachPrintsOnlyTheTraceId)
{
    const std::string saved = cstaControl.m_traceId;
    cstaControl.m_traceId = "ctigate7";
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    EXPECT_EQ(cCstaInit::cstaVytTrcInit(1), VytSuccess);
    EXPECT_EQ(cCstaInit::cstaVytTrcInit(0), VytSuccess);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CTIGATE: VYT Trace Initialization: Trace ID  = ctigate7\n");
    cstaControl.m_traceId = saved;
}
