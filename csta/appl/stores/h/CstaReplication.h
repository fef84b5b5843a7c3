// Replication of record-store changes to the partner node by remote method
// call: an object id (the record type), a method id (the operation) and
// typed parameters, serialised as
//   int32 object id, int32 method id, int64 parameter count, 8 reserved bytes,
//   per parameter 16 bytes {int32 type code, int32 length, 8 reserved},
//   then the parameters' data back to back.
// Changes go out as platform message 0x10014B5 to the partner instance;
// batches of a refresh as 0x10014BA, each answered with an empty 0x10014BA.
//
// The receiver takes calls only from the partner instance, checks every
// count and length against the bytes received, applies known calls with the
// record stores' local operations and counts and logs what it refuses.
#pragma once

#include "VytCom.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Parameter type codes.
enum eRemoteParaType : int32_t
{
    RMP_INT = 0,
    RMP_STRING = 1,
    RMP_CALL_CONTEXT = 2,
    RMP_MONITOR_RECORD = 3,
    RMP_CONNECTION_RECORD = 4,
    RMP_ACD_AGENT_RECORD = 10,
    RMP_ACD_GROUP_RECORD = 11,
    RMP_AGENT_STATE = 14,
    RMP_AGENT_CAUSE = 15,
    RMP_NIGHT_SERVICE_STATE = 16,
    RMP_APP_SESSION_RECORD = 17,
    RMP_NESTED_CALL = 19,
    RMP_ROUTE_REGISTER_RECORD = 20,
};

struct sRemoteMethodCall;

struct sRemoteMethodPara
{
    int32_t type = RMP_STRING;
    std::string data;

    static sRemoteMethodPara Int(int32_t v);
    // An enumeration value: an int32 under its own type code.
    static sRemoteMethodPara Enum(int32_t type, int32_t v);
    // The characters and their NUL.
    static sRemoteMethodPara Text(const std::string& text);
    static sRemoteMethodPara Record(int32_t type, const void* record, std::size_t size);
    // A whole call serialised as one parameter.
    static sRemoteMethodPara Nested(const sRemoteMethodCall& call);
    int32_t asInt() const;
    // The text without its NUL (empty when the data is no NUL-ended text).
    std::string asText() const;
};

struct sRemoteMethodCall
{
    int32_t objectId = 0;
    int32_t methodId = 0;
    std::vector<sRemoteMethodPara> params;
};

// A call context's system status as the partner sets it: taken and ignored.
constexpr int32_t CSTA_REPL_CALL_SET_SYS_STATUS = 15;

constexpr std::size_t RMC_HEAD_SIZE = 24;
constexpr std::size_t RMC_PARA_HEAD_SIZE = 16;
constexpr uint32_t RMC_MAX_PARAMS = 4096;

// The call has exactly these parameter types, in this order.
bool CstaReplArgsAre(const sRemoteMethodCall& c, const std::vector<int32_t>& types);
// Traces a method id the object's receiver does not handle; always false.
bool CstaReplUnknownMethod(const sRemoteMethodCall& c);
// A record parameter copied over a default record: a shorter image keeps the
// defaults of the fields it lacks, a longer one is cut.
template <class T>
bool CstaReplRecordOf(const sRemoteMethodPara& p, int32_t type, T& out)
{
    if (p.type != type || p.data.empty())
        return false;
    std::memcpy(static_cast<void*>(&out), p.data.data(), std::min(p.data.size(), sizeof(T)));
    return true;
}

std::string CstaSerializeCall(const sRemoteMethodCall& call);
// False when the bytes are not one complete, consistent call.
bool CstaDeserializeCall(const void* data, std::size_t length, sRemoteMethodCall& out);

// Sends a change to the partner (nothing while the partner is out of
// service). A failed send is counted and written to the operator log.
// True when the call went out (or to the test sink); false when it was not
// sent, the partner being out of service or the send failing.
bool CstaReplicationSend(const sRemoteMethodCall& call);
void CstaSetPartnerActive(bool active);
// Where changes go instead of the partner (tests); none: to the partner.
using CstaReplicationSink = std::function<void(const sRemoteMethodCall&)>;
void SetCstaReplicationSink(CstaReplicationSink sink);
// The partner instance's address for the platform messaging.
std::string CstaPartnerAddress();

class cReplicationT
{
public:
    // One received call; false when it was refused (counted).
    bool handle(const VytComMsgInfo_t* sender, int32_t msgType, const void* data, std::size_t length);
    int refused() const { return m_refused; }
    int unknown() const { return m_unknown; }
    bool replicationInProgress() const { return m_inProgress; }

private:
    bool apply(const sRemoteMethodCall& call);
    int m_refused = 0;
    int m_unknown = 0;
    bool m_inProgress = false;
};

// Counters of the sender.
int CstaReplicationSendFailures();
