// The conference shell's per-call record, its answers to the services that
// use it and its media-server requests, on a call context of the test's own
// with the in-process engine's distributor: what each routine raises, for
// whom and with which data, and what it leaves in the record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CshInterception.h"
#include "CshMsRequests.h"
#include "CshPCData.h"
#include "CshResponses.h"
#include "SvcCshUtility.h"
#include "SvcUtility.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceMultiWayCallInfo.h"
#include "UceTestEngine.h"
#include "CshTestCall.h"

using CshCommonTest = CshCallTest;

// The record goes to the services context and comes back whole; the queues
// stay with the process that made them: a record whose handle names none of
// this process finds none, and without a services context nothing is valid.
TEST_F(CshCommonTest, RecordRoundTripAndQueuesOfThisProcessOnly)
{
    ASSERT_NE(CshPCData.queues(), nullptr);
    CshPCData->m_requestor = 55;
    CshPCData.setCnfPortStatus(CSH_SIDE_B, CshPortActive);
    ASSERT_EQ(CshPCData.CheckAndAddOwner(55, CSH_REQ_NOTIFY_B), CshErrSuccess);
    AddMediaServerReq(MS_CSH_CREATE_CONF_A);
    CshPCData.setPCData();
    EXPECT_FALSE(CshPCData.isValid());

    sCshPcSpecificData stored;
    m_svc->getCshPcData(stored);
    EXPECT_EQ(stored.m_requestor, 55);
    EXPECT_EQ(stored.m_ports[2], CshPortActive);
    EXPECT_EQ(cshUtility::getNumberOfOwners(m_svc), 1);

    CshPCData.getPCData();
    ASSERT_TRUE(CshPCData.isValid());
    EXPECT_EQ(CshPCData->m_owners[0].m_notifSide, 2);
    EXPECT_EQ(TakeMediaServerReq(), MS_CSH_CREATE_CONF_A);
    EXPECT_EQ(TakeMediaServerReq(), MS_CSH_NONE);

    // A record written by another process.
    const uint64_t mine = CshPCData->m_queues;
    CshPCData->m_queues = mine ^ 0xFFFF000000000000ull;
    EXPECT_EQ(CshPCData.queues(), nullptr);
    AddMediaServerReq(MS_CSH_CREATE_CONF_B);  // traced, not queued, no crash
    EXPECT_EQ(TakeMediaServerReq(), MS_CSH_NONE);
    CshPCData->m_queues = mine;

    cUceRWCallContext bare;
    bare.initContext();
    UceRWcontext = &bare;
    CshPCData.getPCData();
    EXPECT_FALSE(CshPCData.isValid());
    EXPECT_EQ(CshPCData.getOwnersNumber(), 0);
    EXPECT_FALSE(CshPCData.RemoveOwner(55));
    EXPECT_EQ(CshPCData.CheckAndAddOwner(56, 0), CshErrNotOwner);
    EXPECT_FALSE(CshPCData.useBSideRA());
    bare.freeContext();
    UceRWcontext = &m_own;
    CshPCData.getPCData();
    CshPCData->m_queues = mine;
}

// Owners: one entry per model, a fourth is refused with 8, and the rate area
// follows the first occupied entry, also after the first owner left.
TEST_F(CshCommonTest, OwnersAndRateArea)
{
    EXPECT_FALSE(CshPCData.useBSideRA());
    CshPCData->m_responsePending = 1;
    CshPCData->m_requestFlags = CSH_REQ_B_SIDE;
    EXPECT_TRUE(CshPCData.useBSideRA()) << "no owner: the pending request's side";

    EXPECT_EQ(CshPCData.CheckAndAddOwner(60, 0), CshErrSuccess);
    EXPECT_EQ(CshPCData.CheckAndAddOwner(60, CSH_REQ_B_SIDE), CshErrSuccess);
    EXPECT_EQ(CshPCData.getOwnersNumber(), 1) << "an owner added twice is stored once";
    EXPECT_EQ(CshPCData.CheckAndAddOwner(61, CSH_REQ_B_SIDE | CSH_REQ_NOTIFY_A), CshErrSuccess);
    EXPECT_EQ(CshPCData.CheckAndAddOwner(62, 0), CshErrSuccess);
    EXPECT_EQ(CshPCData.CheckAndAddOwner(63, 0), CshErrNotOwner);
    EXPECT_FALSE(CshPCData.OwnerExists(63));
    EXPECT_EQ(CshPCData.getOwnersNumber(), 3);
    EXPECT_FALSE(CshPCData.useBSideRA()) << "the first owner works on side A";

    EXPECT_TRUE(CshPCData.RemoveOwner(60));
    EXPECT_FALSE(CshPCData.RemoveOwner(60));
    EXPECT_TRUE(CshPCData.useBSideRA()) << "now the second entry decides";
    EXPECT_EQ(CshPCData->m_owners[1].m_notifSide, 1);
    EXPECT_EQ(CshPCData.CheckAndAddOwner(63, 0), CshErrSuccess) << "the freed entry is taken again";
    EXPECT_EQ(CshPCData->m_owners[0].m_model, 63);
}

