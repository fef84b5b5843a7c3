// The contact base and the static-contact model over a real node: the
// single-value rules, the translation attribute word and row conversion,
// the limits and their displacement of a configuration, and create, modify
// and remove of static contacts through the command pipeline, seen in the
// database and in the translation data, and a partner node taking the
// record this node broadcasts.
#include "XdmContactFixture.h"
#include "XdmContactBase.h"
#include "XdmEndpoint.h"
#include "OpTime.h"
#include "XdmEndpointAudit.h"
#include "XdmEndpointContact.h"
#include "XdmEndpointContactModel.h"
#include "XlaContactList.h"
#include "XdmDynamicContactRegModel.h"
#include "XdmEndpointModel.h"

#include "XlaTranslate.h"
#include "VytNm.h"
#include <cstdlib>
#include <sys/stat.h>
#include "XdmTracing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using XDM::XdmContactBase;
using XDM::XdmEndpointContact;

namespace
{
// Results are compared by catalogue number, so a refusal that turns into a different refusal fails
// the test even though the command is still refused.
constexpr XdmCatalogEnum kBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kNotFound = static_cast<XdmCatalogEnum>(378);
constexpr XdmCatalogEnum kNoEndpoint = static_cast<XdmCatalogEnum>(379);
constexpr XdmCatalogEnum kBadTransport = static_cast<XdmCatalogEnum>(386);
constexpr XdmCatalogEnum kTooManyOnDevice = static_cast<XdmCatalogEnum>(390);
constexpr XdmCatalogEnum kTooManyContacts = static_cast<XdmCatalogEnum>(391);
constexpr XdmCatalogEnum kNotStatic = static_cast<XdmCatalogEnum>(395);
constexpr XdmCatalogEnum kEndpointMissing = static_cast<XdmCatalogEnum>(1029);
constexpr XdmCatalogEnum kExists = static_cast<XdmCatalogEnum>(1032);

// Builds the record most of the tests start from. Fields not set here keep the record's own
// defaults, so a test that depends on another field, such as the endpoint id or the time to live,
// has to set it after the call.
XdmEndpointContact_t contactOf(const char* endpoint, const char* host, int32_t port, int16_t transport)
{
    XdmEndpointContact_t c;
    c.setEndpointName(endpoint);
    c.setHost(host);
    c.m_port = port;
    c.m_transportType = transport;
    // 0.5 lies inside the range validatePriority accepts and is exact in binary floating point;
    // the row conversion turns it into 500 and back again.
    c.m_priority = 0.5F;
    return c;
}
} // namespace

TEST(XdmContactRules, SingleValuesAtTheirBounds)
{
    // Both ends of the priority range belong to it: 0.0 and 1.0 pass, while -0.1 and 1.01, just
    // outside, are refused.
    EXPECT_TRUE(XdmContactBase::validatePriority(0.0F));
    EXPECT_TRUE(XdmContactBase::validatePriority(1.0F));
    EXPECT_FALSE(XdmContactBase::validatePriority(-0.1F));
    EXPECT_FALSE(XdmContactBase::validatePriority(1.01F));
    // The accepted types are probed at -1, 0 and 3, and refused directly beside them at -2 and 4.
    // Type -1 therefore passes validation, and in the row conversion it means that the row keeps
    // its type.
    for (int16_t t : {-1, 0, 3})
        EXPECT_TRUE(XdmContactBase::validateType(t)) << t;
    for (int16_t t : {-2, 4})
        EXPECT_FALSE(XdmContactBase::validateType(t)) << t;
    // 56 is 0x38, the bits 8, 16 and 32 together, so a combined value is accepted. 1 lies below
    // these bits and 64 is the next bit above them; both are refused.
    EXPECT_TRUE(XdmContactBase::validateMediaType(0));
    EXPECT_TRUE(XdmContactBase::validateMediaType(56));
    EXPECT_FALSE(XdmContactBase::validateMediaType(1));
    EXPECT_FALSE(XdmContactBase::validateMediaType(64));
    // A transport is one single bit. 3 would be the bits 1 and 2 together and is refused, so a
    // transport field names one transport and not a set of them.
    for (int16_t t : {1, 2, 4, 8})
        EXPECT_TRUE(XdmContactBase::validateTransportType(t)) << t;
    EXPECT_FALSE(XdmContactBase::validateTransportType(3));
}

TEST(XdmContactRules, TranslationAttributeWord)
{
    // The first two arguments arrive in the word with their own values: 2 and 8 give 0x0A. 0x40
    // appears in the two calls that pass 0x7F last, and the bits 0x01, 0x04, 0x10 and 0x20 of 0x7F
    // do not, so that argument is not copied whole. The third argument, 3, adds 0x20000000.
    EXPECT_EQ(XdmContactBase::getXlaAttributes(2, 8, 3, 0x7F), 0x2000004A);
    // Differs from the call above in the third argument alone, 2 instead of 3, and loses just the
    // bit 0x20000000.
    EXPECT_EQ(XdmContactBase::getXlaAttributes(2, 8, 2, 0x7F), 0x4A);
    EXPECT_EQ(XdmContactBase::getXlaAttributes(1, 0, 1, 0), 0x20001);
    // 4 and 16 give 0x14 and the third argument, 4, gives 0x40000000. With 0 as the last argument
    // the bit 0x40 is absent.
    EXPECT_EQ(XdmContactBase::getXlaAttributes(4, 16, 4, 0), 0x40000014);
}

TEST(XdmContactRules, RowConversionKeepsConnectionOnlyForTls)
{
    XdmEndpointContact_t c = contactOf("E", "10.0.0.1", 5060, XDM_TRANSPORT_UDP);
    // A connection id and path on a UDP contact are given on purpose: the conversion has to drop
    // them, and values left at their defaults could not show that.
    c.m_connectionId = 17;
    c.m_connectionPath = 3;
    c.m_type = -1;
    c.setRegistrationState(1);
    XLA::TblContact row;
    // The row gets a type of its own before the conversion, so that "left alone" can be told from
    // "written with the record's -1".
    row.m_type = 2;
    XdmContactBase::setXlaContactData(row, c);
    EXPECT_EQ(row.m_connId, -1);
    EXPECT_EQ(row.m_connPath, 0);
    EXPECT_EQ(row.m_type, 2) << "type -1 leaves the row's type";
    EXPECT_NE(row.m_contactAttrs & 0x400u, 0u) << "registration-state bit";
    // The row holds the priority in thousandths: 0.5 times 1000 is 500.
    EXPECT_EQ(row.m_priority, 500);
    c.m_transportType = XDM_TRANSPORT_TLS;
    c.m_type = 1;
    // The same row is converted a second time. The -1 and 0 written for UDP have to be replaced by
    // 17 and 3, which shows that the connection fields follow the transport of each conversion and
    // not the row's earlier content.
    XdmContactBase::setXlaContactData(row, c);
    EXPECT_EQ(row.m_connId, 17);
    EXPECT_EQ(row.m_connPath, 3);
    EXPECT_EQ(row.m_type, 1);

    XdmEndpointContact_t back;
    // The way back from row to record: 500 becomes 0.5 again, the attribute word yields the TLS
    // transport, and its bit 0x400 yields registration state 1.
    XdmContactBase::setContactData(back, row);
    EXPECT_EQ(back.m_transportType, XDM_TRANSPORT_TLS);
    EXPECT_EQ(back.m_registrationState, 1);
    EXPECT_FLOAT_EQ(back.m_priority, 0.5F);
    EXPECT_STREQ(back.m_host, "10.0.0.1");
}

TEST(XdmContactRules, LimitsOfProfilesKeysetsAndOthers)
{
    // The model is used without a configuration, so these are its own default limits. checkLimits
    // takes the number of contacts the endpoint has already and then the number the device has
    // already; the contact about to be added is not counted in either.
    XdmEndpointContact model;
    XdmEndpoint_t endpoint;
    // An endpoint with m_accountAuth 2 may have one contact and get a second, but not a third: 1
    // existing contact passes and 2 are refused.
    endpoint.m_accountAuth = 2;
    EXPECT_EQ(model.checkLimits(endpoint, 1, 0), XDM_CAT_SUCCESS);
    EXPECT_EQ(model.checkLimits(endpoint, 2, 0), kTooManyContacts);
    endpoint.m_accountAuth = 1;
    endpoint.m_keysetUse = 1;
    // 500 is accepted by the setter but does not take effect in full: 299 contacts on the device
    // pass and 300 are refused. A configuration value above the cap therefore raises nothing.
    model.setMaxDeviceContacts(500);
    EXPECT_EQ(model.checkLimits(endpoint, 0, 299), XDM_CAT_SUCCESS);
    EXPECT_EQ(model.checkLimits(endpoint, 0, 300), kTooManyOnDevice) << "the device limit is capped at 300";
    // With a keyset, 40 contacts of the endpoint itself are too many, and the answer is a
    // different one from that for a full device, so a caller can tell which of the two limits was
    // reached.
    EXPECT_EQ(model.checkLimits(endpoint, 40, 0), kTooManyContacts);
    endpoint.m_keysetUse = 0;
    // Without a keyset the limit is five contacts: with 4 existing the fifth is allowed, with 5
    // the sixth is refused. TheContactLimitRefusesTheNextContact runs the same numbers through the
    // command pipeline.
    EXPECT_EQ(model.checkLimits(endpoint, 4, 0), XDM_CAT_SUCCESS);
    EXPECT_EQ(model.checkLimits(endpoint, 5, 0), kTooManyContacts);
}

TEST(XdmContactRules, LimitsAreTheConfigurationsOfEachCommand)
{
    XDM::XdmConfiguration configuration;
    XdmEndpointContact model;
    // A limit set by hand beforehand does not survive setConfiguration, which replaces all three
    // limits. A test that wants its own limit has to set it after the configuration, or set it in
    // the configuration.
    model.setMaxNonKeysetContacts(1);
    model.setConfiguration(configuration);
    EXPECT_EQ(model.getMaxNonKeysetContacts(), configuration.getMaximumNonKeysetContacts());
    EXPECT_EQ(model.getMaxKeysetContacts(), configuration.getMaximumKeysetContacts());
    EXPECT_EQ(model.getMaxDeviceContacts(), configuration.getMaximumDeviceContacts());
}

