// The handlers that many CSTA states share, run inside a call of the
// in-process engine (the plug-in's entry on the engine's service host, a
// probe service addressed by a FACILITY runs the code in the call): the
// established-release and answer-time-out handlers and ANSWERCALL by
// re-offer and by talk event. Responses reach the fake "ctigate_G1". The
// states that call these handlers come with their own tests.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "CstaForwarding.h"
#include "CstaCallData.h"
#include "CstaDevices.h"
#include "CstaCallStore.h"
#include "CstaAnswerCall.h"
#include "CstaAnsweredWaitForMedia.h"
#include "CstaContext.h"
#include "CstaDeflect.h"
#include "CstaEventBuilder.h"
#include "CstaEventList.h"
#include "CstaConvert.h"
#include "CstaEntry.h"
#include "CstaEstablished.h"
#include "CstaHeld.h"
#include "CstaHolding.h"
#include "CstaFakeCtigateClient.h"
#include "CstaFlags.h"
#include "CstaFsm.h"
#include "CstaHold.h"
#include "CstaInCallFixture.h"
#include "CstaRecalling.h"
#include "CstaReleasing.h"
#include "CstaTerminating.h"
#include "CstaInfo.h"
#include "CstaMarshalled.h"
#include "CstaMedia.h"
#include "CstaModels.h"
#include "CstaOnsTable.h"
#include "CstaPcData.h"
#include "CstaProcessing.h"
#include "CstaRelease.h"
#include "CstaServiceRequests.h"
#include "CstaSetupStates.h"
#include "CstaShared.h"
#include "CstaSst.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTraceFile.h"
#include "SilmCstaInfo.h"
#include "Cms.h"
#include "UceCmsInfo.h"
#include "SilmNames.h"
#include "SilmTrace.h"
#include "DalDb.h"
#include "MlhgTbl.h"
#include "SdalSvcData.h"
#include "SsalOneNumberSvc.h"
#include "SvcOnsDevices.h"
#include "SsalConfData.h"
#include "SvcContextIds.h"
#include "SvcReachRules.h"
#include "SvcServicesContext.h"
#include "SvcSilmMarks.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceFacility.h"
#include "UceFakeSm.h"
#include "UceCsta.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "UceEvent.h"
#include "UceHoldServices.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceTestEngine.h"
#include "VytTestDirs.h"
#include "XlaData.h"
#include "XlaSeed.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

// The silent-monitoring service's records and their raise come from its own
// source; its trace lines and names, which need the service's contexts, are
// not written here.
namespace silmService
{
void SilmTraceInfo(const char*, ...) {}
void SilmTraceError(const char*, ...) {}
const char* SilmSilMonTypeToString(int32_t) { return ""; }
}  // namespace silmService

namespace
{
class CstaSharedHandlersTest : public cCstaInCallFixture
{
protected:
    static void SetUpTestSuite()
    {
        // Translation and subscriber data of the deflect targets: 2001 calls
        // 2002 (the deflecting B side); 2003 a plain target; 2004 reached
        // only while registered; 19xx another service, restricted for 2002.
        ASSERT_NO_FATAL_FAILURE(startEngine("cstashared_",
                                            "endpoint 1 8 auth=1 public=2001 sub=2001\nalias 2001 1\nsubscriber 2001 2001\n"
                                            "endpoint 2 8 auth=1 public=2002 sub=2002\nalias 2002 2\nsubscriber 2002 2002\n"
                                            "endpoint 3 8\nalias 2003 3\nendpoint 4 8 attrs=0x1000\nalias 2004 4\n"
                                            "code 0 2 endpoint 0 4 4\ncode 0 19 service 77 4 4\n"));
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kCaller, 0, 0, 97), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceData(kCaller, 97, "1,0,2"), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceData("2002", SVC_CALL_RESTRICTION_SERVICE, "19"), SDAL::SDAL_OK);
        // The side's block as the side model gives it, bundling state and all.
        s_bundlingOff = false;
        s_tag = 0x30;
    }

    // A refusal of the category with the text (the request not checked).
    static void expectRefused(const char* text, int32_t category = 0)
    {
        cCstaResponse rsp;
        expectRefusal(rsp, text, category);
    }
    // The events raised on the distributor so far in this run, left in
    // place for the run; for a CSTA information its kind and, for a
    // one-number-service request, the request.
    struct sRaised
    {
        int32_t id;
        int32_t owner;
        int32_t infoKind = -1;
        int32_t onsRequest = -1;
        bool noMissedCall = false;  // the request asks for no missed-call record
    };
    static std::vector<sRaised> raisedOn(UceDistributor* d)
    {
        std::vector<sRaised> out;
        std::vector<UceEvent*> events;
        UceEvent* ev = nullptr;
        while (d->event_stack().pop(ev))
            events.push_back(ev);
        for (UceEvent* e : events)
        {
            auto* call = dynamic_cast<UceCallEvent*>(e);
            sRaised r{e->get_event_id(), e->get_owner_model_id()};
            if (call && r.id == EvUCECstaInfo)
            {
                auto info = std::make_unique<sCstaInfoData>();
                std::memcpy(static_cast<void*>(info.get()), call->get_data(), sizeof(sCstaInfoData));
                r.infoKind = info->m_CstaInfoType;
                if (r.infoKind == CSTAINFO_TYPE_ONS_REQUEST)
                {
                    sCstaOnsRequestData data;
                    std::memcpy(static_cast<void*>(&data), info->m_data, sizeof data);
                    r.onsRequest = data.m_request;
                    r.noMissedCall = data.m_yrvoSetNoMissedCall != 0;
                }
            }
            out.push_back(r);
            d->event_stack().push(e);
        }
        return out;
    }
    static int indexOf(const std::vector<sRaised>& raised, int32_t id, int32_t owner)
    {
        for (size_t i = 0; i < raised.size(); ++i)
            if (raised[i].id == id && raised[i].owner == owner)
                return static_cast<int>(i);
        return -1;
    }
    // Runs `body` on the idle A side's SETUP REQUEST at the associator, with
    // `request` as the current message (the message before is put back).
    void asSetupRequest(cUceSetup& request, const Body& body)
    {
        cUceBaseMsg* savedMsg = nullptr;
        auto savedLength = UceCurrentMsglen;
        const auto asCurrent = [&](UceEvent*, UceDistributor*) {
            savedMsg = UceCurrentMsg;
            savedLength = UceCurrentMsglen;
            UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&request);
            UceCurrentMsglen = sizeof request;
        };
        asOwner(0, CSTA_IDLE, 3, EvUCESetupRequest, asCurrent, [&](UceEvent* e, UceDistributor* d) {
            body(e, d);
            UceCurrentMsg = savedMsg;
            UceCurrentMsglen = savedLength;
        });
    }
};
}  // namespace

// How an address complete says that the reached mobile client takes no
// calls on its cellular side.
struct sCellCase
{
    const char* name;
    bool capabilityBit;  // the device-capability bit
    bool bitData;        // the message's bit-data mark
    bool cellCapable;    // the device counts as cell capable
};
constexpr sCellCase kCellCases[] = {
    {"nothing said", false, false, true},
    {"no cellular calls", true, true, false},
    {"bit-data mark only", false, true, true},
    {"capability bit without its mark", true, false, true},
};

void cellAddressComplete(cUceAddrCompl& acm, const sCellCase& c)
{
    acm = cUceAddrCompl();
    acm.m_messageId = UCE_MSGTYPE_ADDRCOMPL;
    if (c.bitData)
        acm.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
    if (c.capabilityBit)
        acm.m_deviceCapability |= UCE_DEVICE_NOT_CELL_CAPABLE;
}

// An event without a row leaves the state; a RELEASE while established
// moves the side to Releasing, except the release of another context than
// the A leg during a seamless handover's first call. Without a current
// RELEASE the buffered one is used; with neither nothing changes.
TEST_F(CstaSharedHandlersTest, EstablishedReleaseTable)
{
    sCommonContextId aLeg{};
    aLeg.contextName[0] = 0xA7;
    sCommonContextId other{};
    other.contextName[0] = 0xC3;
    struct Case
    {
        bool current;   // the RELEASE is the current message (else buffered)
        bool fromALeg;
        uint64_t flags;
        uint64_t flags2;
        int wantA;
        int wantB;
    } cases[] = {
        {true, true, 0, 0, CSTA_RELEASING, CSTA_RELEASING},
        {true, true, 0, CSTA2_SEAMLESS_HANDOVER, CSTA_RELEASING, CSTA_RELEASING},
        {true, false, 0, CSTA2_SEAMLESS_HANDOVER, CSTA_NO_STATE_CHANGE, CSTA_NO_STATE_CHANGE},
        {true, false, CSTA_SECOND_CALL, CSTA2_SEAMLESS_HANDOVER, CSTA_RELEASING, CSTA_RELEASING},
        {true, false, 0, 0, CSTA_RELEASING, CSTA_RELEASING},
        {false, false, 0, CSTA2_SEAMLESS_HANDOVER, CSTA_NO_STATE_CHANGE, CSTA_NO_STATE_CHANGE},
        {false, true, 0, CSTA2_SEAMLESS_HANDOVER, CSTA_RELEASING, CSTA_RELEASING},
    };
    for (const Case& c : cases)
    {
        for (int32_t side : {0, 1})
        {
            SCOPED_TRACE(std::to_string(&c - cases) + " side " + std::to_string(side));
            inSide(side, CSTA_ESTABLISHED, [&](UceEvent* e, UceDistributor* d) {
                ASSERT_EQ(UceRWcontext->setLegContextID(0, aLeg), 0);
                g_pCstaSvcCtx->m_flags = c.flags;
                g_pCstaSvcCtx->m_flags2 = c.flags2;
                cUceRelease release;
                release.m_sourceContext = c.fromALeg ? aLeg : other;
                cUceBaseMsg* saved = UceCurrentMsg;
                if (c.current)
                    UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&release);
                else
                    ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<cUceBaseMsg*>(&release)), 0);
                const int got = side == 0 ? CstaAEstablishedReleaseA(e, d) : CstaBEstablishedReleaseA(e, d);
                UceCurrentMsg = saved;
                UceRWcontext->clearBufferedReleaseMsg();
                EXPECT_EQ(got, side == 0 ? c.wantA : c.wantB);
            });
        }
    }
    inSide(1, CSTA_ESTABLISHED, [&](UceEvent* e, UceDistributor* d) {
        UceRWcontext->clearBufferedReleaseMsg();
        EXPECT_EQ(CstaAEstablishedReleaseA(e, d), CSTA_NO_STATE_CHANGE) << "no RELEASE at all";
        EXPECT_EQ(CstaBEstablishedReleaseB(e, d), CSTA_RELEASING);
        EXPECT_EQ(CstaHandleUnexpected(e, d), CSTA_NO_STATE_CHANGE);
    });
    expectNoResponse();
}

// The answer timer of a ringing call: a RELEASE with reason 18 and cause 19
// replaces any buffered one and the side waits in Releasing, also when the
// release request could not be raised (the raise's result is not examined).
TEST_F(CstaSharedHandlersTest, AnswerTimeoutReleasesTheCall)
{
    inSide(0, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
        cUceRelease earlier;
        earlier.m_causeValue = 31;
        ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<cUceBaseMsg*>(&earlier)), 0);
        EXPECT_EQ(CstaAHandleAnswerTimeout(e, d), CSTA_RELEASING);
        cUceRelease* release = nullptr;
        ASSERT_EQ(UceRWcontext->getBufferedReleaseMsg(release), 0);
        ASSERT_NE(release, nullptr);
        EXPECT_EQ(release->m_internalReleaseReason, 18);
        EXPECT_EQ(release->m_causeValue, 19);
        EXPECT_EQ(release->m_smType, UCE_NO_SM);
        EXPECT_TRUE(hasParam(*release, UCE_MSGPARAM_RELEASE_REASON));
        EXPECT_TRUE(hasParam(*release, UCE_MSGPARAM_CAUSE_VALUE));
        EXPECT_FALSE(hasParam(*release, UCE_MSGPARAM_SM_TYPE));
    });
    inSide(0, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor*) {
        EXPECT_EQ(CstaAHandleAnswerTimeout(e, nullptr), CSTA_RELEASING) << "no distributor to raise on";
    });
}

// An event a state's action table does not list reaches the table's default
// row and changes nothing: the send-event expiry in a state without its row
// (Terminating) leaves the pending bundle waiting, where a state with the row
// (Releasing) sends it.
TEST_F(CstaSharedHandlersTest, AnEventTheStateDoesNotListChangesNothing)
{
    inSide(0, CSTA_TERMINATING, [&](UceEvent*, UceDistributor* d) {
        svc_data->m_common.m_bundlingState = CSTA_BUNDLING_POSSIBLE;
        svc_data->m_common.m_aSideActive = svc_data->m_common.m_bSideActive = 1;
        {
            cCstaEvtDelivered delivered(0);
            ASSERT_TRUE(delivered.sendCstaEventMsg(CSTA_STATE_ALERTING));
        }
        ASSERT_NE(CstaCurrentEventList(), nullptr);  // waits for the other side's DELIVERED
        const int32_t flags = static_cast<int32_t>(g_pCstaSvcCtx->m_flags);
        UceEvent expiry(EvUCECstaSendEventTimer, 3);
        EXPECT_EQ(CstaAFsm.exe(CSTA_TERMINATING, CSTA_EV_SEND_EVENT_TIMER, &expiry, d), CSTA_NO_STATE_CHANGE);
        EXPECT_NE(CstaCurrentEventList(), nullptr) << "the bundle still waits";
        EXPECT_EQ(svc_data->m_common.m_bundlingState, CSTA_BUNDLING_POSSIBLE);
        EXPECT_EQ(static_cast<int32_t>(g_pCstaSvcCtx->m_flags), flags);
        EXPECT_EQ(CstaAFsm.exe(CSTA_RELEASING, CSTA_EV_SEND_EVENT_TIMER, &expiry, d), CSTA_NO_STATE_CHANGE);
        EXPECT_EQ(CstaCurrentEventList(), nullptr) << "Releasing sends it";
    });
}

// The lines of the established-release and answer-time-out handlers: a
// detail line names the handlers' source and line in brackets before the
// handler's name, an error or notable line has no bracket.
TEST_F(CstaSharedHandlersTest, SharedHandlerLinesNameTheProcessingSource)
{
    std::string text;
    inSide(1, CSTA_ESTABLISHED, [&](UceEvent* e, UceDistributor* d) {
        const cCstaTraceFile trace("cstasharedlines");
        UceRWcontext->clearBufferedReleaseMsg();
        EXPECT_EQ(CstaBEstablishedReleaseB(e, d), CSTA_RELEASING);
        EXPECT_EQ(CstaBEstablishedReleaseA(e, d), CSTA_NO_STATE_CHANGE);
        text = trace.since();
    });
    inSide(0, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
        const cCstaTraceFile trace("cstasharedlines");
        EXPECT_EQ(CstaAHandleAnswerTimeout(e, d), CSTA_RELEASING);
        text += trace.since();
    });
    // The clear connection of the clearing-only states: a handler of the same
    // subsystem in a source of its own names the same source.
    inSide(1, CSTA_ESTABLISHED, [&](UceEvent* e, UceDistributor* d) {
        const cCstaTraceFile trace("cstasharedlines");
        EXPECT_TRUE(CstaProcessClearConnection(e, d, 16));
        text += trace.since();
    });
    const struct
    {
        const char* pattern;
    } lines[] = {
        {R"(\) \[src/cstaProcessingFunctions_[0-9]+\] CstaBEstablishedReleaseB: Transitioning to Releasing state\n)"},
        {R"(\) \[src/cstaProcessingFunctions_[0-9]+\] CstaBEstablishedReleaseA: Handling buffered release message\n)"},
        {R"(\) CstaBEstablishedReleaseA: Error in current message\n)"},
        {R"(\) CstaAHandleAnswerTimeout: Raising ReleaseReqS on AS\.\n)"},
        {R"(\) \[src/cstaProcessingFunctions_[0-9]+\] CstaProcessClearConnection: CSTA release on UCE_BSIDE\.\n)"},
    };
    for (const auto& line : lines)
        EXPECT_TRUE(std::regex_search(text, std::regex(line.pattern))) << line.pattern << "\n" << text;
}

// ANSWERCALL by re-offer on a SIP leg: the buffered SETUP asks for
// auto-answer, the ringing leg is withdrawn (reason 10, cause 19), both
// blocks mark the answer, the request is accepted (cause 0) and the side
// waits for the release. A ring transfer clears the SETUP's display marks;
// a network transfer in Delivered re-offers from the A party.
TEST_F(CstaSharedHandlersTest, AnswerCallReoffersOnASipLeg)
{
    struct Case
    {
        int32_t state;
        uint64_t flags;
        bool displayCleared;
        bool callingIsAParty;
    } cases[] = {
        {CSTA_DELIVERED, 0, false, false},
        {CSTA_DELIVERED, CSTA_RING_TRANSFER_IN_PROGRESS, true, false},
        {CSTA_DELIVERED, CSTA_NETWORK_TRANSFER, false, true},
        {CSTA_TRANSFERRING, CSTA_RING_TRANSFER_IN_PROGRESS, true, false},
        {CSTA_TRANSFERRING, CSTA_RING_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, true, true},
        {CSTA_DELIVERED, CSTA_MLHG_CALL, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(&c - cases));
        inSide(1, c.state, [&](UceEvent* e, UceDistributor* d) {
            UceRWcontext->setLegSignalingManagerType(1, UCE_SIP_SM);
            static cUceSetup setup;
            setup = cUceSetup();
            setup.m_displayInfo.m_numberPresent = 1;
            setup.m_displayInfo.m_namePresent = 1;
            setup.m_callingParty.m_address.setE164Address("5550000");
            ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
            g_pCstaSvcCtx->m_flags = c.flags;
            g_pCstaSvcCtx->m_device[CSTA_A_PARTY].deviceID.setDn(kCaller);
            pending(CSTA_REQ_ANSWERCALL, 61);
            EXPECT_EQ(CstaProcessAnswer(e, d), CSTA_B_ANS_CALL_WAIT_RELEASE);
            cUceSetup* buffered = nullptr;
            ASSERT_EQ(UceRWcontext->getBufferedOutgoingSetupMsg(buffered), 0);
            EXPECT_TRUE(buffered->m_3pccIndicator & UCE_3PCC_INDICATOR_AUTO_ANSWER);
            EXPECT_EQ(buffered->m_displayInfo.m_numberPresent == 0, c.displayCleared);
            char calling[129] = {};
            buffered->m_callingParty.m_address.get(calling, sizeof calling);
            EXPECT_STREQ(calling, c.callingIsAParty ? kCaller : "5550000");
            EXPECT_TRUE(UceRWcontext->checkStatusIndication(0x100000)) << "no second translation";
            cUceRelease* release = nullptr;
            ASSERT_EQ(UceRWcontext->getBufferedReleaseMsg(release), 0);
            EXPECT_EQ(release->m_internalReleaseReason, 10);
            EXPECT_EQ(release->m_causeValue, 19);
            EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_ANSWERCALL);
            EXPECT_TRUE(svc_data->m_side[0].m_flags & CSTA_ANSWERCALL);
            EXPECT_EQ(svcUtility::takeIgnoreRelAckBforSilm(), (c.flags & CSTA_MLHG_CALL) != 0);
            // The inbound one-number service hears of the answer before the
            // ringing leg is withdrawn.
            const auto raised = raisedOn(d);
            const int ons = indexOf(raised, EvUCECstaInfo, CSTA_ONS_INBOUND_MODEL_ID);
            const int withdraw = indexOf(raised, EvUCEReleaseReqS, 3);
            ASSERT_NE(ons, -1) << "one-number service told";
            EXPECT_EQ(raised[ons].onsRequest, CSTA_REQ_ANSWERCALL);
            EXPECT_LT(ons, withdraw);
            UceRWcontext->clearBufferedReleaseMsg();
        });
        expectAccepted(0);
    }
}

// ANSWERCALL refused before anything changes on another signalling
// manager's leg: the supervision timer keeps running, no release.
TEST_F(CstaSharedHandlersTest, AnswerCallRefusedKeepsTheTimer)
{
    for (int32_t smType : {2, 3, 4})
    {
        SCOPED_TRACE(smType);
        inSide(1, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            UceRWcontext->setLegSignalingManagerType(1, smType);
            ASSERT_EQ(CstaCreateTimer(CSTA_B_MODEL_ID, EvUCECstaTimeout, 30000), 0);
            pending(CSTA_REQ_ANSWERCALL, 62);
            EXPECT_EQ(CstaProcessAnswer(e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_NE(CstaTimerMark(g_pCstaSvcCtx->m_timerId), 0u) << "timer still running";
            EXPECT_FALSE(g_pCstaSvcCtx->m_flags & CSTA_ANSWERCALL);
            cUceRelease* release = nullptr;
            EXPECT_NE(UceRWcontext->getBufferedReleaseMsg(release) == 0 && release, true) << "no release";
            CstaStopTimer();
        });
        expectRefused("privilegeViolationSpecifiedDevice");
    }
}

// ANSWERCALL by talk event: for the B side the request is accepted at once;
// for the A side (a call-back recall) the response waits.
TEST_F(CstaSharedHandlersTest, AnswerByTalkEvent)
{
    inSide(1, CSTA_DELIVERED, [&](UceEvent*, UceDistributor* d) {
        pending(CSTA_REQ_ANSWERCALL, 63);
        CstaProcessAnswerAllowEvent(d, 1);
    });
    expectAccepted(0);
    inSide(0, CSTA_A_SVC_INITIATED, [&](UceEvent*, UceDistributor* d) {
        pending(CSTA_REQ_ANSWERCALL, 64);
        CstaProcessAnswerAllowEvent(d, 0);
    });
    expectNoResponse();
}

namespace
{
// The B side of a ringing call from 2001 to 2002 with a buffered SETUP and
// the deflect destination in its remote address.
cUceSetup& deflectingSide(const char* destination, uint64_t flags2 = 0)
{
    static cUceSetup setup;
    setup = cUceSetup();
    setup.m_calledParty.setE164Address("2002");
    EXPECT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
    UceRWcontext->clearBufferedReleaseMsg();
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    side.m_flags = 0;
    side.m_flags2 = flags2;
    svc_data->m_side[0].m_flags = 0;
    for (auto [role, dn] : {std::pair<int32_t, const char*>{CSTA_A_PARTY, "2001"}, {CSTA_B_PARTY, "2002"}})
    {
        side.m_device[role].init();
        side.m_device[role].infoAvailability = 1;
        side.m_device[role].deviceID.setDn(dn);
    }
    side.m_device[CSTA_NEW_DESTINATION].init();
    side.m_remoteAddr.init();
    if (destination)
        side.m_remoteAddr.setDest(destination);
    return setup;
}

std::string calledOf(const cUceSetup& setup)
{
    char text[129] = {};
    setup.m_calledParty.get(text, sizeof text);
    return text;
}
}  // namespace

// DEFLECT of a ringing call that an application asks for: refused
// destinations with their result texts, and nothing diverted (the new
// destination role keeps what the check stored before a late refusal; a
// ring transfer's new destination is put back); an accepted one
// re-addresses the buffered SETUP, buffers the RELEASE (reason 10, cause 19)
// with the destination as redirection number, raises the release request
// for the associator with an empty event area, marks both sides deflected
// and is answered with cause 17.
TEST_F(CstaSharedHandlersTest, DeflectOutcomes)
{
    struct Case
    {
        const char* name;
        const char* destination;
        uint64_t flags2;
        int32_t category;
        const char* text;  // null: accepted
        const char* role;  // the new destination role after a refusal
        bool ringTransfer = false;
    } cases[] = {
        {"empty", nullptr, 0, 0, "invalidDestination", ""},
        {"untranslatable", "5999", 0, 0, "invalidDestination", ""},
        {"own party", "2002", 0, 0, "invalidDeviceID", "2002"},
        {"calling party", "2001", 0, 0, "invalidDeviceID", "2001"},
        {"own party in a ring transfer", "2002", 0, 0, "invalidDeviceID", "2077", true},
        {"restricted", "1901", 0, 0, "privilegeViolationDestinationDevice", ""},
        {"unregistered", "2004", CSTA2_YRVO_STATIC_ROUTING, 3, "destinationDeviceOutOfService", ""},
        {"accepted", "2003", 0, 0, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            cUceSetup& setup = deflectingSide(c.destination, c.flags2);
            if (c.ringTransfer)
            {
                g_pCstaSvcCtx->m_flags |= CSTA_RING_TRANSFER_IN_PROGRESS;
                g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].infoAvailability = 1;
                g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].deviceID.setDn("2077");
            }
            pending(CSTA_REQ_DEFLECT, 70);
            EXPECT_EQ(CstaProcessDeflect(e, d, CSTA_REQ_DEFLECT), CSTA_NO_STATE_CHANGE);
            cUceSetup* buffered = nullptr;
            ASSERT_EQ(UceRWcontext->getBufferedOutgoingSetupMsg(buffered), 0);
            cUceRelease* release = nullptr;
            const bool released = UceRWcontext->getBufferedReleaseMsg(release) == 0 && release;
            EXPECT_EQ(released, c.text == nullptr);
            const bool deflected = (g_pCstaSvcCtx->m_flags & CSTA_DEFLECT) != 0;
            EXPECT_EQ(deflected, c.text == nullptr);
            if (c.text)
            {
                EXPECT_EQ(calledOf(*buffered), "2002") << "not diverted";
                EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].getDnUri(false)), c.role);
                return;
            }
            EXPECT_EQ(calledOf(*buffered), "2003");
            {
                // The request event for the associator leaves the RELEASE to
                // the buffered release: its area is empty.
                std::vector<UceEvent*> events;
                UceEvent* ev = nullptr;
                while (d->event_stack().pop(ev))
                    events.push_back(ev);
                int requests = 0;
                for (UceEvent* raised : events)
                {
                    auto* call = dynamic_cast<UceCallEvent*>(raised);
                    if (!call || call->get_event_id() != EvUCEReleaseReqS || call->get_owner_model_id() != 3)
                        continue;
                    ++requests;
                    const std::vector<uint8_t> zero(cUceRelease::kEventBodySize, 0);
                    EXPECT_EQ(std::memcmp(call->get_data(), zero.data(), zero.size()), 0);
                }
                EXPECT_EQ(requests, 1);
                for (auto it = events.rbegin(); it != events.rend(); ++it)
                    d->event_stack().push(*it);
            }
            EXPECT_EQ(release->m_internalReleaseReason, 10);
            EXPECT_EQ(release->m_causeValue, 19);
            char redirection[129] = {};
            release->m_redirectionNumber.get(redirection, sizeof redirection);
            EXPECT_STREQ(redirection, "2003");
            EXPECT_TRUE(svc_data->m_side[0].m_flags & CSTA_DEFLECT);
            EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_FORWARD_IN_PROGRESS);
            EXPECT_EQ(g_pCstaSvcCtx->m_forwardType, 17);
            EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].deviceID.getDn()), "2003");
            EXPECT_TRUE(UceRWcontext->checkStatusIndication3(0x100)) << "the forwarding is reported to the caller";
            (void)setup;
        });
        if (c.text)
            expectRefused(c.text, c.category);
        else
            expectAccepted(17);
        expectNoResponse();
    }
}

// A deflect under the one-number service redirects the call from the
// redirecting data it had at the service's first offer: the saved
// redirection goes back into the SETUP before the deflecting party is
// recorded; without the service the SETUP's redirection stays as it is.
TEST_F(CstaSharedHandlersTest, DeflectUnderTheOneNumberServiceRestoresItsRedirection)
{
    for (const bool onsB : {true, false})
    {
        SCOPED_TRACE(onsB ? "one-number service running" : "no one-number service");
        inSide(1, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            cUceSetup& setup = deflectingSide("2003");
            int slot = -1;
            if (onsB)
            {
                ASSERT_TRUE(UceRWcontext->getSVCStateInfo().init_service_slot(196, slot));
                ASSERT_TRUE(UceRWcontext->getSVCStateInfo().set_service_state(slot, 196, 1));
            }
            int32_t reason = 7;  // at the first offer
            std::memcpy(reinterpret_cast<uint8_t*>(&setup.m_redirectingInfo) + 4, &reason, sizeof reason);
            sUceDisplayInfo party;
            party.init();
            party.m_number.m_numInfo.m_number.setDn("2008");
            ASSERT_EQ(UceRWcontext->setRedirectingParty(party), 1);
            ASSERT_TRUE(CstaSaveRedirInfoForONS());
            reason = 2;  // a later offer's
            std::memcpy(reinterpret_cast<uint8_t*>(&setup.m_redirectingInfo) + 4, &reason, sizeof reason);
            setup.m_existingMsgParameters &= ~static_cast<uint64_t>(UCE_MSGPARAM_REDIRECTING_INFO);
            pending(CSTA_REQ_DEFLECT, 72);
            EXPECT_EQ(CstaProcessDeflect(e, d, CSTA_REQ_DEFLECT), CSTA_NO_STATE_CHANGE);
            int32_t now = 0;
            std::memcpy(&now, reinterpret_cast<const uint8_t*>(&setup.m_redirectingInfo) + 4, sizeof now);
            EXPECT_EQ(now, onsB ? 7 : 2);
            EXPECT_EQ((setup.m_existingMsgParameters & UCE_MSGPARAM_REDIRECTING_INFO) != 0, onsB);
            sUceDisplayInfo recorded;
            recorded.init();
            UceRWcontext->getRedirectingParty(recorded);
            EXPECT_EQ(std::string(recorded.m_number.m_numInfo.m_number.getDn()), "2002") << "the deflecting party";
            EXPECT_EQ(calledOf(setup), "2003");
            if (slot >= 0)
                UceRWcontext->getSVCStateInfo().clear_service_slot(slot);
            party.init();
            UceRWcontext->setRedirectingParty(party);
        });
        expectAccepted(17);
        expectNoResponse();
    }
}

// A deflect the one-number routing decides itself (no response, no static
// routing): a destination the check refuses is diverted to all the same, as
// an accepted one is, and nobody is answered.
TEST_F(CstaSharedHandlersTest, DeflectWithoutResponseGoesOnAfterARefusedCheck)
{
    for (const char* destination : {"1901", "5999", "2001", "2003"})
    {
        SCOPED_TRACE(destination);
        inSide(1, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            deflectingSide(destination);
            EXPECT_EQ(CstaProcessDeflect(e, d, CSTA_REQ_DEFLECT, false), CSTA_NO_STATE_CHANGE);
            cUceSetup* buffered = nullptr;
            ASSERT_EQ(UceRWcontext->getBufferedOutgoingSetupMsg(buffered), 0);
            EXPECT_EQ(calledOf(*buffered), destination);
            cUceRelease* release = nullptr;
            ASSERT_TRUE(UceRWcontext->getBufferedReleaseMsg(release) == 0 && release != nullptr);
            char redirection[129] = {};
            release->m_redirectionNumber.get(redirection, sizeof redirection);
            EXPECT_STREQ(redirection, destination);
            EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_DEFLECT);
        });
        expectNoResponse();
    }
}

