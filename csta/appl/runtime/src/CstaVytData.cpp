// Reading ctigate's configuration keys and reacting to their changes.
#include "CstaVytData.h"

#include "CstaTrace.h"
#include "OpCommon.h"
#include "OpLog.h"
#include "OpRtt.h"
#include "SecPacketFilter.h"
#include "VytCfg.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace
{
// Holds the configuration in memory as one text per key, filled through a table that gives each
// key its reader and defaults. A read pass collects everything in a private sReadPass, swaps it in
// under the mutex and then raises this generation counter, which tells threads that their kept
// flag answers are out of date. A change notice repeats the whole pass and then, depending on the
// key, updates the packet filter or has the listeners registered again. The getters convert the
// stored text on request and fall back to the table's defaults for a key not yet read.
std::atomic<uint64_t> gSettingsGeneration{0};
} // namespace

// Guards m_values and m_sbcAddresses. It is not recursive, so code holding it must not call a
// getter that takes it.
std::mutex CstaVytData::m_mutex;
// The transparent comparison lets the getters search with a string_view, without building a
// std::string for each lookup.
std::map<std::string, std::string, std::less<>> CstaVytData::m_values;
std::vector<std::string> CstaVytData::m_sbcAddresses;
// Empty means that no change registrations are made or removed.
std::string CstaVytData::m_alias;
sCstaVytReactions CstaVytData::m_reactions;

