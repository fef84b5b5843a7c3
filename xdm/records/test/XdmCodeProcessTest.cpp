// Code process records: layouts, the four used operation slots whatever a
// count says, the joined row, conversions, the nested dump and the list
// filler.
#include "XdmCodeProcess.h"
#include "XdmConvert.h"
#include "XdmRecordTestUtil.h"
#include "XdmScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using xdmtest::dumpOf;
using xdmtest::imageOf;

// The sizes are fixed at compile time, so a field that grows or moves padding stops the build. The
// configure record ends with ten operation slots: 488 + 10 * 96 = 1448.
static_assert(sizeof(XdmCodeOperation_t) == 96);
static_assert(sizeof(XdmCodeProcess_t) == 240);
static_assert(sizeof(XdmConfigureCodeProcess_t) == 1448);
static_assert(sizeof(XdmRemoveCodeProcess_t) == 168);
static_assert(sizeof(XdmQueryCodeProcess_t) == 232);
static_assert(sizeof(XdmCodeProcessRef_t) == 16);

TEST(XdmCodeProcess, Offsets)
{
    XdmConfigureCodeProcess_t c;
    // Operation 3 sits at 488 + 3 * 96 = 776. The destination type has four bytes here, from 468
    // up to the flag at 472, while the remove and query records below give it two.
    xdmtest::expectOffsets(c, {{&c.m_process.m_id, 252}, {c.m_process.m_name, 256}, {c.m_process.m_newName, 324},
                               {&c.m_process.m_natureOfAddress, 392}, {&c.m_process.m_destinationId, 396},
                               {c.m_process.m_destinationName, 400}, {&c.m_process.m_destinationType, 468},
                               {&c.m_process.m_retranslate, 472}, {&c.m_count, 480}, {&c.m_operations[0], 488},
                               {&c.m_operations[3], 776}, {&c.m_operations[0].m_digitPosition, 504},
                               {c.m_operations[0].m_digitsToInsert, 508}, {&c.m_operations[0].m_digitsToDelete, 576},
                               {&c.m_operations[0].m_operationId, 580}});
    XdmRemoveCodeProcess_t r;
    xdmtest::expectOffsets(r, {{&r.m_id, 12}, {r.m_name, 16}, {&r.m_natureOfAddress, 84}, {&r.m_destinationId, 88},
                               {r.m_destinationName, 92}, {&r.m_destinationType, 160}, {&r.m_retranslate, 162}});
    XdmQueryCodeProcess_t q;
    // The query's name has 32 bytes, from 104 to 136, where the process and remove records have
    // 68. The wildcard takes the 16 bytes from 215 up to the flag at 231.
    xdmtest::expectOffsets(q, {{&q.m_id, 100}, {q.m_name, 104}, {&q.m_natureOfAddress, 136},
                               {&q.m_destinationId, 140}, {q.m_destinationName, 144}, {&q.m_destinationType, 212},
                               {&q.m_retranslate, 214}, {q.m_wildcard, 215}, {&q.m_includeOperations, 231}});
    XdmCodeProcess_t p;
    // A fresh process starts from these negative values and not from 0, so a field nobody filled
    // can be told from a code of 0.
    EXPECT_EQ(p.m_natureOfAddress, -2);
    EXPECT_EQ(p.m_destinationType, -1);
    EXPECT_TRUE(q.m_includeOperations);
}

