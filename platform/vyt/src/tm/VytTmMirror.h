// Mirroring of timers between the daemons of a pair of nodes (see "Pairs of
// nodes" in VytTm.h). The daemon's timer service keeps its own timers, the
// partner's as shadows, and the partner's it adopted after losing the link;
// the node daemon connects it to the pair link with these calls, all made
// from the daemon's thread.
#pragma once

#include "VytTm.h"

#include <cstdint>

namespace vyt::tm
{
// A timer as it travels to the partner: the time left is relative, since
// the two nodes' monotonic clocks have different origins.
struct sTmMirrorTimer
{
    VytTmTimerId m_id;
    char m_receiver[VYT_TM_MAX_RECEIVER];   // NUL-terminated, not empty
    std::int32_t m_kind;
    std::int32_t m_option;
    std::int32_t m_durationMs;
    std::int64_t m_remainingMs;             // until the next expiry, >= 0
    std::uint8_t m_userData[VYT_TM_USER_DATA_SIZE];
};

// The daemon's way to the partner (calls are dropped while the link is down).
class iTmMirrorLink
{
public:
    virtual ~iTmMirrorLink() = default;
    virtual void timerAdded(const sTmMirrorTimer& timer) = 0;
    virtual void timerRemoved(const VytTmTimerId& id) = 0;
};

// The link the timer service reports to (null: none).
void tmMirrorAttach(iTmMirrorLink* link);
// Link up: every own timer goes to the partner, and so does the id of every
// timer of the partner's that runs (or ran and ended) here since the last
// link-down, which the partner gives up. Link down: the shadow timers become
// live here (adopt), unless this node was the one stalled (its partner took
// over: the shadows are dropped).
void tmMirrorPartnerUp(bool up, bool adopt = true);
// While held, this node's own timers do not fire (they wait): the node was
// stalled and its partner adopted them; which ones it learns at link-up.
void tmMirrorHold(bool hold);
// A timer of the partner made or changed / ended there (or, for an id of
// this node, a shadow of it cancelled there). Invalid records are ignored
// and return false.
bool tmMirrorPartnerAdded(const sTmMirrorTimer& timer);
bool tmMirrorPartnerRemoved(const VytTmTimerId& id);
} // namespace vyt::tm