// A pre-alerting deflect on an idle B side needs an active one-number
// service; without one it is refused as "invalidDeviceState".
TEST_F(CstaSharedHandlersTest, PreAlertingDeflectNeedsTheOneNumberService)
{
    inSide(1, CSTA_IDLE, [&](UceEvent* e, UceDistributor* d) {
        deflectingSide("2003");
        current(CSTA_REQ_DEFLECT, 71);
        EXPECT_EQ(CstaBIdleRequest(e, d), CSTA_NO_STATE_CHANGE);
        EXPECT_FALSE(g_pCstaSvcCtx->m_flags & CSTA_DEFLECT);
    });
    expectRefused("invalidDeviceState", 2);
}

// A forwarded call's SETUP on an idle B side is not auto-answered unless the
// pre-alerting deflect mark of the first flag word is set (bit 27, the mark
// an answer-call request sets in both side blocks when it asks for the
// auto-answer); the second word's bit of the same place is only the one-shot
// event information of a pre-alerting divert. A forwarding whose cause is
// redirected (17) or distributed (28) keeps the auto-answer whatever the
// marks.
TEST_F(CstaSharedHandlersTest, ForwardedSetupOnIdleBSide)
{
    const struct
    {
        const char* name;
        uint64_t flags;
        uint64_t flags2;
        int32_t forwardType;
        bool autoAnswerKept;
    } cases[] = {
        {"pre-alerting deflect mark", CSTA_ANSWERCALL, 0, 0, true},
        {"event information of a pre-alerting divert only", 0, CSTA2_ASIDE_PREALERTING_DIVERT, 0, false},
        {"plain forwarding", 0, 0, 0, false},
        {"redirected", 0, 0, 17, true},
        {"distributed", 0, 0, 28, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_IDLE, [&](UceEvent* e, UceDistributor* d) {
            static cUceSetup setup;
            setup = cUceSetup();
            setup.m_3pccIndicator |= UCE_3PCC_INDICATIOR_AUTO_ANSWER;
            ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
            g_pCstaSvcCtx->m_flags = CSTA_FORWARD_IN_PROGRESS | c.flags;
            g_pCstaSvcCtx->m_flags2 = c.flags2;
            g_pCstaSvcCtx->m_forwardType = c.forwardType;
            g_pCstaSvcCtx->m_currentCstaCause = 0;
            CstaBIdleSetup(e, d);
            EXPECT_EQ((setup.m_3pccIndicator & UCE_3PCC_INDICATIOR_AUTO_ANSWER) != 0, c.autoAnswerKept);
            g_pCstaSvcCtx->m_flags = 0;
            g_pCstaSvcCtx->m_flags2 = 0;
        });
        takeEvents();
    }
}

// The original called device of an idle B side, taken from the call where
// the call itself names it: a simultaneous-ringing leg's SETUP takes the
// call's original called party over one the side already had; a hunt-group call deflected to a remote
// forwarding reports, at its address complete, the call's redirecting party.
TEST_F(CstaSharedHandlersTest, OriginalCalledDeviceFromTheCallOnIdleBSide)
{
    inSide(1, CSTA_IDLE, [&](UceEvent* e, UceDistributor* d) {
        static cUceSetup setup;
        setup = cUceSetup();
        setup.m_callKind = 4;  // a simultaneous-ringing leg
        ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
        sUceDisplayInfo orig;
        orig.init();
        orig.m_number.m_numInfo.m_number.setDn("5557700");
        ASSERT_EQ(UceRWcontext->setOrigCalledParty(orig), 1);
        g_pCstaSvcCtx->m_flags = 0;
        g_pCstaSvcCtx->m_flags2 = 0;
        // Kept by the SETUP's own fill, replaced by the call's party.
        cMsgSubDn earlier{};
        earlier.setDn("5550001");
        ASSERT_TRUE(CstaSetDeviceInfo(CSTA_ORIG_CALLED, earlier, nullptr, nullptr));
        CstaBIdleSetup(e, d);
        EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_SRS_IN_PROGRESS);
        EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_ORIG_CALLED].deviceID.getDn()), "5557700");
        orig.init();
        UceRWcontext->setOrigCalledParty(orig);
        g_pCstaSvcCtx->m_flags = 0;
    });
    takeEvents();

    inSide(1, CSTA_IDLE, [&](UceEvent* e, UceDistributor* d) {
        static cUceSetup setup;
        setup = cUceSetup();
        setup.m_existingMsgParameters |= UCE_MSGPARAM_REDIRECTING_INFO;
        setup.m_redirectingInfo.redirectReason = 13;  // remote call forwarding
        ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
        sUceDisplayInfo redirecting;
        redirecting.init();
        redirecting.m_number.m_numInfo.m_number.setDn("5557800");
        ASSERT_EQ(UceRWcontext->setRedirectingParty(redirecting), 1);
        g_pCstaSvcCtx->m_flags = CSTA_DEFLECT_MLHG_TO_RCF;
        g_pCstaSvcCtx->m_flags2 = 0;
        g_pCstaSvcCtx->m_device[CSTA_ORIG_CALLED].init();
        static cUceAddrCompl acm;
        acm = cUceAddrCompl();
        acm.m_messageId = UCE_MSGTYPE_ADDRCOMPL;
        cUceBaseMsg* saved = UceCurrentMsg;
        UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&acm);
        g_pCstaSvcCtx->m_currentEvent = EvUCEAddrCompl;
        EXPECT_EQ(CstaBIdleAddrCompl(e, d), CSTA_DELIVERED);
        UceCurrentMsg = saved;
        EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_ORIG_CALLED].deviceID.getDn()), "5557800");
        redirecting.init();
        UceRWcontext->setRedirectingParty(redirecting);
        g_pCstaSvcCtx->m_flags = 0;
    });
    bool delivered = false;
    for (const sEv& ev : takeEvents())
        delivered = delivered || ev.event == CSTA_EVENT_DELIVERED;
    EXPECT_TRUE(delivered);
}

// A subscriber's re-routing reaching an idle B side: a tie gateway's
// re-routing or an extended re-routing to a hunt-group agent names the new
// destination by the called side's number from the call; DIVERTED is sent
// and the side ends, except for the hunt-group agent, whose service stays.
TEST_F(CstaSharedHandlersTest, SubscriberReroutingOnIdleBSide)
{
    constexpr uint64_t kSubRerouting = 0x100000000ull;
    for (const int32_t type : {4, 5})
    {
        SCOPED_TRACE(type);
        inSide(1, CSTA_IDLE, [&](UceEvent* e, UceDistributor* d) {
            static cUceSetup setup;
            setup = cUceSetup();
            ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
            sAssociatedDevice device;
            device.init();
            device.m_type = type;
            ASSERT_TRUE(UceRWcontext->setAssociatedDevice(device, 1));
            sUceDisplayInfo display;
            display.init();
            display.m_number.m_numInfo.m_number.setDn("5557500");
            ASSERT_NE(UceRWcontext->setInternalDisplay(display, 1), 0);
            UceRWcontext->setStatusIndication3(kSubRerouting);
            g_pCstaSvcCtx->m_flags = 0;
            g_pCstaSvcCtx->m_flags2 = 0;
            g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].init();
            const int next = CstaBIdleSetup(e, d);
            EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].deviceID.getDn()), "5557500");
            EXPECT_EQ(next, type == 5 ? CSTA_NO_STATE_CHANGE : CSTA_IDLE);
            UceRWcontext->clearStatusIndication3(kSubRerouting);
            device.init();
            UceRWcontext->setAssociatedDevice(device, 1);
            display.init();
            UceRWcontext->setInternalDisplay(display, 1);
        });
        bool diverted = false;
        for (const sEv& ev : takeEvents())
            diverted = diverted || ev.event == CSTA_EVENT_DIVERTED;
        EXPECT_TRUE(diverted);
    }
}

// The terminating SETUP of a transfer's second call on an idle B side: one
// that came before its SETUPCONFIRM is held back (consumed, the event word
// kept) and raised again on the confirmation; a confirmed one takes the
// cause of a recall (85), intercept (84, and the hunt-group mark) or park
// recall (82 and its flag), sends its events at once and keeps a reported
// call id it already has.
TEST_F(CstaSharedHandlersTest, TransferSecondCallSetup)
{
    inSide(1, CSTA_IDLE, [&](UceEvent* e, UceDistributor* d) {
        static cUceSetup setup;
        setup = cUceSetup();
        setup.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_BT_IND;
        ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
        UceRWcontext->clearStatusIndication(0x1);
        auto* callEvent = dynamic_cast<UceCallEvent*>(e);
        ASSERT_NE(callEvent, nullptr);
        const int32_t word = 0x5A5A;
        std::memcpy(callEvent->get_data(), &word, sizeof word);
        g_pCstaSvcCtx->m_flags = 0;
        EXPECT_EQ(CstaBIdleSetup(e, d), CSTA_NO_STATE_CHANGE);
        EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_CONSUME);
        EXPECT_EQ(g_pCstaSvcCtx->m_consumedSetupRef, word);
        EXPECT_TRUE(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].dnUriIsNull()) << "no role filled";
        EXPECT_EQ(CstaBIdleSetupConfirm(e, d), CSTA_NO_STATE_CHANGE);
    });
    struct Case
    {
        int32_t type;
        uint64_t flags;
        int32_t cause;
        uint64_t flags2;
        uint64_t flagsAfter;
    } cases[] = {
        {CSTA_SECOND_CALL_RECALL, 0, 85, 0, 0},
        {CSTA_SECOND_CALL_INTERCEPT, 0, 84, 0, 0},
        {CSTA_SECOND_CALL_INTERCEPT, CSTA_MLHG_CALL, 84, 0, 1ull << 44},
        {CSTA_SECOND_CALL_PARK_RECALL, 0, 82, CSTA2_PARK_RECALL, 0},
        {2, 0, 7, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        inSide(1, CSTA_IDLE, [&](UceEvent* e, UceDistributor* d) {
            static cUceSetup setup;
            setup = cUceSetup();
            setup.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_BT_IND;
            setup.m_bt.m_ctSecondCallType = c.type;
            ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
            UceRWcontext->setStatusIndication(0x1);
            g_pCstaSvcCtx->m_flags = c.flags;
            g_pCstaSvcCtx->m_flags2 = 0;
            g_pCstaSvcCtx->m_currentCstaCause = 7;
            g_pCstaSvcCommonCtx->m_bundlingState = 0;
            g_pCstaSvcCommonCtx->m_reportedCallId = {};
            g_pCstaSvcCommonCtx->m_reportedCallId.contextName[0] = 0x66;
            EXPECT_EQ(CstaBIdleSetup(e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_FALSE(g_pCstaSvcCtx->m_flags & CSTA_CONSUME);
            EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, c.cause);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags2 & CSTA2_PARK_RECALL, c.flags2);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags & (1ull << 44), c.flagsAfter);
            EXPECT_EQ(g_pCstaSvcCommonCtx->m_bundlingState, CSTA_BUNDLING_OFF);
            EXPECT_EQ(g_pCstaSvcCommonCtx->m_reportedCallId.contextName[0], 0x66) << "kept";
            UceRWcontext->clearStatusIndication(0x1);
        });
    }
}

// The SETUPACK of an idle B side: the auto-answer mark goes unless the side
// keeps it until DIVERTED, the desk indication always ends; a busy EXO line
// ends the B side (after an offer with FAILED and CONNECTIONCLEARED).
TEST_F(CstaSharedHandlersTest, SetupAckOfAnIdleBSide)
{
    struct Case
    {
        uint64_t flags2;
        int32_t callType;
        int32_t lineStatus;
        int32_t previousState;
        bool autoAnswerKept;
        int result;
    } cases[] = {
        {0, 1, 2, 0, false, CSTA_NO_STATE_CHANGE},
        {1ull << 40, 1, 2, 0, true, CSTA_NO_STATE_CHANGE},
        {0, 2, 1, 0, false, CSTA_NO_STATE_CHANGE},
        {0, 2, 2, 0, false, CSTA_IDLE},
        {0, 2, 2, 36, false, CSTA_IDLE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(&c - cases));
        inSide(1, CSTA_IDLE, [&](UceEvent* e, UceDistributor* d) {
            static cUceSetup setup;
            setup = cUceSetup();
            setup.m_3pccIndicator = UCE_3PCC_INDICATOR_AUTO_ANSWER;
            setup.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_CALL_TYPE;
            setup.m_setupCallType = c.callType;
            setup.m_setupOptionBits = UCE_SETUP_BITS_DESK_UNREGISTERED;
            ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
            g_pCstaSvcCtx->m_flags2 = c.flags2;
            g_pCstaSvcCtx->m_previousState = c.previousState;
            static cUceSetupAck ack;
            ack = cUceSetupAck();
            ack.m_messageId = UCE_MSGTYPE_SETUPACK;
            ack.m_lineStatus = c.lineStatus;
            cUceBaseMsg* saved = UceCurrentMsg;
            UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&ack);
            EXPECT_EQ(CstaBIdleSetupAck(e, d), c.result);
            UceCurrentMsg = saved;
            cUceSetup* buffered = nullptr;
            ASSERT_EQ(UceRWcontext->getBufferedOutgoingSetupMsg(buffered), 0);
            EXPECT_EQ((buffered->m_3pccIndicator & UCE_3PCC_INDICATOR_AUTO_ANSWER) != 0, c.autoAnswerKept);
            EXPECT_TRUE(hasParam(*buffered, UCE_MSGPARAM_EXT2_BITWISEDATA));
            EXPECT_EQ(buffered->m_setupOptionBits & UCE_SETUP_BITS_DESK_UNREGISTERED, 0u);
            if (c.previousState == 36)
            {
                EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, 3) << "CONNECTIONCLEARED last";
            }
        });
    }
}

// The routing response of a redirected B side: nothing to report without a
// progress indication (the previous state again from WaitingRoutingResp) or
// while an announcement plays; else one DIVERTED with the redirection's
// cause (the last reason after two redirections, pick-up after a DSS
// release, 13 for a 302 no-answer forwarding) and the B side ends; a second
// routing response reports nothing.
TEST_F(CstaSharedHandlersTest, RoutingResponseOfTheBSide)
{
    struct Case
    {
        const char* name;
        int32_t state;
        uint64_t ind1;
        uint64_t ind3;
        int32_t origReason, lastReason, counter;
        int32_t dss;  // redirect reason of a buffered RELEASE, 0 none
        int result;
        int32_t cause;  // -1: not reported
    } cases[] = {
        {"no progress indication", CSTA_IDLE, 0, 0, 1, 1, 1, 0, CSTA_NO_STATE_CHANGE, -1},
        {"no progress, waiting", CSTA_WAITING_ROUTING_RESP, 0, 0, 1, 1, 1, 0, CSTA_DELIVERED, -1},
        {"announcement", CSTA_WAITING_ROUTING_RESP, 1ull << 63, 0x100, 1, 1, 1, 0, CSTA_NO_STATE_CHANGE, -1},
        {"busy", CSTA_IDLE, 0, 0x100, 1, 2, 1, 0, CSTA_IDLE, CstaRedirReasonToCstaCause(1)},
        {"second redirection", CSTA_IDLE, 0, 0x100, 1, 3, 2, 0, CSTA_IDLE, CstaRedirReasonToCstaCause(3)},
        {"DSS release", CSTA_IDLE, 0, 0x100, 1, 1, 1, 7, CSTA_IDLE, 14},
        {"302 for no answer", CSTA_IDLE, 0, 0x100 | 0x800000, 5, 5, 1, 0, CSTA_IDLE,
         CstaRedirReasonToCstaCause(5) == 17 ? 13 : CstaRedirReasonToCstaCause(5)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, c.state, [&](UceEvent* e, UceDistributor* d) {
            deflectingSide(nullptr);
            cUceSetup* setup = nullptr;
            ASSERT_EQ(UceRWcontext->getBufferedOutgoingSetupMsg(setup), 0);
            setup->m_existingMsgParameters |= UCE_MSGPARAM_REDIRECTING_INFO;
            setup->m_redirectingInfo.m_origRedirectingReason = c.origReason;
            setup->m_redirectingInfo.redirectReason = c.lastReason;
            setup->m_redirectingInfo.redirectCounter = c.counter;
            if (c.dss)
            {
                cUceRelease earlier;
                earlier.m_existingMsgParameters |= UCE_MSGPARAM_REDIRECTING_INFO;
                earlier.m_redirectingInfo.redirectReason = c.dss;
                ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<cUceBaseMsg*>(&earlier)), 0);
            }
            UceRWcontext->clearStatusIndication(~0ull);
            UceRWcontext->setStatusIndication(c.ind1);
            UceRWcontext->clearStatusIndication3(~0ull);
            UceRWcontext->setStatusIndication3(c.ind3);
            g_pCstaSvcCtx->m_previousState = CSTA_DELIVERED;
            g_pCstaSvcCtx->m_currentCstaCause = -1;
            XLA::XlaTransReplyMsg reply{};
            reply.m_returnCode = 0;
            auto* callEvent = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(callEvent, nullptr);
            std::memcpy(callEvent->get_data(), static_cast<const void*>(&reply), sizeof reply);
            EXPECT_EQ(CstaBHandleRoutingResponse(e, d), c.result);
            EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, c.cause);
            const bool reported = c.cause != -1;
            EXPECT_EQ((g_pCstaSvcCtx->m_flags2 & (1ull << 11)) != 0, reported);
            EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_FORWARD_IN_PROGRESS) != 0, reported);
            if (reported)
            {
                g_pCstaSvcCtx->m_currentCstaCause = -1;
                EXPECT_EQ(CstaBHandleRoutingResponse(e, d), CSTA_NO_STATE_CHANGE) << "reported once";
                EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, -1);
            }
            UceRWcontext->clearStatusIndication(~0ull);
            UceRWcontext->clearStatusIndication3(~0ull);
            UceRWcontext->clearBufferedReleaseMsg();
        });
    }
}

// The routing response reads the call's party data: an agent's one-number
// device as the associated device makes the cause "distributed"; an
// associated device that is the old B party's one-number device leaves the
// call with the binding, another stays; a no-answer forwarding reports the
// redirecting party as the diverting device.
TEST_F(CstaSharedHandlersTest, RoutingResponseReadsTheCallsPartyData)
{
    struct Case
    {
        const char* name;
        int32_t reason;
        int32_t assocType;  // 0: none
        const char* assocDn;
        const char* bOnd;  // the old B party's one-number device, "" none
        const char* redirecting;  // the call's redirecting party, "" none
        int32_t cause;
        bool assocKept;
        const char* active;
    } cases[] = {
        {"agent's one-number device", 1, 3, "2009", "", "", 28, true, "2002"},
        {"the B party's device leaves", 1, 1, "2003", "2003", "", CstaRedirReasonToCstaCause(1), false, "2002"},
        {"another device stays", 1, 1, "2009", "2003", "", CstaRedirReasonToCstaCause(1), true, "2002"},
        {"no answer: the redirecting party", 2, 0, "", "", "2007", CstaRedirReasonToCstaCause(2), false, "2007"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_IDLE, [&](UceEvent* e, UceDistributor* d) {
            deflectingSide(nullptr);
            cUceSetup* setup = nullptr;
            ASSERT_EQ(UceRWcontext->getBufferedOutgoingSetupMsg(setup), 0);
            setup->m_existingMsgParameters |= UCE_MSGPARAM_REDIRECTING_INFO;
            setup->m_redirectingInfo.m_origRedirectingReason = c.reason;
            setup->m_redirectingInfo.redirectReason = c.reason;
            setup->m_redirectingInfo.redirectCounter = 1;
            UceRWcontext->clearStatusIndication(~0ull);
            UceRWcontext->clearStatusIndication3(~0ull);
            UceRWcontext->setStatusIndication3(0x100);
            UceRWcontext->clearAssociatedDevice(1);
            if (c.assocType != 0)
            {
                sAssociatedDevice device;
                device.init();
                device.m_type = c.assocType;
                device.m_number.m_numInfo.m_number.setDn(c.assocDn);
                ASSERT_NE(UceRWcontext->setAssociatedDevice(device, 1), 0);
            }
            sUceDisplayInfo party;
            party.init();
            party.m_number.m_numInfo.m_number.setDn(c.redirecting);
            if (c.redirecting[0] != '\0')
            {
                ASSERT_NE(UceRWcontext->setRedirectingParty(party), 0);
            }
            else
                UceRWcontext->clearRedirectingParty();
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            std::strcpy(side.m_device[CSTA_B_PARTY].OND.m_address, c.bOnd);
            side.m_device[CSTA_ACTIVE].init();
            side.m_currentCstaCause = -1;
            XLA::XlaTransReplyMsg reply{};
            reply.m_returnCode = 0;
            auto* callEvent = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(callEvent, nullptr);
            std::memcpy(callEvent->get_data(), static_cast<const void*>(&reply), sizeof reply);
            EXPECT_EQ(CstaBHandleRoutingResponse(e, d), CSTA_IDLE);
            EXPECT_EQ(side.m_currentCstaCause, c.cause);
            EXPECT_EQ(UceRWcontext->hasAssociatedDevice(1), c.assocKept);
            EXPECT_EQ(std::string(side.m_device[CSTA_ACTIVE].deviceID.getDn()), c.active);
            UceRWcontext->clearStatusIndication3(~0ull);
            UceRWcontext->clearAssociatedDevice(1);
            UceRWcontext->clearRedirectingParty();
        });
    }
}

// The old B party's one-number device leaves the redirected call: its
// binding to the B party goes, and with it the device's consultation
// service; a device bound to another subscriber keeps both.
TEST_F(CstaSharedHandlersTest, RoutingResponseUnbindsTheOldBPartysOneNumberDevice)
{
    for (const char* boundTo : {"2002", "2999"})
    {
        SCOPED_TRACE(boundTo);
        inSide(1, CSTA_IDLE, [&](UceEvent* e, UceDistributor* d) {
            cUceSetup& setup = deflectingSide(nullptr);
            setup.m_existingMsgParameters |= UCE_MSGPARAM_REDIRECTING_INFO;
            setup.m_redirectingInfo.m_origRedirectingReason = 1;
            setup.m_redirectingInfo.redirectReason = 1;
            setup.m_redirectingInfo.redirectCounter = 1;
            ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
            UceRWcontext->clearStatusIndication3(~0ull);
            UceRWcontext->setStatusIndication3(0x100);
            sOndGenericAddressElement& ond = g_pCstaSvcCtx->m_device[CSTA_B_PARTY].OND;
            std::strcpy(ond.m_address, "5558100");
            std::strcpy(ond.m_ondFQN, "5558100");
            SSAL::sOneNumberSvc entry;
            std::strcpy(entry.m_ond, "5558100");
            std::strcpy(entry.m_ons, boundTo);
            ASSERT_EQ(SSAL::SsalOneNumberSvcModifier::addOneNumberSvcEntry(entry), SSAL::SSAL_OK);
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned("5558100", 0, 7, CSTA_SVC_ONDCI), SDAL::SDAL_OK);
            XLA::XlaTransReplyMsg reply{};
            reply.m_returnCode = 0;
            auto* callEvent = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(callEvent, nullptr);
            std::memcpy(callEvent->get_data(), static_cast<const void*>(&reply), sizeof reply);
            EXPECT_EQ(CstaBHandleRoutingResponse(e, d), CSTA_IDLE);
            const bool ours = std::string(boundTo) == "2002";
            SSAL::sOneNumberSvc left;
            std::strcpy(left.m_ond, "5558100");
            EXPECT_EQ(SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(left) == SSAL::SSAL_OK, !ours);
            EXPECT_EQ(SDAL::SdalSvcDataModifier::isServiceAssignedToDn("5558100", CSTA_SVC_ONDCI, 0), !ours);
            SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry("5558100");
            SDAL::sdalRemoveServiceAssigned("5558100", 0, CSTA_SVC_ONDCI);
            UceRWcontext->clearStatusIndication3(~0ull);
        });
    }
}

// A PROGRESS telling the calling side its call was forwarded: the cause is
// the redirection's, "distributed" when the call holds an agent's one-
// number device as the B side's associated device; the active device shows
// the called side's display as the calling side sees it, never the calling
// party's own identity.
TEST_F(CstaSharedHandlersTest, ForwardedProgressOfTheCallingSide)
{
    for (const int32_t assocType : {0, 3})
    {
        SCOPED_TRACE(assocType);
        inSide(0, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            deflectingSide(nullptr);
            UceRWcontext->clearStatusIndication3(~0ull);
            UceRWcontext->clearAssociatedDevice(1);
            if (assocType != 0)
            {
                sAssociatedDevice device;
                device.init();
                device.m_type = assocType;
                device.m_number.m_numInfo.m_number.setDn("2009");
                ASSERT_NE(UceRWcontext->setAssociatedDevice(device, 1), 0);
            }
            sUceDisplayInfo display;
            display.init();
            display.m_number.m_numInfo.m_number.setDn("2001");
            std::strcpy(display.m_name.m_name, "Calling Desk");
            ASSERT_NE(UceRWcontext->setInternalDisplay(display, 0), 0);
            sUceDisplayInfo savedCalled;
            savedCalled.init();
            UceRWcontext->getInternalDisplay(savedCalled, 1);
            sUceDisplayInfo called;
            called.init();
            called.m_number.m_numInfo.m_number.setDn("2002");
            std::strcpy(called.m_name.m_name, "Called Desk");
            ASSERT_NE(UceRWcontext->setInternalDisplay(called, 1), 0);
            static cUceProgress progress;
            progress = cUceProgress();
            progress.m_messageId = UCE_MSGTYPE_PROGRESS;
            progress.m_eventType = 2;  // forwarded
            progress.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_REDIRECTION_NOTIFICATION;
            progress.m_redirectingReason = 1;
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_currentCstaCause = -1;
            side.m_currentEvent = EvUCEProgressB;
            cUceBaseMsg* saved = UceCurrentMsg;
            UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&progress);
            EXPECT_EQ(CstaAHandleProgress(e, d), CSTA_NO_STATE_CHANGE);
            UceCurrentMsg = saved;
            EXPECT_EQ(side.m_currentCstaCause, assocType == 3 ? 28 : CstaRedirReasonToCstaCause(1));
            EXPECT_STREQ(side.m_device[CSTA_ACTIVE].m_display.m_nameInfo.m_name, "Called Desk");
            UceRWcontext->setInternalDisplay(savedCalled, 1);
            UceRWcontext->clearAssociatedDevice(1);
        });
    }
}

// An idle B side's forwarded PROGRESS to an outside one-number device
// reports DIVERTED and ends the B side; the new destination shows the B
// side's external display when its internal display holds nothing.
TEST_F(CstaSharedHandlersTest, IdleBSideOutsideOndForwardingShowsTheExternalDisplay)
{
    static cUceProgress progress;
    progress = cUceProgress();
    progress.m_messageId = UCE_MSGTYPE_PROGRESS;
    progress.m_eventType = 2;  // forwarded
    progress.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
    progress.m_bitwiseData |= UCE_PROGRESS_BITS_EXTERNAL_OND_FWD;
    cUceBaseMsg* saved = nullptr;
    auto asCurrent = [&](UceEvent*, UceDistributor*) {
        saved = UceCurrentMsg;
        UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&progress);
    };
    asOwner(1, CSTA_IDLE, 2, EvUCEProgressB, asCurrent, [&](UceEvent* e, UceDistributor* d) {
        deflectingSide(nullptr);
        sUceDisplayInfo internal;
        internal.init();
        sUceDisplayInfo savedInternal;
        savedInternal.init();
        UceRWcontext->getInternalDisplay(savedInternal, 1);
        ASSERT_NE(UceRWcontext->setInternalDisplay(internal, 1), 0);
        sUceDisplayInfo external;
        external.init();
        external.m_number.m_numInfo.m_outOfArea = 0;
        external.m_number.m_numInfo.m_number.setDn("5559000");
        std::strcpy(external.m_name.m_name, "Outside Mobile");
        external.m_name.m_outOfArea = 0;
        ASSERT_NE(UceRWcontext->setExternalDisplay(external, 1), 0);
        g_pCstaSvcCtx->m_currentEvent = EvUCEProgressB;
        g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].m_display.init();
        EXPECT_EQ(CstaBIdleProgressB(e, d), CSTA_IDLE);
        EXPECT_STREQ(g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].m_display.m_nameInfo.m_name, "Outside Mobile");
        UceRWcontext->setInternalDisplay(savedInternal, 1);
        UceCurrentMsg = saved;
    });
}

