// The observer registrars rebuilt from a call's record: the observers a
// message registered for either phase are found again, in their order, by
// the registrar of the next message that loads the record.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "UceEventRegistrar.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"

namespace {
struct sObserver
{
    phase ph;
    uceModelID_t owner;
    int event;
    uceModelID_t observer;
    uceModelPrio_t prio;
};

template <typename tRegistrar>
std::vector<uceModelID_t> observersOf(tRegistrar& r, phase ph, uceModelID_t owner, int event)
{
    if (ph == UCE_PHASE_PREPROCESS) r.reset_pre_marker();
    else r.reset_post_marker();
    std::vector<uceModelID_t> out;
    uceModelID_t observer = 0;
    while (out.size() < 8 && r.get_next_obsrvr(owner, event, ph, observer) == 0) out.push_back(observer);
    return out;
}

template <typename tRegistrar>
void expectRebuiltFromTheRecord()
{
    // Lists of one phase only, of both, and lists left empty between them
    // (the first registration of a pair takes the next list of its phase).
    const sObserver registered[] = {
        {UCE_PHASE_POSTPROCESS, 1, 10, 40, 5}, {UCE_PHASE_POSTPROCESS, 2, 11, 41, 5},
        {UCE_PHASE_POSTPROCESS, 2, 11, 42, 3}, {UCE_PHASE_PREPROCESS, 3, 12, 43, 5},
        {UCE_PHASE_POSTPROCESS, 3, 12, 44, 5}, {UCE_PHASE_PREPROCESS, 1, 13, 45, 5},
        {UCE_PHASE_PREPROCESS, 1, 13, 46, 7}, {UCE_PHASE_POSTPROCESS, 4, 14, 47, 5},
    };
    auto record = std::make_unique<cUceRWCallContext>();
    tRegistrar first;
    first.initialize();
    first.reset_from_context(record.get());
    for (const sObserver& o : registered) {
        const int rc = o.ph == UCE_PHASE_PREPROCESS ? first.add_preprocess_obsr(o.owner, o.event, o.observer, o.prio)
                                                    : first.add_postprocess_obsr(o.owner, o.event, o.observer, o.prio);
        ASSERT_EQ(rc, 0) << "observer " << o.observer;
    }
    tRegistrar next;
    next.initialize();
    next.reset_from_context(record.get());
    for (const sObserver& o : registered) {
        SCOPED_TRACE("phase " + std::to_string(o.ph) + " owner " + std::to_string(o.owner) + " event " +
                     std::to_string(o.event));
        EXPECT_EQ(observersOf(next, o.ph, o.owner, o.event), observersOf(first, o.ph, o.owner, o.event));
        EXPECT_FALSE(observersOf(next, o.ph, o.owner, o.event).empty());
    }
    // What nobody registered stays empty.
    EXPECT_TRUE(observersOf(next, UCE_PHASE_PREPROCESS, 1, 10).empty());
    EXPECT_TRUE(observersOf(next, UCE_PHASE_PREPROCESS, 4, 14).empty());
    record->freeContext();
}
}  // namespace

TEST(UceEventRegistrar, ObserversOfBothPhasesAreRebuiltFromTheRecord)
{
    expectRebuiltFromTheRecord<UceEventRegistrar>();
}

TEST(UceEventRegistrar, ObserversOfTheProcessLocalRepositoryAreRebuiltFromTheRecord)
{
    expectRebuiltFromTheRecord<UceEventRegistrar1>();
}

// A call that registers no observer holds no local repository of its own:
// until its first registration it shows the process's one empty repository,
// which a registration never fills; the call that registers gets its own, and
// a deregistration before any registration finds no list and makes none.
TEST(UceEventRegistrar, ACallGetsALocalRepositoryOfItsOwnAtItsFirstRegistration)
{
    auto quiet = std::make_unique<cUceRWCallContext>();
    auto busy = std::make_unique<cUceRWCallContext>();
    cUceFixedSizedRepos1* quietRepos = nullptr;
    cUceFixedSizedRepos1* busyRepos = nullptr;
    ASSERT_EQ(quiet->getUceFixedSizedRepos1(quietRepos), 1);
    ASSERT_EQ(busy->getUceFixedSizedRepos1(busyRepos), 1);
    EXPECT_EQ(quietRepos, busyRepos);  // one shared empty repository, none made per call

    UceEventRegistrar1 r;
    r.initialize();
    r.reset_from_context(busy.get());
    // Nothing registered: no list for the pair, as in an empty repository.
    EXPECT_EQ(r.remove_postprocess_obsr(2, 11, 41, 5), 2);
    ASSERT_EQ(busy->getUceFixedSizedRepos1(busyRepos), 1);
    EXPECT_EQ(busyRepos, quietRepos);
    ASSERT_EQ(r.add_postprocess_obsr(2, 11, 41, 5), 0);
    ASSERT_EQ(r.add_preprocess_obsr(1, 10, 40, 5), 0);
    ASSERT_EQ(busy->getUceFixedSizedRepos1(busyRepos), 1);
    EXPECT_NE(busyRepos, quietRepos);
    EXPECT_EQ(r.repository(), busyRepos);
    EXPECT_EQ(busyRepos->nonEmptyLists(UCE_PHASE_POSTPROCESS), 1);
    EXPECT_EQ(busyRepos->nonEmptyLists(UCE_PHASE_PREPROCESS), 1);
    EXPECT_EQ(quietRepos->nonEmptyLists(UCE_PHASE_POSTPROCESS), 0);
    EXPECT_EQ(quietRepos->nonEmptyLists(UCE_PHASE_PREPROCESS), 0);

    // The next message of each call: the busy call's observers, none for the quiet one.
    UceEventRegistrar1 next;
    next.initialize();
    next.reset_from_context(busy.get());
    EXPECT_EQ(observersOf(next, UCE_PHASE_POSTPROCESS, 2, 11), std::vector<uceModelID_t>{41});
    next.initialize();
    next.reset_from_context(quiet.get());
    EXPECT_TRUE(observersOf(next, UCE_PHASE_POSTPROCESS, 2, 11).empty());
    EXPECT_TRUE(observersOf(next, UCE_PHASE_PREPROCESS, 1, 10).empty());

    // Another process's call has no local repository, made or not.
    my_pid += 1;
    UceEventRegistrar1 foreign;
    foreign.initialize();
    foreign.reset_from_context(quiet.get());
    EXPECT_EQ(foreign.add_postprocess_obsr(2, 11, 41, 5), 2);
    EXPECT_EQ(quiet->ownUceFixedSizedRepos1(), nullptr);
    my_pid -= 1;

    busy->freeContext();
    quiet->freeContext();
}
