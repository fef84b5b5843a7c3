// Subscriber look-ups kept per call: asked once per call, kind and address,
// apart for each call, gone with the call's objects, never kept without a
// call name, and the table bounded.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "CstaCallLookups.h"
#include "CstaCallStore.h"
#include "CstaEventList.h"
#include "CstaQuery.h"
#include "CstaDevices.h"
#include "DalChangeWatch.h"
#include "DalDb.h"
#include "RssSubscriber.h"
#include "SdalCstaApp.h"
#include "SdalSvcData.h"
#include "UceGlobals.h"
#include "VytTestDirs.h"
#include "XlaData.h"
#include "XlaSeed.h"

namespace
{
sCommonContextId callNamed(uint32_t n)
{
    sCommonContextId id{};
    id.contextName[0] = 0xFF;
    std::memcpy(id.contextName + 8, &n, sizeof n);
    return id;
}

class CstaCallLookupsTest : public ::testing::Test
{
protected:
    // Files that cannot be watched: the answers are kept per call only.
    void SetUp() override
    {
        m_saved = UceCurrCtxname;
        XLA::xlaSetDbPath("/nonexistent-cstalookups/translation.db");
        DAL::dalSetDbPath("/nonexistent-cstalookups/node.db");
    }
    void TearDown() override
    {
        for (uint32_t n = 0; n <= kCstaKeptLookupCalls + 1; ++n)
            CstaDropKeptLookups(callNamed(n));
        UceCurrCtxname = m_saved;
        XLA::xlaSetDbPath("");
        DAL::dalSetDbPath("");
    }
    // Asks kind for address in the current call; counts the real questions.
    // read: the answer is read from the data (later calls may take it), else
    // a bool only the call keeps.
    bool ask(eCstaLookup kind, const std::string& address, bool answer)
    {
        return CstaKeptLookup(kind, address, [&] {
            ++m_asked;
            return answer;
        });
    }
    // With a node database (m_readsData), the question reads the service
    // data of 2001 as a real one reads its table.
    bool askRead(eCstaLookup kind, const std::string& address, bool answer, bool read = true)
    {
        return CstaKeptLookup(kind, address, [&] {
            ++m_asked;
            if (m_readsData)
            {
                SDAL::sCstaSvcData record;
                std::strcpy(record.m_hdr.m_dn, "2001");
                record.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_CSTA;
                SDAL::SdalSvcDataModifier::readCstaServiceData(record);
            }
            return sCstaAsked{answer, read};
        });
    }
    sCommonContextId m_saved{};
    int m_asked = 0;
    bool m_readsData = false;
};
}  // namespace

TEST_F(CstaCallLookupsTest, AskedOncePerCallKindAndAddress)
{
    UceCurrCtxname = callNamed(1);
    EXPECT_TRUE(ask(eCstaLookup::HuntGroupPilot, "2001", true));
    EXPECT_TRUE(ask(eCstaLookup::HuntGroupPilot, "2001", false)) << "the kept answer";
    EXPECT_EQ(m_asked, 1);
    EXPECT_FALSE(ask(eCstaLookup::HuntGroupAgent, "2001", false)) << "another kind is asked";
    EXPECT_FALSE(ask(eCstaLookup::HuntGroupPilot, "2002", false)) << "another address is asked";
    EXPECT_EQ(m_asked, 3);

    UceCurrCtxname = callNamed(2);
    EXPECT_FALSE(ask(eCstaLookup::HuntGroupPilot, "2001", false)) << "another call asks again";
    EXPECT_EQ(m_asked, 4);

    CstaDropCallLocal(callNamed(1));
    UceCurrCtxname = callNamed(1);
    EXPECT_FALSE(ask(eCstaLookup::HuntGroupPilot, "2001", false)) << "the call's end drops its answers";
    EXPECT_EQ(m_asked, 5);
}

