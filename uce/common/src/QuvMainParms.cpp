// The switch-wide parameter block and its loader.
#include "QuvMainParms.h"

#include "OpLog.h"
#include "RmMsg.h"
#include "SvcUtility.h"
#include "UceCmnUtils.h"
#include "UceGlobals.h"
#include "UceTrace.h"
#include "VytCfg.h"
#include "VytTypes.h"
#include "cUceRWCallContext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

cQuvMainParms QuvMainParms;
void (*g_uceNodeAreaIdChanged)() = nullptr;
void* g_uceSvcParamDistributor = nullptr;

namespace
{
#define SW_TRACE(...) UCE_TRACE(UCE_TRC_COMMON, UCE_LVL_DETAIL, __VA_ARGS__)
#define SW_WARN(...) UCE_TRACE(UCE_TRC_COMMON, UCE_LVL_WARN, __VA_ARGS__)
#define SW_ERR(...) UCE_TRACE(UCE_TRC_COMMON, UCE_LVL_ERROR, __VA_ARGS__)

template <std::size_t N>
void setText(char (&field)[N], const char* text)
{
    std::size_t n = ::strnlen(text, N - 1);
    std::memcpy(field, text, n);
    std::memset(field + n, 0, N - n);
}

// How a key is read and stored.
enum eKind
{
    K_INT,          // int32 as read
    K_BOOL,         // true only for the exact text "VytTrue"
    K_TEXT,         // char[n], cut
    K_STRING,       // std::string, whole
    K_CMS_ID,       // integer written "%8d"
    K_DF_CDC,       // "address:port"
    K_LANG_MODE,    // 1 or 2
    K_DEFAULT_LANG, // validLangId
    K_LANG_LIST,    // validLangList, then the array
    K_CALEA_MODE,   // 0..3 (unsigned compare)
    K_ANN_DELAY,    // int; unreadable at start: 300
    K_OLD_SW,       // int and WiBOldSwVersion
    K_NODE_ID,      // int at start, text on a notice; first n-1 characters
    K_RM,           // int, then the switch-wide RM check at start
};

struct sParm
{
    const char* key;
    eKind kind;
    void* field;
    std::size_t size;   // char[n] fields
    bool late;          // offered to the services first on a notice
};

cQuvMainParms& P = QuvMainParms;

#define INT(k, f) {k, K_INT, &P.f, 0, false}
#define BOOL(k, f) {k, K_BOOL, &P.f, 0, false}
#define TEXT(k, f) {k, K_TEXT, P.f, sizeof(P.f), false}

// Start-up order, before the digit maps.
const sParm kFirst[] = {
    BOOL("Quv/Main/SvcAssignedPerOfficeLONR", svcAssignedPerOfficeLONR),
    BOOL("Quv/Main/SvcAssignedPerOfficeLINR", svcAssignedPerOfficeLINR),
    INT("Quv/Service/CCS/CcsRecallTimerT4", ccsRecallTimerT4),
    INT("Quv/Service/CCS/CcsIdleGuardT8", ccsIdleGuardT8),
    BOOL("Quv/Service/CCS/CCBSFeatureAssignedPerOffice", ccbsAssignedPerOffice),
    BOOL("Quv/Service/CCS/CCNRFeatureAssignedPerOffice", ccnrAssignedPerOffice),
    INT("Quv/Main/MCTWaitHkFlashTimer", mctWaitHkFlashTimer),
    BOOL("Quv/Main/MCTallowedAfterCall", mctAllowedAfterCall),
    BOOL("Quv/Main/MCTallowedDuringCall", mctAllowedDuringCall),
    BOOL("Quv/Main/MCTallowedOnNoReply", mctAllowedOnNoReply),
    BOOL("Quv/Main/MCTallowedOnAnswer", mctAllowedOnAnswer),
    BOOL("Quv/Main/MCTallowedOnAlerting", mctAllowedOnAlerting),
    BOOL("Quv/Service/CCS/CCBSActivationCCS", ccbsActivationCCS),
    BOOL("Quv/Service/CCS/CCSSCallIndSupport", ccssCallIndSupport),
    {"Quv/Main/CmsElementId", K_CMS_ID, P.cmsElementId, sizeof(P.cmsElementId), false},
    INT("Quv/Main/ACRCfmTreat", acrCfmTreat),
    INT("Quv/Main/RACFCfmTreat", racfCfmTreat),
    BOOL("Quv/Main/SvcAssignedPerOfficeACR", svcAssignedPerOfficeACR),
    BOOL("Quv/Main/SvcAssignedPerOfficeCIDS", svcAssignedPerOfficeCIDS),
    BOOL("Quv/Main/SvcAssignedPerOfficeMCT", svcAssignedPerOfficeMCT),
    BOOL("Quv/Main/SvcAssignedPerOfficeUSCF", svcAssignedPerOfficeUSCF),
    INT("Quv/Main/SLEConfirmDNChange", sleConfirmDNChange),
    INT("Quv/Main/SLESpecifyNewDN", sleSpecifyNewDN),
    INT("Quv/Main/SLEListEditLevel", sleListEditLevel),
    INT("Quv/Main/SLESpecifyDN", sleSpecifyDN),
    INT("Quv/Main/SLEInitialRequestResponse", sleInitialRequestResponse),
    INT("Quv/Main/SLEListReviewOption", sleListReviewOption),
    INT("Quv/Main/SLEConsecutiveTimeouts", sleConsecutiveTimeouts),
    INT("Quv/Main/SLEInvalidDigitsEntered", sleInvalidDigitsEntered),
    BOOL("Quv/Main/SLETreatMemSlotAnonymous", sleTreatMemSlotAnonymous),
    INT("Quv/Main/SCAMaxNumOfPinAttempts", scaMaxNumOfPinAttempts),
    INT("Quv/Main/MCTActivationLevel", mctActivationLevel),
    INT("Quv/Main/MCTMaxInvalidActions", mctMaxInvalidActions),
    INT("Quv/Main/MCTMaxActionTimeouts", mctMaxActionTimeouts),
    INT("Quv/Main/MCTActionTimeout", mctActionTimeout),
    INT("Quv/Main/SRCFDATimeout", srCfdaTimeout),
    TEXT("Quv/Main/CCCDF/IpAddress", cccDfIpAddress),
    INT("Quv/Main/CCCDF/PortNumber", cccDfPortNumber),
    {"Quv/df/cdc/LocalAddress", K_DF_CDC, nullptr, 0, false},
    INT("Quv/Service/CALEA/VideoTreatment", caleaVideoTreatment),
    INT("Quv/Service/CALEA/T38faxTreatment", caleaT38FaxTreatment),
    BOOL("Quv/Service/CALEA/BGBlock", caleaBGBlock),
    BOOL("Quv/Service/CALEA/EnableCCCMediaSecNeg", caleaCccMediaSecNeg),
    BOOL("Quv/Service/CALEA/LIMimeBlock", caleaLIMimeBlock),
    {"Quv/Service/CALEA/CALEAWorkingMode", K_CALEA_MODE, &P.caleaWorkingMode, 0, false},
    {"Quv/Main/StartAnnDelayTimer", K_ANN_DELAY, &P.startAnnDelayTimer, 0, false},
    INT("Quv/Main/CFMaxDiversions", cfMaxDiversions),
    TEXT("Quv/Main/OPID", opid),
    BOOL("Quv/Main/COLPReq", colpReq),
    INT("Quv/Main/CorrelationInfoUsage", correlationInfoUsage),
    INT("Quv/Main/LIRetryTimer", liRetryTimer),
    TEXT("Quv/Main/SvcInternationalPrefix", internationalPrefix),
    TEXT("Quv/Main/SvcNationalPrefix", nationalPrefix),
};

// Start-up order, after the digit maps; the language list is followed by the
// language report, the node ids by the node area id rebuild.
const sParm kSecond[] = {
    INT("Quv/Main/CALEASurveillance", caleaSurveillance),
    INT("Quv/Main/ActDNDCfmTreat", actDndCfmTreat),
    INT("Quv/Main/DActDNDCfmTreat", dactDndCfmTreat),
    INT("Quv/Main/CFAckTypeActiv", cfAckTypeActiv),
    INT("Quv/Main/CFAckTypeDeact", cfAckTypeDeact),
    {"Quv/Main/QuvSwitchLangMode", K_LANG_MODE, &P.switchLangMode, 0, false},
    {"Quv/Main/QuvDefaultLang", K_DEFAULT_LANG, &P.switchDefaultLang, 0, false},
    {"Quv/Main/QuvSupportedLangList", K_LANG_LIST, nullptr, 0, false},
    INT("Quv/Sip/E911_No_Hold", e911NoHold),
    INT("Quv/Main/PinChangeMethod", pinChangeMethod),
    TEXT("Quv/Main/PinChangeDigitMap", pinChangeDigitMap),
    {"Quv/Sip/1/listeningIpAddr", K_STRING, &P.sipListeningIpAddr, 0, false},
    {"Quv/Main/OldSwVersion", K_OLD_SW, &P.oldSwVersion, 0, false},
    BOOL("Quv/Main/CFVMCompatibility", cfvmCompatibility),
    BOOL("Quv/Main/MwiOnVMInactive", mwiOnVMInactive),
    {"Quv/Main/OwnCountryCode", K_STRING, &P.ownCountryCode, 0, false},
    INT("Quv/Main/cftTimerDuration", cftTimerDuration),
    {"Quv/Main/NodeIdArea0Id", K_NODE_ID, P.nodeIdArea0, sizeof(P.nodeIdArea0), false},
    {"Quv/Main/NodeIdArea1Id", K_NODE_ID, P.nodeIdArea1, sizeof(P.nodeIdArea1), false},
    {"Quv/Main/NodeIdArea2Id", K_NODE_ID, P.nodeIdArea2, sizeof(P.nodeIdArea2), false},
    BOOL("Quv/Main/CFSIECompatibility", cfsieCompatibility),
    {"Quv/Main/ResourceMgmtType", K_RM, &P.resourceMgmtType, 0, false},
    BOOL("Quv/Main/PerformAnsiSleValidation", performAnsiSleValidation),
    {"Quv/Main/ResourceMgmtEnabled", K_RM, &P.resourceMgmtEnabled, 0, false},
    {"Quv/Main/AccountCodeMinLen", K_INT, &P.accountCodeMinLen, 0, true},
    {"Quv/Main/AccountCodeMaxLen", K_INT, &P.accountCodeMaxLen, 0, true},
};

#undef INT
#undef BOOL
#undef TEXT

void rmCheck()
{
    if (uceCheckRmEnabledSwitchwide())
    {
        SW_TRACE("UCE: Default Resource Management Enabled Setting Appl TraceId:[%d] in RM", OpRttUCETrid);
        RM::setRmApplTraceId(OpRttUCETrid);
    }
}

void nodeAreaIdChanged()
{
    if (g_uceNodeAreaIdChanged != nullptr)
        g_uceNodeAreaIdChanged();
}

// The first n characters of a text into a char[size] field.
void keepChars(char* field, std::size_t size, const char* text)
{
    std::size_t n = ::strnlen(text, size - 1);
    std::memcpy(field, text, n);
    std::memset(field + n, 0, size - n);
}

int32_t defaultLanguage() { return QuvMainParms.switchDefaultLang; }

// Installs the default-language read of the call context.
struct sInstall
{
    sInstall() { g_uceDefaultLanguage = &defaultLanguage; }
} gInstall;
} // namespace

