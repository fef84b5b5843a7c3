// The connection record store: one 240-byte record for every connection
// through which an application reaches ctigate, kept in the record-store
// file pool (survives a restart) and indexed in memory by handle and by
// system-status registration id.
//
// Handles: transport connections use the transport's positive ids; -1 is
// CSTA over SIP (never stored; a look-up yields a built-in record); -2 to
// -257 are SOAP clients; -258 downwards are disconnect handles of other
// stores; 0x80000001 is the internal application.
//
// Results: 0 done, 1 no such record (or no block for a put), 4 the handle is
// already stored. The plain forms of put, delete and the replicated setters
// run their Async form and, on 0, send the change to the partner node.
#pragma once

#include "CstaMemBlockPool.h"
#include "VytTm.h"
#include "cMsgIPAddress.h"

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

enum eCstaConnectionType : int32_t
{
    CONN_TYPE_TTUD = 0,
    CONN_TYPE_SIP = 1,
    CONN_TYPE_SOAP = 2,
    CONN_TYPE_VYT = 3,
};

// Connection flags (only ever added).
constexpr int32_t CSTA_CONN_FLAG_CLEANUP = 1;
constexpr int32_t CSTA_CONN_FLAG_DISPPROC_MONITORS = 2;

struct sockAddr_t
{
    cMsgIPAddress ip;
    uint16_t port;
    uint8_t pad[2];
};
static_assert(sizeof(sockAddr_t) == 24);

// Replicated methods of the store (object id 2).
constexpr int CSTA_REPL_OBJ_CONNECTION = 2;
constexpr int CSTA_REPL_CONN_PUT = 10;
constexpr int CSTA_REPL_CONN_DEL = 11;
constexpr int CSTA_REPL_CONN_SET_REG_ID = 12;
constexpr int CSTA_REPL_CONN_SET_RETRY = 80;
constexpr int CSTA_REPL_CONN_SET_TTUD = 84;


class CstaConnectionRecord
{
public:
    CstaConnectionRecord();

    sockAddr_t m_localAddr;
    char m_localAddrText[50];
    uint8_t m_pad1[2];
    sockAddr_t m_remoteAddr;
    char m_remoteAddrText[50];
    uint8_t m_pad2[2];
    int32_t m_connHandle;
    char m_ttudProc[16];
    VytTmTimerId m_timerId;
    char m_timerInvokeId[5];
    uint8_t m_pad3[3];
    int32_t m_connType;
    char m_sysStatRegId[33];
    uint8_t m_pad4[3];
    int32_t m_timeConnected;
    int32_t m_retryCount;
    int32_t m_flags;

    static constexpr int32_t SIP_HANDLE = -1;
    static constexpr int32_t FIRST_SOAP_HANDLE = -2;
    static constexpr int32_t LAST_SOAP_HANDLE = -257;
    static constexpr int32_t FIRST_DISCONNECT_HANDLE = -258;
    static constexpr int32_t LAST_DISCONNECT_HANDLE = -2147483646;

    // ---- the store ------------------------------------------------------------------------
    static void setInstance(int instance);
    static int putCstaConnectionRecordIntoMemory(CstaConnectionRecord& record);
    static int putCstaConnectionRecordIntoMemoryAsync(CstaConnectionRecord& record);
    static int delCstaConnectionRecordFromMemory(int32_t handle);
    static int delCstaConnectionRecordFromMemoryAsync(int32_t handle);
    static int getCstaConnectionRecordFromMemory(int32_t handle, CstaConnectionRecord& out);
    // First record, in handle order, of that type and remote address (and port).
    static int getCstaConnectionRecordFromMemory(CstaConnectionRecord& out, const sockAddr_t* remote,
                                                 eCstaConnectionType type, bool portCheck);
    static int getCstaConnectionRecordFromMemory(const char* sysStatRegId, CstaConnectionRecord& out);
    static int getAllCstaConnectionRecordsFromMemory(std::list<CstaConnectionRecord>& out, int& count);
    static int countCstaConnectionRecordsInMemory(int& count);
    // Indexes the records found in the files (at start).
    static int rebuildMappingObjects();
    // Forgets the indexes and unmaps the files (tests that simulate a restart).
    // For a refresh from the partner: frees every record locally (nothing
    // replicated, no outside data written), and the images of all records.
    static void clearStoreAsync();
    static std::vector<std::string> recordImages();
    static void detachStore();

    // ---- fields ---------------------------------------------------------------------------
    static int setTTUDProc(int32_t handle, const char* alias);
    static int setTTUDProcAsync(int32_t handle, const char* alias);
    static int getTTUDProc(int32_t handle, char out[16]);
    static int setRetryCount(int32_t handle, int32_t count);
    static int setRetryCountAsync(int32_t handle, int32_t count);
    static int setSysStatRegId(int32_t handle, const char* id);
    static int setSysStatRegIdAsync(int32_t handle, const char* id);
    static int putTimerData(int32_t handle, const VytTmTimerId* timer, const char* invokeId);
    static int getTimerData(int32_t handle, VytTmTimerId** timer, char** invokeId);
    static int getConnectionType(int32_t handle, eCstaConnectionType& type);
    static int getAddresses(int32_t handle, sockAddr_t& remote, sockAddr_t& local);
    static int getStrAddresses(int32_t handle, const char*& remote, unsigned short& remotePort, const char*& local,
                               unsigned short& localPort);
    // The remote address text of the connection's application ("0.0.0.0"
    // for CSTA over SIP), copied under the store lock; 1 when unknown.
    static int getRemoteAddressText(int32_t handle, std::string& out);
    static int clearIPConnections(int32_t handle);
    static int SetConnectionFlag(int32_t handle, int32_t flags);
    // The lowest handle whose flags share a bit with these; false when none.
    static bool FindConnectionWithFlag(int32_t flags, int32_t& handle);

    // ---- handles and ids ------------------------------------------------------------------
    static bool getNextSOAPConnectionHandle(int32_t& handle);
    // A connection cleaned up on the work thread keeps its handle until that
    // clean-up ends: a new SOAP connection never gets the handle while the
    // old connection's monitors and record are still being removed (the
    // removal would take the new connection's with them).
    static void holdHandleForCleanup(int32_t handle);
    static void releaseHandleAfterCleanup(int32_t handle);
    static int32_t getNextDisconnectHandle();
    static void updateDisconnectHandle(int32_t handle);
    // "1ss".."256ss" in a ring, skipping ids in use; "0ss" when 256 are in use.
    static void generateSysRegID(char out[33]);
    // An enterprise gateway's id is its gateway id ("yoc-ebg" when its
    // application record cannot be read); any other application's as above.
    static void generateSysRegID(bool enterpriseGateway, int32_t handle, char out[33]);

    // ---- SOAP applications ----------------------------------------------------------------
    // True for a SOAP connection whose application is an enterprise gateway.
    static bool isConnectionHandleForPelantrova(int32_t handle);
    // Writes status fields of the connection's application to its
    // provisioned data: bits as SDAL's update bits (SOAP heartbeat status,
    // application connection status). 1 when the application is unknown.
    static int SetSDALCstaAppStatus(int32_t handle, int bits, int32_t connStatus, int32_t soapHeartbeatStatus);
    // Shut-down and stand-by: cancels every SOAP connection's supervision
    // timer and empties its timer fields (locally only).
    static void KillSOAPTimers();
    // Take-over: supervises again every SOAP connection without a running
    // timer (an enterprise gateway with the repeat timer, any other with a
    // SystemStatus "enabled").
    static void CheckSOAPTimers();
};
static_assert(sizeof(CstaConnectionRecord) == 240);
