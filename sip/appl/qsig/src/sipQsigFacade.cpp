// The signalling manager's half of the QSIG library's call-side interface:
// traces, call-context answers, settings and the contact of the dialog.
#include "sipQsigFacade.h"
#include "sipQsigAppl.h"

#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDisplayUtil.h"
#include "sipShm.h"
#include "sipTrace.h"

#include <cstdlib>
#include <string>

namespace
{
// The contact host of the last answer, per thread (the library reads it
// before its next call into the facade).
thread_local std::string t_contactHost;

const cSipDialogBase* dialogOf(const cSipQsigAppl& appl)
{
    // Looked up afresh on each call because answer handling replaces the active dialog through
    // setActiveDialog. Contact host, port and address type describe one dialog only if it is not
    // replaced between those calls.
    return appl.getActiveDialog();
}

void infoTrace(const char* text)
{
    // The text goes in as an argument, so a percent sign in it is printed and not read as a
    // format.
    SIP_TRACE(SIP_TRC_INFO, "%s", text);
}
}  // namespace

// The record lives in the application object, so the short-lived facades built on the stack for
// one application share the same flags. The reference is writable even though the method is const.
sQsigCallData& cSipQsigFacade::callData() const { return m_appl.m_facadeData; }

bool cSipQsigFacade::displaysEqual(const sCisDisplayInfo& a, const sCisDisplayInfo& b) const
{
    return cSipDisplay::areDisplaysEqual(&a, &b);
}

void cSipQsigFacade::recordTrace(const char* text) const { infoTrace(text); }

uint16_t cSipQsigFacade::createCRV() const
{
    const cSipContext* ctx = m_appl.sipGetQsigContext();
    // Keeps the low 15 bits of the context index: 0x8005 gives 5, while 0x8000 gives 0 and is
    // raised to 1 below. Without a context the value is 1 as well.
    const uint16_t crv = ctx != nullptr ? static_cast<uint16_t>(ctx->getIndex() & 0x7FFF) : 1;
    // 0 is the global call reference of the link, never a call's.
    return crv != 0 ? crv : 1;
}

uint16_t cSipQsigFacade::getRndNumForAPDUSeg()
{
    // The remainder keeps the result within 0 to 65534; 0 is a possible value.
    return static_cast<uint16_t>(std::rand() % 65535);
}

bool cSipQsigFacade::getCallHoldState()
{
    const cSipContext* ctx = m_appl.sipGetQsigContext();
    // A missing context reads as not held.
    const bool held = ctx != nullptr && ctx->m_bits.m_callHoldState != 0;
    infoTrace(held ? "Call HOLD State is TRUE" : "Call HOLD State is FALSE");
    return held;
}

bool cSipQsigFacade::hasMediaData()
{
    // Offer/answer state 3: offer sent and offer received.
    const cSipContext* ctx = m_appl.sipGetQsigContext();
    return ctx != nullptr && ctx->m_bits.m_offerAnswerState == 3;
}

void cSipQsigFacade::traceLine(TraceSeverity severity, const char* prefix, const char* text) const
{
    const int level = isErrorSeverity(severity) ? SIP_TRC_ERROR : SIP_TRC_INFO;
    const cSipContext* ctx = m_appl.sipGetQsigContext();
    // Without a context the line still goes out, marked as not call-traced and with trace id 0. A
    // null text becomes an empty string because %s must not get a null pointer; the prefix is
    // unchecked, so callers have to pass a real string.
    SIP_CALL_TRACE(level, ctx != nullptr && ctx->isCallTraced(), ctx != nullptr ? ctx->getTraceId() : 0, "%s%s", prefix,
                   text != nullptr ? text : "");
}

void cSipQsigFacade::Trace(TraceSeverity severity, const char* text) const { traceLine(severity, "", text); }
void cSipQsigFacade::Level1Trace(TraceSeverity severity, const char* text) const { traceLine(severity, "LVL1:", text); }

