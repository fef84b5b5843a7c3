// The peer propagation records of the number-code and service-region
// models: exact sizes, defaults at their offsets, the numbers of the home
// number and class-of-service records, and received counts refused.
#include "XdmPropagateCodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace XDM;

namespace
{
template <typename R>
std::vector<unsigned char> codeImage(const R& record)
{
    std::vector<unsigned char> image(R::IMAGE_SIZE);
    EXPECT_EQ(record.image(image.data(), R::IMAGE_SIZE), R::IMAGE_SIZE);
    return image;
}

template <typename T>
T at(const std::vector<unsigned char>& image, std::size_t offset)
{
    T v{};
    std::memcpy(&v, image.data() + offset, sizeof v);
    return v;
}

template <typename R>
void exactSize()
{
    std::vector<unsigned char> image = codeImage(R{});
    image.push_back(0);
    R r;
    EXPECT_FALSE(r.set(image.data(), R::IMAGE_SIZE - 1)) << R::IMAGE_SIZE;
    EXPECT_FALSE(r.set(image.data(), R::IMAGE_SIZE + 1)) << R::IMAGE_SIZE;
    EXPECT_TRUE(r.set(image.data(), R::IMAGE_SIZE)) << R::IMAGE_SIZE;
}
} // namespace

TEST(XdmPropagateCodes, ImagesHaveExactlyTheirSize)
{
    exactSize<XdmPropagateOfficeCode_t>();
    exactSize<XdmPropagateDnCode_t>();
    exactSize<XdmPropagatePaCode_t>();
    exactSize<XdmPropagateLocationCode_t>();
    exactSize<XdmPropagateLocationExtension_t>();
    exactSize<XdmPropagateClassServiceMap_t>();
    exactSize<XdmPropagateOperatorEnum_t>();
    exactSize<XdmPropagateLocalToll_t>();
    exactSize<XdmPropagateExchangeCodes_t>();
    exactSize<XdmPropagateDomainCode_t>();
    exactSize<XdmPropagateCallingLocation_t>();
    exactSize<XdmPropagateOliCosMap_t>();
    exactSize<XdmPropagateRateArea_t>();
    exactSize<XdmPropagateSormIntercept_t>();
    exactSize<XdmPropagateHomeDn_t>();
    exactSize<XdmPropagateClassService_t>();
    exactSize<XdmPropagateIntercept_t>();
    exactSize<XdmPropagateTreatment_t>();
    exactSize<XdmPropagateCodeProcess_t>();
    // The same 64 bytes read as an office code and as a location code: the
    // message id, not the image, selects the model.
    const std::vector<unsigned char> sixtyFour = codeImage(XdmPropagateOfficeCode_t{});
    XdmPropagateLocationCode_t location;
    EXPECT_TRUE(location.set(sixtyFour.data(), 64));
}

TEST(XdmPropagateCodes, DefaultsSitAtTheirOffsets)
{
    const auto pa = codeImage(XdmPropagatePaCode_t{});
    EXPECT_EQ(at<int32_t>(pa, 16), 9999);
    EXPECT_EQ(at<int32_t>(pa, 100), 30);
    EXPECT_EQ(at<int32_t>(pa, 60), -1);
    EXPECT_EQ(at<int32_t>(pa, 104), -1);
    const auto dn = codeImage(XdmPropagateDnCode_t{});
    for (std::size_t offset : {56u, 76u, 80u, 88u, 96u})
        EXPECT_EQ(at<int32_t>(dn, offset), -1) << offset;
    EXPECT_EQ(at<int16_t>(dn, 84), -1);
    EXPECT_EQ(at<int16_t>(dn, 86), -1);
    EXPECT_EQ(dn[72], 1);
    const auto domain = codeImage(XdmPropagateDomainCode_t{});
    EXPECT_EQ(at<int32_t>(domain, 20), 2);
    EXPECT_EQ(at<int16_t>(domain, 152), -1);
    EXPECT_EQ(at<int32_t>(domain, 204), -1);
    const auto exchange = codeImage(XdmPropagateExchangeCodes_t{});
    EXPECT_EQ(at<int32_t>(exchange, 16), -1);
    EXPECT_EQ(at<int32_t>(exchange, 296), -1);
    const auto treatment = codeImage(XdmPropagateTreatment_t{});
    EXPECT_EQ(at<int32_t>(treatment, 20 + 4), -1);
    EXPECT_EQ(at<int32_t>(treatment, 20 + 532), -1);
    const auto rate = codeImage(XdmPropagateRateArea_t{});
    EXPECT_EQ(at<int32_t>(rate, 36), -1);
    const auto process = codeImage(XdmPropagateCodeProcess_t{});
    EXPECT_EQ(at<int32_t>(process, 20), -1);
    EXPECT_EQ(at<int32_t>(process, 28), -1);
}

