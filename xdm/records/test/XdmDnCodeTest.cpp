// DN code records: empty and unassigned values, the packed row, the
// single-field pairs that set an id but read a number, conversions, the
// images and the dumps, and the script fillers.
#include "XdmConvert.h"
#include "XdmDnCode.h"
#include "XdmRecordTestUtil.h"
#include "XdmScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using xdmtest::dumpOf;
using xdmtest::imageOf;

// Pins the binary layout of the DN code records, then follows values through them. Each group of
// tests fills a record by one route (long setter, packed row, image or script) and reads it back
// through fields, getters, a second image or the XML dump. The recurring question is what a route
// leaves alone: ids and numbers are separate fields, names can outlive or lose the ids beside
// them, and the context follows its own rule. Sizes come first because the image tests pass them
// as literal byte counts.
static_assert(sizeof(XdmDnCode_t) == 464);
static_assert(sizeof(XdmQueryDnCode_t) == 384);
static_assert(sizeof(XdmRemoveDnCode_t) == 224);
static_assert(sizeof(XdmDnCodeRef_t) == 16);
static_assert(sizeof(XdmCodeIndex_t) == 88);

TEST(XdmDnCode, Offsets)
{
    // Each pair gives a member's address and the byte offset it must have from the start of the
    // record. m_destinationType is 16 bits wide at 192, so two bytes of padding follow it before
    // m_officeCodeId at 196.
    XdmDnCode_t c;
    xdmtest::expectOffsets(c, {{&c.m_id, 12}, {c.m_dn, 16}, {&c.m_range, 32}, {&c.m_natureOfAddress, 36},
                               {c.m_countryCode, 38}, {c.m_npa, 54}, {&c.m_raId, 72}, {&c.m_raGroup, 76},
                               {c.m_raName, 80}, {&c.m_cosId, 96}, {&c.m_cosNumber, 100}, {c.m_cosName, 104},
                               {&c.m_destinationId, 120}, {c.m_destinationName, 124}, {&c.m_destinationType, 192},
                               {&c.m_officeCodeId, 196}, {c.m_officeCode, 200}, {&c.m_trafficType, 216},
                               {&c.m_flags, 218}, {&c.m_numberPlanId, 220}, {c.m_numberPlanName, 224},
                               {c.m_codeIndexName, 292}, {c.m_newCodeIndexName, 360}, {c.m_newCode, 428}});
    // The query's own fields start at 100 instead of 12, because the file name, block size and
    // other query values come before them.
    XdmQueryDnCode_t q;
    xdmtest::expectOffsets(q, {{&q.m_id, 100}, {&q.m_destinationId, 104}, {q.m_destinationName, 108},
                               {&q.m_destinationType, 176}, {q.m_wildcard, 178}, {&q.m_natureOfAddress, 194},
                               {&q.m_raId, 196}, {&q.m_raGroup, 200}, {q.m_raName, 204}, {&q.m_cosId, 220},
                               {&q.m_cosNumber, 224}, {q.m_cosName, 228}, {&q.m_numberPlanId, 244},
                               {q.m_numberPlanName, 248}, {q.m_codeIndexName, 316}});
    XdmRemoveDnCode_t r;
    xdmtest::expectOffsets(r, {{&r.m_id, 12}, {r.m_dn, 16}, {&r.m_natureOfAddress, 32}, {&r.m_raId, 36},
                               {&r.m_raGroup, 40}, {r.m_raName, 44}, {&r.m_cosId, 60}, {&r.m_cosNumber, 64},
                               {r.m_cosName, 68}, {&r.m_numberPlanId, 84}, {r.m_numberPlanName, 88},
                               {r.m_codeIndexName, 156}});
    // A four-byte number at 80 ends at 84, while the record is 88 bytes long, so an image also
    // includes four bytes of tail.
    XdmCodeIndex_t i;
    xdmtest::expectOffsets(i, {{i.m_name, 12}, {&i.m_number, 80}});
}

