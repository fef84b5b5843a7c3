// Prefix access codes provisioned by commands over a node database and the
// translation data: the rules refuse what a code may not be and write
// nothing; codes of one plan and digits keep apart by their dialled-length
// ranges; modify keeps the key and the values left open, and a stored value
// it cannot read refuses it with that field's reply; set moves every
// code pointing to one plan over to another, reading them without their
// names; a download cuts the row texts to 30; a partner's copy changes the
// translation data only; an ETSI market's download keeps only the
// operator's codes (ids from 100); clear drops the configured digit rules;
// an answer converts to management values and writes its XML element.
#include "XdmCatalogMatch.h"
#include "XdmPaCode.h"
#include "XdmPaCodeModel.h"
#include "XdmPropagateCodes.h"
#include "XdmNothrowFault.h"
#include "XdmRoutingFixture.h"
#include "XdmTracing.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

using namespace routingtest;

namespace pacodes
{
namespace
{
// Management values of the record: the prefix type as is, the nature of
// address + 1, the destination type + 2.
constexpr int16_t kMgmtDdd = 6;
// The prefix type is not shifted: 11 is also the value the rule table at the end passes for CAC.
constexpr int16_t kMgmtCac = 11;
constexpr int16_t kMgmtNoaUnknown = 1;
// Stored as 3 - 1 = 2, the value the rule table below calls NATIONAL.
constexpr int16_t kMgmtNoaNational = 3;
// Stored as 30 - 2 = 28, which is why the SQL statements and translation rows below hold 28 where
// the records say 30.
constexpr int16_t kMgmtBgPlan = 30;
// Stored as 1 - 2 = -1, a real value. An open destination type is 0 in a record, which gives -2.
constexpr int16_t kMgmtUnassigned = 1;

// The tests look at two stores: rows() counts in the database and row() looks a key up in the
// translation data. A command has to change both, while a partner's copy may change the second
// only.
class XdmPaCodeModelTest : public cRoutingTest
{
protected:
    void SetUp() override
    {
        cRoutingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Plan 1 is not inserted here, yet the tests count on it as NP1. Plans 2 and 3 serve as
        // destinations, and plan 3 also as a second plan with digits of its own.
        for (int plan : {2, 3})
            sql("insert into NUMBER_PLAN_T(NUMBER_PLAN_ID, NUMBER_PLAN_TYPE, NUMBER_PLAN_NAME) values(" +
                std::to_string(plan) + ", 1, 'NP" + std::to_string(plan) + "')");
        // Committed so that a rollback in a later command cannot take the plans away.
        ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    }
    // Digits of plan 1 leading to plan 2 for dialled numbers of the range.
    static XdmPaCode_t code(const char* digits, int16_t minimum, int16_t maximum, int32_t plan = 1)
    {
        // Gives a record that a create accepts for free digits and a range within 1 to 30. The
        // refusal tests change one aspect of it at a time, so a refusal can be put down to that
        // change.
        XdmPaCode_t c;
        std::snprintf(c.m_digits, sizeof c.m_digits, "%s", digits);
        c.m_prefixType = kMgmtDdd;
        c.m_destinationType = kMgmtBgPlan;
        std::snprintf(c.m_destinationName, sizeof c.m_destinationName, "NP2");
        // With id 0 the destination is found by its name, NP2. The stored destination id 2 shows
        // that the lookup took place.
        c.m_destinationId = 0;
        c.m_digitPosition = 0;
        c.m_natureOfAddress = kMgmtNoaUnknown;
        c.m_dnMinimum = minimum;
        c.m_dnMaximum = maximum;
        // The plan is named by its id, and the name is cleared below so that the id alone decides.
        c.m_numberPlanId = plan;
        std::memset(c.m_numberPlanName, 0, sizeof c.m_numberPlanName);
        std::memset(c.m_digitsToInsert, 0, sizeof c.m_digitsToInsert);
        c.m_trailingDigitPosition = 30;
        // A DDD code must have no id length: 1 is refused in the table of
        // RefusedCodesWriteNothing.
        c.m_idLength = 0;
        return c;
    }
    static XdmRemovePaCode_t removal(const char* digits, int16_t minimum, int16_t maximum, int32_t plan = 1)
    {
        XdmRemovePaCode_t r;
        // Digits, both lengths and plan are the same four values that make up the key in code(),
        // so a removal with equal arguments finds the code created with them.
        r.set(digits, minimum, maximum, 0, plan, "", 0);
        return r;
    }
    // The translation row of the key; false when there is none.
    static bool row(const char* digits, int16_t minimum, int16_t maximum, XLA::XlaTblE164PrefixCode& out,
                    int32_t plan = 1)
    {
        // Reset first, since getPrefix uses the same object for the key and for the row it finds.
        // Values of an earlier lookup would otherwise remain in it.
        out = XLA::XlaTblE164PrefixCode{};
        out.m_npid = plan;
        std::snprintf(out.m_digits, sizeof out.m_digits, "%s", digits);
        out.m_minLength = minimum;
        out.m_maxLength = maximum;
        // getPrefix answers 0 when it found the row, so out is worth reading only after true.
        return XLA::XlaE164PrefixTblModifier::getPrefix(out) == 0;
    }
    int32_t rows() { return count("select count(*) from PREFIX_ACCESS_CODE_T"); }
};
DAL_ON_BOTH_ENGINES(XdmPaCodeModelTest);

// A partner copy of a prefix access code change is traced as passed on (catalogue
// 1126) only when its broadcast went, not when no partner took it.
TEST_P(XdmPaCodeModelTest, PaCodePartnerCopyIsTracedAsPassedOnOnlyWhenTheBroadcastWent)
{
    // The digits differ per round, 91 and 92, because a second create with the same key would be
    // refused as a duplicate.
    for (const bool held : {true, false})
    {
        // Starts as a failure, so the check below also notices if the command was never run.
        XdmCatalogEnum result = XDM_CAT_FAILURE;
        const std::string traced = tracedOnTwoNodes(
            held, [&] { result = run<XDM::XdmPaCode>(XDM_COMMAND_CREATE, imageOf(code(held ? "91" : "92", 3, 7))); });
        // The create succeeds in both rounds: a partner that does not take the copy does not undo
        // the local change.
        EXPECT_EQ(result, XDM_CAT_SUCCESS) << (held ? "held: " : "not taken: ") << m_reply;
        EXPECT_EQ(tracedAsPassedOn(traced), held) << traced;
    }
}

TEST_P(XdmPaCodeModelTest, CodesKeepApartByTheirDialledLengthRanges)
{
    ASSERT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_CREATE, imageOf(code("9", 8, 12))), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_CREATE, imageOf(code("9", 3, 7))), XDM_CAT_SUCCESS) << m_reply;
    // The range 6 to 9 shares 6 and 7 with the first code's 3 to 7 and shares 8 and 9 with 8 to
    // 12. An overlap answers 729.
    EXPECT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_CREATE, imageOf(code("9", 6, 9))), static_cast<XdmCatalogEnum>(729));
    EXPECT_EQ(m_reply, "DNs outside 6 to 9 exist for 9<6,9>[NP1(1)]");
    // The very same key answers 710, not the 729 of a mere overlap, so a caller can tell a
    // duplicate from a clash of ranges.
    EXPECT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_CREATE, imageOf(code("9", 8, 12))), static_cast<XdmCatalogEnum>(710));
    // Another plan has digits of its own.
    ASSERT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_CREATE, imageOf(code("9", 8, 12, 3))), XDM_CAT_SUCCESS) << m_reply;
    // Two creates of plan 1 and one of plan 3 went through. The two refused ones added nothing.
    EXPECT_EQ(rows(), 3);

    XLA::XlaTblE164PrefixCode r;
    ASSERT_TRUE(row("9", 8, 12, r));
    EXPECT_EQ(r.m_prefixType, kMgmtDdd);
    // The values are the converted ones: destination type 30 became 28, nature of address 1 became
    // 0, and the name NP2 became destination id 2.
    EXPECT_EQ(r.m_destType, 28);
    EXPECT_EQ(r.m_destId, 2);
    EXPECT_EQ(r.m_noa, 0);
    EXPECT_EQ(r.m_trailingDigitPosition, 30);
    ASSERT_TRUE(row("9", 3, 7, r));
    // The refused overlap must not have reached the translation data either.
    EXPECT_FALSE(row("9", 6, 9, r));

    ASSERT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_REMOVE, imageOf(removal("9", 3, 7))), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_FALSE(row("9", 3, 7, r));
    // Both codes have the digits 9, so a removal that overlooked the lengths would have taken this
    // one too.
    EXPECT_TRUE(row("9", 8, 12, r));
    EXPECT_EQ(rows(), 2);
    // Removing it again finds no row to remove.
    EXPECT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_REMOVE, imageOf(removal("9", 3, 7))), static_cast<XdmCatalogEnum>(740));
    // The reply names a code as digits<minimum,maximum>[plan name(plan id)].
    EXPECT_EQ(m_reply, "E164 prefix 9<3,7>[NP1(1)] cannot be deleted");
    // A removal naming no key at all is refused, not run over every row.
    XdmRemovePaCode_t none;
    none.set("", -1, -1, 0, 0, "", 0);
    EXPECT_NE(run<XDM::XdmPaCode>(XDM_COMMAND_REMOVE, imageOf(none)), XDM_CAT_SUCCESS);
    // Still the code 8 to 12 of plan 1 and the one of plan 3.
    EXPECT_EQ(rows(), 2);
}

