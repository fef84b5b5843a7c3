// Device forms that depend on the application behind a connection: a
// gateway application (EID, extension, outside access code), an ordinary
// one, and business-group access lists.
#include "CstaCache.h"
#include "CstaConnectionRecord.h"
#include "CstaPelantrova.h"
#include "CstaPresentation.h"
#include "CstaReplication.h"
#include "CstaRouteRegisterRecord.h"
#include "CstaStoreFiles.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytData.h"
#include "DalAnswered.h"
#include "DalDb.h"
#include "RssBusinessGroup.h"
#include "RssSubscriber.h"
#include "SdalCstaAppOper.h"
#include "VytTestDirs.h"
#include "XlaData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
constexpr int32_t GATEWAY = 7;     // a gateway application with an access list
constexpr int32_t ORDINARY = 8;    // an application without operational data or list
constexpr int32_t UNKNOWN = 9;     // no connection

class CstaAppDeviceForms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string dir = vyttest::makeTempDirForProcess("csta_app_forms");
        ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
        ::unsetenv("VYT_CFG_FILE");
        CstaVytData::ReadAll();
        SetCstaStoreDir(dir);
        DAL::dalSetDbPath(dir + "/node.db");
        XLA::xlaSetDbPath(dir + "/xla.db");
        CstaCacheServiceId::get_instance().reset();
        CstaCacheCstaAppData::get_instance().reset();
        SetCstaReplicationSink([](const sRemoteMethodCall&) {});
        CstaConnectionRecord::detachStore();
        CstaConnectionRecord::setInstance(11);
        ASSERT_EQ(CstaConnectionRecord::rebuildMappingObjects(), 0);
        connect(GATEWAY, "127.0.0.21");
        connect(ORDINARY, "127.0.0.22");
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.21", SDAL::CSTA_APP_TYPE_EBG, "gw-1"), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.22", 0, ""), SDAL::SDAL_CSTA_OK);
        SDAL::sCstaAppOperData oper;
        oper.m_eid = "5551";
        oper.m_outsideAccessCode = "9";
        ASSERT_EQ(SDAL::sdalSeedCstaAppOperData("127.0.0.21", oper), SDAL::SDAL_CSTA_OK);
        for (int32_t bg : {3, 5})
            ASSERT_EQ(SDAL::sdalSeedCstaAppBgAccess("127.0.0.21", bg), SDAL::SDAL_CSTA_OK);
        // 30100 in group 3 with extension 100; 30200 in group 4, no extension;
        // 30300 in no group.
        subscriber(1, "30100", "3", "100");
        subscriber(2, "30200", "4", "");
        subscriber(3, "30300", "", "");
    }
    void TearDown() override
    {
        CstaConnectionRecord::detachStore();
        SetCstaReplicationSink(nullptr);
        CstaCacheServiceId::get_instance().reset();
        CstaCacheCstaAppData::get_instance().reset();
    }

    static void connect(int32_t handle, const char* remote)
    {
        CstaConnectionRecord r;
        r.m_connHandle = handle;
        r.m_connType = CONN_TYPE_TTUD;
        r.m_remoteAddr.ip.setIPAddress(remote);
        r.m_remoteAddr.port = 40000;
        r.m_localAddr.ip.setIPAddress("127.0.0.1");
        r.m_localAddr.port = 1040;
        ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemory(r), 0);
    }
    static void subscriber(int index, const char* dn, const char* bg, const char* ext)
    {
        RSS::SubscriberSvc rec;
        rec.m_SubscriberIndex = index;
        std::strcpy(rec.m_SubscriberID, dn);
        std::strcpy(rec.m_SubscriberDN, dn);
        std::strcpy(rec.m_Status, "1");
        std::strcpy(rec.m_BusinessGroupId, bg);
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
        ASSERT_EQ(RSS::rssSeedSubscriberNumber(dn, true, ext), RSS::RSS_OK);
    }
};
} // namespace

