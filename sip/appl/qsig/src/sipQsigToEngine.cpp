// The gateway's QSIG towards the engine, message by message: the library
// splits a body into the engine messages it stands for; each is built by
// the context's builder from the received SIP message with that QSIG as
// its tunnelled data (so a tandem call carries the gateway's QSIG on to the
// other leg; an interworked one leaves it out), decoded by the library and
// sent. ADDRCOMPL, PROGRESS, ANSWER and MEDIAINFO with SDP are offered to
// the bandwidth manager first; FACILITY, RELEASE and multi-way call
// information go directly. A re-INVITE's secure-path or notification
// FACILITY becomes a MEDIAINFO (or a multi-way call information when the
// gateway owes an offer).
#include "sipQsigAppl.h"

#include "Lnqtm.h"
#include "LnqtmMapping.h"
#include "SMFacade.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceEnums.h"
#include "UceFacility.h"
#include "UceInfoRequest.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipContextInfo.h"
#include "sipConvertCause.h"
#include "sipDialogBase.h"
#include "sipMethodHndlrUtils.h"
#include "sipMsgIds.h"
#include "sipQsigBody.h"
#include "sipQsigFacade.h"
#include "sipQsigHandlers.h"
#include "sipSdp.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <strings.h>
#include <vector>

namespace
{
// Message type octets as LNQTM::qsigMessageType returns them. CALL PROCEEDING is compared with the
// type of the whole received body (m_bodyType), PROGRESS with the type of the single item being
// handled.
constexpr uint8_t kQtCallProceeding = 0x02;
constexpr uint8_t kQtProgress = 0x03;
constexpr int32_t kQtCauseNormalClearing = 16;
constexpr int32_t kQtCauseBusy = 17;
// Compared with an item's m_operation. In an interworking call, an item of this operation or of
// the SPE operation is what lets sipqSendUceMsg turn a re-INVITE's QSIG into a media message.
constexpr int32_t kQtRoseRemoteHold = 19;
// The received message is a re-INVITE carrying QSIG.
bool qtIsInvite(cSip* msg)
{
    // Without parser info there is no message id to read, so such a message counts as no INVITE.
    // sipqSendUceMsg also replaces it by null before the walk starts.
    if (msg == nullptr || msg->getParserInfo() == nullptr)
        return false;
    const eSipMsgId id = sipGetMsgID(msg, false);
    return id == SIP_MSG_INVITE || id == SIP_MSG_REINVITE;
}
bool qtIsInfo(cSip* msg)
{
    return msg != nullptr && msg->getParserInfo() != nullptr && sipGetMsgID(msg, false) == SIP_MSG_INFO;
}
// The PROGRESS builder wants a message id even when there is no usable SIP message, so
// SIP_MSG_INFO stands in for it.
eSipMsgId qtMsgId(cSip* msg)
{
    return msg != nullptr && msg->getParserInfo() != nullptr ? sipGetMsgID(msg, false) : SIP_MSG_INFO;
}
// Tests one bit of the offer/answer state, so it also holds when other bits are set. qtExchanged
// below compares the whole field and holds for that single value only.
bool qtOfferReceived(const cSipContext& ctx) { return (ctx.m_bits.m_offerAnswerState & kOfferRcvdAnswerPending) != 0; }
bool qtExchanged(const cSipContext& ctx) { return ctx.m_bits.m_offerAnswerState == kOfferAnswerExchanged; }
// The SDP message of the call may be null, so callers test this before they read the network-side
// SDP. qtCurrentSdpSecure relies on the same order through its short circuit.
bool qtHasCurrentSdp(cSipContext& ctx)
{
    return ctx.getSdpMsg() != nullptr && ctx.getSdpMsg()->m_nwSideSdp.isSdpPresent();
}
bool qtCurrentSdpSecure(cSipContext& ctx) { return qtHasCurrentSdp(ctx) && ctx.getSdpMsg()->m_nwSideSdp.isSecureCall(); }
// Gives a view of the message's own SDP area, not a copy. Writes through the reference land in the
// engine message, and clearing the area with memset is seen through the reference at once.
cSdpNegotiator& qtSdpOf(sUceSdpArea& area) { return reinterpret_cast<cSdpNegotiator&>(area); }
// A progress indicator of in-band ringback (1 or 8) with the far end's
// ringback set.
bool qtInbandRingback(const cUceProgress& p)
{
    // The description counts only when the parameter bit says the indicator is present. For
    // example, 8 with the far end's ringback set gives true, while 2, or 8 without the bit, gives
    // false.
    const uint8_t pi = p.m_progressIndicator.m_description;
    return hasParam(p, UCE_MSGPARAM_PROGRESS_INDICATOR) && p.m_farEndRingBack != 0 && (pi == 1 || pi == 8);
}
// Media in the PROGRESS: indicators 1, 8 and 16-19.
bool qtProgressMedia(const cUceProgress& p)
{
    // Wider than qtInbandRingback. An indicator of 17 with the ringback flag lets the SDP travel
    // in a PROGRESS, but does not make progress() turn that PROGRESS into an ADDRCOMPL.
    const uint8_t pi = p.m_progressIndicator.m_description;
    return hasParam(p, UCE_MSGPARAM_PROGRESS_INDICATOR) && p.m_farEndRingBack != 0 &&
           (pi == 1 || pi == 8 || (pi >= 16 && pi <= 19));
}
bool qtHasDisplay(const sCisDisplayInfo& d) { return d.m_numberPresent != 0 || d.m_namePresent != 0; }
// The engine placed the call for a one-number user (its SETUP named the
// called one-number address): a CALL PROCEEDING is not taken as the fast
// connect's early media, as a trunk's fast-connect 183 is not.
bool qtInboundOnsCall(const cSipContext& ctx)
{
    const tOptInfo* opt = ctx.getOptInfo();
    return opt != nullptr && opt->m_isONSCall != 0;
}
// The local security state from the remote type and the call's SDP.
int16_t qtLocalSecurity(int remote, bool secureSdp)
{
    // The result is secure only when both sides agree: a secure remote with secure SDP gives
    // kSecure, a secure remote with plain SDP gives kInsecure. Any other remote value passes
    // through unchanged, whatever the SDP says.
    if (secureSdp)
        return remote == cSipQsigAppl::kSecure ? cSipQsigAppl::kSecure : static_cast<int16_t>(remote);
    return remote == cSipQsigAppl::kSecure ? cSipQsigAppl::kInsecure : static_cast<int16_t>(remote);
}
} // namespace

// One walk over the items of a received body.
class cQsigEngineItems
{
public:
    // Keeps references and raw pointers and owns nothing. The object lives on the stack of
    // sipqSendUceMsg for one body and must not outlive that call, its facade or the SIP message.
    cQsigEngineItems(cSipQsigAppl& appl, cSipContext& ctx, cSipQsigFacade& facade, cSip* msg,
                     sip_msg_struct_t* reInvite, uint8_t bodyType)
        : m_appl(appl), m_ctx(ctx), m_facade(facade), m_msg(msg), m_rec(reInvite), m_bodyType(bodyType)
    {
    }
    // Handles one item: false when the walk ends here with m_result.
    bool handle(const LNQTM::sQSIGUceItem& item, bool last);
    // The result of the walk as a whole. An item that sets nothing leaves the value of the items
    // before it, and a later item that does set it, such as a FACILITY sent successfully, replaces
    // an earlier one.
    int m_result = 0;
    // Set before the walk when the first item was changed into a multi-way call information for
    // the secure path. mwcInfoSecurePath takes it by reference and may clear it, so that the mark
    // does not count for a later item.
    bool m_speConverted = false;

private:
    bool addrCompl(const LNQTM::sQSIGUceItem& item, bool last);
    bool progress(const LNQTM::sQSIGUceItem& item, bool last);
    bool answer(const LNQTM::sQSIGUceItem& item, bool last);
    bool facility(const LNQTM::sQSIGUceItem& item, bool last);
    bool mediaInfo(const LNQTM::sQSIGUceItem& item, bool last);
    bool mwcInfo(const LNQTM::sQSIGUceItem& item, bool last);
    // Sends msg through the bandwidth step: false when it waits for the
    // manager (the walk ends with 0).
    bool sending(cUceBaseMsg& msg, bool withSdp);
    // The context's builders with the item's QSIG as tunnelled data: null
    // (traced) when the message cannot be built.
    std::unique_ptr<cUceAddrCompl> formAddrCompl(const LNQTM::sQSIGUceItem& item);
    std::unique_ptr<cUceProgress> formProgress(const LNQTM::sQSIGUceItem& item);
    // Lets a handler end the walk in one statement: the code becomes the walk's result and the
    // false makes sipqSendUceMsg return at once, leaving the remaining items unhandled.
    bool stop(int rc)
    {
        m_result = rc;
        return false;
    }
    void notAsked() const { SIP_TRACE(SIP_TRC_INFO, "INFO: Library did not request sending UCE message"); }
    // An empty QSIG gives a null pointer to go with its size of 0, because data() of an empty
    // vector need not be null.
    const uint8_t* qsigOf(const LNQTM::sQSIGUceItem& item) const
    {
        return item.m_qsig.empty() ? nullptr : item.m_qsig.data();
    }

