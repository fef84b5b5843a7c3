// The pending-request record of a call and its fixed continuations.
#include "sipRmData.h"

#include "UceAddrCompl.h"
#include "UceMediaInfo.h"
#include "UceProgress.h"
#include "UceSetup.h"
#include "sipCallSetupMethods.h"
#include "VytCom.h"
#include "sipContextInfo.h"
#include "sipTrace.h"

#include <chrono>
#include <cstring>
#include <utility>

namespace
{
// The steady clock does not jump when the system time is set, but its values only make sense as
// differences within one run of the system, not as a time of day.
int64_t monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Without a context there is no call to take a trace id or state from, so the plain trace is used
// with state 0.
void traceNotSet(cSipContext* ctx, const char* which)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Function pointer for '%s' method not set: sipctx = 0x%p, state = %d(%s)", which,
                  static_cast<void*>(ctx), 0, "");
        return;
    }
    const int32_t state = ctx->getCallState();
    SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
                   "Function pointer for '%s' method not set: sipctx = 0x%p, state = %d(%s%s)", which,
                   static_cast<void*>(ctx), state, sipStateName(state), sipSubStateName(state));
}
} // namespace

// Defined where UceSetup.h is included, because delete needs the complete type to run the right
// destructor.
void sUceSetupDelete::operator()(cUceSetup* setup) const { delete setup; }

cRmSavedData::~cRmSavedData() = default;

void sRingingDataDelete::operator()(cRingingData* data) const { delete data; }

namespace
{
// A copy of a provisional response's data that owns copies of its messages.
std::unique_ptr<cRingingData, sRingingDataDelete> copyOf(const cRingingData& data)
{
    auto copy = std::unique_ptr<cRingingData, sRingingDataDelete>(new cRingingData);
    // The messages are duplicated, not shared, so the response's own data may go while the call
    // waits; a message that is absent stays absent in the copy.
    if (data.m_progress != nullptr)
        copy->m_progress = std::make_unique<cUceProgress>(*data.m_progress);
    if (data.m_addrCompl != nullptr)
        copy->m_addrCompl = std::make_unique<cUceAddrCompl>(*data.m_addrCompl);
    // Copied field by field: a field added to cRingingData needs a line here, or the waiting
    // response resumes with its default.
    copy->m_type = data.m_type;
    copy->m_sdpChanged = data.m_sdpChanged;
    copy->m_send = data.m_send;
    copy->m_rseqPresent = data.m_rseqPresent;
    copy->m_cseq = data.m_cseq;
    copy->m_rseq = data.m_rseq;
    copy->m_statusCode = data.m_statusCode;
    return copy;
}
} // namespace

// The copy is complete before the earlier one is dropped, so data may even be the record already
// kept.
void cRmSavedData::setRingingData(const cRingingData& data) { m_pRingingData = copyOf(data); }

void cRmSavedUpdateData::setRingingData(const cRingingData& data) { m_pRingingData = copyOf(data); }

void sUceMediaInfoDelete::operator()(cUceMediaInfo* info) const { delete info; }

cRmSavedUpdateData::~cRmSavedUpdateData() = default;

void cRmSavedUpdateData::setMediaInfo(const cUceMediaInfo* info)
{
    if (info == nullptr)
    {
        m_pUceMediaInfo.reset();
        return;
    }
    // The former copy is destroyed before the bytes are read, so info must not point to the one
    // kept here.
    m_pUceMediaInfo.reset(new cUceMediaInfo);
    std::memcpy(static_cast<void*>(m_pUceMediaInfo.get()), info, sizeof(cUceMediaInfo));
}

cRmKeptMsg::cRmKeptMsg() = default;
cRmKeptMsg::~cRmKeptMsg() = default;

// Null data or a length of zero or less leaves the record empty, which view reports as null. Data
// must not point into m_bytes, which is cleared first.
void cRmKeptMsg::set(int32_t type, int32_t version, const void* data, int length)
{
    m_type = type;
    m_version = version;
    m_bytes.clear();
    if (data != nullptr && length > 0)
        m_bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
}

