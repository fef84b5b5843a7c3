// XDM::XdmCrc32: the 32-bit checksum of a registration's Call-ID that the
// registration models store in the contact records and rows (column
// "CRC_CALL_ID") and compare to recognise a changed Call-ID.
//
// The table is the reflected table of the IEEE 802.3 polynomial, but the
// register starts at 0, is never inverted, and its right shift copies the
// top bit (an arithmetic shift of a signed 32-bit value): this is not the
// usual CRC-32. Every process computes it this way, because stored values
// are compared with values computed later elsewhere. The models apply it
// to the whole 128-byte Call-ID field, zero bytes after the text included.
// It is computed eight bytes a step from tables made from the byte table
// (the same values as byte by byte).
#pragma once

#include <cstdint>

namespace XDM
{
class XdmCrc32
{
public:
    XdmCrc32();
    virtual ~XdmCrc32() = default;

    // The checksum of the first length bytes; 0 for null data or a length
    // not above 0.
    int32_t calculate(const char* data, int length) const;
    // The lowest width bits of value in reverse order, other bits 0; 0 for
    // a width not above 0.
    static uint32_t reflect(int value, char width);
    uint32_t entry(int index) const { return m_table[index & 0xFF]; }

private:
    static constexpr int kSlicedBytes = 8;
    uint32_t m_table[256];
    // [k]: a step's input byte k (0..7); [8]: the register's top byte.
    uint32_t m_sliced[kSlicedBytes + 1][256];
};
} // namespace XDM
