// The CSTA tag set: every CSTA XML element name with its numeric tag id,
// in a long (standard) and a short form. One set serves ctigate and uagate:
// the request-tag field of the user-agent CSTA message carries these ids.
//
// The set is read once at start from the rules file "cstaRules.xml" in the
// node's etc directory:
//   <cstaRules>
//     <tag id="1725" name="MonitorStart" short="MS"/>
//     ...
//   </cstaRules>
// A tag without a short name has its long name as short name. A second tag
// with an id already read is skipped (the first is kept) and its id reported;
// a short or long name that is already taken is skipped the same way.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Ids of the elements that the runtime names in its code.
namespace cstatag
{
constexpr int DeviceId = 161;
constexpr int CallId = 162;
constexpr int SwitchingSubDomainName = 1587;
constexpr int SystemRegister = 1706;
constexpr int SystemRegisterResponse = 1708;
constexpr int SystemRegisterCancel = 1707;
constexpr int RequestSystemStatus = 1713;
constexpr int RequestSystemStatusResponse = 1714;
constexpr int SystemStatus = 1715;
constexpr int SystemStatusResponse = 1716;
constexpr int MonitorStart = 1725;
constexpr int MonitorStop = 1732;
constexpr int MonitorCrossRefId = 172;
constexpr int DeviceIdentifier = 148;
constexpr int ErrorValue = 749;
constexpr int RouteRegisterReqId = 1660;
constexpr int RouteingCrossRefId = 1661;
constexpr int RouteRegister = 1961;
constexpr int RouteRegisterResponse = 1963;
constexpr int RouteRegisterAbort = 1965;
constexpr int RouteRegisterCancel = 1966;
constexpr int RouteRegisterCancelResponse = 1967;
constexpr int ReRoute = 1968;
constexpr int RouteEnd = 1978;
constexpr int RouteReject = 1979;
constexpr int RouteRequest = 1981;
constexpr int RouteSelect = 1986;
constexpr int ChangeMonitorFilter = 1721;
constexpr int SnapshotCall = 1734;
constexpr int SnapshotDevice = 1739;
constexpr int ConsultationCall = 1778;
constexpr int SingleStepTransferCall = 1841;
constexpr int DroppedConnection = 1871;
constexpr int GenerateDigits = 1926;
constexpr int CstaErrorCode = 1969;
// The categories of a CSTAErrorCode, in the order of their category
// numbers 0-7 (ErrorCategories below).
constexpr int Operation = 1970;
constexpr int Security = 249;
constexpr int StateIncompatibility = 1971;
constexpr int SystemResourceAvailability = 1972;
constexpr int SubscribedResourceAvailability = 1973;
constexpr int PerformanceManagement = 1974;
constexpr int PrivateDataInformation = 1975;
// An error of no other category.
constexpr int Unspecified = 1976;
constexpr int ErrorCategories[] = {Operation,
                                   Security,
                                   StateIncompatibility,
                                   SystemResourceAvailability,
                                   SubscribedResourceAvailability,
                                   PerformanceManagement,
                                   PrivateDataInformation,
                                   Unspecified};
constexpr int DeviceCapsChangedEvent = 2181;
constexpr int StartApplicationSession = 2384;
constexpr int StopApplicationSession = 2398;
constexpr int ResetApplicationSessionTimer = 2404;
// Vendor element: the endpoint id of the device an event or snapshot reports.
constexpr int ReportingDeviceEndpointId = 2445;
} // namespace cstatag

class NameSpaceLookupTable
{
public:
    // Adds a tag. False (and duplicateId set to the id) when the id or a
    // name is already taken; the table keeps what it had.
    bool Add(int id, const std::string& name, const std::string& shortName, int& duplicateId);

    // The long name of an id, or null for an unknown id.
    const char* GetStringFromId(int id) const;
    // The short name of an id, or null for an unknown id.
    const char* GetShortStringFromId(int id) const;
    // The id of a long or short name, -1 when unknown; isLong says which form
    // matched (a name that is both is long).
    int GetIdFromString(std::string_view name, bool* isLong = nullptr) const;
    // The long name of a short name, or null.
    const char* LongFromShort(std::string_view shortName) const;
    // The short name of a long name, or null.
    const char* ShortFromLong(std::string_view longName) const;

    std::size_t size() const { return m_byId.size(); }

private:
    struct sNames
    {
        std::string longName;
        std::string shortName;
    };
    // Hashed: every element built or read asks them (names looked up by a
    // view, without a copy).
    struct sNameHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    using tByName = std::unordered_map<std::string, int, sNameHash, std::equal_to<>>;
    std::unordered_map<int, sNames> m_byId;
    tByName m_byLong;
    tByName m_byShort;
};

// Where the node keeps its rules file: <node>/etc/cstaRules.xml.
std::string CstaRulesPath();

// Loads the process's tag set from the rules file. Returns false when the
// file cannot be read or holds no tag. duplicateId is the first id (or the
// id of the first name) found twice, 0 when none; the duplicate is skipped
// and loading goes on.
bool InitCSTATags(const std::string& path, int& duplicateId);
// Loads the tag set from a text (tests, tools).
bool InitCSTATagsFromText(const std::string& text, int& duplicateId);
// The process's tag set; an empty table before InitCSTATags.
const NameSpaceLookupTable& GetCSTATags();
// Frees the tag set.
void CleanupCstaRules();
