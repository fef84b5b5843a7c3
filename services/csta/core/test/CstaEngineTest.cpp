// The CSTA plug-in in a call engine of the test process: the plug-in's
// entry registers its models with the engine's service host, calls of
// seeded subscribers start the CSTA sides, requests of a fake CSTA
// signalling manager ("ctigate_G1") are answered, and events leave in
// bundles that the fake manager decodes with the same message library.
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CstaCallId.h"
#include "CstaCallStore.h"
#include "CstaCause.h"
#include "CstaClearConnection.h"
#include "CstaContext.h"
#include "CstaConvert.h"
#include "CstaEntry.h"
#include "CstaEventBuilder.h"
#include "CstaEventList.h"
#include "CstaFailover.h"
#include "UscCDR.h"
#include "CstaFakeCtigateClient.h"
#include "CstaFlags.h"
#include "CstaFsm.h"
#include "CstaMarshalled.h"
#include "CstaModels.h"
#include "CstaPcData.h"
#include "CstaResponses.h"
#include "CstaStates.h"
#include "CstaSilm.h"
#include "CstaSst.h"
#include "CstaStrFunctions.h"
#include "CstaTimers.h"
#include "CstaTraceFile.h"
#include "CstaMwci.h"
#include "UceMultiWayCallInfo.h"
#include "UceEsrpMode.h"
#include "UceCmsInfo.h"
#include "CstaYrvo.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "SvcOnsDevices.h"
#include "SvcServicesContext.h"
#include "UceFacility.h"
#include "UceRelease.h"
#include "UceFakeSm.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "VytTestDirs.h"
#include "UceSetup.h"
#include "UceSvcStateInfo.h"
#include "UceTestEngine.h"
#include "VytCtx.h"
#include "cUceRWCallContext.h"
#include "CstaDisplayUpdate.h"

namespace
{
constexpr uceModelID_t kProbeModel = 60;

// A service the tests address with a FACILITY to run code inside a call.
class cProbe : public UceSvcModel
{
public:
    explicit cProbe(uceModelID_t id = kProbeModel) : UceSvcModel(id, 10) {}
    void process(UceEvent* event, UceDistributor* d) override
    {
        if (action)
            action(event, d);
    }
    std::function<void(UceEvent*, UceDistributor*)> action;
};

void seedCsta(int32_t index, const char* dn, const char* value)
{
    ASSERT_TRUE(uceSeedSubscriber(index, dn, ""));
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 0, 97), SDAL::SDAL_OK);
    if (value)
    {
        ASSERT_EQ(SDAL::sdalSeedServiceData(dn, 97, value), SDAL::SDAL_OK);
    }
}

cUceSetup subscriberSetup(uint8_t tag, const char* calling)
{
    cUceSetup setup = uceSubscriberSetup(tag, calling);
    setup.m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
    std::strcpy(setup.m_calledParty.m_e164.m_digits, "5559999");
    return setup;
}

int16_t serviceState(const sCommonContextId& ctx, int32_t service)
{
    std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
    int length = static_cast<int>(record.size());
    void* data = record.data();
    if (VytCtxGetContext(ctx.contextName, 16, 55, &length, &data) != 0)
        return -1;
    cUceSVCStateInfo slots;
    std::memcpy(static_cast<void*>(&slots), record.data() + 2840, sizeof slots);
    for (int i = 0; i < cUceSVCStateInfo::SLOT_COUNT; ++i)
    {
        uint16_t state = 0;
        if (slots.get_service_ID(i) == service && slots.get_service_state(i, service, state))
            return static_cast<int16_t>(state);
    }
    return -1;
}

// A model that observes the pre-processing of one event, so a test runs code
// at the point in call of that event's owner.
class cPreProbe : public UceSvcModel
{
public:
    cPreProbe() : UceSvcModel(61, 10) {}
    int handle_preprocess(uceModelID_t, eUceEventID, UceDistributor* d) override
    {
        if (action)
            action(d);
        return 0;
    }
    std::function<void(UceDistributor*)> action;
};

class CstaEngineTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_engine = new cUceTestEngine("uce1", "", true);
        s_ctigate = new cCstaFakeCtigate(CSTA_FAKE_CTIGATE);
        ASSERT_TRUE(s_ctigate->ready());
        InitUCEService(&s_engine->serviceHost());
        s_probe = new cProbe;
        ASSERT_EQ(s_engine->serviceHost().register_service(s_probe), 0);
        s_monitor = new cProbe(222);  // stands in for the on-demand silent-monitoring service
        ASSERT_EQ(s_engine->serviceHost().register_service(s_monitor), 0);
        seedCsta(701, "5552001", "1,0,2");
        seedCsta(702, "5552002", "2,0,1");  // provisioned, not active
        seedCsta(703, "5552003", "not,a,record");
        seedCsta(704, "5552004", nullptr);  // assigned without a record
    }
    static void TearDownTestSuite()
    {
        delete s_ctigate;
        delete s_engine;
    }
    void SetUp() override
    {
        s_probe->action = nullptr;
        WiBOldSwVersion = 16;
        sUceReceived stale;
        while (s_ctigate->receiveSent(stale))
            ;
    }

    // A new call from `calling`; its engine context.
    sCommonContextId newCall(const char* calling, const char* called = nullptr)
    {
        cUceSetup setup = subscriberSetup(++s_tag, calling);
        if (called)
            std::strcpy(setup.m_calledParty.m_e164.m_digits, called);
        EXPECT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
        return s_engine->lastContext();
    }

    // A new call from `calling` whose call-detail record names `recorded`
    // and 5552005 as its parties (as it does once the call is routed).
    sCommonContextId routedCall(const char* calling, const char* recorded)
    {
        const sCommonContextId ctx = newCall(calling);
        inCall(ctx, [&](UceEvent*, UceDistributor*) {
            UceRWcontext->getCDR().setOrigDN(recorded);
            UceRWcontext->getCDR().setDestDN("5552005");
        });
        return ctx;
    }

    // A CSTA request from the fake manager to the A side of the call.
    bool sendRequest(const sCommonContextId& ctx, int32_t kind, uint32_t id, size_t cut = 0)
    {
        VArray bytes(1);
        flattenRequest(ctx, kind, id, bytes);
        const uint32_t length = bytes.UsedBufferSize() - static_cast<uint32_t>(cut);
        return s_engine->deliver(UCE_VYT_MSGTYPE_CALL, bytes.GetBaseAddr(), length, CSTA_CTIGATE_ALIAS);
    }
    static void flattenRequest(const sCommonContextId& ctx, int32_t kind, uint32_t id, VArray& bytes)
    {
        cCstaRequest req;
        sCommonContextId source{};
        source.contextName[0] = 0x77;
        source.contextType = UCE_CONTEXT_TYPE_CSTA;
        req.setsourceContext(source);
        req.setdestContext(ctx);
        sAliasName alias{};
        alias.set(CSTA_CTIGATE_ALIAS);
        req.setsourceAliasName(alias);
        req.setcallSide(CSTA_A_MODEL_ID);
        req.setRequest(kind);
        req.setRequestId(id);
        req.Flatten(bytes);
    }

    // The next CSTA response the fake manager receives.
    static bool takeResponse(cCstaResponse& rsp, int timeoutMs = 2000)
    {
        sUceReceived got;
        if (!s_ctigate->receive(got, timeoutMs) || got.platformType != static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL))
            return false;
        const uint8_t* cursor = got.body.data();
        size_t remaining = got.body.size();
        return rsp.Unflatten(cursor, remaining) && remaining == 0;
    }

    // The next event bundle: its kind and its events.
    static bool takeBundle(int32_t& kind, std::vector<std::unique_ptr<cCstaEventElement>>& events, int timeoutMs = 2000)
    {
        sUceReceived got;
        return s_ctigate->receive(got, timeoutMs) && bundleOf(got, kind, events);
    }
    // The same of what the engine sent the fake manager so far (a bundle
    // still waiting for its send-event timer is not there yet).
    static bool takeSentBundle(int32_t& kind, std::vector<std::unique_ptr<cCstaEventElement>>& events)
    {
        sUceReceived got;
        return s_ctigate->receiveSent(got) && bundleOf(got, kind, events);
    }
    static bool bundleOf(const sUceReceived& got, int32_t& kind, std::vector<std::unique_ptr<cCstaEventElement>>& events)
    {
        if (got.platformType != static_cast<int32_t>(UCE_VYT_MSGTYPE_CSTA_EVENT_BUNDLE))
            return false;
        const uint8_t* cursor = got.body.data();
        size_t remaining = got.body.size();
        if (!CstaUnflattenBundleHead(cursor, remaining, kind))
            return false;
        events.clear();
        while (remaining > 0)
        {
            auto ev = std::make_unique<cCstaEventElement>();
            if (!ev->Unflatten(cursor, remaining))
                return false;
            events.push_back(std::move(ev));
        }
        return true;
    }

    // Call-management information to the call carrying one CSTA information
    // item (the carried event and its information type), as the
    // call-management service sends it.
    static void deliverCmsInfo(const sCommonContextId& ctx, int32_t carriedEvent, int32_t infoType)
    {
        auto cms = std::make_unique<cUceCmsInfo>();
        auto& h = *reinterpret_cast<cUceBaseMsg*>(cms.get());
        h.m_sourceContext.contextName[0] = 0x67;  // from the call-management service
        h.m_destContext = ctx;
        h.m_sourceAliasName.set("uagate11");
        h.m_callSide = 231;  // the call-management service
        cms->m_indication = CMS_IND_CSTA_INFO;
        std::vector<uint8_t> item(sizeof(int32_t) + sizeof(sCstaInfoData));
        sCstaInfoData info{};
        info.m_CstaInfoType = infoType;
        std::memcpy(item.data(), &carriedEvent, sizeof carriedEvent);
        std::memcpy(item.data() + sizeof carriedEvent, &info, sizeof info);
        ASSERT_TRUE(encapUtility::addEncapsulatedItem(UCE_CMS_ITEM_EVENT, item.data(),
                                                      static_cast<uint32_t>(item.size()), cms->m_items));
        s_engine->deliver(UCE_VYT_MSGTYPE_CALL, cms.get(), cms->sendLength());
    }

    // Runs `body` inside the call (as a FACILITY to the probe service).
    void inCall(const sCommonContextId& ctx, std::function<void(UceEvent*, UceDistributor*)> body)
    {
        s_probe->action = std::move(body);
        cUceFacility f;
        auto& h = *reinterpret_cast<cUceBaseMsg*>(&f);
        h.m_messageId = UCE_MSGTYPE_FACILITY;
        h.m_sourceContext.contextName[0] = 0x55;
        h.m_destContext = ctx;
        h.m_sourceAliasName.set("uagate11");
        h.m_callSide = kProbeModel;
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &f, f.sendLength()));
        s_probe->action = nullptr;
    }

    // Starts the master model at the point in call of `pic` (an event owned
    // by it, observed in pre-processing; any other model: the probe's own
    // event); its result.
    int masterAt(const sCommonContextId& ctx, uceModelID_t pic)
    {
        UceAbstractModel* model = nullptr;
        EXPECT_EQ(s_engine->serviceHost().get_service_instance(CSTA_MASTER_MODEL_ID, model), 0);
        auto* master = static_cast<CstaSvcModel*>(model);
        // Registered once with the engine's host: the distributor finds
        // observers by model id.
        static cPreProbe& probe = []() -> cPreProbe& {
            auto* p = new cPreProbe;
            EXPECT_EQ(s_engine->serviceHost().register_service(p), 0);
            return *p;
        }();
        constexpr eUceEventID kProbeEvent = EvUCEAuthRequestTimeout;
        int result = -1;
        inCall(ctx, [&](UceEvent*, UceDistributor* d) {
            probe.action = [&](UceDistributor* at) { result = master->initiate(at); };
            if (pic == kProbeModel)
                result = master->initiate(d);
            else
            {
                ASSERT_EQ(d->register_for_preprocessing(pic, kProbeEvent, &probe, false), 0);
                UceEventHandle<UceCallEvent> handle;
                ASSERT_TRUE(handle.get());
                handle->set_event_id(kProbeEvent);
                handle->set_owner_model_id(pic);
                ASSERT_EQ(handle.raise_event_on_distr(d), 0);
            }
        });
        inCall(ctx, [&](UceEvent*, UceDistributor* d) { d->deregister_for_preprocessing(pic, kProbeEvent, &probe, false); });
        probe.action = nullptr;
        return result;
    }

    static inline cUceTestEngine* s_engine = nullptr;
    static inline cCstaFakeCtigate* s_ctigate = nullptr;
    static inline cProbe* s_probe = nullptr;
    static inline cProbe* s_monitor = nullptr;
    static inline uint8_t s_tag = 0x10;
};
}  // namespace