TEST_P(XdmPaCodeModelTest, RefusedCodesWriteNothing)
{
    struct sCase
    {
        const char* m_what;
        std::function<void(XdmPaCode_t&)> m_change;
        int m_result;
    };
    // Each row changes the valid code 9<3,7> in one respect. The limits show in the numbers:
    // lengths run from 1 to 30, the minimum must not exceed the maximum, and digit position 8 lies
    // past the longest number of 7. In these rows 34 answers a number out of range, 33 a text that
    // is not allowed, 35 a prefix type, 407 an unknown destination, 739 a plan leading to itself
    // and 715 an unknown plan of its own.
    const sCase cases[] = {
        {"lengths 0 and 5", [](XdmPaCode_t& c) { c.m_dnMinimum = 0; c.m_dnMaximum = 5; }, 34},
        {"lengths 3 and 31", [](XdmPaCode_t& c) { c.m_dnMaximum = 31; }, 34},
        {"lengths 7 and 5", [](XdmPaCode_t& c) { c.m_dnMinimum = 7; c.m_dnMaximum = 5; }, 34},
        {"a pattern", [](XdmPaCode_t& c) { std::strcpy(c.m_digits, "9%"); }, 33},
        {"digits wider than the translation row", [](XdmPaCode_t& c) {
             // 31 digits, one more than the 30 that the translation row takes.
             std::strcpy(c.m_digits, "1234567890123456789012345678901");
         }, 33},
        {"an id length for a DDD code", [](XdmPaCode_t& c) { c.m_idLength = 1; }, 34},
        {"a CAC code without id length", [](XdmPaCode_t& c) { c.m_prefixType = kMgmtCac; }, 34},
        {"a digit position past the longest number", [](XdmPaCode_t& c) { c.m_digitPosition = 8; }, 34},
        {"two plus signs to insert", [](XdmPaCode_t& c) { std::strcpy(c.m_digitsToInsert, "+4+9"); }, 33},
        {"a plus with a national number", [](XdmPaCode_t& c) {
             // The text alone is fine: the same "+49" is accepted after the loop with an unknown
             // nature of address. The combination is what is refused.
             std::strcpy(c.m_digitsToInsert, "+49");
             c.m_natureOfAddress = kMgmtNoaNational;
         }, 33},
        {"a fixed-length code ending in the suffix", [](XdmPaCode_t& c) {
             std::strcpy(c.m_digits, "12#");
             // Equal lengths make the code fixed-length, and 3 is just the length of "12#", so the
             // '#' would be its last digit.
             c.m_dnMinimum = c.m_dnMaximum = 3;
         }, 730},
        {"a national prefix type", [](XdmPaCode_t& c) { c.m_prefixType = 16; }, 35},
        {"an unknown plan to go to", [](XdmPaCode_t& c) { std::strcpy(c.m_destinationName, "NP9"); }, 407},
        {"its own plan", [](XdmPaCode_t& c) { std::strcpy(c.m_destinationName, "NP1"); }, 739},
        {"an unknown plan of its own", [](XdmPaCode_t& c) { c.m_numberPlanId = 44; }, 715},
    };
    for (const sCase& c : cases)
    {
        // Built anew for each case, so that no change carries over into the next.
        XdmPaCode_t record = code("9", 3, 7);
        c.m_change(record);
        EXPECT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_CREATE, imageOf(record)), static_cast<XdmCatalogEnum>(c.m_result))
            << c.m_what;
        // Zero holds for all cases only because nothing has been created yet. The codes that are
        // accepted must therefore come after the loop.
        EXPECT_EQ(rows(), 0) << c.m_what;
    }
    // A plus followed by digits is taken with an unknown nature of address;
    // with lengths 3 and 4 the suffix rule does not apply.
    XdmPaCode_t plus = code("9", 3, 7);
    std::strcpy(plus.m_digitsToInsert, "+49");
    EXPECT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_CREATE, imageOf(plus)), XDM_CAT_SUCCESS) << m_reply;
    // The same digits as the refused row, but 3 to 4 is a range and not a fixed length.
    XdmPaCode_t hash = code("12#", 3, 4);
    EXPECT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_CREATE, imageOf(hash)), XDM_CAT_SUCCESS) << m_reply;
    // A record a byte short is refused before any database access.
    std::vector<unsigned char> image = imageOf(code("8", 3, 7));
    // The image has a fixed size, so a single byte less is enough for the size check.
    image.pop_back();
    EXPECT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_CREATE, image), XDM_CAT_BAD_RECORD_SIZE);
    // The two codes accepted above. The short record added none.
    EXPECT_EQ(rows(), 2);
}

TEST_P(XdmPaCodeModelTest, ModifyKeepsTheKeyAndWhatIsLeftOpen)
{
    XdmPaCode_t first = code("9", 3, 7);
    // Digits to insert and the digit position get values unlike those of code(), so that keeping
    // them can be told apart from writing the usual ones.
    std::strcpy(first.m_digitsToInsert, "49");
    first.m_digitPosition = 1;
    ASSERT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_CREATE, imageOf(first)), XDM_CAT_SUCCESS) << m_reply;
    // Open values: digits to insert "_", digit position -1; a new plan to
    // go to; lengths that differ from the key are the key of another code.
    XdmPaCode_t change = code("9", 3, 7);
    std::strcpy(change.m_digitsToInsert, "_");
    change.m_digitPosition = -1;
    std::strcpy(change.m_destinationName, "NP3");
    ASSERT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_MODIFY, imageOf(change)), XDM_CAT_SUCCESS) << m_reply;
    // One statement checks what was kept (49, position 1, lengths 3 and 7) together with what
    // changed (destination 3). The count of 1 needs all of it in the same row.
    EXPECT_EQ(count("select count(*) from PREFIX_ACCESS_CODE_T where PAC_DIGITS_TO_INSERT = '49' and PAC_DIGIT_POS = 1"
                    " and PAC_DEST_ID = 3 and PAC_DN_MINLEN = 3 and PAC_DN_MAXLEN = 7"),
              1);
    XLA::XlaTblE164PrefixCode r;
    ASSERT_TRUE(row("9", 3, 7, r));
    EXPECT_EQ(r.m_destId, 3);
    EXPECT_STREQ(r.m_digitsToInsert, "49");
    // No code 9<4,7> exists. The lengths belong to the key, so this does not shorten the range of
    // 9<3,7> but answers 709.
    EXPECT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_MODIFY, imageOf(code("9", 4, 7))), static_cast<XdmCatalogEnum>(709));
    // Pointing to its own plan is refused on modify too.
    XdmPaCode_t loop = code("9", 3, 7);
    // The code belongs to plan 1, so NP1 as destination would lead the number back to where it
    // came from.
    std::strcpy(loop.m_destinationName, "NP1");
    EXPECT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_MODIFY, imageOf(loop)), static_cast<XdmCatalogEnum>(739));
    ASSERT_TRUE(row("9", 3, 7, r));
    // Still plan 3 from the successful modify: the refused one left the translation row alone.
    EXPECT_EQ(r.m_destId, 3);
}

