// The start and end of an interception and the run of the media-server
// request queue: what each raises, in which order, and the state it gives.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CshInterception.h"
#include "CshMediaView.h"
#include "CshMsRequests.h"
#include "CshProcedures.h"
#include "CshRenegotiation.h"
#include "CshTestCall.h"
#include "SvcCshUtility.h"
#include "UceMultiWayCallInfo.h"
#include "cSdpNegotiator.h"

namespace
{
using CshProceduresTest = CshCallTest;

std::vector<std::string> ids(const std::vector<sRaised>& got)
{
    std::vector<std::string> out;
    for (const sRaised& ev : got) out.push_back(std::to_string(ev.id) + "@" + std::to_string(ev.owner));
    return out;
}

int32_t item(const sRaised& ev, int n, uint32_t at)
{
    return ev.word(CSH_MS_ITEMS_AT + static_cast<uint32_t>(n) * CSH_MS_ITEM_SIZE + at);
}
} // namespace

// An interception ended on an error: the circuit released without an
// answer wanted, the held media information let go, the requester answered
// with the error, every owner told and removed, the held events raised;
// the record is cleared and the shell is back in CshInit.
TEST_F(CshProceduresTest, StopOnErrorTearsEverythingDown)
{
    m_own.setStatusIndication(UCE_IND_MEDIA_SERVER_ACTIVE);
    CshPCData.setOwnCnf(true);
    CshPCData.setAllPortsState(CshPortActive);
    CshPCData.CheckAndAddOwner(160, 0);
    CshPCData.CheckAndAddOwner(161, CSH_REQ_NOTIFY_B);
    CshPCData->m_requestor = 162;
    CshPCData->m_requestKind = CSH_REQ_START;
    CshPCData->m_responsePending = 1;
    UceEventHandle<UceCallEvent> media;
    CshMedia::setWord(media->get_data(), CshMedia::kAction, eActionAck);
    StorePendingMediaInfoData(*media.get());
    StorePendingMediaInfoEvId(EvCshMediaInfoB);
    UceEventHandle<UceCallEvent> held;
    held->set_event_id(EvUCEMWCInfoA);
    held->set_owner_model_id(CSH_OTS);
    QueueEvent(*held.get());

    EXPECT_EQ(CshStopInterceptionOnError(d(), CshErrMsReleased), CshInit);
    const std::vector<sRaised> got = raised();
    EXPECT_EQ(ids(got), (std::vector<std::string>{"47@58", "12@1", "93@162", "94@160", "94@161", "25@2"}));
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0].word(0), 2) << "both conference ports removed";
    EXPECT_EQ(got[0].data[CSH_MS_ITEMS_AT + CSH_MS_ITEM_SIZE + CshMsItem::kResponse], 0) << "no answer wanted";
    EXPECT_EQ(got[2].as<sUceCshResp>().m_respType, CshRespStart);
    EXPECT_EQ(got[2].as<sUceCshResp>().m_errorCode, CshErrMsReleased);
    EXPECT_EQ(got[3].as<sUceCshError>().m_errorCode, CshErrMsReleased);
    EXPECT_EQ(CshPCData.getOwnersNumber(), 0);
    EXPECT_EQ(CshPCData->m_ownCnf, 0);
    EXPECT_EQ(CshPCData->m_responsePending, 0);
    EXPECT_EQ(HeldEventCount(), 0);
    EXPECT_TRUE(CshPCData.isCnfPortState(CSH_SIDE_A, CshPortNone));
}

// A circuit of another service is not released; with nothing pending and
// no owner nothing is raised. The end without errors answers a pending stop.
TEST_F(CshProceduresTest, StopOnErrorWithoutOwnCircuitAndStopDone)
{
    CshPCData.setAllPortsState(CshPortActive);
    m_own.setStatusIndication(UCE_IND_MEDIA_SERVER_ACTIVE);
    EXPECT_EQ(CshStopInterceptionOnError(d(), CshErrReleasing), CshInit);
    EXPECT_TRUE(raised().empty());

    CshPCData->m_requestor = 170;
    CshPCData->m_requestKind = CSH_REQ_STOP;
    CshPCData->m_responsePending = 1;
    EXPECT_EQ(CshStopInterceptionDone(d()), CshInit);
    const std::vector<sRaised> got = raised();
    EXPECT_EQ(ids(got), (std::vector<std::string>{"93@170"}));
    EXPECT_EQ(got[0].as<sUceCshResp>().m_respType, CshRespStop);
    EXPECT_EQ(got[0].as<sUceCshResp>().m_errorCode, CshErrSuccess);
}