TEST_F(CstaEngineTest, EntryRegistersTheThreeModels)
{
    UceFSModel& host = s_engine->serviceHost();
    struct Case
    {
        int32_t id;
        const char* name;
        int side;
    } cases[] = {{97, "CSTA", 3}, {119, "CSTA-A", 1}, {120, "CSTA-B", 2}};
    for (const Case& c : cases)
    {
        UceAbstractModel* model = nullptr;
        ASSERT_EQ(host.get_service_instance(c.id, model), 0) << c.id;
        auto* svc = static_cast<UceSvcModel*>(model);
        EXPECT_STREQ(svc->get_service_name(), c.name);
        EXPECT_EQ(svc->get_svc_start_side(), c.side);
        EXPECT_EQ(model->get_model_prio(), 365);
    }
    EXPECT_EQ(pCstaASvc->get_model_id(), 119);
    EXPECT_EQ(pCstaBSvc->get_model_id(), 120);
    EXPECT_GE(g_cstaDelayAtONSOfferedState, 2000);
    EXPECT_LE(g_cstaDelayAtONSOfferedState, 20000);
}

// The one-number service's offered-state delay read from
// "wiB/CSTA/DelayAtONSOfferedState": the value within 2000-20000 ms as it
// stands, below and above it the bound, 2000 when the key is missing or not
// a number.
TEST_F(CstaEngineTest, OfferedStateDelayIsReadWithinItsBounds)
{
    const std::string dir = vyttest::makeTempDirForProcess("cstadelay_");
    const char* saved = std::getenv("VYT_CFG_FILE");
    const std::string kept = saved ? saved : "";
    const struct
    {
        const char* line;  // nullptr: no such key
        int32_t delay;
    } cases[] = {
        {"wiB/CSTA/DelayAtONSOfferedState = 7000", 7000},
        {"wiB/CSTA/DelayAtONSOfferedState = 2000", 2000},
        {"wiB/CSTA/DelayAtONSOfferedState = 20000", 20000},
        {"wiB/CSTA/DelayAtONSOfferedState = 1999", 2000},
        {"wiB/CSTA/DelayAtONSOfferedState = 0", 2000},
        {"wiB/CSTA/DelayAtONSOfferedState = 20001", 20000},
        {"wiB/CSTA/DelayAtONSOfferedState = 90000", 20000},
        {"wiB/CSTA/DelayAtONSOfferedState = soon", 2000},
        {nullptr, 2000},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line ? c.line : "no key");
        // A file of its own per case: the store is read afresh.
        const std::string file = dir + "/config" + std::to_string(++n);
        {
            std::ofstream out(file);
            out << "Quv/Sip/AlertTimer = 0\n";
            if (c.line)
                out << c.line << "\n";
        }
        ASSERT_EQ(::setenv("VYT_CFG_FILE", file.c_str(), 1), 0);
        EXPECT_EQ(CstaReadDelayAtOnsOfferedState(), c.delay);
    }
    if (saved)
        ::setenv("VYT_CFG_FILE", kept.c_str(), 1);
    else
        ::unsetenv("VYT_CFG_FILE");
}

// The master model starts CSTA-A only for an assigned, readable and active
// CSTA record; the side then runs in Idle and the record holds the phone type.
TEST_F(CstaEngineTest, MasterStartsTheCallingSide)
{
    struct Case
    {
        const char* calling;
        bool started;
    } cases[] = {{"5552001", true}, {"5552002", false}, {"5552003", false}, {"5552004", false}, {"5559876", false}};
    for (const Case& c : cases)
    {
        const sCommonContextId ctx = newCall(c.calling);
        EXPECT_EQ(serviceState(ctx, CSTA_A_MODEL_ID) == CSTA_IDLE, c.started) << c.calling;
        EXPECT_EQ(serviceState(ctx, CSTA_B_MODEL_ID), -1) << c.calling;
    }
    const sCommonContextId ctx = newCall("5552001");
    int32_t phone = -1;
    inCall(ctx, [&](UceEvent*, UceDistributor*) {
        cServicesContext* svcs = nullptr;
        ASSERT_EQ(UceRWcontext->getServicesContext(svcs), 0);
        sCstaPcSpecificData record;
        svcs->getCstaPcData(&record);
        phone = record.m_side[0].m_phoneType;
    });
    EXPECT_EQ(phone, 2);
}

// An are-you-there request is answered with cause 2 without running the
// machine; a request the state does not take is refused; a request that does not read
// whole is dropped and the next one is still answered.
TEST_F(CstaEngineTest, RequestsAreAnsweredOrRefused)
{
    const sCommonContextId ctx = newCall("5552001");
    ASSERT_EQ(serviceState(ctx, CSTA_A_MODEL_ID), CSTA_IDLE);

    ASSERT_TRUE(sendRequest(ctx, CSTA_REQ_AREUTHERE, 7));
    cCstaResponse rsp;
    ASSERT_TRUE(takeResponse(rsp));
    int32_t v = -1;
    uint32_t id = 0;
    EXPECT_TRUE(rsp.getRequest(v));
    EXPECT_EQ(v, CSTA_REQ_AREUTHERE);
    EXPECT_TRUE(rsp.getRequestId(id));
    EXPECT_EQ(id, 7u);
    EXPECT_TRUE(rsp.getCause(v));
    EXPECT_EQ(v, CSTA_CAUSE_NORMAL);
    EXPECT_EQ(rsp.m_messageId, UCE_MSGTYPE_CSTA_RESPONSE);
    EXPECT_EQ(serviceState(ctx, CSTA_A_MODEL_ID), CSTA_IDLE);

    // In the A side's Idle state every request, CLEARCONNECTION too, is a
    // privilege violation of the device; the side stays Idle.
    char text[64];
    for (int32_t kind : {CSTA_REQ_HOLDCALL, CSTA_REQ_CLEARCONNECTION})
    {
        ASSERT_TRUE(sendRequest(ctx, kind, 8));
        cCstaResponse refused;
        ASSERT_TRUE(takeResponse(refused)) << kind;
        EXPECT_TRUE(refused.getCstaResultCategory(v));
        EXPECT_EQ(v, CSTA_RESULT_OPERATION_ERRORS) << kind;
        EXPECT_TRUE(refused.getCstaResultValue(text, sizeof text));
        EXPECT_STREQ(text, "privilegeViolationSpecifiedDevice") << kind;
        EXPECT_FALSE(refused.getCause(v));
        EXPECT_EQ(serviceState(ctx, CSTA_A_MODEL_ID), CSTA_IDLE);
    }

    // A kind the sides do not know is refused with its own kind and id, the
    // machine not run: the side neither acts on its earlier request nor
    // changes state.
    for (int32_t kind : {CSTA_REQ_MAX + 1, 250})
    {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(sendRequest(ctx, kind, 20));
        cCstaResponse refused;
        ASSERT_TRUE(takeResponse(refused));
        EXPECT_TRUE(refused.getRequest(v));
        EXPECT_EQ(v, kind);
        EXPECT_TRUE(refused.getRequestId(id));
        EXPECT_EQ(id, 20u);
        EXPECT_TRUE(refused.getCstaResultCategory(v));
        EXPECT_EQ(v, CSTA_RESULT_OPERATION_ERRORS);
        EXPECT_FALSE(refused.getCause(v));
        EXPECT_EQ(serviceState(ctx, CSTA_A_MODEL_ID), CSTA_IDLE);
    }

    // Cut bodies: no answer, the call goes on.
    for (size_t cut : {size_t{1}, size_t{5}, size_t{20}})
        sendRequest(ctx, CSTA_REQ_AREUTHERE, 9, cut);
    sUceReceived none;
    EXPECT_FALSE(s_ctigate->receiveSent(none));
    ASSERT_TRUE(sendRequest(ctx, CSTA_REQ_AREUTHERE, 10));
    ASSERT_TRUE(takeResponse(rsp));
    EXPECT_TRUE(rsp.getRequestId(id));
    EXPECT_EQ(id, 10u);
}

namespace
{
// Selects a side of the call, fills its two parties, and builds one event.
template <class tBuilder>
bool buildEvent(UceEvent* event, UceDistributor* d, int32_t side, int32_t connectionState, bool bothSides = true)
{
    if (!CstaInitContext(side, event, CSTA_DELIVERED, d))
        return false;
    for (int32_t role : {CSTA_A_PARTY, CSTA_B_PARTY})
    {
        sCstaDeviceInfo& dev = g_pCstaSvcCtx->m_device[role];
        dev.init();
        dev.infoAvailability = 1;
        dev.deviceID.setDn(role == CSTA_A_PARTY ? "5552001" : "5552005");
    }
    // Both sides serve the call, or only this one.
    g_pCstaSvcCommonCtx->m_aSideActive = bothSides || side == 0 ? 1 : 0;
    g_pCstaSvcCommonCtx->m_bSideActive = bothSides || side == 1 ? 1 : 0;
    const bool placed = [&] {
        if constexpr (std::is_same_v<tBuilder, cCstaEvtDelivered>)
        {
            tBuilder builder(1 - side);
            return builder.sendCstaEventMsg(connectionState);
        }
        else
        {
            tBuilder builder(1 - side, side);
            return builder.sendCstaEventMsg(connectionState);
        }
    }();
    svc_context->setCstaPcData(svc_data);
    return placed;
}

// Gets the services context of the current call into svc_context.
void selectServicesContext()
{
    svc_context = nullptr;
    UceRWcontext->getServicesContext(svc_context);
}
}  // namespace