TEST(XdmDnCode, EmptyAndUnassignedValues)
{
    XdmDnCode_t c;
    // The value column is copied while the table is built, so it keeps what the constructor left
    // even after c is refilled below. Among these rows only flags has an empty value (0) that
    // differs from its unassigned one (-1).
    const struct
    {
        const char* what;
        int value;
        int empty;
        int unassigned;
    } numbers[] = {{"range", c.m_range, 1, 1},           {"noa", c.m_natureOfAddress, -2, -2},
                   {"raGroup", c.m_raGroup, -2, -2},     {"cosNumber", c.m_cosNumber, -2, -2},
                   {"destType", c.m_destinationType, -1, -1}, {"traffic", c.m_trafficType, -2, -2},
                   {"flags", c.m_flags, 0, -1}};
    for (const auto& n : numbers)
        EXPECT_EQ(n.value, n.empty) << n.what;
    EXPECT_STREQ(c.m_npa, "");

    // Gives the fields values other than their unassigned ones, so that the checks below can only
    // pass if setUnassigned writes them.
    c.set(4, "613", 3, 2, "1", "819", 1, 2, "ra", 3, 4, "cos", 5, "dest", 7, 6, "oc", 1, 5, 8, "np", "idx", "newIdx",
          "99", 42);
    c.setUnassigned();
    // The order must match the rows of numbers, since the loop pairs the two arrays by index
    // alone.
    const int after[] = {c.m_range, c.m_natureOfAddress, c.m_raGroup, c.m_cosNumber, c.m_destinationType,
                         c.m_trafficType, c.m_flags};
    for (std::size_t i = 0; i < std::size(numbers); ++i)
        EXPECT_EQ(after[i], numbers[i].unassigned) << numbers[i].what;
    // These texts get the mark "_" for unassigned, which keeps them distinct from a text that is
    // really empty.
    for (const char* marked : {c.m_npa, c.m_destinationName, c.m_officeCode})
        EXPECT_STREQ(marked, "_");
    // The DN and the new code are emptied, not marked, and the id goes to 0. Both index names and
    // the context survive the call.
    EXPECT_STREQ(c.m_dn, "");
    EXPECT_STREQ(c.m_newCode, "");
    EXPECT_STREQ(c.m_codeIndexName, "idx");
    EXPECT_STREQ(c.m_newCodeIndexName, "newIdx");
    EXPECT_EQ(c.m_context, 42);
    EXPECT_EQ(c.m_id, 0);
}

TEST(XdmDnCode, RowEmptiesNamesAndKeepsTheContext)
{
    // Columns that the test doesn't fill stay zero, and the zeros behind the shorter texts also
    // end them.
    std::vector<char> row(152, 0);
    auto put = [&](int at, int32_t v) { std::memcpy(row.data() + at, &v, 4); };
    // The sixteen digits fill the whole column. The record keeps fifteen and uses its last byte
    // for the terminator, so the final 0 is lost.
    std::memcpy(row.data(), "6135550000000000", 16);  // no NUL in the column
    // 0x10008 is 65544, whose low sixteen bits are 8, so the destination type shows whether the
    // column is narrowed.
    put(16, 77), put(20, 100), put(40, 3), put(60, 9), put(64, 11), put(68, 12), put(72, 0x10008);
    put(76, 2), put(80, 5), put(92, 13), put(96, 14);
    std::memcpy(row.data() + 44, "613", 3);
    std::memcpy(row.data() + 100, "1", 1);
    std::memcpy(row.data() + 116, "5551234", 7);

    XdmDnCode_t c;
    // Loads names, the ids 8 and 9 and the context 31 beforehand, to show which of them reading a
    // row replaces.
    c.set(0, nullptr, 1, 0, nullptr, nullptr, 8, 0, "ra", 9, 0, "cos", 0, "dest", 0, 0, "oc", 0, 0, 0, "np", "idx",
          "new", nullptr, 31);
    ASSERT_TRUE(c.set(row.data()));
    EXPECT_STREQ(c.m_dn, "613555000000000");
    EXPECT_EQ(c.m_id, 77);
    EXPECT_EQ(c.m_range, 100);
    EXPECT_EQ(c.m_natureOfAddress, 3);
    // The getter returns the group column. The row's 9 lands in m_raGroup, and 11 likewise in
    // m_cosNumber, not in the id fields.
    EXPECT_EQ(c.getRateArea(), 9);
    EXPECT_EQ(c.getClassService(), 11);
    EXPECT_EQ(c.getDestination(), 12);
    EXPECT_EQ(c.getDestinationType(), 8);  // the int32 column cut to int16
    EXPECT_EQ(c.getOfficeCode(), 13);
    EXPECT_EQ(c.getNumberPlan(), 14);
    EXPECT_STREQ(c.m_npa, "613");
    EXPECT_STREQ(c.m_countryCode, "1");
    EXPECT_STREQ(c.m_newCode, "5551234");
    // The ids 8 and 9 set earlier are reset. Kept, they would stand beside a group and a number
    // that came from a different row.
    EXPECT_EQ(c.m_raId, 0);
    EXPECT_EQ(c.m_cosId, 0);
    // Names are emptied for the same reason: the row supplies none, and an old name would no
    // longer belong to the new values.
    for (const char* name : {c.m_raName, c.m_cosName, c.m_destinationName, c.m_officeCode, c.m_numberPlanName,
                             c.m_codeIndexName, c.m_newCodeIndexName})
        EXPECT_STREQ(name, "");
    EXPECT_EQ(c.m_context, 31);
    // The cast selects the row overload. A null row is refused before anything is written, so the
    // id is still 77.
    EXPECT_FALSE(c.set(static_cast<const char*>(nullptr)));
    EXPECT_EQ(c.m_id, 77);
}

