// The framework's own configuration parameters.
#include "AucConfiguration.h"

#include "VytCfg.h"

const char* const AucConfiguration::m_keyword[WATCH_LIST_SIZE] = {
    "Quv/Auc/SwitchType", "Quv/Auc/NumberPlanType", "Quv/Auc/DatabaseReconnectInterval", "Quv/Auc/QueryMaxSize",
    nullptr, nullptr, nullptr};

bool AucConfiguration::clear()
{
    m_switchType = AUC_SWITCH_TYPE_DEFAULT;
    m_numberPlanType = AUC_NUMBER_PLAN_TYPE_DEFAULT;
    m_reconnectInterval = 1;
    m_queryMaxSize = 0;
    return true;
}

bool AucConfiguration::registerUpdate(const char* processName)
{
    if (processName == nullptr || *processName == '\0' || VytCfgBeginRegister() != 0)
        return false;
    bool ok = true;
    for (const char* key : m_keyword)
        if (key != nullptr && VytCfgInsertRegister(processName, key) != 0)
            ok = false;
    return VytCfgEndRegister() == 0 && ok;
}

bool AucConfiguration::unregisterUpdate(const char* processName)
{
    if (processName == nullptr || *processName == '\0' || VytCfgBeginRegister() != 0)
        return false;
    bool ok = true;
    for (const char* key : m_keyword)
        if (key != nullptr && VytCfgDeleteRegister(processName, key) != 0)
            ok = false;
    return VytCfgEndRegister() == 0 && ok;
}

bool AucConfiguration::read()
{
    if (VytCfgBeginParam() != 0)
        return false;
    int32_t v = 0;
    (void)VytCfgGetParamValue(m_keyword[0], &v, AUC_SWITCH_TYPE_DEFAULT);
    m_switchType = static_cast<AucSwitchTypeEnum>(v);
    (void)VytCfgGetParamValue(m_keyword[1], &v, AUC_NUMBER_PLAN_TYPE_DEFAULT);
    m_numberPlanType = static_cast<AucNumberPlanTypeEnum>(v);
    (void)VytCfgGetParamValue(m_keyword[2], &v, 1);
    m_reconnectInterval = v < 1 ? 1 : v;
    (void)VytCfgGetParamValue(m_keyword[3], &v, 0);
    m_queryMaxSize = v < 0 ? 0 : v;
    (void)VytCfgEndParam();
    return true;
}