    cSipQsigAppl& m_appl;
    cSipContext& m_ctx;
    cSipQsigFacade& m_facade;
    cSip* m_msg;
    sip_msg_struct_t* m_rec;
    uint8_t m_bodyType;
};

std::unique_ptr<cUceAddrCompl> cQsigEngineItems::formAddrCompl(const LNQTM::sQSIGUceItem& item)
{
    auto acm = std::make_unique<cUceAddrCompl>();
    cEventData data(m_rec, m_msg, nullptr, reinterpret_cast<cUceBaseMsg*>(acm.get()));
    // The event data points into the item's own vector without copying it, so the item must stay
    // unchanged until the builder has returned.
    data.m_tunnelBody = qsigOf(item);
    data.m_tunnelBodySize = static_cast<uint32_t>(item.m_qsig.size());
    if (m_ctx.sipFormUCEAddrComplMsg(data) == 0)
        return acm;
    SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: failed to FormUceAddrComplMsg.");
    return nullptr;
}

std::unique_ptr<cUceProgress> cQsigEngineItems::formProgress(const LNQTM::sQSIGUceItem& item)
{
    auto prog = std::make_unique<cUceProgress>();
    if (m_ctx.sipFormUceProgressMessage(qtMsgId(m_msg), "", m_msg, *prog, qsigOf(item),
                                        static_cast<uint32_t>(item.m_qsig.size())) == 0)
        return prog;
    SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: failed to FormUceProgressMessage.");
    return nullptr;
}

bool cQsigEngineItems::sending(cUceBaseMsg& msg, bool withSdp)
{
    // Without SDP the bandwidth manager is not asked at all. With SDP, a return of 0 means the
    // message waits for the manager: the walk ends with result 0 and the items after this one are
    // not handled. Any other return lets the message go out right here.
    if (withSdp && m_appl.sipqSendUceMsgRmInterface(&msg, "sipqSendUceMsg") == 0)
    {
        m_result = 0;
        return false;
    }
    m_appl.sipqSendUceMsgContinue(m_ctx, msg);
    return true;
}

bool cQsigEngineItems::addrCompl(const LNQTM::sQSIGUceItem& item, bool last)
{
    std::unique_ptr<cUceAddrCompl> acm = formAddrCompl(item);
    if (acm == nullptr)
        return stop(1);
    // The engine's call-completion call reached the party: its end is no
    // news for the scanning service any more.
    m_ctx.m_qsigCcRecall = 0;
    // Read before incomingQSIG, because decoding can move the QSIG call state. The comparison of
    // the state before and after is what tells a repeated ringing from the first one.
    const SMFacade::CallStates before = m_facade.getCallState();
    // Decoding runs first in any case, so the library's state follows the QSIG even when nothing
    // is sent. When the call is being cleared the message is held back, yet the walk goes on, so
    // that sipqSendUceMsg can append the RELEASE.
    if (!LNQTM::incomingQSIG(item.m_qsig, reinterpret_cast<cUceBaseMsg*>(acm.get()), &m_facade, last) ||
        m_facade.hasClearCall())
    {
        notAsked();
        return true;
    }
    // A first ALERTING finds the call in an earlier state and goes out as an ADDRCOMPL below. A
    // second one finds Delivered both before and after decoding, with the sent mark set, and takes
    // this branch.
    if (m_facade.isInterworking() && m_appl.m_side == 2 && before == SMFacade::Delivered &&
        m_facade.getCallState() == SMFacade::Delivered && m_facade.isUceAddrCompleteSentOut())
    {
        // An ADDRCOMPL went already: the ringing goes as a PROGRESS.
        SIP_TRACE(SIP_TRC_INFO, "INFO: UCEAddrCompl has been sent, sending UceProgress(Ringing) to UCE");
        std::unique_ptr<cUceProgress> prog = formProgress(item);
        if (prog == nullptr)
            return stop(1);
        m_appl.map4FromUceAddrCompl_ProgressToUceProgress_AddrCompl(*reinterpret_cast<const cUceBaseMsg*>(acm.get()),
                                                                    *reinterpret_cast<cUceBaseMsg*>(prog.get()));
        // The mapping copies the common fields but not the event type, so it has to be set here,
        // after the mapping.
        prog->m_eventType = 1;
        bool withSdp = false;
        if (qtOfferReceived(m_ctx) && qtInbandRingback(*prog))
        {
            // SDP is refreshed only while the gateway's offer is still unanswered and the ringback
            // is in-band. A failure ends the walk with the update's own code and nothing is sent
            // for this item.
            if (const int rc = m_ctx.updateSdpInProgressMsg(*prog); rc != 0)
            {
                SIP_TRACE(SIP_TRC_ERROR, "INFO: SDP could not be added to UceProgress");
                return stop(rc);
            }
            withSdp = true;
        }
        SIP_TRACE(SIP_TRC_INFO, "INFO: Sending Progress to UCE (SDP is included = %s)", withSdp ? "true" : "false");
        return sending(*reinterpret_cast<cUceBaseMsg*>(prog.get()), withSdp);
    }
    cSdpNegotiator& sdp = qtSdpOf(acm->m_sdpNegotiator);
    bool withSdp = false;
    // The gateway's SDP goes with the alerting once the gateway has offered
    // it (the call has it and the builder put it in); without it the
    // engine can give no ringback tone.
    if (qtHasCurrentSdp(m_ctx) && qtOfferReceived(m_ctx) && sdp.isSdpPresent())
    {
        if (const int rc = m_ctx.updateSdpInUceMsg(sdp, m_msg, nullptr); rc != 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "INFO: SDP could not be added to UceAddrCompl");
            return stop(rc);
        }
        withSdp = true;
    }
    else
    {
        // The builder may have put SDP in, so the area is wiped and not merely ignored. With
        // withSdp left false, sending() also skips the bandwidth manager.
        std::memset(&acm->m_sdpNegotiator, 0, sizeof acm->m_sdpNegotiator);
        SIP_TRACE(SIP_TRC_INFO, "INFO: Ringback tone cannot be provided, clear the SDP into the UceMsg");
    }
    // Insecure unless three things hold together: an SPE invoke is recorded, SDP goes with the
    // message, and that SDP is secure. The check follows the SDP update, so it judges the SDP that
    // really leaves, and withSdp keeps it off the wiped area.
    int indication = cSipQsigAppl::kInsecure;
    if (m_facade.hasSpeInvoke() && withSdp && sdp.isSecureCall())
    {
        SIP_TRACE(SIP_TRC_INFO, "UceAddrCompl:Secure RTP CALL!!!");
        indication = cSipQsigAppl::kSecure;
    }
    setSecurityIndicationInUceMsg(reinterpret_cast<cUceBaseMsg*>(acm.get()), indication, &m_ctx);
    SIP_TRACE(SIP_TRC_INFO, "INFO: Sending AddrCompl to UCE (SDP is included = %s)", withSdp ? "true" : "false");
    return sending(*reinterpret_cast<cUceBaseMsg*>(acm.get()), withSdp);
}

