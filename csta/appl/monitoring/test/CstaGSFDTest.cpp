// The switching function's devices: this test process plays the
// applications' transport and reads the response and the segments.
#include "CstaAgentStates.h"
#include "CstaGSFD.h"
#include "CstaMessage.h"
#include "CtigateServiceFixture.h"
#include "MlhgTbl.h"
#include "RssSubscriber.h"
#include "SdalCstaApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const std::string GSFD_ED4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";

// Gathers all texts that one request brings: first the response or error, then the segments. The
// vectors segments, segmentIds and last run in parallel, one entry per segment.
struct sGsfdAnswer
{
    std::string root;  // of the first text
    // The cross-reference id of the response. For an error it holds the whole message text, so
    // that tests can search it for the error value.
    std::string xref;
    std::vector<std::vector<std::string>> segments;  // devices per segment
    std::vector<std::string> segmentIds;
    std::vector<std::string> last;
    // Collected across all segments in one row, not split by segment.
    std::vector<std::string> typeOfNumber;  // of every device
};

class CstaGSFD : public cCtigateServiceFixture
{
protected:
    CstaGSFD() : cCtigateServiceFixture("ctigsfdtest") {}

    // A null argument leaves its element out, while "" sends an empty element. The tests use both
    // forms for the category.
    static sGsfdAnswer ask(const char* category, const char* device = nullptr)
    {
        std::string xml = "<GetSwitchingFunctionDevices xmlns=\"" + GSFD_ED4 + "\">";
        if (device != nullptr)
            xml += std::string("<requestedDeviceID>") + device + "</requestedDeviceID>";
        if (category != nullptr)
            xml += std::string("<requestedDeviceCategory>") + category + "</requestedDeviceCategory>";
        xml += "</GetSwitchingFunctionDevices>";
        tsMessageWrapper w;
        sGsfdAnswer a;
        EXPECT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, w.m_element), XML_OK);
        w.m_msgType = w.m_element->GetTagId();
        w.m_connHandle = APP;
        std::snprintf(w.m_invokeId, sizeof w.m_invokeId, "0042");
        cCstaGSFD(w).processIncomingMsg();
        for (const std::string& text : drain())
        {
            const std::size_t at = text.find('<');
            std::unique_ptr<cElementBase> e;
            EXPECT_EQ(cElementBase::Parse(text.data() + at, text.size() - at, GetCSTATags(), sXmlLimits{}, e), XML_OK)
                << text;
            if (e == nullptr)
                continue;
            EXPECT_NE(text.find("0042"), std::string::npos) << text;
            std::string v;
            // An empty root marks the first text, which is the response or the error. It is not a
            // segment, so the loop moves on after noting it.
            if (a.root.empty())
            {
                a.root = e->GetName();
                if (e->GetData("serviceCrossRefID", v))
                    a.xref = v;
                if (a.root == "CSTAErrorCode")
                    a.xref = text;
                continue;
            }
            EXPECT_STREQ(e->GetName(), "SwitchingFunctionDevices");
            // Every segment must repeat the id from the response, as this is what ties it to the
            // request.
            EXPECT_TRUE(e->GetData("serviceCrossRefID", v) && v == a.xref) << text;
            std::vector<std::string> devices;
            for (pugi::xml_node d : e->GetNode("deviceList").children("device"))
            {
                devices.push_back(d.child("deviceID").text().get());
                a.typeOfNumber.push_back(d.child("deviceID").attribute("typeOfNumber").value());
            }
            a.segments.push_back(devices);
            // A missing element is stored as "", which keeps the parallel vectors the same length.
            a.segmentIds.push_back(e->GetData("segmentID", v) ? v : "");
            a.last.push_back(e->GetData("lastSegment", v) ? v : "");
        }
        return a;
    }
};
} // namespace

