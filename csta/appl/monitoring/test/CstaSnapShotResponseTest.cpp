// The elements of the device snapshot's answer: call entries in responses
// and segments, the other parties' call states, cross-reference ids, the
// desk-phone element and the emergency location elements.
#include "CstaSnapShot.h"
#include "CstaSnapShotResponse.h"
#include "CtigateStoreFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Each value is 32 hex digits, the text form that put() turns into the binary reported call id.
// The two differ, so contexts stored under one do not belong to the call of the other.
const char* const kSrRcid = "0123456789ABCDEF0123456789ABCDEF";
const char* const kSrOther = "FEDCBA9876543210FEDCBA9876543210";

// Ownership of the writer passes to AddSnapshotData. Its one number is expected back twice in an
// entry, as the connection's deviceID and as the endpoint's deviceIdentifier.
std::unique_ptr<DeviceInSFRFormatWriter> srWriter(const char* number)
{
    auto w = std::make_unique<DeviceInSFRFormatWriter>();
    w->SetDevice(number, nullptr, nullptr);
    return w;
}

// The placeholder keeps a missing element apart from one with empty text, and lets a failed
// comparison show which of the two it was.
std::string srText(const cElementBase& e, const std::string& path)
{
    std::string v;
    return e.GetData(path, v) ? v : std::string("<absent>");
}

// Walks the vendor's private data one path part at a time and puts the vex: prefix before each
// name. "aliAck/aliDatabase" looks for vex:aliAck and then for vex:aliDatabase below it.
std::string srVendorText(const cElementBase& e, const std::string& path)
{
    pugi::xml_node n = e.GetNode("extensions/privateData/private");
    for (std::size_t start = 0; n && start <= path.size();)
    {
        const std::size_t slash = path.find('/', start);
        const std::string part = "vex:" + path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        n = n.child(part.c_str());
        // The last part has no slash after it. Without this break, start would become npos + 1,
        // which is 0, and the walk would begin again at the first part.
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    // A null node means that some part of the path was not found. An element that exists without
    // text gives an empty string instead.
    return n ? n.text().get() : "<absent>";
}

class CstaSnapShotResponse : public cCtigateStoreFixture
{
protected:
    CstaSnapShotResponse() : cCtigateStoreFixture("ctigate_snapshot_rsp", 12, false) {}

    // The tests fill this by position, so the order of the members matters. Members left out mean
    // no flags, no key and the common call kSrRcid, which puts such contexts into one call.
    struct sCtx
    {
        const char* dn;
        int32_t state;
        int32_t flags = 0;
        int32_t flags2 = 0;
        const char* key = "";
        const char* rcid = kSrRcid;
    };
    // Stores a context and returns the id found in it after the store call, by which get() and the
    // delete call address it later.
    static std::string put(const sCtx& s)
    {
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, s.dn);
        // The counter is static and runs on across tests in the same process, so each stored
        // context gets its own engine id: U1, U2 and so on.
        static int next = 0;
        std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "U%d", ++next);
        std::strcpy(c.m_keyId, s.key);
        c.m_connectionState = s.state;
        c.m_flags = s.flags;
        c.m_flags2 = s.flags2;
        cCstaCallContext::reportedCallIdStringToBin(s.rcid, c.m_reportedCallId);
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(c);
        // A helper that returns a value cannot use ASSERT, which needs a void function. A failed
        // store is recorded and the test goes on.
        EXPECT_TRUE(rc == 0 || rc == -7) << rc;
        return c.m_cstaCtxId;
    }
    // Reads the context back from shared memory, so the code under test sees what was stored and
    // not the local object that put() filled.
    static cCstaCallContext get(const std::string& id)
    {
        cCstaCallContext c;
        EXPECT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), c), 0);
        return c;
    }
};

const std::string SR_ENTRY = "crossRefIDorSnapshotData/snapshotData/snapshotDeviceResponseInfo";
} // namespace