// ClearData resets circuit, flags, ports, owners and the music-on-hold
// request and empties the queues; the request on record, the kept media
// informations, the pending media event and the answer stay.
TEST_F(CshCommonTest, ClearDataKeepsTheMediaInformations)
{
    CshPCData->m_requestor = 70;
    CshPCData->m_requestKind = CSH_REQ_START;
    CshPCData->m_gwIndex = 4;
    std::strcpy(CshPCData->m_gwCircuitId, "cnf-7");
    CshPCData->m_shellFlags = 0x3FF;
    CshPCData->m_pendingMediaEvId = EvCshMediaInfoB;
    CshPCData->m_pendingMediaInfo.m_body[10] = 0x5A;
    CshPCData->m_mohReqIndex = 9;
    CshPCData->m_mohResp.m_errorCode = 3;
    CshPCData.setAllPortsState(CshPortActive);
    CshPCData.CheckAndAddOwner(70, 0);
    AddMediaServerReq(MS_CSH_CREATE_CONF_A, MS_CSH_ADD_CONF_B);
    CshPCData.ClearData();
    EXPECT_EQ(CshPCData->m_gwIndex, 0);
    EXPECT_STREQ(CshPCData->m_gwCircuitId, "");
    EXPECT_EQ(CshPCData->m_shellFlags, 0u);
    EXPECT_EQ(CshPCData.getOwnersNumber(), 0);
    EXPECT_EQ(CshPCData->m_mohReqIndex, 0);
    EXPECT_TRUE(CshPCData.isCnfPortState(CSH_SIDE_A, CshPortNone));
    EXPECT_EQ(TakeMediaServerReq(), MS_CSH_NONE);
    EXPECT_EQ(CshPCData->m_requestor, 70);
    EXPECT_EQ(CshPCData->m_pendingMediaEvId, EvCshMediaInfoB);
    EXPECT_EQ(CshPCData->m_pendingMediaInfo.m_body[10], 0x5A);
    EXPECT_EQ(CshPCData->m_mohResp.m_errorCode, 3);
}

// Port predicates over the four ports.
TEST_F(CshCommonTest, PortStates)
{
    struct sCase
    {
        ePortState partyA, cnfA, cnfB, partyB;
        bool stable, active, cnfAActive, mohToA;
    };
    const sCase cases[] = {
        {CshPortActive, CshPortActive, CshPortActive, CshPortActive, true, true, true, false},
        {CshPortNone, CshPortNone, CshPortNone, CshPortNone, true, false, false, false},
        {CshPortActive, CshPortDefInProgress, CshPortActive, CshPortActive, false, false, true, false},
        {CshPortActive, CshPortActive, CshPortHoldInProgress, CshPortActive, false, false, true, false},
        {CshPortActive, CshPortActive, CshPortActive, CshPortInactive, true, false, true, true},
        {CshPortInactive, CshPortInactive, CshPortActive, CshPortActive, true, false, false, false},
    };
    CshPCData.setMOHPlaying();
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.partyA << c.cnfA << c.cnfB << c.partyB);
        CshPCData.setPartyPortStatus(CSH_SIDE_A, c.partyA);
        CshPCData.setCnfPortStatus(CSH_SIDE_A, c.cnfA);
        CshPCData.setCnfPortStatus(CSH_SIDE_B, c.cnfB);
        CshPCData.setPartyPortStatus(CSH_SIDE_B, c.partyB);
        EXPECT_EQ(CshPCData.AllPortsStable(), c.stable);
        EXPECT_EQ(CshPCData.AllPortsActive(), c.active);
        EXPECT_EQ(CshPCData.isCnfSideActive(CSH_SIDE_A), c.cnfAActive);
        EXPECT_EQ(CshPCData.isMOHPlaying(CSH_SIDE_A), c.mohToA);
        EXPECT_EQ(CshPCData->m_ports[0], c.partyA);
        EXPECT_EQ(CshPCData->m_ports[3], c.partyB);
    }
    CshPCData.clearMOHPlaying();
    EXPECT_FALSE(CshPCData.isMOHPlaying(CSH_SIDE_A));
}

