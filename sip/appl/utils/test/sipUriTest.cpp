// URI, escaping and text routines and the UUID makers: tables of input and
// expected text. Leaves out name resolution in SIP-appliance mode.
#include "sipCmnControl.h"
#include "sipControl.h"
#include "sipUri.h"
#include "sipUuid.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>

TEST(SipUriText, PercentEscapes)
{
    // Only %22 is turned back here; %3c stays as it is, and so does the %2 at the end, which lacks
    // its second digit.
    std::string s = "a%22b%3cc%2";
    findEscapedAndReplace(s, SipEscapedCharTbl);
    EXPECT_EQ(s, "a\"b%3cc%2");
    s = "%25%23%40x";
    findEscapedAndReplace(s, SipEscapedCharTbl);
    EXPECT_EQ(s, "%#@x");

    struct sCase
    {
        const char* in;
        bool userOnly;
        const char* out;
    };
    // With userOnly the last @ ends the user: in "u@v@w x" the first @ becomes %40 and the blank
    // after the last one stays. Without it the @ is escaped too, yet "a b@http" comes back
    // unchanged.
    const sCase cases[] = {
        {"a b@host", true, "a%20b@host"},
        {"a b@http", false, "a b@http"},
        {"a b@host", false, "a%20b%40host"},
        {"x<y>", true, "x%3Cy%3E"},
        {"u@v@w x", true, "u%40v@w x"},
    };
    for (const sCase& c : cases)
    {
        std::string t = c.in;
        findNonEscapedAndReplace(t, SipReverseEscapedCharTbl, c.userOnly);
        EXPECT_EQ(t, c.out) << c.in;
    }
    s = "1%232%23";
    checkForPercentSignInUrlUser(s);
    EXPECT_EQ(s, "1#2#");
}

