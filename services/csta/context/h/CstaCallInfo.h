// Getters of the data of the event being processed and small conversions of
// call values.
#pragma once

#include <cstdint>

namespace XLA
{
struct XlaTransReplyMsg;
}
struct sCisDisplayInfo;

class UceDistributor;
struct sUceMWCInfo;
struct sCstaInfoData;
struct sCstaDeviceInfo;
struct cMsgHostAddressPort;

// Results of the event-data getters.
constexpr int CSTA_GET_OK = 1;
constexpr int CSTA_GET_NO_DISTRIBUTOR = 2;
constexpr int CSTA_GET_NO_EVENT = 3;

enum eMWCInfoMsgSide : int32_t
{
    MWCINFO_FROM_A = 0,
    MWCINFO_FROM_B = 1,
};

// The multi-way call information of the current event 25 or 26.
int CstaGetMWCInfoData(sUceMWCInfo& out, UceDistributor* distributor);
int CstaGetMWCInfoData(sUceMWCInfo& out, eMWCInfoMsgSide& side, UceDistributor* distributor);
// The CSTA information of the current event.
int CstaGetCSTAInfoData(sCstaInfoData& out, UceDistributor* distributor);
// The partner engine's alias: the given one when it names a call engine
// (uce1-uce4, ucebk1-ucebk4), else this engine's own; at most 6 characters,
// valid until the next call.
const char* CstaGetPartnerUceName(const char* alias, UceDistributor* distributor);
// The silent-monitoring model of a monitoring type; false for none.
bool CstaGetSilmModelID(int32_t monitoringType, UceDistributor* distributor, int32_t& model);
// The media flow direction of a monitoring type (2 continuous, 3 whisper, else 0).
int CstaGetFlowDirection(int32_t monitoringType);
// The side's contact address from the call context; false when none is valid.
bool CstaGetValidContactAddrFromUceCtx(cMsgHostAddressPort& out, int32_t side);
void CstaSwapAddressElement(sCstaDeviceInfo& first, sCstaDeviceInfo& second);
// The display of a forwarding's target from its translation reply, formatted
// for the incoming half call; `out` unchanged when the reply gives none.
void CstaGetForwardedToDisplayInfo(const XLA::XlaTransReplyMsg& reply, sCisDisplayInfo& out);