// The response to a start or a stop: circuit data, error code and, for a
// start that asked for a notification side, that side's connection id.
TEST_F(CshCommonTest, ResponsesCarryTheCircuitAndTheConnection)
{
    mediaServerLegs("conn-A-1", "conn-B-2");
    CshPCData->m_gwIndex = 12;
    std::strcpy(CshPCData->m_gwCircuitId, "circuit-12");
    struct sCase
    {
        eCshRespType type;
        eCshErrorCode code;
        uint32_t flags;
        bool sent;
        const char* connection;
    };
    const sCase cases[] = {
        {CshRespStart, CshErrSuccess, CSH_REQ_NOTIFY_B, true, "conn-B-2"},
        {CshRespStart, CshErrSuccess, CSH_REQ_NOTIFY_A, true, "conn-A-1"},
        {CshRespStart, CshErrSuccess, 0, true, ""},
        {CshRespStart, CshErrOtherCircuit, CSH_REQ_NOTIFY_A, true, ""},
        {CshRespStop, CshErrSuccess, CSH_REQ_NOTIFY_A, true, ""},
        {CshRespStop, CshErrNotOwner, CSH_CONF_NO_RESP_REQ, false, ""},
        {CshRespStart, CshErrVideo, CSH_CONF_NO_RESP_REQ, true, ""},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.code << "/" << c.flags);
        CshPCData->m_requestFlags = c.flags;
        CshPCData->m_responsePending = 1;
        SendConfShellResponse(d(), 80, c.type, c.code);
        EXPECT_EQ(CshPCData->m_responsePending, 0);
        const std::vector<sRaised> got = raised();
        if (!c.sent) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].id, EvUCEConfShellResp);
        EXPECT_EQ(got[0].owner, 80);
        const auto resp = got[0].as<sUceCshResp>();
        EXPECT_EQ(resp.m_respType, c.type);
        EXPECT_EQ(resp.m_errorCode, c.code);
        EXPECT_EQ(resp.m_gwIndex, 12);
        EXPECT_STREQ(resp.m_gwCircuitId, "circuit-12");
        EXPECT_EQ(std::string(resp.m_connectionId.m_id, strnlen(resp.m_connectionId.m_id, 32)), c.connection);
    }
}

// Without a media-server state a start response goes out without a
// connection id; an error reaches the one model named.
TEST_F(CshCommonTest, ResponseWithoutMediaServerAndErrors)
{
    CshPCData->m_requestFlags = CSH_REQ_NOTIFY_A;
    SendConfShellResponse(d(), 81, CshRespStart, CshErrSuccess);
    SendConfShellError(d(), 82, CshErrMsReleased);
    const std::vector<sRaised> got = raised();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].as<sUceCshResp>().m_connectionId.m_id[0], 0);
    EXPECT_EQ(got[1].id, EvUCEConfShellError);
    EXPECT_EQ(got[1].owner, 82);
    EXPECT_EQ(got[1].as<sUceCshError>().m_errorCode, CshErrMsReleased);
}

// An immediate-release stop is answered and its owner removed at once;
// another requester's pending response stays pending, and the stop's own
// wish for no answer is kept.
TEST_F(CshCommonTest, ImmediateReleaseKeepsAnotherPendingResponse)
{
    for (const bool otherPending : {true, false}) {
        for (const uint32_t stopFlags : {CSH_REQ_IMMEDIATE_RELEASE, CSH_REQ_IMMEDIATE_RELEASE | CSH_CONF_NO_RESP_REQ}) {
            SCOPED_TRACE(testing::Message() << otherPending << "/" << stopFlags);
            CshPCData.CheckAndAddOwner(90, 0);
            CshPCData->m_requestor = otherPending ? 91 : 90;
            CshPCData->m_requestFlags = CSH_REQ_NOTIFY_A;
            CshPCData->m_responsePending = 1;
            ProcessImmediateRelease(cshUtility::makeRequest(CSH_REQ_STOP, 90, stopFlags), d());
            EXPECT_FALSE(CshPCData.OwnerExists(90));
            EXPECT_EQ(CshPCData->m_responsePending, otherPending ? 1 : 0);
            EXPECT_EQ(CshPCData->m_requestFlags, CSH_REQ_NOTIFY_A) << "the request on record is kept";
            const std::vector<sRaised> got = raised();
            if ((stopFlags & CSH_CONF_NO_RESP_REQ) != 0) {
                EXPECT_TRUE(got.empty());
                continue;
            }
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].owner, 90);
            EXPECT_EQ(got[0].as<sUceCshResp>().m_respType, CshRespStop);
        }
    }
}

