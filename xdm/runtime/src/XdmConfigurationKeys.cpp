// The provisioning configuration's key table, its exported key texts and
// the named getters over it.
#include "XdmConfiguration.h"

#include "XdmConfigurationIndex.h"

namespace XDM
{
// Supplies the data that drives XdmConfiguration: key texts, defaults, one table row for each key
// and one for each selector, and the getters over them. The constructor turns row i of
// XdmCfgKeyTable into m_parameters[i], so the rows have to stand in the order of the XDM_CFG_I_
// indices that the getters and the selector table use. A new key needs its text, its row and its
// index at the same position. The getters look only at the held values and never at the store, so
// they give defaults before the first read and bounded values after it.
const char* const VYT_TRUE = "VytTrue";
// Serves as the default of flag rows and also as the fallback text when a boolean is read straight
// from the store.
const char* const VYT_FALSE = "VytFalse";
// The default texts stand above the key table because its rows take over these pointers when they
// are initialised, and within one file that happens in order of definition.
const char* const XDM_CFG_ALIAS_DEFAULT = "Xdm";
// Used when the store has no Quv/Xdm/Path; a path that is stored replaces it without any check
// here that it exists.
const char* const XDM_CFG_PATH_DEFAULT = "/tmp";
const char* const XDM_CFG_OWN_COUNTRY_CODE_DEFAULT = "";
const char* const XDM_CFG_GNF_PREFIX_REPLACEMENT_DEFAULT = "";
// "0" reads as off, because only VytTrue, 1 and active count as on.
const char* const XDM_CFG_PROC_RESTART_FLAG_DEFAULT = "0";
const char* const XDM_CFG_PROC_AUDIT_FLAG_DEFAULT = "0";
// Kept as text, like the two numbers below, so leading zeros in a stored code would survive.
const char* const XDM_CFG_TCG_DEFAULT_OFFICE_CODE = "999999999";
// The default office code with a 1 appended; the second test number appends a 2. If the office
// code default changes, these two do not follow by themselves.
const char* const XDM_CFG_TCG_DEFAULT_TEST_DN_1 = "9999999991";
const char* const XDM_CFG_TCG_DEFAULT_TEST_DN_2 = "9999999992";
// Shared by every charSet row. It holds the ten decimal digits only, so * and # are not in it
// unless the store adds them.
const char* const XDM_CFG_CHARSET_DEFAULT = "0123456789";

// Flags have no kind of their own: they are text rows without a bound, and flag() interprets the
// text when it changes.
const char* const XDM_CFG_PROC_RESTART_FLAG_KEYWORD = "Quv/Xdm/ProcessRestartFlag";
// Off by default; a stored "1", "active" or "VytTrue" turns it on.
const char* const XDM_CFG_PROC_AUDIT_FLAG_KEYWORD = "Quv/Xdm/ProcessAuditFlag";
// Lies outside Quv/Xdm/, so it has its own entry in the notify list. Off by default.
const char* const XDM_CFG_TRANSLATION_ON_ALL_CALLS_KEYWORD = "Quv/Dlp/EnumTranslationOnAllCalls";
const char* const XDM_CFG_ENABLE_MULTI_PRIMARY_KEYWORD = "Quv/Xdm/Registrar/EnableMultiPrimary";
// One of two flags that start as VytTrue. Because the match is exact, a stored "true" or "yes"
// turns it off.
const char* const XDM_CFG_REGISTRAR_MATCH_AND_REMOVE_BASED_ON_CALLID = "Quv/Xdm/Registrar/MatchAndRemoveBasedOnCallId";
const char* const XDM_CFG_REGISTRAR_REMOVE_OLDEST_CONTACT = "Quv/Xdm/Registrar/RemoveOldestContact";
// The key lies directly under Quv/Xdm/, not under Registrar/ as the constant's name suggests.
const char* const XDM_CFG_REGISTRAR_SUPPORT_UNREACHABLE_STATE = "Quv/Xdm/SupportUnreachableState";
const char* const XDM_CFG_ENABLE_REDSKY_E911_MANAGER = "Quv/Service/E911/EnableRedSkyE911Manager";
// Read by the signalling rule, unlike the other flags: a stored "0" counts as on, while a missing
// key takes VytFalse and is off.
const char* const XDM_CFG_SIP_DA_ENABLED_KEYWORD = "Quv/Sip/AuthEnabled";
// The other flag that starts as VytTrue; storing VytFalse or "0" switches it off.
const char* const XDM_CFG_PROCESS_DLS_KEYWORD = "Quv/Xdm/ProcessDLS";
// The getters give the whole text, but the buffer form of get cuts it at 15 characters.
const char* const XDM_CFG_ALIAS_KEYWORD = "Quv/Xdm/Alias";
// The one text for which the buffer form of get writes 68 bytes, which leaves room for 67
// characters.
const char* const XDM_CFG_PATH_KEYWORD = "Quv/Xdm/Path";
// Limited to 15 characters in the buffer form of get, and registered for notice by its own entry.
const char* const XDM_CFG_OWN_COUNTRY_CODE_KEYWORD = "Quv/Main/OwnCountryCode";
// The only key here that starts with wiB/; it too needs its own notify entry.
const char* const XDM_CFG_GNF_PREFIX_REPLACEMENT_KEYWORD = "wiB/CSTA/GNFPrefixReplacement";
// Default 1. A plain number has no bound, so normalize() lets a stored 0 or a negative number
// pass.
const char* const XDM_CFG_BREADTH_KEYWORD = "Quv/Xdm/Breadth";
// Shares the path HomeDn/digits/ with that rule's lengths and characters but is a plain number of
// its own, default 0, and is not compared with them.
const char* const XDM_CFG_HOME_DN_BOUNDARY_KEYWORD = "Quv/Xdm/HomeDn/digits/boundary";
// Default 10000, without a bound.
const char* const XDM_CFG_HOME_DN_COMMAND_LIMIT_KEYWORD = "Quv/Xdm/HomeDn/command/limit";
// Default 1000. The getter and the selector drop the word Database: getMaximumBlock and
// XdmCfgMaximumBlock.
const char* const XDM_CFG_MAX_DATABASE_BLOCK_KEYWORD = "Quv/Xdm/MaxDatabaseBlock";
// Default 200, without a bound.
const char* const XDM_CFG_AUDIT_QUEUE_THRESHOLD_KEYWORD = "Quv/Xdm/AuditQueueThreshold";
// Default 604800. The only ceiling is that of the 32-bit view, 2147483647.
const char* const XDM_CFG_MAX_REGISTRATION_RENEWAL_KEYWORD = "Quv/Xdm/MaxRegistrationRenewal";
// Default 123. The key text speaks of endpoints per notification, and that is the name to look for
// in the store.
const char* const XDM_CFG_MAX_NOTIFY_ENDPOINTS_KEYWORD = "Quv/Xdm/MaxEndpointsPerNotification";
// Default 30, independent of the two contact numbers that follow.
const char* const XDM_CFG_MAX_DEVICE_CONTACTS_KEYWORD = "Quv/Xdm/MaxDeviceContacts";
// The stored name is MaxEndpointDevices although the constant and the getter speak of keyset
// contacts. Default 40.
const char* const XDM_CFG_MAX_KEYSET_CONTACTS_KEYWORD = "Quv/Xdm/MaxEndpointDevices";
// Default 5, without a bound.
const char* const XDM_CFG_MAX_NONKEYSET_CONTACTS_KEYWORD = "Quv/Xdm/MaxNonKeysetContacts";
// Default 600. Unlike the expire intervals nearby it has no lower bound, so a stored 0 stays 0.
const char* const XDM_CFG_REGISTER_EXPIRE_DELAY_KEYWORD = "Quv/Xdm/RegisterExpireDelay";
// Default 600 with a lower bound of 300: a stored 120 is raised to 300, while 450 stays.
const char* const XDM_CFG_FIRST_REGISTER_EXPIRE_INTERVAL_KEYWORD = "Quv/Xdm/FirstRegisterExpireInterval";
// Level 1 defaults to 60 and level 2 to 80. Both are plain numbers, so stored values come through
// as they are.
const char* const XDM_CFG_REGISTRAR_OVERLOAD_LEVEL1_KEYWORD = "Quv/Xdm/Registrar/OverloadLevel1";
const char* const XDM_CFG_REGISTRAR_OVERLOAD_LEVEL2_KEYWORD = "Quv/Xdm/Registrar/OverloadLevel2";
// The default of 60 is also the lower bound, so the store can only lengthen the interval: 30
// becomes 60, 90 stays.
const char* const XDM_CFG_REGISTER_EXPIRE_INTERVAL_KEYWORD = "Quv/Xdm/RegisterExpireInterval";
// Default 300 with the same lower bound of 60 as the basic interval.
const char* const XDM_CFG_REGISTER_EXPIRE_INTERVAL1_KEYWORD = "Quv/Xdm/Registrar/ExpireInterval1";
// Default 1800, again never below 60 once normalized.
const char* const XDM_CFG_REGISTER_EXPIRE_INTERVAL2_KEYWORD = "Quv/Xdm/Registrar/ExpireInterval2";
// Default 100. The numbered variants below start at 50 and 0, and each of the three is stored and
// read on its own.
const char* const XDM_CFG_MAX_UNREGISTER_COUNT_KEYWORD = "Quv/Xdm/MaxUnregisterCount";
const char* const XDM_CFG_MAX_UNREGISTER_COUNT1_KEYWORD = "Quv/Xdm/Registrar/MaxUnregisterCount1";
// Starts at 0, which is passed on like any other number and not replaced by the basic count.
const char* const XDM_CFG_MAX_UNREGISTER_COUNT2_KEYWORD = "Quv/Xdm/Registrar/MaxUnregisterCount2";
// Default 50. It is a plain number, so a stored 150 is not cut to 100.
const char* const XDM_CFG_AUDIT_TIMER_PERCENTAGE_KEYWORD = "Quv/Xdm/Registrar/AuditTimerPercentage";
// Default 10, without a bound; the constant carries no KEYWORD suffix but is a key text like the
// rest.
const char* const XDM_CFG_DB_REGISTRAR_T1 = "Quv/Xdm/DbRegistrarT1";
// Default 95, a plain number that is passed on as stored.
const char* const XDM_CFG_DB_REGISTRAR_THRESHOLD = "Quv/Xdm/DbRegistrarThreshold";
// Default 100; the stored name says Updates, the constant UPDATE.
const char* const XDM_CFG_MAX_DB_REGISTRAR_UPDATE_COUNT = "Quv/Xdm/MaxDbRegistrarUpdatesCount";
// Default 30, without a bound.
const char* const XDM_CFG_MAX_XDM_WAIT_FOR_DBREG_ACK = "Quv/Xdm/MaxXdmWaitForDbRegAck";
// Default 21600, the same as the on-demand time below; changing one in the store leaves the other
// alone.
const char* const XDM_CFG_DBQUEUE_AUDIT_TIME = "Quv/Xdm/DBQueueAuditTimer";
const char* const XDM_CFG_DBQUEUE_AUDIT_ON_DEMAND_EXPIRED_TIME = "Quv/Xdm/DBQueueAuditOnDemandExpiredTime";
// Default 3 with an upper bound of 5: a stored 8 becomes 5. There is no lower bound, so 0 passes.
const char* const XDM_CFG_ASSOC_EP_NUMBER_IN_CHAIN = "Quv/Main/MaxEPsInAssociationChain";
// A flag, off by default, with its own entry in the notify list.
const char* const XDM_CFG_TCG_OVERRIDE_PROV_HIDING = "Quv/TCG/OverrideTCGProvisioningHiding";
// The three TCG texts are each named in the notify list, since no pattern there covers Quv/TCG/.
const char* const XDM_CFG_TCG_OFFICE_CODE = "Quv/TCG/OfficeCode";
// Has to be read as text: the numeric view of the default 9999999991 would be cut to 2147483647.
const char* const XDM_CFG_TCG_TEST_DN_1 = "Quv/TCG/TestDN1";
const char* const XDM_CFG_TCG_TEST_DN_2 = "Quv/TCG/TestDN2";
const char* const XDM_CFG_XLA_CONVERT_INTL_TO_GNF = "Quv/Xla/ConvertIntlToGnf";
// Default 1000 with a lower bound of 5, so a stored 0 or a negative number becomes 5.
const char* const XDM_CFG_SIP_ACCESS_TOKEN_LIFETIME = "Quv/Sip/AccessTokenLifeTime";
// The three First pairs end in /min and /max, not minLen and maxLen, and are held within 0 to 9. A
// negative minimum is raised to 0.
const char* const XDM_CFG_OFFICECODE_COUNTRYCODE_FIRST_MIN_KEYWORD = "Quv/Xdm/OfficeCode/countryCodeFirst/min";
// Default and upper bound are both 9, so an unset pair gives the widest range, 0 to 9; a stored 12
// is cut back to 9.
const char* const XDM_CFG_OFFICECODE_COUNTRYCODE_FIRST_MAX_KEYWORD = "Quv/Xdm/OfficeCode/countryCodeFirst/max";
// Bounded like the country code pair above: unset it gives 0 to 9.
const char* const XDM_CFG_OFFICECODE_AREACODE_FIRST_MIN_KEYWORD = "Quv/Xdm/OfficeCode/areaCodeFirst/min";
const char* const XDM_CFG_OFFICECODE_AREACODE_FIRST_MAX_KEYWORD = "Quv/Xdm/OfficeCode/areaCodeFirst/max";
// The last pair that is wide open by default. The digit rules below start closed, at 0 to 0.
const char* const XDM_CFG_OFFICECODE_EXCHANGE_FIRST_MIN_KEYWORD = "Quv/Xdm/OfficeCode/exchangeFirst/min";
const char* const XDM_CFG_OFFICECODE_EXCHANGE_FIRST_MAX_KEYWORD = "Quv/Xdm/OfficeCode/exchangeFirst/max";
// From here on each minimum and maximum defaults to 0, so a rule that the store does not set gives
// 0 to 0. The minimum's bound only stops negative numbers.
const char* const XDM_CFG_LOCATION_CODE_L0_MIN_KEYWORD = "Quv/Xdm/LocCode/L0/minLen";
// At most 14, the same ceiling as for L1, L2, Skip and the total; a stored 20 becomes 14.
const char* const XDM_CFG_LOCATION_CODE_L0_MAX_KEYWORD = "Quv/Xdm/LocCode/L0/maxLen";
// L1 has its own pair of keys; nothing is inherited from L0.
const char* const XDM_CFG_LOCATION_CODE_L1_MIN_KEYWORD = "Quv/Xdm/LocCode/L1/minLen";
const char* const XDM_CFG_LOCATION_CODE_L1_MAX_KEYWORD = "Quv/Xdm/LocCode/L1/maxLen";
const char* const XDM_CFG_LOCATION_CODE_L2_MIN_KEYWORD = "Quv/Xdm/LocCode/L2/minLen";
const char* const XDM_CFG_LOCATION_CODE_L2_MAX_KEYWORD = "Quv/Xdm/LocCode/L2/maxLen";
// Like the three levels it has no charSet key, so it is served as a pair without characters.
const char* const XDM_CFG_LOCATION_CODE_SKIP_MIN_KEYWORD = "Quv/Xdm/LocCode/Skip/minLen";
const char* const XDM_CFG_LOCATION_CODE_SKIP_MAX_KEYWORD = "Quv/Xdm/LocCode/Skip/maxLen";
const char* const XDM_CFG_CODE_PROCESS_DIGITPOSITION_MIN_KEYWORD = "Quv/Xdm/CodeProcess/digitPosition/minLen";
// At most 32, one more than the ceilings of digitsToDelete and digitsToInsert.
const char* const XDM_CFG_CODE_PROCESS_DIGITPOSITION_MAX_KEYWORD = "Quv/Xdm/CodeProcess/digitPosition/maxLen";
const char* const XDM_CFG_CODE_PROCESS_DIGITSTODELETE_MIN_KEYWORD = "Quv/Xdm/CodeProcess/digitsToDelete/minLen";
// At most 31: a stored 32 is cut to 31 here but would pass as a digit position.
const char* const XDM_CFG_CODE_PROCESS_DIGITSTODELETE_MAX_KEYWORD = "Quv/Xdm/CodeProcess/digitsToDelete/maxLen";
const char* const XDM_CFG_DNCODE_COUNTRYCODE_MIN_KEYWORD = "Quv/Xdm/DnCode/countryCode/minLen";
// At most 3; a stored 5 becomes 3.
const char* const XDM_CFG_DNCODE_COUNTRYCODE_MAX_KEYWORD = "Quv/Xdm/DnCode/countryCode/maxLen";
// The first of the charSet keys. Each is a text row without a bound, and the stored text is taken
// as it is.
const char* const XDM_CFG_DNCODE_COUNTRYCODE_CHARSET_KEYWORD = "Quv/Xdm/DnCode/countryCode/charSet";
const char* const XDM_CFG_DNCODE_NPA_MIN_KEYWORD = "Quv/Xdm/DnCode/npa/minLen";
// At most 6, the same as for the office area code.
const char* const XDM_CFG_DNCODE_NPA_MAX_KEYWORD = "Quv/Xdm/DnCode/npa/maxLen";
const char* const XDM_CFG_DNCODE_NPA_CHARSET_KEYWORD = "Quv/Xdm/DnCode/npa/charSet";
const char* const XDM_CFG_DNCODE_DIGITS_MIN_KEYWORD = "Quv/Xdm/DnCode/digits/minLen";
// At most 15, one more than the office code's digits.
const char* const XDM_CFG_DNCODE_DIGITS_MAX_KEYWORD = "Quv/Xdm/DnCode/digits/maxLen";
const char* const XDM_CFG_DNCODE_DIGITS_CHARSET_KEYWORD = "Quv/Xdm/DnCode/digits/charSet";
const char* const XDM_CFG_GENROUTE_DIGITSTOINSERT_MIN_KEYWORD = "Quv/Xdm/GenRoute/digitsToInsert/minLen";
// At most 30. The selector for this rule is XdmCfgRouteDigitsToInsert, without the Gen of the key.
const char* const XDM_CFG_GENROUTE_DIGITSTOINSERT_MAX_KEYWORD = "Quv/Xdm/GenRoute/digitsToInsert/maxLen";
const char* const XDM_CFG_GENROUTE_DIGITSTOINSERT_CHARSET_KEYWORD = "Quv/Xdm/GenRoute/digitsToInsert/charSet";
const char* const XDM_CFG_PREFIX_DIGITS_MIN_KEYWORD = "Quv/Xdm/Prefix/digits/minLen";
// At most 24.
const char* const XDM_CFG_PREFIX_DIGITS_MAX_KEYWORD = "Quv/Xdm/Prefix/digits/maxLen";
const char* const XDM_CFG_PREFIX_DIGITS_CHARSET_KEYWORD = "Quv/Xdm/Prefix/digits/charSet";
const char* const XDM_CFG_OFFICECODE_COUNTRYCODE_MIN_KEYWORD = "Quv/Xdm/OfficeCode/countryCode/minLen";
// At most 3, as in DnCode, but stored under separate keys, so the two can differ.
const char* const XDM_CFG_OFFICECODE_COUNTRYCODE_MAX_KEYWORD = "Quv/Xdm/OfficeCode/countryCode/maxLen";
const char* const XDM_CFG_OFFICECODE_COUNTRYCODE_CHARSET_KEYWORD = "Quv/Xdm/OfficeCode/countryCode/charSet";
const char* const XDM_CFG_OFFICECODE_AREACODE_MIN_KEYWORD = "Quv/Xdm/OfficeCode/areaCode/minLen";
// At most 6.
const char* const XDM_CFG_OFFICECODE_AREACODE_MAX_KEYWORD = "Quv/Xdm/OfficeCode/areaCode/maxLen";
const char* const XDM_CFG_OFFICECODE_AREACODE_CHARSET_KEYWORD = "Quv/Xdm/OfficeCode/areaCode/charSet";
const char* const XDM_CFG_OFFICECODE_DIGITS_MIN_KEYWORD = "Quv/Xdm/OfficeCode/digits/minLen";
// At most 14: a stored 15 is cut here, though DnCode/digits would let it pass.
const char* const XDM_CFG_OFFICECODE_DIGITS_MAX_KEYWORD = "Quv/Xdm/OfficeCode/digits/maxLen";
const char* const XDM_CFG_OFFICECODE_DIGITS_CHARSET_KEYWORD = "Quv/Xdm/OfficeCode/digits/charSet";
const char* const XDM_CFG_HOMEDN_DIGITS_MIN_KEYWORD = "Quv/Xdm/HomeDn/digits/minLen";
// At most 12. The boundary number under the same path plays no part in this limit.
const char* const XDM_CFG_HOMEDN_DIGITS_MAX_KEYWORD = "Quv/Xdm/HomeDn/digits/maxLen";
const char* const XDM_CFG_HOMEDN_DIGITS_CHARSET_KEYWORD = "Quv/Xdm/HomeDn/digits/charSet";
// These are the keys of the total; the constants leave that word out, so they are easily confused
// with those of L0 to L2.
const char* const XDM_CFG_LOCATION_CODE_MIN_KEYWORD = "Quv/Xdm/LocCode/total/minLen";
// At most 14, like each of the levels; it is not worked out from their values.
const char* const XDM_CFG_LOCATION_CODE_MAX_KEYWORD = "Quv/Xdm/LocCode/total/maxLen";
const char* const XDM_CFG_LOCATION_CODE_CHARSET_KEYWORD = "Quv/Xdm/LocCode/total/charSet";
const char* const XDM_CFG_LOCATION_EXTENSION_MIN_KEYWORD = "Quv/Xdm/LocExt/total/minLen";
// At most 7: a stored 10 becomes 7.
const char* const XDM_CFG_LOCATION_EXTENSION_MAX_KEYWORD = "Quv/Xdm/LocExt/total/maxLen";
const char* const XDM_CFG_LOCATION_EXTENSION_CHARSET_KEYWORD = "Quv/Xdm/LocExt/total/charSet";
const char* const XDM_CFG_CALLING_LOCATION_TOTAL_MIN_KEYWORD = "Quv/Xdm/CallLoc/total/minLen";
// At most 15.
const char* const XDM_CFG_CALLING_LOCATION_TOTAL_MAX_KEYWORD = "Quv/Xdm/CallLoc/total/maxLen";
const char* const XDM_CFG_CALLING_LOCATION_TOTAL_CHARSET_KEYWORD = "Quv/Xdm/CallLoc/total/charSet";
const char* const XDM_CFG_GENDEST_DESTACCESSCODE_MIN_KEYWORD = "Quv/Xdm/GenDest/destAccessCode/minLen";
// At most 6.
const char* const XDM_CFG_GENDEST_DESTACCESSCODE_MAX_KEYWORD = "Quv/Xdm/GenDest/destAccessCode/maxLen";
const char* const XDM_CFG_GENDEST_DESTACCESSCODE_CHARSET_KEYWORD = "Quv/Xdm/GenDest/destAccessCode/charSet";
const char* const XDM_CFG_LATA_DIGITS_MIN_KEYWORD = "Quv/Xdm/Lata/digits/minLen";
// At most 5, the lowest ceiling among the rules apart from the 3 of the country codes.
const char* const XDM_CFG_LATA_DIGITS_MAX_KEYWORD = "Quv/Xdm/Lata/digits/maxLen";
const char* const XDM_CFG_LATA_DIGITS_CHARSET_KEYWORD = "Quv/Xdm/Lata/digits/charSet";
// Stored as newCode while the constant, the selector and the getter say new digits.
const char* const XDM_CFG_DNCODE_NEW_DIGITS_MIN_KEYWORD = "Quv/Xdm/DnCode/newCode/minLen";
// At most 30, twice the ceiling of DnCode/digits.
const char* const XDM_CFG_DNCODE_NEW_DIGITS_MAX_KEYWORD = "Quv/Xdm/DnCode/newCode/maxLen";
const char* const XDM_CFG_DNCODE_NEW_DIGITS_CHARSET_KEYWORD = "Quv/Xdm/DnCode/newCode/charSet";
// Shares the path CodeProcess/ with the position and delete pairs, but its rows close the key
// table because it has characters and belongs with the rules.
const char* const XDM_CFG_CODE_PROCESS_DIGITSTOINSERT_MIN_KEYWORD = "Quv/Xdm/CodeProcess/digitsToInsert/minLen";
// At most 31, matching digitsToDelete.
const char* const XDM_CFG_CODE_PROCESS_DIGITSTOINSERT_MAX_KEYWORD = "Quv/Xdm/CodeProcess/digitsToInsert/maxLen";
const char* const XDM_CFG_CODE_PROCESS_DIGITSTOINSERT_CHARSET_KEYWORD = "Quv/Xdm/CodeProcess/digitsToInsert/charSet";

// Every key: kind, text default (text keys) or number default and bound.
const sXdmCfgKey XdmCfgKeyTable[XDM_CFG_PARAMETERS] = {
    {XDM_CFG_PROC_RESTART_FLAG_KEYWORD, XDM_CFG_KIND_TEXT, XDM_CFG_PROC_RESTART_FLAG_DEFAULT, 0, 0},
    {XDM_CFG_PROC_AUDIT_FLAG_KEYWORD, XDM_CFG_KIND_TEXT, XDM_CFG_PROC_AUDIT_FLAG_DEFAULT, 0, 0},
    {XDM_CFG_TRANSLATION_ON_ALL_CALLS_KEYWORD, XDM_CFG_KIND_TEXT, VYT_FALSE, 0, 0},
    {XDM_CFG_ENABLE_MULTI_PRIMARY_KEYWORD, XDM_CFG_KIND_TEXT, VYT_FALSE, 0, 0},
    {XDM_CFG_REGISTRAR_MATCH_AND_REMOVE_BASED_ON_CALLID, XDM_CFG_KIND_TEXT, VYT_TRUE, 0, 0},
    {XDM_CFG_REGISTRAR_REMOVE_OLDEST_CONTACT, XDM_CFG_KIND_TEXT, VYT_FALSE, 0, 0},
    {XDM_CFG_REGISTRAR_SUPPORT_UNREACHABLE_STATE, XDM_CFG_KIND_TEXT, VYT_FALSE, 0, 0},
    {XDM_CFG_ENABLE_REDSKY_E911_MANAGER, XDM_CFG_KIND_TEXT, VYT_FALSE, 0, 0},
    {XDM_CFG_SIP_DA_ENABLED_KEYWORD, XDM_CFG_KIND_TEXT, VYT_FALSE, 0, 0},
    {XDM_CFG_PROCESS_DLS_KEYWORD, XDM_CFG_KIND_TEXT, VYT_TRUE, 0, 0},
    {XDM_CFG_ALIAS_KEYWORD, XDM_CFG_KIND_TEXT, XDM_CFG_ALIAS_DEFAULT, 0, 0},
    {XDM_CFG_PATH_KEYWORD, XDM_CFG_KIND_TEXT, XDM_CFG_PATH_DEFAULT, 0, 0},
    {XDM_CFG_OWN_COUNTRY_CODE_KEYWORD, XDM_CFG_KIND_TEXT, XDM_CFG_OWN_COUNTRY_CODE_DEFAULT, 0, 0},
    {XDM_CFG_GNF_PREFIX_REPLACEMENT_KEYWORD, XDM_CFG_KIND_TEXT, XDM_CFG_GNF_PREFIX_REPLACEMENT_DEFAULT, 0, 0},
    {XDM_CFG_BREADTH_KEYWORD, XDM_CFG_KIND_NUMBER, nullptr, 1, 0},
    {XDM_CFG_HOME_DN_BOUNDARY_KEYWORD, XDM_CFG_KIND_NUMBER, nullptr, 0, 0},
    {XDM_CFG_HOME_DN_COMMAND_LIMIT_KEYWORD, XDM_CFG_KIND_NUMBER, nullptr, 10000, 0},
    {XDM_CFG_MAX_DATABASE_BLOCK_KEYWORD, XDM_CFG_KIND_NUMBER, nullptr, 1000, 0},
    {XDM_CFG_AUDIT_QUEUE_THRESHOLD_KEYWORD, XDM_CFG_KIND_NUMBER, nullptr, 200, 0},
    {XDM_CFG_MAX_REGISTRATION_RENEWAL_KEYWORD, XDM_CFG_KIND_NUMBER, nullptr, 604800, 0},
    {XDM_CFG_MAX_NOTIFY_ENDPOINTS_KEYWORD, XDM_CFG_KIND_NUMBER, nullptr, 123, 0},
    {XDM_CFG_MAX_DEVICE_CONTACTS_KEYWORD, XDM_CFG_KIND_NUMBER, nullptr, 30, 0},
    {XDM_CFG_MAX_KEYSET_CONTACTS_KEYWORD, XDM_CFG_KIND_NUMBER, nullptr, 40, 0},
    {XDM_CFG_MAX_NONKEYSET_CONTACTS_KEYWORD, XDM_CFG_KIND_NUMBER, nullptr, 5, 0},
    {XDM_CFG_REGISTER_EXPIRE_DELAY_KEYWORD, XDM_CFG_KIND_NUMBER, nullptr, 600, 0},
    {XDM_CFG_FIRST_REGISTER_EXPIRE_INTERVAL_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 600, 300},
    {XDM_CFG_REGISTRAR_OVERLOAD_LEVEL1_KEYWORD, XDM_CFG_KIND_NUMBER, nullptr, 60, 0},
    {XDM_CFG_REGISTRAR_OVERLOAD_LEVEL2_KEYWORD, XDM_CFG_KIND_NUMBER, nullptr, 80, 0},
    {XDM_CFG_REGISTER_EXPIRE_INTERVAL_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 60, 60},
    {XDM_CFG_REGISTER_EXPIRE_INTERVAL1_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 300, 60},
    {XDM_CFG_REGISTER_EXPIRE_INTERVAL2_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 1800, 60},
    {XDM_CFG_MAX_UNREGISTER_COUNT_KEYWORD, XDM_CFG_KIND_NUMBER, nullptr, 100, 0},
    {XDM_CFG_MAX_UNREGISTER_COUNT1_KEYWORD, XDM_CFG_KIND_NUMBER, nullptr, 50, 0},
    {XDM_CFG_MAX_UNREGISTER_COUNT2_KEYWORD, XDM_CFG_KIND_NUMBER, nullptr, 0, 0},
    {XDM_CFG_AUDIT_TIMER_PERCENTAGE_KEYWORD, XDM_CFG_KIND_NUMBER, nullptr, 50, 0},
    {XDM_CFG_DB_REGISTRAR_T1, XDM_CFG_KIND_NUMBER, nullptr, 10, 0},
    {XDM_CFG_DB_REGISTRAR_THRESHOLD, XDM_CFG_KIND_NUMBER, nullptr, 95, 0},
    {XDM_CFG_MAX_DB_REGISTRAR_UPDATE_COUNT, XDM_CFG_KIND_NUMBER, nullptr, 100, 0},
    {XDM_CFG_MAX_XDM_WAIT_FOR_DBREG_ACK, XDM_CFG_KIND_NUMBER, nullptr, 30, 0},
    {XDM_CFG_DBQUEUE_AUDIT_TIME, XDM_CFG_KIND_NUMBER, nullptr, 21600, 0},
    {XDM_CFG_DBQUEUE_AUDIT_ON_DEMAND_EXPIRED_TIME, XDM_CFG_KIND_NUMBER, nullptr, 21600, 0},
    {XDM_CFG_ASSOC_EP_NUMBER_IN_CHAIN, XDM_CFG_KIND_MAXIMUM, nullptr, 3, 5},
    {XDM_CFG_TCG_OVERRIDE_PROV_HIDING, XDM_CFG_KIND_TEXT, VYT_FALSE, 0, 0},
    {XDM_CFG_TCG_OFFICE_CODE, XDM_CFG_KIND_TEXT, XDM_CFG_TCG_DEFAULT_OFFICE_CODE, 0, 0},
    {XDM_CFG_TCG_TEST_DN_1, XDM_CFG_KIND_TEXT, XDM_CFG_TCG_DEFAULT_TEST_DN_1, 0, 0},
    {XDM_CFG_TCG_TEST_DN_2, XDM_CFG_KIND_TEXT, XDM_CFG_TCG_DEFAULT_TEST_DN_2, 0, 0},
    {XDM_CFG_XLA_CONVERT_INTL_TO_GNF, XDM_CFG_KIND_TEXT, VYT_FALSE, 0, 0},
    {XDM_CFG_SIP_ACCESS_TOKEN_LIFETIME, XDM_CFG_KIND_MINIMUM, nullptr, 1000, 5},
    {XDM_CFG_OFFICECODE_COUNTRYCODE_FIRST_MIN_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 0, 0},
    {XDM_CFG_OFFICECODE_COUNTRYCODE_FIRST_MAX_KEYWORD, XDM_CFG_KIND_MAXIMUM, nullptr, 9, 9},
    {XDM_CFG_OFFICECODE_AREACODE_FIRST_MIN_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 0, 0},
    {XDM_CFG_OFFICECODE_AREACODE_FIRST_MAX_KEYWORD, XDM_CFG_KIND_MAXIMUM, nullptr, 9, 9},
    {XDM_CFG_OFFICECODE_EXCHANGE_FIRST_MIN_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 0, 0},
    {XDM_CFG_OFFICECODE_EXCHANGE_FIRST_MAX_KEYWORD, XDM_CFG_KIND_MAXIMUM, nullptr, 9, 9},
    {XDM_CFG_LOCATION_CODE_L0_MIN_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 0, 0},
    {XDM_CFG_LOCATION_CODE_L0_MAX_KEYWORD, XDM_CFG_KIND_MAXIMUM, nullptr, 0, 14},
    {XDM_CFG_LOCATION_CODE_L1_MIN_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 0, 0},
    {XDM_CFG_LOCATION_CODE_L1_MAX_KEYWORD, XDM_CFG_KIND_MAXIMUM, nullptr, 0, 14},
    {XDM_CFG_LOCATION_CODE_L2_MIN_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 0, 0},
    {XDM_CFG_LOCATION_CODE_L2_MAX_KEYWORD, XDM_CFG_KIND_MAXIMUM, nullptr, 0, 14},
    {XDM_CFG_LOCATION_CODE_SKIP_MIN_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 0, 0},
    {XDM_CFG_LOCATION_CODE_SKIP_MAX_KEYWORD, XDM_CFG_KIND_MAXIMUM, nullptr, 0, 14},
    {XDM_CFG_CODE_PROCESS_DIGITPOSITION_MIN_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 0, 0},
    {XDM_CFG_CODE_PROCESS_DIGITPOSITION_MAX_KEYWORD, XDM_CFG_KIND_MAXIMUM, nullptr, 0, 32},
    {XDM_CFG_CODE_PROCESS_DIGITSTODELETE_MIN_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 0, 0},
    {XDM_CFG_CODE_PROCESS_DIGITSTODELETE_MAX_KEYWORD, XDM_CFG_KIND_MAXIMUM, nullptr, 0, 31},
    {XDM_CFG_DNCODE_COUNTRYCODE_MIN_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 0, 0},
    {XDM_CFG_DNCODE_COUNTRYCODE_MAX_KEYWORD, XDM_CFG_KIND_MAXIMUM, nullptr, 0, 3},
    {XDM_CFG_DNCODE_COUNTRYCODE_CHARSET_KEYWORD, XDM_CFG_KIND_TEXT, XDM_CFG_CHARSET_DEFAULT, 0, 0},
    {XDM_CFG_DNCODE_NPA_MIN_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 0, 0},
    {XDM_CFG_DNCODE_NPA_MAX_KEYWORD, XDM_CFG_KIND_MAXIMUM, nullptr, 0, 6},
    {XDM_CFG_DNCODE_NPA_CHARSET_KEYWORD, XDM_CFG_KIND_TEXT, XDM_CFG_CHARSET_DEFAULT, 0, 0},
    {XDM_CFG_DNCODE_DIGITS_MIN_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 0, 0},
    {XDM_CFG_DNCODE_DIGITS_MAX_KEYWORD, XDM_CFG_KIND_MAXIMUM, nullptr, 0, 15},
    {XDM_CFG_DNCODE_DIGITS_CHARSET_KEYWORD, XDM_CFG_KIND_TEXT, XDM_CFG_CHARSET_DEFAULT, 0, 0},
    {XDM_CFG_GENROUTE_DIGITSTOINSERT_MIN_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 0, 0},
    {XDM_CFG_GENROUTE_DIGITSTOINSERT_MAX_KEYWORD, XDM_CFG_KIND_MAXIMUM, nullptr, 0, 30},
    {XDM_CFG_GENROUTE_DIGITSTOINSERT_CHARSET_KEYWORD, XDM_CFG_KIND_TEXT, XDM_CFG_CHARSET_DEFAULT, 0, 0},
    {XDM_CFG_PREFIX_DIGITS_MIN_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 0, 0},
    {XDM_CFG_PREFIX_DIGITS_MAX_KEYWORD, XDM_CFG_KIND_MAXIMUM, nullptr, 0, 24},
    {XDM_CFG_PREFIX_DIGITS_CHARSET_KEYWORD, XDM_CFG_KIND_TEXT, XDM_CFG_CHARSET_DEFAULT, 0, 0},
    {XDM_CFG_OFFICECODE_COUNTRYCODE_MIN_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 0, 0},
    {XDM_CFG_OFFICECODE_COUNTRYCODE_MAX_KEYWORD, XDM_CFG_KIND_MAXIMUM, nullptr, 0, 3},
    {XDM_CFG_OFFICECODE_COUNTRYCODE_CHARSET_KEYWORD, XDM_CFG_KIND_TEXT, XDM_CFG_CHARSET_DEFAULT, 0, 0},
    {XDM_CFG_OFFICECODE_AREACODE_MIN_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 0, 0},
    {XDM_CFG_OFFICECODE_AREACODE_MAX_KEYWORD, XDM_CFG_KIND_MAXIMUM, nullptr, 0, 6},
    {XDM_CFG_OFFICECODE_AREACODE_CHARSET_KEYWORD, XDM_CFG_KIND_TEXT, XDM_CFG_CHARSET_DEFAULT, 0, 0},
    {XDM_CFG_OFFICECODE_DIGITS_MIN_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 0, 0},
    {XDM_CFG_OFFICECODE_DIGITS_MAX_KEYWORD, XDM_CFG_KIND_MAXIMUM, nullptr, 0, 14},
    {XDM_CFG_OFFICECODE_DIGITS_CHARSET_KEYWORD, XDM_CFG_KIND_TEXT, XDM_CFG_CHARSET_DEFAULT, 0, 0},
    {XDM_CFG_HOMEDN_DIGITS_MIN_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 0, 0},
    {XDM_CFG_HOMEDN_DIGITS_MAX_KEYWORD, XDM_CFG_KIND_MAXIMUM, nullptr, 0, 12},
    {XDM_CFG_HOMEDN_DIGITS_CHARSET_KEYWORD, XDM_CFG_KIND_TEXT, XDM_CFG_CHARSET_DEFAULT, 0, 0},
    {XDM_CFG_LOCATION_CODE_MIN_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 0, 0},
    {XDM_CFG_LOCATION_CODE_MAX_KEYWORD, XDM_CFG_KIND_MAXIMUM, nullptr, 0, 14},
    {XDM_CFG_LOCATION_CODE_CHARSET_KEYWORD, XDM_CFG_KIND_TEXT, XDM_CFG_CHARSET_DEFAULT, 0, 0},
    {XDM_CFG_LOCATION_EXTENSION_MIN_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 0, 0},
    {XDM_CFG_LOCATION_EXTENSION_MAX_KEYWORD, XDM_CFG_KIND_MAXIMUM, nullptr, 0, 7},
    {XDM_CFG_LOCATION_EXTENSION_CHARSET_KEYWORD, XDM_CFG_KIND_TEXT, XDM_CFG_CHARSET_DEFAULT, 0, 0},
    {XDM_CFG_CALLING_LOCATION_TOTAL_MIN_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 0, 0},
    {XDM_CFG_CALLING_LOCATION_TOTAL_MAX_KEYWORD, XDM_CFG_KIND_MAXIMUM, nullptr, 0, 15},
    {XDM_CFG_CALLING_LOCATION_TOTAL_CHARSET_KEYWORD, XDM_CFG_KIND_TEXT, XDM_CFG_CHARSET_DEFAULT, 0, 0},
    {XDM_CFG_GENDEST_DESTACCESSCODE_MIN_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 0, 0},
    {XDM_CFG_GENDEST_DESTACCESSCODE_MAX_KEYWORD, XDM_CFG_KIND_MAXIMUM, nullptr, 0, 6},
    {XDM_CFG_GENDEST_DESTACCESSCODE_CHARSET_KEYWORD, XDM_CFG_KIND_TEXT, XDM_CFG_CHARSET_DEFAULT, 0, 0},
    {XDM_CFG_LATA_DIGITS_MIN_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 0, 0},
    {XDM_CFG_LATA_DIGITS_MAX_KEYWORD, XDM_CFG_KIND_MAXIMUM, nullptr, 0, 5},
    {XDM_CFG_LATA_DIGITS_CHARSET_KEYWORD, XDM_CFG_KIND_TEXT, XDM_CFG_CHARSET_DEFAULT, 0, 0},
    {XDM_CFG_DNCODE_NEW_DIGITS_MIN_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 0, 0},
    {XDM_CFG_DNCODE_NEW_DIGITS_MAX_KEYWORD, XDM_CFG_KIND_MAXIMUM, nullptr, 0, 30},
    {XDM_CFG_DNCODE_NEW_DIGITS_CHARSET_KEYWORD, XDM_CFG_KIND_TEXT, XDM_CFG_CHARSET_DEFAULT, 0, 0},
    {XDM_CFG_CODE_PROCESS_DIGITSTOINSERT_MIN_KEYWORD, XDM_CFG_KIND_MINIMUM, nullptr, 0, 0},
    {XDM_CFG_CODE_PROCESS_DIGITSTOINSERT_MAX_KEYWORD, XDM_CFG_KIND_MAXIMUM, nullptr, 0, 31},
    {XDM_CFG_CODE_PROCESS_DIGITSTOINSERT_CHARSET_KEYWORD, XDM_CFG_KIND_TEXT, XDM_CFG_CHARSET_DEFAULT, 0, 0},
};

// Selectors of get: what each delivers, from which parameters.
const sXdmCfgSelector XdmCfgSelectorTable[] = {
    {XdmCfgAlias, XDM_CFG_GET_TEXT, XDM_CFG_I_ALIAS, -1, -1},
    {XdmCfgBreadth, XDM_CFG_GET_INT, XDM_CFG_I_BREADTH, -1, -1},
    {XdmCfgHomeDnBoundary, XDM_CFG_GET_INT, XDM_CFG_I_HOME_DN_BOUNDARY, -1, -1},
    {XdmCfgHomeDnCommandLimit, XDM_CFG_GET_INT, XDM_CFG_I_HOME_DN_COMMAND_LIMIT, -1, -1},
    {XdmCfgPath, XDM_CFG_GET_TEXT, XDM_CFG_I_PATH, -1, -1},
    {XdmCfgOwnCountryCode, XDM_CFG_GET_TEXT, XDM_CFG_I_OWN_COUNTRY_CODE, -1, -1},
    {XdmCfgGnfPrefixReplacement, XDM_CFG_GET_TEXT, XDM_CFG_I_GNF_PREFIX_REPLACEMENT, -1, -1},
    {XdmCfgDnCodeCountryCode, XDM_CFG_GET_RULE, XDM_CFG_I_DNCODE_COUNTRYCODE_MIN, XDM_CFG_I_DNCODE_COUNTRYCODE_MAX, XDM_CFG_I_DNCODE_COUNTRYCODE_CHARSET},
    {XdmCfgDnCodeNpa, XDM_CFG_GET_RULE, XDM_CFG_I_DNCODE_NPA_MIN, XDM_CFG_I_DNCODE_NPA_MAX, XDM_CFG_I_DNCODE_NPA_CHARSET},
    {XdmCfgDnCodeDigits, XDM_CFG_GET_RULE, XDM_CFG_I_DNCODE_DIGITS_MIN, XDM_CFG_I_DNCODE_DIGITS_MAX, XDM_CFG_I_DNCODE_DIGITS_CHARSET},
    {XdmCfgRouteDigitsToInsert, XDM_CFG_GET_RULE, XDM_CFG_I_GENROUTE_DIGITSTOINSERT_MIN, XDM_CFG_I_GENROUTE_DIGITSTOINSERT_MAX, XDM_CFG_I_GENROUTE_DIGITSTOINSERT_CHARSET},
    {XdmCfgPrefixDigits, XDM_CFG_GET_RULE, XDM_CFG_I_PREFIX_DIGITS_MIN, XDM_CFG_I_PREFIX_DIGITS_MAX, XDM_CFG_I_PREFIX_DIGITS_CHARSET},
    {XdmCfgOfficeCountryCode, XDM_CFG_GET_RULE, XDM_CFG_I_OFFICECODE_COUNTRYCODE_MIN, XDM_CFG_I_OFFICECODE_COUNTRYCODE_MAX, XDM_CFG_I_OFFICECODE_COUNTRYCODE_CHARSET},
    {XdmCfgOfficeAreaCode, XDM_CFG_GET_RULE, XDM_CFG_I_OFFICECODE_AREACODE_MIN, XDM_CFG_I_OFFICECODE_AREACODE_MAX, XDM_CFG_I_OFFICECODE_AREACODE_CHARSET},
    {XdmCfgOfficeDigits, XDM_CFG_GET_RULE, XDM_CFG_I_OFFICECODE_DIGITS_MIN, XDM_CFG_I_OFFICECODE_DIGITS_MAX, XDM_CFG_I_OFFICECODE_DIGITS_CHARSET},
    {XdmCfgOfficeCountryCodeFirst, XDM_CFG_GET_PAIR, XDM_CFG_I_OFFICECODE_COUNTRYCODE_FIRST_MIN, XDM_CFG_I_OFFICECODE_COUNTRYCODE_FIRST_MAX, -1},
    {XdmCfgOfficeAreaCodeFirst, XDM_CFG_GET_PAIR, XDM_CFG_I_OFFICECODE_AREACODE_FIRST_MIN, XDM_CFG_I_OFFICECODE_AREACODE_FIRST_MAX, -1},
    {XdmCfgOfficeExchangeFirst, XDM_CFG_GET_PAIR, XDM_CFG_I_OFFICECODE_EXCHANGE_FIRST_MIN, XDM_CFG_I_OFFICECODE_EXCHANGE_FIRST_MAX, -1},
    {XdmCfgHomeDnDigits, XDM_CFG_GET_RULE, XDM_CFG_I_HOMEDN_DIGITS_MIN, XDM_CFG_I_HOMEDN_DIGITS_MAX, XDM_CFG_I_HOMEDN_DIGITS_CHARSET},
    {XdmCfgLocationCode, XDM_CFG_GET_RULE, XDM_CFG_I_LOCATION_CODE_MIN, XDM_CFG_I_LOCATION_CODE_MAX, XDM_CFG_I_LOCATION_CODE_CHARSET},
    {XdmCfgLocationCodeL0, XDM_CFG_GET_PAIR, XDM_CFG_I_LOCATION_CODE_L0_MIN, XDM_CFG_I_LOCATION_CODE_L0_MAX, -1},
    {XdmCfgLocationCodeL1, XDM_CFG_GET_PAIR, XDM_CFG_I_LOCATION_CODE_L1_MIN, XDM_CFG_I_LOCATION_CODE_L1_MAX, -1},
    {XdmCfgLocationCodeL2, XDM_CFG_GET_PAIR, XDM_CFG_I_LOCATION_CODE_L2_MIN, XDM_CFG_I_LOCATION_CODE_L2_MAX, -1},
    {XdmCfgLocationCodeSkip, XDM_CFG_GET_PAIR, XDM_CFG_I_LOCATION_CODE_SKIP_MIN, XDM_CFG_I_LOCATION_CODE_SKIP_MAX, -1},
    {XdmCfgLocationExtension, XDM_CFG_GET_RULE, XDM_CFG_I_LOCATION_EXTENSION_MIN, XDM_CFG_I_LOCATION_EXTENSION_MAX, XDM_CFG_I_LOCATION_EXTENSION_CHARSET},
    {XdmCfgLataDigits, XDM_CFG_GET_RULE, XDM_CFG_I_LATA_DIGITS_MIN, XDM_CFG_I_LATA_DIGITS_MAX, XDM_CFG_I_LATA_DIGITS_CHARSET},
    {XdmCfgCallingLocation, XDM_CFG_GET_RULE, XDM_CFG_I_CALLING_LOCATION_TOTAL_MIN, XDM_CFG_I_CALLING_LOCATION_TOTAL_MAX, XDM_CFG_I_CALLING_LOCATION_TOTAL_CHARSET},
    {XdmCfgGenDestAccessCode, XDM_CFG_GET_RULE, XDM_CFG_I_GENDEST_DESTACCESSCODE_MIN, XDM_CFG_I_GENDEST_DESTACCESSCODE_MAX, XDM_CFG_I_GENDEST_DESTACCESSCODE_CHARSET},
    {XdmCfgDnCodeNewDigits, XDM_CFG_GET_RULE, XDM_CFG_I_DNCODE_NEW_DIGITS_MIN, XDM_CFG_I_DNCODE_NEW_DIGITS_MAX, XDM_CFG_I_DNCODE_NEW_DIGITS_CHARSET},
    {XdmCfgReconnectInterval, XDM_CFG_GET_BASE, -1, -1, -1},
    {XdmCfgRegisterExpireInterval, XDM_CFG_GET_INT, XDM_CFG_I_REGISTER_EXPIRE_INTERVAL, -1, -1},
    {XdmCfgFirstRegisterExpireInterval, XDM_CFG_GET_INT, XDM_CFG_I_FIRST_REGISTER_EXPIRE_INTERVAL, -1, -1},
    {XdmCfgMaximumUnregisterCount, XDM_CFG_GET_INT, XDM_CFG_I_MAX_UNREGISTER_COUNT, -1, -1},
    {XdmCfgMaximumDeviceContacts, XDM_CFG_GET_INT, XDM_CFG_I_MAX_DEVICE_CONTACTS, -1, -1},
    {XdmCfgMaximumKeysetContacts, XDM_CFG_GET_INT, XDM_CFG_I_MAX_KEYSET_CONTACTS, -1, -1},
    {XdmCfgMaximumNonKeysetContacts, XDM_CFG_GET_INT, XDM_CFG_I_MAX_NONKEYSET_CONTACTS, -1, -1},
    {XdmCfgMaximumBlock, XDM_CFG_GET_INT, XDM_CFG_I_MAX_DATABASE_BLOCK, -1, -1},
    {XdmCfgQueryMaxSize, XDM_CFG_GET_BASE, -1, -1, -1},
    {XdmCfgMaximumRegistrationRenewal, XDM_CFG_GET_INT, XDM_CFG_I_MAX_REGISTRATION_RENEWAL, -1, -1},
    {XdmCfgMaximumNotifyEndpoints, XDM_CFG_GET_INT, XDM_CFG_I_MAX_NOTIFY_ENDPOINTS, -1, -1},
    {XdmCfgRegisterExpireDelay, XDM_CFG_GET_INT, XDM_CFG_I_REGISTER_EXPIRE_DELAY, -1, -1},
    {XdmCfgCodeProcessDigitPosition, XDM_CFG_GET_PAIR, XDM_CFG_I_CODE_PROCESS_DIGITPOSITION_MIN, XDM_CFG_I_CODE_PROCESS_DIGITPOSITION_MAX, -1},
    {XdmCfgCodeProcessDigitsToInsert, XDM_CFG_GET_RULE, XDM_CFG_I_CODE_PROCESS_DIGITSTOINSERT_MIN, XDM_CFG_I_CODE_PROCESS_DIGITSTOINSERT_MAX, XDM_CFG_I_CODE_PROCESS_DIGITSTOINSERT_CHARSET},
    {XdmCfgCodeProcessDigitsToDelete, XDM_CFG_GET_PAIR, XDM_CFG_I_CODE_PROCESS_DIGITSTODELETE_MIN, XDM_CFG_I_CODE_PROCESS_DIGITSTODELETE_MAX, -1},
    {XdmCfgAuditQueueThreshold, XDM_CFG_GET_INT, XDM_CFG_I_AUDIT_QUEUE_THRESHOLD, -1, -1},
    {XdmCfgMaxAssocEpNumberInChain, XDM_CFG_GET_INT, XDM_CFG_I_ASSOC_EP_NUMBER_IN_CHAIN, -1, -1},
};
// Taken from the array, so a new selector row is found without further change. In the rows, text
// and integer forms use the first index, pairs the first two and rules all three. Unused columns
// hold -1, and so do all three columns of the base form, whose values come from inherited getters.
const int XdmCfgSelectorCount = static_cast<int>(sizeof(XdmCfgSelectorTable) / sizeof(XdmCfgSelectorTable[0]));

// The flags have no selector, so these getters are the way to them. The answer was worked out when
// the text was set; nothing is parsed here.
bool XdmConfiguration::getProcessRestartFlag() const { return flag(XDM_CFG_I_PROC_RESTART_FLAG); }
bool XdmConfiguration::getProcessAuditFlag() const { return flag(XDM_CFG_I_PROC_AUDIT_FLAG); }
bool XdmConfiguration::getTranslationOnAllCalls() const { return flag(XDM_CFG_I_TRANSLATION_ON_ALL_CALLS); }
bool XdmConfiguration::getMultiPrimaryFlag() const { return flag(XDM_CFG_I_ENABLE_MULTI_PRIMARY); }
// True until the store says otherwise, as its default is VytTrue.
bool XdmConfiguration::getMatchAndRemoveBasedOnCallId() const { return flag(XDM_CFG_I_REGISTRAR_MATCH_AND_REMOVE_BASED_ON_CALLID); }
bool XdmConfiguration::getRemoveOldestContact() const { return flag(XDM_CFG_I_REGISTRAR_REMOVE_OLDEST_CONTACT); }
bool XdmConfiguration::getSupportUnreachableState() const { return flag(XDM_CFG_I_REGISTRAR_SUPPORT_UNREACHABLE_STATE); }
bool XdmConfiguration::getEnableRedSkyE911Manager() const { return flag(XDM_CFG_I_ENABLE_REDSKY_E911_MANAGER); }
// The one getter that uses the signalling rule, in line with how the boolean readVytParameter
// judges a key. With flag() a stored "yes" would read as off; here it is on.
bool XdmConfiguration::getDAEnabled() const { return signallingFlag(XDM_CFG_I_SIP_DA_ENABLED); }
// True by default; any stored text other than VytTrue, 1 or active makes it false.
bool XdmConfiguration::getProcessDLS() const { return flag(XDM_CFG_I_PROCESS_DLS); }
// The pointer forms of the text getters lead into the parameter and hold only until the next read
// or clear() changes it.
const char* XdmConfiguration::getAlias() const { return text(XDM_CFG_I_ALIAS); }
// The AucString forms assign the same text and, having no selector to look up, cannot fail.
void XdmConfiguration::getAlias(AucString& value) const { value = text(XDM_CFG_I_ALIAS); }
// Gives the whole path, while the buffer form of get stops at 67 characters.
const char* XdmConfiguration::getPath() const { return text(XDM_CFG_I_PATH); }
void XdmConfiguration::getPath(AucString& value) const { value = text(XDM_CFG_I_PATH); }
// Delivers the same text as get with XdmCfgOwnCountryCode.
const char* XdmConfiguration::getOwnCountryCode() const { return text(XDM_CFG_I_OWN_COUNTRY_CODE); }
void XdmConfiguration::getOwnCountryCode(AucString& value) const { value = text(XDM_CFG_I_OWN_COUNTRY_CODE); }
const char* XdmConfiguration::getGnfPrefixReplacement() const { return text(XDM_CFG_I_GNF_PREFIX_REPLACEMENT); }
void XdmConfiguration::getGnfPrefixReplacement(AucString& value) const { value = text(XDM_CFG_I_GNF_PREFIX_REPLACEMENT); }
// For a number with a selector, the getter and get give the same value; the getter just has no
// failure result.
int32_t XdmConfiguration::getBreadth() const { return number(XDM_CFG_I_BREADTH); }
int32_t XdmConfiguration::getHomeDnBoundary() const { return number(XDM_CFG_I_HOME_DN_BOUNDARY); }
int32_t XdmConfiguration::getHomeDnCommandLimit() const { return number(XDM_CFG_I_HOME_DN_COMMAND_LIMIT); }
// Reads the key Quv/Xdm/MaxDatabaseBlock; its selector is XdmCfgMaximumBlock.
int32_t XdmConfiguration::getMaximumBlock() const { return number(XDM_CFG_I_MAX_DATABASE_BLOCK); }
int32_t XdmConfiguration::getAuditQueueThreshold() const { return number(XDM_CFG_I_AUDIT_QUEUE_THRESHOLD); }
int32_t XdmConfiguration::getMaximumRegistrationRenewal() const { return number(XDM_CFG_I_MAX_REGISTRATION_RENEWAL); }
int32_t XdmConfiguration::getMaximumNotifyEndpoints() const { return number(XDM_CFG_I_MAX_NOTIFY_ENDPOINTS); }
int32_t XdmConfiguration::getMaximumDeviceContacts() const { return number(XDM_CFG_I_MAX_DEVICE_CONTACTS); }
// Reads the key that the store calls MaxEndpointDevices.
int32_t XdmConfiguration::getMaximumKeysetContacts() const { return number(XDM_CFG_I_MAX_KEYSET_CONTACTS); }
int32_t XdmConfiguration::getMaximumNonKeysetContacts() const { return number(XDM_CFG_I_MAX_NONKEYSET_CONTACTS); }
// Returned as stored, since this key has no lower bound; callers have to be ready for 0 or a
// negative number.
int32_t XdmConfiguration::getRegisterExpireDelay() const { return number(XDM_CFG_I_REGISTER_EXPIRE_DELAY); }
// At least 300 after a read, and 600 if the store has no value.
int32_t XdmConfiguration::getFirstRegisterExpireInterval() const { return number(XDM_CFG_I_FIRST_REGISTER_EXPIRE_INTERVAL); }
// The two overload levels have no selector in the table and can be had only by name.
int32_t XdmConfiguration::getRegistrarOverloadLevel1() const { return number(XDM_CFG_I_REGISTRAR_OVERLOAD_LEVEL1); }
int32_t XdmConfiguration::getRegistrarOverloadLevel2() const { return number(XDM_CFG_I_REGISTRAR_OVERLOAD_LEVEL2); }
// At least 60 after a read. Only this basic interval can also be had by selector.
int32_t XdmConfiguration::getRegisterExpireInterval() const { return number(XDM_CFG_I_REGISTER_EXPIRE_INTERVAL); }
// Without a selector, like the second interval; both are at least 60 after a read.
int32_t XdmConfiguration::getRegisterExpireInterval1() const { return number(XDM_CFG_I_REGISTER_EXPIRE_INTERVAL1); }
int32_t XdmConfiguration::getRegisterExpireInterval2() const { return number(XDM_CFG_I_REGISTER_EXPIRE_INTERVAL2); }
// The basic count has a selector, XdmCfgMaximumUnregisterCount; the numbered counts below have
// none.
int32_t XdmConfiguration::getMaximumUnregisterCount() const { return number(XDM_CFG_I_MAX_UNREGISTER_COUNT); }
int32_t XdmConfiguration::getMaximumUnregisterCount1() const { return number(XDM_CFG_I_MAX_UNREGISTER_COUNT1); }
int32_t XdmConfiguration::getMaximumUnregisterCount2() const { return number(XDM_CFG_I_MAX_UNREGISTER_COUNT2); }
// From here to the on-demand time the numbers are unbounded and have no selector.
int32_t XdmConfiguration::getAuditTimerPercentage() const { return number(XDM_CFG_I_AUDIT_TIMER_PERCENTAGE); }
int32_t XdmConfiguration::getDbRegistrarT1() const { return number(XDM_CFG_I_DB_REGISTRAR_T1); }
int32_t XdmConfiguration::getDbRegistrarThreshold() const { return number(XDM_CFG_I_DB_REGISTRAR_THRESHOLD); }
int32_t XdmConfiguration::getMaximumDbRegistrarUpdateCount() const { return number(XDM_CFG_I_MAX_DB_REGISTRAR_UPDATE_COUNT); }
int32_t XdmConfiguration::getMaximumXdmWaitForDbRegAck() const { return number(XDM_CFG_I_MAX_XDM_WAIT_FOR_DBREG_ACK); }
int32_t XdmConfiguration::getDBQueueAuditTime() const { return number(XDM_CFG_I_DBQUEUE_AUDIT_TIME); }
int32_t XdmConfiguration::getDBQueuAuditOnDemandExpiredTime() const { return number(XDM_CFG_I_DBQUEUE_AUDIT_ON_DEMAND_EXPIRED_TIME); }
// At most 5 after a read, and 3 if nothing is stored. The selector XdmCfgMaxAssocEpNumberInChain
// gives the same number.
int32_t XdmConfiguration::getMaxAssocEpNumberInChain() const { return number(XDM_CFG_I_ASSOC_EP_NUMBER_IN_CHAIN); }
bool XdmConfiguration::getTcgOverrideProvHiding() const { return flag(XDM_CFG_I_TCG_OVERRIDE_PROV_HIDING); }
// The TCG texts have no selector, so both forms of their getters are needed beside get.
const char* XdmConfiguration::getTcgOfficeCode() const { return text(XDM_CFG_I_TCG_OFFICE_CODE); }
void XdmConfiguration::getTcgOfficeCode(AucString& value) const { value = text(XDM_CFG_I_TCG_OFFICE_CODE); }
// Served as text because the ten digits of the default do not fit the 32-bit view.
const char* XdmConfiguration::getTcgTestDn1() const { return text(XDM_CFG_I_TCG_TEST_DN_1); }
void XdmConfiguration::getTcgTestDn1(AucString& value) const { value = text(XDM_CFG_I_TCG_TEST_DN_1); }
const char* XdmConfiguration::getTcgTestDn2() const { return text(XDM_CFG_I_TCG_TEST_DN_2); }
void XdmConfiguration::getTcgTestDn2(AucString& value) const { value = text(XDM_CFG_I_TCG_TEST_DN_2); }
// At least 5 after a read, 1000 by default.
int32_t XdmConfiguration::getAccessTokenLifeTime() const { return number(XDM_CFG_I_SIP_ACCESS_TOKEN_LIFETIME); }
// The First getters overwrite both outputs. After a read the minimum is not negative and the
// maximum is not above 9; unset, the pair is 0 and 9.
void XdmConfiguration::getOfficeCountryCodeFirst(int32_t& minimum, int32_t& maximum) const
{
    getPair(minimum, maximum, XDM_CFG_I_OFFICECODE_COUNTRYCODE_FIRST_MIN, XDM_CFG_I_OFFICECODE_COUNTRYCODE_FIRST_MAX);
}
// Gives the same pair as get with XdmCfgOfficeAreaCodeFirst, which also wants an AucString and
// leaves it empty.
void XdmConfiguration::getOfficeAreaCodeFirst(int32_t& minimum, int32_t& maximum) const
{
    getPair(minimum, maximum, XDM_CFG_I_OFFICECODE_AREACODE_FIRST_MIN, XDM_CFG_I_OFFICECODE_AREACODE_FIRST_MAX);
}
void XdmConfiguration::getOfficeExchangeFirst(int32_t& minimum, int32_t& maximum) const
{
    getPair(minimum, maximum, XDM_CFG_I_OFFICECODE_EXCHANGE_FIRST_MIN, XDM_CFG_I_OFFICECODE_EXCHANGE_FIRST_MAX);
}
// Unset, the pair is 0 and 0. With 2 and 20 in the store it gives 2 and 14.
void XdmConfiguration::getLocationCodeL0(int32_t& minimum, int32_t& maximum) const
{
    getPair(minimum, maximum, XDM_CFG_I_LOCATION_CODE_L0_MIN, XDM_CFG_I_LOCATION_CODE_L0_MAX);
}
void XdmConfiguration::getLocationCodeL1(int32_t& minimum, int32_t& maximum) const
{
    getPair(minimum, maximum, XDM_CFG_I_LOCATION_CODE_L1_MIN, XDM_CFG_I_LOCATION_CODE_L1_MAX);
}
void XdmConfiguration::getLocationCodeL2(int32_t& minimum, int32_t& maximum) const
{
    getPair(minimum, maximum, XDM_CFG_I_LOCATION_CODE_L2_MIN, XDM_CFG_I_LOCATION_CODE_L2_MAX);
}
// Bounded like the levels, with a maximum of 14.
void XdmConfiguration::getLocationCodeSkip(int32_t& minimum, int32_t& maximum) const
{
    getPair(minimum, maximum, XDM_CFG_I_LOCATION_CODE_SKIP_MIN, XDM_CFG_I_LOCATION_CODE_SKIP_MAX);
}
// A maximum of 40 in the store arrives here as 32.
void XdmConfiguration::getCodeProcessDigitPosition(int32_t& minimum, int32_t& maximum) const
{
    getPair(minimum, maximum, XDM_CFG_I_CODE_PROCESS_DIGITPOSITION_MIN, XDM_CFG_I_CODE_PROCESS_DIGITPOSITION_MAX);
}
// A maximum of 40 in the store arrives here as 31, not 32 as for the position.
void XdmConfiguration::getCodeProcessDigitsToDelete(int32_t& minimum, int32_t& maximum) const
{
    getPair(minimum, maximum, XDM_CFG_I_CODE_PROCESS_DIGITSTODELETE_MIN, XDM_CFG_I_CODE_PROCESS_DIGITSTODELETE_MAX);
}
// Getters with three outputs add the characters of the rule. Unset, this one gives 0, 0 and
// "0123456789"; with a stored maximum of 5 it gives 3.
void XdmConfiguration::getDnCodeCountryCode(int32_t& minimum, int32_t& maximum, AucString& characters) const
{
    getTriple(minimum, maximum, characters, XDM_CFG_I_DNCODE_COUNTRYCODE_MIN, XDM_CFG_I_DNCODE_COUNTRYCODE_MAX, XDM_CFG_I_DNCODE_COUNTRYCODE_CHARSET);
}
// The maximum is 6 at most; the characters come from this rule's own key, so changing them leaves
// the country code's set alone.
void XdmConfiguration::getDnCodeNpa(int32_t& minimum, int32_t& maximum, AucString& characters) const
{
    getTriple(minimum, maximum, characters, XDM_CFG_I_DNCODE_NPA_MIN, XDM_CFG_I_DNCODE_NPA_MAX, XDM_CFG_I_DNCODE_NPA_CHARSET);
}
// Separate from getDnCodeNewDigits, which reads the newCode keys and allows 30 instead of 15.
void XdmConfiguration::getDnCodeDigits(int32_t& minimum, int32_t& maximum, AucString& characters) const
{
    getTriple(minimum, maximum, characters, XDM_CFG_I_DNCODE_DIGITS_MIN, XDM_CFG_I_DNCODE_DIGITS_MAX, XDM_CFG_I_DNCODE_DIGITS_CHARSET);
}
// Reads the GenRoute keys; the similar CodeProcess rule has its own getter at the end.
void XdmConfiguration::getRouteDigitsToInsert(int32_t& minimum, int32_t& maximum, AucString& characters) const
{
    getTriple(minimum, maximum, characters, XDM_CFG_I_GENROUTE_DIGITSTOINSERT_MIN, XDM_CFG_I_GENROUTE_DIGITSTOINSERT_MAX, XDM_CFG_I_GENROUTE_DIGITSTOINSERT_CHARSET);
}
// With 1 and 30 in the store it gives 1 and 24.
void XdmConfiguration::getPrefixDigits(int32_t& minimum, int32_t& maximum, AucString& characters) const
{
    getTriple(minimum, maximum, characters, XDM_CFG_I_PREFIX_DIGITS_MIN, XDM_CFG_I_PREFIX_DIGITS_MAX, XDM_CFG_I_PREFIX_DIGITS_CHARSET);
}
// Delivers lengths and characters; getOfficeCountryCodeFirst delivers the separate 0 to 9 range.
void XdmConfiguration::getOfficeCountryCode(int32_t& minimum, int32_t& maximum, AucString& characters) const
{
    getTriple(minimum, maximum, characters, XDM_CFG_I_OFFICECODE_COUNTRYCODE_MIN, XDM_CFG_I_OFFICECODE_COUNTRYCODE_MAX, XDM_CFG_I_OFFICECODE_COUNTRYCODE_CHARSET);
}
// The same split as for the country code: this gives the lengths, at most 6, and
// getOfficeAreaCodeFirst the range.
void XdmConfiguration::getOfficeAreaCode(int32_t& minimum, int32_t& maximum, AucString& characters) const
{
    getTriple(minimum, maximum, characters, XDM_CFG_I_OFFICECODE_AREACODE_MIN, XDM_CFG_I_OFFICECODE_AREACODE_MAX, XDM_CFG_I_OFFICECODE_AREACODE_CHARSET);
}
// The maximum is 14 at most.
void XdmConfiguration::getOfficeDigits(int32_t& minimum, int32_t& maximum, AucString& characters) const
{
    getTriple(minimum, maximum, characters, XDM_CFG_I_OFFICECODE_DIGITS_MIN, XDM_CFG_I_OFFICECODE_DIGITS_MAX, XDM_CFG_I_OFFICECODE_DIGITS_CHARSET);
}
// The maximum is 12 at most; getHomeDnBoundary is a separate number and is not applied here.
void XdmConfiguration::getHomeDnDigits(int32_t& minimum, int32_t& maximum, AucString& characters) const
{
    getTriple(minimum, maximum, characters, XDM_CFG_I_HOMEDN_DIGITS_MIN, XDM_CFG_I_HOMEDN_DIGITS_MAX, XDM_CFG_I_HOMEDN_DIGITS_CHARSET);
}
// Reads the total keys. The levels have getters of their own, and no sum is checked between them
// and this maximum.
void XdmConfiguration::getLocationCode(int32_t& minimum, int32_t& maximum, AucString& characters) const
{
    getTriple(minimum, maximum, characters, XDM_CFG_I_LOCATION_CODE_MIN, XDM_CFG_I_LOCATION_CODE_MAX, XDM_CFG_I_LOCATION_CODE_CHARSET);
}
// With 3 and 10 in the store it gives 3 and 7.
void XdmConfiguration::getLocationExtension(int32_t& minimum, int32_t& maximum, AucString& characters) const
{
    getTriple(minimum, maximum, characters, XDM_CFG_I_LOCATION_EXTENSION_MIN, XDM_CFG_I_LOCATION_EXTENSION_MAX, XDM_CFG_I_LOCATION_EXTENSION_CHARSET);
}
// Reads the CallLoc keys, whose ceiling of 15 is one above that of the location code.
void XdmConfiguration::getCallingLocation(int32_t& minimum, int32_t& maximum, AucString& characters) const
{
    getTriple(minimum, maximum, characters, XDM_CFG_I_CALLING_LOCATION_TOTAL_MIN, XDM_CFG_I_CALLING_LOCATION_TOTAL_MAX, XDM_CFG_I_CALLING_LOCATION_TOTAL_CHARSET);
}
// The maximum is 6 at most. The selector for the same rule is XdmCfgGenDestAccessCode.
void XdmConfiguration::getGenDestAccessCode(int32_t& minimum, int32_t& maximum, AucString& characters) const
{
    getTriple(minimum, maximum, characters, XDM_CFG_I_GENDEST_DESTACCESSCODE_MIN, XDM_CFG_I_GENDEST_DESTACCESSCODE_MAX, XDM_CFG_I_GENDEST_DESTACCESSCODE_CHARSET);
}
// With 2 and 9 in the store it gives 2 and 5.
void XdmConfiguration::getLataDigits(int32_t& minimum, int32_t& maximum, AucString& characters) const
{
    getTriple(minimum, maximum, characters, XDM_CFG_I_LATA_DIGITS_MIN, XDM_CFG_I_LATA_DIGITS_MAX, XDM_CFG_I_LATA_DIGITS_CHARSET);
}
// Reads the newCode keys, with a maximum of 30 at most.
void XdmConfiguration::getDnCodeNewDigits(int32_t& minimum, int32_t& maximum, AucString& characters) const
{
    getTriple(minimum, maximum, characters, XDM_CFG_I_DNCODE_NEW_DIGITS_MIN, XDM_CFG_I_DNCODE_NEW_DIGITS_MAX, XDM_CFG_I_DNCODE_NEW_DIGITS_CHARSET);
}
// The maximum is 31 at most. Unlike the position and delete getters this one has characters, so
// its row in the selector table is a rule and not a pair.
void XdmConfiguration::getCodeProcessDigitsToInsert(int32_t& minimum, int32_t& maximum, AucString& characters) const
{
    getTriple(minimum, maximum, characters, XDM_CFG_I_CODE_PROCESS_DIGITSTOINSERT_MIN, XDM_CFG_I_CODE_PROCESS_DIGITSTOINSERT_MAX, XDM_CFG_I_CODE_PROCESS_DIGITSTOINSERT_CHARSET);
}
} // namespace XDM
