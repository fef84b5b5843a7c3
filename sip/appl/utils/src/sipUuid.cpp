// Random UUIDs and base64.
#include "sipUuid.h"

#include "sipTrace.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Makes random UUIDs and writes them as text into strings or caller buffers, with a base64 encoder
// of its own. The encoder works in blocks, three bytes in and four characters out, and reports
// success as 1 and failure as 0. Nothing is kept between calls, since each UUID comes from a fresh
// generator.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A new generator per UUID: it seeds itself from the system's random
// source, and no generator is shared between threads.
boost::uuids::uuid newUuid()
{
    boost::uuids::random_generator gen;
    return gen();
}
} // namespace

// Needs a count of at least 1, since in[0] is read unconditionally, and writes four characters
// without a NUL. The single byte 0x4D gives the indexes 19 and 16, so the text is TQ==.
void cUuidGenerator::base64_encodeblock(const unsigned char* in, std::size_t count, char* out)
{
    const unsigned b0 = in[0];
    const unsigned b1 = count > 1 ? in[1] : 0;
    const unsigned b2 = count > 2 ? in[2] : 0;
    out[0] = kAlphabet[b0 >> 2];
    out[1] = kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
    out[2] = count > 1 ? kAlphabet[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=';
    out[3] = count > 2 ? kAlphabet[b2 & 0x3F] : '=';
}

int cUuidGenerator::base64_encode(const unsigned char* bytes, std::size_t count, char* output, std::size_t capacity)
{
    if (output == nullptr || (bytes == nullptr && count > 0))
        return 0;
    std::size_t out = 0;
    for (std::size_t i = 0; i < count; i += 3)
    {
        // out never exceeds capacity, so the unsigned subtraction cannot wrap. A failure here
        // leaves the earlier blocks in output without a NUL.
        if (capacity - out < 4)
            return 0;
        base64_encodeblock(bytes + i, std::min<std::size_t>(3, count - i), output + out);
        out += 4;
    }
    if (out >= capacity)
        return 0;
    output[out] = '\0';
    return 1;
}

std::string cUuidGenerator::createBase64UUID()
{
    const boost::uuids::uuid u = newUuid();
    // 16 bytes make six blocks, 24 characters, and the NUL takes the 25th.
    char text[25];
    base64_encode(u.data, u.size(), text, sizeof(text));
    return text;
}

void cUuidGenerator::generateUUID(char* buffer, std::size_t size, std::size_t& length)
{
    // The text is 36 characters and a NUL. With less room neither buffer nor length is touched.
    if (buffer == nullptr || size < 37)
        return;
    const std::string text = boost::uuids::to_string(newUuid());
    std::memcpy(buffer, text.c_str(), 37);
    length = 36;
}

void cUuidGenerator::generateBase64UUID(char* buffer, std::size_t size, std::size_t& length)
{
    if (buffer == nullptr)
        return;
    const std::size_t padded = std::clamp<std::size_t>(size, 37, 128);
    std::vector<char> scratch(padded, '\0');
    generateUUID(scratch.data(), scratch.size(), length);
    const std::size_t room = std::min(length, size);
    if (base64_encode(reinterpret_cast<const unsigned char*>(scratch.data()), padded, buffer, room) == 0)
    {
        // An output without room for the whole text gets the empty text,
        // never a cut text without its NUL.
        if (size > 0)
            buffer[0] = '\0';
        length = 0;
        SIP_TRACE(SIP_TRC_ERROR, "base64 UUID does not fit into %zu bytes", room);
        return;
    }
    length = std::strlen(buffer);
}