// The call's entry is freed whenever it empties (a bundle sent, the text of a
// negative response cleared) while the call goes on: its answers stay until
// the call ends.
TEST_F(CstaCallLookupsTest, AnEmptiedEntryKeepsTheCallsAnswers)
{
    UceCurrCtxname = callNamed(3);
    EXPECT_TRUE(ask(eCstaLookup::HuntGroupAgent, "5001", true));
    cCstaEventList* bundle = cCstaEventList::CreateEventList(1, CSTA_EVENT_DELIVERED, nullptr);
    CstaSetCurrentEventList(bundle);
    ASSERT_EQ(CstaCallLocalCount(), 1u);
    cCstaEventList::DestroyEventList(bundle);  // as a send does: the list freed, then cleared
    CstaSetCurrentEventList(nullptr);
    EXPECT_EQ(CstaCallLocalCount(), 0u) << "the emptied entry is freed";
    EXPECT_TRUE(ask(eCstaLookup::HuntGroupAgent, "5001", false)) << "the kept answer after a bundle";

    CstaSetOnsDeviceText(1, "5002");
    CstaSetOnsDeviceText(1, "");
    EXPECT_EQ(CstaCallLocalCount(), 0u);
    EXPECT_TRUE(ask(eCstaLookup::HuntGroupAgent, "5001", false)) << "the kept answer after the text is cleared";
    EXPECT_EQ(m_asked, 1);

    CstaDropCallLocal(callNamed(3));
    EXPECT_FALSE(ask(eCstaLookup::HuntGroupAgent, "5001", false)) << "asked again once the call ended";
    EXPECT_EQ(m_asked, 2);
}