// A contact's identity text: its id, endpoint, host and alias as the trace
// and the answers name it, cut to 511 characters; the record's fields taken
// up to their NUL or their full size.
TEST(XdmContactRules, IdentityTextOfAContact)
{
    // Builds the expected text with the same cut: snprintf writes at most 511 characters and the
    // NUL into 512 bytes. Short cases come out whole and long ones stop at the same character as
    // identify has to.
    const auto expected = [](int contact, int endpoint, const std::string& name, const std::string& host, int port,
                             const char* alias) {
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, "%d[EP %d(%s)][HOST (%s:%d)][ALIAS (%s)]", contact, endpoint,
                      name.c_str(), host.c_str(), port, alias);
        return std::string(buffer);
    };
    struct sCase
    {
        int contact;
        int endpoint;
        std::string name;
        std::string host;
        int port;
        const char* alias;
    };
    // In the fourth case 27 characters come before the host, so 484 of its 600 letters fit and the
    // port and alias are gone. In the fifth, 18 characters and 480 letters leave 13 places, and
    // the text ends in ":65535)][ALIA".
    const sCase cases[] = {
        {7, 1001, "2001", "10.0.0.1", 5060, "a1"},
        {0, 0, "", "", 0, ""},
        {-1, INT32_MIN, "n", "h", -5, ""},
        {INT32_MAX, 42, "x", std::string(600, 'h'), 5061, "alias"},   // cut at 511
        {3, 4, "ep", std::string(480, 'h'), 65535, "tail"},            // cut inside the port and alias
    };
    for (const sCase& c : cases)
    {
        // The target has room for 600 characters, more than the longest allowed text, so the cut
        // at 511 comes from identify and not from the size of the string passed in.
        AucString text(600);
        ASSERT_EQ(XdmContactBase::identify(text, c.contact, c.endpoint, c.name.c_str(), c.host.c_str(), c.port, c.alias),
                  XDM_CAT_SUCCESS);
        EXPECT_EQ(std::string(-text), expected(c.contact, c.endpoint, c.name, c.host, c.port, c.alias)) << c.contact;
    }
    AucString absent(64);
    // Null pointers for name, host and alias are allowed and give empty parentheses. Printing them
    // unchecked with %s would be undefined.
    XdmContactBase::identify(absent, 1, 2, nullptr, nullptr, 3, nullptr);
    EXPECT_STREQ(-absent, "1[EP 2()][HOST (:3)][ALIAS ()]");
    // The record's form: fields filled to their full size have no NUL.
    XdmEndpointContact_t record;
    record.m_id = 11;
    record.m_endpointId = 22;
    record.m_port = 5062;
    // Filling the whole array leaves no terminating NUL. A read that trusted the NUL would run on
    // into the neighbouring member, so identify has to stop at the size of the field.
    std::memset(record.m_endpointName, 'n', sizeof record.m_endpointName);
    std::memset(record.m_host, 'h', sizeof record.m_host);
    AucString fromRecord(600);
    XdmContactBase::identify(fromRecord, record);
    // The expected lengths come from sizeof, so this check follows the record if its fields are
    // resized. The alias was not set and appears empty.
    EXPECT_EQ(std::string(-fromRecord), expected(11, 22, std::string(sizeof record.m_endpointName, 'n'),
                                                 std::string(sizeof record.m_host, 'h'), 5062, ""));
}

// The URI is built from the parts that are there: a port of 0 leaves out the port and its colon,
// and a transport of 0 leaves out the transport parameter. The scheme follows the transport, with
// sips for TLS and MTLS and sip for the others.
TEST(XdmContactRules, ContactUriFromEndpointHostPortAndTransport)
{
    XdmEndpoint_t endpoint;
    endpoint.setName("E");
    struct Case
    {
        int16_t transport;
        int32_t port;
        const char* uri;
    };
    // MTLS and TLS give the same URI, so the URI cannot tell them apart;
    // MtlsIsStoredAsTlsWithItsAttribute shows where that difference is kept.
    const Case cases[] = {
        {XDM_TRANSPORT_UDP, 5060, "sip:E@H:5060;transport=udp"},
        {XDM_TRANSPORT_TCP, 5060, "sip:E@H:5060;transport=tcp"},
        {XDM_TRANSPORT_TLS, 5061, "sips:E@H:5061;transport=tls"},
        {XDM_TRANSPORT_MTLS, 5061, "sips:E@H:5061;transport=tls"},
        {XDM_TRANSPORT_UDP, 0, "sip:E@H;transport=udp"},
        {0, 5060, "sip:E@H:5060"},
    };
    for (const Case& c : cases)
    {
        // Each case gets a new record, so no URI from the previous case can be left in it. Record
        // and endpoint both carry the name "E", so the cases do not show which of the two names is
        // used.
        XdmEndpointContact_t contact = contactOf("E", "H", c.port, c.transport);
        XdmEndpointContact::setContactUri(contact, endpoint);
        EXPECT_STREQ(contact.m_contactUri, c.uri) << c.transport << " " << c.port;
    }
}

// Runs contact commands against the node the base fixture sets up. A test usually checks three
// things after a command: the result, the database through stored() and the translation data
// through translated(), because a command has to change both stores or neither.
class XdmEndpointContactModelTest : public XdmContactNodeTest
{
protected:
    // Every command gets a model of its own, so nothing parsed or cached by one command reaches
    // the next. The record goes in as a byte image, the form in which the pipeline takes it.
    XdmCatalogEnum command(XdmCommandCategoryEnum operation, const XdmEndpointContact_t& record)
    {
        XdmEndpointContact model;
        const XdmCatalogEnum result = run(model, operation, imageOf(record));
        // The reply is copied out before the model ends with this function. A message streamed
        // behind an assertion is built after its condition, so it shows the reply of the command
        // just run.
        m_reply = model.getReply();
        return result;
    }
    int32_t stored(int32_t endpointId)
    {
        // Counts by endpoint in the database alone; the translation data is checked separately,
        // because the two can differ when a command writes only one of them.
        return count("select count(*) from EPT_CONTACT_DEVICE_T where EP_ID = " + std::to_string(endpointId));
    }
    std::string m_reply;
};
// A TEST_P is only a pattern in gtest and needs an instantiation of its fixture to run, so a new
// parameterized fixture needs a line like this one.
DAL_ON_BOTH_ENGINES(XdmEndpointContactModelTest);

TEST_P(XdmEndpointContactModelTest, CreateWritesTheRowAndTheTranslationContact)
{
    // The registration kind, 5, is what lets a contact be created by command here; the refusal
    // test below uses 7 and gets kNotStatic.
    addEndpoint(11, "alice", 5);
    ASSERT_EQ(command(XDM_COMMAND_CREATE, contactOf("alice", "10.1.1.1", 5060, XDM_TRANSPORT_UDP)), XDM_CAT_SUCCESS)
        << m_reply;
    EXPECT_EQ(stored(11), 1);
    const auto rows = translated(11);
    // This has to be an ASSERT, because the lines after it index rows[0], which would be undefined
    // on an empty list.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].m_host, "10.1.1.1");
    EXPECT_EQ(rows[0].m_port, 5060);
    EXPECT_STREQ(rows[0].m_contactUri, "sip:alice@10.1.1.1:5060;transport=udp");
    EXPECT_GT(rows[0].m_bindingId, 0) << "the id comes from the node's contact counter";

    // The same device again: the contact exists, nothing more is written.
    EXPECT_EQ(command(XDM_COMMAND_CREATE, contactOf("alice", "10.1.1.1", 5060, XDM_TRANSPORT_UDP)), kExists);
    // The count is still 1, so the refused second create left neither a second row nor, as the
    // next check shows, a second translation contact.
    EXPECT_EQ(stored(11), 1);
    EXPECT_EQ(translated(11).size(), 1u);
}

TEST_P(XdmEndpointContactModelTest, CreateRefusalsWriteNothing)
{
    addEndpoint(12, "dyn", 7);
    struct Case
    {
        XdmEndpointContact_t record;
        XdmCatalogEnum result;
    };
    // An endpoint id without a name passes the first check but finds no endpoint, which is why its
    // result is kEndpointMissing. With neither id nor name the answer is kNoEndpoint.
    XdmEndpointContact_t byIdOnly = contactOf("", "10.1.1.2", 5060, XDM_TRANSPORT_UDP);
    byIdOnly.m_endpointId = 12;
    // The cases also fix the order of the checks. The endpoint "dyn" alone gives kNotStatic, but
    // with an empty host it gives kNoEndpoint and with transport 3 kBadTransport, so the record's
    // own fields are judged before the endpoint's registration kind.
    const Case cases[] = {
        {contactOf("dyn", "10.1.1.2", 5060, XDM_TRANSPORT_UDP), kNotStatic},
        {contactOf("nobody", "10.1.1.2", 5060, XDM_TRANSPORT_UDP), kEndpointMissing},
        {byIdOnly, kEndpointMissing},
        {contactOf("", "10.1.1.2", 5060, XDM_TRANSPORT_UDP), kNoEndpoint},
        {contactOf("dyn", "", 5060, XDM_TRANSPORT_UDP), kNoEndpoint},
        {contactOf("dyn", "10.1.1.2", 5060, 3), kBadTransport},
    };
    for (const Case& c : cases)
        EXPECT_EQ(command(XDM_COMMAND_CREATE, c.record), c.result) << c.record.m_endpointName;
    // Counts the whole table and not one endpoint, since a wrongly accepted record for "nobody"
    // could have been stored under any endpoint id.
    EXPECT_EQ(count("select count(*) from EPT_CONTACT_DEVICE_T"), 0);
    EXPECT_TRUE(translated(12).empty());

    XdmEndpointContact model;
    // One byte less than a full record is enough for a refusal, so a short image is turned away by
    // its length and no field is read past its end.
    std::vector<unsigned char> shortImage(XdmEndpointContact_t::IMAGE_SIZE - 1);
    EXPECT_EQ(run(model, XDM_COMMAND_CREATE, shortImage), kBadPayload);
}

