// The endpoint's three forms: record to model and back, model and record to
// the translation row, the attribute composites, the serving SIP process
// names, operational-state inference, the media defaults, the static contact
// of an address, the management form, and a partner node's change applied to
// the real translation files and found by another process.
#include "ShmTestEnv.h"
#include "XdmConfiguration.h"
#include "XdmEndpoint.h"
#include "XdmEndpointContact.h"
#include "XdmEndpointModel.h"
#include "XdmPlatform.h"
#include "XdmPropagateEndpoint.h"
#include "XdmTranslationServer.h"
#include "XlaData.h"
#include "XlaStore.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

using XDM::XdmEndpoint;

namespace
{
// The registration word: type, state, granted, admin, oper.
uint16_t word(int type, int state, int admin, int oper = 0)
{
    // Type takes bits 0 and 1, state bits 2 and 3, the granted flag bit 4 and is always set, admin
    // starts at bit 7 and oper at bit 9. For example word(1, 2, 3) is 1 + 8 + 16 + 384 = 409.
    return static_cast<uint16_t>(type | (state << 2) | (1 << 4) | (admin << 7) | (oper << 9));
}

// A static, registered and active SIP endpoint is the common starting point, and tests change what
// they need. An accountAuth of 1 makes it a subscriber, 2 an endpoint-based one. The name is
// copied without a length check, so it must fit the record's field.
XdmEndpoint_t record(int32_t id, const char* name, int16_t accountAuth)
{
    XdmEndpoint_t r;
    r.m_id = id;
    std::strcpy(r.m_name, name);
    r.m_endpointType = XdmEndpoint::TYPE_SIP;
    r.m_accountAuth = accountAuth;
    r.m_registration = word(XDM::XDM_RRQ_TYPE_STATIC, XDM::XDM_RRQ_STATE_REGISTERED, XDM::XDM_EP_STATE_ACTIVE);
    return r;
}

// A model filled from a record under a command type.
struct sModel : XdmEndpoint
{
    // The command type has to be set first, because setEndpointData reads it: under a create an
    // unassigned admin state becomes active, under a modify it stays unassigned.
    void fill(const XdmEndpoint_t& r, XdmCommandCategoryEnum command)
    {
        setCommandType(command);
        setEndpointData(r);
    }
};
} // namespace

TEST(XdmEndpointTranslation, AttributeCompositesSetAndClearTheirBits)
{
    // The flag adds 0x20 to the attributes already there, and passing 0 leaves them as they were.
    EXPECT_EQ(XdmEndpoint::getAttributesComposite(0x1, 1), 0x21);
    EXPECT_EQ(XdmEndpoint::getAttributesComposite(0x1, 0), 0x1);
    // The arguments are transport, existing attributes, failover and keyset use. Here 0x200 is
    // kept, transport adds 0x4, failover 0x20 and keyset 0x40, which makes 0x264. Keyset values 1
    // and 2 both set 0x40, while 3 does not.
    EXPECT_EQ(XdmEndpoint::getXlaAttributesComposite(4, 0x200, 1, 1), 0x264);
    EXPECT_EQ(XdmEndpoint::getXlaAttributesComposite(2, 0, 0, 2), 0x42);
    EXPECT_EQ(XdmEndpoint::getXlaAttributesComposite(1, 0, 0, 3), 0x1) << "secondary keyset is not marked";
    EXPECT_EQ(XdmEndpoint::getXlaAttributes2Composite(0x1, 1), 0x2001);
    // Clearing must remove 0x2000 alone and keep the low bit. The third composite does the same
    // with 0x8000, where an unassigned VIP value clears the bit.
    EXPECT_EQ(XdmEndpoint::getXlaAttributes2Composite(0x2001, 0), 0x1);
    EXPECT_EQ(XdmEndpoint::getXlaAttributes3Composite(0x1, XDM::XDM_EP_VIP_YES), 0x8001);
    EXPECT_EQ(XdmEndpoint::getXlaAttributes3Composite(0x8001, XDM::XDM_EP_VIP_UNASSIGNED), 0x1);
    EXPECT_EQ(XdmEndpoint::getRegistrationState(0x2000), 1);
    // All bits below 0x2000 are set here and the answer is still 0, so that one bit alone decides
    // the state.
    EXPECT_EQ(XdmEndpoint::getRegistrationState(0x1FFF), 0);
}