namespace vytdata
{
// One read of every key: the values and what the readers ask to run once
// they are in force.
struct sReadPass
{
    std::map<std::string, std::string, std::less<>> values;
    std::vector<std::string> sbcAddresses;
    // The audit period in force before this pass, in milliseconds; 0 when none had been stored.
    int32_t previousAuditMs = 0;
    // While true, a different audit period is stored without asking for a restart.
    bool startupPending = true;
    // Set by readAuditTimer and acted on by ReadAll once the new values are in force, not from
    // within the reader.
    bool auditRestart = false;
};

struct sField;
using tReader = void (*)(const sField& row, sReadPass& pass);

// One configuration key. The reader decides which default counts: the number readers use
// intDefault, the text and flag readers textDefault.
struct sField
{
    const char* key;
    tReader reader;
    int32_t intDefault;
    const char* textDefault;
    // Buffer of a text read, terminator included.
    int textSize;
};

constexpr int kTextSize = 128;
// This system's own text settings (a namespace URI) may be longer.
constexpr int kLongTextSize = 1024;

const char* boolText(bool v)
{
    return v ? "true" : "false";
}

// Compares the start of the text, with case: "VytTrue" is true, "vyttrue" and an empty text are
// false. One key has its own word, "YES", so the key has to be passed along with the text.
bool flagOf(const char* key, const std::string& text)
{
    if (std::strcmp(key, cstakey::SendingServicesPermittedEnabled) == 0)
        return text.compare(0, 3, "YES") == 0;
    return text.compare(0, 7, "VytTrue") == 0;
}

void readInt(const sField& row, sReadPass& pass)
{
    int32_t value = row.intDefault;
    if (VytCfgGetParamValue(row.key, &value, row.intDefault) != VytSuccess)
    {
        CSTA_ERR("Read VYT int variable %s failed: %d.  Using default of %d", row.key, VytErrno, row.intDefault);
        // Set again because the failed call may have touched value.
        value = row.intDefault;
    }
    else
        CSTA_INF("Read VYT int variable %s as %d", row.key, value);
    // Numbers are kept as decimal text like the other settings; GetInt turns them back.
    pass.values[row.key] = std::to_string(value);
}

// The message version of the oldest peer during a rolling upgrade: kept
// as the platform's own, which the receive of every message looks at.
void readOldSwVersion(const sField& row, sReadPass& pass)
{
    // Must come first: it puts the text into the pass that the next line converts, whether read or
    // defaulted.
    readInt(row, pass);
    WiBOldSwVersion = std::atoi(pass.values[row.key].c_str());
}

// False reports a failed read, but out then already holds the default, so callers need the result
// just for their trace.
bool readString(const sField& row, std::string& out)
{
    std::vector<char> buffer(static_cast<std::size_t>(row.textSize), '\0');
    const bool ok = VytCfgGetParamString(row.key, buffer.data(), row.textSize, row.textDefault) == VytSuccess;
    out = ok ? std::string(buffer.data()) : std::string(row.textDefault);
    return ok;
}

void readText(const sField& row, sReadPass& pass)
{
    std::string text;
    if (!readString(row, text))
        CSTA_ERR("Read VYT string variable %s failed: %d.  Using default of %s", row.key, VytErrno, row.textDefault);
    else
        CSTA_INF("Read VYT string variable %s as %s", row.key, text.c_str());
    pass.values[row.key] = text;
}

// Stores the text as read, not the truth value; GetFlag applies flagOf to it at lookup.
void readFlag(const sField& row, sReadPass& pass)
{
    std::string text;
    if (!readString(row, text))
        CSTA_ERR("Read VYT bool variable %s failed: %d.  Using default of %s with bool val = %s", row.key, VytErrno,
                 row.textDefault, boolText(flagOf(row.key, text)));
    else
        CSTA_INF("Read VYT BOOL variable %s as %s with bool val = %s", row.key, text.c_str(),
                 boolText(flagOf(row.key, text)));
    pass.values[row.key] = text;
}

void readCountryCode(const sField& row, sReadPass& pass)
{
    std::string text;
    if (!readString(row, text))
        CSTA_ERR("Read VYT string variable %s failed: %d.  Using default of %s", row.key, VytErrno, row.textDefault);
    else if (text.empty())
    {
        CSTA_INF("Read VYT string variable %s as %s but setting to default \"1\"", row.key, text.c_str());
        // A key that is present but empty counts as unset here and gets the same "1" that a failed
        // read takes from the table.
        text = "1";
    }
    else
        CSTA_INF("Read VYT string variable %s as %s", row.key, text.c_str());
    pass.values[row.key] = text;
}

// Stores 64 times the configured value: 500 becomes 32000. The table's default of 32000 is already
// the product, so a failed read stores it unmultiplied.
void readSipT1(const sField& row, sReadPass& pass)
{
    int32_t t1 = 0;
    if (VytCfgGetParamValue(row.key, &t1, 0) != VytSuccess)
    {
        CSTA_ERR("Get %s failed error %d", row.key, VytErrno);
        pass.values[row.key] = std::to_string(row.intDefault);
        return;
    }
    const int64_t stored = static_cast<int64_t>(t1) * 64;
    // The product is formed in 64 bits and then limited: 40000000 times 64 is 2560000000, which is
    // kept as 2147483647.
    const int32_t kept = stored > INT32_MAX ? INT32_MAX : stored < INT32_MIN ? INT32_MIN : static_cast<int32_t>(stored);
    CSTA_INF("Quv sip T1-Timer read in as %d", kept);
    pass.values[row.key] = std::to_string(kept);
}

// The key holds minutes, the stored text milliseconds: 3 becomes 180000, the same as the table's
// default. A restart is asked for when a successful read after startup gives another period than
// before.
void readAuditTimer(const sField& row, sReadPass& pass)
{
    // Stored ahead of the read, so that the early return on failure leaves the default in force
    // and asks for no restart.
    pass.values[row.key] = std::to_string(row.intDefault);
    int32_t minutes = 0;
    if (VytCfgGetParamValue(row.key, &minutes, 0) != VytSuccess)
    {
        CSTA_ERR("Read %s: error %d", row.key, VytErrno);
        return;
    }
    const int64_t ms = static_cast<int64_t>(minutes) * 60000;
    // Negative minutes become 0. From 35792 minutes on, the product passes the 32-bit limit and is
    // held at 2147483647.
    const int32_t kept = ms > INT32_MAX ? INT32_MAX : ms < 0 ? 0 : static_cast<int32_t>(ms);
    CSTA_INF("Quv/Main/ContextAuditTimer read in as %d min set %d sec", minutes, kept / 1000);
    pass.values[row.key] = std::to_string(kept);
    // Compared after limiting, so two settings that end in the same period do not count as a
    // change.
    if (pass.startupPending || kept == pass.previousAuditMs)
        return;
    CSTA_INF("Quv/Main/ContextAuditTimer changed, doing audit now, must have CSTA_TRACE_XTRA=CSTA_AUDIT_FLAG to see any "
             "work");
    pass.auditRestart = true;
}

// Keeps the list twice: whole under its key for GetText, and split at the commas for
// GetSBCAddresses. A failed read leaves both empty.
void readSbcList(const sField& row, sReadPass& pass)
{
    pass.sbcAddresses.clear();
    std::string text;
    if (!readString(row, text))
    {
        CSTA_ERR("Read %s: error %d", row.key, VytErrno);
        pass.values[row.key].clear();
        return;
    }
    pass.values[row.key] = text;
    std::size_t at = 0;
    // An empty text gives no address, and a trailing comma adds none: "a," gives just "a". An
    // empty part between commas is kept, so "a,,b" gives three entries, and blanks are not
    // trimmed.
    while (at < text.size())
    {
        const std::size_t comma = text.find(',', at);
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        pass.sbcAddresses.push_back(text.substr(at, end - at));
        CSTA_DET("Read sbcAddresss[%d] as %s", static_cast<int>(pass.sbcAddresses.size() - 1),
                 pass.sbcAddresses.back().c_str());
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
}

// Read order.
const sField m_fields[] = {
    {cstakey::MaxCSTAConnections, readInt, 4, "", kTextSize},
    {"wiB/CSTA/MaxMonitoredEndpoints", readInt, 100000, "", kTextSize},
    {cstakey::ListenerPortNumber, readInt, 1040, "", kTextSize},
    {"wiB/CSTA/DelayForAutoAnswer", readInt, 0, "", kTextSize},
    {"Quv/Main/LCSMaxNumConfPorts", readInt, 48, "", kTextSize},
    {"Quv/Main/ccbsInd", readInt, 2, "", kTextSize},
    {"Quv/Main/ccnrInd", readInt, 0, "", kTextSize},
    {"Quv/Service/CCS/CCBSFeatureAssignedPerOffice", readFlag, 0, "VytFalse", kTextSize},
    {"Quv/Service/CCS/CCNRFeatureAssignedPerOffice", readFlag, 0, "VytFalse", kTextSize},
    {cstakey::OwnCountryCode, readCountryCode, 0, "1", kTextSize},
    {cstakey::SipTimerT1, readSipT1, 32000, "", kTextSize},
    {cstakey::SendingServicesPermittedEnabled, readFlag, 0, "YES", kTextSize},
    {"wiB/CSTA/GNFPrefixReplacement", readText, 0, "", kTextSize},
    {"Quv/Main/OldSwVersion", readOldSwVersion, 16, "", kTextSize},
    {cstakey::ContextAuditTimer, readAuditTimer, 180000, "", kTextSize},
    {"wiB/CSTA/HTTPSoapListenerPort", readInt, 7780, "", kTextSize},
    {"Quv/MobileClient/InterfaceRelease", readText, 0, "V1.0", kTextSize},
    {cstakey::MobileSBCList, readSbcList, 0, "", kTextSize},
    {"Quv/IpPacketPriority/DSCPTOS/RTP/Type", readText, 0, "DSCP", kTextSize},
    {"Quv/IpPacketPriority/DSCPTOS/RTP/Value", readInt, 46, "", kTextSize},
    {"Quv/IpPacketPriority/DSCPTOS/SIP/Type", readText, 0, "DSCP", kTextSize},
    {"Quv/IpPacketPriority/DSCPTOS/SIP/Value", readInt, 40, "", kTextSize},
    {"Quv/MobileClient/DisabledCodecs", readText, 0, "", kTextSize},
    {cstakey::SendExtendedSPToApps, readFlag, 0, "VytFalse", kTextSize},
    {"Quv/IpPacketPriority/DSCPTOS/VRTP/Type", readText, 0, "DSCP", kTextSize},
    {"Quv/IpPacketPriority/DSCPTOS/VRTP/Value", readInt, 34, "", kTextSize},
    {cstakey::MTLSListenerPort, readInt, 1041, "", kTextSize},
    {cstakey::DscpTosType, readText, 0, "", kTextSize},
    {cstakey::DscpTosValue, readInt, 26, "", kTextSize},
    {"wiB/CSTA/YRVOVirtualDeskPhoneOption", readFlag, 0, "VytFalse", kTextSize},
    {cstakey::TLSDisabled, readFlag, 0, "VytFalse", kTextSize},
    {cstakey::SharedBridgedAppearanceEnable, readFlag, 0, "VytFalse", kTextSize},
    {"wiB/CSTA/FlashTransferDigits", readText, 0, "DDD", kTextSize},
    {"Quv/Main/LongCallTime", readInt, 12, "", kTextSize},
    {"wiB/CSTA/PlusSignPrefixDisplayNumOfInter", readFlag, 0, "VytFalse", kTextSize},
    {"wiB/CSTA/NG911RebidTimeout", readInt, 10, "", kTextSize},
    {cstakey::MaxXmlDocumentBytes, readInt, 65527, "", kTextSize},
    {cstakey::VendorNamespace, readText, 0, "", kLongTextSize},
    {cstakey::AllowUnprovisionedApplications, readFlag, 0, "VytFalse", kTextSize},
};

// A null key is not found. The table is constant, so the search needs no lock and may run with or
// without m_mutex held.
const sField* findKey(const char* key)
{
    for (const sField& k : m_fields)
        if (key != nullptr && std::strcmp(k.key, key) == 0)
            return &k;
    return nullptr;
}

std::string defaultText(const sField& k)
{
    // Number keys are recognised by their reader. A new number reader must be added here, or its
    // keys would give textDefault before the first read.
    return k.reader == readInt || k.reader == readOldSwVersion || k.reader == readSipT1 || k.reader == readAuditTimer
               ? std::to_string(k.intDefault)
               : std::string(k.textDefault);
}
} // namespace vytdata

using namespace vytdata;

// Stored without the mutex, as ReadAll and ProcessChangeNotification also use the reactions
// outside it; set them before either can run on another thread.
void CstaVytData::SetReactions(sCstaVytReactions reactions)
{
    m_reactions = std::move(reactions);
}

// Reads the settings and then registers for their changes, all between one begin and end call.
// Failures are traced and the work goes on, so the process starts with defaults where needed.
// Without an alias the values are read but changes are not reported.
void CstaVytData::CreateCstaVytData(const char* alias)
{
    m_alias = alias != nullptr ? alias : "";
    if (VytCfgBeginParam() != VytSuccess)
        CSTA_ERR("CreateCstaVytData::VytCfgBeginParam() failed: %d", VytErrno);
    ReadAll();
    if (!m_alias.empty())
        for (const sField& k : m_fields)
            if (VytCfgInsertRegister(m_alias.c_str(), k.key) != VytSuccess)
                CSTA_ERR("Register for %s change failed: %d", k.key, VytErrno);
    // The trace flags, re-read live.
    if (!m_alias.empty() && OpRttRegisterForFlagChanges(m_alias.c_str()) != OP_RTT_OK)
        CSTA_ERR("Register for trace flag changes failed: %d", VytErrno);
    if (VytCfgEndParam() != VytSuccess)
        CSTA_ERR("CreateCstaVytData::VytCfgEndParam() failed: %d", VytErrno);
}

// Uses the alias kept by CreateCstaVytData, so it must run after it. One key's failure does not
// stop the removal of the rest.
void CstaVytData::UnregisterForNotifications()
{
    if (m_alias.empty())
        return;
    if (VytCfgBeginRegister() != VytSuccess)
        CSTA_ERR("VytCfgBeginRegister() failed: %d", VytErrno);
    for (const sField& k : m_fields)
        if (VytCfgDeleteRegister(m_alias.c_str(), k.key) != VytSuccess)
            CSTA_ERR("Unregister for %s change failed: %d", k.key, VytErrno);
    if (VytCfgEndRegister() != VytSuccess)
        CSTA_ERR("UnregisterForNotifications::VytCfgEndRegister() failed: %d", VytErrno);
}

// Replaces all settings in one step. The platform is read without the lock, so getters on other
// threads are held up just for the two short locked parts, and they find either the old set or the
// new one.
void CstaVytData::ReadAll()
{
    sReadPass pass;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_values.find(cstakey::ContextAuditTimer);
        // Taken from the stored text before the pass replaces it; the reader has no other way to
        // know the old period.
        pass.previousAuditMs = it != m_values.end() ? std::atoi(it->second.c_str()) : 0;
        // The first read of the process sets the period; it changes nothing.
        pass.startupPending = it == m_values.end() || !m_reactions.startupPending || m_reactions.startupPending();
    }
    for (const sField& row : m_fields)
        row.reader(row, pass);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Values and address list change under the same lock, so the text of the list and its
        // split form belong to one pass.
        m_values = std::move(pass.values);
        m_sbcAddresses = std::move(pass.sbcAddresses);
    }
    // Raised after the swap: a thread that sees the new number also finds the new values. Raised
    // earlier, it would let GetFlag keep an old answer under the new generation.
    gSettingsGeneration.fetch_add(1, std::memory_order_acq_rel);
    // Called after the swap and without the lock, so the reaction can fetch the new period through
    // GetInt.
    if (pass.auditRestart && m_reactions.restartAudit)
        m_reactions.restartAudit();
}

