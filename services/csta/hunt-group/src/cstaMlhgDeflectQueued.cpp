// An application's deflect of a call waiting in a hunt group's queue: the
// new destination is checked, translated and recorded, the buffered SETUP
// and the call-detail record are rewritten as for a call the hunt group
// forwarded, and the hunt-group process is asked to take the call out of
// its queue towards the destination.
#include <cstring>
#include <memory>
#include <string>

#include "CstaContext.h"
#include "CstaDeflect.h"
#include "CstaDevices.h"
#include "CstaFlags.h"
#include "CstaFqn.h"
#include "CstaMlhg.h"
#include "CstaMlhgDeflect.h"
#include "CstaOnsTable.h"
#include "CstaPcData.h"
#include "CstaStates.h"
#include "CstaQuery.h"
#include "CstaTrace.h"
#include "RssSubscriber.h"
#include "SvcCstaUtility.h"
#include "SvcFormattedDisplay.h"
#include "SvcOnsDevices.h"
#include "UceBaseMsg.h"
#include "UceDisplay.h"
#include "UceGlobals.h"
#include "UceInfoRequest.h"
#include "UceSetup.h"
#include "QuvVytCom.h"
#include "UscCDR.h"
#include "VytCom.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaMlhgDeflectQueued";
constexpr const char* kDqH = "CstaRequestDeflectOfQueuedCalls";
// One byte of the key array is kept for the terminator, so an array of 42 gives 41 usable
// characters.
constexpr size_t kDqKeyMax = RSS::RSS_SUBSCRIBER_ID_SIZE - 1;  // 41 characters
constexpr size_t kDqCompared = 128;
constexpr int32_t kDqCallSide = 1;
constexpr int32_t kDqWord8 = 11;

std::string dqTextOf(std::string_view v) { return std::string(v); }

std::string dqDnOf(const sCstaDeviceInfo& entry) { return dqTextOf(entry.deviceID.getDn()); }

std::string dqOndOf(const sCstaDeviceInfo& entry)
{
    // Zeroed first, so an OND that yields no text comes back as an empty string.
    char text[130] = {};
    entry.OND.getDnUri(text, sizeof text);
    return text;
}

// Compares at most 128 leading characters. Numbers alike that far count as equal, but 2001 and
// 20011 differ, because a shorter number is compared up to its end.
bool dqSameStart(const std::string& a, const std::string& b) { return a.compare(0, kDqCompared, b, 0, kDqCompared) == 0; }

// The translated destination: its DN, or its SIP URI when the display
// record holds one (a number "out of area" with a URI).
bool dqDisplayIsUri(const sUceDisplayInfo& display)
{
    return display.m_number.m_numInfo.m_outOfArea == 1 && !display.m_sipUri.isNull();
}
std::string dqDisplayDn(const sUceDisplayInfo& display) { return dqTextOf(display.m_number.m_numInfo.m_number.getDn()); }
std::string dqDisplayUri(const sUceDisplayInfo& display)
{
    return display.m_sipUri.isNull() ? std::string() : dqTextOf(display.m_sipUri.getUri());
}

// The subscriber-service record of a DN: 8 for a key too long, else the
// read's answer.
int dqReadSubscriber(const std::string& dn, RSS::SubscriberSvc& rec, int& answer)
{
    // A key of 41 characters fits with its terminator, one of 42 is refused. The answer is not
    // written on that path, so callers test the return value before they look at it.
    if (dn.size() > kDqKeyMax)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: copyCstrValid source too long", kDqH);
        return CSTA_DEFLECT_Q_KEY_TOO_LONG;
    }
    std::memcpy(rec.m_SubscriberID, dn.data(), dn.size());
    rec.m_SubscriberID[dn.size()] = '\0';
    answer = RSS::SubSvcTblModifier::readSubSvcEntry(rec);
    return 0;
}

