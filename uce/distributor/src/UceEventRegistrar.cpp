// Observer registrars of the distributor.
#include "UceEventRegistrar.h"

#include <algorithm>

#include "OpLog.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceTrace.h"

// Keeps, for each phase, a matrix that maps an owner model and an event to an observer list
// number, with -1 for no list; the lists themselves live in the repository behind m_repos.
// reset_from_context takes a call's repository and fills the matrices from its non-empty lists,
// add and remove change list and cell together, and get_next_obsrvr walks a list with one marker
// per phase. initialize must run before another call is loaded, since loading sets cells but
// clears none. With L true the template serves the local repository, which may be absent,
// otherwise the failover one held by the context.
#define REG_TRACE(level, ...) UCE_TRACE(UCE_TRC_MAIN, level, __VA_ARGS__)

namespace {
// The predecessor out value exists only for the local repository.
int removeFrom(cUceFixedSizedRepos& r, phase ph, int16_t& list, int16_t svc, uint16_t prio, int16_t& pred)
{
    // Gives the caller a defined value, as this repository reports no predecessor.
    pred = -1;
    return r.remove_element(ph, list, svc, prio);
}
int removeFrom(cUceFixedSizedRepos1& r, phase ph, int16_t& list, int16_t svc, uint16_t prio, int16_t& pred)
{
    return r.remove_element(ph, list, svc, prio, pred);
}
}  // namespace

template <typename R, bool L>
UceEventRegistrarT<R, L>::UceEventRegistrarT()
    : m_changed(false), m_wideRows(false), m_repos(nullptr), m_context(nullptr)
{
    // Full wipe, because clearRows visits marked rows only and relies on all others holding -1
    // from the start.
    reset_matricies(UCE_MAX_MODEL_ID, UCE_MAX_EVENT_ID);
}

template <typename R, bool L>
void UceEventRegistrarT<R, L>::reset_matricies(int models, int events)
{
    // Both loops include their upper bound, so index 0 and the highest id have cells of their own.
    // With a count below 1 the cells stay as they are, but the markers are still reset.
    if (models >= 1 && events >= 1) {
        const int m = std::min(models, UCE_MAX_MODEL_ID);
        const int e = std::min(events, UCE_MAX_EVENT_ID);
        for (int i = 0; i <= m; ++i)
            for (int j = 0; j <= e; ++j) m_pre[i][j] = m_post[i][j] = -1;
    }
    m_preMarker = m_postMarker = NULL_Marker;
}

// Wipes only rows whose bit is set in m_dirtyRows, 64 rows to a word, which spares a pass over the
// whole matrix for each message. A writer that skips markRow would leave its list number behind
// for the next call.
template <typename R, bool L>
void UceEventRegistrarT<R, L>::clearRows(int lastRow)
{
    for (int w = 0; w * 64 <= lastRow; ++w) {
        uint64_t bits = m_dirtyRows[w];
        while (bits != 0) {
            const int row = w * 64 + __builtin_ctzll(bits);
            // Drops the lowest set bit of the copy: with bits 2 and 4 set, the first pass takes
            // row 2 and the next row 4.
            bits &= bits - 1;
            // Rows come in ascending order, so the first one past the limit ends the word. Its bit
            // stays set in m_dirtyRows for a later, wider wipe.
            if (row > lastRow) break;
            for (int j = 0; j <= UCE_MAX_EVENT_ID; ++j) m_pre[row][j] = m_post[row][j] = -1;
            m_dirtyRows[w] &= ~(uint64_t{1} << (row % 64));
        }
    }
}

template <typename R, bool L>
void UceEventRegistrarT<R, L>::initialize_matricies(int models, int /*events*/)
{
    // Every row not marked is -1 already.
    if (models >= 1) clearRows(std::min(models, UCE_MAX_MODEL_ID));
    m_preMarker = m_postMarker = NULL_Marker;
}

template <typename R, bool L>
void UceEventRegistrarT<R, L>::initialize()
{
    // The failover index normally holds rows of the permanent models only; a
    // row of a service owner written during the last message is cleared too,
    // so that no list number of another call survives in it.
    if (m_changed) initialize_matricies(L || m_wideRows ? UCE_MAX_MODEL_ID : 4, UCE_MAX_EVENT_ID);
    m_changed = false;
    m_wideRows = false;
    if (L) {
        m_repos = nullptr;  // the next call's repository is looked up again
        m_context = nullptr;
    }
}

