// Intercept and treatment records and their commands: layouts, empty
// values, database rows, the type conversions in both directions, the
// nested dumps and the fillers (the list-built treatments of a create).
#include "XdmConvert.h"
#include "XdmInterceptCommands.h"
#include "XdmRecordTestUtil.h"
#include "XdmScript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using xdmtest::dumpOf;
using xdmtest::imageOf;

// Pins the record sizes at compile time. They serve as image lengths too: the tests below hand
// 1136, 3536 and 208 to set along with the images of a treatment, a create and a treatment query,
// so a field that changes a size must change those numbers as well. Container sizes follow from
// their parts: a create has 128 bytes before its first treatment, and 128 + 3 * 1136 gives 3536.
static_assert(sizeof(XdmInterceptId_t) == 32);
static_assert(sizeof(XdmIntercept_t) == 104);
static_assert(sizeof(XdmTreatmentId_t) == 72);
static_assert(sizeof(XdmTone_t) == 184);
static_assert(sizeof(XdmAnnounce_t) == 680);
static_assert(sizeof(XdmService_t) == 160);
static_assert(sizeof(XdmTreatment_t) == 1136);
static_assert(sizeof(XdmInterceptRef_t) == 56);
static_assert(sizeof(XdmTreatmentRef_t) == 16);
static_assert(sizeof(XdmCreateIntercept_t) == 3536);
static_assert(sizeof(XdmRemoveIntercept_t) == 48);
static_assert(sizeof(XdmPrioritizeTreatment_t) == 88);
static_assert(sizeof(XdmBulkModifyTreatment_t) == 160);
static_assert(sizeof(XdmBulkRemoveTreatment_t) == 24);
static_assert(sizeof(XdmQueryIntercept_t) == 160);
static_assert(sizeof(XdmQueryTreatment_t) == 208);

