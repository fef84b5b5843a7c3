// The peer propagation records of the alias, destination, route and
// schedule models as images: exact sizes, the defaults a new record sends,
// offsets of the fields, the cut destination text, the own texts of a
// received record taken as the setter takes them, counts and texts of a
// received row checked before anything is taken, the type slot ignored.
#include "XdmPropagateRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace XDM;

namespace
{
// The buffer is one byte larger than the image and filled with 0xEE, so a byte that image() leaves
// unwritten shows up as 0xEE and cannot pass for a zero. The spare byte is cut off again, and the
// result is exactly IMAGE_SIZE long. A wrong return value is recorded as a failure, but the bytes
// are still handed back.
template <typename R>
std::vector<unsigned char> propagatedImageOf(const R& record)
{
    std::vector<unsigned char> image(R::IMAGE_SIZE + 1, 0xEE);
    EXPECT_EQ(record.image(image.data(), R::IMAGE_SIZE), R::IMAGE_SIZE);
    image.resize(R::IMAGE_SIZE);
    return image;
}

// Copies the four bytes out, because an offset into a byte vector carries no alignment promise for
// a direct int32_t read. The value is in the host's byte order. Nothing checks the range, so the
// caller must keep offset + 4 within the image.
int32_t int32At(const std::vector<unsigned char>& image, std::size_t offset)
{
    int32_t v = 0;
    std::memcpy(&v, image.data() + offset, sizeof v);
    return v;
}

// The counterpart of int32At for spoiling one field of an otherwise good image. It has the same
// precondition: offset + 4 must not pass the end.
void putInt32(std::vector<unsigned char>& image, std::size_t offset, int32_t v)
{
    std::memcpy(image.data() + offset, &v, sizeof v);
}

// The image of a record set from the given image (empty when refused).
template <typename R>
std::vector<unsigned char> retaken(const std::vector<unsigned char>& image)
{
    R received;
    // A refusal comes back as an empty vector, so callers assert the size before they index into
    // the result.
    if (!received.set(image.data(), static_cast<int>(image.size())))
        return {};
    return propagatedImageOf(received);
}

// Tries the lengths on both sides of the right one, then a null buffer with the right length, then
// the same bytes with the right length. The last call has to succeed: it shows that the earlier
// refusals came from the length or the pointer and not from the content.
template <typename R>
void sizesAreExact()
{
    R sent;
    std::vector<unsigned char> image = propagatedImageOf(sent);
    // Backs the length IMAGE_SIZE + 1 with real memory, so the too-long case stays inside the
    // vector even if set() were to read it all.
    image.push_back(0);
    R received;
    for (int length : {R::IMAGE_SIZE - 1, R::IMAGE_SIZE + 1})
        EXPECT_FALSE(received.set(image.data(), length)) << R::IMAGE_SIZE << " " << length;
    EXPECT_FALSE(received.set(nullptr, R::IMAGE_SIZE));
    EXPECT_TRUE(received.set(image.data(), R::IMAGE_SIZE)) << R::IMAGE_SIZE;
}
} // namespace

TEST(XdmPropagateRecords, ImagesHaveExactlyTheirSize)
{
    sizesAreExact<XdmPropagateAlias_t>();
    sizesAreExact<XdmPropagateEndpointContact_t>();
    sizesAreExact<XdmPropagateGenericDestination_t>();
    sizesAreExact<XdmPropagateGenericRoute_t>();
    sizesAreExact<XdmPropagateOriginDestination_t>();
    sizesAreExact<XdmPropagateIpDestination_t>();
    sizesAreExact<XdmPropagateOriginRoute_t>();
    sizesAreExact<XdmPropagateTimeDestination_t>();
    sizesAreExact<XdmPropagateDaySchedule_t>();
    sizesAreExact<XdmPropagatePeriodSchedule_t>();
}

