// The bandwidth reservation block of a call context: reservations, saved
// requests, the blocked call states that wait for the bandwidth manager and
// the decision whether the context may be freed before its release answer.
#include "RmReservation.h"
#include "UceRelease.h"
#include "cSdpNegotiator.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipMediaModMethods.h"
#include "sipRmData.h"
#include "sipRmRequest.h"
#include "sipTrace.h"

#include <cstring>

namespace
{
constexpr int32_t kMwciIrmResponse = 138;
constexpr int32_t kTerminatingWaitForRm = 0x2404;

// The trace text of a flag.
const char* yesNo(bool on)
{
    return on ? "true" : "false";
}

// Clears the low byte, which holds the sub-state, and keeps the rest: 0x2404 becomes 0x2400.
// reSetSipRmSubState uses it to leave a blocked state without changing the main state.
int32_t mainState(int32_t state)
{
    return state & ~0xff;
}
} // namespace

// Reads isCallTraced() and m_traceId unqualified, so it works only inside cSipContext methods. The
// ## before __VA_ARGS__ drops the comma when a text has no arguments.
#define RM_TRACE(level, fmt, ...) SIP_CALL_TRACE((level), isCallTraced(), m_traceId, fmt, ##__VA_ARGS__)

// A reservation does not hold its SDP but an index into m_rmContactSdp, so both lists must stay in
// step and be replaced together. Null is returned when the reservation has no index, when there is
// no SDP list or when the index is out of range. The pointer leads into the vector and ends with
// removeRmContactList.
cSdpNegotiator* cSipContext::getRmContactSdp(const cEndPointReservation& reservation) const
{
    int index = 0;
    if (!reservation.getSdpNegotListIndex(index) || m_rmContactSdp == nullptr || index < 0 ||
        static_cast<std::size_t>(index) >= m_rmContactSdp->size())
        return nullptr;
    return &(*m_rmContactSdp)[static_cast<std::size_t>(index)];
}

// Gives 0 both for no list and for an empty one. Callers that must tell the two apart, such as
// isWaitForResourceRelease, test the pointer as well.
int cSipContext::getSizeOfRmContactList() const
{
    return m_rmContactList != nullptr ? static_cast<int>(m_rmContactList->size()) : 0;
}

// The context takes over both objects, which must come from new because removeRmContactList
// deletes them. The pointers held before are overwritten, not deleted. The sent flag is cleared
// since no release has been asked for the new reservations yet.
void cSipContext::newRmContactList(tRmContactList* list, tRmContactSdp* sdp)
{
    m_rmContactList = list;
    m_rmContactSdp = sdp;
    m_bits.m_rmResourceRelRequestSent = 0;
    RM_TRACE(SIP_TRC_DETAIL, "resetRmResourceRelRequestSent");
}

void cSipContext::removeRmContactList()
{
    m_bits.m_rmResourceRelRequestSent = 0;
    if (m_rmContactList != nullptr)
    {
        delete m_rmContactList;
        m_rmContactList = nullptr;
        RM_TRACE(SIP_TRC_DETAIL, "RM: Contact-List in context deleted");
    }
    delete m_rmContactSdp;
    m_rmContactSdp = nullptr;
}

// The early return keeps repeated calls from syncing again: the context data is synced only when
// the flag really changes. The reset below follows the same rule.
void cSipContext::setRmAwaitingSdpAnswer()
{
    if (m_bits.m_rmAwaitingSdpAnswer != 0)
        return;
    m_bits.m_rmAwaitingSdpAnswer = 1;
    syncRmContextData("setRmAwaitingSdpAnswer");
}

void cSipContext::resetRmAwaitingSdpAnswer()
{
    if (m_bits.m_rmAwaitingSdpAnswer == 0)
        return;
    m_bits.m_rmAwaitingSdpAnswer = 0;
    syncRmContextData("resetRmAwaitingSdpAnswer");
}

// The new value comes from the global setting, not from the caller, so with resource management
// disabled this call clears the flag. The old value is read first because the sync is due only on
// the step from off to on.
void cSipContext::setIsRmActiveInCall()
{
    const bool was = m_bits.m_rmActiveInCall != 0;
    const bool on = sipControl.m_resourceMgmtEnabled;
    m_bits.m_rmActiveInCall = on ? 1 : 0;
    RM_TRACE(SIP_TRC_DETAIL, "RM active in call: %s", yesNo(on));
    if (on && !was)
        syncRmContextData("setIsRmActiveInCall");
}

void cSipContext::resetRmActiveInCall()
{
    const bool was = m_bits.m_rmActiveInCall != 0;
    m_bits.m_rmActiveInCall = 0;
    RM_TRACE(SIP_TRC_DETAIL, "resetRmActiveInCall");
    if (was)
        syncRmContextData("resetRmActiveInCall");
}

