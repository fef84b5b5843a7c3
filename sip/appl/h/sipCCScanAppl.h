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
    void setCreationTime(int32_t t) { m_creationTime = t; }

    // Encodes the scan (key and creation time) and queues it for the
    // partner: 0, 1 when it could not be encoded. bulk: part of a bulk
    // synchronisation.
    int bulkSync(bool bulk) const;
    int encodeSync(char* buf, int room) const;
    // Applies a received message: the scan of that key is made or brought
    // up to date. 0 applied, 1 refused.
    static int decodeSync(const char* items, int len, int operation);

private:
    int32_t m_creationTime;
};
