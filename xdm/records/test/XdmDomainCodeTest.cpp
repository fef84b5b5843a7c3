// Domain code records: layouts (the domain code's own fields in the
// identifier's tail), refusing text setters, unassigned values, the row,
// the dump and the fillers.
#include "XdmDomainCode.h"
#include "XdmRecordTestUtil.h"
#include "XdmScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using xdmtest::dumpOf;
using xdmtest::imageOf;

// Checks the domain code records from layout to script filling. Texts reach them by two routes
// with different rules: setters refuse a text that is too long, whereas the script filler cuts it.
// Rows and bare identifiers fill only part of a domain code, so the tests preload fields and look
// at what is kept and what is reset. The images are then read back at the sizes asserted here.
static_assert(sizeof(XdmDomainCodeId_t) == 272);
static_assert(sizeof(XdmDomainCode_t) == 456);
static_assert(sizeof(XdmQueryDomainCode_t) == 360);

TEST(XdmDomainCode, Offsets)
{
    XdmDomainCode_t d;
    // m_raName ends at 268, but XdmDomainCodeId_t is 272 bytes long. The prefix and redirect types
    // at 268 and 270 use those last four bytes, so copying sizeof(XdmDomainCodeId_t) bytes over
    // the front of a domain code would overwrite them.
    xdmtest::expectOffsets(d, {{&d.m_id, 12}, {d.m_code, 16}, {&d.m_numberPlanId, 148}, {d.m_numberPlanName, 152},
                               {&d.m_cosId, 220}, {&d.m_cosNumber, 224}, {d.m_cosName, 228}, {&d.m_raId, 244},
                               {&d.m_raGroup, 248}, {d.m_raName, 252}, {&d.m_prefixType, 268},
                               {&d.m_redirectType, 270}, {&d.m_redirectId, 272}, {d.m_redirectName, 276},
                               {&d.m_retranslate, 344}, {d.m_retranslateDigits, 345}, {&d.m_trafficType, 378},
                               {&d.m_destinationType, 380}, {&d.m_destinationId, 384}, {d.m_destinationName, 388}});
    XdmQueryDomainCode_t q;
    xdmtest::expectOffsets(q, {{q.m_code, 100}, {&q.m_numberPlanId, 232}, {q.m_numberPlanName, 236},
                               {&q.m_cosId, 304}, {&q.m_cosNumber, 308}, {q.m_cosName, 312}, {&q.m_raId, 328},
                               {&q.m_raGroup, 332}, {q.m_raName, 336}, {&q.m_destinationType, 352}});
    // A new query starts at -3, which differs from the -1 that setUnassigned gives a domain code.
    EXPECT_EQ(q.m_destinationType, -3);
}

TEST(XdmDomainCode, TextSettersRefuseWhatDoesNotFit)
{
    // The code field runs from 16 to 148, which is 132 bytes: 131 characters and the terminator.
    const std::string fits(131, 'u');
    const std::string longer(132, 'u');
    XdmDomainCode_t d;
    ASSERT_TRUE(d.setCode(fits.c_str()));
    EXPECT_FALSE(d.setCode(longer.c_str()));
    EXPECT_FALSE(d.setCode(nullptr));
    // Neither the long text nor the null one has touched the stored code.
    EXPECT_EQ(std::string(d.m_code), fits);
    // The longest text is one less than the field's width, for example 67 for the number plan name
    // between 152 and 220.
    const struct
    {
        bool (XdmDomainCode_t::*setter)(const char*);
        std::size_t longest;
    } setters[] = {{&XdmDomainCode_t::setNumberPlanName, 67},   {&XdmDomainCode_t::setClassServiceName, 15},
                   {&XdmDomainCode_t::setRateAreaName, 15},     {&XdmDomainCode_t::setRedirectDestName, 67},
                   {&XdmDomainCode_t::setRetranslateDigits, 31}, {&XdmDomainCode_t::setDestinationName, 67}};
    for (const auto& s : setters)
    {
        EXPECT_TRUE((d.*s.setter)(std::string(s.longest, 'a').c_str())) << s.longest;
        EXPECT_FALSE((d.*s.setter)(std::string(s.longest + 1, 'b').c_str())) << s.longest;
    }
    EXPECT_STREQ(d.m_cosName, "aaaaaaaaaaaaaaa");

    d.setClassServiceName("gold");
    // The class of service name has twenty characters and is refused, yet the call returns true
    // and goes on to set the context. The result therefore doesn't tell whether every text was
    // taken.
    EXPECT_TRUE(d.set(1, "sip:a@b", 2, "np", 3, 4, "a-cos-name-of-20-chr", 5, 6, "ra", -2, 1, 0, "", false, "", -2, 1,
                      0, "", 7));
    EXPECT_STREQ(d.m_cosName, "gold");
    EXPECT_EQ(d.m_context, 7);
}