TEST(XdmPropagateRecords, ANewRecordSendsTheDefaults)
{
    // The alias rows start at 20 and are 136 bytes apart: an int at +0, the text at +4 and another
    // int at +132. Six rows take 816 bytes, which puts the count at 20 + 816 = 836.
    const std::vector<unsigned char> alias = propagatedImageOf(XdmPropagateAlias_t{});
    EXPECT_EQ(int32At(alias, 8), 0) << "origin";
    EXPECT_EQ(int32At(alias, 12), -1) << "category";
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(int32At(alias, 20 + 136 * i), 1) << i;
        EXPECT_EQ(alias[24 + 136 * i], 0) << i;
        EXPECT_EQ(int32At(alias, 20 + 136 * i + 132), -1) << i;
    }
    EXPECT_EQ(int32At(alias, 836), 0) << "count";
    // The route list starts at 20 in this image and its first route 28 bytes later, at 48. Routes
    // are 116 bytes apart and there are 64 of them, so the count lies at 28 + 64 * 116 = 7452
    // within the list, which is 7472 in the image.
    const std::vector<unsigned char> dest = propagatedImageOf(XdmPropagateGenericDestination_t{});
    EXPECT_EQ(int32At(dest, 20), -1);
    EXPECT_EQ(int32At(dest, 40), 1);
    EXPECT_EQ(int32At(dest, 44), 24);
    EXPECT_EQ(int32At(dest, 48 + 8), -1) << "first route's third field";
    EXPECT_EQ(int32At(dest, 48 + 116 + 56), -1) << "second route";
    EXPECT_EQ(int32At(dest, 20 + 7452), 0) << "route count";
    // This image holds a single route entry at 36 and then a whole route list at 152, so 36 + 8
    // checks the entry and 152 the first field of the list.
    const std::vector<unsigned char> route = propagatedImageOf(XdmPropagateGenericRoute_t{});
    EXPECT_EQ(int32At(route, 28), -1) << "bearer capability";
    EXPECT_EQ(int32At(route, 36 + 8), -1);
    EXPECT_EQ(int32At(route, 152), -1);
    const std::vector<unsigned char> origin = propagatedImageOf(XdmPropagateOriginRoute_t{});
    // This field is two bytes wide. Read through int32At it would take in the two zero bytes
    // behind it and give 65535 on a little-endian host instead of -1.
    int16_t shortAt20 = 0;
    std::memcpy(&shortAt20, origin.data() + 20, 2);
    EXPECT_EQ(shortAt20, -1);
    EXPECT_EQ(int32At(origin, 24), -1);
    const std::vector<unsigned char> day = propagatedImageOf(XdmPropagateDaySchedule_t{});
    EXPECT_EQ(int32At(day, 24), -1);
    EXPECT_EQ(int32At(day, 28), 1);
}

TEST(XdmPropagateRecords, FieldsTravelAtTheirOffsets)
{
    // One alias is enough to tell a used row from the count: its text must appear at 24, in the
    // first row, and the count at 836 must be 1. The create command shows as 0 at offset 12, where
    // a new record has -1.
    XLA::AliasList aliases;
    XLA::Alias a;
    std::strcpy(a.m_text, "alice@example.com");
    a.m_type = 4;
    aliases.add(a);
    XdmPropagateAlias_t sent;
    sent.set(XDM_COMMAND_CREATE, 2, 77, aliases);
    const std::vector<unsigned char> image = propagatedImageOf(sent);
    EXPECT_EQ(int32At(image, 8), 2);
    EXPECT_EQ(int32At(image, 12), 0);
    EXPECT_EQ(int32At(image, 16), 77);
    EXPECT_STREQ(reinterpret_cast<const char*>(image.data() + 24), "alice@example.com");
    EXPECT_EQ(int32At(image, 836), 1);
    XdmPropagateAlias_t received;
    ASSERT_TRUE(received.set(image.data(), static_cast<int>(image.size())));
    EXPECT_EQ(received.m_objectId, 77);
    EXPECT_EQ(received.getContext(), 2);
    ASSERT_EQ(received.aliases().count(), 1);
    EXPECT_EQ(received.aliases()[0].m_type, 4);

    XdmPropagateTimeDestination_t tod;
    tod.set(XDM_COMMAND_REMOVE, 1, 9, "evenings");
    const std::vector<unsigned char> todImage = propagatedImageOf(tod);
    EXPECT_EQ(int32At(todImage, 16), 9);
    EXPECT_STREQ(reinterpret_cast<const char*>(todImage.data() + 20), "evenings");
    // The two numbers of the schedule entry come first, at 16 and 20, then the two plain arguments
    // at 24 and 28, and the text follows at 32.
    XdmPropagateDaySchedule_t day;
    day.set(XDM_COMMAND_MODIFY, 1, XLA::XlaTblDaySchedule{3, 9}, 5, 2, "weekday");
    const std::vector<unsigned char> dayImage = propagatedImageOf(day);
    EXPECT_EQ(int32At(dayImage, 16), 3);
    EXPECT_EQ(int32At(dayImage, 20), 9);
    EXPECT_EQ(int32At(dayImage, 24), 5);
    EXPECT_EQ(int32At(dayImage, 28), 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(dayImage.data() + 32), "weekday");
}

