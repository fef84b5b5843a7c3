// Service ids of devices as applications name them, from the subscriber and
// translation data of a temporary node and its own country code 49.
#include "CstaCache.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytData.h"
#include "DalDb.h"
#include "RssSubscriber.h"
#include "VytTestDirs.h"
#include "XlaData.h"
#include "XlaTranslator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace
{
class CstaServiceIds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string dir = vyttest::makeTempDirForProcess("csta_service_ids");
        ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
        ::unsetenv("VYT_CFG_FILE");
        std::filesystem::create_directories(dir + "/etc");
        std::ofstream(dir + "/etc/config") << "Quv/Main/OwnCountryCode = 49\n";
        CstaVytData::ReadAll();
        DAL::dalSetDbPath(dir + "/node.db");
        XLA::xlaSetDbPath(dir + "/xla.db");
        CstaCacheServiceId::get_instance().reset();
        publicSubscriber(1, "3012345");
        ASSERT_EQ(RSS::rssSeedSubscriber(2, "3099"), RSS::RSS_OK);   // private
        ASSERT_EQ(XLA::xlaProvisionCountryCode("49", 2), 0);
        ASSERT_EQ(XLA::xlaProvisionCountryCode("1", 3), 0);
    }
    void TearDown() override { CstaCacheServiceId::get_instance().reset(); }

    static void publicSubscriber(int index, const char* dn)
    {
        ASSERT_EQ(RSS::rssSeedSubscriber(index, dn), RSS::RSS_OK);
        ASSERT_EQ(RSS::rssSeedSubscriberNumber(dn, true, ""), RSS::RSS_OK);
    }
};
} // namespace

TEST_F(CstaServiceIds, EachDeviceFormComesBackAsItsServiceId)
{
    ASSERT_EQ(CstaVytData::GetText(cstakey::OwnCountryCode), "49");
    struct
    {
        const char* device;
        const char* serviceId;
    } const cases[] = {
        {"BBBB", "BBBB"},                  // the bulk-monitor device
        {"+49 (30) a@host", "+49 (30) a@host"},   // a SIP URI: never converted
        {"301 (23)-45", "3012345"},        // separators of a public subscriber
        {"+49 3012345", "3012345"},        // own country code in front
        {"+1 301.2345", "3012345"},        // another country code
        {"3099", "3099"},                  // a private subscriber as written
        {"+3099", "3099"},                 // a private number with "+": not a subscriber form
        {"+49 3099", "493099"},            // own country code before a private number
        {"+49 77", "4977"},                // nobody: the separator-free number
        {"-( )-", ""},                     // nothing left once the separators are gone
    };
    for (const auto& c : cases)
    {
        VString device{std::string_view(c.device)};
        RSS::SubscriberSvc entry;
        EXPECT_TRUE(CstaGetServiceID(device, entry)) << c.device;
        EXPECT_EQ(device.View(), c.serviceId) << c.device;
    }
    VString empty;
    RSS::SubscriberSvc entry;
    EXPECT_FALSE(CstaGetServiceID(empty, entry));

    // The entry is the one of the service id found.
    VString device{std::string_view("+49 3012345")};
    CstaGetServiceID(device, entry);
    EXPECT_EQ(entry.m_SubscriberIndex, 1);
    EXPECT_EQ(entry.m_PublicNumber, 1);
}

TEST_F(CstaServiceIds, AConversionIsKeptForTheMessageAndLocalSubscribersAreFoundThroughIt)
{
    VString device{std::string_view("+49 3012345")};
    EXPECT_STREQ(CstaGetServiceID(device), "3012345");
    // The number itself becomes a subscriber within the message: not seen
    // until the next one.
    publicSubscriber(3, "493012345");
    device.Set("+49 3012345");
    EXPECT_STREQ(CstaGetServiceID(device), "3012345");
    CstaCacheServiceId::get_instance().reset();
    device.Set("+49 3012345");
    EXPECT_STREQ(CstaGetServiceID(device), "493012345");

    // A private number written with "+" comes back separator-free, and that
    // is a subscriber.
    for (const char* dn : {"+1 3012345", "3099", "+3099", "3012345"})
        EXPECT_TRUE(isLocalSubscriber(dn)) << dn;
    for (const char* dn : {"+49 77", "a@host", ""})
        EXPECT_FALSE(isLocalSubscriber(dn)) << dn;
}

TEST_F(CstaServiceIds, KeptFromMessageToMessageUntilWhatTheyAreReadFromChanges)
{
    // Each change moves the stamp of one source: the subscriber data, the
    // settings, the translation data. The answer read before it is kept
    // within the message and dropped at the next message.
    CstaDataStamp::refresh();
    CstaCacheServiceId::get_instance().keep(true);
    const auto serviceId = [](const char* text) {
        VString device{std::string_view(text)};
        return std::string(CstaGetServiceID(device));
    };
    const auto nextMessage = [] {
        CstaDataStamp::refresh();
        CstaCacheServiceId::get_instance().reset();
    };
    const std::string dir = std::getenv("VYT_NODE_DIR");
    const struct
    {
        const char* what;
        const char* device;
        const char* before;
        std::function<void()> change;
        const char* after;
    } cases[] = {
        {"subscriber data", "+49 3012345", "3012345", [] { publicSubscriber(3, "493012345"); }, "493012345"},
        {"settings", "+44 3012345", "443012345",
         [&dir] {
             std::ofstream(dir + "/etc/config") << "Quv/Main/OwnCountryCode = 44\n";
             CstaVytData::ReadAll();
         },
         "3012345"},
        {"translation data", "+33 3012345", "333012345", [] { ASSERT_EQ(XLA::xlaProvisionCountryCode("33", 2), 0); },
         "3012345"},
    };
    for (const auto& c : cases)
    {
        nextMessage();
        EXPECT_EQ(serviceId(c.device), c.before) << c.what;
        nextMessage();
        EXPECT_EQ(serviceId(c.device), c.before) << c.what;
        c.change();
        EXPECT_EQ(serviceId(c.device), c.before) << c.what << ": within the message";
        nextMessage();
        EXPECT_EQ(serviceId(c.device), c.after) << c.what << ": at the next message";
    }
    CstaCacheServiceId::get_instance().keep(false);
}

TEST_F(CstaServiceIds, CountryCodesAreTheLongestProvisionedPrefixOfDigits)
{
    ASSERT_EQ(XLA::xlaProvisionCountryCode("491", 0), 0);
    struct
    {
        const char* number;
        int rc;
        int ccLen;
    } const cases[] = {
        {"4930123", 0, 2}, {"4910", 0, 3}, {"130", 0, 1}, {"7712", 0, 0}, {"", 1, 0}, {"49a", 1, 0}, {"+4930", 1, 0},
    };
    for (const auto& c : cases)
    {
        XLA::XlaE164InfoReqMsg request;
        std::strcpy(request.m_dn, c.number);
        XLA::XlaE164InfoReplyMsg reply;
        EXPECT_EQ(XLA::XlaTranslator::getE164DnInfo(request, reply), c.rc) << c.number;
        EXPECT_EQ(reply.m_ccLen, c.ccLen) << c.number;
    }
    XLA::XlaE164InfoReqMsg unterminated;
    std::memset(unterminated.m_dn, '1', sizeof unterminated.m_dn);
    XLA::XlaE164InfoReplyMsg reply;
    EXPECT_EQ(XLA::XlaTranslator::getE164DnInfo(unterminated, reply), 1);
    EXPECT_EQ(XLA::xlaProvisionCountryCode("4a", 0), 1);
}