TEST_P(XdmEndpointContactModelTest, TheContactLimitRefusesTheNextContact)
{
    addEndpoint(13, "many", 5);
    // The ports run from 6000 to 6004, which makes five different contacts on one host. With the
    // same port the second create would be answered kExists and the limit would not be reached.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(command(XDM_COMMAND_CREATE, contactOf("many", "10.2.0.1", 6000 + i, XDM_TRANSPORT_UDP)),
                  XDM_CAT_SUCCESS)
            << i << " " << m_reply;
    EXPECT_EQ(command(XDM_COMMAND_CREATE, contactOf("many", "10.2.0.1", 6100, XDM_TRANSPORT_UDP)), kTooManyContacts);
    // Five contacts stay in both stores: the refusal neither adds the sixth nor displaces an older
    // one.
    EXPECT_EQ(stored(13), 5);
    EXPECT_EQ(translated(13).size(), 5u);
}

TEST_P(XdmEndpointContactModelTest, MtlsIsStoredAsTlsWithItsAttribute)
{
    addEndpoint(14, "secure", 5);
    ASSERT_EQ(command(XDM_COMMAND_CREATE, contactOf("secure", "10.3.0.1", 5061, XDM_TRANSPORT_MTLS)), XDM_CAT_SUCCESS)
        << m_reply;
    // 8388608 is 0x800000, one bit of the attribute word. The transport column holds 4, as for
    // plain TLS, so this bit is all that still marks the stored contact as MTLS. Code that
    // rewrites the attributes has to keep it.
    EXPECT_EQ(count("select count(*) from EPT_CONTACT_DEVICE_T where TRANSPORT = 4 and (ATTRIBUTES & 8388608) <> 0"),
              1);
    const auto rows = translated(14);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].m_contactUri, "sips:secure@10.3.0.1:5061;transport=tls");
}

TEST_P(XdmEndpointContactModelTest, ModifyMergesWithTheStoredContact)
{
    // contactOf sets no time to live, so the 3600 checked below is the value given to the endpoint
    // here. The modify then has to leave it in place.
    addEndpoint(15, "bob", 5, 0, 1, 3600);
    ASSERT_EQ(command(XDM_COMMAND_CREATE, contactOf("bob", "10.4.0.1", 5060, XDM_TRANSPORT_UDP)), XDM_CAT_SUCCESS);
    // The contact to change is found by endpoint, host and port. Transport 0 does not keep the
    // modify from finding the contact stored with UDP.
    XdmEndpointContact_t change = contactOf("bob", "10.4.0.1", 5060, 0);
    change.m_endpointId = 15;
    change.m_timeToLive = 0;
    // -1 is outside the range validatePriority accepts, and yet the modify succeeds: in a change
    // it counts as a field not given, like the -1 of the connection and media fields below. A
    // range check placed before the merge would refuse such changes.
    change.m_priority = -1.0F;
    change.m_connectionId = -1;
    change.m_mediaType = -1;
    change.m_connectionPath = -1;
    change.m_attributes = 0x4;
    // The attribute bit 0x4 is given twice, as a value and in the update flags. The stored word is
    // then tested with a mask, so the other attribute bits are left out of this check.
    change.m_attributesUpdateFlags = 0x4;
    // Call id and type are given real values here, unlike the fields above, to show that a modify
    // ignores them: the row still has 0 in both columns afterwards.
    change.m_callId = 999;
    change.m_type = 3;
    ASSERT_EQ(command(XDM_COMMAND_MODIFY, change), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count("select count(*) from EPT_CONTACT_DEVICE_T where EP_ID = 15 and TIME_TO_LIVE_SECONDS = 3600"), 1)
        << "a time to live of 0 keeps the stored one";
    EXPECT_EQ(count("select count(*) from EPT_CONTACT_DEVICE_T where EP_ID = 15 and (ATTRIBUTES & 4) <> 0"), 1);
    EXPECT_EQ(count("select count(*) from EPT_CONTACT_DEVICE_T where EP_ID = 15 and CRC_CALL_ID = 0 and "
                    "CONTACT_TYPE = 0"),
              1)
        << "type and call id stay the stored ones";

    // Only the host differs from the stored contact. That makes it another contact, and a modify
    // does not create what it does not find.
    XdmEndpointContact_t missing = contactOf("bob", "10.4.0.9", 5060, 0);
    missing.m_endpointId = 15;
    EXPECT_EQ(command(XDM_COMMAND_MODIFY, missing), kNotFound);
}

TEST_P(XdmEndpointContactModelTest, RemoveTakesTheRowAndTheTranslationContact)
{
    addEndpoint(16, "carol", 5);
    // Two contacts that differ only in the host, so that a remove reaching too far would show in
    // the counts below.
    ASSERT_EQ(command(XDM_COMMAND_CREATE, contactOf("carol", "10.5.0.1", 5060, XDM_TRANSPORT_UDP)), XDM_CAT_SUCCESS);
    ASSERT_EQ(command(XDM_COMMAND_CREATE, contactOf("carol", "10.5.0.2", 5060, XDM_TRANSPORT_UDP)), XDM_CAT_SUCCESS);
    ASSERT_EQ(translated(16).size(), 2u);
    XdmEndpointContact_t gone = contactOf("carol", "10.5.0.1", 5060, 0);
    // Id and name belong together here. The mismatch case further down shows that a remove giving
    // both is refused when they do not.
    gone.m_endpointId = 16;
    ASSERT_EQ(command(XDM_COMMAND_REMOVE, gone), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(stored(16), 1);
    const auto rows = translated(16);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].m_host, "10.5.0.2");
    // The endpoint is resolved but the contact is gone, which gives kNotFound. An endpoint that is
    // not resolved gives XDM_CAT_NOT_FOUND instead, so a caller that treats a repeated remove as
    // harmless has to compare with the right one.
    EXPECT_EQ(command(XDM_COMMAND_REMOVE, gone), kNotFound);

    // An endpoint that cannot be resolved (unknown name, or an id and a name
    // that do not belong together) ends the remove with the endpoint look-up's
    // own answer; the other contact stays.
    XdmEndpointContact_t nobody = contactOf("nobody", "10.5.0.2", 5060, 0);
    XdmEndpointContact_t mismatch = contactOf("carol", "10.5.0.2", 5060, 0);
    // The name "carol" exists and the id 99 does not belong to it. Host and port name a contact
    // that is still stored, so only the disagreement of id and name can stop this remove.
    mismatch.m_endpointId = 99;
    for (const XdmEndpointContact_t& c : {nobody, mismatch})
    {
        EXPECT_EQ(command(XDM_COMMAND_REMOVE, c), XDM_CAT_NOT_FOUND) << c.m_endpointId;
        // The reply names the contact it did not find.
        EXPECT_EQ(m_reply, c.m_endpointId == 99 ? "Contact 0[EP 99(carol)][HOST (10.5.0.2:5060)][ALIAS ()] not found"
                                                : "Contact 0[EP 0(nobody)][HOST (10.5.0.2:5060)][ALIAS ()] not found")
            << c.m_endpointId;
    }
    EXPECT_EQ(stored(16), 1);
}

