// Network call pickup over QSIG: the call engine's information requests
// (information type 28) and responses (32) of one exchange, named by the
// remote system's CPU id and the access code, all reach one call context and
// so one process thread. The QSIG application of the exchange enters the
// exchange's key into the network call-pickup table when it takes the
// exchange over; later messages find the context through it.
#pragma once

#include <cstddef>
#include <cstdint>

class cSipContext;
struct sip_msg_struct_t;
struct VytComMsg_t;

// Information types of the exchange.
constexpr int32_t SIP_NWCPU_REQUEST_INFO = 28;
constexpr int32_t SIP_NWCPU_RESPONSE_INFO = 32;

// The record's call-engine message is a network call-pickup request (type
// 28) or response (32); false for a record too short to say.
bool sipInfoReqIsToGatewayNWCpu(const sip_msg_struct_t* rec);
// As above, for a received call-engine message before it has a record (the
// main thread tests each information request with it).
bool sipInfoReqIsToGatewayNWCpu(const void* data, int32_t length);
bool sipInfoResIsToGatewayNWCpu(const sip_msg_struct_t* rec);
// The exchange's key: "RemoteCpuId=" and the id (at most 9 characters), "-",
// "RemoteAccessCode=" and the code in decimal (at most 9 characters), all
// within size bytes.
void NwCpugenerateKey(char* out, std::size_t size, const char* id, int32_t code);
// The context of the exchange of a received call-engine message: the one
// its QSIG application names, or a new one on a thread of its own for the
// first message. 0 with ctx set, 1 on failure.
int contextNWCpuGet(const VytComMsg_t& msg, cSipContext*& ctx);