namespace {
// The trace of an owner or event out of range, out of the way of the check
// run for every observer looked up.
template <bool L>
[[gnu::noinline, gnu::cold]] void traceBadOwner()
{
    if (L)
        REG_TRACE(3, "%s UceEventRegistrar1: owner_model_id is not valid", "LVL1:");
    else
        REG_TRACE(3, "%s DIST: owner_model_id is not valid", "LVL1:");
}
}  // namespace

// Guards the matrix indexes for add, remove and the lookup. Owner 0 is refused although row 0
// exists; event 0 passes for add and remove but not for a lookup, which sets needEvent1.
template <typename R, bool L>
inline bool UceEventRegistrarT<R, L>::checkOwner(uceModelID_t owner, int event, bool needEvent1)
{
    const bool eventOk = needEvent1 ? (event >= 1 && event <= UCE_MAX_EVENT_ID) : (event >= 0 && event <= UCE_MAX_EVENT_ID);
    if (owner >= 1 && owner <= UCE_MAX_MODEL_ID && eventOk) return true;
    traceBadOwner<L>();
    return false;
}

// Returns 2 when there is no repository or an id is out of range, otherwise the result of
// add_element. The local variant may first have to swap the placeholder repository for one the
// call owns.
template <typename R, bool L>
int UceEventRegistrarT<R, L>::add(phase ph, uceModelID_t owner, int event, uceModelID_t observer, uceModelPrio_t prio)
{
    if (L && m_repos == nullptr) {
        REG_TRACE(3, ph == UCE_PHASE_PREPROCESS ? "%s UceEventRegistrar1: current_repos is null"
                                                : "%s UceEventRegistrar1: current_repos == NULL",
                  "LVL1:");
        return 2;
    }
    if (!checkOwner(owner, event, false)) return 2;
    if (m_repos == nullptr) return 2;
    if constexpr (L) {
        // The call's first registration: it gets a repository of its own.
        if (m_repos->isNoneYet()) {
            cUceFixedSizedRepos1* own = m_context != nullptr ? m_context->ownUceFixedSizedRepos1() : nullptr;
            // On failure m_repos still points to the placeholder, so nothing has been registered
            // and a later add tries again.
            if (own == nullptr) return 2;
            m_repos = own;
        }
    }
    int16_t& cell = matrix(ph)[owner][event];
    // The list number goes through a local variable and is written back after the call, so a
    // number assigned by the repository for a first observer reaches the cell.
    int16_t list = cell;
    // Without this flag initialize would stop at row 4 for the failover index and leave this cell
    // standing.
    if (owner > 4) m_wideRows = true;
    // Marked before the repository is called, so the row is wiped later whatever the result.
    markRow(owner);
    const int rc = m_repos->add_element(ph, list, static_cast<int16_t>(owner), static_cast<int16_t>(event),
                                        static_cast<int16_t>(observer), static_cast<uint16_t>(prio));
    cell = list;
    m_changed = true;
    return rc;
}

// Takes an observer off the list of its cell and returns 2 on the same grounds as add. A walk may
// be under way on that list, so the phase's marker is corrected as well.
template <typename R, bool L>
int UceEventRegistrarT<R, L>::remove(phase ph, uceModelID_t owner, int event, uceModelID_t observer,
                                     uceModelPrio_t prio)
{
    if (L && m_repos == nullptr) {
        REG_TRACE(3, "%s UceEventRegistrar1: current_repos == NULL", "LVL1:");
        return 2;
    }
    if (!checkOwner(owner, event, false)) return 2;
    if (m_repos == nullptr) return 2;
    int16_t& cell = matrix(ph)[owner][event];
    int16_t list = cell;
    int16_t pred = -1;
    markRow(owner);
    const int rc = removeFrom(*m_repos, ph, list, static_cast<int16_t>(observer), static_cast<uint16_t>(prio), pred);
    // The freed element is the new free tail: a marker standing on it moves
    // back (to the predecessor locally, to the list head otherwise).
    Short_List_Marker& m = marker(ph);
    // Has to run before the cell is updated, because m.list is compared with the number the list
    // had during the walk. Example: the marker is {3, 7} and element 7, which follows 5, is
    // removed; locally the marker becomes {3, 5}, in the failover repository {3, -1}.
    if (rc == 0 && m.element >= 0 && m.element == m_repos->freeTail() && m.list == cell) m.element = L ? pred : -1;
    cell = list;
    m_changed = true;
    return rc;
}