TEST_F(CstaAppDeviceForms, EidPlusExtensionUsesTheGatewaysEidOrTheDefault)
{
    struct
    {
        int32_t handle;
        const char* serviceId;
        const char* form;
    } const cases[] = {
        {GATEWAY, "30100", "5551100"},     // EID and extension
        {GATEWAY, "30200", "555130200"},   // no extension: EID and service id
        {ORDINARY, "30100", "000000100"},  // not a gateway: the default EID
        {UNKNOWN, "30100", "000000100"},
    };
    for (const auto& c : cases)
    {
        VString out{std::string_view("old")};
        CstaConvertSvcIDToEIDPlusExt(c.handle, c.serviceId, out);
        EXPECT_EQ(out.View(), c.form) << c.handle << " " << c.serviceId;
    }
}

// A gateway application with a business group names a subscriber by its
// extension inside that group: the same extension in another group is
// another subscriber, and an extension the group lacks stays as sent.
TEST_F(CstaAppDeviceForms, EidPlusExtensionFindsTheSubscriberOfTheGatewaysBusinessGroup)
{
    ASSERT_EQ(RSS::rssSeedBusinessGroup(3, "north"), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedBusinessGroup(4, "south"), RSS::RSS_OK);
    subscriber(4, "40100", "4", "100");
    struct
    {
        int32_t handle;
        int32_t bgIndex;
        const char* device;
        const char* converted;
    } const cases[] = {
        {GATEWAY, 3, "5551100", "30100"},
        {GATEWAY, 4, "5551100", "40100"},    // the same extension in the other group
        {GATEWAY, 3, "5551200", "5551200"},  // no such extension in the group
        {GATEWAY, 4, "5551", "5551"},        // nothing left after the EID
        {GATEWAY, 6, "5551100", "5551100"},  // no record of the group
        {GATEWAY, -1, "5551100", "5551100"}, // no group: the numbering plan (none here)
        {ORDINARY, 3, "5551100", "5551100"}, // not a gateway
    };
    for (const auto& c : cases)
    {
        SDAL::sCstaAppOperData oper;
        oper.m_eid = "5551";
        oper.m_bgIndex = c.bgIndex;
        ASSERT_EQ(SDAL::sdalSeedCstaAppOperData("127.0.0.21", oper), SDAL::SDAL_CSTA_OK);
        CstaCacheCstaAppData::get_instance().reset();
        VString device{std::string_view(c.device)};
        EXPECT_STREQ(CstaConvertEIDPlusExtensionToSvcID(c.handle, device), c.converted)
            << c.handle << " " << c.bgIndex << " " << c.device;
    }
}

TEST_F(CstaAppDeviceForms, ExtensionOrExternalNumberDropsOnlyTheGatewaysAccessCode)
{
    struct
    {
        int32_t handle;
        const char* serviceId;
        const char* display;
        const char* form;
    } const cases[] = {
        {GATEWAY, "30100", "", "100"},             // local with extension
        {GATEWAY, "30200", "9123", "30200"},       // local without extension
        {GATEWAY, "77777", "", "77777"},           // outside, no display number
        {GATEWAY, "77777", "0049977", "004977"},   // first "9" removed
        {ORDINARY, "77777", "0049977", "0049977"}, // no access code
    };
    for (const auto& c : cases)
    {
        VString out{std::string_view("old")};
        CstaConvSvcIdToExtOrExternalDn(c.handle, c.serviceId, c.display, out);
        EXPECT_EQ(out.View(), c.form) << c.handle << " " << c.serviceId << " " << c.display;
    }
}

// The devices of an outgoing message to a gateway application: the device
// the message is for in its EID-and-extension form, a subscriber here as its
// extension, and an outside number as written without the access code.
TEST_F(CstaAppDeviceForms, GatewayMessagesShowOutsideNumbersWithoutTheAccessCode)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<E><callingDevice><deviceIdentifier>90301234</deviceIdentifier></callingDevice>"
                                "<calledDevice><deviceIdentifier>Anna &lt;90405&gt;</deviceIdentifier></calledDevice>"
                                "<x><deviceID>30100</deviceID></x><y><deviceID>30200</deviceID></y></E>"));
    setupDevicesForPelantrova(GATEWAY, "30200", doc.document_element());
    const pugi::xml_node e = doc.document_element();
    EXPECT_STREQ(e.child("callingDevice").child("deviceIdentifier").text().get(), "0301234");
    EXPECT_STREQ(e.child("calledDevice").child("deviceIdentifier").text().get(), "0405");
    EXPECT_STREQ(e.child("x").child("deviceID").text().get(), "100");
    EXPECT_STREQ(e.child("y").child("deviceID").text().get(), "555130200");
}

