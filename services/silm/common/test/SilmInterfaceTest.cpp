// The requests to the media server, the bridge service and the conference
// shell, the CSTA information towards the CTI side and the notification of
// every supervisor of an agent. The services that answer are left out.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "SilmCallData.h"
#include "SilmCstaInfo.h"
#include "SilmServiceHelpers.h"
#include "SilmSupervisorContext.h"
#include "SilmMediaInterfaces.h"
#include "SilmSupervisorHandler.h"
#include "SilmTestCall.h"
#include "SilmTraceFile.h"
#include "silmagPlainLines.h"
#include "UceCsta.h"
#include "VytCtx.h"

using namespace silmService;

namespace
{
template <class V>
V valueAt(const std::vector<uint8_t>& data, size_t offset)
{
    V v;
    std::memcpy(&v, data.data() + offset, sizeof v);
    return v;
}
}  // namespace

using SilmInterfaceTest = SilmCallTest;

TEST_F(SilmInterfaceTest, MediaServerRequestsOnTheEvent)
{
    SilmAgentASvcContext running(true);
    cSilmAddPortToCirquitMediaServerReq add;
    sMediaSrvrCircuit circuit{};
    std::strcpy(circuit.m_circuitId, "cnf5");
    add.populate(circuit, 3, 2, 1, 1);
    ASSERT_EQ(SilmMediaServerInterface::raise(add, d()), 1);
    auto seen = raised();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, EvUCEMediaSrvrReq);
    EXPECT_EQ(seen[0].owner, 58);
    const auto& b = seen[0].data;
    EXPECT_EQ(valueAt<int32_t>(b, 0), 1);       // one item
    EXPECT_EQ(valueAt<int32_t>(b, 8), 28);      // add port
    EXPECT_EQ(b[8 + 4], 1);                // valid
    EXPECT_EQ(valueAt<int32_t>(b, 8 + 8), CSILMA_model_id);
    EXPECT_EQ(b[8 + 12], 1);               // response wanted
    EXPECT_EQ(valueAt<int32_t>(b, 8 + 16), 4);  // svcIndex
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 8 + 608), "cnf5");
    EXPECT_EQ(valueAt<int16_t>(b, 8 + 624), 3);
    EXPECT_EQ(valueAt<int32_t>(b, 8 + 220), 1);

    // Stop intercept: three items in order, only the last may want a response.
    cSilmStopInterceptMediaServerReq stop(true);
    SilmMediaServerInterface::raise(stop, d());
    seen = raised();
    ASSERT_EQ(seen.size(), 1u);
    const auto& s = seen[0].data;
    EXPECT_EQ(valueAt<int32_t>(s, 0), 3);
    const int32_t kinds[] = {4, 18, 22};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(valueAt<int32_t>(s, 8 + 648 * i), kinds[i]);
        EXPECT_EQ(s[8 + 648 * i + 12], i == 2 ? 1 : 0);
    }
    // A fifth item is not taken.
    cSilmCompositeMediaServerReq composite;
    cSilmDeleteCirquitMediaServerReq del;
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(composite.add(del));
    EXPECT_FALSE(composite.add(del));
    EXPECT_EQ(composite.getNoOfRequests(), 4);
    EXPECT_EQ(cSilmReleaseMediaServerReq(true).reqType(), 22);
    EXPECT_EQ(cSilmReleaseMediaServerReq(false).reqType(), 18);
    EXPECT_EQ(cSilmReleaseMediaServerReq(false).svcIndex(), 8);
    // A digit pattern is cut to 15 characters.
    cSilmCollectDigitsMediaServerReq digits;
    digits.setDigits(1, "0123456789abcdefgh");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(digits.item() + 33 + 16)), "0123456789abcde");
    running.invalidate();
}

