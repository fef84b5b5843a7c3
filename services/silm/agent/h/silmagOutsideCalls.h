// The agent side's calls of the libraries the call engine and its plug-ins
// load with it, and the agent's reading of their answers:
//
// - call-service utilities (platform/svc): svcUtility::get10DigitCallingPartyNumber
//   and get10DigitCalledPartyNumber (SvcUtility.h), isCACReroute
//   (SvcRouting.h), isCaleaEsCircuitActive (SvcCallState.h),
//   isConferenceSecure and findBridgedLineInConference
//   (SvcConferenceQueries.h); bridgeUtility::CheckBridge and ReleaseBridge
//   (SvcBridgeUtility.h);
// - the encapsulated items of a CMS information (UceCmsInfo.h);
// - the shared store's monitoring conferences (SsalSilmData.h) and
//   conference entries (SsalConfData.h).
//
// The helpers below fix what the agent passes and what it relies on, so that
// every caller passes the same.
#pragma once

#include <cstdint>
#include <vector>

#include "SsalConfData.h"
#include "SsalSilmData.h"
#include "SvcBridgeUtility.h"
#include "SvcCallState.h"
#include "SvcConferenceQueries.h"
#include "SvcRouting.h"
#include "SvcUtility.h"

namespace silmService
{
// The update times the agent gives a continued store transaction (the
// store's own and its partner node's).
constexpr int32_t SILM_AG_SSAL_UPDATE_MS = 1000;
constexpr int32_t SILM_AG_SSAL_PARTNER_UPDATE_MS = 1200;

// Continues the pending write of the agent's on-demand conference entry:
// with the store's answer (`answer`, the data of its information response
// event, SSAL::sSsalTransAnswer)
// or, when `answer` is null, on the agent's store time-out. The store's
// result: 0 done (handle cleared), 1 still delayed, 30 a time-out of no
// pending transaction, anything else failed.
int SilmAgContinueOdSsalTransaction(SSAL::SsalTransHandle& handle, const void* answer);

// The conference circuit of a conference entry (a large conference's):
// its circuit id (at most 15 characters), gateway index and secure mark.
struct sSilmAgConfCircuit
{
    char m_circuitId[16] = {};
    int16_t m_gwIndex = -1;
    bool m_secure = false;
};
// 0 when the entry was read (`out` filled), else the store's result.
int SilmAgReadConfCircuit(uint32_t confId, sSilmAgConfCircuit& out);

// The call-engine event a CMS information carries in its item area (the
// UCE_CMS_ITEMS_SIZE bytes of cUceCmsInfo::m_items; its item 2: the event id,
// then the event's data): false when the item area has none or the item is
// too short to hold an id. `data` then points into `items`, `length` bytes.
bool SilmAgGetCmsEmbeddedEvent(const uint8_t* items, int32_t& eventId, const uint8_t*& data, uint32_t& length);

// The bridges that `model` still has on the current call, each released at
// once with the call's context; how many were released.
int SilmAgReleaseLeftBridges(int32_t model, const sCommonContextId& call);
} // namespace silmService