// The master model's start at each point in call: the calling side at the
// incoming half call (0, 1), the called side at the associator (3), nothing
// elsewhere; a side already running, a number without CSTA, an unreadable
// record and a record not active; the phone type stored only for a start.
TEST_F(CstaEngineTest, MasterModelTable)
{
    struct sCase
    {
        const char* name;
        const char* calling;
        const char* called;
        uceModelID_t pic;
        int result;
        int32_t startedSide;  // model whose state becomes Idle, 0 none
        int32_t phoneSide;    // side block whose phone type is stored, -1 none
        int32_t phoneType;
    } cases[] = {
        {"calling side already running", "5552001", nullptr, 1, 3, 0, -1, 0},
        {"calling side without CSTA", "5559876", nullptr, 1, 2, 0, -1, 0},
        {"called side started", "5559876", "5552001", 3, 0, CSTA_B_MODEL_ID, 1, 2},
        // The running test reads the record first: a record not active, or one
        // that does not read, ends the start before the phone type is read.
        {"called side not active", "5559876", "5552002", 3, 2, 0, -1, 0},
        {"called side unreadable record", "5559876", "5552003", 3, 2, 0, -1, 0},
        {"called side without a record", "5559876", "5552004", 3, 2, 0, -1, 0},
        {"called side without CSTA", "5552001", "5559999", 3, 2, 0, -1, 0},
        {"another point in call", "5552001", "5552001", kProbeModel, 2, 0, -1, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const sCommonContextId ctx = newCall(c.calling, c.called);
        const int16_t aBefore = serviceState(ctx, CSTA_A_MODEL_ID);
        sCstaPcSpecificData before{}, after{};
        inCall(ctx, [&](UceEvent*, UceDistributor*) {
            selectServicesContext();
            svc_context->getCstaPcData(&before);
        });
        const int result = masterAt(ctx, c.pic);
        inCall(ctx, [&](UceEvent*, UceDistributor*) {
            selectServicesContext();
            svc_context->getCstaPcData(&after);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(serviceState(ctx, CSTA_A_MODEL_ID), aBefore) << "the calling side is left as it was";
        EXPECT_EQ(serviceState(ctx, CSTA_B_MODEL_ID) == CSTA_IDLE, c.startedSide == CSTA_B_MODEL_ID);
        for (int32_t side : {0, 1})
        {
            const int32_t expected = side == c.phoneSide ? c.phoneType : before.m_side[side].m_phoneType;
            EXPECT_EQ(after.m_side[side].m_phoneType, expected) << "side " << side;
        }
    }
}

namespace
{
// The side models with their result store open to the test.
class cDispatchProbe : public CstaBSvcModel
{
public:
    using CstaSideSvcModel::storeResult;
};
class cDispatchProbeA : public CstaASvcModel
{
public:
    using CstaSideSvcModel::storeResult;
};
}  // namespace

// What a machine result does to the host's state and the stored record:
// -1 and the current state store the record, 0 and below -1 store nothing,
// 2 and above move both to the new state, 1 ends the called side unless a
// keep flag holds it in Idle (the flag is used up); a refused end keeps the
// side in host and record alike.
TEST_F(CstaEngineTest, DispatchResultsKeepHostAndRecordInStep)
{
    static cDispatchProbe dispatch;
    dispatch.setmyFSptr(&s_engine->serviceHost());
    constexpr int32_t kMarker = 4242;  // written into the record before the result is stored
    struct sCase
    {
        const char* name;
        int result;
        int16_t given;  // the service state the machine ran in
        uint64_t keepFlag;
        int16_t hostState;  // -1: the side ended
        bool stored;        // the marker reached the stored record
    } cases[] = {
        {"no change", CSTA_NO_STATE_CHANGE, CSTA_IDLE, 0, CSTA_IDLE, true},
        // The machine's result is the state it ran in: no change for the host.
        {"the current working state", CSTA_DELIVERED, CSTA_DELIVERED, 0, CSTA_IDLE, true},
        {"consumed, nothing stored", 0, CSTA_IDLE, 0, CSTA_IDLE, false},
        {"below -1, nothing stored", -2, CSTA_IDLE, 0, CSTA_IDLE, false},
        {"a new state", CSTA_DELIVERED, CSTA_IDLE, 0, CSTA_DELIVERED, true},
        {"end, kept for the one-number service", 1, CSTA_IDLE, CSTA2_DONT_TERMINATE_FOR_ONS, CSTA_IDLE, true},
        {"end, kept alive", 1, CSTA_IDLE, CSTA2_KEEP_CSTA_B_ALIVE, CSTA_IDLE, true},
        // 1 ends the side in Idle too: it is the return to Idle, not a state.
        {"end while Idle", 1, CSTA_IDLE, 0, -1, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const sCommonContextId ctx = newCall("5559876", "5552001");
        ASSERT_EQ(masterAt(ctx, 3), 0);
        ASSERT_EQ(serviceState(ctx, CSTA_B_MODEL_ID), CSTA_IDLE);
        bool kept = true;
        inCall(ctx, [&](UceEvent* e, UceDistributor* d) {
            selectServicesContext();
            ASSERT_TRUE(CstaInitContext(1, e, CSTA_IDLE, d));
            g_pCstaSvcCtx->m_currentState = CSTA_IDLE;
            g_pCstaSvcCtx->m_callBackTimerDuration = kMarker;
            // Only the case's keep flag (the side may hold others from its start).
            g_pCstaSvcCtx->m_flags2 &= ~(CSTA2_DONT_TERMINATE_FOR_ONS | CSTA2_KEEP_CSTA_B_ALIVE);
            g_pCstaSvcCtx->m_flags2 |= c.keepFlag;
            kept = dispatch.storeResult(c.result, c.given, EvUCEFacilityA, d);
        });
        EXPECT_EQ(kept, c.hostState != -1) << "false only when the side ended";
        EXPECT_EQ(serviceState(ctx, CSTA_B_MODEL_ID), c.hostState);
        sCstaPcSpecificData after{};
        inCall(ctx, [&](UceEvent*, UceDistributor*) {
            selectServicesContext();
            svc_context->getCstaPcData(&after);
        });
        const sCstaaPcSpecificData& b = after.m_side[1];
        EXPECT_EQ(b.m_callBackTimerDuration == kMarker, c.stored);
        if (c.stored)
        {
            EXPECT_EQ(b.m_currentState, c.hostState) << "the record follows the host";
            EXPECT_EQ(b.m_flags2 & c.keepFlag, 0u) << "a keep flag holds once";
        }
        if (c.result >= 2 && c.result != c.given)
        {
            EXPECT_EQ(b.m_previousState, CSTA_IDLE);
        }
        if (c.hostState == -1)
        {
            EXPECT_EQ(b.m_localSide, 0);
            EXPECT_EQ(b.m_currentState, 0) << "the ended side's block is empty";
        }
    }

    // The calling side refuses to end during a gateway reroute: host and
    // record keep the side as it was.
    static cDispatchProbeA dispatchA;
    dispatchA.setmyFSptr(&s_engine->serviceHost());
    const sCommonContextId ctx = newCall("5552001");
    ASSERT_EQ(serviceState(ctx, CSTA_A_MODEL_ID), CSTA_IDLE);
    inCall(ctx, [&](UceEvent* e, UceDistributor* d) {
        selectServicesContext();
        ASSERT_TRUE(CstaInitContext(0, e, CSTA_IDLE, d));
        g_pCstaSvcCtx->m_callBackTimerDuration = kMarker;
        UceRWcontext->setStatusIndication3(0x80000000ull);
        dispatchA.storeResult(1, CSTA_IDLE, EvUCEFacilityA, d);
        UceRWcontext->clearStatusIndication3(0x80000000ull);
    });
    EXPECT_EQ(serviceState(ctx, CSTA_A_MODEL_ID), CSTA_IDLE) << "the refused end leaves the side running";
    sCstaPcSpecificData after{};
    inCall(ctx, [&](UceEvent*, UceDistributor*) {
        selectServicesContext();
        svc_context->getCstaPcData(&after);
    });
    EXPECT_EQ(after.m_side[0].m_callBackTimerDuration, kMarker) << "the side's block is kept";
    EXPECT_EQ(after.m_side[0].m_currentState, CSTA_IDLE);
}

// A side whose CSTA service does not run on the call (the host gives state
// 0): its model hands the conference events of the phone to the routine for
// such sides instead of a machine. The A side takes its own multi-way call
// information (25), the B side that of both half calls (25 and 26); a
// refused conference (68) then clears the conference marks of the side.
TEST_F(CstaEngineTest, SidesWithoutTheServiceTakeTheConferenceEventsTheyWatch)
{
    static cDispatchProbeA modelA;
    static cDispatchProbe modelB;
    modelA.setmyFSptr(&s_engine->serviceHost());
    modelB.setmyFSptr(&s_engine->serviceHost());
    constexpr uint64_t kMarks = CSTA_SCC_CONFERENCE | CSTA_IGNORE_LCS_EVENTS | CSTA_CONFERENCE_REQUESTED;
    const struct
    {
        int32_t side;
        eUceEventID eventId;
        bool taken;
    } cases[] = {
        {0, EvUCEMWCInfoA, true},
        {0, EvUCEMWCInfoB, false},
        {1, EvUCEMWCInfoA, true},
        {1, EvUCEMWCInfoB, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.side) + " " + std::to_string(c.eventId));
        const sCommonContextId ctx = newCall("5559876");  // no CSTA on either side
        ASSERT_EQ(serviceState(ctx, c.side == 0 ? CSTA_A_MODEL_ID : CSTA_B_MODEL_ID), -1);
        inCall(ctx, [&](UceEvent* e, UceDistributor* d) {
            selectServicesContext();
            ASSERT_TRUE(CstaInitContext(c.side, e, CSTA_INACTIVE, d));
            g_pCstaSvcCtx->m_flags |= kMarks;
            svc_context->setCstaPcData(svc_data);
        });
        inCall(ctx, [&](UceEvent*, UceDistributor* d) {
            UceEventHandle<UceCallEvent> event;
            ASSERT_TRUE(event.get());
            event->set_event_id(c.eventId);
            event->set_owner_model_id(c.eventId == EvUCEMWCInfoA ? 1 : 2);
            auto info = std::make_unique<sUceMWCInfo>();
            std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
            info->m_multiWayCallInfoType = UCE_MWCI_NOTIFY_NOT_OK;
            std::memcpy(event->get_data(), info.get(), sizeof *info);
            if (c.side == 0)
                modelA.process(event.get(), d);
            else
                modelB.process(event.get(), d);
        });
        sCstaPcSpecificData after{};
        inCall(ctx, [&](UceEvent*, UceDistributor*) {
            selectServicesContext();
            svc_context->getCstaPcData(&after);
        });
        EXPECT_EQ(after.m_side[c.side].m_flags & kMarks, c.taken ? 0u : kMarks);
    }
}

// Steps of a side model that end without a store leave the stored record as
// it was, byte for byte, also in a state whose row for the event runs a
// handler that always stores (worked on in place): a request that does not
// read whole, one of an unknown kind, the keep-alive (in Established, whose
// request row always stores a ClearConnection), transfer messages dropped
// while a single-step transfer is pending, location answers. A step on such
// a row that reaches the machine stores, into the same buffer.
TEST_F(CstaEngineTest, StepsThatStoreNothingLeaveTheRecordAsItWas)
{
    auto stored = [&](const sCommonContextId& ctx, const uint8_t** buffer = nullptr) {
        std::vector<uint8_t> bytes(sizeof(sCstaPcSpecificData));
        inCall(ctx, [&](UceEvent*, UceDistributor*) {
            selectServicesContext();
            ASSERT_NE(svc_context, nullptr);
            svc_context->getCstaPcData(bytes.data());
            if (buffer)
                *buffer = svc_context->cstaPcDataBuffer().get();
        });
        return bytes;
    };
    auto model = [&](uceModelID_t id) {
        UceAbstractModel* found = nullptr;
        EXPECT_EQ(s_engine->serviceHost().get_service_instance(id, found), 0);
        return found;
    };
    // A call whose side `side` was started (its record stored by the start)
    // and runs in `state`.
    auto callWithSideIn = [&](int32_t side, int16_t state) {
        const sCommonContextId ctx = side == 0 ? newCall("5552001") : newCall("5559876", "5552001");
        if (side == 1)
        {
            EXPECT_EQ(masterAt(ctx, 3), 0);
        }
        const uceModelID_t id = side == 0 ? CSTA_A_MODEL_ID : CSTA_B_MODEL_ID;
        inCall(ctx, [&](UceEvent*, UceDistributor*) {
            ASSERT_EQ(s_engine->serviceHost().set_service_state(id, state), 0);
        });
        EXPECT_EQ(serviceState(ctx, id), state);
        return ctx;
    };
    // An event of the side run through its model inside the call: words of
    // its data at 0, 8 and 44.
    auto runEvent = [&](const sCommonContextId& ctx, int32_t side, int32_t eventId, int32_t word0, int32_t word8,
                        int32_t word44, bool sstPending) {
        inCall(ctx, [&](UceEvent*, UceDistributor* d) {
            UceEventHandle<UceCallEvent> handle;
            ASSERT_TRUE(handle.get());
            handle->set_event_id(static_cast<eUceEventID>(eventId));
            handle->set_owner_model_id(kProbeModel);
            handle->write_data(0, &word0, sizeof word0);
            handle->write_data(8, &word8, sizeof word8);
            handle->write_data(44, &word44, sizeof word44);
            if (sstPending)
                UceRWcontext->setStatusIndication(UCE_IND_CSTA_SST_PENDING);
            model(side == 0 ? CSTA_A_MODEL_ID : CSTA_B_MODEL_ID)->process(handle.get(), d);
            UceRWcontext->clearStatusIndication(UCE_IND_CSTA_SST_PENDING);
        });
    };
    // The next CSTA response, past the event bundles that the steps' calls
    // report meanwhile.
    auto nextResponse = [&](cCstaResponse& rsp) {
        sUceReceived got;
        while (s_ctigate->receive(got, 2000))
        {
            if (got.platformType != static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL))
                continue;
            const uint8_t* cursor = got.body.data();
            size_t remaining = got.body.size();
            return rsp.Unflatten(cursor, remaining) && remaining == 0;
        }
        return false;
    };
    constexpr int32_t kInfoCallTransfer = 11;
    constexpr int32_t kInfoAli = 30;
    constexpr int32_t kTransferBlocked = 1;
    constexpr int32_t kMwciTransfer = 1;
    struct sStep
    {
        const char* name;
        int32_t side;
        int16_t state;
        int32_t event;
        int32_t word0, word8, word44;
        bool sstPending;
    } steps[] = {
        {"transfer information dropped while a single-step transfer is pending", 0, CSTA_ANSWERED_WAIT_FOR_MEDIA,
         EvUCECstaInfo, kInfoCallTransfer, kTransferBlocked, 0, true},
        {"multi-way transfer information dropped while a single-step transfer is pending", 0, CSTA_ESTABLISHED,
         EvUCEMWCInfoA, 0, 0, kMwciTransfer, true},
        {"a location answer of the called side", 1, CSTA_ANSWERED_WAIT_FOR_MEDIA, EvUCECstaInfo, kInfoAli, 0, 0, false},
        {"a request that does not read whole", 0, CSTA_ESTABLISHED, EvUCECstaRequest, 0, 0, 0, false},
    };
    for (const sStep& step : steps)
    {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(CstaRowAlwaysStores(step.side, step.state, step.event) || step.event != EvUCECstaInfo)
            << "the row runs a handler that always stores";
        const sCommonContextId ctx = callWithSideIn(step.side, step.state);
        const std::vector<uint8_t> before = stored(ctx);
        runEvent(ctx, step.side, step.event, step.word0, step.word8, step.word44, step.sstPending);
        EXPECT_TRUE(stored(ctx) == before) << "the stored record is as it was";
    }

    // Requests from the manager: one of an unknown kind is refused, the
    // keep-alive answered, neither stored.
    for (int32_t kind : {static_cast<int32_t>(CSTA_REQ_MAX) + 1, static_cast<int32_t>(CSTA_REQ_AREUTHERE)})
    {
        SCOPED_TRACE(kind);
        const sCommonContextId ctx = callWithSideIn(0, CSTA_ESTABLISHED);
        const std::vector<uint8_t> before = stored(ctx);
        ASSERT_TRUE(sendRequest(ctx, kind, 0x4711));
        cCstaResponse rsp;
        ASSERT_TRUE(nextResponse(rsp)) << "the request is answered";
        uint32_t id = 0;
        EXPECT_TRUE(rsp.getRequestId(id));
        EXPECT_EQ(id, 0x4711u);
        EXPECT_TRUE(stored(ctx) == before) << "the stored record is as it was";
    }

    // A ClearConnection in Established reaches a handler that always stores
    // for it: stored, into the record's own buffer (read right after the
    // side model, before the release it raises runs).
    {
        const sCommonContextId ctx = callWithSideIn(0, CSTA_ESTABLISHED);
        VArray flat(1);
        flattenRequest(ctx, CSTA_REQ_CLEARCONNECTION, 0x4712, flat);
        std::vector<uint8_t> bytes(flat.GetBaseAddr(), flat.GetBaseAddr() + flat.UsedBufferSize());
        const uint8_t* bufferBefore = nullptr;
        const uint8_t* bufferAfter = nullptr;
        sCstaPcSpecificData record{};
        inCall(ctx, [&](UceEvent*, UceDistributor* d) {
            selectServicesContext();
            bufferBefore = svc_context->cstaPcDataBuffer().get();
            cUceBaseMsg* const message = UceCurrentMsg;
            const uint32_t length = UceCurrentMsglen;
            UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(bytes.data());
            UceCurrentMsglen = static_cast<uint32_t>(bytes.size());
            UceEventHandle<UceCallEvent> handle;
            ASSERT_TRUE(handle.get());
            handle->set_event_id(EvUCECstaRequest);
            handle->set_owner_model_id(kProbeModel);
            model(CSTA_A_MODEL_ID)->process(handle.get(), d);
            UceCurrentMsg = message;
            UceCurrentMsglen = length;
            selectServicesContext();
            bufferAfter = svc_context->cstaPcDataBuffer().get();
            svc_context->getCstaPcData(&record);
        });
        EXPECT_EQ(record.m_side[0].m_currentEvent, EvUCECstaRequest) << "stored";
        EXPECT_EQ(record.m_side[0].m_requestId, 0x4712u);
        EXPECT_EQ(record.m_side[0].m_request, CSTA_REQ_INIT) << "answered";
        EXPECT_EQ(record.m_side[0].m_currentState, CSTA_RELEASING);
        EXPECT_EQ(bufferAfter, bufferBefore) << "worked on in place";
    }

    // A location answer carried by call-management information.
    {
        const sCommonContextId ctx = callWithSideIn(0, CSTA_DELIVERED);
        const std::vector<uint8_t> before = stored(ctx);
        deliverCmsInfo(ctx, EvUCECstaInfo, CSTAINFO_TYPE_ALI_RESPONSE);
        EXPECT_TRUE(stored(ctx) == before) << "the stored record is as it was";
    }

    // The set-up ack in MakeCall reaches a handler that always stores: the
    // step is stored, into the record's own buffer.
    {
        const sCommonContextId ctx = callWithSideIn(0, CSTA_A_MAKECALL);
        const uint8_t* bufferBefore = nullptr;
        const std::vector<uint8_t> before = stored(ctx, &bufferBefore);
        runEvent(ctx, 0, EvUCESetupAck, 0, 0, 0, false);
        const uint8_t* bufferAfter = nullptr;
        const std::vector<uint8_t> after = stored(ctx, &bufferAfter);
        sCstaPcSpecificData record{};
        std::memcpy(static_cast<void*>(&record), after.data(), sizeof record);
        EXPECT_EQ(record.m_side[0].m_currentEvent, EvUCESetupAck) << "stored";
        EXPECT_EQ(record.m_side[0].m_currentState, CSTA_A_MAKECALL);
        EXPECT_EQ(bufferAfter, bufferBefore) << "worked on in place";
    }

    // What the steps' calls still hold goes out now (their send-event timers
    // run), so that no later test receives it.
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_TRUE(s_engine->advanceClock(3000));
        while (s_engine->receiveOneSent())
            ;
    }
    sUceReceived left;
    while (s_ctigate->receiveSent(left))
        ;
}

// A basic call with both sides monitored: one message with two DELIVERED,
// one with two ESTABLISHED, one with three CONNECTIONCLEARED; the reporting
// devices of both sides and increasing sequence numbers.
TEST_F(CstaEngineTest, BasicCallEventsTravelInBundles)
{
    const sCommonContextId ctx = newCall("5552001");
    struct Step
    {
        int32_t kind;
        int count;
        std::function<bool(UceEvent*, UceDistributor*, int32_t)> build;
    } steps[] = {
        {CSTA_EVENT_DELIVERED, 2, [](UceEvent* e, UceDistributor* d, int32_t s) { return buildEvent<cCstaEvtDelivered>(e, d, s, CSTA_STATE_ALERTING); }},
        {CSTA_EVENT_ESTABLISHED, 2, [](UceEvent* e, UceDistributor* d, int32_t s) { return buildEvent<cCstaEvtEstablished>(e, d, s, CSTA_STATE_CONNECTED); }},
        {CSTA_EVENT_CONNECTIONCLEARED, 3, [](UceEvent* e, UceDistributor* d, int32_t s) { return buildEvent<cCstaEvtConnectionCleared>(e, d, s, CSTA_STATE_NULL); }},
    };
    int32_t lastSequence = 0;
    for (const Step& step : steps)
    {
        for (int i = 0; i < step.count; ++i)
        {
            bool placed = false;
            inCall(ctx, [&](UceEvent* e, UceDistributor* d) {
                selectServicesContext();
                placed = step.build(e, d, i % 2);
            });
            EXPECT_TRUE(placed) << step.kind << " " << i;
            sUceReceived early;
            if (i + 1 < step.count)
            {
                EXPECT_FALSE(s_ctigate->receiveSent(early)) << "bundle left early, kind " << step.kind;
            }
        }
        int32_t kind = -1;
        std::vector<std::unique_ptr<cCstaEventElement>> events;
        ASSERT_TRUE(takeBundle(kind, events)) << step.kind;
        EXPECT_EQ(kind, step.kind);
        ASSERT_EQ(static_cast<int>(events.size()), step.count);
        for (size_t n = 0; n < events.size(); ++n)
        {
            int32_t v = -1;
            EXPECT_TRUE(events[n]->getEvent(v));
            EXPECT_EQ(v, step.kind);
            EXPECT_TRUE(events[n]->getSequenceNum(v));
            EXPECT_GT(v, lastSequence);
            lastSequence = v;
            sCstaDeviceInfo reporting;
            ASSERT_TRUE(events[n]->getReportingDevice(reporting));
            EXPECT_EQ(reporting.getDnUri(false), n % 2 == 0 ? "5552001" : "5552005");
            EXPECT_TRUE(events[n]->getcallSide(v));
            EXPECT_EQ(v, static_cast<int32_t>(n % 2));
        }
    }
    EXPECT_EQ(CstaCallLocalCount() , 0u) << "no pending bundle left behind";
}

// With bundling off, or with one side serving the call, every event is one
// message; an event of another kind flushes the waiting bundle first; a
// bundle that does not fill within 3000 ms is sent alone by the timer (event
// 199 through the catch-all).
TEST_F(CstaEngineTest, UnbundledFlushedAndTimedOutEvents)
{
    int32_t kind = -1;
    std::vector<std::unique_ptr<cCstaEventElement>> events;

    WiBOldSwVersion = 0;
    const sCommonContextId off = newCall("5552001");
    inCall(off, [&](UceEvent* e, UceDistributor* d) {
        selectServicesContext();
        EXPECT_TRUE(buildEvent<cCstaEvtDelivered>(e, d, 0, CSTA_STATE_ALERTING));
    });
    ASSERT_TRUE(takeBundle(kind, events));
    EXPECT_EQ(events.size(), 1u);
    WiBOldSwVersion = 16;

    // Bundling on, but only one side serves the call: nothing to pair with.
    const sCommonContextId single = newCall("5552001");
    inCall(single, [&](UceEvent* e, UceDistributor* d) {
        selectServicesContext();
        EXPECT_TRUE(buildEvent<cCstaEvtDelivered>(e, d, 0, CSTA_STATE_ALERTING, false));
    });
    ASSERT_TRUE(takeBundle(kind, events, 500)) << "sent at once, not held for the timer";
    EXPECT_EQ(kind, CSTA_EVENT_DELIVERED);
    EXPECT_EQ(events.size(), 1u);

    const sCommonContextId mixed = newCall("5552001");
    inCall(mixed, [&](UceEvent* e, UceDistributor* d) {
        selectServicesContext();
        EXPECT_TRUE(buildEvent<cCstaEvtDelivered>(e, d, 0, CSTA_STATE_ALERTING));
    });
    inCall(mixed, [&](UceEvent* e, UceDistributor* d) {
        selectServicesContext();
        EXPECT_TRUE(buildEvent<cCstaEvtEstablished>(e, d, 1, CSTA_STATE_CONNECTED));
    });
    ASSERT_TRUE(takeBundle(kind, events));
    EXPECT_EQ(kind, CSTA_EVENT_DELIVERED);
    EXPECT_EQ(events.size(), 1u);
    ASSERT_TRUE(takeBundle(kind, events));
    EXPECT_EQ(kind, CSTA_EVENT_ESTABLISHED);
    EXPECT_EQ(events.size(), 1u);

    const sCommonContextId timed = newCall("5552001");
    inCall(timed, [&](UceEvent* e, UceDistributor* d) {
        selectServicesContext();
        EXPECT_TRUE(buildEvent<cCstaEvtDelivered>(e, d, 0, CSTA_STATE_ALERTING));
    });
    sUceReceived none;
    EXPECT_FALSE(s_ctigate->receiveSent(none));
    ASSERT_TRUE(s_engine->advanceClock(3000));
    ASSERT_TRUE(s_engine->receiveOne(5000));
    EXPECT_EQ(s_engine->lastEventId(), CSTA_EV_SEND_EVENT_TIMER);
    EXPECT_EQ(s_engine->lastOwner(), CSTA_A_MODEL_ID);
    ASSERT_TRUE(takeBundle(kind, events));
    EXPECT_EQ(kind, CSTA_EVENT_DELIVERED);
    EXPECT_EQ(events.size(), 1u);
    int32_t bundling = -1;
    inCall(timed, [&](UceEvent*, UceDistributor*) {
        selectServicesContext();
        sCstaPcSpecificData record;
        svc_context->getCstaPcData(&record);
        bundling = record.m_common.m_bundlingState;
    });
    EXPECT_EQ(bundling, CSTA_BUNDLING_OFF);
}

// The record holds no process address: the pending bundle lives in the
// process-local table, and a record with stale pointer words is not
// followed.
TEST_F(CstaEngineTest, RecordHoldsNoProcessAddress)
{
    const sCommonContextId ctx = newCall("5552001");
    uint64_t listWord = 1;
    inCall(ctx, [&](UceEvent* e, UceDistributor* d) {
        selectServicesContext();
        EXPECT_TRUE(buildEvent<cCstaEvtDelivered>(e, d, 0, CSTA_STATE_ALERTING));
        sCstaPcSpecificData record;
        svc_context->getCstaPcData(&record);
        listWord = record.m_common.m_eventList;
        EXPECT_NE(CstaFindCallLocal(UceCurrCtxname), nullptr);
        // A record written by another process: garbage in the old pointer words.
        record.m_common.m_eventList = 0xDEADBEEF;
        record.m_common.m_aliResponses = 0xFEEDFACE;
        svc_context->setCstaPcData(&record);
    });
    EXPECT_EQ(listWord, 0u);
    inCall(ctx, [&](UceEvent* e, UceDistributor* d) {
        selectServicesContext();
        EXPECT_TRUE(buildEvent<cCstaEvtDelivered>(e, d, 1, CSTA_STATE_ALERTING));
    });
    int32_t kind = -1;
    std::vector<std::unique_ptr<cCstaEventElement>> events;
    ASSERT_TRUE(takeBundle(kind, events));
    EXPECT_EQ(events.size(), 2u);
}

// A call taken over from another engine process (its services context is not
// this process's): requests other than ClearConnection are refused, and the
// release of the call sends one ConnectionCleared (cause 22, state NULL) and
// ends the side; no address of the old process is followed.
TEST_F(CstaEngineTest, TakenOverCallAnswersAndClears)
{
    const sCommonContextId ctx = routedCall("5552001", "5552001");
    ASSERT_EQ(serviceState(ctx, CSTA_A_MODEL_ID), CSTA_IDLE);
    // The context now reads as set up by another engine process.
    const int savedPid = my_pid;
    my_pid = savedPid + 100000;

    ASSERT_TRUE(sendRequest(ctx, CSTA_REQ_AREUTHERE, 21));
    cCstaResponse rsp;
    ASSERT_TRUE(takeResponse(rsp));
    int32_t v = -1;
    EXPECT_TRUE(rsp.getCstaResultCategory(v));
    EXPECT_EQ(v, CSTA_RESULT_OPERATION_ERRORS);
    char text[32];
    EXPECT_TRUE(rsp.getCstaResultValue(text, sizeof text));
    EXPECT_STREQ(text, "generic");

    cUceRelease release;
    auto& h = *reinterpret_cast<cUceBaseMsg*>(&release);
    h.m_sourceContext.contextName[0] = 0x66;
    h.m_destContext = ctx;
    h.m_sourceAliasName.set("uagate11");
    h.m_callSide = 0;
    release.m_causeValue = 16;
    ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &release, release.sendLength()));
    my_pid = savedPid;

    int32_t kind = -1;
    std::vector<std::unique_ptr<cCstaEventElement>> events;
    ASSERT_TRUE(takeBundle(kind, events));
    EXPECT_EQ(kind, CSTA_EVENT_CONNECTIONCLEARED);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0]->getCause(v));
    EXPECT_EQ(v, CSTA_CAUSE_SWITCHING_FUNCTION_TERMINATED);
    EXPECT_TRUE(events[0]->getState(v));
    EXPECT_EQ(v, CSTA_STATE_NULL);
    sReportedCallId none;
    EXPECT_FALSE(events[0]->getReportedCallId(none));
    sCstaDeviceInfo device;
    ASSERT_TRUE(events[0]->getReleasingDevice(device));
    EXPECT_EQ(device.getDnUri(false), "5552001");
    EXPECT_EQ(serviceState(ctx, CSTA_A_MODEL_ID), -1) << "the side ended";
}