bool cQsigEngineItems::progress(const LNQTM::sQSIGUceItem& item, bool last)
{
    std::unique_ptr<cUceProgress> prog = formProgress(item);
    if (prog == nullptr)
        return stop(1);
    // The builder put the call's SDP in; whether it goes is decided below.
    std::memset(&prog->m_sdpNegotiator, 0, sizeof prog->m_sdpNegotiator);
    const SMFacade::CallStates before = m_facade.getCallState();
    // The answer is kept instead of tested at once because a CALL PROCEEDING body goes on
    // regardless. sipqSendUceMsg turns an item of type 0 into a PROGRESS for fast connect, and for
    // such an item the library need not ask for any message.
    const bool asked = LNQTM::incomingQSIG(item.m_qsig, reinterpret_cast<cUceBaseMsg*>(prog.get()), &m_facade, last);
    if ((!asked || m_facade.hasClearCall()) && m_bodyType != kQtCallProceeding)
    {
        notAsked();
        return true;
    }
    const bool qsigProgress = LNQTM::qsigMessageType(item.m_qsig) == kQtProgress;
    const bool ringback = qtInbandRingback(*prog);
    if (qsigProgress)
        SIP_TRACE(SIP_TRC_INFO, "INFO: PROGRESS farEndRingBack=%s, PI=%u and SDP OfferAnsExchanged=%s",
                  prog->m_farEndRingBack != 0 ? "true" : "false",
                  static_cast<unsigned>(prog->m_progressIndicator.m_description),
                  qtExchanged(m_ctx) ? "true" : "false");
    // A PROGRESS that reports a failure becomes a release of the call, and the walk ends with that
    // release's result. It is tested before the ringback cases, so a failing call is not reported
    // as ringing.
    if (qsigProgress && m_appl.checkProgressForFailure(*prog))
        return stop(m_appl.sipqReleaseOnProgress(m_ctx, m_facade, *prog, before, m_msg));
    if (m_facade.isInterworking() && prog->m_causeValue == 0 && before == SMFacade::Proceeding && qsigProgress &&
        ringback && m_appl.m_side == 2 && qtOfferReceived(m_ctx))
    {
        // In-band ringback of a call towards the gateway: an ADDRCOMPL.
        SIP_TRACE(SIP_TRC_INFO, "FRN3261: UceProgress Msg changed to UceAddrCompl Msg");
        // Records that the engine has had its ADDRCOMPL. If an ALERTING follows while the call
        // already stands in Delivered, addrCompl() sees this mark and sends a PROGRESS in place of
        // a second ADDRCOMPL.
        m_facade.setUceAddrCompleteSentOut(true);
        // A fresh ADDRCOMPL is built from the same SIP message, but it is not decoded again: the
        // library has already processed this QSIG, and what it decoded into the PROGRESS comes
        // over through the mapping.
        std::unique_ptr<cUceAddrCompl> acm = formAddrCompl(item);
        if (acm == nullptr)
            return stop(1);
        m_appl.map4FromUceAddrCompl_ProgressToUceProgress_AddrCompl(*reinterpret_cast<const cUceBaseMsg*>(prog.get()),
                                                                    *reinterpret_cast<cUceBaseMsg*>(acm.get()));
        acm->m_eventType = 4;
        cSdpNegotiator& sdp = qtSdpOf(acm->m_sdpNegotiator);
        bool withSdp = false;
        if (qtHasCurrentSdp(m_ctx) && sdp.isSdpPresent())
        {
            if (const int rc = m_ctx.updateSdpInUceMsg(sdp, m_msg, nullptr); rc != 0)
            {
                SIP_TRACE(SIP_TRC_ERROR, "INFO: SDP could not be added to UceAddrCompl");
                return stop(rc);
            }
            withSdp = true;
        }
        else
        {
            std::memset(&acm->m_sdpNegotiator, 0, sizeof acm->m_sdpNegotiator);
            SIP_TRACE(SIP_TRC_INFO, "INFO: Ringback tone cannot be provided, clear the SDP into the UceMsg");
        }
        return sending(*reinterpret_cast<cUceBaseMsg*>(acm.get()), withSdp);
    }
    // The cause separates this case from the one above. Cause 0 with an offer pending became an
    // ADDRCOMPL; a cause other than 0 once offer and answer are exchanged stays a PROGRESS and
    // changes only its event type to 7.
    if (m_facade.isInterworking() && prog->m_causeValue != 0 && qsigProgress && qtHasCurrentSdp(m_ctx) && ringback &&
        qtExchanged(m_ctx) && m_appl.m_side == 2 && before <= 9)
    {
        SIP_TRACE(SIP_TRC_INFO, "FRN3261: UceProgress Msg EventType changed to CALL_FAILURE");
        prog->m_eventType = 7;
    }
    if (const sCisDisplayInfo& d = prog->m_displayInfo; qtHasDisplay(d))
    {
        // Number and name are printed with explicit lengths. The name may fill its field without a
        // terminating NUL, so its length is bounded by the field size.
        const std::string_view number = d.m_numInfo.m_number.getDn();
        SIP_TRACE(SIP_TRC_INFO, "Progress Display info, Original Num: %.*s and Original name: %.*s",
                  static_cast<int>(number.size()), number.data(),
                  static_cast<int>(::strnlen(d.m_nameInfo.m_name, sizeof d.m_nameInfo.m_name)), d.m_nameInfo.m_name);
    }
    else
        SIP_TRACE(SIP_TRC_INFO, "NO Progress Display info");
    const bool media = qtProgressMedia(*prog);
    // There are two ways to carry SDP. A QSIG PROGRESS needs current SDP, a media indicator and a
    // pending offer, so 17 with ringback qualifies and 2 does not. A CALL PROCEEDING body needs
    // only a finished exchange, because it brings the early media of a fast connect.
    const bool withSdp = (qsigProgress && qtHasCurrentSdp(m_ctx) && media && qtOfferReceived(m_ctx)) ||
                         (qtExchanged(m_ctx) && m_bodyType == kQtCallProceeding);
    if (withSdp)
    {
        if (const int rc = m_ctx.updateSdpInProgressMsg(*prog); rc != 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "INFO: SDP could not be added to UceProgress");
            return stop(rc);
        }
    }
    SIP_TRACE(SIP_TRC_INFO, "INFO: Sending Progress to UCE (SDP is included = %s)", withSdp ? "true" : "false");
    return sending(*reinterpret_cast<cUceBaseMsg*>(prog.get()), withSdp);
}

