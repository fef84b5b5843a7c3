// Conversion between SIP response codes and the call engine's release causes
// (Q.850 cause values), with the operator's reason table.
#pragma once

#include "UceEnums.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>

class cSip;
class cSipContext;

// An entry of the operator's reason table.
struct cSipReason
{
    int32_t reasonType = 0;  // 1: a Q.850 reason entry
    int32_t primCauseId = 0;
    std::string primCause;
    int32_t secCauseId = 0;
    std::string secCause;
};

// Text form of a reason record, two lines: "type= 1 primeCauseId= 17
// primeCause= busy" and "secondCauseId= 486 secondCause= Busy Here".
std::ostream& operator<<(std::ostream& os, const cSipReason& reason);

// The operator's reason table by reason id: looked up by cause value
// towards SIP and by SIP code towards the call engine.
using tSipReasonTable = std::map<uint32_t, cSipReason>;
// The table as it stands: an immutable copy that stays valid while the
// caller holds it (never null).
std::shared_ptr<const tSipReasonTable> sipReasonTable();
// Puts a new table in place of the old one in one step: a conversion
// running on another thread keeps reading the table it started with.
void sipSetReasonTable(tSipReasonTable table);

// SIP response code for a call-engine release cause.
int ConvertToSipCause(cSipContext* ctx, eUceCauseValue cause);
// Call-engine cause value for a SIP final response (response may be null).
int ConvertToIsupCause(cSipContext* ctx, int sipCode, cSip* response);
// Cause value of the reason table for a SIP code, 31 when none; tried is
// always set, found when an entry gave a non-zero value.
int sipTryUsingReasonTable(int sipCode, bool& found, bool& tried);