cQuvMainParms::cQuvMainParms()
{
    setText(cmsElementId, "00000000");
    acrCfmTreat = 1;
    racfCfmTreat = 2;
    svcAssignedPerOfficeACR = false;
    svcAssignedPerOfficeCIDS = false;
    svcAssignedPerOfficeMCT = true;
    svcAssignedPerOfficeUSCF = false;
    sleConfirmDNChange = 4;
    sleSpecifyNewDN = 4;
    sleListEditLevel = 4000;
    sleSpecifyDN = 4;
    sleInitialRequestResponse = 3;
    sleListReviewOption = 25;
    sleConsecutiveTimeouts = 3;
    sleInvalidDigitsEntered = 3;
    sleTreatMemSlotAnonymous = false;
    mctActivationLevel = 2;
    mctMaxInvalidActions = 3;
    mctMaxActionTimeouts = 3;
    mctActionTimeout = 30;
    srCfdaTimeout = 0;
    setText(cccDfIpAddress, "0.0.0.0");
    cccDfPortNumber = 10000;
    setText(dfCdcIpAddress, "0.0.0.0");
    dfCdcPortNumber = 10000;
    scaMaxNumOfPinAttempts = 3;
    for (sDigitMapEntry& e : digitMaps)
        e = sDigitMapEntry();
    digitMaps[0].rateArea = -1;
    digitMapCount = 0;
    startAnnDelayTimer = 300;
    caleaSurveillance = 0;
    switchLangMode = 1;
    switchDefaultLang = 0;
    for (uint32_t& l : supportedLangs)
        l = 0;
    ccsRecallTimerT4 = 15;
    ccsIdleGuardT8 = 5;
    ccbsAssignedPerOffice = false;
    ccnrAssignedPerOffice = false;
    ccbsActivationCCS = true;
    cfMaxDiversions = 3;
    correlationInfoUsage = 1;
    colpReq = false;
    setText(opid, "");
    liRetryTimer = 5;
    setText(internationalPrefix, "");
    setText(nationalPrefix, "");
    svcAssignedPerOfficeLONR = false;
    svcAssignedPerOfficeLINR = false;
    mctWaitHkFlashTimer = 10;
    mctAllowedAfterCall = true;
    mctAllowedDuringCall = false;
    mctAllowedOnNoReply = false;
    mctAllowedOnAnswer = false;
    mctAllowedOnAlerting = false;
    actDndCfmTreat = 1;
    dactDndCfmTreat = 1;
    e911NoHold = 1;
    caleaVideoTreatment = 0;
    caleaT38FaxTreatment = 0;
    oldSwVersion = 0;
    setText(pinChangeDigitMap, "x.*x.*x.#");
    pinChangeMethod = 1;
    cfvmCompatibility = false;
    mwiOnVMInactive = false;
    cftTimerDuration = 7000;
    cfAckTypeActiv = 1;
    cfAckTypeDeact = 1;
    ccssCallIndSupport = true;
    cfsieCompatibility = false;
    resourceMgmtEnabled = 0;
    resourceMgmtType = 0;
    setText(nodeIdArea0, "");
    setText(nodeIdArea1, "");
    setText(nodeIdArea2, "");
    accountCodeMinLen = 2;
    accountCodeMaxLen = 14;
    caleaBGBlock = false;
    caleaCccMediaSecNeg = true;
    caleaLIMimeBlock = false;
    caleaWorkingMode = 0;
    performAnsiSleValidation = true;
}