// Carries one deflect through the numbered steps. The side and the SETUP are references to live
// call data and are changed in place, while body is only collected until step 11 copies it. The
// steps depend on each other: step 4 fills reply and display, steps 5 to 10 read them, and body
// takes the pilot from step 3 and the destination from step 9.
struct sDqDeflectWork
{
    sDqDeflectWork(sCstaaPcSpecificData& s, cUceSetup& u) : side(s), setup(u) {}
    sCstaaPcSpecificData& side;
    cUceSetup& setup;
    sUceInfoMlhgDequeue body{};
    XLA::XlaTransReplyMsg reply;
    sUceDisplayInfo display;
    std::string translated;  // the text translated in step 4
    // Decided in step 4: the request names an ONS with an OND, and the B party's OND is a
    // hunt-group pilot. It chooses the text to translate and, in step 10, the SETUP field to
    // rewrite.
    bool onsToPilotOnd = false;
};

// Step 4, ONS form towards a pilot OND: the binding of the translated device
// to the request's ONS and the auto-answer mark.
int dqBindPilotOndDestination(sDqDeflectWork& w)
{
    const sCstaCldDn& remote = w.side.m_remoteAddr;
    const sCstaDeviceInfo& dest = w.side.m_device[CSTA_ROUTING_DEST];
    const std::string destDn = dqDnOf(dest);
    // A destination that is itself a pilot is not bound to the ONS; this return also passes over
    // the auto-answer mark below.
    if (svcUtility::CheckForMLHGPilot(destDn.c_str()))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Do not add Pilot OND into SSAL.", kDqH);
        return 0;
    }
    cMsgPubDn ons{};
    ons.setDn(remote.getDest());
    const std::string fqn(uceGetText(dest.FQN, sizeof dest.FQN));
    std::string bind;
    // Chooses what to bind. Without an FQN it is the destination's DN. With one, the FQN is bound,
    // unless the destination is the B party's own number or is not registered; bind then stays
    // empty and the store is skipped.
    if (fqn.empty())
        bind = destDn;
    else if (!dqSameStart(destDn, dqDnOf(w.side.m_device[CSTA_B_PARTY])))
    {
        if (w.reply.m_returnCode == XLA::XLA_RC_EP_NOT_REGISTERED)
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Not adding unregistered OND into SSAL", kDqH);
        else
            bind = fqn;
    }
    // A binding that cannot be stored ends the whole deflect, before the destination is validated
    // or the SETUP changed.
    if (!bind.empty() && !CstaStoreOndToOnsMappingInSSAL(bind.c_str(), ons, nullptr))
        return CSTA_DEFLECT_Q_REFUSED;
    if (w.side.m_request == CSTA_REQ_DEFLECT_AUTO_ANSWER)
    {
        sSvcDn wifi{};
        const std::string onsText = dqTextOf(remote.getDest());
        const std::string requestOnd = dqTextOf(remote.getOnd(false));
        // The Wi-Fi number is read only when the lookup succeeded. Auto-answer is marked if the
        // request's OND is that Wi-Fi device, or if the translation led back to the ONS number
        // itself.
        const bool wifiIsOnd = svcUtility::getOnsMobileWiFiDevice(onsText.c_str(), wifi) && requestOnd == wifi.m_dn;
        if (wifiIsOnd || dqDisplayDn(w.display) == onsText)
        {
            w.setup.m_3pccIndicator |= UCE_3PCC_INDICATOR_AUTO_ANSWER;
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Set AutoAnswer to Deflect PilotOND(B|P) to B|YRVO or B|B", kDqH);
        }
    }
    return 0;
}

