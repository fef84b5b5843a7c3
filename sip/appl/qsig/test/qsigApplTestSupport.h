// Helpers of the QSIG application's tests: a small store with QSIG
// applications, and a pooled dialog that records what its application
// hands it to send (method or response code, headers, body) instead of
// sending it.
#pragma once

#include "sipDialogBase.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipDynShmData.h"
#include "sipQsigAppl.h"
#include "sipShm.h"
#include "sipUtils.h"

#include "OpRtt.h"
#include "VytTestDirs.h"
#include "sipCmnTrace.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace qsigtest
{
// The offer of a gateway's INVITE and the engine's answer to it.
inline const char* const kGatewaySdp = "v=0\r\no=- 3 3 IN IP4 10.0.0.31\r\ns=-\r\nc=IN IP4 10.0.0.31\r\nt=0 0\r\n"
                                       "m=audio 4000 RTP/AVP 0\r\n";
inline const char* const kEngineSdp = "v=0\r\no=- 7 7 IN IP4 10.0.0.9\r\ns=-\r\nc=IN IP4 10.0.0.9\r\nt=0 0\r\n"
                                      "m=audio 5004 RTP/AVP 0\r\n";

// What the process traced (every level up to detail) while run ran, read
// from a trace file of its own; tracing is off again afterwards. As in the
// signalling manager, the libraries' facility (that of the QSIG library's
// own lines among them) is the process's "SIP".
template <typename tRun>
std::string tracedBy(tRun&& run)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("qsig-trace-").c_str(), 1);
    OpRttReopen();
    if (OpRttInternalTraceTrid < 0)
        OpRttRegFacility(&OpRttInternalTraceTrid, "SIP");
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
    run();
    OpRttSetFacilityMask(sipTraceId(), 0);
    return vyttest::readFile(OpRttTraceFilePath());
}

// The trace holds a line that ends with text.
inline bool traceHasLineEnding(const std::string& trace, const std::string& text)
{
    for (std::size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1))
    {
        const std::size_t end = at + text.size();
        if (end == trace.size() || trace[end] == '\n' || trace[end] == '\r')
            return true;
    }
    return false;
}

// The level word of the prefix of the first trace line that holds text
// ("INFO", "ERROR", ...), or what stands in its place; empty when no line
// holds it.
inline std::string levelWordOfLine(const std::string& trace, const std::string& text)
{
    const std::size_t at = trace.find(text);
    if (at == std::string::npos)
        return std::string();
    const std::size_t lineStart = trace.rfind('\n', at);
    const std::size_t open = trace.find('[', lineStart == std::string::npos ? 0 : lineStart + 1);
    const std::size_t colon = open == std::string::npos ? open : trace.find(':', open);
    if (colon == std::string::npos || colon > at)
        return std::string();
    return trace.substr(open + 1, colon - open - 1);
}

// The trace lines written from a source whose name starts with source,
// but for those whose text starts with one of others: in bad those whose
// level slot holds no level word of the trace writer, or whose text repeats
// a prefix of that shape after the writer's; the count of all of them is
// returned.
inline std::size_t linesOfSource(const std::string& trace, const std::string& source, std::vector<std::string>& bad,
                                 const std::vector<std::string>& others = {})
{
    static const std::set<std::string> kLevelWords = {"ERROR",        "INFO", "ENTRY_EXIT", "HEX",  "DYN_SHM_ERR",
                                                      "DYN_SHM_INFO", "APP",  "DLG",        "TX",   "SIP_MEM_MGT",
                                                      "DEBUG",        "PERF", "IN_DETAIL",  "TRACE"};
    static const std::regex kPrefix(R"(^[^\[]*\[([^\] \[:]+): ([^\] \[]+)_([0-9]+)\] )");
    static const std::regex kRepeated(R"(^\[[^\] \[]+: [^\] \[]+_[0-9]+\] )");
    std::size_t seen = 0;
    std::size_t at = 0;
    while (at < trace.size())
    {
        std::size_t end = trace.find('\n', at);
        if (end == std::string::npos)
            end = trace.size();
        const std::string line = trace.substr(at, end - at);
        at = end + 1;
        std::smatch m;
        if (!std::regex_search(line, m, kPrefix) || m[2].str().rfind(source, 0) != 0)
            continue;
        const std::string text = line.substr(static_cast<std::size_t>(m.position(0) + m.length(0)));
        bool other = false;
        for (const std::string& o : others)
            other = other || text.rfind(o, 0) == 0;
        if (other)
            continue;
        ++seen;
        if (kLevelWords.count(m[1].str()) == 0 || std::regex_search(text, kRepeated))
            bad.push_back(line);
    }
    return seen;
}

