// What the CSTA sides raise for other services of the call: the events on
// the call's distributor, their owners and the data they carry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <string>
#include <vector>

#include "CstaCallStore.h"
#include "CstaConferenceRequests.h"
#include "CstaContext.h"
#include "CstaPcData.h"
#include "CstaServiceRequests.h"
#include "CstaStates.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEnums.h"
#include "UceEvent.h"
#include "UceHoldServices.h"
#include "UceGlobals.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
// The header of a CSTA request as the current message of an event.
cUceBaseMsg* serviceRequestHeader()
{
    static cUceBaseMsg header{};
    header.m_messageId = UCE_MSGTYPE_CSTA_REQUEST;
    return &header;
}

struct sRaised
{
    int32_t id;
    int32_t owner;
    std::vector<uint8_t> data;
    template <class T>
    T as() const
    {
        T v;
        std::memcpy(static_cast<void*>(&v), data.data(), sizeof v);
        return v;
    }
};

class CstaServiceRequestsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::memset(static_cast<void*>(svc_data), 0, sizeof *svc_data);
        g_pCstaSvcCtx = &svc_data->m_side[1];
        g_pCstaSvcCommonCtx = &svc_data->m_common;
        side().m_localSide = 1;
        side().m_localParty = CSTA_B_PARTY;
        side().m_remoteParty = CSTA_A_PARTY;
        side().m_device[CSTA_B_PARTY].infoAvailability = 1;
        side().m_device[CSTA_B_PARTY].deviceID.setDn("2002");
        m_ctx = std::make_unique<cUceRWCallContext>();
        UceRWcontext = m_ctx.get();
        UceCurrCtxname = {};
        UceCurrCtxname.contextName[0] = 0x61;
        UceCurrCtxname.contextType = 55;
    }
    void TearDown() override
    {
        raised();  // frees what a test left raised
        m_ctx->freeContext();
        UceRWcontext = nullptr;
        g_pCstaSvcCtx = nullptr;
        g_pCstaSvcCommonCtx = nullptr;
        gCstaRequestValid = false;
        UceCurrentMsg = nullptr;
    }
    static sCstaaPcSpecificData& side() { return *g_pCstaSvcCtx; }
    // The events raised on the distributor since the last call, in order.
    std::vector<sRaised> raised()
    {
        std::vector<sRaised> out;
        UceEvent* ev = nullptr;
        while (m_distributor.event_stack().pop(ev))
        {
            auto* call = static_cast<UceCallEvent*>(ev);
            out.push_back(sRaised{call->get_event_id(), call->get_owner_model_id(),
                                            std::vector<uint8_t>(call->get_data(), call->get_data() + 6000)});
            delete call;
        }
        return out;
    }

    UceDistributor m_distributor;
    std::unique_ptr<cUceRWCallContext> m_ctx;
};
}  // namespace

// The one-number-service request: its destination (the one-number device,
// the destination for request 44), and the one-shot routing marks it takes.
TEST_F(CstaServiceRequestsTest, OneNumberServiceRequestCarriesItsMarks)
{
    side().m_remoteAddr.setOnsOnd("2002", "4711");
    side().m_flags2 = CSTA2_YRVO_AUTOPILOT_XALERT | CSTA2_YRVO_NO_MISSEDCALL;
    CstaSendReqToOnsInbound(&m_distributor, CSTA_REQ_DEFLECT);
    // A second deflect no longer carries the auto-pilot alert.
    CstaSendReqToOnsInbound(&m_distributor, CSTA_REQ_DEFLECT);
    CstaSendReqToOnsInbound(&m_distributor, CSTA_REQ_DEFLECT_AUTO_ANSWER);
    CstaSendReqToOnsInbound(&m_distributor, 44);
    const auto r = raised();
    ASSERT_EQ(r.size(), 4u);
    struct sExpect
    {
        int32_t request;
        const char* destination;
        uint8_t xAlert;
        uint8_t noMissedCall;
    } expect[] = {{CSTA_REQ_DEFLECT, "4711", 1, 0},
                  {CSTA_REQ_DEFLECT, "4711", 0, 0},
                  {CSTA_REQ_DEFLECT_AUTO_ANSWER, "4711", 0, 1},
                  {44, "2002", 0, 0}};
    for (size_t i = 0; i < r.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i].id, EvUCECstaInfo);
        EXPECT_EQ(r[i].owner, CSTA_ONS_INBOUND_MODEL_ID);
        const auto info = std::make_unique<sCstaInfoData>(r[i].as<sCstaInfoData>());
        EXPECT_EQ(info->m_CstaInfoType, CSTAINFO_TYPE_ONS_REQUEST);
        EXPECT_EQ(info->m_side, 1);
        sCstaOnsRequestData data;
        std::memcpy(static_cast<void*>(&data), info->m_data, sizeof data);
        EXPECT_EQ(data.m_request, expect[i].request);
        char text[130] = {};
        data.m_destination.get(text, sizeof text);
        EXPECT_STREQ(text, expect[i].destination);
        EXPECT_EQ(data.m_yrvoSetAutoPilotXAlert, expect[i].xAlert);
        EXPECT_EQ(data.m_yrvoSetNoMissedCall, expect[i].noMissedCall);
        EXPECT_EQ(data.m_callerFlag, 0);
    }
    EXPECT_EQ(side().m_flags2 & (CSTA2_YRVO_AUTOPILOT_XALERT | CSTA2_YRVO_NO_MISSEDCALL), 0u);
}

