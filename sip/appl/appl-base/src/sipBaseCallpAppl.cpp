// Base of the SIP call applications: construction, take-over by another
// process, the link with the call context and the default hooks.
#include "sipBaseCallpAppl.h"

#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipQMessage.h"
#include "sipQsigAppl.h"
#include "sipShm.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <atomic>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace
{
// The context range of this process: 0 for the instances 11 and 12.
int32_t ownContextRange()
{
    return getSipGroupId() == 1 ? 0 : 1;
}
} // namespace

int32_t cSipBaseCallpAppl::sipApplOwnPid()
{
    // Asked on every message: the id is kept, and taken anew in a forked child.
    static std::atomic<int32_t> kept{0};
    static const bool hooked = [] {
        return ::pthread_atfork(nullptr, nullptr, [] { kept.store(0, std::memory_order_relaxed); }) == 0;
    }();
    int32_t pid = hooked ? kept.load(std::memory_order_relaxed) : 0;
    if (pid == 0)
    {
        pid = static_cast<int32_t>(::getpid());
        if (hooked)
            kept.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

cSipBaseCallpAppl::cSipBaseCallpAppl() noexcept
{
    m_sessionTimerList.init(nullptr);
    m_dialogProxyList.init(nullptr);
    m_dialog_list.init(nullptr);
    m_context = cDynShmPtr{};
    m_activeDialog = cDynShmPtr{};
    init();
}

cSipBaseCallpAppl::~cSipBaseCallpAppl()
{
    releaseOwnResources();
}

void cSipBaseCallpAppl::releaseOwnResources()
{
    if (m_pid == sipApplOwnPid() && m_uph != nullptr)
        sipFreeUphCell(m_uph);
    m_uph = nullptr;
    m_pid = 0;
}

void cSipBaseCallpAppl::init()
{
    m_sessionTimerList.init("cSipBaseCallpAppl::m_sipSessionTimerList");
    m_dialogProxyList.init("cSipBaseCallpAppl::m_sipDialogProxyList");
    m_dialog_list.init("cSipBaseCallpAppl::m_dialog_list");
    m_noLongCallAudit = false;
    m_uph = nullptr;
    m_pid = sipApplOwnPid();
    std::memset(&m_mobileInviteTimerId, 0, sizeof(m_mobileInviteTimerId));
    m_mobileInviteTimerRunning = 0;
    m_callState = APPL_CALL_IDLE;
    m_callSupervisionTimer = 0;
    m_videoCallAllowed = false;
    m_sipRecordCall = false;
    m_srcCapable = false;
    m_assocEpRecordingCapable = false;
    m_prackInterworkAllowed = false;
    m_peerSupports100rel = false;
    m_peerRequires100rel = false;
    std::memset(m_callId, 0, sizeof(m_callId));
    m_context.m_index = -1;
    m_activeDialog.m_index = -1;
    std::memset(m_emergencyUrn, 0, sizeof(m_emergencyUrn));
    std::memcpy(m_emergencyUrn, "urn:service:sos", 15);
    std::memset(&m_mediaInfoReceiptTimerId, 0, sizeof(m_mediaInfoReceiptTimerId));
    m_mediaInfoReceiptTimerRunning = false;
}

void cSipBaseCallpAppl::clearDataAfterRestart()
{
    const int32_t self = sipApplOwnPid();
    if (m_pid == self)
        return;
    // The cell belonged to the other process's heap: forget it, never free it.
    m_uph = nullptr;
    SIP_TRACE(SIP_TRC_DETAIL, "Resetting application PID from %d to %d", m_pid, self);
    m_pid = self;
}

const char* cSipBaseCallpAppl::lineCallStateString(int state)
{
    static const char* const names[] = {"Idle",   "Trying",      "Proceeding", "Ringing",
                                        "Active", "Holding",     "MediaModify", "Canceling",
                                        "Terminating", "Terminated", "WaitingSDP"};
    if (state < 0 || state >= static_cast<int>(sizeof(names) / sizeof(names[0])))
        return "INVALID";
    return names[state];
}

// ---- call context ---------------------------------------------------------

void cSipBaseCallpAppl::setCallContext(cSipContext* ctx)
{
    if (ctx == nullptr)
    {
        m_context.m_index = -1;
        return;
    }
    m_context.m_index = ctx->getIndex();
    m_context.m_type = ownContextRange();
}

cSipContext* cSipBaseCallpAppl::getCallContext() const
{
    if (m_context.m_index == -1)
        return nullptr;
    int rc = 0;
    cSipContext* ctx = cSipShmData::findContextByIndexAndRange(m_context.m_index, m_context.m_type == 0, rc);
    if (ctx == nullptr)
        SIP_TRACE(SIP_TRC_ERROR, "Falied to get ctx shm ptr, idx=%d, list=%d", m_context.m_index, m_context.m_type);
    return ctx;
}

int cSipBaseCallpAppl::getQsigCallType() const
{
    const cSipQsigAppl* qsig = getQsigAppl();
    return qsig != nullptr ? qsig->m_callType : -1;
}

int cSipBaseCallpAppl::sipValidateContextList(cSipContext* ctx)
{
    int rc = 0;
    cSipContext* shm = ctx == nullptr ? nullptr
                                      : cSipShmData::findContextByIndexAndRange(ctx->getIndex(),
                                                                                ownContextRange() == 0, rc);
    if (ctx != nullptr && shm == ctx)
        return 1;
    SIP_TRACE(SIP_TRC_ERROR, "pCtx=(%p), pShmCtx=(%p)", static_cast<void*>(ctx), static_cast<void*>(shm));
    return 0;
}

cSip* cSipBaseCallpAppl::getSipObjFromEvent(cSipEvent& event)
{
    auto* rec = sipNetworkRecordOf(event);
    return rec == nullptr ? nullptr : rec->pSipObject;
}

cSipContext* cSipBaseCallpAppl::getCallContextFromEvent(cSipEvent& event)
{
    return getDialogFromEvent(event) != nullptr ? getCallContext() : nullptr;
}

// ---- default hooks --------------------------------------------------------

const char* cSipBaseCallpAppl::sec_key()
{
    SIP_TRACE(SIP_TRC_ERROR, "Application sec_key() method invoked on base class - returning NULL");
    return nullptr;
}

void cSipBaseCallpAppl::sipBuildMethod(cSipEvent&, std::string&, cMidDialogSendMsgData&, cSipDialogBase*,
                                       cSdpNegotiator*)
{
    SIP_TRACE(SIP_TRC_ERROR,
              "sipBuildMethod: Default implementation called. Will do nothing. Did you really want this ???????????");
}

int cSipBaseCallpAppl::sipProcessInternalEvent(cSipEvent&)
{
    return 0;
}

void cSipBaseCallpAppl::setPrackInterworkAllowed(bool)
{
    m_prackInterworkAllowed = false;
}

void cSipBaseCallpAppl::setCallState(eApplCallState state)
{
    SIP_TRACE(SIP_TRC_INFO, " Application Call State = %s", lineCallStateString(state));
    m_callState = state;
}

void cSipBaseCallpAppl::setKey(const char* key)
{
    std::memset(m_callId, 0, sizeof(m_callId));
    if (key != nullptr)
        std::memcpy(m_callId, key, strnlen(key, KEY_LEN));
}

void cSipBaseCallpAppl::sipPostProcessEvent(cSipEvent&)
{
    SIP_TRACE(SIP_TRC_DETAIL, "sipPostProcessEvent called in base class");
}

void cSipBaseCallpAppl::sipFreeAppl()
{
    SIP_TRACE(SIP_TRC_ERROR, "sipFreeAppl() called in base class - no resources freed");
}

int cSipBaseCallpAppl::sipFreeAppl(bool, bool)
{
    SIP_TRACE(SIP_TRC_ERROR, "sipFreeAppl called in base class - no resources freed");
    return 1;
}

void cSipBaseCallpAppl::sipPostEventSyncActions()
{
    SIP_TRACE(SIP_TRC_ERROR, "sipPostEventSyncActions called in base class - no actions taken");
}

bool cSipBaseCallpAppl::sipApplSync()
{
    SIP_TRACE(SIP_TRC_ERROR, "sipApplSync called in base class");
    return true;
}

bool cSipBaseCallpAppl::isSessionTimerEnable() const
{
    return applicationSupportSessionTimerFeature() && sipControl.m_sessionTimer;
}

bool cSipBaseCallpAppl::isDialogProxyEnabled() const
{
    return sipCmnControl.m_passiveForking;
}