TEST(XdmDnCode, SingleFieldsSetIdsButReadNumbers)
{
    XdmDnCode_t c;
    // The setter writes m_raId, while getRateArea reads m_raGroup, which is still at its empty
    // value -2. A get after this set therefore doesn't return 5; the class of service pair works
    // the same way.
    c.setRateArea(int32_t{5});
    c.setClassService(int32_t{6});
    EXPECT_EQ(c.m_raId, 5);
    EXPECT_EQ(c.getRateArea(), -2);
    EXPECT_EQ(c.m_cosId, 6);
    EXPECT_EQ(c.getClassService(), -2);

    // Twenty digits are cut to the fifteen that fit in front of the terminator.
    c.setDn("12345678901234567890");
    char dn[20];
    // The buffer holds no zero byte, so the end of the text read back has to come from getDn
    // itself.
    std::memset(dn, 'x', sizeof(dn));
    c.getDn(dn);
    EXPECT_STREQ(dn, "123456789012345");
    // A null target must be tolerated; returning from the call is all that is tested.
    c.getDn(nullptr);
    c.setDestination("d");
    // A null text empties the name instead of leaving "d" in place.
    c.setDestination(nullptr);
    EXPECT_STREQ(c.m_destinationName, "");
}

TEST(XdmDnCode, ConversionsDropTheNameOfALineDestination)
{
    // Type 8 loses its name whatever it is, and the mark "_" is turned into an empty text under
    // type 0 too. Only a real name with a type other than 8 is shown to survive.
    const struct
    {
        int16_t type;
        const char* name;
        const char* guiName;
    } cases[] = {{8, "trunk", ""}, {0, "_", ""}, {0, "trunk", "trunk"}};
    for (const auto& k : cases)
    {
        XdmDnCode_t c;
        c.m_destinationType = k.type;
        c.setDestination(k.name);
        c.guiConvert();
        EXPECT_STREQ(c.m_destinationName, k.guiName) << k.type << " " << k.name;
        // The expected type is computed from the original value, so the record has to agree with
        // the free conversion function.
        EXPECT_EQ(c.m_destinationType, GuiDestinationType(k.type));
    }
    XdmDnCode_t c;
    c.m_destinationType = XdmDnCode_t::LINE_XLA;
    c.m_natureOfAddress = 3;
    c.setDestination("line");
    c.xlaConvert();
    EXPECT_STREQ(c.m_destinationName, "");
    // The record was given LINE_XLA but the expectation uses 10, so this holds only while both
    // convert to the same type.
    EXPECT_EQ(c.m_destinationType, XlaDestinationType(10));
    EXPECT_EQ(c.m_natureOfAddress, XlaNatureOfAddress(3));

    XdmQueryDnCode_t q;
    q.m_destinationType = 8;
    xdmCopyText(q.m_destinationName, "x");
    q.guiConvert();
    EXPECT_STREQ(q.m_destinationName, "");
}

TEST(XdmDnCode, ImagesCarryEveryField)
{
    XdmDnCode_t c;
    c.set(4, "613", 3, 2, "1", "819", 1, 2, "ra", 3, 4, "cos", 5, "dest", 7, 6, "oc", 1, 5, 8, "np", "idx", "newIdx",
          "99", 42);
    std::vector<unsigned char> b = imageOf(c);
    // Spoils the first eight bytes. The later comparison still succeeds, which shows that reading
    // an image takes nothing from them.
    std::memset(b.data(), 0x5A, 8);
    XdmDnCode_t back;
    // The size must match exactly: one byte less and one byte more are both refused.
    EXPECT_FALSE(back.set(b.data(), 463));
    EXPECT_FALSE(back.set(b.data(), 465));
    ASSERT_TRUE(back.set(b.data(), 464));
    // Comparing whole images covers every field at once, so a field added to only one direction
    // shows up here.
    EXPECT_EQ(std::memcmp(imageOf(back).data(), imageOf(c).data(), 464), 0);

    XdmQueryDnCode_t q;
    xdmCopyText(q.m_fileName, "old");
    // The arguments include no file name, so the old one is emptied instead of leaking into the
    // next query.
    q.set(1, 2, 3, "d", 4, "61*", 2, 5, 6, "ra", 7, 8, "cos", 9, "np", "ci", 1, 1, 10, 2, 50, 11);
    EXPECT_STREQ(q.m_fileName, "");
    EXPECT_EQ(q.m_blockSize, 50);
    XdmQueryDnCode_t qb;
    ASSERT_TRUE(qb.set(imageOf(q).data(), 384));
    EXPECT_EQ(std::memcmp(imageOf(qb).data(), imageOf(q).data(), 384), 0);

    XdmRemoveDnCode_t r;
    r.set(1, "613", 2, 3, 4, "ra", 5, 6, "cos", 7, "np", "ci", 8);
    XdmRemoveDnCode_t rb;
    ASSERT_TRUE(rb.set(imageOf(r).data(), 224));
    EXPECT_EQ(std::memcmp(imageOf(rb).data(), imageOf(r).data(), 224), 0);

    XdmCodeIndex_t i;
    i.set("index", 3, 9);
    // A null name leaves the stored one alone while the number still changes from 3 to 4.
    i.set(nullptr, 4, 9);
    EXPECT_STREQ(i.m_name, "index");
    XdmCodeIndex_t ib;
    ASSERT_TRUE(ib.set(imageOf(i).data(), 88));
    EXPECT_EQ(ib.m_number, 4);
    // This overload takes a row pointer. For a non-null one it reports success and leaves the
    // record cleared, using none of the text; null is refused.
    EXPECT_TRUE(ib.set("anything"));
    EXPECT_STREQ(ib.m_name, "");
    EXPECT_EQ(ib.m_number, 0);
    EXPECT_FALSE(ib.set(static_cast<const char*>(nullptr)));
}

