// The records every model uses: node pairs keep context 0, the count and
// its answer (short form, total kept apart through the image), the
// acknowledgement's two-value update, the SIP-process registration, and
// their script fillers (list lengths that are taken or ignored).
#include "XdmCommand.h"
#include "XdmScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The count request is 72 bytes followed by ten names of 68: 72 + 680 = 752. In its answer the
// names start at 332 and end at 1012, where the count and the total follow.
static_assert(sizeof(XdmNodePair_t) == 32);
static_assert(sizeof(XdmCount_t) == 752);
static_assert(sizeof(XdmCountAck_t) == 1024);
static_assert(sizeof(XdmAck_t) == 296);
static_assert(sizeof(XdmSipRegister_t) == 32);
static_assert(sizeof(XdmContext_t) == 16);
static_assert(sizeof(XdmXRefReload_t) == 16);

namespace
{
// Makes a record's image and checks the length image() reports. The buffer starts zeroed, so a
// byte the record leaves alone reads as 0. The check is an EXPECT because gtest's ASSERT macros
// need a function that returns void.
template <class R>
std::vector<unsigned char> commandImage(const R& record)
{
    std::vector<unsigned char> image(R::IMAGE_SIZE);
    EXPECT_EQ(record.image(image.data(), R::IMAGE_SIZE), R::IMAGE_SIZE);
    return image;
}

// Reads a number from the image in the machine's own byte order. One byte is read unsigned, two
// and four bytes signed, so a stored -1 comes back as -1. A width other than 1 or 2 is read as
// four bytes; texts, marked by width 0, must not come here.
int64_t commandValueAt(const std::vector<unsigned char>& image, std::size_t offset, std::size_t width)
{
    if (width == 1)
        return image[offset];
    if (width == 2)
    {
        int16_t v = 0;
        // Copying the bytes avoids reading a number through a pointer that may not be aligned for
        // it.
        std::memcpy(&v, image.data() + offset, 2);
        return v;
    }
    int32_t v = 0;
    std::memcpy(&v, image.data() + offset, 4);
    return v;
}
} // namespace