// A value a modify leaves open that cannot be read refuses the modify with
// the reply of its field and leaves the row as it was; a remove whose
// stored prefix type cannot be read removes nothing.
TEST_P(XdmPaCodeModelTest, AnUnreadableStoredValueRefusesWithItsFieldsReply)
{
    XdmPaCode_t first = code("9", 3, 7);
    std::strcpy(first.m_digitsToInsert, "49");
    ASSERT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_CREATE, imageOf(first)), XDM_CAT_SUCCESS) << m_reply;
    // Every value open: destination type UNUSED (management -2 + 2 = 0
    // converts to -2), prefix type, digit position, nature of address, the
    // keep-value "_", trailing digit position and id length below range.
    XdmPaCode_t open = code("9", 3, 7);
    open.m_destinationType = 0;
    std::memset(open.m_destinationName, 0, sizeof open.m_destinationName);
    open.m_prefixType = 0;
    open.m_digitPosition = -1;
    open.m_natureOfAddress = -1;
    std::strcpy(open.m_digitsToInsert, "_");
    open.m_trailingDigitPosition = 0;
    open.m_idLength = -1;
    // The control run: with readable columns the fully open modify succeeds. A refusal later on is
    // then due to the column and not to the record.
    ASSERT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_MODIFY, imageOf(open)), XDM_CAT_SUCCESS) << m_reply;
    // This names several of the columns that the loop renames, so it can be run only while they
    // have their own names.
    const std::string kept = "select count(*) from PREFIX_ACCESS_CODE_T where PAC_DIGITS_TO_INSERT = '49'"
                             " and PAC_PREFIX_TYPE = 6 and PAC_DEST_TYPE = 28 and PAC_TRAILING_DIGIT_POS = 30";
    ASSERT_EQ(count(kept), 1);

    // Two answers are checked per column: m_catalog is the text number of the field's reply and
    // m_result the code the command returns. The destination type gives 407, the other six give
    // 709.
    const struct
    {
        const char* m_column;
        int m_catalog;
        int m_result;
    } unreadable[] = {{"PAC_DEST_TYPE", 731, 407},        {"PAC_PREFIX_TYPE", 732, 709},
                      {"PAC_DIGIT_POS", 733, 709},        {"PAC_NOA", 736, 709},
                      {"PAC_DIGITS_TO_INSERT", 734, 709}, {"PAC_TRAILING_DIGIT_POS", 735, 709},
                      {"PAC_ID_LENGTH", 737, 709}};
    for (const auto& c : unreadable)
    {
        // Renaming the column makes its value unreadable while the data stays, so the row can be
        // compared afterwards.
        sql(std::string("alter table PREFIX_ACCESS_CODE_T rename column ") + c.m_column + " to UNREADABLE");
        // Committed so that the rename holds for the commands that follow, whatever they do with
        // their own transaction.
        ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
        EXPECT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_MODIFY, imageOf(open)), static_cast<XdmCatalogEnum>(c.m_result))
            << c.m_column;
        EXPECT_TRUE(xdmIsCatalogText(m_reply, c.m_catalog)) << c.m_column << ": " << m_reply;
        // A remove is tried for the prefix type alone, the stored value it has to read. It answers
        // 740, as for a code that is not there, and the row must remain.
        if (std::strcmp(c.m_column, "PAC_PREFIX_TYPE") == 0)
        {
            EXPECT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_REMOVE, imageOf(removal("9", 3, 7))),
                      static_cast<XdmCatalogEnum>(740));
            EXPECT_EQ(rows(), 1);
        }
        // Undone before the next round, so that exactly one column is unreadable at a time and the
        // check of the kept values can name its columns again.
        sql(std::string("alter table PREFIX_ACCESS_CODE_T rename column UNREADABLE to ") + c.m_column);
        ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
        EXPECT_EQ(count(kept), 1) << c.m_column;
    }
    // A destination id left open is read too.
    XdmPaCode_t byType = open;
    // The destination type is given this time, but the id is 0 and the name is still empty from
    // the open record. The id must come from the stored row.
    byType.m_destinationType = kMgmtBgPlan;
    byType.m_destinationId = 0;
    sql("alter table PREFIX_ACCESS_CODE_T rename column PAC_DEST_ID to UNREADABLE");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    // The same 407 with text 731 as for an unreadable destination type: both columns count as the
    // destination.
    EXPECT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_MODIFY, imageOf(byType)), static_cast<XdmCatalogEnum>(407));
    EXPECT_TRUE(xdmIsCatalogText(m_reply, 731)) << m_reply;
    sql("alter table PREFIX_ACCESS_CODE_T rename column UNREADABLE to PAC_DEST_ID");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    // With the column back the same record succeeds, so the refusal came from reading the id.
    EXPECT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_MODIFY, imageOf(byType)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count(kept), 1);
}

TEST_P(XdmPaCodeModelTest, SetMovesTheCodesOfAPlanToAnother)
{
    ASSERT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_CREATE, imageOf(code("9", 3, 7))), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_CREATE, imageOf(code("8", 3, 7))), XDM_CAT_SUCCESS) << m_reply;
    // A code of the same plan that leads nowhere. It must not be moved, which is why the count
    // below is 2 and not 3.
    XdmPaCode_t unrelated = code("7", 3, 7);
    unrelated.m_destinationType = kMgmtUnassigned;
    // An unassigned destination has no name, so the NP2 from code() is cleared.
    std::memset(unrelated.m_destinationName, 0, sizeof unrelated.m_destinationName);
    ASSERT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_CREATE, imageOf(unrelated)), XDM_CAT_SUCCESS) << m_reply;
    const auto pair = [](int32_t from, int32_t to) {
        XdmNumberPlanPair_t p;
        // The plans are named by id; the two names are left out.
        p.set(from, to, nullptr, nullptr);
        return p;
    };
    m_platform.setNodeBreadth(2);
    // Nothing points to plan 3; a plan that does not exist; the same plan.
    EXPECT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_SET, imageOf(pair(3, 2))), static_cast<XdmCatalogEnum>(709));
    // Codes do point to plan 2, so it is the target 9 that is refused, with 712.
    EXPECT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_SET, imageOf(pair(2, 9))), static_cast<XdmCatalogEnum>(712));
    // Moving a plan to itself is accepted.
    EXPECT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_SET, imageOf(pair(2, 2))), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_SET, imageOf(pair(2, 3))), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count("select count(*) from PREFIX_ACCESS_CODE_T where PAC_DEST_TYPE = 28 and PAC_DEST_ID = 3"), 2);
    XLA::XlaTblE164PrefixCode r;
    for (const char* digits : {"9", "8"})
    {
        // The database was checked above. Each moved code has to show its new destination in the
        // translation data as well.
        ASSERT_TRUE(row(digits, 3, 7, r)) << digits;
        EXPECT_EQ(r.m_destId, 3) << digits;
    }
    // A code of plan 1 pointing to plan 3 cannot be moved into plan 1.
    EXPECT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_SET, imageOf(pair(3, 1))), static_cast<XdmCatalogEnum>(739));
    // Neither of the two codes was moved by the refused set.
    EXPECT_EQ(count("select count(*) from PREFIX_ACCESS_CODE_T where PAC_DEST_ID = 3"), 2);
}