bool cSipQsigFacade::isAlawSupp() const
{
    const bool alaw = sipControl.m_start.sipqSupportAlaw;
    infoTrace(alaw ? "genetate A-Law to bc" : "genetate Mu-law to bc");
    return alaw;
}

bool cSipQsigFacade::isCouldSend_LN_NI() const
{
    const bool send = sipControl.m_start.sipqSendLnNi;
    infoTrace(send ? " Could send LN NI in Facility" : " Do NOT send LN NI in Facility");
    return send;
}

bool cSipQsigFacade::applyNumberModificationForTransit() const { return sipControl.m_start.sipqApplyDnmForTransit; }

const char* cSipQsigFacade::getDisplayCharSet() const
{
    // The pointer refers to the settings' own string: the caller must not free it, and it holds
    // only while that setting is unchanged.
    const char* set = sipControl.m_start.sipqDisplayCharSet.c_str();
    SIP_TRACE(SIP_TRC_INFO, "VYT-SIPQ display CharSet %s is selected", set);
    return set;
}

int cSipQsigFacade::getCfgMaxTransitCount() const
{
    const int count = sipControl.m_start.sipqMaxTransitCount;
    SIP_TRACE(SIP_TRC_INFO, "VYT-SIPQ Max Transit Count(%d)", count);
    return count;
}

bool cSipQsigFacade::isDisablePathReservationOnTandem() const
{
    const bool value = sipControl.m_start.sipqDisablePathReservationOnTandem;
    const bool interworking = isInterworking();
    SIP_TRACE(SIP_TRC_INFO, "VYT parm SipQDisablePathReservationOnTandem is set to %s %s mode", value ? "TRUE" : "FALSE",
              interworking ? "in interworking" : "on tandem");
    // The setting counts on tandem only: TRUE while interworking returns false, although the trace
    // above shows TRUE.
    return value && !interworking;
}

const char* cSipQsigFacade::getContactHost()
{
    const cSipDialogBase* dialog = dialogOf(m_appl);
    if (dialog == nullptr)
        return nullptr;
    // The per-thread copy keeps the returned pointer usable after this method ends. The next
    // successful call on the same thread overwrites it, even through another facade.
    t_contactHost = sipCmnControl.getVirtualIpAddrDotted(
        static_cast<XLA::ContactAddrType>(dialog->m_remoteTargetSet.m_addrType), false);
    return t_contactHost.c_str();
}

uint16_t cSipQsigFacade::getContactPort()
{
    const cSipDialogBase* dialog = dialogOf(m_appl);
    // Port 0 tells the caller that there is no active dialog.
    return dialog != nullptr ? static_cast<uint16_t>(dialog->getEndpointPort()) : 0;
}

int cSipQsigFacade::whatContactAddrTypeIs()
{
    const cSipDialogBase* dialog = dialogOf(m_appl);
    if (dialog == nullptr)
        return 0;
    switch (dialog->m_remoteTargetSet.m_addrType)
    {
    case XLA::CONTACT_ADDR_IPV4: return 1;
    case XLA::CONTACT_ADDR_IPV6: return 2;
    case XLA::CONTACT_ADDR_FQDN:
    case XLA::CONTACT_ADDR_DNSSRV: return 3;
    // An unlisted address type gives the same 0 as a missing dialog, so the caller cannot tell the
    // two apart.
    default: return 0;
    }
}

int cSipQsigFacade::dataLength() const { return callData().m_dataLength; }

bool cSipQsigFacade::isCiscCall() const { return (callData().m_flags & sQsigCallData::FLAG_CISC_CALL) != 0; }

void cSipQsigFacade::setCiscCall(bool on)
{
    // Traced before the flag changes and even when it already has that value. Only the CISC bit is
    // touched below, so the other bits of m_flags survive.
    Trace(TraceInfo, on ? "Setting CISC Call type to true" : "Setting CISC Call type to false");
    if (on)
        callData().m_flags |= sQsigCallData::FLAG_CISC_CALL;
    else
        callData().m_flags &= ~sQsigCallData::FLAG_CISC_CALL;
}