// CALLBACKCALLRELATED while originated: the request goes to the
// call-completion service under the supervision timer and the A side waits
// for the answer in its own state. The service's answer arrives as
// multi-way call information for the A side's model: accepted, the request
// is answered (cause 2) and the timer stopped; refused, the result's error
// value is returned and the call released.
TEST_F(CstaSharedHandlersTest, CallBackCallRelatedWaitsForTheCompletionService)
{
    struct Case
    {
        int32_t result;
        const char* error;  // null: accepted
        int32_t nextState;
    } cases[] = {
        {6, nullptr, CSTA_A_CALLBACK_WAIT_FOR_CCS_RESPONSE},
        {2, "featureAlreadySet", CSTA_RELEASING},
        {5, "invalidDeviceID", CSTA_RELEASING},
        {3, "privilegeViolationSpecifiedDevice", CSTA_RELEASING},
        {9, "requestIncompatibleWithDevice", CSTA_RELEASING},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.result);
        SetUp();
        inSide(0, CSTA_A_ORIGINATED, [&](UceEvent* e, UceDistributor* d) {
            deflectingSide(nullptr);
            g_pCstaSvcCtx->m_currentState = CSTA_A_ORIGINATED;
            current(CSTA_REQ_CALLBACKCALLRELATED, 81);
            EXPECT_EQ(CstaAOriginatedRequest(e, d), CSTA_A_CALLBACK_WAIT_FOR_CCS_RESPONSE);
            EXPECT_NE(indexOf(raisedOn(d), EvUCEMWCInfoA, CSTA_CCS_MODEL_ID), -1) << "request to the completion service";
            EXPECT_NE(CstaTimerMark(g_pCstaSvcCtx->m_timerId), 0u) << "supervised";
            EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_CALLBACK);
            g_pCstaSvcCtx->m_previousState = CSTA_A_ORIGINATED;
            g_pCstaSvcCtx->m_currentState = CSTA_A_CALLBACK_WAIT_FOR_CCS_RESPONSE;
        });
        expectNoResponse();
        // The answer is raised for the probe, which hands it to the state's
        // handler as the current event.
        int result = 0;
        inSide(0, CSTA_A_CALLBACK_WAIT_FOR_CCS_RESPONSE, [&](UceEvent* e, UceDistributor* d) {
            if (e->get_event_id() == EvUCEMWCInfoA)
            {
                result = CstaACallBackWaitForCCSResponseMWCInfo(e, d);
                return;
            }
            UceEventHandle<UceCallEvent> answer;
            ASSERT_TRUE(answer.get());
            answer->set_event_id(EvUCEMWCInfoA);
            answer->set_owner_model_id(kProbeModel);
            auto info = std::make_unique<sUceMWCInfo>();
            info->m_multiWayCallInfoType = UCE_MWCI_CALLBACK_RESP;
            sMwciCallbackResp response{};
            response.m_result = c.result;
            std::strcpy(response.m_target, "15552302");
            std::memcpy(info->m_mwciSpeData.m_raw, &response, sizeof response);
            std::memcpy(answer->get_data(), static_cast<const void*>(info.get()), sizeof *info);
            answer.raise_event_on_distr(d);
        });
        EXPECT_EQ(result, c.nextState == CSTA_RELEASING ? CSTA_RELEASING : CSTA_NO_STATE_CHANGE);
        if (c.error)
            expectRefused(c.error);
        else
            expectAccepted(2);
        inSide(0, c.nextState, [&](UceEvent*, UceDistributor*) {
            EXPECT_EQ(CstaTimerMark(g_pCstaSvcCtx->m_timerId), 0u) << "timer stopped";
            EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_CALLBACK) != 0, c.error == nullptr);
            if (!c.error)
            {
                EXPECT_STREQ(g_pCstaSvcCtx->m_device[CSTA_CALLBACK_TARGETDEVICE].FQN, "15552302");
            }
            CstaStopTimer();
        });
    }
}

// The completion service silent past the supervision time: "generic", and
// the call-related call-back releases the call.
TEST_F(CstaSharedHandlersTest, CallBackTimeOutAnswersGeneric)
{
    inSide(0, CSTA_A_CALLBACK_WAIT_FOR_CCS_RESPONSE, [&](UceEvent* e, UceDistributor* d) {
        deflectingSide(nullptr);
        pending(CSTA_REQ_CALLBACKCALLRELATED, 82);
        EXPECT_EQ(CstaACallBackWaitForCCSResponseTimeout(e, d), CSTA_RELEASING);
        cUceRelease* release = nullptr;
        EXPECT_EQ(UceRWcontext->getBufferedReleaseMsg(release), 0);
        EXPECT_NE(release, nullptr) << "call released";
    });
    expectRefused("generic");
}

// The release that makes a hunt group hunt again: the buffered RELEASE of
// this side with reason 18 and cause 1 (both marked present, no signalling
// manager), raised as a service release request for the associator with the
// RELEASE body as its data.
TEST_F(CstaSharedHandlersTest, HuntGroupRehuntRaisesTheServiceReleaseForTheAssociator)
{
    for (const int32_t localSide : {0, 1})
    {
        SCOPED_TRACE(localSide);
        inSide(localSide, localSide == 0 ? CSTA_DELIVERED : CSTA_B_OFFERED, [&](UceEvent*, UceDistributor* d) {
            UceEvent* ev = nullptr;
            while (d->event_stack().pop(ev))
                delete ev;
            UceRWcontext->clearBufferedReleaseMsg();
            EXPECT_EQ(CstaRaiseRelReqSForMLHGRehunt(d), 0);
            cUceRelease* release = nullptr;
            ASSERT_EQ(UceRWcontext->getBufferedReleaseMsg(release), 0);
            ASSERT_NE(release, nullptr);
            EXPECT_EQ(release->m_callSide, localSide);
            EXPECT_EQ(release->m_internalReleaseReason, 18);
            EXPECT_EQ(release->m_causeValue, 1);
            EXPECT_EQ(release->m_smType, 0);
            EXPECT_TRUE(hasParam(*release, UCE_MSGPARAM_RELEASE_REASON));
            EXPECT_TRUE(hasParam(*release, UCE_MSGPARAM_CAUSE_VALUE));
            std::vector<UceEvent*> raisedEvents;
            while (d->event_stack().pop(ev))
                raisedEvents.push_back(ev);
            ASSERT_EQ(raisedEvents.size(), 1u);
            auto* call = dynamic_cast<UceCallEvent*>(raisedEvents[0]);
            ASSERT_NE(call, nullptr);
            EXPECT_EQ(call->get_event_id(), EvUCEReleaseReqS);
            EXPECT_EQ(call->get_owner_model_id(), 3);
            const auto* body = reinterpret_cast<const uint8_t*>(release) + sizeof(cUceBaseMsg);
            EXPECT_EQ(std::memcmp(call->get_data(), body, cUceRelease::kEventBodySize), 0);
            for (UceEvent* e : raisedEvents)
                delete e;
            UceRWcontext->clearBufferedReleaseMsg();
        });
    }
}

// The target of a call-back not related to a call, from the called party of
// its SETUP REQUEST: a fully qualified number is kept as it is (cut to the
// 31 characters the field holds), a dummy device (c or C) or no number
// stores nothing, and a number the translation finds no fully qualified
// form for is kept as given with a level-3 line.
TEST_F(CstaSharedHandlersTest, CallBackTargetFromTheCalledParty)
{
    const std::string longPlus = "+" + std::string(40, '1') + "@example.com";
    const std::string unknown = std::string(40, '7') + "@example.com";
    const struct
    {
        const char* name;
        std::string called;
        std::string stored;
        bool kept;  // the line of a number kept untranslated
    } cases[] = {
        {"fully qualified", "+15552302", "+15552302", false},
        {"fully qualified, long", longPlus, longPlus.substr(0, 31), false},
        {"dummy device c", "c2302", "", false},
        {"dummy device C", "C2302", "", false},
        {"no number", "", "", false},
        {"no fully qualified form", unknown, unknown.substr(0, 31), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string text;
        inSide(0, CSTA_IDLE, [&](UceEvent*, UceDistributor*) {
            sCstaDeviceInfo& target = g_pCstaSvcCtx->m_device[CSTA_CALLBACK_TARGETDEVICE];
            target.init();
            auto setup = std::make_unique<cUceSetup>();
            setup->m_calledParty.init();
            if (!c.called.empty())
                ASSERT_TRUE(setup->m_calledParty.set(c.called));
            const cCstaTraceFile trace("cstacallbacktarget");
            CstaFillCallBackTarget(setup.get());
            text = trace.since();
            EXPECT_EQ(std::string(target.FQN), c.stored);
            target.init();
        });
        const std::string line = ") CstaProcessCallBackNonCallRelatedSetupReq(): Failed to get FQN for target device. "
                                 "Keep the given target device=" +
                                 c.called + " ";
        EXPECT_EQ(text.find(line) != std::string::npos, c.kept) << text;
    }
}

// Service-initiated, the device joins a conference (NOTIFY_OK, after its
// own connection is cleared) or is bridged into one: the side records the
// conference, the conference's events follow and the side moves to
// Conferencing; a conference that cannot be read leaves the side where it
// is.
TEST_F(CstaSharedHandlersTest, ServiceInitiatedJoinsAConference)
{
    constexpr uint32_t kKnownConference = 91;
    SSAL::sConfData entry;
    entry.m_confId = kKnownConference;
    std::strcpy(entry.m_confDn, "5000");
    entry.m_confStatus = 1;
    entry.m_confContext.m_name[0] = 0x5C;  // the conference call's id
    SSAL::sParticipant member;
    std::strcpy(member.m_participantDn, "2001");
    std::strcpy(member.m_cstaParticipantDn, "2001");
    std::strcpy(member.m_uceAlias, "uce1");
    entry.m_initiator = member;
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(entry), SSAL::SSAL_OK);
    ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(kKnownConference, member), SSAL::SSAL_OK);
    struct Case
    {
        int32_t type;
        uint32_t conference;
        int result;
    } cases[] = {{UCE_MWCI_NOTIFY_OK, kKnownConference, CSTA_CONFERENCING},
                 {UCE_MWCI_BRIDGE, kKnownConference, CSTA_CONFERENCING},
                 {UCE_MWCI_NOTIFY_OK, kKnownConference + 1, CSTA_NO_STATE_CHANGE},
                 {UCE_MWCI_BRIDGE, kKnownConference + 1, CSTA_NO_STATE_CHANGE}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.conference));
        int result = 0;
        inSide(0, CSTA_A_SVC_INITIATED, [&](UceEvent* e, UceDistributor* d) {
            if (e->get_event_id() == EvUCEMWCInfoA)
            {
                g_pCstaSvcCommonCtx->m_reportedCallId = {};
                g_pCstaSvcCommonCtx->m_reportedCallId.contextName[0] = 0x3E;
                result = CstaASvcInitMWCInfoA(e, d);
                // The joined conference is recorded: its id, the mark, and
                // its call's id reported (the call's own kept for a refusal).
                EXPECT_EQ(g_pCstaSvcCtx->m_conferenceId, static_cast<int32_t>(c.conference));
                EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_SCC_CONFERENCE);
                const bool known = c.conference == kKnownConference;
                EXPECT_EQ(g_pCstaSvcCommonCtx->m_reportedCallId.contextName[0], known ? 0x5C : 0x3E);
                if (known)
                {
                    EXPECT_EQ(g_pCstaSvcCtx->m_savedReportedCallId.contextName[0], 0x3E);
                }
                return;
            }
            deflectingSide(nullptr);
            g_pCstaSvcCtx->m_conferenceId = 0;
            UceEventHandle<UceCallEvent> information;
            ASSERT_TRUE(information.get());
            information->set_event_id(EvUCEMWCInfoA);
            information->set_owner_model_id(kProbeModel);
            auto info = std::make_unique<sUceMWCInfo>();
            info->m_multiWayCallInfoType = c.type;
            info->m_conferenceId = c.conference;
            std::memcpy(information->get_data(), static_cast<const void*>(info.get()), sizeof *info);
            information.raise_event_on_distr(d);
        });
        EXPECT_EQ(result, c.result);
    }
    ASSERT_EQ(SSAL::SsalConfDataModifier::removeConfData(kKnownConference), SSAL::SSAL_OK);
}

// A PROGRESS owed to the caller for a static route to the mobile client
// (no SIP 181) is raised for the incoming half call with the DIVERTED, and
// by a later routing response after it; the mark is cleared either way.
TEST_F(CstaSharedHandlersTest, RoutingResponseRaisesTheOwedProgress)
{
    constexpr uint64_t kDivertedSent = 1ull << 11;
    constexpr uint64_t kProgressOwed = 1ull << 30;
    for (bool divertedBefore : {false, true})
    {
        SCOPED_TRACE(divertedBefore);
        inSide(1, CSTA_IDLE, [&](UceEvent* e, UceDistributor* d) {
            deflectingSide(nullptr, kProgressOwed | (divertedBefore ? kDivertedSent : 0));
            cUceSetup* setup = nullptr;
            ASSERT_EQ(UceRWcontext->getBufferedOutgoingSetupMsg(setup), 0);
            setup->m_existingMsgParameters |= UCE_MSGPARAM_REDIRECTING_INFO;
            setup->m_redirectingInfo.m_origRedirectingReason = 1;
            setup->m_redirectingInfo.redirectReason = 1;
            setup->m_redirectingInfo.redirectCounter = 1;
            UceRWcontext->clearStatusIndication(~0ull);
            UceRWcontext->clearStatusIndication3(~0ull);
            g_pCstaSvcCtx->m_currentCstaCause = -1;
            XLA::XlaTransReplyMsg reply{};
            reply.m_returnCode = 0;
            auto* callEvent = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(callEvent, nullptr);
            std::memcpy(callEvent->get_data(), static_cast<const void*>(&reply), sizeof reply);
            EXPECT_EQ(CstaBHandleRoutingResponse(e, d), divertedBefore ? CSTA_NO_STATE_CHANGE : CSTA_IDLE);
            EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, divertedBefore ? -1 : CstaRedirReasonToCstaCause(1));
            EXPECT_EQ(g_pCstaSvcCtx->m_flags2 & kProgressOwed, 0u);
            EXPECT_NE(indexOf(raisedOn(d), EvUCEProgressB, 1), -1) << "PROGRESS raised";
            // Raised once: the mark is gone for the next routing response.
            for (UceEvent* ev = nullptr; d->event_stack().pop(ev);)
                delete ev;
            CstaBHandleRoutingResponse(e, d);
            EXPECT_EQ(indexOf(raisedOn(d), EvUCEProgressB, 1), -1);
        });
    }
}

// An ADDRESS COMPLETE of a ringing B side: a single-step transfer whose
// destination forwarded the call ends its marks and reports the forwarding
// (the original calling party the new destination); with only one of the
// two marks nothing changes. During static routing to the mobile client a
// reached device without the not-cell-capable mark is recorded cell-capable.
TEST_F(CstaSharedHandlersTest, AddressCompleteOfARingingBSide)
{
    struct Case
    {
        uint64_t flags;
        bool ends;
    } cases[] = {{CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_FORWARD_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER, true},
                 {CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER, false},
                 {CSTA_FORWARD_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        inSide(1, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            cUceSetup& setup = deflectingSide(nullptr);
            setup.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_ORIG_CALLING_PARTY_INFO;
            setup.m_origCallingPartyInfo.m_selectedDn.setDn("2003");
            g_pCstaSvcCtx->m_flags = c.flags;
            g_pCstaSvcCtx->m_forwardType = 17;
            EXPECT_EQ(CstaBHandleAddrCompl(e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_SINGLESTEPTRANSFER) == 0, c.ends);
            EXPECT_EQ(g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].dnUriIsNull(), !c.ends);
        });
    }
    // The new destination shows the display the B side is shown (the A
    // side's internal display), never the B side's own identity.
    inSide(1, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
        cUceSetup& setup = deflectingSide(nullptr);
        setup.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_ORIG_CALLING_PARTY_INFO;
        setup.m_origCallingPartyInfo.m_selectedDn.setDn("2003");
        ASSERT_NO_FATAL_FAILURE(showSidesApart());
        g_pCstaSvcCtx->m_flags = cases[0].flags;
        g_pCstaSvcCtx->m_forwardType = 17;
        EXPECT_EQ(CstaBHandleAddrCompl(e, d), CSTA_NO_STATE_CHANGE);
        clearSideDisplays();
        EXPECT_EQ(shownNumber(CSTA_NEW_DESTINATION), kSideShown[0]);
    });
    // The mobile client reached says whether it can take the call on its
    // cellular side as the SIP side writes it into the address complete: the
    // device-capability bit with the message's bit-data mark.
    for (const sCellCase& c : kCellCases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            deflectingSide(nullptr, CSTA2_YRVO_STATIC_ROUTING);
            g_pCstaSvcCommonCtx->m_yrvoCurrentTarget = 1;
            static cUceAddrCompl acm;
            cellAddressComplete(acm, c);
            cUceBaseMsg* saved = UceCurrentMsg;
            UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&acm);
            g_pCstaSvcCtx->m_currentEvent = EvUCEAddrCompl;
            EXPECT_EQ(CstaBHandleAddrCompl(e, d), CSTA_NO_STATE_CHANGE);
            UceCurrentMsg = saved;
            EXPECT_EQ((g_pCstaSvcCtx->m_flags2 & CSTA2_YRVO_CELL_CAPABLE_DEVICE) != 0, c.cellCapable);
        });
    }
}

// A single-step transfer's destination that forwarded the call: DELIVERED of
// the B party, ringing, with the cause derived from the side's forwarding
// cause, whether or not the SETUP names the original calling party (without
// it the new destination stays as it was). Outside the mobile client's own
// routing target the address complete is not looked at.
TEST_F(CstaSharedHandlersTest, AddressCompleteAfterAForwardedSingleStepTransferReportsDelivered)
{
    int32_t cause = -1;
    for (const bool orig : {true, false})
    {
        SCOPED_TRACE(orig);
        inSide(1, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            cUceSetup& setup = deflectingSide(nullptr);
            if (orig)
            {
                setup.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_ORIG_CALLING_PARTY_INFO;
                setup.m_origCallingPartyInfo.m_selectedDn.setDn("2003");
            }
            g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].deviceID.setDn("2999");
            g_pCstaSvcCtx->m_flags = CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_FORWARD_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER;
            g_pCstaSvcCtx->m_forwardType = 17;
            cause = CstaCheckForForwarding(17);
            EXPECT_EQ(CstaBHandleAddrCompl(e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, cause);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags & (CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER), 0u);
            EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].deviceID.getDn()), orig ? "2003" : "2999");
        });
        const std::vector<sEv> events = takeEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].event, CSTA_EVENT_DELIVERED);
        EXPECT_EQ(events[0].cause, cause);
        EXPECT_EQ(events[0].state, CSTA_STATE_ALERTING);
    }
    for (const int32_t target : {0, 2, 3, 4, 5})
    {
        SCOPED_TRACE(target);
        inSide(1, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            deflectingSide(nullptr, CSTA2_YRVO_STATIC_ROUTING);
            g_pCstaSvcCommonCtx->m_yrvoCurrentTarget = target;
            EXPECT_EQ(CstaBHandleAddrCompl(e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags2 & CSTA2_YRVO_CELL_CAPABLE_DEVICE, 0u);
            g_pCstaSvcCommonCtx->m_yrvoCurrentTarget = 0;
        });
        EXPECT_TRUE(takeEvents().empty());
    }
}

// The same on the idle B side: the mobile client's first address complete
// during the static routing.
TEST_F(CstaSharedHandlersTest, IdleBSideAddressCompleteOfAMobileClientThatTakesNoCellCalls)
{
    for (const sCellCase& c : kCellCases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_IDLE, [&](UceEvent* e, UceDistributor* d) {
            deflectingSide(nullptr, CSTA2_YRVO_STATIC_ROUTING);
            g_pCstaSvcCommonCtx->m_yrvoCurrentTarget = 1;
            static cUceAddrCompl acm;
            cellAddressComplete(acm, c);
            cUceBaseMsg* saved = UceCurrentMsg;
            UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&acm);
            g_pCstaSvcCtx->m_currentEvent = EvUCEAddrCompl;
            CstaBIdleAddrCompl(e, d);
            UceCurrentMsg = saved;
            EXPECT_EQ((g_pCstaSvcCtx->m_flags2 & CSTA2_YRVO_CELL_CAPABLE_DEVICE) != 0, c.cellCapable);
            CstaStopTimer();
            g_pCstaSvcCtx->m_flags2 = 0;
        });
        drain();
    }
}

// Secure media of an established call: a request changes nothing; an
// acknowledgement that matches the call's security changes nothing; one that
// changes it reports CALLINFORMATION for the side's party (cause 2); a
// non-acknowledgement counts as an acknowledgement.
TEST_F(CstaSharedHandlersTest, SecureMediaUpdate)
{
    struct Case
    {
        int32_t kind;
        bool secure;
        bool wasSecure;
        bool reported;
    } cases[] = {{0, true, false, false}, {1, true, true, false}, {1, true, false, true},
                 {1, false, true, true},  {2, true, false, true}};
    for (const Case& c : cases)
    {
        for (int32_t side : {0, 1})
        {
            SCOPED_TRACE(std::to_string(&c - cases) + " side " + std::to_string(side));
            inSide(side, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
                int32_t& map = g_pCstaSvcCommonCtx->m_callCharacteristics;
                map = c.wasSecure ? 0x1000 : 0;
                g_pCstaSvcCtx->m_currentCstaCause = -1;
                sMwciSpeData data{};
                data.m_type = c.kind;
                reinterpret_cast<uint8_t*>(&data)[4] = c.secure ? 1 : 0;
                EXPECT_EQ(CstaProcessSecurityUpdateMessage(data, side), 1);
                // A reported change is carried by the CALLINFORMATION, whose
                // builder derives the characteristic from the engine's media.
                if (!c.reported)
                {
                    EXPECT_EQ((map & 0x1000) != 0, c.wasSecure);
                }
                EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, c.reported ? 2 : -1);
            });
        }
    }
}

namespace
{
// An engine event of the kind with data words written at their offsets in
// the data area.
struct sFilterCase
{
    const char* name;
    int32_t state;
    int32_t monitoring;
    uint64_t flags;      // own block
    uint64_t peerFlags;  // the other block
    int32_t eventId;
    std::vector<std::pair<size_t, int32_t>> words;
    bool ignored;
};
}  // namespace

// The event filter of conference and silent-monitoring traffic: media
// information, releases and CHMS information that belong to it do not reach
// the state machine; the first conference media request marks both blocks,
// after which the next media information is ignored too.
TEST_F(CstaSharedHandlersTest, ConferenceAndMonitoringEventFilter)
{
    const sFilterCase cases[] = {
        {"media while monitored", CSTA_ESTABLISHED, 5, 0, 0, EvUCEMediaInfoA, {}, true},
        {"media during SCC of the peer", CSTA_ESTABLISHED, 0, 0, CSTA_SCC_CONFERENCE, EvUCEMediaInfoB, {}, true},
        {"media after conference data", CSTA_ESTABLISHED, 0, CSTA_IGNORE_LCS_EVENTS, 0, EvUCEMediaInfoA, {}, true},
        {"MOH acknowledgement", CSTA_ESTABLISHED, 0, 0, 0, EvUCEMediaInfoA, {{24, 1 << 20}, {484, 1}}, true},
        {"MOH bit on a request", CSTA_ESTABLISHED, 0, 0, 0, EvUCEMediaInfoA, {{24, 1 << 20}, {484, 0}}, false},
        {"plain media", CSTA_ESTABLISHED, 0, 0, 0, EvUCEMediaInfoA, {}, false},
        {"release with LCS request pending", CSTA_ESTABLISHED, 0, 1ull << 17, 0, EvUCEReleaseA, {}, true},
        {"release in MakeCall", CSTA_A_MAKECALL, 0, 1ull << 17, 0, EvUCEReleaseA, {}, false},
        {"release ack during API barge-in", CSTA_ESTABLISHED, 4, 0, 0, EvUCEReleaseAckB, {}, true},
        {"release while whispering", CSTA_ESTABLISHED, 5, 0, 0, EvUCEReleaseA, {}, false},
        {"CHMS while monitored", CSTA_ESTABLISHED, 1, 0, 0, EvUCECstaInfo, {{0, 17}}, true},
        {"other information while monitored", CSTA_ESTABLISHED, 1, 0, 0, EvUCECstaInfo, {{0, 16}}, false},
        {"answer", CSTA_ESTABLISHED, 5, CSTA_SCC_CONFERENCE, 0, EvUCEAnswer, {}, false},
    };
    for (const sFilterCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, c.state, [&](UceEvent*, UceDistributor* d) {
            g_pCstaSvcCtx->m_monitoringType = c.monitoring;
            g_pCstaSvcCtx->m_flags = c.flags;
            svc_data->m_side[1].m_flags = c.peerFlags;
            UceEventHandle<UceCallEvent> event;
            ASSERT_TRUE(event.get());
            event->set_event_id(static_cast<eUceEventID>(c.eventId));
            for (const auto& [offset, value] : c.words)
                std::memcpy(event->get_data() + offset, &value, sizeof value);
            EXPECT_EQ(CstaIgnoreLCSEventsIfNeeded(event.get(), d), c.ignored);
        });
    }
    // Ad-hoc conference information (type 44) owned by the other side's
    // model does not reach this side's machine.
    for (const int32_t owner : {static_cast<int32_t>(CSTA_B_MODEL_ID), static_cast<int32_t>(CSTA_A_MODEL_ID)})
    {
        inSide(0, CSTA_ESTABLISHED, [&](UceEvent* e, UceDistributor* d) {
            g_pCstaSvcCtx->m_monitoringType = 0;
            auto* current = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(current, nullptr);
            const int32_t type = UCE_MWCI_ADHOC_CONF_HOLD;
            std::memcpy(current->get_data() + 44, &type, sizeof type);
            UceEventHandle<UceCallEvent> event;
            ASSERT_TRUE(event.get());
            event->set_event_id(EvUCEMWCInfoA);
            event->set_owner_model_id(owner);
            EXPECT_EQ(CstaIgnoreLCSEventsIfNeeded(event.get(), d), owner != CSTA_A_MODEL_ID) << owner;
        });
    }
    // A media request with the large-conference service's data marks both
    // blocks and is ignored; the next plain media information is ignored.
    inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor* d) {
        g_pCstaSvcCtx->m_monitoringType = 0;
        g_pCstaSvcCtx->m_flags = 0;
        svc_data->m_side[1].m_flags = 0;
        UceEventHandle<UceCallEvent> event;
        ASSERT_TRUE(event.get());
        event->set_event_id(EvUCEMediaInfoA);
        const int32_t request = 0, instance = 3, indication = 5;
        const uint8_t flag = 1;
        std::memcpy(event->get_data() + 484, &request, sizeof request);
        std::memcpy(event->get_data() + 328, &instance, sizeof instance);
        std::memcpy(event->get_data() + 460, &flag, sizeof flag);
        std::memcpy(event->get_data() + 320, &indication, sizeof indication);
        EXPECT_TRUE(CstaIgnoreLCSEventsIfNeeded(event.get(), d));
        EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_IGNORE_LCS_EVENTS);
        EXPECT_TRUE(svc_data->m_side[1].m_flags & CSTA_IGNORE_LCS_EVENTS);
        UceEventHandle<UceCallEvent> next;
        ASSERT_TRUE(next.get());
        next->set_event_id(EvUCEMediaInfoA);
        EXPECT_TRUE(CstaIgnoreLCSEventsIfNeeded(next.get(), d));
    });
}

// A further SETUP on the A side: a make-call to a bound one-number device
// waits for the address complete while the SETUP still names the B party or
// its device, and then lets the next one pass; a SETUP processed anywhere but
// at the outgoing half call changes nothing.
TEST_F(CstaSharedHandlersTest, SecondSetupOfTheASide)
{
    inSide(0, CSTA_A_ORIGINATED, [&](UceEvent* e, UceDistributor* d) {
        cUceSetup& setup = deflectingSide(nullptr);
        setup.m_calledParty.init();
        setup.m_calledParty.setE164Address("2002");
        const uint64_t makeCallToOnd = 1ull << 43;
        g_pCstaSvcCtx->m_flags = makeCallToOnd;
        EXPECT_EQ(CstaAHandleSecondSetup(e, d), CSTA_NO_STATE_CHANGE);
        EXPECT_TRUE(g_pCstaSvcCtx->m_flags & makeCallToOnd) << "held back: the B party is called";
        setup.m_calledParty.init();
        setup.m_calledParty.setE164Address("2003");
        g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.setDn("2002");
        EXPECT_EQ(CstaAHandleSecondSetup(e, d), CSTA_NO_STATE_CHANGE) << "not at the outgoing half call";
        EXPECT_FALSE(g_pCstaSvcCtx->m_flags & makeCallToOnd) << "passed the hold-back";
        EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.getDn()), "2002") << "unchanged";
    });
}

// A further SETUP of a hunt-group call dequeued towards a destination while
// the B party's one-number device is the pilot: the new destination's
// one-number device is the routing destination, external when that device
// is an external party (whatever the external mark of its own device).
TEST_F(CstaSharedHandlersTest, SecondSetupGivesTheNewDestinationTheRoutingDestinationAsDevice)
{
    ASSERT_EQ(MLHG::mlhgSeedGroup("2900", 1), 0);
    struct Case
    {
        const char* name;
        uint8_t isExternal;   // the routing destination's entry
        uint8_t ondExternal;  // the external mark of the routing destination's own device
    } cases[] = {
        {"an external party", 1, 0},
        {"an internal party", 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        sOndGenericAddressElement ond{};
        asOwner(
            0, CSTA_A_ORIGINATED, 2, EvUCESetupCommon, [](UceEvent*, UceDistributor*) {},
            [&](UceEvent* e, UceDistributor* d) {
                deflectingSide(nullptr);
                sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
                side.m_currentState = CSTA_A_ORIGINATED;
                side.m_flags = CSTA_MLHG_CALL;
                side.m_mlhgAction = MLHG_ACTION_DEQUEUE;
                std::strcpy(side.m_device[CSTA_B_PARTY].OND.m_address, "2900");
                side.m_device[CSTA_ROUTING_DEVICE].init();
                side.m_device[CSTA_ROUTING_DEVICE].deviceID.setDn("2900");
                sCstaDeviceInfo& dest = side.m_device[CSTA_ROUTING_DEST];
                dest.init();
                dest.infoAvailability = 1;
                dest.deviceID.setDn("3001");
                std::strcpy(dest.FQN, "+15553001");
                dest.m_isCstaUID = c.isExternal;
                dest.OND.m_external = c.ondExternal;
                UceRWcontext->setStatusIndication3(UCE_IND3_OND_B_SIDE);
                EXPECT_EQ(CstaAHandleSecondSetup(e, d), CSTA_NO_STATE_CHANGE);
                ond = side.m_device[CSTA_NEW_DESTINATION].OND;
                UceRWcontext->clearStatusIndication3(UCE_IND3_OND_B_SIDE);
                side.m_device[CSTA_B_PARTY].OND = sOndGenericAddressElement{};
                side.m_flags = 0;
                side.m_mlhgAction = 0;
            });
        drain();
        EXPECT_STREQ(ond.m_address, "3001");
        EXPECT_STREQ(ond.m_ondFQN, "+15553001");
        EXPECT_EQ(ond.m_external, c.isExternal);
    }
}

// The key id of a role from the call side's prime number: a role whose
// device is a one-number device takes none, whatever the side's prime
// number; any other role takes it.
TEST_F(CstaSharedHandlersTest, KeyIdFromTheCallSideSkipsAOneNumberDevice)
{
    inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
        transfer(0, 0);
        ASSERT_EQ(UceRWcontext->setPrimeDn("2098", 0), 0);
        sCstaDeviceInfo& calling = g_pCstaSvcCtx->m_device[CSTA_CALLING];
        std::strcpy(calling.OND.m_address, "2003");
        EXPECT_FALSE(CstaSetKeyIdFromUceContext(CSTA_CALLING, 0)) << "a one-number device";
        EXPECT_EQ(calling.uKeyOrUID.primeDn[0], '\0');
        EXPECT_TRUE(CstaSetKeyIdFromUceContext(CSTA_ACTIVE, 0));
        EXPECT_NE(std::string(g_pCstaSvcCtx->m_device[CSTA_ACTIVE].uKeyOrUID.primeDn).find("2098"), std::string::npos);
        UceRWcontext->clearPrimeDn(0);
    });
}

