// Exchange codes of local tolls by command over a node database and the
// real translation file: code lists to bitmap bytes (and hostile lists that
// must not write past the bitmap), the stored hexadecimal form, rows kept
// with each command so that the start-up load finds them, modify and remove.
#include "XdmLocalToll.h"
#include "XdmLocalTollExchangeCodesModel.h"
#include "XdmLocalTollModel.h"
#include "XdmPropagateCodes.h"
#include "XdmTracing.h"
#include "XdmRoutingFixture.h"

#include <cstring>
#include <string>

using namespace routingtest;

namespace exchangecodestest
{
using XDM::XdmLocalTollExchangeCodes;

TEST(XdmExchangeCodesBitmapTest, ListsToBitmapBytes)
{
    struct sCase
    {
        const char* m_list;
        int m_width;
        bool m_ok;
        std::vector<std::pair<int, int>> m_bytes;  // index, value; the others 0
    };
    const sCase cases[] = {
        {"001,010,999", 3, true, {{0, 0x02}, {1, 0x04}, {124, 0x80}}},
        {"05;07", 2, true, {{0, 0xA0}}},
        {"5;7", 2, true, {{0, 0x20}}},  // the code is the first two characters
        {"\t5,\n7", 2, true, {{0, 0xA0}}},  // leading white space of a code is skipped
        {"", 3, true, {}},
        {"9", 1, true, {{1, 0x02}}},
        {"0001,0002", 4, true, {}},  // width 4 has no bits
        {"-01,002", 3, false, {}},   // a signed code is refused
        {"001,+02", 3, false, {}},
        {"001", 5, false, {}},
        {"001", 0, false, {}},
        {"99999999999999999999", 3, true, {{124, 0x80}}},  // never more digits than the width
    };
    for (const sCase& c : cases)
    {
        unsigned char bitmap[XdmLocalTollExchangeCodes::COMPRESSED];
        std::memset(bitmap, 0x55, sizeof bitmap);
        ASSERT_EQ(XdmLocalTollExchangeCodes::compressEX(c.m_list, c.m_width, bitmap), c.m_ok) << c.m_list;
        if (!c.m_ok)
            continue;
        unsigned char expected[XdmLocalTollExchangeCodes::COMPRESSED] = {};
        for (const auto& [index, value] : c.m_bytes)
            expected[index] = static_cast<unsigned char>(value);
        EXPECT_EQ(std::memcmp(bitmap, expected, sizeof bitmap), 0) << c.m_list;
    }
    // Every code set is traced once, in the bitmap's order, whatever the
    // list's order or repeats.
    {
        unsigned char traced[XdmLocalTollExchangeCodes::COMPRESSED] = {};
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(XdmLocalTollExchangeCodes::compressEX("010,001,010", 3, traced));
        const std::string out = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        std::string numbers;
        for (std::size_t at = out.find("Extracted Number= "); at != std::string::npos;
             at = out.find("Extracted Number= ", at + 1))
            numbers += out.substr(at + 18, out.find_first_not_of("0123456789", at + 18) - (at + 18)) + " ";
        EXPECT_EQ(numbers, "1 10 ") << out;
    }
    // The stored form: upper-case hexadecimal of the whole bitmap, and back.
    unsigned char bitmap[XdmLocalTollExchangeCodes::COMPRESSED] = {};
    ASSERT_TRUE(XdmLocalTollExchangeCodes::compressEX("001,010,999", 3, bitmap));
    const std::string hex = XdmLocalTollExchangeCodes::toHex(bitmap, 3);
    EXPECT_EQ(hex.size(), 250u);
    EXPECT_EQ(hex.substr(0, 4), "0204");
    EXPECT_EQ(hex.substr(248), "80");
    unsigned char back[XdmLocalTollExchangeCodes::COMPRESSED] = {};
    ASSERT_TRUE(XdmLocalTollExchangeCodes::hexToBinCompressedExCodes(hex.c_str(), 3, back));
    EXPECT_EQ(std::memcmp(bitmap, back, sizeof bitmap), 0);
    ASSERT_TRUE(XdmLocalTollExchangeCodes::hexToBinCompressedExCodes("0204", 3, back));
    EXPECT_TRUE(XdmLocalTollExchangeCodes::getBit(back, 1));
    EXPECT_TRUE(XdmLocalTollExchangeCodes::getBit(back, 10));
    // Hostile stored texts: too long, odd, not hexadecimal, empty.
    for (const std::string& text : {std::string(252, '0'), std::string("020"), std::string("02g4"),
                                    std::string("02a4"), std::string()})
        EXPECT_FALSE(XdmLocalTollExchangeCodes::hexToBinCompressedExCodes(text.c_str(), 3, back)) << text;
}

class XdmExchangeCodesModelTest : public cRoutingTest
{
protected:
    static std::unique_ptr<XdmLocalTollExchangeCodes_t> codes(const char* area, const char* first, const char* list)
    {
        auto c = std::make_unique<XdmLocalTollExchangeCodes_t>();
        c->set(3, area, first, list, 1, 7, "", "");
        return c;
    }
    static bool translated(const char* area, const char* first, XLA::XlaTblLocalTollExchange& row)
    {
        row = XLA::XlaTblLocalTollExchange{};
        row.m_localTollId = 3;
        std::snprintf(row.m_areaCode, sizeof row.m_areaCode, "%s", area);
        std::snprintf(row.m_firstCode, sizeof row.m_firstCode, "%s", first);
        return XLA::XlaLocalTollTblModifier::getLocalTollExchCodes(row) == 0;
    }
};
DAL_ON_BOTH_ENGINES(XdmExchangeCodesModelTest);

TEST_P(XdmExchangeCodesModelTest, RowsAndTranslationRowsFollowTheCommands)
{
    ASSERT_EQ(run<XDM::XdmLocalTollExchangeCodes>(XDM_COMMAND_CREATE, imageOf(*codes("030", "555", "001,010,999"))),
              XDM_CAT_SUCCESS)
        << m_reply;
    XLA::XlaTblLocalTollExchange row;
    ASSERT_TRUE(translated("030", "555", row));
    EXPECT_EQ(static_cast<unsigned char>(row.m_codes[0]), 0x02);
    EXPECT_EQ(static_cast<unsigned char>(row.m_codes[1]), 0x04);
    EXPECT_EQ(static_cast<unsigned char>(row.m_codes[124]), 0x80);
    EXPECT_EQ(row.m_trafficType, 7);
    // The row the start-up load reads: the bitmap as hexadecimal text.
    EXPECT_EQ(count("select count(*) from LOCAL_TOLL_AREA_EXCHANGE_CODES_T where LTID = 3 and AREA_CODE = '030' and"
                    " FIRST_EXCHANGE_CODE = '555' and substr(EXCHANGE_CODES, 1, 4) = '0204'"),
              1);
    // Longer codes are text; a signed code is refused and nothing is kept.
    ASSERT_EQ(run<XDM::XdmLocalTollExchangeCodes>(XDM_COMMAND_CREATE, imageOf(*codes("030", "5551", "5551,5552"))),
              XDM_CAT_SUCCESS)
        << m_reply;
    ASSERT_TRUE(translated("030", "5551", row));
    EXPECT_STREQ(row.m_codes, "5551,5552");
    EXPECT_EQ(run<XDM::XdmLocalTollExchangeCodes>(XDM_COMMAND_CREATE, imageOf(*codes("040", "555", "-01"))),
              static_cast<XdmCatalogEnum>(1052));
    EXPECT_FALSE(translated("040", "555", row));
    EXPECT_EQ(count("select count(*) from LOCAL_TOLL_AREA_EXCHANGE_CODES_T"), 2);

    // A modify of the traffic type keeps the codes ("_").
    auto traffic = codes("030", "555", "_");
    traffic->m_trafficType = 9;
    traffic->m_dialPattern = -1;
    ASSERT_EQ(run<XDM::XdmLocalTollExchangeCodes>(XDM_COMMAND_MODIFY, imageOf(*traffic)), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_TRUE(translated("030", "555", row));
    EXPECT_EQ(row.m_trafficType, 9);
    EXPECT_EQ(static_cast<unsigned char>(row.m_codes[124]), 0x80);
    EXPECT_EQ(count("select TRAFFIC_TYPE_ID from LOCAL_TOLL_AREA_EXCHANGE_CODES_T where FIRST_EXCHANGE_CODE = '555'"),
              9);

    // The start-up load rebuilds the translation rows from the stored ones.
    XLA::XlaTblLocalTollExchange wipe = row;
    ASSERT_EQ(XLA::XlaLocalTollTblModifier::removeLocalTollExchCodes(wipe, false), 0);
    XDM::XdmLocalTollExchangeCodes loader;
    AucString order(0);
    ASSERT_EQ(loader.translateAll(m_platform, m_database, &m_translation, order, ""), XDM_CAT_SUCCESS);
    ASSERT_TRUE(translated("030", "555", row));
    EXPECT_EQ(static_cast<unsigned char>(row.m_codes[1]), 0x04);

    // Remove.
    XdmLocalTollExchangeCodesId_t key;
    key.set(3, "030", "555");
    ASSERT_EQ(run<XDM::XdmLocalTollExchangeCodes>(XDM_COMMAND_REMOVE, imageOf(key)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_FALSE(translated("030", "555", row));
    EXPECT_EQ(count("select count(*) from LOCAL_TOLL_AREA_EXCHANGE_CODES_T"), 1);
    EXPECT_EQ(run<XDM::XdmLocalTollExchangeCodes>(XDM_COMMAND_REMOVE, imageOf(key)), static_cast<XdmCatalogEnum>(77));
}
// The width of the codes after a modify: text codes stay text under a new
// first exchange code of any length, and so does a list beginning with "*";
// a new first exchange code of 1 to 3 digits makes the list a bitmap of its
// width; a bitmap cannot widen to text. Translation row and stored row agree.
TEST_P(XdmExchangeCodesModelTest, AModifiedFirstExchangeCodeSetsTheWidthOfTheCodes)
{
    struct sCase
    {
        const char* m_first;
        const char* m_list;
        const char* m_newFirst;
        const char* m_newList;
        XdmCatalogEnum m_result;
        const char* m_text;         // the translation row's codes as text, or null for a bitmap
        unsigned char m_firstByte;  // the bitmap's first byte
        const char* m_stored;       // the start of the stored EXCHANGE_CODES
    };
    const sCase cases[] = {
        {"5551", "5551,5552", "55561", "55561,55562", XDM_CAT_SUCCESS, "55561,55562", 0, "55561,55562"},
        {"555", "*12", "5556", "*34", XDM_CAT_SUCCESS, "*34", 0, "*34"},
        {"5552", "5552", "55", "05,07", XDM_CAT_SUCCESS, nullptr, 0xA0, "A0"},
        {"557", "001", "5571", "5571", static_cast<XdmCatalogEnum>(1052), nullptr, 0, nullptr},
    };
    for (const sCase& c : cases)
    {
        ASSERT_EQ(run<XDM::XdmLocalTollExchangeCodes>(XDM_COMMAND_CREATE, imageOf(*codes("030", c.m_first, c.m_list))),
                  XDM_CAT_SUCCESS)
            << c.m_first << ": " << m_reply;
        auto change = std::make_unique<XdmLocalTollExchangeCodes_t>();
        change->set(3, "030", c.m_first, c.m_newList, -1, -2, "", c.m_newFirst);
        EXPECT_EQ(run<XDM::XdmLocalTollExchangeCodes>(XDM_COMMAND_MODIFY, imageOf(*change)), c.m_result)
            << c.m_first << " to " << c.m_newFirst << ": " << m_reply;
        XLA::XlaTblLocalTollExchange row;
        if (c.m_result != XDM_CAT_SUCCESS)
        {
            EXPECT_TRUE(translated("030", c.m_first, row)) << c.m_first;
            EXPECT_FALSE(translated("030", c.m_newFirst, row)) << c.m_newFirst;
            continue;
        }
        EXPECT_FALSE(translated("030", c.m_first, row)) << c.m_first;
        ASSERT_TRUE(translated("030", c.m_newFirst, row)) << c.m_newFirst;
        if (c.m_text != nullptr)
            EXPECT_STREQ(row.m_codes, c.m_text) << c.m_newFirst;
        else
            EXPECT_EQ(static_cast<unsigned char>(row.m_codes[0]), c.m_firstByte) << c.m_newFirst;
        EXPECT_EQ(count("select count(*) from LOCAL_TOLL_AREA_EXCHANGE_CODES_T where FIRST_EXCHANGE_CODE = '" +
                        std::string(c.m_newFirst) + "' and substr(EXCHANGE_CODES, 1, " +
                        std::to_string(std::strlen(c.m_stored)) + ") = '" + c.m_stored + "'"),
                  1)
            << c.m_newFirst;
    }
}

// A modify that gives a new area code moves the translation row to its new
// key on this node and, through the copy the command sends on, on a partner
// that still holds the row under its old key.
TEST_P(XdmExchangeCodesModelTest, ANewAreaCodeMovesTheRowOnThePartnerToo)
{
    ASSERT_EQ(run<XDM::XdmLocalTollExchangeCodes>(XDM_COMMAND_CREATE, imageOf(*codes("030", "555", "001,010"))),
              XDM_CAT_SUCCESS)
        << m_reply;
    XLA::XlaTblLocalTollExchange before;
    ASSERT_TRUE(translated("030", "555", before));
    XdmLocalTollExchangeCodes_t change;
    change.set(3, "030", "555", "_", -1, -2, "040", "");
    const std::vector<unsigned char> image = imageOf(change);
    XDM::XdmLocalTollExchangeCodes sender;
    m_translation.beginCommand();
    ASSERT_EQ(sender.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, image.data(),
                                    static_cast<int32_t>(image.size()), XDM_COMMAND_MODIFY),
              XDM_CAT_SUCCESS)
        << sender.getReply();
    m_translation.endCommand(true);
    EXPECT_EQ(sender.getUpdateFlags(), 8u);
    XLA::XlaTblLocalTollExchange row;
    EXPECT_FALSE(translated("030", "555", row));
    ASSERT_TRUE(translated("040", "555", row));
    EXPECT_EQ(static_cast<unsigned char>(row.m_codes[1]), 0x04);

    // The partner: the row as it was before the command, then the copy.
    XLA::XlaTblLocalTollExchange moved = row;
    ASSERT_EQ(XLA::XlaLocalTollTblModifier::removeLocalTollExchCodes(moved, false), 0);
    ASSERT_EQ(XLA::XlaLocalTollTblModifier::addLocalTollExchCodes(before), 0);
    XDM::XdmPropagateExchangeCodes_t copy;
    copy.set(XDM_COMMAND_MODIFY, 1, sender.getTranslationRow(), sender.getUpdateFlags());
    ASSERT_EQ(run<XDM::XdmLocalTollExchangeCodes>(XDM_COMMAND_PROPAGATE, imageOf(copy)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_FALSE(translated("030", "555", row));
    ASSERT_TRUE(translated("040", "555", row));
    EXPECT_EQ(static_cast<unsigned char>(row.m_codes[0]), 0x02);
    // Moving onto a key that is taken changes neither row.
    ASSERT_EQ(XLA::XlaLocalTollTblModifier::addLocalTollExchCodes(before), 0);
    EXPECT_NE(run<XDM::XdmLocalTollExchangeCodes>(XDM_COMMAND_PROPAGATE, imageOf(copy)), XDM_CAT_SUCCESS);
    EXPECT_TRUE(translated("030", "555", row));
    EXPECT_TRUE(translated("040", "555", row));
}

TEST_P(XdmExchangeCodesModelTest, LocalTollRowsAndTranslationRows)
{
    auto toll = [](int32_t id, const char* country, int16_t dial, int32_t intl, int32_t ld, int32_t eca) {
        XdmLocalToll_t t;
        t.m_ltId = id;
        std::snprintf(t.m_countryCode, sizeof t.m_countryCode, "%s", country);
        std::snprintf(t.m_homeAreaCode, sizeof t.m_homeAreaCode, "%s", "030");
        std::snprintf(t.m_homeExchangeCode, sizeof t.m_homeExchangeCode, "%s", "555");
        t.m_homeDialPattern = dial;
        t.m_internationalType = intl;
        t.m_longDistanceType = ld;
        t.m_extendedCallingAreaType = eca;
        return t;
    };
    auto translatedToll = [](int32_t id, XLA::XlaTblLocalToll& row) {
        row = XLA::XlaTblLocalToll{};
        row.m_localTollId = id;
        return XLA::XlaLocalTollTblModifier::getLocalToll(row) == 0;
    };
    // A four-character country code reaches the translation data cut to three.
    ASSERT_EQ(run<XDM::XdmLocalToll>(XDM_COMMAND_CREATE, imageOf(toll(4, "4912", 2, 11, 12, 13))), XDM_CAT_SUCCESS)
        << m_reply;
    XLA::XlaTblLocalToll row;
    ASSERT_TRUE(translatedToll(4, row));
    EXPECT_STREQ(row.m_countryCode, "491");
    EXPECT_EQ(row.m_internationalType, 11);
    EXPECT_EQ(count("select count(*) from LOCAL_TOLL_T where LOCAL_TOLL_ID = 4 and COUNTRY_CODE = '4912'"), 1);
    EXPECT_EQ(run<XDM::XdmLocalToll>(XDM_COMMAND_CREATE, imageOf(toll(4, "49", 2, 11, 12, 13))),
              static_cast<XdmCatalogEnum>(1052));
    // International type 0 clears it (flag 8); "_" and negatives keep the rest.
    XdmLocalToll_t clearIntl = toll(4, "_", -1, 0, -2, -2);
    std::strcpy(clearIntl.m_homeAreaCode, "_");
    std::strcpy(clearIntl.m_homeExchangeCode, "_");
    XDM::XdmLocalToll flags;
    const std::vector<unsigned char> image = imageOf(clearIntl);
    ASSERT_EQ(flags.parseModify(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
    flags.setUpdateFlags();
    EXPECT_EQ(flags.getUpdateFlags(), 8u);
    ASSERT_EQ(run<XDM::XdmLocalToll>(XDM_COMMAND_MODIFY, image), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_TRUE(translatedToll(4, row));
    EXPECT_EQ(row.m_internationalType, -1);
    EXPECT_EQ(row.m_longDistanceType, 12);
    EXPECT_EQ(row.m_dialPattern, 2);
    EXPECT_STREQ(row.m_areaCode, "030");
    EXPECT_EQ(count("select INT_TTID from LOCAL_TOLL_T where LOCAL_TOLL_ID = 4"), -1);
    // The start-up load after a wipe; then the removal.
    ASSERT_EQ(XLA::XlaLocalTollTblModifier::removeLocalToll(4), 0);
    XDM::XdmLocalToll loader;
    AucString order(0);
    ASSERT_EQ(loader.translateAll(m_platform, m_database, &m_translation, order, ""), XDM_CAT_SUCCESS);
    ASSERT_TRUE(translatedToll(4, row));
    EXPECT_EQ(row.m_longDistanceType, 12);
    XdmLocalTollId_t key;
    key.m_ltId = 4;
    ASSERT_EQ(run<XDM::XdmLocalToll>(XDM_COMMAND_REMOVE, imageOf(key)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_FALSE(translatedToll(4, row));
    EXPECT_EQ(count("select count(*) from LOCAL_TOLL_T"), 0);
    EXPECT_EQ(run<XDM::XdmLocalToll>(XDM_COMMAND_REMOVE, imageOf(key)), static_cast<XdmCatalogEnum>(77));
}
// The partner's translation data follow a local toll: on two nodes each
// create, modify and remove sends its copy on once (here held with the
// command), on one node none goes; a received copy, built as the sender
// builds it, changes the translation data only; one byte short is refused.
TEST_P(XdmExchangeCodesModelTest, LocalTollPartnerCopies)
{
    XdmLocalToll_t toll;
    toll.set(8, "49", "030", "555", 2, 11, 12, 13, 0);
    XdmLocalToll_t change;
    change.set(8, "_", "_", "_", -1, 0, -2, -2, 0);
    XdmLocalTollId_t key;
    key.m_ltId = 8;
    struct sCase
    {
        XdmCommandCategoryEnum m_command;
        std::vector<unsigned char> m_image;
    };
    const sCase commands[] = {
        {XDM_COMMAND_CREATE, imageOf(toll)}, {XDM_COMMAND_MODIFY, imageOf(change)}, {XDM_COMMAND_REMOVE, imageOf(key)}};
    for (const int32_t nodes : {2, 1})
    {
        m_platform.setNodeBreadth(nodes);
        for (const sCase& c : commands)
        {
            m_platform.holdBroadcasts();
            XDM::XdmTracing::setInspect(true);
            testing::internal::CaptureStdout();
            const XdmCatalogEnum result = run<XDM::XdmLocalToll>(c.m_command, c.m_image);
            const std::string traced = testing::internal::GetCapturedStdout();
            XDM::XdmTracing::setInspect(false);
            m_platform.releaseBroadcasts(false);
            EXPECT_EQ(result, XDM_CAT_SUCCESS) << nodes << " nodes, command " << c.m_command << ": " << m_reply;
            int sent = 0;
            for (std::size_t from = 0, end = 0; from < traced.size(); from = end + 1)
            {
                end = traced.find('\n', from);
                if (end == std::string::npos)
                    end = traced.size();
                const std::string line = traced.substr(from, end - from);
                if (line.find("XdmLocalToll::translate") != std::string::npos &&
                    line.find(" propagated to every node") != std::string::npos)
                    ++sent;
            }
            EXPECT_EQ(sent, nodes == 2 ? 1 : 0) << nodes << " nodes, command " << c.m_command << "\n" << traced;
        }
    }

    auto translatedToll = [](XLA::XlaTblLocalToll& row) {
        row = XLA::XlaTblLocalToll{};
        row.m_localTollId = 9;
        return XLA::XlaLocalTollTblModifier::getLocalToll(row) == 0;
    };
    XLA::XlaTblLocalToll sent;
    sent.m_localTollId = 9;
    std::strcpy(sent.m_countryCode, "49");
    std::strcpy(sent.m_areaCode, "089");
    std::strcpy(sent.m_exchangeCode, "777");
    sent.m_internationalType = 21;
    sent.m_longDistanceType = 22;
    sent.m_extendedAreaType = 23;
    sent.m_dialPattern = 1;
    XDM::XdmPropagateLocalToll_t copy;
    copy.set(XDM_COMMAND_CREATE, 2, sent, 0);
    std::vector<unsigned char> image = imageOf(copy);
    ASSERT_EQ(image.size(), 88u);
    ASSERT_EQ(run<XDM::XdmLocalToll>(XDM_COMMAND_PROPAGATE, image), XDM_CAT_SUCCESS) << m_reply;
    XLA::XlaTblLocalToll row;
    ASSERT_TRUE(translatedToll(row));
    EXPECT_EQ(row.m_longDistanceType, 22);
    EXPECT_EQ(count("select count(*) from LOCAL_TOLL_T"), 0);
    // A modify of the international traffic type alone, sent on as the
    // sender's own command builds its copy, reaches a partner that still
    // holds the row as it was: the cleared type, what the command left
    // unchanged as it was stored.
    XdmLocalToll_t mine;
    mine.set(10, "49", "069", "444", 3, 31, 32, 33, 0);
    ASSERT_EQ(run<XDM::XdmLocalToll>(XDM_COMMAND_CREATE, imageOf(mine)), XDM_CAT_SUCCESS) << m_reply;
    XLA::XlaTblLocalToll before;
    before.m_localTollId = 10;
    ASSERT_EQ(XLA::XlaLocalTollTblModifier::getLocalToll(before), 0);
    XdmLocalToll_t clearIntl;
    clearIntl.set(10, "_", "_", "_", -1, 0, -2, -2, 0);
    const std::vector<unsigned char> modifyImage = imageOf(clearIntl);
    XDM::XdmLocalToll sender;
    m_translation.beginCommand();
    ASSERT_EQ(sender.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, modifyImage.data(),
                                    static_cast<int32_t>(modifyImage.size()), XDM_COMMAND_MODIFY),
              XDM_CAT_SUCCESS);
    m_translation.endCommand(true);
    EXPECT_EQ(sender.getUpdateFlags(), 8u);
    ASSERT_EQ(XLA::XlaLocalTollTblModifier::updateLocalToll(before, 0), 0);
    copy.set(XDM_COMMAND_MODIFY, 1, sender.getTranslationRow(), sender.getUpdateFlags());
    ASSERT_EQ(run<XDM::XdmLocalToll>(XDM_COMMAND_PROPAGATE, imageOf(copy)), XDM_CAT_SUCCESS) << m_reply;
    row = XLA::XlaTblLocalToll{};
    row.m_localTollId = 10;
    ASSERT_EQ(XLA::XlaLocalTollTblModifier::getLocalToll(row), 0);
    EXPECT_EQ(row.m_internationalType, -1);
    EXPECT_EQ(row.m_longDistanceType, 32);
    EXPECT_EQ(row.m_extendedAreaType, 33);
    EXPECT_EQ(row.m_dialPattern, 3);
    EXPECT_STREQ(row.m_areaCode, "069");
    EXPECT_STREQ(row.m_exchangeCode, "444");
    copy.set(XDM_COMMAND_REMOVE, 2, sent, 0);
    ASSERT_EQ(run<XDM::XdmLocalToll>(XDM_COMMAND_PROPAGATE, imageOf(copy)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_FALSE(translatedToll(row));
    copy.set(XDM_COMMAND_QUERY, 2, sent, 0);
    EXPECT_EQ(run<XDM::XdmLocalToll>(XDM_COMMAND_PROPAGATE, imageOf(copy)), static_cast<XdmCatalogEnum>(5));
    image.pop_back();
    EXPECT_EQ(run<XDM::XdmLocalToll>(XDM_COMMAND_PROPAGATE, image), XDM_CAT_BAD_RECORD_SIZE);
}
} // namespace exchangecodestest
