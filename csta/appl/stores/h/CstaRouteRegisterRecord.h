// The route register record store: one 76-byte record for every route
// registration, tying a route register id to the device whose calls an
// application routes and to that application's connection. Records live in
// the record-store file pool (they survive a restart), indexed by id and by
// device; each registration is also kept in the CSTA application data, and
// one that cannot be kept there is not stored.
//
// Results: 0 done, 1 not found, 4 duplicate id, 5 invalid record, -1 no
// block, -5 refused by the application data. The plain forms of the changes
// run their Async form and, on 0, send the change to the partner node.
#pragma once

#include "CstaReplication.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

// Replicated methods of the store (object id 6).
constexpr int CSTA_REPL_OBJ_ROUTE_REGISTER = 6;
enum eRouteRegisterMethod : int
{
    RR_PUT = 74,
    RR_DEL = 75,
    RR_DEL_OF_CONNECTION = 76,
    RR_SET_CONN_HANDLE = 78,
};

class CstaRouteRegisterRecord
{
public:
    CstaRouteRegisterRecord();
    CstaRouteRegisterRecord(const char* deviceDN, const char* routeRegId, int32_t connHandle);

    char m_routeingDeviceDN[33];
    char m_routeRegisterId[39];
    int32_t m_connHandle;

    static void setInstance(int instance);
    // "R<counter 1..99999, five digits><device>", at most 38 characters.
    static void createRouteRegId(const char* deviceDN, int32_t connHandle, char out[39]);

    static int getCstaRouteRegisterRecordByRegId(const char* regId, CstaRouteRegisterRecord& out);
    static int getCstaRouteRegisterRecordByDevice(const char* deviceDN, CstaRouteRegisterRecord& out);
    static int getDeviceDN(const char* regId, char out[33]);
    static int isDNRouteing(const char* deviceDN, bool& routeing);
    // Copies of the registrations of a connection, device order (those left
    // out of the device index are not found); with remove set they are also
    // deleted.
    static int getCstaRouteRegisterRecordsFromMemory(int32_t connHandle, std::list<CstaRouteRegisterRecord>& out,
                                                     int32_t& count, bool remove);

    static int putCstaRouteRegisterRecordIntoMemory(CstaRouteRegisterRecord& record);
    static int putCstaRouteRegisterRecordIntoMemoryAsync(CstaRouteRegisterRecord& record);
    // 0 also for an unknown id (and the delete is still sent).
    static int delCstaRouteRegisterRecordFromMemory(const char* regId);
    static int delCstaRouteRegisterRecordFromMemoryAsync(const char* regId);
    // The registrations of a connection. appAddress, when not empty, is the
    // address of the connection's application, taken while its connection
    // record still existed: they are withdrawn under it even when the record
    // is gone by now (else the record gives it).
    static int delCstaRouteRegisterRecordsFromMemory(int32_t connHandle, const std::string& appAddress = {});
    static int delCstaRouteRegisterRecordsFromMemoryAsync(int32_t connHandle, const std::string& appAddress = {});
    // Moves the registrations of a connection to another handle on the work
    // thread; always 0.
    static int setRouteRegisterConnHndl(int32_t oldHandle, int32_t newHandle);
    static int setRouteRegisterConnHndlAsync(int32_t oldHandle, int32_t newHandle);
    // The work thread's part of the move (ids no longer stored are skipped).
    static void moveRegistrations(const std::vector<std::string>& regIds, int32_t newHandle, bool synch);

    static bool applyReplicated(const sRemoteMethodCall& call);
    static int rebuildMappingObjects();
    // For a refresh from the partner: frees every record locally (nothing
    // replicated, no outside data written), and the images of all records.
    static void clearStoreAsync();
    static std::vector<std::string> recordImages();
    static void detachStore();
};
static_assert(sizeof(CstaRouteRegisterRecord) == 76);
