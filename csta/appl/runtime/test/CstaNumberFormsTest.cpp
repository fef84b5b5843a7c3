// A device's fully qualified number and business-group extension, from the
// subscriber and number data of a temporary node database.
#include "CstaCache.h"
#include "CstaCallContext.h"
#include "CstaXml.h"
#include "CstaUtils.h"
#include "CtigateEvent.h"
#include "DalDb.h"
#include "NdalNumber.h"
#include "RssSubscriber.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
// Each test works on a node database in a temporary directory and starts with an empty
// device-number cache. Both matter because several tests seed the same DN 30100, and an answer
// remembered from one would hide what the next has seeded.
class CstaNumberForms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DAL::dalSetDbPath(vyttest::makeTempDirForProcess("csta_number_forms") + "/node.db");
        // The cache is one object for the whole process and outlives a test, so it is emptied
        // before the first look-up and again in TearDown.
        CstaCacheDeviceFqn::get_instance().reset();
    }
    void TearDown() override { CstaCacheDeviceFqn::get_instance().reset(); }

    // A subscriber with its numbering facts and the number data's answer.
    static void subscriber(int index, const char* dn, bool publicNumber, const char* ext)
    {
        // A failed assertion here leaves only this helper: it is recorded, but the calling test
        // goes on with the data half seeded.
        ASSERT_EQ(RSS::rssSeedSubscriber(index, dn), RSS::RSS_OK);
        ASSERT_EQ(RSS::rssSeedSubscriberNumber(dn, publicNumber, ext), RSS::RSS_OK);
    }
};

class cDisplayEvent : public cCtigateEvent
{
public:
    explicit cDisplayEvent(const char* number) : m_number(number) {}
    bool getFQNFromDisplayInfo(const char* device, char* out) const override
    {
        // Without a number the device is written back and the result is false, so a caller has to
        // go by the result and not by the text.
        std::strcpy(out, m_number != nullptr ? m_number : device);
        return m_number != nullptr;
    }

private:
    const char* m_number;
};
} // namespace

TEST_F(CstaNumberForms, EachDeviceFormGetsItsNumberAndTheNotTranslatedFlag)
{
    subscriber(1, "30100", true, "");
    subscriber(2, "30101", false, "");
    subscriber(3, "30102", true, "");
    subscriber(4, "30103", true, "");
    subscriber(5, "30104", true, "");
    ASSERT_EQ(NDAL::ndalSeedFqn("30100", 0, "4930100", NDAL::NDAL_TON_INTERNATIONAL), NDAL::NDAL_SUCCESS);
    // The number type is the same as for 30100 but the subscriber is not public, so the missing
    // plus sign in the expected text is owed to that flag and not to the type.
    ASSERT_EQ(NDAL::ndalSeedFqn("30101", 0, "7730101", NDAL::NDAL_TON_INTERNATIONAL), NDAL::NDAL_SUCCESS);
    // The second argument is the code the number data will answer with. 5 and -1 count as
    // failures, where the DN comes back with the flag set; 0 and 28 count as successes.
    ASSERT_EQ(NDAL::ndalSeedFqn("30102", 5, "", 0), NDAL::NDAL_SUCCESS);
    ASSERT_EQ(NDAL::ndalSeedFqn("30103", 28, "", 0), NDAL::NDAL_SUCCESS);   // above the failure codes: success
    ASSERT_EQ(NDAL::ndalSeedFqn("30104", -1, "", 0), NDAL::NDAL_SUCCESS);

    struct
    {
        const char* device;
        const char* number;
        bool notTranslated;
    } const cases[] = {
        {"+49 30 100", "+49 30 100", false},   // already qualified: no look-up
        {"a@host", "a@host", false},           // a SIP URI
        {"77777", "77777", false},             // not a local subscriber
        {"30100", "+4930100", false},          // public: "+" in front
        {"30101", "7730101", false},           // private: as the number data wrote it
        {"30102", "30102", true},              // the number data failed
        {"30103", "30103", false},             // "success" above the failure codes: the DN as written back
        {"30104", "30104", true},              // a negative answer is a failure
    };
    for (const auto& c : cases)
    {
        char out[64] = "junk";
        // The flag starts as the opposite of what is expected, so a call that leaves it alone
        // fails the check; for 30102 it starts false and must become true.
        bool notTranslated = !c.notTranslated;
        EXPECT_STREQ(CstaGetInternationalNumFormat(c.device, out, nullptr, false, &notTranslated), c.number)
            << c.device;
        EXPECT_EQ(notTranslated, c.notTranslated) << c.device;
    }

    // Bad parameters: the empty text and the flag cleared.
    char out[64] = "junk";
    bool notTranslated = true;
    EXPECT_STREQ(CstaGetInternationalNumFormat("", out, nullptr, false, &notTranslated), "");
    EXPECT_FALSE(notTranslated);
    EXPECT_EQ(CstaGetInternationalNumFormat("30100", nullptr, nullptr, false, nullptr), nullptr);

    // Long texts are cut to 63 characters, never past the buffer.
    const std::string longDevice(100, '7');
    // All 64 bytes are filled, so no terminator is left over: the string read back has 63
    // characters only if the call itself writes the 0 into the last byte.
    std::memset(out, 'x', sizeof out);
    CstaGetInternationalNumFormat(longDevice.c_str(), out, nullptr, false, nullptr);
    EXPECT_EQ(std::string(out), longDevice.substr(0, 63));
    const std::string longPlus = "+" + longDevice;
    CstaGetInternationalNumFormat(longPlus.c_str(), out, nullptr, false, nullptr);
    EXPECT_EQ(std::string(out), longPlus.substr(0, 63));
}