TEST_F(CstaSnapShotResponse, AnEntryHoldsItsConnectionStatesServicesAndOnlyTheMediaItHas)
{
    const struct
    {
        const char* what;
        // Values 1 to 3 give a direction text, 0 leaves out the whole media service list, and 4
        // gives the list without a direction.
        int flow;
        // In the rows below, voice sets the voice class, media24 sets im and media2 sets image.
        // With none of them set, the media characteristics are left out.
        bool voice, media24, media2;
        const char* flowText;   // <absent>: no media service list
        const char* mediaClass; // voice/image/im, or <absent>
    } cases[] = {
        {"no media", 0, false, false, false, "<absent>", "<absent>"},
        {"only bit 0x2", 0, false, false, true, "<absent>", "false/true/false"},
        {"voice and 0x24", 3, true, true, false, "transmitAndReceive", "true/false/true"},
        {"transmit", 1, true, false, false, "transmit", "true/false/false"},
        {"receive", 2, false, false, false, "receive", "<absent>"},
        {"unknown direction", 4, false, false, false, "", "<absent>"},
    };
    for (const auto& c : cases)
    {
        cSnapshotDeviceResponse r;
        // The element is dereferenced below, so a null one must end the test here.
        ASSERT_NE(r.element(), nullptr);
        r.AddSnapshotData(srWriter("+4930123"), kSrRcid, {"connected", "alerting"}, {79, 88, 578, 93, 96, 110, 2000, 70},
                          c.flow, c.voice, c.media24, c.media2);
        const cElementBase& e = *r.element();
        EXPECT_EQ(r.entries(), 1) << c.what;
        EXPECT_EQ(e.CountElements("crossRefIDorSnapshotData", "snapshotData"), 1) << c.what;
        EXPECT_EQ(srText(e, SR_ENTRY + "/connectionIdentifier/callID"), kSrRcid) << c.what;
        EXPECT_EQ(srText(e, SR_ENTRY + "/connectionIdentifier/deviceID"), "+4930123") << c.what;
        EXPECT_EQ(srText(e, SR_ENTRY + "/endpoint/deviceIdentifier"), "+4930123") << c.what;
        EXPECT_EQ(e.CountElements(SR_ENTRY + "/localCallState/compoundCallState", "localConnectionState"), 2);
        std::string second;
        // The index counts from 0, so 1 is the second state. This checks that the states keep the
        // order in which they were passed.
        EXPECT_TRUE(e.GetDataByIndex(SR_ENTRY + "/localCallState/compoundCallState", "localConnectionState", 1, second));
        EXPECT_EQ(second, "alerting");
        // The five groups always; each known service in its group.
        for (const char* group : {"callControlServices", "callAssociatedServices", "mediaAttachmentServices",
                                  "routeingServices", "voiceUnitServices"})
            EXPECT_TRUE(e.HasElement(SR_ENTRY + "/servicesPermitted/" + group)) << group;
        EXPECT_EQ(srText(e, SR_ENTRY + "/servicesPermitted/callControlServices/makeCall"), "true");
        EXPECT_EQ(srText(e, SR_ENTRY + "/servicesPermitted/callAssociatedServices/associateData"), "true");
        EXPECT_EQ(srText(e, SR_ENTRY + "/servicesPermitted/callAssociatedServices/changeConnectionInformation"), "true");
        // The group must appear once, not once for each service id that falls into it.
        EXPECT_EQ(e.CountElements(SR_ENTRY + "/servicesPermitted", "callControlServices"), 1);
        const std::string flowPath = SR_ENTRY + "/mediaServiceInfoList/mediaServiceInfo/connectionInformation";
        if (std::string(c.flowText) == "<absent>")
            EXPECT_FALSE(e.HasElement(SR_ENTRY + "/mediaServiceInfoList")) << c.what;
        else if (*c.flowText == '\0')
        {
            // Flow 4 lands here: the connection information is written, but no direction is made
            // up for a value that has no text.
            EXPECT_TRUE(e.HasElement(flowPath)) << c.what;
            EXPECT_FALSE(e.HasElement(flowPath + "/flowDirection")) << c.what;
        }
        else
            EXPECT_EQ(srText(e, flowPath + "/flowDirection"), c.flowText) << c.what;
        // The three classes are compared as one string in the order voice, image, im. Voice with
        // 0x24 gives "true/false/true", so a class that is not set must be written as false and
        // not left out.
        const std::string media = SR_ENTRY + "/mediaCallCharacteristics/mediaClass/";
        if (std::string(c.mediaClass) == "<absent>")
            EXPECT_FALSE(e.HasElement(SR_ENTRY + "/mediaCallCharacteristics")) << c.what;
        else
            EXPECT_EQ(srText(e, media + "voice") + "/" + srText(e, media + "image") + "/" + srText(e, media + "im"),
                      c.mediaClass)
                << c.what;
    }
}

