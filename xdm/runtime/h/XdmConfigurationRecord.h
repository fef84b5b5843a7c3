// XdmConfiguration_t: a snapshot of the provisioning configuration for a
// user of the in-process client (XdmConfiguration::get fills it). Built and
// read inside one process; never sent. Texts are NUL-terminated within their
// width; the cleared values are the record's own (some differ from the key
// defaults).
#pragma once

#include "AucConfiguration.h"
#include "XdmDigitPair.h"

#include <cstdint>

class XdmConfiguration_t
{
public:
    XdmConfiguration_t() { clear(); }
    virtual ~XdmConfiguration_t() = default;

    // Every field to its cleared value.
    void clear();

    // Text setters: null leaves the field; otherwise cut to width - 1.
    // Two-value rule setters empty the rule's character set.
    void setAlias(const char* text) { setText(m_alias, sizeof(m_alias), text); }
    void setBreadth(int32_t value) { m_breadth = value; }
    void setMinimumSessions(int32_t value) { m_minimumSessions = value; }
    void setHomeDnBoundary(int32_t value) { m_homeDnBoundary = value; }
    void setHomeDnCommandLimit(int32_t value) { m_homeDnCommandLimit = value; }
    void setSwitchType(const AucSwitchTypeEnum& value) { m_switchType = value; }
    void setNumberPlanType(const AucNumberPlanTypeEnum& value) { m_numberPlanType = value; }
    void setPath(const char* text) { setText(m_path, sizeof(m_path), text); }
    void setOwnCountryCode(const char* text) { setText(m_ownCountryCode, sizeof(m_ownCountryCode), text); }
    void setGnfPrefixReplacement(const char* text) { setText(m_gnfPrefixReplacement, sizeof(m_gnfPrefixReplacement), text); }
    void setDefaultContactUri(const char* text) { setText(m_defaultContactUri, sizeof(m_defaultContactUri), text); }
    void setDnCodeCountryCode(int32_t minimum, int32_t maximum, const char* characters) { m_dnCodeCountryCode.set(minimum, maximum, characters); }
    void setDnCodeNpa(int32_t minimum, int32_t maximum, const char* characters) { m_dnCodeNpa.set(minimum, maximum, characters); }
    void setDnCodeDigits(int32_t minimum, int32_t maximum, const char* characters) { m_dnCodeDigits.set(minimum, maximum, characters); }
    void setRouteDigitsToInsert(int32_t minimum, int32_t maximum, const char* characters) { m_routeDigitsToInsert.set(minimum, maximum, characters); }
    void setPrefixDigits(int32_t minimum, int32_t maximum, const char* characters) { m_prefixDigits.set(minimum, maximum, characters); }
    void setOfficeCountryCode(int32_t minimum, int32_t maximum, const char* characters) { m_officeCountryCode.set(minimum, maximum, characters); }
    void setOfficeAreaCode(int32_t minimum, int32_t maximum, const char* characters) { m_officeAreaCode.set(minimum, maximum, characters); }
    void setOfficeDigits(int32_t minimum, int32_t maximum, const char* characters) { m_officeDigits.set(minimum, maximum, characters); }
    void setOfficeCountryCodeFirst(int32_t minimum, int32_t maximum) { m_officeCountryCodeFirst.set(minimum, maximum, nullptr); }
    void setOfficeAreaCodeFirst(int32_t minimum, int32_t maximum) { m_officeAreaCodeFirst.set(minimum, maximum, nullptr); }
    void setOfficeExchangeFirst(int32_t minimum, int32_t maximum) { m_officeExchangeFirst.set(minimum, maximum, nullptr); }
    void setHomeDnDigits(int32_t minimum, int32_t maximum, const char* characters) { m_homeDnDigits.set(minimum, maximum, characters); }
    void setLineNpa(int32_t minimum, int32_t maximum, const char* characters) { m_lineNpa.set(minimum, maximum, characters); }
    void setLineDigits(int32_t minimum, int32_t maximum, const char* characters) { m_lineDigits.set(minimum, maximum, characters); }
    void setLineTotalDigits(int32_t minimum, int32_t maximum, const char* characters) { m_lineTotalDigits.set(minimum, maximum, characters); }
    void setLocationCode(int32_t minimum, int32_t maximum, const char* characters) { m_locationCode.set(minimum, maximum, characters); }
    void setLocationCodeL0(int32_t minimum, int32_t maximum) { m_locationCodeL0.set(minimum, maximum, nullptr); }
    void setLocationCodeL1(int32_t minimum, int32_t maximum) { m_locationCodeL1.set(minimum, maximum, nullptr); }
    void setLocationCodeL2(int32_t minimum, int32_t maximum) { m_locationCodeL2.set(minimum, maximum, nullptr); }
    void setLocationCodeSkip(int32_t minimum, int32_t maximum) { m_locationCodeSkip.set(minimum, maximum, nullptr); }
    void setLocationExtension(int32_t minimum, int32_t maximum, const char* characters) { m_locationExtension.set(minimum, maximum, characters); }
    void setLataDigits(int32_t minimum, int32_t maximum, const char* characters) { m_lataDigits.set(minimum, maximum, characters); }
    void setCallingLocation(int32_t minimum, int32_t maximum, const char* characters) { m_callingLocation.set(minimum, maximum, characters); }
    void setGenDestAccessCode(int32_t minimum, int32_t maximum, const char* characters) { m_genDestAccessCode.set(minimum, maximum, characters); }
    void setDnCodeNewDigits(int32_t minimum, int32_t maximum, const char* characters) { m_dnCodeNewDigits.set(minimum, maximum, characters); }
    void setProcessRestart(bool value) { m_processRestart = value; }
    void setReconnectInterval(int32_t value) { m_reconnectInterval = value; }
    void setRegisterExpireInterval(int32_t value) { m_registerExpireInterval = value; }
    void setFirstRegisterExpireInterval(int32_t value) { m_firstRegisterExpireInterval = value; }
    void setRegisterExpireDelay(int32_t value) { m_registerExpireDelay = value; }
    void setMaximumUnregisterCount(int32_t value) { m_maximumUnregisterCount = value; }
    void setMaximumDeviceContacts(int32_t value) { m_maximumDeviceContacts = value; }
    void setMaximumKeysetContacts(int32_t value) { m_maximumKeysetContacts = value; }
    void setMaximumNonKeysetContacts(int32_t value) { m_maximumNonKeysetContacts = value; }
    void setAuditQueueThreshold(int32_t value) { m_auditQueueThreshold = value; }
    void setMaximumBlock(int32_t value) { m_maximumBlock = value; }
    void setProcessAudit(bool value) { m_processAudit = value; }
    void setEndpointAudit(bool value) { m_endpointAudit = value; }
    void setTranslationOnAllCalls(bool value) { m_translationOnAllCalls = value; }
    void setMaximumRegistrationRenewal(int32_t value) { m_maximumRegistrationRenewal = value; }
    void setMaximumNotifyEndpoints(int32_t value) { m_maximumNotifyEndpoints = value; }
    void setQueryMaxSize(int32_t value) { m_queryMaxSize = value; }
    void setPbxSupport(int32_t value) { m_pbxSupport = value; }
    void setCodeProcessDigitPosition(int32_t minimum, int32_t maximum) { m_codeProcessDigitPosition.set(minimum, maximum, nullptr); }
    void setCodeProcessDigitsToDelete(int32_t minimum, int32_t maximum) { m_codeProcessDigitsToDelete.set(minimum, maximum, nullptr); }
    void setCodeProcessDigitsToInsert(int32_t minimum, int32_t maximum, const char* characters) { m_codeProcessDigitsToInsert.set(minimum, maximum, characters); }
    void setMaxAssocEpNumberInChain(int32_t value) { m_maxAssocEpNumberInChain = value; }

