// What the conference service and the conference controller read of the
// current call and write into the SSAL conference table.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "SccBridges.h"
#include "SsalConfData.h"
#include "UceEnums.h"
#include "cUceRWCallContext.h"

class UceAbstractModel;
struct cUceBaseMsg;
class UceDistributor;

namespace Scc
{
// A context that names a call (not the empty one).
bool hasName(const sCommonContextId& c);
// A call message sent to the engine of `alias` (the current call's trace
// marks carried); false, traced, when it could not be sent.
bool sendToCall(cUceBaseMsg* msg, uint32_t length, const char* alias);

// The current call's two parties from its buffered SETUP; false when there
// is none or a party is missing.
bool currentCall(sSccCall& call);

SSAL::sSsalContextId ssalContext(const sCommonContextId& c);

// A participant of conference `confId`: the number (as DN, CSTA number and
// second address, each cut to its field), its call, engine and side.
SSAL::sParticipant participant(uint32_t confId, std::string_view number, const sCommonContextId& context,
                               std::string_view alias, int32_t side);

// An event of a half call that a service takes before the half call does.
struct sObserved
{
    uceModelID_t owner;
    eUceEventID event;
};

// A call's first release on its way to either half call (model 1 the
// incoming, 2 the outgoing one), from either side: a phone's release
// reaches the half call of its own side, a CSTA side's clear reaches each
// half call as the other side's release.
inline constexpr sObserved kCallReleases[] = {
    {1, EvUCEReleaseA}, {1, EvUCEReleaseB}, {2, EvUCEReleaseA}, {2, EvUCEReleaseB}};

// Registers `model` for the preprocessing of each event (`on`), or
// withdraws it.
void observe(UceDistributor& d, UceAbstractModel* model, std::span<const sObserved> events, bool on);
}  // namespace Scc