// A device keeps one keyset primary line: a primary contact created on a
// device that has contacts already is stored as a secondary one; removing
// the primary takes the other lines of its device along, from the database
// and from the translation data, and leaves another device's contact.
TEST_P(XdmEndpointContactModelTest, AKeysetPrimaryLineOwnsItsDevice)
{
    // The last argument, 1, makes both endpoints keyset users, which is what brings the rule of
    // one primary line per device into play.
    addEndpoint(30, "prime", 5, 1);
    addEndpoint(31, "second", 5, 1);
    ASSERT_EQ(command(XDM_COMMAND_CREATE, contactOf("prime", "10.7.0.1", 5060, XDM_TRANSPORT_UDP)), XDM_CAT_SUCCESS)
        << m_reply;
    ASSERT_EQ(command(XDM_COMMAND_CREATE, contactOf("second", "10.7.0.1", 5060, XDM_TRANSPORT_UDP)), XDM_CAT_SUCCESS)
        << m_reply;
    ASSERT_EQ(command(XDM_COMMAND_CREATE, contactOf("second", "10.7.0.2", 5060, XDM_TRANSPORT_UDP)), XDM_CAT_SUCCESS)
        << m_reply;
    // count() returns the number the query selects, so it also reads a single column. Type 1 is
    // the primary line and 3 the secondary one. A query like this needs a condition that matches
    // one row.
    EXPECT_EQ(count("select CONTACT_TYPE from EPT_CONTACT_DEVICE_T where EP_ID = 30"), 1);
    EXPECT_EQ(count("select CONTACT_TYPE from EPT_CONTACT_DEVICE_T where EP_ID = 31 and DEVICE_ADDR = '10.7.0.1'"), 3);
    EXPECT_EQ(count("select CONTACT_TYPE from EPT_CONTACT_DEVICE_T where EP_ID = 31 and DEVICE_ADDR = '10.7.0.2'"), 1)
        << "the first contact of another device stays primary";
    ASSERT_EQ(translated(31).size(), 2u);

    XdmEndpointContact_t gone = contactOf("prime", "10.7.0.1", 5060, 0);
    gone.m_endpointId = 30;
    ASSERT_EQ(command(XDM_COMMAND_REMOVE, gone), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(stored(30), 0);
    EXPECT_TRUE(translated(30).empty());
    // The command named endpoint 30, but the row of endpoint 31 on the same device went too. The
    // check is therefore made by device address; stored(30) alone would miss a line left behind.
    EXPECT_EQ(count("select count(*) from EPT_CONTACT_DEVICE_T where DEVICE_ADDR = '10.7.0.1'"), 0);
    const auto left = translated(31);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_STREQ(left[0].m_host, "10.7.0.2");
    // Endpoint 31 had two contacts and keeps one: only its line on the removed primary's device
    // was taken.
    EXPECT_EQ(stored(31), 1);
}

// A remove by contact id reads the contact's endpoint with the endpoint
// name the command gives: naming another endpoint, or one that does not
// exist, removes nothing (1029); the contact's own endpoint removes it.
TEST_P(XdmEndpointContactModelTest, ARemoveByIdReadsTheEndpointItNames)
{
    addEndpoint(18, "erin", 5);
    addEndpoint(19, "frank", 5);
    ASSERT_EQ(command(XDM_COMMAND_CREATE, contactOf("erin", "10.6.0.1", 5060, XDM_TRANSPORT_UDP)), XDM_CAT_SUCCESS)
        << m_reply;
    // Reads the id the node gave the new contact; the removes below name the contact by this
    // number alone.
    const int32_t id = count("select EPT_CONTACT_DEVICE_ID from EPT_CONTACT_DEVICE_T where EP_ID = 18");
    ASSERT_GT(id, 0);
    struct Case
    {
        const char* endpoint;
        XdmCatalogEnum result;
        int32_t left;
    };
    // The refused cases have to come first, since the last one removes the row that they need.
    // Endpoint "frank" exists and "nobody" does not, yet both give the same result.
    const Case cases[] = {
        {"frank", kEndpointMissing, 1},
        {"nobody", kEndpointMissing, 1},
        {"erin", XDM_CAT_SUCCESS, 0},
    };
    for (const Case& c : cases)
    {
        // Only id and endpoint name are set. Without host and port the contact can be found by its
        // id alone, and the name acts as a check on who owns it.
        XdmEndpointContact_t gone;
        gone.m_id = id;
        gone.setEndpointName(c.endpoint);
        EXPECT_EQ(command(XDM_COMMAND_REMOVE, gone), c.result) << c.endpoint << ": " << m_reply;
        EXPECT_EQ(stored(18), c.left) << c.endpoint;
        // Both stores are checked after each case, so a refused remove that had already changed
        // the translation data would be noticed.
        EXPECT_EQ(translated(18).size(), static_cast<std::size_t>(c.left)) << c.endpoint;
    }
}

// A partner node takes the change from the record this node broadcasts
// (message 0x1000681, 304 bytes, one per changed contact, received here as
// the partner's process "Xdm2"): a create brings the stored contact into
// the translation data it lacked; once the contact is gone from the store,
// the same record lists nothing (catalogue 378 in the reply, "No contact
// added to the update lists") and changes nothing, still answering 0.
TEST_P(XdmEndpointContactModelTest, APartnerTakesTheContactFromTheRecordSent)
{
    // The partner's registration and its environment end with the test.
    struct sPartnerEnd
    {
        // A failed ASSERT returns from the test at once, so the clean-up sits in a destructor. The
        // object is declared before the platforms and is therefore destroyed after them; without
        // it the registration and the variables would reach the next test.
        ~sPartnerEnd()
        {
            VytComUnregister();
            for (const char* name : {"VYT_NODE_DIR", "VYT_LOGICAL_NAME"})
                ::unsetenv(name);
        }
    } partnerEnd;
    const std::string vyt = m_dir + "/vyt";
    ASSERT_EQ(::mkdir(vyt.c_str(), 0700), 0);
    ::setenv("VYT_NODE_DIR", vyt.c_str(), 1);
    // Values inherited from the surroundings would otherwise mix with the partner's directory and
    // logical name. All variables are settled before the partner's platform is initialized.
    for (const char* name : {"VYT_RUN_DIR", "VYT_NODE_FILE", "VYT_NODE_ID", "VYT_RESTARTED"})
        ::unsetenv(name);
    ::setenv("VYT_LOGICAL_NAME", "Xdm2", 1);
    XDM::XdmPlatform partner;
    partner.setProcess("Xdm2");
    // The partner has to be up and registered before the first command is sent. The end of the
    // test shows what happens otherwise: the record is traced as not sent.
    ASSERT_TRUE(partner.initialize(AUC_ROLE_HANDLER));
    ASSERT_TRUE(partner.registerMessages(false));
    XDM::XdmPlatform sender;
    sender.setProcess("Xdm1");
    ASSERT_TRUE(sender.initialize(AUC_ROLE_CLIENT));
    sender.setNodeBreadth(2);
    // Runs a command on the sending platform instead of the fixture's own, so it has to bracket
    // the command itself: begin in the translation data, process, then end both stores with the
    // same result.
    const auto onSender = [&](XdmCommandCategoryEnum operation, const XdmEndpointContact_t& record) {
        XdmEndpointContact model;
        const std::vector<unsigned char> image = imageOf(record);
        m_translation.beginCommand();
        const XdmCatalogEnum result = model.processCommand(sender, m_database, &m_translation, m_configuration, 0,
                                                           image.data(), static_cast<int32_t>(image.size()), operation);
        m_database.commit(sender, result);
        // The translation data is kept on the same condition as the database, success. Ending the
        // two with different answers would leave a contact in only one of them.
        m_translation.endCommand(result == XDM_CAT_SUCCESS);
        return result;
    };
    const auto received = [&](int32_t& type) {
        std::vector<unsigned char> image(1024);
        // The length goes in as the room available and comes back as the size received. A receive
        // that fails gives an empty image and type 0, so the caller's checks on type and size fail
        // instead of passing on old values.
        int32_t length = static_cast<int32_t>(image.size());
        type = 0;
        if (!partner.receiveMessage(static_cast<char*>(nullptr), type, image.data(), length, 5000, 0))
            length = 0;
        image.resize(static_cast<std::size_t>(length));
        return image;
    };
    // Applies a received record as a propagation. It runs on the fixture's own platform and
    // stores, not on the partner object, which only receives; the test therefore first has to make
    // the stores look like a partner's.
    const auto onPartner = [&](const std::vector<unsigned char>& image, std::string& traced) {
        XdmEndpointContact model;
        // The trace goes to standard output only while inspection is on, so the capture is taken
        // between the two switches. gtest allows one capture at a time, so it has to be ended
        // before the lambda returns.
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const XdmCatalogEnum result = run(model, XDM_COMMAND_PROPAGATE, image);
        traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        m_reply = model.getReply();
        return result;
    };

    // The sender's trace of one command: whether its record was traced as
    // passed on (catalogue 1126 at level 4) or as not sent (1104 at level 3).
    const auto sentTrace = [&](XdmCommandCategoryEnum operation, const XdmEndpointContact_t& record,
                               XdmCatalogEnum& result) {
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        result = onSender(operation, record);
        std::string out = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        return out;
    };
    // Looks for the entry on a line that begins its trace with the given level and method, so that
    // a text traced at another level does not count. The search moves on one character after each
    // hit, and a last line without a newline is taken to its end.
    const auto tracedAt = [](const std::string& out, AucDebugLevelEnum level, const char* entry) {
        const std::string head =
            "(" + std::to_string(XDM::XdmTracing::getDebugFlag(level)) + "): XdmEndpointContact::commitAndPropagate::";
        for (std::size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + 1))
            if (out.substr(at, out.find('\n', at) - at).find(entry) != std::string::npos)
                return true;
        return false;
    };

    addEndpoint(20, "gail", 5);
    // Starts as a failure, so the success asserted below has to come from the command.
    XdmCatalogEnum sent = XDM_CAT_FAILURE;
    std::string senderTrace =
        sentTrace(XDM_COMMAND_CREATE, contactOf("gail", "10.7.0.1", 5070, XDM_TRANSPORT_UDP), sent);
    ASSERT_EQ(sent, XDM_CAT_SUCCESS) << senderTrace;
    EXPECT_TRUE(tracedAt(senderTrace, AUC_DEBUG_INFO, "> endpoint contact propagated to every node")) << senderTrace;
    int32_t type = 0;
    const std::vector<unsigned char> created = received(type);
    ASSERT_EQ(type, 0x1000681);
    ASSERT_EQ(created.size(), 304u);
    // The partner holds the stored row but not yet the translation contact.
    std::vector<XLA::TblContact> rows = translated(20);
    ASSERT_EQ(rows.size(), 1u);
    // The id is kept for comparison: the contact the propagation brings back has to be the same
    // one, with its stored id, and not a new one with the next number.
    const int32_t binding = rows[0].m_bindingId;
    m_translation.beginCommand();
    // Sender and receiver share one database and one translation data here. Taking the contact out
    // of the translation data alone produces the state of a partner whose database has the row
    // already.
    ASSERT_EQ(m_translation.removeEndpointContact(m_platform, 20, rows[0], XLA::XlaDevice{}, 0), XDM_CAT_SUCCESS);
    m_translation.endCommand(true);
    ASSERT_TRUE(translated(20).empty());

    std::string traced;
    ASSERT_EQ(onPartner(created, traced), XDM_CAT_SUCCESS) << m_reply << "\n" << traced;
    rows = translated(20);
    ASSERT_EQ(rows.size(), 1u) << traced;
    EXPECT_EQ(rows[0].m_bindingId, binding);
    EXPECT_STREQ(rows[0].m_host, "10.7.0.1");
    EXPECT_EQ(rows[0].m_port, 5070);
    EXPECT_EQ(traced.find("No contact added to the update lists"), std::string::npos) << traced;

    // Removed on this node: its record goes out, and the create's record
    // finds nothing stored any more.
    XdmEndpointContact_t gone = contactOf("gail", "10.7.0.1", 5070, 0);
    gone.m_endpointId = 20;
    ASSERT_EQ(onSender(XDM_COMMAND_REMOVE, gone), XDM_CAT_SUCCESS);
    // Takes the remove's record off the partner's queue, which also proves that a remove is
    // broadcast with the same type and size as a create.
    const std::vector<unsigned char> removed = received(type);
    EXPECT_EQ(type, 0x1000681);
    EXPECT_EQ(removed.size(), 304u);
    ASSERT_TRUE(translated(20).empty());
    // The create's record is played again after the contact is gone. What is stored now decides,
    // not what the record says, so a late or repeated record cannot bring a removed contact back.
    // Finding nothing is still answered as success.
    EXPECT_EQ(onPartner(created, traced), XDM_CAT_SUCCESS);
    // The endpoint name is empty in this text. The 2 fits the first id of a node whose own id is
    // not 1, so the text relies on the contact table being empty when the test starts.
    EXPECT_EQ(m_reply, "Contact 2[EP 20()][HOST (10.7.0.1:5070)][ALIAS ()] not found");
    EXPECT_NE(traced.find("No contact added to the update lists"), std::string::npos) << traced;
    EXPECT_TRUE(translated(20).empty());
    EXPECT_TRUE(partner.terminate());

    // With no partner to take it, the record is traced as not sent, never
    // as passed on; the command stays done.
    senderTrace = sentTrace(XDM_COMMAND_CREATE, contactOf("gail", "10.7.0.4", 5070, XDM_TRANSPORT_UDP), sent);
    EXPECT_EQ(sent, XDM_CAT_SUCCESS) << senderTrace;
    EXPECT_FALSE(tracedAt(senderTrace, AUC_DEBUG_INFO, "> endpoint contact propagated to every node")) << senderTrace;
    EXPECT_TRUE(tracedAt(senderTrace, AUC_DEBUG_WARNING, " cannot be sent to the other nodes")) << senderTrace;
}

