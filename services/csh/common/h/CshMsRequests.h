// The conference shell's requests to the media-server service (model 58):
// the call's queue of request kinds, the request record each kind builds,
// what the shell keeps of the answers, and the relay of another service's
// music-on-hold request played on the shell's circuit.
#pragma once

#include <cstdint>

#include "CshDefs.h"
#include "SvcServicesContext.h"

class UceDistributor;
class UceCallEvent;

// The request record (the data of event 47): the number of items at 0,
// items of 648 bytes from byte 8.
constexpr uint32_t CSH_MS_ITEMS_AT = 8;
constexpr uint32_t CSH_MS_ITEM_SIZE = 648;
constexpr int CSH_MS_MAX_ITEMS = 5;
constexpr int32_t CSH_MS_TYPE_STOP_PLAY = 17;
constexpr int32_t CSH_MS_TYPE_CREATE = 26;
constexpr int32_t CSH_MS_TYPE_ADD_PORT = 28;
constexpr int32_t CSH_MS_TYPE_MODIFY_PORT = 30;
constexpr int32_t CSH_MS_TYPE_REMOVE_PORT = 32;
// Offsets within an item.
namespace CshMsItem
{
constexpr uint32_t kType = 0, kOne = 4, kRequester = 8, kResponse = 12, kIndex = 16, kSideOrMode = 24,
                   kModeA = 28, kModifySdp = 29, kUseSdpOrSide = 32, kAddZero = 36, kRateA = 80, kAddZero2 = 216,
                   kModeBOrSide = 220, kUseSdpB = 224, kRateB = 272, kCreatedPort = 604, kGwCircuitId = 608,
                   kGwIndex = 624;
}

// Appends each kind that is not MS_CSH_NONE, in argument order.
void AddMediaServerReq(eMSReqIndex first, eMSReqIndex second = MS_CSH_NONE, eMSReqIndex third = MS_CSH_NONE);
void EmptyMSReqQueue();
// Takes the first kind out of the queue; MS_CSH_NONE when empty or absent.
eMSReqIndex TakeMediaServerReq();
inline bool isDummyMSreq(int kind) { return kind >= MS_CSH_DUMMY_START_IRM_A_REQ && kind <= MS_CSH_DUMMY_CHANGE_INACTIVE_B_SDP; }

// Builds the record of `kind` into `data` (room for the whole record):
// the number of items, 0 when the kind builds nothing.
int BuildMediaServerReq(uint8_t* data, eMSReqIndex kind, bool responseRequired, eMSConnMode mode);
// Builds and raises the request as event 47 for model 58; true when raised.
bool SendMediaServerReq(UceDistributor* distributor, eMSReqIndex kind, bool responseRequired, eMSConnMode mode);

// The circuit the media server made: its gateway index and circuit id; the
// shell owns it from then on.
void StoreCnfFromMSResp(const UceCallEvent& answer);

// The music-on-hold relay.
void StoreMOHRequestData(const uint8_t* item);
void StoreMOHResponseData(const sMediaSrvrResp& answer);
void RestoreMOHResponseData(sMediaSrvrResp& answer);
void CreateMOHResponseFailedData(sMediaSrvrResp& answer);
void SendResponseToMOH(sMediaSrvrResp answer, UceDistributor* distributor);
void SendResponseToMOH(const UceCallEvent& answer, UceDistributor* distributor);