// CSTA information of an idle B side by kind: do-not-disturb reports one
// FAILED (cause 50) and stays; the call-routing-service mark is set and
// cleared; of the location data the first and the latest response are kept
// for the call and reported after the side's DELIVERED; an unknown kind
// changes nothing.
TEST_F(CstaSharedHandlersTest, CstaInformationOfAnIdleBSide)
{
    auto inject = [&](UceEvent* e, UceDistributor* d, int32_t kind, size_t offset, int32_t value) {
        auto* callEvent = dynamic_cast<UceCallEvent*>(e);
        EXPECT_NE(callEvent, nullptr);
        std::memset(callEvent->get_data(), 0, sizeof(sCstaInfoData));
        std::memcpy(callEvent->get_data(), &kind, sizeof kind);
        std::memcpy(callEvent->get_data() + offset, &value, sizeof value);
        return CstaBIdleCstaInfo(e, d);
    };
    inSide(1, CSTA_IDLE, [&](UceEvent* e, UceDistributor* d) {
        deflectingSide(nullptr);
        EXPECT_EQ(inject(e, d, CSTAINFO_TYPE_DND, 8, 0), CSTA_NO_STATE_CHANGE);
        EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, 50);
        EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_FAILED_EVENT_SENT);
        EXPECT_EQ(inject(e, d, CSTAINFO_TYPE_CRS, 136, 2), CSTA_NO_STATE_CHANGE);
        EXPECT_TRUE(g_pCstaSvcCtx->m_flags2 & CSTA2_CRS_CALL);
        EXPECT_EQ(inject(e, d, CSTAINFO_TYPE_CRS, 136, 5), CSTA_NO_STATE_CHANGE);
        EXPECT_FALSE(g_pCstaSvcCtx->m_flags2 & CSTA2_CRS_CALL);
        g_pCstaSvcCtx->m_currentCstaCause = -1;
        EXPECT_EQ(inject(e, d, 1000, 8, 0), CSTA_NO_STATE_CHANGE);
        EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, -1) << "unknown kind";
        const auto code = [](const std::vector<uint8_t>& response) {
            int32_t v = -1;
            std::memcpy(&v, response.data() + 8, sizeof v);
            return v;
        };
        for (int32_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(inject(e, d, CSTAINFO_TYPE_ALI_RESPONSE, 8, i), CSTA_NO_STATE_CHANGE);
            EXPECT_EQ((g_pCstaSvcCtx->m_flags2 & CSTA2_ALI_SECOND_RESPONSE_BUFFERED) != 0, i > 0) << i;
        }
        const sCstaCallLocal* local = CstaFindCallLocal(UceCurrCtxname);
        ASSERT_NE(local, nullptr);
        ASSERT_EQ(local->m_aliResponses.size(), 2u) << "the first and the latest";
        EXPECT_EQ(code(local->m_aliResponses[0]), 0);
        EXPECT_EQ(code(local->m_aliResponses[1]), 2);
        EXPECT_TRUE(g_pCstaSvcCtx->m_flags2 & CSTA2_ALI_FIRST_RESPONSE_BUFFERED);
        CstaSendDelayedAliResponses(1, CSTA_STATE_ALERTING);
        EXPECT_FALSE(g_pCstaSvcCtx->m_flags2 & (CSTA2_ALI_FIRST_RESPONSE_BUFFERED | CSTA2_ALI_SECOND_RESPONSE_BUFFERED));
        local = CstaFindCallLocal(UceCurrCtxname);
        EXPECT_TRUE(!local || local->m_aliResponses.empty()) << "released";
    });
    size_t reported = 0;
    for (const sEv& ev : takeEvents())
        reported += ev.event == CSTA_EVENT_CALLINFORMATION ? 1 : 0;
    EXPECT_EQ(reported, 2u) << "the first and the latest location";
}

// Requests while the service is initiated: CLEARCONNECTION is accepted
// (cause 3) and releases the call; ANSWERCALL of a recall is refused unless
// the device allows the talk event, else answered once by the device's answer
// (cause 41) with no second answer later; any other request is refused.
TEST_F(CstaSharedHandlersTest, ServiceInitiatedRequests)
{
    inSide(0, CSTA_A_SVC_INITIATED, [&](UceEvent* e, UceDistributor* d) {
        deflectingSide(nullptr);
        current(CSTA_REQ_CLEARCONNECTION, 80);
        EXPECT_EQ(CstaASvcInitRequest(e, d), CSTA_NO_STATE_CHANGE);
        cUceRelease* release = nullptr;
        EXPECT_EQ(UceRWcontext->getBufferedReleaseMsg(release), 0);
        UceRWcontext->clearBufferedReleaseMsg();
    });
    expectAccepted(3);
    inSide(0, CSTA_A_SVC_INITIATED, [&](UceEvent* e, UceDistributor* d) {
        g_pCstaSvcCommonCtx->m_allowEvent = 0;
        current(CSTA_REQ_ANSWERCALL, 81);
        EXPECT_EQ(CstaASvcInitRequest(e, d), CSTA_NO_STATE_CHANGE);
    });
    expectRefused("privilegeViolationSpecifiedDevice");
    // The talk event is requested and supervised; the device's answer
    // settles the request once (cause 41).
    inSide(0, CSTA_A_SVC_INITIATED, [&](UceEvent* e, UceDistributor* d) {
        g_pCstaSvcCommonCtx->m_allowEvent = 1;
        current(CSTA_REQ_ANSWERCALL, 82);
        EXPECT_EQ(CstaASvcInitRequest(e, d), CSTA_NO_STATE_CHANGE);
        EXPECT_NE(CstaTimerMark(g_pCstaSvcCtx->m_timerId), 0u) << "supervised";
        static cUceAnswer answer;
        answer = cUceAnswer();
        answer.m_messageId = UCE_MSGTYPE_ANSWER;
        cUceBaseMsg* saved = UceCurrentMsg;
        UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&answer);
        g_pCstaSvcCtx->m_currentEvent = EvUCEAnswer;
        EXPECT_EQ(CstaASvcInitAnswer(e, d), CSTA_NO_STATE_CHANGE);
        EXPECT_EQ(g_pCstaSvcCommonCtx->m_allowEvent, 0) << "settled";
        EXPECT_EQ(CstaTimerMark(g_pCstaSvcCtx->m_timerId), 0u) << "supervision ended";
        EXPECT_EQ(CstaASvcInitAnswer(e, d), CSTA_NO_STATE_CHANGE) << "answered once";
        UceCurrentMsg = saved;
    });
    expectAccepted(41);
    expectNoResponse();
    inSide(0, CSTA_A_SVC_INITIATED, [&](UceEvent* e, UceDistributor* d) {
        current(CSTA_REQ_HOLDCALL, 83);
        EXPECT_EQ(CstaASvcInitRequest(e, d), CSTA_NO_STATE_CHANGE);
    });
    expectRefused("privilegeViolationSpecifiedDevice");
}

// A media-server intercept while the service is initiated reports FAILED
// with the intercept's cause: blocked 18, vacant 76, not registered 48; any
// other intercept reports nothing.
TEST_F(CstaSharedHandlersTest, MediaServerIntercepts)
{
    for (const auto& c : {std::pair<int32_t, int32_t>{302, 18}, {303, 76}, {319, 48}, {310, -1}})
    {
        const int32_t intercept = c.first;
        const int32_t cause = c.second;
        SCOPED_TRACE(intercept);
        inSide(0, CSTA_A_SVC_INITIATED, [&](UceEvent* e, UceDistributor* d) {
            deflectingSide(nullptr);
            g_pCstaSvcCtx->m_currentCstaCause = -1;
            auto* callEvent = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(callEvent, nullptr);
            std::memcpy(callEvent->get_data() + 32, &intercept, sizeof intercept);
            EXPECT_EQ(CstaAHandleMediaSrvrReq(e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, cause);
            EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_FAILED_EVENT_SENT) != 0, cause != -1);
        });
    }
}

// A failed silent-monitoring join while the service is initiated: a failed
// validation reports FAILED (cause 6) and releases, and refuses the
// application's JOINCALL with the service's error unless it is a barge-in;
// the service's failure with an undefined cause during a barge-in reports
// FAILED marked as barge-in initiated; any other failure changes nothing.
TEST_F(CstaSharedHandlersTest, ServiceInitiatedSilentMonitoringFailures)
{
    constexpr uint32_t kBargeInInitiated = 0x80000000u;
    const struct
    {
        const char* name;
        int32_t request;
        int32_t monitoring;
        int32_t silmType;
        int32_t silmCause;
        int next;
        const char* refusal;  // nullptr: no response
        int32_t category;
        bool failed;
        bool bargeInMark;
    } cases[] = {
        {"validation failed, JOINCALL", CSTA_REQ_JOINCALL, 1, 4, 0, CSTA_RELEASING, "resourceBusy",
         CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, true, false},
        {"validation failed, JOINCALL barge-in", CSTA_REQ_JOINCALL, 3, 4, 0, CSTA_RELEASING, nullptr, 0, true, false},
        {"validation failed, other request", CSTA_REQ_MAKECALL, 1, 4, 0, CSTA_RELEASING, nullptr, 0, true, false},
        {"failure during a barge-in", CSTA_REQ_JOINCALL, 3, 12, 0, CSTA_RELEASING, nullptr, 0, true, true},
        {"failure with another cause", CSTA_REQ_JOINCALL, 3, 12, 10, CSTA_NO_STATE_CHANGE, nullptr, 0, false, false},
        {"failure outside a barge-in", CSTA_REQ_JOINCALL, 1, 12, 0, CSTA_NO_STATE_CHANGE, nullptr, 0, false, false},
    };
    uint32_t id = 700;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, CSTA_A_SVC_INITIATED, [&](UceEvent* e, UceDistributor* d) {
            deflectingSide(nullptr);
            current(c.request, ++id);
            g_pCstaSvcCtx->m_monitoringType = c.monitoring;
            g_pCstaSvcCtx->m_currentCstaCause = -1;
            auto* callEvent = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(callEvent, nullptr);
            std::memset(callEvent->get_data(), 0, sizeof(sCstaInfoData));
            const std::pair<size_t, int32_t> words[] = {
                {0, 6}, {8, c.silmType}, {12, c.silmCause}, {16, 0}, {20, 7 /* the service's busy answer */}};
            for (const auto& [offset, value] : words)
                std::memcpy(callEvent->get_data() + offset, &value, sizeof value);
            EXPECT_EQ(CstaASvcInitCstaInfo(e, d), c.next);
            EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, c.failed ? 6 : -1);
        });
        // What reached the CTI server: the refusal, then the events.
        int responses = 0;
        std::string refusal;
        int32_t category = -1;
        std::vector<sEv> events;
        uint32_t eventInfo = 0;
        sUceReceived got;
        while (s_ctigate->receiveSent(got))
        {
            const uint8_t* cursor = got.body.data();
            size_t remaining = got.body.size();
            if (got.platformType == static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL))
            {
                cCstaResponse rsp;
                ASSERT_TRUE(rsp.Unflatten(cursor, remaining));
                ++responses;
                char text[64] = {};
                rsp.getCstaResultValue(text, sizeof text);
                refusal = text;
                rsp.getCstaResultCategory(category);
                continue;
            }
            if (got.platformType != static_cast<int32_t>(UCE_VYT_MSGTYPE_CSTA_EVENT_BUNDLE))
                continue;
            int32_t kind = 0;
            ASSERT_TRUE(CstaUnflattenBundleHead(cursor, remaining, kind));
            while (remaining > 0)
            {
                cCstaEventElement ev;
                ASSERT_TRUE(ev.Unflatten(cursor, remaining));
                sEv one{-1, -1, -1};
                ev.getEvent(one.event);
                ev.getCause(one.cause);
                ev.getState(one.state);
                int32_t info = 0;
                if (ev.getEventInfo(info))
                    eventInfo |= static_cast<uint32_t>(info);
                events.push_back(one);
            }
        }
        EXPECT_EQ(responses, c.refusal ? 1 : 0);
        if (c.refusal)
        {
            EXPECT_EQ(refusal, c.refusal);
            EXPECT_EQ(category, c.category);
        }
        ASSERT_EQ(events.size(), c.failed ? 1u : 0u);
        if (c.failed)
        {
            EXPECT_EQ(events[0].event, CSTA_EVENT_FAILED);
            EXPECT_EQ(events[0].cause, 6);
            EXPECT_EQ(events[0].state, CSTA_STATE_FAILED);
            EXPECT_EQ((eventInfo & kBargeInInitiated) != 0, c.bargeInMark);
        }
    }
}

// A silent-monitoring failure during a barge-in is reported with FAILED
// marked barge-in initiated, and the line that says so follows the event.
TEST_F(CstaSharedHandlersTest, ServiceInitiatedBargeInFailureIsTracedAfterItsEvent)
{
    std::string text;
    inSide(0, CSTA_A_SVC_INITIATED, [&](UceEvent* e, UceDistributor* d) {
        deflectingSide(nullptr);
        current(CSTA_REQ_JOINCALL, 790);
        g_pCstaSvcCtx->m_monitoringType = 3;
        cstaInfo(e, CSTAINFO_TYPE_SILENT_MONITOR, {{8, 12}, {12, 0}});
        const cCstaTraceFile trace("cstasvcinitbargein");
        EXPECT_EQ(CstaASvcInitCstaInfo(e, d), CSTA_RELEASING);
        text = trace.since();
    });
    drain();
    const std::size_t marked = text.find("cCstaEventBuilder::setEventInfo(). Set EVENT_INFO 0x80000000");
    const std::size_t line =
        text.find("] CstaASvcInitInfo: Send failed event with a special indication during barge-in\n");
    ASSERT_NE(marked, std::string::npos) << text;
    ASSERT_NE(line, std::string::npos) << text;
    EXPECT_LT(marked, line) << text;
}

// The silent-monitoring service's own records, raised by it on the call for
// the calling side while the CTI service is initiated: a failed validation
// of an application's join refuses the join with the service's error and
// reports FAILED (cause 6); a passed one reports nothing; the phone's join
// request stores the monitoring type it asks for.
TEST_F(CstaSharedHandlersTest, ServiceInitiatedTakesTheSilentMonitoringServicesRecords)
{
    using namespace silmService;
    const struct
    {
        const char* name;
        int32_t kind;  // silent-monitoring information type: 4 validation, 3 the phone's join
        int32_t result;
        int32_t monitoringAsked;
        const char* refusal;
        bool failed;
        int32_t monitoringAfter;
    } cases[] = {
        {"validation failed", 4, 0, 0, "resourceBusy", true, 1},
        {"validation passed", 4, 1, 0, nullptr, false, 1},
        {"the phone asks to monitor", 3, 0, 2, nullptr, false, 2},
    };
    uint32_t id = 760;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        drain();
        inSide(0, CSTA_A_SVC_INITIATED, [&](UceEvent*, UceDistributor* d) {
            // The calling side's model runs the service-initiated state.
            ASSERT_EQ(s_engine->serviceHost().set_service_state(CSTA_A_MODEL_ID, CSTA_A_SVC_INITIATED), 0);
            deflectingSide(nullptr);
            current(CSTA_REQ_JOINCALL, ++id);
            g_pCstaSvcCtx->m_monitoringType = c.kind == 3 ? 0 : 1;
            g_pCstaSvcCtx->m_currentCstaCause = -1;
            if (c.kind == 4)
            {
                cSilmCstaInfoSilmValidationCheck check;
                check.setresult(c.result);
                check.setrespCode(7);  // the service's busy answer
                EXPECT_EQ(SilmCstaInterface::raise(check, d), 1);
            }
            else
            {
                cSilmCstaInfoSilmJoinCall join;
                join.setmonitorType(c.monitoringAsked);
                EXPECT_EQ(SilmCstaInterface::raise(join, d), 1);
            }
        });
        int responses = 0;
        std::string refusal;
        std::vector<sEv> events;
        sUceReceived got;
        while (s_ctigate->receiveSent(got))
        {
            const uint8_t* cursor = got.body.data();
            size_t remaining = got.body.size();
            if (got.platformType == static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL))
            {
                cCstaResponse rsp;
                ASSERT_TRUE(rsp.Unflatten(cursor, remaining));
                ++responses;
                char text[64] = {};
                rsp.getCstaResultValue(text, sizeof text);
                refusal = text;
                continue;
            }
            if (got.platformType != static_cast<int32_t>(UCE_VYT_MSGTYPE_CSTA_EVENT_BUNDLE))
                continue;
            int32_t bundle = 0;
            ASSERT_TRUE(CstaUnflattenBundleHead(cursor, remaining, bundle));
            while (remaining > 0)
            {
                cCstaEventElement ev;
                ASSERT_TRUE(ev.Unflatten(cursor, remaining));
                sEv one{-1, -1, -1};
                ev.getEvent(one.event);
                ev.getCause(one.cause);
                ev.getState(one.state);
                events.push_back(one);
            }
        }
        EXPECT_EQ(responses, c.refusal ? 1 : 0);
        if (c.refusal)
        {
            EXPECT_EQ(refusal, c.refusal);
        }
        ASSERT_EQ(events.size(), c.failed ? 1u : 0u);
        if (c.failed)
        {
            EXPECT_EQ(events[0].event, CSTA_EVENT_FAILED);
            EXPECT_EQ(events[0].cause, 6);
            EXPECT_EQ(events[0].state, CSTA_STATE_FAILED);
        }
        if (!c.failed)
            inSide(0, CSTA_A_SVC_INITIATED, [&](UceEvent*, UceDistributor*) {
                EXPECT_EQ(g_pCstaSvcCtx->m_monitoringType, c.monitoringAfter);
            });
    }
}

// The silent-monitoring service's release acknowledgement (its own record,
// raised as it raises it) on a releasing calling side: an application's
// barge-in (monitoring type 4) is over, the side reports its monitoring
// session's end and its service ends; any other monitoring type leaves the
// side releasing.
TEST_F(CstaSharedHandlersTest, ReleasingSideEndsWithTheSilentMonitoringServicesReleaseAck)
{
    using namespace silmService;
    const struct
    {
        int32_t monitoring;
        bool ends;
    } cases[] = {{1, false}, {4, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.monitoring);
        drain();
        inSide(0, CSTA_RELEASING, [&](UceEvent*, UceDistributor* d) {
            ASSERT_EQ(s_engine->serviceHost().set_service_state(CSTA_A_MODEL_ID, CSTA_RELEASING), 0);
            g_pCstaSvcCtx->m_monitoringType = c.monitoring;
            // As the API monitoring's release report fills it: the reported
            // call, the supervisor's, the monitored and the other call, and
            // the supervisor as the reporting device, for the calling side.
            // The calling side's model takes it once this event is done.
            cSilmCstaInfoReleaseAck ack;
            ack.populate(UceCurrCtxname, UceCurrCtxname, UceCurrCtxname, UceCurrCtxname, 0);
            ack.setDestination(0);
            EXPECT_EQ(SilmCstaInterface::raise(ack, d), 1);
        });
        int16_t after = -2;
        inSide(0, CSTA_RELEASING, [&](UceEvent*, UceDistributor*) {
            after = s_engine->serviceHost().get_service_state(CSTA_A_MODEL_ID);
        });
        EXPECT_EQ(after == CSTA_RELEASING, !c.ends) << after;
        takeEvents();
    }
}

// CSTA information while the service is initiated: the phone's
// silent-monitoring request sets the monitoring type once; a failed
// validation reports FAILED (cause 6) and the side releases; a broadcast call
// reports ORIGINATED at once with the receivers as one device.
TEST_F(CstaSharedHandlersTest, ServiceInitiatedInformation)
{
    auto inject = [&](UceEvent* e, UceDistributor* d, std::vector<std::pair<size_t, int32_t>> words) {
        auto* callEvent = dynamic_cast<UceCallEvent*>(e);
        EXPECT_NE(callEvent, nullptr);
        std::memset(callEvent->get_data(), 0, sizeof(sCstaInfoData));
        for (const auto& [offset, value] : words)
            std::memcpy(callEvent->get_data() + offset, &value, sizeof value);
        return CstaASvcInitCstaInfo(e, d);
    };
    inSide(0, CSTA_A_SVC_INITIATED, [&](UceEvent* e, UceDistributor* d) {
        deflectingSide(nullptr);
        g_pCstaSvcCtx->m_monitoringType = 0;
        EXPECT_EQ(inject(e, d, {{0, 6}, {8, 3}, {24, 5}}), CSTA_NO_STATE_CHANGE);
        EXPECT_EQ(g_pCstaSvcCtx->m_monitoringType, 5);
        EXPECT_EQ(inject(e, d, {{0, 6}, {8, 3}, {24, 2}}), CSTA_NO_STATE_CHANGE);
        EXPECT_EQ(g_pCstaSvcCtx->m_monitoringType, 5) << "set once";
        EXPECT_EQ(inject(e, d, {{0, 6}, {8, 4}, {16, 1}}), CSTA_NO_STATE_CHANGE) << "validation passed";
        EXPECT_EQ(inject(e, d, {{0, 6}, {8, 4}, {16, 0}}), CSTA_RELEASING);
        EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, 6);
        sUceDisplayInfo receivers;
        receivers.init();
        receivers.m_number.m_numInfo.m_number.setDn("5557100");
        ASSERT_NE(UceRWcontext->setInternalDisplay(receivers, 1), 0);
        g_pCstaSvcCtx->m_device[CSTA_B_PARTY].init();
        EXPECT_EQ(inject(e, d, {{0, 24}}), CSTA_A_ORIGINATED);
        EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_BROADCAST_CALL);
        EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, 0);
        const sCstaDeviceInfo& bParty = g_pCstaSvcCtx->m_device[CSTA_B_PARTY];
        EXPECT_EQ(std::string(bParty.deviceID.getDn()), "BCC1") << "the receivers as one device";
        EXPECT_EQ(std::string(bParty.m_display.m_numInfo.m_number.getDn()), "5557100");
        receivers.init();
        UceRWcontext->setInternalDisplay(receivers, 1);
        EXPECT_EQ(inject(e, d, {{0, 1000}}), CSTA_NO_STATE_CHANGE);
    });
}

namespace
{
struct sMediaWaitCase
{
    const char* name;
    int32_t side;
    int32_t type;       // CSTA information kind
    int32_t result;     // 1 finished, 2 failed
    int32_t indicator;  // the side the renegotiation concerns
    int32_t update;     // the media-update mark
    uint64_t held3;     // held indications of the call (set 3)
    int32_t next;
};
}  // namespace

// Answered, waiting for the media: the renegotiation's end reports the
// answer and moves the side on (to Holding or Held when a hold happened
// meanwhile); information of another kind, an unknown result or mark, or a
// finished renegotiation of the other side leaves the side waiting. The
// supervision timer's expiry reports the answer all the same.
TEST_F(CstaSharedHandlersTest, AnsweredWaitForMediaEnds)
{
    const sMediaWaitCase cases[] = {
        {"A finished", 0, 20, 1, 0, 0, 0, CSTA_ESTABLISHED},
        {"B finished", 1, 20, 1, 0, 0, 0, CSTA_ESTABLISHED},
        {"A failed on B's leg", 0, 20, 2, 1, 0, 0, CSTA_ESTABLISHED},
        {"B failed", 1, 20, 2, 0, 1, 0, CSTA_ESTABLISHED},
        {"finished for the other side", 0, 20, 1, 1, 0, 0, CSTA_NO_STATE_CHANGE},
        {"unknown result", 0, 20, 3, 0, 0, 0, CSTA_NO_STATE_CHANGE},
        {"unknown mark", 1, 20, 1, 0, 2, 0, CSTA_NO_STATE_CHANGE},
        {"other information", 0, 17, 1, 0, 0, 0, CSTA_NO_STATE_CHANGE},
        {"A holds meanwhile", 0, 20, 1, 0, 0, kBSideHeld, CSTA_HOLDING},
        {"A held meanwhile", 0, 20, 1, 0, 0, kASideHeld, CSTA_HELD},
        {"both hold", 1, 20, 2, 0, 0, kASideHeld | kBSideHeld, CSTA_HOLDING},
    };
    for (const sMediaWaitCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(c.side, CSTA_ANSWERED_WAIT_FOR_MEDIA, [&](UceEvent* e, UceDistributor* d) {
            auto* event = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(event, nullptr);
            uint8_t* data = event->get_data();
            std::memset(data, 0, 32);
            std::memcpy(data, &c.type, 4);
            std::memcpy(data + 8, &c.result, 4);
            std::memcpy(data + 16, &c.indicator, 4);
            std::memcpy(data + 24, &c.update, 4);
            UceRWcontext->clearStatusIndication3(kASideHeld | kBSideHeld);
            UceRWcontext->setStatusIndication3(c.held3);
            EXPECT_EQ(CstaAnsweredWaitForMediaCstaInfo(e, d), c.next);
            UceRWcontext->clearStatusIndication3(kASideHeld | kBSideHeld);
        });
    }
    for (int32_t side : {0, 1})
        inSide(side, CSTA_ANSWERED_WAIT_FOR_MEDIA, [&](UceEvent* e, UceDistributor* d) {
            EXPECT_EQ(CstaAnsweredWaitForMediaTimeout(e, d), CSTA_ESTABLISHED) << side;
        });
}

// The answer after the media: a call that came through a hunt group (the
// last redirecting device's one-number device is the group's pilot, known by
// its number whatever its fully qualified form) is reported ESTABLISHED as
// redirected; another call keeps its cause.
TEST_F(CstaSharedHandlersTest, AnsweredWaitForMediaReportsACallThroughAHuntGroupAsRedirected)
{
    ASSERT_EQ(MLHG::mlhgSeedGroup("2901", 1), 0);
    for (const char* redirecting : {"2901", "2902"})
    {
        SCOPED_TRACE(redirecting);
        inSide(0, CSTA_ANSWERED_WAIT_FOR_MEDIA, [&](UceEvent* e, UceDistributor* d) {
            auto* event = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(event, nullptr);
            uint8_t* data = event->get_data();
            std::memset(data, 0, 32);
            const int32_t kind = 20;
            const int32_t finished = 1;
            std::memcpy(data, &kind, 4);
            std::memcpy(data + 8, &finished, 4);
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_flags = 0;
            side.m_flags2 = 0;
            side.m_mlhgAction = 0;
            side.m_currentCstaCause = 0;
            side.m_device[CSTA_LAST_REDIRECTING].init();
            std::strcpy(side.m_device[CSTA_LAST_REDIRECTING].OND.m_address, redirecting);
            std::snprintf(side.m_device[CSTA_LAST_REDIRECTING].OND.m_ondFQN,
                          sizeof side.m_device[CSTA_LAST_REDIRECTING].OND.m_ondFQN, "+1555%s", redirecting);
            UceRWcontext->clearStatusIndication3(kASideHeld | kBSideHeld);
            EXPECT_EQ(CstaAnsweredWaitForMediaCstaInfo(e, d), CSTA_ESTABLISHED);
            side.m_device[CSTA_LAST_REDIRECTING].init();
        });
        bool found = false;
        for (const sEv& ev : takeEvents())
            if (ev.event == CSTA_EVENT_ESTABLISHED)
            {
                found = true;
                EXPECT_EQ(ev.cause, std::string(redirecting) == "2901" ? 17 : 0);
            }
        EXPECT_TRUE(found);
    }
}

// The calling side's release request while an application's make-call
// through the caller's one-number device is pending: refused at once by the
// cause the make-call stored, the one-number device cleared, the side back
// to Idle. Without the one-number device, or in another state, only the
// timer stops; without any RELEASE nothing changes.
TEST_F(CstaSharedHandlersTest, CallingSideReleaseRequestRefusesAMakeCall)
{
    struct sCase
    {
        int32_t cause;
        int32_t category;
        const char* text;
    } refusals[] = {
        {25, CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "resourceBusy"},
        {56, CSTA_RESULT_OPERATION_ERRORS, "requestIncompatibleWithCallingDevice"},
        {3, CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationCallingDevice"},
    };
    uint32_t id = 300;
    for (const sCase& c : refusals)
    {
        SCOPED_TRACE(c.text);
        inSide(0, CSTA_A_MAKECALL, [&](UceEvent* e, UceDistributor* d) {
            cUceRelease release;
            ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            UceRWcontext->set3pccCallType(2);
            std::strcpy(g_pCstaSvcCtx->m_device[CSTA_A_PARTY].OND.m_address, "5552999");
            pending(CSTA_REQ_MAKECALL, ++id);
            g_pCstaSvcCtx->m_currentCstaCause = c.cause;
            EXPECT_EQ(CstaAHandleReleaseReqA(e, d), CSTA_IDLE);
            EXPECT_TRUE(g_pCstaSvcCtx->m_device[CSTA_A_PARTY].OND.isNull());
            UceRWcontext->clearBufferedReleaseMsg();
            UceRWcontext->set3pccCallType(0);
        });
        expectRefused(c.text, c.category);
    }
    for (const int32_t state : {static_cast<int32_t>(CSTA_A_MAKECALL), static_cast<int32_t>(CSTA_ESTABLISHED)})
        inSide(0, state, [&](UceEvent* e, UceDistributor* d) {
            cUceRelease release;
            ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            UceRWcontext->set3pccCallType(2);
            pending(CSTA_REQ_MAKECALL, ++id);
            g_pCstaSvcCtx->m_flags |= CSTA_RELEASEB;
            EXPECT_EQ(CstaAHandleReleaseReqA(e, d), CSTA_NO_STATE_CHANGE) << state;
            EXPECT_FALSE(g_pCstaSvcCtx->m_flags & CSTA_RELEASEB) << "cleared with the request";
            UceRWcontext->clearBufferedReleaseMsg();
            UceRWcontext->set3pccCallType(0);
        });
    inSide(1, CSTA_ESTABLISHED, [&](UceEvent* e, UceDistributor* d) {
        g_pCstaSvcCtx->m_flags |= CSTA_RELEASEB;
        EXPECT_EQ(CstaBHandleReleaseReqA(e, d), CSTA_NO_STATE_CHANGE);
        EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_RELEASEB) << "no RELEASE: nothing changed";
    });
    expectNoResponse();
}

