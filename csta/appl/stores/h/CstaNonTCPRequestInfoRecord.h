// The pending SOAP requests: a SOAP client has no connection of its own, and
// each of its requests is answered by replying to the platform message that
// carried it. The store keeps, per pending request, the receive information
// of that message under (connection handle, invoke id), in the record-store
// file pool, so that a restart of the process keeps them. Not replicated:
// the platform messages belong to this node.
//
// Results: 0 done, 1 not found, 5 empty invoke id, -1 no block (put), -1 no
// records of the handle (listing).
#pragma once

#include "VytCom.h"

#include <cstdint>
#include <list>

class NonTCPRequestInfoRecord
{
public:
    NonTCPRequestInfoRecord();
    // The first 4 characters of the invoke id, the time now and the part of
    // the receive information a reply needs.
    NonTCPRequestInfoRecord(int32_t connHandle, const char* invokeId, const VytComMsgInfo_t* info);

    char m_invokeId[5];
    uint8_t m_pad[3];
    int32_t m_connHandle;
    int32_t m_timeCreated;
    int32_t m_reserved;
    uint8_t m_msgInfo[VYT_COM_MSGINFO_REPLY_BYTES];

    // The receive information to reply to (the name it was sent to is empty).
    VytComMsgInfo_t msgInfo() const;

    static void setInstance(int instance);
    static int putNonTCPRequestInfoRecordIntoMemory(NonTCPRequestInfoRecord& record);
    // The first record of the handle with that invoke id; with remove set it
    // is also taken out of the store.
    static int getNonTCPRequestInfoRecord(int32_t connHandle, const char* invokeId, NonTCPRequestInfoRecord& out,
                                          bool remove);
    static int delNonTCPRequestInfoRecordFromMemory(int32_t connHandle, const char* invokeId);
    static void delNonTCPRequestInfoRecordsFromMemory(int32_t connHandle);
    // Replaces the list with the records of the handle, in the order stored;
    // -1 (list untouched) when there are none.
    static int getNonTCPRequestInfoRecordsForConnHndl(int32_t connHandle, std::list<NonTCPRequestInfoRecord>& out);
    static int rebuildMappingObjects();
    static void detachStore();
};
static_assert(sizeof(NonTCPRequestInfoRecord) == 124);