// The acquire load pairs with the release in ReadAll, which makes the swapped values visible to
// whoever sees the raised number.
uint64_t CstaVytData::SettingsGeneration() { return gSettingsGeneration.load(std::memory_order_acquire); }

// Reads all keys again, whichever one changed, and then handles the few whose change needs work
// beyond the stored value.
void CstaVytData::ProcessChangeNotification(const char* key)
{
    // A null key becomes an empty text: the settings are still read again, but neither follow-up
    // below matches.
    const std::string changed = key != nullptr ? key : "";
    CSTA_INF("CstaVytData::ProcessChangeNotification() value change for %s", changed.c_str());
    if (VytCfgBeginParam() != VytSuccess)
        CSTA_ERR("ProcessChangeNotification::VytCfgBeginParam() failed: %d", VytErrno);
    ReadAll();
    if (VytCfgEndParam() != VytSuccess)
        CSTA_ERR("ProcessChangeNotification::VytCfgEndParam() failed: %d", VytErrno);

    // The filter call takes both ports, so a change of either one passes the current pair.
    if (changed == cstakey::MTLSListenerPort || changed == cstakey::ListenerPortNumber)
    {
        const int tcp = GetInt(cstakey::ListenerPortNumber);
        const int tls = GetInt(cstakey::MTLSListenerPort);
        SecPacketFilter filter;
        // A failed update is traced and reported, but the new port values stay stored.
        if (filter.ModifyCstaRules(tcp, tls) != 0)
        {
            CSTA_ERR("CTIGATE update of CSTA Packet Filter Rules failed with ListenPort=%d and TLSListenPort=%d", tcp,
                     tls);
            OpLogReport(__FILE__, __LINE__, 29, 1, 0x60022,
                        "CTIGATE update of CSTA Packet Filter Rules failed with ListenPort=%d and TLSListenPort=%d", tcp,
                        tls);
        }
    }
    else if (changed == cstakey::DscpTosValue || changed == cstakey::DscpTosType)
    {
        CSTA_INF("VYT parameter %s changed. Updating QOS values to Type:%s Value:%d", changed.c_str(),
                 GetText(cstakey::DscpTosType).c_str(), GetInt(cstakey::DscpTosValue));
        if (m_reactions.reRegisterListeners)
            m_reactions.reRegisterListeners();
    }
}