// What else the calling side's release request settles. A RELEASE of a
// gateway reroute during an application's make-call only marks the reroute
// (the request is not refused, the timer and the transfer release mark
// stay); a pending clear-connection is not refused either. A recall after a
// handover to the one-number device that D1's release made impossible is
// reported as FAILED (cause 25) on the A side only while it is Holding and
// on the B side only while it is Held. The B side of a blind transfer that
// is D3 reports a released recall (reason 27) as FAILED with cause 69 each
// time, as the FAILED mark is not set on that path, and drops the transfer
// mark only when it came from Offered.
TEST_F(CstaSharedHandlersTest, CallingSideReleaseRequestReroutesRecallsAndBlindTransfers)
{
    const auto withRelease = [](int32_t reason, bool reroute, const auto& body) {
        cUceRelease release;
        release.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
        release.m_causeValue = 16;
        release.releaseReason = reason;
        if (reroute)
        {
            release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
            release.m_internalReleaseReason = UCE_RELEASE_REASON_REROUTE_ON_SIP;
            release.m_sipReRouteInd = SIP_REROUTE_ANOTHER_ROUTE;
        }
        ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
        body();
        UceRWcontext->clearBufferedReleaseMsg();
    };
    uint32_t id = 700;
    struct sMakeCall
    {
        const char* name;
        bool reroute;
        int32_t request;
        bool rerouteMark;
        bool releaseBAfter;
    } makeCalls[] = {
        {"gateway reroute", true, CSTA_REQ_MAKECALL, true, true},
        {"clear-connection pending", false, CSTA_REQ_CLEARCONNECTION, false, false},
    };
    for (const sMakeCall& c : makeCalls)
    {
        SCOPED_TRACE(c.name);
        inSide(0, CSTA_A_MAKECALL, [&](UceEvent* e, UceDistributor* d) {
            withRelease(0, c.reroute, [&] {
                UceRWcontext->set3pccCallType(2);
                std::strcpy(g_pCstaSvcCtx->m_device[CSTA_A_PARTY].OND.m_address, "5552999");
                pending(c.request, ++id);
                g_pCstaSvcCtx->m_flags = CSTA_RELEASEB;
                g_pCstaSvcCtx->m_flags2 = 0;
                g_pCstaSvcCtx->m_currentCstaCause = 25;
                EXPECT_EQ(CstaAHandleReleaseReqA(e, d), CSTA_NO_STATE_CHANGE);
                EXPECT_EQ((g_pCstaSvcCtx->m_flags2 & CSTA2_GATEWAY_REROUTE) != 0, c.rerouteMark);
                EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_RELEASEB) != 0, c.releaseBAfter);
                EXPECT_EQ(g_pCstaSvcCtx->m_request, c.request) << "not answered";
                EXPECT_FALSE(g_pCstaSvcCtx->m_device[CSTA_A_PARTY].OND.isNull());
                g_pCstaSvcCtx->m_device[CSTA_A_PARTY].OND = {};
                g_pCstaSvcCtx->m_flags = 0;
                g_pCstaSvcCtx->m_flags2 = 0;
                g_pCstaSvcCtx->m_request = CSTA_REQ_INIT;
                UceRWcontext->set3pccCallType(0);
            });
        });
        expectNoResponse();
        EXPECT_TRUE(takeEvents().empty());
    }

    struct sRecall
    {
        int32_t side;
        int32_t state;
        bool reported;
    } recalls[] = {
        {0, CSTA_HOLDING, true},
        {0, CSTA_HELD, false},
        {1, CSTA_HELD, true},
        {1, CSTA_HOLDING, false},
    };
    for (const sRecall& c : recalls)
    {
        SCOPED_TRACE(std::to_string(c.side) + "/" + std::to_string(c.state));
        inSide(c.side, c.state, [&](UceEvent* e, UceDistributor* d) {
            // (The transfer picture drops any buffered RELEASE: made first.)
            transfer(CSTA_CT_FAIL | CSTA_RELEASEB, 1, 0, CSTA2_HANDOVER_TO_OND);
            withRelease(0, false, [&] {
                sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
                side.m_currentCstaCause = 82;
                const int got = c.side == 0 ? CstaAHandleReleaseReqA(e, d) : CstaBHandleReleaseReqA(e, d);
                EXPECT_EQ(got, CSTA_NO_STATE_CHANGE);
                EXPECT_EQ((side.m_flags & CSTA_FAILED_EVENT_SENT) != 0, c.reported);
                EXPECT_EQ(side.m_currentCstaCause, c.reported ? 25 : 82);
                EXPECT_FALSE(side.m_flags & CSTA_RELEASEB);
                side.m_flags = 0;
                side.m_flags2 = 0;
                side.m_currentCstaCause = 0;
            });
        });
        const std::vector<sEv> events = takeEvents();
        if (c.reported)
        {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].event, CSTA_EVENT_FAILED);
            EXPECT_EQ(events[0].cause, 25);
            EXPECT_EQ(events[0].state, CSTA_STATE_CONNECTED);
        }
        else
            EXPECT_TRUE(events.empty());
    }

    struct sBlind
    {
        int32_t reason;
        int32_t previous;
        int failedEvents;  // over two release requests
        bool markAfter;
    } blinds[] = {
        {27, CSTA_B_OFFERED, 2, false},
        {27, CSTA_DELIVERED, 2, true},
        {16, CSTA_B_OFFERED, 0, false},
    };
    for (const sBlind& c : blinds)
    {
        SCOPED_TRACE(std::to_string(c.reason) + "/" + std::to_string(c.previous));
        inSide(1, CSTA_ESTABLISHED, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            withRelease(c.reason, false, [&] {
                sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
                for (int i = 0; i < 2; ++i)
                {
                    side.m_flags = CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL;
                    side.m_previousState = c.previous;
                    ASSERT_EQ(CstaGetDeviceId(), 3) << "the transferred-to side";
                    EXPECT_EQ(CstaBHandleReleaseReqA(e, d), CSTA_NO_STATE_CHANGE);
                    EXPECT_FALSE(side.m_flags & CSTA_FAILED_EVENT_SENT);
                    EXPECT_EQ((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) != 0, c.markAfter);
                }
                side.m_flags = 0;
                side.m_currentCstaCause = 0;
            });
        });
        int failed = 0;
        for (const sEv& ev : takeEvents())
            if (ev.event == CSTA_EVENT_FAILED)
            {
                ++failed;
                EXPECT_EQ(ev.cause, 69);
                EXPECT_EQ(ev.state, CSTA_STATE_FAILED);
            }
        EXPECT_EQ(failed, c.failedEvents);
    }
}

// The hold service's report by the side's state: who held or retrieved
// (the own side, the partner, a side that is neither) and whether that
// party is itself held decide the next state; a report that does not fit
// the state changes nothing.
TEST_F(CstaSharedHandlersTest, HoldReportsByState)
{
    struct sCase
    {
        int32_t state;
        int32_t type;
        int32_t active;  // relative: 0 own side, 1 partner, 2 the value 2
        uint8_t held;
        int next;
    } cases[] = {
        {CSTA_ESTABLISHED, UCE_CHMS_HOLD, 0, 0, CSTA_HOLDING},
        {CSTA_ESTABLISHED, UCE_CHMS_HOLD, 1, 0, CSTA_HELD},
        {CSTA_ESTABLISHED, UCE_CHMS_HOLD, 2, 0, CSTA_HELD},
        {CSTA_ESTABLISHED, UCE_CHMS_RETRIEVE, 0, 0, CSTA_NO_STATE_CHANGE},
        {CSTA_HOLDING, UCE_CHMS_HOLD, 1, 1, CSTA_NO_STATE_CHANGE},
        {CSTA_HOLDING, UCE_CHMS_HOLD, 0, 0, CSTA_NO_STATE_CHANGE},
        {CSTA_HOLDING, UCE_CHMS_RETRIEVE, 0, 1, CSTA_HELD},
        {CSTA_HOLDING, UCE_CHMS_RETRIEVE, 0, 0, CSTA_ESTABLISHED},
        {CSTA_HOLDING, UCE_CHMS_RETRIEVE, 1, 0, CSTA_NO_STATE_CHANGE},
        {CSTA_HOLDING, UCE_CHMS_RETRIEVE, 2, 0, CSTA_NO_STATE_CHANGE},
        {CSTA_HOLDING, 2, 0, 0, CSTA_NO_STATE_CHANGE},
        {CSTA_HELD, UCE_CHMS_HOLD, 0, 1, CSTA_HOLDING},
        {CSTA_HELD, UCE_CHMS_HOLD, 1, 0, CSTA_NO_STATE_CHANGE},
        {CSTA_HELD, UCE_CHMS_RETRIEVE, 1, 0, CSTA_ESTABLISHED},
        {CSTA_HELD, UCE_CHMS_RETRIEVE, 0, 0, CSTA_NO_STATE_CHANGE},
        {CSTA_HELD, 2, 1, 0, CSTA_NO_STATE_CHANGE},
        {CSTA_RELEASING, UCE_CHMS_HOLD, 0, 0, CSTA_NO_STATE_CHANGE},
    };
    for (const sCase& c : cases)
        for (int32_t side : {0, 1})
        {
            SCOPED_TRACE(std::to_string(&c - cases) + " side " + std::to_string(side));
            inSide(side, c.state, [&](UceEvent* e, UceDistributor*) {
                auto* event = dynamic_cast<UceCallEvent*>(e);
                ASSERT_NE(event, nullptr);
                sUceChmsInfo info{};
                info.m_CstaInfoType = CSTAINFO_TYPE_CHMS;
                info.m_activeSide = c.active == 2 ? 2 : (c.active == 0 ? side : 1 - side);
                info.m_chmsType = c.type;
                info.m_chmsHeld = c.held;
                std::memcpy(event->get_data(), &info, sizeof info);
                EXPECT_EQ(CstaChmsHeldRetrieveEvent(e), c.next);
                info.m_CstaInfoType = CSTAINFO_TYPE_MEDIA_RENEGOTIATION;
                std::memcpy(event->get_data(), &info, sizeof info);
                EXPECT_EQ(CstaChmsHeldRetrieveEvent(e), CSTA_NO_STATE_CHANGE) << "not a hold report";
            });
        }
    // A keyset line's retrieve: ESTABLISHED, Held while the retrieving own
    // party is still held, the state kept while the partner still holds.
    const struct
    {
        int32_t active;
        uint8_t held;
        int next;
    } keyset[] = {{0, 0, CSTA_ESTABLISHED}, {0, 1, CSTA_HELD}, {1, 1, CSTA_NO_STATE_CHANGE}};
    for (const auto& k : keyset)
        inSide(0, CSTA_HELD, [&](UceEvent* e, UceDistributor*) {
            auto* event = dynamic_cast<UceCallEvent*>(e);
            sUceChmsInfo info{};
            info.m_CstaInfoType = CSTAINFO_TYPE_CHMS;
            info.m_activeSide = k.active;
            info.m_chmsType = UCE_CHMS_RETRIEVE;
            info.m_chmsHeld = k.held;
            std::memcpy(event->get_data(), &info, sizeof info);
            EXPECT_EQ(CstaChmsKeysetHeldRetrieveEvent(event), k.next);
            info.m_chmsType = UCE_CHMS_HOLD;
            std::memcpy(event->get_data(), &info, sizeof info);
            EXPECT_EQ(CstaChmsKeysetHeldRetrieveEvent(event), CSTA_NO_STATE_CHANGE) << "a keyset hold";
        });
}

// The TPCC service's answer in the three connected states: a plain hold
// or retrieve answered once (positive or "resourceBusy"); a transfer's
// answer by the state's rules; an answer of the other type, or one that
// finds no request waiting, changes nothing and answers nothing.
TEST_F(CstaSharedHandlersTest, TpccAnswersInTheConnectedStates)
{
    struct sCase
    {
        int32_t state;
        int32_t type;
        bool success;
        uint64_t flags;
        uint64_t flags2;
        int32_t request;  // waiting, or CSTA_REQ_INIT for none
        int respond;      // 1 positive, 0 negative, -1 none
        int next;
    } cases[] = {
        {CSTA_ESTABLISHED, UCE_TPCC_ANSWER_HOLD, true, 0, 0, CSTA_REQ_HOLDCALL, 1, CSTA_NO_STATE_CHANGE},
        {CSTA_ESTABLISHED, UCE_TPCC_ANSWER_HOLD, false, 0, 0, CSTA_REQ_HOLDCALL, 0, CSTA_NO_STATE_CHANGE},
        {CSTA_ESTABLISHED, UCE_TPCC_ANSWER_RETRIEVE, true, 0, 0, CSTA_REQ_HOLDCALL, -1, CSTA_NO_STATE_CHANGE},
        {CSTA_ESTABLISHED, UCE_TPCC_ANSWER_HOLD, true, 0, 0, CSTA_REQ_INIT, -1, CSTA_NO_STATE_CHANGE},
        {CSTA_HOLDING, UCE_TPCC_ANSWER_RETRIEVE, true, 0, 0, CSTA_REQ_RETRIEVECALL, 1, CSTA_NO_STATE_CHANGE},
        {CSTA_HOLDING, UCE_TPCC_ANSWER_HOLD, false, 0, 0, CSTA_REQ_ALTERNATECALL, 0, CSTA_NO_STATE_CHANGE},
        {CSTA_HOLDING, UCE_TPCC_ANSWER_RETRIEVE, true, CSTA_SINGLESTEPTRANSFER, 0, CSTA_REQ_RETRIEVECALL, 1,
         CSTA_NO_STATE_CHANGE},
        {CSTA_HOLDING, UCE_TPCC_ANSWER_RETRIEVE, true, CSTA_TRANSFERTOVM, 0, CSTA_REQ_RETRIEVECALL, -1,
         CSTA_NO_STATE_CHANGE},
        {CSTA_HOLDING, UCE_TPCC_ANSWER_RETRIEVE, false, CSTA_SINGLESTEPTRANSFER, 0, CSTA_REQ_RETRIEVECALL, -1,
         CSTA_ESTABLISHED},
        {CSTA_HELD, UCE_TPCC_ANSWER_HOLD, true, 0, 0, CSTA_REQ_HOLDCALL, 1, CSTA_NO_STATE_CHANGE},
        {CSTA_HELD, UCE_TPCC_ANSWER_RETRIEVE, true, CSTA_SINGLESTEPTRANSFER, 0, CSTA_REQ_HOLDCALL, -1,
         CSTA_NO_STATE_CHANGE},
        {CSTA_HELD, UCE_TPCC_ANSWER_HOLD, false, CSTA_SINGLESTEPTRANSFER, CSTA2_HANDOVER_TO_OND, CSTA_REQ_HOLDCALL, -1,
         CSTA_ESTABLISHED},
        // A silent handover's hold that failed ends the engine's handover
        // mark, whichever of the two kinds asked for it.
        {CSTA_ESTABLISHED, UCE_TPCC_ANSWER_HOLD, false, CSTA_SINGLESTEPTRANSFER, CSTA2_HANDOVER_TO_OND,
         CSTA_REQ_SILENT_HANDOVER, -1, CSTA_NO_STATE_CHANGE},
        {CSTA_ESTABLISHED, UCE_TPCC_ANSWER_HOLD, false, CSTA_SINGLESTEPTRANSFER, CSTA2_HANDOVER_TO_OND,
         CSTA_REQ_SILENT_HANDOVER_AUTO, -1, CSTA_NO_STATE_CHANGE},
    };
    constexpr uint64_t kHandoverIndication = 0x2000000000000ull;
    uint32_t id = 400;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(&c - cases));
        inSide(0, c.state, [&](UceEvent* e, UceDistributor* d) {
            auto* event = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(event, nullptr);
            sUceTpccResponse answer{};
            answer.m_requestType = c.type;
            answer.m_success = c.success ? 1 : 0;
            std::memcpy(event->get_data(), &answer, sizeof answer);
            if (c.request != CSTA_REQ_INIT)
                pending(c.request, ++id);
            g_pCstaSvcCtx->m_flags = c.flags;
            g_pCstaSvcCtx->m_flags2 = c.flags2;
            g_pCstaSvcCtx->m_previousState = CSTA_ESTABLISHED;
            UceRWcontext->setStatusIndication3(kHandoverIndication);
            const int got = c.state == CSTA_ESTABLISHED ? CstaEstablishedTpccResp(e, d)
                            : c.state == CSTA_HOLDING   ? CstaHoldingTpccResp(e, d)
                                                        : CstaHeldTpccResp(e, d);
            EXPECT_EQ(got, c.next);
            EXPECT_EQ(UceRWcontext->checkStatusIndication3(kHandoverIndication), !(c.flags2 & CSTA2_HANDOVER_TO_OND))
                << "the handover mark goes only with a failed handover";
            UceRWcontext->clearStatusIndication3(kHandoverIndication);
            g_pCstaSvcCtx->m_flags = 0;
            g_pCstaSvcCtx->m_flags2 = 0;
            g_pCstaSvcCtx->m_request = CSTA_REQ_INIT;
        });
        if (c.respond == 1)
            expectAccepted(2);
        else if (c.respond == 0)
            expectRefused("resourceBusy", CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS);
        expectNoResponse();
    }
}

// The called side's release request by the release's cause, reason and the
// call's marks, on both sides: a busy B is reported by B's side at once
// (cause 15) and by A's only at the acknowledgement (A marks the busy); an
// unregistered B is reported "destination out of order" (18) unless A's
// release is a normal clearing; a forwarding on busy by a 302 reports
// nothing (A records the forwarding, B waits for the routing response); a
// gateway reroute only marks the reroute; a WAN or admission-control
// reroute records the forwarding with causes 69 and 67.
TEST_F(CstaSharedHandlersTest, CalledSideReleaseCauseTable)
{
    constexpr uint64_t kUnregistered = 0x800, kCfdaBy302 = 0x800000;
    constexpr uint64_t kLooked = CSTA_FAILED_EVENT_SENT | CSTA_RELEASEB | CSTA_FORWARD_IN_PROGRESS | CSTA_RELEASE_REQ_B;
    struct sCase
    {
        const char* name;
        int32_t side;
        int32_t reason;  // 0: none
        int32_t cause;
        int32_t internalReason;
        uint64_t ind3;
        int next;
        uint64_t flags;        // of kLooked
        bool rerouteMark;      // CSTA2_GATEWAY_REROUTE
        int32_t forwardType;   // -1: not looked at
        int32_t failedCause;   // -1: no FAILED
    } cases[] = {
        {"A: busy", 0, 5, 17, 0, 0, CSTA_NO_STATE_CHANGE, CSTA_RELEASE_REQ_B, false, -1, -1},
        {"A: unregistered B", 0, 0, 20, 0, kUnregistered, CSTA_NO_STATE_CHANGE, CSTA_RELEASEB | CSTA_FAILED_EVENT_SENT,
         false, -1, 18},
        {"A: unregistered B, normal clearing", 0, 0, 16, 0, kUnregistered, CSTA_NO_STATE_CHANGE, CSTA_RELEASEB, false,
         -1, -1},
        {"A: forwarding on busy", 0, 5, 17, 0, kCfdaBy302, CSTA_NO_STATE_CHANGE,
         CSTA_RELEASEB | CSTA_FORWARD_IN_PROGRESS, false, 15, -1},
        {"A: gateway reroute", 0, 18, 16, UCE_RELEASE_REASON_REROUTE_ON_SIP, 0, CSTA_NO_STATE_CHANGE, CSTA_RELEASEB,
         true, -1, -1},
        {"A: WAN reroute", 0, 0, 38, 0, 0, CSTA_NO_STATE_CHANGE, CSTA_RELEASEB | CSTA_FORWARD_IN_PROGRESS, false, 69, -1},
        {"A: admission-control reroute", 0, 0, 47, 0, 0, CSTA_NO_STATE_CHANGE,
         CSTA_RELEASEB | CSTA_FORWARD_IN_PROGRESS, false, 67, -1},
        {"B: busy", 1, 5, 17, 0, 0, CSTA_NO_STATE_CHANGE, CSTA_FAILED_EVENT_SENT, false, -1, 15},
        {"B: unregistered", 1, 0, 20, 0, kUnregistered, CSTA_NO_STATE_CHANGE, CSTA_RELEASEB | CSTA_FAILED_EVENT_SENT,
         false, -1, 18},
        {"B: forwarding on busy", 1, 5, 17, 0, kCfdaBy302, CSTA_WAITING_ROUTING_RESP, CSTA_RELEASEB, false, -1, -1},
        {"B: gateway reroute", 1, 18, 16, UCE_RELEASE_REASON_REROUTE_ON_SIP, 0, CSTA_NO_STATE_CHANGE, CSTA_RELEASEB,
         true, -1, -1},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(c.side, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            cUceRelease release;
            release.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
            release.m_causeValue = c.cause;
            if (c.reason != 0 || c.internalReason != 0)
            {
                release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
                release.releaseReason = c.reason;
                release.m_internalReleaseReason = c.internalReason;
                // The SIP leg's endpoint reroute asks for another route.
                if (c.internalReason == UCE_RELEASE_REASON_REROUTE_ON_SIP)
                    release.m_sipReRouteInd = SIP_REROUTE_ANOTHER_ROUTE;
            }
            ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            UceRWcontext->setStatusIndication3(c.ind3);
            g_pCstaSvcCtx->m_flags = 0;
            g_pCstaSvcCtx->m_flags2 = 0;
            g_pCstaSvcCtx->m_forwardType = 0;
            const int got = c.side == 0 ? CstaAHandleReleaseReqB(e, d) : CstaBHandleReleaseReqB(e, d);
            EXPECT_EQ(got, c.next);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags & kLooked, c.flags);
            EXPECT_EQ((g_pCstaSvcCtx->m_flags2 & CSTA2_GATEWAY_REROUTE) != 0, c.rerouteMark);
            if (c.forwardType >= 0)
            {
                EXPECT_EQ(g_pCstaSvcCtx->m_forwardType, c.forwardType);
            }
            UceRWcontext->clearStatusIndication3(c.ind3);
            UceRWcontext->clearBufferedReleaseMsg();
            g_pCstaSvcCtx->m_flags = 0;
            g_pCstaSvcCtx->m_flags2 = 0;
        });
        std::vector<int32_t> failed;
        for (const sEv& ev : takeEvents())
            if (ev.event == CSTA_EVENT_FAILED)
                failed.push_back(ev.cause);
        if (c.failedCause < 0)
        {
            EXPECT_TRUE(failed.empty());
        }
        else
        {
            EXPECT_EQ(failed, std::vector<int32_t>{c.failedCause});
        }
        expectNoResponse();
    }
}

// The called side's own handling of the release request: a single-step
// transfer to an unregistered party is reported FAILED, then DIVERTED back
// to the transferring device; a recall to a forwarded or busy subscriber
// ends the side silently; a forwarding waits for the routing response; a
// busy release reports FAILED unless it is an emergency call not routed to
// the default number; D1 of a blind transfer reports nothing and stays
// marked released; D3 of a blind transfer recalls the call (cause 82, 83
// after busy) until the recall is merged.
TEST_F(CstaSharedHandlersTest, CalledSideReleaseRequestOfTheCalledSide)
{
    constexpr uint64_t kUnregistered = 0x800, kMergedASide = 0x4000000, kE911Default = 0x8000000000000000ull;
    struct sCase
    {
        const char* name;
        int32_t state;
        uint64_t flags;
        int32_t transferringSide;
        int32_t reason;  // 0: none
        int32_t cause;
        int32_t diversion;
        int32_t secondCallType;  // 0: no transfer indicator in the SETUP
        bool emergency;
        uint64_t ind3;
        int next;
        std::vector<sEv> events;
        bool releasedMark;  // CSTA_RELEASEB afterwards
    } cases[] = {
        {"single-step transfer to an unregistered party", CSTA_DELIVERED,
         CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 0, 0, 20, 0, 0, false, kUnregistered,
         CSTA_NO_STATE_CHANGE, {{CSTA_EVENT_FAILED, 18, CSTA_STATE_FAILED}, {CSTA_EVENT_DIVERTED, 82, CSTA_STATE_NULL}},
         true},
        {"recall to a forwarded subscriber", CSTA_DELIVERED, 0, 0, 7, 23, 3, 6, false, 0, CSTA_IDLE, {}, true},
        {"forwarding", CSTA_DELIVERED, 0, 0, 7, 23, 2, 6, false, 0, CSTA_WAITING_ROUTING_RESP, {}, true},
        {"recall to a busy subscriber", CSTA_IDLE, 0, 0, 0, 17, 0, 6, false, 0, CSTA_IDLE, {}, true},
        {"busy", CSTA_DELIVERED, 0, 0, 0, 17, 0, 0, false, 0, CSTA_NO_STATE_CHANGE,
         {{CSTA_EVENT_FAILED, 15, CSTA_STATE_FAILED}}, false},
        {"busy, cancelled by the caller", CSTA_DELIVERED, 0, 0, 5, 21, 0, 0, false, 0, CSTA_NO_STATE_CHANGE,
         {{CSTA_EVENT_FAILED, 6, CSTA_STATE_FAILED}}, false},
        {"busy emergency call", CSTA_DELIVERED, 0, 0, 0, 17, 0, 0, true, 0, CSTA_NO_STATE_CHANGE, {}, false},
        {"busy emergency call to the default number", CSTA_DELIVERED, 0, 0, 0, 17, 0, 0, true, kE911Default,
         CSTA_NO_STATE_CHANGE, {{CSTA_EVENT_FAILED, 15, CSTA_STATE_FAILED}}, false},
        {"busy on D1 of a blind transfer", CSTA_DELIVERED, CSTA_BLIND_TRANSFER_IN_PROGRESS, 1, 0, 17, 0, 0, false, 0,
         CSTA_NO_STATE_CHANGE, {}, true},
        {"busy on D3 of a blind transfer", CSTA_IDLE, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 0, 0, 17, 0,
         0, false, 0, CSTA_IDLE, {{CSTA_EVENT_FAILED, 15, CSTA_STATE_FAILED}, {CSTA_EVENT_DIVERTED, 83, CSTA_STATE_NULL}},
         false},
        {"D3 of a blind transfer, out of order", CSTA_IDLE, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 0, 22,
         16, 0, 0, false, 0, CSTA_IDLE,
         {{CSTA_EVENT_FAILED, 18, CSTA_STATE_FAILED}, {CSTA_EVENT_DIVERTED, 82, CSTA_STATE_NULL}}, false},
        {"D3 of a blind transfer, recall merged", CSTA_IDLE, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 0, 0,
         17, 0, 0, false, kMergedASide, CSTA_NO_STATE_CHANGE, {{CSTA_EVENT_FAILED, 15, CSTA_STATE_FAILED}}, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string newDestination;
        inSide(1, c.state, [&](UceEvent* e, UceDistributor* d) {
            cUceSetup* setup = nullptr;
            ASSERT_EQ(UceRWcontext->getBufferedOutgoingSetupMsg(setup), 0);
            const cUceSetup kept = *setup;
            if (c.secondCallType != 0)
            {
                setup->m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_BT_IND;
                setup->m_bt.m_ctSecondCallType = c.secondCallType;
            }
            if (c.emergency)
            {
                setup->m_existingMsgParameters |= 0x20;
                setup->m_callingPartyCategory = 224;
            }
            cUceRelease release;
            release.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
            release.m_causeValue = c.cause;
            if (c.reason != 0)
            {
                release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
                release.releaseReason = c.reason;
            }
            release.m_diversionReason = c.diversion;
            if (c.reason == UCE_RELEASE_REASON_REROUTE_ON_SIP)
                release.m_sipReRouteInd = SIP_REROUTE_XLA;  // a 3xx's new number
            ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            UceRWcontext->setStatusIndication3(c.ind3);
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_flags = c.flags;
            side.m_flags2 = 0;
            side.m_transferringSide = c.transferringSide;
            side.m_device[CSTA_TRANSFERRING_DEVICE].init();
            side.m_device[CSTA_TRANSFERRING_DEVICE].infoAvailability = 1;
            side.m_device[CSTA_TRANSFERRING_DEVICE].deviceID.setDn("5551999");
            EXPECT_EQ(CstaBHandleReleaseReqB(e, d), c.next);
            EXPECT_EQ((side.m_flags & CSTA_RELEASEB) != 0, c.releasedMark);
            newDestination = std::string(side.m_device[CSTA_NEW_DESTINATION].deviceID.getDn());
            *setup = kept;
            UceRWcontext->clearStatusIndication3(c.ind3);
            UceRWcontext->clearBufferedReleaseMsg();
            side.m_flags = 0;
            side.m_transferringSide = 0;
            side.m_device[CSTA_NEW_DESTINATION].init();
        });
        expectEvents(c.events);
        if (c.events.size() == 2)
        {
            EXPECT_EQ(newDestination, "5551999") << "recalled to the transferring device";
        }
        expectNoResponse();
    }
}

// The called side's release request without the buffered outgoing SETUP
// (both sides): the side is marked released (its acknowledgement then
// reports both parties cleared) and nothing is reported now, however often
// the request comes. The calling side judges an unregistered called party
// before it looks for the SETUP, the called side after: only the calling
// side reports that FAILED (destination out of order) without the SETUP.
TEST_F(CstaSharedHandlersTest, CalledSideReleaseRequestWithoutTheBufferedSetup)
{
    for (const bool unregistered : {false, true})
        for (int32_t side : {0, 1})
        {
            SCOPED_TRACE(testing::Message() << "side " << side << (unregistered ? " unregistered" : ""));
            inSide(side, CSTA_ESTABLISHED, [&](UceEvent* e, UceDistributor* d) {
                ASSERT_EQ(UceRWcontext->freePartialContext(), 0);
                cUceSetup* setup = nullptr;
                ASSERT_NE(UceRWcontext->getBufferedOutgoingSetupMsg(setup), 0) << "no buffered SETUP left";
                cUceRelease release;
                release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
                release.releaseReason = 18;
                release.m_causeValue = unregistered ? 20 : 16;
                ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
                if (unregistered)
                    UceRWcontext->setStatusIndication3(0x800);
                g_pCstaSvcCtx->m_flags = CSTA_FORWARD_IN_PROGRESS;
                g_pCstaSvcCtx->m_flags2 = CSTA2_CALLINFO_PENDING;
                const uint64_t failedMark = unregistered && side == 0 ? CSTA_FAILED_EVENT_SENT : 0;
                for (int i = 0; i < 2; ++i)
                {
                    const int got = side == 0 ? CstaAHandleReleaseReqB(e, d) : CstaBHandleReleaseReqB(e, d);
                    EXPECT_EQ(got, CSTA_NO_STATE_CHANGE);
                    EXPECT_EQ(g_pCstaSvcCtx->m_flags, CSTA_FORWARD_IN_PROGRESS | CSTA_RELEASEB | failedMark)
                        << "marked released";
                    EXPECT_EQ(g_pCstaSvcCtx->m_flags2, CSTA2_CALLINFO_PENDING);
                }
                UceRWcontext->clearStatusIndication3(0x800);
                UceRWcontext->clearBufferedReleaseMsg();
                g_pCstaSvcCtx->m_flags = 0;
                g_pCstaSvcCtx->m_flags2 = 0;
            });
            std::vector<int32_t> failed;
            for (const sEv& ev : takeEvents())
                if (ev.event == CSTA_EVENT_FAILED)
                    failed.push_back(ev.cause);
            if (unregistered && side == 0)
            {
                EXPECT_EQ(failed, (std::vector<int32_t>{18, 18})) << "the unregistered report, on each request";
            }
            else
            {
                EXPECT_TRUE(failed.empty());
            }
            expectNoResponse();
        }
}

// The called side's release request on both sides: a destination out of
// order is reported FAILED once and the released mark goes with it; a
// normal clearing reports nothing and leaves the B side marked released
// (the acknowledgement then reports both parties cleared); without any
// RELEASE nothing changes. A B side releasing for a service's request with
// cause 41 reports FAILED (cause 6) and stays.
TEST_F(CstaSharedHandlersTest, CalledSideReleaseRequest)
{
    for (int32_t side : {0, 1})
        inSide(side, CSTA_ESTABLISHED, [&](UceEvent* e, UceDistributor* d) {
            cUceRelease release;
            release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
            release.releaseReason = 22;
            release.m_causeValue = 16;
            ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            g_pCstaSvcCtx->m_flags = 0;
            const int got = side == 0 ? CstaAHandleReleaseReqB(e, d) : CstaBHandleReleaseReqB(e, d);
            EXPECT_EQ(got, CSTA_NO_STATE_CHANGE);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags, CSTA_FAILED_EVENT_SENT) << "FAILED once, the released mark gone";
            EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, 18);
            release.releaseReason = 18;
            ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            g_pCstaSvcCtx->m_flags = 0;
            g_pCstaSvcCtx->m_currentCstaCause = 0;
            EXPECT_EQ(side == 0 ? CstaAHandleReleaseReqB(e, d) : CstaBHandleReleaseReqB(e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags, CSTA_RELEASEB) << "normal clearing: no FAILED";
            UceRWcontext->clearBufferedReleaseMsg();
            g_pCstaSvcCtx->m_flags = 0;
            EXPECT_EQ(side == 0 ? CstaAHandleReleaseReqB(e, d) : CstaBHandleReleaseReqB(e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags, 0u) << "no RELEASE: nothing changed";
        });
    inSide(1, CSTA_RELEASING, [&](UceEvent* e, UceDistributor* d) {
        cUceRelease release;
        release.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
        release.m_causeValue = 41;
        ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
        g_pCstaSvcCtx->m_flags = 0;
        EXPECT_EQ(CstaBReleasingReleaseReqS(e, d), CSTA_NO_STATE_CHANGE);
        EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_FAILED_EVENT_SENT);
        EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, 6);
        release.m_causeValue = 16;
        ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
        g_pCstaSvcCtx->m_flags = 0;
        EXPECT_EQ(CstaBReleasingReleaseReqS(e, d), CSTA_NO_STATE_CHANGE);
        EXPECT_EQ(g_pCstaSvcCtx->m_flags, 0u) << "no failed transfer: nothing";
        UceRWcontext->clearBufferedReleaseMsg();
    });
    expectNoResponse();
}