TEST(XdmCodeProcess, OnlyTheFourUsedSlotsWhateverTheCount)
{
    XdmCodeOperation_t ops[4];
    // Each slot gets its own operation id, 10 to 13, so the checks below can tell which slot
    // arrived where.
    for (int i = 0; i < 4; ++i)
        ops[i].set(1, i, "9", 1, i + 10, 0);
    XdmCodeProcess_t p;
    p.set(1, "cp", "", 3, 4, "d", 5, true, 0);
    const struct
    {
        int16_t count;
        int dumped;
    } cases[] = {{2, 2}, {4, 4}, {9, 4}, {-3, 0}};
    // The stored count and the number of dumped operations are separate: 9 is kept as 9 but dumps
    // four, and -3 is kept as -3 but dumps none. Code that walks the slots must go by
    // validOperations() and not by m_count.
    for (const auto& k : cases)
    {
        XdmConfigureCodeProcess_t c;
        ASSERT_TRUE(c.set(p, k.count, ops, 7));
        EXPECT_EQ(c.m_operations[3].m_operationId, 13);  // copied whatever the count
        EXPECT_EQ(c.validOperations(), k.dumped);
        XdmConfigureCodeProcess_t back;
        // The temporary image lives until the end of the full expression, so its pointer is still
        // good while set() reads it.
        ASSERT_TRUE(back.set(imageOf(c).data(), 1448));
        EXPECT_EQ(back.m_count, k.count);
        // Slot 2 comes back through the image even for counts of 2 and -3, so writing and reading
        // ignore the count as well.
        EXPECT_EQ(back.m_operations[2].m_operationId, 12);
        const std::string dump = dumpOf(back);
        std::size_t operations = 0;
        // The search goes on one character after each hit, so the same tag is not found twice. A
        // closing tag has a slash after its bracket and does not match.
        for (std::size_t at = dump.find("<operation"); at != std::string::npos; at = dump.find("<operation", at + 1))
            ++operations;
        EXPECT_EQ(operations, static_cast<std::size_t>(k.dumped)) << k.count;
    }
    XdmConfigureCodeProcess_t c;
    // A missing operation list makes set() fail, even though the process itself is given.
    EXPECT_FALSE(c.set(p, 1, nullptr, 0));
    std::vector<unsigned char> b = imageOf(c);
    // The four used slots end at 488 + 4 * 96 = 872, and the rest runs to the end of the record.
    for (std::size_t at = 872; at < 1448; ++at)
        ASSERT_EQ(b[at], 0) << at;  // the six spare slots travel empty
}

TEST(XdmCodeProcess, RowsConversionsAndDump)
{
    // One joined row carries the process and one of its operations. The id at 0 serves both, the
    // digits to insert start at 96 and the operation id follows their 68 bytes at 164.
    std::vector<char> row(168, 0);
    auto put = [&](int at, int32_t v) { std::memcpy(row.data() + at, &v, 4); };
    put(0, 5), put(72, 3), put(76, 2), put(80, 1), put(84, 6), put(88, 2), put(92, 1), put(164, 9);
    // The texts are copied without a terminator; the zeroed row supplies it.
    std::memcpy(row.data() + 4, "strip", 5);
    std::memcpy(row.data() + 96, "00", 2);
    XdmConfigureCodeProcess_t c;
    ASSERT_TRUE(c.set(row.data()));
    // The row has no count of its own: reading one row yields exactly one operation, in slot 0.
    EXPECT_EQ(c.m_count, 1);
    EXPECT_EQ(c.m_operations[0].m_codeProcessId, 5);
    EXPECT_STREQ(c.m_operations[0].m_digitsToInsert, "00");
    EXPECT_EQ(c.m_operations[0].m_operationId, 9);
    EXPECT_TRUE(c.m_process.m_retranslate);
    EXPECT_EQ(c.m_process.m_destinationId, 6);
    EXPECT_EQ(dumpOf(c), "\t<CodeProcess\n\t\tcpId=\"5\" cpName=\"strip\" noa=\"3\" destType=\"1\" destID=\"6\" "
                         "destName=\"\" reTranslate=\"1\" >\n\t<operation\n\t\topId=\"9\" digPos=\"2\" digAdd=\"00\" "
                         "digDel=\"1\" >\n\t</operation>\n\t</CodeProcess>\n");

    XdmCodeProcess_t p;
    // The new name and the context are not part of the row, so they must survive the read below.
    // The destination name is part of it, and its zero bytes replace "gw" with an empty text.
    p.set(0, nullptr, "renamed", 0, 0, "gw", 0, false, 4);
    ASSERT_TRUE(p.set(row.data()));
    EXPECT_STREQ(p.m_destinationName, "");
    EXPECT_STREQ(p.m_newName, "renamed");
    EXPECT_EQ(p.m_context, 4);
    // A lone underscore counts as an unassigned name, which guiConvert() empties while it converts
    // the codes.
    xdmCopyText(p.m_destinationName, "_");
    p.guiConvert();
    EXPECT_STREQ(p.m_destinationName, "");
    EXPECT_EQ(p.m_destinationType, GuiDestinationType(1));
    EXPECT_EQ(p.m_natureOfAddress, GuiNatureOfAddress(3));

    XdmQueryCodeProcess_t q;
    // The file name argument is accepted but not stored. The image read back below must keep the
    // block size of 20 and the false flag, which differs from the fresh value.
    q.set(1, 2, "unused", "cp", 3, 4, "d", 5, true, "1*", 1, 0, 0, 0, 20, 6, false);
    EXPECT_STREQ(q.m_fileName, "");
    XdmQueryCodeProcess_t qb;
    ASSERT_TRUE(qb.set(imageOf(q).data(), 232));
    EXPECT_FALSE(qb.m_includeOperations);
    EXPECT_EQ(qb.m_blockSize, 20);
    EXPECT_STREQ(qb.m_wildcard, "1*");
    qb.guiConvert();
    EXPECT_EQ(qb.m_natureOfAddress, 3);  // the query's nature of address is not converted
}

