// Reports of the fill level of the process's pools and tables to the node's
// resource monitor, which raises the threshold alarms: 32 resources are
// registered, and once each has its monitor id, the current use of each is
// sent every 2 seconds by the thread sipResourceMonitorThread.
#pragma once

#include "ResMon.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

constexpr int SIP_RESMON_RESOURCES = 32;

// Resources 15 to 31 are tables whose entries are counted.
enum resource_t : int32_t
{
    SIP_RES_TRANSACTION = 15,
    SIP_RES_AUTH_INFO = 16,
    SIP_RES_UA_CSTA = 17,
    SIP_RES_E911_APPL = 18,
    SIP_RES_CONTEXT0_TABLE = 19,
    SIP_RES_LCONF_TABLE = 31,
};

class cSipResMon
{
public:
    cSipResMon()
    {
        for (int32_t& id : m_ids)
            id = -1;
    }
    // Steps 1-2: the monitor alias, process name and standby flag of the
    // instance key, the 32 descriptors, every monitor id -1.
    void setup(int32_t instanceKey, const std::string& ownAlias);
    const std::string& monitorAlias() const { return m_alias; }
    const std::string& processName() const { return m_processName; }
    bool standby() const { return m_standby; }
    const cResource& descriptor(int resource) const { return m_resources[resource]; }
    // Where the messages go (tests play the monitor under another name).
    void setMonitorAlias(const std::string& alias) { m_alias = alias; }

    // Sends the register message of one resource: 0 sent, else the error.
    int sendRegister(int resource);
    // The monitor's answers.
    void setId(const resMonVytMsg_t& msg);
    void setReRegister();
    int32_t monitorId(int resource) const;
    // The first resource still without id, or SIP_RESMON_RESOURCES.
    int firstWithoutId() const;
    // One reporting pass: a flagged resource is registered again, every
    // other one updated. The number of messages sent.
    int reportCycle();
    // Current use of a resource.
    static int32_t currentUse(int resource);

private:
    // A failed send is written to the operator log once per kind until a
    // send of that kind succeeds again; the repeats are traced. A monitor
    // that this process never reached or heard from and whose name the
    // platform never knew (the node runs none) is not logged at all.
    void sendFailed(int kind, int error);
    bool monitorEverKnown() const;
    void sendSucceeded(int kind);

    std::string m_alias;
    std::string m_processName;
    bool m_standby = false;
    cResource m_resources[SIP_RESMON_RESOURCES];
    mutable std::mutex m_mutex;
    int32_t m_ids[SIP_RESMON_RESOURCES];
    bool m_reRegister[SIP_RESMON_RESOURCES] = {};
    bool m_failureLogged[2] = {};
    std::atomic<bool> m_monitorSeen{false};
};

extern cSipResMon gSipResMon;

// The thread: registration, then the reports until shut-down.
void* sipResourceMonitorThread(void*);
// Sends the register message of one resource.
void sipResMonSendRegister(int resource);
// The monitor's id of a resource (main thread, SRS_RESMON_ID).
void sipSetResMonID(const resMonVytMsg_t* msg);
// The monitor asks for every resource again (main thread, SRS_RESMON_RE_REGISTER).
void sipResMonSetReRegister();
// Current use of resources 15 to 31 (0 for other numbers).
int32_t getHashTableCount(int32_t resource);
// Trace and operator-log entry of a failed send ("register" or "update").
void logSendMessageToResmonError(const char* kind, const char* alias, int error);