// Connection information goes to the owners that follow the side, and only
// when the side's leg has a port.
TEST_F(CshCommonTest, WhisperInformationToTheSidesOwners)
{
    CshPCData.CheckAndAddOwner(100, CSH_REQ_NOTIFY_A);
    CshPCData.CheckAndAddOwner(101, CSH_REQ_NOTIFY_B);
    CshPCData.CheckAndAddOwner(102, CSH_REQ_NOTIFY_A);
    SendWhisperInfoToOwner(CSH_SIDE_A, d());
    EXPECT_TRUE(raised().empty()) << "no media-server state";

    mediaServerLegs("leg-a", "");
    SendWhisperInfoToOwner(CSH_SIDE_A, d());
    std::vector<sRaised> got = raised();
    ASSERT_EQ(got.size(), 2u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].id, EvUCEMWCInfoA);
        EXPECT_EQ(got[i].owner, i == 0 ? 100 : 102);
        const auto info = std::make_unique<sUceMWCInfo>();
        std::memcpy(static_cast<void*>(info.get()), got[i].data.data(), sizeof *info);
        EXPECT_EQ(info->m_multiWayCallInfoType, UCE_MWCI_WHISPER_INFO);
        sConnectionId id;
        std::memcpy(&id, &info->m_mwciSpeData, sizeof id);
        EXPECT_STREQ(std::string(id.m_id, strnlen(id.m_id, 32)).c_str(), "leg-a");
    }
    SendWhisperInfoToOwner(CSH_SIDE_B, d());
    EXPECT_TRUE(raised().empty()) << "side B's leg has no port";
}

// The lines of the answers: a stop that wants no response, a start on
// another service's circuit, the connection id included, the connection
// information sent per owner, and the missing media-server state.
TEST_F(CshCommonTest, AnswerLines)
{
    {
        cCshTraceLines trace;
        CshPCData.CheckAndAddOwner(100, CSH_REQ_NOTIFY_A);
        SendWhisperInfoToOwner(CSH_SIDE_A, d());
        CshPCData->m_requestFlags = CSH_REQ_NOTIFY_A;
        SendConfShellResponse(d(), 100, CshRespStart, CshErrSuccess);
        EXPECT_TRUE(trace.has("SendWhisperInfoToOwner"));
        EXPECT_TRUE(trace.has("Error accessing the msContext. "));
        EXPECT_FALSE(trace.has("Sent UCE_MWCI_WHISPER_INFO to model 100"));
        EXPECT_FALSE(trace.has("Include connection id "));
    }
    raised();
    mediaServerLegs("conn-A-1", "");
    cCshTraceLines trace;
    SendWhisperInfoToOwner(CSH_SIDE_A, d());
    CshPCData->m_requestFlags = CSH_REQ_NOTIFY_A;
    SendConfShellResponse(d(), 100, CshRespStart, CshErrSuccess);
    SendConfShellResponse(d(), 100, CshRespStart, CshErrOtherCircuit);
    CshPCData->m_requestFlags = CSH_CONF_NO_RESP_REQ;
    SendConfShellResponse(d(), 100, CshRespStop, CshErrSuccess);
    for (const char* line : {"Sent UCE_MWCI_WHISPER_INFO to model 100", "Include connection id conn-A-1",
                             "Do not add connection id (whisper func) for other cnf (i.e. es)",
                             "Do not send response since CSH_CONF_NO_RESP_REQ is set"})
        EXPECT_TRUE(trace.has(line)) << line;
    EXPECT_FALSE(trace.has("Error accessing the msContext. "));
    EXPECT_EQ(raised().size(), 3u) << "the information and two start responses";
}

