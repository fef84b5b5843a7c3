// cSipUaCsta: the user-agent CSTA application. It carries CSTA XML between
// the CSTA signalling manager "ctigate" and SIP phones that speak CSTA
// themselves, without reading the XML:
// - a request or event of ctigate for a device (platform message
//   0x10014C7) becomes an out-of-dialog NOTIFY ("application/csta+xml") to
//   the device's registered contact; the phone's final answer to a request
//   goes back to ctigate as a response or an error message;
// - a phone's out-of-dialog NOTIFY of the packages "uaCSTA", "b2buaCSTA"
//   or "x-brandel-mobile" goes to ctigate as a request; ctigate's answer
//   becomes the NOTIFY's 200 (with its XML) or a 500 with a Warning;
// - when ctigate asks for it, or while the feature ("Quv/Sip/UaCstaEnable")
//   is off, the uaCSTA attribute of the device's contact is cleared in the
//   provisioning data (while off, ctigate is answered with error 5).
//
// Every exchange is one object on the process heap. An exchange opened by a
// phone is kept in a process-wide chained hash table (10000 elements, 10103
// buckets) under a 4-character key that travels to ctigate as the CSTA
// invoke id and comes back in its answer. A process mutex is taken around
// every table operation, then the table's semaphore. Entries older than six
// minutes are removed when an insertion finds the table full or a key
// taken.
#pragma once

#include "UaCstaMsg.h"
#include "sipConnHdl.h"
#include "sipEventHandler.h"

#include <cstdint>
#include <string>

class cSip;
class cSipTransactionBase;
struct sip_msg_struct_t;

// The user-agent CSTA message of ctigate and its alias.
constexpr uint32_t SRS_CTIGATE_MSG_UACSTA_DYNAMIC = 0x10014C7;
constexpr const char* SIP_CTIGATE_ALIAS = "ctigate_G1";
// Semaphore key number of the table's lock.
constexpr int SIP_UACSTA_TABLE_SEM_INDEX = 134;

class cSipUaCsta : public cSipEventHandler
{
public:
    static constexpr int32_t TABLE_SIZE = 10000;
    static constexpr int KEY_SIZE = 8;
    static constexpr int64_t STALE_MS = 360000;

    cSipUaCsta() { init(); }
    ~cSipUaCsta() override;
    cSipUaCsta(const cSipUaCsta&) = delete;
    cSipUaCsta& operator=(const cSipUaCsta&) = delete;

    // Port 5060, UDP, no connection, no transaction, empty key and texts,
    // created now.
    void init();

    // ---- the table ----------------------------------------------------------------
    // Attaches the table's lock and (re)makes the table (a second call
    // deletes every entry first): 0, or 1 when memory is short.
    static int sipUaCstaAppInit();
    static int32_t entryCount();
    static uint32_t tableSize();
    static cSipUaCsta* findUaCstaAppByKey(const char* key);
    static cSipUaCsta* findUaCstaAppByKey(const std::string& key) { return findUaCstaAppByKey(key.c_str()); }
    static void removeUaCstaAppbyKey(const char* key, bool locked);
    // 0 inserted, 1 refused.
    static int addUaCstaApp(cSipUaCsta* app);
    static int cleanUpUaCstaHashTable();
    // Caller holds the process mutex: 1 removed (stale), 0 kept or missing.
    static int cleanUpUaCstaHashTableEntry(const char* key);
    // The next counter key (10000..59999, four hex digits, least
    // significant first).
    void getNewUaCstaKeyBasedOnCounter();
    void getNewUaCstaKey();
    // Restarts the key counter at 10000.
    static void resetKeyCounter();
    // Out of the table, detached from the transaction, deleted.
    void freeApplication(const char* key);

    // ---- entry points -----------------------------------------------------------
    // A message of ctigate queued on the first process thread.
    static void sipHandleUaCstaMsg(sip_msg_struct_t* msg);
    // A phone's out-of-dialog NOTIFY.
    static void sipHandleUaCSTANotify(sip_msg_struct_t* msg);

    void setKey(const char* key) override;
    const char* getKey() override { return m_key; }
    int process_event(cSipEvent& event) override;
    void removeChild(cSipEventHandler* child) override;

    // True when the object still waits for an answer (it must stay).
    bool processUaCstaMsg(cUaCstaMsg& msg);
    bool processUaCstaRequest(cUaCstaMsg& msg);
    void processUaCstaEvent(cUaCstaMsg& msg);
    void processUaCstaResponse(cUaCstaMsg& msg);
    void processUaCstaResetFlag(cUaCstaMsg& msg);
    // Sends the XML to the object's contact: true when a transaction took
    // the NOTIFY.
    bool sipBuildAndSendUaCstaNotify(cUaCstaMsg& msg);
    void processNotify(cSipEvent& event);
    void processNotifyResponse(cSipEvent& event);
    // Refuses the phone's NOTIFY with 403 and the Warning text; the object
    // is gone afterwards.
    void refuseNotify(const char* warning);
    // Sends a message to ctigate: 0 sent.
    static int sendToCtigate(const cUaCstaMsg& msg);
    // The Warning text of an error code.
    static const char* errorText(int32_t code);

    cUaCstaRequestInfo m_requestInfo;
    cSipTransactionBase* m_tx = nullptr;
    char m_host[129] = {};
    int32_t m_port = 5060;
    int32_t m_transport = 0;
    char m_callId[128] = {};
    cConnHdl m_conn;
    int64_t m_createTime = 0;
    char m_key[KEY_SIZE] = {};
    // The type of ctigate's message whose NOTIFY is on its way.
    int32_t m_msgType = UACSTA_REQUEST;
};