bool cQsigEngineItems::answer(const LNQTM::sQSIGUceItem& item, bool last)
{
    auto ans = std::make_unique<cUceAnswer>();
    cEventData data(m_rec, m_msg, nullptr, reinterpret_cast<cUceBaseMsg*>(ans.get()));
    data.m_tunnelBody = qsigOf(item);
    data.m_tunnelBodySize = static_cast<uint32_t>(item.m_qsig.size());
    if (m_ctx.sipFormUceAnsMsg(data) != 0)
        return stop(1);
    // The builder's SDP is the call's; it is taken again below from the
    // gateway's side when the call has one.
    std::memset(&ans->m_sdpNegotiator, 0, sizeof ans->m_sdpNegotiator);
    // As for the other messages, the QSIG is decoded even when no ANSWER results. Returning true
    // here keeps the walk alive for a RELEASE that may be appended.
    if (!LNQTM::incomingQSIG(item.m_qsig, reinterpret_cast<cUceBaseMsg*>(ans.get()), &m_facade, last) ||
        m_facade.hasClearCall())
    {
        notAsked();
        return true;
    }
    // The secure-path outcome is settled at answer time for version 2 only; an older connection
    // keeps its SPE and security states untouched.
    if (m_appl.m_sipqV2)
    {
        int remote = cSipQsigAppl::kInsecure;
        // A received result gives the far end's call type and is consumed here. Without one the
        // remote counts as insecure: an invoke still recorded is dropped, and an interworking call
        // is also marked as SPE blocked, a mark mwcInfoSecurePath tests later.
        if (m_facade.isReceived_SpeRr())
        {
            remote = m_facade.getXBrandelCallType();
            m_facade.clearReceived_SpeRr();
        }
        else if (m_facade.hasSpeInvoke())
        {
            m_facade.clearSpeInvoke();
            if (m_facade.isInterworking())
                m_facade.setSpeBlocked();
        }
        if (m_facade.isSpeBlocked())
            SIP_TRACE(SIP_TRC_INFO, "INFO: SPE invocation is BLOCKED");
        const bool secureSdp = qtCurrentSdpSecure(m_ctx);
        if (secureSdp && remote == cSipQsigAppl::kSecure)
            SIP_TRACE(SIP_TRC_INFO, "Ans:Secure RTP CALL!!!");
        // For example, a secure result over plain SDP yields an insecure local state. The SPE
        // state becomes complete in either case, also when there was no SPE exchange at all.
        const int16_t local = qtLocalSecurity(remote, secureSdp);
        m_appl.setLocalSecState(local);
        m_appl.setSpeState(cSipQsigAppl::eSpeComplete);
        setSecurityIndicationInUceMsg(reinterpret_cast<cUceBaseMsg*>(ans.get()), local, &m_ctx);
    }
    bool withSdp = false;
    if (qtHasCurrentSdp(m_ctx))
    {
        // A failed update does not hold the ANSWER back: it goes without SDP and without the
        // bandwidth step, and the walk reports 1 while further items are still handled.
        if (m_ctx.updateSdpInUceMsg(qtSdpOf(ans->m_sdpNegotiator), nullptr, nullptr) == 0)
        {
            withSdp = true;
            SIP_TRACE(SIP_TRC_INFO, "INFO: Added SDP to UCE Answer message");
        }
        else
            m_result = 1;
    }
    // The failure noted above has to survive the send. When the ANSWER goes out at once the saved
    // value is put back; when it waits for the bandwidth manager, the 0 that sending() set stands.
    const int kept = m_result;
    const bool goOn = sending(*reinterpret_cast<cUceBaseMsg*>(ans.get()), withSdp);
    if (goOn)
        m_result = kept;
    return goOn;
}

bool cQsigEngineItems::facility(const LNQTM::sQSIGUceItem& item, bool last)
{
    auto fac = std::make_unique<cUceFacility>();
    if (m_ctx.sipFormUceFacilityMsg(*fac, "", m_msg, qsigOf(item), static_cast<uint32_t>(item.m_qsig.size())) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: failed to FormUceAddrFacilityMsg.");
        return stop(1);
    }
    if (LNQTM::incomingQSIG(item.m_qsig, reinterpret_cast<cUceBaseMsg*>(fac.get()), &m_facade, last) &&
        !m_facade.hasClearCall())
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: Sending Facility to UCE");
        // Sent directly, without the bandwidth step. sipSendUceMsg returns true on failure, which
        // is turned into 1 here, and the walk continues even then.
        m_result = m_ctx.sipSendUceMsg(UCE_MSGTYPE_FACILITY, fac.get(), static_cast<int>(fac->sendLength()), 0,
                                       nullptr, nullptr)
                       ? 1
                       : 0;
    }
    else
        notAsked();
    // Tested after decoding, since only the library's new state shows that the item carried a
    // DISCONNECT. It stands outside the branch above, so the SIP side gets its final response even
    // if no FACILITY was sent.
    if (!m_facade.isInterworking() && m_facade.getCallState() == SMFacade::Disconnect)
    {
        SIP_TRACE(SIP_TRC_INFO, "In tandem mode, DISCONNECT converted to UCE_FACILITY, send final response 487");
        m_appl.sipqConstructAndSend487(nullptr);
    }
    return true;
}

bool cQsigEngineItems::mediaInfo(const LNQTM::sQSIGUceItem& item, bool last)
{
    auto info = std::make_unique<cUceMediaInfo>();
    // The PDU area is initialised by hand because decoding comes before the builder here, the
    // reverse of the order in the other handlers.
    info->m_pduInfo.init(info->m_pduLength, cUcePduInfo::kControlValue);
    // The library's answer is ignored on purpose of the flow: the media change comes from the SIP
    // message, so the MEDIAINFO goes whether or not the QSIG asks for one. Only a clearing of the
    // call stops it.
    LNQTM::incomingQSIG(item.m_qsig, reinterpret_cast<cUceBaseMsg*>(info.get()), &m_facade, last);
    if (m_facade.hasClearCall())
        return true;
    const bool speInv = m_facade.isReceived_SpeInv();
    const bool speRr = m_facade.isReceived_SpeRr();
    // Both marks are read before either is cleared. If both are set the invoke is handled and the
    // result's mark stays; a re-INVITE with neither resets the SPE state to eSpeNoData and counts
    // the remote as insecure.
    if (m_appl.m_sipqV2 && (speInv || speRr || qtIsInvite(m_msg)))
    {
        int remote = cSipQsigAppl::kInsecure;
        if (speInv)
        {
            m_facade.clearReceived_SpeInv();
            if (m_appl.m_speState == cSipQsigAppl::eSpeInvReceived)
                SIP_TRACE(SIP_TRC_INFO, "FRN2823: Warning! Spe.Inv received but Spe state is %d", m_appl.m_speState);
            m_appl.setSpeState(cSipQsigAppl::eSpeInvReceived);
            remote = m_facade.getXBrandelCallType();
        }
        else if (speRr)
        {
            m_facade.clearReceived_SpeRr();
            // A result completes the exchange only from the state eSpeInvReceived. In any other
            // state the SPE state is left alone and a warning is traced, but the remote type is
            // still taken.
            if (m_appl.m_speState == cSipQsigAppl::eSpeInvReceived)
            {
                m_appl.setSpeState(cSipQsigAppl::eSpeComplete);
                if (m_ctx.getCallState() == eCompleted)
                    m_ctx.setCallState(eCompleted, true);
            }
            else
                SIP_TRACE(SIP_TRC_INFO, "FRN2823: Warning! Spe.rr received but Spe state is %d", m_appl.m_speState);
            remote = m_facade.getXBrandelCallType();
        }
        else
            m_appl.setSpeState(cSipQsigAppl::eSpeNoData);
        const int16_t local = qtLocalSecurity(remote, qtCurrentSdpSecure(m_ctx));
        if (local == cSipQsigAppl::kSecure)
            SIP_TRACE(SIP_TRC_INFO, "UceMediaInfo:Secure RTP CALL!!!");
        m_appl.setLocalSecState(local);
        setSecurityIndicationInUceMsg(reinterpret_cast<cUceBaseMsg*>(info.get()), local, &m_ctx);
    }
    // Saved here and written back after sipConstructMediaInfoMessage, so the message leaves with
    // the indication decided above whatever the builder puts there. If the block above was
    // skipped, the value present after decoding is kept.
    const int indication = getSecurityIndicationFromUceMsg(reinterpret_cast<cUceBaseMsg*>(info.get()));
    if (sipConstructMediaInfoMessage(&m_ctx, *info, m_rec, SIP_MSG_REINVITE, true) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR(FRN2149): while constructing MediaInfo msg.");
        return stop(1);
    }
    setSecurityIndicationInUceMsg(reinterpret_cast<cUceBaseMsg*>(info.get()), indication, &m_ctx);
    // Whether the bandwidth manager is asked depends on the finished message, so the SDP is looked
    // for only after the builder has run.
    return sending(*reinterpret_cast<cUceBaseMsg*>(info.get()), qtSdpOf(info->m_sdpNegotiator).isSdpPresent());
}