// The queue keeps the order of the kinds given and skips empty ones.
TEST_F(CshCommonTest, RequestQueueOrder)
{
    AddMediaServerReq(MS_CSH_NONE, MS_CSH_ADD_CONF_B_SDP);
    AddMediaServerReq(MS_CSH_DUMMY_START_IRM_A_REQ, MS_CSH_NONE, MS_CSH_CREATE_CONF_A);
    EXPECT_EQ(TakeMediaServerReq(), MS_CSH_ADD_CONF_B_SDP);
    EXPECT_EQ(TakeMediaServerReq(), MS_CSH_DUMMY_START_IRM_A_REQ);
    AddMediaServerReq(MS_CSH_STOP_MOH);
    EmptyMSReqQueue();
    EXPECT_EQ(TakeMediaServerReq(), MS_CSH_NONE);
    for (int kind = 0; kind <= MS_CSH_UNEXPECTED; ++kind)
        EXPECT_EQ(isDummyMSreq(kind), kind >= 34 && kind <= 43) << kind;
}

namespace
{
int32_t at(const sRaised& ev, int item, uint32_t offset)
{
    return ev.word(CSH_MS_ITEMS_AT + static_cast<uint32_t>(item) * CSH_MS_ITEM_SIZE + offset);
}
uint8_t byteAt(const sRaised& ev, int item, uint32_t offset)
{
    return ev.data[CSH_MS_ITEMS_AT + static_cast<uint32_t>(item) * CSH_MS_ITEM_SIZE + offset];
}
} // namespace

