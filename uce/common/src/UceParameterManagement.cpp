// The parameter registry.
#include "UceParameterManagement.h"

#include "UceCtxTimerData.h"
#include "UceGlobals.h"
#include "UceTrace.h"
#include "VytCfg.h"
#include "VytTypes.h"

#include <cstdint>
#include <cstring>
#include <string_view>

// Keeps configuration values in memory, so that readers look up a key here instead of asking the
// platform's configuration store. The constructor registers the built-in table: for a new key the
// store is asked to notify changes and to give the current value, with the table's default as
// fallback. Integers and texts lie in separate maps under an index, and m_indexByKey and
// m_indexMap tie that index to its key and type. readAndStoreModifiedParameterValue refreshes a
// single value later. Repeated lookups are shortened by a memo, which storeDefaultValue
// invalidates by raising m_generation.
cUceParameterManagement* UceParameterManagement = nullptr;

namespace
{
// Longest text value the platform hands back, with its NUL.
constexpr int kValueBuffer = 2048;

#define PARM_TRACE(...) UCE_TRACE(UCE_TRC_COMMON, UCE_LVL_INFO, __VA_ARGS__)

// A row of the built-in table. m_type decides which default counts: m_text for UCE_PARM_STRING,
// m_int otherwise; the other one is only filler.
struct sEngineParm
{
    const char* m_key;
    eUceParmStringType_t m_type;
    int32_t m_int;
    const char* m_text;
};

// The engine's own parameters, in registration order (indexes 1 to 72).
constexpr sEngineParm kEngineParms[] = {
    {"Quv/Service/UseBglExtensionOnCFToVoiceMail", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Service/VoiceMailDnListForBglExtensions", UCE_PARM_STRING, 0, ""},
    {"Quv/Main/BgcfUseSubscriberProfile", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Main/AccAckType", UCE_PARM_INTEGER, 1, ""},
    {"Quv/Main/AccountCodeType", UCE_PARM_INTEGER, 1, ""},
    {"Quv/Main/AccountExcludeList", UCE_PARM_STRING, 0, ""},
    {"Quv/Main/AccountCodePrefixes", UCE_PARM_INTEGER, 0, ""},
    {"Quv/Main/AccountCodeLength", UCE_PARM_INTEGER, 16, ""},
    {"Quv/Main/AccountCodeDelayToneTmr", UCE_PARM_INTEGER, 0, ""},
    {"Quv/Main/SwedishLangCodeIsSwe", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Sip/SubscriberReroutingPAC", UCE_PARM_STRING, 0, ""},
    {"Quv/Main/SendCFCDRWithICDR", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Main/UseCTSecurityInterceptDest", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Main/ContextAuditTimer", UCE_PARM_INTEGER, 30, ""},
    {"Quv/Sip/AlertTimer", UCE_PARM_INTEGER, 0, ""},
    {"Quv/Main/UceDebugParameter", UCE_PARM_INTEGER, 0, ""},
    {"Quv/Main/LongCallTime", UCE_PARM_INTEGER, 12, ""},
    {"Quv/Main/ResourceMgmtTimeout", UCE_PARM_INTEGER, 300, ""},
    {"Quv/Main/PRforIPSLonlyPrCallIdentity", UCE_PARM_INTEGER, 0, ""},
    {"Quv/Main/CPUforIPSLonlyGID", UCE_PARM_INTEGER, 0, ""},
    {"Quv/Main/sendAPNAsNational", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Main/UseSendOnlyForMOH", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Main/StartAnnDelayTimer", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Main/PathReplacementDisabled", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Main/NWCPUCISCGuardTimer", UCE_PARM_INTEGER, 1200000, ""},
    {"Quv/Main/DNDAnnAlways", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/TCG/OfficeCode", UCE_PARM_STRING, 0, ""},
    {"Quv/TCG/TEST_NPID", UCE_PARM_INTEGER, 40000, ""},
    {"Quv/Main/LCSLastHomeDnConfDrop", UCE_PARM_INTEGER, 0, ""},
    {"Quv/Main/EmergencyRinging", UCE_PARM_STRING, 0, "VytTrue"},
    {"Quv/Main/REZUPeriodicTones", UCE_PARM_INTEGER, 120, ""},
    {"Quv/Main/IntercomTerminatingControl", UCE_PARM_STRING, 0, "VytTrue"},
    {"Quv/Main/UseSCFDestForRerouting", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Main/InvokeRestrictionsOnRerouting", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Main/UseOnsDisplayForYrvo", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Main/UpdateDisplaysForExternalCalls", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Main/AllowSubsReroutingForOND", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Main/send491ForMediaRequestBeforeAnswer", UCE_PARM_STRING, 0, ""},
    {"Quv/Service/BgSILM/BgSilmTrustRecorder", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Mlhg/MLHGOverflowMaxDiversions", UCE_PARM_INTEGER, 15, ""},
    {"Quv/Mlhg/HuntGroupCallForwardNoAnswerV2.2", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Main/CpuRingListMaxEntries", UCE_PARM_INTEGER, 8, ""},
    {"Quv/Service/BgSILM/SilmToneIntervals", UCE_PARM_INTEGER, -1, ""},
    {"Quv/Main/AllowParkRetrieveFromExternalParty", UCE_PARM_STRING, 0, "VytTrue"},
    {"Quv/Service/CNIM/DelayCNIMSetup", UCE_PARM_INTEGER, 2000, ""},
    {"Quv/Service/Auth/AuthHidePinCdr", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Main/RejectMediaRenegotiationWhileQueued", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Sip/ZeroIpOnHold", UCE_PARM_INTEGER, 0, ""},
    {"Quv/Mlhg/EndOfNoAnswerTimer", UCE_PARM_INTEGER, 0, ""},
    {"Quv/Main/EnableLowerSecurityZoneNotification", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Main/HandleInterBGCallsAsInternal", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Main/CFSIEUseInitialCallStatus", UCE_PARM_STRING, 0, "VytTrue"},
    {"Quv/Service/MOH/MOHAnnouncementTimer", UCE_PARM_INTEGER, 0, ""},
    {"Quv/Main/MSSMaxRerouteTimer", UCE_PARM_INTEGER, 8, ""},
    {"Quv/Main/UseBGDisplayNumberWhenNumberUnavailable", UCE_PARM_STRING, 0, "VytTrue"},
    {"Quv/Main/CPUNotifyCalledParty", UCE_PARM_STRING, 0, "VytTrue"},
    {"Quv/Sip/AEIPrecedenceAndPreemption", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Main/YOCOperatingAsASSIPAppliance", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Main/DivertRoutineCalls", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Main/MlppEnable", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Main/ccbsInd", UCE_PARM_INTEGER, 1, ""},
    {"Quv/Main/ccnrInd", UCE_PARM_INTEGER, 1, ""},
    {"Quv/Main/MCTTTID", UCE_PARM_INTEGER, 20, ""},
    {"NcsAddress/1/FQDN", UCE_PARM_STRING, 0, "VytFalse"},
    {"NcsAddress/2/FQDN", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Main/EmergencyCallPreemptionEnable", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Main/EmergencyMode", UCE_PARM_INTEGER, 0, ""},
    {"wiB/CSTA/SharedBridgedAppearanceEnable", UCE_PARM_STRING, 0, "VytFalse"},
    {"Quv/Main/SsalUpdateTimer", UCE_PARM_INTEGER, 1000, ""},
    {"Quv/Main/SsalUpdateTimerPartnerNode", UCE_PARM_INTEGER, 1200, ""},
    {"Quv/Main/MaximumSelectableRoutes", UCE_PARM_INTEGER, 3, ""},
    {"Quv/Service/E911/HeldLocationDereferenceMethod", UCE_PARM_STRING, 0, "GET"},
};
// Adding or removing a row means changing this count too. A row inserted in the middle shifts the
// index of those after it, so indexes should be obtained by key and not written down as numbers.
static_assert(sizeof(kEngineParms) / sizeof(kEngineParms[0]) == 72, "the engine registers 72 parameters");

// The per-call timers read their durations through this hook.
bool readRegistryInt(const char* key, int32_t* value)
{
    // The constructor installs this hook, possibly before the global pointer is set; until then it
    // answers false.
    return UceParameterManagement != nullptr && value != nullptr &&
           UceParameterManagement->getParameterIntegerValue(key, *value);
}
} // namespace

cUceParameterManagement::cUceParameterManagement()
{
    // The table is registered before the hook is installed, so timers reading through it find the
    // values already there.
    readAndRegisterDefaultUceParameters();
    g_uceReadRegistryInt = &readRegistryInt;
}

// The hook is put back only if this object is the global registry or there is none. Destroying
// another instance leaves the timers reading from the registry still in use.
cUceParameterManagement::~cUceParameterManagement()
{
    // Without a registry the timers read the configuration store again.
    if (UceParameterManagement == this || UceParameterManagement == nullptr)
        g_uceReadRegistryInt = &uceReadConfigInt;
    m_indexMap.clear();
    m_indexByKey.clear();
    m_stringValues.clear();
    m_integerValues.clear();
}

// After 4294967295 the counter wraps to 0 and is moved on to 1. An index handed out then may
// already have an entry, which storeDefaultValue gives to the new key.
uint32_t cUceParameterManagement::getNextIndex()
{
    ++m_lastIndex;
    if (m_lastIndex == 0)   // 0 is never handed out
        m_lastIndex = 1;
    return m_lastIndex;
}

// Returns a usable index whichever store call fails, because each failure path still stores an
// entry with the default from parm. Notification and reading use two separate brackets, one after
// the other.
uint32_t cUceParameterManagement::registerParameterString(const cRegisterParameter& parm)
{
    PARM_TRACE("UCE Parm: method registerParameterString called with name=%s and type=%d",
               parm.m_parameterString.c_str(), static_cast<int>(parm.m_type));
    uint32_t index = 0;
    // Registering a known key again is no update: the type and default in parm are ignored, and
    // the stored value stays.
    if (isParameterStringExisting(parm.m_parameterString.c_str(), index))
    {
        PARM_TRACE("UCE Parm: Parameter String Already Registered, returning index=%d", static_cast<int>(index));
        return index;
    }
    index = getNextIndex();

    // Change notification. Every bracket opened is closed again, also after a
    // failed call inside it.
    if (VytCfgBeginRegister() != VytSuccess)
    {
        PARM_TRACE("UCE Parm: VytCfgBeginRegister failed. VytErrno=%d", VytErrno);
        // No bracket was opened, so none is closed. The configured value is not read on this path
        // either, and the default stands until a later refresh succeeds.
        return storeDefaultValue(index, parm);
    }
    if (VytCfgInsertRegister(my_logical_name, parm.m_parameterString.c_str()) != VytSuccess)
    {
        PARM_TRACE("UCE Parm: VytCfgInsertRegister failed. VytErrno=%d", VytErrno);
        (void)VytCfgEndRegister();
        return storeDefaultValue(index, parm);
    }
    // This failure is only traced; the value is still read below.
    if (VytCfgEndRegister() != VytSuccess)
        PARM_TRACE("UCE Parm: VytCfgEndRegister failed. VytErrno=%d", VytErrno);

    if (VytCfgBeginParam() != VytSuccess)
    {
        PARM_TRACE("UCE Parm: VytCfgBeginParam failed. VytErrno=%d", VytErrno);
        return storeDefaultValue(index, parm);
    }
    // The copy receives the value read, while parm keeps the default for the case that the read
    // fails.
    cRegisterParameter current = parm;
    bool read = false;
    // Every type other than UCE_PARM_STRING is read and stored as an integer.
    if (parm.m_type != UCE_PARM_STRING)
    {
        int32_t value = 0;
        read = VytCfgGetParamValue(parm.m_parameterString.c_str(), &value, 0) == VytSuccess;
        if (read)
            current.m_defaultIntegerValue = value;
        else
            PARM_TRACE("UCE Parm: VytCfgGetParamValue failed. VytErrno=%d", VytErrno);
    }
    else
    {
        // The buffer is zeroed and strnlen bounds the length, so even a value that fills all 2048
        // bytes without a NUL is taken over without reading past the end.
        char buffer[kValueBuffer] = {};
        read = VytCfgGetParamString(parm.m_parameterString.c_str(), buffer, kValueBuffer, "DFT") == VytSuccess;
        if (read)
            current.m_defaultStringValue.assign(buffer, ::strnlen(buffer, kValueBuffer));
        else
            PARM_TRACE("UCE Parm: VytCfgGetParamString failed. VytErrno=%d", VytErrno);
    }
    // With a default of 3 and a configured 5, 5 is stored; if the read fails, 3 is. This happens
    // before the bracket is closed, so a failing VytCfgEndParam costs no value.
    storeDefaultValue(index, read ? current : parm);
    if (VytCfgEndParam() != VytSuccess)
        PARM_TRACE("UCE Parm: VytCfgEndParam failed. VytErrno=%d", VytErrno);
    return index;
}

// The indexes are not returned; callers find their parameters by key. A key listed twice keeps the
// entry of its first occurrence.
void cUceParameterManagement::registerMultipleParameterStrings(std::vector<cRegisterParameter>& list)
{
    PARM_TRACE("UCE Parm: method registerMultipleParameterStrings called");
    for (const cRegisterParameter& p : list)
        registerParameterString(p);
}

void cUceParameterManagement::readAndRegisterDefaultUceParameters()
{
    PARM_TRACE("UCE Parm: method readAndRegisterDefaultUceParameters called");
    std::vector<cRegisterParameter> list;
    list.reserve(sizeof(kEngineParms) / sizeof(kEngineParms[0]));
    // One row object serves all passes. Its four fields are each overwritten every time, so
    // nothing carries over from the row before, and push_back stores a copy.
    cRegisterParameter row;
    for (const sEngineParm& p : kEngineParms)
    {
        row.m_parameterString = p.m_key;
        row.m_type = p.m_type;
        row.m_defaultIntegerValue = p.m_int;
        row.m_defaultStringValue = p.m_text;
        list.push_back(row);
    }
    registerMultipleParameterStrings(list);
}

bool cUceParameterManagement::isParameterStringExisting(const char* key, uint32_t& index) const
{
    eUceParmStringType_t type;
    return isParameterStringExisting(key, index, type);
}

// On false, index is 0 and type is left unwritten, so a caller may use type only after true.
bool cUceParameterManagement::isParameterStringExisting(const char* key, uint32_t& index,
                                                        eUceParmStringType_t& type) const
{
    UCE_TRACE(UCE_TRC_COMMON, UCE_LVL_DETAIL, "UCE Parm: method isParameterStringExisting called");
    index = 0;
    if (key == nullptr)
        return false;
    // The slot is chosen by the key's address, not its text: addresses 0x1000 and 0x1008 give 512
    // and 513 before the modulo. Equal texts at different addresses may therefore occupy several
    // slots.
    sMemo& memo = m_memo[(reinterpret_cast<std::uintptr_t>(key) >> 3) % kMemoSlots];
    // The generation is compared before m_text is followed, because storeDefaultValue may have
    // erased the string it points to. The text comparison catches a caller's buffer that has been
    // refilled with another key at the same address.
    if (memo.m_key == key && memo.m_generation == m_generation && std::strcmp(key, memo.m_text->c_str()) == 0)
    {
        index = memo.m_index;
        type = memo.m_type;
        return true;
    }
    const auto it = m_indexByKey.find(std::string_view(key));
    if (it == m_indexByKey.end())
        return false;
    const auto entry = m_indexMap.find(it->second);
    if (entry == m_indexMap.end())
        return false;
    index = it->second;
    type = entry->second.m_type;
    // The memo points at the map's own key string, which stays in place until its entry is erased.
    // Only successful lookups are remembered; an unknown key goes through the full search each
    // time.
    memo = sMemo{key, &it->first, index, type, m_generation};
    return true;
}

// value is untouched on false, so a caller can preset its own default, as readEmergencyModeVYT
// does with 0.
bool cUceParameterManagement::getParameterIntegerValue(const char* key, int32_t& value) const
{
    uint32_t index = 0;
    if (!isParameterStringExisting(key, index))
    {
        PARM_TRACE("UCE Parm: %s does not exist in map", key != nullptr ? key : "(null)");
        return false;
    }
    return getParameterIntegerValue(index, key, value);
}

// The lookup goes by index alone; key appears only in the trace. Registration fills just the map
// of the parameter's type, so asking for the integer of a text parameter normally ends in false.
bool cUceParameterManagement::getParameterIntegerValue(uint32_t index, const char* key, int32_t& value) const
{
    const auto it = m_integerValues.find(index);
    if (it == m_integerValues.end())
    {
        PARM_TRACE("UCE Parm: index does not have an entry in map");
        return false;
    }
    value = it->second;
    PARM_TRACE("UCE Parm: name=%s value=%d found in map for index=%d", key != nullptr ? key : "(null)", value,
               static_cast<int>(index));
    return true;
}

// As with the integer form, value keeps the caller's content when the key is unknown or has no
// text stored.
bool cUceParameterManagement::getParameterStringValue(const char* key, std::string& value) const
{
    uint32_t index = 0;
    if (!isParameterStringExisting(key, index))
    {
        PARM_TRACE("UCE Parm: %s does not exist in map", key != nullptr ? key : "(null)");
        return false;
    }
    return getParameterStringValue(index, key, value);
}

bool cUceParameterManagement::getParameterStringValue(uint32_t index, const char* key, std::string& value) const
{
    const auto it = m_stringValues.find(index);
    if (it == m_stringValues.end())
    {
        PARM_TRACE("UCE Parm: index does not have an entry in map");
        return false;
    }
    value = it->second;
    PARM_TRACE("UCE Parm: name=%s value=%s found in map for index=%d", key != nullptr ? key : "(null)",
               value.c_str(), static_cast<int>(index));
    return true;
}

// The result and value are the same on return. Only the exact text VytTrue counts, so VytFalse, an
// empty text and an unknown key all give false and cannot be told apart here.
bool cUceParameterManagement::getParameterStringValueAsBool(const char* key, bool& value) const
{
    value = false;
    std::string text;
    if (getParameterStringValue(key, text) && text == "VytTrue")
    {
        value = true;
        return true;
    }
    return false;
}

void cUceParameterManagement::setParameterIntegerValue(uint32_t index, const int32_t& value)
{
    PARM_TRACE("UCE Parm: method setParameterIntegerValue called with index=%d and value=%d",
               static_cast<int>(index), value);
    // Creates the entry if the index has none, without checking the index or its type. The change
    // stays in memory and is not written to the configuration store. m_generation need not rise,
    // since the memo holds the index and type but no value.
    m_integerValues[index] = value;
}

void cUceParameterManagement::setParameterStringValue(uint32_t index, const std::string& value)
{
    PARM_TRACE("UCE Parm: method setParameterStringValue called with index=%d and value=%s",
               static_cast<int>(index), value.c_str());
    m_stringValues[index] = value;
}

// Binds key, type and value to an index, for values read from the store as well as for defaults.
// After it, the key leads to the lowest index it was stored under.
uint32_t cUceParameterManagement::storeDefaultValue(uint32_t index, const cRegisterParameter& parm)
{
    ++m_generation;  // what a key leads to may change here
    cParameterMapEntry& entry = m_indexMap[index];
    // Also true for an entry just created, whose key is still empty, besides an index that is
    // reused for another key.
    if (entry.m_parameterString != parm.m_parameterString)
    {
        // The index's former key now leads to the next index that has it.
        const auto old = m_indexByKey.find(entry.m_parameterString);
        // If the former key already leads to a different index, that binding is right and stays.
        if (old != m_indexByKey.end() && old->second == index)
        {
            m_indexByKey.erase(old);
            // This search compares with the entry's former key, so it has to finish before the new
            // key is assigned below.
            for (const auto& [i, other] : m_indexMap)
                if (i != index && other.m_parameterString == entry.m_parameterString)
                {
                    m_indexByKey.emplace(other.m_parameterString, i);
                    break;
                }
        }
        entry.m_parameterString = parm.m_parameterString;
    }
    entry.m_type = parm.m_type;
    // emplace leaves an existing binding as it is, and the lower index then wins: a key bound to 9
    // moves to 4 when stored at 4, but stays at 9 when stored at 12.
    const auto [byKey, added] = m_indexByKey.emplace(parm.m_parameterString, index);
    if (!added && byKey->second > index)
        byKey->second = index;
    if (parm.m_type != UCE_PARM_STRING)
    {
        setParameterIntegerValue(index, parm.m_defaultIntegerValue);
        PARM_TRACE("UCE Parm: storing default integer value %d at index=%d", parm.m_defaultIntegerValue,
                   static_cast<int>(index));
    }
    else
    {
        setParameterStringValue(index, parm.m_defaultStringValue);
        PARM_TRACE("UCE Parm: storing default string value %s at index=%d", parm.m_defaultStringValue.c_str(),
                   static_cast<int>(index));
    }
    return index;
}

// Re-reads a single registered key and replaces its value. If the key is unknown or the store
// fails, the previous value stays in force; unlike registration, there is no return to the
// default.
void cUceParameterManagement::readAndStoreModifiedParameterValue(const char* key)
{
    PARM_TRACE("UCE Parm: method readAndStoreModifiedParameterValue called");
    uint32_t index = 0;
    eUceParmStringType_t type = UCE_PARM_STRING;
    // The type recorded at registration decides which store call is used and which value map is
    // written.
    if (!isParameterStringExisting(key, index, type))
    {
        PARM_TRACE("UCE Parm: Parameter String passed in does not exist in map");
        return;
    }
    if (VytCfgBeginParam() != VytSuccess)
    {
        PARM_TRACE("UCE Parm: VytCfgBeginParam failed. VytErrno=%d", VytErrno);
        return;
    }
    if (type != UCE_PARM_STRING)
    {
        int32_t value = 0;
        if (VytCfgGetParamValue(key, &value, 0) != VytSuccess)
            PARM_TRACE("UCE Parm: VytCfgGetParamValue failed. VytErrno=%d", VytErrno);
        else
        {
            // Only the value changes, not the key's index or type, so memo entries remain valid
            // and storeDefaultValue is not needed.
            setParameterIntegerValue(index, value);
            PARM_TRACE("UCE Parm: stored modified integer value %d at index=%d", value, static_cast<int>(index));
        }
    }
    else
    {
        char buffer[kValueBuffer] = {};
        if (VytCfgGetParamString(key, buffer, kValueBuffer, "DFT") != VytSuccess)
            PARM_TRACE("UCE Parm: VytCfgGetParamString failed. VytErrno=%d", VytErrno);
        else
        {
            const std::string text(buffer, ::strnlen(buffer, kValueBuffer));
            setParameterStringValue(index, text);
            PARM_TRACE("UCE Parm: stored modified string value %s at index=%d", text.c_str(), static_cast<int>(index));
        }
    }
    // Reached after a failed read too, so the bracket opened above is closed on both paths.
    if (VytCfgEndParam() != VytSuccess)
        PARM_TRACE("UCE Parm: VytCfgEndParam failed. VytErrno=%d", VytErrno);
}
