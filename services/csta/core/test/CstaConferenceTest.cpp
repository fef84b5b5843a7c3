// The conference table of the call data and what the CSTA sides make of
// it: the events of a conference, one per CSTA participant, the events
// after multi-way call information of a conference, and the requests handed
// to the conference service. The test process registers as the CSTA
// signalling manager and decodes what arrives with the same message library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CstaCallStore.h"
#include "CstaConferenceEvents.h"
#include "CstaConferenceRequests.h"
#include "CstaContext.h"
#include "CstaEventBuilder.h"
#include "CstaEventList.h"
#include "CstaInfo.h"
#include "CstaMwci.h"
#include "CstaPcData.h"
#include "CstaStates.h"
#include "DalDb.h"
#include "SdalSvcData.h"
#include "SsalConfData.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceFakeSm.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "cUceRWCallContext.h"

namespace
{
// The header of a CSTA request as the current message of an event.
cUceBaseMsg* conferenceRequestHeader()
{
    static cUceBaseMsg header{};
    header.m_messageId = UCE_MSGTYPE_CSTA_REQUEST;
    return &header;
}

constexpr uint32_t kConf = 7;

SSAL::sSsalContextId contextId(uint8_t first)
{
    SSAL::sSsalContextId c;
    c.m_name[0] = first;
    c.m_type = 55;
    return c;
}

sCommonContextId engineContext(uint8_t first)
{
    sCommonContextId c{};
    c.contextName[0] = first;
    c.contextType = 55;
    return c;
}

// A participant on its own call `tag` of this engine (alias "uce1").
SSAL::sParticipant participant(const char* dn, uint8_t tag, const char* csta = nullptr, bool keyset = false)
{
    SSAL::sParticipant p;
    std::strcpy(p.m_participantDn, dn);
    std::strcpy(p.m_cstaParticipantDn, csta ? csta : dn);
    std::strcpy(p.m_secondAddress, dn);
    p.m_keyset = keyset ? 1 : 0;
    p.m_callContext = contextId(tag);
    std::strcpy(p.m_uceAlias, "uce1");
    return p;
}

struct sEvents
{
    int32_t kind = -1;
    std::vector<std::unique_ptr<cCstaEventElement>> events;
};

class CstaConferenceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_node = vyttest::makeTempDirForProcess("cstaconf_node_");
        ::setenv("VYT_NODE_DIR", s_node.c_str(), 1);
        ::unsetenv("VYT_RUN_DIR");
        ::unsetenv("VYT_LOGICAL_NAME");
        s_ctigate = new cUceFakeSm(CSTA_CTIGATE_ALIAS);
    }
    static void TearDownTestSuite()
    {
        delete s_ctigate;
        s_ctigate = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_ctigate->registered());
        // A test that builds engine objects (a distributor, a call context
        // with legs) can leave this process unregistered: each test
        // registers it again.
        ::unsetenv("VYT_LOGICAL_NAME");
        VytComRegInfo_t reg{};
        std::strcpy(reg.logicalName, CSTA_CTIGATE_ALIAS);
        ASSERT_EQ(VytComRegister(0, &reg), 0);
        m_dir = vyttest::makeTempDirForProcess("cstaconf_");
        DAL::dalSetDbPath(m_dir + "/node.db");
        std::memset(static_cast<void*>(svc_data), 0, sizeof *svc_data);
        g_pCstaSvcCtx = &svc_data->m_side[0];
        g_pCstaSvcCommonCtx = &svc_data->m_common;
        sCstaaPcSpecificData& a = side();
        a.m_localSide = 0;
        a.m_localParty = CSTA_A_PARTY;
        a.m_remoteParty = CSTA_B_PARTY;
        a.m_remoteSide = 1;
        a.m_currentState = kSideInCall;
        a.m_conferenceId = kConf;
        a.m_flags = CSTA_SCC_CONFERENCE;
        svc_data->m_common.m_aSideActive = svc_data->m_common.m_bSideActive = 1;
        m_ctx = std::make_unique<cUceRWCallContext>();
        UceRWcontext = m_ctx.get();
        UceCurrCtxname = engineContext(0x40);
        setDevice(CSTA_A_PARTY, "2001");
        setDevice(CSTA_B_PARTY, "2002");
        drain();
    }
    void TearDown() override
    {
        CstaDropCallLocal(UceCurrCtxname);
        m_ctx->freeContext();
        UceRWcontext = nullptr;
        g_pCstaSvcCtx = nullptr;
        g_pCstaSvcCommonCtx = nullptr;
        gCstaRequestValid = false;
        UceCurrentMsg = nullptr;
        DAL::dalSetDbPath("");
    }
    static constexpr int32_t kSideInCall = 5;  // any state but 0: the side has a call state

    static sCstaaPcSpecificData& side() { return *g_pCstaSvcCtx; }
    static void setDevice(int32_t role, const char* dn)
    {
        sCstaDeviceInfo& d = side().m_device[role];
        d.init();
        d.infoAvailability = 1;
        d.deviceID.setDn(dn);
    }
    static void cstaActive(const char* dn)
    {
        ASSERT_EQ(SDAL::sdalSeedServiceData(dn, SDAL::SDAL_SVC_CSTA, "1,0,0"), SDAL::SDAL_OK);
    }
    // A conference of `status` with the participants in conference order.
    static void conference(int32_t status, const std::vector<SSAL::sParticipant>& members, int32_t kind = 0)
    {
        SSAL::sConfData entry;
        entry.m_confId = kConf;
        entry.m_confContext = contextId(0x77);
        std::strcpy(entry.m_confDn, "5000");
        entry.m_confStatus = status;
        entry.m_entryKind = kind;
        entry.m_initiator = members.empty() ? SSAL::sParticipant() : members.front();
        ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(entry), SSAL::SSAL_OK);
        for (const SSAL::sParticipant& p : members)
            ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(kConf, p), SSAL::SSAL_OK);
    }
    static SSAL::SsalList<SSAL::sParticipant> members()
    {
        SSAL::SsalList<SSAL::sParticipant> list;
        EXPECT_EQ(SSAL::SsalConfDataModifier::confDataGetParticipants(kConf, list), SSAL::SSAL_OK);
        return list;
    }
    // Every message sent to the signalling manager (this process) so far:
    // as many as its queue counts, so no quiet wait ends the drain.
    static std::vector<sUceReceived> received()
    {
        std::vector<sUceReceived> out;
        sUceReceived got;
        VytComQueueInfo_t queue{};
        while (VytComQueueInfo(CSTA_CTIGATE_ALIAS, &queue) == VytSuccess && queue.numMessages > 0 &&
               s_ctigate->receive(got, 10000))
            out.push_back(got);
        return out;
    }
    static void drain() { received(); }
    static std::vector<sEvents> bundles(const std::vector<sUceReceived>& messages)
    {
        std::vector<sEvents> out;
        for (const sUceReceived& got : messages)
        {
            if (got.platformType != static_cast<int32_t>(UCE_VYT_MSGTYPE_CSTA_EVENT_BUNDLE))
                continue;
            sEvents b;
            const uint8_t* cursor = got.body.data();
            size_t remaining = got.body.size();
            EXPECT_TRUE(CstaUnflattenBundleHead(cursor, remaining, b.kind));
            while (remaining > 0)
            {
                auto ev = std::make_unique<cCstaEventElement>();
                if (!ev->Unflatten(cursor, remaining))
                {
                    ADD_FAILURE() << "bundle does not decode";
                    break;
                }
                b.events.push_back(std::move(ev));
            }
            out.push_back(std::move(b));
        }
        return out;
    }
    // The events of every bundle that arrived, in order.
    static std::vector<std::unique_ptr<cCstaEventElement>> takeEvents()
    {
        std::vector<std::unique_ptr<cCstaEventElement>> out;
        for (sEvents& one : bundles(received()))
            for (auto& e : one.events)
                out.push_back(std::move(e));
        return out;
    }
    static std::string reporting(const cCstaEventElement& e)
    {
        sCstaDeviceInfo d{};
        return e.getReportingDevice(d) ? std::string(d.getDnUri(false)) : "-";
    }
    static int32_t number(const cCstaEventElement& e, bool (cCstaEventElement::*get)(int32_t&) const)
    {
        int32_t v = -1;
        return (e.*get)(v) ? v : -1;
    }

    std::string m_dir;
    std::unique_ptr<cUceRWCallContext> m_ctx;
    static inline std::string s_node;
    static inline cUceFakeSm* s_ctigate = nullptr;
};
}  // namespace