int uceSwitchData::getParmIntValue(const char* key, int32_t& value)
{
    const int rc = VytCfgGetParamValue(key, &value, 0);
    if (rc != 0)
        SW_WARN("UCE: VytCfgGetParamValue Failed for %s", key);
    return rc;
}

int uceSwitchData::getParmStringValue(const char* key, sParmStr_t& value)
{
    const int rc = VytCfgGetParamString(key, value.text, UCE_PARM_STR_SIZE, "DFT");
    if (rc != 0)
        SW_WARN("UCE: VytCfgGetParamString Failed for %s", key);
    value.text[UCE_PARM_STR_SIZE - 1] = '\0';
    return rc;
}

namespace
{
// Reads one key by its rule; the platform's error of a failed read, else 0.
int readOne(uceSwitchData& sd, const sParm& p, bool atStart)
{
    int32_t v = 0;
    sParmStr_t s;
    int rc = 0;
    switch (p.kind)
    {
    case K_INT:
    case K_RM:
        rc = sd.getParmIntValue(p.key, v);
        if (rc == 0)
        {
            *static_cast<int32_t*>(p.field) = v;
            SW_TRACE("UCE: %s %s is %d", atStart ? "Default" : "Modified", p.key, v);
        }
        break;
    case K_BOOL:
        rc = sd.getParmStringValue(p.key, s);
        if (rc == 0)
        {
            // The exact text, its NUL included.
            *static_cast<bool*>(p.field) = std::strcmp(s.text, "VytTrue") == 0;
            SW_TRACE("UCE: %s %s is %d", atStart ? "Default" : "Modified", p.key, *static_cast<bool*>(p.field));
        }
        break;
    case K_TEXT:
        rc = sd.getParmStringValue(p.key, s);
        if (rc == 0)
        {
            keepChars(static_cast<char*>(p.field), p.size, s.text);
            SW_TRACE("UCE: %s %s is %s", atStart ? "Default" : "Modified", p.key, static_cast<char*>(p.field));
        }
        break;
    case K_STRING:
        rc = sd.getParmStringValue(p.key, s);
        if (rc == 0)
        {
            *static_cast<std::string*>(p.field) = s.text;
            SW_TRACE("UCE: %s %s is %s", atStart ? "Default" : "Modified", p.key, s.text);
        }
        break;
    case K_CMS_ID:
        rc = sd.getParmIntValue(p.key, v);
        if (rc == 0)
        {
            char text[32];
            std::snprintf(text, sizeof(text), "%8d", v);
            keepChars(QuvMainParms.cmsElementId, sizeof(QuvMainParms.cmsElementId), text);
            SW_TRACE("UCE: %s CMS element id is %s", atStart ? "Default" : "Modified", QuvMainParms.cmsElementId);
        }
        break;
    case K_DF_CDC:
        rc = sd.getParmStringValue(p.key, s);
        if (rc == 0)
        {
            char* colon = std::strchr(s.text, ':');
            if (colon != nullptr)
            {
                *colon = '\0';
                QuvMainParms.dfCdcPortNumber = std::atoi(colon + 1);
            }
            keepChars(QuvMainParms.dfCdcIpAddress, sizeof(QuvMainParms.dfCdcIpAddress), s.text);
            SW_TRACE("UCE: %s DF CDC address %s port %d", atStart ? "Default" : "Modified",
                     QuvMainParms.dfCdcIpAddress, QuvMainParms.dfCdcPortNumber);
        }
        break;
    case K_LANG_MODE:
        rc = sd.getParmIntValue(p.key, v);
        if (rc == 0)
        {
            if (v == 1 || v == 2)
                QuvMainParms.switchLangMode = v;
            else
                SW_ERR("UCE: Invalid switch language mode Value: Valid value is 1 to 2");
        }
        // At start the settings are reported once, after the supported list.
        if (!atStart)
            displayUceLangParm();
        break;
    case K_DEFAULT_LANG:
        rc = sd.getParmIntValue(p.key, v);
        if (rc == 0)
        {
            if (validLangId(v))
                QuvMainParms.switchDefaultLang = v;
            else if (atStart)
                SW_ERR("UCE: Invalid language id: %d", v);
            else
                SW_ERR("UCE: Invalid default language id: %d", v);
        }
        if (!atStart)
            displayUceLangParm();
        break;
    case K_LANG_LIST:
        rc = sd.getParmStringValue(p.key, s);
        if (rc == 0)
        {
            if (validLangList(s.text))
            {
                if (convertSupportedLangList(s.text, QuvMainParms.supportedLangs))
                {
                    QuvMainParms.supportedLangList = s.text;
                    if (atStart)
                        SW_TRACE("UCE: The list of supported languages is now: \"%s\".", s.text);
                    else
                        SW_TRACE("UCE: The modified list of supported languages is now: \"%s\".", s.text);
                }
            }
            else
                SW_ERR("UCE: The language list \"%s\" is invalid.", s.text);
        }
        displayUceLangParm();
        break;
    case K_CALEA_MODE:
        rc = sd.getParmIntValue(p.key, v);
        if (rc == 0 && static_cast<uint32_t>(v) <= 3u)
            QuvMainParms.caleaWorkingMode = v;
        break;
    case K_ANN_DELAY:
        rc = sd.getParmIntValue(p.key, v);
        if (rc == 0)
            QuvMainParms.startAnnDelayTimer = v;
        else if (atStart)
            QuvMainParms.startAnnDelayTimer = 300;
        else
            SW_WARN("UCE: Announcement start delay Timer failed to read moidified parm - value remains %d",
                    QuvMainParms.startAnnDelayTimer);
        break;
    case K_OLD_SW:
        rc = sd.getParmIntValue(p.key, v);
        if (rc == 0)
        {
            QuvMainParms.oldSwVersion = v;
            WiBOldSwVersion = v;
        }
        break;
    case K_NODE_ID:
        if (atStart)
        {
            rc = sd.getParmIntValue(p.key, v);
            if (rc == 0)
            {
                char text[16];
                if (std::snprintf(text, sizeof(text), "%d", v) > 0)
                    keepChars(static_cast<char*>(p.field), p.size, text);
            }
        }
        else
        {
            rc = sd.getParmStringValue(p.key, s);
            if (rc == 0)
                keepChars(static_cast<char*>(p.field), p.size, s.text);
            nodeAreaIdChanged();
        }
        break;
    }
    return rc;
}
} // namespace