// The form a device list shows a DN in: for a gateway application on a web
// service connection a subscriber here is its extension, the asking device
// its EID-and-extension form, and an outside DN stays as it is (no display
// number is given, so no access code comes off it).
TEST_F(CstaAppDeviceForms, PresentationFormOfListedDevices)
{
    constexpr int32_t SOAP_GATEWAY = 12;
    CstaConnectionRecord r;
    r.m_connHandle = SOAP_GATEWAY;
    r.m_connType = CONN_TYPE_SOAP;
    r.m_remoteAddr.ip.setIPAddress("127.0.0.21");
    r.m_remoteAddr.port = 40001;
    r.m_localAddr.ip.setIPAddress("127.0.0.1");
    r.m_localAddr.port = 1040;
    ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemory(r), 0);
    ASSERT_TRUE(CstaConnectionRecord::isConnectionHandleForPelantrova(SOAP_GATEWAY));
    struct
    {
        const char* dn;
        const char* self;
        const char* form;
    } const cases[] = {
        {"30100", "", "100"},               // a subscriber here: its extension
        {"30100", "30100", "5551100"},      // the asking device itself
        {"930999", "", "930999"},           // outside: unchanged, the 9 kept
        {"930999", "30100", "930999"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CstaPresentationForm(SOAP_GATEWAY, c.dn, c.self), c.form) << c.dn << " self " << c.self;
}

TEST_F(CstaAppDeviceForms, BusinessGroupAccessFollowsTheApplicationsList)
{
    struct
    {
        int32_t handle;
        const char* device;
        bool reaches;
    } const cases[] = {
        {GATEWAY, "301-00", true},    // group 3 is on the list; separators go
        {GATEWAY, "30200", false},    // group 4 is not
        {GATEWAY, "30300", false},    // no group
        {GATEWAY, "77777", false},    // nobody
        {GATEWAY, "", false},         // no text
        {ORDINARY, "30200", true},    // no list: every group
        {ORDINARY, "77777", true},
        {UNKNOWN, "30200", true},
    };
    for (const auto& c : cases)
    {
        VString device{std::string_view(c.device)};
        EXPECT_EQ(deviceBelongsToBGForIPAddress(c.handle, device), c.reaches) << c.handle << " " << c.device;
    }
    // The device becomes its service id with an access list or without.
    for (const int32_t handle : {GATEWAY, ORDINARY, UNKNOWN})
    {
        VString device{std::string_view("301-00")};
        deviceBelongsToBGForIPAddress(handle, device);
        EXPECT_EQ(device.View(), "30100") << handle;
    }
}

