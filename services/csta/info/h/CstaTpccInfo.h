// TPCC's answer to the retrieve of a recall, relayed as CSTA information of
// type 21 (the request kind at byte 8, whether it was raised at byte 12).
#pragma once

#include <cstddef>
#include <cstdint>

class UceCallEvent;

constexpr size_t CSTA_TPCC_INFO_REQUEST_AT = 8;
constexpr size_t CSTA_TPCC_INFO_RAISED_AT = 12;
constexpr size_t CSTA_TPCC_INFO_SIZE = 16;  // what a record must hold to be read

// On the D2 side of a recall: a retrieve that TPCC could not raise means the
// recall failed in the first context; ESTABLISHED and HELD report the call
// held again (cause recall) and the side goes to Holding 8 (it holds as well)
// or Held 9. A raised retrieve or another request kind: -1.
int CstaProcessCSTAInfoForTPCC(const UceCallEvent* event);
// The same for a record the caller holds of `size` bytes (a wrapped event).
int CstaProcessCSTAInfoForTPCC(const uint8_t* record, size_t size);