TEST(XdmEndpointTranslation, RegisterProcessNamesCarryClusterNodeAndSignallingId)
{
    struct Case
    {
        const char* name;
        int32_t cluster;
        int32_t signalling;
    };
    // Two digits after "uagate" are the node and two more the signalling id, so "uagate1102" gives
    // 11 and 2. A single third digit is ignored, and one digit alone is not a node. Another
    // prefix, an empty name and null all give 0 for both.
    const Case cases[] = {
        {"uagate11", 11, 0}, {"uagate1102", 11, 2}, {"uagate110", 11, 0}, {"uagate1", 0, 0},
        {"sipgate11", 0, 0}, {"", 0, 0},          {nullptr, 0, 0},      {"uagate", 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(XdmEndpoint::getClusterNodeId(c.name), c.cluster) << (c.name ? c.name : "null");
        EXPECT_EQ(XdmEndpoint::getSignalingId(c.name), c.signalling) << (c.name ? c.name : "null");
    }
    // The node id in at least two digits, as "%.2d" writes it, the text cut
    // to 15 characters and the NUL.
    struct sName
    {
        int32_t id;
        const char* name;
    };
    // Two digits are a minimum, so 100 keeps three and -1 becomes "-01". The last name is the
    // longest that fits: 6 letters and 9 digits are 15 characters, and the NUL fills the sixteenth
    // byte.
    const sName names[] = {{0, "uagate00"},   {3, "uagate03"},   {10, "uagate10"},
                           {99, "uagate99"},  {100, "uagate100"}, {-1, "uagate-01"},
                           {123456789, "uagate123456789"}};
    for (const sName& n : names)
    {
        AucString name{16};
        XdmEndpoint::getRegisterProcess(n.id, name);
        // The unary minus of AucString yields its text as a C string.
        EXPECT_STREQ(-name, n.name) << n.id;
        char buffer[16];
        // The buffer is filled with a visible character first, so a missing terminator would leave
        // x's behind the name and fail the comparison.
        std::memset(buffer, 'x', sizeof buffer);
        XdmEndpoint::getRegisterProcess(n.id, buffer);
        EXPECT_EQ(std::string(buffer), n.name) << n.id;
        // Names read back just for nodes of up to two digits, since reading takes two: "uagate110"
        // above gives node 11, not 110.
        if (n.id >= 0 && n.id <= 99)
        {
            EXPECT_EQ(XdmEndpoint::getClusterNodeId(buffer), n.id) << "the name reads back";
        }
    }
    // There is nothing to compare. The call has to return without writing through the null
    // pointer.
    XdmEndpoint::getRegisterProcess(11, static_cast<char*>(nullptr));
}

TEST(XdmEndpointTranslation, OperationalStateIsInferredNeverTaken)
{
    struct Case
    {
        XdmCommandCategoryEnum command;
        int admin;
        int rrq;
        int oper;  // in the command: always overwritten
        int wantAdmin;
        int wantOper;
    };
    // The wanted operational state follows from the registration state: 0 gives 0, 1 gives 3, and
    // 2 gives the admin state after its own defaulting. In each row the oper value sent differs
    // from the one wanted, so a model that took it over would fail.
    const Case cases[] = {
        {XDM_COMMAND_CREATE, 0, 1, 1, 1, 3},  // admin becomes ACTIVE; unregistered blocks all
        {XDM_COMMAND_CREATE, 0, 2, 3, 1, 1},  // registered: the admin state
        {XDM_COMMAND_MODIFY, 0, 2, 1, 0, 0},  // a modify keeps UNASSIGNED
        {XDM_COMMAND_CREATE, 2, 2, 0, 2, 2},
        {XDM_COMMAND_CREATE, 2, 0, 1, 2, 0},  // rrq state unassigned
    };
    for (const Case& c : cases)
    {
        XdmEndpoint_t r = record(1, "ep", 2);
        r.m_registration = word(1, c.rrq, c.admin, c.oper);
        sModel model;
        model.fill(r, c.command);
        EXPECT_EQ(model.adminState(), c.wantAdmin) << c.admin << "/" << c.rrq;
        EXPECT_EQ(model.operState(), c.wantOper) << c.admin << "/" << c.rrq;
        EXPECT_EQ(model.rrqState(), c.rrq);
    }
}

TEST(XdmEndpointTranslation, RecordAndModelRoundTrip)
{
    XdmEndpoint_t r = record(42, "Alice", 2);
    // The address is given without brackets and comes back with them, both from the model and in
    // the output record.
    std::strcpy(r.m_ipAddress, "2001:db8::1");
    std::strcpy(r.m_altIpAddress, "2001:db8::2");
    std::strcpy(r.m_mgmtIpAddress, "10.0.0.9");
    r.m_port = 5060;
    r.m_altPort = 5062;
    r.m_attributes3 = 0x77;
    r.m_iceSupport = 1;
    r.m_endpointLocationID = 7;
    std::strcpy(r.m_endpointLocationName, "Floor3");
    std::strcpy(r.m_endpointProviderName, "Carrier");
    // A registration state and a date are put in so that the checks at the end can show they are
    // dropped, not merely absent.
    r.m_registrationState = 1;
    std::strcpy(r.m_dateLastUpdate, "1999-01-01 00:00:00");
    std::strcpy(r.m_countryCode, "49");
    sModel model;
    model.fill(r, XDM_COMMAND_CREATE);
    EXPECT_STREQ(model.getAddress(), "[2001:db8::1]");

    XdmEndpoint_t out;
    // The target is filled beforehand with values the source does not have. The source's second
    // address and port are set too, so both copying them and clearing the target would be noticed.
    std::strcpy(out.m_altIpAddress, "kept");
    out.m_altPort = 99;
    out.m_isRedSky = true;
    model.getEndpointData(out);
    EXPECT_STREQ(out.m_ipAddress, "[2001:db8::1]");
    EXPECT_STREQ(out.m_altIpAddress, "kept") << "the second address stays the target's";
    EXPECT_EQ(out.m_altPort, 99);
    EXPECT_TRUE(out.m_isRedSky);
    EXPECT_EQ(out.m_id, 42);
    EXPECT_STREQ(out.m_name, "Alice");
    EXPECT_EQ(out.m_attributes3, 0x77);
    EXPECT_EQ(out.m_iceSupport, 1);
    EXPECT_EQ(out.m_endpointLocationID, 7);
    EXPECT_STREQ(out.m_endpointLocationName, "Floor3");
    EXPECT_STREQ(out.m_endpointProviderName, "Carrier");
    EXPECT_STREQ(out.m_countryCode, "49");
    EXPECT_EQ(out.m_registrationState, 0) << "the record's registration state is not taken over";
    EXPECT_STREQ(out.m_dateLastUpdate, "") << "nor its date of last update";
}

TEST(XdmEndpointTranslation, ModelToTranslationRow)
{
    XdmEndpoint_t r = record(7, "2001", 1);
    // The country code is one character longer than the row keeps: "4912" arrives as "491".
    std::strcpy(r.m_countryCode, "4912");
    r.m_transport = 4;
    r.m_serverFailover = 1;
    r.m_keysetUse = 1;
    r.m_vip = 1;
    r.m_attributes3 = 0x1;
    r.m_sessions = 8;
    std::strcpy(r.m_addressOfRecord, "sip:2001@example.com");
    std::strcpy(r.m_registerProcess, "uagate1102");
    std::strcpy(r.m_associatedSubscriberDn, "4930100");
    r.m_timeToLive = 120;
    r.m_srtpMode = 3;
    sModel model;
    model.fill(r, XDM_COMMAND_CREATE);
    // The text keeps its upper and lower case in the row, and the last argument becomes the alias
    // type.
    model.addAliasId(1, "Alice@Example.com", 2);
    model.addAliasId(2, "2001", 5);

    XLA::Endpoint row;
    model.setXlaEndpointData(row);
    EXPECT_EQ(row.m_epId, 7u);
    EXPECT_EQ(row.m_endpointType, XdmEndpoint::TYPE_SIP);
    EXPECT_EQ(row.m_clusterNodeId, 11);
    // The register process "uagate1102" supplies node 11 here, but its trailing 02 is not used on
    // this path. The conversion straight from a record, tested further down, does take it.
    EXPECT_EQ(row.m_signalingId, 0) << "the model's signalling id is 0";
    EXPECT_EQ(row.m_timeToLive, 120);
    EXPECT_EQ(row.m_srtpMode, 3);
    EXPECT_EQ(std::string(row.m_associatedSubscriberDn.c_str()), "4930100");
    EXPECT_EQ(std::string(row.m_data.m_countryCode), "491");
    // The three bits come from transport 4, the server failover and the keyset use. The third
    // attribute word keeps its 0x1 and gains 0x8000 from the VIP setting.
    EXPECT_EQ(row.m_data.m_attributes, 0x4u | 0x20u | 0x40u);
    EXPECT_EQ(row.m_data.m_attributes3, 0x8001u);
    EXPECT_TRUE(row.m_data.m_vip);
    EXPECT_TRUE(row.m_data.m_registered);
    EXPECT_EQ(row.m_data.m_maxSess, 8);
    EXPECT_EQ(std::string(row.m_defaultHomeDn.c_str()), "2001") << "a subscriber's own name";
    EXPECT_EQ(std::string(row.m_aor.c_str()), "sip:2001@example.com");
    ASSERT_EQ(row.m_aliases.count(), 2);
    EXPECT_STREQ(row.m_aliases[0].m_text, "Alice@Example.com");
    EXPECT_EQ(row.m_aliases[0].m_type, 2);
    // This alias was added with 2 as its first argument, so the row's tag is not that argument as
    // given.
    EXPECT_EQ(row.m_aliases[1].m_tag, 1);

    XdmEndpoint_t trunk = record(8, "trunk", 2);
    sModel other;
    other.fill(trunk, XDM_COMMAND_CREATE);
    XLA::Endpoint trunkRow;
    other.setXlaEndpointData(trunkRow);
    EXPECT_TRUE(trunkRow.m_defaultHomeDn.empty()) << "an endpoint-based one gets none";
    EXPECT_EQ(trunkRow.m_data.m_countryCode[0], '\0');

    // Five aliases fit, and a sixth is still within the limit. The model accepts the seventh as
    // well; it is the conversion to the row that throws, so callers must expect the exception
    // there.
    for (int i = 0; i < 5; ++i)
        other.addAliasId(i, "a", 1);
    XLA::Endpoint full;
    other.setXlaEndpointData(full);
    EXPECT_EQ(full.m_aliases.count(), 5);
    other.addAliasId(5, "b", 1);
    other.addAliasId(6, "c", 1);
    EXPECT_THROW(other.setXlaEndpointData(full), std::runtime_error) << "a seventh alias";
}

// The media settings reach the translation row (and its image for the
// partner node) as the endpoint holds them, unassigned (-1) included, from
// the model and from a record alike.
TEST(XdmEndpointTranslation, MediaSettingsReachTheRowAsTheEndpointHoldsThem)
{
    struct sCase
    {
        int16_t m_srtp, m_anat, m_ice, m_aei, m_dtls;
    };
    // The rows mix -1, 0 and positive values and vary the order between the fields, so two swapped
    // settings or a -1 replaced by a default would be caught.
    const sCase cases[] = {{-1, -1, -1, -1, -1}, {2, 1, 0, 5, 2}, {0, 2, 1, 1, 0}};
    for (const sCase& c : cases)
    {
        XdmEndpoint_t r = record(11, "2011", 2);
        r.m_srtpType = c.m_srtp;
        r.m_anatSupport = c.m_anat;
        r.m_iceSupport = c.m_ice;
        r.m_aeiSupport = c.m_aei;
        r.m_dtlsSupport = c.m_dtls;
        sModel model;
        model.fill(r, XDM_COMMAND_MODIFY);
        XLA::Endpoint fromModel;
        model.setXlaEndpointData(fromModel);
        XLA::Endpoint fromRecord;
        XdmEndpoint::setXlaEndpointData(fromRecord, r);
        // The model and the record take different overloads of setXlaEndpointData, and the same
        // checks hold both to one result.
        for (const XLA::Endpoint* row : {&fromModel, &fromRecord})
        {
            const XLA::EndpointData& d = row->m_data;
            // The casts compare the settings as numbers. A -1 kept in a narrow unsigned field
            // would come out as 255 and fail.
            EXPECT_EQ(static_cast<int>(d.m_srtp), c.m_srtp);
            EXPECT_EQ(static_cast<int>(d.m_anat), c.m_anat);
            EXPECT_EQ(static_cast<int>(d.m_ice), c.m_ice);
            EXPECT_EQ(static_cast<int>(d.m_aei), c.m_aei);
            EXPECT_EQ(static_cast<int>(d.m_dtls), c.m_dtls);
            unsigned char image[XDM::XDM_ENDPOINT_ROW_SIZE] = {};
            XDM::xdmEndpointRowImage(*row, image);
            // Copying the bytes avoids reading an int through a pointer that may not be aligned
            // for it. The value is taken in the byte order of this machine.
            const auto at = [&](std::size_t offset) {
                int32_t value = 0;
                std::memcpy(&value, image + offset, sizeof value);
                return value;
            };
            // The offsets are written out and not derived from the row type, because the image is
            // a layout shared with the partner node. Moving a field fails here even if both sides
            // of this program were changed together.
            EXPECT_EQ(at(68), c.m_srtp);
            EXPECT_EQ(at(76), c.m_anat);
            EXPECT_EQ(at(92), c.m_ice);
            EXPECT_EQ(at(96), c.m_aei);
            EXPECT_EQ(at(100), c.m_dtls);
        }
    }
}

TEST(XdmEndpointTranslation, RecordToTranslationRowCountsBlockedH323AsUnregistered)
{
    struct Case
    {
        int16_t type;
        int admin;
        bool registered;
    };
    // All rows carry registration state 2, so a false comes from type and admin state together.
    // Types 0 and 1 count as unregistered with admin 3 and 2, while type 3 stays registered with
    // admin 3.
    const Case cases[] = {{0, 3, false}, {1, 2, false}, {2, 1, true}, {3, 3, true}};
    for (const Case& c : cases)
    {
        XdmEndpoint_t r = record(9, "gw", 2);
        r.m_endpointType = c.type;
        r.m_registration = word(1, 2, c.admin);
        XLA::Endpoint row;
        // The row starts with an alias in it, which the conversion from a record must remove. A
        // reused row then cannot keep aliases of another endpoint.
        row.m_aliases.add(XLA::Alias{});
        XdmEndpoint::setXlaEndpointData(row, r);
        EXPECT_EQ(row.m_data.m_registered, c.registered) << c.type << "/" << c.admin;
        EXPECT_EQ(row.m_aliases.count(), 0);
    }
    XdmEndpoint_t subscriber = record(10, "3001", 1);
    std::strcpy(subscriber.m_registerProcess, "uagate1102");
    XLA::Endpoint row;
    XdmEndpoint::setXlaEndpointData(row, subscriber);
    EXPECT_EQ(row.m_clusterNodeId, 11);
    EXPECT_EQ(row.m_signalingId, 2) << "a record's signalling id from its register process";
    EXPECT_EQ(std::string(row.m_defaultHomeDn.c_str()), "3001");

    // From here the direction is reversed: what the translation data reports is written over the
    // subscriber's record, replacing the "uagate1102" set above.
    XLA::EndpointData data;
    data.m_registered = false;
    // This bit of the second attribute word is what sets the record's registration state to 1. It
    // is independent of m_registered, which is false here and goes into the registration word.
    data.m_attributes2 = 0x2000;
    data.m_clusterNodeId = 12;
    data.m_timeToLive = 1800;
    XdmEndpoint::setXdmEndpointData(data, subscriber);
    // The shift and mask take bits 2 and 3 out of the registration word, the place where word()
    // puts the state.
    EXPECT_EQ((subscriber.m_registration >> 2) & 0x3, XDM::XDM_RRQ_STATE_UNREGISTERED);
    EXPECT_EQ(subscriber.m_registrationState, 1);
    EXPECT_STREQ(subscriber.m_registerProcess, "uagate12") << "the reply's serving process";
    EXPECT_EQ(subscriber.m_timeToLive, 1800);
    // From a whole row: the serving process of its cluster node, its time to live.
    XLA::Endpoint served;
    served.m_data.m_registered = true;
    // The whole-row overload reads the node and the time to live from the row itself. The same
    // fields inside its m_data are left alone here, so using those would not give "uagate22" and
    // 3600.
    served.m_clusterNodeId = 22;
    served.m_timeToLive = 3600;
    XdmEndpoint::setXdmEndpointData(served, subscriber);
    EXPECT_EQ((subscriber.m_registration >> 2) & 0x3, XDM::XDM_RRQ_STATE_REGISTERED);
    EXPECT_STREQ(subscriber.m_registerProcess, "uagate22");
    EXPECT_EQ(subscriber.m_timeToLive, 3600);
}

TEST(XdmEndpointTranslation, UnassignedMediaSettingsTakeTheirDefaults)
{
    struct Case
    {
        int32_t attributes;
        int rrqType;
        int16_t accountAuth;
        int32_t ice, dtls, fork, srtpMode;
    };
    // The first row is dynamic like the second but has attribute 0x200, and gets the static values
    // for ICE, DTLS and forking. That attribute must therefore be tested before the registration
    // type. The last two rows differ from the second in account type and registration type alone.
    const Case cases[] = {
        {0x200, 3, 1, 1, 1, 2, 0},  // SIP-Q before DYNAMIC
        {0, 3, 1, 0, 0, 0, 0},      // dynamic subscriber
        {0, 3, 2, 0, 0, 0, 1},      // dynamic, not a subscriber: SRTP mode ENABLED
        {0, 1, 1, 1, 1, 2, 1},      // static subscriber
    };
    for (const Case& c : cases)
    {
        XdmEndpoint_t r = record(1, "x", c.accountAuth);
        r.m_attributes = c.attributes;
        r.m_registration = word(c.rrqType, 1, 1);
        // -1 means unassigned, and the defaults apply to that value. Zero is a setting of its own
        // and must not be used here to mean "not given".
        r.m_iceSupport = r.m_dtlsSupport = r.m_sipUaForkingSupport = r.m_srtpMode = r.m_aeiSupport = -1;
        sModel model;
        model.fill(r, XDM_COMMAND_CREATE);
        EXPECT_EQ(model.getDefaultIceSupport(), c.ice);
        EXPECT_EQ(model.getDefaultDtlsSupport(), c.dtls);
        EXPECT_EQ(model.getDefaultSipUaForkingSupport(), c.fork);
        EXPECT_EQ(model.getDefaultSrtpMode(), c.srtpMode);
        // AEI support has no substitute value, so an unassigned one stays -1 in all the cases.
        EXPECT_EQ(model.getDefaultAeiSupport(), -1);
    }
    XdmEndpoint_t given = record(1, "x", 1);
    given.m_iceSupport = 2;
    given.m_aeiSupport = 7;
    sModel model;
    model.fill(given, XDM_COMMAND_CREATE);
    // Settings that were given pass through unchanged, even though a static subscriber would
    // otherwise get 1 for ICE.
    EXPECT_EQ(model.getDefaultIceSupport(), 2);
    EXPECT_EQ(model.getDefaultAeiSupport(), 7);
}

TEST(XdmEndpointTranslation, DateStampAndManagementForm)
{
    sModel model;
    model.setDateLastUpdate();
    const std::string date = model.getDateLastUpdate();
    // The length is asserted, not just expected, because the checks below index into the text.
    // Nineteen characters are a date and a time of day to the second with one space between.
    ASSERT_EQ(date.size(), 19u) << date;
    EXPECT_EQ(date[4], '-');
    EXPECT_EQ(date[10], ' ');
    EXPECT_EQ(date[13], ':');

    XdmEndpoint_t r = record(1, "x", 1);
    // The management form drops the brackets that the model puts around an IPv6 address, and does
    // so in all three address fields of the record it is given.
    std::strcpy(r.m_ipAddress, "[2001:db8::1]");
    std::strcpy(r.m_altIpAddress, "[::2]");
    std::strcpy(r.m_mgmtIpAddress, "[::3]");
    model.guiConvert(&r);
    EXPECT_STREQ(r.m_ipAddress, "2001:db8::1");
    EXPECT_STREQ(r.m_altIpAddress, "::2");
    EXPECT_STREQ(r.m_mgmtIpAddress, "::3");
    // A null record has to be accepted and ignored.
    model.guiConvert(nullptr);
}

namespace
{
// The endpoint id found under the alias by a look-up in a child process.
int32_t translationLookUpElsewhere(const std::string& text)
{
    // The child hands its answer back as an exit status, which has 8 bits. Ids used with this
    // helper must therefore stay below 255: 0 means not found, and 255 marks a failed look-up and
    // is returned as -1.
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const std::string path = XLA::xlaDbPath();
        const std::size_t slash = path.rfind('/');
        // The directory gets "/." appended, so "/a/b" becomes "/a/./b": the same file under a
        // different path text, set anew in the child. The path must contain a slash, or substr
        // would throw.
        XLA::xlaSetDbPath(path.substr(0, slash) + "/." + path.substr(slash));
        XLA::XlaEpInfoReqMsg req;
        req.addAlias(text.c_str());
        XLA::XlaEpInfoReplyMsg reply;
        // The child leaves through _exit right after this call, so it runs none of the test
        // program's exit handlers and does not flush output buffers copied from the parent.
        const int rc = XLA::xlaGetEpInfo(req, reply);
        ::_exit(rc != 1 ? 255 : reply.m_returnCode == XLA::XLA_RC_FOUND ? reply.m_epId : 0);
    }
    int status = 0;
    // A failed fork, a failed wait and a child that died from a signal all give -1, which no
    // expected value in the tests equals.
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

class XdmEndpointTranslationData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The configuration and the cache action are set before initialize, which is the call that
        // uses the prepared server. If it fails, the test body is skipped but TearDown still runs.
        m_server.setConfiguration(&m_configuration);
        m_server.setCacheAction(XDM::XDM_CACHE_CREATE);
        ASSERT_TRUE(m_server.initialize());
    }
    void TearDown() override
    {
        // Uncommitted translation changes of a test that stopped early are dropped before the
        // server goes down.
        XLA::xlaCommandRollback();
        m_server.terminate();
    }
    // A partner node's change: the row as the endpoint model built it.
    XdmCatalogEnum propagate(XdmCommandCategoryEnum operation, const XdmEndpoint_t& r,
                             std::initializer_list<const char*> aliases, bool flag = false)
    {
        sModel model;
        // The model is filled as for a create whatever the operation is. The operation under test
        // is passed later as the sub-command, so a modify or remove starts from the same defaulted
        // states.
        model.fill(r, XDM_COMMAND_CREATE);
        for (const char* a : aliases)
            model.addAliasId(0, a, 1);
        // The row is built into the model's own xlaEndpoint, since propagate takes no row as an
        // argument. It has to be complete, aliases included, before that call.
        model.setXlaEndpointData(model.xlaEndpoint());
        model.setCommandType(XDM_COMMAND_PROPAGATE);
        model.setSubCommand(operation);
        model.setTranslateFlag(flag);
        const XdmCatalogEnum result = model.propagate(m_platform, &m_server);
        // The helper ends the translation transaction itself: a success is committed so that
        // another process can find it, and anything else is rolled back so that it cannot affect
        // the next step.
        if (result == XDM_CAT_SUCCESS)
            XLA::xlaCommandCommit();
        else
            XLA::xlaCommandRollback();
        return result;
    }

    // Members are destroyed in reverse order, so the node environment declared first outlives the
    // server, and so does the configuration whose address the server was given.
    shmtest::cShmTestNode m_node;
    XDM::XdmConfiguration m_configuration;
    XDM::XdmPlatform m_platform;
    XDM::XdmTranslationServer m_server;
};
} // namespace