bool cSipContext::isRmPerformCleanUp() const
{
    RM_TRACE(SIP_TRC_DETAIL, "isRmPerformCleanUp: %s", yesNo(m_bits.m_rmPerformCleanUp != 0));
    return m_bits.m_rmPerformCleanUp != 0;
}

void cSipContext::setRmPerformCleanUp()
{
    m_bits.m_rmPerformCleanUp = 1;
    RM_TRACE(SIP_TRC_DETAIL, "setRmPerformCleanUp");
}

void cSipContext::resetRmPerformCleanUp()
{
    m_bits.m_rmPerformCleanUp = 0;
    RM_TRACE(SIP_TRC_DETAIL, "resetRmPerformCleanUp");
}

// Second half of the deferred cleanup: isWaitForResourceRelease sets the flag when the context
// must outlive its call, and this method runs the cleanup once the wait is over. It returns
// whether a cleanup was due.
bool cSipContext::sipRmPerformCleanUp(bool applFlag)
{
    // The flag is copied to a local so that the return value needs no access to the context after
    // sipPerformCleanup has run.
    const bool wait = m_bits.m_rmPerformCleanUp != 0;
    if (wait)
        sipPerformCleanup(applFlag, true, true);
    return wait;
}

void cSipContext::setRmNoResourceManager()
{
    m_bits.m_rmNoResourceManagement = 1;
    RM_TRACE(SIP_TRC_ERROR, "setting m_rmNoResourceManagement to 1");
}

void cSipContext::resetRmNoResourceManager()
{
    m_bits.m_rmNoResourceManagement = 0;
    RM_TRACE(SIP_TRC_ERROR, "resetting m_rmNoResourceManagement to 0");
}

bool cSipContext::isRmNoResourceManager() const
{
    RM_TRACE(SIP_TRC_ERROR, "isRmNoResourceManager = %d", static_cast<int>(m_bits.m_rmNoResourceManagement));
    return m_bits.m_rmNoResourceManagement != 0;
}

// The context keeps one saved request at a time: both variants delete the earlier one first.
// Pointers obtained from getRmSavedData are therefore invalid after this call.
void cSipContext::newRmSavedData(const uRmId& id)
{
    deleteRmSavedData();
    m_pRmSavedData = new cRmSavedData(id);
}

void cSipContext::newRmSavedData(const void* msg, int length, sRmRequestFlag flags, eRmRequestLeg leg)
{
    deleteRmSavedData();
    m_pRmSavedData = new cRmSavedData(msg, length, flags, leg);
}

cRmSavedData* cSipContext::getRmSavedData() const
{
    if (m_pRmSavedData == nullptr)
        RM_TRACE(SIP_TRC_DETAIL, "m_pRmSavedData is NULL");
    return m_pRmSavedData;
}

void cSipContext::deleteRmSavedData()
{
    delete m_pRmSavedData;
    m_pRmSavedData = nullptr;
}

// For the end of a call, in place of the plain delete. The call must be remembered before the
// saved data goes, because the saved data is what shows that an answer is still due.
void cSipContext::deleteRmSavedDataAtEnd()
{
    // A reserve request of the call is still out: its answer, when it comes
    // after the call is gone, is released in this call's name.
    if (m_pRmSavedData != nullptr)
        sipRmRememberEndedCall(*this);
    deleteRmSavedData();
}

void cSipContext::newRmSavedUpdateData()
{
    deleteRmSavedUpdateData();
    m_pRmSavedUpdateData = new cRmSavedUpdateData();
}

void cSipContext::newRmSavedUpdateData(eRmRequestLeg leg, eRmSdpType sdpType, bool flag)
{
    deleteRmSavedUpdateData();
    m_pRmSavedUpdateData = new cRmSavedUpdateData(leg, sdpType, flag);
}

cRmSavedUpdateData* cSipContext::getRmSavedUpdateData() const
{
    if (m_pRmSavedUpdateData == nullptr)
        RM_TRACE(SIP_TRC_ERROR, "m_pRmSavedUpdateData is NULL");
    return m_pRmSavedUpdateData;
}

void cSipContext::deleteRmSavedUpdateData()
{
    delete m_pRmSavedUpdateData;
    m_pRmSavedUpdateData = nullptr;
}

// The attribute lives in the saved request, so without one the answer is false, and it is lost as
// soon as the request is deleted or replaced.
bool cSipContext::getXlaAttrRerouting() const
{
    const bool on = m_pRmSavedData != nullptr && m_pRmSavedData->attr(cRmSavedData::XLA_ATTR_REROUTING);
    RM_TRACE(SIP_TRC_DETAIL, "get XLA_CATTR_REROUTING: %s ", on ? "TRUE" : "FALSE");
    return on;
}