// Each request kind as its constructor and setters leave the item: kind,
// tag, response wanted, and the data words at their offsets.
TEST_F(SilmInterfaceTest, RequestItemsAsTheMediaServerReadsThem)
{
    SilmAgentASvcContext running(true);
    cSilmPlayInterceptMediaServerReq play;
    play.populate(301, false, 3, 2);
    cSilmPlayInterceptToPortMediaServerReq toPort;
    toPort.populate(302, 1, 12, true);
    cSilmPlayInterceptToPortMediaServerReq toPortKind;
    toPortKind.populate(303, 37, 0, 13, false);
    cSilmCreateCirquitMediaServerReq create;
    create.populate(1, 2, 1, 3, 0);
    cSilmModifyPortMediaServerReq modify;
    modify.populate(3, true, false, 1);
    cSilmRemovePortFromCirquitMediaServerReq remove;
    remove.deleteSide(1);
    cSilmModifyAnncCircuitMediaServerReq annc;
    cSilmModifyAnncCircuitMediaServerReq anncOff(false, 1);
    cSilmCollectDigitsMediaServerReq digits;
    digits.populate(2, 304, true, 2);
    digits.setDigits(0, "x.T");
    struct sWord
    {
        size_t at;
        int32_t value;
        int width;  // 1 byte, 4 int32
    };
    const struct
    {
        const char* name;
        const cSilmMediaServerReqBase& req;
        int32_t kind;
        int32_t svcIndex;
        uint8_t response;
        std::vector<sWord> words;
    } cases[] = {
        {"play intercept", play, 1, 1, 0, {{24, 301, 4}, {32, 0, 1}, {636, 3, 4}, {632, 2, 4}}},
        {"intercept to a port", toPort, 36, 12, 1, {{24, 302, 4}, {28, 1, 4}, {32, 1, 1}, {636, 1, 4}}},
        {"intercept to a port, own kind", toPortKind, 37, 13, 0, {{24, 303, 4}, {28, 0, 4}}},
        {"create circuit", create, 26, 3, 1, {{604, 1, 4}, {28, 2, 4}, {32, 1, 4}, {220, 3, 4}, {224, 0, 4}}},
        {"modify port", modify, 30, 6, 1, {{24, 3, 4}, {29, 1, 1}, {28, 0, 1}, {32, 1, 4}}},
        {"remove port", remove, 32, 7, 1, {{24, 1, 4}}},
        {"delete circuit", cSilmDeleteCirquitMediaServerReq(), 34, 8, 1, {}},
        {"clear signals", cSilmClearSignalsMediaServerReq(), 4, 9, 1, {}},
        {"modify announcement circuit", annc, 13, 6, 1, {{24, 4, 4}, {28, 1, 1}, {29, 1, 1}}},
        {"modify announcement circuit, no SDP", anncOff, 13, 6, 1, {{24, 1, 4}, {28, 0, 1}, {29, 0, 1}}},
        {"collect digits", digits, 5, 0, 1, {{628, 2, 4}, {28, 304, 4}, {32, 1, 1}, {24, 2, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SilmMediaServerInterface::raise(c.req, d()), 1);
        const auto seen = raised();
        ASSERT_EQ(seen.size(), 1u);
        const std::vector<uint8_t> item(seen[0].data.begin() + 8, seen[0].data.begin() + 8 + SILM_MS_ITEM_SIZE);
        EXPECT_EQ(valueAt<int32_t>(seen[0].data, 0), 1);
        EXPECT_EQ(valueAt<int32_t>(item, 0), c.kind);
        EXPECT_EQ(item[4], 1);
        EXPECT_EQ(valueAt<int32_t>(item, 8), CSILMA_model_id);
        EXPECT_EQ(item[12], c.response);
        EXPECT_EQ(valueAt<int32_t>(item, 16), c.svcIndex);
        EXPECT_EQ(valueAt<int16_t>(item, 624), -1);
        for (const sWord& w : c.words)
            EXPECT_EQ(w.width == 1 ? item[w.at] : valueAt<int32_t>(item, w.at), w.value) << "offset " << w.at;
    }
    running.invalidate();
}

// The media server may refuse the event: the request still counts as sent
// and nothing is written about it.
TEST_F(SilmInterfaceTest, RefusedMediaServerEventIsNotReported)
{
    SilmAgentASvcContext running(true);
    cSilmTraceFile trace("silm_ms_refused");
    cSilmDeleteCirquitMediaServerReq del;
    EXPECT_EQ(SilmMediaServerInterface::raise(del, nullptr), 1);
    EXPECT_EQ(trace.since().find("Media-server"), std::string::npos) << trace.since();
    EXPECT_EQ(trace.since().find("SILM"), std::string::npos) << trace.since();
    EXPECT_TRUE(raised().empty());
    running.invalidate();
}

// A fifth item is refused with its line; the list still maps the four in
// the order they were added, with the count on its line.
TEST_F(SilmInterfaceTest, CompositeHoldsFourItemsInOrder)
{
    SilmAgentBSvcContext running(true);
    cSilmCompositeMediaServerReq composite;
    const int32_t kinds[] = {4, 34, 22, 18};
    EXPECT_TRUE(composite.add(cSilmClearSignalsMediaServerReq()));
    EXPECT_TRUE(composite.add(cSilmDeleteCirquitMediaServerReq()));
    EXPECT_TRUE(composite.add(cSilmReleaseMediaServerReq(true)));
    EXPECT_TRUE(composite.add(cSilmReleaseMediaServerReq(false)));
    cSilmTraceFile trace("silm_ms_composite");
    EXPECT_FALSE(composite.add(cSilmCreateCirquitMediaServerReq()));
    EXPECT_NE(trace.since().find(
                  "cSilmCompositeMediaServerReq::Adding will exceed max requests.Not inserting the request."),
              std::string::npos)
        << trace.since();
    ASSERT_EQ(SilmMediaServerInterface::raise(composite, d()), 1);
    EXPECT_NE(trace.since().find("Mapped 4 MS requests."), std::string::npos) << trace.since();
    const auto seen = raised();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(valueAt<int32_t>(seen[0].data, 0), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(valueAt<int32_t>(seen[0].data, 8 + 648 * i), kinds[i]) << i;
        EXPECT_EQ(valueAt<int32_t>(seen[0].data, 8 + 648 * i + 8), CSILMB_model_id) << i;
    }
    EXPECT_EQ(valueAt<int32_t>(seen[0].data, 8 + 648 * 4), 0);  // nothing after the fourth
    running.invalidate();
}

// The record an agent handler passes along: its defaults, populate and the
// one-field setters.
TEST(SilmFsmDataTest, DefaultsPopulateAndSetters)
{
    cSilmFsmData data;
    EXPECT_EQ(data.getrespCode(), 0);
    EXPECT_EQ(data.getrespType(), 0);
    EXPECT_EQ(data.getpDistributor(), nullptr);
    EXPECT_FALSE(data.getisBargeIn());
    EXPECT_FALSE(data.getforceSilmInProgress());
    EXPECT_TRUE(data.getapplyTones());
    auto* d = reinterpret_cast<UceDistributor*>(&data);
    data.populate(d, cSilmFsmData::SilmFsmDone, true);
    EXPECT_EQ(data.getrespCode(), 4);
    EXPECT_EQ(data.getpDistributor(), d);
    EXPECT_TRUE(data.getisBargeIn());
    EXPECT_FALSE(data.getforceSilmInProgress());
    EXPECT_TRUE(data.getapplyTones());
    data.setrespCode(cSilmFsmData::SilmFsmFailure);
    data.setpDistributor(nullptr);
    data.setrespType(static_cast<cSilmFsmData::eSilmFsmRespType>(3));
    data.setisBargeIn(false);
    data.setforceSilmInProgress(true);
    data.setapplyTones(false);
    EXPECT_EQ(data.getrespCode(), 1);
    EXPECT_EQ(data.getpDistributor(), nullptr);
    EXPECT_EQ(data.getrespType(), 3);
    EXPECT_FALSE(data.getisBargeIn());
    EXPECT_TRUE(data.getforceSilmInProgress());
    EXPECT_FALSE(data.getapplyTones());
}

namespace
{
class cBridge : public cSilmBridgeAccess
{
public:
    bool createBridge(UceDistributor*, uceModelID_t model, const char* a, int16_t gwA, int32_t, const char* b, int16_t,
                      int32_t, bool, const sConnectionId&) override
    {
        calls.push_back(std::to_string(model) + ":" + a + "/" + std::to_string(gwA) + "-" + b);
        return true;
    }
    bool modifyBridge(UceDistributor*, uceModelID_t, int32_t, int32_t, int32_t, bool, const sConnectionId&) override
    {
        return false;
    }
    bool modifyBridgeConnectionId(UceDistributor*, uceModelID_t, int32_t, const sConnectionId&) override { return true; }
    bool deleteBridge(UceDistributor*, uceModelID_t, int32_t) override { return true; }
    std::vector<std::string> calls;
};
}  // namespace

TEST_F(SilmInterfaceTest, BridgeRequests)
{
    cBridge bridge;
    SilmSetBridgeAccess(&bridge);
    SilmAgentBSvcContext running(true);
    sSilmMediaServerInfo agent{};
    agent.m_hasCircuit = 1;
    std::strcpy(agent.m_circuit.m_circuitId, "cnfA");
    agent.m_gwIndex = 2;
    sSilmMediaServerInfo supervisor{};
    EXPECT_EQ(SilmBridgeInterface::sendCreateBridge(d(), agent, supervisor, 1, 2, false, sConnectionId{}), 2);
    EXPECT_TRUE(bridge.calls.empty());
    supervisor = agent;
    std::strcpy(supervisor.m_circuit.m_circuitId, "cnfS");
    EXPECT_EQ(SilmBridgeInterface::sendCreateBridge(d(), agent, supervisor, 1, 2, false, sConnectionId{}), 1);
    ASSERT_EQ(bridge.calls.size(), 1u);
    EXPECT_EQ(bridge.calls[0], "198:cnfA/2-cnfS");
    EXPECT_EQ(SilmBridgeInterface::sendModifyBridge(d(), 5, 1, 1, false, sConnectionId{}), 2);
    ASSERT_EQ(SilmBridgeInterface::sendReleaseBridge(d(), 77), 1);
    const auto seen = raised();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, EvUCEBridgeReq);
    EXPECT_EQ(seen[0].owner, 22);
    EXPECT_EQ(valueAt<int32_t>(seen[0].data, 0), 4);
    EXPECT_EQ(valueAt<int32_t>(seen[0].data, 4), CSILMB_model_id);
    EXPECT_EQ(valueAt<int32_t>(seen[0].data, 8), 77);
    SilmSetBridgeAccess(nullptr);
    EXPECT_EQ(SilmBridgeInterface::sendDeleteBridge(d(), 77), 2);  // no bridge helper bound
    running.invalidate();
}

// A bridge request the bridge service does not take gives 2 and a line
// written at the plain level (with only that level on, it is still there).
TEST_F(SilmInterfaceTest, RefusedBridgeRequestsArePlainLines)
{
    // No bridge helper bound: every request is refused.
    SilmSetBridgeAccess(nullptr);
    SilmAgentBSvcContext running(true);
    sSilmMediaServerInfo agent{};
    agent.m_hasCircuit = 1;
    std::strcpy(agent.m_circuit.m_circuitId, "cnfA");
    sSilmMediaServerInfo supervisor = agent;
    std::strcpy(supervisor.m_circuit.m_circuitId, "cnfS");
    const struct
    {
        const char* text;
        std::function<int()> send;
    } cases[] = {
        {"Unable to send Create Req to the Bridge service",
         [&] { return SilmBridgeInterface::sendCreateBridge(d(), agent, supervisor, 1, 2, false, sConnectionId{}); }},
        {"Unable to send Modify Req to the Bridge service",
         [&] { return SilmBridgeInterface::sendModifyBridge(d(), 5, 1, 1, false, sConnectionId{}); }},
        {"Unable to send ModifyConnectionId to the Bridge service",
         [&] { return SilmBridgeInterface::sendModifyBridgeConnectionId(d(), 5, sConnectionId{}); }},
    };
    for (const auto& c : cases) {
        std::string text;
        {
            cSilmPlainLines lines("silm_bridge_plain");
            EXPECT_EQ(c.send(), 2) << c.text;
            text = lines.since();
        }
        EXPECT_NE(text.find(c.text), std::string::npos) << c.text << "\n" << text;
    }
    SilmSetBridgeAccess(nullptr);
    running.invalidate();
}

namespace
{
// A CTI side's model (the CSTA sides 119/120, call management 231) the
// test gives the engine.
class cCtiSideModel : public UceSvcModel
{
public:
    explicit cCtiSideModel(uceModelID_t id) : UceSvcModel(id, 100) {}
    const char* get_service_name() override { return "CTISIDE"; }
};
}  // namespace

TEST_F(SilmInterfaceTest, CstaInformationToItsModel)
{
    // Before the engine has them, there is nobody to tell: nothing raised.
    static const bool alone = [this] {
        cSilmCstaInfoSilmResume info;
        return SilmCstaInterface::raise(info, d(), true) == 1 && raised().empty();
    }();
    EXPECT_TRUE(alone);
    static const bool registered = [this] {
        for (uceModelID_t id : {119, 120, 231})  // the engine owns its models
            if (host()->register_service(new cCtiSideModel(id), false) != 0) return false;
        return true;
    }();
    ASSERT_TRUE(registered);
    const struct
    {
        uceModelID_t side;
        bool cms;
        int32_t owner;
    } cases[] = {{0, false, 119}, {1, false, 120}, {1, true, 231}};
    std::vector<uint8_t> first;
    for (const auto& c : cases) {
        cSilmCstaInfoSilmResume resume;
        resume.setcause(12);
        resume.setmonitorType(2);
        resume.setDestination(c.side);
        ASSERT_EQ(SilmCstaInterface::raise(resume, d(), c.cms), 1);
        const auto seen = raised();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].id, EvUCECstaInfo);
        EXPECT_EQ(seen[0].owner, c.owner);
        EXPECT_EQ(valueAt<int32_t>(seen[0].data, 0), 6);
        EXPECT_EQ(valueAt<int32_t>(seen[0].data, 8), 7);
        EXPECT_EQ(valueAt<int32_t>(seen[0].data, 12), 12);
        EXPECT_EQ(valueAt<int32_t>(seen[0].data, 24), 2);
        const std::vector<uint8_t> record(seen[0].data.begin(), seen[0].data.begin() + SILM_CSTA_INFO_SIZE);
        if (first.empty()) first = record;
        EXPECT_EQ(record, first);  // the same bytes whoever receives them
    }
    EXPECT_EQ(cSilmCstaInfoOutOfSilmConf().getrawData()[12], 10);
    EXPECT_EQ(cSilmCstaInfoInConference().getrawData()[12], 14);
    EXPECT_EQ(cSilmCstaInfoInConference().getrawData()[8], 1);
    EXPECT_EQ(cSilmCstaInfoSilmInProgress().getrawData()[0], 0);  // the type is written on the raise
    {
        // A record of another information type: silent-monitoring type 0, the
        // constructor traced with its type; raised with that type.
        cSilmTraceFile trace("silm_cstainfo_test");
        cSilmCstaInfoBase ons(CSTAINFO_TYPE_ONS);
        EXPECT_EQ(ons.getcstaInfoType(), CSTAINFO_TYPE_ONS);
        EXPECT_EQ(valueAt<int32_t>(std::vector<uint8_t>(ons.getrawData(), ons.getrawData() + 12), 8), 0);
        EXPECT_NE(trace.since().find("eCstaInfoType constructor type 2"), std::string::npos) << trace.since();
        ASSERT_EQ(SilmCstaInterface::raise(ons, d()), 1);
        const auto onsSeen = raised();
        ASSERT_EQ(onsSeen.size(), 1u);
        EXPECT_EQ(valueAt<int32_t>(onsSeen[0].data, 0), CSTAINFO_TYPE_ONS);
    }
    ASSERT_EQ(SilmCstaInterface::CstaRoutines::buildAndSendSilmCompleted(d(), true), 1);
    const auto seen = raised();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].owner, 231);
    EXPECT_EQ(valueAt<int32_t>(seen[0].data, 8), 11);
}