TEST_F(XdmEndpointTranslationData, APartnersChangeReachesTheTranslationData)
{
    const XdmEndpoint_t r = record(61, "Erin", 2);
    ASSERT_EQ(propagate(XDM_COMMAND_CREATE, r, {"Erin@Example.NET", "4961"}), XDM_CAT_SUCCESS);
    // The alias was stored in mixed case and is found in all lower and all upper case, so the
    // look-up ignores case.
    EXPECT_EQ(translationLookUpElsewhere("erin@example.net"), 61);
    EXPECT_EQ(translationLookUpElsewhere("ERIN@EXAMPLE.NET"), 61);
    EXPECT_EQ(translationLookUpElsewhere("4961"), 61);

    XdmEndpoint_t changed = r;
    changed.m_attributes4 = 0x10;
    // The change carries no aliases, and the look-up by "4961" below still succeeds. A modify
    // therefore leaves the stored aliases in place while the attributes are replaced.
    EXPECT_EQ(propagate(XDM_COMMAND_MODIFY, changed, {}), XDM_CAT_SUCCESS);
    XLA::XlaEpInfoReqMsg req;
    req.addAlias("4961");
    XLA::XlaEpInfoReplyMsg reply;
    ASSERT_EQ(XLA::xlaGetEpInfo(req, reply), 1);
    EXPECT_EQ(reply.m_epId, 61);
    EXPECT_EQ(reply.m_attributes4, 0x10u);

    EXPECT_EQ(propagate(XDM_COMMAND_REMOVE, r, {}, true), XDM_CAT_SUCCESS);
    // The expected 0 means that the look-up ran and found nothing. A look-up that failed would
    // give -1 and not pass for a removal.
    EXPECT_EQ(translationLookUpElsewhere("4961"), 0);
    EXPECT_EQ(translationLookUpElsewhere("erin@example.net"), 0);
}