// The moved codes are read for their rows only: the query list of a set
// holds no looked-up plan or destination names.
TEST_P(XdmPaCodeModelTest, SetReadsTheMovedCodesWithoutTheirNames)
{
    ASSERT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_CREATE, imageOf(code("9", 3, 7))), XDM_CAT_SUCCESS) << m_reply;
    XdmNumberPlanPair_t pair;
    pair.set(2, 3, nullptr, nullptr);
    const std::vector<unsigned char> image = imageOf(pair);
    // The command runs on a model of the test's own, because the query list has to be read after
    // the command has ended.
    XDM::XdmPaCode model;
    // The changes to the translation data are put between beginCommand and endCommand by the test
    // itself, since it calls processCommand directly.
    m_translation.beginCommand();
    const XdmCatalogEnum result = model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0,
                                                       image.data(), static_cast<int32_t>(image.size()),
                                                       XDM_COMMAND_SET);
    // endCommand is told whether the command succeeded, so it must come after the result is known.
    m_translation.endCommand(result == XDM_CAT_SUCCESS);
    ASSERT_EQ(result, XDM_CAT_SUCCESS) << model.getReply();
    // The one code stored was read for the move. firstQuery below relies on there being an entry.
    ASSERT_EQ(model.sizeQuery(), 1);
    const auto* moved = static_cast<const XdmPaCode_t*>(model.firstQuery());
    EXPECT_STREQ(moved->m_digits, "9");
    // NP2 was its destination and NP1 is its plan. Both texts are empty, so no names were looked
    // up for the list.
    EXPECT_STREQ(moved->m_destinationName, "");
    EXPECT_STREQ(moved->m_numberPlanName, "");
    XLA::XlaTblE164PrefixCode r;
    ASSERT_TRUE(row("9", 3, 7, r));
    // The move took place even though the list holds no names.
    EXPECT_EQ(r.m_destId, 3);
}

// A stored code longer than the translation row's texts reaches call
// processing with its first 30 digits and 30 digits to insert.
TEST_P(XdmPaCodeModelTest, ADownloadCutsTheRowTextsToThirtyCharacters)
{
    // 31 characters each, one above the limit, so exactly the last character has to go.
    const std::string digits31 = "1234567890123456789012345678901";
    const std::string insert31 = "9876543210987654321098765432109";
    // Written by SQL because a create refuses 31 digits with 33. Only a row that is already stored
    // can be this long.
    sql("insert into PREFIX_ACCESS_CODE_T(PAC_DIGITS, PAC_ID, PAC_PREFIX_TYPE, PAC_DEST_ID, PAC_DEST_TYPE,"
        " PAC_DIGIT_POS, PAC_NOA, PAC_DN_MINLEN, PAC_DN_MAXLEN, PAC_NUMBER_PLAN, PAC_DIGITS_TO_INSERT,"
        " PAC_TRAILING_DIGIT_POS, PAC_ID_LENGTH) values('" + digits31 + "', 500, 6, 2, 28, 0, 0, 3, 7, 1, '" +
        insert31 + "', 30, 0)");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    XDM::XdmPaCode model;
    AucString order(0);
    EXPECT_EQ(model.translateAll(m_platform, m_database, &m_translation, order, nullptr), XDM_CAT_SUCCESS);
    XLA::XlaTblE164PrefixCode r;
    // The full digits find nothing, and the first 30 do. The cut text is the key in the
    // translation data, not just a shorter display of it.
    EXPECT_FALSE(row(digits31.c_str(), 3, 7, r));
    ASSERT_TRUE(row(digits31.substr(0, 30).c_str(), 3, 7, r));
    EXPECT_EQ(std::string(r.m_digitsToInsert), insert31.substr(0, 30));
    // The model still holds the row it translated last, here the only one, and it has the cut
    // digits too.
    EXPECT_EQ(std::string(model.getTranslationRow().m_digits), digits31.substr(0, 30));
}