// Without the shell on the service host the registrations fail: the start
// ends at once with error 2 to the requester and nothing goes to the media
// server.
TEST_F(CshProceduresTest, StartFailsWhenRegistrationFails)
{
    CshPCData->m_requestor = 180;
    CshPCData->m_requestKind = CSH_REQ_START;
    CshPCData->m_responsePending = 1;
    EXPECT_EQ(CshStartInterception(d(), CSH_SIDE_B), CshInit);
    const std::vector<sRaised> got = raised();
    EXPECT_EQ(ids(got), (std::vector<std::string>{"93@180"}));
    EXPECT_EQ(got[0].as<sUceCshResp>().m_errorCode, CshErrStartFailed);
}

// The queue: dummy steps run within the same event up to the next real
// request; the state waited in follows the kind of series.
TEST_F(CshProceduresTest, QueueRunsDummyStepsThenWaits)
{
    auto* ms = new cSvcMsContext();
    ms->setInConference(true);
    cSdpNegotiator portB;
    ASSERT_EQ(portB.setRawSDP("v=0\r\no=- 2 2 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                              "m=audio 41000 RTP/AVP 0\r\na=sendrecv\r\n"),
              0);
    ms->setLegSdp(1, portB);
    m_own.setMediaServerContext(ms);

    struct sCase
    {
        bool start;
        uint32_t flags;
        int state;
    };
    for (const sCase& c : {sCase{false, 0, CshWaitMSRespConnected}, sCase{true, 0, CshWaitMSRespABSideStart},
                           sCase{false, CSH_FLAG_MOH_TO_B, CshWaitMSRespMOH}}) {
        SCOPED_TRACE(testing::Message() << c.start << "/" << c.flags);
        CshPCData->m_shellFlags = c.flags;
        AddMediaServerReq(MS_CSH_DUMMY_UCECONTEXT_A_SDP, MS_CSH_DUMMY_CHANGE_SENDONLY_B_SDP, MS_CSH_MODIFY_CONF_A_SDP);
        AddMediaServerReq(MS_CSH_RELEASE_CONF);
        EXPECT_EQ(CshHandleMediaServerQueue(d(), c.start), c.state);
        const std::vector<sRaised> got = raised();
        ASSERT_EQ(ids(got), (std::vector<std::string>{"47@58"}));
        EXPECT_EQ(item(got[0], 0, CshMsItem::kIndex), MS_CSH_MODIFY_CONF_A_SDP);
        EXPECT_EQ(TakeMediaServerReq(), MS_CSH_RELEASE_CONF) << "the rest waits for the answer";
        const cSdpNegotiator* a = m_own.getSdpNegotiatorPtr(0);
        ASSERT_NE(a, nullptr);
        char text[512] = {};
        a->getRawSDP(text, sizeof text);
        EXPECT_NE(std::string(text).find("41000"), std::string::npos) << "side A's SDP is conference port B's";
    }
}

// The end of a series: the state follows the conference ports and flags,
// and the held media information goes on.
TEST_F(CshProceduresTest, EndOfSeriesChoosesTheState)
{
    struct sCase
    {
        ePortState cnf;
        bool start;
        uint32_t flags;
        int state;
    };
    const sCase cases[] = {
        {CshPortNone, true, 0, CshStartWithMedia},    {CshPortActive, true, 0, CshWaitMediaInfoABStart},
        {CshPortActive, false, CSH_FLAG_MOH_TO_A, CshHoldingForMOH}, {CshPortActive, false, 0, CshConnected},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cnf << "/" << c.start << "/" << c.flags);
        CshPCData.setCnfPortStatus(CSH_SIDE_A, c.cnf);
        CshPCData.setCnfPortStatus(CSH_SIDE_B, c.cnf);
        CshPCData->m_shellFlags = c.flags;
        StorePendingMediaInfoEvId(EvCshMediaInfoA);
        EXPECT_EQ(CshHandleMediaServerQueue(d(), c.start), c.state);
        EXPECT_EQ(ids(raised()), (std::vector<std::string>{"11@2"}));
    }
}