// An endpoint whose AEI support is left to its default (-1) and whose SRTP
// support is unassigned is found in the translation data with those values,
// as the database holds them.
TEST_F(XdmEndpointTranslationData, UnassignedMediaSettingsAreFoundAsStored)
{
    XdmEndpoint_t r = record(63, "Gail", 2);
    r.m_srtpType = -1;
    r.m_aeiSupport = -1;
    // One setting with an ordinary value is stored beside the two unassigned ones, so the check
    // also covers that -1 does not spill into its neighbours.
    r.m_iceSupport = 2;
    ASSERT_EQ(propagate(XDM_COMMAND_CREATE, r, {"4963"}), XDM_CAT_SUCCESS);
    XLA::XlaEpInfoReqMsg req;
    req.addAlias("4963");
    XLA::XlaEpInfoReplyMsg reply;
    ASSERT_EQ(XLA::xlaGetEpInfo(req, reply), 1);
    EXPECT_EQ(reply.m_epId, 63);
    EXPECT_EQ(static_cast<int>(reply.m_aei), -1);
    EXPECT_EQ(static_cast<int>(reply.m_srtp), -1);
    EXPECT_EQ(static_cast<int>(reply.m_ice), 2);
}

TEST_F(XdmEndpointTranslationData, OtherOperationsAndAnInactiveServerWriteNothing)
{
    const XdmEndpoint_t r = record(62, "Finn", 2);
    // Only the operations that change an endpoint have a meaning for a partner. A query is
    // answered with this code, and the helper then rolls back.
    EXPECT_EQ(propagate(XDM_COMMAND_QUERY, r, {"4962"}), static_cast<XdmCatalogEnum>(5));
    m_server.setTranslationActive(false);
    // With translation switched off a create still answers success, so the result alone does not
    // tell that nothing was written. The look-up afterwards does.
    EXPECT_EQ(propagate(XDM_COMMAND_CREATE, r, {"4962"}), XDM_CAT_SUCCESS);
    m_server.setTranslationActive(true);
    EXPECT_EQ(translationLookUpElsewhere("4962"), 0);
}

