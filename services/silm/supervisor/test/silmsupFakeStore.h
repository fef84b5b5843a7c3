// The supervisor tests' shared store: the agent's list of continuous
// supervisors as the test sets it, and scripted results of the writes and
// of the continued transactions.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "SilmSsalData.h"

namespace silmService
{
// The agent's list as the store keeps it, with scripted results.
class cSilmFakeStore : public cSilmStoreAccess
{
public:
    int readContList(const std::string&, std::vector<cSilmSubscriberEntry>& out) override
    {
        out = list;
        return list.empty() ? SILM_SSAL_NOT_FOUND : 0;
    }
    int readConference(uint32_t, std::vector<cSilmSubscriberEntry>&) override { return SILM_SSAL_NOT_FOUND; }
    bool conferenceExists(uint32_t) override { return false; }
    int createConference(uint32_t, const std::string&, const cSilmSubscriberEntry&, int32_t, int32_t&, int32_t) override
    {
        return SILM_SSAL_FAILED;
    }
    int addParticipant(uint32_t, const cSilmSubscriberEntry&, int32_t, int32_t&, int32_t) override { return SILM_SSAL_FAILED; }
    int deleteParticipant(uint32_t, const cSilmSubscriberEntry&, int32_t, int32_t&, int32_t) override
    {
        return SILM_SSAL_FAILED;
    }
    int addContSupervisor(const std::string&, const cSilmSubscriberEntry&, int32_t, int32_t& handle, int32_t) override
    {
        ++adds;
        handle = 41;
        return addResult;
    }
    int removeContSupervisor(const std::string&, const cSilmSubscriberEntry& who, int32_t, int32_t& handle,
                             int32_t) override
    {
        ++removes;
        handle = 42;
        if (removeResult == SILM_SSAL_DONE && eraseOnRemove)
            for (auto it = list.begin(); it != list.end(); ++it)
                if (it->m_number == who.m_number) {
                    list.erase(it);
                    break;
                }
        return removeResult;
    }
    // The whisper or security mark of the listed supervisor of that call,
    // unless the result is scripted to fail.
    int setContFlag(const std::string&, const sCommonContextId& context, bool whisper, bool on) override
    {
        if (flagResult == SILM_SSAL_DONE)
            for (cSilmSubscriberEntry& e : list)
                if (std::memcmp(&e.m_context, &context, sizeof context) == 0) (whisper ? e.m_whisper : e.m_secure) = on;
        return flagResult;
    }
    int findParticipant(cSilmSubscriberEntry&) override { return SILM_SSAL_NOT_FOUND; }
    int modifyParticipant(const cSilmSubscriberEntry&) override { return SILM_SSAL_FAILED; }
    int continueTransaction(int32_t& handle, bool response, const void*, bool, int32_t, int32_t) override
    {
        continued.push_back({handle, response});
        return continueResult;
    }
    int addResult = SILM_SSAL_DONE, removeResult = SILM_SSAL_DONE, continueResult = SILM_SSAL_DONE;
    int flagResult = SILM_SSAL_DONE;
    // A removal done at once takes the supervisor off the list.
    bool eraseOnRemove = false;
    int adds = 0, removes = 0;
    std::vector<std::pair<int32_t, bool>> continued;
    std::vector<cSilmSubscriberEntry> list;
};

}  // namespace silmService
