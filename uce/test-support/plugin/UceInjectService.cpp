// Test-only service plug-in that raises information events into a running
// call, as the services that send them would: CSTA information (32),
// call-management information (37), multi-way call information (25, 26) and
// the operation requests of a monitoring application (85) with the records a
// test writes. A FACILITY addressed to the service's
// model carries the script (UceInjectScript.h); the whole script is parsed
// before anything is raised, so a wrong line raises nothing. The events go
// onto the distributor in the script's order, after the FACILITY.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QuvVytCom.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceFSModel.h"
#include "UceFacility.h"
#include "UceGlobals.h"
#include "UceInjectScript.h"
#include "UceSvcModel.h"
#include "UceTrace.h"

namespace {
constexpr uceModelPrio_t kInjectPriority = 300;

struct sStep
{
    int32_t id = 0;
    int32_t owner = 0;
    std::vector<uint8_t> data;
};

bool allowedEvent(int32_t id)
{
    return id == EvUCECstaInfo || id == EvUCECmsInfo || id == EvUCEMWCInfoA || id == EvUCEMWCInfoB ||
           id == EvUCEExoBargeIn;
}

bool number(const std::string& word, int64_t& out)
{
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(word.c_str(), &end, 0);
    if (errno != 0 || end == nullptr || *end != '\0') return false;
    out = v;
    return true;
}

// The next blank-separated word of `line` from `pos`.
std::string word(const std::string& line, size_t& pos)
{
    while (pos < line.size() && line[pos] == ' ') ++pos;
    const size_t start = pos;
    while (pos < line.size() && line[pos] != ' ') ++pos;
    return line.substr(start, pos - start);
}

bool fits(int64_t at, int64_t n)
{
    return at >= 0 && n >= 0 && at <= static_cast<int64_t>(UCE_EVENT_DATA_SIZE) &&
           n <= static_cast<int64_t>(UCE_EVENT_DATA_SIZE) - at;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One line into the steps; false when it is wrong.
bool parseLine(const std::string& line, std::vector<sStep>& steps)
{
    size_t pos = 0;
    const std::string cmd = word(line, pos);
    if (cmd.empty() || cmd[0] == '#') return true;
    if (cmd == "event") {
        int64_t id = 0, owner = 0;
        if (!number(word(line, pos), id) || !number(word(line, pos), owner)) return false;
        if (!allowedEvent(static_cast<int32_t>(id)) || owner < 0 || owner > UCE_CALL_SIDE_LAST_SERVICE) return false;
        sStep step;
        step.id = static_cast<int32_t>(id);
        step.owner = static_cast<int32_t>(owner);
        step.data.assign(UCE_EVENT_DATA_SIZE, 0);
        steps.push_back(std::move(step));
        return word(line, pos).empty();
    }
    if (steps.empty()) return false;
    std::vector<uint8_t>& data = steps.back().data;
    int64_t at = 0;
    if (!number(word(line, pos), at)) return false;
    const int width = cmd == "i8" ? 1 : cmd == "i16" ? 2 : cmd == "i32" ? 4 : cmd == "i64" ? 8 : 0;
    if (width > 0) {
        int64_t v = 0;
        if (!number(word(line, pos), v) || !fits(at, width) || !word(line, pos).empty()) return false;
        std::memcpy(data.data() + at, &v, static_cast<size_t>(width));  // little-endian: the low bytes
        return true;
    }
    if (cmd == "text") {
        int64_t size = 0;
        if (!number(word(line, pos), size) || size <= 0 || !fits(at, size)) return false;
        if (pos < line.size()) ++pos;  // the one blank before the text
        const std::string s = line.substr(pos < line.size() ? pos : line.size());
        const size_t n = s.size() < static_cast<size_t>(size - 1) ? s.size() : static_cast<size_t>(size - 1);
        std::memset(data.data() + at, 0, static_cast<size_t>(size));
        std::memcpy(data.data() + at, s.data(), n);
        return true;
    }
    if (cmd == "hex") {
        const std::string digits = word(line, pos);
        if (digits.empty() || digits.size() % 2 != 0 || !fits(at, static_cast<int64_t>(digits.size() / 2)) ||
            !word(line, pos).empty())
            return false;
        for (size_t i = 0; i < digits.size(); i += 2) {
            const int hi = hexDigit(digits[i]), lo = hexDigit(digits[i + 1]);
            if (hi < 0 || lo < 0) return false;
            data[static_cast<size_t>(at) + i / 2] = static_cast<uint8_t>(hi * 16 + lo);
        }
        return true;
    }
    if (cmd == "call") {
        if (!fits(at, sizeof(sCommonContextId)) || !word(line, pos).empty()) return false;
        std::memcpy(data.data() + at, &UceCurrCtxname, sizeof(sCommonContextId));
        return true;
    }
    return false;
}

// The script's steps; 0 when it parsed, else the number of the wrong line.
int parseScript(const char* text, size_t length, std::vector<sStep>& steps)
{
    int lineNo = 0;
    size_t start = 0;
    while (start < length) {
        size_t end = start;
        while (end < length && text[end] != '\n') ++end;
        ++lineNo;
        std::string line(text + start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!parseLine(line, steps)) return lineNo;
        start = end + 1;
    }
    return steps.empty() ? lineNo + 1 : 0;
}

void answer(int32_t result)
{
    const cUceBaseMsg* in = UceCurrentMsg;
    cUceFacility reply;
    auto& h = *reinterpret_cast<cUceBaseMsg*>(&reply);
    h.m_sourceContext = UceCurrCtxname;
    h.m_destContext = in->m_sourceContext;
    h.m_sourceAliasName.set(My_alias_with_backup);
    h.m_callSide = UCE_INJECT_MODEL;
    reply.m_responseCode = result;
    reply.m_pduInfo.init(reply.m_pduLength, cUcePduInfo::kControlValue);
    char dest[17];
    std::memcpy(dest, in->m_sourceAliasName.aliasName, 16);
    dest[16] = '\0';
    VytComMsg_t msg{UCE_VYT_MSGTYPE_CALL, UCE_VYT_MSG_VERSION, static_cast<int32_t>(reply.sendLength()), &reply};
    QuvVytComSendMessage(dest, &msg, 2, 0);
}

class cUceInjectSvcModel : public UceSvcModel
{
public:
    cUceInjectSvcModel() : UceSvcModel(UCE_INJECT_MODEL, kInjectPriority) {}

    void process(UceEvent* event, UceDistributor* distributor) override
    {
        if (event->get_event_id() != EvUCEFacilityA || UceCurrentMsg == nullptr ||
            UceCurrentMsg->m_messageId != UCE_MSGTYPE_FACILITY)
            return;
        // The script: the text body of the tunnelled data (the intake checked
        // the area against the received length).
        const auto* facility = reinterpret_cast<const cUceFacility*>(UceCurrentMsg);
        const uint8_t* text = nullptr;
        uint32_t length = 0;
        if (facility->m_pduLength == 0 ||
            facility->m_pduInfo.getPduItem(cUcePduInfo::eTLV_SipMimeBody, &text, &length) != PDU_OK || text == nullptr)
            length = 0;
        std::vector<sStep> steps;
        const int wrong = parseScript(reinterpret_cast<const char*>(text), length, steps);
        if (wrong != 0) {
            UCE_TRACE(UCE_TRC_OTHER, 2, "INJECT: script refused at line %d", wrong);
            answer(-wrong);
            return;
        }
        // The distributor takes raised events last in, first out.
        int32_t raised = 0;
        for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
            UceEventHandle<UceCallEvent> handle;
            if (!handle.get()) break;
            handle->set_event_id(static_cast<eUceEventID>(it->id));
            handle->set_owner_model_id(it->owner);
            handle->write_data(0, it->data.data(), static_cast<uint32_t>(it->data.size()));
            if (handle.raise_event_on_distr(distributor) != 0) break;
            ++raised;
        }
        UCE_TRACE(UCE_TRC_OTHER, 4, "INJECT: %d of %zu events raised", raised, steps.size());
        answer(raised);
    }
    int get_svc_start_side() override { return 0; }
    const char* get_service_name() override { return "INJECT"; }
};
}  // namespace

extern "C" void InitUCEService(UceFSModel* host)
{
    host->register_service(new cUceInjectSvcModel(), false);
}
