// Endpoint records: empty and unassigned values, the registration word,
// per-bit setters, range-limited setters, conversions (mutual TLS), the
// translation row, aggregate state never carried, offsets, the frame, the
// dump and the script fillers (200-name limit, quoted empty name).
#include "XdmEndpoint.h"
#include "XdmScript.h"
#include "XlaEndpointEntry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

// The tests pass 2000 and 3336 as image lengths, so a member added or resized stops the build here
// before a buffer length goes stale.
static_assert(sizeof(XdmEndpoint_t) == 2000);
static_assert(sizeof(XdmEndpointRef_t) == 72);
static_assert(sizeof(XdmEndpointId_t) == 40);
static_assert(sizeof(XdmEndpointAliasId_t) == 176);
static_assert(sizeof(XdmCreateEndpoint_t) == 4504);
static_assert(sizeof(XdmQueryEndpoint_t) == 3336);
static_assert(sizeof(XdmRemoveEndpoint_t) == 344);

namespace
{
// Subtracts byte pointers, so the result counts bytes whatever the field's type. The field must
// lie inside the object; one placed before it would give a negative difference that turns into a
// huge std::size_t.
std::size_t offsetIn(const void* object, const void* field)
{
    return static_cast<std::size_t>(static_cast<const unsigned char*>(field) -
                                    static_cast<const unsigned char*>(object));
}
} // namespace

TEST(XdmEndpoint, EmptyAndUnassignedValues)
{
    XdmEndpoint_t e;
    EXPECT_EQ(e.m_endpointType, -2);
    EXPECT_EQ(e.m_registration, 0x95);
    EXPECT_EQ(e.m_accountAuth, 1);
    EXPECT_EQ(e.m_connectionId, -1);
    EXPECT_EQ(e.m_bestEffortSRTPwSDES, 1);
    EXPECT_EQ(e.m_endpointNNIType, -2);
    EXPECT_EQ(e.m_iceSupport, -1);
    EXPECT_EQ(e.m_srtpMode, -1);
    EXPECT_EQ(e.m_aggregateState, 2);
    EXPECT_EQ(e.m_attributesUpdateFlags, 0x0FFFFFF8);
    EXPECT_EQ(e.m_attributes4UpdateFlags, 0x00077BFF);

    // Values set beforehand show what setUnassigned replaces: the name goes, while the context and
    // the last-update date stay.
    e.m_context = 5;
    e.setDateLastUpdate("2026-01-01");
    e.setName("ep");
    e.setUnassigned();
    EXPECT_EQ(e.m_id, 0);
    EXPECT_STREQ(e.m_name, "");
    EXPECT_STREQ(e.m_ipAddress, "_");
    EXPECT_EQ(e.m_port, -1);
    EXPECT_EQ(e.m_registration, 0);
    EXPECT_EQ(e.m_attributes2, -1);
    EXPECT_EQ(e.m_attributes2UpdateFlags, 0);
    EXPECT_EQ(e.m_context, 5);
    EXPECT_STREQ(e.m_dateLastUpdate, "2026-01-01");
    // Starting from -1, where every bit is set, clearing 0x10 returns ~0x10, which is -17. The
    // mask goes from 0 to 0x10 because the setter marks the bit as touched even when it turns it
    // off.
    EXPECT_EQ(e.setAttribute2Flag(0x10, false), ~0x10);
    EXPECT_EQ(e.m_attributes2UpdateFlags, 0x10);
}

TEST(XdmEndpoint, RegistrationWordAndLimitedSetters)
{
    XdmEndpoint_t e;
    // The word is read on two scales: type 4 comes back as 4 on the gui side but as 1 on the xla
    // side, so values from different sides must not be compared.
    e.setRrqType(4);
    EXPECT_EQ(e.guiRrqType(), 4);
    EXPECT_EQ(e.xlaRrqType(), 1);
    e.setAdminState(3);
    EXPECT_EQ(e.guiAdminState(), 3);
    EXPECT_EQ(e.xlaRrqState(), 1);
    e.setOperState(2);
    EXPECT_EQ(e.guiOperState(), 2);
    e.initialAdminState();
    EXPECT_EQ(e.guiAdminState(), 0);
    EXPECT_EQ(e.guiOperState(), 2);

    EXPECT_FALSE(e.setVip(2));
    EXPECT_TRUE(e.setVip(-1));
    EXPECT_FALSE(e.setEndpointLocationID(0));
    EXPECT_TRUE(e.setEndpointLocationID(3));
    EXPECT_FALSE(e.setEndpointNNIType(4));
    EXPECT_FALSE(e.setName(nullptr));
    EXPECT_TRUE(e.setContactUri(nullptr));
    // False does not mean unchanged here: 260 characters exceed the 259 that fit beside the
    // terminator, so the first 259 are stored and the cut is reported through the result.
    EXPECT_FALSE(e.setContactUri(std::string(260, 'u').c_str()));
    EXPECT_EQ(std::strlen(e.m_contactUri), 259U);

    EXPECT_EQ(e.setRegistrationState(1) & XDM_EP_ATTR2_REGISTERED, XDM_EP_ATTR2_REGISTERED);
    EXPECT_EQ(GetEndpointTransportType(6, 0), 2);
    EXPECT_EQ(GetEndpointTransportType(0, XDM_EP_ATTR3_MTLS), 8);
    EXPECT_EQ(GetEndpointTransportType(0, 0), 0);
}