// Step 9, an unregistered destination.
int dqClassifyUnregistered(sDqDeflectWork& w)
{
    // A request in ONS form never goes on to an unregistered destination; only a plain number gets
    // the subscriber lookup below.
    if (w.side.m_remoteAddr.isOnsOnd)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Invalid destination. Deflected to DN is unregistered OND DN.", kDqH);
        return CSTA_DEFLECT_Q_UNREGISTERED_OND;
    }
    RSS::SubscriberSvc rec;
    int answer = 0;
    if (const int rc = dqReadSubscriber(dqDisplayDn(w.display), rec, answer); rc != 0)
        return rc;
    // A destination without a readable subscriber record is not refused here; body keeps the
    // destination fields it was initialised with.
    if (answer != RSS::RSS_OK)
        return 0;
    // An unregistered agent, known by the member flag or by the agent lookup, is accepted only if
    // pilot and destination both have ONS active and the destination is monitored. A non-agent
    // needs none of this and goes straight to the assignment at the end.
    if (rec.m_MlhgMemberFlag != 0 || svcUtility::CheckForMLHGAgent(dqDisplayDn(w.display).c_str()))
    {
        cMsgPubDn pilot{};
        pilot.setDn(w.side.m_device[CSTA_ROUTING_DEVICE].deviceID.getDn());
        cMsgPubDn dest{};
        dest.setDn(dqDisplayDn(w.display));
        if (!(IsONSIOActive(pilot) && IsONSIOActive(dest) && IsCstaMonitored(dest)))
        {
            CSTA_FAIL(CSTA_LVL_ERROR,
                      "%s: Invalid destination. The deflected to DN is unregistered agent and does not have ONS.", kDqH);
            return CSTA_DEFLECT_Q_REFUSED;
        }
        w.body.m_destIndex = rec.m_SubscriberIndex;
        w.body.m_destKind = CSTA_DEQUEUE_DEST_SUBSCRIBER;
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "%s: MLHG is ONS and the new destination is unregistered agent with ONS and monitored.Index of "
                   "unregistered DN=%d.",
                   kDqH, rec.m_SubscriberIndex);
        return 0;
    }
    // The subscriber index stands in for an endpoint here, since an unregistered destination has
    // none to name.
    w.body.m_destIndex = rec.m_SubscriberIndex;
    w.body.m_destKind = CSTA_DEQUEUE_DEST_SUBSCRIBER;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: The new destination is unregistered non-agent. Index of unregistered DN=%d.", kDqH,
               rec.m_SubscriberIndex);
    return 0;
}

// Step 9, a translated destination, by the kind of its first route.
int dqClassifyRoute(sDqDeflectWork& w)
{
    // Only the first route decides; further routes in the list are not looked at.
    const XLA::XlaRoute* route = w.reply.m_routeList.getRoute(0);
    if (route == nullptr)
    {
        // A translation that names no route cannot be dequeued to.
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Unexpected RouteType for Deflected-To destination.", kDqH);
        return CSTA_DEFLECT_Q_NOT_TRANSLATED;
    }
    if (route->getType() == XLA::XLA_ROUTE_ENDPOINT)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: translatedNewDestination indicates Route-To-Endpoint.", kDqH);
        if (route->getSigType() == XLA::XLA_SIG_TYPE_SIP)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: translatedNewDestination indicates SIP SigType.", kDqH);
            // The downcast rests on the route-type test above. Both identifiers are taken from the
            // route, not from the subscriber table as for an unregistered destination.
            const auto* endpoint = static_cast<const XLA::XlaEndpointRoute*>(route);
            w.body.m_destIndex = endpoint->m_profileId;
            w.body.m_destEndpointId = endpoint->m_epId;
            w.body.m_destKind = CSTA_DEQUEUE_DEST_SUBSCRIBER;
        }
        return 0;
    }
    if (route->getType() != XLA::XLA_ROUTE_SVC)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Unexpected RouteType for Deflected-To destination.", kDqH);
        return CSTA_DEFLECT_Q_NOT_TRANSLATED;
    }
    cMsgPubDn dest{};
    dest.setDn(dqDisplayDn(w.display));
    sSvcDnUri rcf{};
    // A service destination with an RCF target is followed to that target. One without is treated
    // as another hunt group, and the mark is then set on this side only.
    if (CstaGetRCFtarget(dest, rcf))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Call redirected from MLHG to RCF.", kDqH);
        CstaSetInBothContexts(CSTA_DEFLECT_MLHG_TO_RCF);
        // The deflected-to number is kept as the original called party before the forwarding
        // target is translated.
        CstaSetDeviceInfo(CSTA_ORIG_CALLED, w.display.m_number, nullptr, false);
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Dialable RCF target=%s.", kDqH, rcf.m_dnUri);
        sUceDisplayInfo target;
        target.init();
        // The target gets its own display record, so w.display still describes the requested
        // destination for step 10. The reply is reused: the subscriber index taken below comes
        // from this second translation, and route, which points into the old reply, must not be
        // used after this call.
        CstaTranslateDNForFQN(rcf.m_dnUri, w.reply, target, false, CSTA_LAST_DEVICE);
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, target.m_number, nullptr, false);
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: RCF target %s saved in NEW_DESTINATION.", kDqH, rcf.m_dnUri);
        // A forwarding target can be a pilot as well; the call then carries both deflect marks.
        if (svcUtility::CheckForMLHGPilot(dqDnOf(w.side.m_device[CSTA_NEW_DESTINATION]).c_str()))
            CstaSetInBothContexts(CSTA_DEFLECT_MLHG_TO_MLHG);
    }
    else
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: translatedNewDestination indicates SERVICE-DEST.", kDqH);
        // riMlhg tests this mark when the hunt group reports MLHG_ACTION_INIT; without it that
        // report brings no event and no state change.
        w.side.m_flags |= CSTA_DEFLECT_MLHG_TO_MLHG;
        CstaPrintContextFlags();
    }
    w.body.m_destKind = CSTA_DEQUEUE_DEST_SERVICE;
    w.body.m_destIndex = w.reply.m_callInfo.m_subscriberIndex;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Subindex sent to MLHG=%d.", kDqH, w.body.m_destIndex);
    return 0;
}

