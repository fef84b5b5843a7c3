// Generic destination and route records: cleared values, table rows, the
// is-default flag never carried, number plan rule, attribute bits, texts
// cut, both dump forms and the script fillers.
#include "XdmGenericDestination.h"
#include "XdmScript.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static_assert(sizeof(XdmGenericDestination_t) == 192);
static_assert(sizeof(XdmGenericRoute_t) == 304);
static_assert(sizeof(XdmModifyGenericDestination_t) == 264);
static_assert(sizeof(XdmGenericDestinationRef_t) == 56);

namespace
{
std::string dump(const XdmGenericDestination_t& d, const XdmGenericDestinationRef_t* ref = nullptr)
{
    char* text = nullptr;
    std::size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    d.write(f, ref);
    std::fclose(f);
    std::string out(text, size);
    std::free(text);
    return out;
}
} // namespace

TEST(XdmGenericDestination, RowFlagNumberPlanAndDumpForms)
{
    std::vector<char> row(112, 0);
    const int32_t id = 40, attrs = 2, np = 7, edd[2] = {3, 15}, isDefault = 1;
    std::memcpy(row.data(), &id, 4);
    std::memcpy(row.data() + 4, "dest40", 6);
    std::memcpy(row.data() + 76, &attrs, 4);
    std::memcpy(row.data() + 80, &np, 4);
    std::memcpy(row.data() + 84, "1010", 4);
    std::memcpy(row.data() + 100, edd, 8);
    std::memcpy(row.data() + 108, &isDefault, 4);
    XdmGenericDestination_t d;
    ASSERT_TRUE(d.set(row.data()));
    EXPECT_EQ(d.m_signaling, -1);
    EXPECT_EQ(d.m_bearer, -2);
    EXPECT_TRUE(d.m_isDefault);
    EXPECT_EQ(d.getEnableReroute(), 1);
    EXPECT_EQ(d.getPriority(), 0);
    d.guiConvert();
    EXPECT_EQ(d.m_signaling, 1);
    EXPECT_EQ(d.m_bearer, -1);
    XdmGenericDestinationRef_t ref;
    ref.set(5, 1, 2, 0, 3, 0, 0, 0, 4, 0, 0);
    EXPECT_EQ(dump(d, &ref), "\t<GenericDest\n\t\tid=\"40\" \n\t\tname=\"dest40\" \n\t\tnpId=\"7\" \n\t\tnpName=\"\" "
                             "\n\t\teddMin=\"3\" \n\t\teddMax=\"15\" \n\t\tdAtt=\"2\" >\n\t\t<GenericDestRef\n"
                             "\t\t\trte=\"5\" dnC=\"2\" paC=\"3\" \n\t\t\toRte=\"4\" >\n\t\t</GenericDestRef>\n"
                             "\t</GenericDest>\n");
    d.m_signaling = 3;
    EXPECT_EQ(dump(d), "\t<RteList\n\t\tid=\"40\" name=\"dest40\" \n\t\tbear=\"-1\" sig=\"3\" \n\t\tatt=\"0\" "
                       "routes=\"0\" >\n\t</RteList>\n");

    XdmGenericDestination_t copy;
    ASSERT_TRUE(copy.set(d));
    EXPECT_FALSE(copy.m_isDefault);
    std::vector<unsigned char> image(192);
    ASSERT_EQ(d.image(image.data(), 192), 192);
    EXPECT_EQ(image[188], 0);
    ASSERT_TRUE(copy.set(image.data(), 192));
    EXPECT_FALSE(copy.m_isDefault);

    copy.setNumberPlan("np", 0);
    EXPECT_EQ(copy.getNumberPlan(), 7);
    copy.setNumberPlan(nullptr, 9);
    EXPECT_EQ(copy.getNumberPlan(), 9);
    char name[68];
    copy.getNumberPlan(name);
    EXPECT_STREQ(name, "np");
}

TEST(XdmGenericDestination, RoutesAndTheModifyRequest)
{
    XdmGenericRoute_t r;
    EXPECT_EQ(r.m_referenceType, -1);
    EXPECT_EQ(r.m_digitsToDelete, -1);
    EXPECT_EQ(r.m_natureOfAddress, -2);
    EXPECT_EQ(r.m_localTollId, -1);
    r.set(1, 2, "route-name-of-twenty", 3, 4, "ref", 5, 0, "9", 1, 0, 32, 6, 7,
          std::string(40, 't').c_str(), 1, "1", "0", "00", 1);
    EXPECT_STREQ(r.m_name, "route-name-of-t");
    EXPECT_EQ(std::strlen(r.m_localTollName), 30U);
    r.xlaConvert();
    EXPECT_EQ(r.m_outDigitPulsing, 0);
    r.guiConvert();
    EXPECT_EQ(r.m_outDigitPulsing, 32);
    std::vector<unsigned char> image(304);
    ASSERT_EQ(r.image(image.data(), 304), 304);
    XdmGenericRoute_t back;
    ASSERT_TRUE(back.set(image.data(), 304));
    EXPECT_EQ(back.m_context, 6);
    EXPECT_STREQ(back.m_internationalPrefix, "00");

    XdmModifyGenericDestination_t m;
    EXPECT_EQ(m.m_eddMin, -1);
    EXPECT_EQ(m.m_eddMax, -1);
    EXPECT_EQ(m.m_updateFlags, 0);
    XDM::XdmScript s;
    s.setParameterValue("newName", "renamed");
    s.setParameterValue("endOfDialedDigitsMax", "12");
    s.setParameterValue("updateFlags", "64");
    s.get(m);
    EXPECT_STREQ(m.m_newName, "renamed");
    EXPECT_EQ(m.m_eddMax, 12);
    EXPECT_EQ(m.m_updateFlags, XdmModifyGenericDestination_t::UPDATE_EDD_MAX);
    std::vector<unsigned char> mi(264);
    ASSERT_EQ(m.image(mi.data(), 264), 264);
    XdmModifyGenericDestination_t mb;
    ASSERT_TRUE(mb.set(mi.data(), 264));
    EXPECT_STREQ(mb.m_newName, "renamed");
    EXPECT_FALSE(mb.set(mi.data(), 192));
}
