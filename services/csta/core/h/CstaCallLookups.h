// Subscriber look-ups kept for the call being processed (UceCurrCtxname):
// whether an address is an ACD call-distribution device, a hunt-group pilot
// or a hunt-group agent, or runs an enabled serial ringing service, does not
// change while a call lasts, and the events of a call ask it again and
// again. Each is asked once per call and address and kept in a
// process-local table by call; the call's answers go with its other per-call
// objects when the call ends (CstaDropCallLocal). A call without a name (no
// call context) keeps nothing. The table is bounded: past
// kCstaKeptLookupCalls calls it is emptied (the answers are asked again), so
// calls ended elsewhere never pile up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct sCommonContextId;

enum class eCstaLookup : uint8_t
{
    AcdCallDistribution,
    HuntGroupPilot,
    HuntGroupAgent,
    SerialRinging,
};

constexpr std::size_t kCstaKeptLookupCalls = 8192;

// The kept answer of kind for address in the current call: true with it.
bool CstaFindKeptLookup(eCstaLookup kind, std::string_view address, bool& answer);
// Keeps the answer of kind for address in the current call.
void CstaKeepLookup(eCstaLookup kind, std::string_view address, bool answer);
// Forgets the call's answers.
void CstaDropKeptLookups(const sCommonContextId& call);
// Calls with kept answers.
std::size_t CstaKeptLookupCalls();

// The kept answer, else ask() (a callable returning bool) asked and kept.
template <class tAsk>
bool CstaKeptLookup(eCstaLookup kind, std::string_view address, tAsk&& ask)
{
    bool answer = false;
    if (CstaFindKeptLookup(kind, address, answer))
        return answer;
    answer = ask();
    CstaKeepLookup(kind, address, answer);
    return answer;
}
