// The notices a keyset line sends about itself: the outside-event notice to
// the CSTA signalling manager (line reserved or released) and the keyset
// INFORMATION to the call engine on a call; and the line's call forwarding
// variable as the call engine reports it.
#include "sipLineApp.h"

#include "UceInformation.h"
#include "XlaEpInfo.h"
#include "sipCmnUtils.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipKeysetInfo.h"
#include "sipTrace.h"

#include <cstring>

namespace
{
// Fills a fixed field and keeps it terminated: at most size - 1 characters are copied and the rest
// is zero. "123456" into a field of 5 gives "1234", a null text gives an empty field. The size
// must not be 0, as size - 1 would wrap.
void copyDn(char* out, std::size_t size, const char* text)
{
    std::memset(out, 0, size);
    if (text != nullptr)
        std::memcpy(out, text, ::strnlen(text, size - 1));
}

// The prime line of the device at host:port: false when the translation
// data do not know it.
bool devicePrimeAoR(const char* host, int port, std::string& aor)
{
    // Both the call's result and the code inside the reply must report success; otherwise the
    // caller's string is left untouched.
    XLA::XlaDevicePrimeAoRReplyMsg reply;
    if (XLA::xlaGetDevicePrimeAoR(host != nullptr ? host : "", port, SIP_XLA_REQUESTER, reply) != 1 ||
        reply.m_returnCode != XLA::XLA_RC_FOUND)
        return false;
    aor.assign(reply.m_primeAoR, ::strnlen(reply.m_primeAoR, sizeof reply.m_primeAoR));
    return true;
}
} // namespace

// The notice has two shapes. With a device the prime DN is the device's own prime line and the
// secondary DN is this line; with neither host nor port this line is the prime DN and the
// secondary stays empty. On false the record is partly filled and must not be sent.
bool cSipLineApp::buildCstaOutsideEvent(int32_t event, const char* host, int port, bool engineReserved,
                                        sSipCstaOutsideEvent& out) const
{
    // The record is later sent as raw bytes of its full size, so unused fields are zeroed too.
    std::memset(&out, 0, sizeof out);
    out.m_type = event;
    out.m_engineReserved = engineReserved ? 1 : 0;
    if ((host != nullptr && host[0] != '\0') || port != 0)
    {
        std::string aor;
        if (!devicePrimeAoR(host, port, aor))
            return false;
        copyDn(out.m_primeDn, sizeof out.m_primeDn, aor.c_str());
        copyDn(out.m_secondaryDn, sizeof out.m_secondaryDn, getKey());
    }
    else
        copyDn(out.m_primeDn, sizeof out.m_primeDn, getKey());
    return true;
}

// Nothing is sent when the device's prime line cannot be found. True means the notice was handed
// over, not that it arrived.
bool cSipLineApp::notifyCsta(int32_t event, const char* host, int port, bool engineReserved)
{
    sSipCstaOutsideEvent notice;
    if (!buildCstaOutsideEvent(event, host, port, engineReserved, notice))
        return false;
    sipSendCtigateMsg(&notice, static_cast<int>(sizeof notice));
    SIP_TRACE(SIP_TRC_INFO, "sipSendCtigateMsg: host=%s, port=%d, primeDn=%s", host != nullptr ? host : "", port,
              notice.m_primeDn);
    return true;
}

// The device's prime line is looked up before anything goes out, so an unknown device gets neither
// the CSTA notice nor the keyset information.
bool cSipLineApp::notifyCstaAndService(cSipContext* ctx, cSipDialogBase* dialog, int32_t event, const char* host,
                                       int port, bool talk)
{
    std::string prime;
    if (!devicePrimeAoR(host, port, prime))
        return false;
    sSipCstaOutsideEvent notice;
    std::memset(&notice, 0, sizeof notice);
    notice.m_type = CSTA_OUTSIDE_LINE_RELEASED;
    copyDn(notice.m_primeDn, sizeof notice.m_primeDn, prime.c_str());
    copyDn(notice.m_secondaryDn, sizeof notice.m_secondaryDn, getKey());
    sipSendCtigateMsg(&notice, static_cast<int>(sizeof notice));
    SIP_TRACE(SIP_TRC_INFO, "sipSendCtigateMsg: host=%s, port=%d, primeDn=%s", host != nullptr ? host : "", port,
              notice.m_primeDn);

    cUceInformation info;
    info.m_featureType = UCE_INFO_KEYSET;
    sUceInfoKeyset& keyset = info.m_data.m_keyset;
    // Two keyset events are possible: a released line gives release, and every other event value
    // gives alerting.
    keyset.m_kiEvent = event == CSTA_OUTSIDE_LINE_RELEASED ? UCE_KI_EVENT_RELEASE : UCE_KI_EVENT_ALERTING;
    keyset.m_primeDn.setDn(prime);
    char selected[129] = {};
    // Without a dialog the selected DN is set from an empty text.
    if (dialog != nullptr)
        dialog->getRemoteUriUser(selected, sizeof selected);
    keyset.m_selectedDn.setDn(static_cast<const char*>(selected));
    // The talk request counts for alerting alone and is ignored on a release. The bit is added
    // with OR, so other bits already in m_allowEvent survive.
    if (talk && keyset.m_kiEvent == UCE_KI_EVENT_ALERTING)
    {
        keyset.m_allowEvent |= 0x80;
        keyset.m_talkIndication = 1;
        SIP_TRACE(SIP_TRC_INFO, "Setting talk flag in the m_allowEvent of UceInformation message");
    }
    SIP_TRACE(SIP_TRC_INFO, "Sending UceInfo[Keyset]: primeDN=%s, selectedDN=%s, kiEvent=%s\n", prime.c_str(), selected,
              keyset.m_kiEvent == UCE_KI_EVENT_RELEASE ? "Release" : "Alerting");
    // The whole message goes, as the engine's keyset handling takes it.
    if (ctx != nullptr)
        ctx->sipSendUceMsg(UCE_MSGTYPE_INFORMATION, &info, static_cast<int>(sizeof info), 0, nullptr, nullptr);
    // Without a context the engine gets no message, yet the result is still true because the CSTA
    // notice has gone out.
    return true;
}

// Forwarding is active only when it is also assigned: assigned false with active true stores
// false. m_cfwKnown becomes true whatever the values, so "reported as off" can be told from "not
// reported yet".
void cSipLineApp::sipSetCFV(bool assigned, bool active)
{
    SIP_CALL_TRACE(SIP_TRC_INFO, m_detailedTrace, m_callTraceId, "cfvAssigned=%d, cfvActive=%d", assigned ? 1 : 0,
                   active ? 1 : 0);
    m_cfwKnown = true;
    m_cfvActive = assigned && active;
}
