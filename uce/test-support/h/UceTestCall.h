// A test's code run inside one call of the in-process engine
// (UceTestEngine.h): one model of the test plays the half calls and the
// associator (models 1, 2 and 3) and runs the code when the call's FACILITY
// reaches it; the call itself is made by a SETUP on first use.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "UceFacility.h"
#include "UceSetup.h"
#include "UceTestEngine.h"

class cUceTestHalfCalls : public UceAbstractModel
{
public:
    cUceTestHalfCalls() : UceAbstractModel(3, 63) {}
    // Plays models 1-3 of the engine's calls; detach() before the engine goes.
    void attach(cUceTestEngine& engine)
    {
        for (int m : {1, 2, 3}) engine.distributor().register_perma_segment(m, this);
    }
    static void detach(cUceTestEngine& engine)
    {
        for (int m : {1, 2, 3}) engine.distributor().register_perma_segment(m, nullptr);
    }
    void process(UceEvent* event, UceDistributor* d) override
    {
        if (event->get_event_id() == EvUCEFacilityA && m_action) m_action(d);
        seen(event);
    }
    // Every event of models 1-3, for a test that looks at them.
    virtual void seen(UceEvent*) {}

    std::function<void(UceDistributor*)> m_action;
};

// One call of a test: made on the first run, its context kept.
class cUceTestCall
{
public:
    explicit cUceTestCall(uint8_t name) : m_name(name) {}
    // Runs `action` inside the call; `made` runs once in the new call first.
    void run(cUceTestEngine& engine, cUceTestHalfCalls& halfCalls, std::function<void(UceDistributor*)> action,
             const std::function<void(UceDistributor*)>& made = nullptr)
    {
        if (!m_made) {
            cUceSetup setup;
            setup.m_messageId = UCE_MSGTYPE_SETUP;
            setup.m_sourceContext.contextName[0] = m_name;
            setup.m_sourceAliasName.set("uagate11");
            ASSERT_TRUE(engine.deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
            m_ctx = engine.lastContext();
            m_made = true;
            if (made) run(engine, halfCalls, made);
        }
        halfCalls.m_action = std::move(action);
        cUceFacility f;
        f.m_messageId = UCE_MSGTYPE_FACILITY;
        f.m_destContext = m_ctx;
        f.m_sourceAliasName.set("uagate11");
        ASSERT_TRUE(engine.deliver(UCE_VYT_MSGTYPE_CALL, &f, f.sendLength()));
        halfCalls.m_action = nullptr;
    }
    const sCommonContextId& context() const { return m_ctx; }

private:
    uint8_t m_name;
    sCommonContextId m_ctx{};
    bool m_made = false;
};