// The consultation requests go to the service of the side; the consult
// request takes the side's consultation data and needs a CSTA request.
TEST_F(CstaServiceRequestsTest, ConsultationRequestsByEachSide)
{
    g_pCstaSvcCommonCtx->m_ondB_orig_dialable.setE164Address("5551");
    CstaRaiseOndcConsultReq(&m_distributor, 1, "2003");
    EXPECT_TRUE(raised().empty());  // no CSTA request
    gCstaRequest.cleanup();
    sCommonContextId source{};
    source.contextName[0] = 0x71;
    gCstaRequest.setsourceContext(source);
    gCstaRequestValid = true;
    UceCurrentMsg = serviceRequestHeader();  // the event's message is the request
    CstaRaiseOndcConsultReq(&m_distributor, 1, "2003");
    CstaRaiseOndcAlternateReq(&m_distributor, 0);
    CstaRaiseOndcRetrieveReq(&m_distributor, 1);
    const auto r = raised();
    ASSERT_EQ(r.size(), 3u);
    const int32_t owners[] = {CSTA_ONDC_B_MODEL_ID, CSTA_ONDC_A_MODEL_ID, CSTA_ONDC_B_MODEL_ID};
    const int32_t types[] = {UCE_MWCI_ONDC_CONSULT_REQ, UCE_MWCI_ONDC_ALTERNATE, UCE_MWCI_ONDC_RETRIEVE};
    for (size_t i = 0; i < r.size(); ++i)
    {
        EXPECT_EQ(r[i].id, EvUCEMWCInfoA);
        EXPECT_EQ(r[i].owner, owners[i]);
        const auto info = std::make_unique<sUceMWCInfo>(r[i].as<sUceMWCInfo>());
        EXPECT_EQ(info->m_multiWayCallInfoType, types[i]);
        int32_t requesting = 0;
        std::memcpy(&requesting, info->m_mwciSpeData.m_raw, sizeof requesting);
        EXPECT_EQ(requesting, i == 1 ? CSTA_A_MODEL_ID : CSTA_B_MODEL_ID);
    }
    const auto consult = std::make_unique<sUceMWCInfo>(r[0].as<sUceMWCInfo>());
    sUceGenericAddressElement data, destination;
    std::memcpy(static_cast<void*>(&data), consult->m_mwciSpeData.m_raw + 4, sizeof data);
    std::memcpy(static_cast<void*>(&destination), consult->m_mwciSpeData.m_raw + 4 + sizeof data, sizeof destination);
    char text[130] = {};
    data.get(text, sizeof text);
    EXPECT_STREQ(text, "5551");
    destination.get(text, sizeof text);
    EXPECT_STREQ(text, "2003");
}