TEST_P(XdmEndpointContactModelTest, CountsAndQueriesByCriteria)
{
    addEndpoint(17, "dave", 5);
    addEndpoint(18, "erin", 5);
    ASSERT_EQ(command(XDM_COMMAND_CREATE, contactOf("dave", "10.6.0.1", 5060, XDM_TRANSPORT_UDP)), XDM_CAT_SUCCESS);
    ASSERT_EQ(command(XDM_COMMAND_CREATE, contactOf("dave", "10.6.0.2", 5060, XDM_TRANSPORT_UDP)), XDM_CAT_SUCCESS);
    ASSERT_EQ(command(XDM_COMMAND_CREATE, contactOf("erin", "10.6.0.3", 5060, XDM_TRANSPORT_UDP)), XDM_CAT_SUCCESS);

    XdmEndpointContact model;
    XdmCount_t request;
    request.m_altValue[0] = 0;
    request.m_altValue[1] = 17;
    request.m_altValue[3] = -1;
    // A length of 0 is refused before the content counts, although the pointer leads to a filled
    // request. The proper byte image is passed below.
    XdmCatalogEnum parsed = model.parseCount(&request, 0);
    EXPECT_EQ(parsed, kBadPayload);
    const auto image = imageOf(request);
    ASSERT_EQ(model.parseCount(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
    int32_t n = 0;
    EXPECT_EQ(model.countList(m_platform, m_database, n), XDM_CAT_SUCCESS);
    // Selection 0 with endpoint id 17 counts the two contacts of "dave" and leaves out the one of
    // "erin".
    EXPECT_EQ(n, 2);

    XdmEndpointContact next;
    XdmCount_t walk;
    // Selection 3 names no endpoint and takes the first one that has contacts. That is 17, the
    // lower id, so the answer is 2 and not the 3 contacts stored in all.
    walk.m_altValue[0] = 3;
    walk.m_altValue[3] = -1;
    const auto walkImage = imageOf(walk);
    ASSERT_EQ(next.parseCount(walkImage.data(), static_cast<int32_t>(walkImage.size())), XDM_CAT_SUCCESS);
    EXPECT_EQ(next.countList(m_platform, m_database, n), XDM_CAT_SUCCESS);
    EXPECT_EQ(n, 2) << "the first endpoint's contacts";

    XdmCount_t bad;
    // Selection 1 is well formed and passes the parsing; countList is what refuses it, with 388. A
    // caller therefore has to check both results.
    bad.m_altValue[0] = 1;
    const auto badImage = imageOf(bad);
    XdmEndpointContact refused;
    ASSERT_EQ(refused.parseCount(badImage.data(), static_cast<int32_t>(badImage.size())), XDM_CAT_SUCCESS);
    EXPECT_EQ(refused.countList(m_platform, m_database, n), static_cast<XdmCatalogEnum>(388));
}

TEST_P(XdmEndpointContactModelTest, NextContactIdFollowsTheNodesParity)
{
    XdmEndpointContact model;
    int next = 0;
    ASSERT_TRUE(model.getNextEndpointContactId(m_platform, m_database, next));
    // Node 1 gives odd ids and the others even ones, so with an empty table the first id is 1 or
    // 2. Two nodes of different parity cannot give the same id independently.
    EXPECT_EQ(next, m_platform.getNodeId() == 1 ? 1 : 2);
    execute("insert into EPT_CONTACT_DEVICE_T (EPT_CONTACT_DEVICE_ID, EP_ID) values (3, 1)");
    execute("insert into EPT_CONTACT_DEVICE_T (EPT_CONTACT_DEVICE_ID, EP_ID) values (8, 1)");
    ASSERT_TRUE(model.getNextEndpointContactId(m_platform, m_database, next));
    // The highest stored id is 8, and the next one above it with the node's parity is 9 or 10. The
    // gap between 3 and 8 is not filled.
    EXPECT_EQ(next, m_platform.getNodeId() == 1 ? 9 : 10);
}

// A static contact the translation data holds and the node database does
// not (a seeded node's voice-mail system): the next ids lie above it, so that
// no registration takes its id.
TEST_P(XdmEndpointContactModelTest, NextContactIdLiesAboveTheTranslationDataContacts)
{
    XLA::XlaContact fixed;
    fixed.m_bindingId = 11;
    std::snprintf(fixed.m_host, sizeof fixed.m_host, "%s", "127.0.0.1");
    fixed.m_port = 5099;
    // Puts the contact into the translation data directly. The database has no row for it, so an
    // id taken from the database alone would start at 1 or 2 again.
    ASSERT_EQ(XLA::xlaProvisionContact(11, fixed), 0);
    XdmEndpointContact model;
    int next = 0;
    ASSERT_TRUE(model.getNextEndpointContactId(m_platform, m_database, next));
    // Above 11 the next odd number is 13 and the next even one is 12.
    EXPECT_EQ(next, m_platform.getNodeId() == 1 ? 13 : 12);
}

// Clearing the registration of a dynamic-port endpoint (the endpoint model
// clears it when it unregisters the endpoint; the registrar unregisters only
// static and dynamic endpoints): every contact of the endpoint leaves the
// database and the translation data, and stays gone though the command that
// cleared it is not kept afterwards (each contact is committed on its own);
// another endpoint's contact stays; a second clear finds nothing and
// succeeds.
TEST_P(XdmEndpointContactModelTest, ClearingARegistrationTakesEveryContactOfTheEndpoint)
{
    struct sRound
    {
        const char* m_what;
        bool m_commandKept;
    };
    int32_t endpointId = 19;
    // The same steps run twice, once with the clearing command committed and once with it undone.
    // The contacts follow the command: gone in both stores when it is kept, still in both when it
    // is not.
    const sRound rounds[] = {{"the clearing command kept", true}, {"the clearing command undone", false}};
    for (const sRound& round : rounds)
    {
        SCOPED_TRACE(round.m_what);
        const std::string cleared = "gina" + std::to_string(endpointId);
        const std::string other = "hank" + std::to_string(endpointId);
        const std::string net = "10.7." + std::to_string(endpointId) + ".";
        for (const std::string& name : {cleared, other})
        {
            // Each round uses two endpoint ids, 19 and 20 and then 21 and 22, because both rounds
            // share one database. Names and addresses are built from the same number.
            const int32_t id = name == cleared ? endpointId : endpointId + 1;
            addEndpoint(id, name.c_str(), 6);  // DYNAMIC_PORT, unregistered
            XdmEndpoint_t record;
            record.m_id = id;
            record.setName(name.c_str());
            record.m_endpointType = 3;
            record.m_accountAuth = 1;
            record.m_registration = 6;
            XLA::Endpoint row;
            // The endpoint itself is put into the translation data here as well, converted from
            // the record by the endpoint model, and not just its contacts as in the tests above.
            XDM::XdmEndpoint::setXlaEndpointData(row, record);
            m_translation.beginCommand();
            ASSERT_EQ(m_translation.create(m_platform, row, name.c_str()), XDM_CAT_SUCCESS);
            ASSERT_TRUE(m_translation.endCommand(true));
        }
        ASSERT_EQ(command(XDM_COMMAND_CREATE, contactOf(cleared.c_str(), (net + "1").c_str(), 5060, XDM_TRANSPORT_UDP)),
                  XDM_CAT_SUCCESS)
            << m_reply;
        ASSERT_EQ(command(XDM_COMMAND_CREATE, contactOf(cleared.c_str(), (net + "2").c_str(), 5060, XDM_TRANSPORT_UDP)),
                  XDM_CAT_SUCCESS)
            << m_reply;
        ASSERT_EQ(command(XDM_COMMAND_CREATE, contactOf(other.c_str(), (net + "3").c_str(), 5060, XDM_TRANSPORT_UDP)),
                  XDM_CAT_SUCCESS)
            << m_reply;
        ASSERT_EQ(stored(endpointId), 2);
        ASSERT_EQ(translated(endpointId).size(), 2u);

        XDM::XdmDynamicContactReg model;
        // clearRegistration is not passed the translation data as an argument; the model has it
        // from this call, which therefore has to come first.
        model.setTranslationServer(&m_translation);
        m_translation.beginCommand();
        // -1 is not a possible count, so the 2 expected below has to be written by the call.
        int32_t count = -1;
        XDM::XdmContactSelection selection;
        selection.add("EP_ID", "=", endpointId);
        EXPECT_EQ(model.clearRegistration(m_platform, m_database, nullptr, selection, count), XDM_CAT_SUCCESS);
        EXPECT_EQ(count, 2);
        // The command that cleared the registration ends as the handler
        // ends it: committed with the database, or undone.
        m_database.commit(m_platform, round.m_commandKept ? XDM_CAT_SUCCESS : kNotFound);
        m_translation.endCommand(round.m_commandKept);
        // A contact of this kind goes with the command: both its row and its
        // translation entry, or neither.
        EXPECT_EQ(stored(endpointId), round.m_commandKept ? 0 : 2);
        EXPECT_EQ(translated(endpointId).size(), round.m_commandKept ? 0u : 2u);
        EXPECT_EQ(stored(endpointId + 1), 1) << "another endpoint's contact stays";
        EXPECT_EQ(translated(endpointId + 1).size(), 1u);

        m_translation.beginCommand();
        EXPECT_EQ(model.clearRegistration(m_platform, m_database, nullptr, selection, count), XDM_CAT_SUCCESS)
            << "the second clearing";
        // The second clear sees what the first round of commands left: 0 contacts after a kept
        // command, 2 after an undone one. Clearing nothing is a success.
        EXPECT_EQ(count, round.m_commandKept ? 0 : 2) << "nothing left, or what the undone command kept";
        m_database.commit(m_platform, XDM_CAT_SUCCESS);
        m_translation.endCommand(true);
        EXPECT_EQ(stored(endpointId), 0);
        EXPECT_TRUE(translated(endpointId).empty());
        // Two ids were used in this round, so the next one starts two further on.
        endpointId += 2;
    }
}

TEST_P(XdmEndpointContactModelTest, ACommitThatFailsIsTheResultNotSuccess)
{
    addEndpoint(29, "kate", 5);
    XdmEndpointContact model;
    // The update is left uncommitted, so the commit in commitAndPropagate has something to keep or
    // to lose.
    ASSERT_GE(m_database.executeBound(m_platform, "update ENDPOINT_T set TIME_TO_LIVE = 1 where EP_ID = 29", nullptr, {}, false),
              0);
    // One failure is set up, for the next execution. It has to come after the update, which would
    // otherwise use it up, and before the commit it is meant for.
    m_database.getConnection()->injectFailures(DBSQLLAYER_EXECUTION, 1);
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    // The result went in as success and comes back changed, both as the return value and through
    // the reference. A caller that looks at either one learns that the commit failed.
    EXPECT_EQ(model.commitAndPropagate(m_platform, m_database, result), XDM::XDM_CAT_COMMIT_FAILED);
    EXPECT_EQ(result, XDM::XDM_CAT_COMMIT_FAILED);
    EXPECT_EQ(count("select count(*) from ENDPOINT_T where EP_ID = 29 and TIME_TO_LIVE = 1"), 0)
        << "the change was not kept";
    XdmCatalogEnum failed = kNotFound;
    // With a failure going in there is no commit to report on, so the earlier cause is not
    // overwritten.
    EXPECT_EQ(model.commitAndPropagate(m_platform, m_database, failed), kNotFound) << "a failure stays the result";
}

TEST_P(XdmEndpointContactModelTest, NormalizeAndZeroIdsAtStartUp)
{
    addEndpoint(30, "liam", 5);
    execute("insert into EPT_CONTACT_DEVICE_T (EPT_CONTACT_DEVICE_ID, EP_ID, DEVICE_ADDR, DEVICE_PORT, "
            "TIME_TO_LIVE_SECONDS, EXPIRATION_TIME_SECONDS) values (5, 30, '10.8.0.1', 5060, 60, 0)");
    execute("insert into EPT_CONTACT_DEVICE_T (EPT_CONTACT_DEVICE_ID, EP_ID, DEVICE_ADDR, DEVICE_PORT, "
            "TIME_TO_LIVE_SECONDS, EXPIRATION_TIME_SECONDS) values (7, 30, '10.8.0.2', 5060, 0, 11)");
    execute("insert into EPT_CONTACT_DEVICE_T (EPT_CONTACT_DEVICE_ID, EP_ID, DEVICE_ADDR, DEVICE_PORT) "
            "values (9, 31, '10.8.0.3', 5060)");
    execute("insert into EPT_CONTACT_DEVICE_T (EPT_CONTACT_DEVICE_ID, EP_ID, DEVICE_ADDR, DEVICE_PORT) "
            "values (0, 30, '10.8.0.4', 5060)");
    // A fixed clock makes the new expiration exact: 50000 plus the time to live of 60 gives 50060.
    // It is set back to 0 below so that later tests do not run on it.
    wibTimeSetTestClock(50000);
    XdmEndpointContact model;
    AucString condition(10);
    // With a complete load in the translation data nothing is touched.
    const bool wasComplete = XLA::CachedTbl::isLoadComplete();
    XLA::CachedTbl::setLoadComplete(true);
    EXPECT_EQ(model.normalize(m_platform, m_database, condition), XDM_CAT_SUCCESS);
    EXPECT_EQ(count("select count(*) from EPT_CONTACT_DEVICE_T where EP_ID = 31"), 1) << "left while loaded";
    // Without a complete load the same call does its work: the contact of the missing endpoint 31
    // is deleted and the expiration of contact 5 is set anew.
    XLA::CachedTbl::setLoadComplete(false);
    EXPECT_EQ(model.normalize(m_platform, m_database, condition), XDM_CAT_SUCCESS);
    XLA::CachedTbl::setLoadComplete(wasComplete);
    wibTimeSetTestClock(0);
    EXPECT_EQ(count("select count(*) from EPT_CONTACT_DEVICE_T where EP_ID = 31"), 0) << "no such endpoint";
    EXPECT_EQ(count("select count(*) from EPT_CONTACT_DEVICE_T where EPT_CONTACT_DEVICE_ID = 5 and "
                    "EXPIRATION_TIME_SECONDS = 50060"),
              1);
    EXPECT_EQ(count("select count(*) from EPT_CONTACT_DEVICE_T where EPT_CONTACT_DEVICE_ID = 7 and "
                    "EXPIRATION_TIME_SECONDS = 11"),
              1)
        << "a time to live of 0 stays as it is";
    EXPECT_TRUE(model.eliminateZeroContactId(m_platform, m_database));
    EXPECT_EQ(count("select count(*) from EPT_CONTACT_DEVICE_T where EPT_CONTACT_DEVICE_ID = 0"), 0);
    // After normalize the highest id left in the table is 7, since row 9 was deleted. The new id
    // depends on the node's parity, so the check asks for more than 7 and not for one number.
    EXPECT_EQ(count("select count(*) from EPT_CONTACT_DEVICE_T where DEVICE_ADDR = '10.8.0.4' and "
                    "EPT_CONTACT_DEVICE_ID > 7"),
              1)
        << "the row got the next id";
}

// Fills the translation data directly and leaves the database alone, so these tests show what the
// look-ups do with rows as such, without the rules of the create command.
class XdmContactLookupTest : public XdmContactNodeTest
{
protected:
    // One contact is committed per call, in a command of its own. A failing ASSERT in here leaves
    // this helper only; the calling test goes on and fails at its own look-ups.
    void addContact(int32_t endpointId, int32_t id, const char* host, uint16_t port, const char* aor, int32_t type,
                    const char* uuid = "", int32_t associated = 0)
    {
        XLA::TblContact row;
        row.m_bindingId = id;
        row.m_epId = endpointId;
        std::snprintf(row.m_host, sizeof row.m_host, "%s", host);
        row.m_port = port;
        std::snprintf(row.m_aor, sizeof row.m_aor, "%s", aor);
        row.m_type = type;
        std::snprintf(row.m_uuid, sizeof row.m_uuid, "%s", uuid);
        row.m_associatedEpId = associated;
        row.m_contactAttrs = 0x1;
        XLA::XlaDevice device;
        m_translation.beginCommand();
        ASSERT_EQ(m_translation.createEndpointContact(m_platform, endpointId, row, device, 0, 3600), XDM_CAT_SUCCESS);
        m_translation.endCommand(true);
    }
    XdmEndpointContact m_model;
};
DAL_ON_BOTH_ENGINES(XdmContactLookupTest);

TEST_P(XdmContactLookupTest, ByAddressTheFirstMatchDecidesTheType)
{
    addContact(61, 101, "10.10.0.1", 5060, "sip:a@x", 0);
    addContact(61, 102, "10.10.0.1", 5060, "sip:b@x", 1);
    addContact(61, 103, "10.10.0.2", 5060, "sip:c@x", 2);
    XdmEndpointContact_t c;
    // Two rows share host and port, and the alias picks the second. Type -1 puts no condition on
    // the type when an endpoint is given.
    ASSERT_TRUE(m_model.retrieve(m_platform, c, 61, "10.10.0.1", 5060, "sip:b@x", 0, -1));
    EXPECT_EQ(c.m_id, 102);
    XdmEndpointContact_t typed;
    // Row 102 would fit with type 1, but without an alias the address leads to row 101, whose type
    // is 0, and the look-up ends there. A caller that needs the type has to give the alias too.
    EXPECT_FALSE(m_model.retrieve(m_platform, typed, 61, "10.10.0.1", 5060, nullptr, 0, 1))
        << "the first row of the address has another type: no further row is tried";
    XdmEndpointContact_t byId;
    // The contact id goes in through the record that is filled by the look-up, so a record used
    // before still carries an old id as a criterion.
    byId.m_id = 103;
    ASSERT_TRUE(m_model.retrieve(m_platform, byId, 61, nullptr, 0, nullptr, 0, -1));
    EXPECT_STREQ(byId.m_host, "10.10.0.2");
    XdmEndpointContact_t none;
    EXPECT_FALSE(m_model.retrieve(m_platform, none, 61, nullptr, 0, nullptr, 0, -1)) << "invalid criteria";
    XdmEndpointContact_t byType;
    // The type is the only criterion here and suffices by itself, whereas the call before, with no
    // id, address, alias or type, is refused.
    ASSERT_TRUE(m_model.retrieve(m_platform, byType, 61, nullptr, 0, nullptr, 0, 2));
    EXPECT_EQ(byType.m_id, 103);
}

// The translation row carries what the record gives, and a look-up gives it
// back: a refresh built from the look-up writes no other forking support.
TEST_P(XdmContactLookupTest, ARowKeepsTheContactsForkingSupport)
{
    int32_t id = 120;
    // The contacts of this loop share endpoint, host and port and differ only in their id, so the
    // look-up below has to go by id.
    for (int16_t forking : {-1, 0, 1, 3})
    {
        SCOPED_TRACE(forking);
        ++id;
        XdmEndpointContact_t record = contactOf("E", "10.12.0.1", 5060, XDM_TRANSPORT_UDP);
        record.m_forkingSupport = forking;
        XLA::TblContact row;
        XdmContactBase::setXlaContactData(row, record);
        EXPECT_EQ(row.m_sipUaForkingSupport, forking);
        row.m_bindingId = id;
        row.m_epId = 64;
        XLA::XlaDevice device;
        m_translation.beginCommand();
        ASSERT_EQ(m_translation.createEndpointContact(m_platform, 64, row, device, 0, 3600), XDM_CAT_SUCCESS);
        m_translation.endCommand(true);
        XdmEndpointContact_t found;
        found.m_id = id;
        // 7 is none of the values tested, so a look-up that left the field untouched would be
        // noticed.
        found.m_forkingSupport = 7;
        ASSERT_TRUE(m_model.retrieve(m_platform, found, 64, nullptr, 0, nullptr, 0, -1));
        EXPECT_EQ(found.m_forkingSupport, forking);
    }
}

// The aggregate state of an endpoint record: registered only when the
// translation data has the endpoint registered and one of its contacts in
// registration state 1 or 3; the record is refilled from the translation
// data.
TEST_P(XdmContactLookupTest, TheAggregateStateFollowsTheEndpointAndItsContacts)
{
    struct sCase
    {
        int32_t m_endpointId;
        bool m_registered;
        std::vector<int16_t> m_contactStates;
        int32_t m_aggregate;
        bool m_answer;
    };
    // One contact in state 1 or 3 is enough: 72 has states 2 and 3 and gives 1. 74 has a contact
    // in state 1 but is not registered itself and gives 2, as does 75, which is registered but has
    // no contact.
    const sCase cases[] = {
        {71, true, {2}, 2, true},
        {72, true, {2, 3}, 1, true},
        {73, true, {1}, 1, true},
        {74, false, {1}, 2, true},
        {75, true, {}, 2, true},
        {76, true, {}, 2, false},  // not in the translation data
    };
    int32_t contactId = 700;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.m_endpointId);
        // The expected answer also decides whether the endpoint is created, so endpoint 76 is
        // missing from the translation data on purpose. The call then answers false but still sets
        // the state to 2.
        if (c.m_answer)
        {
            XLA::Endpoint endpoint;
            endpoint.m_epId = static_cast<uint32_t>(c.m_endpointId);
            endpoint.m_data.m_accountAuth = 2;
            endpoint.m_data.m_registered = c.m_registered;
            m_translation.beginCommand();
            ASSERT_EQ(m_translation.create(m_platform, endpoint, ("agg" + std::to_string(c.m_endpointId)).c_str()),
                      XDM_CAT_SUCCESS);
            m_translation.endCommand(true);
        }
        for (int16_t state : c.m_contactStates)
        {
            XLA::TblContact row;
            row.m_bindingId = ++contactId;
            row.m_epId = c.m_endpointId;
            // The contact ids run from 701 to 705, and the remainder by 200 gives the last part of
            // the address, 101 to 105. Each contact thus has a host of its own.
            std::snprintf(row.m_host, sizeof row.m_host, "10.13.0.%d", static_cast<int>(contactId % 200));
            row.m_port = 5060;
            row.m_contactAttrs = static_cast<uint32_t>(XdmRegistrationStateConvert(0x1, state));
            XLA::XlaDevice device;
            m_translation.beginCommand();
            ASSERT_EQ(m_translation.createEndpointContact(m_platform, c.m_endpointId, row, device, 0, 3600),
                      XDM_CAT_SUCCESS);
            m_translation.endCommand(true);
        }
        XdmEndpoint_t record;
        record.m_id = c.m_endpointId;
        // 0 is neither of the two results, so the state has to be written in every case, also in
        // the one that answers false.
        record.m_aggregateState = 0;
        EXPECT_EQ(XDM::XdmEndpoint::setAggregatedEndpointState(m_platform, &record), c.m_answer);
        EXPECT_EQ(record.m_aggregateState, c.m_aggregate);
        if (c.m_answer)
        {
            EXPECT_EQ(record.m_id, c.m_endpointId) << "refilled from the translation data";
            EXPECT_EQ(record.m_accountAuth, 2);
        }
    }
    EXPECT_FALSE(XDM::XdmEndpoint::setAggregatedEndpointState(m_platform, nullptr));
}