TEST_P(XdmPaCodeModelTest, PartnerCopyChangesOnlyTheTranslationData)
{
    // The values are translation values, not management ones: destination type 28 instead of 30.
    // The copy carries a translation row and no command record.
    XLA::XlaTblE164PrefixCode sent;
    sent.m_npid = 1;
    std::strcpy(sent.m_digits, "55");
    sent.m_minLength = 4;
    sent.m_maxLength = 9;
    sent.m_destType = 28;
    sent.m_destId = 2;
    XDM::XdmPropagatePaCode_t copy;
    copy.set(XDM_COMMAND_CREATE, 2, sent, XDM::XdmPaCode::MODIFY_FLAGS);
    std::vector<unsigned char> image = imageOf(copy);
    // Sender and receiver must agree on this size. Adding a field to the copy changes it, and the
    // check below refuses a copy that is shorter.
    ASSERT_EQ(image.size(), 128u);
    XDM::XdmPaCode shortModel;
    // One byte short is refused while parsing, before anything could be propagated.
    EXPECT_EQ(shortModel.parsePropagate(image.data(), 127), XDM_CAT_BAD_RECORD_SIZE);
    XDM::XdmPaCode model;
    ASSERT_EQ(model.parsePropagate(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
    // As for a command, the change of the translation data is put between beginCommand and
    // endCommand.
    m_translation.beginCommand();
    EXPECT_EQ(model.propagate(m_platform, &m_translation), XDM_CAT_SUCCESS);
    m_translation.endCommand(true);
    XLA::XlaTblE164PrefixCode r;
    EXPECT_TRUE(row("55", 4, 9, r));
    // The copy created the translation row above but no database row.
    EXPECT_EQ(rows(), 0);
    // The same row with another command value. Parsing accepts it; propagate is what refuses the
    // command, with 5.
    copy.set(static_cast<XdmCommandCategoryEnum>(2), 2, sent, XDM::XdmPaCode::MODIFY_FLAGS);
    image = imageOf(copy);
    XDM::XdmPaCode other;
    ASSERT_EQ(other.parsePropagate(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
    // The refusal must come from propagate itself, since parsing has just succeeded on the same
    // image.
    EXPECT_EQ(other.propagate(m_platform, &m_translation), static_cast<XdmCatalogEnum>(5));
}

TEST_P(XdmPaCodeModelTest, AnEtsiDownloadKeepsTheOperatorsCodes)
{
    // The market decides what the download does with the stored codes, so it is set before the
    // first create.
    m_platform.setMarket(2);
    ASSERT_TRUE(m_platform.etsiMarket());
    ASSERT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_CREATE, imageOf(code("9", 3, 7))), XDM_CAT_SUCCESS) << m_reply;
    // Only one code is stored so far, so the statement needs no condition. Its id must be 100 or
    // more, or the download would drop it.
    EXPECT_GE(count("select PAC_ID from PREFIX_ACCESS_CODE_T"), 100);
    // A code the download wrote itself (id below 100) and one without plan.
    sql("insert into PREFIX_ACCESS_CODE_T(PAC_DIGITS, PAC_ID, PAC_PREFIX_TYPE, PAC_DEST_ID, PAC_DEST_TYPE,"
        " PAC_DIGIT_POS, PAC_NOA, PAC_DN_MINLEN, PAC_DN_MAXLEN, PAC_NUMBER_PLAN, PAC_DIGITS_TO_INSERT,"
        " PAC_TRAILING_DIGIT_POS, PAC_ID_LENGTH) values('8', 5, 6, 2, 28, 0, 0, 3, 7, 1, '', 30, 0)");
    // The id 500 marks an operator's code, while its plan is 0. The download keeps it and gives it
    // plan 1, as the checks below show.
    sql("insert into PREFIX_ACCESS_CODE_T(PAC_DIGITS, PAC_ID, PAC_PREFIX_TYPE, PAC_DEST_ID, PAC_DEST_TYPE,"
        " PAC_DIGIT_POS, PAC_NOA, PAC_DN_MINLEN, PAC_DN_MAXLEN, PAC_NUMBER_PLAN, PAC_DIGITS_TO_INSERT,"
        " PAC_TRAILING_DIGIT_POS, PAC_ID_LENGTH) values('7', 500, 6, 2, 28, 0, 0, 3, 7, 0, '', 30, 0)");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    XDM::XdmPaCode model;
    AucString order(0);
    EXPECT_EQ(model.translateAll(m_platform, m_database, &m_translation, order, nullptr), XDM_CAT_SUCCESS);
    // Of the three rows 9, 8 and 7 the download removed 8, the one with id 5. It changes the
    // database and not only the translation data.
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(count("select count(*) from PREFIX_ACCESS_CODE_T where PAC_ID = 5"), 0);
    // Plan 0 was replaced by plan 1 in the stored row.
    EXPECT_EQ(count("select count(*) from PREFIX_ACCESS_CODE_T where PAC_ID = 500 and PAC_NUMBER_PLAN = 1"), 1);
    XLA::XlaTblE164PrefixCode r;
    EXPECT_TRUE(row("9", 3, 7, r));
    // Looked up under plan 1, so the new plan has reached the translation data as well.
    EXPECT_TRUE(row("7", 3, 7, r));
    m_platform.setMarket(0);
}

TEST_P(XdmPaCodeModelTest, QueriesFilterAndWalkOnAndCountsCountByField)
{
    // The order of the creates is the order of the ids, and the lists below follow it: 9, 9, 81, 7
    // and not sorted by digits.
    ASSERT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_CREATE, imageOf(code("9", 8, 12))), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_CREATE, imageOf(code("9", 3, 7))), XDM_CAT_SUCCESS) << m_reply;
    XdmPaCode_t national = code("81", 3, 7);
    // The one code with another nature of address, so a filter on it has something to leave out.
    national.m_natureOfAddress = kMgmtNoaNational;
    ASSERT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_CREATE, imageOf(national)), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_CREATE, imageOf(code("7", 3, 7, 3))), XDM_CAT_SUCCESS) << m_reply;
    // "digits/min-max/plan name/destination name" per answer.
    auto query = [&](std::function<void(XdmQueryPaCode_t&)> set, std::string& answers) {
        XdmQueryPaCode_t q;
        // Set before the caller's changes, so a case asks for the list unless it chooses another
        // type.
        q.m_queryType = 0;
        set(q);
        XDM::XdmPaCode model;
        const std::vector<unsigned char> image = imageOf(q);
        const XdmCatalogEnum r = model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0,
                                                      image.data(), static_cast<int32_t>(image.size()),
                                                      XDM_COMMAND_QUERY);
        answers.clear();
        // Walked whatever the result was. The model is local, so the answers are turned into text
        // before it ends.
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        {
            const auto* c = static_cast<XdmPaCode_t*>(b);
            answers += std::string(answers.empty() ? "" : " ") + c->m_digits + "/" + std::to_string(c->m_dnMinimum) +
                       "-" + std::to_string(c->m_dnMaximum) + "/" + c->m_numberPlanName + "/" + c->m_destinationName;
        }
        m_reply = model.getReply();
        return r;
    };
    std::string answers;
    ASSERT_EQ(query([](XdmQueryPaCode_t&) {}, answers), XDM_CAT_SUCCESS) << m_reply;
    // Names as well as ids are looked up for a query, unlike for a set.
    EXPECT_EQ(answers, "9/8-12/NP1/NP2 9/3-7/NP1/NP2 81/3-7/NP1/NP2 7/3-7/NP3/NP2");
    // By digits, by lengths and nature of address, by plan.
    ASSERT_EQ(query([](XdmQueryPaCode_t& q) { std::strcpy(q.m_digits, "9"); }, answers), XDM_CAT_SUCCESS);
    EXPECT_EQ(answers, "9/8-12/NP1/NP2 9/3-7/NP1/NP2");
    // Two filters work together: the lengths leave out 9<8,12>, the nature of address leaves out
    // 81, and 9<3,7> and 7 remain.
    ASSERT_EQ(query([](XdmQueryPaCode_t& q) {
                  q.m_dnMinimum = 3;
                  q.m_dnMaximum = 7;
                  q.m_natureOfAddress = kMgmtNoaUnknown;
              },
                    answers),
              XDM_CAT_SUCCESS);
    EXPECT_EQ(answers, "9/3-7/NP1/NP2 7/3-7/NP3/NP2");
    ASSERT_EQ(query([](XdmQueryPaCode_t& q) { q.m_numberPlanId = 3; }, answers), XDM_CAT_SUCCESS);
    EXPECT_EQ(answers, "7/3-7/NP3/NP2");
    // Query type 3 reads the first code only; '_' in a pattern is a plain
    // character.
    ASSERT_EQ(query([](XdmQueryPaCode_t& q) { q.m_queryType = 3; }, answers), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(answers, "9/8-12/NP1/NP2");
    // '%' does match any run of digits, but no code begins with '_', so the list is empty. The
    // result is still XDM_CAT_SUCCESS, unlike the office code list that finds nothing.
    ASSERT_EQ(query([](XdmQueryPaCode_t& q) { std::strcpy(q.m_digits, "_%"); }, answers), XDM_CAT_SUCCESS);
    EXPECT_EQ(answers, "");
    // An unknown plan is an error, not an empty list: it gives the same 715 as a create with an
    // unknown plan of its own.
    EXPECT_EQ(query([](XdmQueryPaCode_t& q) { q.m_numberPlanId = 77; }, answers), static_cast<XdmCatalogEnum>(715));
    EXPECT_EQ(query([](XdmQueryPaCode_t& q) {
                  q.m_destinationType = kMgmtBgPlan;
                  std::strcpy(q.m_destinationName, "NP9");
              },
                    answers),
              static_cast<XdmCatalogEnum>(407));
    // Next: the code after the given one in the plan, one at a time.
    const int32_t first = count("select PAC_ID from PREFIX_ACCESS_CODE_T where PAC_DIGITS = '9' and PAC_DN_MINLEN = 8");
    // The plan is given too, so the walk stays within plan 1. After 9<8,12> comes 9<3,7>, and it
    // comes alone although 81 would follow.
    ASSERT_EQ(query([&](XdmQueryPaCode_t& q) {
                  q.m_queryType = 2;
                  q.m_id = first;
                  q.m_numberPlanId = 1;
              },
                    answers),
              XDM_CAT_SUCCESS)
        << m_reply;
    EXPECT_EQ(answers, "9/3-7/NP1/NP2");

    // Counts: all, by plan, by prefix type.
    auto counted = [&](std::function<void(XdmCount_t&)> set, int32_t& n) {
        XdmCount_t c;
        // -2 as restriction and -1 as first value ask for no selection, which gives all 4 codes. A
        // caller then sets just the field it counts by.
        c.m_restrictionValue = -2;
        c.m_altValue[0] = -1;
        set(c);
        // image() writes into a buffer the caller provides, so it must have its full size
        // beforehand.
        std::vector<unsigned char> image(XdmCount_t::IMAGE_SIZE);
        c.image(image.data(), static_cast<int>(image.size()));
        XDM::XdmPaCode model;
        EXPECT_EQ(model.parseCount(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        return model.countList(m_platform, m_database, n);
    };
    int32_t n = 0;
    ASSERT_EQ(counted([](XdmCount_t&) {}, n), XDM_CAT_SUCCESS);
    EXPECT_EQ(n, 4);
    // The fourth value selects the plan of the codes, not their destination: plan 3 owns one code,
    // the 7.
    ASSERT_EQ(counted([](XdmCount_t& c) { c.m_altValue[3] = 3; }, n), XDM_CAT_SUCCESS);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(counted([](XdmCount_t& c) { c.m_restrictionValue = kMgmtCac; }, n), XDM_CAT_SUCCESS);
    // Counting nothing is a success with 0, not an error.
    EXPECT_EQ(n, 0);
}

// The count per destination as the engine's count runs it (parse, rules,
// count, reply record), each step sent with the destination the previous
// reply named: the codes of each plan in id order, the plan written into
// the reply, 1026 and no count after the last.
TEST_P(XdmPaCodeModelTest, ACountPerDestinationWalksThePlansNamedByEachReply)
{
    ASSERT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_CREATE, imageOf(code("9", 3, 7))), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_CREATE, imageOf(code("81", 3, 7))), XDM_CAT_SUCCESS) << m_reply;
    XdmPaCode_t third = code("7", 3, 7);
    // Two codes lead to NP2 and this one to NP3, so the plans have different counts and a mix-up
    // would show.
    std::snprintf(third.m_destinationName, sizeof third.m_destinationName, "NP3");
    ASSERT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_CREATE, imageOf(third)), XDM_CAT_SUCCESS) << m_reply;
    // The record is taken by reference: countUpdate writes the plan it reached into it, and the
    // next call starts from there.
    auto counted = [&](XdmCount_t& record, int32_t& n) {
        std::vector<unsigned char> image(XdmCount_t::IMAGE_SIZE);
        EXPECT_EQ(record.image(image.data(), static_cast<int>(image.size())), XdmCount_t::IMAGE_SIZE);
        XDM::XdmPaCode model;
        model.setCommandType(XDM_COMMAND_COUNT);
        model.setSubCommand(XDM_COMMAND_COUNT);
        model.setConfiguration(m_configuration);
        // -1 can be no count, so a 0 afterwards was really written.
        n = -1;
        XdmCatalogEnum r = model.parseCount(image.data(), static_cast<int32_t>(image.size()));
        // Each step runs only if the one before succeeded, and the first failure is the result
        // that is returned.
        if (r == XDM_CAT_SUCCESS)
            r = model.valid(m_platform, m_database, false);
        if (r == XDM_CAT_SUCCESS)
            r = model.countList(m_platform, m_database, n);
        // This belongs after countList, since it puts the plan just counted into the record.
        if (r == XDM_CAT_SUCCESS)
            r = model.countUpdate(m_platform, record);
        m_reply = model.getReply();
        return r;
    };
    XdmCount_t record;
    record.m_restrictionValue = -2;
    record.m_altValue[0] = kMgmtBgPlan;
    // 3 asks for the first plan and 2, set inside the loop, for the one after, the same numbers as
    // the query types for first and next.
    record.m_altValue[2] = 3;
    struct sStep
    {
        int32_t m_count;
        const char* m_plan;
    };
    // NP1 has no code leading to it but is still a step with count 0. A count of 0 therefore does
    // not end the walk; the result does.
    const sStep steps[] = {{0, "NP1"}, {2, "NP2"}, {1, "NP3"}};
    int32_t n = 0;
    for (const sStep& step : steps)
    {
        ASSERT_EQ(counted(record, n), XDM_CAT_SUCCESS) << step.m_plan << ": " << m_reply;
        EXPECT_EQ(n, step.m_count) << step.m_plan;
        EXPECT_STREQ(record.m_altName[1], step.m_plan);
        EXPECT_EQ(record.m_altValue[0], kMgmtBgPlan) << step.m_plan;
        // The id goes with the name in the reply. It is what names the plan for the next step.
        EXPECT_EQ(record.m_altValue[1], count(std::string("select NUMBER_PLAN_ID from NUMBER_PLAN_T where "
                                                          "NUMBER_PLAN_NAME = '") +
                                              step.m_plan + "'"))
            << step.m_plan;
        EXPECT_TRUE(xdmIsCatalogText(m_reply, 59)) << step.m_plan << ": " << m_reply;
        // Set after the first step so that the following ones go on from the plan in the record
        // instead of starting again at NP1.
        record.m_altValue[2] = 2;
    }
    // The record now names NP3, the last plan, so there is no next one.
    EXPECT_EQ(counted(record, n), XDM_CAT_NOT_FOUND) << m_reply;
    EXPECT_EQ(n, 0);
}