// One request per kind: the type, the side, the connection mode and the SDP
// use of each family, with the shell as requester and the kind as the
// correlation value.
TEST_F(CshCommonTest, RequestRecordsByKind)
{
    CshPCData->m_gwIndex = 31;
    std::strcpy(CshPCData->m_gwCircuitId, "cnf-31");
    struct sCase
    {
        eMSReqIndex kind;
        int32_t type;
        uint32_t sideAt;
        int32_t side;
        uint32_t modeAt;
        int32_t mode;
        uint32_t sdpAt;  // 0: not checked
        int32_t sdp;
    };
    using namespace CshMsItem;
    const sCase cases[] = {
        {MS_CSH_CREATE_CONF_A, 26, kCreatedPort, 1, kModeA, 0, kUseSdpOrSide, 0},
        {MS_CSH_CREATE_CONF_B_SDP, 26, kCreatedPort, 2, kModeBOrSide, 0, kUseSdpB, 1},
        {MS_CSH_ADD_CONF_A_SDP, 28, kModeBOrSide, 0, kModeA, 0, kUseSdpOrSide, 1},
        {MS_CSH_ADD_CONF_B_SDP, 28, kModeBOrSide, 1, kModeA, 1, kUseSdpOrSide, 1},
        {MS_CSH_ADD_CONF_A_SDP_MOH, 28, kModeBOrSide, 0, kModeA, 1, kUseSdpOrSide, 1},
        {MS_CSH_ADD_CONF_B_SDP_MOH, 28, kModeBOrSide, 1, kModeA, 0, kUseSdpOrSide, 1},
        {MS_CSH_ADD_CONF_B, 28, kModeBOrSide, 1, kModeA, 0, kUseSdpOrSide, 0},
        {MS_CSH_MODIFY_CONF_A, 30, kUseSdpOrSide, 0, kSideOrMode, 3, 0, 0},
        {MS_CSH_MODIFY_CONF_B_SENDONLY, 30, kUseSdpOrSide, 1, kSideOrMode, 3, 0, 0},
        {MS_CSH_MODIFY_CONF_B_INACTIVE_SDP, 30, kUseSdpOrSide, 1, kSideOrMode, 0, 0, 0},
        {MS_CSH_MODIFY_CONF_A_SDP_MOH, 30, kUseSdpOrSide, 0, kSideOrMode, 4, 0, 0},
        {MS_CSH_MODIFY_CONF_B_SDP_MOH_HOLD, 30, kUseSdpOrSide, 1, kSideOrMode, 4, 0, 0},
        {MS_CSH_DELETE_CONF_B, 32, kSideOrMode, 1, kSideOrMode, 1, 0, 0},
        {MS_CSH_STOP_MOH, 17, kSideOrMode, 0, kSideOrMode, 0, 0, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(CshMSReqToStr(c.kind));
        ASSERT_TRUE(SendMediaServerReq(d(), c.kind, true, static_cast<eMSConnMode>(3)));
        const std::vector<sRaised> got = raised();
        ASSERT_EQ(got.size(), 1u);
        const sRaised& ev = got[0];
        EXPECT_EQ(ev.id, EvUCEMediaSrvrReq);
        EXPECT_EQ(ev.owner, CSH_MSS);
        EXPECT_EQ(ev.word(0), 1);
        EXPECT_EQ(at(ev, 0, kType), c.type);
        EXPECT_EQ(at(ev, 0, kOne), 1);
        EXPECT_EQ(at(ev, 0, kRequester), CSH_SVC_ID);
        EXPECT_EQ(byteAt(ev, 0, kResponse), 1);
        EXPECT_EQ(at(ev, 0, kIndex), c.kind);
        EXPECT_EQ(at(ev, 0, c.sideAt), c.side);
        EXPECT_EQ(at(ev, 0, c.modeAt), c.mode);
        if (c.sdpAt != 0) {
            EXPECT_EQ(at(ev, 0, c.sdpAt), c.sdp);
        }
        if (c.type == CSH_MS_TYPE_ADD_PORT) {
            EXPECT_EQ(at(ev, 0, kGwIndex), 31);
            EXPECT_STREQ(reinterpret_cast<const char*>(ev.data.data() + CSH_MS_ITEMS_AT + kGwCircuitId), "cnf-31");
        }
    }
}

// Modify kinds: SDP use, and 15/16 build what 11/12 build.
TEST_F(CshCommonTest, ModifyFormsAndSendOnlyKinds)
{
    using namespace CshMsItem;
    auto build = [](eMSReqIndex kind, eMSConnMode mode) {
        std::vector<uint8_t> data(4096, 0);
        EXPECT_EQ(BuildMediaServerReq(data.data(), kind, true, mode), 1);
        return data;
    };
    for (const auto& [plain, sendOnly] : {std::pair{MS_CSH_MODIFY_CONF_A, MS_CSH_MODIFY_CONF_A_SENDONLY},
                                           std::pair{MS_CSH_MODIFY_CONF_B, MS_CSH_MODIFY_CONF_B_SENDONLY}}) {
        std::vector<uint8_t> a = build(plain, MS_CONN_MODE_SENDONLY);
        std::vector<uint8_t> b = build(sendOnly, MS_CONN_MODE_SENDONLY);
        b[CSH_MS_ITEMS_AT + kIndex] = a[CSH_MS_ITEMS_AT + kIndex];
        EXPECT_EQ(a, b) << CshMSReqToStr(sendOnly);
    }
    const std::pair<eMSReqIndex, uint8_t> withSdp[] = {
        {MS_CSH_MODIFY_CONF_A, 0}, {MS_CSH_MODIFY_CONF_A_SDP, 1}, {MS_CSH_MODIFY_CONF_B_INACTIVE, 0},
        {MS_CSH_MODIFY_CONF_A_INACTIVE_SDP, 1}, {MS_CSH_MODIFY_CONF_B_SDP_MOH, 1}, {MS_CSH_MODIFY_CONF_A_SDP_MOH_HOLD, 1}};
    for (const auto& [kind, sdp] : withSdp)
        EXPECT_EQ(build(kind, MS_CONN_MODE_SENDRECV)[CSH_MS_ITEMS_AT + kModifySdp], sdp) << CshMSReqToStr(kind);
}

// The rate-area byte of a created port follows the first owner's side.
TEST_F(CshCommonTest, CreateUsesTheFirstOwnersRateArea)
{
    using namespace CshMsItem;
    for (const bool bSide : {false, true}) {
        CshPCData.ClearData();
        CshPCData.CheckAndAddOwner(110, bSide ? CSH_REQ_B_SIDE : 0);
        std::vector<uint8_t> data(4096, 0);
        ASSERT_EQ(BuildMediaServerReq(data.data(), MS_CSH_CREATE_CONF_A, true, MS_CONN_MODE_SENDRECV), 1);
        EXPECT_EQ(data[CSH_MS_ITEMS_AT + kRateA], bSide ? 1 : 0);
        ASSERT_EQ(BuildMediaServerReq(data.data(), MS_CSH_CREATE_CONF_B, true, MS_CONN_MODE_SENDRECV), 1);
        EXPECT_EQ(data[CSH_MS_ITEMS_AT + kRateB], bSide ? 1 : 0);
    }
}

// A release removes every conference port present, A before B; only the
// last item carries the caller's wish for an answer; with no port nothing
// is sent. Kinds that build nothing are refused.
TEST_F(CshCommonTest, ReleaseItemsAndRefusedKinds)
{
    using namespace CshMsItem;
    struct sCase
    {
        ePortState cnfA, cnfB;
        bool response;
        std::vector<int32_t> sides;
    };
    const sCase cases[] = {
        {CshPortActive, CshPortActive, true, {0, 1}},
        {CshPortNone, CshPortActive, true, {1}},
        {CshPortInactive, CshPortNone, false, {0}},
        {CshPortNone, CshPortNone, true, {}},
    };
    for (eMSReqIndex kind : {MS_CSH_RELEASE_CONF, MS_CSH_RELEASE_CONF_REVERT_B, MS_CSH_RELEASE_CONF_RESTART_A}) {
        for (const sCase& c : cases) {
            SCOPED_TRACE(testing::Message() << CshMSReqToStr(kind) << " " << c.cnfA << c.cnfB << c.response);
            CshPCData.setCnfPortStatus(CSH_SIDE_A, c.cnfA);
            CshPCData.setCnfPortStatus(CSH_SIDE_B, c.cnfB);
            EXPECT_EQ(SendMediaServerReq(d(), kind, c.response, MS_CONN_MODE_SENDRECV), !c.sides.empty());
            const std::vector<sRaised> got = raised();
            if (c.sides.empty()) {
                EXPECT_TRUE(got.empty());
                continue;
            }
            ASSERT_EQ(got.size(), 1u);
            ASSERT_EQ(got[0].word(0), static_cast<int32_t>(c.sides.size()));
            for (size_t i = 0; i < c.sides.size(); ++i) {
                EXPECT_EQ(at(got[0], static_cast<int>(i), kType), CSH_MS_TYPE_REMOVE_PORT);
                EXPECT_EQ(at(got[0], static_cast<int>(i), kSideOrMode), c.sides[i]);
                EXPECT_EQ(at(got[0], static_cast<int>(i), kIndex), kind);
                EXPECT_EQ(byteAt(got[0], static_cast<int>(i), kResponse), i + 1 == c.sides.size() && c.response ? 1 : 0);
            }
        }
    }
    for (eMSReqIndex kind : {MS_CSH_NONE, MS_CSH_CONF_PLAY_MOH, MS_CSH_DUMMY_START_IRM_A_REQ,
                             MS_CSH_DUMMY_CHANGE_INACTIVE_B_SDP, MS_CSH_UNEXPECTED}) {
        EXPECT_FALSE(SendMediaServerReq(d(), kind, true, MS_CONN_MODE_SENDRECV)) << CshMSReqToStr(kind);
        EXPECT_TRUE(raised().empty());
    }
}

// The circuit of a media server's answer is the shell's; a music-on-hold
// answer reaches the requester with the requester's own correlation value,
// once, and a made-up failure says 13.
TEST_F(CshCommonTest, CircuitAndMusicOnHoldRelay)
{
    {
        UceEventHandle<UceCallEvent> answer;
        sMediaSrvrResp resp;
        resp.m_success = 1;
        resp.m_gwIndex = 77;
        std::strcpy(resp.m_gwCircuitId, "conf-77");
        answer->set_data(resp);
        StoreCnfFromMSResp(*answer.get());
    }
    EXPECT_EQ(CshPCData->m_gwIndex, 77);
    EXPECT_STREQ(CshPCData->m_gwCircuitId, "conf-77");
    EXPECT_EQ(CshPCData->m_ownCnf, 1);

    std::vector<uint8_t> item(CSH_MS_ITEM_SIZE, 0);
    const int32_t requester = CSH_MOH_A, index = 5, side = 1;
    std::memcpy(item.data() + 8, &requester, 4);
    std::memcpy(item.data() + 16, &index, 4);
    std::memcpy(item.data() + 28, &side, 4);
    StoreMOHRequestData(item.data());
    EXPECT_EQ(CshPCData->m_mohSide, 1);

    sMediaSrvrResp played;
    played.m_respKind = 1;
    played.m_success = 1;
    played.m_serviceIndex = MS_CSH_CONF_PLAY_MOH;
    StoreMOHResponseData(played);
    SendResponseToMOH(CshPCData->m_mohResp, d());
    std::vector<sRaised> got = raised();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, EvUCEMediaSrvrResp);
    EXPECT_EQ(got[0].owner, CSH_MOH_A);
    EXPECT_EQ(got[0].as<sMediaSrvrResp>().m_serviceIndex, index);
    EXPECT_EQ(got[0].as<sMediaSrvrResp>().m_success, 1);
    EXPECT_EQ(CshPCData->m_mohRequestor, 0);
    EXPECT_EQ(CshPCData->m_mohReqIndex, 0);

    sMediaSrvrResp failed = played;
    CreateMOHResponseFailedData(failed);
    EXPECT_EQ(failed.m_respKind, 1);
    EXPECT_EQ(failed.m_errorCode, CshErrMohFailed);
    EXPECT_EQ(failed.m_success, 0);
}

