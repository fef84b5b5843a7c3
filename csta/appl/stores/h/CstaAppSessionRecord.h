// The application-session record store: one record for every ECMA-354
// application session, in the record-store file pool, indexed by session
// id and by connection handle (one session per connection).
//
// Besides the session's own fields the record keeps the address of the
// application that opened the session: a session acts only for that
// application (stop, reset and re-attach from another one are refused).
//
// Results: 0 done, 1 no block (put), -1 not found, -4 key already indexed,
// -5 empty session id, -6 value unchanged (duration setter).
#pragma once

#include "CstaMemBlockPool.h"
#include "VytTm.h"
#include "cMsgIPAddress.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

enum eCtigateState : int32_t
{
    CtigateNull = 0,
    CtigateAppSessionNull = 1,
    CtigateAppSessionActive = 2,
    CtigateAppSessionDisconnected = 3,
    CtigateAppSessionHeartBeatReEstablish = 4,
};

// Replicated methods of the store (object id 5).
constexpr int CSTA_REPL_OBJ_APP_SESSION = 5;
constexpr int CSTA_REPL_SESSION_PUT = 49;
constexpr int CSTA_REPL_SESSION_DEL = 50;
constexpr int CSTA_REPL_SESSION_DEL_ALL = 51;
constexpr int CSTA_REPL_SESSION_SET_DURATION = 54;
constexpr int CSTA_REPL_SESSION_SET_CONN = 56;
constexpr int CSTA_REPL_SESSION_SET_STATE = 57;
constexpr int CSTA_REPL_SESSION_SET_HEARTBEAT = 61;

class CstaAppSessionRecord
{
public:
    CstaAppSessionRecord();

    char m_appSessionID[11];
    char m_appSessionInfo[31];
    uint8_t m_pad[2];
    int32_t m_connHndl;
    int32_t m_duration;
    int32_t m_state;
    VytTmTimerId m_appSessionTimerId;
    int32_t m_hbtDuration;
    VytTmTimerId m_heartBeatTimerId;
    cMsgIPAddress m_ownerAddr;

    static void setInstance(int instance);
    static int putCstaAppSessionRecordIntoMemory(CstaAppSessionRecord& record);
    static int putCstaAppSessionRecordIntoMemoryAsync(CstaAppSessionRecord& record);
    static int delCstaAppSessionRecordFromMemory(const char* id);
    static int delCstaAppSessionRecordFromMemoryAsync(const char* id);
    static int getCstaAppSessionRecordFromMemory(const char* id, CstaAppSessionRecord& out);
    static int getCstaAppSessionRecordFromMemory(int32_t connHandle, CstaAppSessionRecord& out);
    static int getAllCstaAppSessionRecordsFromMemory(std::list<CstaAppSessionRecord>& out, int& count);
    static bool isAppSessionIDInUse(const char* id);
    static int setAppSessionState(const char* id, int32_t state);
    static int setAppSessionStateAsync(const char* id, int32_t state);
    static int setAppSessionDuration(const char* id, int32_t duration);
    static int setAppSessionDurationAsync(const char* id, int32_t duration);
    static int updateAppSessionConnHndl(const char* id, int32_t connHandle);
    static int updateAppSessionConnHndlAsync(const char* id, int32_t connHandle);
    // The heartbeat interval (seconds, 0 none or lost): -6 when unchanged.
    static int setHeartBeatDuration(const char* id, int32_t seconds);
    static int setHeartBeatDurationAsync(const char* id, int32_t seconds);
    // Local only (timers are the node's own).
    static int setAppSessionTimerId(const char* id, const VytTmTimerId& timer);
    static int setHeartBeatTimerId(const char* id, const VytTmTimerId& timer);
    // Each audit: a session on a connection that no longer exists is ended as
    // if its timer had expired; a session timer the platform no longer knows
    // is started again.
    static void auditForGhostSessions();
    static int rebuildMappingObjects();
    // For a refresh from the partner: frees every record locally (nothing
    // replicated, no outside data written), and the images of all records.
    static void clearStoreAsync();
    static std::vector<std::string> recordImages();
    static void detachStore();
};
static_assert(sizeof(CstaAppSessionRecord) == 96);
