// The CSTA cause table and the cause names of the trace.
#include <cstdio>
#include <cstring>

#include "CstaCause.h"
#include "CstaField.h"

namespace
{
// Ascending by cause number. A few causes share an ECMA-323 name: the
// recall variants and the cleared transferring connection report the event
// cause the application knows.
const sCstaCauseName kCauses[] = {
    {0, "CSTA_CAUSE_NONE", ""},
    {1, "CSTA_CAUSE_ACTIVE_PARTICIPATION", "activeParticipation"},
    {2, "CSTA_CAUSE_NORMAL", "normal"},
    {3, "CSTA_CAUSE_NORMAL_CLEARING", "normalClearing"},
    {4, "CSTA_CAUSE_NETWORK_SIGNAL", "networkSignal"},
    {5, "CSTA_CAUSE_CONSULTATION", "consultation"},
    {6, "CSTA_CAUSE_CALL_CANCELLED", "callCancelled"},
    {7, "CSTA_CAUSE_ALTERNATE", "alternate"},
    {8, "CSTA_CAUSE_TRANSFER", "transfer"},
    {9, "CSTA_CAUSE_CONFERENCING", "conferencing"},
    {10, "CSTA_CAUSE_CALL_FORWARD_BUSY", "callForwardBusy"},
    {11, "CSTA_CAUSE_CALL_FORWARD_NO_ANSWER", "callForwardNoAnswer"},
    {12, "CSTA_CAUSE_CALL_FORWARD_IMMEDIATE", "callForwardImmediate"},
    {13, "CSTA_CAUSE_CALL_FORWARD_DND", "callForward"},
    {14, "CSTA_CAUSE_CALL_PICKUP", "callPickup"},
    {15, "CSTA_CAUSE_BUSY", "busy"},
    // A call that failed for a reason the engine does not name further (an
    // invalid or unassigned number among them): its destination could not
    // be reached.
    {16, "CSTA_CAUSE_UNKNOWN", "destNotObtainable"},
    {17, "CSTA_CAUSE_REDIRECTED", "redirected"},
    {18, "CSTA_CAUSE_DEST_OUT_OF_ORDER", "destOutOfOrder"},
    {19, "CSTA_CAUSE_SINGLE_STEP_TRANSFER", "singleStepTransfer"},
    {20, "CSTA_CAUSE_KEY_OPERATION", "keyOperation"},
    {21, "CSTA_CAUSE_CALL_NOT_ANSWERED", "callNotAnswered"},
    {22, "CSTA_CAUSE_SWITCHING_FUNCTION_TERMINATED", "switchingFunctionTerminated"},
    {23, "CSTA_CAUSE_NUMBER_UNALLOCATED", "numberUnallocated"},
    {24, "CSTA_CAUSE_INTRUDE", "intrude"},
    {25, "CSTA_CAUSE_CALL_FORWARD", "callForward"},
    {26, "CSTA_CAUSE_BLOCKED", "blocked"},
    {27, "CSTA_CAUSE_ENTERING_DISTRIBUTION", "enteringDistribution"},
    {28, "CSTA_CAUSE_DISTRIBUTED", "distributed"},
    {29, "CSTA_CAUSE_NO_AVAILABLE_AGENTS", "noAvailableAgents"},
    {30, "CSTA_CAUSE_DISTRIBUTION_DELAY", "distributionDelay"},
    {31, "CSTA_CAUSE_UNKNOWN_OVERFLOW", "unknownOverflow"},
    {32, "CSTA_CAUSE_DEST_NOT_OBTAINABLE", "destNotObtainable"},
    {33, "CSTA_CAUSE_PARK", "park"},
    {34, "CSTA_CAUSE_INVALID_ACCOUNT_CODE", "invalidAccountCode"},
    {35, "CSTA_CAUSE_JOIN_CALL", "joinCall"},
    {36, "CSTA_CAUSE_SILENT_PARTICIPATION", "silentParticipation"},
    {37, "CSTA_CAUSE_LOCKOUT", "lockout"},
    {38, "CSTA_CAUSE_MAINTENANCE", "maintenance"},
    {39, "CSTA_CAUSE_MAKE_CALL", "makeCall"},
    {40, "CSTA_CAUSE_NETWORK_NOT_OBTAINABLE", "networkNotObtainable"},
    {41, "CSTA_CAUSE_CALL_BACK", "callBack"},
    {42, "CSTA_CAUSE_TRANSFER_CLEARED", "normalClearing"},
    {43, "CSTA_CAUSE_NUMBER_CHANGED", "numberChanged"},
    {44, "CSTA_CAUSE_CAMP_ON_TRUNKS", "campOnTrunks"},
    {45, "CSTA_CAUSE_OVERRIDE", "override"},
    {46, "CSTA_CAUSE_QUEUE_CLEARED", "queueCleared"},
    {47, "CSTA_CAUSE_RESERVED", "reserved"},
    {48, "CSTA_CAUSE_SELECTED_TRUNK_BUSY", "selectedTrunkBusy"},
    {49, "CSTA_CAUSE_MULTIPLE_QUEUING", "multipleQueuing"},
    {50, "CSTA_CAUSE_DONOTDISTURB", "doNotDisturb"},
    {51, "CSTA_CAUSE_SINGLE_STEP_CONFERENCE", "singleStepConference"},
    {52, "CSTA_CAUSE_SUSPEND", "suspend"},
    {53, "CSTA_CAUSE_TIMEOUT", "timeout"},
    {54, "CSTA_CAUSE_TRUNKS_BUSY", "trunksBusy"},
    {55, "CSTA_CAUSE_BARGE_IN", "bargeIn"},
    {56, "CSTA_CAUSE_INCOMPATIBLE_DESTINATION", "incompatibleDestination"},
    {57, "CSTA_CAUSE_ALERT_TIME_EXPIRED", "alertTimeExpired"},
    {58, "CSTA_CAUSE_AUTO_WORK", "autoWork"},
    {59, "CSTA_CAUSE_NEW_CALL", "newCall"},
    {60, "CSTA_CAUSE_DEST_DETECTED", "destDetected"},
    {61, "CSTA_CAUSE_FORCED_TRANSITION", "forcedTransition"},
    {62, "CSTA_CAUSE_INVALID_CONNECTION_STATE", "invalidConnectionState"},
    {63, "CSTA_CAUSE_INVALID_NUMBER_FORMAT", "invalidNumberFormat"},
    {64, "CSTA_CAUSE_MAKE_PREDICTIVE_CALL", "makePredictiveCall"},
    {65, "CSTA_CAUSE_NETWORK_DIALLING", "networkDialling"},
    {66, "CSTA_CAUSE_NEXT_MESSAGE", "nextMessage"},
    {67, "CSTA_CAUSE_NETWORKCONGESTION", "networkCongestion"},
    {68, "CSTA_CAUSE_REORDER_TONE", "reorderTone"},
    {69, "CSTA_CAUSE_NETWORK_OUT_OF_ORDER", "networkOutOfOrder"},
    {70, "CSTA_CAUSE_ACD_BUSY", "aCDBusy"},
    {71, "CSTA_CAUSE_ACD_FORWARD", "aCDForward"},
    {72, "CSTA_CAUSE_ACD_SATURATED", "aCDSaturated"},
    {73, "CSTA_CAUSE_UNAUTHORISED_BEARER_SERVICE", "unauthorisedBearerService"},
    {74, "CSTA_CAUSE_NOT_SUPPORTED_BEARER_SERVICE", "notSupportedBearerService"},
    {75, "CSTA_CAUSE_RESOURCES_NOT_AVAILABLE", "resourcesNotAvailable"},
    {76, "CSTA_CAUSE_NOT_AVAILABLE_BEARER_SERVICE", "notAvaliableBearerService"},
    {77, "CSTA_CAUSE_OVERFLOW", "overflow"},
    {78, "CSTA_CAUSE_CAMP_ON", "campOn"},
    {82, "CSTA_CAUSE_RECALL", "recall"},
    {83, "CSTA_CAUSE_RECALL_BUSY", "busy"},
    {84, "CSTA_CAUSE_MULTIPLE_ALERTING", "multipleAlerting"},
    {85, "CSTA_CAUSE_RECALL_TRANSFER", "recall"},
};
// Worked out from the table, so a new entry needs no count to be changed. It comes to 83: the
// causes 0 to 78 and 82 to 85.
constexpr size_t kCauseCount = sizeof kCauses / sizeof kCauses[0];
}  // namespace