// Checks field positions, which the size asserts cannot do: two swapped fields of equal width
// leave the size as it was. Own fields begin at 12 in the plain records and at 100 in the query
// records. A nested record begins at a multiple of 8 and has its first field 12 bytes further in,
// so an identity nested at 16 has its id at 28.
TEST(XdmIntercept, Offsets)
{
    XdmIntercept_t i;
    xdmtest::expectOffsets(i, {{&i.m_intercept.m_id, 28}, {i.m_intercept.m_name, 32}, {&i.m_cycle, 48},
                               {&i.m_interval, 52}, {&i.m_isDefault, 56}, {&i.m_defaultId, 60},
                               {i.m_defaultName, 64}, {i.m_newName, 80}, {&i.m_systemDefault, 96}});
    XdmTreatment_t t;
    // Nesting adds up here. The order ends at 52, the intercept identity therefore starts at 56
    // and its id lies at 68. The tone starts at 104 and the announcement at 288, whose 680 bytes
    // end at 968, where the SIP reason sits. That pushes the service to 976 and its first field to
    // 988.
    xdmtest::expectOffsets(t, {{&t.m_treatment.m_id, 28}, {t.m_treatment.m_name, 32}, {&t.m_treatment.m_order, 48},
                               {&t.m_treatment.m_intercept.m_id, 68}, {t.m_treatment.m_intercept.m_name, 72},
                               {&t.m_cycle, 88}, {&t.m_interval, 92}, {&t.m_type, 96}, {&t.m_tone.m_toneId, 116},
                               {t.m_tone.m_toneName, 120}, {&t.m_tone.m_duration, 136},
                               {&t.m_tone.m_destinationId, 140}, {&t.m_tone.m_destinationParent, 144},
                               {t.m_tone.m_destinationName, 148}, {t.m_tone.m_destinationCircuit, 216},
                               {&t.m_tone.m_destinationType, 284}, {t.m_announce.m_name, 300},
                               {&t.m_announce.m_answer, 812}, {&t.m_announce.m_bargeIn, 814},
                               {&t.m_announce.m_destinationId, 816}, {&t.m_announce.m_destinationParent, 820},
                               {t.m_announce.m_destinationName, 824}, {t.m_announce.m_destinationCircuit, 892},
                               {&t.m_announce.m_destinationType, 960}, {&t.m_sipReasonId, 968},
                               {&t.m_service.m_destinationId, 988}, {t.m_service.m_destinationName, 992},
                               {t.m_service.m_destinationCircuit, 1060}, {&t.m_service.m_destinationType, 1128}});
    XdmInterceptRef_t r;
    // The counters are four bytes apart, so offset 40 is the eighth one, (40 - 12) / 4 = 7 when
    // counted from zero. The dump test relies on this position when it passes a 2 as eighth
    // argument.
    xdmtest::expectOffsets(r, {{&r.m_treatmentRefs, 12}, {&r.m_defaultInterceptRefs, 40}, {&r.m_domainCodeRefs, 52}});
    XdmCreateIntercept_t c;
    // The embedded intercept starts at 16, so its cycle, at 48 in a record of its own, appears at
    // 64. The treatments follow one another at a distance of 1136 bytes: 128, 1264, 2400.
    xdmtest::expectOffsets(c, {{&c.m_createName, 12}, {&c.m_intercept.m_cycle, 64}, {c.m_intercept.m_newName, 96},
                               {&c.m_count, 120}, {&c.m_treatments[0], 128}, {&c.m_treatments[1], 1264},
                               {&c.m_treatments[2], 2400}});
    XdmBulkModifyTreatment_t m;
    // Type and destination type are 16-bit values that share the four bytes from 12 to 15, which
    // lets the destination id follow at 16 without a gap.
    xdmtest::expectOffsets(m, {{&m.m_type, 12}, {&m.m_destinationType, 14}, {&m.m_destinationId, 16},
                               {m.m_destinationName, 20}, {&m.m_destinationParent, 88}, {m.m_destinationCircuit, 92}});
    XdmBulkRemoveTreatment_t b;
    xdmtest::expectOffsets(b, {{&b.m_type, 12}, {&b.m_groupType, 16}});
    XdmQueryIntercept_t qi;
    xdmtest::expectOffsets(qi, {{&qi.m_filter, 100}, {&qi.m_intercept.m_id, 116}, {&qi.m_defaultId, 136},
                                {qi.m_defaultName, 140}});
    XdmQueryTreatment_t qt;
    // Holds two intercept identities: one directly in the query, with its name at 120, and one
    // inside the treatment identity, with its name at 192. A filler or set call has to keep them
    // apart.
    xdmtest::expectOffsets(qt, {{&qt.m_sortingType, 100}, {qt.m_intercept.m_name, 120}, {&qt.m_treatment.m_id, 148},
                                {&qt.m_treatment.m_order, 168}, {qt.m_treatment.m_intercept.m_name, 192}});
    XdmRemoveIntercept_t ri;
    XdmPrioritizeTreatment_t p;
    xdmtest::expectOffsets(ri, {{&ri.m_removeName, 12}, {&ri.m_intercept.m_id, 28}});
    xdmtest::expectOffsets(p, {{&p.m_newOrder, 12}, {&p.m_treatment.m_id, 28}, {&p.m_treatment.m_intercept.m_id, 68}});
}

// An empty record is not all zeros: a cycle of 1, both announcement attributes on and -1 for the
// types. The fields changed before clear lie in nested parts, so the test fails if clear resets
// the outer record alone.
TEST(XdmIntercept, EmptyValuesAndClearResetsEveryPart)
{
    XdmTreatment_t t;
    t.m_service.set(5, "svc", "c", 3);
    t.m_tone.m_destinationType = 4;
    t.clear();
    EXPECT_EQ(t.m_cycle, 1);
    EXPECT_EQ(t.m_interval, 0);
    EXPECT_EQ(t.m_type, -1);
    EXPECT_EQ(t.m_announce.m_answer, 1);
    EXPECT_EQ(t.m_announce.m_bargeIn, 1);
    // Tone, announcement and service each hold a destination type of their own, and each must
    // return to -1, because 0 is a treatment or destination value that a row may carry.
    for (int16_t type : {t.m_tone.m_destinationType, t.m_announce.m_destinationType, t.m_service.m_destinationType})
        EXPECT_EQ(type, -1);
    EXPECT_EQ(t.m_service.m_destinationId, 0);
    EXPECT_STREQ(t.m_service.m_destinationName, "");

    // The defaults differ between the bulk commands: a modify starts with type 2, a remove with
    // type 0, and -1 stands in the destination type and the group type.
    XdmBulkModifyTreatment_t m;
    EXPECT_EQ(m.m_type, 2);
    EXPECT_EQ(m.m_destinationType, -1);
    XdmBulkRemoveTreatment_t r;
    EXPECT_EQ(r.m_type, 0);
    EXPECT_EQ(r.m_groupType, -1);
    XdmQueryIntercept_t q;
    EXPECT_EQ(q.m_filter, 2);
    // The filter has its own conversion, 2 becoming 4, and does not follow the plus-one step of
    // the treatment types.
    q.guiConvert();
    EXPECT_EQ(q.m_filter, 4);
    XdmQueryTreatment_t qt;
    EXPECT_EQ(qt.m_sortingType, -1);
}