// Kept (the main loop), an application's access list is read once while the
// node database stays unchanged; a change is seen from the next message on.
TEST_F(CstaAppDeviceForms, TheAccessListIsKeptUntilTheNodeDatabaseChanges)
{
    auto& cache = CstaCacheBgAccess::get_instance();
    cache.keep(true);
    const auto nextMessage = [&] {
        CstaDataStamp::refresh();
        cache.reset();
        CstaCacheCstaAppData::get_instance().reset();
    };
    const auto reaches = [](const char* dn) {
        VString device{std::string_view(dn)};
        return deviceBelongsToBGForIPAddress(GATEWAY, device);
    };
    // Two messages: the first one's reads open the database (which moves
    // its generation, as a commit does).
    for (int message = 0; message < 2; ++message)
    {
        EXPECT_TRUE(reaches("30100"));
        EXPECT_FALSE(reaches("30200"));
        nextMessage();
    }
    std::vector<int32_t> groups;
    const DAL::sDalAnsweredCounts before = DAL::dalAnsweredCounts();
    EXPECT_TRUE(cache.groupsOf("127.0.0.21", groups));
    const DAL::sDalAnsweredCounts after = DAL::dalAnsweredCounts();
    EXPECT_EQ(groups, (std::vector<int32_t>{3, 5}));
    EXPECT_EQ(after.m_fromMemory + after.m_fromFile, before.m_fromMemory + before.m_fromFile)
        << "a kept list asks the database nothing";
    ASSERT_EQ(SDAL::sdalSeedCstaAppBgAccess("127.0.0.21", 4), SDAL::SDAL_CSTA_OK);
    EXPECT_FALSE(reaches("30200")) << "within a message the first answer stands";
    nextMessage();
    EXPECT_TRUE(reaches("30200")) << "the next message sees group 4";
    EXPECT_TRUE(cache.groupsOf("127.0.0.21", groups));
    EXPECT_EQ(groups, (std::vector<int32_t>{3, 4, 5}));
    // An address without a list reaches every group, kept or not.
    EXPECT_TRUE(cache.groupsOf("127.0.0.22", groups));
    EXPECT_TRUE(groups.empty());
    cache.keep(false);
    EXPECT_TRUE(cache.groupsOf("127.0.0.21", groups));
    EXPECT_EQ(groups, (std::vector<int32_t>{3, 4, 5}));
}

TEST_F(CstaAppDeviceForms, ApplicationSettingsAreReadOncePerMessageAndAMissingOneEachTime)
{
    CstaCacheCstaAppData::get_instance().reset();
    SDAL::cCstaAppData app;
    ASSERT_TRUE(CstaVytData::getAppData(GATEWAY, app));
    EXPECT_EQ(app.getCstaAppType(), SDAL::CSTA_APP_TYPE_EBG);
    // A change within the message is not seen; the next message sees it.
    ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.21", 0, ""), SDAL::SDAL_CSTA_OK);
    ASSERT_TRUE(CstaVytData::getAppData(GATEWAY, app));
    EXPECT_EQ(app.getCstaAppType(), SDAL::CSTA_APP_TYPE_EBG);
    CstaCacheCstaAppData::get_instance().reset();
    ASSERT_TRUE(CstaVytData::getAppData(GATEWAY, app));
    EXPECT_EQ(app.getCstaAppType(), 0);
    // An application without data is asked for again.
    connect(UNKNOWN + 1, "127.0.0.23");
    EXPECT_FALSE(CstaVytData::getAppData(UNKNOWN + 1, app));
    ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.23", 0, ""), SDAL::SDAL_CSTA_OK);
    EXPECT_TRUE(CstaVytData::getAppData(UNKNOWN + 1, app));
    EXPECT_EQ(app.getCstaAppIpAddr(), "127.0.0.23");
    CstaCacheCstaAppData::get_instance().reset();
}

// A route register id carries the device as the application knows it: a
// gateway application on its SOAP connection by EID and extension, any
// other application by its service id.
TEST_F(CstaAppDeviceForms, RouteRegisterIdsNameTheDeviceInTheApplicationsForm)
{
    CstaConnectionRecord soap;
    soap.m_connHandle = -2;
    soap.m_connType = CONN_TYPE_SOAP;
    soap.m_remoteAddr.ip.setIPAddress("127.0.0.21");
    soap.m_localAddr.ip.setIPAddress("127.0.0.1");
    ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemory(soap), 0);
    const struct
    {
        int32_t handle;
        const char* device;
        const char* inId;
    } cases[] = {
        {-2, "30100", "5551100"},       // gateway: EID and extension
        {-2, "30200", "555130200"},     // gateway, no extension: EID and service id
        {GATEWAY, "30100", "30100"},    // the gateway's plain TCP link is no SOAP client
        {ORDINARY, "30100", "30100"},
    };
    for (const auto& c : cases)
    {
        char id[39];
        CstaRouteRegisterRecord::createRouteRegId(c.device, c.handle, id);
        ASSERT_GT(std::strlen(id), 6u);
        EXPECT_EQ(id[0], 'R');
        EXPECT_STREQ(id + 6, c.inId) << c.handle << " " << c.device;
    }
}