// Hands out the table itself, not a copy. It has static storage, so the pointer stays valid for
// the whole run and the caller must not free it.
const sCstaCauseName* CstaCauseTable(size_t& count)
{
    count = kCauseCount;
    return kCauses;
}

// Binary search, which is why the table has to stay sorted by number: an entry out of place could
// be missed. Indexing by cause would not do, since 79 to 81 are absent and cause 82 sits at index
// 79.
const sCstaCauseName* CstaFindCause(int32_t cause)
{
    // The range still to be searched is lo up to but not including hi. Because hi is only ever set
    // to mid and never to mid - 1, the unsigned value cannot wrap below 0, even for a negative
    // cause.
    size_t lo = 0, hi = kCauseCount;
    while (lo < hi)
    {
        size_t mid = (lo + hi) / 2;
        if (kCauses[mid].m_cause == cause)
            return &kCauses[mid];
        if (kCauses[mid].m_cause < cause)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Reached for a number that is not in the table. For 80 the range closes at lo = hi = 79,
    // between the entries for 78 and 82.
    return nullptr;
}

// Null means that the cause is not in the table, so callers have to test the result before using
// it as text.
const char* CstaCauseEcmaName(int32_t cause)
{
    const sCstaCauseName* entry = CstaFindCause(cause);
    return entry ? entry->m_ecmaName : nullptr;
}

// The reverse of CstaCauseEcmaName, but not an exact one. Where causes share a name the first
// entry wins: "busy" gives 15 and never 83, "recall" gives 82 and never 85, "normalClearing" gives
// 3 and never 42. Matching is exact, including upper and lower case.
bool CstaCauseFromEcmaName(std::string_view text, int32_t& cause)
{
    if (text.empty())
        return false;
    // A walk through the whole table, because it is sorted by number and not by name. The order of
    // entries thus also decides which cause a shared name stands for.
    for (const sCstaCauseName& entry : kCauses)
        if (text == entry.m_ecmaName)
        {
            cause = entry.m_cause;
            return true;
        }
    // cause is left as it was, so a caller that ignores the result works on with its old value.
    return false;
}

// Writes the constant's name for the trace, not the ECMA name, so causes that share an ECMA name
// can still be told apart.
void FieldCause::MapToString(int32_t cause, char* buffer, size_t size)
{
    // With no room for even the terminating NUL nothing can be written. From here on snprintf cuts
    // a long text to fit and ends it with NUL: a buffer of 10 bytes gets "CSTA_CAUS" for cause 2.
    if (!buffer || size == 0)
        return;
    // An unknown number is kept in the text, so 80 gives "UNKNOWN CSTA Cause: 80".
    const sCstaCauseName* entry = CstaFindCause(cause);
    if (entry)
        std::snprintf(buffer, size, "%s", entry->m_name);
    else
        std::snprintf(buffer, size, "UNKNOWN CSTA Cause: %d", cause);
}
