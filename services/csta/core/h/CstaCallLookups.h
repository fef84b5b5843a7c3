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
//
// The answers read from the data (not a failed read) are also kept from one
// call to the next while what they are read from stays unchanged, under the
// stamps taken before the question was asked: of the node database the
// tables the questions were seen to read (subscribers, services, hunt
// groups: DalTableChangeStamp.h, each question read under a cCstaNodeRead;
// a write of another table, the monitors' or a call's, keeps them), of the
// translation file (endpoints) the whole file. Any commit of the data layer
// to what they read moves a stamp at once, a writer outside it within a
// millisecond (as the data layer's own answered statements see them); within
// one task of the thread (one engine message, DAL::dalTaskBegin) the stamps
// are taken at its first look and again only once a commit of the data layer
// moved either file's count, so a writer outside it is seen by the next task.
// A new call takes such an answer as its own. Files whose changes cannot be
// watched keep nothing from call to call. That table is bounded too
// (kCstaKeptNodeAnswers).
#pragma once

#include "DalTableChangeStamp.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

struct sCommonContextId;

enum class eCstaLookup : uint8_t
{
    AcdCallDistribution,
    HuntGroupPilot,
    HuntGroupAgent,
    SerialRinging,
    // Records kept from call to call only (CstaKeptNodeRecord).
    CstaServiceRecord,
    FullyQualifiedNumber,
};

constexpr std::size_t kCstaKeptLookupCalls = 8192;
constexpr std::size_t kCstaKeptNodeAnswers = 65536;

// The change stamps of what the look-ups read: the node database's tables
// read so far, the translation file; all zero (keep nothing) when one of
// them cannot be watched.
struct sCstaLookupStamp
{
    uint64_t m_nodeTables = 0;
    uint64_t m_translationFile = 0;
    uint64_t m_translationCommits = 0;
    bool keepable() const { return m_nodeTables != 0 && m_translationFile != 0 && m_translationCommits != 0; }
    bool operator==(const sCstaLookupStamp&) const = default;
};
sCstaLookupStamp CstaLookupStampNow();

// The calling thread's stamp of the node database's tables the look-ups
// read (its file the node database as the thread names it now).
DAL::cDalTableStamp& CstaNodeTables();

// Open while a question whose answer later calls may take reads the node
// database: the tables it reads join the stamp.
class cCstaNodeRead
{
public:
    cCstaNodeRead() : m_capture(CstaNodeTables()) {}

private:
    DAL::cDalReadCapture m_capture;
};

// The kept answer of kind for address in the current call, else one kept
// from an earlier call under the stamp now (the call keeps it from then
// on): true with it.
bool CstaFindKeptLookup(eCstaLookup kind, std::string_view address, bool& answer);
// Keeps the answer of kind for address in the current call.
void CstaKeepLookup(eCstaLookup kind, std::string_view address, bool answer);
// The same, and for later calls while the stamp stays the one the answer
// was asked under.
void CstaKeepLookup(eCstaLookup kind, std::string_view address, bool answer, const sCstaLookupStamp& askedUnder);
// Answers kept for later calls.
std::size_t CstaKeptNodeAnswers();

// A record read from the data for key, kept for every call (no call keeps
// one of its own: each question reads the data as it is then) under the
// stamp it was read under, as the answers above: the bytes kept, true.
bool CstaFindKeptNodeRecord(eCstaLookup kind, std::string_view key, std::string& bytes);
void CstaKeepNodeRecord(eCstaLookup kind, std::string_view key, std::string_view bytes, const sCstaLookupStamp& readUnder);
// Forgets the call's answers.
void CstaDropKeptLookups(const sCommonContextId& call);
// Calls with kept answers.
std::size_t CstaKeptLookupCalls();

// An answer and whether it was read from the data (a failed read answers
// too, but only the call keeps it: a later call asks again).
struct sCstaAsked
{
    bool m_answer = false;
    bool m_read = false;
};

// The kept answer, else ask() asked and kept. ask returns an sCstaAsked,
// whose answer read from the data later calls take too, or a bool, which
// only the call keeps.
template <class tAsk>
bool CstaKeptLookup(eCstaLookup kind, std::string_view address, tAsk&& ask)
{
    bool answer = false;
    if (CstaFindKeptLookup(kind, address, answer))
        return answer;
    if constexpr (std::is_same_v<decltype(ask()), sCstaAsked>)
    {
        const sCstaLookupStamp stamp = CstaLookupStampNow();  // before the question: a change after it moves it
        sCstaAsked asked;
        {
            const cCstaNodeRead capture;
            asked = ask();
        }
        if (asked.m_read)
            CstaKeepLookup(kind, address, asked.m_answer, stamp);
        else
            CstaKeepLookup(kind, address, asked.m_answer);
        return asked.m_answer;
    }
    else
    {
        answer = ask();
        CstaKeepLookup(kind, address, answer);
        return answer;
    }
}
