// The switch's CSTA features: which services and events are listed, under
// which category, in which order.
#include "CstaGCF.h"
#include "CstaTagSupport.h"
#include "CstaTags.h"
#include "CstaXml.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Loads the tag table anew before each test, because the first test parses its own XML with
// GetCSTATags().
class CstaGCF : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int dup = 0;
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with rules
        // that failed to load or that hold duplicates.
        ASSERT_TRUE(InitCSTATags(CSTA_RULES_FILE, dup));
        ASSERT_EQ(dup, 0);
    }
};
} // namespace

TEST_F(CstaGCF, SupportedServicesAndEventsAreListedUnderTheirCategories)
{
    // Takes neither a device nor an application, so the lists describe the switch as a whole.
    auto r = cCstaGCF::buildResponse();
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->GetName(), "GetCSTAFeaturesResponse");
    const struct
    {
        // Relative to the response's root element: the list, then the category, then the service
        // or event.
        const char* path;
        bool listed;
    } cases[] = {
        {"supportedServices/capExchangeServList/getCSTAFeatures", true},
        {"supportedServices/capExchangeServList/getPhysicalDeviceInformation", false},  // not supported
        {"supportedServices/systemServList/requestSystemStatus", true},
        {"supportedServices/monitoringServList/monitorStart", true},
        {"supportedServices/snapshotServList/snapshotDeviceData", true},
        {"supportedServices/callControlServList/makeCall", true},
        {"supportedServices/callControlServList/conferenceCall", true},
        {"supportedServices/callControlServList/campOnCall", false},
        {"supportedServices/callAssociatedServList/changeConnectionInformation", true},
        {"supportedServices/callAssociatedServList/generateDigits", true},
        {"supportedServices/callAssociatedServList/associateData", false},
        {"supportedServices/physDeviceServList/getSpeakerVolume", true},
        {"supportedServices/logicalServList/setDoNotDisturb", true},
        {"supportedEvents/callControlEvtsList/delivered", true},
        {"supportedEvents/callControlEvtsList/digitsDialed", true},  // not for SIP devices, but switch-wide
        {"supportedEvents/callControlEvtsList/networkReached", true},
        {"supportedEvents/callControlEvtsList/bridged", false},
        {"supportedEvents/callAssociatedEvtsList/callInformation", true},
        {"supportedEvents/physicalDeviceEvtsList/messageWaiting", true},
        {"supportedEvents/logicalDeviceEvtsList/agentReady", true},
        {"supportedEvents/maintenanceEvtsList/backInService", true},
        {"supportedEvents/maintenanceEvtsList/outOfService", false},
    };
    // Rows with false matter as much as the others: they fail when an unsupported feature slips
    // into the lists. The path is printed so that a failing row can be told from its neighbours.
    for (const auto& c : cases)
        EXPECT_EQ(r->HasElement(c.path), c.listed) << c.path;
    // Every supported tag of the lists has its element: nothing is lost
    // for want of a name.
    EXPECT_EQ(r->CountElements("supportedServices", "vendorSpecificServList"), 0);
    // The capability services come first, in tag order.
    pugi::xml_node services = r->GetNode("supportedServices");
    ASSERT_TRUE(services.first_child());
    EXPECT_STREQ(services.first_child().name(), "capExchangeServList");
    EXPECT_STREQ(services.first_child().first_child().name(), "getCSTAFeatures");
    // Written and read back as XML, both name forms.
    for (bool longTags : {true, false})
    {
        std::string xml;
        // The second pass writes the short names, yet the lookup below uses the long path. It
        // succeeds only if the tag table leads both name forms back to the same elements.
        ASSERT_TRUE(r->BuildToXML(xml, longTags));
        std::unique_ptr<cElementBase> back;
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, back), XML_OK) << xml;
        EXPECT_TRUE(back->HasElement("supportedEvents/callControlEvtsList/delivered")) << xml;
    }
}

TEST_F(CstaGCF, CategoriesByTagRange)
{
    // Pairs of neighbouring tags pin the borders: 87 still gives service category 252, while 88
    // gives 253. The ranges have holes, too: 104 and 114 give 258, but 107 between them gives
    // 1538.
    const struct
    {
        int tag;
        int service;
        int event;
    } cases[] = {
        {62, 252, 1542},  {87, 252, 1542},  {88, 253, 1542},   {578, 253, 1542},  {93, 255, 1542},
        {95, 1538, 1542}, {104, 258, 1542}, {107, 1538, 1542}, {114, 258, 263},   {116, 258, 263},
        {1250, 258, 1542}, {188, 1536, 1540}, {792, 1536, 1542}, {1068, 254, 1542}, {1160, 256, 1542},
        {1200, 257, 1542}, {1362, 1537, 1542}, {1421, 1538, 1542}, {21, 1538, 259}, {501, 1538, 259},
        {65, 252, 261},   {205, 1538, 261}, {181, 1538, 260},  {186, 1538, 262},  {190, 1538, 1540},
        {212, 1538, 1541}, {220, 1538, 263}, {1426, 1538, 1542},
    };
    for (const auto& c : cases)
    {
        // Both functions are asked for each tag, whichever kind it is. Tag 62 has a service
        // category of its own (252) and gets 1542 as an event, tag 181 has an event category (260)
        // and gets 1538 as a service, and tag 95 gets 1538 and 1542.
        EXPECT_EQ(cCstaGCF::serviceCategory(c.tag), c.service) << c.tag;
        EXPECT_EQ(cCstaGCF::eventCategory(c.tag), c.event) << c.tag;
    }
}
