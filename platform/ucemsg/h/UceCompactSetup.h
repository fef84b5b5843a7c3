// The compact SETUP: the set-up (SETUP or set-up request) without its zero
// bytes.
//
// A set-up is a 12420-byte fixed part followed by its tunnelled data, and a
// set-up as the CSTA side builds it fills a few hundred bytes of that: its
// addresses, the service to start, a few words of presence bits. The compact
// form keeps the 72-byte header and lists only the non-zero runs of the rest
// of what the set-up sends (sendLength()):
//   72  u32 marker 0x31534355 ("UCS1")
//   76  u16 number of runs
//   78  u16 0
//   80  runs: u16 message offset (>= 72), u16 length, the bytes
// Runs are in increasing order and do not overlap; the input ends after the
// last run. The compact form is always shorter than a set-up's fixed part
// (12420 bytes), which is how a receiver tells them apart from a full one;
// MsgConvert expands it back into the full set-up, byte for byte what
// sendLength() of the original covers (12420 + PDU length, rounded up to 4
// bytes), with the same type and header. A receiver that runs MsgConvert (the
// call engine, uagate) reads it as it reads a full set-up.
#pragma once

#include <cstdint>

struct cUceSetup;

constexpr uint32_t UCE_COMPACT_SETUP_MARKER = 0x31534355;

// Writes the compact form of `setup` into `out`. Returns its length, or 0
// when `capacity` is too small or the compact form would not be shorter than
// the fixed part (the caller sends the set-up in full then).
uint32_t compressUceSetup(const cUceSetup& setup, void* out, uint32_t capacity);

// The same on a set-up as bytes (as a sender holds it): `length` is what the
// sender would send (at least the fixed part; a longer length, such as the
// whole structure, is cut to what the set-up's sendLength() covers). 0 when
// the bytes are not a set-up (type 1 or 4) of at least the fixed part, or as
// above.
uint32_t compressUceSetupBytes(const void* setup, uint32_t length, void* out, uint32_t capacity);

// True when the bytes look like a compact set-up (type 1 or 4, the marker,
// shorter than the fixed part). Says nothing about the runs; expansion checks
// those.
bool uceIsCompactSetup(const void* data, uint32_t length);

// Expands a compact set-up into `out` (MsgConvert calls it). Results as
// MsgConvert's: MSG_CONVERT_RC_OK with *outLength the expanded length,
// MSG_CONVERT_RC_ERROR for a damaged compact form, MSG_CONVERT_RC_INSUFF_MEMORY
// when `capacity` does not hold the expanded set-up. Nothing is written to
// `out` unless the result is MSG_CONVERT_RC_OK.
int uceExpandCompactSetup(const void* data, uint32_t length, void* out, uint32_t capacity, uint32_t* outLength);