// The configure command reads its code process's destination type as a
// short parameter into the 32-bit field: the stored code is the 16-bit one.
TEST(XdmCodeProcess, ConfigureFillerReadsTheDestinationTypeAsAShort)
{
    // The text is cut to its low 16 bits and then widened with its sign: 70000 - 65536 = 4464, and
    // 65535 becomes -1, so it can no longer be told from a given -1.
    const struct
    {
        const char* given;
        int32_t stored;
    } cases[] = {{"12", 12}, {"-1", -1}, {"65535", -1}, {"70000", 4464}};
    for (const auto& k : cases)
    {
        XDM::XdmScript s;
        s.setParameterValue("codeProcess.m_destinationType", k.given);
        XdmConfigureCodeProcess_t c;
        ASSERT_TRUE(s.get(c));
        EXPECT_EQ(c.m_process.m_destinationType, k.stored) << k.given;
    }
    XDM::XdmScript none;
    XdmConfigureCodeProcess_t c;
    // 70000 does not fit into 16 bits, so a filler that passed the old value through a short would
    // leave 4464 here.
    c.m_process.m_destinationType = 70000;
    ASSERT_TRUE(none.get(c));
    EXPECT_EQ(c.m_process.m_destinationType, 70000);  // absent: the field is left
}

TEST(XdmCodeProcess, ConfigureFillerFillsCountOperations)
{
    // With a count of 2 the third list entry is dropped. A count of 5 exceeds both the four used
    // slots and the three listed entries: it is stored, yet no slot is filled.
    const struct
    {
        const char* count;
        int16_t stored;
        int filled;
    } cases[] = {{"2", 2, 2}, {"5", 5, 0}, {"0", 0, 0}};
    for (const auto& k : cases)
    {
        XDM::XdmScript s;
        s.setParameterValue("numberOfOperations", k.count);
        s.setParameterValue("operationList.digitPosition", "1,2,3");
        s.setParameterValue("operationList.digitsToInsert", "7,8,9");
        s.setParameterValue("codeProcess.m_name", "strip");
        s.setParameterValue("codeProcess.m_retranslate", "1");
        s.setParameterValue("context", "3");
        XdmConfigureCodeProcess_t c;
        ASSERT_TRUE(s.get(c));
        EXPECT_EQ(c.m_count, k.stored);
        EXPECT_STREQ(c.m_process.m_name, "strip");
        EXPECT_TRUE(c.m_process.m_retranslate);
        EXPECT_EQ(c.m_context, 3);
        // For a count of 2 the positions are 1, 2, 0, 0; for 5 and 0 all four slots stay at 0.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.m_operations[i].m_digitPosition, i < k.filled ? i + 1 : 0) << k.count << " " << i;
    }
    XDM::XdmScript s;
    s.setParameterValue("destinationType", "4");
    s.setParameterValue("wildcard", "6*");
    XdmRemoveCodeProcess_t r;
    XdmQueryCodeProcess_t q;
    // One script serves both records, each taking the parameters it knows by name. Here the
    // destination type has no "codeProcess." prefix, unlike in the configure command.
    ASSERT_TRUE(s.get(r) && s.get(q));
    EXPECT_EQ(r.m_destinationType, 4);
    EXPECT_STREQ(q.m_wildcard, "6*");
}