// cshUtility raises the request for the shell with its three fields, also
// when the shell is not loaded (the start of the service is refused then).
TEST_F(CshCommonTest, UtilityRaisesTheRequest)
{
    EXPECT_EQ(cshUtility::StartInterceptingMedia(d(), 160, CSH_REQ_NOTIFY_A | CSH_REQ_B_SIDE), 1);
    EXPECT_EQ(cshUtility::StopInterceptingMedia(d(), 160, CSH_CONF_NO_RESP_REQ), 1);
    EXPECT_EQ(cshUtility::StartInterceptingMedia(nullptr, 160, 0), 0);
    const std::vector<sRaised> got = raised();
    ASSERT_EQ(got.size(), 2u);
    for (const sRaised& ev : got) {
        EXPECT_EQ(ev.id, EvUCEConfShellReq);
        EXPECT_EQ(ev.owner, CSH_SVC_ID);
        EXPECT_EQ(ev.as<sUceCshReq>().m_requester, 160);
    }
    EXPECT_EQ(got[0].as<sUceCshReq>().m_requestKind, CSH_REQ_START);
    EXPECT_EQ(got[0].as<sUceCshReq>().m_flags, CSH_REQ_NOTIFY_A | CSH_REQ_B_SIDE);
    EXPECT_EQ(got[1].as<sUceCshReq>().m_requestKind, CSH_REQ_STOP);
}