// A side block rebuilt after a take-over names its parties from the call's
// record: the party a group call reached when it holds one, else the
// destination dialled.
TEST_F(CstaEngineTest, TakenOverSideNamesItsPartiesFromTheCallRecord)
{
    struct sCase
    {
        const char* name;
        const char* reached;
        const char* called;
    } cases[] = {
        {"the agent reached", "5556001", "5556001"},
        {"one character is no party", "7", "5552005"},
        {"nothing reached", "", "5552005"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const sCommonContextId ctx = newCall("5552001");
        std::string calling, called;
        inCall(ctx, [&](UceEvent*, UceDistributor* d) {
            UscCDR& cdr = UceRWcontext->getCDR();
            cdr.setOrigDN("5552001");
            cdr.setDestDN("5552005");
            cdr.setDestinationPrtyDN(c.reached);
            sCstaaPcSpecificData block;
            ASSERT_EQ(CstaInitContextInFailover(1, &block, d, CSTA_IDLE, EvUCEReleaseB), 1);
            calling = block.m_device[CSTA_A_PARTY].getDnUri(false);
            called = block.m_device[CSTA_B_PARTY].getDnUri(false);
        });
        EXPECT_EQ(calling, "5552001");
        EXPECT_EQ(called, c.called);
    }
}

// A ClearConnection of a call taken over is answered with its party's fully
// qualified number: the rebuilt side completes the number of the call record
// from its translation and the subscriber data.
TEST_F(CstaEngineTest, TakenOverClearConnectionNamesThePartysFullNumber)
{
    RSS::SubscriberSvc subscriber;
    subscriber.m_SubscriberIndex = 721;
    std::strcpy(subscriber.m_SubscriberID, "5552021");
    std::strcpy(subscriber.m_SubscriberDN, "+15552021");
    std::strcpy(subscriber.m_Status, "1");
    ASSERT_EQ(RSS::rssSeedSubscriberSvc(subscriber), RSS::RSS_OK);
    const sCommonContextId ctx = routedCall("5552001", "5552021");
    const int savedPid = my_pid;
    my_pid = savedPid + 100000;
    ASSERT_TRUE(sendRequest(ctx, CSTA_REQ_CLEARCONNECTION, 23));
    cCstaResponse rsp;
    const bool answered = takeResponse(rsp);
    my_pid = savedPid;
    ASSERT_TRUE(answered);
    int32_t v = -1;
    EXPECT_TRUE(rsp.getResult(v));
    EXPECT_EQ(v, 0);
    char text[130] = {};
    ASSERT_TRUE(rsp.getCallingDevice(text, sizeof text));
    EXPECT_STREQ(text, "+15552021");
}

// A conference bundle planned for no participant claims no element: nothing
// empty is sent, the counter does not move and bundling goes off.
TEST_F(CstaEngineTest, BundlePlannedForNoEventSendsNothing)
{
    const sCommonContextId ctx = newCall("5552001");
    bool placed = true;
    int32_t counted = -1, bundling = -1;
    inCall(ctx, [&](UceEvent* e, UceDistributor* d) {
        selectServicesContext();
        ASSERT_TRUE(CstaInitContext(0, e, CSTA_CONFERENCING, d));
        g_pCstaSvcCommonCtx->m_aSideActive = g_pCstaSvcCommonCtx->m_bSideActive = 1;
        g_pCstaSvcCtx->m_flags |= CSTA_SCC_CONFERENCE;
        g_pCstaSvcCtx->m_bundleHint = 0;
        cCstaEvtConnectionCleared builder(0, 0);
        placed = builder.sendCstaEventMsg(CSTA_STATE_NULL);
        counted = g_pCstaSvcCommonCtx->m_numBundledEvents;
        bundling = g_pCstaSvcCommonCtx->m_bundlingState;
        EXPECT_EQ(CstaCurrentEventList(), nullptr);
        svc_context->setCstaPcData(svc_data);
    });
    EXPECT_FALSE(placed);
    EXPECT_EQ(counted, 0);
    EXPECT_EQ(bundling, CSTA_BUNDLING_OFF);
    sUceReceived none;
    EXPECT_FALSE(s_ctigate->receiveSent(none));
}

// With no CSTA signalling manager to take it, a bundle is not sent: the send
// fails, its events are counted as lost and the call goes on.
TEST_F(CstaEngineTest, UnsentBundleIsCountedAsLost)
{
    delete s_ctigate;
    s_ctigate = nullptr;
    const sCommonContextId ctx = newCall("5552001");
    const uint64_t before = g_cstaLostEvents;
    WiBOldSwVersion = 0;
    bool placed = true;
    inCall(ctx, [&](UceEvent* e, UceDistributor* d) {
        selectServicesContext();
        placed = buildEvent<cCstaEvtDelivered>(e, d, 0, CSTA_STATE_ALERTING);
    });
    WiBOldSwVersion = 16;
    EXPECT_FALSE(placed);
    EXPECT_EQ(g_cstaLostEvents, before + 1);
    EXPECT_EQ(CstaCallLocalCount(), 0u) << "the unsent bundle is freed";
    s_ctigate = new cCstaFakeCtigate(CSTA_FAKE_CTIGATE);
    ASSERT_TRUE(s_ctigate->ready());
    ASSERT_TRUE(sendRequest(ctx, CSTA_REQ_AREUTHERE, 31));
    cCstaResponse rsp;
    EXPECT_TRUE(takeResponse(rsp));
}

// A calling-display update from the outgoing half call: the new calling name
// reaches the B side's calling and A-party roles and leaves in a
// CALLINFORMATION; the SETUP waiting in the offered state is marked for the
// calling-identity service again. From another model nothing happens.
TEST_F(CstaEngineTest, CallingDisplayUpdateReachesTheBSide)
{
    const sCommonContextId ctx = newCall("5552001");
    auto update = [](uceModelID_t owner, bool withName) {
        UceCallEvent event(EvUCEMWCInfoA, owner);
        uint8_t* data = event.get_data();
        const uint64_t parameters = withName ? 1ull << 28 : 0;
        std::memcpy(data, &parameters, sizeof parameters);
        data[97] = 1;
        data[3008] = 1u << 3;
        std::strcpy(reinterpret_cast<char*>(data + 146), "New Name");
        return CstaBProcessCallingDisplayUpdate(&event);
    };
    struct Case
    {
        uceModelID_t owner;
        bool withName;
        bool reported;
    } cases[] = {{1, true, false}, {2, false, false}, {2, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.owner << " " << c.withName);
        int result = -1;
        uint64_t processedBy = 0;
        sCstaPcSpecificData after{};
        inCall(ctx, [&](UceEvent*, UceDistributor*) {
            selectServicesContext();
            sCstaPcSpecificData record{};
            sCstaaPcSpecificData& b = record.m_side[1];
            b.m_localSide = 1;
            b.m_currentState = CSTA_B_OFFERED;
            for (int32_t role : {CSTA_A_PARTY, CSTA_B_PARTY, CSTA_CALLING})
            {
                b.m_device[role].infoAvailability = 1;
                b.m_device[role].deviceID.setDn(role == CSTA_B_PARTY ? "5552005" : "5552001");
            }
            svc_context->setCstaPcData(&record);
            cUceSetup* setup = nullptr;
            if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0 && setup)
                setup->m_processedBy = 0x3;
            result = update(c.owner, c.withName);
            svc_context->getCstaPcData(&after);
            if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0 && setup)
                processedBy = setup->m_processedBy;
        });
        EXPECT_EQ(result, 0) << "the event is not consumed";
        const sCisDisplayInfo& calling = after.m_side[1].m_device[CSTA_CALLING].m_display;
        EXPECT_EQ(std::string(calling.m_nameInfo.m_name) == "New Name", c.reported);
        EXPECT_EQ(std::string(after.m_side[1].m_device[CSTA_A_PARTY].m_display.m_nameInfo.m_name) == "New Name",
                  c.reported);
        if (c.owner == 2)
        {
            EXPECT_EQ(processedBy & 0x2, 0u) << "offered: the calling-identity mark is cleared";
        }
        int32_t kind = -1;
        std::vector<std::unique_ptr<cCstaEventElement>> events;
        EXPECT_EQ(takeBundle(kind, events, c.reported ? 2000 : 200), c.reported);
        if (c.reported)
        {
            EXPECT_EQ(kind, CSTA_EVENT_CALLINFORMATION);
            ASSERT_EQ(events.size(), 1u);
            int32_t info = 0;
            ASSERT_TRUE(events[0]->getEventInfo(info));
            EXPECT_NE(info & 0x800000, 0) << "calling display update";
            sCstaDeviceInfo device;
            ASSERT_TRUE(events[0]->getCallingDevice(device));
            EXPECT_STREQ(device.m_display.m_nameInfo.m_name, "New Name");
        }
    }
}

