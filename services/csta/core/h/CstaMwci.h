// Multi-way call information and CSTA information that the CSTA sides send
// to the call engine, to a leg's signalling manager and to partner calls,
// each with its own addressing (see each operation). Every send answers
// true when the platform took the message.
#pragma once

#include <cstdint>

#include "UceBaseMsg.h"

struct sUceMWCInfo;
struct sCstaInfoData;

// The given information to the current call of this engine, as if the
// side's signalling manager had sent it.
bool CstaSendMWCIMsgToUce(int32_t side, const sUceMWCInfo& info);
// New information of the type to the side's signalling manager.
bool CstaSendMWCInfoMsgToSM(int32_t side, int32_t type);
// New information of the type to a call of this engine (side does not enter
// the message).
bool CstaSendMWCInfoMsgToUce(int32_t side, const sCommonContextId& destination, int32_t destinationSide, int32_t type);
// The given information to a call through the given engine alias.
bool CstaSendMWCInfoMsgToPartnerUce(const sCommonContextId& destination, const sAliasName& alias,
                                    int32_t destinationSide, const sUceMWCInfo& info);
// The given CSTA information to a call through the given engine alias.
bool CstaSendCstaInfoMsgToPartnerUce(const sCommonContextId& destination, const sAliasName& alias,
                                     int32_t destinationSide, const sCstaInfoData& data);
// Raises new information of the type as an event of the side in the
// current call.
void CstaRaiseMWCIEvent(int32_t side, int32_t type, void* distributor);
class UceDistributor;
// The CONFERENCED events that multi-way call information received for a
// conference calls for: when the third party has just joined, or a party
// was added to a running conference (status 3). A NOTIFY_OK without a
// conference request of this side ends the other side's CSTA model for
// the call. False when the conference data could not be read or an event
// could not be sent.
bool CstaSendConfEventsIfNeeded(sUceMWCInfo& info, UceDistributor* distributor, bool bargeIn);
