// Internal: how the numeric header records (32-bit, signed) hold a number
// the syntax objects read (64-bit, 2^64-1 for anything larger).
#pragma once

#include <cstdint>

enum class eSpiLargeValue : uint8_t
{
    // A count of seconds, hops and the like: a number above 2^31-1 is held
    // as 2^31-1, the largest the record holds. RFC 3261 takes a delta beyond
    // 2^32-1 as 2^32-1; every reader caps its value far below either.
    eSaturate,
    // A length: a number the record cannot hold is no length at all, the
    // value is malformed (it must never pass for a shorter length).
    eMalformed,
    // A sequence number of 1 to 2^32-1 (RFC 3262), held as its 32 bits as
    // its readers take it; a larger one is malformed.
    eUnsigned32,
};

// The record's value of the number n under the rule; false when it is
// malformed.
inline bool spiHoldInteger(uint64_t n, eSpiLargeValue rule, int32_t& out)
{
    if (n <= static_cast<uint64_t>(INT32_MAX))
    {
        out = static_cast<int32_t>(n);
        return true;
    }
    switch (rule)
    {
    case eSpiLargeValue::eSaturate:
        out = INT32_MAX;
        return true;
    case eSpiLargeValue::eUnsigned32:
        if (n > UINT32_MAX)
            return false;
        out = static_cast<int32_t>(static_cast<uint32_t>(n));
        return true;
    case eSpiLargeValue::eMalformed:
        break;
    }
    return false;
}