// A held call: the building series ends with every port settled, none
// active through a modification; the circuit stands and the start is
// answered instead of waiting for media that does not come.
TEST_F(CshProceduresTest, HeldCallCircuitStandsAtTheEndOfTheBuildingSeries)
{
    struct sCase
    {
        ePortState partyA, cnfA, cnfB, partyB;
        int state;
        bool answered;
    };
    const sCase cases[] = {
        {CshPortInactive, CshPortActive, CshPortActive, CshPortInactive, CshConnected, true},
        {CshPortInactive, CshPortActive, CshPortInactive, CshPortActive, CshConnected, true},
        {CshPortInactive, CshPortActive, CshPortDefInProgress, CshPortInactive, CshWaitMediaInfoABStart, false},
        {CshPortNone, CshPortActive, CshPortActive, CshPortInactive, CshWaitMediaInfoABStart, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.partyA << c.cnfA << c.cnfB << c.partyB);
        CshPCData.ClearData();
        CshPCData.setPartyPortStatus(CSH_SIDE_A, c.partyA);
        CshPCData.setCnfPortStatus(CSH_SIDE_A, c.cnfA);
        CshPCData.setCnfPortStatus(CSH_SIDE_B, c.cnfB);
        CshPCData.setPartyPortStatus(CSH_SIDE_B, c.partyB);
        CshPCData->m_requestor = 151;
        CshPCData->m_requestKind = CSH_REQ_START;
        CshPCData->m_responsePending = 1;
        EXPECT_EQ(ChsEndMSModifications(d(), true), c.state);
        const std::vector<sRaised> got = raised();
        ASSERT_EQ(got.size(), c.answered ? 1u : 0u);
        if (c.answered) {
            EXPECT_EQ(ids(got)[0], "93@151");
            EXPECT_EQ(got[0].as<sUceCshResp>().m_errorCode, CshErrSuccess);
            EXPECT_TRUE(CshPCData.OwnerExists(151));
        }
        CshPCData->m_responsePending = 0;
    }
}

// The bandwidth step without bandwidth management goes straight on to wait
// for the parties' media and keeps the rest of the queue.
TEST_F(CshProceduresTest, BandwidthStepWithoutBandwidthManagement)
{
    CshPCData.setAllPortsState(CshPortActive);
    AddMediaServerReq(MS_CSH_DUMMY_START_IRM_B_REQ, MS_CSH_ADD_CONF_A);
    EXPECT_EQ(CshHandleMediaServerQueue(d(), true), CshWaitMediaInfoABStart);
    EXPECT_TRUE(raised().empty());
    EXPECT_EQ(TakeMediaServerReq(), MS_CSH_ADD_CONF_A);
}

// A refused renegotiation without a retry timer: asked again at once; the
// second refusal ends the interception with the error to the requester and
// to every owner.
TEST_F(CshProceduresTest, RefusedRenegotiationWithoutTimerEndsAfterOneRetry)
{
    char alias[sizeof My_alias_with_backup];
    std::memcpy(alias, My_alias_with_backup, sizeof alias);
    std::memset(My_alias_with_backup, 0, sizeof My_alias_with_backup);
    CshPCData.CheckAndAddOwner(190, 0);
    CshPCData.CheckAndAddOwner(191, 0);
    CshPCData->m_requestor = 190;
    CshPCData->m_requestKind = CSH_REQ_START;
    CshPCData->m_responsePending = 1;

    EXPECT_EQ(CshRenegotiationRefused(d(), CSH_SIDE_A, CshErrStartFailed), CSH_KEEP_STATE);
    std::vector<sRaised> got = raised();
    ASSERT_EQ(ids(got), (std::vector<std::string>{"26@1"}));
    EXPECT_EQ(got[0].word(offsetof(sUceMWCInfo, m_multiWayCallInfoType)), UCE_MWCI_MEDIA_INFO_REQ);

    EXPECT_EQ(CshRenegotiationRefused(d(), CSH_SIDE_A, CshErrStartFailed), CshInit);
    got = raised();
    EXPECT_EQ(ids(got), (std::vector<std::string>{"93@190", "94@190", "94@191"}));
    EXPECT_EQ(got[0].as<sUceCshResp>().m_errorCode, CshErrStartFailed);
    EXPECT_EQ(CshPCData.getOwnersNumber(), 0);
    EXPECT_EQ(CshPCData->m_shellFlags, 0u) << "the next interception may retry at once again";
    std::memcpy(My_alias_with_backup, alias, sizeof alias);
}