// Builds the 40-byte intercept row by hand: id at 0, a 16-byte name at 4, cycle at 20, interval at
// 24, default id at 32 and the system default at 36. The value 3 at offset 28 is compared with no
// field.
TEST(XdmIntercept, InterceptRowsMarkDefaults)
{
    const struct
    {
        int32_t defaultId;
        int32_t systemDefault;
        // The default mark is derived from the default id and has no column: -1 gives 1, while 5
        // and 0 give 0. An id of 0 therefore does not count as a default.
        int16_t isDefault;
    } cases[] = {{-1, 0, 1}, {5, 1, 0}, {0, 0, 0}};
    for (const auto& k : cases)
    {
        std::vector<char> row(40, 0);
        const int32_t ints[] = {7, 2, 30, 3};
        std::memcpy(row.data(), &ints[0], 4);
        // Fills all 16 bytes of the column without a terminator. The record's field is 16 bytes
        // too, so the reader must keep 15 characters and end the text itself, which drops the
        // final x.
        std::memcpy(row.data() + 4, "busy-intercept-x", 16);
        std::memcpy(row.data() + 20, &ints[1], 4);
        std::memcpy(row.data() + 24, &ints[2], 4);
        std::memcpy(row.data() + 28, &ints[3], 4);
        std::memcpy(row.data() + 32, &k.defaultId, 4);
        std::memcpy(row.data() + 36, &k.systemDefault, 4);
        XdmIntercept_t i;
        // Leaves a default name and a context behind from an earlier use. The row has no column
        // for either, so both must come out empty instead of describing the previous record.
        i.setDefault("old");
        i.m_context = 9;
        ASSERT_TRUE(i.set(row.data()));
        EXPECT_EQ(i.m_intercept.m_id, 7);
        EXPECT_STREQ(i.m_intercept.m_name, "busy-intercept-");
        EXPECT_EQ(i.m_cycle, 2);
        EXPECT_EQ(i.m_interval, 30);
        EXPECT_EQ(i.getDefault(), k.defaultId);
        EXPECT_EQ(i.m_isDefault, k.isDefault);
        EXPECT_EQ(i.m_systemDefault, k.systemDefault != 0);
        EXPECT_STREQ(i.m_defaultName, "");
        EXPECT_EQ(i.m_context, 0);  // the row clears the record
    }
    XdmIntercept_t i;
    // The cast picks the overload that reads a row. A null row is refused, and so is a null new
    // name, while setDefault accepts null and leaves the new name alone.
    EXPECT_FALSE(i.set(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(i.setNewName(nullptr));
    EXPECT_TRUE(i.setNewName("renamed"));
    i.setDefault(nullptr);
    EXPECT_STREQ(i.getNewName(), "renamed");
}

// One row layout serves every treatment type. Tone id, duration, announcement name, attributes and
// SIP reason are copied whatever the type is, but the single set of destination columns goes only
// to the part the type selects.
TEST(XdmIntercept, TreatmentRowsFillThePartOfTheirType)
{
    const struct
    {
        int32_t type;
        int32_t attributes;
        int tonePart;
        int annPart;
        int servicePart;
        int16_t answer;
        // Expected attributes, unpacked from one column: bit 0 is the answer and bit 1 the
        // barge-in. Attributes of 2 thus give answer 0 and barge-in 1, and 1 gives the reverse.
        int16_t bargeIn;
    } cases[] = {{0, 3, 1, 0, 0, 1, 1}, {1, 2, 0, 1, 0, 0, 1}, {3, 1, 0, 0, 1, 1, 0}, {2, 0, 0, 0, 0, 0, 0},
                 {9, 0, 0, 0, 0, 0, 0}};
    for (const auto& k : cases)
    {
        std::vector<char> row(572, 0);
        auto put = [&](int at, int32_t v) { std::memcpy(row.data() + at, &v, 4); };
        // Row types count from 0: 0 selects the tone, 1 the announcement and 3 the service. Types
        // 2 and 9 select no destination, so the values 40, 6 and 41 put below must then appear
        // nowhere.
        put(0, 11), put(20, 2), put(24, 7), put(28, k.type), put(32, 4), put(36, 1500), put(552, k.attributes);
        put(556, 40), put(560, 6), put(564, 41), put(568, 503);
        std::memcpy(row.data() + 4, "t1", 2);
        // The column's 512 bytes are all text and the field is equally wide, so the last character
        // gives way to the terminator and 511 remain.
        std::memset(row.data() + 40, 'a', 512);  // no NUL in the column
        XdmTreatment_t t;
        ASSERT_TRUE(t.set(row.data()));
        EXPECT_EQ(t.m_treatment.m_id, 11);
        EXPECT_EQ(t.m_treatment.m_order, 2);
        EXPECT_EQ(t.m_treatment.m_intercept.m_id, 7);
        EXPECT_EQ(t.m_type, k.type);
        EXPECT_EQ(t.m_tone.m_toneId, 4);
        EXPECT_EQ(t.m_tone.m_duration, 1500);
        EXPECT_EQ(std::strlen(t.m_announce.m_name), 511u);
        EXPECT_EQ(t.m_announce.m_answer, k.answer);
        EXPECT_EQ(t.m_announce.m_bargeIn, k.bargeIn);
        EXPECT_EQ(t.m_sipReasonId, 503);
        EXPECT_EQ(t.m_tone.m_destinationId, k.tonePart ? 40 : 0) << k.type;
        EXPECT_EQ(t.m_tone.m_destinationParent, k.tonePart ? 41 : 0);
        EXPECT_EQ(t.m_announce.m_destinationId, k.annPart ? 40 : 0) << k.type;
        // A part that was not selected keeps its empty destination type of -1, not 0, so a reader
        // can tell it from a part the row filled.
        EXPECT_EQ(t.m_announce.m_destinationType, k.annPart ? 6 : -1);
        EXPECT_EQ(t.m_service.m_destinationId, k.servicePart ? 40 : 0) << k.type;
        EXPECT_EQ(t.m_service.m_destinationType, k.servicePart ? 6 : -1);
        // The row has no cycle column, so the cycle shows the empty record's value of 1.
        EXPECT_EQ(t.m_cycle, 1);
    }
}

// guiConvert raises the type by one and xlaConvert lowers it by one, except that -3 stays put in
// both directions. The table runs each value there and back: -2 becomes -1 and returns to -2, and
// the empty type -1 becomes 0 and returns to -1.
TEST(XdmIntercept, TypeConversionsRoundTrip)
{
    const struct
    {
        int16_t xla;
        int16_t gui;
        int16_t back;
    } cases[] = {{-3, -3, -3}, {-2, -1, -2}, {-1, 0, -1}, {0, 1, 0}, {1, 2, 1}, {2, 3, 2}, {3, 4, 3}};
    for (const auto& k : cases)
    {
        XdmTreatment_t t;
        t.m_type = k.xla;
        t.guiConvert();
        EXPECT_EQ(t.m_type, k.gui) << k.xla;
        t.xlaConvert();
        EXPECT_EQ(t.m_type, k.back) << k.xla;
    }
    // Going the other way first does not round-trip for -2: it drops to -3, and since guiConvert
    // leaves -3 alone, the -2 cannot be recovered. Converting a record twice in the same direction
    // is likewise not harmless, as each call moves the type again.
    XdmTreatment_t ignored;
    ignored.m_type = -2;
    ignored.xlaConvert();
    EXPECT_EQ(ignored.m_type, -3);

    // The part the converted type selects is the one converted.
    XdmTreatment_t tone;
    tone.m_type = XDM_TREATMENT_TONE;
    // An underscore is the mark for an unassigned name, which guiConvert turns into empty text.
    // Both parts get the mark so that the untouched one in the announcement proves the conversion
    // stayed within the selected tone.
    xdmCopyText(tone.m_tone.m_destinationName, "_");
    xdmCopyText(tone.m_announce.m_destinationName, "_");
    tone.guiConvert();
    EXPECT_STREQ(tone.m_tone.m_destinationName, "");
    EXPECT_STREQ(tone.m_announce.m_destinationName, "_");
    XdmAnnounce_t a;
    a.set("hello", 1, 0, 1, 2, "d", "c", 3);
    a.guiConvert();
    // The expectation goes through GuiAttribute itself, so this checks that both attributes are
    // converted, each from its own value, and not which numbers result.
    EXPECT_EQ(a.m_answer, GuiAttribute(1));
    EXPECT_EQ(a.m_bargeIn, GuiAttribute(0));
}

// Gives nearly every field a distinct value, so that a swapped or forgotten field shows up after
// the trip through an image.
TEST(XdmIntercept, ImagesAndCopiesKeepEveryPart)
{
    XdmInterceptId_t id;
    id.set(3, "busy", 1);
    XdmTreatmentId_t tid;
    tid.set(4, "first", 1, id, 2);
    XdmTone_t tone;
    tone.set(5, "dial", 100, 6, 7, "tdest", "tcirc", 8);
    XdmAnnounce_t ann;
    ann.set("welcome", 0, 1, 9, 10, "adest", "acirc", 11);
    XdmService_t svc;
    svc.set(12, "sdest", "scirc", 13);
    XdmTreatment_t t;
    t.set(tid, 2, 30, XDM_TREATMENT_GUI_ANNOUNCE, tone, ann, svc, 486, 14);
    // The context belongs to each record separately: the 14 passed last to the treatment's set
    // does not reach the nested tone.
    EXPECT_EQ(t.m_tone.m_context, 0);
    std::vector<unsigned char> b = imageOf(t);
    XdmTreatment_t back;
    // One byte short of the image size is refused, so a cut-off image cannot fill part of a
    // record.
    EXPECT_FALSE(back.set(b.data(), 1135));
    ASSERT_TRUE(back.set(b.data(), 1136));
    // Compares all 1136 bytes, not just the named fields. That also requires any gaps between
    // fields to come out the same from both records.
    EXPECT_EQ(std::memcmp(imageOf(back).data(), b.data(), 1136), 0);
    EXPECT_STREQ(back.m_service.m_destinationCircuit, "scirc");
    EXPECT_EQ(back.m_treatment.m_intercept.m_id, 3);

    XdmCreateIntercept_t c;
    XdmIntercept_t i;
    i.set(id, 2, 5, 0, 0, "def", "new", 0);
    // The array needs three entries although the count passed is 2: set copies all three whatever
    // the count says. A caller with a shorter array would have it read past the end.
    const XdmTreatment_t three[3] = {t, t, t};
    // A null array is refused when the count says there are treatments.
    EXPECT_FALSE(c.set(true, i, 2, nullptr, 1));
    ASSERT_TRUE(c.set(true, i, 2, three, 1));
    EXPECT_STREQ(c.m_treatments[2].m_announce.m_name, "welcome");  // all three copied
    XdmCreateIntercept_t cb;
    ASSERT_TRUE(cb.set(imageOf(c).data(), 3536));
    EXPECT_EQ(std::memcmp(imageOf(cb).data(), imageOf(c).data(), 3536), 0);

    XdmQueryTreatment_t q;
    // The block values are set by a separate call, and the later set must leave them alone for the
    // block size of 3 to survive into the image.
    q.setBlock(1, 2, 3);
    q.set(1, "file", 4, id, tid, 5);
    XdmQueryTreatment_t qb;
    ASSERT_TRUE(qb.set(imageOf(q).data(), 208));
    EXPECT_EQ(qb.m_blockSize, 3);
    EXPECT_STREQ(qb.m_fileName, "file");
    EXPECT_EQ(qb.m_treatment.m_order, 1);
}

// The count is an ordinary field that can hold any 16-bit number, for instance one received in an
// image, so the conversion has to limit it to the range 0 to 3 before it walks the array.
TEST(XdmIntercept, ConversionsTouchOnlyTheThreeHeldTreatments)
{
    XdmCreateIntercept_t c;
    for (XdmTreatment_t& t : c.m_treatments)
        t.m_type = XDM_TREATMENT_TONE;
    const struct
    {
        int16_t count;
        // Treatments expected to change: 7 is cut down to 3, and -4 is treated as 0.
        int converted;
    } cases[] = {{0, 0}, {2, 2}, {3, 3}, {7, 3}, {-4, 0}};
    for (const auto& k : cases)
    {
        // Works on a fresh copy each time, because a second guiConvert on the same record would
        // raise the types again and spoil the comparison with 1.
        XdmCreateIntercept_t work(c);
        work.m_count = k.count;
        work.guiConvert();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(work.m_treatments[i].m_type, i < k.converted ? 1 : 0) << k.count << " " << i;
    }
}

// Compares the dumps character by character, so line breaks, tabs and the space before a closing
// bracket are part of the format. Nested elements are indented one level deeper than their parent.
TEST(XdmIntercept, Dumps)
{
    XdmIntercept_t i;
    XdmInterceptId_t id;
    id.set(3, "a<b", 0);
    // The new name "hidden" must not show up in the dump, whereas the name "a<b" must appear
    // escaped.
    i.set(id, 2, 5, 1, -1, "def", "hidden", 0);
    XdmInterceptRef_t r;
    // Only two of the eleven counters are printed. They are set to 4 and 2 and the rest to 1, so
    // printing a wrong counter would be noticed.
    r.set(4, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1);
    EXPECT_EQ(dumpOf(i, &r), "\t<Intercept\n\t\tid=\"3\" name=\"a&lt;b\" \n\t\tcyc=\"2\" intvl=\"5\" isDef=\"1\" "
                             "\n\t\tdefId=\"-1\" defName=\"def\" >\n\t\t<InterceptRef\n\t\t\ttrt=\"4\" int=\"2\" "
                             ">\n\t\t</InterceptRef>\n\t</Intercept>\n");

    XdmTreatment_t t;
    // The dump picks its nested part by the converted numbering, where the announcement is 2 and
    // the release 3. A type straight from a row is one lower and needs guiConvert first.
    t.m_type = XDM_TREATMENT_GUI_ANNOUNCE;
    t.m_announce.set("hi", 1, 0, 2, 3, "d", "c", 4);
    const std::string head = "\t<Treatment\n\t\tid=\"0\" name=\"\" order=\"0\" \n\t\tiId=\"0\" iName=\"\" ";
    EXPECT_EQ(dumpOf(t), head + "\n\t\ttyp=\"2\" cyc=\"1\" intvl=\"0\" >\n\t\t<ann\n\t\t\taName=\"hi\" ans=\"1\" "
                                "bIn=\"0\" \n\t\t\tadTyp=\"4\" adId=\"2\" adName=\"d\" \n\t\t\tadPar=\"3\" "
                                "adCirc=\"c\" >\n\t\t</ann>\n\t</Treatment>\n");
    t.m_type = XDM_TREATMENT_GUI_RELEASE;
    t.m_sipReasonId = 486;
    EXPECT_EQ(dumpOf(t), head + "\n\t\ttyp=\"3\" cyc=\"1\" intvl=\"0\" >\n\t\t<sipReason\n\t\t\tsipReasonId=\"486\" "
                                ">\n\t\t</sipReason>\n\t</Treatment>\n");
    // With a type that selects no part the common attributes are still written and the element
    // simply stays empty inside.
    t.m_type = 9;
    EXPECT_EQ(dumpOf(t), head + "\n\t\ttyp=\"9\" cyc=\"1\" intvl=\"0\" >\n\t</Treatment>\n");
    // A missing output is reported through the return value.
    EXPECT_FALSE(t.write(nullptr));
}

// The script holds values for several parts at once, and the type decides which of them are read.
// Here too the converted numbering applies, 1 to 4, and an absent type is handled like 1, the
// tone.
TEST(XdmIntercept, TreatmentFillerReadsThePartOfItsType)
{
    XDM::XdmScript s;
    for (auto [n, v] : {std::pair{"id", "4"}, {"intercept.m_name", "busy"}, {"toneName", "dial"},
                        {"annName", "welcome"}, {"destinationId", "12"}, {"destinationName", "dst"},
                        {"sipReasonId", "486"}, {"context", "3"}})
        s.setParameterValue(n, v);
    const struct
    {
        const char* type;
        const char* tone;
        const char* ann;
        int32_t reason;
        int32_t serviceId;
        const char* echo;  // what the filler writes on standard output
    } cases[] = {{nullptr, "dial", "", 0, 0, ""},
                 {"1", "dial", "", 0, 0, ""},
                 {"2", "", "welcome", 0, 0, ""},
                 {"3", "", "", 486, 0, ""},
                 {"4", "", "", 0, 12,
                  "target.m_service.m_destionationId is 12\n"
                  "target.m_service.m_destionationName is dst\n"
                  "target.m_service.m_destionationCircuit is \n"
                  "target.m_service.m_destionationType is -1\n"},
                 // An unknown type is reported with the text alone, no line end.
                 {"7", "", "", 0, 0, "Target type is UNKNOWN"}};
    for (const auto& k : cases)
    {
        if (k.type != nullptr)
            s.setParameterValue("type", k.type);
        XdmTreatment_t t;
        t.m_context = 8;
        testing::internal::CaptureStdout();
        // The result is kept and checked only after the capture has ended. A failing ASSERT leaves
        // the test at once and would otherwise leave standard output captured.
        const bool filled = s.get(t);
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), k.echo) << (k.type ? k.type : "absent");
        // Even the unknown type 7 counts as filled; the text on standard output is the only sign
        // of it.
        ASSERT_TRUE(filled);
        EXPECT_EQ(t.m_treatment.m_id, 4);
        EXPECT_STREQ(t.m_treatment.m_intercept.m_name, "busy");
        EXPECT_STREQ(t.m_tone.m_toneName, k.tone) << (k.type ? k.type : "absent");
        EXPECT_STREQ(t.m_announce.m_name, k.ann);
        EXPECT_EQ(t.m_sipReasonId, k.reason);
        EXPECT_EQ(t.m_service.m_destinationId, k.serviceId);
        EXPECT_EQ(t.m_context, 8);  // its own context is not read
        // The "context" parameter goes to the nested treatment identity instead, along with its id
        // and intercept name.
        EXPECT_EQ(t.m_treatment.m_context, 3);
    }
}

