// A fixed-layout image kept packed while nothing reads it: its runs of zero
// words are left out. A call's set-up image is a SETUP of 15,920 bytes read at
// fixed offsets, most of which an ordinary call leaves zero; while the call
// waits between two events the engine keeps only the packed form.
//
// Layout, in 8-byte words: the image's size (a 32-bit count and 4 bytes of
// zero), then for each stretch its header of two 32-bit counts, zero words
// left out and literal words that follow, then the literal words; the
// image's last size % 8 bytes come raw at the end. Every literal word lies
// on a word's boundary of the form.
#pragma once

#include <cstddef>
#include <cstdint>

// The packed form of image[0, size) in a block from std::malloc (its size in
// packedSize); null when the heap has no block left.
uint8_t* ucePackImage(const uint8_t* image, std::size_t size, std::size_t& packedSize);
// The image of size bytes that packed (packedSize bytes) holds, written over
// out[0, size): false when packed is not the packed form of an image of that size.
bool uceUnpackImage(const uint8_t* packed, std::size_t packedSize, uint8_t* out, std::size_t size);