TEST(XdmDnCode, Dumps)
{
    XdmDnCode_t c;
    // The "<" and "&" must come out escaped. The new index name "hidden" and the context 42 are
    // left out of the dump altogether.
    c.set(4, "613", 3, 2, "1", "8<9", 1, 2, "ra", 3, 4, "cos", 5, "d&e", 7, 6, "oc", 1, 5, 8, "np", "idx", "hidden",
          "99", 42);
    EXPECT_EQ(dumpOf(c), "\t<DnCode\n\t\tid=\"4\" \n\t\tnpa=\"8&lt;9\" \n\t\tc=\"613\" \n\t\tciName=\"idx\" "
                         "\n\t\tnpId=\"8\" \n\t\tnpName=\"np\" \n\t\tnoa=\"2\" \n\t\tcc=\"1\" \n\t\trng=\"3\" "
                         "\n\t\tra=\"ra\" \n\t\traG=\"2\" \n\t\traGId=\"1\" \n\t\tcos=\"cos\" \n\t\tcosNum=\"4\" "
                         "\n\t\tcosId=\"3\" \n\t\tdT=\"7\" \n\t\tdI=\"5\" \n\t\td=\"d&amp;e\" \n\t\tocId=\"6\" "
                         "\n\t\toc=\"oc\" \n\t\ttrf=\"1\" \n\t\tflg=\"5\" \n\t\tnewCode=\"99\" >\n\t</DnCode>\n");
    XdmCodeIndex_t i;
    i.set("index", 3, 0);
    EXPECT_EQ(dumpOf(i), "\t<CodeIndex\n\t\tname=\"index\" id=\"3\" >\n\t</CodeIndex>\n");
    EXPECT_FALSE(c.write(nullptr));
}

TEST(XdmDnCode, ScriptFillers)
{
    XDM::XdmScript s;
    // The first pair is spelled out to fix the element type of the list; the braced ones after it
    // convert to that type.
    for (auto [n, v] : {std::pair{"codeId", "0x10"}, {"dn", "6135551234567890"}, {"flags", "-1"},
                        {"destinationName", "gw"}, {"newCode", "1"}, {"context", "5"}, {"blockSize", "20"}})
        s.setParameterValue(n, v);
    XdmDnCode_t c;
    // Marks the record first, because the filler writes only what the script holds. That is how
    // the absent npa can still read "_" afterwards.
    c.setUnassigned();
    ASSERT_TRUE(s.get(c));
    // The text "0x10" is read as hexadecimal, giving 16.
    EXPECT_EQ(c.m_id, 16);
    EXPECT_STREQ(c.m_dn, "613555123456789");
    EXPECT_EQ(c.m_flags, -1);
    EXPECT_STREQ(c.m_destinationName, "gw");
    EXPECT_STREQ(c.m_npa, "_");  // absent: left
    EXPECT_EQ(c.m_context, 5);

    // The same script fills a query: codeId and context go to both kinds of record, while
    // blockSize belongs to the query part.
    XdmQueryDnCode_t q;
    ASSERT_TRUE(s.get(q));
    EXPECT_EQ(q.m_blockSize, 20);
    EXPECT_EQ(q.m_id, 16);
    EXPECT_EQ(q.m_context, 5);
    XdmRemoveDnCode_t r;
    ASSERT_TRUE(s.get(r));
    EXPECT_STREQ(r.m_dn, "613555123456789");
}