// Positive responses in their forms: a seamless handover carries a new
// reported call id (from the call-management conversion of the transfer's
// model) and the partner context while the call keeps its own id; a
// call-back request carries its target; the plain form on the B side names
// the A party and the B party's empty one-number device; a handover names
// its transferred-to device.
TEST_F(CstaEngineTest, PositiveResponseForms)
{
    const sCommonContextId ctx = newCall("5552001");
    struct sCase
    {
        int32_t side;
        int32_t request;
        bool handover;
    };
    for (const sCase c : {sCase{0, CSTA_REQ_SEAMLESS_HANDOVER, true}, sCase{0, CSTA_REQ_CALLBACKCALLRELATED, false},
                          sCase{1, CSTA_REQ_HOLDCALL, false}})
    {
        SCOPED_TRACE(c.request);
        sCommonContextId callId{};
        bool sent = false;
        inCall(ctx, [&](UceEvent* event, UceDistributor* d) {
            ASSERT_TRUE(CstaInitContext(c.side, event, CSTA_ESTABLISHED, d));
            selectServicesContext();
            ASSERT_NE(svc_context, nullptr);
            svc_context->setCmsCallIdConversion(77, 3);
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_request = c.request;
            side.m_requestId = 40;
            side.m_transferModelId = 77;
            side.m_flags2 = c.handover ? CSTA2_SEAMLESS_HANDOVER : 0;
            side.m_partnerContext = {};
            side.m_partnerContext.contextName[0] = 0x42;
            for (int32_t role : {CSTA_A_PARTY, CSTA_B_PARTY, CSTA_CALLBACK_TARGETDEVICE, CSTA_TRANSFERRED_TO})
            {
                side.m_device[role].init();
                side.m_device[role].infoAvailability = 1;
            }
            side.m_device[CSTA_A_PARTY].deviceID.setDn("5552001");
            side.m_device[CSTA_B_PARTY].deviceID.setDn("5552005");
            side.m_device[CSTA_CALLBACK_TARGETDEVICE].deviceID.setDn("5552007");
            side.m_device[CSTA_TRANSFERRED_TO].deviceID.setDn("5552009");
            g_pCstaSvcCommonCtx->m_reportedCallId = {};
            g_pCstaSvcCommonCtx->m_reportedCallId.contextName[0] = 0x09;
            g_pCstaSvcCommonCtx->m_reportedCallId.contextName[1] = 0x5A;
            callId = g_pCstaSvcCommonCtx->m_reportedCallId;
            sent = CstaSendPosAckResponseMsg(c.handover ? CSTA_CAUSE_SINGLE_STEP_TRANSFER : CSTA_CAUSE_NORMAL);
            // The call keeps its id; the request is no longer pending.
            EXPECT_EQ(std::memcmp(&g_pCstaSvcCommonCtx->m_reportedCallId, &callId, sizeof callId), 0);
            EXPECT_EQ(side.m_request, CSTA_REQ_INIT);
        });
        ASSERT_TRUE(sent);
        cCstaResponse rsp;
        ASSERT_TRUE(takeResponse(rsp));
        sReportedCallId reported;
        ASSERT_TRUE(rsp.getReportedCallId(reported));
        if (c.handover)
        {
            // The handover's id: the call's context marked with conversion 3.
            EXPECT_EQ(reported.m_callId[0], 3 + 2);
            EXPECT_EQ(std::memcmp(reported.m_callId + 1, ctx.contextName + 1, sizeof reported.m_callId - 1), 0);
        }
        else
        {
            EXPECT_EQ(reported.m_callId[0], 0x09);
            EXPECT_EQ(reported.m_callId[1], 0x5A);
        }
        sCommonContextId partner;
        EXPECT_EQ(rsp.getPartnerContext(partner), c.handover);
        char text[130] = {};
        EXPECT_EQ(rsp.getCallBackTargetDevice(text, sizeof text), c.request == CSTA_REQ_CALLBACKCALLRELATED);
        // A handover names its target, without one-number device of its own.
        ASSERT_TRUE(rsp.getCallingDevice(text, sizeof text));
        EXPECT_STREQ(text, c.handover ? "5552009" : "5552001");
        ASSERT_EQ(rsp.getOnsDevice(text, sizeof text), !c.handover);
        if (!c.handover)
        {
            EXPECT_STREQ(text, "");
        }
    }
}

