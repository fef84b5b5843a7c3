// The provisioning framework's configuration base: the framework's own
// parameters (switch type, number plan type, database reconnect interval,
// query maximum size), read from the platform configuration store, and the
// change registration of their keys.
//
// Keys and defaults (the framework's choice):
//   "Quv/Auc/SwitchType"                 0
//   "Quv/Auc/NumberPlanType"             0
//   "Quv/Auc/DatabaseReconnectInterval"  1 (seconds, at least 1)
//   "Quv/Auc/QueryMaxSize"               0 (rows; 0 no limit)
// The watch list m_keyword holds these four keys and three empty slots.
#pragma once

#include <cstdint>

enum AucSwitchTypeEnum : int32_t
{
    AUC_SWITCH_TYPE_DEFAULT = 0,
};

enum AucNumberPlanTypeEnum : int32_t
{
    AUC_NUMBER_PLAN_TYPE_DEFAULT = 0,
};

class AucConfiguration
{
public:
    static constexpr int WATCH_LIST_SIZE = 7;
    // The keys whose change makes the base read its parameters again (null:
    // an empty slot).
    static const char* const m_keyword[WATCH_LIST_SIZE];

    AucConfiguration() = default;
    virtual ~AucConfiguration() = default;

    // Back to the defaults; true.
    virtual bool clear();
    // Registers (or removes) the process for changes of the base's keys.
    virtual bool registerUpdate(const char* processName);
    virtual bool unregisterUpdate(const char* processName);
    // Reads the base's parameters; a missing or malformed key keeps its
    // default. False only when the store cannot be read at all.
    virtual bool read();

    AucSwitchTypeEnum getSwitchType() const { return m_switchType; }
    AucNumberPlanTypeEnum getNumberPlanType() const { return m_numberPlanType; }
    int32_t getReconnectInterval() const { return m_reconnectInterval; }
    int32_t getQueryMaxSize() const { return m_queryMaxSize; }

private:
    AucSwitchTypeEnum m_switchType = AUC_SWITCH_TYPE_DEFAULT;
    AucNumberPlanTypeEnum m_numberPlanType = AUC_NUMBER_PLAN_TYPE_DEFAULT;
    int32_t m_reconnectInterval = 1;
    int32_t m_queryMaxSize = 0;
};
