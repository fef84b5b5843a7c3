// Shared-appearance call data rows of a call, as the services keep them: for
// tests that check that a call's rows go with the call and another call's
// rows stay.
#pragma once

#include "SsalCallData.h"
#include "UceBaseMsg.h"

struct sUceCallDataRows
{
    SSAL::sCallData mine;   // a row of the call
    SSAL::sCallData other;  // the same row of another call (another context name)
};

// Adds both rows (call status 5, numbers `first` and `second`); false when
// either cannot be added.
bool uceAddCallDataRows(const sCommonContextId& call, const char* first, const char* second, sUceCallDataRows& rows);
// The number of rows kept under the context name of `row`; -1 when they
// cannot be read.
int uceCallDataRowCount(const SSAL::sCallData& row);
// Removes the rows kept under the context name and status of `row`.
bool uceRemoveCallDataRows(const SSAL::sCallData& row);
