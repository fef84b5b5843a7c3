// Observer repositories of a call.
#include "UceRepos.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "OpLog.h"
#include "UceEnumNames.h"
#include "UceTrace.h"

const Short_List_Marker NULL_Marker = {-1, -1};

namespace {
constexpr sUceReposListHeader kNullList = {-1, -1, 0, 0, 0};

template <bool kSecond>
const char* pick(const char* first, const char* second)
{
    return kSecond ? second : first;
}
}  // namespace

#define REPOS_TRACE(level, ...) UCE_TRACE(UCE_TRC_COMMON, level, __VA_ARGS__)

template <int L, int E, bool S>
void cUceReposT<L, E, S>::initialize()
{
    // Free list, counters and list headers as in a new repository; the
    // elements get their free-list links only: the service ids and
    // priorities they held stay as they were.
    static const cUceReposT fresh = [] {
        cUceReposT r{sUnbuilt{}};
        r.build();
        return r;
    }();
    static_assert(std::is_trivially_copyable_v<cUceReposT>);
    m_freeHead = fresh.m_freeHead;
    m_freeTail = fresh.m_freeTail;
    m_freeCount = fresh.m_freeCount;
    m_preCount = fresh.m_preCount;
    std::memcpy(m_preLists, fresh.m_preLists, sizeof m_preLists);
    m_postCount = fresh.m_postCount;
    std::memcpy(m_postLists, fresh.m_postLists, sizeof m_postLists);
    // The links are blended in two elements (eight 16-bit lanes) at a time:
    // the prev and next lanes from the new form, the others kept.
    static_assert(sizeof(m_elements) % sizeof(__m128i) == 0);
    static_assert(offsetof(sUceReposElement, prev) == 4 && offsetof(sUceReposElement, next) == 6);
    const __m128i links = _mm_set_epi16(-1, -1, 0, 0, -1, -1, 0, 0);
    auto* bytes = reinterpret_cast<unsigned char*>(m_elements);
    const auto* from = reinterpret_cast<const unsigned char*>(fresh.m_elements);
    for (size_t at = 0; at < sizeof(m_elements); at += sizeof(__m128i)) {
        const __m128i kept = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const __m128i link = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + at),
                         _mm_or_si128(_mm_and_si128(links, link), _mm_andnot_si128(links, kept)));
    }
}

template <int L, int E, bool S>
void cUceReposT<L, E, S>::build()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    for (int i = 0; i < E; ++i) {
        m_elements[i].prev = static_cast<int16_t>(i == 0 ? 0 : i - 1);
        m_elements[i].next = static_cast<int16_t>(i == E - 1 ? i : i + 1);
    }
    m_freeHead = 0;
    m_freeTail = E - 1;
    m_freeCount = E;
    m_preCount = 0;
    m_postCount = 0;
    for (int i = 0; i < L; ++i) {
        m_preLists[i] = kNullList;
        m_postLists[i] = kNullList;
    }
}

template <int L, int E, bool S>
void cUceReposT<L, E, S>::freeElement(int16_t e)
{
    if (m_freeCount == 0 || !validElement(m_freeTail)) {
        m_freeHead = m_freeTail = e;
        m_elements[e].prev = e;
        m_elements[e].next = e;
        m_freeCount = 1;
        return;
    }
    m_elements[m_freeTail].next = e;
    m_elements[e].prev = m_freeTail;
    m_elements[e].next = e;
    m_freeTail = e;
    ++m_freeCount;
}

