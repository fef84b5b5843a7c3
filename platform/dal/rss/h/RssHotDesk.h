// Subscriber data that hot desking reads: the business group of a number and
// the hot-desking PIN of a home number.
//
// The PIN is kept only as a salted digest, table rss_hd_pin(dn PK, salt,
// digest): a random salt of 16 bytes and SHA-256 of salt and PIN, both as
// hexadecimal text. An entered PIN is compared with it in constant time; an
// empty PIN never matches and cannot be provisioned.
#pragma once

#include <cstdint>

namespace RSS
{
// The business-group id of the subscriber dn (at most 40 characters): 0
// found (bgId -1 when the subscriber has none), 3 not in the subscriber
// table, 1 bad argument, 2 database failure.
int getSubSvcBgId(const char* dn, int32_t& bgId);

// 1 when pin is the PIN provisioned for dn, 0 when it is not (or is empty,
// or none is provisioned), -1 when the data cannot be read.
int rssCheckHdPin(const char* dn, const char* pin);

// Provisioning (and tests): stores the digest of pin (1 to 32 characters)
// for dn; an empty pin removes the PIN. 0, 1 bad argument, 2 failure.
int rssSeedHdPin(const char* dn, const char* pin);
} // namespace RSS