const VytComMsg_t* cRmKeptMsg::view()
{
    if (m_bytes.empty())
        return nullptr;
    // The view borrows m_bytes and replaces the one before, so a pointer from an earlier call is
    // invalid after the next view or set.
    m_view = std::make_unique<VytComMsg_t>(
        VytComMsg_t{m_type, m_version, static_cast<int32_t>(m_bytes.size()), m_bytes.data()});
    return m_view.get();
}

// Recognized by function address: whatever is not one of these two continuations counts as one the
// call waits for.
bool cRmSavedUpdateData::blocking() const
{
    return m_postRmUpdateFunction != sipPostRmReserveUpdateNonBlocking &&
           m_postRmUpdateFunction != sipPostRmUpdateFunctionDummy;
}

int cRmSavedUpdateData::callPostRmUpdateFunctionPtr(cSipContext* ctx)
{
    // Works on the record the context holds, not on this object. When it is this object, the
    // deletion below ends it, so no member may be used after that.
    cRmSavedUpdateData* saved = ctx != nullptr ? ctx->getRmSavedUpdateData() : nullptr;
    if (saved == nullptr)
    {
        if (ctx != nullptr)
            SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
                           "(%s) pSavedUpdateData returned NULL. Function not executed", "callPostRmUpdateFunctionPtr");
        return 1;
    }
    // Taken before the continuation runs, because the record no longer exists when the result is
    // needed.
    const bool blocked = saved->blocking();
    const tPostRmFunction f = saved->m_postRmUpdateFunction;
    // The record is still in place here, since continuations such as sipResponse18XPostRm_Upd
    // fetch their kept data from it.
    const int rc = f(ctx);
    // The answered update is over before the messages it held back run: an
    // update one of them asks for is sent and keeps its own record.
    ctx->deleteRmSavedUpdateData();
    if (blocked)
        ctx->processRmQueuedEvents();
    return rc;
}

void cRmSavedData::setRmSavedData(const cUceSetup* setup, eRmRequestLeg leg, int64_t ovlEventTime)
{
    // A null setup leaves an earlier copy in place; leg, event time and time stamp are renewed in
    // either case.
    if (setup != nullptr)
    {
        m_pUceSetup.reset(new cUceSetup);
        std::memcpy(static_cast<void*>(m_pUceSetup.get()), setup, sizeof(cUceSetup));
    }
    m_leg = leg;
    m_ovlEventTime = ovlEventTime;
    m_savedAt = monotonicNs();
}

int cRmSavedData::callPostRmReserveFunctionPtr(cSipContext* ctx)
{
    cRmSavedData* saved = ctx != nullptr ? ctx->getRmSavedData() : nullptr;
    if (saved == nullptr)
    {
        if (ctx != nullptr)
            SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
                           "(%s) getRmSavedData returned NULL. Function not executed", "callPostRmReserveFunctionPtr");
        return 1;
    }
    // The tests after the call use this copy and do not go back to the record.
    const tPostRmFunction f = saved->m_postRmReserveFunction;
    const int rc = f(ctx);
    // Here the queued events run before the record is deleted, the reverse of the order for an
    // update.
    if (f != sipPostRmReserveUpdateNonBlocking && f != sipPostRmReserveFunctionDummy)
        ctx->processRmQueuedEvents();
    ctx->deleteRmSavedData();
    return rc;
}

// Only traces, but its address is also a mark: blocking and callPostRmReserveFunctionPtr compare
// against it to leave the queued events alone.
int sipPostRmReserveUpdateNonBlocking(cSipContext* ctx)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "'RM Reserve/Update' non blocking response: sipctx = 0x%p, state = %d(%s)",
                  static_cast<void*>(ctx), 0, "");
        return 0;
    }
    const int32_t state = ctx->getCallState();
    SIP_TRACE(SIP_TRC_DETAIL, "'RM Reserve/Update' non blocking response: sipctx = 0x%p, state = %d(%s%s)",
              static_cast<void*>(ctx), state, sipStateName(state), sipSubStateName(state));
    return 0;
}

// Stands for a continuation that was not set: reaching it is traced as an error, and the result 0
// reports no failure to the caller.
int sipPostRmReserveFunctionDummy(cSipContext* ctx)
{
    traceNotSet(ctx, "PostRmReserveFunction");
    return 0;
}

int sipPostRmUpdateFunctionDummy(cSipContext* ctx)
{
    traceNotSet(ctx, "PostRmUpdateFunction");
    return 0;
}
