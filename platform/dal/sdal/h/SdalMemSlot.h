// The memory-slot record of a number (service 85): a record of
// SDAL_MEM_SLOT_RECORD_SIZE bytes (the service-record header first) that
// other services of the call engine read; forwarding to voice mail marks a
// byte of it. Stored as the text of its non-zero data bytes,
// "<offset>:<value>" separated by ",", offsets from the start of the record
// (an empty text: all zero).
#pragma once

#include "SdalSvcData.h"

#include <cstdint>

namespace SDAL
{
constexpr int32_t SDAL_SVC_MEM_SLOT = 85;
constexpr int SDAL_MEM_SLOT_RECORD_SIZE = 1432;
constexpr int SDAL_MEM_SLOT_UPDATE_SIZE = 1556;
// The byte that forwarding to voice mail sets to 1.
constexpr int SDAL_MEM_SLOT_VM_FORWARD_AT = 888;

// A record update: the record's length and its first bytes.
struct SdalMemSlotUpdate
{
    int32_t m_length = SDAL_MEM_SLOT_RECORD_SIZE;
    uint8_t m_data[SDAL_MEM_SLOT_UPDATE_SIZE] = {};
};

// Fills `record` (`size` bytes, at least the header, whose DN and service
// number name the record) from the store; the data bytes not stored are 0.
// SDAL_OK, SDAL_NOT_FOUND (left all zero after the header), SDAL_BAD_ARGUMENT
// (null record, size below the header, DN not terminated, a stored text that
// does not parse or names a byte outside the record), SDAL_DB_FAILURE.
int sdalReadMemSlotRecord(void* record, int size);
// Writes the record of the update (its first m_length bytes, at most
// SDAL_MEM_SLOT_RECORD_SIZE) under the header's DN and service. `cached` is
// accepted for the callers' form (one store serves every process). SDAL_OK,
// SDAL_BAD_ARGUMENT (length below the header or above the record, DN empty or
// not terminated), SDAL_DB_FAILURE.
int sdalModMemSlotData(const SdalMemSlotUpdate& update, bool cached);
} // namespace SDAL