bool cSipContext::getXlaAttrSuspended() const
{
    const bool on = m_pRmSavedData != nullptr && m_pRmSavedData->attr(cRmSavedData::XLA_ATTR_SUSPENDED);
    RM_TRACE(SIP_TRC_DETAIL, "get m_XLA_CATTR_SUSPENDED: %s ", on ? "TRUE" : "FALSE");
    return on;
}

// Has no effect without a saved request. Switching rerouting off also clears the suspended
// attribute, while switching it on leaves that attribute as it was.
void cSipContext::setXlaAttrRerouting(bool on)
{
    if (m_pRmSavedData == nullptr)
        return;
    if (on)
    {
        m_pRmSavedData->setAttr(cRmSavedData::XLA_ATTR_REROUTING, true);
        RM_TRACE(SIP_TRC_DETAIL, "set XLA_CATTR_REROUTING: TRUE,  primeAoR=%s, hostAddr=%s", m_reqUri, m_rmEpAddr);
        return;
    }
    m_pRmSavedData->setAttr(cRmSavedData::XLA_ATTR_REROUTING, false);
    RM_TRACE(SIP_TRC_DETAIL, "set XLA_CATTR_REROUTING: FALSE");
    reSetXlaAttrSuspended();
}

void cSipContext::reSetXlaAttrSuspended()
{
    if (m_pRmSavedData == nullptr)
        return;
    m_pRmSavedData->setAttr(cRmSavedData::XLA_ATTR_SUSPENDED, false);
    RM_TRACE(SIP_TRC_DETAIL, "set m_XLA_CATTR_SUSPENDED: FALSE");
}

// Forgets the four heap objects without deleting them. It fits only where something else still
// owns them, as after a bytewise copy of a context; on the sole owner they would leak, and there
// resetAllRmData is the one to use.
void cSipContext::resetRmHeapPtrs()
{
    m_rmContactList = nullptr;
    m_rmContactSdp = nullptr;
    m_pRmSavedData = nullptr;
    m_pRmSavedUpdateData = nullptr;
}

// Puts the plain values back to "none", which is not zero for all of them: the profile level is
// -2, the same value getRmMaxH264ProfileLevel gives for an unknown reservation, and the endpoint
// id is -1. The location domain is left alone, so both callers clear it themselves.
void cSipContext::resetRmContextData()
{
    m_rmReservationId = uRmId{};
    m_rmEpAddr[0] = '\0';
    m_rmSavedReservationId = uRmId{};
    m_rmMaxH264ProfileLevel = -2;
    m_rmRepresentativeEpId = -1;
    m_rmMaxVideoCodecBW = 0;
    m_rmDummySdpRes = 0;
    m_rmIgnoreRelResponseId = uRmId{};
    m_rmVideoBwRestricted = 0;
}

// Drops the kept reservation only. The contact list and the saved requests stay, unlike in
// resetAllRmData. The id is traced first because the reset wipes it.
void cSipContext::reSetRmReservationId()
{
    RM_TRACE(SIP_TRC_DETAIL, "RM: reSetRmReservationId, reservation ID was %lld",
             static_cast<long long>(m_rmReservationId.m_word[0]));
    resetRmContextData();
    m_rmLocationDomain[0] = '\0';
    m_bits.m_rmResourceRelRequestSent = 0;
}

// Full reset, which also frees the lists and saved requests. It sends nothing to the manager, so
// reservations that are still held must be released beforehand. The flags for the awaited SDP
// answer and for the missing resource manager are not touched.
void cSipContext::resetAllRmData()
{
    RM_TRACE(SIP_TRC_DETAIL, "resetAllRmData");
    m_bits.m_rmActiveInCall = 0;
    m_bits.m_rmResourceRelRequestSent = 0;
    m_bits.m_rmPerformCleanUp = 0;
    m_bits.m_rmReleasePending = 0;
    resetRmContextData();
    m_rmLocationDomain[0] = '\0';
    removeRmContactList();
    deleteRmSavedData();
    deleteRmSavedUpdateData();
}

int cSipContext::processRmQueuedEvents()
{
    if (queuedMediaCount() > 0)
        sipProcessQueuedMediaMsg(this);
    return 0;
}

// Returns 1 when a blocked sub-state was removed and 0 when there was none. All three blocked
// sub-states count here, and the main state is kept.
int cSipContext::reSetSipRmSubState()
{
    const int32_t sub = m_state & 0xff;
    if (sub != eRmBlocked && sub != eCpuRmBlocked && sub != eCallingRmBlocked)
        return 0;
    setCallState(mainState(m_state), true);
    return 1;
}

