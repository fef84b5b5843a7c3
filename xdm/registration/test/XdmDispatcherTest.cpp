// The registration dispatcher's model over a real node: request checks and
// their answers, the fast path of an unchanged re-registration against the
// forward to the registrar group, the no-reply flag, the overload rule on
// real queues, contact changes and contact updates, and the handler's
// start-of-message checks.
#include "XdmRegistrationNode.h"

#include "OpTime.h"
#include "ShmConfig.h"
#include "ShmContactTbl.h"
#include "ShmDbUpdateRecordTbl.h"
#include "XdmCommand.h"
#include "XdmCrc32.h"
#include "XdmDynamicContactDispModel.h"
#include "XdmHandlerDisp.h"
#include "XdmPropagateContacts.h"
#include "XlaStore.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

using XDM::XdmDynamicContactDisp;

namespace
{
constexpr const char* kSip = "uagate11";
constexpr const char* kGroup = "XdmRegGroup";
constexpr const char* kCallId = "a84b4c76e66710@pc33.example.com";

XdmCatalogEnum r(int code) { return static_cast<XdmCatalogEnum>(code); }

int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Every row of the registration file's binding table, "table: columns" a
// line in rowid order, read by a connection of its own.
std::string bindingRows()
{
    std::string out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(XLA::xlaRegistrationDbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    {
        sqlite3_close(db);
        return "unreadable";
    }
    for (const char* table : {"xla_contact"})
    {
        sqlite3_stmt* st = nullptr;
        const std::string text = std::string("select * from ") + table + " order by rowid";
        if (sqlite3_prepare_v2(db, text.c_str(), -1, &st, nullptr) != SQLITE_OK)
            out += std::string(table) + ": unreadable\n";
        while (st != nullptr && sqlite3_step(st) == SQLITE_ROW)
        {
            out += table;
            out += ":";
            for (int c = 0; c < sqlite3_column_count(st); ++c)
            {
                const unsigned char* v = sqlite3_column_text(st, c);
                out += " ";
                out += v != nullptr ? reinterpret_cast<const char*>(v) : "NULL";
            }
            out += "\n";
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// The expiry of a binding as another connection of the registration file
// sees it (-1: no such binding, or the file could not be read).
int committedExpiry(int32_t binding)
{
    sqlite3* db = nullptr;
    int n = -1;
    if (sqlite3_open_v2(XLA::xlaRegistrationDbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT expiration FROM xla_contact WHERE binding_id = ?1", -1, &st,
                               nullptr) == SQLITE_OK)
        {
            sqlite3_bind_int(st, 1, binding);
            if (sqlite3_step(st) == SQLITE_ROW)
                n = sqlite3_column_int(st, 0);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}
} // namespace

class XdmDispatcherTest : public XdmRegistrationNodeTest
{
protected:
    void SetUp() override
    {
        XdmRegistrationNodeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_platform.setProcess("XdmDispatcher1");
    }

    // A request of one contact for the endpoint, as the SIP process sends it.
    static XdmRegisterContactRequest_t requestOf(int32_t endpointId, const char* aor, const char* host, int32_t port)
    {
        XdmRegisterContactRequest_t q;
        q.setSipProcessAlias(kSip);
        q.m_endpointId = endpointId;
        q.setAddressOfRecord(aor);
        q.m_clusterNodeId = 11;
        q.setCallId(kCallId);
        q.m_count = 1;
        q.m_context = 4711;
        q.m_hashedCallId = 99;
        XdmRegisterContact_t& c = q.m_contacts[0];
        c.setHost(host);
        c.m_port = port;
        c.m_priority = 1.0F;
        c.m_timeToLive = 3600;
        c.m_timeToLiveRand = 3000;
        c.m_transportType = XDM_TRANSPORT_UDP;
        c.setContactUri((std::string("sip:") + aor + "@" + host).c_str());
        c.m_connectionId = -1;
        c.m_connectionPath = 0;
        c.m_uaType = 1;
        return q;
    }
    // The registered contact the request would leave behind.
    static XdmEndpointContact_t contactOf(const XdmRegisterContactRequest_t& q, int32_t id, int index = 0)
    {
        const XdmRegisterContact_t& c = q.m_contacts[index];
        XdmEndpointContact_t s;
        s.m_id = id;
        s.m_endpointId = q.m_endpointId;
        s.setHost(c.m_host);
        s.m_port = c.m_port;
        std::snprintf(s.m_contactAlias, sizeof s.m_contactAlias, "%s", q.m_addressOfRecord);
        s.m_priority = c.m_priority;
        s.m_connectionId = c.m_connectionId;
        s.m_connectionPath = c.m_connectionPath;
        s.m_timeToLive = c.m_timeToLive;
        s.m_expirationTime = static_cast<int32_t>(wibTime()) + 100;
        s.m_transportType = c.m_transportType;
        s.setContactUri(c.m_contactUri);
        s.setContactUuid(c.m_contactUuid);
        s.m_mediaType = c.m_mediaType;
        s.m_uaType = c.m_uaType;
        s.m_callId = XdmDynamicContactDisp::m_crc32.calculate(q.m_callId, sizeof q.m_callId);
        s.setRegistrationState(1);
        return s;
    }

    XdmCatalogEnum runCreate(XdmDynamicContactDisp& model, const XdmRegisterContactRequest_t& request)
    {
        model.setHandlerDispPtr(&m_handler);
        return run(model, XDM_COMMAND_CREATE, frameOf(request));
    }
    // The code of the last reply the SIP process got (after waiting for n).
    int lastReplyCode(std::size_t n)
    {
        const std::vector<sRecorded> got = awaitRecorded(kSip, n);
        if (got.size() < n)
            return -1;
        XdmRegisterContactAck_t ack;
        return decodeAck(got[n - 1], ack) ? ack.m_returnCode : -2;
    }

    XDM::XdmHandlerDisp m_handler;
};
DAL_ON_BOTH_ENGINES(XdmDispatcherTest);

TEST_P(XdmDispatcherTest, RequestChecksAreAnsweredWithTheirCodes)
{
    spawn(kSip, true);
    spawn(kGroup, false);
    struct sCase
    {
        const char* m_name;
        std::function<void(XdmRegisterContactRequest_t&)> m_change;
        int m_code;
    };
    const std::vector<sCase> cases = {
        {"no endpoint id", [](XdmRegisterContactRequest_t& q) { q.m_endpointId = 0; }, 380},
        {"empty address of record", [](XdmRegisterContactRequest_t& q) { q.setAddressOfRecord(""); }, 380},
        {"empty host", [](XdmRegisterContactRequest_t& q) { q.m_contacts[0].setHost(""); }, 381},
        {"priority above 1", [](XdmRegisterContactRequest_t& q) { q.m_contacts[0].m_priority = 1.5F; }, 383},
        {"transport 3", [](XdmRegisterContactRequest_t& q) { q.m_contacts[0].m_transportType = 3; }, 386},
        {"empty contact uri", [](XdmRegisterContactRequest_t& q) { q.m_contacts[0].setContactUri(""); }, 387},
        {"second contact bad",
         [](XdmRegisterContactRequest_t& q) {
             q.m_count = 2;
             q.m_contacts[1] = q.m_contacts[0];
             q.m_contacts[1].m_port = 5070;
             q.m_contacts[1].setContactUri("");
         },
         387},
    };
    std::size_t replies = 0;
    for (const sCase& c : cases)
    {
        XdmRegisterContactRequest_t q = requestOf(601, "2001", "10.1.0.1", 5060);
        c.m_change(q);
        XdmDynamicContactDisp model;
        EXPECT_EQ(runCreate(model, q), r(c.m_code)) << c.m_name;
        EXPECT_EQ(lastReplyCode(++replies), c.m_code) << c.m_name;
    }
    EXPECT_EQ(queued(kGroup), 0) << "a refused request is never forwarded";
}

TEST_P(XdmDispatcherTest, OnlyUnregisteringContactsSkipTheChecksAndAreForwarded)
{
    spawn(kSip, true);
    spawn(kGroup, false);
    XdmRegisterContactRequest_t q = requestOf(602, "2002", "", 5060);
    q.m_contacts[0].m_timeToLive = 0;
    q.m_contacts[0].m_uaType = 7;
    XdmDynamicContactDisp model;
    EXPECT_EQ(runCreate(model, q), XDM_CAT_SUCCESS);
    EXPECT_EQ(queued(kGroup), 1);
    EXPECT_TRUE(recorded(kSip).empty()) << "the registrar answers a forwarded request";

    XdmRegisterContactRequest_t typed = requestOf(602, "2002", "10.1.0.2", 5060);
    typed.m_contacts[0].m_uaType = 7;
    XdmDynamicContactDisp second;
    EXPECT_EQ(runCreate(second, typed), XDM_CAT_SUCCESS);
    EXPECT_EQ(second.getRequest().m_contacts[0].m_uaType, 0) << "an unknown application type goes on as 0";
    EXPECT_EQ(queued(kGroup), 2);
}

// A forward carries the request as the SIP process sent it while the
// dispatcher changed nothing of it (the same bytes), and the request as the
// dispatcher left it otherwise: an unknown application type made 0, the
// default connection of a contact on neither TLS transport.
TEST_P(XdmDispatcherTest, AForwardIsTheReceivedFrameUnlessTheDispatcherChangedTheRequest)
{
    spawn(kSip, true);
    spawn(kGroup, true);
    auto forwarded = [this](std::size_t n, XdmRegisterContactRequest_t& got) {
        const std::vector<sRecorded> all = awaitRecorded(kGroup, n);
        if (all.size() < n || all[n - 1].m_type != XDM::XDM_MSG_REGISTER_CONTACT)
            return std::vector<unsigned char>();
        int remaining = static_cast<int>(all[n - 1].m_body.size());
        EXPECT_GT(got.decode(all[n - 1].m_body.data(), remaining), 0);
        return all[n - 1].m_body;
    };
    // A new registration: nothing to change.
    const XdmRegisterContactRequest_t fresh = requestOf(611, "2011", "10.1.1.1", 5060);
    XdmDynamicContactDisp first;
    EXPECT_EQ(runCreate(first, fresh), XDM_CAT_SUCCESS);
    XdmRegisterContactRequest_t got;
    EXPECT_EQ(forwarded(1, got), frameOf(fresh)) << "the frame as received";

    // An unknown application type goes on as 0.
    XdmRegisterContactRequest_t typed = requestOf(612, "2012", "10.1.1.2", 5060);
    typed.m_contacts[0].m_uaType = 7;
    XdmDynamicContactDisp second;
    EXPECT_EQ(runCreate(second, typed), XDM_CAT_SUCCESS);
    XdmRegisterContactRequest_t clamped;
    EXPECT_NE(forwarded(2, clamped), frameOf(typed));
    EXPECT_EQ(clamped.m_contacts[0].m_uaType, 0);
    EXPECT_EQ(clamped.m_endpointId, 612);

    // A registered contact over UDP with a connection: a new Call-ID is
    // forwarded with the default connection.
    addSipEndpoint(613, "2013", 0xB /* DYNAMIC, registered */, 11);
    XdmRegisterContactRequest_t moved = requestOf(613, "2013", "10.1.1.3", 5060);
    addRegisteredContact(contactOf(moved, 9613));
    moved.setCallId("another-call@pc33");
    moved.m_contacts[0].m_connectionId = 5;
    moved.m_contacts[0].m_connectionPath = 2;
    XdmDynamicContactDisp third;
    EXPECT_EQ(runCreate(third, moved), XDM_CAT_SUCCESS);
    XdmRegisterContactRequest_t normalized;
    EXPECT_NE(forwarded(3, normalized), frameOf(moved));
    EXPECT_EQ(normalized.m_contacts[0].m_connectionId, -1);
    EXPECT_EQ(normalized.m_contacts[0].m_connectionPath, 0);
    EXPECT_STREQ(normalized.m_callId, "another-call@pc33");
    EXPECT_TRUE(recorded(kSip).empty()) << "the registrar answers forwarded requests";
}

TEST_P(XdmDispatcherTest, AnUnchangedReRegistrationIsAnsweredHereAndAnyChangeIsForwarded)
{
    spawn(kSip, true);
    spawn(kGroup, false);
    struct sCase
    {
        const char* m_name;
        std::function<void(XdmRegisterContactRequest_t&)> m_change;
        bool m_inaccessible;
        bool m_forwarded;
        int32_t m_boundCSeq = 0;  // the CSeq of the REGISTER that made the binding
    };
    const std::vector<sCase> cases = {
        {"identical", [](XdmRegisterContactRequest_t&) {}, false, false},
        // The REGISTER that made the binding sent again after its answer was
        // lost (its Call-ID and CSeq): the same request, answered here; one
        // below the binding's CSeq goes on to the registrar, which refuses it.
        {"the same CSeq again", [](XdmRegisterContactRequest_t& q) { q.m_cSeq = 7; }, false, false, 7},
        {"a CSeq below the binding's", [](XdmRegisterContactRequest_t& q) { q.m_cSeq = 6; }, false, true, 7},
        {"call id differs", [](XdmRegisterContactRequest_t& q) { q.setCallId("other-call@pc33"); }, false, true},
        {"second contact new",
         [](XdmRegisterContactRequest_t& q) {
             q.m_count = 2;
             q.m_contacts[1] = q.m_contacts[0];
             q.m_contacts[1].m_port = 5099;
         },
         false, true},
        {"access token", [](XdmRegisterContactRequest_t& q) { q.m_accessToken.m_atkId = 3; }, false, true},
        {"time to live differs", [](XdmRegisterContactRequest_t& q) { q.m_contacts[0].m_timeToLive = 1800; }, false,
         true},
        {"served by another process", [](XdmRegisterContactRequest_t& q) { q.m_clusterNodeId = 12; }, false, true},
        // The phone's instance id is longer than what the translation data
        // keeps of it: the same id all the same; another one is a change.
        {"long instance id as registered", [](XdmRegisterContactRequest_t&) {}, false, false},
        {"instance id differs",
         [](XdmRegisterContactRequest_t& q) { q.m_contacts[0].setContactUuid("00000001-00"); }, false, true},
        {"endpoint inaccessible", [](XdmRegisterContactRequest_t&) {}, true, true},
    };
    int32_t endpointId = 700;
    int32_t contactId = 9000;
    std::size_t replies = 0;
    int32_t forwards = 0;
    for (const sCase& c : cases)
    {
        ++endpointId;
        const std::string name = std::to_string(endpointId);
        const std::string host = "10.2.0." + std::to_string(endpointId - 700);
        XdmRegisterContactRequest_t q = requestOf(endpointId, name.c_str(), host.c_str(), 5060);
        if (std::strstr(c.m_name, "instance id") != nullptr)
            q.m_contacts[0].setContactUuid("00000000-00");
        addSipEndpoint(endpointId, name.c_str(), 0xB /* DYNAMIC, registered */, 11);
        if (c.m_inaccessible)
        {
            XdmEndpoint_t lost;
            lost.m_id = endpointId;
            lost.setName(name.c_str());
            lost.m_endpointType = 3;
            lost.m_registration = 0xB;
            lost.m_accountAuth = 1;
            lost.setRegisterProcess(kSip);
            lost.setRegistrationState(1);
            XLA::Endpoint row;
            XDM::XdmEndpoint::setXlaEndpointData(row, lost);
            m_translation.beginCommand();
            ASSERT_EQ(m_translation.registerDynamic(m_platform, row), XDM_CAT_SUCCESS);
            m_translation.endCommand(true);
        }
        XdmEndpointContact_t bound = contactOf(q, ++contactId);
        bound.m_cSeq = c.m_boundCSeq;
        addRegisteredContact(bound);
        c.m_change(q);
        XdmDynamicContactDisp model;
        EXPECT_EQ(runCreate(model, q), XDM_CAT_SUCCESS) << c.m_name;
        if (c.m_forwarded)
            ++forwards;
        else
            EXPECT_EQ(lastReplyCode(++replies), 0) << c.m_name;
        EXPECT_EQ(queued(kGroup), forwards) << c.m_name;
    }
    EXPECT_EQ(recorded(kSip).size(), replies) << "forwarded requests are answered by the registrar only";
}

// The endpoint's bindings are read in one of two ways by the request's CSeq
// (a first REGISTER or its answer to a challenge, or a later one): either
// way a registered binding is found and a new one is forwarded.
TEST_P(XdmDispatcherTest, BindingsAreFoundWhateverTheRequestsCSeq)
{
    spawn(kSip, true);
    spawn(kGroup, false);
    struct sCase
    {
        int32_t m_cSeq;
        bool m_registered;
    };
    const sCase cases[] = {{1, true}, {2, true}, {3, true}, {40, true}, {1, false}, {2, false}, {40, false}};
    int32_t endpointId = 840;
    std::size_t replies = 0;
    int32_t forwards = 0;
    for (const sCase& c : cases)
    {
        ++endpointId;
        const std::string name = std::to_string(endpointId);
        const std::string host = "10.4.0." + std::to_string(endpointId - 840);
        addSipEndpoint(endpointId, name.c_str(), 0xB, 11);
        XdmRegisterContactRequest_t q = requestOf(endpointId, name.c_str(), host.c_str(), 5060);
        q.m_cSeq = c.m_cSeq;
        if (c.m_registered)
            addRegisteredContact(contactOf(q, endpointId * 10));
        XdmDynamicContactDisp model;
        EXPECT_EQ(runCreate(model, q), XDM_CAT_SUCCESS) << c.m_cSeq;
        if (c.m_registered)
            EXPECT_EQ(lastReplyCode(++replies), 0) << c.m_cSeq << ": answered here";
        else
            ++forwards;
        EXPECT_EQ(queued(kGroup), forwards) << c.m_cSeq << (c.m_registered ? " registered" : " new");
    }
}

TEST_P(XdmDispatcherTest, TheFastPathRefreshesTheExpiryAndAnswersWithContextAndCallId)
{
    spawn(kSip, true);
    spawn(kGroup, false);
    addSipEndpoint(801, "2801", 0xB, 11);
    XdmRegisterContactRequest_t q = requestOf(801, "2801", "10.3.0.1", 5062);
    addRegisteredContact(contactOf(q, 8101));
    // A second device of the endpoint, not refreshed.
    XdmEndpointContact_t other = contactOf(requestOf(801, "2801", "10.3.0.2", 5064), 8102);
    other.m_timeToLive = 600;
    addRegisteredContact(other);
    wibTimeSetTestClock(1'900'000'000);
    XdmDynamicContactDisp model;
    EXPECT_EQ(runCreate(model, q), XDM_CAT_SUCCESS);
    wibTimeSetTestClock(0);
    const std::vector<XLA::TblContact> rows = translated(801);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].m_expiration, 1'900'000'000 + 3000) << "now plus the random part of the time to live";
    const std::vector<sRecorded> got = awaitRecorded(kSip, 1);
    ASSERT_EQ(got.size(), 1u);
    XdmRegisterContactAck_t ack;
    ASSERT_TRUE(decodeAck(got[0], ack));
    EXPECT_EQ(ack.m_returnCode, 0);
    EXPECT_EQ(ack.m_context, 4711);
    EXPECT_EQ(ack.m_replyValue, 99);
    // The endpoint's bindings as the translation data now holds them, for
    // the 200 (the refreshed one with its new expiry).
    std::string bound;
    for (const XLA::TblContact& row : rows)
        bound += std::to_string(row.m_expiration) + " " + std::to_string(row.m_timeToLive) + " " + row.m_contactUri +
                 "\n";
    EXPECT_EQ(ack.getBindings(), bound);
    EXPECT_EQ(ack.getBindings().rfind("1900003000 3600 sip:2801@10.3.0.1\n", 0), 0u) << ack.getBindings();
    EXPECT_EQ(queued(kGroup), 0);
}

// A fast-path refresh leaves every column of the bindings as it was but
// what a refresh changes of its own binding (its expiry and time stamp);
// the endpoint's other binding keeps its row.
TEST_P(XdmDispatcherTest, AFastPathRefreshRewritesOnlyTheRefreshedBindingsExpiryAndStamp)
{
    spawn(kSip, true);
    spawn(kGroup, false);
    addSipEndpoint(805, "2805", 0xB, 11);
    wibTimeSetTestClock(1'899'999'000);  // the bindings as registered then (expiring 100 s later)
    XdmRegisterContactRequest_t q = requestOf(805, "2805", "10.3.0.5", 5062);
    addRegisteredContact(contactOf(q, 8105));
    XdmEndpointContact_t other = contactOf(requestOf(805, "2805", "10.3.0.6", 5064), 8106);
    other.m_timeToLive = 600;
    addRegisteredContact(other);
    // The binding's row: its place, connection and contact, device, MAC,
    // registration (expiry, time to live), stamp, forking, CSeq and status.
    const auto row = [](int binding, const std::string& host, int port, const char* expiry, int ttl,
                        const char* stamp) {
        return "xla_contact: " + std::to_string(binding) + " 805 " + host + " " + std::to_string(port) +
               " 0 -1 0 sip:2805@" + host + " 132105  1 0 0   2805  1000 " + expiry + " 2906763092 0  " +
               std::to_string(ttl) + " " + stamp + " -1 0 0\n";
    };
    EXPECT_EQ(bindingRows(), row(8105, "10.3.0.5", 5062, "1899999100", 3600, "0") +
                                 row(8106, "10.3.0.6", 5064, "1899999100", 600, "0"));
    wibTimeSetTestClock(1'900'000'000);
    XdmDynamicContactDisp model;
    EXPECT_EQ(runCreate(model, q), XDM_CAT_SUCCESS);
    wibTimeSetTestClock(0);
    ASSERT_EQ(lastReplyCode(1), 0);
    EXPECT_EQ(bindingRows(), row(8105, "10.3.0.5", 5062, "1900003000", 3600, "1900000000") +
                                 row(8106, "10.3.0.6", 5064, "1899999100", 600, "0"));
}

// REGISTERs committed as a group: a fast-path refresh is answered only after
// the group's commit, and no other connection sees the new expiry before it;
// a forward goes at once. A group whose transaction is lost keeps no refresh
// and answers it with 75.
TEST_P(XdmDispatcherTest, AGroupsRefreshesAreAnsweredOnlyAfterItsCommitAndALostOnesAsFailures)
{
    spawn(kSip, true);
    spawn(kGroup, false);
    EXPECT_TRUE(m_handler.groupable(XDM::XDM_MSG_REGISTER_CONTACT));
    EXPECT_FALSE(m_handler.groupable(XDM::XDM_MSG_CONTACT_CHANGE));
    addSipEndpoint(821, "2821", 0xB, 11);
    addSipEndpoint(822, "2822", 0xB, 11);
    const XdmRegisterContactRequest_t refresh = requestOf(821, "2821", "10.3.2.1", 5060);
    addRegisteredContact(contactOf(refresh, 8211));
    XdmRegisterContactRequest_t changed = requestOf(822, "2822", "10.3.2.2", 5060);
    addRegisteredContact(contactOf(changed, 8221));
    changed.setCallId("other-call@pc33");
    const int before = committedExpiry(8211);
    const struct
    {
        const char* what;
        bool lost;
        int32_t now;
        int reply;
        int expiry;  // of the refreshed binding after the group; 0: as before it
    } cases[] = {
        {"committed", false, 1'900'000'000, 0, 1'900'000'000 + 3000},
        {"lost", true, 1'900'000'100, 75, 1'900'000'000 + 3000},
    };
    std::size_t replies = 0;
    int32_t forwards = 0;
    for (const auto& c : cases)
    {
        m_translation.beginGroup();
        m_platform.holdSends();
        wibTimeSetTestClock(static_cast<uint32_t>(c.now));
        XdmDynamicContactDisp fast;
        EXPECT_EQ(runCreate(fast, refresh), XDM_CAT_SUCCESS) << c.what;
        XdmDynamicContactDisp forward;
        EXPECT_EQ(runCreate(forward, changed), XDM_CAT_SUCCESS) << c.what;
        wibTimeSetTestClock(0);
        EXPECT_EQ(committedExpiry(8211), replies == 0 ? before : cases[0].expiry)
            << "not seen before the group's commit: " << c.what;
        EXPECT_EQ(queued(kGroup), ++forwards) << "forwarded at once: " << c.what;
        EXPECT_EQ(recorded(kSip).size(), replies) << "answered after the commit: " << c.what;
        if (c.lost)
        {
            sqlite3* db = XLA::xlaConnection(nullptr);
            ASSERT_NE(db, nullptr);
            ASSERT_EQ(sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);  // the library lost it
            EXPECT_FALSE(m_translation.endGroup(true));
            std::vector<XDM::XdmPlatform::sHeldSend> held = m_platform.releaseSends(false);
            EXPECT_EQ(held.size(), 1u) << "the reply";
            m_handler.onGroupFailed(held);
        }
        else
        {
            ASSERT_TRUE(m_translation.endGroup(true));
            EXPECT_TRUE(m_platform.releaseSends(true).empty());
        }
        EXPECT_EQ(lastReplyCode(++replies), c.reply) << c.what;
        EXPECT_EQ(queued(kGroup), forwards) << c.what;
        EXPECT_EQ(committedExpiry(8211), c.expiry) << c.what;
    }
}

// A group's first REGISTER, after one answered here and after a forward,
// against what another connection committed to the binding just before:
// the decision and the refresh see that row (a call id changed there is
// forwarded; an expired binding is refreshed from now), and a group of
// forwards alone leaves the registration file free to the other writers
// (the registrar) until it ends, whatever the group before it did.
TEST_P(XdmDispatcherTest, AGroupsFirstRegisterSeesWhatAnotherWriterCommittedJustBefore)
{
    spawn(kSip, true);
    spawn(kGroup, false);
    // The other writer (the registrar's process): its own connection.
    const auto otherWrites = [](const std::string& sql) {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(XLA::xlaRegistrationDbPath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, ("BEGIN IMMEDIATE;" + sql + "COMMIT;").c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return rc;
    };
    // A group of one REGISTER, committed.
    std::size_t replies = 0;
    const auto inGroup = [&](const XdmRegisterContactRequest_t& q, const std::function<void()>& during = {}) {
        m_translation.beginGroup();
        m_platform.holdSends();
        XdmDynamicContactDisp model;
        EXPECT_EQ(runCreate(model, q), XDM_CAT_SUCCESS);
        if (during)
            during();
        EXPECT_TRUE(m_translation.endGroup(true));
        EXPECT_TRUE(m_platform.releaseSends(true).empty());
    };
    addSipEndpoint(830, "2830", 0xB, 11);
    const XdmRegisterContactRequest_t primer = requestOf(830, "2830", "10.3.3.0", 5060);
    addRegisteredContact(contactOf(primer, 8300));
    const int32_t now = 1'900'000'000;
    const struct
    {
        const char* what;
        bool refreshing;    // the group before answered its REGISTER here (else forwarded it)
        const char* other;  // committed by the other writer to binding B of endpoint E just before
        bool answered;
        int32_t expiry;  // of the binding after the group; 0: as the other writer left it
    } cases[] = {
        {"unchanged, after a refresh", true, "", true, now + 3000},
        {"unchanged, after a forward", false, "", true, now + 3000},
        {"call id changed, after a refresh", true, "UPDATE xla_contact SET call_id_crc = 1 WHERE binding_id = B;",
         false, 0},
        {"call id changed, after a forward", false,
         "UPDATE xla_contact SET call_id_crc = 1 WHERE binding_id = B;", false, 0},
        {"expired, after a refresh", true, "UPDATE xla_contact SET expiration = 1899990000 WHERE binding_id = B;",
         true, now + 3000},
        {"expired, after a forward", false,
         "UPDATE xla_contact SET expiration = 1899990000 WHERE binding_id = B;", true, now + 3000},
    };
    int32_t endpointId = 830;
    int32_t forwards = 0;
    for (const auto& c : cases)
    {
        ++endpointId;
        const std::string name = std::to_string(2000 + endpointId);
        const std::string host = "10.3.3." + std::to_string(endpointId - 830);
        addSipEndpoint(endpointId, name.c_str(), 0xB, 11);
        const XdmRegisterContactRequest_t q = requestOf(endpointId, name.c_str(), host.c_str(), 5060);
        const int32_t binding = endpointId * 10;
        addRegisteredContact(contactOf(q, binding));
        wibTimeSetTestClock(static_cast<uint32_t>(now));
        if (c.refreshing)
            inGroup(primer);
        else
        {
            XdmRegisterContactRequest_t moved = primer;
            moved.setCallId("moved-call@pc33");
            inGroup(moved);
            ++forwards;
        }
        if (c.refreshing)
        {
            ASSERT_EQ(lastReplyCode(++replies), 0) << c.what;
        }
        std::string sql = c.other;
        for (std::size_t at = sql.find('B'); at != std::string::npos; at = sql.find('B'))
            sql.replace(at, 1, std::to_string(binding));
        // The writer stamps the endpoint's bindings as changed, as every
        // writer of them does.
        sql += "INSERT INTO xla_contact_change(ep_id, stamp) VALUES(" + std::to_string(endpointId) +
               ", random()) ON CONFLICT(ep_id) DO UPDATE SET stamp = excluded.stamp;";
        ASSERT_EQ(otherWrites(sql), SQLITE_OK) << c.what;
        const int otherLeft = committedExpiry(binding);
        inGroup(q, [&] {
            // A group of forwards alone: the other writer is not kept
            // waiting.
            if (!c.answered)
            {
                EXPECT_EQ(otherWrites("UPDATE xla_contact SET ttl = ttl WHERE binding_id = 0;"), SQLITE_OK)
                    << c.what;
            }
        });
        wibTimeSetTestClock(0);
        if (c.answered)
        {
            EXPECT_EQ(lastReplyCode(++replies), 0) << c.what;
        }
        else
            ++forwards;
        EXPECT_EQ(queued(kGroup), forwards) << c.what;
        EXPECT_EQ(recorded(kSip).size(), replies) << c.what;
        EXPECT_EQ(committedExpiry(binding), c.expiry != 0 ? c.expiry : otherLeft) << c.what;
    }
}

// The fast path's commits leave the registration file's log to a thread of
// the handler: nothing is copied before a group's commit nudges it, then one
// passive copy runs there (the refresh's pages are in the log meanwhile).
TEST_P(XdmDispatcherTest, AGroupsCommitHasTheRegistrationFilesLogCopiedOnAThreadOfItsOwn)
{
    spawn(kSip, true);
    spawn(kGroup, false);
    addSipEndpoint(831, "2831", 0xB, 11);
    const XdmRegisterContactRequest_t refresh = requestOf(831, "2831", "10.3.3.1", 5060);
    addRegisteredContact(contactOf(refresh, 8311));
    EXPECT_FALSE(m_handler.getCheckpointer().running());
    ASSERT_TRUE(m_handler.startCheckpointer());
    EXPECT_FALSE(m_handler.startCheckpointer()) << "started once";
    XdmDynamicContactDisp fast;
    EXPECT_EQ(runCreate(fast, refresh), XDM_CAT_SUCCESS);
    EXPECT_EQ(lastReplyCode(1), 0);
    EXPECT_EQ(queued(kGroup), 0) << "answered on the fast path";
    struct stat log{};
    ASSERT_EQ(::stat((XLA::xlaRegistrationDbPath() + "-wal").c_str(), &log), 0);
    EXPECT_GT(log.st_size, 0) << "the refresh is in the log";
    EXPECT_EQ(m_handler.getCheckpointer().checkpoints(), 0) << "no copy without a commit's nudge";
    m_handler.afterGroupCommitted();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_handler.getCheckpointer().checkpoints() < 1 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(m_handler.getCheckpointer().checkpoints(), 1);
    EXPECT_EQ(m_handler.getCheckpointer().failures(), 0);
}

// The checkpointer is nudged after a group only when this thread committed a
// write since its last nudge: a group of forwards (a new registration's
// REGISTERs, which the registrar writes and copies) leaves it idle; a group
// with a refresh, or a refresh committed on its own before a group of
// forwards, has it copy.
TEST_P(XdmDispatcherTest, OnlyAGroupAfterAWriteOfThisProcessNudgesTheCheckpointer)
{
    spawn(kSip, true);
    spawn(kGroup, false);
    addSipEndpoint(841, "2841", 0xB, 11);
    addSipEndpoint(842, "2842", 0xB, 11);
    addSipEndpoint(843, "2843", 0xB, 11);
    const XdmRegisterContactRequest_t inGroup = requestOf(841, "2841", "10.3.4.1", 5060);
    addRegisteredContact(contactOf(inGroup, 8411));
    const XdmRegisterContactRequest_t alone = requestOf(842, "2842", "10.3.4.2", 5060);
    addRegisteredContact(contactOf(alone, 8421));
    const XdmRegisterContactRequest_t fresh = requestOf(843, "2843", "10.3.4.3", 5060);  // no binding: forwarded
    // The fixture's own writes are committed on this thread too.
    m_handler.afterGroupCommitted();
    const int64_t base = m_handler.getCheckpointNudges();
    const struct
    {
        const char* what;
        const XdmRegisterContactRequest_t* before;  // run on its own before the group, if any
        const XdmRegisterContactRequest_t* grouped;
        bool answered;  // the grouped one on the fast path
        int64_t nudges;
    } cases[] = {
        {"forwards only", nullptr, &fresh, false, 0},
        {"a refresh in the group", nullptr, &inGroup, true, 1},
        {"forwards only again", nullptr, &fresh, false, 1},
        {"a refresh committed before the group", &alone, &fresh, false, 2},
        {"forwards only after it", nullptr, &fresh, false, 2},
    };
    int32_t forwards = 0;
    for (const auto& c : cases)
    {
        if (c.before != nullptr)
        {
            XdmDynamicContactDisp model;
            EXPECT_EQ(runCreate(model, *c.before), XDM_CAT_SUCCESS) << c.what;
        }
        m_translation.beginGroup();
        m_platform.holdSends();
        XdmDynamicContactDisp model;
        EXPECT_EQ(runCreate(model, *c.grouped), XDM_CAT_SUCCESS) << c.what;
        ASSERT_TRUE(m_translation.endGroup(true)) << c.what;
        EXPECT_TRUE(m_platform.releaseSends(true).empty()) << c.what;
        if (!c.answered)
            ++forwards;
        EXPECT_EQ(queued(kGroup), forwards) << c.what;
        m_handler.afterGroupCommitted();
        EXPECT_EQ(m_handler.getCheckpointNudges() - base, c.nudges) << c.what;
    }
}

TEST_P(XdmDispatcherTest, TheNoReplyFlagSilencesEveryPath)
{
    spawn(kSip, true);
    spawn(kGroup, false);
    addSipEndpoint(811, "2811", 0xB, 11);
    XdmRegisterContactRequest_t q = requestOf(811, "2811", "10.3.1.1", 5060);
    addRegisteredContact(contactOf(q, 8111));
    q.m_doNotReply = true;
    XdmDynamicContactDisp fast;
    EXPECT_EQ(runCreate(fast, q), XDM_CAT_SUCCESS);
    XdmRegisterContactRequest_t bad = q;
    bad.m_contacts[0].setContactUri("");
    XdmDynamicContactDisp refused;
    EXPECT_EQ(runCreate(refused, bad), r(387));
    // A request that is answered shows that nothing came before it.
    XdmRegisterContactRequest_t answered = bad;
    answered.m_doNotReply = false;
    XdmDynamicContactDisp last;
    EXPECT_EQ(runCreate(last, answered), r(387));
    EXPECT_EQ(lastReplyCode(1), 387);
    EXPECT_EQ(recorded(kSip).size(), 1u);
}

TEST_P(XdmDispatcherTest, OverloadStartsAboveTheLimitsAndEndsAtThem)
{
    spawn(kSip, true);
    spawn(kGroup, false);
    spawn("XdmRegistrar1", false);
    spawn("XdmDbRegistrar1", false);
    ASSERT_EQ(fillTo("XdmRegistrar1", 80), 80);
    ASSERT_EQ(fillTo("XdmDbRegistrar1", 80), 80);
    XdmRegisterContactRequest_t q = requestOf(901, "2901", "10.4.0.1", 5060);
    XdmDynamicContactDisp atLimits;
    EXPECT_EQ(runCreate(atLimits, q), XDM_CAT_SUCCESS);
    EXPECT_EQ(queued(kGroup), 1) << "80 % and 80 % are no overload";
    EXPECT_FALSE(m_handler.getOverload());

    ASSERT_EQ(fillTo("XdmRegistrar1", 81), 81);
    XdmDynamicContactDisp above;
    EXPECT_EQ(runCreate(above, q), r(405));
    EXPECT_EQ(lastReplyCode(1), 405);
    EXPECT_TRUE(m_handler.getOverload());
    XdmDynamicContactDisp still;
    EXPECT_EQ(runCreate(still, q), r(405));
    EXPECT_EQ(queued(kGroup), 1);
    EXPECT_EQ(countOf(m_node.operatorLog(), "Begin of XDM Registrar overload condition"), 1);

    // A fresh registrar (empty queue) ends the condition: the request goes on.
    ::kill(m_children[2], SIGKILL);
    ::waitpid(m_children[2], nullptr, 0);
    m_children.erase(m_children.begin() + 2);
    spawn("XdmRegistrar1", false);
    XdmDynamicContactDisp after;
    EXPECT_EQ(runCreate(after, q), XDM_CAT_SUCCESS);
    EXPECT_FALSE(m_handler.getOverload());
    EXPECT_EQ(queued(kGroup), 2);
    EXPECT_EQ(countOf(m_node.operatorLog(), "End of XDM Registrar overload condition"), 1);

    ASSERT_EQ(fillTo("XdmDbRegistrar1", 81), 81);
    XdmDynamicContactDisp database;
    EXPECT_EQ(runCreate(database, q), r(405)) << "the contact-database queue counts alike";
}

// The registrar's queue made larger (VYT_COM_QUEUE_BYTES of its process, as
// provregd takes it): a burst beyond the whole default capacity is taken,
// and beyond 80 % of the larger capacity the dispatcher still refuses.
TEST_P(XdmDispatcherTest, ALargerRegistrarQueueTakesABurstAndStillOverloadsAbove80Percent)
{
    constexpr int32_t kCapacity = 4 * 1024 * 1024;
    spawn(kSip, true);
    spawn(kGroup, false);
    ::setenv("VYT_COM_QUEUE_BYTES", std::to_string(kCapacity).c_str(), 1);
    spawn("XdmRegistrar1", false);
    ::unsetenv("VYT_COM_QUEUE_BYTES");
    spawn("XdmDbRegistrar1", false);
    VytComQueueInfo_t info{};
    ASSERT_EQ(VytComQueueInfo("XdmRegistrar1", &info), VytSuccess);
    ASSERT_EQ(info.queueLength, kCapacity);
    ASSERT_EQ(fillTo("XdmRegistrar1", 75), 75);
    ASSERT_EQ(VytComQueueInfo("XdmRegistrar1", &info), VytSuccess);
    ASSERT_GT(info.bytesUsed, 2 * 1024 * 1024) << "more than the default capacity";
    XdmRegisterContactRequest_t q = requestOf(902, "2902", "10.4.0.2", 5060);
    XdmDynamicContactDisp burst;
    EXPECT_EQ(runCreate(burst, q), XDM_CAT_SUCCESS);
    EXPECT_EQ(queued(kGroup), 1);
    EXPECT_FALSE(m_handler.getOverload());

    ASSERT_EQ(fillTo("XdmRegistrar1", 81), 81);
    XdmDynamicContactDisp behind;
    EXPECT_EQ(runCreate(behind, q), r(405));
    EXPECT_EQ(lastReplyCode(1), 405);
    EXPECT_TRUE(m_handler.getOverload());
    EXPECT_EQ(queued(kGroup), 1);
}

// The update queue counts too: 94 % of it (with both process queues at
// 80 %) is no overload, 95 % is.
TEST_P(XdmDispatcherTest, TheUpdateQueueOverloadsAbove94Percent)
{
    spawn(kSip, true);
    spawn(kGroup, false);
    spawn("XdmRegistrar1", false);
    spawn("XdmDbRegistrar1", false);
    ASSERT_EQ(fillTo("XdmRegistrar1", 80), 80);
    ASSERT_EQ(fillTo("XdmDbRegistrar1", 80), 80);
    // One queued transaction: two records of 4,096 bytes; the mapped size
    // chosen so that they are 94 % (8,714 bytes) or 95 % (8,623 bytes).
    XDM::ShmDbUpdateRecordTransaction tx;
    tx.addContactCount = 1;
    tx.addContactList = new XdmEndpointContact_t[1];
    XdmEndpointContact_t& c = tx.addContactList[0];
    c.m_id = 9001;
    c.m_endpointId = 901;
    std::strcpy(c.m_host, "10.4.0.9");
    c.m_port = 5060;
    c.m_transportType = 1;
    std::strcpy(c.m_contactUri, "sip:2901@10.4.0.9");
    ASSERT_TRUE(XDM::ShmDbUpdateRecordTblModifier::addTransaction(tx, true));
    ASSERT_EQ(XDM::ShmDbUpdateRecordTblModifier::count(), 2);
    const auto mapped = XDMI::ShmConfig::m_mappedDbUpdateRecordTblSize;
    XdmRegisterContactRequest_t q = requestOf(901, "2901", "10.4.0.1", 5060);
    XDMI::ShmConfig::m_mappedDbUpdateRecordTblSize = 8714;
    XdmDynamicContactDisp at94;
    EXPECT_EQ(at94.getDbUpdateQueueOccupancy(), 94);
    EXPECT_EQ(runCreate(at94, q), XDM_CAT_SUCCESS);
    EXPECT_FALSE(m_handler.getOverload());
    XDMI::ShmConfig::m_mappedDbUpdateRecordTblSize = 8623;
    XdmDynamicContactDisp at95;
    EXPECT_EQ(at95.getDbUpdateQueueOccupancy(), 95);
    EXPECT_EQ(runCreate(at95, q), r(405));
    EXPECT_TRUE(m_handler.getOverload());
    EXPECT_EQ(countOf(m_node.operatorLog(), "DbUpdateQueue= 95%"), 1);
    XDMI::ShmConfig::m_mappedDbUpdateRecordTblSize = mapped;
    XDM::ShmDbUpdateRecord top;
    while (XDM::ShmDbUpdateRecordTblModifier::removeFromTop(top))
    {
    }
}

// The condition has no band between its start and its end: a figure that
// swings across its limit starts the condition on every step above it and
// ends it on every step back at it, each with its own report; the request
// that finds the figure back at its limit is forwarded, the one above it is
// refused.
TEST_P(XdmDispatcherTest, AFigureSwingingAcrossItsLimitStartsAndEndsTheConditionEachTime)
{
    spawn(kSip, true);
    spawn(kGroup, false);
    spawn("XdmRegistrar1", false);
    spawn("XdmDbRegistrar1", false);
    ASSERT_EQ(fillTo("XdmRegistrar1", 80), 80);
    ASSERT_EQ(fillTo("XdmDbRegistrar1", 80), 80);
    // Two queued records of 4,096 bytes: 94 % of 8,714 bytes, 95 % of 8,623.
    XDM::ShmDbUpdateRecordTransaction tx;
    tx.addContactCount = 1;
    tx.addContactList = new XdmEndpointContact_t[1];
    XdmEndpointContact_t& c = tx.addContactList[0];
    c.m_id = 9002;
    c.m_endpointId = 903;
    std::strcpy(c.m_host, "10.4.0.10");
    c.m_port = 5060;
    c.m_transportType = 1;
    std::strcpy(c.m_contactUri, "sip:2903@10.4.0.10");
    ASSERT_TRUE(XDM::ShmDbUpdateRecordTblModifier::addTransaction(tx, true));
    ASSERT_EQ(XDM::ShmDbUpdateRecordTblModifier::count(), 2);
    const auto mapped = XDMI::ShmConfig::m_mappedDbUpdateRecordTblSize;
    const XdmRegisterContactRequest_t q = requestOf(903, "2903", "10.4.0.3", 5060);
    constexpr int kSwings = 3;
    for (int swing = 1; swing <= kSwings; ++swing)
    {
        XDMI::ShmConfig::m_mappedDbUpdateRecordTblSize = 8623;
        XdmDynamicContactDisp above;
        EXPECT_EQ(runCreate(above, q), r(405)) << "swing " << swing;
        EXPECT_TRUE(m_handler.getOverload()) << "swing " << swing;
        EXPECT_EQ(queued(kGroup), swing - 1) << "swing " << swing;
        XDMI::ShmConfig::m_mappedDbUpdateRecordTblSize = 8714;
        XdmDynamicContactDisp atLimit;
        EXPECT_EQ(runCreate(atLimit, q), XDM_CAT_SUCCESS) << "swing " << swing;
        EXPECT_FALSE(m_handler.getOverload()) << "swing " << swing;
        EXPECT_EQ(queued(kGroup), swing) << "swing " << swing;
    }
    const std::string log = m_node.operatorLog();
    EXPECT_EQ(countOf(log, "Begin of XDM Registrar overload condition"), kSwings) << log;
    EXPECT_EQ(countOf(log, "End of XDM Registrar overload condition"), kSwings) << log;
    EXPECT_EQ(countOf(log, "DbUpdateQueue= 95%"), kSwings) << log;
    EXPECT_EQ(countOf(log, "DbUpdateQueue= 94%"), kSwings) << log;
    XDMI::ShmConfig::m_mappedDbUpdateRecordTblSize = mapped;
    XDM::ShmDbUpdateRecord top;
    while (XDM::ShmDbUpdateRecordTblModifier::removeFromTop(top))
    {
    }
}

TEST_P(XdmDispatcherTest, UnreadableQueuesRefuseNothing)
{
    spawn(kGroup, false);
    XdmRegisterContactRequest_t q = requestOf(902, "2902", "10.4.0.2", 5060);
    XdmDynamicContactDisp model;
    EXPECT_EQ(runCreate(model, q), XDM_CAT_SUCCESS);
    EXPECT_EQ(queued(kGroup), 1);
    EXPECT_NE(m_node.operatorLog().find("Error accessing queue info for XdmRegistrar1"), std::string::npos)
        << m_node.operatorLog();
}

TEST_P(XdmDispatcherTest, APartnerNodeHearsOfARefreshAndANodeAloneSendsNothing)
{
    spawn(kSip, true);
    spawn("Xdm2Alias", true);
    addSipEndpoint(821, "2821", 0xB, 11);
    XdmRegisterContactRequest_t q = requestOf(821, "2821", "10.3.2.1", 5060);
    addRegisteredContact(contactOf(q, 8211));
    XdmDynamicContactDisp alone;
    EXPECT_EQ(runCreate(alone, q), XDM_CAT_SUCCESS);
    EXPECT_EQ(lastReplyCode(1), 0);
    EXPECT_TRUE(recorded("Xdm2Alias").empty());
    EXPECT_EQ(m_node.operatorLog().find("Target process not found"), std::string::npos);

    m_platform.setNodeBreadth(2);
    XdmDynamicContactDisp paired;
    EXPECT_EQ(runCreate(paired, q), XDM_CAT_SUCCESS);
    const std::vector<sRecorded> peer = awaitRecorded("Xdm2Alias", 1);
    ASSERT_EQ(peer.size(), 1u);
    EXPECT_EQ(peer[0].m_type, 0x1000688);
    XDM::XdmPropagateDynamicContactReg_t record;
    int remaining = static_cast<int>(peer[0].m_body.size());
    ASSERT_GT(record.decode(peer[0].m_body.data(), remaining), 0);
    ASSERT_EQ(record.m_modifyContacts.m_count, 1);
    EXPECT_EQ(record.m_modifyContacts.m_items[0].m_id, 8211);
    EXPECT_EQ(record.m_addContacts.m_count + record.m_removeContacts.m_count, 0);
}

TEST_P(XdmDispatcherTest, AContactChangeRewritesOnlyTheConnectionPath)
{
    addSipEndpoint(831, "2831", 0xB, 11);
    XdmRegisterContactRequest_t q = requestOf(831, "2831", "10.3.3.1", 5060);
    q.m_contacts[0].m_transportType = XDM_TRANSPORT_TLS;
    q.m_contacts[0].m_connectionId = 5;
    q.m_contacts[0].m_connectionPath = 1;
    addRegisteredContact(contactOf(q, 8311));
    XdmEndpointContact_t change = contactOf(q, 8311);
    change.m_connectionPath = 2;
    change.setContactUri("sip:changed@10.3.3.1");
    std::vector<unsigned char> frame(4096);
    int space = static_cast<int>(frame.size());
    frame.resize(static_cast<std::size_t>(change.encode(frame.data(), space)));
    XdmDynamicContactDisp model;
    EXPECT_EQ(run(model, XDM_COMMAND_MODIFY, frame), XDM_CAT_SUCCESS);
    const std::vector<XLA::TblContact> rows = translated(831);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].m_connPath, 2);
    EXPECT_STRNE(rows[0].m_contactUri, "sip:changed@10.3.3.1");

    XdmEndpointContact_t noId = change;
    noId.m_id = 0;
    frame.assign(4096, 0);
    space = static_cast<int>(frame.size());
    frame.resize(static_cast<std::size_t>(noId.encode(frame.data(), space)));
    XdmDynamicContactDisp refused;
    EXPECT_EQ(run(refused, XDM_COMMAND_MODIFY, frame), r(380));
}

TEST_P(XdmDispatcherTest, AContactUpdateMarksTheFailedNotificationOfTheMatchingContact)
{
    addSipEndpoint(841, "2841", 0xB, 11);
    XdmRegisterContactRequest_t q = requestOf(841, "2841", "10.3.4.1", 5060);
    addRegisteredContact(contactOf(q, 8411));
    XdmEndpointContact_t update = contactOf(q, 8411);
    update.m_attributes |= XDM::XDM_CONTACT_ATTR_NOTIFY_FAILED;
    std::vector<unsigned char> image(XdmEndpointContact_t::IMAGE_SIZE);
    ASSERT_EQ(update.image(image.data(), static_cast<int>(image.size())), XdmEndpointContact_t::IMAGE_SIZE);

    EXPECT_EQ(m_handler.processContactUpdate(image.data(), 1015), r(4));
    EXPECT_EQ(m_handler.processContactUpdate(image.data(), 1017), r(4));
    XdmDynamicContactDisp other;
    XdmEndpointContact_t elsewhere = update;
    elsewhere.m_port = 5999;
    EXPECT_EQ(other.processContactUpdate(m_platform, m_database, &m_translation, m_configuration, elsewhere),
              XDM_CAT_SUCCESS);
    ASSERT_EQ(translated(841).size(), 1u);
    EXPECT_EQ(translated(841)[0].m_contactAttrs & XDM::XDM_CONTACT_ATTR_NOTIFY_FAILED, 0u) << "no such device";

    XdmDynamicContactDisp model;
    m_translation.beginCommand();
    EXPECT_EQ(model.processContactUpdate(m_platform, m_database, &m_translation, m_configuration, update),
              XDM_CAT_SUCCESS);
    m_translation.endCommand(true);
    EXPECT_NE(translated(841)[0].m_contactAttrs & XDM::XDM_CONTACT_ATTR_NOTIFY_FAILED, 0u);
}

TEST_P(XdmDispatcherTest, AnEndpointAuditRequestIsPassedOnOnlyAtItsExactSize)
{
    spawn(kGroup, false);
    std::vector<unsigned char> image(497, 0);
    for (int32_t length : {495, 497})
    {
        XdmDynamicContactDisp model;
        model.setHandlerDispPtr(&m_handler);
        EXPECT_EQ(model.parseSet(image.data(), length), r(4)) << length;
    }
    EXPECT_EQ(queued(kGroup), 0);
    XdmDynamicContactDisp model;
    model.setHandlerDispPtr(&m_handler);
    EXPECT_EQ(model.parseSet(image.data(), 496), XDM_CAT_SUCCESS);
    EXPECT_EQ(queued(kGroup), 1);
}

TEST_P(XdmDispatcherTest, TheHandlerMakesOnlyTheDispatcherModelAndStartsWithoutOverload)
{
    XDM::XdmModel* model = nullptr;
    EXPECT_EQ(m_handler.createModel(model, 35), XDM_CAT_SUCCESS);
    auto* dispatcher = dynamic_cast<XdmDynamicContactDisp*>(model);
    ASSERT_NE(dispatcher, nullptr);
    EXPECT_EQ(dispatcher->getHandlerDispPtr(), &m_handler);
    delete model;
    EXPECT_EQ(m_handler.createModel(model, 34), r(38));
    EXPECT_EQ(model, nullptr);
    m_handler.setOverload(true);
    m_handler.clear();
    EXPECT_FALSE(m_handler.getOverload());
}

// The handler reads its node's id once: what came before never changes
// which sender is refused. A sender of this node passes the check (its
// contact update of the wrong size is refused for its size, not counted);
// one of the partner node is refused and counted, before and after.
TEST_P(XdmDispatcherTest, TheSenderCheckRefusesThePartnerNodeWhateverCameBefore)
{
    struct cSender : XDM::XdmPlatform
    {
        using AucPlatform::setLastSender;
    };
    const struct
    {
        const char* m_name;
        int32_t m_node;
        int32_t m_refused;
    } cases[] = {
        {"uagate12", 2, 1}, {"uagate11", 1, 1}, {"uagate11", 1, 1}, {"uagate12", 2, 2}, {"", 1, 3}, {"uagate11", 1, 3},
    };
    for (const auto& c : cases)
    {
        VytComMsgInfo_t info{};
        std::snprintf(info.senderName, sizeof info.senderName, "%s", c.m_name);
        info.senderNodeId = c.m_node;
        (m_handler.getPlatform().*(&cSender::setLastSender))(info);
        int32_t id = XDM::XDM_MSG_CONTACT_UPDATE;
        EXPECT_EQ(m_handler.processMessage(c.m_name, id, "x", 1), 4) << c.m_name << "@" << c.m_node;
        EXPECT_EQ(m_handler.getRefusedSenders(), c.m_refused) << c.m_name << "@" << c.m_node;
    }
}