// The list of types determines how many treatments are built, and the other lists are then read by
// position. Five types still give a count of 3, the size of the array, and a missing list gives 0
// even though names and cycles are present.
TEST(XdmIntercept, CreateBuildsOneTreatmentPerListedType)
{
    const std::string longName(600, 'n');
    const struct
    {
        const char* types;
        int16_t count;
        int filled;
    } cases[] = {{"1,2", 2, 2}, {"2,1,4,1,2", 3, 3}, {nullptr, 0, 0}};
    for (const auto& k : cases)
    {
        XDM::XdmScript s;
        if (k.types != nullptr)
            s.setParameterValue("trtTypes", k.types);
        s.setParameterValue("trtNames", ("tone-name-longer-than-16," + longName + ",x").c_str());
        s.setParameterValue("trtCycles", "2,3,4,5");
        s.setParameterValue("trtDestIds", "10,20,30");
        // Shorter than the type list in the second case, so a list that runs out must not make the
        // filler fail.
        s.setParameterValue("annAnswers", "0,0");
        s.setParameterValue("createName", "1");
        s.setParameterValue("name", "busy");
        s.setParameterValue("intercept.m_cycle", "6");
        XdmCreateIntercept_t c;
        ASSERT_TRUE(s.get(c));
        EXPECT_TRUE(c.m_createName);
        EXPECT_STREQ(c.m_intercept.m_intercept.m_name, "busy");
        EXPECT_EQ(c.m_intercept.m_cycle, 6);
        EXPECT_EQ(c.m_count, k.count);
        // Position i takes entry i of "2,3,4,5", so the cycles are 2, 3 and 4. Positions beyond
        // the count keep the empty record's 1, although the list has entries for them.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.m_treatments[i].m_cycle, i < k.filled ? i + 2 : 1) << i;
    }
    XDM::XdmScript s;
    s.setParameterValue("trtTypes", "1,2");
    s.setParameterValue("trtNames", ("tone-name-longer-than-16," + longName).c_str());
    // The announcement is the second treatment and takes the second answer, 0. The 5 belongs to
    // the tone's position and is not used up by the first announcement found.
    s.setParameterValue("annAnswers", "5,0");
    s.setParameterValue("trtDestIds", "10,20");
    XdmCreateIntercept_t c;
    s.get(c);
    // The same list feeds fields of different widths: the tone keeps 15 characters, the
    // announcement 511 of 600.
    EXPECT_STREQ(c.m_treatments[0].m_tone.m_toneName, "tone-name-longe");
    EXPECT_EQ(c.m_treatments[0].m_tone.m_destinationId, 10);
    EXPECT_EQ(std::strlen(c.m_treatments[1].m_announce.m_name), 511u);
    EXPECT_EQ(c.m_treatments[1].m_announce.m_answer, 0);
    EXPECT_EQ(c.m_treatments[1].m_announce.m_destinationId, 20);
    EXPECT_EQ(c.m_treatments[2].m_type, -1);
}

