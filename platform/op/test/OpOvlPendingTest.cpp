// The overload estimator's table of begun events against a plain model: random
// begins, ends and forgets of names that share long prefixes and zero bytes
// (binary context ids), the oldest walked off the front, growth of the index
// and removal from the middle of a probe run.
#include "OpOvlPending.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

namespace
{
cOpOvlPending::tName nameOf(std::uint32_t index)
{
    cOpOvlPending::tName n{};
    std::memcpy(n.data(), &index, sizeof index);  // the rest stays zero, as a context id's
    return n;
}

struct sModel
{
    std::map<cOpOvlPending::tName, std::int64_t> begun;
    std::map<std::int64_t, cOpOvlPending::tName> order;  // by begin time (each its own): oldest first

    void add(const cOpOvlPending::tName& n, std::int64_t t)
    {
        begun[n] = t;
        order[t] = n;
    }
    void remove(const cOpOvlPending::tName& n)
    {
        order.erase(begun.at(n));
        begun.erase(n);
    }
};

// Every name of the model is found with its time, the oldest is the model's,
// and names never added or gone are not found.
void expectSame(const cOpOvlPending& table, const sModel& model, std::uint32_t names)
{
    ASSERT_EQ(table.size(), model.begun.size());
    for (std::uint32_t i = 0; i < names; ++i)
    {
        const cOpOvlPending::tName n = nameOf(i);
        const auto it = model.begun.find(n);
        const std::int32_t e = table.find(n);
        if (it == model.begun.end())
        {
            ASSERT_LT(e, 0) << "name " << i;
        }
        else
        {
            ASSERT_GE(e, 0) << "name " << i;
            ASSERT_EQ(table.beginOf(e), it->second) << "name " << i;
        }
    }
    if (model.order.empty())
        EXPECT_LT(table.oldest(), 0);
    else
        EXPECT_EQ(table.oldest(), table.find(model.order.begin()->second));
}

TEST(OpOvlPending, RandomBeginsEndsAndForgetsMatchAPlainModel)
{
    struct sCase
    {
        const char* what;
        std::uint32_t names;  // drawn from 0..names-1
        int steps;
    };
    const sCase cases[] = {
        {"few names, many repeats", 50, 20000},
        {"many names, the index grows", 6000, 40000},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::mt19937 rng(12345);
        cOpOvlPending table;
        sModel model;
        std::int64_t now = 0;
        for (int step = 0; step < c.steps; ++step)
        {
            const cOpOvlPending::tName n = nameOf(static_cast<std::uint32_t>(rng() % c.names));
            const std::int32_t e = table.find(n);
            switch (rng() % 4)
            {
            case 0:
            case 1:  // begin: a remembered name starts again as the newest
                if (e >= 0)
                {
                    table.remove(e);
                    model.remove(n);
                }
                table.add(n, ++now);
                model.add(n, now);
                break;
            case 2:  // end or forget
                if (e >= 0)
                {
                    table.remove(e);
                    model.remove(n);
                }
                break;
            default:  // the oldest timed out
                if (table.oldest() >= 0)
                {
                    model.remove(model.order.begin()->second);
                    table.remove(table.oldest());
                }
                break;
            }
            if (step % 997 == 0)
                expectSame(table, model, c.names);
        }
        expectSame(table, model, c.names);
        table.clear();
        EXPECT_EQ(table.size(), 0u);
        EXPECT_LT(table.oldest(), 0);
        EXPECT_LT(table.find(nameOf(1)), 0);
    }
}

TEST(OpOvlPending, TheOldestComesOffFirstInTheOrderBegun)
{
    cOpOvlPending table;
    for (std::uint32_t i = 0; i < 3000; ++i)
        table.add(nameOf(i * 256), 1000 + i);  // the low byte is zero in every name
    for (std::uint32_t i = 0; i < 3000; ++i)
    {
        const std::int32_t e = table.oldest();
        ASSERT_EQ(e, table.find(nameOf(i * 256)));
        ASSERT_EQ(table.beginOf(e), 1000 + static_cast<std::int64_t>(i));
        table.remove(e);
    }
    EXPECT_EQ(table.size(), 0u);
}
} // namespace