// The peers read these images by offset: every field where the record
// format puts it, texts included.
TEST(XdmCommand, ImagesPutEveryFieldAtItsOffset)
{
    XdmNodePair_t pair;
    pair.set(41, "pair");
    XdmCount_t count;
    // The values differ from each other, so a shifted array shows up. The first and the tenth are
    // enough to fix start and stride: 32 + 9 * 4 = 68.
    const int32_t values[XDM_ALT_ENTRIES] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    const char names[XDM_ALT_ENTRIES][68] = {"first", "", "", "", "", "", "", "", "", "tenth"};
    count.set(6, 3, "rest", values, names, 77);
    XdmCountAck_t countAck;
    // The answer takes type, restriction, values, names and context from the request, which is why
    // its context below is 77 although none is passed here.
    countAck.set(count, 5, 9, "counted");
    // The total differs from the count of 5, so the table can tell the field at 1012 from the one
    // at 1016.
    countAck.setTotalCount(120);
    XdmAck_t ack;
    ack.set(4, "message", 2, 31, "object", 78);
    XdmSipRegister_t reg;
    reg.set(true, "uagate11", 1, 79);
    XdmContext_t context;
    context.set(55, 80);
    XdmXRefReload_t reload;
    reload.set(3, 81);

    struct sField
    {
        const char* what;
        std::vector<unsigned char> image;
        std::size_t offset;
        std::size_t width;  // 0: a text
        int64_t value;
        const char* text;
    };
    // The tenth names are found by stride, 72 + 9 * 68 = 684 in the request and 332 + 9 * 68 = 944
    // in the answer. The process name fills 13 to 28, which leaves one byte at 29 before the
    // two-byte origin at 30.
    const sField fields[] = {
        {"pair context", commandImage(pair), 8, 4, 0, nullptr},
        {"pair id", commandImage(pair), 12, 4, 41, nullptr},
        {"pair name", commandImage(pair), 16, 0, 0, "pair"},
        {"count context", commandImage(count), 8, 4, 77, nullptr},
        {"count type", commandImage(count), 12, 2, 6, nullptr},
        {"count restriction", commandImage(count), 14, 2, 3, nullptr},
        {"count restriction name", commandImage(count), 16, 0, 0, "rest"},
        {"count first value", commandImage(count), 32, 4, 11, nullptr},
        {"count tenth value", commandImage(count), 68, 4, 20, nullptr},
        {"count first name", commandImage(count), 72, 0, 0, "first"},
        {"count tenth name", commandImage(count), 72 + 9 * 68, 0, 0, "tenth"},
        {"answer context", commandImage(countAck), 8, 4, 77, nullptr},
        {"answer code", commandImage(countAck), 12, 2, 9, nullptr},
        {"answer message", commandImage(countAck), 14, 0, 0, "counted"},
        {"answer qualifier", commandImage(countAck), 270, 2, 0, nullptr},
        {"answer type", commandImage(countAck), 272, 2, 6, nullptr},
        {"answer restriction", commandImage(countAck), 274, 2, 3, nullptr},
        {"answer restriction name", commandImage(countAck), 276, 0, 0, "rest"},
        {"answer first value", commandImage(countAck), 292, 4, 11, nullptr},
        {"answer tenth name", commandImage(countAck), 332 + 9 * 68, 0, 0, "tenth"},
        {"answer count", commandImage(countAck), 1012, 4, 5, nullptr},
        {"answer total", commandImage(countAck), 1016, 4, 120, nullptr},
        {"ack context", commandImage(ack), 8, 4, 78, nullptr},
        {"ack code", commandImage(ack), 12, 2, 4, nullptr},
        {"ack message", commandImage(ack), 14, 0, 0, "message"},
        {"ack qualifier", commandImage(ack), 270, 2, 2, nullptr},
        {"ack object id", commandImage(ack), 272, 4, 31, nullptr},
        {"ack object name", commandImage(ack), 276, 0, 0, "object"},
        {"registration context", commandImage(reg), 8, 4, 79, nullptr},
        {"registration flag", commandImage(reg), 12, 1, 1, nullptr},
        {"registration process", commandImage(reg), 13, 0, 0, "uagate11"},
        {"registration gap", commandImage(reg), 29, 1, 0, nullptr},
        {"registration origin", commandImage(reg), 30, 2, 1, nullptr},
        {"context context", commandImage(context), 8, 4, 80, nullptr},
        {"context value", commandImage(context), 12, 4, 55, nullptr},
        {"reload context", commandImage(reload), 8, 4, 81, nullptr},
        {"reload type", commandImage(reload), 12, 2, 3, nullptr},
    };
    for (const sField& f : fields)
    {
        // Texts are compared up to their terminator, so each must be ended inside the image; the
        // label names the failing field.
        if (f.width == 0)
            EXPECT_STREQ(reinterpret_cast<const char*>(f.image.data() + f.offset), f.text) << f.what;
        else
            EXPECT_EQ(commandValueAt(f.image, f.offset, f.width), f.value) << f.what;
    }
}

TEST(XdmCommand, NodePairAlwaysHoldsContextZero)
{
    XdmNodePair_t a;
    a.m_context = 7;
    a.m_nodeId = 3;
    XdmNodePair_t b;
    // Copying takes the node id but not the source's context of 7.
    ASSERT_TRUE(b.set(a));
    EXPECT_EQ(b.m_context, 0);
    EXPECT_EQ(b.m_nodeId, 3);
    b.set(4, "name");
    // A null name keeps the one already stored, so the id becomes 5 and "name" stays. The form
    // without a name, used next, empties it instead.
    b.set(5, nullptr);
    EXPECT_STREQ(b.m_nodeName, "name");
    b.set(6);
    EXPECT_STREQ(b.m_nodeName, "");
    std::vector<unsigned char> image(32);
    a.set(9, "n9");
    // The context is assigned after set() so that the source really holds 5 when its image is
    // made; the reader must still end up with 0.
    a.m_context = 5;
    ASSERT_EQ(a.image(image.data(), 32), 32);
    ASSERT_TRUE(b.set(image.data(), 32));
    EXPECT_EQ(b.m_context, 0);
    EXPECT_STREQ(b.m_nodeName, "n9");
    // The length must match exactly: one byte more than 32 is refused.
    EXPECT_FALSE(b.set(image.data(), 33));
}

