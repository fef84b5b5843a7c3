// cSipCCScan: a call-completion scan, a pooled object of the shared-memory
// store found by its key of at most 31 characters, given or made by the
// object itself.
#pragma once

#include "sipShmKeyedRecord.h"

#include <cstdint>

class cSipCCScan : public cSipShmKeyedRecord<cSipCCScan, 31>
{
public:
    static constexpr int KEY_SIZE = KEY_MAX + 1;

    // Empty key, created now.
    explicit cSipCCScan(int32_t now) : m_creationTime(now) { setKey(""); }
    // Makes a new key of its own ("CCS" and 16 random letters and digits) and
    // sets it.
    void getNewKey();

    int32_t creationTime() const { return m_creationTime; }

private:
    int32_t m_creationTime;
};
