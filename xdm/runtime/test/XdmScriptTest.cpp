// The named-parameter reader: the bag, typed getters and their conversions,
// options, list splitting, the fillers of the query base, the audit message,
// the contact, token and registration request records (URIs built per
// transport), and the business-group look-up over a real database with a
// name holding a quote.
#include "XdmScript.h"

#include "XdmAccessToken.h"
#include "XdmBusinessGroupFixture.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpointAudit.h"
#include "XdmEndpointContact.h"
#include "PrmSipMsg.h"
#include "XdmRegisterContact.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using XDM::XdmScript;

// Uses one bag throughout, so each block starts from what the earlier calls left in it. A getter
// that returns its value gives 0 for a missing name, while the getValue form reports the miss as
// false.
TEST(XdmScript, BagAndTypedGetters)
{
    XdmScript s;
    s.setParameterValue("x", "1");
    // Setting a name again replaces its value: "x" reads as 2, not as the first 1.
    s.setParameterValue("x", "2");
    EXPECT_EQ(s.getLongNumber("x"), 2);
    s.resetParameterValue("x");
    // Resetting a name that was never set has to be harmless.
    s.resetParameterValue("absent");
    // 99 is a marker: a failed getValue must leave the caller's variable as it was, so a default
    // put there beforehand survives.
    int32_t untouched = 99;
    EXPECT_FALSE(s.getValue("x", untouched));
    EXPECT_EQ(untouched, 99);

    // The numeric getters detect the base, so "0x10" is 16 and "010" is 8, and they stop at the
    // first character that does not fit, so "12abc" is 12. The short getter keeps the low 16 bits:
    // 70000 - 65536 = 4464. The boolean column fits a plain decimal reading that must be above
    // zero: "0x10" stops at the x and gives 0, hence false, and "-1" is false as well. The word
    // "true" is no number and reads as false.
    const struct
    {
        const char* text;
        int16_t shortValue;
        int32_t longValue;
        bool boolValue;
    } rows[] = {{"0x10", 16, 16, false}, {"010", 8, 8, true},     {"70000", 4464, 70000, true},
                {"abc", 0, 0, false},    {"true", 0, 0, false},    {"2", 2, 2, true},
                {"-1", -1, -1, false},   {"12abc", 12, 12, true}};
    for (const auto& r : rows)
    {
        s.setParameterValue("v", r.text);
        EXPECT_EQ(s.getShortNumber("v"), r.shortValue) << r.text;
        EXPECT_EQ(s.getLongNumber("v"), r.longValue) << r.text;
        EXPECT_EQ(s.getBoolean("v"), r.boolValue) << r.text;
    }
    s.setParameterValue("f", "0.75");
    EXPECT_FLOAT_EQ(s.getFloatNumber("f"), 0.75F);
    EXPECT_EQ(s.getShortNumber("none"), 0);
}

TEST(XdmScript, Options)
{
    XdmScript s;
    s.setParameterValue("trace", "0");
    // Inspect is on although no parameter asks for it, whereas trace follows its parameter and "0"
    // turns it off.
    EXPECT_TRUE(s.getInspect());
    EXPECT_EQ(s.getFlags(), 0);
    EXPECT_FALSE(s.getTrace());
    s.setParameterValue("file", "cmds.txt");
    EXPECT_STREQ(s.getFile(), "cmds.txt");
    AucString out(128);
    // The two forms report a missing value differently: the one filling a buffer returns false,
    // the other returns an empty string, never null.
    EXPECT_FALSE(s.getExpected(out));
    EXPECT_STREQ(s.getExpected(), "");
    s.setParameterValue("broadcast", "3");
    EXPECT_EQ(s.getBroadcast(), 3);
}

TEST(XdmScript, ListsSplitAtUnescapedSeparators)
{
    // A separator at the end adds no empty element, but one at the start or a doubled one does:
    // ",a" gives "" and "a", while "a,b," gives just two. An escaped separator does not split, and
    // its backslash stays in the element. An empty value is a list of no elements.
    const struct
    {
        const char* value;
        std::vector<std::string> elements;
    } rows[] = {{"a,b;c", {"a", "b", "c"}}, {"a,b,", {"a", "b"}},       {",a", {"", "a"}},
                {"a,,b", {"a", "", "b"}},   {"x\\,y,z", {"x\\,y", "z"}}, {"", {}},
                {"\\,", {"\\,"}}};
    for (const auto& r : rows)
    {
        XdmScript s;
        s.setParameterValue("l", r.value);
        // The vector starts with an element so that the comparison shows getValue appending to the
        // list and not clearing it first.
        std::vector<std::string> got{"kept"};
        ASSERT_TRUE(s.getValue("l", got)) << r.value;
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), r.elements.begin(), r.elements.end());
        EXPECT_EQ(got, expected) << r.value;
    }
    XdmScript s;
    std::vector<std::string> none;
    // A missing name answers false. That sets it apart from the empty value above, which answers
    // true and adds nothing.
    EXPECT_FALSE(s.getValue("l", none));
}

