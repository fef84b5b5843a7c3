// The provisioning configuration's keys: one exported constant per key of
// the platform configuration store that XDM::XdmConfiguration reads, the
// named defaults, and the selectors of the selector-based get.
#pragma once

#include <cstdint>

namespace XDM
{
// The flag texts of the platform store.
extern const char* const VYT_TRUE;   // "VytTrue"
extern const char* const VYT_FALSE;  // "VytFalse"

// Named defaults.
extern const char* const XDM_CFG_ALIAS_DEFAULT;                   // "Xdm"
extern const char* const XDM_CFG_PATH_DEFAULT;                    // "/tmp"
extern const char* const XDM_CFG_OWN_COUNTRY_CODE_DEFAULT;        // ""
extern const char* const XDM_CFG_GNF_PREFIX_REPLACEMENT_DEFAULT;  // ""
extern const char* const XDM_CFG_PROC_RESTART_FLAG_DEFAULT;       // "0"
extern const char* const XDM_CFG_PROC_AUDIT_FLAG_DEFAULT;         // "0"
extern const char* const XDM_CFG_TCG_DEFAULT_OFFICE_CODE;         // "999999999"
extern const char* const XDM_CFG_TCG_DEFAULT_TEST_DN_1;           // "9999999991"
extern const char* const XDM_CFG_TCG_DEFAULT_TEST_DN_2;           // "9999999992"
extern const char* const XDM_CFG_CHARSET_DEFAULT;                 // "0123456789"

// Key texts.
extern const char* const XDM_CFG_PROC_RESTART_FLAG_KEYWORD;  // "Quv/Xdm/ProcessRestartFlag"
extern const char* const XDM_CFG_PROC_AUDIT_FLAG_KEYWORD;  // "Quv/Xdm/ProcessAuditFlag"
extern const char* const XDM_CFG_TRANSLATION_ON_ALL_CALLS_KEYWORD;  // "Quv/Dlp/EnumTranslationOnAllCalls"
extern const char* const XDM_CFG_ENABLE_MULTI_PRIMARY_KEYWORD;  // "Quv/Xdm/Registrar/EnableMultiPrimary"
extern const char* const XDM_CFG_REGISTRAR_MATCH_AND_REMOVE_BASED_ON_CALLID;  // "Quv/Xdm/Registrar/MatchAndRemoveBasedOnCallId"
extern const char* const XDM_CFG_REGISTRAR_REMOVE_OLDEST_CONTACT;  // "Quv/Xdm/Registrar/RemoveOldestContact"
extern const char* const XDM_CFG_REGISTRAR_SUPPORT_UNREACHABLE_STATE;  // "Quv/Xdm/SupportUnreachableState"
extern const char* const XDM_CFG_ENABLE_REDSKY_E911_MANAGER;  // "Quv/Service/E911/EnableRedSkyE911Manager"
extern const char* const XDM_CFG_SIP_DA_ENABLED_KEYWORD;  // "Quv/Sip/AuthEnabled"
extern const char* const XDM_CFG_PROCESS_DLS_KEYWORD;  // "Quv/Xdm/ProcessDLS"
extern const char* const XDM_CFG_ALIAS_KEYWORD;  // "Quv/Xdm/Alias"
extern const char* const XDM_CFG_PATH_KEYWORD;  // "Quv/Xdm/Path"
extern const char* const XDM_CFG_OWN_COUNTRY_CODE_KEYWORD;  // "Quv/Main/OwnCountryCode"
extern const char* const XDM_CFG_GNF_PREFIX_REPLACEMENT_KEYWORD;  // "wiB/CSTA/GNFPrefixReplacement"
extern const char* const XDM_CFG_BREADTH_KEYWORD;  // "Quv/Xdm/Breadth"
extern const char* const XDM_CFG_HOME_DN_BOUNDARY_KEYWORD;  // "Quv/Xdm/HomeDn/digits/boundary"
extern const char* const XDM_CFG_HOME_DN_COMMAND_LIMIT_KEYWORD;  // "Quv/Xdm/HomeDn/command/limit"
extern const char* const XDM_CFG_MAX_DATABASE_BLOCK_KEYWORD;  // "Quv/Xdm/MaxDatabaseBlock"
extern const char* const XDM_CFG_AUDIT_QUEUE_THRESHOLD_KEYWORD;  // "Quv/Xdm/AuditQueueThreshold"
extern const char* const XDM_CFG_MAX_REGISTRATION_RENEWAL_KEYWORD;  // "Quv/Xdm/MaxRegistrationRenewal"
extern const char* const XDM_CFG_MAX_NOTIFY_ENDPOINTS_KEYWORD;  // "Quv/Xdm/MaxEndpointsPerNotification"
extern const char* const XDM_CFG_MAX_DEVICE_CONTACTS_KEYWORD;  // "Quv/Xdm/MaxDeviceContacts"
extern const char* const XDM_CFG_MAX_KEYSET_CONTACTS_KEYWORD;  // "Quv/Xdm/MaxEndpointDevices"
extern const char* const XDM_CFG_MAX_NONKEYSET_CONTACTS_KEYWORD;  // "Quv/Xdm/MaxNonKeysetContacts"
extern const char* const XDM_CFG_REGISTER_EXPIRE_DELAY_KEYWORD;  // "Quv/Xdm/RegisterExpireDelay"
extern const char* const XDM_CFG_FIRST_REGISTER_EXPIRE_INTERVAL_KEYWORD;  // "Quv/Xdm/FirstRegisterExpireInterval"
extern const char* const XDM_CFG_REGISTRAR_OVERLOAD_LEVEL1_KEYWORD;  // "Quv/Xdm/Registrar/OverloadLevel1"
extern const char* const XDM_CFG_REGISTRAR_OVERLOAD_LEVEL2_KEYWORD;  // "Quv/Xdm/Registrar/OverloadLevel2"
extern const char* const XDM_CFG_REGISTER_EXPIRE_INTERVAL_KEYWORD;  // "Quv/Xdm/RegisterExpireInterval"
extern const char* const XDM_CFG_REGISTER_EXPIRE_INTERVAL1_KEYWORD;  // "Quv/Xdm/Registrar/ExpireInterval1"
extern const char* const XDM_CFG_REGISTER_EXPIRE_INTERVAL2_KEYWORD;  // "Quv/Xdm/Registrar/ExpireInterval2"
extern const char* const XDM_CFG_MAX_UNREGISTER_COUNT_KEYWORD;  // "Quv/Xdm/MaxUnregisterCount"
extern const char* const XDM_CFG_MAX_UNREGISTER_COUNT1_KEYWORD;  // "Quv/Xdm/Registrar/MaxUnregisterCount1"
extern const char* const XDM_CFG_MAX_UNREGISTER_COUNT2_KEYWORD;  // "Quv/Xdm/Registrar/MaxUnregisterCount2"
extern const char* const XDM_CFG_AUDIT_TIMER_PERCENTAGE_KEYWORD;  // "Quv/Xdm/Registrar/AuditTimerPercentage"
extern const char* const XDM_CFG_DB_REGISTRAR_T1;  // "Quv/Xdm/DbRegistrarT1"
extern const char* const XDM_CFG_DB_REGISTRAR_THRESHOLD;  // "Quv/Xdm/DbRegistrarThreshold"
extern const char* const XDM_CFG_MAX_DB_REGISTRAR_UPDATE_COUNT;  // "Quv/Xdm/MaxDbRegistrarUpdatesCount"
extern const char* const XDM_CFG_MAX_XDM_WAIT_FOR_DBREG_ACK;  // "Quv/Xdm/MaxXdmWaitForDbRegAck"
extern const char* const XDM_CFG_DBQUEUE_AUDIT_TIME;  // "Quv/Xdm/DBQueueAuditTimer"
extern const char* const XDM_CFG_DBQUEUE_AUDIT_ON_DEMAND_EXPIRED_TIME;  // "Quv/Xdm/DBQueueAuditOnDemandExpiredTime"
extern const char* const XDM_CFG_ASSOC_EP_NUMBER_IN_CHAIN;  // "Quv/Main/MaxEPsInAssociationChain"
extern const char* const XDM_CFG_TCG_OVERRIDE_PROV_HIDING;  // "Quv/TCG/OverrideTCGProvisioningHiding"
extern const char* const XDM_CFG_TCG_OFFICE_CODE;  // "Quv/TCG/OfficeCode"
extern const char* const XDM_CFG_TCG_TEST_DN_1;  // "Quv/TCG/TestDN1"
extern const char* const XDM_CFG_TCG_TEST_DN_2;  // "Quv/TCG/TestDN2"
extern const char* const XDM_CFG_XLA_CONVERT_INTL_TO_GNF;  // "Quv/Xla/ConvertIntlToGnf"
extern const char* const XDM_CFG_SIP_ACCESS_TOKEN_LIFETIME;  // "Quv/Sip/AccessTokenLifeTime"
extern const char* const XDM_CFG_OFFICECODE_COUNTRYCODE_FIRST_MIN_KEYWORD;  // "Quv/Xdm/OfficeCode/countryCodeFirst/min"
extern const char* const XDM_CFG_OFFICECODE_COUNTRYCODE_FIRST_MAX_KEYWORD;  // "Quv/Xdm/OfficeCode/countryCodeFirst/max"
extern const char* const XDM_CFG_OFFICECODE_AREACODE_FIRST_MIN_KEYWORD;  // "Quv/Xdm/OfficeCode/areaCodeFirst/min"
extern const char* const XDM_CFG_OFFICECODE_AREACODE_FIRST_MAX_KEYWORD;  // "Quv/Xdm/OfficeCode/areaCodeFirst/max"
extern const char* const XDM_CFG_OFFICECODE_EXCHANGE_FIRST_MIN_KEYWORD;  // "Quv/Xdm/OfficeCode/exchangeFirst/min"
extern const char* const XDM_CFG_OFFICECODE_EXCHANGE_FIRST_MAX_KEYWORD;  // "Quv/Xdm/OfficeCode/exchangeFirst/max"
extern const char* const XDM_CFG_LOCATION_CODE_L0_MIN_KEYWORD;  // "Quv/Xdm/LocCode/L0/minLen"
extern const char* const XDM_CFG_LOCATION_CODE_L0_MAX_KEYWORD;  // "Quv/Xdm/LocCode/L0/maxLen"
extern const char* const XDM_CFG_LOCATION_CODE_L1_MIN_KEYWORD;  // "Quv/Xdm/LocCode/L1/minLen"
extern const char* const XDM_CFG_LOCATION_CODE_L1_MAX_KEYWORD;  // "Quv/Xdm/LocCode/L1/maxLen"
extern const char* const XDM_CFG_LOCATION_CODE_L2_MIN_KEYWORD;  // "Quv/Xdm/LocCode/L2/minLen"
extern const char* const XDM_CFG_LOCATION_CODE_L2_MAX_KEYWORD;  // "Quv/Xdm/LocCode/L2/maxLen"
extern const char* const XDM_CFG_LOCATION_CODE_SKIP_MIN_KEYWORD;  // "Quv/Xdm/LocCode/Skip/minLen"
extern const char* const XDM_CFG_LOCATION_CODE_SKIP_MAX_KEYWORD;  // "Quv/Xdm/LocCode/Skip/maxLen"
extern const char* const XDM_CFG_CODE_PROCESS_DIGITPOSITION_MIN_KEYWORD;  // "Quv/Xdm/CodeProcess/digitPosition/minLen"
extern const char* const XDM_CFG_CODE_PROCESS_DIGITPOSITION_MAX_KEYWORD;  // "Quv/Xdm/CodeProcess/digitPosition/maxLen"
extern const char* const XDM_CFG_CODE_PROCESS_DIGITSTODELETE_MIN_KEYWORD;  // "Quv/Xdm/CodeProcess/digitsToDelete/minLen"
extern const char* const XDM_CFG_CODE_PROCESS_DIGITSTODELETE_MAX_KEYWORD;  // "Quv/Xdm/CodeProcess/digitsToDelete/maxLen"
extern const char* const XDM_CFG_DNCODE_COUNTRYCODE_MIN_KEYWORD;  // "Quv/Xdm/DnCode/countryCode/minLen"
extern const char* const XDM_CFG_DNCODE_COUNTRYCODE_MAX_KEYWORD;  // "Quv/Xdm/DnCode/countryCode/maxLen"
extern const char* const XDM_CFG_DNCODE_COUNTRYCODE_CHARSET_KEYWORD;  // "Quv/Xdm/DnCode/countryCode/charSet"
extern const char* const XDM_CFG_DNCODE_NPA_MIN_KEYWORD;  // "Quv/Xdm/DnCode/npa/minLen"
extern const char* const XDM_CFG_DNCODE_NPA_MAX_KEYWORD;  // "Quv/Xdm/DnCode/npa/maxLen"
extern const char* const XDM_CFG_DNCODE_NPA_CHARSET_KEYWORD;  // "Quv/Xdm/DnCode/npa/charSet"
extern const char* const XDM_CFG_DNCODE_DIGITS_MIN_KEYWORD;  // "Quv/Xdm/DnCode/digits/minLen"
extern const char* const XDM_CFG_DNCODE_DIGITS_MAX_KEYWORD;  // "Quv/Xdm/DnCode/digits/maxLen"
extern const char* const XDM_CFG_DNCODE_DIGITS_CHARSET_KEYWORD;  // "Quv/Xdm/DnCode/digits/charSet"
extern const char* const XDM_CFG_GENROUTE_DIGITSTOINSERT_MIN_KEYWORD;  // "Quv/Xdm/GenRoute/digitsToInsert/minLen"
extern const char* const XDM_CFG_GENROUTE_DIGITSTOINSERT_MAX_KEYWORD;  // "Quv/Xdm/GenRoute/digitsToInsert/maxLen"
extern const char* const XDM_CFG_GENROUTE_DIGITSTOINSERT_CHARSET_KEYWORD;  // "Quv/Xdm/GenRoute/digitsToInsert/charSet"
extern const char* const XDM_CFG_PREFIX_DIGITS_MIN_KEYWORD;  // "Quv/Xdm/Prefix/digits/minLen"
extern const char* const XDM_CFG_PREFIX_DIGITS_MAX_KEYWORD;  // "Quv/Xdm/Prefix/digits/maxLen"
extern const char* const XDM_CFG_PREFIX_DIGITS_CHARSET_KEYWORD;  // "Quv/Xdm/Prefix/digits/charSet"
extern const char* const XDM_CFG_OFFICECODE_COUNTRYCODE_MIN_KEYWORD;  // "Quv/Xdm/OfficeCode/countryCode/minLen"
extern const char* const XDM_CFG_OFFICECODE_COUNTRYCODE_MAX_KEYWORD;  // "Quv/Xdm/OfficeCode/countryCode/maxLen"
extern const char* const XDM_CFG_OFFICECODE_COUNTRYCODE_CHARSET_KEYWORD;  // "Quv/Xdm/OfficeCode/countryCode/charSet"
extern const char* const XDM_CFG_OFFICECODE_AREACODE_MIN_KEYWORD;  // "Quv/Xdm/OfficeCode/areaCode/minLen"
extern const char* const XDM_CFG_OFFICECODE_AREACODE_MAX_KEYWORD;  // "Quv/Xdm/OfficeCode/areaCode/maxLen"
extern const char* const XDM_CFG_OFFICECODE_AREACODE_CHARSET_KEYWORD;  // "Quv/Xdm/OfficeCode/areaCode/charSet"
extern const char* const XDM_CFG_OFFICECODE_DIGITS_MIN_KEYWORD;  // "Quv/Xdm/OfficeCode/digits/minLen"
extern const char* const XDM_CFG_OFFICECODE_DIGITS_MAX_KEYWORD;  // "Quv/Xdm/OfficeCode/digits/maxLen"
extern const char* const XDM_CFG_OFFICECODE_DIGITS_CHARSET_KEYWORD;  // "Quv/Xdm/OfficeCode/digits/charSet"
extern const char* const XDM_CFG_HOMEDN_DIGITS_MIN_KEYWORD;  // "Quv/Xdm/HomeDn/digits/minLen"
extern const char* const XDM_CFG_HOMEDN_DIGITS_MAX_KEYWORD;  // "Quv/Xdm/HomeDn/digits/maxLen"
extern const char* const XDM_CFG_HOMEDN_DIGITS_CHARSET_KEYWORD;  // "Quv/Xdm/HomeDn/digits/charSet"
extern const char* const XDM_CFG_LOCATION_CODE_MIN_KEYWORD;  // "Quv/Xdm/LocCode/total/minLen"
extern const char* const XDM_CFG_LOCATION_CODE_MAX_KEYWORD;  // "Quv/Xdm/LocCode/total/maxLen"
extern const char* const XDM_CFG_LOCATION_CODE_CHARSET_KEYWORD;  // "Quv/Xdm/LocCode/total/charSet"
extern const char* const XDM_CFG_LOCATION_EXTENSION_MIN_KEYWORD;  // "Quv/Xdm/LocExt/total/minLen"
extern const char* const XDM_CFG_LOCATION_EXTENSION_MAX_KEYWORD;  // "Quv/Xdm/LocExt/total/maxLen"
extern const char* const XDM_CFG_LOCATION_EXTENSION_CHARSET_KEYWORD;  // "Quv/Xdm/LocExt/total/charSet"
extern const char* const XDM_CFG_CALLING_LOCATION_TOTAL_MIN_KEYWORD;  // "Quv/Xdm/CallLoc/total/minLen"
extern const char* const XDM_CFG_CALLING_LOCATION_TOTAL_MAX_KEYWORD;  // "Quv/Xdm/CallLoc/total/maxLen"
extern const char* const XDM_CFG_CALLING_LOCATION_TOTAL_CHARSET_KEYWORD;  // "Quv/Xdm/CallLoc/total/charSet"
extern const char* const XDM_CFG_GENDEST_DESTACCESSCODE_MIN_KEYWORD;  // "Quv/Xdm/GenDest/destAccessCode/minLen"
extern const char* const XDM_CFG_GENDEST_DESTACCESSCODE_MAX_KEYWORD;  // "Quv/Xdm/GenDest/destAccessCode/maxLen"
extern const char* const XDM_CFG_GENDEST_DESTACCESSCODE_CHARSET_KEYWORD;  // "Quv/Xdm/GenDest/destAccessCode/charSet"
extern const char* const XDM_CFG_LATA_DIGITS_MIN_KEYWORD;  // "Quv/Xdm/Lata/digits/minLen"
extern const char* const XDM_CFG_LATA_DIGITS_MAX_KEYWORD;  // "Quv/Xdm/Lata/digits/maxLen"
extern const char* const XDM_CFG_LATA_DIGITS_CHARSET_KEYWORD;  // "Quv/Xdm/Lata/digits/charSet"
extern const char* const XDM_CFG_DNCODE_NEW_DIGITS_MIN_KEYWORD;  // "Quv/Xdm/DnCode/newCode/minLen"
extern const char* const XDM_CFG_DNCODE_NEW_DIGITS_MAX_KEYWORD;  // "Quv/Xdm/DnCode/newCode/maxLen"
extern const char* const XDM_CFG_DNCODE_NEW_DIGITS_CHARSET_KEYWORD;  // "Quv/Xdm/DnCode/newCode/charSet"
extern const char* const XDM_CFG_CODE_PROCESS_DIGITSTOINSERT_MIN_KEYWORD;  // "Quv/Xdm/CodeProcess/digitsToInsert/minLen"
extern const char* const XDM_CFG_CODE_PROCESS_DIGITSTOINSERT_MAX_KEYWORD;  // "Quv/Xdm/CodeProcess/digitsToInsert/maxLen"
extern const char* const XDM_CFG_CODE_PROCESS_DIGITSTOINSERT_CHARSET_KEYWORD;  // "Quv/Xdm/CodeProcess/digitsToInsert/charSet"

// Selectors of XdmConfiguration::get.
enum XdmConfigurationEnum : int32_t
{
    XdmCfgAlias = 1,
    XdmCfgBreadth = 2,
    XdmCfgHomeDnBoundary = 5,
    XdmCfgHomeDnCommandLimit = 6,
    XdmCfgPath = 10,
    XdmCfgOwnCountryCode = 11,
    XdmCfgGnfPrefixReplacement = 12,
    XdmCfgDnCodeCountryCode = 13,
    XdmCfgDnCodeNpa = 14,
    XdmCfgDnCodeDigits = 15,
    XdmCfgRouteDigitsToInsert = 16,
    XdmCfgPrefixDigits = 17,
    XdmCfgOfficeCountryCode = 18,
    XdmCfgOfficeAreaCode = 19,
    XdmCfgOfficeDigits = 20,
    XdmCfgOfficeCountryCodeFirst = 21,
    XdmCfgOfficeAreaCodeFirst = 22,
    XdmCfgOfficeExchangeFirst = 23,
    XdmCfgHomeDnDigits = 24,
    XdmCfgLocationCode = 25,
    XdmCfgLocationCodeL0 = 26,
    XdmCfgLocationCodeL1 = 27,
    XdmCfgLocationCodeL2 = 28,
    XdmCfgLocationCodeSkip = 29,
    XdmCfgLocationExtension = 30,
    XdmCfgLataDigits = 31,
    XdmCfgCallingLocation = 32,
    XdmCfgGenDestAccessCode = 33,
    XdmCfgDnCodeNewDigits = 34,
    XdmCfgReconnectInterval = 37,
    XdmCfgRegisterExpireInterval = 38,
    XdmCfgFirstRegisterExpireInterval = 39,
    XdmCfgMaximumUnregisterCount = 40,
    XdmCfgMaximumDeviceContacts = 41,
    XdmCfgMaximumKeysetContacts = 42,
    XdmCfgMaximumNonKeysetContacts = 43,
    XdmCfgMaximumBlock = 44,
    XdmCfgQueryMaxSize = 45,
    XdmCfgMaximumRegistrationRenewal = 47,
    XdmCfgMaximumNotifyEndpoints = 48,
    XdmCfgRegisterExpireDelay = 49,
    XdmCfgCodeProcessDigitPosition = 50,
    XdmCfgCodeProcessDigitsToInsert = 51,
    XdmCfgCodeProcessDigitsToDelete = 52,
    XdmCfgAuditQueueThreshold = 53,
    XdmCfgMaxAssocEpNumberInChain = 55,
};
} // namespace XDM