TEST(XdmEndpoint, MutualTlsAndAttributeConversions)
{
    XdmEndpoint_t e;
    // Mutual TLS has two forms. Transport 8 becomes transport 4 plus a bit in m_attributes3, with
    // the matching update bit raised, and guiConvert folds the pair back into 8. Bit 0x20 of
    // m_attributes moves to 0x80 and returns the same way.
    e.m_transport = 8;
    e.m_attributes = 0x20;
    e.xlaConvert();
    EXPECT_EQ(e.m_transport, 4);
    EXPECT_EQ(e.m_attributes3 & XDM_EP_ATTR3_MTLS, XDM_EP_ATTR3_MTLS);
    EXPECT_EQ(e.m_attributes3UpdateFlags & XDM_EP_ATTR3_MTLS, XDM_EP_ATTR3_MTLS);
    EXPECT_EQ(e.m_attributes, 0x80);
    e.guiConvert();
    EXPECT_EQ(e.m_transport, 8);
    EXPECT_EQ(e.m_attributes, 0x20);
    XdmEndpoint_t unassigned;
    unassigned.setUnassigned();
    unassigned.xlaConvert();  // transport -1: the bit is left alone
    EXPECT_EQ(unassigned.m_attributes3UpdateFlags & XDM_EP_ATTR3_MTLS, 0);
}

TEST(XdmEndpoint, TranslationRowAndAggregateStateNeverCarried)
{
    XLA::EndpointEntry row;
    row.m_id = 77;
    std::memcpy(row.m_name, "ep77", 4);
    std::memcpy(row.m_ipAddress, "192.0.2.5", 9);
    row.m_port = 5060;
    // Every bit but the sign is set, so the result shows which ones a row cannot deliver:
    // 0x7FFFFFFF becomes 0x3FFFFF98, losing bits 0, 1, 2, 5, 6 and 30.
    row.m_attributes = 0x7FFFFFFF;
    row.m_attributes2 = 0;
    row.m_registrationState = 1;
    row.m_isRedSky = 9;
    XdmEndpoint_t e;
    e.setProfile("gone");
    e.m_context = 4;
    ASSERT_TRUE(e.set(&row));
    EXPECT_EQ(e.m_id, 77);
    EXPECT_STREQ(e.m_name, "ep77");
    EXPECT_EQ(e.m_attributes, 0x3FFFFF98);
    EXPECT_EQ(e.m_serverFailover, 1);
    // The row's own second attribute word is 0, so this bit comes from m_registrationState being
    // 1.
    EXPECT_EQ(e.m_attributes2, XDM_EP_ATTR2_REGISTERED);
    EXPECT_TRUE(e.m_isRedSky);
    EXPECT_STREQ(e.m_profileName, "");
    EXPECT_EQ(e.m_context, 4);
    EXPECT_FALSE(e.set(static_cast<const XLA::EndpointEntry*>(nullptr)));

    e.m_aggregateState = 1;
    std::vector<unsigned char> image(2000);
    ASSERT_EQ(e.image(image.data(), 2000), 2000);
    XdmEndpoint_t back;
    ASSERT_TRUE(back.set(image.data(), 2000));
    EXPECT_EQ(back.m_aggregateState, 2);
    EXPECT_EQ(back.m_id, 77);
    EXPECT_FALSE(back.set(image.data(), 1999));

    const struct
    {
        // Sizes alone would not notice two equally wide members trading places, so chosen members
        // are pinned by offset too.
        const void* field;
        std::size_t offset;
    } offsets[] = {{&e.m_registerProcess, 812}, {&e.m_registration, 842},   {&e.m_profileName, 860},
                   {&e.m_addressOfRecord, 948}, {&e.m_countryCode, 1026},   {&e.m_attributesUpdateFlags, 1192},
                   {&e.m_contactUri, 1202},     {&e.m_attributes3, 1468},   {&e.m_newName, 1629},
                   {&e.m_bestEffortSRTPwSDES, 1646}, {&e.m_aggregateState, 1652}, {&e.m_isRedSky, 1958},
                   {&e.m_associatedSubscriberDn, 1968}};
    for (const auto& o : offsets)
        EXPECT_EQ(offsetIn(&e, o.field), o.offset);
    XdmCreateEndpoint_t c;
    EXPECT_EQ(offsetIn(&c, &c.m_endpoint), 16U);
    EXPECT_EQ(offsetIn(&c, &c.m_aliasCount), 2016U);
    EXPECT_EQ(offsetIn(&c, &c.m_aliases[0]), 2024U);
}

