// Helpers of the record tests: where a field sits in its record (the
// record's layout is its image), a record's XML dump as a string, an image
// written into a vector.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace xdmtest
{
template <class T>
std::size_t offsetIn(const T& record, const void* field)
{
    return static_cast<std::size_t>(static_cast<const unsigned char*>(field) -
                                    reinterpret_cast<const unsigned char*>(&record));
}

struct sFieldAt
{
    const void* field;
    std::size_t offset;
};

template <class T, std::size_t N>
void expectOffsets(const T& record, const sFieldAt (&fields)[N])
{
    for (const sFieldAt& f : fields)
        EXPECT_EQ(offsetIn(record, f.field), f.offset);
}

// What write(file, extra...) puts out.
template <class T, class... A>
std::string dumpOf(const T& record, A... extra)
{
    char* text = nullptr;
    std::size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    const bool written = record.write(f, extra...);
    std::fclose(f);
    std::string out(text, size);
    std::free(text);
    EXPECT_TRUE(written);
    return out;
}

template <class T>
std::vector<unsigned char> imageOf(const T& record)
{
    std::vector<unsigned char> b(static_cast<std::size_t>(T::IMAGE_SIZE) + 1, 0xA5);
    EXPECT_EQ(record.image(b.data(), T::IMAGE_SIZE), T::IMAGE_SIZE);
    return b;
}
} // namespace xdmtest
