// The call-management service (service model 231), a stand-in plug-in of the
// call engine. The engine starts it in every call. It relays, as
// call-management information (type 37, call side 231, so that it arrives as
// EvUCECmsInfo of model 231 in the target call), the information that must
// reach the CSTA sides of the other call of a transfer.
//
// What it relays (everything else it owns or sees is traced and ignored):
// - CSTA information that a CSTA side raises for model 231: request pending
//   (7), the TPCC service's answer (21) and a keyset call's delivery (29):
//   to the other call of a transfer, when this call knows it:
//   * in a transfer's second call: the first call named by the SETUP's
//     transfer block (its partner context);
//   * in the first call: the second call named by the call-transfer
//     service's set-up report (CSTA information kind 11, action 2, partner
//     context), seen on its way to a CSTA side.
//   The first call forgets its second call on the service's failure or
//   denial report. The relay holds one event item: EvUCECstaInfo and the
//   information's data; the source is named in the record only (no sender
//   context), so a call that has ended cannot answer it with a release.
//   Within one call both CSTA sides already observe the raised information,
//   so nothing is relayed when no other call is known (traced).
// - CSTA information of the call's services on its way to a CSTA side of a
//   transfer's second call (the hunt group's decisions 1 and 28, the
//   one-number service's offers 2, a pick-up's success 9, a simultaneous
//   ring's answer 13, a park's outcome 14 and 15, routing-service marks 18):
//   to the first call, whose side of the transferred party follows the
//   second call through it. The relay also carries the synchronisation data
//   (item 4) of the second call's called side, the party the second call
//   reached (the pilot, the hunted or answering member, the answering
//   device), as the second call knows it: the first call's sides take the
//   displays and the new destination from it. Data that names no party is
//   left out (a side would clear its new destination from it). The second
//   call's sides take the information as it came; in any other call the
//   sides read it themselves and nothing is relayed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "UceBaseMsg.h"
#include "UceCmsInfo.h"

struct sSynchronizationData;

namespace CMS
{
constexpr int32_t kServiceId = 231;

// How the service treats a CSTA information kind it owns.
enum eCmsRelay : int32_t
{
    CMS_RELAY_TO_OTHER_CALL = 0,   // raised for the service: to the transfer's other call
    CMS_RELAY_SECOND_TO_FIRST,     // seen on its way to a CSTA side: from a second call to the first
    CMS_RELAY_IGNORED,             // traced and ignored
};

eCmsRelay relayOf(int32_t cstaInfoKind);

// The second call named by a call-transfer set-up report (CSTA information
// kind 11, action 2) in `len` bytes of event data; false for anything else
// or a report without a partner context. Never reads beyond `len`.
bool secondCallOfSetupReport(const uint8_t* data, size_t len, sCommonContextId& second);

// A call-transfer failure or denial report (kind 11, action 3 or 5): the
// first call has no second call any more.
bool endsTransfer(const uint8_t* data, size_t len);

// The call side whose synchronisation data a relay from a second call to
// the first carries: the called side.
constexpr int32_t kSyncDataSide = 1;

// Whether synchronisation data names a party: a selected or prime number, a
// number, name or URI in either display, or an associated device.
bool namesParty(const sSynchronizationData& sync);

// Builds the relay of `len` bytes of event data of `eventId` to `target`,
// from `source`, with the acting side `activeSide`, and the synchronisation
// data `sync` as item 4 when not null; false (and `msg` as built so far)
// when the data does not fit the item area.
bool buildRelay(cUceCmsInfo& msg, const sCommonContextId& target, const sCommonContextId& source, const char* alias,
                int32_t activeSide, int32_t eventId, const uint8_t* data, size_t len,
                const sSynchronizationData* sync = nullptr);
}  // namespace CMS
