// The configuration record and its filling from the configuration.
#include "XdmConfigurationRecord.h"

#include "XdmConfiguration.h"

#include <cstring>

void XdmConfiguration_t::setText(char* field, std::size_t width, const char* text)
{
    if (text == nullptr)
        return;
    const std::size_t n = strnlen(text, width - 1);
    std::memset(field, 0, width);
    std::memcpy(field, text, n);
}

void XdmConfiguration_t::clear()
{
    std::memset(m_alias, 0, sizeof(m_alias));
    m_breadth = 1;
    m_minimumSessions = 0;
    m_homeDnBoundary = 0;
    m_homeDnCommandLimit = 0;
    m_switchType = AUC_SWITCH_TYPE_DEFAULT;
    m_numberPlanType = AUC_NUMBER_PLAN_TYPE_DEFAULT;
    std::memset(m_path, 0, sizeof(m_path));
    std::memset(m_ownCountryCode, 0, sizeof(m_ownCountryCode));
    std::memset(m_gnfPrefixReplacement, 0, sizeof(m_gnfPrefixReplacement));
    std::memset(m_defaultContactUri, 0, sizeof(m_defaultContactUri));
    m_dnCodeCountryCode.clear();
    m_dnCodeNpa.clear();
    m_dnCodeDigits.clear();
    m_routeDigitsToInsert.clear();
    m_prefixDigits.clear();
    m_officeCountryCode.clear();
    m_officeAreaCode.clear();
    m_officeDigits.clear();
    m_officeCountryCodeFirst.clear();
    m_officeAreaCodeFirst.clear();
    m_officeExchangeFirst.clear();
    m_homeDnDigits.clear();
    m_lineNpa.clear();
    m_lineDigits.clear();
    m_lineTotalDigits.clear();
    m_locationCode.clear();
    m_locationCodeL0.clear();
    m_locationCodeL1.clear();
    m_locationCodeL2.clear();
    m_locationCodeSkip.clear();
    m_locationExtension.clear();
    m_lataDigits.clear();
    m_callingLocation.clear();
    m_genDestAccessCode.clear();
    m_dnCodeNewDigits.clear();
    m_processRestart = false;
    m_reconnectInterval = 1;
    m_registerExpireInterval = 60;
    m_firstRegisterExpireInterval = 600;
    m_registerExpireDelay = 600;
    m_maximumUnregisterCount = 100;
    m_maximumDeviceContacts = 30;
    m_maximumKeysetContacts = 40;
    m_maximumNonKeysetContacts = 5;
    m_auditQueueThreshold = 200;
    m_maximumBlock = 1000;
    m_processAudit = false;
    m_endpointAudit = false;
    m_translationOnAllCalls = false;
    m_maximumRegistrationRenewal = 604800;
    m_maximumNotifyEndpoints = 123;
    m_queryMaxSize = 0;
    m_pbxSupport = 0;
    m_codeProcessDigitPosition.clear();
    m_codeProcessDigitsToDelete.clear();
    m_codeProcessDigitsToInsert.clear();
    m_maxAssocEpNumberInChain = 5;
}

