// Test-only service plug-in that raises information events into a running
// call, as the services that send them would: CSTA information (32),
// call-management information (37), multi-way call information (25, 26) and
// the operation requests of a monitoring application (85) with the records a
// test writes, after starting the services the script names on the call
// (the model an operation request is for, as its requester would have). A
// FACILITY addressed to the service's
// model carries the script (UceInjectScript.h); the whole script is parsed
// before anything is raised, so a wrong line raises nothing. The events go
// onto the distributor in the script's order, after the FACILITY. An
// operation's answer for this service (event 85) goes back to the sender of
// the last script, as a requester would take it.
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
    int32_t start = 0;  // a service to start on the call, or 0: an event
    int line = 0;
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

UceFSModel* gHost = nullptr;

// One line into the steps; false when it is wrong.
bool parseLine(const std::string& line, int lineNo, std::vector<sStep>& steps)
{
    size_t pos = 0;
    const std::string cmd = word(line, pos);
    if (cmd.empty() || cmd[0] == '#') return true;
    if (cmd == "start") {
        int64_t model = 0;
        if (!number(word(line, pos), model) || model < UceFSModel::FIRST_SERVICE ||
            model > UCE_CALL_SIDE_LAST_SERVICE || model == UCE_INJECT_MODEL)
            return false;
        sStep step;
        step.start = static_cast<int32_t>(model);
        step.line = lineNo;
        steps.push_back(std::move(step));
        return word(line, pos).empty();
    }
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
    if (steps.empty() || steps.back().start != 0) return false;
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
        if (!parseLine(line, lineNo, steps)) return lineNo;
        start = end + 1;
    }
    return steps.empty() ? lineNo + 1 : 0;
}

// The sender of the last script (its alias and context): an operation's
// answer for this service goes there.
char gSender[17] = {};
sCommonContextId gSenderContext{};

// A FACILITY to the script's sender from the current call: the response
// code and, when given, a text body.
void tell(const char* dest, const sCommonContextId& destContext, int32_t result, const std::string& body = "")
{
    cUceFacility reply;
    auto& h = *reinterpret_cast<cUceBaseMsg*>(&reply);
    h.m_sourceContext = UceCurrCtxname;
    h.m_destContext = destContext;
    h.m_sourceAliasName.set(My_alias_with_backup);
    h.m_callSide = UCE_INJECT_MODEL;
    reply.m_responseCode = result;
    reply.m_pduInfo.init(reply.m_pduLength, cUcePduInfo::kControlValue);
    if (!body.empty())
        reply.m_pduInfo.addPduItem(cUcePduInfo::eTLV_SipMimeBody, body.data(), static_cast<uint32_t>(body.size()));
    reply.m_pduLength = reply.m_pduInfo.length();
    VytComMsg_t msg{UCE_VYT_MSGTYPE_CALL, UCE_VYT_MSG_VERSION, static_cast<int32_t>(reply.sendLength()), &reply};
    QuvVytComSendMessage(dest, &msg, 2, 0);
}

void answer(int32_t result)
{
    const cUceBaseMsg* in = UceCurrentMsg;
    std::memcpy(gSender, in->m_sourceAliasName.aliasName, 16);
    gSender[16] = '\0';
    gSenderContext = in->m_sourceContext;
    tell(gSender, gSenderContext, result);
}

// An operation's answer (event 85) for this service, as a requester would
// take it: told to the last script's sender as "operation-answer <type>
// <code>" (the answer's type at byte 0, its code at byte 12).
void passOperationAnswer(const UceCallEvent& event)
{
    if (gSender[0] == '\0') return;
    int32_t type = 0, code = 0;
    std::memcpy(&type, event.get_data(), sizeof type);
    std::memcpy(&code, event.get_data() + 12, sizeof code);
    tell(gSender, gSenderContext, 0, "operation-answer " + std::to_string(type) + " " + std::to_string(code));
}

class cUceInjectSvcModel : public UceSvcModel
{
public:
    cUceInjectSvcModel() : UceSvcModel(UCE_INJECT_MODEL, kInjectPriority) {}

    void process(UceEvent* event, UceDistributor* distributor) override
    {
        if (event->get_event_id() == EvUCEExoBargeIn && event->get_owner_model_id() == UCE_INJECT_MODEL) {
            if (const auto* call = dynamic_cast<const UceCallEvent*>(event)) passOperationAnswer(*call);
            return;
        }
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
        // The services first, in the script's order: one that is neither
        // running nor starts refuses the rest of the script.
        for (const sStep& step : steps) {
            if (step.start == 0 || gHost == nullptr) continue;
            if (gHost->get_service_state(step.start) != 0 || gHost->initiate_service(step.start) == 0) continue;
            UCE_TRACE(UCE_TRC_OTHER, 2, "INJECT: service %d did not start (line %d)", step.start, step.line);
            answer(-step.line);
            return;
        }
        // The distributor takes raised events last in, first out.
        int32_t raised = 0;
        size_t events = 0;
        for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
            if (it->start != 0) continue;
            ++events;
            UceEventHandle<UceCallEvent> handle;
            if (!handle.get()) break;
            handle->set_event_id(static_cast<eUceEventID>(it->id));
            handle->set_owner_model_id(it->owner);
            handle->write_data(0, it->data.data(), static_cast<uint32_t>(it->data.size()));
            if (handle.raise_event_on_distr(distributor) != 0) break;
            ++raised;
        }
        UCE_TRACE(UCE_TRC_OTHER, 4, "INJECT: %d of %zu events raised", raised, events);
        answer(raised);
    }
    int get_svc_start_side() override { return 0; }
    const char* get_service_name() override { return "INJECT"; }
};
}  // namespace

extern "C" void InitUCEService(UceFSModel* host)
{
    gHost = host;
    host->register_service(new cUceInjectSvcModel(), false);
}
