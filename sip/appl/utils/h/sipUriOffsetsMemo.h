// The offset record of a name-address or URI text, as parseNameAddr2Offsets
// makes it, answered from a memo of the texts this thread parsed last. A
// call's messages and a registration's headers name the same addresses again
// and again (a REGISTER's From and To, the contact of a dialog's requests and
// its local target), each parse of one costing a full parser pass.
#pragma once

#include "uriOffsets.h"

// As parseNameAddr2Offsets: 0 with the record of the text (its spans into
// the text given), 1 when it does not parse (the record then all zero). A
// text of at most kSipUriMemoTextMax characters that parsed before on this
// thread is answered from the memo of the last kSipUriMemoEntries.
constexpr int kSipUriMemoTextMax = 256;
constexpr int kSipUriMemoEntries = 8;
int sipNameAddrOffsets(const char* text, int length, sUriOffsets& out);
