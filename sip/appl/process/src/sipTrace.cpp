// Trace lines of the SIP signalling manager.
#include "sipTrace.h"

#include "OpRtt.h"
#include "sipSyncTrace.h"
#include "sipTraceMask.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{

// The flags of the process's trace facility, each with the word its lines
// carry ("[word: source_line] ").
struct sLevelName
{
    unsigned level;
    const char* word;
};
constexpr sLevelName kLevelNames[] = {
    {SIP_TRC_ERROR, "ERROR"},   {SIP_TRC_INFO, "INFO"},       {SIP_TRC_ENTRY_EXIT, "ENTRY_EXIT"},
    {SIP_TRC_HEX, "HEX"},       {16, "DYN_SHM_ERR"},          {32, "DYN_SHM_INFO"},
    {64, "APP"},                {SIP_TRC_DLG, "DLG"},         {256, "TX"},
    {SIP_TRC_MEM_MGT, "SIP_MEM_MGT"}, {1024, "DEBUG"},        {SIP_TRC_PERF, "PERF"},
    {SIP_TRC_DETAIL, "IN_DETAIL"},
};

const char* levelWord(unsigned level)
{
    for (const sLevelName& n : kLevelNames)
        if (n.level == level)
            return n.word;
    return "TRACE";
}
} // namespace

int sipTraceId()
{
    static const int id = [] {
        int trid = -1;
        OpRttRegFacility(&trid, "SIP");
        if (trid > 0)
        {
            for (const sLevelName& n : kLevelNames)
                OpRttRegFlag(trid, n.level, n.word);
        }
        return trid;
    }();
    return id;
}

const sOpRttFlags& sipTraceFlags()
{
    return OpRttFlagsOf(sipTraceId());
}

int sipSyncTraceId()
{
    // The start registers the same facility with the same three flags; a
    // second registration gives the id of the first. A registration that
    // failed is tried again with the next line.
    static std::atomic<int> s_id{-1};
    const int known = s_id.load(std::memory_order_acquire);
    if (known > 0)
        return known;
    int trid = -1;
    OpRttRegFacility(&trid, "SIP_SYNC");
    if (trid > 0)
    {
        for (std::size_t i = 0; i < 3; ++i)
            OpRttRegFlag(trid, kLevelNames[i].level, kLevelNames[i].word);
        s_id.store(trid, std::memory_order_release);
    }
    return trid;
}

bool sipSyncTraceOn(unsigned level)
{
    return OpRttTstFlags(OpRttFlagsOf(sipSyncTraceId()), level) != 0;
}

namespace sipTraceDetail
{
std::atomic<const sOpRttFlags*> gFlags{nullptr};

const sOpRttFlags& firstFlags()
{
    const sOpRttFlags& flags = sipTraceFlags();
    gFlags.store(&flags, std::memory_order_release);
    return flags;
}
}  // namespace sipTraceDetail

std::size_t sipTraceOwnPrefixLength(const char* text)
{
    // "[" word ": " name "_" digits "] ", the word and name without blanks
    // or brackets.
    if (text == nullptr || text[0] != '[')
        return 0;
    std::size_t i = 1;
    const auto plain = [](char c) { return c != '\0' && c != ' ' && c != '[' && c != ']'; };
    const std::size_t wordAt = i;
    while (plain(text[i]) && text[i] != ':')
        ++i;
    if (i == wordAt || text[i] != ':' || text[i + 1] != ' ')
        return 0;
    i += 2;
    const std::size_t nameAt = i;
    std::size_t lastUnderscore = 0;
    while (plain(text[i]))
    {
        if (text[i] == '_')
            lastUnderscore = i;
        ++i;
    }
    if (text[i] != ']' || text[i + 1] != ' ' || lastUnderscore <= nameAt || lastUnderscore + 1 >= i)
        return 0;
    for (std::size_t d = lastUnderscore + 1; d < i; ++d)
        if (text[d] < '0' || text[d] > '9')
            return 0;
    return i + 2;
}

namespace
{
void writeTraceLine(int traceId, int facility, unsigned level, bool callTraced, uint32_t callTraceId, const char* file,
                    int line, const char* format, va_list ap)
{
    thread_local char text[OP_RTT_MAX_LINE];
    int used = std::snprintf(text, sizeof(text), "[%s: %s_%d] ", levelWord(level), file, line);
    if (used < 0 || static_cast<std::size_t>(used) >= sizeof(text))
        used = 0;
    std::vsnprintf(text + used, sizeof(text) - static_cast<std::size_t>(used), format, ap);
    // A text that brings its own "[word: source_line] " (many texts are
    // written that way, with the words of their own) carries that one
    // only: the line starts with one prefix.
    if (const std::size_t own = sipTraceOwnPrefixLength(text + used); own > 0)
        std::memmove(text, text + used, std::strlen(text + used) + 1);
    // Nor do the keys an SDP carries (SDES key parameters, ICE passwords,
    // key-management data), whichever line prints an SDP.
    sipMaskSdpSecrets(text, sizeof(text));
    // A PIN dialled behind an access code never reaches a trace; only lines
    // that hold a "#" pay for the copy.
    const std::string masked = sipMaskDialledSecretOf(text);
    CommonCallTrace(traceId, level, callTraced ? 1 : 0, callTraced ? 1 : 0, static_cast<int>(callTraceId),
                    facility, static_cast<int>(level), "%s", masked.empty() ? text : masked.c_str());
}
} // namespace

void sipTraceLine(unsigned level, bool callTraced, uint32_t callTraceId, const char* file, int line,
                  const char* format, ...)
{
    if (!sipTraceOn(level, callTraced))
        return;
    va_list ap;
    va_start(ap, format);
    writeTraceLine(sipTraceId(), SIP_TRACE_FACILITY_SIP, level, callTraced, callTraceId, file, line, format, ap);
    va_end(ap);
}

void sipTraceLineIn(int facility, unsigned level, bool callTraced, uint32_t callTraceId, const char* file, int line,
                    const char* format, ...)
{
    if (!sipTraceOn(level, callTraced))
        return;
    va_list ap;
    va_start(ap, format);
    writeTraceLine(sipTraceId(), facility, level, callTraced, callTraceId, file, line, format, ap);
    va_end(ap);
}

void sipSyncTraceLine(unsigned level, const char* file, int line, const char* format, ...)
{
    if (!sipSyncTraceOn(level))
        return;
    va_list ap;
    va_start(ap, format);
    writeTraceLine(sipSyncTraceId(), SIP_TRACE_FACILITY_SIP, level, false, 0, file, line, format, ap);
    va_end(ap);
}