// The table keeps the conference's order, counts its members, finds a
// conference by its call and forgets it whole.
TEST_F(CstaConferenceTest, TableKeepsTheConferenceOrder)
{
    conference(1, {participant("2001", 1), participant("2002", 2), participant("2003", 3)}, 1);
    EXPECT_EQ(SSAL::SsalConfDataModifier::getNrOfParticipants(kConf), 3);
    std::vector<std::string> order;
    for (const SSAL::sParticipant& p : members())
    {
        order.push_back(p.m_participantDn);
        EXPECT_EQ(p.m_confId, kConf);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"2001", "2002", "2003"}));
    SSAL::SsalList<SSAL::sConfData> byCall;
    ASSERT_EQ(SSAL::SsalConfDataModifier::getConfDataEntry(contextId(0x77), byCall), SSAL::SSAL_OK);
    EXPECT_EQ(byCall.front().m_confId, kConf);
    EXPECT_EQ(SSAL::SsalConfDataModifier::getConfDataEntry(contextId(0x78), byCall), SSAL::SSAL_CALL_DATA_NOT_PRESENT);
    // No participant joins a conference that is not there.
    EXPECT_EQ(SSAL::SsalConfDataModifier::addParticipant(kConf + 1, participant("2004", 4)),
              SSAL::SSAL_CALL_DATA_NOT_PRESENT);
    ASSERT_EQ(SSAL::SsalConfDataModifier::removeConfData(kConf), SSAL::SSAL_OK);
    SSAL::sConfData gone;
    EXPECT_EQ(SSAL::SsalConfDataModifier::getConfDataEntry(kConf, gone), SSAL::SSAL_CALL_DATA_NOT_PRESENT);
    EXPECT_EQ(SSAL::SsalConfDataModifier::getNrOfParticipants(kConf), 0);
}