namespace
{
class cStoreView : public cSilmStoreAccess
{
public:
    int readContList(const std::string&, std::vector<cSilmSubscriberEntry>& out) override
    {
        out = cont;
        return 0;
    }
    int readConference(uint32_t, std::vector<cSilmSubscriberEntry>& out) override
    {
        out = conf;
        return 0;
    }
    bool conferenceExists(uint32_t) override { return false; }
    int createConference(uint32_t, const std::string&, const cSilmSubscriberEntry&, int32_t, int32_t&, int32_t) override { return 29; }
    int addParticipant(uint32_t, const cSilmSubscriberEntry&, int32_t, int32_t&, int32_t) override { return 29; }
    int deleteParticipant(uint32_t, const cSilmSubscriberEntry&, int32_t, int32_t&, int32_t) override { return 29; }
    int addContSupervisor(const std::string&, const cSilmSubscriberEntry&, int32_t, int32_t&, int32_t) override { return 29; }
    int removeContSupervisor(const std::string&, const cSilmSubscriberEntry&, int32_t, int32_t&, int32_t) override { return 29; }
    int setContFlag(const std::string&, const sCommonContextId&, bool, bool) override { return 29; }
    int findParticipant(cSilmSubscriberEntry&) override { return 7; }
    int modifyParticipant(const cSilmSubscriberEntry&) override { return 29; }
    int continueTransaction(int32_t&, bool, const void*, bool, int32_t, int32_t) override { return 29; }
    std::vector<cSilmSubscriberEntry> cont, conf;
};

// A supervisor's call: stored (so that a message reaches it) or not.
cSilmSubscriberEntry supervisorAt(uint8_t call, cSilmSubscriberEntry::eSilmPartyRole role, bool stored)
{
    sCommonContextId ctx{};
    ctx.contextName[0] = 0xB0;
    ctx.contextName[1] = call;
    ctx.contextType = 55;
    if (stored) {
        const uint8_t record[4] = {1};
        EXPECT_EQ(VytCtxPutContextNoReplication(ctx.contextName, 16, 55, sizeof record, record), 0);
    }
    cSilmSubscriberEntry e;
    e.populate("20" + std::to_string(call), true, false, role, ctx, My_alias_with_backup);
    return e;
}
}  // namespace