// The partner half call's release by state: a call merged with the
// conference service ends the side; otherwise Established and Holding go
// to Releasing and Held stays on the A side; on the B side Holding goes to
// Releasing, Delivered stays, and a B party to be reported DIVERTED ends
// the side. An on-demand supervisor's call marks the B party released.
TEST_F(CstaSharedHandlersTest, PartnerHalfCallReleases)
{
    constexpr uint64_t kMerged = 0x4000000;
    constexpr uint64_t kDiverted = 0x2;
    struct sCase
    {
        int32_t side;
        int32_t state;
        uint64_t feature;
        int next;
    } cases[] = {
        {0, CSTA_ESTABLISHED, 0, CSTA_RELEASING}, {0, CSTA_HOLDING, 0, CSTA_RELEASING},
        {0, CSTA_HELD, 0, CSTA_NO_STATE_CHANGE},  {0, CSTA_HELD, kMerged, CSTA_IDLE},
        {1, CSTA_HOLDING, 0, CSTA_RELEASING},     {1, CSTA_DELIVERED, 0, CSTA_NO_STATE_CHANGE},
        {1, CSTA_HELD, kDiverted, CSTA_IDLE},     {1, CSTA_DELIVERED, kMerged, CSTA_IDLE},
        {1, CSTA_B_HUNT_GROUP_ROUTING, kMerged, CSTA_NO_STATE_CHANGE},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(&c - cases));
        inSide(c.side, c.state, [&](UceEvent* e, UceDistributor* d) {
            cUceRelease release;
            release.m_existingMsgParametersExt3 = c.feature;
            ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            g_pCstaSvcCtx->m_monitoringType = c.side == 0 ? 1 : 0;
            g_pCstaSvcCtx->m_flags = 0;
            EXPECT_EQ(c.side == 0 ? CstaAHandleReleaseB(e, d) : CstaBHandleReleaseA(e, d), c.next);
            if (c.side == 0 && !(c.feature & kMerged))
            {
                EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_RELEASEB) << "on-demand supervisor";
            }
            UceRWcontext->clearBufferedReleaseMsg();
            g_pCstaSvcCtx->m_monitoringType = 0;
            g_pCstaSvcCtx->m_flags = 0;
        });
    }
    inSide(0, CSTA_ESTABLISHED, [&](UceEvent* e, UceDistributor* d) {
        EXPECT_EQ(CstaAHandleReleaseB(e, d), CSTA_NO_STATE_CHANGE) << "no RELEASE";
    });
}

// The B side's partner release with the B party to be reported diverted:
// while the calling side's service runs, one DIVERTED from each side's
// block, both with cause 14 and connection state NULL and both naming that
// block's B party as the diverting device; without it only the B side's.
// The B side's block is the selected one again afterwards, and the side ends.
TEST_F(CstaSharedHandlersTest, PartnerReleaseReportsTheBPartyDivertedFromEachRunningSide)
{
    for (const bool aActive : {true, false})
    {
        SCOPED_TRACE(aActive ? "calling side's service runs" : "no calling side's service");
        inSide(1, CSTA_HELD, [&](UceEvent* e, UceDistributor* d) {
            cUceRelease release;
            release.m_existingMsgParametersExt3 = 0x2;
            ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            sCstaaPcSpecificData* const bSide = g_pCstaSvcCtx;
            sCstaaPcSpecificData& aSide = svc_data->m_side[0];
            const uint8_t wasActive = g_pCstaSvcCommonCtx->m_aSideActive;
            g_pCstaSvcCommonCtx->m_aSideActive = aActive ? 1 : 0;
            for (auto [block, dn] : {std::pair{bSide, "5557001"}, std::pair{&aSide, "5557002"}})
            {
                block->m_device[CSTA_B_PARTY].init();
                block->m_device[CSTA_B_PARTY].infoAvailability = 1;
                block->m_device[CSTA_B_PARTY].deviceID.setDn(dn);
                block->m_currentCstaCause = 0;
            }
            EXPECT_EQ(CstaBHandleReleaseA(e, d), CSTA_IDLE);
            EXPECT_EQ(g_pCstaSvcCtx, bSide) << "the B side's block selected again";
            EXPECT_EQ(bSide->m_currentCstaCause, 14);
            EXPECT_EQ(aSide.m_currentCstaCause, aActive ? 14 : 0);
            EXPECT_STREQ(std::string(bSide->m_device[CSTA_ACTIVE].deviceID.getDn()).c_str(), "5557001");
            g_pCstaSvcCommonCtx->m_aSideActive = wasActive;
            UceRWcontext->clearBufferedReleaseMsg();
        });
        std::vector<std::string> diverting;
        const auto events = takeEvents([&](const cCstaEventElement& ev) {
            sCstaDeviceInfo device;
            device.init();
            ev.getDivertingDevice(device);
            diverting.emplace_back(device.deviceID.getDn());
        });
        std::vector<sEv> want{{CSTA_EVENT_DIVERTED, 14, CSTA_STATE_NULL}};
        std::vector<std::string> wantDiverting{"5557001"};
        if (aActive)
        {
            want.push_back({CSTA_EVENT_DIVERTED, 14, CSTA_STATE_NULL});
            wantDiverting.emplace_back("5557002");
        }
        ASSERT_EQ(events.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
        {
            EXPECT_EQ(events[i].event, want[i].event) << i;
            EXPECT_EQ(events[i].cause, want[i].cause) << i;
            EXPECT_EQ(events[i].state, want[i].state) << i;
        }
        EXPECT_EQ(diverting, wantDiverting);
    }
}

// The B side's partner release in Holding: during a seamless handover on
// the first call a release from another context than the incoming leg's
// keeps the side in Holding; on the second call, without the handover, or
// from the incoming leg's own context it goes to Releasing. An outgoing half
// call that never left its initial state is noted first, also in hunt-group
// routing, which stays whatever the release's feature word says.
TEST_F(CstaSharedHandlersTest, PartnerReleaseInHoldingDuringASeamlessHandover)
{
    struct sCase
    {
        const char* name;
        int32_t state;
        uint64_t flags, flags2, feature;
        bool fromLeg0;
        int32_t otsState;  // 0: the outgoing half call never left its initial state
        int next;
    } cases[] = {
        {"handover, first call, other context", CSTA_HOLDING, 0, CSTA2_SEAMLESS_HANDOVER, 0, false, 5,
         CSTA_NO_STATE_CHANGE},
        {"handover, second call", CSTA_HOLDING, CSTA_SECOND_CALL, CSTA2_SEAMLESS_HANDOVER, 0, false, 5, CSTA_RELEASING},
        {"handover, from the incoming leg", CSTA_HOLDING, 0, CSTA2_SEAMLESS_HANDOVER, 0, true, 5, CSTA_RELEASING},
        {"no handover, outgoing half call not reached", CSTA_HOLDING, 0, 0, 0, false, 0, CSTA_RELEASING},
        {"hunt-group routing, merged", CSTA_B_HUNT_GROUP_ROUTING, 0, 0, 0x4000000 | 0x2, false, 0,
         CSTA_NO_STATE_CHANGE},
        {"hunt-group routing, outgoing half call reached", CSTA_B_HUNT_GROUP_ROUTING, 0, 0, 0x4000000, false, 5,
         CSTA_NO_STATE_CHANGE},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, c.state, [&](UceEvent* e, UceDistributor* d) {
            sCommonContextId leg0{};
            ASSERT_EQ(UceRWcontext->getLegContextID(0, leg0), 0);
            cUceRelease release;
            release.m_existingMsgParametersExt3 = c.feature;
            release.m_sourceContext = leg0;
            if (!c.fromLeg0)
                release.m_sourceContext.contextName[0] ^= 0x5A;
            ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_flags = c.flags;
            side.m_flags2 = c.flags2;
            const int32_t otsBefore = UceRWcontext->getOTSstate();
            UceRWcontext->setOTSstate(c.otsState);
            EXPECT_EQ(CstaBHandleReleaseA(e, d), c.next);
            EXPECT_EQ((side.m_flags & CSTA_OTS_NOT_REACHED) != 0, c.otsState == 0);
            UceRWcontext->setOTSstate(otsBefore);
            side.m_flags = 0;
            side.m_flags2 = 0;
            UceRWcontext->clearBufferedReleaseMsg();
        });
        expectEvents({});
    }
}

// Terminating: a consultation transfer's release acknowledgement ends the
// side; the partner's release marks the B side released first; a recall or
// intercept of the transferred call ends it; a failed single-step transfer
// of the transferring device returns to the state before; other transfer
// information and an acknowledgement without a transfer keep the side.
TEST_F(CstaSharedHandlersTest, TerminatingTransferringDevice)
{
    for (int32_t side : {0, 1})
        inSide(side, CSTA_TERMINATING, [&](UceEvent* e, UceDistributor* d) {
            cUceRelease release;
            ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            g_pCstaSvcCtx->m_flags = 0;
            EXPECT_EQ(CstaTerminatingReleaseAck(e, d), CSTA_NO_STATE_CHANGE) << "no transfer";
            EXPECT_EQ(CstaTerminatingReleaseB(e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_FALSE(g_pCstaSvcCtx->m_flags & CSTA_RELEASEB);
            g_pCstaSvcCtx->m_flags = CSTA_NORMAL_TRANSFER_IN_PROGRESS;
            EXPECT_EQ(CstaTerminatingReleaseB(e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_RELEASEB);
            EXPECT_EQ(CstaTerminatingReleaseAck(e, d), CSTA_IDLE);
            UceRWcontext->clearBufferedReleaseMsg();
            g_pCstaSvcCtx->m_flags = 0;
        });
    struct sInfo
    {
        int32_t type;
        int32_t action;
        uint64_t flags;
        int next;
    } infos[] = {
        {12, 0, 0, CSTA_IDLE},
        {CSTAINFO_TYPE_CALL_TRANSFER, CT_ACTION_REQUEST_COMPLETE, 0, CSTA_NO_STATE_CHANGE},
        {CSTAINFO_TYPE_CALL_TRANSFER, CT_ACTION_BLIND_TRANSFER_FAIL,
         CSTA_SINGLESTEPTRANSFER | CSTA_BLIND_TRANSFER_IN_PROGRESS, CSTA_HELD},
        {CSTAINFO_TYPE_CALL_TRANSFER, CT_ACTION_BLIND_TRANSFER_FAIL, CSTA_SECOND_CALL, CSTA_NO_STATE_CHANGE},
        {CSTAINFO_TYPE_MEDIA_RENEGOTIATION, 0, 0, CSTA_NO_STATE_CHANGE},
    };
    for (const sInfo& c : infos)
    {
        SCOPED_TRACE(std::to_string(&c - infos));
        inSide(0, CSTA_TERMINATING, [&](UceEvent* e, UceDistributor* d) {
            auto* event = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(event, nullptr);
            uint8_t* data = event->get_data();
            std::memset(data, 0, 48);
            std::memcpy(data, &c.type, 4);
            std::memcpy(data + 8, &c.action, 4);
            const int32_t busy = 17;
            std::memcpy(data + 12, &busy, 4);
            g_pCstaSvcCtx->m_flags = c.flags;
            g_pCstaSvcCtx->m_transferringSide = 0;
            g_pCstaSvcCtx->m_previousState = CSTA_HELD;
            EXPECT_EQ(CstaTerminatingCstaInfo(e, d), c.next);
            if (c.action == CT_ACTION_BLIND_TRANSFER_FAIL)
            {
                EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_CT_FAIL);
            }
            if (c.flags & CSTA_SINGLESTEPTRANSFER)
            {
                EXPECT_FALSE(g_pCstaSvcCtx->m_flags & CSTA_SINGLESTEPTRANSFER);
                EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, 83) << "a busy transfer target's recall";
            }
            g_pCstaSvcCtx->m_flags = 0;
        });
    }
}

// An application's ANSWERCALL on the called side: the release of the old
// leg resets the SETUP's displays and moves to the new set-up; that set-up
// takes the partner's blind-transfer marks; its address complete ends the
// auto-answer (Delivered); an answer without address complete reports
// ESTABLISHED, or waits for the renegotiated media; the answer-call's own
// release keeps the auto-answer, any other clears it.
TEST_F(CstaSharedHandlersTest, AnswerCallNewSetup)
{
    static cUceSetup setup;
    setup = cUceSetup();
    setup.m_messageId = UCE_MSGTYPE_SETUP;
    inSide(1, CSTA_B_ANS_CALL_WAIT_RELEASE, [&](UceEvent* e, UceDistributor* d) {
        setup.m_displayInfo.m_numberPresent = 1;
        setup.m_existingMsgParameters |= 1ull << 28;
        ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
        EXPECT_EQ(CstaBAnsCallWaitReleaseReleaseReqS(e, d), CSTA_B_ANS_CALL_IN_PROGRESS);
        EXPECT_EQ(setup.m_displayInfo.m_numberPresent, 0);
        EXPECT_FALSE(setup.m_existingMsgParameters & (1ull << 28));
    });
    inSide(1, CSTA_B_ANS_CALL_IN_PROGRESS, [&](UceEvent* e, UceDistributor* d) {
        svc_data->m_side[0].m_flags |= CSTA_BLIND_TRANSFER_IN_PROGRESS;
        setup.m_bt.m_partnerContext.contextName[0] = 0x6B;
        g_pCstaSvcCommonCtx->m_reportedCallId = sCommonContextId{};
        EXPECT_EQ(CstaBAnsCallInProgressSetup(e, d), CSTA_NO_STATE_CHANGE);
        EXPECT_EQ(g_pCstaSvcCtx->m_flags & (CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL),
                  CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL);
        EXPECT_EQ(g_pCstaSvcCtx->m_partnerContext.contextName[0], 0x6B);
        EXPECT_TRUE(svcUtility::isSameContext(g_pCstaSvcCommonCtx->m_reportedCallId, UceCurrCtxname))
            << "an empty reported call id becomes the call's";
        svc_data->m_side[0].m_flags = 0;
        g_pCstaSvcCtx->m_flags = 0;
        for (const int32_t reason : {10, 18})
        {
            setup.m_3pccIndicator = UCE_3PCC_INDICATOR_AUTO_ANSWER;
            cUceRelease release;
            release.releaseReason = reason;
            ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            EXPECT_EQ(CstaBAnsCallInProgressReleaseA(e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_EQ((setup.m_3pccIndicator & UCE_3PCC_INDICATOR_AUTO_ANSWER) != 0, reason == 10) << reason;
            UceRWcontext->clearBufferedReleaseMsg();
        }
        setup.m_3pccIndicator = UCE_3PCC_INDICATOR_AUTO_ANSWER | 0x4;
        UceRWcontext->setStatusIndication(0x100000);
        EXPECT_EQ(CstaBAnsCallInProgressAddrCompl(e, d), CSTA_DELIVERED);
        EXPECT_EQ(setup.m_3pccIndicator, 0x4u) << "only the auto-answer cleared";
        EXPECT_FALSE(UceRWcontext->checkStatusIndication(0x100000));
    });
    for (const bool renegotiate : {false, true})
        inSide(1, CSTA_B_ANS_CALL_IN_PROGRESS, [&](UceEvent* e, UceDistributor* d) {
            static cUceAnswer answer;
            answer = cUceAnswer();
            answer.m_messageId = UCE_MSGTYPE_ANSWER;
            if (renegotiate)
                answer.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_RENEGOTIATE_SDP;
            g_pCstaSvcCtx->m_currentEvent = EvUCEAnswer;
            cUceBaseMsg* saved = UceCurrentMsg;
            UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&answer);
            g_pCstaSvcCtx->m_flags |= CSTA_ANSWERCALL;
            const int got = CstaBAnsCallInProgressAnswer(e, d);
            UceCurrentMsg = saved;
            if (renegotiate)
            {
                EXPECT_EQ(got, CSTA_ANSWERED_WAIT_FOR_MEDIA);
                CstaStopTimer();
            }
            else
            {
                EXPECT_EQ(got, CSTA_ESTABLISHED);
                EXPECT_EQ(g_pCstaSvcCtx->m_currentState, CSTA_DELIVERED) << "recorded as coming from Delivered";
                EXPECT_FALSE(g_pCstaSvcCtx->m_flags & CSTA_ANSWERCALL);
            }
            g_pCstaSvcCtx->m_flags = 0;
        });
}

// The called device answers the re-offered leg before any address complete:
// a call that came through a hunt group (the last redirecting device's
// one-number device is the group's unmonitored pilot, known by its number
// whatever its fully qualified form) is reported ESTABLISHED as distributed;
// another call keeps its cause.
TEST_F(CstaSharedHandlersTest, AnswerCallAnswerOfACallThroughAHuntGroup)
{
    ASSERT_EQ(MLHG::mlhgSeedGroup("2903", 1), 0);
    for (const char* redirecting : {"2903", "2904"})
    {
        SCOPED_TRACE(redirecting);
        inSide(1, CSTA_B_ANS_CALL_IN_PROGRESS, [&](UceEvent* e, UceDistributor* d) {
            UceRWcontext->set3pccCallType(0);
            static cUceAnswer answer;
            answer = cUceAnswer();
            answer.m_messageId = UCE_MSGTYPE_ANSWER;
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_flags = 0;
            side.m_flags2 = 0;
            side.m_forwardType = 0;
            side.m_mlhgAction = 0;
            side.m_currentCstaCause = 0;
            side.m_currentEvent = EvUCEAnswer;
            side.m_device[CSTA_LAST_REDIRECTING].init();
            std::strcpy(side.m_device[CSTA_LAST_REDIRECTING].OND.m_address, redirecting);
            std::snprintf(side.m_device[CSTA_LAST_REDIRECTING].OND.m_ondFQN,
                          sizeof side.m_device[CSTA_LAST_REDIRECTING].OND.m_ondFQN, "+1555%s", redirecting);
            cUceBaseMsg* saved = UceCurrentMsg;
            UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&answer);
            EXPECT_EQ(CstaBAnsCallInProgressAnswer(e, d), CSTA_ESTABLISHED);
            UceCurrentMsg = saved;
            side.m_device[CSTA_LAST_REDIRECTING].init();
            side.m_flags = 0;
        });
        bool found = false;
        for (const sEv& ev : takeEvents())
            if (ev.event == CSTA_EVENT_ESTABLISHED)
            {
                found = true;
                EXPECT_EQ(ev.cause, std::string(redirecting) == "2903" ? 28 : 0);
            }
        EXPECT_TRUE(found);
    }
}

// A service's release request on the calling side: a network failure is
// reported (FAILED, the B side marked released); a re-offer records its
// forwarding type and stays; a hunt group's no answer and its pilot
// diversion go back to Originated (the pilot's DIVERTED once); the
// forwarding reasons set the forwarding status.
TEST_F(CstaSharedHandlersTest, ServiceReleaseRequestOfTheCallingSide)
{
    struct sCase
    {
        const char* name;
        int32_t reason;  // 0: none
        int32_t cause;   // 0: none
        uint64_t feature;
        uint64_t flags;
        int next;
        uint64_t flagsAfter;  // of CSTA_FAILED_EVENT_SENT, CSTA_RELEASEB, CSTA_FORWARD_IN_PROGRESS
        int32_t forwardType;  // -1: not looked at
    } cases[] = {
        {"network failure", 0, 41, 0, 0, CSTA_NO_STATE_CHANGE, CSTA_FAILED_EVENT_SENT | CSTA_RELEASEB, -1},
        {"re-offer", 0, 16, 0x100000000ull, CSTA_FORWARD_IN_PROGRESS, CSTA_NO_STATE_CHANGE, 0, 25},
        {"hunt group no answer", 22, 16, 0, 0, CSTA_A_ORIGINATED, 0, 21},
        {"forwarding all calls", 9, 16, 0, 0, CSTA_NO_STATE_CHANGE, CSTA_FORWARD_IN_PROGRESS, 10},
        {"forwarding on busy", 11, 16, 0, 0, CSTA_NO_STATE_CHANGE, CSTA_FORWARD_IN_PROGRESS, 12},
        {"service termination", 43, 16, 0, 0, CSTA_NO_STATE_CHANGE, 0, -1},
    };
    // (The hunt-group mark follows the call's devices at every event sent.)
    constexpr uint64_t kLooked = CSTA_FAILED_EVENT_SENT | CSTA_RELEASEB | CSTA_FORWARD_IN_PROGRESS;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, CSTA_ESTABLISHED, [&](UceEvent* e, UceDistributor* d) {
            cUceRelease release;
            if (c.reason)
            {
                release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
                release.releaseReason = c.reason;
            }
            if (c.cause)
            {
                release.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
                release.m_causeValue = c.cause;
            }
            release.m_existingMsgParametersExt3 = c.feature;
            ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            g_pCstaSvcCtx->m_flags = c.flags;
            g_pCstaSvcCtx->m_forwardType = 0;
            EXPECT_EQ(CstaAHandleReleaseReqS(e, d), c.next);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags & kLooked, c.flagsAfter);
            if (c.forwardType >= 0)
            {
                EXPECT_EQ(g_pCstaSvcCtx->m_forwardType, c.forwardType);
            }
            UceRWcontext->clearBufferedReleaseMsg();
            g_pCstaSvcCtx->m_flags = 0;
        });
    }
    inSide(0, CSTA_ESTABLISHED, [&](UceEvent* e, UceDistributor* d) {
        cUceRelease release;
        release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
        release.releaseReason = 30;
        ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
        g_pCstaSvcCtx->m_flags = CSTA_MLHG_CALL;
        EXPECT_EQ(CstaAHandleReleaseReqS(e, d), CSTA_A_ORIGINATED);
        EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, 32) << "the pilot's DIVERTED";
        g_pCstaSvcCtx->m_currentCstaCause = 0;
        g_pCstaSvcCtx->m_flags |= CSTA_MLHG_CALL;  // as the pilot's devices keep it
        EXPECT_EQ(CstaAHandleReleaseReqS(e, d), CSTA_A_ORIGINATED);
        EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, 0) << "no second DIVERTED";
        UceRWcontext->clearBufferedReleaseMsg();
        g_pCstaSvcCtx->m_flags = 0;
        UceRWcontext->clearBufferedReleaseMsg();
        EXPECT_EQ(CstaAHandleReleaseReqS(e, d), CSTA_NO_STATE_CHANGE) << "no RELEASE";
    });
}

// A call-information update in the connected states: for the own side it
// reports the other party's CALLINFORMATION (cause 2; the builder takes the
// flow-direction and event-information requests); for the other side it is
// left alone.
TEST_F(CstaSharedHandlersTest, CallInformationUpdateInTheConnectedStates)
{
    for (const int32_t state : {CSTA_ESTABLISHED, CSTA_HOLDING, CSTA_HELD})
        for (int32_t side : {0, 1})
            for (const bool own : {true, false})
            {
                SCOPED_TRACE(std::to_string(state) + " side " + std::to_string(side) + (own ? " own" : " other"));
                inSide(side, state, [&](UceEvent* e, UceDistributor* d) {
                    auto* event = dynamic_cast<UceCallEvent*>(e);
                    ASSERT_NE(event, nullptr);
                    sUceChmsInfo info{};
                    info.m_CstaInfoType = CSTAINFO_TYPE_CALLINFO_UPDATE;
                    info.m_activeSide = own ? side : 1 - side;
                    std::memcpy(event->get_data(), &info, sizeof info);
                    g_pCstaSvcCtx->m_currentCstaCause = 9;
                    g_pCstaSvcCtx->m_flags2 = 0;
                    int got = -2;
                    if (state == CSTA_ESTABLISHED)
                        got = side == 0 ? CstaAEstablishedCstaInfo(e, d) : CstaBEstablishedCstaInfo(e, d);
                    else if (state == CSTA_HOLDING)
                        got = side == 0 ? CstaAHoldingCstaInfo(e, d) : CstaBHoldingCstaInfo(e, d);
                    else
                        got = CstaHeldCstaInfo(e, d);
                    EXPECT_EQ(got, CSTA_NO_STATE_CHANGE);
                    EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, own ? 2 : 9);
                    EXPECT_EQ(g_pCstaSvcCtx->m_flags2 & (CSTA2_CALLINFO_FLOW_DIRECTION | CSTA2_CALLINFO_PENDING), 0u)
                        << "taken by the event's builder";
                });
            }
}