int uceSwitchData::init()
{
    SW_TRACE("UCE: Register For parameters in uceSwitchData::init");
    SW_TRACE("UCE: WiB Message version is: %d", 16);
    int rc = VytCfgBeginRegister();
    if (rc != 0)
    {
        SW_WARN("UCE: VytCfgBeginRegister Failed, using default parms");
        return rc;
    }
    struct sReg
    {
        const char* key;
        const char* failText;
    };
    static const sReg kRegs[] = {
        {"Quv/Main/*", "UCE: VytCfgInsertRegister Failed for QUV_MAIN_PARMS_ALL"},
        {"Quv/Service/CCS/*", "UCE: VytCfgBeginRegister Failed for CCS_PARMS_ALL"},
        {"Quv/Service/CALEA/*", "UCE: VytCfgInsertRegister Failed for CALEA_PARMS_ALL"},
        {"Quv/df/cdc/LocalAddress", "UCE: VytCfgInsertRegister Failed for QUV_SYS_DF_CDC_IPP"},
        {"Quv/Sip/E911_No_Hold", "UCE: VytCfgInsertRegister Failed for QUV_SIP_E911NOHOLD"},
        {"Quv/Main/OldSwVersion", "UCE: VytCfgInsertRegister Failed for QUV_MAIN_WIB_OLD_SWVERSION"},
        {"Quv/Main/NodeIdArea0Id", "UCE: VytCfgInsertRegister Failed for QUV_MAIN_NODE_ID_0"},
        {"Quv/Main/NodeIdArea1Id", "UCE: VytCfgInsertRegister Failed for QUV_MAIN_NODE_ID_1"},
        {"Quv/Main/NodeIdArea2Id", "UCE: VytCfgInsertRegister Failed for QUV_MAIN_NODE_ID_2"},
        // The trace flags of the engine's facilities, re-read live.
        {"Vyt/Trace/*", "UCE: VytCfgInsertRegister Failed for the trace flags"},
    };
    for (const sReg& r : kRegs)
        if (VytCfgInsertRegister(my_logical_name, r.key) != 0)
            SW_WARN("%s", r.failText);
    rc = VytCfgEndRegister();
    if (rc != 0)
    {
        SW_WARN("UCE: VytCfgEndRegister Failed");
        return rc;
    }
    return 0;
}