bool cQsigEngineItems::mwcInfo(const LNQTM::sQSIGUceItem& item, bool last)
{
    auto info = std::make_unique<cUceMultiWayCallInfo>();
    info->preparePdu();
    if (m_appl.sipqFormUceMWCInfo(*info) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: failed to FormUceMWCInfo.");
        return stop(1);
    }
    if (!LNQTM::incomingQSIG(item.m_qsig, reinterpret_cast<cUceBaseMsg*>(info.get()), &m_facade, last) ||
        m_facade.hasClearCall())
    {
        // This line ends with a full stop, as the RELEASE's does.
        SIP_TRACE(SIP_TRC_INFO, "INFO: Library did not request sending UCE message.");
        return true;
    }
    // A reference into the message: mwcInfoSecurePath rewrites the type through info, and the
    // tests further down must see the new value.
    int32_t& type = info->m_info.m_multiWayCallInfoType;
    const bool display = qtHasDisplay(info->m_info.m_displayInfo);
    // False means the engine need not hear of this item. That is no error, so the walk goes on
    // with its result unchanged.
    if (m_appl.m_sipqV2 && !m_appl.mwcInfoSecurePath(*info, m_msg, m_speConverted, display))
        return true;
    if (m_facade.getPathReservationState() == SMFacade::PathResCcReceived)
    {
        // The scanning service is told to suspend its request once. Resetting the reservation
        // afterwards keeps a later RELEASE from reporting the same reservation again.
        cQsigCallBackHandler().constructAndSendUceInfoReq(&m_ctx, CCS_SIPQ_REQ_SUSPEND_EXISTING_REQUEST, CCS_SVC_CCBS);
        m_facade.setPathReservationState(SMFacade::PathResNone);
    }
    // This overrides whatever type the library or the secure path chose, because the gateway waits
    // for an offer that only the engine can give. It must come before the test for type 0, or a
    // re-INVITE without SDP could be dropped there.
    if (m_ctx.m_bits.m_offerExpected != 0 && qtIsInvite(m_msg))
    {
        SIP_TRACE(SIP_TRC_INFO, "SIP-Q: Re-Invite without SDP UceMwcInfo type should be UCE_MWCI_MEDIA_INFO_REQ");
        type = UCE_MWCI_MEDIA_INFO_REQ;
        m_ctx.setCallState(eMediaModify, true);
    }
    if (type == 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "m_multiWayCallInfoType is UNDEFINED (0), we will NOT send the UCE_MWCINFO");
        return true;
    }
    SIP_TRACE(SIP_TRC_INFO, "INFO: Sending MWC Info to UCE. multiWayCallInfoType=%i", type);
    m_result = m_ctx.sipSendUceMsg(UCE_MSGTYPE_MWC_INFO, info.get(), static_cast<int>(cUceMultiWayCallInfo::kFixedLength),
                                   0, nullptr, nullptr)
                   ? 1
                   : 0;
    return true;
}

bool cQsigEngineItems::handle(const LNQTM::sQSIGUceItem& item, bool last)
{
    // Returns false only when a handler ended the walk. Items of type 0 and of unexpected types
    // are still decoded, with no message to fill, so that the library's call state keeps up with
    // the QSIG.
    switch (item.m_uceType)
    {
    case UCE_MSGTYPE_ADDRCOMPL: return addrCompl(item, last);
    case UCE_MSGTYPE_PROGRESS: return progress(item, last);
    case UCE_MSGTYPE_ANSWER: return answer(item, last);
    case UCE_MSGTYPE_FACILITY: return facility(item, last);
    case UCE_MSGTYPE_MEDIAINFO: return mediaInfo(item, last);
    case UCE_MSGTYPE_MWC_INFO: return mwcInfo(item, last);
    case UCE_MSGTYPE_RELEASE:
        m_result = m_appl.sendReleaseToEngine(m_ctx, m_facade, item.m_qsig, last, m_msg);
        return true;
    case 0:
        LNQTM::incomingQSIG(item.m_qsig, nullptr, &m_facade, last);
        SIP_TRACE(SIP_TRC_DETAIL, "INFO: No UCE message required.");
        return true;
    default:
        LNQTM::incomingQSIG(item.m_qsig, nullptr, &m_facade, last);
        SIP_TRACE(SIP_TRC_INFO, "INFO: Received UCE message not expected.");
        return true;
    }
}

// Works in three stages: the library names the items of the body, the rules below change some of
// their types according to the SIP message and call mode, then the walk builds and sends. Returns
// 0 also when a message waits for the bandwidth manager, and 1 when there is no context or no
// item.
int cSipQsigAppl::sipqSendUceMsg(const std::vector<uint8_t>& qsig, cSipQsigFacade& facade, cSip* msg,
                                 sip_msg_struct_t* reInvite)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    if (msg != nullptr && msg->getParserInfo() == nullptr)
        msg = nullptr;
    std::vector<LNQTM::sQSIGUceItem> items;
    LNQTM::uceMessageTypeOf(qsig, &facade, items);
    if (items.empty())
    {
        // The library names nothing: the body is refused.
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:QSIG body of %zu octets maps to nothing, refused", qsig.size());
        return 1;
    }
    // Taken before the conversions, which may rewrite, replace or precede the first item. The
    // fast-connect test further down goes by the library's original answer.
    const int32_t firstType = items[0].m_uceType;
    int elements = 0;
    // The library traces the count as its own line.
    LNQTM::mimeNumOfFacilityIEs(qsig, elements);
    const bool interworking = facade.isInterworking();
    bool speConverted = false;
    if (reInvite != nullptr && qtIsInvite(msg))
    {
        // In tandem mode any item of type 0 or FACILITY qualifies. In interworking it must also be
        // a remote hold or an SPE operation; other facilities in a re-INVITE keep their own type.
        bool found = false;
        for (const auto& item : items)
            if ((item.m_uceType == 0 || item.m_uceType == UCE_MSGTYPE_FACILITY) &&
                (!interworking || item.m_operation == kQtRoseRemoteHold || item.m_operation == SMFacade::RoseSpe))
                found = true;
        if (found)
        {
            const bool offerExpected = ctx->m_bits.m_offerExpected != 0;
            SIP_TRACE(SIP_TRC_INFO, offerExpected ? "SIP-Q: Re-Invite without SDP found. Map to UceMwcInfo"
                                                  : "FRN2149: Change UCEFacility to UCEMediaInfo");
            // The new item carries the whole body, not one item's part of it, and asks for an
            // offer or reports media depending on whether the gateway sent SDP.
            LNQTM::sQSIGUceItem media{qsig, offerExpected ? UCE_MSGTYPE_MWC_INFO : UCE_MSGTYPE_MEDIAINFO, 0};
            // With a single item and a single facility element the new message replaces the
            // original. With one item but two elements, the list becomes two entries: the media
            // message first, then the original item.
            if (items.size() == 1 && elements == 1)
                items.clear();
            items.insert(items.begin(), std::move(media));
        }
    }
    else if (firstType == 0 && !interworking && isCiscCall())
    {
        SIP_TRACE(SIP_TRC_INFO, "Callback/MWI Scenario in Tandem mode ");
        items[0].m_uceType = UCE_MSGTYPE_RELEASE;
    }
    else if ((firstType == UCE_MSGTYPE_FACILITY || firstType == 0) && facade.isReceived_SpeInv() && interworking)
    {
        SIP_TRACE(SIP_TRC_INFO, "FRN2823: Change UCEFacility or UceNull to UCEMWCInfo SPE");
        items[0].m_uceType = UCE_MSGTYPE_MWC_INFO;
        speConverted = true;
    }
    const uint8_t bodyType = LNQTM::qsigMessageType(qsig);
    // Raises a CALL PROCEEDING the library has no message for to a PROGRESS, provided offer and
    // answer are exchanged and fast connect is enabled on a version 2 connection. progress()
    // recognises it by bodyType and lets it through with its SDP.
    if (firstType == 0 && bodyType == kQtCallProceeding && qtExchanged(*ctx) && !qtInboundOnsCall(*ctx) &&
        ctx->m_bits.m_xlaAttrsEnableFastConnect != 0 && m_sipqV2)
    {
        SIP_TRACE(SIP_TRC_INFO, "FRN8229: Change UceNull to UCEProgress for fast connect early media");
        items[0].m_uceType = UCE_MSGTYPE_PROGRESS;
    }
    // The mark was needed only for the choice above. Once cleared, the handlers find it set only
    // if decoding one of their items raises it again.
    facade.clearReceived_SpeInv();

    cQsigEngineItems walk(*this, *ctx, facade, msg, reInvite, bodyType);
    walk.m_speConverted = speConverted;
    // The list may grow while it is walked (a clearing the library asks
    // for follows the items).
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        // A copy, because push_back below can move the list's storage and would leave a reference
        // dangling.
        const LNQTM::sQSIGUceItem item = items[i];
        // Computed before anything is appended, so two items can be passed as last. With one
        // FACILITY that clears the call, it is handled as last, a RELEASE is appended, and that
        // RELEASE is last as well.
        const bool last = i + 1 == items.size();
        SIP_TRACE(SIP_TRC_INFO, "UceMessageId=%s with QSIG size=%lld, State=%s%s, QSIG State=%s",
                  LNQTM::uceMessageName(static_cast<unsigned>(item.m_uceType)).c_str(),
                  static_cast<long long>(item.m_qsig.size()), sipStateName(ctx->getCallState()),
                  sipSubStateName(ctx->getCallState()), qsigStateText(m_qsigState));
        if (!walk.handle(item, last))
            return walk.m_result;
        // The appended RELEASE reuses the QSIG of the item that caused the clearing. Excluding
        // RELEASE items here is what ends the loop, since otherwise the appended item would append
        // another.
        if (facade.hasClearCall() && facade.hasRelease() && item.m_uceType != UCE_MSGTYPE_RELEASE)
            items.push_back(LNQTM::sQSIGUceItem{item.m_qsig, UCE_MSGTYPE_RELEASE, 0});
    }
    return walk.m_result;
}