// The lines the connected states' CSTA-information handlers write, as each
// handler words them: Established's unexpected information (an error line,
// its wording per side), the hold report while a single-step transfer waits
// on a side that does not hold (A with the doubled colon), the seamless
// handover's blind-transfer lines without a handler name, the names of a
// silent-monitoring report (not on Established's B side), Held's entry line
// with the information type, and a retrieve after a single-step transfer
// that failed before its TRANSFERRED event (the decision line whether or not
// a keyset line was looked at, the failure line per handler).
TEST_F(CstaSharedHandlersTest, ConnectedCstaInformationLinesAsEachHandlerWritesThem)
{
    constexpr int32_t kDenied = 5;  // CT_ACTION_BLIND_TRANSFER_DENIED
    const struct
    {
        const char* name;
        int32_t state;
        int32_t side;
        std::vector<std::pair<size_t, int32_t>> info;  // kind at 0, then words
        uint64_t flags;
        uint64_t flags2;
        std::vector<const char*> written;
        std::vector<const char*> notWritten;
    } cases[] = {
        {"Established A, unexpected", CSTA_ESTABLISHED, 0, {{0, 99}}, 0, 0,
         {") CstaAEstablishedCstaInfo: Unexpected CstaInfo.\n"}, {}},
        {"Established B, unexpected", CSTA_ESTABLISHED, 1, {{0, 99}}, 0, 0,
         {") CstaBEstablishedCstaInfo: Unexpected CstaInfo received\n"}, {}},
        {"Established A, hold report, transfer pending, not holding", CSTA_ESTABLISHED, 0,
         {{0, CSTAINFO_TYPE_CHMS}, {4, 1}, {8, UCE_CHMS_HOLD}}, CSTA_SINGLESTEPTRANSFER, 0,
         {"] CstaAEstablishedCstaInfo:: Returning CstaHeld only\n"}, {}},
        {"Established B, hold report, transfer pending, not holding", CSTA_ESTABLISHED, 1,
         {{0, CSTAINFO_TYPE_CHMS}, {4, 0}, {8, UCE_CHMS_HOLD}}, CSTA_SINGLESTEPTRANSFER, 0,
         {"] CstaBEstablishedCstaInfo: Returning CstaHeld only\n"}, {}},
        {"Established A, blind transfer denied during the handover's own", CSTA_ESTABLISHED, 0,
         {{0, CSTAINFO_TYPE_CALL_TRANSFER}, {8, kDenied}}, 0,
         CSTA2_SEAMLESS_HANDOVER | CSTA2_SEAMLESS_HANDOVER_DENY_BT,
         {"] Ignore Blind transfer while Seamless Handover is in progress\n"}, {}},
        {"Held, blind transfer denied", CSTA_HELD, 1, {{0, CSTAINFO_TYPE_CALL_TRANSFER}, {8, kDenied}}, 0,
         CSTA2_SEAMLESS_HANDOVER,
         {"] Send Neg Ack for Seamless Handover Req & Unset Seamless Handover flags\n"}, {}},
        {"Established A, silent monitoring", CSTA_ESTABLISHED, 0,
         {{0, CSTAINFO_TYPE_SILENT_MONITOR}, {8, SILMON_TYPE_SILM_IN_PROGRESS}}, 0, 0,
         {"] CstaAEstablishedCstaInfo: SILMON_TYPE_SILM_IN_PROGRESS with cause=SILMON_CAUSE_UNDEFINED.\n"}, {}},
        {"Established B, silent monitoring", CSTA_ESTABLISHED, 1,
         {{0, CSTAINFO_TYPE_SILENT_MONITOR}, {8, SILMON_TYPE_SILM_IN_PROGRESS}}, 0, 0, {},
         {"SILMON_TYPE_SILM_IN_PROGRESS", "silent monitoring information"}},
        {"Held, silent monitoring", CSTA_HELD, 1, {{0, CSTAINFO_TYPE_SILENT_MONITOR}, {8, SILMON_TYPE_SILM_HOLD}}, 0,
         0,
         {"] CstaHeldCstaInfo: CstaInfo(CSTAINFO_TYPE_SILENT_MONITOR)\n",
          "] CstaHeldCstaInfo: SILMON_TYPE_SILM_HOLD with cause=SILMON_CAUSE_UNDEFINED.\n"},
         {}},
        {"Held, retrieve after a failed single-step transfer", CSTA_HELD, 1,
         {{0, CSTAINFO_TYPE_CHMS}, {4, 1}, {8, UCE_CHMS_RETRIEVE}}, CSTA_SINGLESTEPTRANSFER, 0,
         {"] CstaHeldCstaInfo: CstaInfo(CSTAINFO_TYPE_CHMS)\n",
          "] CstaHeldCstaInfo: Either keyOperation false or CSTA_CT_FAIL false and CSTA_SINGLESTEPTRANSFER true "
          "going straight to Established\n",
          "] CstaHeldCstaInfo:SST fails before transfered event sent.Don't send Retrieved event and go to "
          "established state.\n"},
         {}},
        {"Holding A, retrieve after a failed single-step transfer", CSTA_HOLDING, 0,
         {{0, CSTAINFO_TYPE_CHMS}, {4, 0}, {8, UCE_CHMS_RETRIEVE}}, CSTA_SINGLESTEPTRANSFER, 0,
         {"] CstaAHoldingCstaInfo: SST fails before transfered event sent."}, {}},
        {"Holding B, retrieve after a failed single-step transfer", CSTA_HOLDING, 1,
         {{0, CSTAINFO_TYPE_CHMS}, {4, 1}, {8, UCE_CHMS_RETRIEVE}}, CSTA_SINGLESTEPTRANSFER, 0,
         {"] CstaBHoldingCstaInfo:SST fails before transfered event sent."}, {}},
    };
    uint32_t id = 900;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string text;
        inSide(c.side, c.state, [&](UceEvent* e, UceDistributor* d) {
            auto* call = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(call, nullptr);
            std::memset(call->get_data(), 0, sizeof(sCstaInfoData));
            for (const auto& [at, value] : c.info)
                std::memcpy(call->get_data() + at, &value, sizeof value);
            pending(CSTA_REQ_SEAMLESS_HANDOVER, ++id);
            g_pCstaSvcCtx->m_flags = c.flags;
            g_pCstaSvcCtx->m_flags2 = c.flags2;
            g_pCstaSvcCtx->m_transferringSide = 1 - c.side;
            const cCstaTraceFile trace("cstaconnectedinfolines");
            if (c.state == CSTA_ESTABLISHED)
                c.side == 0 ? CstaAEstablishedCstaInfo(e, d) : CstaBEstablishedCstaInfo(e, d);
            else if (c.state == CSTA_HOLDING)
                c.side == 0 ? CstaAHoldingCstaInfo(e, d) : CstaBHoldingCstaInfo(e, d);
            else
                CstaHeldCstaInfo(e, d);
            text = trace.since();
            g_pCstaSvcCtx->m_flags = 0;
            g_pCstaSvcCtx->m_flags2 = 0;
            raisedOn(d);
        });
        drain();
        for (const char* line : c.written)
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        for (const char* part : c.notWritten)
            EXPECT_EQ(text.find(part), std::string::npos) << part << "\n" << text;
        EXPECT_EQ(text.find(": Ignore Blind"), std::string::npos) << text;
        EXPECT_EQ(text.find(": Send Neg Ack for Seamless"), std::string::npos) << text;
    }
}

// Requests of a holding side: HOLDCALL is refused as already set; the
// retrieve of an application's hold is refused "resourceBusy" when no TPCC
// service can take it (none is loaded here) and "invalidDeviceState" while
// the side's request is still being carried out; the one-number device's
// alternate and retrieve are answered once they are raised (causes 7, 2).
TEST_F(CstaSharedHandlersTest, HoldingRequests)
{
    struct sCase
    {
        int32_t request;
        uint64_t ind1;
        uint64_t ind3;
        int32_t category;  // -1 positive
        const char* text;
        int32_t cause;
    } cases[] = {
        {CSTA_REQ_HOLDCALL, 0, 0, CSTA_RESULT_OPERATION_ERRORS, "featureAlreadySet", 0},
        {CSTA_REQ_RETRIEVECALL, UCE_IND_A_SIDE_APP_HOLD, 0, CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS,
         "resourceBusy", 0},
        {CSTA_REQ_RECONNECTRETRIEVE, UCE_IND_A_SIDE_APP_HOLD, UCE_IND3_A_SIDE_REQUEST,
         CSTA_RESULT_STATEINCOMPATIBILITY_ERRORS, "invalidDeviceState", 0},
        {CSTA_REQ_OND_ALTERNATECALL, 0, 0, -1, nullptr, 7},
        {CSTA_REQ_OND_RETRIEVECALL, 0, 0, -1, nullptr, 2},
        {CSTA_REQ_GENERATEDIGITS, 0, 0, CSTA_RESULT_OPERATION_ERRORS, "generic", 0},
    };
    uint32_t id = 500;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.request);
        inSide(0, CSTA_HOLDING, [&](UceEvent* e, UceDistributor* d) {
            current(c.request, ++id);
            UceRWcontext->setStatusIndication(c.ind1);
            UceRWcontext->setStatusIndication3(c.ind3);
            EXPECT_EQ(CstaHoldingRequest(e, d), CSTA_NO_STATE_CHANGE);
            UceRWcontext->clearStatusIndication(UCE_IND_A_SIDE_APP_HOLD);
            UceRWcontext->clearStatusIndication3(UCE_IND3_A_SIDE_REQUEST);
        });
        if (c.category < 0)
            expectAccepted(c.cause);
        else
            expectRefused(c.text, c.category);
        expectNoResponse();
    }
}

// The retrieve of a holding device that has a one-number device: only an
// external one (a gateway device) goes to the TPCC service whatever else
// holds; any other is retrieved as the device itself is, so a phone hold of
// a device whose one-number device runs no CSTA phone is refused, and an
// application's hold is refused while the side's request is carried out.
TEST_F(CstaSharedHandlersTest, HoldingRetrieveOfADeviceWithAOneNumberDevice)
{
    struct sCase
    {
        const char* name;
        uint8_t external;
        uint64_t ind1;
        uint64_t ind3;
        int32_t category;
        const char* text;
    } cases[] = {
        {"external, request in progress", 1, 0, UCE_IND3_A_SIDE_REQUEST, CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS,
         "resourceBusy"},  // to the TPCC service (none loaded here)
        {"not external, phone hold", 0, 0, 0, CSTA_RESULT_OPERATION_ERRORS, "requestIncompatibleWithHeldDevice"},
        {"not external, application hold, request in progress", 0, UCE_IND_A_SIDE_APP_HOLD, UCE_IND3_A_SIDE_REQUEST,
         CSTA_RESULT_STATEINCOMPATIBILITY_ERRORS, "invalidDeviceState"},
    };
    uint32_t id = 540;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, CSTA_HOLDING, [&](UceEvent* e, UceDistributor* d) {
            current(CSTA_REQ_RETRIEVECALL, ++id);
            sOndGenericAddressElement& ond = g_pCstaSvcCtx->m_device[CSTA_A_PARTY].OND;
            std::memset(static_cast<void*>(&ond), 0, sizeof ond);
            std::strcpy(ond.m_address, "5559100");
            ond.m_external = c.external;
            UceRWcontext->setStatusIndication(c.ind1);
            UceRWcontext->setStatusIndication3(c.ind3);
            EXPECT_EQ(CstaHoldingRequest(e, d), CSTA_NO_STATE_CHANGE);
            UceRWcontext->clearStatusIndication(UCE_IND_A_SIDE_APP_HOLD);
            UceRWcontext->clearStatusIndication3(UCE_IND3_A_SIDE_REQUEST);
            std::memset(static_cast<void*>(&ond), 0, sizeof ond);
        });
        expectRefused(c.text, c.category);
        expectNoResponse();
    }
}

// A request event that carries no request (none could be read) is traced
// and changes nothing in the alerting and connected states: in particular a
// request the side still waits on (a hold at the TPCC service) is not
// answered for it.
TEST_F(CstaSharedHandlersTest, ARequestEventWithoutARequestAnswersNothing)
{
    const struct
    {
        const char* name;
        int32_t side;
        int32_t state;
    } cases[] = {
        {"A Delivered", 0, CSTA_DELIVERED},   {"B Delivered", 1, CSTA_DELIVERED}, {"A Established", 0, CSTA_ESTABLISHED},
        {"B Established", 1, CSTA_ESTABLISHED}, {"A Holding", 0, CSTA_HOLDING},   {"B Held", 1, CSTA_HELD},
    };
    uint32_t id = 590;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(c.side, c.state, [&](UceEvent* e, UceDistributor* d) {
            pending(CSTA_REQ_HOLDCALL, ++id);
            const bool valid = gCstaRequestValid;
            gCstaRequestValid = false;
            const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
            EXPECT_EQ(fsm.exe(c.state, EvUCECstaRequest, e, d), CSTA_NO_STATE_CHANGE);
            gCstaRequestValid = valid;
            EXPECT_EQ(g_pCstaSvcCtx->m_request, CSTA_REQ_HOLDCALL) << "the waiting request still waits";
            g_pCstaSvcCtx->m_request = CSTA_REQ_INIT;
        });
        expectNoResponse();
    }
}

// The hold predicates read only the call's indications: either held
// indication of the partner makes a side holding, the application-hold
// marks stand alone, a phone hold is a hold without the application's mark,
// a double hold needs both sides held, a side of 2 or more answers for B.
TEST_F(CstaSharedHandlersTest, HoldPredicatesReadTheCallsIndications)
{
    constexpr uint64_t kATieHeld = 0x10000000000ull, kBTieHeld = 0x20000000000ull;
    struct sCase
    {
        const char* name;
        uint64_t ind1, ind3;
        // A holding, B holding, holding, double, A app, B app, app, A phone, B phone, request(0), request(1)
        bool want[11];
    } cases[] = {
        {"nothing", 0, 0, {}},
        {"B tie held only", kBTieHeld, 0, {1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"A held", 0, UCE_IND3_A_SIDE_HELD, {0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0}},
        {"A tie held, B held", kATieHeld, UCE_IND3_B_SIDE_HELD, {1, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0}},
        {"A app hold, nobody held", UCE_IND_A_SIDE_APP_HOLD, 0, {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0}},
        {"A holds for the application", UCE_IND_A_SIDE_APP_HOLD, UCE_IND3_B_SIDE_HELD,
         {1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0}},
        {"B app hold", UCE_IND_B_SIDE_APP_HOLD, UCE_IND3_A_SIDE_HELD, {0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0}},
        {"A request", 0, UCE_IND3_A_SIDE_REQUEST, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"B request", 0, UCE_IND3_B_SIDE_REQUEST, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    };
    const uint64_t all1 = kATieHeld | kBTieHeld | UCE_IND_A_SIDE_APP_HOLD | UCE_IND_B_SIDE_APP_HOLD;
    const uint64_t all3 = UCE_IND3_A_SIDE_HELD | UCE_IND3_B_SIDE_HELD | UCE_IND3_A_SIDE_REQUEST | UCE_IND3_B_SIDE_REQUEST;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
            UceRWcontext->clearStatusIndication(all1);
            UceRWcontext->clearStatusIndication3(all3);
            UceRWcontext->setStatusIndication(c.ind1);
            UceRWcontext->setStatusIndication3(c.ind3);
            const bool got[11] = {CstaIsAHolding(),     CstaIsBHolding(),    CstaIsHolding(),
                                  CstaIsDoubleHold(),   CstaIsAAppHolding(), CstaIsBAppHolding(),
                                  CstaIsAppHolding(),   CstaIsAPhoneHolding(), CstaIsBPhoneHolding(),
                                  CstaIsDoingRequest(0), CstaIsDoingRequest(1)};
            for (size_t i = 0; i < std::size(got); ++i)
            {
                EXPECT_EQ(got[i], c.want[i]) << "predicate " << i;
            }
            EXPECT_EQ(CstaIsThisSideHolding(0), c.want[0]);
            EXPECT_EQ(CstaIsThisSideHolding(2), c.want[1]) << "any other side is B";
            EXPECT_EQ(CstaIsThisSideAppHolding(0), c.want[4]);
            EXPECT_EQ(CstaIsThisSideAppHolding(2), c.want[5]);
            EXPECT_EQ(CstaIsDoingRequest(2), c.want[10]);
            UceRWcontext->clearStatusIndication(all1);
            UceRWcontext->clearStatusIndication3(all3);
        });
    }
    // A double hold is the indications', not the sides' states: both sides
    // in Holding with nobody held is no double hold.
    inSide(0, CSTA_HOLDING, [&](UceEvent*, UceDistributor*) {
        const auto kept0 = svc_data->m_side[0].m_currentState, kept1 = svc_data->m_side[1].m_currentState;
        svc_data->m_side[0].m_currentState = CSTA_HOLDING;
        svc_data->m_side[1].m_currentState = CSTA_HOLDING;
        EXPECT_FALSE(CstaIsDoubleHold());
        svc_data->m_side[0].m_currentState = kept0;
        svc_data->m_side[1].m_currentState = kept1;
    });
}

// The one-number device's alternate and retrieve while Holding are answered
// by what was raised: a request the consultation service never saw (no
// distributor to raise it on) is refused "generic" once, never accepted.
TEST_F(CstaSharedHandlersTest, HoldingOndRequestsThatCannotBeRaisedAreRefused)
{
    uint32_t id = 560;
    for (const int32_t request : {CSTA_REQ_OND_ALTERNATECALL, CSTA_REQ_OND_RETRIEVECALL})
    {
        SCOPED_TRACE(request);
        inSide(0, CSTA_HOLDING, [&](UceEvent* e, UceDistributor*) {
            current(request, ++id);
            EXPECT_EQ(CstaHoldingRequest(e, nullptr), CSTA_NO_STATE_CHANGE);
        });
        expectRefused("generic", CSTA_RESULT_OPERATION_ERRORS);
        expectNoResponse();
    }
}

namespace
{
// The consultation view of a one-number-device consultation request as
// the consultation service reads it.
struct sOndcConsultView
{
    int32_t m_requestingModel;
    sUceGenericAddressElement m_consultData;
    sUceGenericAddressElement m_destination;
    sCommonContextId m_requestingContext;
};
}  // namespace

// A one-number-device consultation asked for in Established, Held and
// Holding hands the consulted device on whole: a SIP URI of 120 characters
// reaches the consultation service uncut from each state. Established and
// Holding keep the request's user data for the consultation's events; Held
// does not take it.
TEST_F(CstaSharedHandlersTest, OndConsultationCarriesTheWholeConsultedUri)
{
    // As long as the address element takes (user and host up to 63 each).
    const std::string uri = "sip:" + std::string(55, 'c') + "@" + std::string(47, 'h') + ".example.test";
    ASSERT_EQ(uri.size(), 120u);
    struct sCase
    {
        const char* name;
        int32_t state;
        int (*handler)(void*, void*);
        bool takesUserData;
    } cases[] = {
        {"Established", CSTA_ESTABLISHED, CstaEstablishedRequest, true},
        {"Held", CSTA_HELD, CstaHeldRequest, false},
        {"Holding", CSTA_HOLDING, CstaHoldingRequest, true},
    };
    uint32_t id = 570;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, c.state, [&](UceEvent* e, UceDistributor* d) {
            g_pCstaSvcCtx->m_flags2 = 0;
            cCstaRequest req;
            sCommonContextId source{};
            source.contextName[0] = 0x77;
            source.contextType = UCE_CONTEXT_TYPE_CSTA;
            req.setsourceContext(source);
            sAliasName alias{};
            alias.set(CSTA_CTIGATE_ALIAS);
            req.setsourceAliasName(alias);
            req.setcallSide(CSTA_A_MODEL_ID);
            req.setRequest(CSTA_REQ_OND_CONSULTCALL);
            req.setRequestId(++id);
            req.setRemoteDevice(uri.c_str());
            req.setGUIDText("ondc-guid-7");
            VArray bytes(1);
            req.Flatten(bytes);
            std::vector<uint8_t> message(bytes.GetBaseAddr(), bytes.GetBaseAddr() + bytes.UsedBufferSize());
            cUceBaseMsg* saved = UceCurrentMsg;
            const uint32_t savedLength = UceCurrentMsglen;
            UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(message.data());
            UceCurrentMsglen = bytes.UsedBufferSize();
            ASSERT_TRUE(CstaReadCurrentRequest());
            pending(CSTA_REQ_OND_CONSULTCALL, id);
            g_pCstaSvcCtx->m_requestUserData.init();
            const size_t before = raisedOn(d).size();
            EXPECT_EQ(c.handler(e, d), CSTA_NO_STATE_CHANGE);
            UceCurrentMsg = saved;
            UceCurrentMsglen = savedLength;
            ASSERT_EQ(raisedOn(d).size(), before + 1) << "the consultation request";
            const sApplicationData& kept = g_pCstaSvcCtx->m_requestUserData;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept.m_data), static_cast<size_t>(kept.m_length)),
                      c.takesUserData ? "ondc-guid-7" : "");
            std::vector<UceEvent*> events;
            UceEvent* ev = nullptr;
            while (d->event_stack().pop(ev))
                events.push_back(ev);
            UceEvent* last = events.back();
            events.pop_back();
            for (UceEvent* other : events)
                d->event_stack().push(other);
            auto* call = dynamic_cast<UceCallEvent*>(last);
            ASSERT_NE(call, nullptr);
            EXPECT_EQ(call->get_event_id(), EvUCEMWCInfoA);
            EXPECT_EQ(call->get_owner_model_id(), CSTA_ONDC_A_MODEL_ID);
            const auto* info = reinterpret_cast<const sUceMWCInfo*>(call->get_data());
            EXPECT_EQ(info->m_multiWayCallInfoType, UCE_MWCI_ONDC_CONSULT_REQ);
            sOndcConsultView view;
            std::memcpy(static_cast<void*>(&view), info->m_mwciSpeData.m_raw, sizeof view);
            char text[256] = {};
            view.m_destination.get(text, sizeof text);
            EXPECT_EQ(std::string(text), uri);
            // Taken off: no consultation service serves it here.
            delete call;
        });
        expectNoResponse();
    }
}

// An application's transfer of a holding device's calls: refused as a
// privilege violation in a conference, while the device is monitored or
// without the call-transfer service; otherwise the call engine is asked to
// transfer (cause 8) and the side waits for the transfer's response.
TEST_F(CstaSharedHandlersTest, HoldingTransferCall)
{
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(DAL::dalDbPath().c_str(), &db), SQLITE_OK);
        const char* sql =
            "CREATE TABLE IF NOT EXISTS sdal_services_assigned(key TEXT NOT NULL, base_type INTEGER NOT NULL,"
            " position INTEGER NOT NULL, service_id INTEGER NOT NULL, PRIMARY KEY(key, base_type, position));"
            "INSERT OR REPLACE INTO sdal_services_assigned VALUES('5557600', 0, 0, 55);";
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const struct
    {
        const char* name;
        uint64_t flags;
        int32_t monitoring;
        const char* selected;
        int next;
    } cases[] = {
        {"in a conference", CSTA_SCC_CONFERENCE, 0, "5557600", CSTA_NO_STATE_CHANGE},
        {"monitored", 0, 1, "5557600", CSTA_NO_STATE_CHANGE},
        {"no call-transfer service", 0, 0, "5557601", CSTA_NO_STATE_CHANGE},
        {"transferred", 0, 0, "5557600", CSTA_WAIT_TRANSFER_RESP},
    };
    uint32_t id = 700;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, CSTA_HOLDING, [&](UceEvent* e, UceDistributor* d) {
            current(CSTA_REQ_TRANSFERCALL, ++id);
            ASSERT_EQ(UceRWcontext->setSelectedDn(c.selected, 0), 0);
            g_pCstaSvcCtx->m_flags = c.flags;
            g_pCstaSvcCtx->m_flags2 = 0;
            g_pCstaSvcCtx->m_monitoringType = c.monitoring;
            g_pCstaSvcCtx->m_partnerContext = contextOf(0x62);
            g_pCstaSvcCtx->m_partnerCallSide = 1;
            std::strcpy(g_pCstaSvcCtx->m_partnerUceName, "uce2");
            EXPECT_EQ(CstaHoldingRequest(e, d), c.next);
            if (c.next != CSTA_NO_STATE_CHANGE)
            {
                EXPECT_EQ(g_pCstaSvcCtx->m_flags & CSTA_NORMAL_TRANSFER_IN_PROGRESS, CSTA_NORMAL_TRANSFER_IN_PROGRESS);
            }
            UceRWcontext->setSelectedDn("", 0);
            g_pCstaSvcCtx->m_flags = 0;
            g_pCstaSvcCtx->m_monitoringType = 0;
        });
        if (c.next == CSTA_NO_STATE_CHANGE)
            expectRefused("privilegeViolationSpecifiedDevice", CSTA_RESULT_OPERATION_ERRORS);
        else
            expectAccepted(8);
        drain();
    }
}

// A service's release request on the called side, by the release: a
// network failure is reported (FAILED, released mark); forwarding waits for
// the routing response (27); serial ringing ends the side for now (1); a
// hunt group's no answer and its busy re-routing wait in the hunt-group
// states (37, 38); a re-offer records its forwarding type; during a
// seamless handover nothing is done.
TEST_F(CstaSharedHandlersTest, ServiceReleaseRequestOfTheCalledSide)
{
    struct sCase
    {
        const char* name;
        int32_t reason;  // 0: none
        int32_t cause;   // 0: none
        uint64_t feature;
        uint64_t flags2;
        int next;
        uint64_t flagsAfter;  // of CSTA_FAILED_EVENT_SENT, CSTA_RELEASEB, CSTA_SERRING_IN_PROGRESS
        int32_t forwardType;  // -1: not looked at
    } cases[] = {
        {"network failure", 0, 41, 0, 0, CSTA_NO_STATE_CHANGE, CSTA_FAILED_EVENT_SENT | CSTA_RELEASEB, -1},
        {"forwarding", 9, 16, 0, 0, CSTA_WAITING_ROUTING_RESP, 0, -1},
        {"serial ringing", 33, 16, 0, 0, CSTA_IDLE, CSTA_SERRING_IN_PROGRESS, -1},
        {"hunt group no answer", 22, 16, 0, 0, CSTA_B_HUNT_GROUP_IDLE, 0, 21},
        {"hunt group busy", 23, 17, 0, 0, CSTA_B_HUNT_GROUP_ROUTING, 0, 17},
        {"hunt group CAC", 41, 16, 0, 0, CSTA_B_HUNT_GROUP_IDLE, 0, -1},
        {"re-offer", 18, 16, 0x100000000ull, 0, CSTA_NO_STATE_CHANGE, 0, 25},
        {"seamless handover", 0, 41, 0, CSTA2_SEAMLESS_HANDOVER, CSTA_NO_STATE_CHANGE, 0, -1},
    };
    constexpr uint64_t kLooked = CSTA_FAILED_EVENT_SENT | CSTA_RELEASEB | CSTA_SERRING_IN_PROGRESS;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            cUceRelease release;
            if (c.reason)
            {
                release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
                release.releaseReason = c.reason;
            }
            if (c.cause)
            {
                release.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
                release.m_causeValue = c.cause;
            }
            release.m_existingMsgParametersExt3 = c.feature;
            ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            g_pCstaSvcCtx->m_flags = 0;
            g_pCstaSvcCtx->m_flags2 = c.flags2;
            g_pCstaSvcCtx->m_forwardType = 0;
            EXPECT_EQ(CstaBHandleReleaseReqS(e, d), c.next);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags & kLooked, c.flagsAfter);
            if (c.forwardType >= 0)
            {
                EXPECT_EQ(g_pCstaSvcCtx->m_forwardType, c.forwardType);
            }
            UceRWcontext->clearBufferedReleaseMsg();
            g_pCstaSvcCtx->m_flags = 0;
            g_pCstaSvcCtx->m_flags2 = 0;
        });
    }
    inSide(1, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
        UceRWcontext->clearBufferedReleaseMsg();
        EXPECT_EQ(CstaBHandleReleaseReqS(e, d), CSTA_NO_STATE_CHANGE) << "no RELEASE";
    });
}

// The transferring party's retrieve in Recalling reports the transfer's
// CONNECTIONCLEARED before the recall's ESTABLISHED, unless that
// CONNECTIONCLEARED already went out from the blocking call.
TEST_F(CstaSharedHandlersTest, RecallingRetrieveClearsTheTransferOnce)
{
    for (const bool alreadyCleared : {false, true})
    {
        SCOPED_TRACE(alreadyCleared ? "already cleared" : "not cleared yet");
        inSide(0, CSTA_RECALLING, [&](UceEvent* e, UceDistributor* d) {
            auto* event = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(event, nullptr);
            sUceChmsInfo info{};
            info.m_CstaInfoType = CSTAINFO_TYPE_CHMS;
            info.m_chmsType = UCE_CHMS_RETRIEVE;
            std::memcpy(event->get_data(), &info, sizeof info);
            g_pCstaSvcCtx->m_flags =
                CSTA_CT_FAIL | CSTA_BLIND_TRANSFER_IN_PROGRESS | (alreadyCleared ? CSTA_SEND_EVT_FROM_BLOCKING_CTX : 0);
            g_pCstaSvcCtx->m_transferringSide = 0;
            g_pCstaSvcCtx->m_currentCstaCause = 3;
            EXPECT_EQ(CstaRecallingCstaInfo(e, d), CSTA_ESTABLISHED);
            g_pCstaSvcCtx->m_flags = 0;
        });
        if (alreadyCleared)
            expectEvents({{CSTA_EVENT_ESTABLISHED, 82, CSTA_STATE_CONNECTED}});
        else
            expectEvents({{CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_NULL}, {CSTA_EVENT_ESTABLISHED, 82, CSTA_STATE_CONNECTED}});
    }
}

// A failed transfer's recall: the hold service's retrieve completes it (the
// transferring device's cause 83 after a busy target, 82 otherwise; Held
// while the B side holds), a hold report is ignored; a refused retrieve
// takes the transferring device back to Holding; a recalled party's
// release goes to Releasing (the B side marked released), another side's
// release is left alone.
TEST_F(CstaSharedHandlersTest, RecallingAfterAFailedTransfer)
{
    constexpr uint64_t kTieHeldA = 0x10000000000ull;
    struct sInfo
    {
        int32_t type;
        int32_t chms;
        int32_t storedCause;
        uint64_t ind1;
        int next;
        int32_t cause;  // after; -1 not looked at
    } infos[] = {
        {CSTAINFO_TYPE_CHMS, UCE_CHMS_RETRIEVE, 15, 0, CSTA_ESTABLISHED, 83},
        {CSTAINFO_TYPE_CHMS, UCE_CHMS_RETRIEVE, 3, kTieHeldA, CSTA_HELD, 82},
        {CSTAINFO_TYPE_CHMS, UCE_CHMS_HOLD, 3, 0, CSTA_NO_STATE_CHANGE, 3},
        {CSTAINFO_TYPE_MEDIA_RENEGOTIATION, 0, 3, 0, CSTA_NO_STATE_CHANGE, 3},
    };
    for (const sInfo& c : infos)
    {
        SCOPED_TRACE(std::to_string(&c - infos));
        inSide(0, CSTA_RECALLING, [&](UceEvent* e, UceDistributor* d) {
            auto* event = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(event, nullptr);
            sUceChmsInfo info{};
            info.m_CstaInfoType = c.type;
            info.m_chmsType = c.chms;
            std::memcpy(event->get_data(), &info, sizeof info);
            g_pCstaSvcCtx->m_flags = CSTA_CT_FAIL | CSTA_BLIND_TRANSFER_IN_PROGRESS;
            g_pCstaSvcCtx->m_transferringSide = 0;
            g_pCstaSvcCtx->m_currentCstaCause = c.storedCause;
            UceRWcontext->setStatusIndication(c.ind1);
            EXPECT_EQ(CstaRecallingCstaInfo(e, d), c.next);
            EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, c.cause);
            UceRWcontext->clearStatusIndication(kTieHeldA);
            g_pCstaSvcCtx->m_flags = 0;
        });
    }
    for (const bool success : {true, false})
        inSide(0, CSTA_RECALLING, [&](UceEvent* e, UceDistributor* d) {
            auto* event = dynamic_cast<UceCallEvent*>(e);
            sUceTpccResponse answer{};
            answer.m_requestType = UCE_TPCC_ANSWER_RETRIEVE;
            answer.m_success = success ? 1 : 0;
            std::memcpy(event->get_data(), &answer, sizeof answer);
            g_pCstaSvcCtx->m_currentCstaCause = 15;
            EXPECT_EQ(CstaRecallingTpccResp(e, d), success ? CSTA_NO_STATE_CHANGE : CSTA_HOLDING);
            EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, success ? 15 : 82);
            answer.m_requestType = UCE_TPCC_ANSWER_HOLD;
            answer.m_success = 0;
            std::memcpy(event->get_data(), &answer, sizeof answer);
            EXPECT_EQ(CstaRecallingTpccResp(e, d), CSTA_NO_STATE_CHANGE) << "another request's answer";
        });
    struct sRelease
    {
        int32_t side;
        int32_t transferringSide;
        uint64_t flags;
        int next;
        uint64_t flagsAfter;
    } releases[] = {
        {1, 0, CSTA_SINGLESTEPTRANSFER | CSTA_BLIND_TRANSFER_IN_PROGRESS, CSTA_RELEASING,
         CSTA_FAILED_EVENT_SENT | CSTA_RELEASEB},
        {0, 0, CSTA_SINGLESTEPTRANSFER | CSTA_BLIND_TRANSFER_IN_PROGRESS, CSTA_RELEASING, CSTA_FAILED_EVENT_SENT},
        {0, 0, CSTA_SINGLESTEPTRANSFER | CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, CSTA_NO_STATE_CHANGE, 0},
        {0, 0, CSTA_BLIND_TRANSFER_IN_PROGRESS, CSTA_NO_STATE_CHANGE, 0},
    };
    for (const sRelease& c : releases)
    {
        SCOPED_TRACE(std::to_string(&c - releases));
        inSide(c.side, CSTA_RECALLING, [&](UceEvent* e, UceDistributor* d) {
            cUceRelease release;
            ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            g_pCstaSvcCtx->m_flags = c.flags;
            g_pCstaSvcCtx->m_transferringSide = c.transferringSide;
            EXPECT_EQ(CstaRecallingReleaseAorB(e, d), c.next);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags & (CSTA_FAILED_EVENT_SENT | CSTA_RELEASEB), c.flagsAfter);
            UceRWcontext->clearBufferedReleaseMsg();
            g_pCstaSvcCtx->m_flags = 0;
        });
    }
}

