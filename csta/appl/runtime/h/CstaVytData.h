// ctigate's configuration: every watched key with its default, read at
// start and read again (all of them) when any watched key changes.
//
// Flags are true when their text begins with "VytTrue", except
// "wiB/CSTA/sendingServicesPermittedEnabled", which is true when it begins
// with "YES". Two integers are kept in another unit than they are set in:
// "Quv/Main/ContextAuditTimer" is set in minutes and read back in
// milliseconds, "Quv/Sip/Timer_T1" is set as SIP T1 and read back as 64 x T1
// (their defaults, 180000 and 32000, are in the unit read back).
// "Quv/MobileClient/SBCList" is a comma-separated list of addresses.
//
// Reactions to a change: a new listener port replaces the packet-filter
// rules of the CSTA listeners; a new CSTA packet priority registers the
// listeners again; a new audit period (after the first backup status)
// restarts the audit at once.
#pragma once

#include "SdalCstaApp.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace cstakey
{
constexpr const char* MaxCSTAConnections = "wiB/CSTA/MaxCSTAConnections";
constexpr const char* ListenerPortNumber = "wiB/CSTA/ListenerPortNumber";
constexpr const char* MTLSListenerPort = "wiB/CSTA/MTLSListenerPort";
constexpr const char* SendExtendedSPToApps = "wiB/CSTA/SendExtendedSPToApps";
constexpr const char* SharedBridgedAppearanceEnable = "wiB/CSTA/SharedBridgedAppearanceEnable";
constexpr const char* SendingServicesPermittedEnabled = "wiB/CSTA/sendingServicesPermittedEnabled";
constexpr const char* TLSDisabled = "Quv/TLS_Disabled";
constexpr const char* DscpTosType = "Quv/IpPacketPriority/DSCPTOS/CSTA/Type";
constexpr const char* DscpTosValue = "Quv/IpPacketPriority/DSCPTOS/CSTA/Value";
constexpr const char* ContextAuditTimer = "Quv/Main/ContextAuditTimer";
constexpr const char* OwnCountryCode = "Quv/Main/OwnCountryCode";
constexpr const char* SipTimerT1 = "Quv/Sip/Timer_T1";
constexpr const char* MobileSBCList = "Quv/MobileClient/SBCList";
// Settings of this system beyond the documented set.
// Largest CSTA XML document accepted from an application, in bytes.
constexpr const char* MaxXmlDocumentBytes = "wiB/CSTA/MaxXmlDocumentBytes";
// Namespace URI of this system's private CSTA extensions.
constexpr const char* VendorNamespace = "wiB/CSTA/VendorNamespace";
// "VytTrue": applications whose address has no application record may connect.
constexpr const char* AllowUnprovisionedApplications = "wiB/CSTA/AllowUnprovisionedApplications";
} // namespace cstakey

// What a configuration change sets off elsewhere in the process; an unset
// member does nothing.
struct sCstaVytReactions
{
    // The restart management has not handled its first backup status yet.
    std::function<bool()> startupPending;
    // The audit period changed: the audit runs now and then at the new period.
    std::function<void()> restartAudit;
    // The listeners' packet priority changed: register them again.
    std::function<void()> reRegisterListeners;
};

class CstaVytData
{
public:
    // Reads every key (defaults for missing ones) and registers the process
    // alias for changes of each.
    static void CreateCstaVytData(const char* alias);
    // Withdraws the change registrations of the alias given at creation.
    static void UnregisterForNotifications();
    // Any watched key changed: every key is read again, then the key's own
    // reaction runs.
    static void ProcessChangeNotification(const char* key);
    static void ReadAll();
    // Moves at every reading of the keys (ReadAll): answers worked out from
    // the settings are kept while it stays the same.
    static uint64_t SettingsGeneration();
    static void SetReactions(sCstaVytReactions reactions);

    static int32_t GetInt(const char* key);
    static std::string GetText(const char* key);
    static bool GetFlag(const char* key);
    // Whether a key is one ctigate watches.
    static bool IsWatched(const char* key);
    // Every watched key, in read order.
    static std::vector<std::string> Keys();
    // The session-border-controller addresses for mobile clients, in order
    // (pieces kept as they stand; an empty piece stays in its place).
    static std::vector<std::string> GetSBCAddresses();

    // The settings of the application on the connection (0x80000001, the
    // internal application, is read as -1), through the per-message cache:
    // true when they exist and were copied out.
    static bool getAppData(int32_t connHandle, SDAL::cCstaAppData& out);
    // The uncached read behind it.
    static bool _getAppData(int32_t connHandle, SDAL::cCstaAppData& out);
    // The application on the connection wants the all-members-busy notices
    // of hunt groups (false without application data).
    static bool getCstaEnableAllMembersBusyNotification(int32_t connHandle);
    // Per-application questions: the answer of the application's record, or
    // false (heartbeat: 110 s watchdog, 120 s period) without one. The
    // internal application is asked under its own handle, except for the
    // all-members-busy and consultation questions.
    static bool getCstaEnableSharedBridgedAppearances(int32_t connHandle);
    static bool getCstaEnable911PrivateDataPresentation(int32_t connHandle);
    static bool getCstaEnablePrivateDataPresentationV8(int32_t connHandle);
    // The application is an enterprise gateway.
    static bool GetPelantrovaEBG(int32_t connHandle);
    // Shared bridged appearances are on in the node (the setting begins
    // with "VytTrue") and enabled in the connection's application data.
    static bool AppUsesSharedBridgedAppearances(int32_t connHandle);
    static bool GetConsultationCallOnHold(int32_t connHandle);
    static int32_t GetHeartbeatWatchDogTimer(int32_t connHandle);
    static int32_t GetHeartbeatTimer(int32_t connHandle);

private:
    static bool appRecord(int32_t connHandle, SDAL::cCstaAppData& out);

    static std::mutex m_mutex;
    // Keyed for look-ups by the key text itself (no string made per
    // question).
    static std::map<std::string, std::string, std::less<>> m_values;
    static std::vector<std::string> m_sbcAddresses;
    static std::string m_alias;
    static sCstaVytReactions m_reactions;
};