template <int L, int E, bool S>
int cUceReposT<L, E, S>::add_element(phase ph, int16_t& listId, int16_t ownerModel, int16_t eventId,
                                     int16_t serviceId, uint16_t priority)
{
    if (ph != UCE_PHASE_PREPROCESS && ph != UCE_PHASE_POSTPROCESS) {
        if (S)
            REPOS_TRACE(2, "%s uceFixedSizedRepos1s:  Invalid phase", "LVL1:");
        else
            REPOS_TRACE(5, "%s uceFixedSizedRepos: invalid curr_phase ", "LVL1:");
        return 2;
    }
    if (m_freeCount < 1 || !validElement(m_freeHead)) {
        REPOS_TRACE(5, pick<S>("%s uceFixedSizedRepos: frees.count < 1 ",
                               "%s cUceFixedSizedRepos1: No element available in free pool"),
                    "LVL1:");
        OpLogReport(pick<S>("src/uceFixedSizedRepos", "src/uceFixedSizedRepos1"), __LINE__, 29, 2,
                    3276804,
                    pick<S>("No new registration possible in Failover Repository for requesting "
                            "ServiceID %d and EventID %s",
                            "No new registration possible in Non-Failover Repository for requesting "
                            "ServiceID %d and EventID %s"),
                    serviceId, eventIdToStr(static_cast<eUceEventID>(eventId)));
        return 1;
    }
    if (m_freeCount < 10)
        REPOS_TRACE(3, pick<S>("%s uceFixedSizedRepos: WARNING - Only %d event registrations remain.",
                               "%s cUceFixedSizedRepos1: WARNING - Only %d event registrations remain."),
                    "LVL1:", m_freeCount);
    sUceReposListHeader* heads = lists(ph);
    const int16_t e = m_freeHead;
    const int16_t nextFree = m_elements[e].next;
    if (listId == -1) {
        int found = -1;
        for (int i = 0; i < L && found < 0; ++i)
            if (heads[i].count == 0) found = i;
        if (found < 0) {
            REPOS_TRACE(5, pick<S>("%s uceFixedSizedRepos: Did not find a Free list ",
                                   "%s cUceFixedSizedRepos1: No free DPs"),
                        "LVL1:");
            return 1;
        }
        ++counter(ph);
        listId = static_cast<int16_t>(found);
        sUceReposListHeader& h = heads[found];
        h.head = h.tail = e;
        h.ownerModel = ownerModel;
        h.eventId = eventId;
        m_elements[e].prev = e;
        m_elements[e].next = e;
    } else {
        if (static_cast<uint16_t>(listId) >= L) {
            REPOS_TRACE(5, pick<S>("%s uceFixedSizedRepos: Bogus list ID, not in range ",
                                   "%s uceFixedSizedRepos1s: Bogus list ID, not in range "),
                        "LVL1:");
            return 2;
        }
        sUceReposListHeader& h = heads[listId];
        if (h.count == 0 || !validElement(h.head) || !validElement(h.tail)) return 1;
        // Find the first element of lower priority; a duplicate aborts.
        int16_t cur = h.head;
        int16_t before = -1;  // insert in front of this element; -1: append
        for (unsigned n = 0; n < h.count && validElement(cur); ++n) {
            const sUceReposElement& el = m_elements[cur];
            if (el.priority == priority && el.serviceId == serviceId) {
                REPOS_TRACE(5,
                            pick<S>("%s uceFixedSizedRepos: Service %d is already registered for "
                                    "%sprocessing Event %d at Model %d, aborting",
                                    "%s uceFixedSizedRepos1: Service %d is already registered for "
                                    "%sprocessing Event %d at Model %d, aborting"),
                            "LVL1:", serviceId, ph == UCE_PHASE_PREPROCESS ? "pre" : "post", eventId,
                            ownerModel);
                return 1;
            }
            if (before < 0 && el.priority < priority) before = cur;
            if (cur == h.tail || el.next == cur) break;
            cur = el.next;
        }
        if (before < 0) {
            m_elements[h.tail].next = e;
            m_elements[e].prev = h.tail;
            m_elements[e].next = e;
            h.tail = e;
        } else if (before == h.head) {
            m_elements[e].prev = e;
            m_elements[e].next = before;
            m_elements[before].prev = e;
            h.head = e;
        } else {
            const int16_t prev = m_elements[before].prev;
            if (!validElement(prev)) return 3;
            m_elements[prev].next = e;
            m_elements[e].prev = prev;
            m_elements[e].next = before;
            m_elements[before].prev = e;
        }
    }
    sUceReposListHeader& h = heads[listId];
    m_elements[e].serviceId = serviceId;
    m_elements[e].priority = priority;
    ++h.count;
    if (e == m_freeTail || nextFree == e) {
        m_freeHead = m_freeTail = -1;
    } else {
        m_freeHead = nextFree;
        m_elements[nextFree].prev = nextFree;
    }
    --m_freeCount;
    return 0;
}