// The idle A side's SETUP REQUEST at the associator keeps the requested
// called party as the side's blind-transfer target, whatever its kind; a
// number is also the original called device. The party is also kept as the
// number dialled, from which the called roles get their display: the digits
// of a number, the SIP URL of a URL.
TEST_F(CstaSharedHandlersTest, SetupRequestKeepsTheCalledPartyAsTarget)
{
    for (const bool uri : {false, true})
    {
        SCOPED_TRACE(uri ? "a URI" : "a number");
        static cUceSetup request;
        request = cUceSetup();
        request.m_messageId = UCE_MSGTYPE_SETUPREQUEST;
        if (uri)
            request.m_calledParty.setUri("2003", "example.net");
        else
            request.m_calledParty.setE164Address("2003");
        // The side takes the request up from the current message.
        asSetupRequest(request, [&](UceEvent* e, UceDistributor* d) {
            g_pCstaSvcCtx->m_blindTransferTarget.init();
            g_pCstaSvcCtx->m_device[CSTA_ORIG_CALLED].init();
            EXPECT_EQ(CstaAIdleSetupRequest(e, d), CSTA_A_MAKECALL);
            char target[129] = {};
            g_pCstaSvcCtx->m_blindTransferTarget.get(target, sizeof target);
            EXPECT_STREQ(target, uri ? "2003@example.net" : "2003");
            EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_ORIG_CALLED].deviceID.getDn()), uri ? "" : "2003");
            CstaInitDisplayForOrigDialedDigits(CSTA_B_PARTY);
            const sCisDisplayInfo& shown = g_pCstaSvcCtx->m_device[CSTA_B_PARTY].m_display;
            EXPECT_EQ(shown.m_numberPresent, uri ? 0 : 1);
            EXPECT_EQ(shown.sipUriInfoIncluded, uri ? 1 : 0);
            if (uri)
                EXPECT_EQ(std::string(shown.m_sipUri.getUri()), "2003@example.net");
            else
                EXPECT_EQ(std::string(shown.m_numInfo.m_number.getDn()), "2003");
        });
    }
}

// The set-up request of a call an application makes (3PCC call type 2):
// the answer time-out comes from the registry's "Quv/Sip/AlertTimer" (its
// default 0 here) and the initiated mark is cleared; a consultation call is
// a one-number consultation even when the request was a non-call-related
// call-back, which otherwise is consumed and waits for the call-completion
// service.
TEST_F(CstaSharedHandlersTest, ApplicationSetupRequestsByTheirKind)
{
    const struct
    {
        const char* name;
        bool consultation;
        int32_t request;
        int next;
        bool onsConsultation;
        bool consumed;
    } cases[] = {
        {"an application's call", false, CSTA_REQ_MAKECALL, CSTA_A_MAKECALL, false, false},
        {"a consultation asked as a call-back", true, CSTA_REQ_CALLBACKNONCALLRELATED, CSTA_A_MAKECALL, true, false},
        {"a non-call-related call-back", false, CSTA_REQ_CALLBACKNONCALLRELATED,
         CSTA_A_CALLBACK_WAIT_FOR_CCS_RESPONSE, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        static cUceSetup request;
        request = cUceSetup();
        request.m_messageId = UCE_MSGTYPE_SETUPREQUEST;
        request.m_calledParty.setE164Address("2003");
        static cUceSetup outgoing;
        outgoing = cUceSetup();
        outgoing.m_calledParty.setE164Address("2003");
        if (c.consultation)
        {
            outgoing.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
            outgoing.m_setupOptionBits |= UCE_SETUP_BITS_CSTA_CONSULTATION;
        }
        asSetupRequest(request, [&](UceEvent* e, UceDistributor* d) {
            ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&outgoing)), 0);
            const int32_t savedType = UceRWcontext->get3pccCallType();
            UceRWcontext->set3pccCallType(2);
            g_pCstaSvcCtx->m_request = c.request;
            g_pCstaSvcCtx->m_answerTimeout = 77;
            g_pCstaSvcCtx->m_flags = CSTA_INITIATED_SENT;
            EXPECT_EQ(CstaAIdleSetupRequest(e, d), c.next);
            EXPECT_EQ(g_pCstaSvcCtx->m_answerTimeout, 0);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags & CSTA_INITIATED_SENT, 0u);
            EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_ONS_CONSULTATION) != 0, c.onsConsultation);
            EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_CONSUME) != 0, c.consumed);
            g_pCstaSvcCtx->m_flags = 0;
            g_pCstaSvcCtx->m_request = 0;
            UceRWcontext->set3pccCallType(savedType);
        });
        drain();
    }
}

// A call-back recall that the scan asks to start at the mobile client
// rings the user's mobile device first: the outgoing SETUP's called party
// becomes the mobile number as the user's home number (home indicator 1,
// numbering plan and nature of address 0) with no URI format of its own.
TEST_F(CstaSharedHandlersTest, CallBackRecallRingsTheMobileClientAsHomeNumber)
{
    constexpr uint32_t kRecallToMobile = UCE_SETUP_BITS_CALLBACK_RECALL_TO_YRVO;
    ASSERT_EQ(SDAL::sdalSeedServiceData(kCaller, SVC_ONS_MOBILE_WIFI_SERVICE, "2002"), SDAL::SDAL_OK);
    static cUceSetup request;
    request = cUceSetup();
    request.m_messageId = UCE_MSGTYPE_SETUPREQUEST;
    request.m_calledParty.setE164Address("2001");
    request.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
    request.m_setupOptionBits |= kRecallToMobile;
    static cUceSetup outgoing;
    outgoing = cUceSetup();
    outgoing.m_calledParty.setE164Address("2001");
    asSetupRequest(request, [&](UceEvent* e, UceDistributor* d) {
        ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&outgoing)), 0);
        const int32_t savedType = UceRWcontext->get3pccCallType();
        UceRWcontext->set3pccCallType(1);
        cMsgSubDn savedSelected{};
        const bool hadSelected = UceRWcontext->getSelectedDn(savedSelected, 0) != 0;
        UceRWcontext->setSelectedDn(kCaller, 0);
        g_pCstaSvcCtx->m_flags2 = 0;
        EXPECT_EQ(CstaAIdleSetupRequest(e, d), CSTA_A_MAKECALL);
        EXPECT_NE(g_pCstaSvcCtx->m_flags2 & CSTA2_CALLBACK_RECALL_START_YRVO, 0u);
        cUceSetup* buffered = nullptr;
        ASSERT_EQ(UceRWcontext->getBufferedOutgoingSetupMsg(buffered), 0);
        const sUceGenericAddressElement& called = buffered->m_calledParty;
        EXPECT_EQ(called.m_addressType, UCE_ADDRESS_TYPE_E164);
        EXPECT_STREQ(called.m_e164.m_digits, "2002");
        EXPECT_EQ(called.m_e164.m_numberingPlan, 0);
        EXPECT_EQ(called.m_e164.m_natureOfAddress, 0);
        EXPECT_EQ(called.m_e164.m_addressType, UCE_E164_ADDRESS_TYPE_HOME_DN);
        EXPECT_EQ(called.m_e164.m_uriFormat, 0) << "the number is not marked for a user=phone URI";
        EXPECT_EQ(std::memcmp(&buffered->m_newDestination, &called, sizeof called), 0);
        UceRWcontext->set3pccCallType(savedType);
        if (hadSelected)
            UceRWcontext->setSelectedDn(savedSelected, 0);
        else
            UceRWcontext->clearSelectedDn(0);
    });
    ASSERT_EQ(SDAL::sdalSeedServiceData(kCaller, SVC_ONS_MOBILE_WIFI_SERVICE, ""), SDAL::SDAL_OK);
}

// DEFLECT of a one-number-service user's ringing call to one of the user's
// devices: prepared and handed to the inbound one-number service (one
// request, no RELEASE of its own), the device bound to the user's number
// and kept as the new destination's OND and as the dialable OND, answered
// with cause 17. The virtual desk counts as the mobile client: with
// automatic answer from the desk it is answered automatically, sent
// without a diversion and missed-call free. Refused when the user's
// service is not inbound-outbound or the device is bound to another number;
// nothing then goes to the service.
TEST_F(CstaSharedHandlersTest, DeflectToOneOfTheUsersDevices)
{
    struct Case
    {
        const char* name;
        const char* desk;  // the user's one-number service data
        int32_t request;
        const char* virtualDesk;
        bool boundElsewhere;
        const char* text;  // null: accepted
    } cases[] = {
        {"to a device", "2009", CSTA_REQ_DEFLECT_NO_REOFFER, "", false, nullptr},
        {"to the virtual desk, answered automatically", "2009", CSTA_REQ_DEFLECT_AUTO_ANSWER, "2003", false, nullptr},
        {"service not inbound-outbound", "2009|1|1|0", CSTA_REQ_DEFLECT_NO_REOFFER, "", false,
         "privilegeViolationSpecifiedDevice"},
        {"device bound to another number", "2009", CSTA_REQ_DEFLECT_NO_REOFFER, "", true, "invalidDeviceID"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2002", 0, SDAL::SDAL_SVC_ONS_DESK_DEVICE, SDAL::SDAL_SVC_ONS_DESK_DEVICE),
                  SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceData("2002", SDAL::SDAL_SVC_ONS_DESK_DEVICE, c.desk), SDAL::SDAL_OK);
        if (c.boundElsewhere)
        {
            cMsgPubDn other;
            other.setDn("3999");
            ASSERT_TRUE(CstaStoreOndToOnsMappingInSSAL("2003", other, nullptr));
        }
        inSide(1, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            cUceSetup& setup = deflectingSide(nullptr);
            int slot = -1;
            ASSERT_TRUE(UceRWcontext->getSVCStateInfo().init_service_slot(196, slot));
            ASSERT_TRUE(UceRWcontext->getSVCStateInfo().set_service_state(slot, 196, 1));
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_remoteAddr.setOnsOnd("2002", "2003");
            // The virtual desk is matched by its number, not by its
            // translated form.
            std::memset(g_pCstaSvcCommonCtx->m_yrvoOnsOnd, 0, sizeof g_pCstaSvcCommonCtx->m_yrvoOnsOnd);
            std::strcpy(g_pCstaSvcCommonCtx->m_yrvoOnsOnd, c.virtualDesk);
            std::memset(g_pCstaSvcCommonCtx->m_yrvoVirtualDeskFqn, 0, sizeof g_pCstaSvcCommonCtx->m_yrvoVirtualDeskFqn);
            if (c.virtualDesk[0] != '\0')
                std::strcpy(g_pCstaSvcCommonCtx->m_yrvoVirtualDeskFqn, "4930555");
            UceRWcontext->clearStatusIndication2(0x80000000ull);
            pending(c.request, 75);
            const size_t before = raisedOn(d).size();
            EXPECT_EQ(CstaProcessDeflect(e, d, c.request), CSTA_NO_STATE_CHANGE);
            const auto raised = raisedOn(d);
            int requests = 0;
            bool noMissedCall = false;
            for (size_t i = before; i < raised.size(); ++i)
                if (raised[i].id == EvUCECstaInfo && raised[i].owner == CSTA_ONS_INBOUND_MODEL_ID)
                {
                    ++requests;
                    EXPECT_EQ(raised[i].onsRequest, c.request);
                    noMissedCall = raised[i].noMissedCall;
                }
            cUceRelease* release = nullptr;
            EXPECT_FALSE(UceRWcontext->getBufferedReleaseMsg(release) == 0 && release) << "no RELEASE of its own";
            SSAL::sOneNumberSvc entry;
            std::strcpy(entry.m_ond, "2003");
            const bool bound = SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(entry) == SSAL::SSAL_OK;
            if (c.text)
            {
                EXPECT_EQ(requests, 0);
                EXPECT_FALSE(side.m_flags & CSTA_DEFLECT);
                EXPECT_FALSE(bound && std::string(entry.m_ons) == "2002");
            }
            else
            {
                EXPECT_EQ(requests, 1);
                ASSERT_TRUE(bound);
                EXPECT_STREQ(entry.m_ons, "2002") << "the device bound to the user's number";
                EXPECT_TRUE(side.m_flags & CSTA_DEFLECT);
                EXPECT_TRUE(svc_data->m_side[0].m_flags & CSTA_DEFLECT);
                EXPECT_TRUE(side.m_flags & CSTA_FORWARD_IN_PROGRESS);
                EXPECT_EQ(side.m_forwardType, 17);
                char ond[129] = {};
                side.m_device[CSTA_NEW_DESTINATION].OND.getDnUri(ond, sizeof ond);
                EXPECT_STREQ(ond, "2003");
                char dialable[129] = {};
                g_pCstaSvcCommonCtx->m_ondB_orig_dialable.get(dialable, sizeof dialable);
                EXPECT_STREQ(dialable, "2003");
                const bool mobile = c.virtualDesk[0] != 0;
                EXPECT_EQ((side.m_flags2 & CSTA2_DEFLECT_TO_YRVO) != 0, mobile);
                EXPECT_EQ((side.m_flags2 & CSTA2_NO_DIVERSION_HEADER) != 0, mobile);
                EXPECT_EQ(noMissedCall, mobile) << "from the desk";
                EXPECT_FALSE(side.m_flags2 & CSTA2_YRVO_NO_MISSEDCALL) << "handed on with the request";
                EXPECT_EQ((setup.m_3pccIndicator & UCE_3PCC_INDICATOR_AUTO_ANSWER) != 0, mobile);
                EXPECT_EQ(UceRWcontext->checkStatusIndication2(0x80000000ull), mobile) << "media renegotiated on answer";
            }
            UceRWcontext->getSVCStateInfo().set_service_state(slot, 196, 0);
            side.m_flags = 0;
            side.m_flags2 = 0;
            svc_data->m_side[0].m_flags = 0;
            std::memset(g_pCstaSvcCommonCtx->m_yrvoOnsOnd, 0, sizeof g_pCstaSvcCommonCtx->m_yrvoOnsOnd);
        });
        SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry("2003");
        SDAL::sdalRemoveServiceAssigned("2002", 0, SDAL::SDAL_SVC_ONS_DESK_DEVICE);
        if (c.text)
            expectRefused(c.text, CSTA_RESULT_OPERATION_ERRORS);
        else
            expectAccepted(17);
        expectNoResponse();
    }
}

// DEFLECT of a one-number-service user's ringing call from the number to the
// user's own device: the called side's associated device is cleared; when
// the mobile client's timer deflects a hunt-group call ringing the agent
// (second flag word bits 56 and 2) to the agent's own device, that device
// becomes the associated device again, as a hunt-group agent's, with the
// device's number.
TEST_F(CstaSharedHandlersTest, DeflectToTheUsersOwnDeviceKeepsARingingAgent)
{
    struct Case
    {
        const char* name;
        uint64_t flags2;
        int32_t assocType;  // the called side's associated device before
        bool kept;
    } cases[] = {
        {"plain call", 0, 1, false},
        {"hunt-group call ringing the agent", (1ull << 56) | (1ull << 2), 3, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        sAssociatedDevice after;
        bool kept = false;
        inSide(1, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            deflectingSide(nullptr, c.flags2);
            int slot = -1;
            ASSERT_TRUE(UceRWcontext->getSVCStateInfo().init_service_slot(196, slot));
            ASSERT_TRUE(UceRWcontext->getSVCStateInfo().set_service_state(slot, 196, 1));
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_remoteAddr.setOnsOnd("2002", "2002");
            std::strcpy(side.m_device[CSTA_B_PARTY].OND.m_address, "2003");
            sAssociatedDevice mobile;
            mobile.init();
            mobile.m_type = c.assocType;
            mobile.m_number.m_numInfo.m_number.setDn("2009");
            UceRWcontext->setAssociatedDevice(mobile, 1);
            pending(CSTA_REQ_DEFLECT_NO_REOFFER, 77);
            CstaProcessDeflect(e, d, CSTA_REQ_DEFLECT_NO_REOFFER);
            EXPECT_TRUE(side.m_flags2 & (1ull << 37)) << "deflected to the user's own device";
            after.init();
            kept = UceRWcontext->getAssociatedDevice(after, 1) != 0 && after.m_type != 0;
            UceRWcontext->clearAssociatedDevice(1);
            UceRWcontext->getSVCStateInfo().set_service_state(slot, 196, 0);
            side.m_device[CSTA_B_PARTY].OND = sOndGenericAddressElement{};
            side.m_flags = 0;
            side.m_flags2 = 0;
            svc_data->m_side[0].m_flags = 0;
        });
        drain();
        EXPECT_EQ(kept, c.kept);
        if (c.kept)
        {
            EXPECT_EQ(after.m_type, 2) << "a hunt-group agent";
            EXPECT_EQ(std::string(after.m_number.m_numInfo.m_number.getDn()), "2002");
        }
    }
}

// DEFLECT of a one-number-service user's call that rings one of the user's
// devices back to the user's number: the request goes to the inbound
// one-number service as a deflect back to the number (no diversion, the
// SETUP's called device cleared), not as a RELEASE of the plug-in's own.
TEST_F(CstaSharedHandlersTest, DeflectToTheUsersNumberGoesToTheOneNumberService)
{
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2002", 0, SDAL::SDAL_SVC_ONS_DESK_DEVICE, SDAL::SDAL_SVC_ONS_DESK_DEVICE),
              SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2002", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "2009"), SDAL::SDAL_OK);
    inSide(1, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
        cUceSetup& setup = deflectingSide(nullptr);
        setup.m_calledOndAddress.setE164Address("2003");
        int slot = -1;
        ASSERT_TRUE(UceRWcontext->getSVCStateInfo().init_service_slot(196, slot));
        ASSERT_TRUE(UceRWcontext->getSVCStateInfo().set_service_state(slot, 196, 1));
        sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
        side.m_remoteAddr.setOnsOnd("2002", "2002");
        std::strcpy(side.m_device[CSTA_B_PARTY].OND.m_address, "2003");
        pending(CSTA_REQ_DEFLECT_NO_REOFFER, 78);
        const size_t before = raisedOn(d).size();
        EXPECT_EQ(CstaProcessDeflect(e, d, CSTA_REQ_DEFLECT_NO_REOFFER), CSTA_NO_STATE_CHANGE);
        const auto raised = raisedOn(d);
        std::vector<int32_t> requests;
        bool releaseRaised = false;
        for (size_t i = before; i < raised.size(); ++i)
        {
            if (raised[i].id == EvUCECstaInfo && raised[i].owner == CSTA_ONS_INBOUND_MODEL_ID)
                requests.push_back(raised[i].onsRequest);
            releaseRaised = releaseRaised || raised[i].id == EvUCEReleaseReqS;
        }
        EXPECT_EQ(requests, std::vector<int32_t>{CSTA_REQ_DEFLECT_NO_REOFFER});
        EXPECT_FALSE(releaseRaised) << "no RELEASE of its own";
        cUceRelease* release = nullptr;
        EXPECT_FALSE(UceRWcontext->getBufferedReleaseMsg(release) == 0 && release);
        EXPECT_TRUE(side.m_flags2 & (1ull << 37)) << "a deflect back to the number";
        EXPECT_TRUE(side.m_flags2 & CSTA2_NO_DIVERSION_HEADER);
        EXPECT_TRUE(setup.m_calledOndAddress.isNull()) << "the SETUP's called device cleared";
        EXPECT_TRUE(side.m_flags & CSTA_DEFLECT);
        EXPECT_TRUE(svc_data->m_side[0].m_flags & CSTA_DEFLECT);
        UceRWcontext->getSVCStateInfo().set_service_state(slot, 196, 0);
        side.m_device[CSTA_B_PARTY].OND = sOndGenericAddressElement{};
        side.m_flags = 0;
        side.m_flags2 = 0;
        svc_data->m_side[0].m_flags = 0;
    });
    SDAL::sdalRemoveServiceAssigned("2002", 0, SDAL::SDAL_SVC_ONS_DESK_DEVICE);
    expectAccepted(17);
    expectNoResponse();
}

// A deflect back to the one-number-service user's own number: the B side's
// device and the SETUP's called device cleared, no diversion; with
// automatic answer and no re-offer a second request (34) follows the
// deflect. Without either mark the subscriber becomes the redirecting party
// and one request goes.
TEST_F(CstaSharedHandlersTest, DeflectBackToTheUsersNumber)
{
    struct Case
    {
        const char* name;
        uint64_t flags2;
        int32_t request;
        uint8_t noReOffer;
        std::vector<int32_t> requests;
        bool autoAnswer;
    } cases[] = {
        {"back to the number, automatic, no re-offer", 1ull << 37, CSTA_REQ_DEFLECT_AUTO_ANSWER, 1,
         {CSTA_REQ_DEFLECT_AUTO_ANSWER, 34}, true},
        {"back to the number", 1ull << 37, CSTA_REQ_DEFLECT, 1, {CSTA_REQ_DEFLECT}, false},
        {"neither", 0, CSTA_REQ_DEFLECT, 0, {CSTA_REQ_DEFLECT}, false},
    };
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2002", 0, SDAL::SDAL_SVC_ONS_DESK_DEVICE, SDAL::SDAL_SVC_ONS_DESK_DEVICE),
              SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2002", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "2009"), SDAL::SDAL_OK);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_DELIVERED, [&](UceEvent*, UceDistributor* d) {
            cUceSetup& setup = deflectingSide("2002", c.flags2);
            g_pCstaSvcCommonCtx->m_no_ReOffer = c.noReOffer;
            pending(c.request, 76);
            sUceDisplayInfo display;
            display.init();
            XLA::XlaTransReplyMsg reply{};
            const size_t before = raisedOn(d).size();
            EXPECT_TRUE(CstaProcessDeflectWithOnd(d, display, c.request, reply, false, true));
            const auto raised = raisedOn(d);
            std::vector<int32_t> requests;
            for (size_t i = before; i < raised.size(); ++i)
                if (raised[i].id == EvUCECstaInfo && raised[i].owner == CSTA_ONS_INBOUND_MODEL_ID)
                    requests.push_back(raised[i].onsRequest);
            EXPECT_EQ(requests, c.requests);
            EXPECT_EQ((setup.m_3pccIndicator & UCE_3PCC_INDICATOR_AUTO_ANSWER) != 0, c.autoAnswer);
            const bool toNumber = c.flags2 != 0;
            EXPECT_EQ((g_pCstaSvcCtx->m_flags2 & CSTA2_NO_DIVERSION_HEADER) != 0, toNumber);
            sUceDisplayInfo redirecting;
            redirecting.init();
            UceRWcontext->getRedirectingParty(redirecting);
            EXPECT_EQ(std::string(redirecting.m_number.m_numInfo.m_number.getDn()) == "2002", !toNumber)
                << "the subscriber redirects only a deflect with a diversion";
            EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_DEFLECT);
            g_pCstaSvcCommonCtx->m_no_ReOffer = 0;
            g_pCstaSvcCtx->m_flags = 0;
            g_pCstaSvcCtx->m_flags2 = 0;
            sUceDisplayInfo none;
            none.init();
            UceRWcontext->setRedirectingParty(none);
        });
        drain();
    }
    SDAL::sdalRemoveServiceAssigned("2002", 0, SDAL::SDAL_SVC_ONS_DESK_DEVICE);
}

namespace
{
// A called side released while it waits for the media: the original called
// and routing devices keep their numbers (their displays are refreshed as
// the B party sees them, not replaced by the B party), the last redirecting
// device shows the routing device's display when they are the same device,
// and ESTABLISHED then the CONNECTIONCLEARED of both parties are reported.
TEST_F(CstaSharedHandlersTest, CalledSideReleasedWaitingForMediaKeepsTheRoutingDevices)
{
    std::string origCalled, routing;
    bool sameDisplay = false;
    int next = CSTA_NO_STATE_CHANGE;
    inSide(1, CSTA_ANSWERED_WAIT_FOR_MEDIA, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 0);
        sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
        side.m_device[CSTA_B_PARTY].deviceID.setDn("2002");
        side.m_device[CSTA_ORIG_CALLED].deviceID.setDn("2001");
        side.m_device[CSTA_ROUTING_DEVICE].deviceID.setDn("3001");
        side.m_device[CSTA_LAST_REDIRECTING].deviceID.setDn("3001");
        side.m_device[CSTA_ROUTING_DEVICE].m_display.m_namePresent = 1;
        side.m_device[CSTA_LAST_REDIRECTING].m_display.m_namePresent = 0;
        side.m_currentEvent = EvUCEReleaseAckA;
        cUceRelease release;
        release.uceCauseCode = 16;
        ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
        next = CstaBHandleRelease(e, d);
        origCalled = std::string(side.m_device[CSTA_ORIG_CALLED].deviceID.getDn());
        routing = std::string(side.m_device[CSTA_ROUTING_DEVICE].deviceID.getDn());
        sameDisplay = std::memcmp(&side.m_device[CSTA_LAST_REDIRECTING].m_display,
                                  &side.m_device[CSTA_ROUTING_DEVICE].m_display, sizeof(sCisDisplayInfo)) == 0;
        UceRWcontext->clearBufferedReleaseMsg();
    });
    EXPECT_EQ(next, CSTA_IDLE);
    EXPECT_EQ(origCalled, "2001");
    EXPECT_EQ(routing, "3001");
    EXPECT_TRUE(sameDisplay) << "the routing device's display on the last redirecting device";
    const auto events = takeEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].event, CSTA_EVENT_ESTABLISHED);
    EXPECT_EQ(events[1].event, CSTA_EVENT_CONNECTIONCLEARED);
    EXPECT_EQ(events[2].event, CSTA_EVENT_CONNECTIONCLEARED);
}

// A silent-monitoring record as the silent-monitoring service raises it: the
// service's record with the CSTA information type in its first word.
std::vector<uint8_t> silmRecord(const silmService::cSilmCstaInfoBase& info)
{
    std::vector<uint8_t> record(info.getrawData(), info.getrawData() + sizeof(sCstaInfoData));
    const int32_t type = info.getcstaInfoType();
    std::memcpy(record.data(), &type, sizeof type);
    return record;
}

// The end of a monitoring relayed by the call-management service reaches
// SilmInProgress as CMS information: the carried report goes through the
// side's CSTA-info handler, traced as that handler's, and the side returns
// to the state it came from.
TEST_F(CstaSharedHandlersTest, SilmInProgressTakesTheRelayedMonitoringEnd)
{
    const std::vector<uint8_t> record = silmRecord(silmService::cSilmCstaInfoOutOfSilmConf());
    auto relay = std::make_unique<cUceCmsInfo>();
    sCommonContextId monitoring{};
    monitoring.contextName[0] = 0x4D;
    ASSERT_TRUE(CMS::buildRelay(*relay, m_ctx, monitoring, "uagate11", 0, EvUCECstaInfo, record.data(), record.size()));
    for (int32_t side : {0, 1})
    {
        const std::string ab = side == 0 ? "A" : "B";
        SCOPED_TRACE(ab);
        std::string text;
        inSide(side, CSTA_SILM_IN_PROGRESS, [&](UceEvent* e, UceDistributor* d) {
            g_pCstaSvcCtx->m_previousState = CSTA_HELD;
            const cStateEventMachine& fsm = side == 0 ? CstaAFsm : CstaBFsm;
            const cCstaTraceFile trace("cstasilmcmsrelay");
            cUceBaseMsg* saved = UceCurrentMsg;
            const uint32_t savedLength = UceCurrentMsglen;
            UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(relay.get());
            UceCurrentMsglen = sizeof *relay;
            EXPECT_EQ(fsm.exe(CSTA_SILM_IN_PROGRESS, EvUCECmsInfo, e, d), CSTA_HELD);
            UceCurrentMsg = saved;
            UceCurrentMsglen = savedLength;
            text = trace.since();
        });
        takeEvents();
        const std::string info = "Csta" + ab + "SilmInProgressCstaInfo";
        for (const std::string& line :
             {"] Csta" + ab + "SilmInProgressCMSInfo:: CstaInfo(CSTAINFO_TYPE_SILENT_MONITOR).\n",
              "] " + info + ":: CstaInfo received in Csta" + ab + "SilmInProgress\n",
              "] " + info + ": SILMON_TYPE_SILM_NOTIFY with cause=SILMON_CAUSE_OUT_OF_SILM_CONF.\n",
              "] " + info + ": Return to previous state\n"})
        {
            EXPECT_NE(text.find(line), std::string::npos) << line << text;
        }
        EXPECT_LT(text.find("CstaInfo received in"), text.find("with cause=")) << text;
    }
}

// A CSTA information that is the current message is copied over the event's
// own data before the SilmInProgress handler examines it.
TEST_F(CstaSharedHandlersTest, SilmInProgressCopiesTheCurrentInformationIntoTheEvent)
{
    const std::vector<uint8_t> record = silmRecord(silmService::cSilmCstaInfoSilmInProgress());
    auto information = std::make_unique<cCstaInformation>();
    sCstaInfoData data;
    std::memcpy(static_cast<void*>(&data), record.data(), sizeof data);
    information->setCstaInfoData(data);
    for (int32_t side : {0, 1})
    {
        SCOPED_TRACE(side);
        inSide(side, CSTA_SILM_IN_PROGRESS, [&](UceEvent* e, UceDistributor* d) {
            auto* event = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(event, nullptr);
            std::memset(event->get_data(), 0, sizeof(sCstaInfoData));
            const cStateEventMachine& fsm = side == 0 ? CstaAFsm : CstaBFsm;
            cUceBaseMsg* saved = UceCurrentMsg;
            const uint32_t savedLength = UceCurrentMsglen;
            UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(information.get());
            UceCurrentMsglen = cCstaInformation::kFixedLength;
            EXPECT_EQ(fsm.exe(CSTA_SILM_IN_PROGRESS, EvUCECstaInfo, e, d), CSTA_SILM_IN_PROGRESS)
                << "a second in-progress report";
            UceCurrentMsg = saved;
            UceCurrentMsglen = savedLength;
            EXPECT_EQ(std::memcmp(event->read_data(), record.data(), record.size()), 0)
                << "the event carries the current message's information";
        });
        takeEvents();
    }
}
}  // namespace
