// Observer repositories of a call: fixed pools of list elements, one list of
// observers per (owner model, event, phase), highest priority first.
//
// cUceFixedSizedRepos (25 lists a phase, 60 elements, 990 bytes) lives flat in
// the replicated call record; cUceFixedSizedRepos1 (80 lists, 300 elements) is
// a heap object of the process that owns the call. Links are element numbers;
// a list's first element links back to itself, its last forward to itself.
// Results: 0 success, 1 refused or end, 2 bad argument, 3 inconsistency.
//
// The failover repository may come from the partner's store: every element
// and list number read from it is range-checked before use, and a walk never
// follows more links than the list claims to hold.
#pragma once

#include "UceBlockPool.h"
#include <cstdint>

// The distributor's phases.
enum phase : int32_t
{
    UCE_PHASE_PREPROCESS = 0,
    UCE_PHASE_PROCESS = 1,
    UCE_PHASE_POSTPROCESS = 2,
    UCE_PHASE_COMPLETED = 3,
};

// Walk position of a registrar in one phase: list number, current element.
struct Short_List_Marker
{
    int16_t list;
    int16_t element;
};
extern const Short_List_Marker NULL_Marker;  // {-1, -1}

struct sUceReposListHeader
{
    int16_t head;
    int16_t tail;
    uint16_t count;
    int16_t ownerModel;
    int16_t eventId;
};
static_assert(sizeof(sUceReposListHeader) == 10);

struct sUceReposElement
{
    int16_t serviceId;
    uint16_t priority;
    int16_t prev;
    int16_t next;
};
static_assert(sizeof(sUceReposElement) == 8);

// kSecond selects the non-failover class's behaviour and texts.
template <int kLists, int kElements, bool kSecond>
class cUceReposT
{
public:
    static constexpr int LISTS = kLists;
    static constexpr int ELEMENTS = kElements;

    // A new repository's elements start with service id and priority 0.
    cUceReposT() : m_elements{} { initialize(); }

    // Every list empty and every element free, in order, copied from a
    // repository built so once (block copies, not a walk of the pool); the
    // elements' service ids and priorities keep the values they had.
    void initialize();
    int add_element(phase ph, int16_t& listId, int16_t ownerModel, int16_t eventId, int16_t serviceId,
                    uint16_t priority);
    // predecessor: the element before the removed one, -1 for the head.
    int remove_element(phase ph, int16_t& listId, int16_t serviceId, uint16_t priority,
                       int16_t* predecessor);
    int get_next_element(phase ph, Short_List_Marker& marker, int16_t& serviceId) const;

    uint16_t nonEmptyLists(phase ph) const { return ph == UCE_PHASE_PREPROCESS ? m_preCount : m_postCount; }
    const sUceReposListHeader& list(phase ph, int i) const
    {
        return ph == UCE_PHASE_PREPROCESS ? m_preLists[i] : m_postLists[i];
    }
    uint16_t freeCount() const { return m_freeCount; }
    // False when counts, list ends or links lie outside the pool.
    bool consistent() const;
    int16_t freeTail() const { return m_freeTail; }

private:
    struct sUnbuilt
    {
    };
    explicit cUceReposT(sUnbuilt) {}
    // The walk that initialize's copy reproduces.
    void build();
    sUceReposListHeader* lists(phase ph) { return ph == UCE_PHASE_PREPROCESS ? m_preLists : m_postLists; }
    uint16_t& counter(phase ph) { return ph == UCE_PHASE_PREPROCESS ? m_preCount : m_postCount; }
    static bool validElement(int e) { return e >= 0 && e < kElements; }
    void freeElement(int16_t e);

    int16_t m_freeHead;
    int16_t m_freeTail;
    uint16_t m_freeCount;
    uint16_t m_preCount;
    sUceReposListHeader m_preLists[kLists];
    uint16_t m_postCount;
    sUceReposListHeader m_postLists[kLists];
    sUceReposElement m_elements[kElements];
};

class cUceFixedSizedRepos : public cUceReposT<25, 60, false>
{
public:
    int remove_element(phase ph, int16_t& listId, int16_t serviceId, uint16_t priority)
    {
        return cUceReposT::remove_element(ph, listId, serviceId, priority, nullptr);
    }
};
static_assert(sizeof(cUceFixedSizedRepos) == 990);

class cUceFixedSizedRepos1 : public cUceReposT<80, 300, true>
{
public:
    UCE_POOLED_NEW(cUceFixedSizedRepos1)
    // The process's one empty repository: a call shows it until its first
    // registration, when the call gets a repository of its own (most calls
    // register no observer and never need one). Nothing is ever added to it.
    static cUceFixedSizedRepos1& noneYet();
    bool isNoneYet() const { return this == &noneYet(); }
    int remove_element(phase ph, int16_t& listId, int16_t serviceId, uint16_t priority,
                       int16_t& predecessor)
    {
        return cUceReposT::remove_element(ph, listId, serviceId, priority, &predecessor);
    }
};
