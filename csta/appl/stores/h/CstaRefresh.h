// Refresh of the record stores from the partner node: a node that is to
// take the partner's records empties each store and sends a refresh request
// per record type; the partner answers with its records in numbered batches,
// sent one by one as synchronous messages (0x10014BA), each waiting for the
// receiver's answer. The refresh watch supervises each outstanding type for
// 10 seconds and, once none is outstanding, lets the held messages through.
//
// A batch carries at most 2048 records, and no more than fit one platform
// message (the transport limit of a message body).
#pragma once

#include "CstaReplication.h"
#include "VytTm.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum eCstaRefreshSlot : int
{
    REFRESH_CALL_CONTEXT = 0,
    REFRESH_CONNECTION = 1,
    REFRESH_MONITOR = 2,
    REFRESH_ACD_AGENT = 3,
    REFRESH_ACD_GROUP = 4,
    REFRESH_APP_SESSION = 5,
    REFRESH_ROUTE_REGISTER = 6,
    REFRESH_SLOTS = 7,
};

constexpr int CSTA_REFRESH_MAX_RECORDS = 2048;
constexpr int32_t CSTA_REFRESH_WATCH_MS = 10000;

// One record type's refresh: its slot, replication ids, record layout and
// the store operations the refresh needs.
struct sCstaRefreshType
{
    eCstaRefreshSlot slot;
    int objectId;
    int requestMethod;
    int batchMethod;
    int32_t arrayType;
    std::size_t recordSize;
    const char* name;
    // The record class named by the answer's trace, the receiver named by
    // the trace of each batch taken, and that trace's word for the records.
    const char* responder;
    const char* receiver;
    const char* recordsWord;
    // Frees every record locally (nothing to the partner, no outside data).
    std::function<void()> empty;
    // The images of every stored record, file and block order.
    std::function<std::vector<std::string>()> images;
    // Stores one received record of the sender's record size.
    std::function<void(const void* image, std::size_t size)> put;
    // Ends the type's watch after its last batch; none: its slot is cleared.
    std::function<void()> done = nullptr;
};

// The refresh of each slot.
const sCstaRefreshType& CstaRefreshType(eCstaRefreshSlot slot);
// The refresh of the call route contexts (object id 7), watched in the call
// context slot beside the call contexts. Provided only: the fetch does not
// ask for it and the receiver takes no message of object 7, since each node
// keeps its own call route contexts.
const sCstaRefreshType& CstaCallRouteRefreshType();

// The serialised batch calls of a set of record images.
std::vector<std::string> CstaBuildRefreshBatches(const sCstaRefreshType& type, const std::vector<std::string>& images);

// Empties the store and asks the partner for its records; sets the watch.
// False (traced, no watch) when the request could not be sent.
bool CstaSendRefreshRequest(eCstaRefreshSlot slot);
bool CstaSendRefreshRequest(const sCstaRefreshType& type);
// Fetches every replicated store from the partner: the requests in four
// groups (call contexts; connections and monitors; ACD agents and groups;
// application sessions and route registrations), stopping
// after the first group with a
// request that could not be sent. 0 when all went out; otherwise every
// shared record is deleted and the result of the deletion given, and the
// held messages go through once no refresh that did go out is outstanding.
// The caller holds the incoming messages before.
int CstaFetchRecordsFromPartner(bool replicate);
// Deletes the call contexts, the monitors and connections, the ACD agents
// and groups and the application sessions (the replicating store
// operations with replicate, else the local ones); with replicate the
// system status becomes enabled and is reported. 1 when a deletion failed,
// else 0. The monitors and route registrations of a connection with an
// application session stay.
int CstaDeleteSharedMemoryRecords(bool replicate);
// Answers a refresh request: the records in batches, sent on the work thread.
void CstaSendRefreshResponse(const sCstaRefreshType& type);
// Applies one received batch; false when it is malformed. The last batch
// (its number equal to the total) ends the type's watch.
bool CstaApplyRefreshBatch(const sCstaRefreshType& type, const sRemoteMethodCall& call);
// A refresh request or batch of any type: handled (and its result in ok),
// or false when the call is none of them.
bool CstaHandleRefreshCall(const sRemoteMethodCall& call, bool& ok);

// A batch that the partner does not answer is sent again, at most this many
// times in all, each waiting this long for the answer and pausing between.
constexpr int CSTA_REFRESH_SEND_ATTEMPTS = 10;
constexpr int32_t CSTA_REFRESH_REPLY_WAIT_MS = 5000;
constexpr int CSTA_REFRESH_RETRY_PAUSE_MS = 10;
// Sends the batches of a refresh response to the partner in order (work
// thread); the number delivered. An undeliverable batch is reported to the
// operator log and the rest still go.
int CstaSendRefreshBatches(const std::vector<std::string>& batches);

// Where the batches go instead of the partner (tests); none: to the partner.
using CstaRefreshBatchSink = std::function<void(const std::string& batch)>;
void SetCstaRefreshBatchSink(CstaRefreshBatchSink sink);

class CstaRefreshWatch
{
public:
    CstaRefreshWatch();
    bool IsRefreshInProgress() const;
    bool InProgress(eCstaRefreshSlot slot) const { return m_inProgress[slot]; }
    // Sets (timer started) or clears (timer cancelled) a slot, then evaluates.
    // The call context slot also watches the call route contexts: it stays
    // in progress (one timer) until both refreshes are done.
    void Set(eCstaRefreshSlot slot, bool inProgress);
    void SetCallRouteContextRefresh(bool inProgress);
    bool CallRouteContextRefreshInProgress() const { return m_callRouteInProgress; }
    // When no slot is in progress: the held messages go through and the
    // completion handler runs.
    void RefreshWatchEvaluate();
    // The expiry of a slot's timer: reported, the slot given up.
    void RefreshWatchCallback(int32_t slot);
    void setCompletionHandler(std::function<void()> handler) { m_onComplete = std::move(handler); }

private:
    // Stores the slot's new flag, starts or cancels its timer, evaluates.
    void change(eCstaRefreshSlot slot, const char* name, bool inProgress);
    bool m_inProgress[REFRESH_SLOTS] = {};
    bool m_callContextInProgress = false;
    bool m_callRouteInProgress = false;
    VytTmTimerId m_timers[REFRESH_SLOTS] = {};
    std::function<void()> m_onComplete;
};

extern CstaRefreshWatch refreshWatch;