// The digit rules come from the configuration; clear drops them until the
// next configuration, so that a cleared model refuses what only a rule
// would let through: the digits of a removal, the digits to insert of a
// modify that names its code by id.
TEST_P(XdmPaCodeModelTest, ClearDropsTheConfiguredDigitRules)
{
    struct sCase
    {
        const char* m_what;
        std::function<XdmCatalogEnum(XDM::XdmPaCode&)> m_check;
        int m_refused;
        // A function and not a text, because one expected reply contains the identifier of the
        // model, which exists only after the check has run.
        std::function<std::string(XDM::XdmPaCode&)> m_reply;
    };
    const auto text = [](int catalog, const char* first, const char* second) {
        char out[256];
        // Takes the format from the catalogue, so a change of wording does not break the test. A
        // format with a single text ignores the second argument.
        std::snprintf(out, sizeof out, XDM::XdmCatalogList[static_cast<int16_t>(catalog)], first, second);
        return std::string(out);
    };
    const sCase cases[] = {
        {"a removal by digits",
         [this](XDM::XdmPaCode& model) {
             const std::vector<unsigned char> image = imageOf(removal("9", 3, 7));
             model.setCommandType(XDM_COMMAND_REMOVE);
             const XdmCatalogEnum parsed = model.parseRemove(image.data(), static_cast<int32_t>(image.size()));
             // Parsing has to succeed first; the rule that clear drops is met only in
             // validateRemove.
             return parsed != XDM_CAT_SUCCESS ? parsed : model.validateRemove(m_platform, m_database, false);
         },
         32, [&](XDM::XdmPaCode& model) { return text(714, model.getIdentifier(), ""); }},
        {"digits to insert of a modify by id",
         [this](XDM::XdmPaCode& model) {
             XdmPaCode_t record = code("9", 3, 7);
             // No code with id 5 is stored, and the check succeeds all the same while configured.
             // It shows what the rules do and not what a lookup finds.
             record.m_id = 5;
             std::strcpy(record.m_digitsToInsert, "49");
             const std::vector<unsigned char> image = imageOf(record);
             model.setCommandType(XDM_COMMAND_MODIFY);
             const XdmCatalogEnum parsed = model.parseModify(image.data(), static_cast<int32_t>(image.size()));
             AucString destination(0);
             // XDM_NO_DEFAULT makes the check strict. The digits to insert are given as 49, so
             // their rule is applied to them.
             return parsed != XDM_CAT_SUCCESS
                        ? parsed
                        : model.validDefault(m_platform, m_database, XDM::XdmModel::XDM_NO_DEFAULT, 0, destination);
         },
         33, [&](XDM::XdmPaCode&) { return text(723, "49", "9"); }},
    };
    // The same check runs three times on one model: configured, cleared and configured again. Only
    // the middle run may fail, so it is the rules that matter and not the record.
    for (const sCase& c : cases)
    {
        XDM::XdmPaCode model;
        ASSERT_EQ(model.setConfiguration(m_configuration), XDM_CAT_SUCCESS);
        EXPECT_EQ(c.m_check(model), XDM_CAT_SUCCESS) << c.m_what << ": " << model.getReply();
        model.clear(false);
        EXPECT_EQ(c.m_check(model), static_cast<XdmCatalogEnum>(c.m_refused)) << c.m_what;
        // Read after the check, as the reply is the one of the last run.
        EXPECT_EQ(std::string(model.getReply()), c.m_reply(model)) << c.m_what;
        // A new configuration brings the rules back.
        ASSERT_EQ(model.setConfiguration(m_configuration), XDM_CAT_SUCCESS);
        EXPECT_EQ(c.m_check(model), XDM_CAT_SUCCESS) << c.m_what << ": " << model.getReply();
    }
}

