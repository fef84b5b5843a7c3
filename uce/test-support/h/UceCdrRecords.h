// The call detail records that the engine's CDR client has sent, as the
// node's CDR database holds them.
#pragma once

class UscCDR;

// The number of call records sent so far; the last one, as it was sent, into
// `last` when given and there is one.
int uceSentCdrRecords(UscCDR* last = nullptr);