// A consultation request puts the side's whole user data record into the
// buffered SETUP with its presence bit; a lying length is bounded; without a
// buffered SETUP only the copy is skipped.
TEST_F(CstaServiceRequestsTest, ConsultationRequestCarriesTheWholeUserData)
{
    // The request of the application, from its context.
    gCstaRequest.cleanup();
    sCommonContextId source{};
    source.contextName[0] = 0x72;
    gCstaRequest.setsourceContext(source);
    gCstaRequestValid = true;
    UceCurrentMsg = serviceRequestHeader();  // the event's message is the request
    struct sCase
    {
        const char* name;
        int32_t length;   // written into the side's record
        int32_t carried;  // the SETUP's length
        bool buffered;
    } cases[] = {
        {"longer than a user-to-user record", 200, 200, true},
        {"the whole area", 256, 256, true},
        {"a length beyond the area", 999, 256, true},
        {"no buffered SETUP", 200, 0, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        side().m_requestUserData.init();
        for (size_t i = 0; i < sizeof side().m_requestUserData.m_data; ++i)
            side().m_requestUserData.m_data[i] = static_cast<uint8_t>('!' + i % 90);
        side().m_requestUserData.m_length = c.length;
        side().m_requestUserData.m_present[0] = side().m_requestUserData.m_present[1] =
            side().m_requestUserData.m_present[2] = 1;
        cUceSetup* setup = nullptr;
        if (c.buffered)
        {
            setup = new (std::calloc(1, sizeof(cUceSetup))) cUceSetup();
            ASSERT_EQ(m_ctx->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(setup)), 0);
        }
        CstaRaiseOndcConsultReq(&m_distributor, 1, "2003");
        EXPECT_EQ(raised().size(), 1u) << "the request goes with or without the SETUP";
        if (!setup)
            continue;
        EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_EXT2_USER_DATA));
        EXPECT_EQ(setup->m_applicationData.m_length, c.carried);
        EXPECT_EQ(std::memcmp(setup->m_applicationData.m_data, side().m_requestUserData.m_data,
                              sizeof setup->m_applicationData.m_data),
                  0);
        EXPECT_EQ(setup->m_applicationData.m_present[2], 1);
        m_ctx->freeContext();
        m_ctx = std::make_unique<cUceRWCallContext>();
        UceRWcontext = m_ctx.get();
    }
}

// A call-back request marks both sides; the call-control answer carries the
// side and the response.
TEST_F(CstaServiceRequestsTest, CallBackAndCallControlAnswer)
{
    CstaRaiseMWCIToCCS(&m_distributor);
    EXPECT_TRUE(svc_data->m_side[0].m_flags & CSTA_CALLBACK);
    EXPECT_TRUE(svc_data->m_side[1].m_flags & CSTA_CALLBACK);
    const sTpccResp response{7, 9};
    CstaRaiseCstaInfoTPCCResponse(&response, &m_distributor);
    const auto r = raised();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].owner, CSTA_CCS_MODEL_ID);
    EXPECT_EQ(r[0].as<sUceMWCInfo>().m_multiWayCallInfoType, UCE_MWCI_CALLBACK_REQ);
    EXPECT_EQ(r[1].owner, CSTA_CMS_MODEL_ID);
    const auto info = std::make_unique<sCstaInfoData>(r[1].as<sCstaInfoData>());
    EXPECT_EQ(info->m_CstaInfoType, CSTAINFO_TYPE_TPCC_RESPONSE);
    EXPECT_EQ(info->m_side, 1);
    sTpccResp copied{};
    std::memcpy(&copied, info->m_data, sizeof copied);
    EXPECT_EQ(copied.m_result, 7);
    EXPECT_EQ(copied.m_cause, 9);
}