bool CstaVytData::IsWatched(const char* key)
{
    return findKey(key) != nullptr;
}

// In table order, which is also the order of reading.
std::vector<std::string> CstaVytData::Keys()
{
    std::vector<std::string> keys;
    for (const sField& k : m_fields)
        keys.emplace_back(k.key);
    return keys;
}

// Hands out a copy, so the caller can walk the list while a new pass replaces the original.
std::vector<std::string> CstaVytData::GetSBCAddresses()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sbcAddresses;
}

// Looks first at the stored value, then at the table's default, and gives an empty text for an
// unknown key. A stored empty text is a value and does not fall back.
std::string CstaVytData::GetText(const char* key)
{
    if (key == nullptr)
        return {};
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_values.find(std::string_view(key));
    if (it != m_values.end())
        return it->second;
    const sField* k = findKey(key);
    return k != nullptr ? defaultText(*k) : "";
}

// Converts with base 0, so the prefix of the text counts: "0x1F" gives 31 and "010" gives 8. The
// number readers store plain decimal; such prefixes can come from the text keys.
int32_t CstaVytData::GetInt(const char* key)
{
    if (key == nullptr)
        return 0;
    // The stored value is converted in place; a key not read gives its
    // default text, converted the same.
    {
        // Confined to this block because GetText below locks the same mutex and would otherwise
        // hang.
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_values.find(std::string_view(key));
        if (it != m_values.end())
        {
            char* end = nullptr;
            const long n = std::strtol(it->second.c_str(), &end, 0);
            if (end != it->second.c_str())
                return static_cast<int32_t>(n);
        }
    }
    // Reached for a key not yet read, and also for a stored text that does not start with a
    // number.
    const std::string v = GetText(key);
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 0);
    if (end == v.c_str())
    {
        // No digits at all: the row's number default is used, which is 0 in the text rows, and 0
        // also for an unknown key.
        const sField* k = findKey(key);
        return k != nullptr ? k->intDefault : 0;
    }
    return static_cast<int32_t>(n);
}