TEST_F(CstaSnapShotResponse, SegmentsHoldTheirEntriesDirectlyAndTheResponseGivesWayToTheCrossReference)
{
    // The three arguments come back as serviceCrossRefID, segmentID and lastSegment. Both entries
    // added next must share one snapshotData element.
    cSnapshotDeviceData segment("000007", 2, false);
    segment.AddSnapshotData(srWriter("1001"), kSrRcid, {"connected"}, {}, 0, false, false, false);
    segment.AddSnapshotData(srWriter("1002"), kSrOther, {"hold"}, {}, 0, false, false, false);
    const cElementBase& s = *segment.element();
    EXPECT_STREQ(s.GetName(), "SnapshotDeviceData");
    EXPECT_EQ(s.CountElements("", "snapshotData"), 1);
    EXPECT_EQ(s.CountElements("snapshotData", "snapshotDeviceResponseInfo"), 2);
    EXPECT_EQ(srText(s, "serviceCrossRefID"), "000007");
    EXPECT_EQ(srText(s, "segmentID"), "2");
    EXPECT_EQ(srText(s, "lastSegment"), "false");
    // The mark can still change after entries were added, so whether a segment is the last need
    // not be known when it is created.
    segment.SetLastSegment(true);
    EXPECT_EQ(srText(s, "lastSegment"), "true");
    EXPECT_FALSE(s.HasElement("crossRefIDorSnapshotData"));

    // A new response already has its snapshotData element before any entry is added. Setting the
    // cross-reference id removes it, as the answer carries one or the other.
    cSnapshotDeviceResponse response;
    EXPECT_TRUE(response.element()->HasElement("crossRefIDorSnapshotData/snapshotData"));
    response.SetCrossRefId("000007");
    EXPECT_EQ(srText(*response.element(), "crossRefIDorSnapshotData/serviceCrossRefID"), "000007");
    EXPECT_FALSE(response.element()->HasElement("crossRefIDorSnapshotData/snapshotData"));
    response.SetdeskPhone("true");
    EXPECT_EQ(srVendorText(*response.element(), "deskPhone"), "true");
    // srVendorText matches the prefix as plain text, so the namespace behind it needs its own
    // check.
    EXPECT_EQ(response.element()->NameSpaceOf("extensions/privateData/private/deskPhone"),
              XMLData::NameSpaceStr(XMLNS_VENDOR));
    // The tag ids of the entry's elements are those of the tag set.
    for (const auto& [id, name] : std::vector<std::pair<int, const char*>>{
             {230, "snapshotDeviceResponseInfo"}, {231, "connectionIdentifier"}, {233, "localCallState"},
             {245, "compoundCallState"}, {248, "localConnectionState"}, {1737, "crossRefIDorSnapshotData"},
             {1738, "snapshotData"}, {1647, "serviceCrossRefID"}, {318, "segmentID"}, {1649, "lastSegment"}})
        EXPECT_STREQ(GetCSTATags().GetStringFromId(id), name) << id;
}