// The 3PCC requests: kinds, auto-answer on resume, requesting model; a
// retrieve under double hold leaves the media as they are; a deflect
// raises nothing.
TEST_F(CstaServiceRequestsTest, ThirdPartyCallControlRequests)
{
    struct sCase
    {
        int32_t request;
        bool flag;
        int32_t kind;
        uint8_t autoAnswer;
    } cases[] = {{CSTA_REQ_HOLDCALL, false, CSTA_TPCC_HOLD, 0},
                 {CSTA_REQ_RETRIEVECALL, true, CSTA_TPCC_RESUME, 1},
                 {CSTA_REQ_ALTERNATECALL, false, CSTA_TPCC_RESUME, 1},
                 {19, false, CSTA_TPCC_HOLD_SST, 0}};
    for (const sCase& c : cases)
        CstaSend3PCCRequest(&m_distributor, c.request, c.flag);
    CstaSend3PCCRequest(&m_distributor, CSTA_REQ_DEFLECT);
    const auto r = raised();
    ASSERT_EQ(r.size(), std::size(cases));
    for (size_t i = 0; i < r.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i].id, EvUCETpccReq);
        EXPECT_EQ(r[i].owner, CSTA_TPCC_MODEL_ID);
        const auto data = r[i].as<sCstaTpccRequest>();
        EXPECT_EQ(data.m_kind, cases[i].kind);
        EXPECT_EQ(data.m_alertAutoAnswer, cases[i].autoAnswer);
        EXPECT_EQ(data.m_requestingModel, CSTA_B_MODEL_ID);
        EXPECT_EQ(data.m_requestingSide, 1);
        EXPECT_EQ(data.m_flag, cases[i].flag ? 1 : 0);
        EXPECT_EQ(data.m_notFlag, cases[i].flag ? 0 : 1);
    }
    // The hold saved the call's media type; under double hold the resume
    // leaves the call's restrictions as they are now, otherwise the saved
    // media type becomes the restrictions.
    UceRWcontext->setMediaType(0x6);
    CstaSend3PCCRequest(&m_distributor, CSTA_REQ_HOLDCALL);
    UceRWcontext->setMediaRestrictions(0x1);
    // A double hold is read from the call's held indications (both sides
    // held), not from the sides' states.
    svc_data->m_side[0].m_currentState = svc_data->m_side[1].m_currentState = CSTA_HOLDING;
    UceRWcontext->setStatusIndication3(UCE_IND3_A_SIDE_HELD | UCE_IND3_B_SIDE_HELD);
    CstaSend3PCCRequest(&m_distributor, CSTA_REQ_RETRIEVECALL);
    EXPECT_EQ(UceRWcontext->getMediaRestrictions(), 0x1u);
    UceRWcontext->clearStatusIndication3(UCE_IND3_A_SIDE_HELD);
    CstaSend3PCCRequest(&m_distributor, CSTA_REQ_RETRIEVECALL);
    UceRWcontext->clearStatusIndication3(UCE_IND3_B_SIDE_HELD);
    svc_data->m_side[0].m_currentState = svc_data->m_side[1].m_currentState = 0;
    EXPECT_EQ(UceRWcontext->getMediaRestrictions(), 0x6u);
    EXPECT_EQ(raised().size(), 3u);
}

// A leg served by another call engine (its signalling manager's alias
// begins with "uce") gives its context, alias and call side; another leg
// leaves the outputs alone.
TEST_F(CstaServiceRequestsTest, MergedContextOfALegOfAnotherEngine)
{
    sCommonContextId leg{};
    leg.contextName[0] = 0x33;
    leg.contextType = 55;
    ASSERT_EQ(UceRWcontext->setLegContextID(1, leg), 0);
    ASSERT_EQ(UceRWcontext->setLegSignalingManagerAlias(1, "uce2"), 1);
    UceRWcontext->setBSideCallInfo(0);
    sCommonContextId context{};
    int32_t callSide = 1;
    sAliasName alias{};
    ASSERT_EQ(CstaGetMergedCtx(context, callSide, alias), 1);
    EXPECT_EQ(context.contextName[0], 0x33);
    EXPECT_STREQ(alias.aliasName, "uce2");
    EXPECT_EQ(callSide, 0);

    ASSERT_EQ(UceRWcontext->setLegSignalingManagerAlias(1, "uagate11"), 1);
    sCommonContextId untouched{};
    callSide = 1;
    EXPECT_EQ(CstaGetMergedCtx(untouched, callSide, alias), 0);
    EXPECT_EQ(untouched.contextName[0], 0);
    EXPECT_EQ(callSide, 1);
}

// The progress of a mobile-client call: a PROGRESS of the current call kept
// in the call's buffered messages, and EvUCEProgressB for the incoming half
// call.
TEST_F(CstaServiceRequestsTest, ProgressForAMobileClientCall)
{
    UceRWcontext->setASideCallInfo(0);
    const int32_t before = UceRWcontext->getBuffMsgList().getMsgCount();
    CstaSendProgressToItsForYrvo(&m_distributor);
    const auto r = raised();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].id, EvUCEProgressB);
    EXPECT_EQ(r[0].owner, 1);
    ASSERT_EQ(UceRWcontext->getBuffMsgList().getMsgCount(), before + 1);
    cUceBaseMsg* kept = nullptr;
    ASSERT_EQ(UceRWcontext->getBuffMsgList().getFirstMsgWithId(kept, UCE_MSGTYPE_PROGRESS), 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->m_sourceContext.contextName[0], 0x61);
    const auto* bytes = reinterpret_cast<const uint8_t*>(kept);
    int32_t word = 0;
    std::memcpy(&word, bytes + 436, 4);
    EXPECT_EQ(word, 2);
    std::memcpy(&word, bytes + 440, 4);
    EXPECT_EQ(word, 5);
    std::memcpy(&word, bytes + 1024, 4);
    EXPECT_EQ(word, 2);
    EXPECT_TRUE(bytes[764] & 0x2);
}