TEST(XdmEndpoint, FrameDumpAndStream)
{
    XdmEndpoint_t e;
    e.m_id = 9;
    e.setIpAddress("10.0.0.9");
    e.m_port = 5062;
    e.setRegisterProcess("uagate01");
    e.m_altPort = 7;  // not in the frame
    std::vector<unsigned char> b(2048);
    int space = 2048;
    bool complete = false;
    // The frame is 4 bytes of total, 36 tag and length headers of 5 bytes and 572 bytes of values:
    // 4 + 180 + 572 = 756, well within the 2048 offered.
    const int total = e.encode(b.data(), space, complete);
    EXPECT_TRUE(complete);
    // 36 items: 4 + 36 * 5 + 24 int32 * 4 ... computed from the table.
    EXPECT_EQ(total, 4 + 36 * 5 + 260 + 16 + 128 + 68 + 8 + 15 * 4 + 16 * 2);
    XdmEndpoint_t back;
    int remaining = total;
    ASSERT_EQ(back.decode(b.data(), remaining), total);
    EXPECT_EQ(back.m_id, 9);
    EXPECT_STREQ(back.m_ipAddress, "10.0.0.9");
    EXPECT_STREQ(back.m_registerProcess, "uagate01");
    EXPECT_EQ(back.m_altPort, 0);

    std::ostringstream out;
    out << e;
    EXPECT_EQ(out.str(), "9 10.0.0.9 5062 \n ");

    XdmEndpointRef_t ref;
    ref.m_context = 6;
    ref.set(2, 0, 0, 0, 0, 0, 0, 0, 3, 1, 0, 0, 0, 9);
    EXPECT_EQ(ref.m_context, 0);
    EXPECT_EQ(ref.m_counts[XdmEndpointRef_t::EMERGENCY_SERVERS], 9);
    char* text = nullptr;
    std::size_t size = 0;
    // open_memstream settles text and size only when the stream is flushed or closed, so fclose
    // has to come before the string is built. The buffer then belongs to the caller, hence the
    // free.
    FILE* f = open_memstream(&text, &size);
    ASSERT_TRUE(e.write(f, &ref));
    std::fclose(f);
    const std::string dump(text, size);
    std::free(text);
    EXPECT_EQ(dump.rfind("\t<Endpoint\n\t\tid=\"9\" name=\"\" typ=\"-2\" \n\t\tip=\"10.0.0.9\" pt=\"5062\" \n", 0), 0U);
    EXPECT_NE(dump.find("\t\t<EndpointRef\n\t\t\tals=\"2\" rte=\"0\" dnC=\"0\" \n\t\t\tcont=\"3\" prox=\"1\" >\n"
                        "\t\t</EndpointRef>\n\t</Endpoint>\n"),
              std::string::npos);
}