TEST(XdmPropagateRecords, AContactCarriesItsDeviceHost)
{
    // The device lies in the image from offset 24: its host text first, the port at 156 and its
    // contact id at 292. The contact id 31 is therefore sent twice, at 16 and again inside the
    // device.
    XdmRemoveDeviceHost_t device;
    std::strcpy(device.m_host, "10.0.0.7");
    device.m_port = 5062;
    device.m_contactId = 31;
    XdmPropagateEndpointContact_t sent;
    sent.set(XDM_COMMAND_REMOVE, 1, 31, 207, device);
    std::vector<unsigned char> image = propagatedImageOf(sent);
    EXPECT_EQ(int32At(image, 16), 31);
    EXPECT_EQ(int32At(image, 20), 207);
    EXPECT_STREQ(reinterpret_cast<const char*>(image.data() + 24), "10.0.0.7");
    EXPECT_EQ(int32At(image, 156), 5062);
    EXPECT_EQ(int32At(image, 292), 31);
    XdmPropagateEndpointContact_t received;
    ASSERT_TRUE(received.set(image.data(), static_cast<int>(image.size())));
    EXPECT_EQ(received.device().m_port, 5062);
    // 132 bytes reach from the host at 24 right up to the port at 156, so no zero is left anywhere
    // in the host field. Such an image is refused, whereas the records' own texts are cut.
    std::memset(image.data() + 24, 'h', 132);
    EXPECT_FALSE(received.set(image.data(), static_cast<int>(image.size()))) << "a host without its end";
}

TEST(XdmPropagateRecords, ADestinationTextArrivesCutTo35Characters)
{
    XdmPropagateGenericDestination_t sent;
    // 50 characters are well past the limit of 35, so the setter has to cut the text before it is
    // ever put into an image.
    const std::string fifty(50, 'd');
    sent.set(XDM_COMMAND_CREATE, 1, 501, fifty.c_str(), XLA::XlaTblRouteList{}, 0);
    const std::vector<unsigned char> image = propagatedImageOf(sent);
    XdmPropagateGenericDestination_t received;
    ASSERT_TRUE(received.set(image.data(), static_cast<int>(image.size())));
    EXPECT_EQ(std::string(received.m_text), fifty.substr(0, 35));
    EXPECT_EQ(received.m_destId, 501u);

    // A text longer than the setter writes, as another sender may put it in
    // the image, is taken as the setter takes it: 35 characters.
    std::vector<unsigned char> longer = image;
    // The text starts at 7480. Fifty characters overwrite the end the setter had placed after 35
    // of them, at 7515, so the receiving side has to do the cutting itself.
    std::memset(longer.data() + 7480, 'e', 50);
    XdmPropagateGenericDestination_t taken;
    ASSERT_TRUE(taken.set(longer.data(), static_cast<int>(longer.size())));
    EXPECT_EQ(std::string(taken.m_text), std::string(35, 'e'));
    std::memset(longer.data() + 7480, 'f', 68);
    ASSERT_TRUE(taken.set(longer.data(), static_cast<int>(longer.size()))) << "a text without its end is cut";
    EXPECT_EQ(std::string(taken.m_text), std::string(35, 'f'));
}