// Step 10: the buffered SETUP and the call-detail record.
void dqRewriteSetup(sDqDeflectWork& w)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Update buffered setup for subsequent TranslateDigits.", kDqH);
    cUceSetup& setup = w.setup;
    if (w.onsToPilotOnd)
    {
        setup.m_calledOndAddress.init();
        // The OND field takes the translated form: the SIP URI when the number is out of area and
        // a URI is present, otherwise the DN.
        setup.m_calledOndAddress.set(dqDisplayIsUri(w.display) ? dqDisplayUri(w.display) : dqDisplayDn(w.display));
        setup.m_existingMsgParameters |= UCE_MSGPARAM_CALLED_OND_ADDRESS;
        UceRWcontext->setStatusIndication3(UCE_IND3_OND_B_SIDE);
    }
    else
    {
        setup.m_calledParty.init();
        // The called party takes the text as it was before translation, because the digits are
        // translated again later. The indication is cleared here and set in the other branch, so a
        // value left by an earlier deflect cannot survive.
        setup.m_calledParty.set(w.translated);
        setup.m_existingMsgParameters |= UCE_MSGPARAM_CALLED_PARTY;
        UceRWcontext->clearStatusIndication3(UCE_IND3_OND_B_SIDE);
    }
    char called[130] = {};
    setup.m_calledParty.get(called, sizeof called);
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Updated setup fields m_origCalledParty=%s, m_redirectingNumber=%s, m_calledParty=%s.",
               kDqH, dqTextOf(setup.m_origCalledParty.getDnUri()).c_str(),
               dqTextOf(setup.m_redirectingParty.getDnUri()).c_str(), called);
    // The presence bit and the data go together, so no display information of the earlier
    // destination travels on with the SETUP.
    setup.m_existingMsgParameters &= ~UCE_MSGPARAM_DISPLAY_INFO_PARAMETER;
    std::memset(static_cast<void*>(&setup.m_drInfo), 0, sizeof setup.m_drInfo);
    // A request in ONS form stops here: charge number, forwarding feature and forwarding DN are
    // left as they were.
    if (w.side.m_remoteAddr.isOnsOnd)
        return;
    // Treated as a call the hunt group forwarded.
    setup.m_bDoNotForward = 0;
    clearParam(setup, UCE_MSGPARAM_EXT2_DO_NOT_FWD);
    // The B party is both charged and recorded as the forwarding number, so the call looks as if
    // that device had forwarded it.
    const std::string bParty = dqDnOf(w.side.m_device[CSTA_B_PARTY]);
    setup.m_chargeNum.setDn(bParty);
    setup.m_existingMsgParameters |= UCE_MSGPARAM_CHARGE_NUMBER;
    UscCDR& cdr = UceRWcontext->getCDR();
    cdr.setPerCallFeature(USC_PC_FEATURE_CALL_FORWARD);
    cdr.setForwardDN(bParty.c_str());
    // The deflect event is recorded only for a call whose record already carries the
    // call-to-hunt-group feature.
    if (cdr.getPerCallFeatureExt() & CALL_TO_MLHG_PC_FEATURE_EXT)
    {
        cdr.setCallEventIndicators(USC_CSTA_DEFLECT_CALL_EVENT);
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Set USC_CSTA_DEFLECT_CALL_EVENT.", kDqH);
    }
    UceRWcontext->setInitiatedViaFwd();
}

