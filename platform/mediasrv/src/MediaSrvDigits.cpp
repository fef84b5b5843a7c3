#include "MediaSrvDigits.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "SvcMsUtil.h"
#include "UceTrace.h"
#include "VytPaths.h"

namespace MediaSrv
{
namespace
{
#define MSD_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

int32_t word(const sUceMsAction& action, std::size_t offset)
{
    int32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&action) + offset, sizeof v);
    return v;
}

void raiseAnswer(UceDistributor* d, uceModelID_t owner, int32_t kind, int32_t serviceIndex, const std::string& digits)
{
    sSvcMsResponse resp;
    resp.m_resp.m_respKind = kind;
    resp.m_resp.m_success = 1;
    resp.m_resp.m_serviceIndex = serviceIndex;
    std::memcpy(resp.m_digits, digits.data(), std::min(digits.size(), sizeof resp.m_digits - 1));
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvUCEMediaSrvrResp);
    h->set_owner_model_id(owner);
    h->write_data(0, &resp, sizeof resp);
    if (h.raise_event_on_distr(d) != 0) MSD_TRACE(2, "MS: answer for model %d could not be raised", owner);
}

// The next entry of the queue: false when nothing is entered.
bool takeDigits(std::string& out)
{
    const std::string path = vyt::logDir() + "/mediasrv-digits.queue";
    std::vector<std::string> lines;
    {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
    }
    if (lines.empty()) return false;
    out = lines.front();
    const std::string tmp = path + ".tmp";
    {
        std::ofstream rest(tmp, std::ios::trunc);
        for (std::size_t i = 1; i < lines.size(); ++i) rest << lines[i] << '\n';
    }
    std::rename(tmp.c_str(), path.c_str());
    return out != "-";
}
} // namespace

void answerService(const sUceMsAction& action, UceDistributor* d)
{
    const int32_t serviceIndex = word(action, SVC_MS_ACTION_SERVICE_INDEX);
    const bool collect = word(action, SVC_MS_ACTION_COLLECT) == 1;
    const auto owner = static_cast<uceModelID_t>(action.m_requester);
    MSD_TRACE(4, "MS: %s %d for model %d, index %d", collect ? "prompt" : "intercept", action.m_interceptId, owner,
              serviceIndex);
    if (!collect) {
        // Requests without a service index keep the first answer kind.
        raiseAnswer(d, owner, serviceIndex == 0 ? SVC_MS_RESP_UNDER_WAY : SVC_MS_RESP_FINAL, serviceIndex, "");
        return;
    }
    raiseAnswer(d, owner, SVC_MS_RESP_UNDER_WAY, serviceIndex, "");
    std::string digits;
    if (takeDigits(digits)) raiseAnswer(d, owner, SVC_MS_RESP_FINAL, serviceIndex, digits);
}

void answerCollection(UceDistributor* d, uceModelID_t owner, int32_t serviceIndex)
{
    std::string digits;
    if (takeDigits(digits)) raiseAnswer(d, owner, SVC_MS_RESP_FINAL, serviceIndex, digits);
    else MSD_TRACE(4, "MS: nothing entered for the collection of model %d", owner);
}
} // namespace MediaSrv
