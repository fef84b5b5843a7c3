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

bool gHolding = false;
std::vector<sHeldMsg> gHeld;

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
    if (!gHeld.empty())
        HELD_TRACE(2, "DIST<%d> %zu held call message(s) dropped unsent", my_pid, gHeld.size());
    gHeld.clear();
    gHolding = false;
}

bool uceHeldSendsActive() { return gHolding; }

bool uceHeldSendsTake(const char* dest, const VytComMsg_t& msg, int callTraceId, const sUceSendReport* report)
{
    if (!gHolding || dest == nullptr || msg.length < 0 || (msg.length > 0 && msg.data == nullptr)) return false;
    const int32_t type = callMsgType(msg);
    if (type == UCE_MSGTYPE_SETUP) return false;
    sHeldMsg held;
    held.m_dest = dest;
    held.m_type = msg.type;
    held.m_version = msg.version;
    const auto* bytes = static_cast<const uint8_t*>(msg.data);
    held.m_body.assign(bytes, bytes + msg.length);
    held.m_callTraceId = callTraceId;
    if (report != nullptr && report->m_name != nullptr && report->m_origin != nullptr) {
        held.m_reported = true;
        held.m_reportName = report->m_name;
        held.m_reportOrigin = report->m_origin;
        held.m_reportSeverity = report->m_severity;
    }
    gHeld.push_back(std::move(held));
    HELD_TRACE(5, "DIST<%d> call message %d to %s held until the call is stored", my_pid, type, dest);
    return true;
}

void uceHeldSendsOnFailureFrom(std::size_t first, tUceHeldSendFailure onFailure)
{
    for (std::size_t i = first; i < gHeld.size(); ++i) gHeld[i].m_onFailure = onFailure;
}

std::size_t uceHeldSendsCount() { return gHeld.size(); }

std::size_t uceHeldSendsFlush(sUceHeldFailure* failed, std::size_t capacity)
{
    std::vector<sHeldMsg> out;
    out.swap(gHeld);
    std::size_t failures = 0;
    for (sHeldMsg& m : out) {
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
    return failures;
}