namespace XDM
{
namespace
{
// A rule field from its selector: three values, or two (no character set).
void fillRule(const XdmConfiguration& c, XdmConfigurationEnum selector, XdmDigitPair_t& field, bool characters)
{
    int32_t minimum = 0;
    int32_t maximum = 0;
    AucString set(XdmDigitPair_t::CHARACTER_SET_SIZE);
    if (c.get(selector, minimum, maximum, set))
        field.set(minimum, maximum, characters ? -set : nullptr);
}

void fillInt(const XdmConfiguration& c, XdmConfigurationEnum selector, int32_t& field)
{
    int32_t v = 0;
    if (c.get(selector, v))
        field = v;
}
} // namespace

bool XdmConfiguration::get(XdmConfiguration_t& r) const
{
    get(XdmCfgAlias, r.m_alias);
    fillInt(*this, XdmCfgBreadth, r.m_breadth);
    fillInt(*this, XdmCfgHomeDnBoundary, r.m_homeDnBoundary);
    fillInt(*this, XdmCfgHomeDnCommandLimit, r.m_homeDnCommandLimit);
    r.setSwitchType(getSwitchType());
    r.setNumberPlanType(getNumberPlanType());
    fillInt(*this, XdmCfgQueryMaxSize, r.m_queryMaxSize);
    get(XdmCfgPath, r.m_path);
    get(XdmCfgOwnCountryCode, r.m_ownCountryCode);
    get(XdmCfgGnfPrefixReplacement, r.m_gnfPrefixReplacement);
    fillRule(*this, XdmCfgDnCodeCountryCode, r.m_dnCodeCountryCode, true);
    fillRule(*this, XdmCfgDnCodeNpa, r.m_dnCodeNpa, true);
    fillRule(*this, XdmCfgDnCodeDigits, r.m_dnCodeDigits, true);
    fillRule(*this, XdmCfgRouteDigitsToInsert, r.m_routeDigitsToInsert, true);
    fillRule(*this, XdmCfgPrefixDigits, r.m_prefixDigits, true);
    fillRule(*this, XdmCfgOfficeCountryCode, r.m_officeCountryCode, true);
    fillRule(*this, XdmCfgOfficeAreaCode, r.m_officeAreaCode, true);
    fillRule(*this, XdmCfgOfficeDigits, r.m_officeDigits, true);
    fillRule(*this, XdmCfgOfficeCountryCodeFirst, r.m_officeCountryCodeFirst, false);
    fillRule(*this, XdmCfgOfficeAreaCodeFirst, r.m_officeAreaCodeFirst, false);
    fillRule(*this, XdmCfgOfficeExchangeFirst, r.m_officeExchangeFirst, false);
    fillRule(*this, XdmCfgHomeDnDigits, r.m_homeDnDigits, true);
    fillRule(*this, XdmCfgLocationCode, r.m_locationCode, true);
    fillRule(*this, XdmCfgLocationCodeL0, r.m_locationCodeL0, false);
    fillRule(*this, XdmCfgLocationCodeL1, r.m_locationCodeL1, false);
    fillRule(*this, XdmCfgLocationCodeL2, r.m_locationCodeL2, false);
    fillRule(*this, XdmCfgLocationCodeSkip, r.m_locationCodeSkip, false);
    fillRule(*this, XdmCfgLocationExtension, r.m_locationExtension, true);
    fillRule(*this, XdmCfgLataDigits, r.m_lataDigits, true);
    fillRule(*this, XdmCfgCallingLocation, r.m_callingLocation, true);
    fillRule(*this, XdmCfgGenDestAccessCode, r.m_genDestAccessCode, true);
    fillRule(*this, XdmCfgDnCodeNewDigits, r.m_dnCodeNewDigits, true);
    fillRule(*this, XdmCfgCodeProcessDigitPosition, r.m_codeProcessDigitPosition, false);
    fillRule(*this, XdmCfgCodeProcessDigitsToInsert, r.m_codeProcessDigitsToInsert, true);
    fillRule(*this, XdmCfgCodeProcessDigitsToDelete, r.m_codeProcessDigitsToDelete, false);
    r.setProcessRestart(getProcessRestartFlag());
    fillInt(*this, XdmCfgReconnectInterval, r.m_reconnectInterval);
    fillInt(*this, XdmCfgRegisterExpireInterval, r.m_registerExpireInterval);
    fillInt(*this, XdmCfgFirstRegisterExpireInterval, r.m_firstRegisterExpireInterval);
    fillInt(*this, XdmCfgRegisterExpireDelay, r.m_registerExpireDelay);
    fillInt(*this, XdmCfgMaximumUnregisterCount, r.m_maximumUnregisterCount);
    fillInt(*this, XdmCfgMaximumDeviceContacts, r.m_maximumDeviceContacts);
    fillInt(*this, XdmCfgMaximumKeysetContacts, r.m_maximumKeysetContacts);
    fillInt(*this, XdmCfgMaximumNonKeysetContacts, r.m_maximumNonKeysetContacts);
    fillInt(*this, XdmCfgAuditQueueThreshold, r.m_auditQueueThreshold);
    fillInt(*this, XdmCfgMaximumBlock, r.m_maximumBlock);
    r.setTranslationOnAllCalls(getTranslationOnAllCalls());
    fillInt(*this, XdmCfgMaximumRegistrationRenewal, r.m_maximumRegistrationRenewal);
    fillInt(*this, XdmCfgMaximumNotifyEndpoints, r.m_maximumNotifyEndpoints);
    fillInt(*this, XdmCfgMaxAssocEpNumberInChain, r.m_maxAssocEpNumberInChain);
    return true;
}
} // namespace XDM