// The same bag feeds the query base, the audit message and the contact in turn. The later checks
// for port 5060, "ep1" and context 6 rest on parameters set for the earlier records, so the order
// of the blocks matters.
TEST(XdmScript, QueryBaseAuditMessageAndContact)
{
    XdmScript s;
    s.setParameterValue("queryType", "3");
    // 80 characters are more than the field takes: 67 are kept, and the result is still
    // terminated.
    s.setParameterValue("fileName", std::string(80, 'f').c_str());
    s.setParameterValue("blockSize", "25");
    s.setParameterValue("context", "6");
    XdmBaseQuery_t q;
    ASSERT_TRUE(s.getBaseQuery(q));
    EXPECT_EQ(q.m_queryType, 3);
    EXPECT_EQ(std::string(q.m_fileName), std::string(67, 'f'));
    EXPECT_EQ(q.m_blockSize, 25);
    // No sortType parameter was set, so the field reads 0.
    EXPECT_EQ(q.m_sortType, 0);
    EXPECT_EQ(q.m_context, 6);

    sPrmSipMsgId m{};
    s.setParameterValue("auditResult", "ok");
    s.setParameterValue("endpointName", "ep1");
    s.setParameterValue("port", "5060");
    ASSERT_TRUE(s.get(m));
    EXPECT_EQ(m.msgId, PRM_SIP_AUDIT_FAILED);  // only "OK" is a good audit
    EXPECT_STREQ(m.endpointName, "ep1");
    EXPECT_EQ(m.port, 5060);
    // Only auditResult changes here; the comparison is case-sensitive, so "ok" above counted as a
    // failure.
    s.setParameterValue("auditResult", "OK");
    s.get(m);
    EXPECT_EQ(m.msgId, PRM_SIP_AUDIT_OK);

    XdmEndpointContact_t c;
    c.setHost("kept");
    s.setParameterValue("priority", "0.5");
    s.setParameterValue("transportType", "4");
    ASSERT_TRUE(s.get(c));
    EXPECT_STREQ(c.m_host, "kept");  // absent parameter: field unchanged
    EXPECT_EQ(c.m_port, 5060);
    EXPECT_FLOAT_EQ(c.m_priority, 0.5F);
    EXPECT_EQ(c.m_transportType, 4);
    EXPECT_STREQ(c.m_endpointName, "ep1");
    EXPECT_EQ(c.m_context, 6);
}

TEST(XdmScript, AuditRequestAndContactQuery)
{
    XdmScript s;
    s.setParameterValue("auditType", "3");
    s.setParameterValue("endpointName", "4711");
    s.setParameterValue("uagateAliasName", "uagate11");
    s.setParameterValue("synchronous", "1");
    s.setParameterValue("context", "5");
    XdmEndpointAuditRequest_t r;
    // The parent gets a context of its own before the read, so that a "context" parameter leaking
    // into the parent would show as 5 in place of 7.
    r.m_parent.m_context = 7;
    ASSERT_TRUE(s.get(r));
    EXPECT_EQ(r.m_auditType, 3);
    EXPECT_STREQ(r.m_endpointName, "4711");
    EXPECT_STREQ(r.m_uagateAliasName, "uagate11");
    EXPECT_TRUE(r.m_synchronous);
    EXPECT_EQ(r.m_context, 5);
    EXPECT_EQ(r.m_parent.m_context, 7);  // the parent has no parameters

    // The bag still holds auditType 3 from the request; the query must take "type", so 2 is
    // expected.
    s.setParameterValue("type", "2");
    s.setParameterValue("host", "10.0.0.3");
    s.setParameterValue("blockSize", "20");
    XdmQueryEndpointContact_t q;
    ASSERT_TRUE(s.get(q));
    EXPECT_EQ(q.m_type, 2);
    EXPECT_STREQ(q.m_host, "10.0.0.3");
    EXPECT_EQ(q.m_blockSize, 20);
}