// An unknown key gives false, since its text is empty.
bool CstaVytData::GetFlag(const char* key)
{
    if (key == nullptr)
        return false;
    // Every event asks the same few flags several times: the calling thread
    // keeps each answer with the key's text and the settings generation it
    // was read under (taken before the read, so an answer read across a new
    // pass of the settings is not kept as the new one's). A slot is found by
    // the key's address and used only for the same text.
    struct sKeptFlag
    {
        // Null until first filled. As key is not null by then, a fresh slot cannot match, even at
        // generation 0.
        const char* at = nullptr;
        uint64_t generation = 0;
        bool value = false;
        // Holds a copy of the key, because the caller's buffer may later carry another key at the
        // same address.
        char text[96] = {};
    };
    constexpr std::size_t kSlots = 16;
    // One set per thread, so a hit needs neither the mutex nor a copy of the stored text.
    thread_local sKeptFlag kept[kSlots];
    const uint64_t generation = SettingsGeneration();
    // Drops the low three address bits and takes the rest modulo 16: address 0x1048 gives 0x209,
    // slot 9. Keys that share a slot replace each other, which costs a new lookup but not a wrong
    // answer.
    sKeptFlag& slot = kept[(reinterpret_cast<std::uintptr_t>(key) >> 3) % kSlots];
    if (slot.at == key && slot.generation == generation && std::strcmp(slot.text, key) == 0)
        return slot.value;
    bool value = false;
    bool read = false;
    {
        // Read in place, without a copy.
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_values.find(std::string_view(key));
        if (it != m_values.end())
        {
            value = flagOf(key, it->second);
            read = true;
        }
    }
    // Done after the lock is released, as GetText takes it again.
    if (!read)
        value = flagOf(key, GetText(key));
    const std::size_t n = std::strlen(key);
    // A key of 96 characters or more does not fit with its terminator; it is looked up afresh on
    // each call and the slot keeps what it had.
    if (n < sizeof slot.text)
    {
        std::memcpy(slot.text, key, n + 1);
        slot.at = key;
        slot.generation = generation;
        slot.value = value;
    }
    return value;
}