TEST_F(CstaGSFD, HuntGroupAgentsComeInSegmentsOf325AndTheLastSaysSo)
{
    ASSERT_EQ(RSS::rssSeedSubscriber(70, "7000"), RSS::RSS_OK);
    ASSERT_EQ(MLHG::mlhgSeedGroup("7000", 1), MLHG::MLHG_OK);
    // Checked first because a pilot lists its agents, while another number lists the groups it
    // belongs to.
    ASSERT_TRUE(cCstaAgentStateEvent::isMlhgGroup("7000"));
    // A segment holds at most 325 devices, and a full one is always followed by another: 325
    // agents give 325 and 0, and 651 give 325, 325 and 1. No agents still give one empty segment,
    // so the application gets its end mark in each case.
    const struct
    {
        int agents;
        std::vector<std::size_t> sizes;
    } cases[] = {{0, {0}}, {1, {1}}, {325, {325, 0}}, {326, {325, 1}}, {651, {325, 325, 1}}};
    // Members are added on top of those from earlier rows, so the rows must stay in rising order
    // of agents.
    int seeded = 0;
    // Starts close to the end of the range, so that the second request already shows the wrap.
    cCstaGSFD::setServiceCrossRefId(999998);
    std::vector<std::string> xrefs;
    for (const auto& c : cases)
    {
        for (; seeded < c.agents; ++seeded)
            ASSERT_EQ(MLHG::mlhgSeedMember("7000", std::to_string(10000 + seeded).c_str(), false), MLHG::MLHG_OK);
        const sGsfdAnswer a = ask("groupHunt", "7000");
        EXPECT_EQ(a.root, "GetSwitchingFunctionDevicesResponse") << c.agents;
        xrefs.push_back(a.xref);
        ASSERT_EQ(a.segments.size(), c.sizes.size()) << c.agents;
        std::size_t total = 0;
        for (std::size_t i = 0; i < c.sizes.size(); ++i)
        {
            EXPECT_EQ(a.segments[i].size(), c.sizes[i]) << c.agents << " segment " << i;
            // Segment ids count from 1, while the index counts from 0.
            EXPECT_EQ(a.segmentIds[i], std::to_string(i + 1));
            EXPECT_EQ(a.last[i], i + 1 == c.sizes.size() ? "true" : "false");
            total += a.segments[i].size();
        }
        EXPECT_EQ(total, static_cast<std::size_t>(c.agents));
        if (c.agents > 0)
        {
            EXPECT_EQ(a.segments.front().front(), "10000") << "agents in the order they joined";
        }
    }
    // Cross-reference ids: 999998, then 0 again.
    EXPECT_EQ(xrefs[0], "999998");
    // The id after 999998 is 0, so 999999 is not given out.
    EXPECT_EQ(xrefs[1], "0");
    EXPECT_EQ(xrefs[2], "1");

    // A member (not a pilot) lists its groups.
    const sGsfdAnswer member = ask("groupHunt", "10001");
    // 10001 joined in the 325-agent row and leads no group itself, so the same category now
    // answers with its pilot.
    ASSERT_EQ(member.segments.size(), 1u);
    EXPECT_EQ(member.segments[0], std::vector<std::string>{"7000"});
}

TEST_F(CstaGSFD, NetworkInterfacesAreListedByTheirDeviceNumbers)
{
    ASSERT_EQ(SDAL::sdalSeedCstaEndpoint(1, 501, 10), SDAL::SDAL_CSTA_OK);
    ASSERT_EQ(SDAL::sdalSeedCstaEndpoint(2, -1, 11), SDAL::SDAL_CSTA_OK);  // no device number: not listed
    ASSERT_EQ(SDAL::sdalSeedCstaEndpoint(3, 777, 12), SDAL::SDAL_CSTA_OK);
    // Without a device the whole list is asked for. The endpoint with -1 leaves no gap in it.
    const sGsfdAnswer all = ask("networkInterface");
    EXPECT_EQ(all.root, "GetSwitchingFunctionDevicesResponse");
    ASSERT_EQ(all.segments.size(), 1u);
    EXPECT_EQ(all.segments[0], (std::vector<std::string>{"501", "777"}));
    EXPECT_EQ(all.typeOfNumber, (std::vector<std::string>{"deviceNumber", "deviceNumber"}));
    EXPECT_EQ(all.last[0], "true");

    // Naming a device narrows the list to that one. The unknown 778 below is an error and not an
    // empty list.
    const sGsfdAnswer one = ask("networkInterface", "777");
    ASSERT_EQ(one.segments.size(), 1u);
    EXPECT_EQ(one.segments[0], std::vector<std::string>{"777"});

    const sGsfdAnswer unknown = ask("networkInterface", "778");
    EXPECT_EQ(unknown.root, "CSTAErrorCode");
    EXPECT_NE(unknown.xref.find("invalidParameterValue"), std::string::npos) << unknown.xref;
    EXPECT_TRUE(unknown.segments.empty());
}

TEST_F(CstaGSFD, OtherCategoriesAreRefusedAsTheyStand)
{
    // The category is compared exactly: a capital letter or a trailing blank is enough for a
    // refusal, and so is an empty text.
    for (const char* category : {"GroupHunt", "groupHunt ", "network", "station", ""})
    {
        const sGsfdAnswer a = ask(category, "7000");
        EXPECT_EQ(a.root, "CSTAErrorCode") << "[" << category << "]";
        EXPECT_NE(a.xref.find("invalidParameterValue"), std::string::npos) << a.xref;
        EXPECT_TRUE(a.segments.empty()) << category;
    }
    // Leaving the category out is refused as well; there is no default.
    const sGsfdAnswer none = ask(nullptr, "7000");
    EXPECT_EQ(none.root, "CSTAErrorCode");
}