TEST_P(XdmContactLookupTest, EndpointZeroLooksAtTheDevice)
{
    addContact(62, 111, "10.11.0.1", 5070, "sip:d@x", -1);
    addContact(63, 112, "10.11.0.1", 5070, "sip:e@x", 0);
    XdmEndpointContact_t c;
    // With endpoint 0 the contacts of the device are searched, whichever endpoint they belong to.
    // Unlike a look-up within an endpoint, type -1 is compared as it stands here and does not mean
    // any type.
    ASSERT_TRUE(m_model.retrieve(m_platform, c, 0, "10.11.0.1", 5070, nullptr, 0, -1));
    EXPECT_EQ(c.m_id, 111) << "type -1 matches only rows of type -1";
    // The record still holds id 111 from the look-up before, and 112 is found all the same: for
    // endpoint 0 the record's id is not a criterion.
    ASSERT_TRUE(m_model.retrieve(m_platform, c, 0, "10.11.0.1", 5070, nullptr, 0, 0));
    EXPECT_EQ(c.m_id, 112);
    // Endpoint 0 has no list of its own: none is read, and without a host
    // and a port nothing is found.
    const int32_t accesses = m_platform.getTranslationAccessCount();
    ASSERT_TRUE(m_model.retrieve(m_platform, c, 0, "10.11.0.1", 5070, nullptr, 0, 0));
    EXPECT_EQ(m_platform.getTranslationAccessCount(), accesses) << "no list read for endpoint 0";
    XdmEndpointContact_t none;
    EXPECT_FALSE(m_model.retrieve(m_platform, none, 0, nullptr, 5070, nullptr, 0, 0));
    EXPECT_FALSE(m_model.retrieve(m_platform, none, 0, "10.11.0.1", 0, nullptr, 0, 0));
    EXPECT_FALSE(m_model.retrieve(m_platform, none, 0, "10.11.0.2", 5070, nullptr, 0, 0)) << "another device";
    XdmEndpointContact_t request;
    request.setHost("10.11.0.9");
    request.m_port = 5070;
    XDM::XdmContactList list;
    // An empty result is a success for the list, while the single look-up above answers false for
    // an unknown device. A caller has to look at the size of the list.
    EXPECT_TRUE(m_model.retrieveContacts(m_platform, request, list)) << "a device without contacts";
    EXPECT_EQ(list.size(), 0);
}