int uceSwitchData::readDefaultParams()
{
    SW_TRACE("UCE: Starting uceSwitchData::readDefaultParams");
    if (VytCfgBeginParam() == VytFailure)
    {
        SW_ERR("UCE: VytCfgBeginParam Failed");
        return 1;
    }
    const char* const sizeKey = "Vyt/Ctx/055/data_blk_sz";
    int32_t size = 0;
    if (getParmIntValue(sizeKey, size) == 0)
    {
        SW_TRACE("UCE: UCE Context Size in '%s' is %d and real UCE context size is %d ", sizeKey, size,
                 UCE_CTX_RECORD_SIZE);
        if (size < UCE_CTX_RECORD_SIZE)
        {
            SW_ERR("UCE: UCE CONTEXT SIZE HAS INCREASED BUT WE DID NOT INCREASETHE data_blk_sz IN QuvVytCtx.parm, FIX "
                   "IMMEDIATELY");
            OpLogReport(__FILE__, __LINE__, 29, 2, 3276802,
                        "UCE CONTEXT SIZE HAS INCREASED BUT data_blk_sz in QuvVytCtx.parm has not been changed");
        }
    }
    for (const sParm& p : kFirst)
        readOne(*this, p, true);
    if (!RefreshDigitMaps())
        SW_WARN("UCE: Failed to read digit map, the default is used");
    for (const sParm& p : kSecond)
    {
        readOne(*this, p, true);
        if (p.field == QuvMainParms.nodeIdArea2)
            nodeAreaIdChanged();
        if (p.kind == K_RM)
            rmCheck();
    }
    const int rc = VytCfgEndParam();
    if (rc != 0)
    {
        SW_ERR("UCE: VytCfgEndParam Failed");
        return rc;
    }
    return 0;
}

