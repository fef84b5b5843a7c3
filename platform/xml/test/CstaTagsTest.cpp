// The tag set: the node's rules file, duplicates, both name forms.
#include "CstaTags.h"

#include <gtest/gtest.h>

TEST(CstaTags, NodeRulesFileHoldsTheIdsTheRuntimeNames)
{
    int dup = -1;
    ASSERT_TRUE(InitCSTATags(CSTA_RULES_FILE, dup));
    EXPECT_EQ(dup, 0);
    const NameSpaceLookupTable& t = GetCSTATags();
    const struct
    {
        int id;
        const char* name;
    } cases[] = {
        {cstatag::SystemRegister, "SystemRegister"},
        {cstatag::RequestSystemStatus, "RequestSystemStatus"},
        {cstatag::SystemStatus, "SystemStatus"},
        {cstatag::MonitorStart, "MonitorStart"},
        {cstatag::CstaErrorCode, "CSTAErrorCode"},
        {cstatag::Operation, "operation"},
        {cstatag::Security, "security"},
        {cstatag::StateIncompatibility, "stateIncompatibility"},
        {cstatag::SystemResourceAvailability, "systemResourceAvailability"},
        {cstatag::SubscribedResourceAvailability, "subscribedResourceAvailability"},
        {cstatag::PerformanceManagement, "performanceManagement"},
        {cstatag::PrivateDataInformation, "privateDataInformation"},
        {cstatag::Unspecified, "unspecified"},
        {cstatag::ChangeMonitorFilter, "ChangeMonitorFilter"},
        {cstatag::StartApplicationSession, "StartApplicationSession"},
        {cstatag::ResetApplicationSessionTimer, "ResetApplicationSessionTimer"},
        {cstatag::ReportingDeviceEndpointId, "reportingDeviceEndpointId"},
    };
    for (const auto& c : cases)
    {
        ASSERT_NE(t.GetStringFromId(c.id), nullptr) << c.id;
        EXPECT_STREQ(t.GetStringFromId(c.id), c.name);
        bool isLong = false;
        EXPECT_EQ(t.GetIdFromString(c.name, &isLong), c.id);
        EXPECT_TRUE(isLong);
        const char* brief = t.GetShortStringFromId(c.id);
        ASSERT_NE(brief, nullptr);
        EXPECT_EQ(t.GetIdFromString(brief, &isLong), c.id);
        EXPECT_EQ(isLong, std::string(brief) == c.name);
    }
    CleanupCstaRules();
    EXPECT_EQ(GetCSTATags().size(), 0u);
}