TEST_F(XdmEndpointTranslationData, StaticContactOfAnAddress)
{
    XdmEndpoint_t r = record(63, "Gail", 2);
    r.m_transport = 2;
    r.m_keysetUse = 1;
    r.m_timeToLive = 300;
    r.m_srtpType = 1;
    r.m_bestEffortSRTPwSDES = 0;
    r.m_dnsSrv = 1;
    r.m_dtlsSupport = 1;
    r.m_attributes4 = 0x2;
    r.m_associatedEndpointId = 5;
    sModel model;
    model.fill(r, XDM_COMMAND_CREATE);
    struct Case
    {
        const char* host;
        int attributes;
    };
    // 0x400: the registered state of the contact.
    const Case cases[] = {
        {"10.0.0.1", 0x4000 | 0x8000 | 0x2000000 | 0x8000000 | 0x400},
        {"[2001:db8::7]", 0x2000 | 0x4000 | 0x8000 | 0x2000000 | 0x8000000 | 0x400},
        {"pbx.example.com", 0x1000 | 0x4000 | 0x8000 | 0x2000000 | 0x8000000 | 0x400},
    };
    std::set<int32_t> ids;
    for (const Case& c : cases)
    {
        XdmEndpointContact_t contact;
        model.setContactData(m_server, contact, c.host, 5070, true);
        EXPECT_EQ(contact.m_attributes, c.attributes) << c.host;
        EXPECT_STREQ(contact.m_host, c.host);
        EXPECT_EQ(contact.m_port, 5070);
        EXPECT_EQ(contact.m_endpointId, 63);
        EXPECT_STREQ(contact.m_endpointName, "Gail");
        EXPECT_EQ(contact.m_transportType, 2);
        EXPECT_EQ(contact.m_type, 1);
        EXPECT_EQ(contact.m_timeToLive, 300);
        // The expiration time equals the time to live of 300, so it is a duration at this point
        // and not a clock time.
        EXPECT_EQ(contact.m_expirationTime, 300);
        EXPECT_EQ(contact.m_associatedEndpointId, 5);
        EXPECT_EQ(contact.m_registrationState & 1, 1);
        ids.insert(contact.m_id);
    }
    XdmEndpointContact_t unregistered;
    // The same address without registration loses 0x400, and its whole registration state is 0.
    // Its id is not added to the set, so the final count concerns the three contacts above.
    model.setContactData(m_server, unregistered, "10.0.0.1", 5070, false);
    EXPECT_EQ(unregistered.m_attributes & 0x400, 0);
    EXPECT_EQ(unregistered.m_registrationState, 0);
    EXPECT_EQ(ids.size(), 3u) << "each contact its own id from the one counter";
}
