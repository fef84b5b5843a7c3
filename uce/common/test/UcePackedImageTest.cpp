// Packing of fixed-layout images by their zero words: every image comes back
// byte for byte, the largest (no zero word at all) included, and a form that
// does not match its image is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "UcePackedImage.h"

namespace
{
struct sPacked
{
    uint8_t* bytes = nullptr;
    std::size_t size = 0;
    ~sPacked() { std::free(bytes); }
};

void pack(const std::vector<uint8_t>& image, sPacked& out)
{
    out.bytes = ucePackImage(image.data(), image.size(), out.size);
    ASSERT_NE(out.bytes, nullptr);
}

std::vector<uint8_t> unpack(const sPacked& packed, std::size_t size, bool& ok)
{
    std::vector<uint8_t> image(size, 0xA5);  // what the unpack must overwrite
    ok = uceUnpackImage(packed.bytes, packed.size, image.data(), size);
    return image;
}
}  // namespace

TEST(UcePackedImage, EveryImageComesBackWhole)
{
    constexpr std::size_t kSetup = 15920;
    struct sCase
    {
        const char* name;
        std::size_t size;
        std::function<void(std::vector<uint8_t>&)> fill;
        std::size_t mostPacked;  // the packed form's size at most
    };
    std::mt19937 random(7);
    const sCase cases[] = {
        {"all zero", kSetup, [](std::vector<uint8_t>&) {}, 8 + 8},
        // The largest form: no word to leave out, the image carried whole.
        {"no zero word", kSetup, [](std::vector<uint8_t>& v) { std::memset(v.data(), 0xFF, v.size()); },
         8 + 8 + kSetup},
        {"every other word", kSetup,
         [](std::vector<uint8_t>& v) {
             for (std::size_t w = 0; w < v.size() / 8; w += 2) v[w * 8 + 7] = 1;
         },
         8 + (kSetup / 16) * (8 + 8) + 8},
        {"a few fields", kSetup,
         [](std::vector<uint8_t>& v) {
             std::memcpy(v.data() + 124, "5552200", 7);
             std::memcpy(v.data() + 396, "5552100", 7);
             v[0] = 1;
             v[kSetup - 1] = 9;
         },
         200},
        {"scattered bytes", kSetup,
         [&random](std::vector<uint8_t>& v) {
             for (int i = 0; i < 300; ++i) v[random() % v.size()] = static_cast<uint8_t>(1 + random() % 255);
         },
         8 + 300 * (8 + 8) + 8},
        {"a tail past the last word", 8 * 10 + 5,
         [](std::vector<uint8_t>& v) {
             v[3] = 7;
             v[v.size() - 1] = 2;
         },
         8 + 8 + 8 + 8 + 5},
        {"tail only", 5, [](std::vector<uint8_t>& v) { v[4] = 3; }, 8 + 5},
        // Runs beyond 16-bit counts: 70,000 zero words, then some 126,000
        // literal words.
        {"long runs", 8 * 0xFFFF * 3,
         [](std::vector<uint8_t>& v) {
             for (std::size_t i = 8 * 70000; i < v.size(); ++i) v[i] = 0x11;
         },
         8 + 8 + 8 * (0xFFFF * 3 - 70000)},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image(c.size, 0);
        c.fill(image);
        sPacked packed;
        pack(image, packed);
        EXPECT_LE(packed.size, c.mostPacked);
        bool ok = false;
        EXPECT_EQ(unpack(packed, c.size, ok), image);
        EXPECT_TRUE(ok);
        // Every literal word on a word's boundary: an address kept in the
        // image stays one that a scan of the heap finds.
        for (std::size_t at = 0; at + 8 <= c.size; at += 8) {
            uint64_t word = 0;
            std::memcpy(&word, image.data() + at, sizeof word);
            if (word == 0) continue;
            bool aligned = false;
            for (std::size_t p = 8; p + 8 <= packed.size && !aligned; p += 8)
                aligned = std::memcmp(packed.bytes + p, &word, sizeof word) == 0;
            ASSERT_TRUE(aligned) << "word at " << at;
            if (c.size > 20000) break;  // one word of the long runs is enough
        }
    }
}

// A form of another image's size, a cut or lengthened form and a count that
// runs past the image are refused, never written beyond the image.
TEST(UcePackedImage, FormsThatDoNotMatchTheImageAreRefused)
{
    std::vector<uint8_t> image(15920, 0);
    std::memcpy(image.data() + 124, "5552200", 7);
    image[15919] = 1;
    sPacked packed;
    pack(image, packed);
    bool ok = true;
    unpack(packed, 15928, ok);
    EXPECT_FALSE(ok) << "another size";
    for (std::size_t cut : {std::size_t{1}, std::size_t{4}, packed.size - 4, packed.size - 1}) {
        SCOPED_TRACE(cut);
        sPacked shorter;
        shorter.size = cut;
        shorter.bytes = static_cast<uint8_t*>(std::malloc(cut));
        std::memcpy(shorter.bytes, packed.bytes, cut);
        unpack(shorter, image.size(), ok);
        EXPECT_FALSE(ok);
    }
    sPacked longer;
    longer.size = packed.size + 1;
    longer.bytes = static_cast<uint8_t*>(std::calloc(longer.size, 1));
    std::memcpy(longer.bytes, packed.bytes, packed.size);
    unpack(longer, image.size(), ok);
    EXPECT_FALSE(ok) << "a byte more";
    // The first stretch's zero count made larger than the image.
    const uint32_t tooMany = 0xFFFF;
    std::memcpy(packed.bytes + 8, &tooMany, sizeof tooMany);
    std::vector<uint8_t> guarded(image.size() + 64, 0xA5);
    EXPECT_FALSE(uceUnpackImage(packed.bytes, packed.size, guarded.data(), image.size()));
    for (std::size_t i = image.size(); i < guarded.size(); ++i) ASSERT_EQ(guarded[i], 0xA5) << i;
    EXPECT_FALSE(uceUnpackImage(nullptr, 8, guarded.data(), image.size()));
}
