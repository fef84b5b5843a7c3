// Requests to the call engine: AreUThere.
#include "CstaUceRequest.h"

#include "CstaCallContext.h"
#include "CstaMsgTypes.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"

#include <cstddef>
#include <cstring>
#include <ctime>

// The message is sent as the raw bytes of the struct, so these offsets are part of what the
// receiver reads. Moving or resizing a member stops the build here instead of shifting the fields
// on the wire.
static_assert(offsetof(sAreUThereMsg, m_srcCtxType) == 20);
static_assert(offsetof(sAreUThereMsg, m_dstCtxName) == 24);
static_assert(offsetof(sAreUThereMsg, m_srcAlias) == 44);
static_assert(offsetof(sAreUThereMsg, m_traceId) == 64);
static_assert(offsetof(sAreUThereMsg, m_auditType) == 72);
static_assert(offsetof(sAreUThereMsg, m_flag) == 76);
static_assert(offsetof(sAreUThereMsg, m_deviceDN) == 84);

sAreUThereMsg cCtigateUceRequest::buildAreUThere(const char* ctxName, const char* uceCtxText, int32_t callSide,
                                                 const char* deviceDN, int32_t auditType, bool flag)
{
    sAreUThereMsg m;
    // Clears the padding and the members not set below, such as m_traceId, so that no leftover
    // stack contents are sent with the raw struct.
    std::memset(&m, 0, sizeof m);
    m.m_msgId = UCE_MSG_ARE_U_THERE;
    CstaCopyText(m.m_srcCtxName, sizeof m.m_srcCtxName, ctxName);
    m.m_srcCtxType = AREUTHERE_SRC_CTX_TYPE;
    strToUceCtx(uceCtxText != nullptr ? uceCtxText : "", m.m_dstCtxName);
    CstaCopyText(m.m_srcAlias, sizeof m.m_srcAlias, "ctigate_G1");
    m.m_callSide = callSide;
    m.m_auditType = auditType;
    m.m_flag = flag ? 1 : 0;
    CstaCopyText(m.m_deviceDN, sizeof m.m_deviceDN, deviceDN);
    return m;
}

int32_t cCtigateUceRequest::auditTypeFor(int32_t startTime, bool forced)
{
    // A forced request is decided before the setting and the clock are read, so the age of the
    // call does not matter for it.
    if (forced)
        return AREUTHERE_FORCED;
    const long hours = CstaVytData::GetInt("Quv/Main/LongCallTime");
    const long age = static_cast<long>(std::time(nullptr)) - startTime;
    // A setting of 0 turns the long call type off. With 2 hours the limit is 7200 seconds: an age
    // of 7200 gives the long call type, 7199 the plain audit.
    return hours != 0 && age >= hours * 3600 ? AREUTHERE_LONG_CALL : AREUTHERE_AUDIT;
}

bool cCtigateUceRequest::sendAreUThere(const char* uceAlias, const sAreUThereMsg& msg)
{
    if (uceAlias == nullptr || uceAlias[0] == '\0')
        return false;
    // The audit type also decides how the message may be treated on sending: only a forced request
    // is passed on with mayShed false.
    const bool mayShed = msg.m_auditType != AREUTHERE_FORCED;
    if (CstaVytMessage::CstaSendVytMsgToUce(uceAlias, SRS_UCE_MSG_TYPE, &msg, sizeof msg, nullptr, nullptr, mayShed) !=
        0)
        return false;
    CSTA_DET("AreUThere request sent without timer for %s csta context %s", msg.m_deviceDN, msg.m_srcCtxName);
    return true;
}

sAreUThereMsg cCtigateUceRequest::buildRouteAreUThere(const char* routeXrefId, const char* uceCtxText,
                                                      int32_t callSide)
{
    sAreUThereMsg m = buildAreUThere("", uceCtxText, callSide, routeXrefId, AREUTHERE_AUDIT, false);
    unsigned char xref[16] = {};
    strToUceCtx(routeXrefId != nullptr ? routeXrefId : "", xref);
    // The context name was left empty by buildAreUThere and now takes the converted reference as
    // bytes, while m_deviceDN carries the same reference as text. The copy takes the size of the
    // target, so xref must be at least that large.
    std::memcpy(m.m_srcCtxName, xref, sizeof m.m_srcCtxName);
    return m;
}

bool cCtigateUceRequest::sendRouteAreUThere(const char* uceAlias, const char* routeXrefId, const char* uceCtxText,
                                            int32_t callSide)
{
    if (uceAlias == nullptr || uceAlias[0] == '\0')
        return false;
    const sAreUThereMsg msg = buildRouteAreUThere(routeXrefId, uceCtxText, callSide);
    // Route requests are built as plain audits, so they may be shed; the result is true only when
    // the send returns 0.
    if (CstaVytMessage::CstaSendVytMsgToUce(uceAlias, SRS_UCE_MSG_TYPE, &msg, sizeof msg, nullptr, nullptr, true) != 0)
        return false;
    CSTA_INF("AreUThere request sent without timer for %s csta callRoute context %s", routeXrefId, routeXrefId);
    return true;
}

bool cCtigateUceRequest::sendAreUThere(const cCstaCallContext& ctx, bool flag, bool forced)
{
    // The type is worked out once from the start time and put into the message, from which the
    // other overload derives mayShed.
    const int32_t type = auditTypeFor(ctx.m_startTime, forced);
    if (type == AREUTHERE_LONG_CALL)
        CSTA_DET("AreUThere request sent with AuditTypeLongCallRequest for %s csta context %s", ctx.m_deviceDN,
                 ctx.m_cstaCtxId);
    return sendAreUThere(ctx.m_uceAlias, buildAreUThere(ctx.m_cstaCtxId, ctx.m_uceCallContextId, ctx.m_callSide,
                                                        ctx.m_deviceDN, type, flag));
}