TEST_P(XdmContactLookupTest, UuidMatchLeavesTheRecord)
{
    addContact(64, 121, "10.12.0.1", 5060, "sip:f@x", 0, "uuid1234");
    XdmEndpointContact_t c;
    c.setHost("untouched");
    bool byUuid = false;
    // Host and port belong to no row; the UUID alone makes the match. The record is then not
    // filled, so after a match by UUID a caller must not read the contact from it.
    ASSERT_TRUE(m_model.retrieveWithUuid(m_platform, c, 64, "10.12.0.9", 5099, "uuid1234", byUuid, nullptr, 0, -1));
    EXPECT_TRUE(byUuid);
    EXPECT_STREQ(c.m_host, "untouched");
    // A phone's id is longer than the eight characters kept of it.
    byUuid = false;
    // Eight characters are kept, so "uuid1234-00" is compared as "uuid1234". Two ids that agree in
    // their first eight characters count as the same.
    ASSERT_TRUE(
        m_model.retrieveWithUuid(m_platform, c, 64, "10.12.0.8", 5098, "uuid1234-00", byUuid, nullptr, 0, -1));
    EXPECT_TRUE(byUuid);
    // The UUID does not match, so the address decides and the record is filled. The flag was true
    // from the call before and has to be cleared by this one.
    ASSERT_TRUE(m_model.retrieveWithUuid(m_platform, c, 64, "10.12.0.1", 5060, "other", byUuid, nullptr, 0, -1));
    EXPECT_FALSE(byUuid);
    EXPECT_EQ(c.m_id, 121);
}

// The UUID look-up reads the endpoint's list once, whatever criterion then
// decides; endpoint 0 goes to the device, whose failed look-up is a level-2
// trace here; each row's aliases are shown at level 5.
TEST_P(XdmContactLookupTest, UuidLookUpReadsOneListAndTracesItsComparisons)
{
    addContact(67, 141, "10.14.0.1", 5060, "sip:k@x", 2, "uuidk");
    XdmEndpointContact_t c;
    bool byUuid = true;
    int32_t accesses = m_platform.getTranslationAccessCount();
    // Without a host and a port the type decides, although the UUID given is the row's own. The
    // flag starts as true, which shows that the look-up clears it itself.
    ASSERT_TRUE(m_model.retrieveWithUuid(m_platform, c, 67, nullptr, 0, "uuidk", byUuid, nullptr, 0, 2));
    EXPECT_EQ(c.m_id, 141) << "by type, from the list already read";
    EXPECT_FALSE(byUuid);
    EXPECT_EQ(m_platform.getTranslationAccessCount() - accesses, 1);

    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    accesses = m_platform.getTranslationAccessCount();
    XdmEndpointContact_t none;
    // The result is stored and checked after the capture has ended, because a failed ASSERT at
    // this point would return with the capture still open.
    const bool found = m_model.retrieveWithUuid(m_platform, none, 0, "", 5060, "uuidk", byUuid, nullptr, 0, -1);
    const int32_t deviceAccesses = m_platform.getTranslationAccessCount() - accesses;
    XdmEndpointContact_t other;
    ASSERT_TRUE(
        m_model.retrieveWithUuid(m_platform, other, 67, "10.14.0.9", 5061, "uuidk", byUuid, "sip:k@x", 0, -1));
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    EXPECT_FALSE(found);
    EXPECT_EQ(deviceAccesses, 0) << "endpoint 0 has no list to read";
    // The number in parentheses is the level as a bit, 1 shifted left by the level minus one:
    // level 2 shows as 2 and level 5 as 16.
    EXPECT_NE(traced.find("(2): XdmContactBase::retrieveWithUuid:"), std::string::npos) << traced;
    EXPECT_NE(traced.find("> Device contacts of :5060 not found"), std::string::npos) << traced;
    EXPECT_TRUE(byUuid);
    EXPECT_NE(traced.find("(16): XdmContactBase::retrieveWithUuid:"), std::string::npos) << traced;
    EXPECT_NE(traced.find("> alias sip:k@x <-> sip:k@x"), std::string::npos) << traced;

    // A request naming a contact id (or an associated endpoint) for
    // endpoint 0 goes to the device all the same, its failure traced at
    // level 2 by this look-up.
    for (const int associated : {0, 9})
    {
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        XdmEndpointContact_t named;
        // The first round names the id of a contact that exists under endpoint 67, the second an
        // associated endpoint. Neither may lead away from the device look-up, so both have to fail
        // there.
        named.m_id = associated == 0 ? 141 : 0;
        const bool namedFound =
            m_model.retrieveWithUuid(m_platform, named, 0, "", 5060, "uuidk", byUuid, nullptr, associated, -1);
        const std::string device = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        EXPECT_FALSE(namedFound) << associated;
        const std::size_t at = device.find("> Device contacts of :5060 not found");
        ASSERT_NE(at, std::string::npos) << device;
        // Cuts out the line holding the message, from the newline before it or from the start of
        // the text. The level and the method are then checked on that line and not somewhere else
        // in the trace.
        const std::size_t line = device.rfind('\n', at);
        const std::size_t start = line == std::string::npos ? 0 : line + 1;
        EXPECT_NE(device.substr(start, at - start).find("(2): XdmContactBase::retrieveWithUuid:"), std::string::npos)
            << device;
    }
}