template <int L, int E, bool S>
int cUceReposT<L, E, S>::remove_element(phase ph, int16_t& listId, int16_t serviceId, uint16_t /*priority*/,
                                        int16_t* predecessor)
{
    if (predecessor) *predecessor = -1;
    if (ph != UCE_PHASE_PREPROCESS && ph != UCE_PHASE_POSTPROCESS) {
        REPOS_TRACE(5, pick<S>("%s uceFixedSizedRepos: invalid curr_phase ",
                               "%s uceFixedSizedRepos1s: invalid phase "),
                    "LVL1:");
        return 2;
    }
    if (static_cast<uint16_t>(listId) >= L) {
        REPOS_TRACE(5, pick<S>("%s uceFixedSizedRepos: Bogus list ID, not in range ",
                               "%s uceFixedSizedRepos1s: Bogus list ID, not in range "),
                    "LVL1:");
        return 2;
    }
    sUceReposListHeader& h = lists(ph)[listId];
    if (h.count == 0 || !validElement(h.head) || !validElement(h.tail)) {
        REPOS_TRACE(5, pick<S>("%s uceFixedSizedRepos: No elements in this link list ",
                               "%s uceFixedSizedRepos1s: No elements in this link list"),
                    "LVL1:");
        return 1;
    }
    int16_t found = -1;
    if (h.count == 1) {
        if (m_elements[h.head].serviceId != serviceId) {
            REPOS_TRACE(5, pick<S>("%s cUceFixedSizedRepos: Not a matching element",
                                   "%s cUceFixedSizedRepos1: Not a matching element"),
                        "LVL1:");
            return 1;
        }
        found = h.head;
        listId = -1;
        --counter(ph);
        h = kNullList;
    } else {
        int16_t cur = h.head;
        for (unsigned n = 0; n < h.count && validElement(cur); ++n) {
            if (m_elements[cur].serviceId == serviceId) {
                found = cur;
                break;
            }
            if (cur == h.tail || m_elements[cur].next == cur) break;
            cur = m_elements[cur].next;
        }
        if (found < 0) {
            REPOS_TRACE(5, pick<S>("%s uceFixedSizedRepos: del_element_ID == NULL_element_ID",
                                   "%s uceFixedSizedRepos1s: never found a matching elemente "),
                        "LVL1:");
            return 1;
        }
        const int16_t prev = m_elements[found].prev;
        const int16_t next = m_elements[found].next;
        if (found == h.head) {
            if (!validElement(next)) return 3;
            h.head = next;
            m_elements[next].prev = next;
        } else if (found == h.tail) {
            if (!validElement(prev)) return 3;
            h.tail = prev;
            m_elements[prev].next = prev;
            if (predecessor) *predecessor = prev;
        } else {
            if (!validElement(prev) || !validElement(next)) return 3;
            m_elements[prev].next = next;
            m_elements[next].prev = prev;
            if (predecessor) *predecessor = prev;
        }
        --h.count;
    }
    freeElement(found);
    return 0;
}