// Step 11: the dequeue request to the hunt-group process.
bool dqSendDequeue(const sUceInfoMlhgDequeue& body)
{
    auto msg = std::make_unique<cUceInfoRequest>();
    msg->m_sourceContext = UceCurrCtxname;
    msg->m_sourceAliasName.set(My_alias_with_backup);
    msg->m_traceFlag = UceRWcontext->isCallTraceActive() ? 1 : 0;
    msg->m_traceId = static_cast<int32_t>(UceRWcontext->getCallTraceId());
    msg->m_callSide = kDqCallSide;
    msg->m_msgClass = CSTA_B_MODEL_ID;
    msg->m_InfoType = 0;
    // Copied before the next assignment, which would otherwise be overwritten; that assignment
    // changes the message only and leaves the work record alone.
    msg->m_data.m_mlhgDequeue = body;
    msg->m_data.m_mlhgDequeue.m_value104 = kDqWord8;
    // The descriptor borrows the pointer. The message stays owned by msg and is freed on return,
    // whether or not the send succeeded.
    VytComMsg_t out{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), UCE_VYT_MSG_VERSION,
                    static_cast<int32_t>(cUceInfoRequest::kFixedLength), msg.get()};
    // True means that the message was sent, not that the call has left the queue.
    return QuvVytComSendMessage(CSTA_MLHG_ALIAS, &out, 2, 0) == 0;
}

