// The one-number-service table (SSAL): which one-number-service (ONS)
// number a one-number device (OND) is bound to. Rows live in the node
// database so that every process of the node sees them: the CSTA plug-in
// writes them, the CSTA signalling manager removes them and other services
// read them. The key is the device's number or URI with a leading "sip:"
// taken off, so that both spellings name one row.
#pragma once

#include <cstdint>
#include <vector>

#include "SsalCallData.h"

namespace SSAL
{
constexpr int SSAL_OND_SIZE = 129;  // at most 128 characters and a NUL
constexpr int SSAL_ONS_SIZE = 33;   // at most 32 characters and a NUL

constexpr int SSAL_OND_HOST_SIZE = 66;  // at most 64 characters and a NUL

struct sOneNumberSvc
{
    char m_ond[SSAL_OND_SIZE] = {};
    char m_ons[SSAL_ONS_SIZE] = {};
    // The contact address the OND answered from, once known.
    uint8_t m_ondAddressSet = 0;
    uint8_t m_ondHostKind = 0;  // as the engine's host address: 1 IP literal, 2 domain name
    char m_ondHost[SSAL_OND_HOST_SIZE] = {};
    uint16_t m_ondPort = 0;
};

class SsalOneNumberSvcModifier
{
public:
    // Fills rec.m_ons and the OND's address for rec.m_ond: SSAL_OK, SSAL_CALL_DATA_NOT_PRESENT (no
    // row; m_ons untouched), SSAL_BAD_ARGUMENT (OND empty or not
    // terminated), SSAL_DB_FAILURE.
    static int readOneNumberSvcEntry(sOneNumberSvc& rec);
    // Writes (or replaces) the row of rec.m_ond with its ONS and address:
    // SSAL_OK, SSAL_BAD_ARGUMENT (OND or ONS empty, a text not terminated),
    // SSAL_DB_FAILURE.
    static int writeOneNumberSvcEntry(const sOneNumberSvc& rec);
    // Adds the row of rec.m_ond unless the OND has one already (checked and
    // written in one statement): SSAL_OK, SSAL_ENTRY_EXISTS (the row is left
    // as it was), SSAL_BAD_ARGUMENT, SSAL_DB_FAILURE.
    static int addOneNumberSvcEntry(const sOneNumberSvc& rec);
    // Removes the row of `ond`: SSAL_OK, SSAL_CALL_DATA_NOT_PRESENT,
    // SSAL_BAD_ARGUMENT, SSAL_DB_FAILURE.
    static int removeOneNumberSvcEntry(const char* ond);
    // Removes the row of rec.m_ond; with matchOns only while that row binds
    // the OND to rec.m_ons (a binding made again to another ONS stays):
    // SSAL_OK, SSAL_CALL_DATA_NOT_PRESENT, SSAL_BAD_ARGUMENT (OND empty or
    // not terminated, or ONS not terminated), SSAL_DB_FAILURE.
    static int removeOneNumberSvcEntry(const sOneNumberSvc& rec, bool matchOns);
    // The bindings of a one-number-service number (its devices), in the
    // order they were made, added to `out` (m_ond and m_ons of each):
    // SSAL_OK when one or more, SSAL_CALL_DATA_NOT_PRESENT when none,
    // SSAL_BAD_ARGUMENT (ONS empty or not terminated), SSAL_DB_FAILURE.
    static int readOneNumberSvcByOns(const char* ons, std::vector<sOneNumberSvc>& out);
};
} // namespace SSAL
