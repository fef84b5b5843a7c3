// The one-number-service table (SSAL): which one-number-service (ONS)
// number a one-number device (OND) is bound to. Rows live in the node
// database so that every process of the node sees them: the CSTA plug-in
// writes them, the CSTA signalling manager removes them and other services
// read them. The key is the device's number or URI with a leading "sip:"
// taken off, so that both spellings name one row.
#pragma once

#include "SsalCallData.h"

namespace SSAL
{
constexpr int SSAL_OND_SIZE = 129;  // at most 128 characters and a NUL
constexpr int SSAL_ONS_SIZE = 33;   // at most 32 characters and a NUL

struct sOneNumberSvc
{
    char m_ond[SSAL_OND_SIZE] = {};
    char m_ons[SSAL_ONS_SIZE] = {};
};

class SsalOneNumberSvcModifier
{
public:
    // Fills rec.m_ons for rec.m_ond: SSAL_OK, SSAL_CALL_DATA_NOT_PRESENT (no
    // row; m_ons untouched), SSAL_BAD_ARGUMENT (OND empty or not
    // terminated), SSAL_DB_FAILURE.
    static int readOneNumberSvcEntry(sOneNumberSvc& rec);
    // Writes (or replaces) the row of rec.m_ond: SSAL_OK, SSAL_BAD_ARGUMENT
    // (a field empty or not terminated), SSAL_DB_FAILURE.
    static int writeOneNumberSvcEntry(const sOneNumberSvc& rec);
    // Removes the row of `ond`: SSAL_OK, SSAL_CALL_DATA_NOT_PRESENT,
    // SSAL_BAD_ARGUMENT, SSAL_DB_FAILURE.
    static int removeOneNumberSvcEntry(const char* ond);
};
} // namespace SSAL
