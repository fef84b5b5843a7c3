// The request classes of the bandwidth manager: one per kind of request
// (IrmModel.h has the kinds). Each handleCase works the request against the
// data manager and sends its answer.
#pragma once

#include "IrmModel.h"

#include <map>
#include <memory>
#include <vector>

namespace IRMI
{
using tEndpointList = std::vector<cReserveResourceRequest::sEndpoint>;

// The first reservation of a call: the A leg's record, tagged with its CAC
// groups; nothing is admitted or charged here.
class IrmReqIncomingOfferRes : public IrmModel
{
public:
    IrmReqIncomingOfferRes(const std::string& requester, const NdmReservationDataIf& record, tEndpointList& endpoints,
                           const int& kind, const uRmId& sourceId, int32_t modelId);
    int handleCase(NdmClient& client, IrmPlatform& platform) override;
    int createReservationData_A(NdmClient& client);

private:
    tEndpointList m_offerEndpoints;
};

// The outcome for one B-side CAC group within a request.
struct IrmKeysetData
{
    int32_t sdpIndex = -1;
    int32_t maxH264Profile = -2;
    int32_t maxVideoCodecBW = 0;
    bool degToAudio = false;
    int32_t respCode = 0;
    int32_t bwUsages[3] = {};
    NdmCommonCacPolicyIf policies[IRM_LEVELS][3];
};

// The admission of a call: finds its A reservation by the SDP origin line,
// charges every endpoint's CAC policies and creates the B reservations and
// call data.
class IrmReqOutgoingOfferRes : public IrmModel
{
public:
    IrmReqOutgoingOfferRes(const std::string& requester, const NdmReservationDataIf& record, tEndpointList& endpoints,
                           const cSdpNegotiator& sdp, const int& kind, const uRmId& sourceId, int32_t modelId);
    int handleCase(NdmClient& client, IrmPlatform& platform) override;

    int reserveBWOutgoingOfferReserve(NdmClient& client, IrmPlatform& platform);
    int updateOnePolicy(NdmClient& client, IrmPlatform& platform);
    int updateMultipleCalls(NdmClient& client, IrmPlatform& platform);

private:
    // A policy without room for the call: the walk ends (response code set),
    // restarts after the call fell back to audio, or goes on.
    enum eNoRoom
    {
        eNoRoomEnds,
        eNoRoomRestart,
        eNoRoomGoOn,
    };
    eNoRoom noRoom(NdmClient& client, int level, int col, int legState);
    // A policy that counts bandwidth by TIAS charges the request's media at
    // their TIAS with the policy's transport overhead: the request's usages
    // are computed anew for it (and stay so for the policies after it).
    void applyTiasOf(const NdmCommonCacPolicyIf& policy);
    void retrieveGroupIdsReservationData_B();
    int createReservationData_B(NdmClient& client);
    // The endpoints charged against their own groups' policies when no
    // reservation of the call holds the offer's origin line.
    void reserveWithoutA(NdmClient& client, IrmPlatform& platform);
    void endpointLoop(NdmClient& client, IrmPlatform& platform);
    // `origin` names the walk in the blocked-statistics trace.
    void blocked(uint32_t policyId, const char* origin);

    tEndpointList m_endpointInfoList;
    bool m_emergency = false;
    std::map<int32_t, std::unique_ptr<IrmKeysetData>> m_keysetDataMap;
    IrmKeysetData* m_currentKeysetData = nullptr;
    cEndPointReservation m_entry;
};

// A new incoming offer on a reservation: its origin line is stored for it,
// or, when the line now belongs to another reservation, the bandwidth of
// its calls is given back.
class IrmReqIncomingOfferUpd : public IrmModel
{
public:
    IrmReqIncomingOfferUpd(const std::string& requester, const NdmReservationDataIf& record, const int& kind,
                           const uRmId& sourceId);
    int handleCase(NdmClient& client, IrmPlatform& platform) override;

private:
    // handleCase's body, between its entry and exit traces.
    int work(NdmClient& client, IrmPlatform& platform);
    std::string m_oline;
};

// An SDP answer taken into a reservation: the call active and established,
// every CAC policy of the call moved from the stored bandwidth to the
// answered one (never past a policy's limit), the call type stored.
class IrmReqIncomingAnswerUpd : public IrmModel
{
public:
    IrmReqIncomingAnswerUpd(const std::string& requester, const NdmReservationDataIf& record, const int& kind,
                            const uRmId& sourceId, int32_t modelId, int32_t maxH264Profile, int32_t maxVideoCodecBw);
    int handleCase(NdmClient& client, IrmPlatform& platform) override;
    void reserveBWIncomingAnswerUpd();
    void updateOnePolicy();
    void updateMultipleCalls();

private:
    // The bodies of handleCase and of the two walks, between their entry
    // and exit traces.
    int work(NdmClient& client, IrmPlatform& platform);
    void walkOnePolicy();
    void walkMultipleCalls();
    // One policy of the one-call walk moved from the used bandwidth to the
    // actual one: a plain policy, a precedence policy, and a precedence
    // policy's fall-back of a video call to voice; false ends the walk.
    bool movePolicy(int level, int col, int32_t used, int32_t actual);
    bool movePrecedencePolicy(int level, int col, int32_t used, int32_t actual);
    bool fallBackToVoice(int level, int col, int32_t used, const MlppPolicyCounters& before);
    // The traces of a video call's fall-back to voice on a precedence
    // policy, before and after its counters change.
    static void traceFallBack(const NdmCommonCacPolicyIf& p, int32_t direction, int32_t bw, int32_t calls);
    static void traceFallenBack(const NdmCommonCacPolicyIf& p, int32_t direction, int32_t calls, int32_t bw);
    // False (response code 1) when the policy would hold more than it may.
    bool fits(int level, int col, int32_t calls, int32_t bandwidth);
    std::string m_oline;
    bool m_overLimit = false;
};

// A new offer on the outgoing leg of a call: new media of a joined call are
// checked against the call's policies (codecs restricted, video degraded to
// audio where the policy allows it) and charged by their answer; a leg not
// yet joined is joined and charged.
class IrmReqOutgoingOfferUpd : public IrmModel
{
public:
    IrmReqOutgoingOfferUpd(const std::string& requester, const NdmReservationDataIf& record, const cSdpNegotiator& sdp,
                           const int& kind, const uRmId& sourceId, int32_t modelId);
    int handleCase(NdmClient& client, IrmPlatform& platform) override;
    bool checkNewMedia() const;
    int reserveBWOutgoingOfferUpd(NdmClient& client, bool newMedia);
    int updateOnePolicy(NdmClient& client, bool newMedia);
    int updateMultipleCalls(NdmClient& client);