// A new conference: one bundle, one CONFERENCED per CSTA participant in
// reverse conference order, each with the device id of its position; no
// event for a party without CSTA or one reached through a gateway; the
// conference becomes the reported call. A conferee beyond the third keeps
// the device id and state the one before it left.
TEST_F(CstaConferenceTest, ConferencedForEachCstaParticipant)
{
    for (const char* dn : {"2001", "2002", "2003", "2005", "2006"})
        cstaActive(dn);
    SSAL::sParticipant gateway = participant("2006", 6);
    gateway.m_secondAddress[0] = '\0';
    conference(1, {participant("2005", 5), participant("2003", 3), participant("2004", 4), gateway,
                   participant("2002", 2), participant("2001", 1)});
    auto list = members();
    ASSERT_EQ(CstaSendSccEventsToCtigate(CSTA_EVENT_CONFERENCED, list, 0, 0, false, nullptr), 1);
    EXPECT_EQ(side().m_bundleHint, 4);
    const auto got = bundles(received());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, CSTA_EVENT_CONFERENCED);
    struct sExpect
    {
        const char* dn;
        int32_t deviceId;
        int32_t state;
    } expect[] = {
        {"2001", 1, CSTA_STATE_CONNECTED},  // position 1
        {"2002", 2, CSTA_STATE_CONNECTED},  // position 2
        {"2003", 2, CSTA_STATE_CONNECTED},  // position 5: a further conferee
        {"2005", 2, CSTA_STATE_CONNECTED},  // position 6
    };
    ASSERT_EQ(got[0].events.size(), std::size(expect));
    for (size_t i = 0; i < std::size(expect); ++i)
    {
        SCOPED_TRACE(expect[i].dn);
        const cCstaEventElement& e = *got[0].events[i];
        EXPECT_EQ(reporting(e), expect[i].dn);
        EXPECT_EQ(number(e, &cCstaEventElement::getDeviceId), expect[i].deviceId);
        EXPECT_EQ(number(e, &cCstaEventElement::getState), expect[i].state);
        EXPECT_EQ(number(e, &cCstaEventElement::getCause), 9);
        sReportedCallId id{};
        ASSERT_TRUE(e.getReportedCallId(id));
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(&id)[0], 0x77);
    }
}

// The positions of a new conference decide the device ids: the participants
// of three in reverse order get 1, 2, 3; with barge-in 3, 1, 2, and each
// CONFERENCED is followed by an ESTABLISHED of the barging device. A fourth
// conferee keeps the device id and state the third left.
TEST_F(CstaConferenceTest, DeviceIdsOfANewConferenceAndBargeIn)
{
    for (const char* dn : {"2001", "2002", "2003", "2004"})
        cstaActive(dn);
    struct sCase
    {
        int32_t type;
        bool bargeIn;
        size_t parties;
        std::vector<int32_t> deviceIds;
        std::vector<int32_t> states;
        std::vector<int32_t> kinds;
    } cases[] = {
        {UCE_MWCI_ADHOC_CONF_REQ, false, 3, {1, 2, 3}, {3, 3, 3}, {12, 12, 12}},
        {UCE_MWCI_BARGEIN, true, 3, {3, 1, 2}, {1, 3, 3}, {12, 4, 12, 4, 12, 4}},
        {UCE_MWCI_ADHOC_CONF_REQ, false, 4, {1, 2, 3, 3}, {3, 3, 3, 3}, {12, 12, 12, 12}},
        {UCE_MWCI_BARGEIN, true, 4, {3, 1, 2, 2}, {1, 3, 3, 3}, {12, 4, 12, 4, 12, 4, 12, 4}},
    };
    const std::vector<SSAL::sParticipant> all = {participant("2004", 4), participant("2003", 3),
                                                 participant("2002", 2), participant("2001", 1)};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << " of " << c.parties);
        SSAL::SsalConfDataModifier::removeConfData(kConf);
        conference(1, std::vector<SSAL::sParticipant>(all.end() - static_cast<std::ptrdiff_t>(c.parties), all.end()));
        auto list = members();
        ASSERT_EQ(CstaSendSccEventsToCtigate(CSTA_EVENT_CONFERENCED, list, 0, c.type, c.bargeIn, nullptr), 1);
        std::vector<int32_t> ids, states, kinds;
        for (const auto& e : takeEvents())
        {
            kinds.push_back(number(*e, &cCstaEventElement::getEvent));
            if (number(*e, &cCstaEventElement::getEvent) == CSTA_EVENT_CONFERENCED)
            {
                ids.push_back(number(*e, &cCstaEventElement::getDeviceId));
                states.push_back(number(*e, &cCstaEventElement::getState));
            }
        }
        EXPECT_EQ(ids, c.deviceIds);
        EXPECT_EQ(states, c.states);
        EXPECT_EQ(kinds, c.kinds);
        CstaDropCallLocal(UceCurrCtxname);
    }
}

