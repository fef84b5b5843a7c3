// Message identifiers: trace names, text-to-id conversion and the small
// name functions. Leaves out the common library's mapping of parsed messages.
#include "UceBaseMsg.h"
#include "sipUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Checks the lookups between message ids and their texts: id to trace name, SIP method or status
// text to id, and a few enum values to words or transport numbers. The two larger tests send table
// rows through one function each and print the input of a failing row. They share no state, so
// their order does not matter.
TEST(SipMsgIdNames, NamedValuesUnknownsAndBounds)
{
    struct sCase
    {
        int id;
        const char* text;
    };
    // Ids outside 0 to 176, such as -1 and 177, and gaps inside it, such as 58, give the same
    // printable text instead of null.
    const sCase cases[] = {
        {1, "UCE_MSGTYPE_SETUP"},       {46, "SIP_MSG_RE-INVITE"},       {58, "Unknown"},
        {66, "SIP_MSG_SESSIONPROGRES"}, {86, "SIP_TIMEOUT_EVETN"},       {117, "SIP_TIMER_WAITFORMEDIA-CNFR"},
        {160, "Unknown"},               {161, "SIP_MWCI_REMCTL_NOTIFY_RESP"}, {176, "UAGATE_MSGID_MAX"},
        {0, "Unknown"},                 {-1, "Unknown"},                 {177, "Unknown"},
        {85, "Unknown"},                {133, "Unknown"},                {157, "Unknown"},
        {106, "SIP_TIMER_PARTNER_COPY"},
    };
    for (const sCase& c : cases)
        EXPECT_STREQ(getString(c.id), c.text) << c.id;
    // Covers the ids left out of the table: of the 177 values, 91 have a name and 86 do not, so a
    // name added or lost changes the sum.
    int named = 0;
    for (int i = 0; i <= 176; ++i)
        named += std::strcmp(getString(i), "Unknown") != 0;
    EXPECT_EQ(named, 91);
}

TEST(SipMsgIdNames, TextToId)
{
    struct sCase
    {
        const char* text;
        eSipMsgId id;
    };
    // Methods must match in full and in case. Unlisted texts beginning with 2 or 3 fall back to a
    // general id, so "299" and "2000" give SIP_MSG_200OK and "30" gives SIP_MSG_300, while "18"
    // and "4870" give SIP_MSG_ERROR.
    const sCase cases[] = {
        {"INVITE", SIP_MSG_INVITE}, {"UPDATE", SIP_MSG_UPDATE}, {"305", SIP_MSG_300}, {"422", SIP_MSG_422},
        {"299", SIP_MSG_200OK},     {"380", SIP_MSG_300},       {"404", SIP_MSG_ERROR}, {"invite", SIP_MSG_ERROR},
        {"", SIP_MSG_ERROR},        {"REGISTER", SIP_MSG_ERROR}, {"INFO", SIP_MSG_ERROR},
        {"180", SIP_MSG_RINGING},   {"200", SIP_MSG_200OK},     {"ACK", SIP_MSG_ACK},   {"183", SIP_MSG_SESSIONPROGRESS},
        {"INVITEX", SIP_MSG_ERROR}, {"INV", SIP_MSG_ERROR},     {"1800", SIP_MSG_ERROR}, {"2000", SIP_MSG_200OK},
        {"3", SIP_MSG_300},         {"PUBLISH", SIP_MSG_PUBLISH}, {"PRACK", SIP_MSG_PRACK}, {"OPTIONS", SIP_MSG_OPTIONS},
        {"100", SIP_MSG_TRYING},    {"181", SIP_MSG_FORWARDED}, {"182", SIP_MSG_QUEUED}, {"18", SIP_MSG_ERROR},
        {"202", SIP_MSG_202},       {"2020", SIP_MSG_200OK},    {"301", SIP_MSG_301},   {"302", SIP_MSG_302},
        {"30", SIP_MSG_300},        {"403", SIP_MSG_403},       {"487", SIP_MSG_487},   {"4870", SIP_MSG_ERROR},
        {"4", SIP_MSG_ERROR},       {"1", SIP_MSG_ERROR},       {"BYE", SIP_MSG_BYE},   {"CANCEL", SIP_MSG_CANCEL},
        {"REFER", SIP_MSG_REFER},   {"MESSAGE", SIP_MSG_MESSAGE}, {"SUBSCRIBE", SIP_MSG_SUBSCRIBE},
        {"NOTIFY", SIP_MSG_NOTIFY}, {"PRACKS", SIP_MSG_ERROR},  {"PUB", SIP_MSG_ERROR}, {"BYE ", SIP_MSG_ERROR},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(sipConvertSipMsgStrToMsgId(c.text), c.id) << c.text;
    EXPECT_EQ(sipConvertSipMsgStrToMsgId(nullptr), SIP_MSG_ERROR);
}

TEST(SipMsgIdNames, SmallNameFunctions)
{
    std::string s;
    convertEnumDialogStateToStr(DIALOG_STATE_CONFIRMED, s);
    EXPECT_EQ(s, "confirmed");
    // A value without a text of its own replaces the earlier "confirmed"; nothing is appended.
    convertEnumDialogStateToStr(static_cast<eDialogState>(9), s);
    EXPECT_EQ(s, "invalid");
    EXPECT_STREQ(protocolStringLowercase(WIB_TT_TLS), "tls");
    EXPECT_STREQ(protocolStringLowercase(static_cast<transportType_t>(7)), "udp");
    // Bit 0x2 takes precedence: with 0x800000 it gives 1, though 0x800000 alone gives 2.
    EXPECT_EQ(xlaTransport2ttudTransport(0x2 | 0x800000), 1);
    EXPECT_EQ(xlaTransport2ttudTransport(0x4), 2);
    EXPECT_EQ(xlaTransport2ttudTransport(0x800000), 2);
    EXPECT_EQ(xlaTransport2ttudTransport(0x1), 0);
    EXPECT_STREQ(getApplicationDataEncoding(APPL_DATA_ENCODING_HEX), "hex");
    // The result here is null, not a fallback word, so a caller has to test it before use.
    EXPECT_EQ(getApplicationDataPurpose(static_cast<eApplicationDataPurpose>(2)), nullptr);
    EXPECT_STREQ(getApplicationDataContent(APPL_DATA_CONTENT_USERDATA), "userdata");
    printUceMsgSent(UCE_MSGTYPE_RELEASEACK, 10);  // a trace line only
}