// The ring timers of a one-number-service call's static routing: which
// timer a phase starts, for how long and for which side model (its expiry
// comes back as the CSTA time-out of that model), and the phases that start
// none.
TEST_F(CstaEngineTest, StaticRoutingRingTimers)
{
    ASSERT_EQ(SDAL::sdalSeedServiceData("5553000", SVC_ONS_ROUTING_TIMERS_SERVICE, "20000,15000,30000"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("5553100", SVC_ONS_ROUTING_TIMERS_SERVICE, "20000,0,"), SDAL::SDAL_OK);
    enum eStart
    {
        RING,
        DESK
    };
    struct sCase
    {
        const char* name;
        eStart start;
        const char* ons;
        int32_t target;
        uint64_t flags;
        uint64_t flags2;
        const char* vmDn;
        const char* vmSeconds;  // the B party's voice-mail no-answer time; null none
        int32_t durationMs;     // 0: no timer
        int32_t model;
    } cases[] = {
        {"mobile client alerts", RING, "5553000", CSTA_YRVO_YRVO, 0, 0, "", nullptr, 15000, CSTA_B_MODEL_ID},
        {"call-back recall from the mobile client", RING, "5553000", CSTA_YRVO_YRVO, 0, CSTA2_CALLBACK_RECALL_START_YRVO,
         "", nullptr, 15000, CSTA_A_MODEL_ID},
        {"mobile client, desk unregistered", RING, "5553000", CSTA_YRVO_YRVO, 0, CSTA2_YRVO_DESK_UNREGISTERED, "8000",
         "21", 20000, CSTA_B_MODEL_ID},
        {"mobile client, desk unregistered, cell-capable", RING, "5553000", CSTA_YRVO_YRVO, 0,
         CSTA2_YRVO_DESK_UNREGISTERED | CSTA2_YRVO_CELL_CAPABLE_DEVICE, "", nullptr, 0, 0},
        {"WiFi timer 0", RING, "5553100", CSTA_YRVO_YRVO, 0, 0, "", nullptr, 0, 0},
        {"cell alerts with voice mail", RING, "5553000", CSTA_YRVO_CELL, 0, 0, "8000", nullptr, 30000, CSTA_B_MODEL_ID},
        {"cell alerts without voice mail", RING, "5553000", CSTA_YRVO_CELL, 0, 0, "", nullptr, 0, 0},
        {"no cell timer", RING, "5553100", CSTA_YRVO_CELL, 0, 0, "8000", nullptr, 0, 0},
        {"an auto-pilot agent", RING, "5553000", CSTA_YRVO_YRVO, CSTA_YRVO_AUTOPILOT_HUNT_AGT, 0, "", nullptr, 0, 0},
        {"desk reached", DESK, "5553000", CSTA_YRVO_DESK, CSTA_YRVO_CAN_ROUTE_TO_CELL, 0, "8000", "21", 20000,
         CSTA_B_MODEL_ID},
        {"desk reached, voice mail first", DESK, "5553000", CSTA_YRVO_DESK, CSTA_YRVO_CAN_ROUTE_TO_CELL, 0, "8000", "20",
         0, 0},
        {"desk reached, no cell", DESK, "5553000", CSTA_YRVO_VIRTUAL_DESK, 0, 0, "", nullptr, 0, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SDAL::sdalSeedServiceData("5552005", SVC_CF_VOICE_MAIL_SERVICE, c.vmSeconds ? c.vmSeconds : ""),
                  SDAL::SDAL_OK);
        const sCommonContextId ctx = newCall("5552001");
        bool running = false;
        inCall(ctx, [&](UceEvent* e, UceDistributor* d) {
            ASSERT_TRUE(CstaInitContext(1, e, CSTA_DELIVERED, d));
            selectServicesContext();
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_flags = c.flags;
            side.m_flags2 = c.flags2 | CSTA2_YRVO_STATIC_ROUTING;
            side.m_device[CSTA_B_PARTY].init();
            side.m_device[CSTA_B_PARTY].deviceID.setDn("5552005");
            sCstaPcCommonData& common = *g_pCstaSvcCommonCtx;
            std::strcpy(common.m_yrvoOnsSubscriber, c.ons);
            std::strcpy(common.m_yrvoDeskDn, "5552005");
            std::strcpy(common.m_yrvoVmDn, c.vmDn);
            common.m_yrvoCurrentTarget = c.target;
            if (c.start == RING)
                CstaYrvoStartRingTimerForYrvoOrCell(d);
            else
                CstaYrvoCheckStartTimerAtDesk(d);
            running = CstaTimerMark(side.m_timerId) != 0;
            svc_context->setCstaPcData(svc_data);
        });
        EXPECT_EQ(running, c.durationMs != 0);
        if (c.durationMs == 0)
            continue;
        ASSERT_TRUE(s_engine->advanceClock(c.durationMs - 1));
        EXPECT_FALSE(s_engine->receiveOneSent()) << "not before its time";
        ASSERT_TRUE(s_engine->advanceClock(1));
        ASSERT_TRUE(s_engine->receiveOne(5000));
        EXPECT_EQ(s_engine->lastEventId(), CSTA_EV_CSTA_TIMEOUT);
        EXPECT_EQ(s_engine->lastOwner(), c.model);
    }
}

// Which ring timer a phase leaves running, and what it traces: a mobile
// client alerting with the desk unregistered keeps its WiFi timer when the
// desk timer may not start (voice mail would answer first); a supervision
// timer already running at the desk goes on untouched; a desk reached as a
// one-number device given by URI is still the subscriber's desk.
TEST_F(CstaEngineTest, StaticRoutingTimerLeftRunningAndTraced)
{
    ASSERT_EQ(SDAL::sdalSeedServiceData("5553000", SVC_ONS_ROUTING_TIMERS_SERVICE, "20000,15000,30000"), SDAL::SDAL_OK);
    enum eCase
    {
        UNREGISTERED_DESK_VM_FIRST,
        DESK_TIMER_RUNNING,
        DESK_REACHED_BY_URI,
    };
    struct sCase
    {
        const char* name;
        eCase kind;
        const char* vmSeconds;
        int32_t durationMs;  // of the timer left running
        std::vector<std::string> traced;
    } cases[] = {
        {"desk unregistered, voice mail first", UNREGISTERED_DESK_VM_FIRST, "20", 15000,
         {"] CstaYrvoStartWiFiTimer: Started 15000 second WiFi timer",
          "] CstaYrvoStartDeskTimer: Not starting Desk timer. VM timer=20 same or smaller",
          "] CstaYrvoStartRingTimerForYrvoOrCell: Yrvo dn is alerting but could not start Twifi"}},
        {"desk timer running", DESK_TIMER_RUNNING, "", 7000,
         {"] CstaYrvoCheckStartTimerAtDesk: Tdesk running and is not restarted"}},
        {"desk reached by URI", DESK_REACHED_BY_URI, "", 20000,
         {"] CstaYrvoStartDeskTimer: Started 20000 second Desk timer",
          "] CstaYrvoCheckStartTimerAtDesk: Desk Timer started to route to cell upon desk failure"}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SDAL::sdalSeedServiceData("5552005", SVC_CF_VOICE_MAIL_SERVICE, c.vmSeconds), SDAL::SDAL_OK);
        const sCommonContextId ctx = newCall("5552001");
        bool running = false;
        std::string text;
        inCall(ctx, [&](UceEvent* e, UceDistributor* d) {
            ASSERT_TRUE(CstaInitContext(1, e, CSTA_DELIVERED, d));
            selectServicesContext();
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_flags = CSTA_YRVO_CAN_ROUTE_TO_CELL;
            side.m_flags2 = CSTA2_YRVO_STATIC_ROUTING;
            side.m_device[CSTA_B_PARTY].init();
            side.m_device[CSTA_B_PARTY].deviceID.setDn("5552005");
            sCstaPcCommonData& common = *g_pCstaSvcCommonCtx;
            std::strcpy(common.m_yrvoOnsSubscriber, "5553000");
            std::strcpy(common.m_yrvoDeskDn, "5552005");
            std::strcpy(common.m_yrvoVmDn, c.kind == UNREGISTERED_DESK_VM_FIRST ? "8000" : "");
            std::strcpy(common.m_yrvoOnsOnd, "7000@desk.example.com");
            uint32_t before = 0;
            {
                const cCstaTraceFile trace("cstayrvotimersleft");
                switch (c.kind)
                {
                case UNREGISTERED_DESK_VM_FIRST:
                    side.m_flags2 |= CSTA2_YRVO_DESK_UNREGISTERED;
                    common.m_yrvoCurrentTarget = CSTA_YRVO_YRVO;
                    CstaYrvoStartRingTimerForYrvoOrCell(d);
                    break;
                case DESK_TIMER_RUNNING:
                    common.m_yrvoCurrentTarget = CSTA_YRVO_DESK;
                    ASSERT_EQ(CstaCreateTimer(CSTA_B_MODEL_ID, CSTA_EV_CSTA_TIMEOUT, 7000), 0);
                    before = CstaTimerMark(side.m_timerId);
                    CstaYrvoCheckStartTimerAtDesk(d);
                    EXPECT_EQ(CstaTimerMark(side.m_timerId), before) << "the running timer is kept";
                    break;
                case DESK_REACHED_BY_URI:
                    common.m_yrvoCurrentTarget = CSTA_YRVO_VIRTUAL_DESK;
                    side.m_remoteAddr.setOnsOnd("5553000", "7000@desk.example.com", true);
                    CstaYrvoCheckStartTimerAtDesk(d);
                    break;
                }
                text = trace.since();
            }
            running = CstaTimerMark(side.m_timerId) != 0;
            svc_context->setCstaPcData(svc_data);
        });
        for (const std::string& line : c.traced)
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        ASSERT_TRUE(running);
        ASSERT_TRUE(s_engine->advanceClock(c.durationMs - 1));
        EXPECT_FALSE(s_engine->receiveOneSent()) << "not before its time";
        ASSERT_TRUE(s_engine->advanceClock(1));
        ASSERT_TRUE(s_engine->receiveOne(5000));
        EXPECT_EQ(s_engine->lastEventId(), CSTA_EV_CSTA_TIMEOUT);
        EXPECT_EQ(s_engine->lastOwner(), CSTA_B_MODEL_ID);
    }
}

// The voice-mail checks of one-number routing, read from the called party's
// call forwarding to voice mail (no-answer seconds, status, destination):
// the target only when the service is enabled (status 1) and names a
// destination; the timer whenever it is above 0, whatever the status; the
// comparison with the mobile client's desk timer (ms) true when the
// voice-mail time is not longer, and false without reading the voice-mail
// data when there is no mobile-client DN or no voice-mail target. Every
// failure leaves the out-argument as it was.
TEST_F(CstaEngineTest, VoiceMailTargetTimerAndDeskComparison)
{
    ASSERT_EQ(SDAL::sdalSeedServiceData("5553000", SVC_ONS_ROUTING_TIMERS_SERVICE, "10000,15000,30000"), SDAL::SDAL_OK);
    const struct
    {
        const char* name;
        const char* called;   // the B party's DN
        const char* vm;       // its voice-mail service text; null none
        const char* yrvo;     // the mobile client's DN kept for the call
        const char* vmTarget; // the voice-mail target kept for the call
        bool target;
        const char* targetOut;
        bool timer;
        int seconds;
        bool notLonger;
        std::vector<std::string> traced;
        std::vector<std::string> notTraced;
    } cases[] = {
        {"10 s against 10000 ms", "5552005", "10,1,8000", "5553000", "8000", true, "8000", true, 10, true,
         {"] CstaYrvoGetVMTarget:VM target = 8000, VM timer = 10",
          "] CstaYrvoGetVMTimerVal:VM timer duration = 10",
          "] CstaYrvoIsVMTimerEqOrSmallerThanTDesk: VM timer=10 is same or smaller than Tdesk"},
         {}},
        {"11 s against 10000 ms", "5552005", "11,1,8000", "5553000", "8000", true, "8000", true, 11, false,
         {"] CstaYrvoIsVMTimerEqOrSmallerThanTDesk: Enter"}, {"is same or smaller than Tdesk"}},
        {"timer 0", "5552005", "0,1,8000", "5553000", "8000", true, "8000", false, -7, false,
         {"] CstaYrvoGetVMTimerVal -- No valid VM timer"}, {}},
        {"negative timer", "5552005", "-5,1,8000", "5553000", "8000", true, "8000", false, -7, false,
         {"] CstaYrvoGetVMTimerVal -- No valid VM timer"}, {}},
        {"enabled without a destination", "5552005", "10,1,", "5553000", "8000", false, "kept", true, 10, true,
         {"] CstaYrvoGetVMTarget:VM not provisioned or not enabled"}, {}},
        {"provisioned, not enabled", "5552005", "10,0,8000", "5553000", "8000", false, "kept", true, 10, true,
         {"] CstaYrvoGetVMTarget:VM not provisioned or not enabled"}, {}},
        {"no voice mail at all", "5552099", nullptr, "5553000", "8000", false, "kept", false, -7, false,
         {"] CstaYrvoGetVMTarget:VM data cannot be read", "] CstaYrvoGetVMTimerVal -- No valid VM timer"}, {}},
        {"no mobile-client DN", "5552005", "10,1,8000", "", "8000", true, "8000", true, 10, false, {},
         {"] CstaYrvoGetVMTimerVal:VM timer duration = 10"}},
        {"no voice-mail target kept", "5552005", "10,1,8000", "5553000", "", true, "8000", true, 10, false, {},
         {"] CstaYrvoGetVMTimerVal:VM timer duration = 10"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.vm)
            ASSERT_EQ(SDAL::sdalSeedServiceData(c.called, SVC_CF_VOICE_MAIL_SERVICE, c.vm), SDAL::SDAL_OK);
        const sCommonContextId ctx = newCall("5552001");
        inCall(ctx, [&](UceEvent* e, UceDistributor* d) {
            ASSERT_TRUE(CstaInitContext(1, e, CSTA_DELIVERED, d));
            selectServicesContext();
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_device[CSTA_B_PARTY].init();
            side.m_device[CSTA_B_PARTY].deviceID.setDn(c.called);
            sCstaPcCommonData& common = *g_pCstaSvcCommonCtx;
            std::strcpy(common.m_yrvoOnsSubscriber, c.yrvo);
            std::strcpy(common.m_yrvoVmDn, c.vmTarget);
            std::string text;
            {
                const cCstaTraceFile trace("cstayrvovoicemail");
                // The comparison first: its own reads are what its lines show.
                EXPECT_EQ(CstaYrvoIsVMTimerEqOrSmallerThanTdesk(), c.notLonger);
                const std::string compared = trace.since();
                for (const std::string& line : c.notTraced)
                    EXPECT_EQ(compared.find(line), std::string::npos) << line << "\n" << compared;
                sSvcDnUri target;
                std::strcpy(target.m_dnUri, "kept");
                EXPECT_EQ(CstaYrvoGetVMtarget(target), c.target);
                EXPECT_STREQ(target.m_dnUri, c.targetOut);
                int seconds = -7;
                EXPECT_EQ(CstaYrvoGetVMTimerVal(seconds), c.timer);
                EXPECT_EQ(seconds, c.seconds);
                text = compared + trace.since();
            }
            for (const std::string& line : c.traced)
                EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
            svc_context->setCstaPcData(svc_data);
        });
    }
}

// The CSTA time-outs of static routing in the B side's Delivered state mark
// the mobile client as tried; a silent-monitoring request reaches the
// model of the side's monitoring type, and none without one.
TEST_F(CstaEngineTest, RoutingTimeoutsAndMonitoringRequests)
{
    const sCommonContextId ctx = newCall("5552001");
    inCall(ctx, [&](UceEvent* e, UceDistributor* d) {
        ASSERT_TRUE(CstaInitContext(1, e, CSTA_DELIVERED, d));
        g_pCstaSvcCommonCtx->m_yrvoCurrentTarget = CSTA_YRVO_YRVO;
        g_pCstaSvcCtx->m_flags2 = CSTA2_YRVO_STATIC_ROUTING;
        EXPECT_EQ(CstaBDeliveredYrvoTimeout(e, d), -1);
        EXPECT_TRUE(g_pCstaSvcCtx->m_flags2 & CSTA2_YRVO_YRVO_REACHED);
        g_pCstaSvcCommonCtx->m_yrvoCurrentTarget = CSTA_YRVO_CELL;
        g_pCstaSvcCtx->m_flags2 = 0;
        EXPECT_EQ(CstaBIdleYrvoTimeout(e, d), -1);
        EXPECT_EQ(g_pCstaSvcCtx->m_flags2, 0u);
    });

    int32_t seen = -1;
    sCstaInfoData info{};
    s_monitor->action = [&](UceEvent* e, UceDistributor*) {
        seen = e->get_event_id();
        std::memcpy(&info, static_cast<UceCallEvent*>(e)->get_data(), sizeof info);
    };
    for (int32_t monitoring : {0, 1})
    {
        SCOPED_TRACE(monitoring);
        seen = -1;
        std::string traced;
        inCall(ctx, [&](UceEvent* e, UceDistributor* d) {
            ASSERT_TRUE(CstaInitContext(1, e, CSTA_DELIVERED, d));
            g_pCstaSvcCtx->m_monitoringType = monitoring;
            const cCstaTraceFile trace("cstareqtosilm");
            CstaSendReqToSILM(d, SILMON_TYPE_START_JOINCALL);
            traced = trace.since();
        });
        const bool sentLine =
            traced.find(") CstaSendReqToSILM - EvUCECstaInfo event sent to CSILM_OD_model_id.") != std::string::npos;
        EXPECT_EQ(sentLine, monitoring == 1) << traced;
        if (monitoring == 0)
        {
            EXPECT_EQ(seen, -1);
            continue;
        }
        EXPECT_EQ(seen, EvUCECstaInfo);
        EXPECT_EQ(info.m_CstaInfoType, CSTAINFO_TYPE_SILENT_MONITOR);
        sCstaSilMonInfo silm;
        std::memcpy(&silm, info.m_data, sizeof silm);
        EXPECT_EQ(silm.m_silMonInfoType, SILMON_TYPE_START_JOINCALL);
        EXPECT_EQ(silm.m_side, 1);
    }
    s_monitor->action = nullptr;
}

// An emergency-location response that a call-management information carries
// is reported at once as CALLINFORMATION once its side is past Idle (nothing
// is kept for the call); other carried events are not.
TEST_F(CstaEngineTest, CarriedEmergencyLocationIsReported)
{
    const sCommonContextId ctx = newCall("5552001");
    inCall(ctx, [&](UceEvent*, UceDistributor*) {
        ASSERT_EQ(s_engine->serviceHost().set_service_state(CSTA_A_MODEL_ID, CSTA_DELIVERED), 0);
    });
    ASSERT_EQ(serviceState(ctx, CSTA_A_MODEL_ID), CSTA_DELIVERED);
    auto buffered = [&] {
        const sCstaCallLocal* local = CstaFindCallLocal(ctx);
        return local ? local->m_aliResponses.size() : 0u;
    };
    deliverCmsInfo(ctx, EvUCECstaInfo, CSTAINFO_TYPE_CALL_TRANSFER);
    deliverCmsInfo(ctx, EvUCEMWCInfoA, CSTAINFO_TYPE_ALI_RESPONSE);
    sUceReceived none;
    EXPECT_FALSE(s_ctigate->receiveSent(none)) << "nothing reported";
    deliverCmsInfo(ctx, EvUCECstaInfo, CSTAINFO_TYPE_ALI_RESPONSE);
    EXPECT_EQ(buffered(), 0u);
    int32_t kind = -1;
    std::vector<std::unique_ptr<cCstaEventElement>> events;
    if (!takeSentBundle(kind, events))
    {
        ASSERT_TRUE(s_engine->advanceClock(3000));
        ASSERT_TRUE(s_engine->receiveOne(2000)) << "send-event timer";
        ASSERT_TRUE(takeBundle(kind, events));
    }
    ASSERT_EQ(events.size(), 1u);
    int32_t v = -1;
    EXPECT_TRUE(events[0]->getEvent(v));
    EXPECT_EQ(v, CSTA_EVENT_CALLINFORMATION);
    EXPECT_TRUE(events[0]->getCause(v));
    EXPECT_EQ(v, 2);
}

// After a fail-over in emergency mode the ConnectionCleared of an
// unanswered call its caller released carries the abandoned-call time; of a
// call an outside party released, the trunk-release time.
TEST_F(CstaEngineTest, TakenOverEmergencyCallClearingTimes)
{
    cUceEsrpMode mode;
    mode.setEmergencyMode(E911_MODE_PSAP);
    cUceEsrpMode* saved = UceEsrpMode;
    UceEsrpMode = &mode;
    const sCommonContextId ctx = newCall("5552001");
    for (int32_t releasing : {0, 1})
    {
        SCOPED_TRACE(releasing);
        inCall(ctx, [&](UceEvent*, UceDistributor*) {
            auto scratch = std::make_unique<sCstaaPcSpecificData>();
            std::memset(static_cast<void*>(scratch.get()), 0, sizeof *scratch);
            g_pCstaSvcCtx = scratch.get();
            scratch->m_device[CSTA_A_PARTY].deviceID.setDn("5552001");
            scratch->m_device[CSTA_B_PARTY].deviceID.setDn("5559999");
            CstaSendConnClearedEvtInFailover(scratch->m_device[CSTA_A_PARTY], 0, releasing);
            g_pCstaSvcCtx = nullptr;
        });
        int32_t kind = -1;
        std::vector<std::unique_ptr<cCstaEventElement>> events;
        ASSERT_TRUE(takeBundle(kind, events));
        ASSERT_EQ(events.size(), 1u);
        char abandoned[40] = {}, trunk[40] = {};
        EXPECT_EQ(events[0]->getAbandonedCallDateTime(abandoned, sizeof abandoned), releasing == 0);
        EXPECT_EQ(events[0]->getTrnkReleaseDateTime(trunk, sizeof trunk), releasing == 1);
        EXPECT_EQ(std::strlen(releasing == 0 ? abandoned : trunk), 19u);
    }
    UceEsrpMode = saved;
}

// Multi-way call information and CSTA information leave with their own
// addressing: to a call of this engine, as the leg's signalling manager, to
// a partner engine's call; a leg without signalling manager gets none.
TEST_F(CstaEngineTest, MultiWayAndCstaInformationAddressing)
{
    const sCommonContextId ctx = newCall("5552001");
    sCommonContextId partner{};
    partner.contextName[0] = 0x44;
    partner.contextType = UCE_CONTEXT_TYPE_CALL;
    sAliasName ctigate{};
    ctigate.set(CSTA_CTIGATE_ALIAS);
    bool toUce = false, asSm = false, toPartner = false, info = false, toSm = true;
    sCommonContextId leg{};
    leg.contextName[0] = 0x3A;
    inCall(ctx, [&](UceEvent*, UceDistributor*) {
        UceRWcontext->setLegSignalingManagerAlias(0, "uagate11");
        UceRWcontext->setLegContextID(0, leg);
        toUce = CstaSendMWCInfoMsgToUce(0, partner, 1, 81);
        auto mwci = std::make_unique<sUceMWCInfo>();
        std::memset(static_cast<void*>(mwci.get()), 0, sizeof *mwci);
        mwci->m_multiWayCallInfoType = 43;
        asSm = CstaSendMWCIMsgToUce(0, *mwci);
        toPartner = CstaSendMWCInfoMsgToPartnerUce(partner, ctigate, 1, *mwci);
        sCstaInfoData data{};
        data.m_CstaInfoType = CSTAINFO_TYPE_SILENT_MONITOR;
        info = CstaSendCstaInfoMsgToPartnerUce(partner, ctigate, 0, data);
        toSm = CstaSendMWCInfoMsgToSM(1, 45);  // the B leg has no signalling manager yet
    });
    EXPECT_TRUE(toUce);
    EXPECT_TRUE(asSm);
    EXPECT_TRUE(toPartner);
    EXPECT_TRUE(info);
    EXPECT_FALSE(toSm);

    sUceReceived got;
    ASSERT_TRUE(s_engine->takeOwnMessage(got, 2000));
    ASSERT_EQ(got.body.size(), cUceMultiWayCallInfo::kFixedLength);
    EXPECT_EQ(got.messageId(), UCE_MSGTYPE_MWC_INFO);
    EXPECT_EQ(std::memcmp(&got.header().m_destContext, &partner, sizeof partner), 0);
    EXPECT_EQ(std::memcmp(&got.header().m_sourceContext, &ctx, sizeof ctx), 0);
    EXPECT_EQ(got.header().m_callSide, 1);
    EXPECT_EQ(got.at<int32_t>(offsetof(cUceMultiWayCallInfo, m_info) + offsetof(sUceMWCInfo, m_multiWayCallInfoType)), 81);

    ASSERT_TRUE(s_engine->takeOwnMessage(got, 2000));
    EXPECT_EQ(std::memcmp(&got.header().m_destContext, &ctx, sizeof ctx), 0) << "to the current call";
    EXPECT_STREQ(got.header().m_sourceAliasName.aliasName, "uagate11") << "as the leg's signalling manager";
    EXPECT_EQ(got.header().m_sourceContext.contextName[0], 0x3A);
    EXPECT_EQ(got.at<int32_t>(offsetof(cUceMultiWayCallInfo, m_info) + offsetof(sUceMWCInfo, m_multiWayCallInfoType)), 43);

    ASSERT_TRUE(s_ctigate->receive(got, 2000));
    EXPECT_EQ(got.platformType, static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL));
    EXPECT_EQ(got.body.size(), cUceMultiWayCallInfo::kFixedLength);
    ASSERT_TRUE(s_ctigate->receive(got, 2000));
    ASSERT_EQ(got.body.size(), cCstaInformation::kFixedLength);
    EXPECT_EQ(got.messageId(), UCE_MSGTYPE_CSTA_INFO);
    EXPECT_EQ(got.at<int32_t>(offsetof(cCstaInformation, m_cstaInfoData)), CSTAINFO_TYPE_SILENT_MONITOR);
}

// Clearing a side for an application: the RELEASE buffered for the call
// carries the side, reason 14 and the cause, with the rejected, busy and
// one-number failure forms; the side that cleared is marked in both blocks.
TEST_F(CstaEngineTest, ClearConnectionBuffersTheRelease)
{
    struct Case
    {
        int32_t side;
        int32_t cause;
        uint64_t flags;
        int32_t cstaCause;
        int32_t wantCause;
        int32_t wantReason;
        int32_t wantSip;
    } cases[] = {
        {0, 16, 0, 0, 16, 14, 0},
        {1, 16, 0, 0, 16, 14, 0},
        {0, 21, 0, 0, 21, 18, 603},
        {1, 16, CSTA_RELEASE_REQ_B, 0, 17, 5, 0},
        {1, 16, CSTA_CLEAR_WITH_BUSY, 0, 17, 14, 0},
        {0, 16, 0, 91, 63, 14, 0},
    };
    int ran = 0;
    for (const Case& c : cases)
    {
        const sCommonContextId ctx = newCall("5552001");
        inCall(ctx, [&](UceEvent* e, UceDistributor* d) {
            ++ran;
            selectServicesContext();
            ASSERT_TRUE(CstaInitContext(c.side, e, CSTA_DELIVERED, d));
            g_pCstaSvcCtx->m_flags |= c.flags | CSTA_CALLBACK;
            g_pCstaSvcCtx->m_currentCstaCause = c.cstaCause;
            ASSERT_TRUE(CstaProcessClearConnection(e, d, c.cause));
            cUceRelease* release = nullptr;
            ASSERT_EQ(UceRWcontext->getBufferedReleaseMsg(release), 0);
            ASSERT_NE(release, nullptr);
            EXPECT_EQ(release->m_callSide, c.side);
            EXPECT_EQ(release->m_causeValue, c.wantCause) << c.side << " " << c.cause;
            EXPECT_EQ(release->m_internalReleaseReason, c.wantReason) << c.side << " " << c.cause;
            EXPECT_EQ(release->m_sipResponseCode, c.wantSip);
            EXPECT_TRUE(hasParam(*release, UCE_MSGPARAM_RELEASE_REASON));
            EXPECT_TRUE(hasParam(*release, UCE_MSGPARAM_CAUSE_VALUE));
            EXPECT_EQ(g_pCstaSvcCtx->m_flags & (CSTA_RELEASE_REQ_B | CSTA_CLEAR_WITH_BUSY | CSTA_CALLBACK), 0u);
            const bool releaseB = (g_pCstaSvcCtx->m_flags & CSTA_RELEASEB) != 0;
            EXPECT_EQ(releaseB, c.side == 1);
            EXPECT_EQ((svc_data->m_side[1 - c.side].m_flags & CSTA_RELEASEB) != 0, c.side == 1) << "peer block";
            svc_context->setCstaPcData(svc_data);
        });
    }
    EXPECT_EQ(ran, static_cast<int>(std::size(cases)));
}