int uceSwitchData::readModifiedParams(char* key)
{
    if (key == nullptr)
        return 1;
    SW_TRACE("UCE: uceSwitchData::readModifiedParams: %s", key);
    int rc = VytCfgBeginParam();
    if (rc != 0)
    {
        SW_ERR("UCE: VytCfgBeginParam Failed");
        return rc;
    }
    for (const sParm* table : {kFirst, kSecond})
    {
        const std::size_t n = table == kFirst ? sizeof(kFirst) / sizeof(kFirst[0]) : sizeof(kSecond) / sizeof(kSecond[0]);
        for (std::size_t i = 0; i < n; ++i)
            if (!table[i].late && std::strcmp(table[i].key, key) == 0)
            {
                rc = readOne(*this, table[i], false);
                (void)VytCfgEndParam();
                return rc;
            }
    }
    if (svcUtility::readModifiedSvcSpecificParam(key, g_uceSvcParamDistributor))
    {
        SW_TRACE("UCE: readModifiedSvcSpecificParam successful");
        (void)VytCfgEndParam();
        return 0;
    }
    for (const sParm& p : kSecond)
        if (p.late && std::strcmp(p.key, key) == 0)
        {
            int32_t v = 0;
            rc = getParmIntValue(key, v);
            if (rc == 0)
            {
                *static_cast<int32_t*>(p.field) = v;
                SW_TRACE(p.field == &QuvMainParms.accountCodeMinLen ? "UCE: Modified QUV_MAIN_ACCODE_MIN is %d"
                                                                     : "UCE: Modified QUV_MAIN_ACCODE_MAX is %d",
                         v);
            }
            (void)VytCfgEndParam();
            return rc;
        }
    SW_WARN("UCE: Unexpected Parm Name:%s received", key);
    rc = VytCfgEndParam();
    if (rc != 0)
    {
        SW_ERR("UCE: VytCfgEndParam Failed");
        return rc;
    }
    return 0;
}

int uceSwitchData::readDefaultApplSpecificParams()
{
    if (VytCfgBeginParam() == VytFailure)
        return 1;
    return VytCfgEndParam();
}