TEST(XdmScript, TokenIdIsAlwaysAssigned)
{
    XdmScript s;
    XdmAccessToken_t t;
    // No atkId parameter is set, yet the 9 must become 0. The other absent field, the process
    // alias, keeps its value, so a caller cannot preset the id and expect it to survive.
    t.m_atkId = 9;
    t.setProcessAlias("kept");
    s.setParameterValue("token", "abc");
    // The timestamp does not fit in 32 bits, so a conversion through a 32-bit integer would show
    // up here.
    s.setParameterValue("timestamp", "123456789012");
    ASSERT_TRUE(s.get(t));
    EXPECT_EQ(t.m_atkId, 0);
    EXPECT_STREQ(t.m_token, "abc");
    EXPECT_EQ(t.m_timestamp, 123456789012LL);
    EXPECT_STREQ(t.m_processAlias, "kept");
}

TEST(XdmScript, RequestContactsAndTheirUrisPerTransport)
{
    // Transports 1 and 2 give a "sip:" URI with udp or tcp; 4 and 8 both give "sips:" with tls.
    // The address of record is inserted whole, with its own "@", which is why the host follows a
    // second one.
    const struct
    {
        const char* transport;
        const char* uri;
    } rows[] = {{"1", "sip:alice@example.net@10.0.0.2:5070;transport=udp"},
                {"2", "sip:alice@example.net@10.0.0.2:5070;transport=tcp"},
                {"4", "sips:alice@example.net@10.0.0.2:5070;transport=tls"},
                {"8", "sips:alice@example.net@10.0.0.2:5070;transport=tls"}};
    for (const auto& r : rows)
    {
        XdmScript s;
        s.setParameterValue("addressOfRecord", "alice@example.net");
        s.setParameterValue("count", "2");
        s.setParameterValue("host", "10.0.0.1,10.0.0.2");
        s.setParameterValue("port", "5060,5070");
        // The first contact stays on transport 1; the row's transport goes to the second, whose
        // URI is the one compared with the table.
        s.setParameterValue("transportType", (std::string("1,") + r.transport).c_str());
        s.setParameterValue("contactUri", "sip:first@10.0.0.1");
        s.setParameterValue("pidfLo", "<pidf/>");
        s.setParameterValue("atkId", "4");
        XdmRegisterContactRequest_t req;
        ASSERT_TRUE(s.get(req));
        EXPECT_EQ(req.m_count, 2);
        EXPECT_STREQ(req.m_contacts[0].m_contactUri, "sip:first@10.0.0.1");
        EXPECT_STREQ(req.m_contacts[1].m_contactUri, r.uri) << r.transport;
        EXPECT_EQ(req.getPidfLoLength(), 8);  // its terminating zero included
        EXPECT_EQ(req.m_accessToken.m_atkId, 4);
    }
}

using xdmtest::BusinessGroupTest;

// The fixture's database answers 7 for the name with the quote and 8 for "plain". The quote has to
// reach the database as part of the name, or the first look-up could not find its row.
TEST_F(BusinessGroupTest, NamesAreLookedUpLiterally)
{
    XDM::XdmDatabaseServer server(m_db);
    XdmScript s;
    AucString name(128);
    int32_t id = -1;
    name = "O'Brien & Co";
    ASSERT_TRUE(s.getBusinessGroupId(id, &server, name));
    EXPECT_EQ(id, 7);
    name = "plain";
    ASSERT_TRUE(s.getBusinessGroupId(id, &server, name));
    EXPECT_EQ(id, 8);
    id = -1;
    // Pasted unescaped into a quoted condition, the second name would end the literal early and
    // make the condition true for every row. Taken literally it names no group, like the other
    // two. The id set to -1 must survive each miss.
    for (const char* other : {"nobody", "x' OR '1'='1", ""})
    {
        name = other;
        EXPECT_FALSE(s.getBusinessGroupId(id, &server, name)) << other;
    }
    EXPECT_EQ(id, -1);
    // A null server and a server built without a database are answered with false as well.
    EXPECT_FALSE(s.getBusinessGroupId(id, nullptr, name));
    XDM::XdmDatabaseServer detached;
    EXPECT_FALSE(s.getBusinessGroupId(id, &detached, name));
}
