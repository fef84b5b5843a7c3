// The blocks kept for the objects every call allocates: an ended call's
// block serves the next call, every object starts from its constructor,
// a derived class of another size and the blocks over the limit go to the
// heap, and a thread's kept blocks go back when it ends (the sanitizer's
// leak check sees any that do not).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "UceBlockPool.h"
#include "UceRepos.h"
#include "cUceRWCallContext.h"

namespace {
struct sPooled
{
    UCE_POOLED_NEW(sPooled)
    sPooled() { std::memset(bytes, 0x5A, sizeof bytes); }
    std::uint8_t bytes[3000];
};
struct sBigger : sPooled
{
    std::uint8_t more[100];
};
}  // namespace

TEST(UceBlockPool, EndedObjectsBlockServesTheNextAndEachIsConstructed)
{
    auto* first = new sPooled();
    first->bytes[7] = 1;
    void* const block = first;
    delete first;
    auto* second = new sPooled();
    EXPECT_EQ(static_cast<void*>(second), block);
    EXPECT_EQ(second->bytes[7], 0x5A);   // constructed afresh
    // Live objects never share a block.
    std::set<void*> live{second};
    std::vector<sPooled*> many;
    for (int i = 0; i < 300; ++i) {
        many.push_back(new sPooled());
        EXPECT_TRUE(live.insert(many.back()).second);
    }
    // A derived class of another size is not cut to the pool's blocks.
    auto* bigger = new sBigger();
    std::memset(bigger->more, 1, sizeof bigger->more);
    EXPECT_TRUE(live.insert(bigger).second);
    delete bigger;
    for (sPooled* p : many) delete p;   // more than are kept: the rest go to the heap
    delete second;
}

TEST(UceBlockPool, ThreadsKeepTheirOwnBlocksAndGiveThemBackAtTheEnd)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int round = 0; round < 50; ++round) {
                std::vector<sLocalContextInfo*> locals;
                std::vector<cUceFixedSizedRepos1*> repos;
                for (int i = 0; i < 20; ++i) {
                    locals.push_back(new sLocalContextInfo());
                    repos.push_back(new cUceFixedSizedRepos1());
                    EXPECT_EQ(locals.back()->itsRelCount, 3);
                    locals.back()->itsRelCount = 9;
                }
                for (auto* l : locals) delete l;
                for (auto* r : repos) delete r;
            }
        });
    for (auto& t : threads) t.join();
    // An object freed by another thread than its maker's joins that thread's blocks.
    auto* made = new sLocalContextInfo();
    std::thread([made] { delete made; }).join();
}