// An answer of a query, converted by the model, carries the management
// values a create record gave; written by the model, it is the code's XML
// element; without a record nothing is written.
TEST_P(XdmPaCodeModelTest, AnAnswerConvertsToManagementValuesAndWritesItsElement)
{
    XdmPaCode_t national = code("81", 3, 7);
    national.m_natureOfAddress = kMgmtNoaNational;
    ASSERT_EQ(run<XDM::XdmPaCode>(XDM_COMMAND_CREATE, imageOf(national)), XDM_CAT_SUCCESS) << m_reply;
    XdmQueryPaCode_t q;
    q.m_queryType = 0;
    std::strcpy(q.m_digits, "81");
    const std::vector<unsigned char> image = imageOf(q);
    XDM::XdmPaCode model;
    ASSERT_EQ(model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, image.data(),
                                   static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
              XDM_CAT_SUCCESS)
        << model.getReply();
    // The cast gives null for an empty list as well as for a record of another type, and the check
    // below ends the test in both cases.
    auto* answer = dynamic_cast<XdmPaCode_t*>(model.firstQuery());
    ASSERT_NE(answer, nullptr);
    ASSERT_EQ(answer->m_destinationType, 28);  // read as the translation data holds it
    // Converts the record in place: destination type 28 becomes 30 and nature of address 2 becomes
    // 3, while prefix type 6 stays. It comes before writeQuery because the element is expected to
    // carry the management values.
    model.guiConvert(answer);
    EXPECT_EQ(answer->m_prefixType, kMgmtDdd);
    EXPECT_EQ(answer->m_destinationType, kMgmtBgPlan);
    EXPECT_EQ(answer->m_natureOfAddress, kMgmtNoaNational);

    // The library deletes this file when it is closed, so nothing has to be cleaned up.
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(model.writeQuery(file, answer, nullptr), 1);
    EXPECT_EQ(model.writeQuery(file, nullptr, nullptr), 0);
    // The stream was written to and is read next. It has to be positioned in between, and the
    // reading must start at the beginning.
    std::rewind(file);
    std::string written;
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        written.append(buffer, n);
    std::fclose(file);
    // First and last place being equal means no more than one element. That there is one at all is
    // checked by the first entry of the list below.
    EXPECT_EQ(written.find("<PaCode"), written.rfind("<PaCode")) << written;
    for (const char* part : {"<PaCode", "digits=\"81\"", "dnMin=\"3\"", "dnMax=\"7\"", "dTyp=\"30\"", "noa=\"3\""})
        EXPECT_NE(written.find(part), std::string::npos) << part << "\n" << written;
}