template <int L, int E, bool S>
int cUceReposT<L, E, S>::get_next_element(phase ph, Short_List_Marker& marker, int16_t& serviceId) const
{
    serviceId = 0;
    if (ph != UCE_PHASE_PREPROCESS && ph != UCE_PHASE_POSTPROCESS) {
        REPOS_TRACE(5, pick<S>("%s uceFixedSizedRepos: invalid phase ", "%s uceFixedSizedRepos1s: invalid phase "),
                    "LVL1:");
        return 2;
    }
    if (static_cast<uint16_t>(marker.list) >= L) {
        REPOS_TRACE(5, pick<S>("%s uceFixedSizedRepos: Invalid LIST ID", "%s uceFixedSizedRepos1s: Invalid List ID"),
                    "LVL1:");
        return 1;
    }
    if (marker.element < -1 || marker.element >= E) {
        REPOS_TRACE(5, pick<S>("%s uceFixedSizedRepos: invalid marker_element_ID ",
                               "%s uceFixedSizedRepos1s: No elements in this link list"),
                    "LVL1:");
        return 2;
    }
    const sUceReposListHeader& h = list(ph, marker.list);
    if (marker.element == -1) {
        if (h.count == 0 || !validElement(h.head)) {
            REPOS_TRACE(5, pick<S>("%s uceFixedSizedRepos: mismatch between in-memory matrix and linked list",
                                   "%s uceFixedSizedRepos1s: mismatch between in-memory Matrix and Link-list"),
                        "LVL1:");
            return 3;
        }
        marker.element = h.head;
        serviceId = m_elements[h.head].serviceId;
        return 0;
    }
    const int16_t next = m_elements[marker.element].next;
    if (marker.element != h.tail && next != marker.element && validElement(next)) {
        marker.element = next;
        serviceId = m_elements[next].serviceId;
        return 0;
    }
    if (S)
        REPOS_TRACE(5, "%s", "uceFixedSizedRepos1s: end of the list reached");
    else
        REPOS_TRACE(5, "%s uceFixedSizedRepos: Misc Error: context corruption detected", "LVL1:");
    return 1;
}

template <int L, int E, bool S>
bool cUceReposT<L, E, S>::consistent() const
{
    if (m_freeCount > E || m_preCount > L || m_postCount > L) return false;
    if (m_freeCount > 0 && (!validElement(m_freeHead) || !validElement(m_freeTail))) return false;
    unsigned used = 0;
    for (const sUceReposListHeader* heads : {m_preLists, m_postLists})
        for (int i = 0; i < L; ++i) {
            const sUceReposListHeader& h = heads[i];
            if (h.count == 0) continue;
            if (h.count > E || !validElement(h.head) || !validElement(h.tail)) return false;
            used += h.count;
        }
    if (used + m_freeCount != E) return false;
    // Every record loaded is checked, so the links are compared eight 16-bit
    // lanes (two elements) at a time: an element's prev and next lanes must
    // lie below E, where a negative link, read unsigned, lies above (the
    // saturated difference with E - 1 is not zero).
    static_assert(sizeof(m_elements) % sizeof(__m128i) == 0 && E > 0 && E <= 0x8000);
    static_assert(offsetof(sUceReposElement, prev) == 4 && offsetof(sUceReposElement, next) == 6);
    const __m128i highest = _mm_set1_epi16(static_cast<int16_t>(E - 1));
    const __m128i links = _mm_set_epi16(-1, -1, 0, 0, -1, -1, 0, 0);
    __m128i outside = _mm_setzero_si128();
    const auto* bytes = reinterpret_cast<const unsigned char*>(m_elements);
    for (size_t at = 0; at < sizeof(m_elements); at += sizeof(__m128i)) {
        const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        outside = _mm_or_si128(outside, _mm_and_si128(_mm_subs_epu16(lanes, highest), links));
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi8(outside, _mm_setzero_si128())) == 0xFFFF;
}

template class cUceReposT<25, 60, false>;
template class cUceReposT<80, 300, true>;

cUceFixedSizedRepos1& cUceFixedSizedRepos1::noneYet()
{
    static cUceFixedSizedRepos1 empty;
    return empty;
}
