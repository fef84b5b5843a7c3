// Shared by the tests of several areas of the SIP signalling manager (sip/appl).
// A call store that keeps what a call sends its partner node (the standby's
// copies, in the order sent) and does everything else as the process-local
// store does. Made current for its lifetime.
#pragma once

#include "sipEpInfo.h"

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

class cCapturingCallStore : public cSipCallStore
{
public:
    cCapturingCallStore() : m_local(sipNewLocalCallStore()) { sipSetCallStore(this); }
    ~cCapturingCallStore() override
    {
        sipSetCallStore(nullptr);
        for (auto& m : m_msgs)
            std::free(m.first);
    }
    cCapturingCallStore(const cCapturingCallStore&) = delete;
    cCapturingCallStore& operator=(const cCapturingCallStore&) = delete;

    cUagateEndPointInfo* findEndPoint(const char* key) override { return m_local->findEndPoint(key); }
    cUagateEndPointInfo* createEndPoint(const char* key) override { return m_local->createEndPoint(key); }
    int deleteEndPoint(const char* key) override { return m_local->deleteEndPoint(key); }
    cUagateEndPointInfo* findHost(const char* key) override { return m_local->findHost(key); }
    cUagateEndPointInfo* createHost(const char* key) override { return m_local->createHost(key); }
    int deleteHost(const char* key) override { return m_local->deleteHost(key); }
    int lockEpInfo() override { return 0; }
    int unlockEpInfo() override { return 0; }
    int lockEpHost() override { return 0; }
    int unlockEpHost() override { return 0; }
    cSipContext* findContext(int32_t, bool) override { return nullptr; }
    bool isAbleToSend() override { return true; }
    void addToSyncQueue(char* msg, int len) override { m_msgs.emplace_back(msg, len); }
    void updateSessionCounterOnOtherNode(const char*, eSessionCounter, eCounterOperation) override {}
    int sendContextToPartner(const cSipContext&) override { return 0; }
    bool auditRunning() override { return false; }
    int32_t now() override { return m_now; }
    int64_t threadIndex() override { return 0; }

    // The partner messages, each with its length; freed with the store.
    std::vector<std::pair<char*, int>> m_msgs;
    int32_t m_now = 0;

private:
    std::unique_ptr<cSipCallStore> m_local;
};
