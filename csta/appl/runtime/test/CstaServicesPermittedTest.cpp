// The services permitted written into an event: each service once under its
// group, whatever the list repeats and whatever the group held before, as
// the paths of the services would set them; the extended list left out
// only of an element without extensions that no receiver takes it for.
#include "CstaServicesPermitted.h"
#include "CstaTags.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace csta_services_permitted_test
{
class CstaServicesPermitted : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int dup = 0;
        ASSERT_TRUE(InitCSTATags(CSTA_RULES_FILE, dup));
    }
    static std::unique_ptr<cElementBase> parsed(const char* text)
    {
        std::unique_ptr<cElementBase> e;
        EXPECT_EQ(cElementBase::Parse(text, std::strlen(text), GetCSTATags(), sXmlLimits{}, e), XML_OK) << text;
        return e;
    }
    static std::string text(const cElementBase& e)
    {
        std::string xml;
        EXPECT_TRUE(e.BuildToXML(xml, true));
        return xml;
    }
    static std::string name(int tag) { return GetCSTATags().GetStringFromId(tag); }
};

// The reference: every group found or made, then each service of a group
// found by its path (the first of its local name) or made, set to "true".
void byPaths(cElementBase& e, const std::vector<unsigned>& services)
{
    const auto name = [](int tag) { return std::string(GetCSTATags().GetStringFromId(tag)); };
    for (int g : {41, 42, 43, 44, 45})
        if (!e.GetNode(name(46) + "/" + name(g)))
            e.AddElement(name(46) + "/" + name(g));
    for (unsigned id : services)
    {
        const int group = id >= 62 && id <= 87 ? 41 : (id >= 88 && id <= 92) || id == 578 ? 42 : 0;
        if (group == 0)
            continue;
        const std::string path = name(46) + "/" + name(group) + "/" + name(static_cast<int>(id));
        e.SetData(path, "true");
    }
}

TEST_F(CstaServicesPermitted, EachServiceOnceWhereItsPathPutsIt)
{
    const char* const starts[] = {
        "<DeliveredEvent><cause>normal</cause></DeliveredEvent>",
        // a group holding a service of the list already, set to false
        "<DeliveredEvent><servicesPermitted><callControlServices><holdCall>false</holdCall>"
        "</callControlServices></servicesPermitted></DeliveredEvent>",
        // a group with a text only
        "<DeliveredEvent><servicesPermitted><callControlServices>x</callControlServices></servicesPermitted>"
        "</DeliveredEvent>",
    };
    const std::vector<std::vector<unsigned>> lists = {
        {62, 69, 79, 86, 88, 578},
        {69, 69, 86, 69, 578, 578},  // repeats
        {79, 119, 2433, 79},         // ids of no group
        {},
    };
    for (const char* start : starts)
        for (const std::vector<unsigned>& services : lists)
        {
            const auto expected = parsed(start);
            const auto got = parsed(start);
            byPaths(*expected, services);
            CstaAddServicesPermitted(*got, services);
            EXPECT_EQ(text(*got), text(*expected)) << start << " with " << services.size() << " services";
            // A second list adds to what the first set, each still once.
            byPaths(*expected, {69, 88, 62});
            CstaAddServicesPermitted(*got, {69, 88, 62});
            EXPECT_EQ(text(*got), text(*expected)) << start << ", then a second list";
        }
}

// While a sender holds the element as one whose list nobody takes, the list
// (and the extensions made for it) is left out of an element without
// extensions; another element, or one with extensions, gets it as ever.
TEST_F(CstaServicesPermitted, TheExtendedListIsLeftOutOnlyWhileUnwantedAndWithoutExtensions)
{
    const char* const plain = "<DeliveredEvent><cause>normal</cause></DeliveredEvent>";
    const char* const privateData =
        "<DeliveredEvent><extensions><privateData><private><x>1</x></private></privateData></extensions>"
        "</DeliveredEvent>";
    const std::string list = name(2432);
    for (const char* start : {plain, privateData})
    {
        const bool extensions = start == privateData;
        const auto unwanted = parsed(start);
        const auto other = parsed(start);
        {
            const cExtendedListUnwanted scope(*unwanted);
            CstaAddServicesPermittedParam(*unwanted, {69, 2433});
            CstaAddServicesPermittedParam(*other, {69, 2433});
        }
        EXPECT_EQ(unwanted->HasElement("extensions/privateData/private/" + list), extensions) << start;
        EXPECT_EQ(unwanted->HasElement("extensions"), extensions) << start;
        EXPECT_TRUE(unwanted->HasElement(name(46) + "/" + name(41) + "/" + name(69))) << start;
        EXPECT_TRUE(other->HasElement("extensions/privateData/private/" + list + "/" + name(2433))) << start;
        // Once the scope ended, the element gets the list again.
        CstaAddServicesPermittedParam(*unwanted, {69});
        EXPECT_TRUE(unwanted->HasElement("extensions/privateData/private/" + list)) << start;
    }
}
} // namespace csta_services_permitted_test
