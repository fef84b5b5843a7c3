// The endpoint audit records: field placement in the images, the parent
// record's own context, the text setters' results and refused image sizes.
#include "XdmEndpointAudit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Checks the endpoint audit request and the contact query by looking at raw image bytes and by
// reading images back. This helper puts a number together from four bytes, lowest first, so the
// offsets are tested without relying on the structs or on alignment. The request holds a complete
// parent record inside its own image, and both have the same layout at different starting points.
// The setter tests cover what a caller learns from the result when a text is cut or null.
int32_t at(const std::vector<unsigned char>& image, std::size_t offset)
{
    int32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | image[offset + static_cast<std::size_t>(i)];
    return v;
}
} // namespace

TEST(XdmEndpointAudit, RequestImageCarriesEveryFieldAtItsOffset)
{
    // The parent gets values that differ from the request's, so a mix-up of the two would be
    // noticed.
    XdmEndpointAuditInfo_t parent;
    parent.set(4, 17, "parentdn", "10.0.0.9", 5070, 2, 7);
    XdmEndpointAuditRequest_t req;
    req.set(3, 42, "4711", "10.0.0.1", 5060, 4, "uagate11", parent, 1, true);

    // Filling with 0xAA exposes bytes that image() fails to write: the number at offset 0 must
    // read 0.
    std::vector<unsigned char> image(XdmEndpointAuditRequest_t::IMAGE_SIZE, 0xAA);
    ASSERT_EQ(req.image(image.data(), XdmEndpointAuditRequest_t::IMAGE_SIZE), 496);
    EXPECT_EQ(at(image, 0), 0);
    EXPECT_EQ(at(image, 8), 1);
    EXPECT_EQ(at(image, 12), 3);
    EXPECT_EQ(at(image, 16), 42);
    EXPECT_STREQ(reinterpret_cast<const char*>(&image[20]), "4711");
    EXPECT_STREQ(reinterpret_cast<const char*>(&image[36]), "10.0.0.1");
    EXPECT_EQ(at(image, 168), 5060);
    EXPECT_EQ(at(image, 172), 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(&image[176]), "uagate11");
    // The parent record keeps its own context, independent of the request's.
    EXPECT_EQ(at(image, 312 + 8), 7);
    // The parent starts at 312, so its type is at 324 and its endpoint id at 328. Its 176 bytes
    // end at 488, where the synchronous flag follows.
    EXPECT_EQ(at(image, 312 + 12), 4);
    EXPECT_EQ(at(image, 312 + 16), 17);
    EXPECT_STREQ(reinterpret_cast<const char*>(&image[312 + 36]), "10.0.0.9");
    EXPECT_EQ(image[488], 1);

    XdmEndpointAuditRequest_t back;
    ASSERT_TRUE(back.set(image.data(), static_cast<int>(image.size())));
    EXPECT_EQ(back.m_endpointId, 42);
    EXPECT_STREQ(back.m_uagateAliasName, "uagate11");
    EXPECT_EQ(back.m_parent.m_context, 7);
    EXPECT_STREQ(back.m_parent.m_endpointName, "parentdn");
    EXPECT_TRUE(back.m_synchronous);
    EXPECT_FALSE(back.set(image.data(), static_cast<int>(image.size()) - 1));
    // The qualified name selects the base record's own reader, which expects 176 bytes and so
    // refuses 175.
    EXPECT_FALSE(back.XdmEndpointAuditInfo_t::set(image.data(), 175));
}

TEST(XdmEndpointAudit, TextSettersReportCutAndNullTexts)
{
    XdmEndpointAuditRequest_t req;
    EXPECT_TRUE(req.setEndpointName("123456789012345"));
    // The sixteenth character is cut off. False reports the loss, but the first fifteen are stored
    // all the same.
    EXPECT_FALSE(req.setEndpointName("1234567890123456"));
    EXPECT_STREQ(req.m_endpointName, "123456789012345");
    EXPECT_TRUE(req.setIpAddress(nullptr));
    EXPECT_STREQ(req.m_ipAddress, "");
    EXPECT_TRUE(req.setUagateAliasName("uagate11"));
    // Null empties the alias and returns false, while for the IP address above it also empties but
    // returns true.
    EXPECT_FALSE(req.setUagateAliasName(nullptr));
    EXPECT_STREQ(req.m_uagateAliasName, "");
    EXPECT_FALSE(req.setUagateAliasName(std::string(140, 'a').c_str()));
    EXPECT_EQ(std::strlen(req.m_uagateAliasName), 131u);
}

TEST(XdmEndpointAudit, ContactQueryImageCarriesTheQueryBase)
{
    static_assert(sizeof(XdmEndpointAuditInfo_t) == 176);
    static_assert(sizeof(XdmEndpointAuditRequest_t) == 496);
    static_assert(sizeof(XdmQueryEndpointContact_t) == 264);
    XdmQueryEndpointContact_t fresh;
    EXPECT_EQ(fresh.m_type, -1);
    EXPECT_EQ(fresh.m_contactId, 0);
    EXPECT_STREQ(fresh.m_host, "");

    XdmQueryEndpointContact_t q;
    q.setBlock(10, 2, 50);
    q.setSorting(1, 1);
    // Runs after the block and sorting calls and must leave their values alone, as the checks on
    // the copy confirm.
    q.set(4, "out", 31, 800, "ep", "10.0.0.1", 5060, 2, 9);
    std::vector<unsigned char> image(264);
    ASSERT_EQ(q.image(image.data(), 264), 264);
    XdmQueryEndpointContact_t back;
    EXPECT_FALSE(back.set(image.data(), 263));
    ASSERT_TRUE(back.set(image.data(), 264));
    EXPECT_EQ(back.m_queryType, 4);
    EXPECT_STREQ(back.m_fileName, "out");
    EXPECT_EQ(back.m_sortDirection, 1);
    EXPECT_EQ(back.m_blockSize, 50);
    EXPECT_EQ(back.m_contactId, 31);
    EXPECT_STREQ(back.m_host, "10.0.0.1");
    EXPECT_EQ(back.m_type, 2);
    EXPECT_EQ(back.m_context, 9);
}