// The traces name the services by the engine's table of service names, a
// model outside it by the table's unknown name, and held events by the
// engine's event names.
TEST_F(CshCommonTest, TracesNameServicesAndEvents)
{
    cCshTraceLines trace;
    ASSERT_EQ(CshPCData.CheckAndAddOwner(170, 0), CshErrSuccess);
    CshPCData.PrintOwners();
    SendConfShellResponse(d(), 170, CshRespStart, CshErrSuccess);
    SendConfShellError(d(), 300, CshErrMsReleased);
    UceEventHandle<UceCallEvent> media;
    media->set_event_id(EvUCEMediaInfoA);
    media->set_owner_model_id(CSH_OTS);
    QueueEvent(*media.get());
    RaiseEventsFromQueue(d(), CshWaitMSRespConnected);
    RaiseEventsFromQueue(d(), CshInit);
    EXPECT_EQ(raised().size(), 3u);
    for (const char* line : {"Check and add owner INTRUSION_A", "Added model INTRUSION_A as owner number 1",
                             "Owner model INTRUSION_A", "Send Response to model INTRUSION_A",
                             "Send Conf Shell Error to model UnknownSVC",
                             "Event EvUCEMediaInfoA will not be raise in state CshWaitMSRespConnected",
                             "Raised Event EvUCEMediaInfoA with purpose 0 and action 0"})
        EXPECT_TRUE(trace.has(line)) << line;
}

// Trace names, including the unnamed values.
TEST(CshNames, NamesAndUnknownValues)
{
    EXPECT_STREQ(CshStateIdToStr(CshWaitRevertComplete), "CshWaitRevertComplete");
    EXPECT_STREQ(CshStateIdToStr(14), "UNKNOWN State");
    EXPECT_STREQ(CshEventIdToStr(EvCshMOHReq), "EvCshMOHReq");
    EXPECT_STREQ(CshEventIdToStr(16), "UNKNOWN");
    EXPECT_STREQ(CshMSReqToStr(MS_CSH_STOP_MOH), "MS_CSH_STOP_MOH");
    for (int kind : {9, 10, 26, 27, -1, 45}) EXPECT_STREQ(CshMSReqToStr(kind), "UNKNOWN") << kind;
    EXPECT_STREQ(CshCallSideToStr(1), "UCE_BSIDE");
    EXPECT_STREQ(CshCallSideToStr(2), "unknown call side");
}
