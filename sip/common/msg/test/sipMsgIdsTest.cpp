// Message ids: building-side texts both ways, status-code and method mappings, logged error codes,
// and the status code of a raw status line. The parsed-message form lives in sipMsgIdsParsedTest.
#include "sipMsgIds.h"

#include <gtest/gtest.h>

TEST(MsgIds, BuildingSideTextsBothWays)
{
    // The two directions are not exact inverses. OPTIONS gives 11, which comes back as "OPTION", a
    // text the first function refuses. 406 and 502 have a value but come back as an empty text.
    struct sCase
    {
        const char* text;
        int value;
        const char* back;
    };
    const sCase cases[] = {
        {"INVITE", 0, "INVITE"},   {"OPTIONS", 11, "OPTION"},  {"200", 200, "200 OK"},
        {"487", 487, "487 Request Terminated"}, {"405", 405, "405 Methd Not Allowed"},
        {"415", 415, "415 Unsuppported Media Type"}, {"406", 406, ""}, {"502", 502, ""},
        {"606", 606, "606 Not Acceptable"}, {"PUBLISH", 13, "PUBLISH"}, {"181", 181, "181 Call Is Being Forwarded"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(sipMsgCode2MsgId(c.text), c.value) << c.text;
        EXPECT_STREQ(sipMsgId2sipMsgCode(static_cast<eSIP_MSG_TYPE>(c.value)), c.back) << c.text;
    }
    // The whole text must match, including case: a code with its reason phrase, one digit more or
    // one less is refused.
    for (const char* bad : {"OPTION", "401 Unauthorized", "412", "invite", "", "2000", "20"})
        EXPECT_EQ(sipMsgCode2MsgId(bad), SIP_MSG_TYPE_MAX) << bad;
    EXPECT_EQ(sipMsgCode2MsgId(nullptr), SIP_MSG_TYPE_MAX);
    EXPECT_STREQ(sipMsgId2sipMsgCode(SIP_MSG_TYPE_MAX), "");
    EXPECT_STREQ(sipMsgId2sipMsgCode(static_cast<eSIP_MSG_TYPE>(-1)), "");
}

TEST(MsgIds, StatusCodeMapping)
{
    struct sCase
    {
        int code;
        int plain;
        int detailed;
    };
    // A code with its own id gives the same result with and without detail. Others fall back: 150
    // counts as 62 like 100, but is 67 in detail; 404 is the general 84, but 80 in detail. Outside
    // 100 to 699 both forms give 84.
    const sCase cases[] = {
        {100, 62, 62}, {150, 62, 67}, {180, 63, 63}, {181, 64, 64}, {182, 65, 65}, {183, 66, 66},
        {185, 66, 67}, {199, 66, 67}, {200, 68, 68}, {202, 72, 72}, {250, 68, 73}, {300, 89, 89},
        {305, 89, 89}, {301, 90, 90}, {302, 91, 91}, {380, 89, 92}, {403, 74, 74}, {422, 75, 75},
        {487, 79, 79}, {404, 84, 80}, {500, 84, 82}, {699, 84, 83}, {700, 84, 84}, {99, 84, 84},
        {0, 84, 84}, {-5, 84, 84},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(respCode2sipEventId(c.code, false), c.plain) << c.code;
        EXPECT_EQ(respCode2sipEventId(c.code, true), c.detailed) << c.code;
    }
}

TEST(MsgIds, MethodMappings)
{
    // The index is the token minus 158, so token 162 takes entry 4, which is 45, the id of INVITE.
    // The 14 entries cover 158 to 171; the tokens on either side are unknown and give 84, or 85
    // with true.
    const int byToken[] = {57, 55, 56, 51, 45, 60, 54, 48, 47, 59, 52, 49, 53, 58};
    for (unsigned t = 158; t <= 171; ++t)
        EXPECT_EQ(methodToken2sipEventId(t, false), byToken[t - 158]) << t;
    EXPECT_EQ(methodToken2sipEventId(157, false), 84);
    EXPECT_EQ(methodToken2sipEventId(172, true), 85);

    struct sCase
    {
        const char* text;
        int value;
    };
    // Names are compared as case-sensitive prefixes, so "INVITEX" counts as INVITE and
    // "INFORMATION" gives 51.
    const sCase cases[] = {{"INVITE", 45}, {"INVITEX", 45}, {"ACK", 57}, {"BYE", 55}, {"REGISTER", 49},
                           {"CANCEL", 56}, {"NOTIFY", 54}, {"INFORMATION", 51}, {"REFER", 52},
                           {"SUBSCRIBE", 53}, {"OPTIONS", 48}, {"UPDATE", 58}, {"PRACK", 47}, {"PUBLISH", 59}};
    for (const auto& c : cases)
        EXPECT_EQ(method2sipEventId(c.text, false), c.value) << c.text;
    EXPECT_EQ(method2sipEventId("invite", true), 85);
    EXPECT_EQ(method2sipEventId("invite", false), 84);
    EXPECT_EQ(method2sipEventId("MESSAGE", false), 84);  // no prefix rule for MESSAGE
    EXPECT_EQ(method2sipEventId(nullptr, true), 85);
}

TEST(MsgIds, EventIdTexts)
{
    struct sCase
    {
        int id;
        const char* text;
    };
    // Different ids may share a text, as 45 and 46 do, so a text does not lead back to one id. Ids
    // without a text give an empty string, not null.
    const sCase cases[] = {{45, "INVITE"}, {46, "INVITE"}, {48, "OPTION"}, {62, "100 Trying"}, {70, "200 OK"},
                           {74, "Forbidden"}, {75, "422 Interval Too Small"}, {81, "504 Gateway Time-out"},
                           {91, "302 Moved Temporarily"}, {50, ""}, {60, ""}, {65, ""}, {67, ""}, {85, ""},
                           {0, ""}};
    for (const auto& c : cases)
        EXPECT_STREQ(sipEventId2sipMethod(static_cast<eSipMsgId>(c.id)), c.text) << c.id;
}

TEST(MsgIds, LoggedErrorResponses)
{
    // The logged codes are a list and not a range: 485 and 488 belong to it, 486 and 487 between
    // them do not.
    for (int c : {400, 402, 404, 406, 408, 410, 413, 417, 420, 421, 423, 480, 485, 488, 493, 500, 505, 513,
                  580, 600, 603, 604, 606})
        EXPECT_TRUE(isLoggedErrResponse(c)) << c;
    for (int c : {200, 401, 407, 409, 411, 422, 486, 487, 489, 491, 412, 601, 699})
        EXPECT_FALSE(isLoggedErrResponse(c)) << c;
}

TEST(MsgIds, StatusCodeOfRawFirstLine)
{
    struct sCase
    {
        const char* text;
        long code;
    };
    // The text must begin with the version and a space. Spaces and line breaks before the number
    // are skipped, then the leading digits are read without a check on their count, so "12" gives
    // 12. Anything else gives 0.
    const sCase cases[] = {
        {"SIP/2.0 486 Busy Here\r\n", 486},
        {"SIP/2.0   200 OK\r\n", 200},
        {"SIP/2.0 \r\n180 Ringing", 180},
        {"INVITE sip:a@b SIP/2.0\r\nVia: x\r\n", 0},
        {"SIP/2.0 ", 0},
        {"SIP/2.0 12", 12},
        {"SIP/2.0 abc", 0},
        {"no version", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sipMsgFirstLnToStatusCode(c.text), c.code) << c.text;
}