// Only computes the state to enter; the caller has to set it. The switch compares the whole state,
// so a state that already carries a sub-state falls to the default and comes back unchanged. The
// calling flag matters only for eInitial; the other listed states get eRmBlocked added to their
// low byte.
int32_t cSipContext::getBlockedState(bool calling) const
{
    switch (m_state)
    {
        case eInitial: return calling ? eCallingRmBlocked : eRmBlocked;
        case eCalling:
        case eProceeding:
        case eCallProceeding:
        case eCompleted:
        case eMediaModify:
        case eWaitForMediaCnfr:
        case eCallTransfer: return m_state | eRmBlocked;
        default: break;
    }
    RM_TRACE(SIP_TRC_ERROR, "No 'RM_Blocked' State found for State=%s%s", sipStateName(m_state),
             sipSubStateName(m_state));
    return m_state;
}

bool cSipContext::isBlockedRmCallState() const
{
    const int32_t sub = m_state & 0xff;
    if (sub != eRmBlocked && sub != eCpuRmBlocked)
        return false;
    RM_TRACE(SIP_TRC_DETAIL, "RM: (isBlockedRmCallState) Callstate = %s%s", sipStateName(m_state),
             sipSubStateName(m_state));
    return true;
}

// Compares whole states, not main states: of the states with a waiting sub-state only
// kTerminatingWaitForRm counts.
bool cSipContext::isReleaseRmCallState() const
{
    if (m_state != eFailure && m_state != eTerminating && m_state != kTerminatingWaitForRm &&
        m_state != eTerminated)
        return false;
    RM_TRACE(SIP_TRC_DETAIL, "RM: (isReleaseRmCallState) Callstate = %s%s", sipStateName(m_state),
             sipSubStateName(m_state));
    return true;
}

// Decides whether the context must be kept for an answer of the manager. It is more than a query:
// it may delete an empty list, send the release request and set the cleanup flag that
// sipRmPerformCleanUp acts on later.
bool cSipContext::isWaitForResourceRelease()
{
    // Taken before the empty list is removed, since the pointer is null afterwards. A list that
    // was present but empty thus does not reach the saved request branch, and the context does not
    // wait.
    const bool hadList = m_rmContactList != nullptr;
    if (hadList && m_rmContactList->empty())
        removeRmContactList();
    const bool somethingToRelease = getSizeOfRmContactList() > 0 || m_rmReservationId.m_word[0] != 0;
    bool wait = false;
    if (somethingToRelease)
    {
        RM_TRACE(SIP_TRC_DETAIL, "isRmResourceRelRequestSent == %s", yesNo(isRmResourceRelRequestSent()));
        // sipSendReleaseResourceRequest gives false when an answer has to be awaited, hence the
        // negation. The order matters: if a release is already out, the short circuit prevents a
        // second one. Example: two reservations and nothing sent yet lead to one request, and a
        // false result makes wait true.
        wait = isRmResourceRelRequestSent() || !sipSendReleaseResourceRequest("isWaitForResourceRelease");
    }
    else if (!hadList && m_pRmSavedData != nullptr)
    {
        // A request is still out to the manager: its answer ends the call.
        wait = true;
    }
    if (wait)
        setRmPerformCleanUp();
    RM_TRACE(SIP_TRC_DETAIL, "RM: Callstate = %s%s, ResourceToRelaseOrQWaitForResponse = %s", sipStateName(m_state),
             sipSubStateName(m_state), yesNo(wait));
    return wait;
}

// Turns the manager's response into the answer value of the message: 0 for the four refusing
// codes, 1 for every other code. Only the refusal is traced, and a null text is allowed.
int cSipContext::sipFormSendUceMWCInfo_CpuRm(eRmResponseCode code, const char* text)
{
    int32_t answer = 1;
    if (code == eRmResponseRejected || code == eRmResponseNoBandwidth || code == eRmResponsePreempted ||
        code == eRmResponseNetworkPreemption)
    {
        char id[32];
        RM_TRACE(SIP_TRC_INFO, "CPU %s Response (sending NACK), Res. ID: %s, Response: %s", text != nullptr ? text : "",
                 formatReservationId(id, sizeof id, m_rmReservationId), RM::toString(code));
        answer = 0;
    }
    return sipFormSendUceMWCInfo(kMwciIrmResponse, false, answer, nullptr);
}

// Gives the bandwidth back before the release message goes out. When the manager rejected the
// request, that step is left out. The result tells only whether the message was sent, not how the
// release request went.
int cSipContext::sipSendReleaseUceMsgRelResource(void* msg, int length, const char* caller, int uceCtxNumber,
                                                 int isRmRejected)
{
    (void)uceCtxNumber;
    if (isRmRejected == 0)
        sipSendReleaseResourceRequest(caller);
    return sipSendUceMsg(UCE_MSGTYPE_RELEASE, msg, length, 0, nullptr, nullptr) ? 1 : 0;
}