namespace
{
// Writes a pattern over a stretch of the stack below the caller, so that a
// temporary made there afterwards shows the bytes it leaves unwritten.
[[gnu::noinline]] void dirtyStack()
{
    volatile unsigned char junk[16384];
    for (std::size_t i = 0; i < sizeof junk; ++i)
        junk[i] = 0xA5;
}

template <typename R>
[[gnu::noinline]] std::vector<unsigned char> defaultImage()
{
    dirtyStack();
    return codeImage(R{});
}

// A non-zero default of a row: its offset in the record, its bytes and value.
struct sDefault
{
    std::size_t offset;
    int bytes;
    int32_t value;
};
} // namespace

// A default row is its non-zero defaults and zeros: the bytes between its
// fields too, whatever the memory the record was made in held.
TEST(XdmPropagateCodes, EveryOtherByteOfADefaultRowIsZero)
{
    const struct
    {
        const char* name;
        std::vector<unsigned char> image;
        std::vector<sDefault> defaults;
    } cases[] = {
        {"office code", defaultImage<XdmPropagateOfficeCode_t>(), {}},
        {"DN code", defaultImage<XdmPropagateDnCode_t>(),
         {{56, 4, -1}, {76, 4, -1}, {80, 4, -1}, {88, 4, -1}, {96, 4, -1}, {84, 2, -1}, {86, 2, -1}, {72, 1, 1}}},
        {"prefix code", defaultImage<XdmPropagatePaCode_t>(),
         {{16, 4, 9999}, {60, 4, -1}, {104, 4, -1}, {108, 4, -1}, {100, 4, 30}}},
        {"class of service map", defaultImage<XdmPropagateClassServiceMap_t>(), {{16, 2, -1}, {40, 4, -1}}},
        {"operator ENUM", defaultImage<XdmPropagateOperatorEnum_t>(), {{152, 4, -1}}},
        {"local toll", defaultImage<XdmPropagateLocalToll_t>(), {{16, 4, -1}, {64, 4, -1}, {68, 4, -1}, {72, 4, -1}}},
        {"exchange codes", defaultImage<XdmPropagateExchangeCodes_t>(), {{16, 4, -1}, {296, 4, -1}}},
        {"domain code", defaultImage<XdmPropagateDomainCode_t>(),
         {{20, 4, 2}, {152, 2, -1}, {154, 2, -1}, {156, 4, -1}, {160, 4, -1}, {200, 4, -1}, {204, 4, -1}}},
        {"calling location", defaultImage<XdmPropagateCallingLocation_t>(), {}},
        {"OLI COS map", defaultImage<XdmPropagateOliCosMap_t>(), {{16, 2, -1}, {20, 4, -1}}},
        {"rate area", defaultImage<XdmPropagateRateArea_t>(), {{36, 4, -1}}},
        {"lawful-interception code", defaultImage<XdmPropagateSormIntercept_t>(),
         {{16, 4, 9999}, {56, 4, -1}, {76, 4, -1}, {80, 4, -1}, {88, 4, -1}, {84, 2, -1}, {86, 2, -1}, {72, 1, 1}}},
        {"home DN", defaultImage<XdmPropagateHomeDn_t>(), {{68, 4, -1}}},
        {"class of service", defaultImage<XdmPropagateClassService_t>(), {{16, 2, -1}, {18, 2, -1}}},
        {"intercept", defaultImage<XdmPropagateIntercept_t>(),
         {{32 + 4, 4, -1}, {32 + 532, 4, -1}, {32 + 536 + 4, 4, -1}, {32 + 536 + 532, 4, -1}, {32 + 1072 + 4, 4, -1},
          {32 + 1072 + 532, 4, -1}}},
        {"treatment", defaultImage<XdmPropagateTreatment_t>(), {{20 + 4, 4, -1}, {20 + 532, 4, -1}}},
        {"code process", defaultImage<XdmPropagateCodeProcess_t>(), {{20, 4, -1}, {28, 4, -1}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> expected(c.image.size(), 0);
        for (const sDefault& d : c.defaults)
        {
            const int16_t half = static_cast<int16_t>(d.value);
            const uint8_t byte = static_cast<uint8_t>(d.value);
            std::memcpy(expected.data() + d.offset, d.bytes == 4 ? static_cast<const void*>(&d.value)
                                                    : d.bytes == 2 ? static_cast<const void*>(&half)
                                                                   : static_cast<const void*>(&byte),
                        static_cast<std::size_t>(d.bytes));
        }
        for (std::size_t i = 16; i < c.image.size(); ++i)
            EXPECT_EQ(static_cast<int>(c.image[i]), static_cast<int>(expected[i])) << "byte " << i;
    }
}

TEST(XdmPropagateCodes, RecordsWithNumbersOfTheirOwn)
{
    XdmPropagateHomeDn_t home;
    home.set(XDM_COMMAND_CREATE, 1, XLA::XlaTblHomeDn{}, 3, 0x1122334455667788LL, -2, 7, "range");
    const auto homeImage = codeImage(home);
    EXPECT_EQ(at<int32_t>(homeImage, 68), -1);
    EXPECT_EQ(at<uint32_t>(homeImage, 80), 3u);
    EXPECT_EQ(at<int32_t>(homeImage, 84), 0) << "padding";
    EXPECT_EQ(at<int64_t>(homeImage, 88), 0x1122334455667788LL);
    EXPECT_EQ(at<int64_t>(homeImage, 96), -2);
    EXPECT_EQ(at<int32_t>(homeImage, 104), 7);
    EXPECT_STREQ(reinterpret_cast<const char*>(homeImage.data() + 108), "range");
    XdmPropagateClassService_t cos;
    cos.set(XDM_COMMAND_CREATE, 1, XLA::XlaTblDefaultCpcCos{}, nullptr, 12);
    const auto cosImage = codeImage(cos);
    EXPECT_EQ(cosImage[20], 0) << "a null name stays empty";
    EXPECT_EQ(at<int32_t>(cosImage, 36), 12);
    EXPECT_EQ(at<uint16_t>(cosImage, 16), 0xFFFF);
}

TEST(XdmPropagateCodes, LyingCountsOfReceivedRowsAreRefused)
{
    XdmPropagateIntercept_t intercept;
    auto image = codeImage(intercept);
    std::memcpy(image.data() + 20 + 1620, "\x04\0\0\0", 4);
    XdmPropagateIntercept_t received;
    EXPECT_FALSE(received.set(image.data(), static_cast<int>(image.size()))) << "four treatments";
    XdmPropagateCodeProcess_t process;
    auto processImage = codeImage(process);
    std::memcpy(processImage.data() + 20 + 160, "\x05\0\0\0", 4);
    XdmPropagateCodeProcess_t receivedProcess;
    EXPECT_FALSE(receivedProcess.set(processImage.data(), static_cast<int>(processImage.size()))) << "five operations";
    XdmPropagateDnCode_t dn;
    auto dnImage = codeImage(dn);
    std::memset(dnImage.data() + 24, '4', 31);
    XdmPropagateDnCode_t receivedDn;
    EXPECT_FALSE(receivedDn.set(dnImage.data(), static_cast<int>(dnImage.size()))) << "digits without their end";
}

namespace
{
// A received image taken by a record, and the image that record sends on.
template <typename R>
std::vector<unsigned char> retakenCode(const std::vector<unsigned char>& image)
{
    R received;
    EXPECT_TRUE(received.set(image.data(), static_cast<int>(image.size())));
    return codeImage(received);
}
} // namespace

// The own texts of a received home-number, class-of-service or intercept
// record are taken as the field setter takes them: cut to their 16 bytes
// with zeros after them, whatever bytes the image held after a text's end
// or in place of it.
TEST(XdmPropagateCodes, OwnTextsAreTakenAsTheSetterTakesThem)
{
    XdmPropagateHomeDn_t home;
    home.set(XDM_COMMAND_CREATE, 1, XLA::XlaTblHomeDn{}, 3, 100, 199, 7, "range");
    XdmPropagateClassService_t cos;
    cos.set(XDM_COMMAND_CREATE, 1, XLA::XlaTblDefaultCpcCos{}, "gold", 12);
    XdmPropagateIntercept_t intercept;
    intercept.set(XDM_COMMAND_MODIFY, 1, 21, "vacant", XLA::XlaTblTrtList{}, 1, 2, 3);
    const struct
    {
        const char* name;
        std::vector<unsigned char> image;
        std::size_t text;
        std::vector<unsigned char> (*again)(const std::vector<unsigned char>&);
    } cases[] = {
        {"home number", codeImage(home), 108, retakenCode<XdmPropagateHomeDn_t>},
        {"class of service", codeImage(cos), 20, retakenCode<XdmPropagateClassService_t>},
        {"intercept", codeImage(intercept), 1656, retakenCode<XdmPropagateIntercept_t>},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Bytes after the text's end: gone, every other byte as sent.
        std::vector<unsigned char> trailing = c.image;
        std::memset(trailing.data() + c.text + 8, 'z', 8);
        std::vector<unsigned char> again = c.again(trailing);
        ASSERT_EQ(again.size(), c.image.size());
        for (std::size_t i = 8; i < again.size(); ++i)
            EXPECT_EQ(static_cast<int>(again[i]), static_cast<int>(c.image[i])) << "byte " << i;
        // A text without its end: its first 15 characters.
        std::vector<unsigned char> open = c.image;
        std::memset(open.data() + c.text, 'o', 16);
        again = c.again(open);
        ASSERT_EQ(again.size(), c.image.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.data() + c.text)), std::string(15, 'o'));
    }
}