// The store of instance 11: 64 contexts, 20 dialogs, 8 QSIG applications,
// 8 session timers.
inline bool attachQsigStore()
{
    sSipShmConfig c{};
    c.contexts = 64;
    c.contextsPerRange = 32;
    c.endPointInfo = 10;
    c.endPointHosts = 10;
    c.callAppl = 10;
    c.dialogs = 20;
    c.dialogStrPoolSize = 64;
    c.qsigAppl = 8;
    c.nwCpuEntries = 8;
    c.sessionTimers = 8;
    pSipDynShmData = new cSipDynShmData(11, c, true);
    if (!pSipDynShmData->ready())
        return false;
    pSipDynShmData->Init();
    return true;
}

// Whatever a test left of the calls ids: each QSIG application goes with
// its dialogs.
inline void freeQsigAppls(const std::vector<std::string>& ids)
{
    for (const std::string& id : ids)
    {
        int rc = 0;
        if (cSipQsigAppl* appl = cSipShmData::findSipQsigApplByKey(id.c_str(), rc))
            appl->sipFreeAppl();
    }
}

// The received message carries qsig as its QSIG body.
inline void attachQsigBody(sip_msg_struct_t& rec, const std::vector<uint8_t>& qsig)
{
    auto* body = static_cast<tSippContentControlInfo*>(std::calloc(1, sizeof(tSippContentControlInfo)));
    body->m_length = static_cast<uint32_t>(qsig.size());
    std::memcpy(body->m_buffer, qsig.data(), qsig.size());
    rec.pSipp = body;
    rec.m_flags |= sip_msg_struct_t::FLAG_QSIG_STATE;
}

struct sSent
{
    std::string method;
    std::string headers;
    std::string body;
    int32_t epId = 0;
    // The top Via branch: of a request, or of the request a response answers.
    std::string branch;
    // The call's trace id handed to the dialog, and whether the dialog
    // traces the message under it.
    int32_t traceId = 0;
    bool traced = false;
};
inline std::vector<sSent> gSent;

class cCapturingDialog : public cSipDialogBase
{
public:
    int process_event(cSipEvent& event) override
    {
        if (event.m_eventId >= cSipEvent::eSendRequest && event.m_eventId <= cSipEvent::eSend6XX &&
            event.m_data != nullptr)
        {
            const auto* data = static_cast<const cMidDialogSendMsgData*>(event.m_data);
            gSent.push_back({data->m_methodOrCode, data->m_headers,
                             std::string(data->m_body.m_text != nullptr ? data->m_body.m_text : "",
                                         static_cast<std::size_t>(data->m_body.m_length)),
                             data->m_epId, data->m_branch, data->m_traceId, data->m_detailedTrace});
        }
        return 0;
    }

    // A new one in the store's dialog pool under key, the application's
    // current dialog.
    static cSipDialogBase* attach(cSipBaseCallpAppl& appl, const std::string& key)
    {
        int rc = -1;
        cSipDialogBase* dialog = cSipShmData::getNewDialog(key.c_str(), nullptr, rc);
        EXPECT_NE(dialog, nullptr);
        if (dialog == nullptr)
            return nullptr;
        ::new (dialog) cCapturingDialog();
        dialog->setKey(key.c_str());
        cSipShmData::insertDialogList(dialog, rc);
        dialog->m_parent.Set(&appl);
        appl.sipAddDialogToList(dialog);
        appl.setActiveDialog(dialog);
        return dialog;
    }
};
static_assert(sizeof(cCapturingDialog) == sizeof(cSipDialogBase));

// The QSIG of a request this side sent: the part after the QSIG part's
// headers, or the whole body when it is QSIG alone.
inline std::vector<uint8_t> sentQsig(const sSent& sent)
{
    std::string qsig = sent.body;
    if (sent.headers.find("Content-Type: application/QSIG") == std::string::npos)
    {
        const std::size_t at = sent.body.find("handling=required\r\n\r\n");
        qsig = at == std::string::npos ? std::string() : sent.body.substr(at + 21);
    }
    return std::vector<uint8_t>(qsig.begin(), qsig.end());
}

// The value of the header line name in headers (empty when none).
inline std::string headerValue(const std::string& headers, const std::string& name)
{
    const std::string key = name + ": ";
    const std::size_t at = headers.find(key);
    if (at == std::string::npos)
        return {};
    const std::size_t end = headers.find("\r\n", at);
    return headers.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
}

// The Q.931 message type of tunnelled octets (two-octet call reference).
inline uint8_t qsigTypeOf(const std::string& qsig)
{
    return qsig.size() > 4 && qsig[1] == 2 ? static_cast<uint8_t>(qsig[4]) : 0;
}
}  // namespace qsigtest