TEST_F(CstaSnapShotResponse, OtherStatesOfACallAloneOrWithItsParties)
{
    // Alone in its call.
    const struct
    {
        int32_t state;
        // The first state is the device's own and the second stands for the other side. A
        // held-connected context gives "connected", then "hold"; an initiated one has no second
        // state.
        std::vector<std::string> states;
    } alone[] = {
        {CSTA_INITIATED, {"initiated"}},
        {CSTA_CONNECTED, {"connected", "connected"}},
        {CSTA_HOLD, {"hold", "connected"}},
        {CSTA_HELDCONNECTED, {"connected", "hold"}},
        {CSTA_HOLDONHELD, {"hold", "hold"}},
    };
    for (const auto& a : alone)
    {
        const std::string id = put({"3000", a.state, 0, 0, "", kSrOther});
        std::vector<std::string> states;
        getOtherStates(get(id), states, false);
        EXPECT_EQ(states, a.states) << a.state;
        // Each context must go before the next round. They share kSrOther, so a leftover would
        // join the next one's call and it would no longer be alone.
        cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str());
    }

    // A call with parties the keyset rules leave out.
    const std::string own = put({"1000", CSTA_CONNECTED});
    put({"2000", CSTA_ALERTING});                                        // plain party
    put({"2001", CSTA_ALERTING, CCFLAG_KEYSET_PRIMARYLINE, 0, "k1"});    // primary line alerting
    put({"2002", CSTA_ALERTING, CCFLAG_KEYSET_SECONDARYLINE, 0, "k2"});  // suppressed: primary alerts
    put({"2003", CSTA_HOLD, 0, 0, "k3"});                                // suppressed: not the holding one
    put({"2004", CSTA_HOLD, 0, CCFLAG2_HOLDING_CTX, "k4"});              // the holding one
    put({"2005", CSTA_CONNECTED, CCFLAG_NOT_FOR_SBA, 0, "k5"});          // queued line: always out
    put({"1000", CSTA_CONNECTED, 0, 0, "k6"});                           // the device's own keyed context
    put({"1000", CSTA_ALERTING});                                        // the device's own plain one
    std::vector<std::string> states;
    getOtherStates(get(own), states, false);
    // The device's own state must stay first. The order of the parties behind it is not part of
    // the check, so they are sorted.
    std::sort(states.begin() + 1, states.end());
    // After the own state come 2000, 2001 and the device's plain context as alerting, and 2004 as
    // hold.
    EXPECT_EQ(states, (std::vector<std::string>{"connected", "alerting", "alerting", "alerting", "hold"}));

    // With shared bridged appearances the keyset rules do not apply; the
    // queued line and the device's own keyed context stay out.
    states.clear();
    getOtherStates(get(own), states, true);
    std::sort(states.begin() + 1, states.end());
    // Two more states than before: 2002 adds an alerting and 2003 a hold, which makes seven with
    // the own state.
    EXPECT_EQ(states,
              (std::vector<std::string>{"connected", "alerting", "alerting", "alerting", "alerting", "hold", "hold"}));
}

TEST_F(CstaSnapShotResponse, CrossReferenceIdsRunFromOneToSixNinesAndAgain)
{
    // The counter holds the next number to give out and outlives a single call, so the test sets
    // it first to get known ids.
    cCstaSnapshotDevice::setCrossRefCounter(1);
    // Six digits and the terminator fit into the eight bytes.
    char id[8] = {};
    cCstaSnapshotDevice::generateCrossRefId(id);
    EXPECT_STREQ(id, "000001");
    cCstaSnapshotDevice::generateCrossRefId(id);
    EXPECT_STREQ(id, "000002");
    cCstaSnapshotDevice::setCrossRefCounter(999999);
    cCstaSnapshotDevice::generateCrossRefId(id);
    EXPECT_STREQ(id, "999999");
    // 999999 is still given out. The number after it is 1 and not 0, so the id stays at six
    // digits.
    cCstaSnapshotDevice::generateCrossRefId(id);
    EXPECT_STREQ(id, "000001");
}