    char m_alias[16];
    int32_t m_breadth;
    int32_t m_minimumSessions;
    int32_t m_homeDnBoundary;
    int32_t m_homeDnCommandLimit;
    AucSwitchTypeEnum m_switchType;
    AucNumberPlanTypeEnum m_numberPlanType;
    char m_path[68];
    char m_ownCountryCode[16];
    char m_gnfPrefixReplacement[16];
    char m_defaultContactUri[260];
    XdmDigitPair_t m_dnCodeCountryCode;
    XdmDigitPair_t m_dnCodeNpa;
    XdmDigitPair_t m_dnCodeDigits;
    XdmDigitPair_t m_routeDigitsToInsert;
    XdmDigitPair_t m_prefixDigits;
    XdmDigitPair_t m_officeCountryCode;
    XdmDigitPair_t m_officeAreaCode;
    XdmDigitPair_t m_officeDigits;
    XdmDigitPair_t m_officeCountryCodeFirst;
    XdmDigitPair_t m_officeAreaCodeFirst;
    XdmDigitPair_t m_officeExchangeFirst;
    XdmDigitPair_t m_homeDnDigits;
    XdmDigitPair_t m_lineNpa;
    XdmDigitPair_t m_lineDigits;
    XdmDigitPair_t m_lineTotalDigits;
    XdmDigitPair_t m_locationCode;
    XdmDigitPair_t m_locationCodeL0;
    XdmDigitPair_t m_locationCodeL1;
    XdmDigitPair_t m_locationCodeL2;
    XdmDigitPair_t m_locationCodeSkip;
    XdmDigitPair_t m_locationExtension;
    XdmDigitPair_t m_lataDigits;
    XdmDigitPair_t m_callingLocation;
    XdmDigitPair_t m_genDestAccessCode;
    XdmDigitPair_t m_dnCodeNewDigits;
    bool m_processRestart;
    int32_t m_reconnectInterval;
    int32_t m_registerExpireInterval;
    int32_t m_firstRegisterExpireInterval;
    int32_t m_registerExpireDelay;
    int32_t m_maximumUnregisterCount;
    int32_t m_maximumDeviceContacts;
    int32_t m_maximumKeysetContacts;
    int32_t m_maximumNonKeysetContacts;
    int32_t m_auditQueueThreshold;
    int32_t m_maximumBlock;
    bool m_processAudit;
    bool m_endpointAudit;
    bool m_translationOnAllCalls;
    int32_t m_maximumRegistrationRenewal;
    int32_t m_maximumNotifyEndpoints;
    int32_t m_queryMaxSize;
    int32_t m_pbxSupport;
    XdmDigitPair_t m_codeProcessDigitPosition;
    XdmDigitPair_t m_codeProcessDigitsToDelete;
    XdmDigitPair_t m_codeProcessDigitsToInsert;
    int32_t m_maxAssocEpNumberInChain;

private:
    static void setText(char* field, std::size_t width, const char* text);
};