// Fills six commands from one script, so a parameter such as "id" or "name" serves several
// records. Values differ between similar names, for example 3 for the new order and 2 for the
// present one, to show which parameter a field was read from.
TEST(XdmIntercept, CommandFillers)
{
    XDM::XdmScript s;
    for (auto [n, v] : {std::pair{"id", "5"}, {"name", "busy"}, {"removeName", "1"}, {"newOrder", "3"},
                        {"order", "2"}, {"type", "4"}, {"groupType", "7"}, {"destinationName", "d"},
                        {"filterSet", "6"}, {"treatment.m_intercept.m_id", "9"}, {"context", "8"}})
        s.setParameterValue(n, v);
    XdmRemoveIntercept_t r;
    s.get(r);
    EXPECT_TRUE(r.m_removeName);
    EXPECT_EQ(r.m_intercept.m_id, 5);
    // Unlike the treatment filler, this one hands the context to both the nested identity and the
    // command itself.
    EXPECT_EQ(r.m_intercept.m_context, 8);
    EXPECT_EQ(r.m_context, 8);
    XdmPrioritizeTreatment_t p;
    s.get(p);
    EXPECT_EQ(p.m_newOrder, 3);
    EXPECT_EQ(p.m_treatment.m_order, 2);
    XdmBulkModifyTreatment_t m;
    s.get(m);
    EXPECT_EQ(m.m_type, 4);
    EXPECT_STREQ(m.m_destinationName, "d");
    XdmBulkRemoveTreatment_t b;
    s.get(b);
    EXPECT_EQ(b.m_groupType, 7);
    XdmQueryIntercept_t qi;
    s.get(qi);
    EXPECT_EQ(qi.m_filter, 6);
    EXPECT_STREQ(qi.m_intercept.m_name, "busy");
    XdmQueryTreatment_t qt;
    s.get(qt);
    // The identity nested two levels down is reached by its full path name, so it gets 9 and not
    // the 5 that the plain "id" holds.
    EXPECT_EQ(qt.m_treatment.m_intercept.m_id, 9);
    EXPECT_EQ(qt.m_context, 8);
}