// A received record's own texts are taken as its field setter takes them:
// cut to their field with zeros after them, whatever bytes the image held
// after a text's end or in place of it.
TEST(XdmPropagateRecords, OwnTextsAreTakenAsTheSetterTakesThem)
{
    // These three records keep a text of 16 bytes, which leaves room for 15 characters and the
    // closing zero. The sample texts are short so that most of the field lies behind their end.
    XdmPropagateIpDestination_t ip;
    ip.set(XDM_COMMAND_CREATE, 1, 4, "ip");
    XdmPropagateTimeDestination_t tod;
    tod.set(XDM_COMMAND_CREATE, 1, 9, "tod");
    XdmPropagateDaySchedule_t day;
    day.set(XDM_COMMAND_MODIFY, 1, XLA::XlaTblDaySchedule{3, 9}, 5, 2, "day");
    const struct
    {
        const char* name;
        std::vector<unsigned char> image;
        // Holds retaken() for the record type of the row, so that one loop can serve three
        // unrelated types.
        std::function<std::vector<unsigned char>(const std::vector<unsigned char>&)> again;
    } cases[] = {
        {"IP destination", propagatedImageOf(ip), retaken<XdmPropagateIpDestination_t>},
        {"time destination", propagatedImageOf(tod), retaken<XdmPropagateTimeDestination_t>},
        {"day schedule", propagatedImageOf(day), retaken<XdmPropagateDaySchedule_t>},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The day schedule is told apart by its image size: its text starts at 32 and 32 + 16 =
        // 48. In the other two images the text starts at 20. A further record in the table needs
        // its text offset worked out here.
        const std::size_t text = c.image.size() == 48 ? 32 : 20;
        // Bytes after the text's end.
        std::vector<unsigned char> trailing = c.image;
        // Leaves the first four bytes alone, which hold "tod" or "day" with its zero, and fills
        // the other 12 of the 16. The text itself still reads the same, so the result must equal
        // the untouched image.
        std::memset(trailing.data() + text + 4, 'z', 12);
        std::vector<unsigned char> expected = c.image;
        std::vector<unsigned char> again = c.again(trailing);
        ASSERT_EQ(again.size(), expected.size());
        for (std::size_t i = text; i < text + 16; ++i)
            EXPECT_EQ(static_cast<int>(again[i]), static_cast<int>(expected[i])) << "byte " << i;
        // A text without its end: its first 15 characters.
        std::vector<unsigned char> open = c.image;
        // Fills all 16 bytes and so removes the closing zero. The record keeps 15 characters and
        // puts a zero in the last byte, which is also what lets the result be read as a C string
        // below.
        std::memset(open.data() + text, 'o', 16);
        again = c.again(open);
        ASSERT_EQ(again.size(), expected.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.data() + text)), std::string(15, 'o'));
    }
}