template <typename R, bool L>
int UceEventRegistrarT<R, L>::add_preprocess_obsr(uceModelID_t o, int e, uceModelID_t s, uceModelPrio_t p)
{
    return add(UCE_PHASE_PREPROCESS, o, e, s, p);
}
template <typename R, bool L>
int UceEventRegistrarT<R, L>::add_postprocess_obsr(uceModelID_t o, int e, uceModelID_t s, uceModelPrio_t p)
{
    return add(UCE_PHASE_POSTPROCESS, o, e, s, p);
}
template <typename R, bool L>
int UceEventRegistrarT<R, L>::remove_preprocess_obsr(uceModelID_t o, int e, uceModelID_t s, uceModelPrio_t p)
{
    return remove(UCE_PHASE_PREPROCESS, o, e, s, p);
}
template <typename R, bool L>
int UceEventRegistrarT<R, L>::remove_postprocess_obsr(uceModelID_t o, int e, uceModelID_t s, uceModelPrio_t p)
{
    return remove(UCE_PHASE_POSTPROCESS, o, e, s, p);
}

// Hands out one observer per call; the position is kept in the phase's marker, so callers repeat
// the call with the same owner, event and phase. Returns 2 for invalid input, 1 when the cell has
// no list, otherwise the result of get_next_element. observer is 0 on the early returns.
template <typename R, bool L>
int UceEventRegistrarT<R, L>::get_next_obsrvr(uceModelID_t owner, int event, phase ph, uceModelID_t& observer)
{
    observer = 0;
    if (L && m_repos == nullptr) {
        REG_TRACE(3, "%s UceEventRegistrar1: current_repos == NULL", "LVL1:");
        return 2;
    }
    if (!checkOwner(owner, event, true)) return 2;
    if (ph != UCE_PHASE_PREPROCESS && ph != UCE_PHASE_POSTPROCESS) {
        if (L)
            REG_TRACE(3, "%s UceEventRegistrar1: invalid current_repos", "LVL1:");
        else
            REG_TRACE(3, "%s DIST: not valid PHASE", "LVL1:");
        return 2;
    }
    if (m_repos == nullptr) return 1;
    const int16_t cell = matrix(ph)[owner][event];
    if (cell == -1) return 1;
    Short_List_Marker& m = marker(ph);
    // A different list number starts a new walk: with marker {3, 7} and cell 5 it becomes {5, -1}.
    // Walks over two lists of the same phase therefore cannot be interleaved, while a preprocess
    // and a postprocess walk do not disturb each other.
    if (cell != m.list) m = Short_List_Marker{cell, -1};
    int16_t svc = 0;
    const int rc = m_repos->get_next_element(ph, m, svc);
    observer = svc;
    return rc;
}