// A call's entry is found by the whole of its 16-byte name, bytes and not
// text: two calls whose names differ in one byte anywhere, also past a zero
// byte or with their halves swapped, keep their pending bundles apart.
TEST_F(CstaCallLookupsTest, CallEntriesAreKeptApartByTheWholeName)
{
    struct sCase
    {
        const char* what;
        int at;  // the byte the second name changes
        bool swapHalves;
    };
    const sCase cases[] = {
        {"the first byte", 0, false},
        {"the last byte", 15, false},
        {"a byte past a zero byte", 5, false},
        {"the halves swapped", -1, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sCommonContextId first{};
        const uint8_t bytes[16] = {0xFF, 0x01, 0x00, 0x00, 0x00, 0x07, 0, 0, 0x11, 0x22, 0, 0, 0, 0, 0, 0x33};
        std::memcpy(first.contextName, bytes, sizeof bytes);
        sCommonContextId second = first;
        if (c.swapHalves)
        {
            std::memcpy(second.contextName, first.contextName + 8, 8);
            std::memcpy(second.contextName + 8, first.contextName, 8);
        }
        else
            second.contextName[c.at] = static_cast<uint8_t>(second.contextName[c.at] ^ 0x5A);

        cCstaEventList* bundleOfFirst = cCstaEventList::CreateEventList(1, CSTA_EVENT_DELIVERED, nullptr);
        UceCurrCtxname = first;
        CstaSetCurrentEventList(bundleOfFirst);
        UceCurrCtxname = second;
        EXPECT_EQ(CstaCurrentEventList(), nullptr) << "the other call has no bundle";
        EXPECT_EQ(CstaFindCallLocal(second), nullptr);

        cCstaEventList* bundleOfSecond = cCstaEventList::CreateEventList(1, CSTA_EVENT_ESTABLISHED, nullptr);
        CstaSetCurrentEventList(bundleOfSecond);
        EXPECT_EQ(CstaCallLocalCount(), 2u);
        UceCurrCtxname = first;
        EXPECT_EQ(CstaCurrentEventList(), bundleOfFirst);

        CstaDropCallLocal(first);  // frees the first call's bundle
        EXPECT_EQ(CstaFindCallLocal(first), nullptr);
        ASSERT_NE(CstaFindCallLocal(second), nullptr) << "the other call's entry stays";
        EXPECT_EQ(CstaFindCallLocal(second)->m_eventList, bundleOfSecond);
        CstaDropCallLocal(second);
        EXPECT_EQ(CstaCallLocalCount(), 0u);
    }
}

TEST_F(CstaCallLookupsTest, ACallWithoutNameKeepsNothing)
{
    EXPECT_FALSE(CstaLookupStampNow().keepable());
    UceCurrCtxname = sCommonContextId{};
    EXPECT_TRUE(ask(eCstaLookup::AcdCallDistribution, "5001", true));
    EXPECT_FALSE(ask(eCstaLookup::AcdCallDistribution, "5001", false));
    EXPECT_EQ(m_asked, 2);
    EXPECT_EQ(CstaKeptLookupCalls(), 0u);
}

TEST_F(CstaCallLookupsTest, TheTableIsBounded)
{
    for (uint32_t n = 1; n <= kCstaKeptLookupCalls + 1; ++n)
    {
        UceCurrCtxname = callNamed(n);
        ask(eCstaLookup::HuntGroupAgent, "3001", false);
        ASSERT_LE(CstaKeptLookupCalls(), kCstaKeptLookupCalls);
    }
    EXPECT_EQ(CstaKeptLookupCalls(), 1u) << "emptied when full; the new call's answer kept";
}

// With the node database and the translation file watched, an answer is
// kept from one call to the next until either changes; a call that has an
// answer keeps it for the rest of the call.
class CstaCallLookupsNodeTest : public CstaCallLookupsTest
{
protected:
    // The files' changes so far are seen by the next stamp (the watch reads
    // its events at once after a commit it is told of, else a millisecond
    // later).
    static void changesSeen() { DAL::dalNoteCommit(); }
    void SetUp() override
    {
        CstaCallLookupsTest::SetUp();
        const std::string dir = vyttest::makeTempDirForProcess("cstalookups_");
        XLA::xlaSetDbPath(dir + "/translation.db");
        DAL::dalSetDbPath(dir + "/node.db");
        std::ofstream(dir + "/seed.txt") << "endpoint 1 8\nalias 2001 1\n";
        std::string error;
        ASSERT_EQ(XLA::xlaSeedFile(dir + "/seed.txt", error), 0) << error;
        ASSERT_EQ(SDAL::sdalSeedServiceData("2001", SDAL::SDAL_SVC_CSTA, "1,0,2"), SDAL::SDAL_OK);
        changesSeen();
        m_readsData = true;
    }
};

TEST_F(CstaCallLookupsNodeTest, AnAnswerOutlivesItsCallUntilTheDataChanges)
{
    ASSERT_TRUE(CstaLookupStampNow().keepable()) << "both files watched";
    UceCurrCtxname = callNamed(11);
    EXPECT_TRUE(askRead(eCstaLookup::HuntGroupPilot, "2001", true));
    EXPECT_FALSE(askRead(eCstaLookup::HuntGroupAgent, "2001", false));
    CstaDropCallLocal(callNamed(11));
    EXPECT_EQ(CstaKeptNodeAnswers(), 2u);

    UceCurrCtxname = callNamed(12);
    EXPECT_TRUE(askRead(eCstaLookup::HuntGroupPilot, "2001", false)) << "kept from the earlier call";
    EXPECT_FALSE(askRead(eCstaLookup::HuntGroupAgent, "2001", true)) << "kept from the earlier call";
    EXPECT_EQ(m_asked, 2);
    EXPECT_TRUE(askRead(eCstaLookup::HuntGroupPilot, "2002", true)) << "another address is asked";
    EXPECT_EQ(m_asked, 3);

    // A commit to the node database: later calls ask again, the call that
    // has its answers keeps them.
    ASSERT_EQ(SDAL::sdalSeedServiceData("2003", SDAL::SDAL_SVC_CSTA, "1,0,2"), SDAL::SDAL_OK);
    changesSeen();
    EXPECT_TRUE(askRead(eCstaLookup::HuntGroupPilot, "2001", false)) << "the call's own answer";
    EXPECT_EQ(m_asked, 3);
    UceCurrCtxname = callNamed(13);
    EXPECT_FALSE(askRead(eCstaLookup::HuntGroupPilot, "2001", false)) << "asked again after the change";
    EXPECT_EQ(m_asked, 4);

    // A change of the translation file does the same.
    CstaDropCallLocal(callNamed(13));
    UceCurrCtxname = callNamed(14);
    EXPECT_FALSE(askRead(eCstaLookup::HuntGroupPilot, "2001", true)) << "kept under the new stamp";
    EXPECT_EQ(m_asked, 4);
    std::string error;
    const std::string seed = XLA::xlaDbPath() + ".more";
    std::ofstream(seed) << "endpoint 2 8\nalias 2002 2\n";
    ASSERT_EQ(XLA::xlaSeedFile(seed, error), 0) << error;
    changesSeen();
    UceCurrCtxname = callNamed(15);
    EXPECT_TRUE(askRead(eCstaLookup::HuntGroupPilot, "2001", true)) << "asked again after the change";
    EXPECT_EQ(m_asked, 5);
}

// Within one task (an engine message) the stamps are taken once, yet a
// commit of the data layer to either file, or another file named, is seen
// by the task's next look as it is outside a task.
TEST_F(CstaCallLookupsNodeTest, WithinOneTaskACommitOrAnotherFileIsSeenAtOnce)
{
    struct sTaskEnd
    {
        ~sTaskEnd() { DAL::dalTaskEnd(); }
    } taskEnd;
    DAL::dalTaskBegin();
    uint32_t call = 61;
    const auto nextCall = [&] {
        CstaDropCallLocal(callNamed(call));
        UceCurrCtxname = callNamed(++call);
    };
    UceCurrCtxname = callNamed(call);
    EXPECT_TRUE(askRead(eCstaLookup::HuntGroupPilot, "2001", true));
    nextCall();
    EXPECT_TRUE(askRead(eCstaLookup::HuntGroupPilot, "2001", false)) << "kept from the earlier call of the task";
    ASSERT_EQ(m_asked, 1);

    std::string error;
    const std::string moreSeed = XLA::xlaDbPath() + ".more";
    std::ofstream(moreSeed) << "endpoint 2 8\nalias 2002 2\n";
    const struct
    {
        const char* what;
        bool (*commit)(const std::string& seed, std::string& error);
    } commits[] = {
        {"a commit to the service data",
         [](const std::string&, std::string&) {
             return SDAL::sdalSeedServiceData("2001", SDAL::SDAL_SVC_CSTA, "1,0,3") == SDAL::SDAL_OK;
         }},
        {"a commit to the translation file",
         [](const std::string& seed, std::string& e) { return XLA::xlaSeedFile(seed, e) == 0; }},
    };
    int asked = m_asked;
    for (const auto& c : commits)
    {
        ASSERT_TRUE(c.commit(moreSeed, error)) << c.what << ": " << error;
        changesSeen();
        nextCall();
        EXPECT_FALSE(askRead(eCstaLookup::HuntGroupPilot, "2001", false)) << c.what << ": asked again";
        EXPECT_EQ(m_asked, ++asked) << c.what;
        nextCall();
        EXPECT_FALSE(askRead(eCstaLookup::HuntGroupPilot, "2001", true)) << c.what << ": kept under the new stamp";
        EXPECT_EQ(m_asked, asked) << c.what;
    }

    const sCstaLookupStamp before = CstaLookupStampNow();
    ASSERT_TRUE(before.keepable());
    const std::string nodePath = DAL::dalDbPath();
    DAL::dalSetDbPath("/nonexistent-cstalookups/node.db");
    EXPECT_FALSE(CstaLookupStampNow().keepable()) << "another node database named within the task";
    DAL::dalSetDbPath(nodePath);
    EXPECT_FALSE(CstaLookupStampNow() == before) << "the file named again: a new stamp";
    XLA::xlaSetDbPath("/nonexistent-cstalookups/translation.db");
    EXPECT_FALSE(CstaLookupStampNow().keepable()) << "another translation file named within the task";
}

// Writes of tables the questions did not read (the monitors' table a
// MonitorStart writes, a call's shared data) keep the answers for later
// calls; one of the table they read does not.
TEST_F(CstaCallLookupsNodeTest, AnAnswerOutlivesWritesOfTablesItDidNotRead)
{
    UceCurrCtxname = callNamed(51);
    EXPECT_TRUE(askRead(eCstaLookup::HuntGroupPilot, "2001", true));
    CstaDropCallLocal(callNamed(51));
    ASSERT_EQ(m_asked, 1);
    SDAL::cCstaAppData app;
    app.setCstaAppIpAddr("10.1.2.3");
    SDAL::cActiveDevice device;
    device.setCstaDeviceId("2001");
    ASSERT_EQ(SDAL::sdalSeedCstaApp("10.1.2.3", 0, ""), SDAL::SDAL_CSTA_OK);
    const struct
    {
        const char* what;
        int (*write)(const SDAL::cCstaAppData&, const SDAL::cActiveDevice&, bool, bool);
    } writes[] = {
        {"a monitor started", SDAL::sdalCstaAppDataModifier::startMonitoring},
        {"a monitor stopped", SDAL::sdalCstaAppDataModifier::stopMonitoring},
    };
    uint32_t call = 52;
    for (const auto& w : writes)
    {
        ASSERT_EQ(w.write(app, device, false, false), SDAL::SDAL_CSTA_OK) << w.what;
        changesSeen();
        UceCurrCtxname = callNamed(call);
        EXPECT_TRUE(askRead(eCstaLookup::HuntGroupPilot, "2001", false)) << w.what << ": kept";
        CstaDropCallLocal(callNamed(call++));
    }
    EXPECT_EQ(m_asked, 1);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2001", SDAL::SDAL_SVC_CSTA, "1,0,3"), SDAL::SDAL_OK);
    changesSeen();
    UceCurrCtxname = callNamed(call);
    EXPECT_FALSE(askRead(eCstaLookup::HuntGroupPilot, "2001", false)) << "asked again after its table changed";
    EXPECT_EQ(m_asked, 2);
}

TEST_F(CstaCallLookupsNodeTest, ACallWithoutNameNeitherKeepsNorTakesAnAnswer)
{
    UceCurrCtxname = callNamed(21);
    EXPECT_TRUE(askRead(eCstaLookup::SerialRinging, "2001", true));
    UceCurrCtxname = sCommonContextId{};
    EXPECT_FALSE(askRead(eCstaLookup::SerialRinging, "2001", false)) << "asked, not taken from the earlier call";
    EXPECT_FALSE(askRead(eCstaLookup::SerialRinging, "2002", false));
    EXPECT_EQ(m_asked, 3);
    EXPECT_EQ(CstaKeptNodeAnswers(), 1u);
}

// A failed read answers the call, which keeps it; a later call asks again.
// So does an answer given as a plain bool.
TEST_F(CstaCallLookupsNodeTest, OnlyAnswersReadFromTheDataOutliveTheirCall)
{
    UceCurrCtxname = callNamed(31);
    EXPECT_FALSE(askRead(eCstaLookup::HuntGroupPilot, "2001", false, false));
    EXPECT_FALSE(askRead(eCstaLookup::HuntGroupPilot, "2001", true, false)) << "the call keeps it";
    EXPECT_FALSE(ask(eCstaLookup::HuntGroupAgent, "2001", false));
    EXPECT_EQ(m_asked, 2);
    EXPECT_EQ(CstaKeptNodeAnswers(), 0u);
    UceCurrCtxname = callNamed(32);
    EXPECT_TRUE(askRead(eCstaLookup::HuntGroupPilot, "2001", true)) << "asked again by the next call";
    EXPECT_TRUE(ask(eCstaLookup::HuntGroupAgent, "2001", true)) << "asked again by the next call";
    EXPECT_EQ(m_asked, 4);
}

// The subscriber's CSTA service record and fully qualified number are read
// once and kept for every later read, until the node database changes: a
// read after the change sees the new data.
TEST_F(CstaCallLookupsNodeTest, KeptRecordsFollowTheData)
{
    // The subscriber's number; the first read of its table makes the table
    // (a commit of its own) before the reads below.
    ASSERT_EQ(RSS::rssSeedSubscriber(7, "2001"), RSS::RSS_OK);
    char fqn[64] = {};
    ASSERT_TRUE(CstaLookUpFqn("2001", fqn, sizeof fqn));
    const std::string number = fqn;
    changesSeen();

    UceCurrCtxname = callNamed(41);
    SDAL::sCstaSvcData record;
    ASSERT_TRUE(IsCstaActive("2001", &record));
    EXPECT_EQ(record.m_phoneType, 2);
    EXPECT_FALSE(IsCstaActive("2009", &record)) << "no record";
    EXPECT_EQ(record.m_phoneType, 0);
    ASSERT_TRUE(CstaLookUpFqn("2001", fqn, sizeof fqn));
    EXPECT_EQ(std::string(fqn), number);
    EXPECT_EQ(CstaKeptNodeAnswers(), 3u) << "the two service records and the number";

    // Kept: the same answers, into a buffer too short for the number none.
    ASSERT_TRUE(IsCstaActive("2001", &record));
    EXPECT_EQ(record.m_phoneType, 2);
    EXPECT_FALSE(IsCstaActive("2009", &record));
    EXPECT_EQ(CstaKeptNodeAnswers(), 3u);
    char again[64] = {};
    ASSERT_TRUE(CstaLookUpFqn("2001", again, sizeof again));
    EXPECT_EQ(std::string(again), number);
    char shortBuffer[2] = {'x', 'y'};
    EXPECT_EQ(CstaLookUpFqn("2001", shortBuffer, sizeof shortBuffer), number.size() < sizeof shortBuffer);
    EXPECT_EQ(shortBuffer[0], 'x') << "nothing written";
    EXPECT_FALSE(CstaLookUpFqn("", again, sizeof again));

    // The data changes: the next reads see it at once (the data layer's
    // commit count moved).
    ASSERT_EQ(SDAL::sdalSeedServiceData("2001", SDAL::SDAL_SVC_CSTA, "2,0,1"), SDAL::SDAL_OK);
    EXPECT_FALSE(IsCstaActive("2001", &record)) << "the service is off now";
    EXPECT_EQ(record.m_phoneType, 1);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2009", SDAL::SDAL_SVC_CSTA, "1,1,3"), SDAL::SDAL_OK);
    ASSERT_TRUE(IsCstaActive("2009", &record)) << "a record now";
    EXPECT_EQ(record.m_monitoringStatus, 1);
    EXPECT_EQ(record.m_phoneType, 3);
}
