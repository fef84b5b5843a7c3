// ctigate's configuration: every watched key with its default, read at
// start and read again (all of them) when any watched key changes.
//
// Flags are true when their text begins with "VytTrue", except
// "wiB/CSTA/sendingServicesPermittedEnabled", which is true when it begins
// with "YES".
#pragma once

#include "SdalCstaApp.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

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
// Settings of this system beyond the documented set.
// Largest CSTA XML document accepted from an application, in bytes.
constexpr const char* MaxXmlDocumentBytes = "wiB/CSTA/MaxXmlDocumentBytes";
// Namespace URI of this system's private CSTA extensions.
constexpr const char* VendorNamespace = "wiB/CSTA/VendorNamespace";
// "VytTrue": applications whose address has no application record may connect.
constexpr const char* AllowUnprovisionedApplications = "wiB/CSTA/AllowUnprovisionedApplications";
} // namespace cstakey

class CstaVytData
{
public:
    // Reads every key (defaults for missing ones) and registers the process
    // alias for changes of each.
    static void CreateCstaVytData(const char* alias);
    // Any watched key changed: every key is read again.
    static void ProcessChangeNotification(const char* key);
    static void ReadAll();

    static int32_t GetInt(const char* key);
    static std::string GetText(const char* key);
    static bool GetFlag(const char* key);
    // Whether a key is one ctigate watches.
    static bool IsWatched(const char* key);

    // The settings of the application on the connection (0x80000001, the
    // internal application, is read as -1), through the per-message cache:
    // true when they exist and were copied out.
    static bool getAppData(int32_t connHandle, SDAL::cCstaAppData& out);
    // The uncached read behind it.
    static bool _getAppData(int32_t connHandle, SDAL::cCstaAppData& out);
    // The application on the connection wants the all-members-busy notices
    // of hunt groups (false without application data).
    static bool getCstaEnableAllMembersBusyNotification(int32_t connHandle);

private:
    static std::mutex m_mutex;
    static std::map<std::string, std::string> m_values;
};