// Enters list i in the matrix under the owner and event named in its header. These come from
// stored data, so they are range checked before they serve as indexes; a list that fails is
// reported and stays unreachable through the matrix.
template <typename R, bool L>
void UceEventRegistrarT<R, L>::rebuildPhase(phase ph, int i, uint16_t& remaining, cUceRWCallContext* context)
{
    if (remaining == 0) return;
    const sUceReposListHeader& h = m_repos->list(ph, i);
    if (h.count == 0) return;
    const bool pre = ph == UCE_PHASE_PREPROCESS;
    if (h.ownerModel >= 0 && h.ownerModel <= UCE_MAX_MODEL_ID && h.eventId >= 0 && h.eventId <= UCE_MAX_EVENT_ID) {
        matrix(ph)[h.ownerModel][h.eventId] = static_cast<int16_t>(i);
        if (h.ownerModel > 4) m_wideRows = true;
        markRow(h.ownerModel);
    } else {
        if (L)
            REG_TRACE(2, pre ? "REG1(pre): attempting to index into reg table with out of range values: model= %d, event= %d"
                             : "REG1(post): attempting to index into reg table with out of range values: model= %d, event= %d",
                      h.ownerModel, h.eventId);
        else
            REG_TRACE(2, pre ? "REG(pre): attempting to index into reg table with out of range values: model= %d, event= %d"
                             : "REG(post): attempting to index into reg table with out of range values: model= %d, event= %d",
                      h.ownerModel, h.eventId);
        const char* fmt =
            L ? (pre ? "UCE-REG1(pre-%s): attempt to index into reg table with invalid model/event range: model= %d  "
                       "event = %d, its/as/ots states=%d:%d:%d"
                     : "UCE-REG1(post-%s): attempt to index into reg table with invalid model/event range: model= %d  "
                       "event = %d, its/as/ots states=%d:%d:%d")
              : (pre ? "UCE-REG(pre-%s): attempt to index into reg table with invalid model/event range: model= %d  "
                       "event = %d, its/as/ots states=%d:%d:%d"
                     : "UCE-REG(post-%s): attempt to index into reg table with invalid model/event range: model= %d  "
                       "event = %d, its/as/ots states=%d:%d:%d");
        OpLogReport(L ? "src/uceEventRegistrar1" : "src/uceEventRegistrar", __LINE__, 29, 1, 0x320004, fmt,
                    ctxToStr(UceCurrCtxname), h.ownerModel, h.eventId, context->getITSstate(),
                    context->getASstate(), context->getOTSstate());
    }
    // A rejected list counts as well, because the stored number covers all non-empty lists and the
    // caller's loop stops on it.
    --remaining;
}

// Loads the lists of a call into the index. Cells are only set here, so those of an earlier call
// must have been cleared by initialize.
template <typename R, bool L>
void UceEventRegistrarT<R, L>::reset_from_context(cUceRWCallContext* context)
{
    if (context == nullptr) return;
    if constexpr (L) {
        cUceFixedSizedRepos1* repos = nullptr;
        if (context->getUceFixedSizedRepos1(repos) == 0 || repos == nullptr) {
            REG_TRACE(4, "UceEventRegistrar1: cUceFixedSizedRepos1 ptr is NULL");
            // Dropping both pointers keeps add and remove from working on the repository of an
            // earlier call.
            m_repos = nullptr;
            m_context = nullptr;
            return;
        }
        m_repos = repos;
        m_context = context;
    } else {
        m_repos = &context->getUceFixedSizedRepos();
    }
    // Counts from the store may be damaged: never count more lists than exist.
    uint16_t pre = std::min<uint16_t>(m_repos->nonEmptyLists(UCE_PHASE_PREPROCESS), R::LISTS);
    // The counts let the loop below stop early: with two preprocess lists at 0 and 3 and no
    // postprocess list, it ends after i = 3.
    uint16_t post = std::min<uint16_t>(m_repos->nonEmptyLists(UCE_PHASE_POSTPROCESS), R::LISTS);
    if (pre == 0 && post == 0) return;
    // Tells the next initialize that there are rows to wipe.
    m_changed = true;
    // Most lists are empty: they are passed over here, without a call.
    for (int i = 0; i < R::LISTS && (pre > 0 || post > 0); ++i) {
        if (pre > 0 && m_repos->list(UCE_PHASE_PREPROCESS, i).count != 0)
            rebuildPhase(UCE_PHASE_PREPROCESS, i, pre, context);
        if (post > 0 && m_repos->list(UCE_PHASE_POSTPROCESS, i).count != 0)
            rebuildPhase(UCE_PHASE_POSTPROCESS, i, post, context);
    }
}

// For the local variant this also adopts the repository of the current context when none is set.
// The matrices stay untouched; filling them is left to reset_from_context.
template <typename R, bool L>
bool UceEventRegistrarT<R, L>::is_repos1_valid()
{
    if (m_repos != nullptr) return true;
    if (UceRWcontext != nullptr) {
        cUceFixedSizedRepos1* repos = nullptr;
        if (UceRWcontext->getUceFixedSizedRepos1(repos) != 0 && repos != nullptr) {
            if constexpr (L) {
                m_repos = repos;
                m_context = UceRWcontext;
            }
            return true;
        }
    }
    REG_TRACE(4, "UceEventRegistrar1: repos1 is NULL");
    return false;
}

// The member bodies are defined in this source file, so each repository type needs its explicit
// instantiation here to link.
template class UceEventRegistrarT<cUceFixedSizedRepos, false>;
template class UceEventRegistrarT<cUceFixedSizedRepos1, true>;