// A hold, resume or release acknowledgement of an API monitoring conference
// reaches the CSTA side as a record the CSTA service reads with its own
// layout: the three calls and the acting device must come out as the
// silent-monitoring service put them in.
TEST(SilmCstaRecordTest, CstaServiceReadsTheContextsAndTheActingDevice)
{
    const auto ctx = [](uint8_t tag) {
        sCommonContextId c{};
        c.contextName[0] = tag;
        c.contextName[15] = static_cast<uint8_t>(tag + 100);
        c.contextType = tag;
        return c;
    };
    cSilmCstaInfoApiHold hold;
    cSilmCstaInfoApiResume resume;
    cSilmCstaInfoReleaseAck ack;
    hold.setcause(3);
    resume.setcause(3);
    hold.populate(ctx(9), ctx(1), ctx(2), ctx(3), SILMON_MONITORING_DEVICE);
    resume.populate(ctx(9), ctx(1), ctx(2), ctx(3), SILMON_MONITORED_DEVICE);
    ack.populate(ctx(9), ctx(1), ctx(2), ctx(3), SILMON_OTHER_DEVICE);
    // A release acknowledgement carries no cause.
    const struct
    {
        const cSilmCstaInfoBase* info;
        int32_t type;
        int32_t cause;
        int32_t acting;
    } cases[] = {{&hold, SILMON_TYPE_SILM_HOLD, 3, SILMON_MONITORING_DEVICE},
                 {&resume, SILMON_TYPE_SILM_RESUME, 3, SILMON_MONITORED_DEVICE},
                 {&ack, SILMON_TYPE_SILM_RELEASE_ACK, 0, SILMON_OTHER_DEVICE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const sCstaSilMonData data = CstaSilMonDataOf(c.info->getrawData() + 8);
        EXPECT_EQ(data.m_silMonInfoType, c.type);
        EXPECT_EQ(data.m_cause, c.cause);
        EXPECT_EQ(data.m_actingDevice, c.acting);
        for (const auto& [got, tag] : {std::pair{data.m_reportedCallId, 9}, std::pair{data.m_context1, 1},
                                       std::pair{data.m_context2, 2}, std::pair{data.m_context3, 3}}) {
            EXPECT_EQ(got.contextName[0], tag);
            EXPECT_EQ(got.contextName[15], tag + 100);
            EXPECT_EQ(got.contextType, tag);
        }
    }
}

TEST_F(SilmInterfaceTest, EverySupervisorIsToldAtItsOwnModel)
{
    cStoreView store;
    SilmSetStoreAccess(&store);
    SilmAgentASvcContext running(true);
    using R = cSilmSubscriberEntry;
    auto taken = [&] {
        std::vector<int32_t> models;
        sUceReceived got;
        while (s_engine->takeOwnSent(got)) {
            int32_t side = 0;
            std::memcpy(&side, got.body.data() + 68, sizeof side);
            models.push_back(side);
        }
        return models;
    };
    {
        SCOPED_TRACE("only the agent");
        store.conf = {supervisorAt(1, R::SILM_ROLE_AGENT, true)};
        cSilmSuspendEv msg;
        SilmSsalData data(5, "2002");
        EXPECT_EQ(SilmSupervisorHandler<cSilmSuspendEv>(&msg, &data).NotifyAll(), 3);
        EXPECT_TRUE(taken().empty());
    }
    {
        SCOPED_TRACE("one of three unreachable");
        store.conf = {supervisorAt(1, R::SILM_ROLE_AGENT, true), supervisorAt(2, R::SILM_ROLE_ON_DEMAND, true),
                      supervisorAt(3, R::SILM_ROLE_ON_DEMAND, false)};
        store.cont = {supervisorAt(4, R::SILM_ROLE_CONTINUOUS, true)};
        cSilmResumeEv msg;
        SilmSsalData data(5, "2002");
        const int mask = OpRttXtraMask;
        OpRttXtraMask = ~0;  // every line of the plug-in written
        std::string lines;
        {
            cSilmTraceFile trace("silm_notify_all_partial");
            EXPECT_EQ(SilmSupervisorHandler<cSilmResumeEv>(&msg, &data).NotifyAll(), 2);
            lines = trace.since();
        }
        OpRttXtraMask = mask;
        EXPECT_EQ(taken(), (std::vector<int32_t>{222, 225}));
        EXPECT_NE(lines.find("2 supervisors were notified."), std::string::npos) << lines;
        EXPECT_EQ(lines.find("All supervisors notified."), std::string::npos) << lines;
    }
    {
        SCOPED_TRACE("continuous, one excluded");
        store.conf.clear();
        store.cont = {supervisorAt(4, R::SILM_ROLE_CONTINUOUS, true), supervisorAt(5, R::SILM_ROLE_CONTINUOUS, true)};
        cSilmErrorEv msg;
        SilmSsalData data(0, "2002");
        SilmSupervisorHandler<cSilmErrorEv> handler(&msg, &data);
        EXPECT_EQ(handler.NotifyCont(store.cont[0].m_context), 1);
        EXPECT_EQ(taken(), (std::vector<int32_t>{225}));
        EXPECT_EQ(handler.Notify(2), 3);  // no on-demand supervisors
    }
    {
        SCOPED_TRACE("a list read by an earlier notification is used as it is");
        store.conf = {supervisorAt(1, R::SILM_ROLE_AGENT, true), supervisorAt(2, R::SILM_ROLE_ON_DEMAND, true)};
        store.cont = {supervisorAt(4, R::SILM_ROLE_CONTINUOUS, true)};
        SilmSsalData data(5, "2002");
        cSilmSuspendEv first;
        EXPECT_EQ(SilmSupervisorHandler<cSilmSuspendEv>(&first, &data).NotifyAll(), 1);
        EXPECT_EQ(taken(), (std::vector<int32_t>{222, 225}));
        // The store changes; the entry already holds its lists.
        store.conf.clear();
        store.cont.clear();
        cSilmResumeEv second;
        EXPECT_EQ(SilmSupervisorHandler<cSilmResumeEv>(&second, &data).NotifyCont(), 1);
        EXPECT_EQ(SilmSupervisorHandler<cSilmResumeEv>(&second, &data).NotifyOd(), 1);
        EXPECT_EQ(taken(), (std::vector<int32_t>{225, 222}));
    }
    SilmSetStoreAccess(nullptr);
    running.invalidate();
}

// Notifying one kind of supervisors reads that list only when it has not
// been read; a list read before is walked as it is, also when it holds
// nobody (nothing sent, done). A supervisor is excluded by its call's name,
// and a failed send to one kind is a plain line (the walk still answers 1),
// while a failed send of the whole notification is an error.
TEST_F(SilmInterfaceTest, SupervisorsOfOneKindFromTheListAsRead)
{
    cStoreView store;
    SilmSetStoreAccess(&store);
    SilmAgentASvcContext running(true);
    using R = cSilmSubscriberEntry;
    auto sent = [&] {
        int n = 0;
        sUceReceived got;
        while (s_engine->takeOwnSent(got)) ++n;
        return n;
    };
    {
        SCOPED_TRACE("lists read by an earlier notification, no supervisor in them");
        store.conf = {supervisorAt(1, R::SILM_ROLE_AGENT, true)};
        store.cont.clear();
        SilmSsalData data(5, "2002");
        cSilmSuspendEv msg;
        EXPECT_EQ(SilmSupervisorHandler<cSilmSuspendEv>(&msg, &data).NotifyAll(), 3);
        // The store gains supervisors; the entry keeps the lists it read.
        store.conf.push_back(supervisorAt(2, R::SILM_ROLE_ON_DEMAND, true));
        store.cont = {supervisorAt(4, R::SILM_ROLE_CONTINUOUS, true)};
        cSilmPlainLines plain("silm_notify_as_read");
        EXPECT_EQ(SilmSupervisorHandler<cSilmSuspendEv>(&msg, &data).NotifyCont(), 1);
        EXPECT_EQ(SilmSupervisorHandler<cSilmSuspendEv>(&msg, &data).NotifyOd(), 1);
        EXPECT_EQ(sent(), 0);
        const std::string lines = plain.since();
        EXPECT_EQ(lines.find("There are no"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("Initializing the ssal data"), std::string::npos) << lines;
        EXPECT_NE(lines.find("Notified 0 supervisors"), std::string::npos) << lines;
    }
    {
        SCOPED_TRACE("each list read on its own when first needed");
        store.conf = {supervisorAt(1, R::SILM_ROLE_AGENT, true), supervisorAt(2, R::SILM_ROLE_ON_DEMAND, true)};
        store.cont.clear();
        SilmSsalData data(5, "2002");
        cSilmResumeEv msg;
        SilmSupervisorHandler<cSilmResumeEv> handler(&msg, &data);
        EXPECT_EQ(handler.NotifyCont(), 3);  // read now: nobody
        EXPECT_EQ(handler.NotifyOd(), 1);    // its own list not read yet: read now
        EXPECT_EQ(sent(), 1);
    }
    {
        SCOPED_TRACE("excluded by the call's name, whatever its type");
        store.conf.clear();
        store.cont = {supervisorAt(4, R::SILM_ROLE_CONTINUOUS, true), supervisorAt(5, R::SILM_ROLE_CONTINUOUS, true)};
        SilmSsalData data(0, "2002");
        cSilmErrorEv msg;
        sCommonContextId excluded = store.cont[0].m_context;
        excluded.contextType = 0;
        EXPECT_EQ(SilmSupervisorHandler<cSilmErrorEv>(&msg, &data).NotifyCont(excluded), 1);
        EXPECT_EQ(sent(), 1);
    }
    {
        SCOPED_TRACE("a failed send: plain for one kind, an error for all");
        store.conf = {supervisorAt(1, R::SILM_ROLE_AGENT, true), supervisorAt(3, R::SILM_ROLE_ON_DEMAND, false)};
        store.cont = {supervisorAt(6, R::SILM_ROLE_CONTINUOUS, false)};
        cSilmSuspendEv msg;
        const auto plainFailures = [&](const std::function<int(SilmSsalData&)>& notify, int result) {
            SilmSsalData data(5, "2002");
            cSilmPlainLines plain("silm_notify_failed_send");
            EXPECT_EQ(notify(data), result);
            const std::string lines = plain.since();
            int n = 0;
            for (size_t at = lines.find("FAILED to send the message."); at != std::string::npos;
                 at = lines.find("FAILED to send the message.", at + 1))
                ++n;
            return n;
        };
        using H = SilmSupervisorHandler<cSilmSuspendEv>;
        EXPECT_EQ(plainFailures([&](SilmSsalData& d) { return H(&msg, &d).NotifyCont(); }, 1), 1);
        EXPECT_EQ(plainFailures([&](SilmSsalData& d) { return H(&msg, &d).NotifyOd(); }, 1), 1);
        EXPECT_EQ(plainFailures([&](SilmSsalData& d) { return H(&msg, &d).NotifyAll(); }, 2), 0);
        EXPECT_EQ(sent(), 0);
    }
    SilmSetStoreAccess(nullptr);
    running.invalidate();
}

TEST_F(SilmInterfaceTest, CallDataMappingsAndGetters)
{
    const struct
    {
        int32_t in;
        int32_t model, suspend, mode;
    } cases[] = {{0, 5, 0, 4}, {1, 225, 0, 2}, {2, 222, 6, 3}, {3, 226, 5, 0}, {4, 5, 4, 0}, {9, 5, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(SilmGetSupervisorModelFromMonitorType(c.in), c.model) << c.in;
        EXPECT_EQ(SilmConvertRestartReasonToSuspendCause(c.in), c.suspend) << c.in;
        EXPECT_EQ(SilmConvertSilmPortModeToMSConnMode(c.in), c.mode) << c.in;
    }
    EXPECT_EQ(SilmGetMonitorTypeFromSupervisorModel(226), 3);
    EXPECT_EQ(SilmGetMonitorTypeFromSupervisorModel(224), 0);
    EXPECT_EQ(SilmGetCallSideByModelId(198), 1);
    EXPECT_EQ(SilmGetCallSideByModelId(197), 0);
    EXPECT_EQ(SilmGetServiceBitmapValueByModelId(244), 0x80u);
    EXPECT_EQ(SilmGetServiceBitmapValueByModelId(69), 0u);
    // Without an event being handled nothing is copied.
    sUceMWCInfo info{};
    EXPECT_FALSE(SilmGetMWCInfoData(info, d()));
    EXPECT_FALSE(SilmGetMWCInfoData(info, nullptr));
    sUceCshResp resp;
    EXPECT_FALSE(SilmGetCShellRespData(resp, d()));
    EXPECT_TRUE(SilmSupervisorCtxGetAgentDest().isNull());
    cUceSetup* setup = nullptr;
    EXPECT_FALSE(SilmGetBufferedSetupMsg(setup));
    m_own.setSilmDn(0, "2002");
    cMsgSubDn dn;
    dn.setDn("2002");
    int side = -1;
    EXPECT_FALSE(SilmGetCallSideByDn(dn, side));  // no party of the call has that number
    EXPECT_EQ(side, -1);
}

TEST_F(SilmInterfaceTest, ServiceHelpers)
{
    sSilmSessionInfo sessions{};
    sessions.m_numberOfSessions = 4;
    const bool active[] = {false, true, false, true};
    for (int i = 0; i < 4; ++i) {
        sessions.m_sessionContext[i].contextName[0] = static_cast<uint8_t>(i + 1);
        sessions.m_active[i] = active[i];
    }
    EXPECT_EQ(SilmSortActiveSessions(sessions), 4);
    const uint8_t order[] = {2, 4, 1, 3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sessions.m_sessionContext[i].contextName[0], order[i]) << i;
        EXPECT_EQ(sessions.m_active[i], i < 2) << i;
    }
    sSilmSessionInfo none{};
    EXPECT_EQ(SilmSortActiveSessions(none), 0);

    // The whisper model has no supervisor timer.
    {
        SilmSvcContext whisper(CSILM_WHISPER_model_id, true);
        EXPECT_FALSE(SilmStartSupervisorTimer(4000));
    }
    // A supervisor's timer runs until it is stopped.
    {
        SilmODSupervisorContext od(true);
        od.initiate();
        ASSERT_TRUE(SilmStartSupervisorTimer(4000));
        const VytTmTimerId id = od.sup().m_supervisorTimerId;
        EXPECT_TRUE(SilmIsTimerRunning(id));
        EXPECT_TRUE(SilmStopTimer(id));
        EXPECT_FALSE(SilmIsTimerRunning(id));
        EXPECT_FALSE(SilmStopTimer(id));
        od.destroyEventList();
    }
    // The one-number-service request carries the first 32 characters.
    SilmAgentASvcContext running(true);
    uint8_t request[SILM_CTIGATE_ONS_CALLS_SIZE];
    SilmBuildGetONScallsRequest(std::string(40, '7'), request);
    EXPECT_EQ(request[0], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(request + 4)), std::string(32, '7'));
    EXPECT_STREQ(reinterpret_cast<const char*>(request + 44), My_alias_with_backup);
    int32_t model = 0;
    std::memcpy(&model, request + 128, 4);
    EXPECT_EQ(model, CSILMA_model_id);
    SilmSetSilentMonitorFeatureIndicationInCDR();
    // A release raised without a buffered RELEASE changes no message.
    EXPECT_EQ(SilmRaiseReleaseEvent(d(), 1, 13), 1);
    const auto seen = raised();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, 13);
    EXPECT_EQ(seen[0].owner, 1);
    running.invalidate();
}