TEST(XdmDomainCode, UnassignedRowAndDump)
{
    XdmDomainCode_t d;
    d.set(1, "sip:a@b", 2, "np", 3, 4, "cos", 5, 6, "ra", 0, 2, 3, "r", true, "9", 1, 2, 3, "d", 7);
    d.setUnassigned();
    EXPECT_EQ(d.m_destinationType, -1);
    // The redirect type becomes 1, not -1 like the destination type. The context is cleared as
    // well, from 7 to 0.
    EXPECT_EQ(d.m_redirectType, 1);
    for (const char* marked : {d.m_redirectName, d.m_retranslateDigits, d.m_destinationName})
        EXPECT_STREQ(marked, "_");
    EXPECT_EQ(d.m_cosNumber, -1);
    EXPECT_EQ(d.m_context, 0);
    EXPECT_STREQ(d.m_code, "");

    std::vector<char> row(208, 0);
    auto put = [&](int at, int32_t v) { std::memcpy(row.data() + at, &v, 4); };
    // The columns follow each other without gaps: the code takes 4 to 136, the digits 164 to 196,
    // and the last number ends at 208. The 5 at 160 is the retranslate column, where a value other
    // than 0 or 1 must still read as true.
    put(0, 8), put(136, 2), put(140, 4), put(144, 6), put(148, 1), put(152, 3), put(156, 9), put(160, 5);
    put(196, 1), put(200, 2), put(204, 11);
    std::memcpy(row.data() + 4, "sip:x@y", 7);
    std::memcpy(row.data() + 164, "123", 3);
    XdmDomainCode_t r;
    // The row has no column for this name or for the id 12, and both are kept. After reading, they
    // stand beside the class of service number 4 from the row, as the dump shows.
    r.setClassServiceName("kept");
    r.m_cosId = 12;
    r.m_context = 3;
    ASSERT_TRUE(r.set(row.data()));
    EXPECT_TRUE(r.m_retranslate);
    EXPECT_STREQ(r.m_cosName, "kept");
    EXPECT_EQ(r.m_cosId, 12);
    EXPECT_EQ(r.m_context, 3);
    EXPECT_EQ(r.m_cosNumber, 4);
    EXPECT_STREQ(r.m_retranslateDigits, "123");
    EXPECT_EQ(dumpOf(r), "\t<DomainCode\n\t\tid=\"8\" code=\"sip:x@y\" \n\t\tnpId=\"2\" npName=\"\" cosId=\"12\" "
                         "cos=\"4\" cosName=\"kept\" \n\t\traId=\"0\" raGroup=\"6\" raName=\"\" \n\t\tprefix=\"1\" "
                         "redirType=\"3\" redirId=\"9\" redirName=\"\" \n\t\tretrans=\"1\" retransDigits=\"123\" "
                         "\n\t\ttraffic=\"1\" \n\t\tdestType=\"2\" destId=\"11\" destName=\"\" >\n\t</DomainCode>\n");

    XdmDomainCode_t back;
    ASSERT_TRUE(back.set(imageOf(r).data(), 456));
    EXPECT_EQ(std::memcmp(imageOf(back).data(), imageOf(r).data(), 456), 0);
    XdmDomainCodeId_t id;
    id.set(4, "sip:k@l", 1, nullptr, 0, 2, nullptr, 0, 3, nullptr, 6);
    // Assigning an identifier takes over its fields and resets the rest: retranslate goes from
    // true to false and the destination type from 2 to 1.
    ASSERT_TRUE(back.set(id));
    EXPECT_STREQ(back.m_code, "sip:k@l");
    EXPECT_EQ(back.m_context, 6);
    EXPECT_FALSE(back.m_retranslate);
    EXPECT_EQ(back.m_destinationType, 1);

    XdmQueryDomainCode_t q;
    // The block is set first and must survive the long setter, which has no arguments for it.
    q.setBlock(0, 0, 4);
    q.set(1, "f", "sip:q", 2, "np", 3, 4, "cos", 5, 6, "ra", 7, 8);
    XdmQueryDomainCode_t qb;
    ASSERT_TRUE(qb.set(imageOf(q).data(), 360));
    EXPECT_EQ(qb.m_destinationType, 7);
    EXPECT_EQ(qb.m_blockSize, 4);
}

TEST(XdmDomainCode, Fillers)
{
    XDM::XdmScript s;
    s.setParameterValue("code", std::string(140, 'c').c_str());
    s.setParameterValue("retranslate", "1");
    s.setParameterValue("destinationType", "4");
    s.setParameterValue("context", "9");
    XdmDomainCode_t d;
    // The filler clears the record before filling it. With no id in the script, 42 becomes 0.
    d.m_id = 42;
    ASSERT_TRUE(s.get(d));
    EXPECT_EQ(d.m_id, 0);
    EXPECT_EQ(std::strlen(d.m_code), 131u);  // cut, not refused
    EXPECT_TRUE(d.m_retranslate);
    // The script's context 9 isn't passed to a domain code, although the query below does receive
    // it.
    EXPECT_EQ(d.m_context, 0);
    s.setParameterValue("dcId", "5");
    XdmDomainCodeId_t k;
    ASSERT_TRUE(s.get(k));
    EXPECT_EQ(k.m_id, 5);
    XdmQueryDomainCode_t q;
    ASSERT_TRUE(s.get(q));
    // The script holds destinationType 4, but the query filler doesn't take it, so the initial -3
    // remains.
    EXPECT_EQ(q.m_destinationType, -3);
    EXPECT_EQ(q.m_context, 9);
}
