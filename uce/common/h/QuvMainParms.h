// The switch-wide parameters of the call engine: one block of plain data,
// QuvMainParms, built with its defaults before main, filled from the
// configuration store at start (uceSwitchData::readDefaultParams) and kept
// current on configuration-change notices (uceSwitchData::readModifiedParams).
// Readers take the fields straight from the block, on the engine's thread.
// The block also holds the digit-map table, loaded once at start.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

constexpr int UCE_MAX_SUPPORTED_LANGS = 20;
constexpr int UCE_DIGITMAP_ENTRIES = 256;
constexpr int UCE_DIGITMAP_PATTERN_SIZE = 240;
constexpr int32_t UCE_DIGITMAP_STATE_EMPTY = 0;
constexpr int32_t UCE_DIGITMAP_STATE_STORED = -2;
constexpr int UCE_PARM_STR_SIZE = 2048;

// The state and pattern of one digit map.
struct sDigitMapData
{
    int32_t state = UCE_DIGITMAP_STATE_EMPTY;
    char pattern[UCE_DIGITMAP_PATTERN_SIZE] = {};
};

struct sDigitMapEntry
{
    int32_t rateArea = 0;    // -1: the default map
    sDigitMapData map;
};

// A 2048-byte text buffer for configuration reads.
struct sParmStr_t
{
    char text[UCE_PARM_STR_SIZE];
};

class cQuvMainParms
{
public:
    cQuvMainParms();

    char cmsElementId[32];
    int32_t acrCfmTreat;
    int32_t racfCfmTreat;
    bool svcAssignedPerOfficeACR;
    bool svcAssignedPerOfficeCIDS;
    bool svcAssignedPerOfficeMCT;
    bool svcAssignedPerOfficeUSCF;
    int32_t sleConfirmDNChange;
    int32_t sleSpecifyNewDN;
    int32_t sleListEditLevel;
    int32_t sleSpecifyDN;
    int32_t sleInitialRequestResponse;
    int32_t sleListReviewOption;
    int32_t sleConsecutiveTimeouts;
    int32_t sleInvalidDigitsEntered;
    bool sleTreatMemSlotAnonymous;
    int32_t mctActivationLevel;
    int32_t mctMaxInvalidActions;
    int32_t mctMaxActionTimeouts;
    int32_t mctActionTimeout;
    int32_t srCfdaTimeout;             // seconds added to the voice-mail time-out
    char cccDfIpAddress[16];
    int32_t cccDfPortNumber;
    char dfCdcIpAddress[16];
    int32_t dfCdcPortNumber;
    int32_t scaMaxNumOfPinAttempts;
    sDigitMapEntry digitMaps[UCE_DIGITMAP_ENTRIES];
    int32_t digitMapCount;
    int32_t startAnnDelayTimer;
    int32_t caleaSurveillance;
    int32_t switchLangMode;            // 1 or 2
    int32_t switchDefaultLang;         // 0..192
    std::string supportedLangList;
    uint32_t supportedLangs[UCE_MAX_SUPPORTED_LANGS];   // a 0 entry ends the list
    int32_t ccsRecallTimerT4;
    int32_t ccsIdleGuardT8;
    bool ccbsAssignedPerOffice;
    bool ccnrAssignedPerOffice;
    bool ccbsActivationCCS;
    int32_t cfMaxDiversions;
    int32_t correlationInfoUsage;      // 1 UUS1, 2 sub-address
    bool colpReq;
    char opid[8];
    int32_t liRetryTimer;
    char internationalPrefix[16];
    char nationalPrefix[16];
    bool svcAssignedPerOfficeLONR;
    bool svcAssignedPerOfficeLINR;
    int32_t mctWaitHkFlashTimer;
    bool mctAllowedAfterCall;
    bool mctAllowedDuringCall;
    bool mctAllowedOnNoReply;
    bool mctAllowedOnAnswer;
    bool mctAllowedOnAlerting;
    int32_t actDndCfmTreat;
    int32_t dactDndCfmTreat;
    int32_t e911NoHold;
    int32_t caleaVideoTreatment;
    int32_t caleaT38FaxTreatment;
    int32_t oldSwVersion;
    char pinChangeDigitMap[32];
    int32_t pinChangeMethod;
    bool cfvmCompatibility;
    bool mwiOnVMInactive;
    std::string sipListeningIpAddr;
    int32_t cftTimerDuration;
    int32_t cfAckTypeActiv;            // 0 tone, 1 announcement
    int32_t cfAckTypeDeact;
    std::string ownCountryCode;
    bool ccssCallIndSupport;
    bool cfsieCompatibility;
    int32_t resourceMgmtEnabled;
    int32_t resourceMgmtType;
    char nodeIdArea0[4];
    char nodeIdArea1[4];
    char nodeIdArea2[3];
    int32_t accountCodeMinLen;
    int32_t accountCodeMaxLen;
    bool caleaBGBlock;
    bool caleaCccMediaSecNeg;
    bool caleaLIMimeBlock;
    int32_t caleaWorkingMode;          // 0..3
    bool performAnsiSleValidation;
};

extern cQuvMainParms QuvMainParms;

// The old software version, kept for the CSTA plug-in as well; the platform
// library defines it (OpCommon.h declares it too).
extern int32_t WiBOldSwVersion;

// Called after a node-area id changed, so that the call context rebuilds its
// node area id text; installed by the call context code (null: nothing).
extern void (*g_uceNodeAreaIdChanged)();

// The engine's distributor, handed to the service plug-ins when they read a
// changed parameter of their own (null until the engine is set up).
extern void* g_uceSvcParamDistributor;

// Loader of the block (no data of its own). Results: 0 or the platform's
// error code.
class uceSwitchData
{
public:
    int init();
    int readDefaultParams();
    int readModifiedParams(char* key);
    int readDefaultApplSpecificParams();
    int getParmIntValue(const char* key, int32_t& value);
    int getParmStringValue(const char* key, sParmStr_t& value);

    // Digit maps.
    bool RefreshDigitMaps();
    sDigitMapData* getDigitMap(int rateArea);
    bool UpdateDigitMapPattern(int rateArea, const char* pattern);
    bool UpdateOneDigitMapPattern(int index, const char* pattern);
    // The next data line of the file (empty at its end); lineCount counts
    // every physical line read. A line of more than 499 characters is cut
    // there and its rest skipped.
    static std::string GetNextLineOfDigitMap(std::FILE* file, bool upperCase, int& lineCount);
    // start: leading blanks; length: characters up to the next blank, NUL or
    // newline. True when length is above 0 (both 0 otherwise).
    static bool FindNextWordOfDigitMap(const char* text, int& start, int& length);

    // The digit-map file: $QUV_HOME/callp/etc/digitmap.database, else the
    // node directory's callp/etc/digitmap.database.
    static std::string digitMapFilePath();
    // The parsing log: <node log directory>/WiB_<logical name>_DigitMap.log.
    static std::string digitMapLogPath();
};

// The built-in default digit map.
extern const char* const UCE_DEFAULT_DIGIT_MAP;