// Chooses the concrete type by m_messageId before casting, so the id must match the object behind
// the reference. A result of 0 doubles as the sign for a type that is not sent this way.
int sipqEngineMsgLength(const cUceBaseMsg& msg)
{
    switch (msg.m_messageId)
    {
    case UCE_MSGTYPE_ADDRCOMPL: return static_cast<int>(reinterpret_cast<const cUceAddrCompl&>(msg).sendLength());
    case UCE_MSGTYPE_PROGRESS: return static_cast<int>(reinterpret_cast<const cUceProgress&>(msg).sendLength());
    case UCE_MSGTYPE_ANSWER: return static_cast<int>(reinterpret_cast<const cUceAnswer&>(msg).sendLength());
    case UCE_MSGTYPE_MEDIAINFO: return static_cast<int>(reinterpret_cast<const cUceMediaInfo&>(msg).sendLength());
    default: return 0;
    }
}

// Sends first and moves the states afterwards, so a failed send leaves the QSIG state and the call
// state as they were. Returns 0 for a type it does not handle, and a nonzero code when the send
// fails.
int cSipQsigAppl::sipqSendUceMsgContinue(cSipContext& ctx, cUceBaseMsg& msg)
{
    // A message of another type is not one to send here: nothing to do.
    const int length = sipqEngineMsgLength(msg);
    if (length == 0)
        return 0;
    switch (msg.m_messageId)
    {
    case UCE_MSGTYPE_ADDRCOMPL:
        SIP_TRACE(SIP_TRC_INFO, "Sending UCE_MSGTYPE_ADDRCOMPL(EventType=%d) to UCE",
                  reinterpret_cast<const cUceAddrCompl&>(msg).m_eventType);
        break;
    case UCE_MSGTYPE_PROGRESS:
        SIP_TRACE(SIP_TRC_INFO, "Sending UCE_MSGTYPE_PROGRESS(EventType=%d) to UCE",
                  reinterpret_cast<const cUceProgress&>(msg).m_eventType);
        break;
    case UCE_MSGTYPE_ANSWER:
        SIP_TRACE(SIP_TRC_INFO, "Sending UCE_MSGTYPE_ANSWER to UCE");
        break;
    case UCE_MSGTYPE_MEDIAINFO:
    {
        SIP_TRACE(SIP_TRC_INFO, "Sending UCE_MSGTYPE_MEDIAINFO to UCE");
        // The endpoint the bandwidth manager answered for stands for the
        // call's media.
        auto& info = reinterpret_cast<cUceMediaInfo&>(msg);
        // A value of -1 means there is no such endpoint. Otherwise the parameter bit must be set
        // along with the field, as the bit is what marks the field as present.
        if (ctx.m_rmRepresentativeEpId != -1)
        {
            info.m_associatedEpid = ctx.m_rmRepresentativeEpId;
            setParam(info, UCE_MSGPARAM_EXT3_ASSOCIATED_ENDPOINT);
            SIP_TRACE(SIP_TRC_INFO, "Updating associated EpId in the mediaInfo to: %d", ctx.m_rmRepresentativeEpId);
        }
        break;
    }
    default: break;
    }
    // A media information goes as every media information to the engine
    // does (its length by the message-transparency setting).
    if (msg.m_messageId == UCE_MSGTYPE_MEDIAINFO)
    {
        if (const int rc = ctx.sendMediaInfoToUce(reinterpret_cast<cUceMediaInfo&>(msg)); rc != 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Error: !! Unable to send media info message to UCE !!");
            return rc;
        }
    }
    else if (ctx.sipSendUceMsg(msg.m_messageId, &msg, length, 0, nullptr, nullptr))
        return 1;
    switch (msg.m_messageId)
    {
    // The gateway's ALERTING: the call rings, also when it was waiting for
    // the gateway's SDP (that SDP is then taken in RINGING).
    case UCE_MSGTYPE_ADDRCOMPL:
        setQsigState(eQsigRinging);
        ctx.setCallState(eProceeding, true);
        break;
    case UCE_MSGTYPE_PROGRESS:
        // The state is only ever raised here: a PROGRESS that arrives in a later state must not
        // put the call back to ringing. The ADDRCOMPL case above sets it without this test.
        if (m_qsigState < eQsigRinging)
            setQsigState(eQsigRinging);
        // A media change in progress keeps its state, because the engine's answer to it is still
        // awaited.
        if (ctx.getCallState() != eMediaModify)
            ctx.setCallState(eCompleted, true);
        break;
    case UCE_MSGTYPE_ANSWER: answerSent(ctx); break;
    // The engine's answer to the media change is awaited.
    case UCE_MSGTYPE_MEDIAINFO: ctx.setCallState(eMediaModify, true); break;
    default: break;
    }
    return 0;
}

namespace
{
// The fields both messages carry, copied from one kind into the other.
template <typename tFrom, typename tTo>
void qtCommonFields(const tFrom& from, tTo& to)
{
    // The presence masks are replaced as a whole, so bits the target's builder had set are lost
    // unless the source has them too. Fields outside this list, such as the event type and the SDP
    // area, stay as the target had them.
    to.m_existingMsgParameters = from.m_existingMsgParameters;
    to.m_existingMsgParametersExt = from.m_existingMsgParametersExt;
    to.m_existingMsgParametersExt2 = from.m_existingMsgParametersExt2;
    to.m_existingMsgParametersExt3 = from.m_existingMsgParametersExt3;
    to.m_smType = from.m_smType;
    to.m_dialogId = from.m_dialogId;
    to.m_languageId = from.m_languageId;
    to.m_causeValue = from.m_causeValue;
    to.m_progressIndicator = from.m_progressIndicator;
    to.m_notificationIndicator = from.m_notificationIndicator;
    to.m_farEndRingBack = from.m_farEndRingBack;
    to.m_displayInfo = from.m_displayInfo;
    to.m_ccAllowed = from.m_ccAllowed;
    to.m_classMarks = from.m_classMarks;
    to.m_intercomResponse = from.m_intercomResponse;
    to.m_impactLevel = from.m_impactLevel;
    to.m_xChannelTrunk = from.m_xChannelTrunk;
    to.m_xChannelBChannel = from.m_xChannelBChannel;
    to.m_videoBwInsufficient = from.m_videoBwInsufficient;
}
}  // namespace