// The truth-valued rules of a prefix access code, as their tables give
// them (translation values; switch 1 allows defaults, 2 does not).
TEST(XdmPaCodeRules, TheTruthValuedChecksFollowTheirTables)
{
    using XDM::XdmPaCode;
    // The checks are static functions that need neither a model nor a database, which is why this
    // is a plain test and not one run per engine.
    constexpr int kAllow = XDM::XdmModel::XDM_ALLOW_DEFAULT;
    constexpr int kRequire = XDM::XdmModel::XDM_NO_DEFAULT;
    struct sCase
    {
        // The result is worked out while the table is built, so a row holds the answer of its
        // check and the answer expected.
        const char* m_what;
        bool m_result;
        bool m_expected;
    };
    // digits has three characters, so position 3 is its end. none and service tell a destination
    // without a name from one with a name.
    AucString none(0), digits(0), service(0);
    digits = "123";
    service = "svc";
    // Many rows come in pairs that differ in one argument, which is then what decides. Type 7 is
    // refused in plan 2 and taken in plans 1 and 9999, while type 18 is taken in plan 2 and
    // refused in 9999. Id length 1 fits type 11 but not type 6, and 7 is too long for type 11.
    // Address 7 is taken in market 0 and refused in market 2. The open values -1, -2 and -3 depend
    // on the switch, except destination -1, which is a real value for type 17.
    const sCase cases[] = {
        {"type -3 with defaults", XdmPaCode::validateType(-3, kAllow), true},
        {"type -3 without", XdmPaCode::validateType(-3, kRequire), false},
        {"type 29", XdmPaCode::validateType(29, kAllow), false},
        {"NP in a plan of type 1", XdmPaCode::validateType(7, 1, 2, kRequire), false},
        {"NP in plan 9999", XdmPaCode::validateType(7, 101, 9999, kRequire), true},
        {"NP in plan 1", XdmPaCode::validateType(7, 1, 1, kRequire), true},
        {"NATIONAL", XdmPaCode::validateType(16, 1, 2, kRequire), false},
        {"EXT in a plan of type 1", XdmPaCode::validateType(18, 1, 2, kRequire), true},
        {"EXT in plan 9999", XdmPaCode::validateType(18, 101, 9999, kRequire), false},
        {"ATTENDANT_AC in no plan", XdmPaCode::validateType(22, 0, 0, kRequire), false},
        {"lengths 0 and 0", XdmPaCode::validateDnLength(0, 0), true},
        {"lengths 0 and 5", XdmPaCode::validateDnLength(0, 5), false},
        {"lengths 3 and 30", XdmPaCode::validateDnLength(3, 30), true},
        {"lengths 3 and 31", XdmPaCode::validateDnLength(3, 31), false},
        {"lengths 7 and 5", XdmPaCode::validateDnLength(7, 5), false},
        {"HOME_NRN at position 0", XdmPaCode::validateDigitPosition(24, 0, digits, 0, 1, kAllow), false},
        {"FGPD at the digits' end", XdmPaCode::validateDigitPosition(8, 3, digits, 6, 1, kRequire), true},
        {"FGPD at 0, prefix based", XdmPaCode::validateDigitPosition(8, 0, digits, 6, 1, kRequire), false},
        {"FGPD at 0, unknown", XdmPaCode::validateDigitPosition(8, 0, digits, 0, 1, kRequire), true},
        {"FGPD at 1 without defaults", XdmPaCode::validateDigitPosition(8, 1, digits, 0, 1, kRequire), false},
        {"FGPD at 1 with defaults", XdmPaCode::validateDigitPosition(8, 1, digits, 0, 1, kAllow), true},
        {"CAC id length 1", XdmPaCode::validateIdLength(11, 0, 1, kRequire), true},
        {"CAC id length 7", XdmPaCode::validateIdLength(11, 0, 7, kRequire), false},
        {"CAC before the digits", XdmPaCode::validateIdLength(11, -1, 3, kRequire), false},
        {"CAC_HOME id length 6", XdmPaCode::validateIdLength(12, 0, 6, kRequire), true},
        {"DDD id length 1", XdmPaCode::validateIdLength(6, 0, 1, kRequire), false},
        {"to a local toll", XdmPaCode::validateDestination(6, 0, none, 32, 1, 2, kRequire), true},
        {"VSC to a named service", XdmPaCode::validateDestination(9, 0, service, 5, 1, 2, kRequire), true},
        {"VSC to an unnamed service", XdmPaCode::validateDestination(9, 0, none, 5, 1, 2, kRequire), false},
        {"VSC to E164_DEST", XdmPaCode::validateDestination(9, 0, none, 18, 1, 2, kRequire), true},
        {"VSC to E164_DEST in plan 1", XdmPaCode::validateDestination(9, 0, none, 18, 1, 1, kRequire), false},
        {"VSC to E164_DEST in plan 9999", XdmPaCode::validateDestination(9, 0, none, 18, 101, 9999, kRequire), false},
        {"VSC to none with defaults", XdmPaCode::validateDestination(9, 0, none, -2, 1, 2, kAllow), true},
        {"VSC to none without", XdmPaCode::validateDestination(9, 0, none, -2, 1, 2, kRequire), false},
        {"SC to E164_DEST", XdmPaCode::validateDestination(10, 0, none, 18, 1, 2, kRequire), false},
        {"INVALID_CODE to a named intercept", XdmPaCode::validateDestination(17, 0, service, 16, 1, 2, kRequire), true},
        {"INVALID_CODE to an unnamed one", XdmPaCode::validateDestination(17, 0, none, 16, 1, 2, kRequire), false},
        {"INVALID_CODE unassigned", XdmPaCode::validateDestination(17, 0, none, -1, 1, 2, kRequire), true},
        {"INVALID_CODE to a generic one", XdmPaCode::validateDestination(17, 0, none, 3, 1, 2, kRequire), false},
        {"EXT to a plan", XdmPaCode::validateDestination(18, 0, none, 28, 1, 2, kRequire), true},
        {"EXT to E164_DEST", XdmPaCode::validateDestination(18, 0, none, 18, 1, 2, kRequire), true},
        {"EXT to E164_DEST in plan 1", XdmPaCode::validateDestination(18, 0, none, 18, 1, 1, kRequire), false},
        {"FACILITY_AC to a generic one", XdmPaCode::validateDestination(21, 0, none, 3, 1, 2, kRequire), true},
        {"FACILITY_AC unassigned", XdmPaCode::validateDestination(21, 0, none, -1, 1, 2, kRequire), false},
        {"FACILITY_AC unused with defaults", XdmPaCode::validateDestination(21, 0, none, -2, 1, 2, kAllow), true},
        {"DDD to a generic one", XdmPaCode::validateDestination(6, 0, none, 3, 1, 2, kRequire), false},
        {"no type to a generic one", XdmPaCode::validateDestination(-1, 0, none, 3, 1, 2, kAllow), true},
        {"address 26", XdmPaCode::validateAddress(26, 6, 0, 1, kAllow), false},
        {"address -1 with defaults", XdmPaCode::validateAddress(-1, 6, 0, 1, kAllow), true},
        {"address -1 without", XdmPaCode::validateAddress(-1, 6, 0, 1, kRequire), false},
        {"LOCAL_ROUTING_NUMBER", XdmPaCode::validateAddress(4, 6, 0, 1, kRequire), false},
        {"address 15", XdmPaCode::validateAddress(15, 6, 0, 1, kRequire), false},
        {"NW in market 13", XdmPaCode::validateAddress(5, 6, 13, 1, kRequire), true},
        {"NW in market 0", XdmPaCode::validateAddress(5, 6, 0, 1, kRequire), false},
        {"PREFIX_BASED for CAC", XdmPaCode::validateAddress(6, 11, 0, 1, kRequire), true},
        {"PREFIX_BASED for CAC_HOME", XdmPaCode::validateAddress(6, 12, 0, 1, kRequire), true},
        {"PREFIX_BASED for DDD", XdmPaCode::validateAddress(6, 6, 0, 1, kRequire), false},
        {"PREFIX_BASED for no type", XdmPaCode::validateAddress(6, -1, 0, 1, kAllow), true},
        {"NO_DN in an ANSI market", XdmPaCode::validateAddress(7, 6, 0, 1, kRequire), true},
        {"NO_DN elsewhere", XdmPaCode::validateAddress(7, 6, 2, 1, kRequire), false},
        {"TEST in plan 9999", XdmPaCode::validateAddress(8, 6, 2, 101, kRequire), true},
        {"TEST elsewhere", XdmPaCode::validateAddress(8, 6, 2, 1, kRequire), false},
        {"EXT for EXT", XdmPaCode::validateAddress(24, 18, 0, 1, kRequire), true},
        {"EXT for DDD", XdmPaCode::validateAddress(24, 6, 0, 1, kRequire), false},
        {"SUBSCRIBER for CAC", XdmPaCode::validateAddress(1, 11, 0, 1, kRequire), false},
        {"PREFIX_BASED_NO_TNS for CAC", XdmPaCode::validateAddress(25, 11, 0, 1, kRequire), true},
        {"NATIONAL for FGPD in plan 9999", XdmPaCode::validateAddress(2, 8, 0, 101, kRequire), false},
        {"NATIONAL for FGPD in no plan", XdmPaCode::validateAddress(2, 8, 0, 0, kRequire), true},
        {"NATIONAL for FGPD in a plan", XdmPaCode::validateAddress(2, 8, 0, 1, kRequire), false},
        {"UNKNOWN for FGPD in a plan", XdmPaCode::validateAddress(0, 8, 0, 1, kRequire), true},
        {"NO_DN for FGPD in an ANSI market", XdmPaCode::validateAddress(7, 8, 0, 1, kRequire), true},
    };
    // A failed row does not stop the loop, so a single run shows all rows that differ.
    for (const sCase& c : cases)
        EXPECT_EQ(c.m_result, c.m_expected) << c.m_what;
}
} // namespace
} // namespace pacodes

namespace pacodes
{
namespace
{
// A row for which no answer record can be made answers 3 and adds nothing;
// the same row converts once memory is there.
TEST_P(XdmPaCodeModelTest, ARowWithoutMemoryForItsAnswerAnswersThree)
{
    // A raw database row as assignQuery reads it: digits in the first 32 bytes, the id in the four
    // after them, and zeros in the rest.
    std::vector<char> row(108, 0);
    std::snprintf(row.data(), 32, "%s", "0049");
    const int32_t id = 5;
    // Copied as bytes in the machine's own order, so the position in the buffer needs no
    // alignment.
    std::memcpy(row.data() + 32, &id, sizeof id);
    XDM::XdmPaCode model;
    // Starts as a success and lives outside the block, so that the 3 must come from the call and
    // is checked once memory is available again.
    XdmCatalogEnum refused = XDM_CAT_SUCCESS;
    {
        // The fault lasts as long as this object. The braces end it before the checks, which may
        // need memory themselves.
        const cXdmNothrowFault noMemory;
        refused = model.assignQuery(row.data(), m_database, m_platform);
    }
    EXPECT_EQ(refused, static_cast<XdmCatalogEnum>(3));
    // No half-made entry may stay in the list, or a walk over the answers would come upon it.
    EXPECT_EQ(model.sizeQuery(), 0);
    // The same model and the same row are used again: the failure must have left both fit for
    // another try.
    ASSERT_EQ(model.assignQuery(row.data(), m_database, m_platform), XDM_CAT_SUCCESS);
    ASSERT_EQ(model.sizeQuery(), 1);
    const auto* answer = static_cast<const XdmPaCode_t*>(model.firstQuery());
    EXPECT_STREQ(answer->m_digits, "0049");
    EXPECT_EQ(answer->m_id, 5);
}
} // namespace
} // namespace pacodes