TEST_F(CstaSnapShotResponse, LocationResultsByReturnCode)
{
    const struct
    {
        int32_t rc;
        const char* group;                  // <absent>: nothing written
        std::vector<const char*> children;  // written below the group
        std::vector<const char*> absent;
    } cases[] = {
        {ALI_RC_ACK, "aliAck", {"aliDatabase", "aliTime", "aliKey", "aliTrunk", "aliRawData", "actualTrunk"}, {}},
        {ALI_RC_NACK, "aliNack", {"aliDatabase", "aliTime"}, {"aliKey", "aliRawData", "actualTrunk"}},
        {ALI_RC_NACK_XML, "aliNack", {"aliDatabase", "aliTime", "aliKey", "aliTrunk", "aliRawData", "actualTrunk"}, {}},
        {ALI_RC_TIMEOUT, "aliTimeout", {"aliDatabase", "aliTimeoutValue"}, {"aliTime", "aliKey"}},
        {ALI_RC_GENERAL_ERROR, nullptr, {}, {}},
        {ALI_RC_PARSING_ERROR, nullptr, {}, {}},
    };
    for (const auto& c : cases)
    {
        // Value initialisation clears the fields that are not set below.
        sCstaAliData ali{};
        ali.m_returnCode = c.rc;
        std::strcpy(ali.m_dbInfo, "north");
        ali.m_dbInfoNumber = 2;
        // The value is above the int32_t maximum and is stored as -294967296. The timeout case
        // expects 4000000000 back, so it must be written as unsigned.
        ali.m_time = static_cast<int32_t>(4000000000u);
        std::strcpy(ali.m_aliKey, "k");
        std::strcpy(ali.m_trunk, "T1");
        std::memset(ali.m_rawData, 'x', sizeof ali.m_rawData);  // unterminated: cut at the field's end
        cSnapshotDeviceData segment("000001", 1, true);
        // The trunk "07" is passed for every return code, yet the plain nack must leave it out.
        cCstaSnapshotDevice::addAliDBResponse(segment, ali, "07");
        const cElementBase& e = *segment.element();
        if (c.group == nullptr)
        {
            EXPECT_FALSE(e.HasElement("extensions/privateData/private")) << c.rc;
            // The rest of the loop builds a string from the group name, which must not be null.
            continue;
        }
        const std::string g = c.group;
        EXPECT_EQ(srVendorText(e, g + "/aliDatabase"), "north:2") << c.rc;
        for (const char* child : c.children)
            EXPECT_NE(srVendorText(e, g + "/" + child), "<absent>") << c.rc << " " << child;
        for (const char* child : c.absent)
            EXPECT_EQ(srVendorText(e, g + "/" + child), "<absent>") << c.rc << " " << child;
        // On a timeout, m_time is written as aliTimeoutValue, and aliTime stays absent.
        if (c.rc == ALI_RC_TIMEOUT)
        {
            EXPECT_EQ(srVendorText(e, g + "/aliTimeoutValue"), "4000000000");
        }
        if (c.rc == ALI_RC_ACK)
        {
            // The field is full and has no terminator, so the text must end one character short of
            // its size and not run into the next member.
            EXPECT_EQ(srVendorText(e, g + "/aliRawData").size(), sizeof ali.m_rawData - 1);
            EXPECT_EQ(srVendorText(e, g + "/actualTrunk"), "07");
        }
    }
    // Without an actual trunk none is written.
    sCstaAliData ack{};
    cSnapshotDeviceData segment("000001", 1, true);
    cCstaSnapshotDevice::addAliDBResponse(segment, ack, nullptr);
    EXPECT_EQ(srVendorText(*segment.element(), "aliAck/actualTrunk"), "<absent>");
    // The absence check above would also pass if no group had been written. This one shows that
    // aliAck exists, with an empty database name and number 0.
    EXPECT_EQ(srVendorText(*segment.element(), "aliAck/aliDatabase"), ":0");
}
