// The monitor record store: one 120-byte record for every CSTA monitor,
// kept in the record-store file pool (survives a restart) and indexed in
// memory by cross-reference id and by device DN.
//
// The device index holds several monitors per device and leaves out the
// monitors parked under a disconnect handle (an application whose link
// dropped while its session may come back). Bulk monitors watch the pseudo
// device "BBBB" and receive the events of every device whose subscriber
// data allows it. The store keeps the monitoring state of each device in
// the CSTA application data in step with its monitors.
//
// Results: 0 done, 1 not found, 4 duplicate id, 5 invalid record, -1 no
// block. The plain forms of the changes run their Async form and, on 0,
// send the change to the partner node.
#pragma once

#include "CstaReplication.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

// Replicated methods of the store (object id 1).
constexpr int CSTA_REPL_OBJ_MONITOR = 1;
enum eMonitorMethod : int
{
    MON_PUT = 8,
    MON_DEL = 9,
    MON_DEL_OF_CONNECTION = 22,
    MON_SET_FILTER1 = 30,
    MON_SET_FILTER2 = 31,
    MON_SET_FILTER3 = 32,
    MON_SET_CONN_HANDLE = 58,
    MON_SET_CONTROLLING_APP = 62,
};

class CstaMonitorRecord
{
public:
    CstaMonitorRecord();
    explicit CstaMonitorRecord(const char* xrefId);

    char m_deviceDN[33];
    uint8_t m_pad1[3];
    int32_t m_connHandle;
    bool m_controllingApp;
    char m_sessionId[11];
    int32_t m_filter1;
    int32_t m_filter2;
    int32_t m_filter3;
    char m_requester[33];
    char m_monitorXrefId[19];
    bool m_networkInterfaceDevice;
    uint8_t m_pad2[3];

    static constexpr const char* BULK_DEVICE = "BBBB";
    static constexpr const char* BULK_XREF_PREFIX = "XR:BBBB";
    // The internal application's (dispatcher process) connection handle.
    static constexpr int32_t INTERNAL_APP_HANDLE = -2147483647;

    static void setInstance(int instance);

    // ---- ids ----------------------------------------------------------------------------------
    // "<instance digits><seconds % 10000><counter 1..9999>", at most 18
    // characters; the counter value used.
    static int32_t createMonitorXrefId(char out[19]);
    // "XR:BBBB<n>", n one more than the highest bulk number in use.
    static std::string GetNextBulkMonitorXref();

    // ---- reads --------------------------------------------------------------------------------
    static int countCstaMonitorRecordsInMemory(int32_t& count);
    static int countCstaMonitorRecordsWithSameDN(const char* dn, int32_t& count);
    static int isDNMonitored(const char* dn, bool& monitored);
    static int getCstaMonitorRecordFromMemory(const char* xrefId, CstaMonitorRecord& out);
    static int getDeviceDN(const char* xrefId, char out[33]);
    // The monitors of the device and the bulk monitors that may watch it
    // (copies; a bulk copy's id is ":webRTC" or empty). Without the bulk
    // owner, the bulk monitors of the bulk-monitor connection are left out.
    // 0 when count > 0, else 1.
    static int getCstaMonitorRecordFromMemory(const char* dn, std::list<CstaMonitorRecord>& out, int32_t& count,
                                              bool includeBulkOwner);
    // The connection that owns the bulk monitors (the internal application's,
    // or the connection flagged as carrying them).
    static bool getBulkMonitorConnectionHandle(int32_t& handle);
    // Copies of the monitors of a connection, in id order; with remove set
    // they are also taken out of the indexes (their blocks stay in use until
    // deleted by id).
    static int getCstaMonitorRecordFromMemory(int32_t connHandle, std::list<CstaMonitorRecord>& out, int32_t& count,
                                              bool remove);

    // ---- changes ------------------------------------------------------------------------------
    static int putCstaMonitorRecordIntoMemory(CstaMonitorRecord& record);
    static int putCstaMonitorRecordIntoMemoryAsync(CstaMonitorRecord& record);
    static int setMonitorFilterBitMask1(const char* xrefId, int32_t mask);
    static int setMonitorFilterBitMask1Async(const char* xrefId, int32_t mask);
    static int setMonitorFilterBitMask2(const char* xrefId, int32_t mask);
    static int setMonitorFilterBitMask2Async(const char* xrefId, int32_t mask);
    static int setMonitorFilterBitMask3(const char* xrefId, int32_t mask);
    static int setMonitorFilterBitMask3Async(const char* xrefId, int32_t mask);
    static int setControllingApp(const char* xrefId, bool controlling);
    static int setControllingAppAsync(const char* xrefId, bool controlling);
    // Records (start) or withdraws the monitoring of the record's device by
    // its connection's application in the provisioning data; originate: the
    // change is also made on the partner. The store does this itself when a
    // record is stored or deleted; a monitor that is taken over again calls
    // it to mark its device anew.
    static bool SetSDALMonitoringStatus(const CstaMonitorRecord& record, bool start, bool originate);
    // 0 also for an unknown id (and the delete is still sent).
    static int delCstaMonitorRecordFromMemory(const char* xrefId);
    static int delCstaMonitorRecordFromMemoryAsync(const char* xrefId);
    // The monitors of a connection. appAddress, when not empty, is the
    // address of the connection's application, taken while its connection
    // record still existed: the monitoring of the devices is withdrawn under
    // it even when the record is gone by now (else the record gives it).
    static int delCstaMonitorRecordsFromMemory(int32_t connHandle, const std::string& appAddress = {});
    static int delCstaMonitorRecordsFromMemoryAsync(int32_t connHandle, const std::string& appAddress = {});
    // Moves the monitors of a connection to another handle on the work
    // thread (a disconnect handle parks them, a live handle brings them
    // back); always 0. Until a move to a live handle has run, the look-ups
    // by device (the list by DN, isDNMonitored, the count by DN) wait for it
    // off the work thread, so an event of a session just taken up finds its
    // monitors on the new connection.
    static int setMonitorConnHndl(int32_t oldHandle, int32_t newHandle);
    static int setMonitorConnHndlAsync(int32_t oldHandle, int32_t newHandle);
    // Runs the move of setMonitorConnHndlAsync for the listed monitors now
    // (the work thread's part; ids no longer stored are skipped).
    static void moveMonitors(const std::vector<std::string>& xrefIds, int32_t newHandle, bool synch);

    // Applies one change of the partner (object id 1); false when refused.
    static bool applyReplicated(const sRemoteMethodCall& call);

    // ---- restart ------------------------------------------------------------------------------
    static int rebuildMappingObjects();
    // For a refresh from the partner: frees every record locally (nothing
    // replicated, no outside data written), and the images of all records.
    static void clearStoreAsync();
    static std::vector<std::string> recordImages();
    static void detachStore();
};
static_assert(sizeof(CstaMonitorRecord) == 120);