    bool m_hasOldOline = false;
    std::string m_oldOline;

protected:
    // The policies read again after the offer fell back to audio (the
    // data-manager result, 0 ok).
    virtual int rereadPolicies(NdmClient& client) { return retrievePolicies_AB(client); }
    // The new pairing's call data written (the data-manager result, 0 ok).
    virtual int createPairingCallData(NdmClient& client) { return createCallData_AB(client); }

private:
    // The bodies of handleCase and of the two walks, between their entry
    // and exit traces; a walk sets `again` when it is to start again (the
    // offer fell back to audio).
    int work(NdmClient& client, IrmPlatform& platform);
    int walkOnePolicy(NdmClient& client, bool newMedia, bool& again);
    int walkMultipleCalls(NdmClient& client, bool& again);
    // A policy without room: true when the walk is to start again (the
    // offer fell back to audio and the policies were read again).
    bool noRoom(NdmClient& client, int level, int col, int legState, bool newMedia, uint32_t policyId);
    // A precedence call's new pairing without room: calls of lower
    // precedence of its group are listed for pre-emption when its group's
    // precedence policy admits it.
    void offerPreemption(NdmClient& client);
    // The new pairing's call data written; an exception is logged and
    // gives reply code 3 (shared memory) or 1.
    int createCallDataCaught(NdmClient& client);
    std::string m_newOline;
    bool m_degraded = false;
    // The offer fell back to audio in the walk under way.
    bool m_degradedInWalk = false;
};

// An SDP answer on the outgoing leg: the reservation is established.
class IrmReqOutgoingAnswerUpd : public IrmModel
{
public:
    IrmReqOutgoingAnswerUpd(const std::string& requester, const NdmReservationDataIf& record, const int& kind,
                            const uRmId& sourceId, int32_t modelId);
    int handleCase(NdmClient& client, IrmPlatform& platform) override;

private:
    // handleCase's body, between its entry and exit traces.
    int work(NdmClient& client, IrmPlatform& platform);
    // A precedence call in set-up: its partner leg in set-up becomes active.
    void activatePartner(NdmClient& client);
};

// Precedence data of a reservation: the call-engine context of an incoming
// leg, the precedence or the pre-emption-not-allowed state of an outgoing
// one; and the revert of a previous update, which has nothing to undo (an
// update writes only when it succeeds) and only answers.
class IrmReqPrecedenceUpd : public IrmModel
{
public:
    IrmReqPrecedenceUpd(const std::string& requester, const NdmReservationDataIf& record, const int& kind,
                        const uRmId& sourceId, int32_t modelId);
    int handleCase(NdmClient& client, IrmPlatform& platform) override;
};

// The end of reservations: gives back each one's bandwidth and calls to its
// policies, removes its call data and the record, and answers per id.
class IrmReqReleaseCall : public IrmModel
{
public:
    IrmReqReleaseCall(const std::string& requester, std::vector<uRmId>& ids, const int& kind, const uRmId& sourceId,
                      int32_t modelId, bool noReply);
    int handleCase(NdmClient& client, IrmPlatform& platform) override;
    int releaseCall(NdmClient& client, IrmPlatform& platform);
    int releaseOnePolicy(NdmClient& client, IrmPlatform& platform, int32_t policyId, int level,
                         const RDAL::sCacCallData& call);
    int releaseWithMultipleCallsOnPartner(NdmClient& client, IrmPlatform& platform, const RDAL::sCacCallData& call);
    int releaseBWUsage(NdmClient& client, IrmPlatform& platform, int32_t amount, int32_t policyId, bool decrementCalls);
    // The release of a reservation of a call whose call context is gone
    // (the audit's marked request): as releaseCall, every policy asking for
    // the reservation's other calls, the last one too.
    int removeVytCtxCallData(NdmClient& client, IrmPlatform& platform);

    // Embedded use: give back one reservation's bandwidth and keep it.
    bool m_isStandAlone = true;
    // The requester's platform name is this process or its peer: no answer.
    std::string m_ownProcess;
    std::string m_peerProcess;

private:
    std::vector<uRmId> m_releaseIds;
    int32_t m_numCallsCurrent = 0;
    int32_t m_numCallsPartner = 0;
    int32_t m_numCallsRemaining = 0;
    std::vector<RDAL::sCacCallData> m_callDataList;
    int64_t m_currentPartner = 0;   // the other leg of the call being released
    bool m_goneCall = false;        // removeVytCtxCallData is at work
    // The audit's two marked forms of the request.
    void releaseGoneCall(NdmClient& client, IrmPlatform& platform, const uRmId& id);
    void cleanAfterGoneCalls(NdmClient& client);
    int releaseCallData(NdmClient& client, IrmPlatform& platform, const char* function);
    bool m_noReply = false;
};
} // namespace IRMI
