// The reason table read from provisioning: each provisioned reason id with
// its primary cause (a Q.850 cause for type 1) and its secondary cause (a SIP
// response code), put in force for the conversions of release causes as
// one whole table. The version text records the configured update time the
// table was read for.
#pragma once

#include <iosfwd>
#include <mutex>
#include <string>

class XdmClient;
struct sip_msg_struct_t;

class cSipReasonTbl
{
public:
    // Reads the table from provisioning and puts it in force: 0 when the
    // query succeeded (the table holds what provisioning holds, the first
    // record of an id winning), 1 when it failed (the table is then empty).
    int sipReadReasonTbl(XdmClient& client);
    int sipReadReasonTbl();

    std::string version() const;
    void setVersion(const std::string& text);

private:
    mutable std::mutex m_versionMutex;
    std::string m_version;
};

extern cSipReasonTbl REASONTBL;

// Text form of the table in force: "SIP REASON TABLE", then for every entry
// in ascending order of its id a line "reasonId=<id>" and the entry's text.
std::ostream& operator<<(std::ostream& os, const cSipReasonTbl& table);

// Main thread: when the configured update time is not the one the table
// was read for, the first process thread is asked to read it again (the
// record carries the update time): true when queued.
bool sipQueueReasonTableUpdate(const std::string& updateTime);
// First process thread: reads the table again; on success it records the
// update time the record carries.
void sipReloadReasonTbl(const sip_msg_struct_t* rec);