TEST(SipUriText, DisplayNameEscaping)
{
    struct sCase
    {
        // A std::string, not a char pointer, because one input holds a NUL in its middle and is
        // built with its length of 5.
        std::string in;
        std::string out;
    };
    // CR, LF and NUL each become one blank, so CR LF leaves two; the bell is kept behind a
    // backslash and the tab passes unchanged.
    const sCase cases[] = {
        {"\"Al\"ice\"", "\"Al\\\"ice\""},   // lone quote inside a quoted name
        {"Al\\\"ice", "Al\\\"ice"},         // an existing escape stays
        {"plain", "plain"},
        {"back\\slash", "back\\\\slash"},
        {std::string("bell\x07"), std::string("bell\\\x07")},
        {"tab\there", "tab\there"},
        {"evil\r\nVia: x", "evil  Via: x"},  // no received name starts a header line
        {std::string("nul\0x", 5), "nul x"},
        {"", ""},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(escapeCodeSipDisplay(c.in, 64), c.out) << c.in;
    // Five characters under a limit of 5 give the empty text, not a shortened name.
    EXPECT_EQ(escapeCodeSipDisplay("12345", 5), "");
}

TEST(SipUriText, XmlEscapes)
{
    // The entities themselves begin with &, so one just written must not be escaped again: < would
    // otherwise end as &amp;lt;.
    std::string s = "a&b<c>\"d'e";
    sipEscapeCharsForXml(s);
    EXPECT_EQ(s, "a&amp;b&lt;c&gt;&quot;d&apos;e");
}

TEST(SipUriText, DialStringTrimming)
{
    struct sCase
    {
        const char* in;
        bool keepPlus;
        std::size_t size;
        const char* out;
    };
    // A character that is neither dialled nor a separator leaves the whole text untouched, plus
    // and brackets included. The size counts the NUL, so 4 leaves room for "123".
    const sCase cases[] = {
        {"+1 (555) 123", false, 32, "+1 (555) 123"},   // a blank is no dial character
        {"+1(555)123-45", false, 32, "155512345"},
        {"+1(555)123-45", true, 32, "+155512345"},
        {"AbC#*", false, 32, "AbC#*"},
        {"%2B12", false, 32, "%2B12"},               // %2B is not an escape of the table
        {"12%2334", false, 32, "12#34"},
        {"123456", false, 4, "123"},
        {"ab%40c", false, 32, "ab@c"},
    };
    for (const sCase& c : cases)
    {
        char out[32];
        // The filling makes a missing NUL show up as trailing x characters in the comparison.
        std::memset(out, 'x', sizeof(out));
        strncpytrimmed_safe(out, c.in, c.size, c.keepPlus);
        EXPECT_STREQ(out, c.out) << c.in;
    }
    char small[3];
    trimIt_safe(small, "+12-3", sizeof(small), true);
    EXPECT_STREQ(small, "+1");
}

TEST(SipUriText, PrefixesAndUserHost)
{
    // An empty prefix matches any number, and further down an empty number matches the prefix "0".
    sipControl.m_svcNationalPrefix = "";
    EXPECT_TRUE(isNationalPrefix("12345"));
    sipControl.m_svcNationalPrefix = "0";
    EXPECT_TRUE(isNationalPrefix("0123"));
    EXPECT_FALSE(isNationalPrefix("123"));
    EXPECT_TRUE(isNationalPrefix(""));
    sipControl.m_svcInternationalPrefix = "00";
    EXPECT_FALSE(isInternationalPrefix("0123"));
    EXPECT_TRUE(isInternationalPrefix("0049"));
    sipControl.m_svcNationalPrefix.clear();
    sipControl.m_svcInternationalPrefix.clear();

    std::string user = "x";
    std::string host = "keep";
    // The text is split at its last @. The user is appended to what the string held, hence "xa@b",
    // while the host is replaced.
    getUserHostFromSipUri("a@b@c.d", &user, &host);
    EXPECT_EQ(user, "xa@b");
    EXPECT_EQ(host, "c.d");
    user.clear();
    // Without an @ all of the text is the user, and the host keeps its earlier value.
    getUserHostFromSipUri("nohost", &user, &host);
    EXPECT_EQ(user, "nohost");
    EXPECT_EQ(host, "c.d");
    getUserHostFromSipUri(nullptr, &user, &host);
    getUserHostFromSipUri("a@b", nullptr, &host);

    // The user is unescaped first, so %40 becomes @. The port is added behind the numeric host but
    // not behind example.com below, and an empty user stays empty.
    std::string u = "a%40b";
    constructSipUri(u, "10.0.0.1", 5060);
    EXPECT_EQ(u, "a@b@10.0.0.1:5060");
    u = "alice";
    constructSipUri(u, "example.com", 5060);
    EXPECT_EQ(u, "alice@example.com");
    u = "";
    constructSipUri(u, "h", 1);
    EXPECT_EQ(u, "");
    u = "MiXeD";
    str2lower(u);
    EXPECT_EQ(u, "mixed");
}

TEST(SipUriText, ApplianceAddressForms)
{
    sipCmnControl.setAsSipAppliance(false);
    EXPECT_EQ(getIPversion4Tamrel("::1", XLA::CONTACT_ADDR_FQDN), XLA::CONTACT_ADDR_FQDN);
    // With appliance mode off the address itself is not looked at: even for "::1" an unknown kind
    // becomes IPv4.
    EXPECT_EQ(getIPversion4Tamrel("::1", static_cast<XLA::ContactAddrType>(9)), XLA::CONTACT_ADDR_IPV4);
    EXPECT_EQ(getIPofFQDNifTamrel("host.example", XLA::CONTACT_ADDR_FQDN), "host.example");
    sipCmnControl.setAsSipAppliance(true);
    EXPECT_EQ(getIPversion4Tamrel("::1", XLA::CONTACT_ADDR_IPV4), XLA::CONTACT_ADDR_IPV6);
    EXPECT_EQ(getIPofFQDNifTamrel("10.0.0.9", XLA::CONTACT_ADDR_FQDN), "10.0.0.9");
    sipCmnControl.setAsSipAppliance(false);
}

TEST(SipUriText, DottedAddressPerThread)
{
    // The pointer is read only after another thread has made its own call; with one buffer for all
    // threads it would then show 192.168.1.1.
    const char* a = sipConvertBinarytoDotedIPAddr(htonl(0x0A000001));
    std::string other;
    // The text is copied into a string inside the thread, as a buffer of that thread would not
    // outlive it.
    std::thread t([&other] { other = sipConvertBinarytoDotedIPAddr(htonl(0xC0A80101)); });
    t.join();
    EXPECT_STREQ(a, "10.0.0.1");
    EXPECT_EQ(other, "192.168.1.1");
}

TEST(SipUuid, TextAndBase64Forms)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i)
    {
        const std::string b = cUuidGenerator::createBase64UUID();
        // 16 bytes make 22 base64 characters and two of padding.
        EXPECT_EQ(b.size(), 24u);
        EXPECT_EQ(b.substr(22), "==");
        seen.insert(b);
    }
    EXPECT_EQ(seen.size(), 50u);

    char text[37];
    std::size_t len = 0;
    cUuidGenerator::generateUUID(text, sizeof(text), len);
    ASSERT_EQ(len, 36u);
    EXPECT_EQ(std::strlen(text), 36u);
    EXPECT_EQ(text[14], '4');  // version 4
    // The two top bits of this digit are 10 in a standard UUID, which leaves 8, 9, a and b.
    EXPECT_NE(std::strchr("89ab", text[19]), nullptr);
    // One byte short of 36 characters and a NUL: neither the buffer nor the length is touched.
    char small[36] = "untouched";
    len = 7;
    cUuidGenerator::generateUUID(small, sizeof(small), len);
    EXPECT_EQ(len, 7u);
    EXPECT_STREQ(small, "untouched");

    // The base64 text of the padded text form never fits the 36 bytes the
    // text form leaves as room: the output is the empty text, not 36 bytes
    // without NUL.
    char out[64];
    std::memset(out, 'x', sizeof(out));
    // Unlike the refusal above, this one does reset the length, from 7 to 0.
    cUuidGenerator::generateBase64UUID(out, 40, len);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(len, 0u);
}

TEST(SipUuid, Base64Coder)
{
    struct sCase
    {
        const char* in;
        const char* out;
    };
    const sCase cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
    for (const sCase& c : cases)
    {
        char out[16];
        EXPECT_EQ(cUuidGenerator::base64_encode(reinterpret_cast<const unsigned char*>(c.in), std::strlen(c.in),
                                                out, sizeof(out)), 1);
        EXPECT_STREQ(out, c.out);
    }
    char tight[9];
    // "foobar" encodes to 8 characters and needs 9 bytes with the NUL, so 8 is refused and 9 is
    // just enough.
    EXPECT_EQ(cUuidGenerator::base64_encode(reinterpret_cast<const unsigned char*>("foobar"), 6, tight, 8), 0);
    EXPECT_EQ(cUuidGenerator::base64_encode(reinterpret_cast<const unsigned char*>("foobar"), 6, tight, 9), 1);
    EXPECT_EQ(cUuidGenerator::base64_encode(reinterpret_cast<const unsigned char*>("foobar"), 6, tight, 3), 0);
}