// Runs steps 3 to 12 in order and returns the code of the first one that fails. The called address
// and the call record are rewritten only in step 10, after the checks have passed, so of the later
// failures only an unsent message leaves them rewritten.
int dqDeflect(sDqDeflectWork& w)
{
    sCstaaPcSpecificData& side = w.side;
    const sCstaCldDn& remote = side.m_remoteAddr;

    // 3. The pilot's subscriber entry.
    const sCstaDeviceInfo& pilotEntry = side.m_device[CSTA_ROUTING_DEVICE];
    // The pilot is looked up by its OND if it has one, otherwise by its DN.
    const std::string pilotKey = pilotEntry.OND.isNull() ? dqDnOf(pilotEntry) : dqOndOf(pilotEntry);
    RSS::SubscriberSvc pilot;
    int answer = 0;
    if (const int rc = dqReadSubscriber(pilotKey, pilot, answer); rc != 0)
        return rc;
    if (answer != RSS::RSS_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: readSubSvcEntry() failed for Pilot, error=%d.", kDqH, answer);
        return CSTA_DEFLECT_Q_NOT_TRANSLATED;
    }
    w.body.m_pilotProfileId = pilot.m_SubscriberIndex;

    // 4. Translation.
    w.display.init();
    w.onsToPilotOnd = remote.isOnsOnd && svcUtility::CheckForMLHGPilot(dqOndOf(side.m_device[CSTA_B_PARTY]).c_str());
    w.translated = w.onsToPilotOnd ? dqTextOf(remote.getOndDn()) : dqTextOf(remote.getDest());
    const int translation = CstaTranslateDNForFQN(w.translated.c_str(), w.reply, w.display, false, CSTA_LAST_DEVICE);
    // Recorded before the result is checked, because dqBindPilotOndDestination reads the
    // destination's DN and FQN from this entry.
    CstaSetDeviceInfo(CSTA_ROUTING_DEST, w.display.m_number, nullptr, false);
    if (w.onsToPilotOnd && translation == 0)
    {
        if (const int rc = dqBindPilotOndDestination(w); rc != 0)
            return rc;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: New destination=%s, translated=%s.", kDqH, w.translated.c_str(),
               dqDisplayDn(w.display).c_str());

    // 5. Translation result.
    const int32_t code = w.reply.m_returnCode;
    // An unregistered endpoint passes here on purpose: step 9 decides whether the hunt group can
    // still be asked to send the call there.
    if (translation != 0 || (code != XLA::XLA_RC_SUCCESS && code != XLA::XLA_RC_EP_NOT_REGISTERED))
        return CSTA_DEFLECT_Q_NOT_TRANSLATED;

    // 6. Validation.
    const std::string bPartyDn = dqDnOf(side.m_device[CSTA_B_PARTY]);
    // A deflect back to the B party's own number is not validated when that party's OND is a
    // pilot. With a B party DN of 2001 and a destination that translates to 2001, the check is
    // skipped; 2002 would be checked.
    if (svcUtility::CheckForMLHGPilot(dqOndOf(side.m_device[CSTA_B_PARTY]).c_str()) &&
        dqSameStart(dqDisplayDn(w.display), bPartyDn))
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Do not validate deflected DN.", kDqH);
    else
    {
        const std::string checked = dqDisplayIsUri(w.display) ? dqDisplayUri(w.display) : dqDisplayDn(w.display);
        // Without any text the destination is refused before the validation is called.
        if (checked.empty() || !CstaValidateNewDestination(checked.c_str()))
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: Deflect request failed.", kDqH);
            return CSTA_DEFLECT_Q_REFUSED;
        }
    }

    // 7. The routing destination and its display.
    if (!remote.isOnsOnd)
        CstaSetDeviceInfo(CSTA_ROUTING_DEST, w.display.m_number, nullptr, false);
    cMsgSubDn viewer{};
    viewer.setDn(bPartyDn);
    sCisDisplayInfo formatted{};
    // Formatted for the B party as viewer; if nothing can be formatted, the entry keeps the
    // display it already has.
    if (svcUtility::getFormattedDisplay(&w.display, viewer, formatted, false))
        side.m_device[CSTA_ROUTING_DEST].m_display = formatted;

    // 8. The A side's copy.
    if (!remote.isOnsOnd && (side.m_flags & CSTA_SECOND_CALL) && side.m_localSide == 1 && g_pCstaSvcCommonCtx &&
        g_pCstaSvcCommonCtx->m_aSideActive)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Copying routing destination to other side of context.", kDqH);
        // Copied whole and only after step 7, so the A side receives the formatted display too.
        // The entry is written directly, so the global context pointer need not be switched.
        svc_data->m_side[0].m_device[CSTA_ROUTING_DEST] = side.m_device[CSTA_ROUTING_DEST];
    }

    // 9. The destination's class.
    if (const int rc = code == XLA::XLA_RC_EP_NOT_REGISTERED ? dqClassifyUnregistered(w) : dqClassifyRoute(w); rc != 0)
        return rc;

    // 10, 11, 12.
    dqRewriteSetup(w);
    if (!dqSendDequeue(w.body))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: QuvVytComSendMessage failed dequeue request.", kDqH);
        return CSTA_DEFLECT_Q_NOT_SENT;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Sent UCEInfo request for dequeue=%d.", kDqH, w.body.m_destIndex);
    // The marks are dropped only once the request has been sent; on each earlier return they
    // remain set in both contexts.
    CstaUnsetInBothContexts(CSTA_FORWARD_IN_PROGRESS | CSTA_DEFLECT);
    return CSTA_DEFLECT_Q_SENT;
}
}  // namespace

// Entry point, called by CstaBWaitRequestCompleteCSTAInfo when the media has been renegotiated.
// Both arguments are ignored: side, call context and SETUP come from the globals.
// CSTA_DEFLECT_Q_SENT is the one successful result, and the caller answers the application from
// it.
int CstaRequestDeflectOfQueuedCalls(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    cUceSetup* setup = nullptr;
    // The order of the tests matters: the SETUP is asked for only once the call context is known
    // to exist, and its pointer is tested as well as the return code.
    if (side == nullptr || UceRWcontext == nullptr || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 ||
        setup == nullptr)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Null Setup.", kDqH);
        return CSTA_DEFLECT_Q_REFUSED;
    }
    // Checked before any work begins, so a request without a destination changes nothing.
    if (side->m_remoteAddr.getDest().empty())
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: No destination specified in request.", kDqH);
        return CSTA_DEFLECT_Q_REFUSED;
    }
    // A refusal ends the operation where it is found: what the steps before
    // it recorded (the routing destination and its roles, flags, an OND
    // binding, the auto-answer mark, a rewritten SETUP and call record)
    // stays as it is.
    auto work = std::make_unique<sDqDeflectWork>(*side, *setup);
    return dqDeflect(*work);
}