TEST(XdmEndpoint, ScriptFillers)
{
    XDM::XdmScript s;
    XdmQueryEndpoint_t q;
    const char names[XDM_MAX_QUERY_ENDPOINTS][16] = {"first", "second"};
    q.set(1, 7, 4, 2, names, 1, 0, 0, 0, 0, 50, 3, true, 0, 12, 1, 0, -2, -2);
    EXPECT_STREQ(q.m_endpoints[1], "second");
    EXPECT_STREQ(q.m_fileName, "");
    EXPECT_TRUE(q.getAssociatedServer());
    std::vector<unsigned char> qi(3336);
    ASSERT_EQ(q.image(qi.data(), 3336), 3336);
    XdmQueryEndpoint_t qb;
    ASSERT_TRUE(qb.set(qi.data(), 3336));
    EXPECT_EQ(qb.m_blockSize, 50);
    EXPECT_EQ(qb.m_bgId, 12);
    std::string many;
    // Builds 0,1,...,200, which is 201 names and one above the limit. The count is preset to 5 so
    // that a reset to 0 can be told from a count left alone.
    for (int i = 0; i < 201; ++i)
        many += (i != 0 ? "," : "") + std::to_string(i);
    s.setParameterValue("endpoints", many.c_str());
    q.m_endpointCount = 5;
    s.get(q);
    EXPECT_EQ(q.m_endpointCount, 0);
    s.setParameterValue("endpoints", "a,b");
    s.get(q);
    EXPECT_EQ(q.m_endpointCount, 2);

    XdmEndpoint_t e;
    e.setAssociatedEndpoint("proxy");
    s.setParameterValue("associatedEndpointName", "\"\"");
    s.setParameterValue("isRedSky", "1");
    s.setParameterValue("name", "ep1");
    s.get(e);
    EXPECT_STREQ(e.m_associatedEndpointName, "");
    EXPECT_TRUE(e.m_isRedSky);

    XdmCreateEndpoint_t c;
    // The script keeps earlier parameters, so name is still ep1 from the fill before. The aliases
    // take the endpoint's id and name as their node.
    s.setParameterValue("id", "44");
    s.setParameterValue("aliases", "2001,2002,2003");
    s.get(c);
    EXPECT_EQ(c.m_endpoint.m_id, 44);
    EXPECT_EQ(c.m_aliasCount, 3);
    EXPECT_EQ(c.m_aliases[2].m_nodeId, 44);
    EXPECT_STREQ(c.m_aliases[2].m_nodeName, "ep1");
}

// A record with every byte of its image set (no text shorter than its field,
// every number distinct) copied onto one that held other values: the copy's
// image is the source's byte for byte, and the copy keeps its own aggregate
// state. Short texts then clear what the longer ones left behind.
TEST(XdmEndpoint, CopyHoldsEveryFieldOfTheSource)
{
    std::vector<unsigned char> filled(XdmEndpoint_t::IMAGE_SIZE);
    // The pattern runs from 1 to 250 and never gives 0: byte 0 is 1, byte 1 is 8, byte 36 is 1 +
    // 252 % 250 = 3. With no zero byte, no text ends early.
    for (std::size_t i = 0; i < filled.size(); ++i)
        filled[i] = static_cast<unsigned char>(1 + (i * 7) % 250);
    XdmEndpoint_t source;
    ASSERT_TRUE(source.set(filled.data(), XdmEndpoint_t::IMAGE_SIZE));
    XdmEndpoint_t copy;
    copy.m_aggregateState = 1;
    ASSERT_TRUE(copy.set(source));
    std::vector<unsigned char> a(XdmEndpoint_t::IMAGE_SIZE), b(XdmEndpoint_t::IMAGE_SIZE);
    ASSERT_EQ(source.image(a.data(), XdmEndpoint_t::IMAGE_SIZE), XdmEndpoint_t::IMAGE_SIZE);
    ASSERT_EQ(copy.image(b.data(), XdmEndpoint_t::IMAGE_SIZE), XdmEndpoint_t::IMAGE_SIZE);
    // The images are compared with each other, not with the filled bytes, because loading has to
    // end a text that fills its whole field. They match although the aggregate states differ, so
    // the image does not carry the state.
    EXPECT_EQ(a, b);
    EXPECT_EQ(copy.m_aggregateState, 1);
    EXPECT_EQ(std::strlen(copy.m_ipAddress), sizeof(copy.m_ipAddress) - 1);

    XdmEndpoint_t shorter;
    ASSERT_TRUE(shorter.setIpAddress("192.0.2.9"));
    ASSERT_TRUE(copy.set(shorter));
    // The rest of this array is zero, so comparing the whole field finds leftovers of the longer
    // address behind the terminator, which a string compare would miss.
    char expected[sizeof(copy.m_ipAddress)] = "192.0.2.9";
    EXPECT_EQ(std::memcmp(copy.m_ipAddress, expected, sizeof(expected)), 0);
    ASSERT_EQ(copy.image(b.data(), XdmEndpoint_t::IMAGE_SIZE), XdmEndpoint_t::IMAGE_SIZE);
    ASSERT_EQ(shorter.image(a.data(), XdmEndpoint_t::IMAGE_SIZE), XdmEndpoint_t::IMAGE_SIZE);
    EXPECT_EQ(a, b);
}