TEST(XdmPropagateRecords, LyingCountsAndOpenTextsAreRefusedWhole)
{
    XdmPropagateAlias_t kept;
    XLA::AliasList one;
    one.add(XLA::Alias{});
    kept.set(XDM_COMMAND_CREATE, 1, 5, one);
    const std::vector<unsigned char> good = propagatedImageOf(kept);
    struct Case
    {
        const char* what;
        std::size_t offset;
        int32_t value;
    };
    // Six rows exist, so 7 is the first count too large, and -1 is the first below zero. A count
    // taken on trust would lead reads past the rows.
    const Case aliasCases[] = {{"seven aliases", 836, 7}, {"negative count", 836, -1}};
    for (const Case& c : aliasCases)
    {
        std::vector<unsigned char> bad = good;
        putInt32(bad, c.offset, c.value);
        XdmPropagateAlias_t received = kept;
        EXPECT_FALSE(received.set(bad.data(), static_cast<int>(bad.size()))) << c.what;
        EXPECT_EQ(received.m_objectId, 5) << c.what << ": nothing taken";
    }
    std::vector<unsigned char> open = good;
    // The alias text takes the 128 bytes from 24 up to the next field at 152. The count is 1, so
    // the spoiled row is one in use.
    std::memset(open.data() + 24, 'x', 128);
    XdmPropagateAlias_t received;
    EXPECT_FALSE(received.set(open.data(), static_cast<int>(open.size()))) << "alias text without its end";

    XLA::XlaTblRouteList list;
    // With one route counted, the first row is in use when its digits are spoiled further down.
    list.m_count = 1;
    XdmPropagateGenericDestination_t dest;
    dest.set(XDM_COMMAND_CREATE, 1, 7, "d", list, 0);
    const std::vector<unsigned char> destImage = propagatedImageOf(dest);
    // The list has room for 64 routes, so 65 is the first count over the limit.
    const Case routeCases[] = {{"65 routes", 20 + 7452, 65}, {"negative routes", 20 + 7452, -3}};
    for (const Case& c : routeCases)
    {
        std::vector<unsigned char> bad = destImage;
        putInt32(bad, c.offset, c.value);
        XdmPropagateGenericDestination_t r;
        EXPECT_FALSE(r.set(bad.data(), static_cast<int>(bad.size()))) << c.what;
    }
    std::vector<unsigned char> openDigits = destImage;
    // The first route starts at 48 and its digits 16 bytes into it. The 32 bytes filled here run
    // up to the route's next field at +48, so the digits have no closing zero.
    std::memset(openDigits.data() + 48 + 16, '5', 32);
    XdmPropagateGenericDestination_t r;
    EXPECT_FALSE(r.set(openDigits.data(), static_cast<int>(openDigits.size()))) << "route digits without their end";
}

TEST(XdmPropagateRecords, TheTypeSlotOfAReceivedImageHasNoEffect)
{
    XdmPropagatePeriodSchedule_t sent;
    XLA::XlaTblPeriodSchedule entry;
    entry.m_destId = 5;
    sent.set(XDM_COMMAND_MODIFY, 3, entry);
    std::vector<unsigned char> image = propagatedImageOf(sent);
    // Overwrites just the 8 bytes in front of the context at offset 8. Context, command and
    // schedule must then still arrive as sent.
    std::memset(image.data(), 0xFF, 8);
    XdmPropagatePeriodSchedule_t received;
    ASSERT_TRUE(received.set(image.data(), static_cast<int>(image.size())));
    EXPECT_EQ(received.schedule().m_destId, 5);
    EXPECT_EQ(received.getContext(), 3);
    EXPECT_EQ(received.m_commandCategory, XDM_COMMAND_MODIFY);
}

namespace
{
// Writes a pattern over a stretch of the stack below the caller, so that a
// record made there afterwards shows the bytes it leaves unwritten.
[[gnu::noinline]] void dirtyStackBelow()
{
    // The array is never read, so volatile is what keeps the compiler from dropping the writes.
    volatile unsigned char junk[32768];
    for (std::size_t i = 0; i < sizeof junk; ++i)
        junk[i] = 0xA5;
}

template <typename R>
[[gnu::noinline]] std::vector<unsigned char> newRecordImage()
{
    dirtyStackBelow();
    return propagatedImageOf(R{});
}

// A non-zero default: its offset in the record, its bytes and value.
struct sRecordDefault
{
    std::size_t offset;
    // Either 4 or 2. The comparison copies an int32_t for 4 and takes the int16_t path for
    // anything else, so a wider field would need a path of its own.
    int bytes;
    int32_t value;
};

// The non-zero defaults of a route entry (114 bytes) at offset.
void routeDefaults(std::vector<sRecordDefault>& out, std::size_t offset)
{
    // Offsets within one route entry, each a four-byte -1. For an entry at 36 they land at 44, 84,
    // 92 and 96.
    for (std::size_t field : {8u, 48u, 56u, 60u})
        out.push_back({offset + field, 4, -1});
}

// The non-zero defaults of a route list (7456 bytes) at offset.
std::vector<sRecordDefault> routeListDefaults(std::size_t offset)
{
    // The three fields ahead of the rows come first, then four defaults for each of the 64 rows.
    // The route count at the end of the list is not included because its default is zero.
    std::vector<sRecordDefault> out = {{offset, 4, -1}, {offset + 20, 4, 1}, {offset + 24, 4, 24}};
    // Rows are 116 bytes apart although an entry has 114, so two bytes of padding follow each
    // entry. They are not listed here and are therefore expected to be zero.
    for (std::size_t i = 0; i < 64; ++i)
        routeDefaults(out, offset + 28 + 116 * i);
    return out;
}
} // namespace