bool cSipQsigAppl::map4FromUceAddrCompl_ProgressToUceProgress_AddrCompl(const cUceBaseMsg& from, cUceBaseMsg& to)
{
    // The direction follows from the two message ids. A pair that fits neither direction is traced
    // and the target is left unchanged.
    if (from.m_messageId == UCE_MSGTYPE_PROGRESS && to.m_messageId == UCE_MSGTYPE_ADDRCOMPL)
    {
        auto& acm = reinterpret_cast<cUceAddrCompl&>(to);
        qtCommonFields(reinterpret_cast<const cUceProgress&>(from), acm);
        // Has to follow the common copy, which overwrites both the mask and m_ccAllowed. The value
        // is then worked out from the call's facade and does not come from the PROGRESS.
        setParam(acm, UCE_MSGPARAM_EXT2_CC_ALLOWED);
        acm.m_ccAllowed = cSipQsigFacade(*this).vuViAllowed() ? 1 : 0;
    }
    else if (from.m_messageId == UCE_MSGTYPE_ADDRCOMPL && to.m_messageId == UCE_MSGTYPE_PROGRESS)
    {
        auto& prog = reinterpret_cast<cUceProgress&>(to);
        qtCommonFields(reinterpret_cast<const cUceAddrCompl&>(from), prog);
        // The common copy brings the cause value but not its location or diagnostics, so these are
        // zeroed to keep the builder's values from standing beside a different cause.
        prog.m_causeLocation = 0;
        prog.m_diagnosticsLength = 0;
    }
    else
        SIP_TRACE(SIP_TRC_ERROR, "Incorrect UceMsg type for mapping to UceProgres or UceAddrCompl");
    return false;
}

// Builds the RELEASE, settles its cause and SIP response code, reports to the scanning service,
// sends it, and then finishes the SIP side. The order matters: rerouting, busy handling and the
// scanning report all work from the cause settled before them.
int cSipQsigAppl::sendReleaseToEngine(cSipContext& ctx, cSipQsigFacade& facade, const std::vector<uint8_t>& qsig,
                                      bool last, cSip* msg)
{
    auto rel = std::make_unique<cUceRelease>();
    ctx.sipFormUceRelMsg(msg, *rel, kQtCauseNormalClearing, 0, qsig.empty() ? nullptr : qsig.data(),
                         static_cast<uint32_t>(qsig.size()), 0, 0, nullptr);
    // Zero stands for undecided. Unless decoding fills in a code, the one for the engine is chosen
    // further down from the final cause.
    rel->m_sipResponseCode = 0;
    SIP_TRACE(SIP_TRC_INFO, "INFO: uce RELEASE with cause (%d), and sip response code to %d", rel->m_causeValue,
              rel->m_sipResponseCode);
    const SMFacade::CallStates before = facade.getCallState();
    // When a clearing is already noted, as for the RELEASE that sipqSendUceMsg appends, the short
    // circuit skips decoding: that QSIG has been through the library once already.
    if (!facade.hasClearCall() &&
        !LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(rel.get()), &facade, last))
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: Library did not request sending UCE message.");
        return 0;
    }
    // The cause of the library's own release request (the one it keeps in
    // the call's QSIG record, whoever asked for it: a clearing the library
    // decided on, such as an unrecognised operation that clears the call,
    // is there alone); 16 leaves the RELEASE's own cause.
    if (facade.hasRelease())
    {
        uint8_t length = 0;
        uint8_t diagnostics[sQsigCallData::MAX_RELEASE_DIAGNOSTIC] = {};
        const uint8_t requested = static_cast<SMFacade&>(facade).getRelease(length, diagnostics);
        if (requested != kQtCauseNormalClearing && requested != 0)
            rel->m_causeValue = requested;
    }
    if (rel->m_causeValue == 0)
        rel->m_causeValue = kQtCauseNormalClearing;
    // Keeps the cause as it stands now. The SIP code is derived from it and stays, even if the
    // message's cause is changed to 31 below.
    const int32_t cause = rel->m_causeValue;
    if (rel->m_sipResponseCode <= 0)
    {
        // For a normal clearing the field carries 16 itself and not a SIP status. Otherwise cause
        // 21 with location 0 gives 603 and cause 27 gives 480, while 21 with another location goes
        // through ConvertToSipCause.
        if (cause == kQtCauseNormalClearing)
            rel->m_sipResponseCode = kQtCauseNormalClearing;
        else if (rel->m_location == 0 && (cause == 21 || cause == 27))
        {
            rel->m_sipResponseCode = cause == 21 ? 603 : 480;
            SIP_TRACE(SIP_TRC_INFO,
                      "INFO: uce RELEASE with cause (%d) and location (%u), change the sip response code "
                      "to %d",
                      cause, 0U, rel->m_sipResponseCode);
        }
        else
            rel->m_sipResponseCode = ConvertToSipCause(&ctx, static_cast<eUceCauseValue>(cause));
    }
    if (facade.isInterworking() && cause == 47 && rel->m_sipResponseCode == 606)
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "FRN5226: uceRelease with cause=%d & SIP response code=%d, change the CauseCode to %d "
                  "(CAC scenarios)",
                  cause, rel->m_sipResponseCode, 31);
        // Only the cause changes; the response code stays 606.
        rel->m_causeValue = 31;
    }
    // Receives the cause as it now stands in the message, together with the call state from before
    // the RELEASE was decoded, since decoding may already have moved the call on.
    if (rel->m_causeValue != kQtCauseNormalClearing)
        sipHandleReroutingOnCauseCodes(&ctx, *rel, rel->m_causeValue, before);
    SIP_TRACE(SIP_TRC_INFO, "INFO: Sending Release to UCE, cause=%d, SIP response code=%d", rel->m_causeValue,
              rel->m_sipResponseCode);
    if (rel->m_causeValue == kQtCauseBusy)
        markCallCompletion(*rel, facade);
    // The engine's call-completion call, or a call during a path
    // reservation, released: the scanning service suspends the request
    // (reservation done), scans again (the party busy before ringing) or
    // takes the request as completed.
    const uint8_t reservation = facade.getPathReservationState();
    if (ctx.m_qsigCcRecall != 0 || reservation > SMFacade::PathResNone)
    {
        // Worked through: a recall released with cause 17 and no reservation resumes scanning, and
        // with cause 16 it counts as complete. A reservation in PathResCcReceived suspends
        // whatever the cause, and any other reservation counts as complete even with 17.
        int32_t operation = CCS_SIPQ_REQ_CALL_SETUP_COMPLETE;
        if (reservation == SMFacade::PathResCcReceived)
            operation = CCS_SIPQ_REQ_SUSPEND_EXISTING_REQUEST;
        else if (reservation == SMFacade::PathResNone && rel->m_causeValue == kQtCauseBusy)
            operation = CCS_SIPQ_REQ_RESUME_SCANNING_REQUEST;
        cQsigCallBackHandler().constructAndSendUceInfoReq(&ctx, operation, CCS_SVC_CCBS);
        facade.setPathReservationState(SMFacade::PathResNone);
    }
    // The outcome is kept and returned only at the end, because the 487, the queue cleanup and the
    // owed ACK concern the SIP side and must happen even if the engine did not get the RELEASE.
    const bool failed =
        ctx.sipSendUceMsg(UCE_MSGTYPE_RELEASE, rel.get(), static_cast<int>(rel->sendLength()), 0, nullptr, nullptr);
    ctx.m_lastUceEvent = UCE_MSGTYPE_RELEASE;
    sipqConstructAndSend487(nullptr);
    ctx.deleteQMediaPtrList();
    // A media change the gateway offered for (also while it waits for the
    // bandwidth manager) is still owed its answer in the ACK.
    const int32_t state = ctx.getCallState();
    if ((state == eMediaModify || state == sipState(eMediaModify, eRmBlocked) || state == eWaitForMediaCnfr) &&
        ctx.m_bits.m_offerAnswerState == kOfferRcvdAnswerPending &&
        m_qsigState == eQsigActive)
    {
        SIP_TRACE(SIP_TRC_INFO, "We are in state %s%s and OfferRcvdAnswerPending: must send ACK with SDP.",
                  sipStateName(ctx.getCallState()), sipSubStateName(ctx.getCallState()));
        // Set before the ACK is built, so that the ACK carries the SDP the gateway's offer is
        // owed.
        ctx.setSdpState(true);
        sipqConstructAndSendAck(nullptr);
    }
    return failed ? 1 : 0;
}