TEST_F(CstaNumberForms, ANumberIsLookedUpOncePerMessage)
{
    subscriber(1, "30100", true, "");
    ASSERT_EQ(NDAL::ndalSeedFqn("30100", 0, "4930100", NDAL::NDAL_TON_NATIONAL), NDAL::NDAL_SUCCESS);
    char out[64];
    EXPECT_STREQ(CstaGetInternationalNumFormat("30100", out, nullptr, false, nullptr), "+4930100");

    // A change within the message is not seen; after the message it is.
    ASSERT_EQ(NDAL::ndalSeedFqn("30100", 5, "", 0), NDAL::NDAL_SUCCESS);
    bool notTranslated = true;
    EXPECT_STREQ(CstaGetInternationalNumFormat("30100", out, nullptr, false, &notTranslated), "+4930100");
    EXPECT_FALSE(notTranslated);
    // The reset stands for the end of a message. The next call looks the DN up again, meets code 5
    // and gives back the DN with the flag set.
    CstaCacheDeviceFqn::get_instance().reset();
    EXPECT_STREQ(CstaGetInternationalNumFormat("30100", out, nullptr, false, &notTranslated), "30100");
    EXPECT_TRUE(notTranslated);
}

TEST_F(CstaNumberForms, AnEventsDisplayNumberIsUsedOnlyWhenAskedFor)
{
    subscriber(1, "30100", true, "");
    ASSERT_EQ(NDAL::ndalSeedFqn("30100", 0, "4930100", NDAL::NDAL_TON_INTERNATIONAL), NDAL::NDAL_SUCCESS);
    const cDisplayEvent withNumber("+15550100");
    const cDisplayEvent without(nullptr);
    char out[64];
    // This call comes first, on an empty cache: if it remembered the event's number under the DN,
    // the next one, which does not ask for the event, would return +15550100 instead of the number
    // data's answer.
    EXPECT_STREQ(CstaGetInternationalNumFormat("30100", out, &withNumber, true, nullptr), "+15550100");
    EXPECT_STREQ(CstaGetInternationalNumFormat("30100", out, &withNumber, false, nullptr), "+4930100");
    EXPECT_STREQ(CstaGetInternationalNumFormat("30100", out, &without, true, nullptr), "+4930100");
    EXPECT_STREQ(CstaGetInternationalNumFormat("+4930100", out, &withNumber, true, nullptr), "+4930100");
}

TEST_F(CstaNumberForms, AnExtensionIsWrittenOnlyWhenTheSubscriberHasOne)
{
    subscriber(1, "30100", true, "4100");
    subscriber(2, "30101", true, "");
    char ext[64] = "before";
    CstaConvertDnToExt("30100", ext);
    EXPECT_STREQ(ext, "4100");
    std::strcpy(ext, "before");
    for (const char* dn : {"30101", "77777", ""})
    {
        CstaConvertDnToExt(dn, ext);
        EXPECT_STREQ(ext, "before") << dn;
    }
    // The key is cut to 41 characters: a longer DN finds the subscriber of
    // its first 41.
    const std::string key(41, '5');
    // Written field by field because the key and the DN differ here: the key is the subscriber's
    // ID, the DN is 30109, and the extension is seeded under the ID.
    RSS::SubscriberSvc rec;
    rec.m_SubscriberIndex = 3;
    std::strcpy(rec.m_SubscriberID, key.c_str());
    std::strcpy(rec.m_SubscriberDN, "30109");
    std::strcpy(rec.m_Status, "1");
    ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedSubscriberNumber(key.c_str(), false, "4300"), RSS::RSS_OK);
    // 43 characters go in; the first 41 are the seeded ID and the 99 behind them is dropped.
    CstaConvertDnToExt((key + "99").c_str(), ext);
    EXPECT_STREQ(ext, "4300");
}

TEST_F(CstaNumberForms, AContextsDeviceWriterCarriesItsNumberAndMarksOneThatIsNotKnown)
{
    subscriber(1, "30100", true, "");
    subscriber(2, "30102", true, "");
    ASSERT_EQ(NDAL::ndalSeedFqn("30100", 0, "4930100", NDAL::NDAL_TON_INTERNATIONAL), NDAL::NDAL_SUCCESS);
    ASSERT_EQ(NDAL::ndalSeedFqn("30102", 5, "", 0), NDAL::NDAL_SUCCESS);
    // 30102 is used twice: its look-up fails with code 5, so alone it is written as the DN with
    // the marker nk, while this event's display number replaces it and leaves no marker.
    const cDisplayEvent display("+15550102");
    struct
    {
        const char* dn;
        const cCtigateEvent* event;
        const char* number;
        const char* marker;
    } const cases[] = {
        {"30100", nullptr, "+4930100", ""},
        {"30102", nullptr, "30102", "nk"},
        {"77777", nullptr, "77777", ""},   // not a subscriber: nothing to complete
        {"30102", &display, "+15550102", ""},
    };
    for (const auto& c : cases)
    {
        cCstaCallContext ctx;
        CstaCopyText(ctx.m_deviceDN, sizeof ctx.m_deviceDN, c.dn);
        CstaCopyText(ctx.m_onsDevice, sizeof ctx.m_onsDevice, "30199");
        CstaCopyText(ctx.m_keyId, sizeof ctx.m_keyId, "+4930100");
        const std::unique_ptr<DeviceInSFRFormatWriter> writer(cCstaCallContext::CreateXMLWriter(ctx, c.event));
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(writer->Number(), c.number) << c.dn;
        EXPECT_EQ(writer->Dn(), c.dn);
        EXPECT_EQ(writer->OneNumberDevice(), "30199");
        EXPECT_EQ(writer->KeyId(), "+4930100");
        EXPECT_EQ(writer->NotKnownMarker(), c.marker) << c.dn;
    }
}