TEST(XdmCommand, CountAnswerShortFormAndTotalThroughTheImage)
{
    XdmCountAck_t ack;
    // A value is planted first to show that the short form resets all ten entries to -1 and does
    // not just leave a fresh record's values.
    ack.m_altValue[3] = 4;
    ack.set(int16_t{2}, 5, 0, "ok", 8);
    EXPECT_EQ(ack.m_restrictionValue, -1);
    for (int v : ack.m_altValue)
        EXPECT_EQ(v, -1);
    EXPECT_EQ(ack.m_count, 5);
    // The total equals the count until setTotalCount() gives it a value of its own, so a caller
    // who sets both must set the total last.
    EXPECT_EQ(ack.getTotalCount(), 5);
    ack.setTotalCount(120);
    // The qualifier of a count answer does not survive the trip: 3 is set here and 0 comes back,
    // while count, total and context are kept.
    ack.m_returnQualifier = 3;
    std::vector<unsigned char> image(1024);
    ASSERT_EQ(ack.image(image.data(), 1024), 1024);
    XdmCountAck_t back;
    ASSERT_TRUE(back.set(image.data(), 1024));
    EXPECT_EQ(back.m_count, 5);
    EXPECT_EQ(back.getTotalCount(), 120);
    EXPECT_EQ(back.m_returnQualifier, 0);
    EXPECT_EQ(back.m_context, 8);

    XdmCount_t request;
    const int32_t values[XDM_ALT_ENTRIES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // A request may come without names; null is accepted for them.
    request.set(4, 2, "ep", values, nullptr, 6);
    XdmCountAck_t echo;
    // The caller supplies the count, the code and the message; the rest of the answer, down to the
    // tenth value and the context, echoes the request.
    echo.set(request, 11, 0, "done");
    EXPECT_EQ(echo.m_objectType, 4);
    EXPECT_STREQ(echo.m_restrictionName, "ep");
    EXPECT_EQ(echo.m_altValue[9], 10);
    EXPECT_EQ(echo.m_context, 6);
}

TEST(XdmCommand, AcknowledgementAndRegistration)
{
    XdmAck_t ack;
    ack.set(4, "refused", 2, 31, "obj", 9);
    // The two-value form replaces the code and the message and nothing else. An acknowledgement
    // used again therefore keeps the qualifier, object and context of its earlier use.
    ack.set(0, "ok");
    EXPECT_EQ(ack.m_returnCode, 0);
    EXPECT_STREQ(ack.m_returnMessage, "ok");
    EXPECT_EQ(ack.m_returnQualifier, 2);
    EXPECT_EQ(ack.m_objectId, 31);
    EXPECT_STREQ(ack.m_objectName, "obj");
    EXPECT_EQ(ack.m_context, 9);

    XdmSipRegister_t reg;
    // The process field has 16 bytes, so the 18 characters are cut to 15 and a terminator. The cut
    // name also has to come back unchanged from the image.
    reg.set(true, "uagate_G1_and_more", 0, 0);
    EXPECT_STREQ(reg.m_process, "uagate_G1_and_m");
    std::vector<unsigned char> image(32);
    ASSERT_EQ(reg.image(image.data(), 32), 32);
    EXPECT_EQ(image[12], 1);
    EXPECT_EQ(image[29], 0);  // the gap
    XdmSipRegister_t back;
    ASSERT_TRUE(back.set(image.data(), 32));
    EXPECT_TRUE(back.m_register);
    EXPECT_STREQ(back.m_process, "uagate_G1_and_m");
    XdmXRefReload_t reload(3);
    EXPECT_EQ(reload.m_reloadType, 3);
}

TEST(XdmCommand, ScriptFillsCountListsOfOneToTenEntries)
{
    XDM::XdmScript s;
    XdmCount_t c;
    // Eleven entries are one more than the record holds. The list is then ignored as a whole, not
    // cut to ten, and the first value keeps its fresh -1.
    s.setParameterValue("altValue", "1,2,3,4,5,6,7,8,9,10,11");
    s.get(c);
    EXPECT_EQ(c.m_altValue[0], -1);
    // A new value replaces the parameter's old one. Three entries fill the first three places and
    // leave the others as they were.
    s.setParameterValue("altValue", "1,2,3");
    // A single text of 80 characters is a list of one name, cut to the 67 that fit beside the
    // terminator. The restriction name of 20 characters is likewise cut to 15.
    s.setParameterValue("altName", std::string(80, 'n').c_str());
    s.setParameterValue("restrictionName", "a-name-of-twenty-chr");
    s.get(c);
    EXPECT_EQ(c.m_altValue[2], 3);
    EXPECT_EQ(c.m_altValue[3], -1);
    EXPECT_EQ(std::string(c.m_altName[0]), std::string(67, 'n'));
    EXPECT_STREQ(c.m_restrictionName, "a-name-of-twent");

    XdmSipRegister_t r;
    // The script still holds the count parameters; the registration is filled from its own three
    // names.
    s.setParameterValue("register", "1");
    s.setParameterValue("process", "uagate01");
    s.setParameterValue("origin", "1");
    s.get(r);
    EXPECT_TRUE(r.m_register);
    EXPECT_STREQ(r.m_process, "uagate01");
    EXPECT_EQ(r.m_origin, 1);
}