// The call model, its events and the features name elements by these
// numbers: each stands for the element named beside it, in either direction.
TEST(CstaTags, TheNumbersOfTheCallModelNameTheirElements)
{
    int dup = -1;
    ASSERT_TRUE(InitCSTATags(CSTA_RULES_FILE, dup));
    const NameSpaceLookupTable& t = GetCSTATags();
    const struct
    {
        int id;
        const char* name;
    } cases[] = {
        // Device and connection elements.
        {4, "private"}, {136, "voice"}, {138, "image"}, {144, "message"}, {150, "callingDevice"},
        {151, "calledDevice"}, {155, "lastRedirectionDevice"}, {161, "deviceID"}, {250, "privateData"},
        {251, "extensions"}, {569, "originatingDevice"}, {1544, "device"}, {1744, "callToBeAccepted"},
        {1785, "callToBeDiverted"}, {1786, "newDestination"}, {1810, "joiningDevice"}, {1811, "autoOriginate"},
        {1883, "failedConnection"}, {1884, "failingDevice"}, {1893, "outboundConnection"},
        {1894, "networkInterfaceUsed"}, {1899, "offeredConnection"}, {1900, "offeredDevice"},
        {1902, "originatedConnection"}, {1904, "queuedConnection"}, {1910, "initiatedConnection"},
        {1911, "initiatingDevice"}, {2138, "doNotDisturbOn"},
        // Requests and responses.
        {1743, "AcceptCall"}, {1745, "AcceptCallResponse"}, {1736, "SnapshotCallResponse"},
        {1755, "CallBackResponse"}, {1813, "MakeCall"}, {1924, "ChangeConnectionInformationResponse"},
        {2109, "CallBackNonCallRelated"}, {2110, "CallBackNonCallRelatedResponse"}, {2136, "GetDoNotDisturb"},
        {2137, "GetDoNotDisturbResponse"}, {2156, "SetDoNotDisturb"}, {2157, "SetDoNotDisturbResponse"},
        // Events.
        {1851, "CallClearedEvent"}, {1875, "DigitsDialedEvent"}, {1892, "NetworkCapabilitiesChangedEvent"},
        {1937, "ChargingEvent"}, {1943, "TelephonyTonesGeneratedEvent"}, {1945, "ServiceCompletionFailureEvent"},
        {2097, "ButtonInformationEvent"}, {2098, "ButtonPressEvent"}, {2099, "DisplayUpdatedEvent"},
        {2100, "HookswitchEvent"}, {2101, "LampModeEvent"}, {2103, "MicrophoneGainEvent"},
        {2105, "MicrophoneMuteEvent"}, {2106, "RingerStatusEvent"}, {2107, "SpeakerMuteEvent"},
        {2108, "SpeakerVolumeEvent"}, {2165, "AgentLoggedOffEvent"}, {2166, "AgentLoggedOnEvent"},
        {2170, "AutoAnswerEvent"}, {2171, "AutoWorkModeEvent"}, {2172, "CallBackEvent"},
        {2174, "CallBackMessageEvent"}, {2176, "CallerIDStatusEvent"}, {2177, "DoNotDisturbEvent"},
        {2179, "RouteingModeEvent"}, {2183, "PartiallyInServiceEvent"},
        // Vendor private elements.
        {2447, "extendedMakeBusyList"}, {2461, "forwardingCapsChange"}, {2463, "DNDResume"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const char* name = t.GetStringFromId(c.id);
        ASSERT_NE(name, nullptr) << c.id;
        EXPECT_STREQ(name, c.name) << c.id;
        EXPECT_EQ(t.GetIdFromString(c.name), c.id);
    }
    CleanupCstaRules();
}

TEST(CstaTags, DuplicatesAreReportedAndTheFirstKept)
{
    int dup = 0;
    ASSERT_TRUE(InitCSTATagsFromText("<cstaRules>"
                                     "<tag id='1' name='A' short='a'/>"
                                     "<tag id='1' name='B'/>"
                                     "<tag id='2' name='A'/>"
                                     "<tag id='3' name='C' short='a'/>"
                                     "<tag id='4' name='D'/>"
                                     "</cstaRules>",
                                     dup));
    EXPECT_EQ(dup, 1);
    const NameSpaceLookupTable& t = GetCSTATags();
    EXPECT_EQ(t.size(), 2u);
    EXPECT_STREQ(t.GetStringFromId(1), "A");
    EXPECT_EQ(t.GetIdFromString("B"), -1);
    EXPECT_EQ(t.GetIdFromString("C"), -1);
    EXPECT_STREQ(t.GetShortStringFromId(4), "D");
    CleanupCstaRules();
}

// A name given to one tag in either form is a duplicate for a later tag in
// either form: each name finds one tag, the first.
TEST(CstaTags, ANameOfOneFormIsTakenForTheOtherFormToo)
{
    const struct
    {
        const char* rules;
        int duplicate;
        int idOfX;
    } cases[] = {
        {"<cstaRules><tag id='1' name='A' short='x'/><tag id='2' name='x' short='b'/></cstaRules>", 2, 1},
        {"<cstaRules><tag id='2' name='x' short='b'/><tag id='1' name='A' short='x'/></cstaRules>", 1, 2},
    };
    for (const auto& c : cases)
    {
        int dup = 0;
        ASSERT_TRUE(InitCSTATagsFromText(c.rules, dup)) << c.rules;
        const NameSpaceLookupTable& t = GetCSTATags();
        EXPECT_EQ(dup, c.duplicate) << c.rules;
        EXPECT_EQ(t.size(), 1u) << c.rules;
        EXPECT_EQ(t.GetIdFromString("x"), c.idOfX) << c.rules;
        EXPECT_EQ(t.GetStringFromId(c.duplicate), nullptr) << c.rules;
        CleanupCstaRules();
    }
}

TEST(CstaTags, UnreadableOrEmptyRulesLoadNothing)
{
    int dup = 0;
    EXPECT_FALSE(InitCSTATags("/nonexistent/cstaRules.xml", dup));
    EXPECT_FALSE(InitCSTATagsFromText("<cstaRules/>", dup));
    EXPECT_FALSE(InitCSTATagsFromText("<cstaRules><tag", dup));
    EXPECT_EQ(GetCSTATags().size(), 0u);
}
