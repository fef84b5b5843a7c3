// Call messages held until the call's record is in the context store.
#include "UceHeldSends.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "OpLog.h"
#include "UceLegMsg.h"
#include "UceTrace.h"
#include "VytCom.h"
#include "VytTypes.h"

#define HELD_TRACE(level, ...) UCE_TRACE(UCE_TRC_MAIN, level, __VA_ARGS__)

namespace {
struct sHeldMsg
{
    std::string m_dest;
    int32_t m_type = 0;
    int32_t m_version = 0;
    std::vector<uint8_t> m_body;
    int m_callTraceId = 0;
    tUceHeldSendFailure m_onFailure = nullptr;
    bool m_reported = false;  // the sender's own report of a refusal
    std::string m_reportName;
    std::string m_reportOrigin;
    int m_reportSeverity = 0;
};

// The held messages of a handling: the first m_count slots. Slots past the
// count keep their strings and buffers, so that the messages of the next
// handlings are copied into memory already there instead of allocating a
// string and a body each.
struct sHeldList
{
    std::vector<sHeldMsg> m_slots;
    std::size_t m_count = 0;
};

// A body buffer larger than this is not kept for reuse.
constexpr std::size_t kKeptBodyBytes = 64 * 1024;

bool gHolding = false;
sHeldList gHeld;
// The slots of the list last flushed, taken by the next flush.
sHeldList gSpare;

int32_t callMsgType(const VytComMsg_t& msg)
{
    int32_t type = 0;
    if (msg.data != nullptr && msg.length >= static_cast<int32_t>(sizeof type))
        std::memcpy(&type, msg.data, sizeof type);  // m_messageId leads every call message
    return type;
}
}  // namespace

void uceHeldSendsBegin()
{
    gHolding = true;
}

void uceHeldSendsEnd()
{
    if (gHeld.m_count != 0)
        HELD_TRACE(2, "DIST<%d> %zu held call message(s) dropped unsent", my_pid, gHeld.m_count);
    gHeld.m_count = 0;
    gHolding = false;
}

bool uceHeldSendsActive() { return gHolding; }

bool uceHeldSendsTake(const char* dest, const VytComMsg_t& msg, int callTraceId, const sUceSendReport* report)
{
    if (!gHolding || dest == nullptr || msg.length < 0 || (msg.length > 0 && msg.data == nullptr)) return false;
    const int32_t type = callMsgType(msg);
    if (type == UCE_MSGTYPE_SETUP) return false;
    if (gHeld.m_count == gHeld.m_slots.size()) gHeld.m_slots.emplace_back();
    sHeldMsg& held = gHeld.m_slots[gHeld.m_count];
    held.m_dest.assign(dest);
    held.m_type = msg.type;
    held.m_version = msg.version;
    const auto* bytes = static_cast<const uint8_t*>(msg.data);
    held.m_body.assign(bytes, bytes + msg.length);
    held.m_callTraceId = callTraceId;
    held.m_onFailure = nullptr;
    held.m_reported = report != nullptr && report->m_name != nullptr && report->m_origin != nullptr;
    if (held.m_reported) {
        held.m_reportName.assign(report->m_name);
        held.m_reportOrigin.assign(report->m_origin);
        held.m_reportSeverity = report->m_severity;
    } else {
        held.m_reportName.clear();
        held.m_reportOrigin.clear();
        held.m_reportSeverity = 0;
    }
    ++gHeld.m_count;
    HELD_TRACE(5, "DIST<%d> call message %d to %s held until the call is stored", my_pid, type, dest);
    return true;
}

void uceHeldSendsOnFailureFrom(std::size_t first, tUceHeldSendFailure onFailure)
{
    for (std::size_t i = first; i < gHeld.m_count; ++i) gHeld.m_slots[i].m_onFailure = onFailure;
}

std::size_t uceHeldSendsCount() { return gHeld.m_count; }

std::size_t uceHeldSendsFlush(sUceHeldFailure* failed, std::size_t capacity)
{
    // The list sent is taken out first: messages held while it goes (holding
    // goes on) join the next list.
    sHeldList out = std::move(gHeld);
    gHeld = std::move(gSpare);
    gHeld.m_count = 0;
    gSpare = sHeldList{};
    std::size_t failures = 0;
    for (std::size_t i = 0; i < out.m_count; ++i) {
        sHeldMsg& m = out.m_slots[i];
        VytComMsg_t msg{m.m_type, m.m_version, static_cast<int32_t>(m.m_body.size()), m.m_body.data()};
        if (uceSendCallMsgNow(m.m_dest.c_str(), &msg, m.m_callTraceId) == 0) continue;
        const int err = ___VytErrno;
        const int32_t type = callMsgType(msg);
        HELD_TRACE(2, "%s DIST<%d> held call message %d to %s not sent, VytErrno %d", "LVL1:", my_pid, type,
                   m.m_dest.c_str(), err);
        if (m.m_reported)
            OpLogReport(m.m_reportOrigin.c_str(), __LINE__, 27, m.m_reportSeverity, 0x32000B,
                        "Failed sending %s, VytComSendMessage returns VytErrno: %d", m.m_reportName.c_str(), err);
        else
            OpLogReport("src/uceDistributor", __LINE__, 27, 2, 0x32000B,
                        "Failed sending held message %d, VytComSendMessage returns VytErrno: %d", type, err);
        if (m.m_onFailure != nullptr && failures < capacity) failed[failures++] = {m.m_onFailure, err};
    }
    for (std::size_t i = 0; i < out.m_count; ++i)
        if (out.m_slots[i].m_body.capacity() > kKeptBodyBytes) std::vector<uint8_t>().swap(out.m_slots[i].m_body);
    out.m_count = 0;
    if (gSpare.m_slots.size() < out.m_slots.size()) gSpare = std::move(out);
    return failures;
}