// A new record sends its non-zero defaults and zeros: padding, the bytes
// between a row's fields and empty texts too, whatever the memory the record
// was made in held.
TEST(XdmPropagateRecords, EveryOtherByteOfANewRecordIsZero)
{
    std::vector<sRecordDefault> alias;
    for (std::size_t i = 0; i < 6; ++i)
    {
        alias.push_back({20 + 136 * i, 4, 1});
        alias.push_back({20 + 136 * i + 132, 4, -1});
    }
    // The generic route needs both helpers: the list at 152 and the single entry at 36, plus its
    // own field at 28.
    std::vector<sRecordDefault> route = routeListDefaults(152);
    route.push_back({28, 4, -1});
    routeDefaults(route, 36);
    // A row with an empty list of defaults expects zeros throughout, apart from the command
    // category that is added for all rows below. A new non-zero default in a record has to be
    // entered here, or its bytes are reported as wrong.
    const struct
    {
        const char* name;
        std::vector<unsigned char> image;
        std::vector<sRecordDefault> defaults;
    } cases[] = {
        {"alias", newRecordImage<XdmPropagateAlias_t>(), alias},
        {"endpoint contact", newRecordImage<XdmPropagateEndpointContact_t>(), {}},
        {"IP destination", newRecordImage<XdmPropagateIpDestination_t>(), {}},
        {"generic destination", newRecordImage<XdmPropagateGenericDestination_t>(), routeListDefaults(20)},
        {"generic route", newRecordImage<XdmPropagateGenericRoute_t>(), route},
        {"origin destination", newRecordImage<XdmPropagateOriginDestination_t>(), {}},
        {"origin route", newRecordImage<XdmPropagateOriginRoute_t>(), {{20, 2, -1}, {24, 4, -1}, {32, 2, -1}}},
        {"time destination", newRecordImage<XdmPropagateTimeDestination_t>(), {}},
        {"day schedule", newRecordImage<XdmPropagateDaySchedule_t>(), {{24, 4, -1}, {28, 4, 1}}},
        {"period schedule", newRecordImage<XdmPropagatePeriodSchedule_t>(), {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> expected(c.image.size(), 0);
        // All ten records start with the category -1 at offset 12, so it is set here once and left
        // out of the lists.
        const int32_t category = -1;
        std::memcpy(expected.data() + 12, &category, sizeof category);
        for (const sRecordDefault& d : c.defaults)
        {
            // Narrowing first gives the two-byte fields their right bytes whatever the byte order,
            // which copying the first half of an int32_t would not.
            const int16_t half = static_cast<int16_t>(d.value);
            std::memcpy(expected.data() + d.offset,
                        d.bytes == 4 ? static_cast<const void*>(&d.value) : static_cast<const void*>(&half),
                        static_cast<std::size_t>(d.bytes));
        }
        // Starts behind the type slot, the first 8 bytes, whose content is not compared. The casts
        // to int make a failure print numbers instead of characters.
        for (std::size_t i = 8; i < c.image.size(); ++i)
            EXPECT_EQ(static_cast<int>(c.image[i]), static_cast<int>(expected[i])) << "byte " << i;
    }
}