// The lines of one keyset (prime line 3000) report once: for the prime line
// when it takes part, else for the line that stands later in the conference.
TEST_F(CstaConferenceTest, KeysetLinesCollapse)
{
    cstaActive("3000");
    struct sCase
    {
        const char* name;
        std::vector<const char*> lines;  // lines of keyset 3000, conference order
        const char* reported;
    } cases[] = {
        {"prime line among them", {"3001", "3000"}, "3000"},
        {"prime line first", {"3000", "3002"}, "3000"},
        {"two secondary lines", {"3001", "3002"}, "3002"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SSAL::SsalConfDataModifier::removeConfData(kConf);
        std::vector<SSAL::sParticipant> lines;
        uint8_t tag = 1;
        for (const char* line : c.lines)
            lines.push_back(participant(line, tag++, "3000", true));
        conference(3, lines);
        auto list = members();
        ASSERT_EQ(CstaSendSccEventsToCtigate(CSTA_EVENT_HELD, list, 0, 0, false, nullptr), 1);
        const auto events = takeEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(reporting(*events[0]), c.reported);
        CstaDropCallLocal(UceCurrCtxname);
    }
}

// A release reports for every CSTA participant and, while this side still
// has a call state, for the releasing own device even when the conference
// no longer lists it: NULL for it, CONNECTED for the others.
TEST_F(CstaConferenceTest, ConnectionClearedAddsTheReleasingOwnDevice)
{
    for (const char* dn : {"2001", "2002", "2003"})
        cstaActive(dn);
    conference(3, {participant("2002", 2), participant("2003", 3)});
    auto list = members();
    ASSERT_EQ(CstaSendSccEventsToCtigate(CSTA_EVENT_CONNECTIONCLEARED, list, 0, 0, false, nullptr), 1);
    const auto events = takeEvents();
    ASSERT_EQ(events.size(), 3u);
    std::vector<int32_t> states;
    for (const auto& e : events)
    {
        states.push_back(number(*e, &cCstaEventElement::getState));
        EXPECT_EQ(number(*e, &cCstaEventElement::getCause), 3);
    }
    EXPECT_EQ(states, (std::vector<int32_t>{CSTA_STATE_CONNECTED, CSTA_STATE_CONNECTED, CSTA_STATE_NULL}));
    // Without a call state of its own the side reports only the others.
    side().m_currentState = 0;
    CstaDropCallLocal(UceCurrCtxname);
    auto again = members();
    ASSERT_EQ(CstaSendSccEventsToCtigate(CSTA_EVENT_CONNECTIONCLEARED, again, 0, 0, false, nullptr), 1);
    EXPECT_EQ(takeEvents().size(), 2u);
}

// A retrieve on a keyset: the own party's key id (the line its key is on,
// as the side's key-id writer keeps it) against the side's prime number. On
// the prime line each participant gets its RETRIEVED alone; on another line
// each gets the secondary line's DIVERTED and ESTABLISHED first.
TEST_F(CstaConferenceTest, RetrieveOnAKeysetFollowsTheOwnPartysKey)
{
    for (const char* dn : {"3000", "2002"})
        cstaActive(dn);
    struct sCase
    {
        const char* name;
        const char* key;  // the own party's key id
        std::vector<int32_t> kinds;
    } cases[] = {
        {"the prime line", "3000", {CSTA_EVENT_RETRIEVED, CSTA_EVENT_RETRIEVED}},
        {"another line of the keyset",
         "3001",
         {CSTA_EVENT_DIVERTED, CSTA_EVENT_ESTABLISHED, CSTA_EVENT_RETRIEVED, CSTA_EVENT_DIVERTED,
          CSTA_EVENT_ESTABLISHED, CSTA_EVENT_RETRIEVED}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SSAL::SsalConfDataModifier::removeConfData(kConf);
        setDevice(CSTA_A_PARTY, "3000");
        CstaSetKeyId(CSTA_A_PARTY, c.key);
        ASSERT_EQ(m_ctx->setPrimeDn("3000", 0), 0);
        conference(3, {participant("2002", 2), participant("3000", 0x40)});
        auto list = members();
        ASSERT_EQ(CstaSendSccEventsToCtigate(CSTA_EVENT_RETRIEVED, list, 0, 0, false, nullptr), 1);
        std::vector<int32_t> kinds;
        for (const auto& e : takeEvents())
            kinds.push_back(number(*e, &cCstaEventElement::getEvent));
        EXPECT_EQ(kinds, c.kinds);
        CstaDropCallLocal(UceCurrCtxname);
    }
}

// A hold on a keyset whose prime line is in the conference: the event of
// the own participant carries the key-operation information when the own
// party is on another line than the call side's prime line, and only
// then; the other participants' events never carry it.
TEST_F(CstaConferenceTest, HeldFromASecondaryLineCarriesTheKeyOperation)
{
    constexpr int32_t kKeyOperation = 0x800;
    for (const char* dn : {"3000", "2002"})
        cstaActive(dn);
    struct sCase
    {
        const char* name;
        const char* prime;  // the call side's prime line
        bool tagged;
    } cases[] = {
        {"on the prime line", "3000", false},
        {"on a secondary line", "3009", true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SSAL::SsalConfDataModifier::removeConfData(kConf);
        setDevice(CSTA_A_PARTY, "3000");
        ASSERT_EQ(m_ctx->setPrimeDn(c.prime, 0), 0);
        conference(3, {participant("2002", 2), participant("3000", 0x40, "3000", true)});
        auto list = members();
        ASSERT_EQ(CstaSendSccEventsToCtigate(CSTA_EVENT_HELD, list, 0, 0, false, nullptr), 1);
        const auto events = takeEvents();
        ASSERT_FALSE(events.empty());
        int tagged = 0;
        for (const auto& e : events)
        {
            const bool own = reporting(*e) == "3000";
            const bool key = (number(*e, &cCstaEventElement::getEventInfo) & kKeyOperation) != 0;
            EXPECT_EQ(key, own && c.tagged) << reporting(*e);
            tagged += key ? 1 : 0;
        }
        EXPECT_EQ(tagged, c.tagged ? 1 : 0);
        EXPECT_EQ(side().m_flags2 & CSTA2_KEY_OPERATION, 0u) << "taken into the event";
        CstaDropCallLocal(UceCurrCtxname);
    }
}

// A release while another line of the own keyset stays in the conference:
// the releasing own device is added on the line of the own party's key (its
// key id, here written without a prime number of the call side), found as
// the own participant, and leaves (NULL) on that line; the other line of the
// keyset and the other participant stay CONNECTED.
TEST_F(CstaConferenceTest, ReleaseOfAKeysetLineTakesTheOwnPartysKey)
{
    for (const char* dn : {"3000", "2002"})
        cstaActive(dn);
    setDevice(CSTA_A_PARTY, "3000");
    CstaSetKeyId(CSTA_A_PARTY, "3000");
    conference(3, {participant("2002", 2), participant("3001", 5, "3000", true)});
    auto list = members();
    ASSERT_EQ(CstaSendSccEventsToCtigate(CSTA_EVENT_CONNECTIONCLEARED, list, 0, 0, false, nullptr), 1);
    std::vector<std::pair<std::string, int32_t>> states;
    for (const auto& e : takeEvents())
        states.emplace_back(reporting(*e), number(*e, &cCstaEventElement::getState));
    EXPECT_EQ(states, (std::vector<std::pair<std::string, int32_t>>{
                          {"3001", CSTA_STATE_CONNECTED}, {"2002", CSTA_STATE_CONNECTED}, {"3000", CSTA_STATE_NULL}}));
}

// Nothing to report is no failure; what cannot be read or sent is.
TEST_F(CstaConferenceTest, RefusalsAndEmptyConferences)
{
    conference(1, {participant("2004", 4), participant("2005", 5)});  // no CSTA anywhere
    auto list = members();
    EXPECT_EQ(CstaSendSccEventsToCtigate(CSTA_EVENT_CONFERENCED, list, 0, 0, false, nullptr), 1);
    EXPECT_EQ(side().m_bundleHint, 0);
    cstaActive("2004");
    EXPECT_EQ(CstaSendSccEventsToCtigate(CSTA_EVENT_DIVERTED, list, 0, 0, false, nullptr), 0);
    // The change-connection-information CALLINFORMATION needs the event.
    EXPECT_EQ(CstaSendSccEventsToCtigate(CSTA_EVENT_CALLINFORMATION, list, 0, UCE_MWCI_SCC_CHANGE_CONN_INFO_RESP, false,
                                         nullptr),
              0);
    side().m_conferenceId = kConf + 1;
    EXPECT_EQ(CstaSendSccEventsToCtigate(CSTA_EVENT_CONFERENCED, list, 0, 0, false, nullptr), 0);
    EXPECT_TRUE(received().empty());
}

// After multi-way call information: the third party of a barge-in becomes
// the remote party; a conference of one sends nothing; a bridge to a
// running conference reports its first participant as the remote party.
TEST_F(CstaConferenceTest, ConferenceEventsAfterMultiWayCallInformation)
{
    for (const char* dn : {"2001", "2002", "2003"})
        cstaActive(dn);
    auto info = std::make_unique<sUceMWCInfo>();
    std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
    info->m_conferenceId = kConf;
    info->m_multiWayCallInfoType = UCE_MWCI_BARGEIN;
    conference(1, {participant("2003", 3), participant("2002", 2), participant("2001", 1)});
    ASSERT_TRUE(CstaSendConfEventsIfNeeded(*info, nullptr, true));
    EXPECT_EQ(side().m_device[CSTA_B_PARTY].deviceID.getDn(), "2002");
    EXPECT_EQ(takeEvents().size(), 6u);  // CONFERENCED and ESTABLISHED each

    ASSERT_EQ(SSAL::SsalConfDataModifier::removeConfData(kConf), SSAL::SSAL_OK);
    conference(1, {participant("2003", 3)});
    CstaDropCallLocal(UceCurrCtxname);
    EXPECT_TRUE(CstaSendConfEventsIfNeeded(*info, nullptr, true));
    EXPECT_TRUE(received().empty());

    ASSERT_EQ(SSAL::SsalConfDataModifier::removeConfData(kConf), SSAL::SSAL_OK);
    conference(3, {participant("2003", 3), participant("2001", 1)});
    info->m_multiWayCallInfoType = UCE_MWCI_BRIDGE;
    ASSERT_TRUE(CstaSendConfEventsIfNeeded(*info, nullptr, false));
    EXPECT_EQ(side().m_device[CSTA_B_PARTY].deviceID.getDn(), "2003");
    EXPECT_EQ(takeEvents().size(), 2u);

    info->m_conferenceId = kConf + 1;
    EXPECT_FALSE(CstaSendConfEventsIfNeeded(*info, nullptr, false));
}

// A party joins a running conference of four (the newest member first in
// the conference's order): the adding device becomes the remote party and
// every CSTA member hears CONFERENCED with the adding device as the
// conferencing device and the own party as the added one. The adding
// device is reported as device 1, the newest member as device 3, every
// other member as device 2, not by the positions of a new conference. A
// held adding device is reported held; an adding device the conference
// does not hold leaves the remote party as it was.
TEST_F(CstaConferenceTest, AMemberJoiningARunningConference)
{
    for (const char* dn : {"2001", "2002", "2003", "2004"})
        cstaActive(dn);
    struct sCase
    {
        const char* adding;
        bool addingHeld;
        const char* remote;
        std::vector<int32_t> deviceIds;
        std::vector<int32_t> states;
    } cases[] = {
        {"2001", false, "2001", {1, 2, 2, 3}, {3, 3, 3, 3}},
        {"2001", true, "2001", {1, 2, 2, 3}, {5, 3, 3, 3}},
        {"2999", false, "2009", {2, 2, 2, 3}, {3, 3, 3, 3}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.adding << (c.addingHeld ? " held" : ""));
        SSAL::SsalConfDataModifier::removeConfData(kConf);
        setDevice(CSTA_A_PARTY, "2004");
        setDevice(CSTA_B_PARTY, "2009");
        SSAL::sParticipant adder = participant("2001", 1);
        if (c.addingHeld)
            adder.m_participantState = SSAL::SSAL_PARTICIPANT_HELD;
        conference(SSAL::SSAL_CONF_ADDED_TO_EXISTING,
                   {participant("2004", 4), participant("2003", 3), participant("2002", 2), adder});
        auto info = std::make_unique<sUceMWCInfo>();
        std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
        info->m_conferenceId = kConf;
        info->m_multiWayCallInfoType = UCE_MWCI_NOTIFY_OK;
        info->m_mwciSpeData.m_conf.m_addingDevice.set(c.adding, false);
        ASSERT_TRUE(CstaSendConfEventsIfNeeded(*info, nullptr, false));
        EXPECT_EQ(side().m_device[CSTA_B_PARTY].deviceID.getDn(), c.remote);
        std::vector<std::string> reported;
        std::vector<int32_t> ids, states;
        for (const auto& e : takeEvents())
        {
            ASSERT_EQ(number(*e, &cCstaEventElement::getEvent), CSTA_EVENT_CONFERENCED);
            reported.push_back(reporting(*e));
            ids.push_back(number(*e, &cCstaEventElement::getDeviceId));
            states.push_back(number(*e, &cCstaEventElement::getState));
            EXPECT_EQ(number(*e, &cCstaEventElement::getCause), 9);
            sCstaDeviceInfo d{};
            ASSERT_TRUE(e->getConferencingDevice(d));
            EXPECT_EQ(std::string(d.getDnUri(false)), c.remote);
            ASSERT_TRUE(e->getAddedPartyDevice(d));
            EXPECT_EQ(std::string(d.getDnUri(false)), "2004");
        }
        EXPECT_EQ(reported, (std::vector<std::string>{"2001", "2002", "2003", "2004"}));
        EXPECT_EQ(ids, c.deviceIds);
        EXPECT_EQ(states, c.states);
        CstaDropCallLocal(UceCurrCtxname);
    }
}

// A clear request on a conference call goes to the call of the participant
// it concerns: by the partner context of the request even where another
// participant has the same number; without one, a one-number participant
// only when it is the own party's one-number device.
TEST_F(CstaConferenceTest, ClearConnectionGoesToTheParticipantsCall)
{
    side().m_remoteAddr.setDest("2002");
    SSAL::sParticipant first = participant("2002", 0x21);
    SSAL::sParticipant second = participant("2002", 0x22);
    // Both calls are reached through the test's own queue.
    std::strcpy(first.m_uceAlias, CSTA_CTIGATE_ALIAS);
    std::strcpy(second.m_uceAlias, CSTA_CTIGATE_ALIAS);
    second.m_side = 1;
    conference(3, {first, second});
    auto takeMwci = [&](sCommonContextId& to, int32_t& callSide, std::string& remote) {
        for (const sUceReceived& got : received())
            if (got.messageId() == UCE_MSGTYPE_MWC_INFO)
            {
                const auto* msg = reinterpret_cast<const cUceMultiWayCallInfo*>(got.body.data());
                to = msg->m_destContext;
                callSide = msg->m_callSide;
                remote = std::string(msg->m_info.m_mwciSpeData.m_conf.m_remoteAddr.get());
                EXPECT_EQ(msg->m_info.m_multiWayCallInfoType, UCE_MWCI_ADHOC_CONF_RELEASE);
                EXPECT_EQ(msg->m_info.m_conferenceId, kConf);
                return true;
            }
        return false;
    };
    gCstaRequest.cleanup();
    gCstaRequest.setPartnerContext(engineContext(0x22));
    gCstaRequestValid = true;
    UceCurrentMsg = conferenceRequestHeader();  // the event's message is the request
    ASSERT_TRUE(CstaRequestToLCS(CSTA_REQ_CLEARCONNECTION, 0, nullptr));
    sCommonContextId to{};
    int32_t callSide = -1;
    std::string remote;
    ASSERT_TRUE(takeMwci(to, callSide, remote));
    EXPECT_EQ(to.contextName[0], 0x22);
    EXPECT_EQ(callSide, 1);
    EXPECT_EQ(remote, "2002");

    // Without partner context or called device the first that passes.
    gCstaRequest.cleanup();
    ASSERT_TRUE(CstaRequestToLCS(CSTA_REQ_RECONNECTCALL, 0, nullptr));
    ASSERT_TRUE(takeMwci(to, callSide, remote));
    EXPECT_EQ(to.contextName[0], 0x21);

    // A one-number participant that is not the own party's device is skipped.
    ASSERT_EQ(SSAL::SsalConfDataModifier::removeConfData(kConf), SSAL::SSAL_OK);
    SSAL::sParticipant ons = participant("2002", 0x23);
    ons.m_onsExists = 1;
    std::strcpy(ons.m_uceAlias, CSTA_CTIGATE_ALIAS);
    conference(3, {ons});
    EXPECT_FALSE(CstaRequestToLCS(CSTA_REQ_CLEARCONNECTION, 0, nullptr));
    // Without a current request nothing is sent.
    gCstaRequestValid = false;
    EXPECT_FALSE(CstaRequestToLCS(CSTA_REQ_CLEARCONNECTION, 0, nullptr));
    EXPECT_TRUE(received().empty());
}

// Adding to a conference needs a conference entry of kind 1 on the partner
// call; the request then names the conference and its number.
TEST_F(CstaConferenceTest, AddToConferenceNeedsAnEntryOfKindOne)
{
    side().m_partnerContext = engineContext(0x77);
    conference(3, {participant("2002", 2)}, 2);
    EXPECT_FALSE(CstaRequestToLCS(CSTA_REQ_ADD2CONFERENCE, 0, nullptr));
    conference(3, {}, 1);
    // The conference's MWCI goes to this engine's own alias: nothing to read here.
    std::strcpy(My_alias_with_backup, CSTA_CTIGATE_ALIAS);
    ASSERT_TRUE(CstaRequestToLCS(CSTA_REQ_ADD2CONFERENCE, 0, nullptr));
    bool seen = false;
    for (const sUceReceived& got : received())
        if (got.messageId() == UCE_MSGTYPE_MWC_INFO)
        {
            const auto* msg = reinterpret_cast<const cUceMultiWayCallInfo*>(got.body.data());
            EXPECT_EQ(msg->m_info.m_multiWayCallInfoType, UCE_MWCI_SCC_ADD_REQ);
            EXPECT_EQ(msg->m_info.m_conferenceId, kConf);
            EXPECT_EQ(msg->m_info.m_mwciSpeData.m_sccAddReq.m_destDn.get(), "5000");
            EXPECT_EQ(msg->m_info.m_mwciSpeData.m_transferReq.m_partnerCallSide, 1);
            seen = true;
        }
    EXPECT_TRUE(seen);
    EXPECT_FALSE(CstaRequestToLCS(CSTA_REQ_DEFLECT, 0, nullptr));
}

// Information for a leg's signalling manager goes to the leg's context
// through the leg's alias; a leg without a signalling manager gets none.
TEST_F(CstaConferenceTest, InformationToTheLegsSignallingManager)
{
    ASSERT_EQ(UceRWcontext->setLegContextID(0, engineContext(0x3A)), 0);
    ASSERT_EQ(UceRWcontext->setLegSignalingManagerAlias(0, CSTA_CTIGATE_ALIAS), 1);
    ASSERT_TRUE(CstaSendMWCInfoMsgToSM(0, UCE_MWCI_NOTIFY_OK));
    bool seen = false;
    for (const sUceReceived& got : received())
        if (got.messageId() == UCE_MSGTYPE_MWC_INFO)
        {
            const auto* msg = reinterpret_cast<const cUceMultiWayCallInfo*>(got.body.data());
            EXPECT_EQ(msg->m_destContext.contextName[0], 0x3A);
            EXPECT_EQ(msg->m_sourceContext.contextName[0], 0x40);
            EXPECT_EQ(msg->m_info.m_multiWayCallInfoType, UCE_MWCI_NOTIFY_OK);
            EXPECT_EQ(msg->m_callSide, 0);
            seen = true;
        }
    EXPECT_TRUE(seen);
    EXPECT_FALSE(CstaSendMWCInfoMsgToSM(1, UCE_MWCI_NOTIFY_OK));
    EXPECT_TRUE(received().empty());
}

// A change of connection information goes to the half call of the own
// party's participant record, with the request's flow direction; without a
// matching participant nothing is raised.
TEST_F(CstaConferenceTest, ChangeConnectionInformationToTheParticipantsHalfCall)
{
    SSAL::sParticipant other = participant("2002", 2);
    SSAL::sParticipant own = participant("2001", 1);
    own.m_side = 1;
    conference(3, {other, own});
    gCstaRequest.cleanup();
    gCstaRequest.setFlowDirection(2);
    gCstaRequestValid = true;
    UceDistributor distributor;
    UceCurrentMsg = conferenceRequestHeader();  // the event's message is the request
    ASSERT_TRUE(CstaRequestToLCS(CSTA_REQ_CHANGECONNECTIONINFORMATION, 0, &distributor));
    UceEvent* ev = nullptr;
    ASSERT_TRUE(distributor.event_stack().pop(ev));
    auto* call = static_cast<UceCallEvent*>(ev);
    EXPECT_EQ(call->get_event_id(), EvUCEMWCInfoB);
    EXPECT_EQ(call->get_owner_model_id(), 2);
    const auto info = std::make_unique<sUceMWCInfo>(call->data_as<sUceMWCInfo>());
    EXPECT_EQ(info->m_multiWayCallInfoType, UCE_MWCI_SCC_CHANGE_CONN_INFO_REQ);
    EXPECT_EQ(info->m_mwciSpeData.m_conf.m_flowDirection, 2);
    EXPECT_TRUE(info->m_mwciFlags & UCE_MWCI_FLAGS_CSTA_REQUEST);
    delete call;
    EXPECT_FALSE(distributor.event_stack().pop(ev));

    setDevice(CSTA_A_PARTY, "2009");
    EXPECT_FALSE(CstaRequestToLCS(CSTA_REQ_CHANGECONNECTIONINFORMATION, 0, &distributor));
    EXPECT_FALSE(distributor.event_stack().pop(ev));
}

// A bundle still waiting when the conference's events begin (a DELIVERED
// waiting for the other side's) goes out whole before them.
TEST_F(CstaConferenceTest, AWaitingBundleGoesOutBeforeTheConferenceEvents)
{
    for (const char* dn : {"2001", "2002"})
        cstaActive(dn);
    conference(3, {participant("2002", 2), participant("2001", 1)});
    side().m_flags = 0;
    svc_data->m_common.m_bundlingState = CSTA_BUNDLING_POSSIBLE;
    {
        cCstaEvtDelivered delivered(0);
        ASSERT_TRUE(delivered.sendCstaEventMsg(CSTA_STATE_ALERTING));
    }
    ASSERT_NE(CstaCurrentEventList(), nullptr);  // waits for the second DELIVERED
    side().m_flags = CSTA_SCC_CONFERENCE;
    auto list = members();
    ASSERT_EQ(CstaSendSccEventsToCtigate(CSTA_EVENT_HELD, list, 0, 0, false, nullptr), 1);
    const auto got = bundles(received());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, CSTA_EVENT_DELIVERED);
    ASSERT_EQ(got[0].events.size(), 1u);
    EXPECT_EQ(number(*got[0].events[0], &cCstaEventElement::getEvent), CSTA_EVENT_DELIVERED);
    EXPECT_EQ(got[1].kind, CSTA_EVENT_HELD);
    EXPECT_EQ(got[1].events.size(), 2u);
}

// A conference request as ctigate sends it to the active call, naming the
// held call as its partner: the held call reaches the conference service as
// the second leg, the active call as the master leg.
TEST_F(CstaConferenceTest, AConferenceRequestNamesTheHeldCallAsTheSecondLeg)
{
    const sCommonContextId active = engineContext(0x02);
    const sCommonContextId held = engineContext(0x01);
    UceCurrCtxname = active;
    cCstaRequest req;
    req.setmessageId(CstaMessageIdOfClass(req.getClassType()));
    sCommonContextId source{};
    std::memcpy(source.contextName, "csta-ctx-000001", 15);
    source.contextType = 90;
    req.setsourceContext(source);
    req.setdestContext(active);
    req.setcallSide(1);
    req.setRequestId(7);
    req.setRequest(CSTA_REQ_CONFERENCECALL);
    req.setPartnerContext(held);
    req.setPartnerUceName(CSTA_CTIGATE_ALIAS);
    req.setPartnerCallSide(0);
    VArray bytes(1);
    req.Flatten(bytes);
    std::vector<uint8_t> message(bytes.GetBaseAddr(), bytes.GetBaseAddr() + bytes.UsedBufferSize());
    UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(message.data());
    UceCurrentMsglen = bytes.UsedBufferSize();
    ASSERT_TRUE(CstaReadCurrentRequest());
    svc_context = nullptr;
    UceCallEvent event(EvUCECstaRequest, CSTA_B_MODEL_ID);
    const bool taken = CstaInitContext(1, &event, kSideInCall, nullptr);
    UceCurrentMsg = nullptr;
    UceCurrentMsglen = 0;
    ASSERT_TRUE(taken);
    ASSERT_NE(g_pCstaSvcCtx, nullptr);
    EXPECT_TRUE(g_pCstaSvcCtx->m_partnerContext.sameName(held));

    std::strcpy(My_alias_with_backup, CSTA_CTIGATE_ALIAS);
    ASSERT_TRUE(CstaRequestToLCS(CSTA_REQ_CONFERENCECALL, 0, nullptr));
    bool seen = false;
    for (const sUceReceived& got : received())
        if (got.messageId() == UCE_MSGTYPE_MWC_INFO)
        {
            const auto* msg = reinterpret_cast<const cUceMultiWayCallInfo*>(got.body.data());
            ASSERT_EQ(msg->m_info.m_multiWayCallInfoType, UCE_MWCI_ADHOC_CONF_REQ);
            const sMwciTransferReq& legs = msg->m_info.m_mwciSpeData.m_transferReq;
            EXPECT_TRUE(legs.m_masterLegContext.sameName(active));
            EXPECT_TRUE(legs.m_partnerContext.sameName(held));
            EXPECT_EQ(legs.m_partnerCallSide, 0);
            EXPECT_TRUE(msg->m_destContext.sameName(active));
            seen = true;
        }
    EXPECT_TRUE(seen);
}
