// Random version-4 UUIDs in text and base64 form, and the base64 coder they
// use. Every call makes its own generator, so all are safe on any thread.
#pragma once

#include <cstddef>
#include <string>

class cUuidGenerator
{
public:
    // Standard base64 (with padding) of the 16 bytes of a new UUID: 24
    // characters ending in "==".
    static std::string createBase64UUID();
    // The 36-character lower-case text form of a new UUID and a NUL, with
    // length 36; nothing is written (and length not set) when size < 37.
    static void generateUUID(char* buffer, std::size_t size, std::size_t& length);
    // The text form of a new UUID, NUL-padded to size bytes (37..128), in
    // base64 into buffer, whose room is `length` (36 after generateUUID).
    // When the encoding does not fit, buffer holds the empty text and length
    // is 0.
    static void generateBase64UUID(char* buffer, std::size_t size, std::size_t& length);
    // Base64 of count bytes and a NUL into output (capacity bytes): 1, or 0
    // when the next four characters or the NUL do not fit.
    static int base64_encode(const unsigned char* bytes, std::size_t count, char* output, std::size_t capacity);
    // One group of 1..3 bytes as four characters (padded with '=').
    static void base64_encodeblock(const unsigned char* in, std::size_t count, char* out);
};