// The contact of an endpoint by its UUID: the row's fields, with the given
// endpoint id, and the time to live, address of record and timestamp left
// cleared; the record is traced as answered.
TEST_P(XdmContactLookupTest, TheContactOfAUuidLeavesTimeToLiveAorAndTimestampCleared)
{
    XLA::TblContact row;
    row.m_bindingId = 151;
    row.m_epId = 68;
    std::snprintf(row.m_host, sizeof row.m_host, "%s", "10.15.0.1");
    row.m_port = 5062;
    std::snprintf(row.m_aor, sizeof row.m_aor, "%s", "sip:m@x");
    std::snprintf(row.m_uuid, sizeof row.m_uuid, "%s", "uuidm");
    row.m_contactAttrs = 0x1;
    row.m_timestamp = 4321;
    row.m_timeToLive = 600;
    XLA::XlaDevice device;
    m_translation.beginCommand();
    ASSERT_EQ(m_translation.createEndpointContact(m_platform, 68, row, device, 0, 3600), XDM_CAT_SUCCESS);
    m_translation.endCommand(true);
    XdmEndpointContact_t stored;
    // A plain look-up by id confirms first that the row carries the timestamp 4321. Without this,
    // the 0 expected from retrieveContact could simply mean that it was never stored.
    stored.m_id = 151;
    ASSERT_TRUE(m_model.retrieve(m_platform, stored, 68, nullptr, 0, nullptr, 0, -1));
    ASSERT_EQ(stored.m_timestamp, 4321) << "the row keeps its timestamp";
    XdmEndpointContact_t c;
    // A value left over in the record, which retrieveContact has to clear and not just skip.
    c.m_timestamp = 99;
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(m_model.retrieveContact(m_platform, c, 68, "uuidm"));
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    EXPECT_EQ(c.m_id, 151);
    EXPECT_EQ(c.m_endpointId, 68);
    EXPECT_STREQ(c.m_host, "10.15.0.1");
    // The row's address of record arrives in the contact alias, while the record's own primary
    // address of record stays empty. Code that needs the address after this call finds it in the
    // alias.
    EXPECT_STREQ(c.m_contactAlias, "sip:m@x");
    EXPECT_EQ(c.m_timeToLive, 0);
    EXPECT_STREQ(c.m_primaryAddressOfRecord, "");
    EXPECT_EQ(c.m_timestamp, 0);
    EXPECT_NE(traced.find("XdmContactBase::retrieveContact:"), std::string::npos) << traced;
    EXPECT_NE(traced.find("(aor=,primProfId=0),type=0,pri=0.00,ttl=0,"), std::string::npos) << traced;
    EXPECT_NE(traced.find(",ts=0,"), std::string::npos) << traced;
}

TEST_P(XdmContactLookupTest, AssociatedListSkipsTheExcludedContact)
{
    // The associated endpoint 90 is created before the contacts of endpoints 65 and 66 that refer
    // to it.
    ASSERT_TRUE(m_translation.createAssociatedEndpoint(90));
    addContact(65, 131, "10.13.0.1", 5060, "sip:g@x", 0, "", 90);
    addContact(66, 132, "10.13.0.2", 5060, "sip:h@x", 0, "", 90);
    XDM::XdmContactList list;
    list.add(std::make_unique<XdmEndpointContact_t>());
    // The answer is the size of the list and not the number added: one record was there, 131 is
    // excluded and 132 is appended at index 1, which gives 2. A caller that wants the number added
    // has to take the earlier size off.
    EXPECT_EQ(m_model.retrieveList(m_platform, m_translation, 90, 131, 0xFFFFFFFFu, list), 2)
        << "the record already listed counts";
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(1).m_id, 132);
    EXPECT_EQ(m_model.countEndpointContact(m_platform, 65, false), 1);
    EXPECT_EQ(m_model.countEndpointContact(m_platform, 0, false), 0);
}

TEST_P(XdmEndpointContactModelTest, QueriesByCriteriaAndAWalkAcrossEndpoints)
{
    addEndpoint(41, "mona", 5);
    addEndpoint(42, "nick", 5);
    ASSERT_EQ(command(XDM_COMMAND_CREATE, contactOf("mona", "10.14.0.1", 5060, XDM_TRANSPORT_UDP)), XDM_CAT_SUCCESS);
    ASSERT_EQ(command(XDM_COMMAND_CREATE, contactOf("mona", "10.14.0.2", 5060, XDM_TRANSPORT_UDP)), XDM_CAT_SUCCESS);
    ASSERT_EQ(command(XDM_COMMAND_CREATE, contactOf("nick", "10.14.0.3", 5060, XDM_TRANSPORT_UDP)), XDM_CAT_SUCCESS);
    // Runs one query and returns the hosts in the order of the records. Type 0 lists every match,
    // 1 gives one contact of the criteria, 2 goes on from the contact and endpoint given, and 3
    // gives the first contact. An image that cannot be parsed gives an empty list, as does a query
    // without matches.
    auto query = [&](int16_t type, int32_t contactId, int32_t endpointId, const char* name) {
        XdmQueryEndpointContact_t request;
        request.set(type, contactId, endpointId, name, "", 0, -1, 0);
        const auto image = imageOf(request);
        XdmEndpointContact model;
        std::vector<std::string> hosts;
        if (model.parseQuery(image.data(), static_cast<int32_t>(image.size())) != XDM_CAT_SUCCESS)
            return hosts;
        int32_t count = 0;
        model.query(m_platform, m_database, count);
        // The hosts are copied into strings while the model is alive, since the model ends with
        // the lambda. A null record marks the end of the walk.
        for (XdmBase_t* r = model.firstQuery(); r != nullptr; r = model.nextQuery())
            hosts.push_back(static_cast<XdmEndpointContact_t*>(r)->m_host);
        return hosts;
    };
    // The counter is read first and compared by difference, because it may already hold queries
    // from earlier steps on the same platform.
    const int32_t queried = m_platform.statistics().getQueried(XDM_MODEL_ENDPOINT_CONTACT);
    EXPECT_EQ(query(0, 0, 0, "mona"), (std::vector<std::string>{"10.14.0.1", "10.14.0.2"}));
    EXPECT_EQ(m_platform.statistics().getQueried(XDM_MODEL_ENDPOINT_CONTACT), queried + 2) << "each contact read";
    EXPECT_EQ(query(0, 0, 0, "").size(), 3u) << "no criterion: every contact";
    // The highest id of endpoint 41 is the last contact of that endpoint, so a step from there has
    // to cross over to endpoint 42. With contact id 0 the same step begins at the first contact of
    // 41.
    const int32_t last = count("select max(EPT_CONTACT_DEVICE_ID) from EPT_CONTACT_DEVICE_T where EP_ID = 41");
    EXPECT_EQ(query(2, last, 41, ""), (std::vector<std::string>{"10.14.0.3"})) << "the walk goes on with endpoint 42";
    EXPECT_EQ(query(2, 0, 41, ""), (std::vector<std::string>{"10.14.0.1"})) << "a walk step is one contact";
    EXPECT_EQ(query(3, 0, 0, ""), (std::vector<std::string>{"10.14.0.1"})) << "the first contact";
    EXPECT_EQ(query(1, 0, 0, "mona").size(), 1u) << "one contact of the criteria";
    EXPECT_TRUE(query(0, 0, 0, "nobody").empty());
}

TEST_P(XdmEndpointContactModelTest, TranslateAllRebuildsTheContactsOfTheDatabase)
{
    addEndpoint(43, "olga", 5, 0, 1, 0);
    ASSERT_EQ(command(XDM_COMMAND_CREATE, contactOf("olga", "10.15.0.1", 5060, XDM_TRANSPORT_UDP)), XDM_CAT_SUCCESS);
    ASSERT_EQ(command(XDM_COMMAND_CREATE, contactOf("olga", "10.15.0.2", 5061, XDM_TRANSPORT_TCP)), XDM_CAT_SUCCESS);
    const auto before = translated(43);
    ASSERT_EQ(before.size(), 2u);
    // Removes the contacts from the translation data only. The database rows stay and are the
    // source for the rebuild.
    for (const XLA::TblContact& c : before)
        ASSERT_EQ(XLA::xlaRemoveContact(c.m_bindingId), 0);
    ASSERT_TRUE(translated(43).empty());
    XdmEndpointContact model;
    AucString order(64);
    // The rebuild goes by ascending contact id, which is the order of creation here. The
    // comparison below goes index by index and relies on both lists having the same order.
    order = "EPT_CONTACT_DEVICE_ID";
    m_translation.beginCommand();
    EXPECT_EQ(model.translateAll(m_platform, m_database, &m_translation, order, nullptr), XDM_CAT_SUCCESS);
    m_translation.endCommand(true);
    const auto after = translated(43);
    ASSERT_EQ(after.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
    {
        // The id is the stored one and not newly drawn, so whatever refers to a contact by its id
        // still fits after a rebuild.
        EXPECT_EQ(after[i].m_bindingId, before[i].m_bindingId);
        EXPECT_STREQ(after[i].m_host, before[i].m_host);
        EXPECT_EQ(after[i].m_port, before[i].m_port);
        EXPECT_STREQ(after[i].m_contactUri, before[i].m_contactUri);
        // The attribute word is compared whole, so each bit written at creation has to come back
        // from the stored columns, for the UDP contact and the TCP contact alike.
        EXPECT_EQ(after[i].m_contactAttrs, before[i].m_contactAttrs);
    }
}