// Decides whether a multi-way call information is worth sending and, if so, of which type. True
// means go on, though the caller still drops a message whose type is 0; false means skip it. On
// the way it updates the SPE and local security states, even for a message that is skipped.
bool cSipQsigAppl::mwcInfoSecurePath(cUceMultiWayCallInfo& info, cSip* msg, bool& speConverted, bool display)
{
    cSipContext* ctx = getCallContext();
    cSipQsigFacade facade(*this);
    int32_t& type = info.m_info.m_multiWayCallInfoType;
    const bool interworking = facade.isInterworking();
    const SMFacade::CallStates state = facade.getCallState();
    // The secure-path type of the message and its secure mark.
    auto speMessage = [&](int32_t dataType, int remote) {
        // Returns the remote type in effect, which can be higher than the one passed in: an
        // interworking call with the third-party attribute, a TLS remote target and secure SDP
        // counts as secure. Callers must store this returned value as the local state, or it would
        // disagree with the mark in the message.
        type = UCE_MWCI_SPE;
        info.m_info.m_mwciSpeData.m_spe.m_speType = dataType;
        bool secure = remote == kSecure;
        if (interworking && ctx != nullptr && ctx->m_bits.m_xlaAttrsSecure3rdParty != 0 &&
            getActiveDialog() != nullptr && strcasecmp(getActiveDialog()->getRemoteTargetTransport().c_str(), "tls") == 0 &&
            qtCurrentSdpSecure(*ctx))
        {
            SIP_TRACE(SIP_TRC_INFO, "FRN9418: Updating UceMWCInfo m_secure_call field to SECURE");
            secure = true;
            remote = kSecure;
        }
        info.m_info.m_mwciSpeData.m_spe.m_secure = secure ? 1 : 0;
        return remote;
    };
    // Covers an INFO that was converted only for its secure-path content while SPE is blocked. It
    // is worth sending only if it also brings display data in an interworking call.
    if (state < SMFacade::Delivered && facade.isSpeBlocked() && speConverted && qtIsInfo(msg))
    {
        if (interworking && display)
            type = UCE_MWCI_DISPLAY_UPDATE;
        else
        {
            SIP_TRACE(SIP_TRC_INFO, "Info: Spe.rej received, No need to send MWCInfo");
            speConverted = false;
            return false;
        }
    }
    // In these states the message passes as it is. The marks for a received result or invoke are
    // not consumed, since the return comes before they are read.
    if (state < 8 || type == UCE_MWCI_SIPQ_CALLREROUTE_INV)
        return true;
    if (facade.isReceived_SpeRr())
    {
        // The call type is read before the mark that announces it is cleared.
        int remote = facade.getXBrandelCallType();
        facade.clearReceived_SpeRr();
        if (m_speState == eSpeInvSent)
        {
            setSpeState(eSpeComplete);
            if (ctx != nullptr && ctx->getCallState() == eCompleted)
                ctx->setCallState(eCompleted, true);
        }
        else
            SIP_TRACE(SIP_TRC_INFO, "FRN2823: Warning! Spe state is (%d) but expect eSpeInvSent", m_speState);
        const bool remoteSecureTandem = !interworking && m_speInvPendingInTandem;
        // The engine must hear of a result in two cases: the local side was secure but the remote
        // is not, or an invoke was left pending in tandem mode. A result that merely confirms the
        // known state falls through to the cases below.
        if ((m_localSecState == kSecure && remote == kInsecure) || remoteSecureTandem)
        {
            int32_t dataType = 1;
            // The request mark is consumed when it is used, so type 2 is given for one result
            // only. A pending tandem invoke takes precedence and keeps type 1, leaving the mark
            // set.
            if (facade.isSpeInvRequestInMWCInfo() && !remoteSecureTandem)
            {
                facade.clearSpeInvRequestInMWCInfo();
                dataType = 2;
            }
            else
                SIP_TRACE(SIP_TRC_INFO,
                          "MediaInfo && Interworking or Currently Tandem (SIPQ SM entered Tandem after the "
                          "spe.Inv)");
            remote = speMessage(dataType, remote);
            SIP_TRACE(SIP_TRC_INFO,
                      "FRN2823: Successfully added xBrandelCallType(%s) to MWCI with SpeDataType(%d) from "
                      "spe.rr",
                      remote == kSecure ? "Secure" : "InSecure", dataType);
            setLocalSecState(static_cast<int16_t>(remote));
            if (!interworking)
                m_speInvPendingInTandem = false;
            speConverted = false;
            return true;
        }
        // True here does not set a type. For an INVITE without SDP the caller then sets the media
        // request type; otherwise a type still 0 is dropped by the caller.
        if (qtIsInvite(msg))
        {
            SIP_TRACE(SIP_TRC_INFO, "Spe.rr has no useful info, but came in INVITE, so we must send MWCI");
            speConverted = false;
            return true;
        }
        if (m_localSecState == kSecure && remote == kSecure && ctx != nullptr)
        {
            if (!qtCurrentSdpSecure(*ctx))
            {
                // The path is secure but the media are not: the engine
                // hears of it in a message of its own.
                auto spe = std::make_unique<cUceMultiWayCallInfo>();
                spe->preparePdu();
                sipqFormUceMWCInfo(*spe);
                spe->m_info.m_multiWayCallInfoType = UCE_MWCI_SPE;
                spe->m_info.m_mwciSpeData.m_spe.m_speType = 1;
                VytComMsg_t platform{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                                     static_cast<int32_t>(cUceMultiWayCallInfo::kFixedLength), spe.get()};
                uceEventQMediaMsg(ctx, &platform);
                // The extra message has told the engine that the media are not secure, so the
                // local state follows. The message in info is not touched and is judged separately
                // below.
                setLocalSecState(kInsecure);
                SIP_TRACE(SIP_TRC_INFO, "We have entered Tandem mode after we have send out the spe.inv. The spe.rr "
                                        "incicates secure call but the SDP does not have SRTP");
            }
            else if (interworking && display)
                type = UCE_MWCI_DISPLAY_UPDATE;
            else
                SIP_TRACE(SIP_TRC_INFO, "We have entered Tandem mode after we have send out the spe.inv. There is no "
                                        "need to send the MWCI");
        }
        // The mark is read and cleared in one place, so it covers this message only. A converted
        // item was no multi-way call information to begin with, so without display data there is
        // nothing to send; an original one goes out as it is.
        const bool converted = speConverted;
        speConverted = false;
        if (converted)
        {
            if (interworking && display)
            {
                type = UCE_MWCI_DISPLAY_UPDATE;
                return true;
            }
            SIP_TRACE(SIP_TRC_INFO, "No need to send MWCI");
            return false;
        }
        return true;
    }
    if (facade.isReceived_SpeInv())
    {
        int remote = facade.getXBrandelCallType();
        facade.clearReceived_SpeInv();
        // An unexpected state is only traced; the invoke is still processed and the state becomes
        // eSpeInvReceived.
        if (m_speState != eSpeNone && m_speState != eSpeNoData && m_speState != eSpeComplete)
            SIP_TRACE(SIP_TRC_INFO, "FRN2823: Warning! Spe.inv received when Spe state is (%d)", m_speState);
        setSpeState(eSpeInvReceived);
        // While a media change is under way the engine gets no secure-path message. The SPE state
        // is already updated, and only a converted item with display data in an interworking call
        // is sent, as a display update.
        if (ctx != nullptr && ctx->getCallState() == eMediaModify)
        {
            const bool converted = speConverted;
            speConverted = false;
            if (converted && interworking && display)
            {
                type = UCE_MWCI_DISPLAY_UPDATE;
                return true;
            }
            return false;
        }
        // Type 0 marks a received invoke, where the result cases above use 1 or 2. The value
        // returned may have been raised to secure, and it is this value that becomes the local
        // state below.
        remote = speMessage(0, remote);
        SIP_TRACE(SIP_TRC_INFO, "FRN2823: Successfully added xBrandelCallType(%s) to MWCI from spe.inv",
                  remote == kSecure ? "Secure" : "InSecure");
        setLocalSecState(static_cast<int16_t>(remote));
    }
    return true;
}
