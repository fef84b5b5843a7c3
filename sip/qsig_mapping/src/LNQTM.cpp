// The tunnel: the entry points the signalling manager calls, the Q.931 call
// states of the tunnel, and the switchboard between a tunnelled QSIG
// message and the call-engine messages (decoding and coding).
#include "LnqtmAlerting.h"
#include "LnqtmCallDiversion.h"
#include "LnqtmCallStates.h"
#include "LnqtmConnect.h"
#include "LnqtmFacility.h"
#include "LnqtmMapping.h"
#include "LnqtmNumberFields.h"
#include "LnqtmSetup.h"
#include "LnqtmTransit.h"
#include "LnqtmTraces.h"
#include "LnqtmTruncation.h"

#include "Asn1Ber.h"
#include "Q931Elements.h"
#include "Q932Facility.h"
#include "RoseDispatch.h"
#include "UceAddrCompl.h"
#include "UceBaseMsg.h"
#include "UceInfoRequest.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "UceSetup.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

namespace LNQTM
{
namespace
{
// Pairs a numeric code with its trace text. enumValue scans the tables built of it from the front
// and learns their length from the array type, so they need no closing row and no order.
struct sName
{
    unsigned int m_value;
    const char* m_text;
};

// The keys are message type octets in decimal, so 77 is 0x4D. STATUS has no row here, which is why
// decodeTunnelledMessage asks receivedName for its text first.
constexpr sName kQsigMessageNames[] = {
    {1, "ALERTING"}, {2, "CALL PROC"}, {3, "PROGRESS"}, {5, "SETUP"}, {7, "CONNECT"}, {13, "SETUPACK"},
    {15, "CONN ACK"}, {69, "DISCONNECT"}, {77, "RELEASE"}, {90, "REL COMP"}, {98, "FACILITY"}, {110, "NOTIFY"},
};
// Keyed by m_messageId. The entry points use 0 when no call-engine message is given, and as 0 has
// no row the trace then shows "[0000] ".
constexpr sName kUceMessageNames[] = {
    {1, "UceSetup"}, {2, "UceSetupAck"}, {3, "UceSetupConf"}, {5, "UceAddrCompl"}, {6, "UceAnswer"},
    {7, "UceProgress"}, {9, "UceFacility"}, {11, "UceMediaInfo"}, {13, "UceRelease"}, {15, "UceRelAck"},
    {22, "UceInfoReq"}, {23, "UceInfoResp"}, {25, "UceMWCInfo"},
};
// The numbers matter beyond the trace: the code compares states by order, as in "<= 9" or "<
// Received", so a state's number decides which branches it takes.
constexpr sName kCallStateNames[] = {
    {0, "(0) NullState"}, {1, "(1) Initiated"}, {3, "(3) Proceeding"}, {4, "(4) Delivered"}, {6, "(6) Present"},
    {7, "(7) Received"}, {10, "(10) Active"}, {11, "(11) Disconnect"}, {19, "(19) Release"},
};

// The text of a value, "[%4.4X] " for one the table lacks (at least four
// digits, more for a value above 0xFFFF; built for the caller, nothing
// shared).
template <std::size_t N>
std::string enumValue(unsigned int value, const sName (&table)[N])
{
    // The scan is linear and the first match wins, so a value entered twice would show the text of
    // its earlier row.
    for (const sName& n : table)
        if (n.m_value == value)
            return n.m_text;
    // Sixteen bytes hold the longest result: eight hexadecimal digits, two brackets, a blank and
    // the closing zero make 12.
    char text[16];
    std::snprintf(text, sizeof text, "[%4.4X] ", value);
    return text;
}


// The rows of the received-message table. The mappers of the call
// application (ALERTING, CALL PROCEEDING, CONNECT, FACILITY) are set in
// place by it; until then ALERTING, CONNECT and FACILITY get the walk of
// their operations.
int mapDisconnect(const Q931::ITU_Message& m, cUceBaseMsg* msg, SMFacade* f)
{
    // These small adapters give the handlers the one signature the table needs. Here the handler's
    // success becomes the 1 or 0 that decodeTunnelledMessage returns.
    return process_disconnect(m, msg, f) ? 1 : 0;
}
int mapRelease(const Q931::ITU_Message& m, cUceBaseMsg* msg, SMFacade* f)
{
    // The handler's work shows in msg and the facade; the row itself reports 0, which here does
    // not mean that the message was refused.
    process_release(m, msg, f);
    return 0;
}
int mapRelComp(const Q931::ITU_Message& m, cUceBaseMsg* msg, SMFacade* f)
{
    // As for RELEASE, the result is a fixed 0, and whatever the handler did is found in msg and
    // the facade.
    process_rel_comp(m, msg, f);
    return 0;
}
int mapProgress(const Q931::ITU_Message& m, cUceBaseMsg* msg, SMFacade* f)
{
    // Its row demands a call-engine message, so decodeTunnelledMessage does not get here with msg
    // null. The result is a fixed 0.
    process_progress(m, msg, f);
    return 0;
}
int mapStatus(const Q931::ITU_Message& m, cUceBaseMsg*, SMFacade* f)
{
    // STATUS is handled with the facade alone. The call-engine message is dropped here, and the
    // row accordingly does not demand one.
    return process_status(m, f);
}

int mapConnect(const Q931::ITU_Message& m, cUceBaseMsg* msg, SMFacade* f)
{
    // The row for CONNECT demands a call-engine message, so msg is not null when the call comes
    // from decodeTunnelledMessage.
    return process_connect(m, msg, f) ? 1 : 0;
}

// Each row holds the type, the trace line, whether a call-engine message is required, and the
// mapper. A null trace line gets one composed with the name and size. A null mapper means the
// message is accepted and ignored with result 0, whereas a type without a row is recorded as
// invalid with cause 97. The row of type 0 ends every scan and must stay last. The table is not
// const because setMapper replaces mappers in it.
sMapperEntry g_mappers[] = {
    {Q931::ALERTING, nullptr, true, process_alerting},
    {Q931::CALL_PROCEEDING, "Received QSIG CALL PROCEEDING", false, process_call_proc},
    {Q931::PROGRESS, "Received QSIG PROGRESS", true, mapProgress},
    {Q931::SETUP, nullptr, true, process_setup},
    {Q931::CONNECT, nullptr, true, mapConnect},
    {Q931::CONNECT_ACKNOWLEDGE, "Received QSIG CONNECT ACK (ignored)", false, nullptr},
    {Q931::DISCONNECT, nullptr, false, mapDisconnect},
    {Q931::RELEASE, "Received QSIG RELEASE", false, mapRelease},
    {Q931::RELEASE_COMPLETE, nullptr, false, mapRelComp},
    {Q931::FACILITY, "Received QSIG FACILITY", false, mapFacility},
    {Q931::NOTIFY, "Received QSIG NOTIFY", false, process_notification},
    {Q931::STATUS, nullptr, false, mapStatus},
    {0, nullptr, false, nullptr},
};

// Indexed by eGenerator, so the initialisers must stand in the order of its enumerators. An entry
// may be null; trial and the ALERTING row of buildForMessage test for that before calling.
tGenerator g_generators[GENERATOR_COUNT] = {generate_alerting, generate_facility};

// The success trace of a message the dispatch generated.
void traceGenerated(SMFacade* facade, const char* name, const Q931::ITU_Message& m, const std::string& tail = {})
{
    // The size is taken from the message as it stands now, so this must be called after the
    // generator has filled it; rejections merged later by addRejection are not counted.
    traceText(facade, SMFacade::TraceInfo,
              std::string("LNQTM: Generated ") + name + " for CRV " + prCRV(facade->getCRV()) + " with " +
                  std::to_string(m.octets().size()) + " bytes" + tail);
}

// A trial: the generator fills a message of its own, taken when it builds.
bool trial(tGenerator generator, SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& m, const char* name,
           const std::string& tail = {})
{
    // A null entry counts as "nothing built", the same answer as a generator that declines, so
    // callers need no test of their own.
    if (generator == nullptr)
        return false;
    // The message starts without a type, so the generator has to supply it. The call reference is
    // read from the facade at this moment, which is why a new one must be set before the trial
    // begins.
    Q931::ITU_Message built(Q931_DISCRIMINATOR, facade->getCRV(), NO_MESSAGE_TYPE);
    if (!generator(facade, msg, built))
        return false;
    // The caller's message is replaced on success alone. After a failed trial m is as it was, so
    // buildForMessage can try another kind of message, and createTunnelMessage can still recognise
    // an m without a type as nothing to send.
    m = built;
    traceGenerated(facade, name, m, tail);
    return true;
}

// Unless in-band information is announced, a PROGRESS without media leaves
// the call state where it is.
void mediaRule(const cUceProgress& p, SMFacade* facade, bool& advance)
{
    // The parameter mark is tested before the value, so a description that was not marked as
    // filled does not count. The rule can lower advance but does not raise it; with advance false
    // outgoingQSIG skips the transmit transition.
    const bool inband = hasParam(p, UCE_MSGPARAM_PROGRESS_INDICATOR) && p.m_progressIndicator.m_description == 8;
    if (!inband && !facade->hasMediaData())
        advance = false;
}

const char* receivedName(uint8_t type)
{
    // Names the types whose trace text is settled here; null sends decodeTunnelledMessage on to
    // qsigMessageName.
    switch (type)
    {
    case Q931::RELEASE_COMPLETE: return "REL COMP";
    case Q931::STATUS: return "STATUS";
    default: return nullptr;
    }
}

// The CALL PROCEEDING that answers a received SETUP.
void buildCallProceeding(SMFacade* facade, Q931::ITU_Message& m)
{
    // The message is assigned whole, so nothing that m held before survives. The type is set here
    // and not by a generator, since this answer does not depend on any call-engine message.
    m = Q931::ITU_Message(Q931_DISCRIMINATOR, facade->getCRV(), Q931::CALL_PROCEEDING);
    // One of the three kinds of facade data is enough to mark the connection as call-independent.
    const bool cisc = facade->checkData(FACADE_DATA_MWI) || facade->checkData(FACADE_DATA_CALL_COMPLETION) ||
                      facade->checkData(FACADE_DATA_GROUP_INDICATION);
    // No channel on a call-independent connection, else B-channel 1.
    static constexpr uint8_t kNoChannel[] = {0xAC};
    static constexpr uint8_t kBChannel1[] = {0x81, 0x83, 0x81};
    if (cisc)
        m.AddIE(Q931::IE_CHANNEL_ID, sizeof kNoChannel, kNoChannel);
    else
        m.AddIE(Q931::IE_CHANNEL_ID, sizeof kBChannel1, kBChannel1);
    traceText(facade, SMFacade::TraceInfo, "LNQTM: CALL PROCEEDING for CRV " + prCRV(facade->getCRV()));
}

// The clearing message of what is pending: cause from the release request,
// 63 for a clear-call request, 31 otherwise; 16 without diagnostics for a
// network-pickup timeout or an outstanding message-waiting invoke.
void buildClearing(SMFacade* facade, Q931::ITU_Message& m, std::vector<uint8_t>& qsig)
{
    // Read once, so that the choice of the type below rests on one state throughout. The
    // transition that follows the clearing message is made later, by outgoingQSIG.
    const SMFacade::CallStates state = facade->getCallState();
    std::string text = "In createClearing ";
    // DISCONNECT is what remains when no branch below applies: a channel exists, no disconnect is
    // waiting for its answer, the pickup timer flag is off and the state is not Initiated, Release
    // or Null. A release request in Active (10) with a channel is such a case. The branches are
    // ordered: Initiated wins over everything, then the answer to a received disconnect, then the
    // lack of a channel.
    uint8_t type = Q931::DISCONNECT;
    if (state == SMFacade::Initiated)
    {
        text += "State Initial ";
        type = Q931::RELEASE_COMPLETE;
    }
    else if (facade->hasDisconnectAck())
        type = Q931::RELEASE;
    else if (!facade->hasChannel())
    {
        type = Q931::RELEASE;
        // Without a channel there is no DISCONNECT step. The clearing starts with RELEASE, and
        // ends with RELEASE COMPLETE when a release request is pending in state Release.
        if (facade->hasRelease() && state == SMFacade::Release)
        {
            text += "Check for no channel ";
            type = Q931::RELEASE_COMPLETE;
        }
    }
    else if (facade->isCISCNwCPUTimerFlag())
        type = Q931::RELEASE;
    else if (state == SMFacade::Release || state == SMFacade::NullState)
    {
        text += "Check for terminal States ";
        type = Q931::RELEASE_COMPLETE;
        // The timer flag turns the closing RELEASE COMPLETE back into another RELEASE. It is reset
        // as it is used, so one expiry gives one repeat and the next clearing message from this
        // branch is RELEASE COMPLETE again.
        if (facade->isTimerT308Flag())
        {
            text += "The timer T308 fired in terminal State.Construct RELEASE ";
            facade->setTimerT308Flag(false);
            type = Q931::RELEASE;
        }
    }
    text += "LNQTM: Building ";
    text += type == Q931::RELEASE_COMPLETE ? "REL COMP" : type == Q931::RELEASE ? "RELEASE" : "DISCONNECT";
    text += " Message";
    traceText(facade, SMFacade::TraceInfo, text);

    m = Q931::ITU_Message(Q931_DISCRIMINATOR, facade->getCRV(), type);
    // Zero is a marker and not a cause to send: it says that the value comes from the pending
    // request and is settled below. With neither a release nor a clear-call request the cause
    // stays 31.
    uint8_t cause = facade->hasRelease() || facade->hasClearCall() ? 0 : 31;
    uint8_t diagnostics[3] = {};
    uint8_t diagnosticsLength = 0;
    // Tested first, so the timeout and the outstanding invoke override the cause of a pending
    // release request, and its diagnostics are not read at all.
    if (facade->isCISCNwCPUTimerFlag() || facade->hasMwiInvoke())
        cause = 16;
    else if (cause == 0)
    {
        if (facade->hasRelease())
        {
            // getRelease returns the cause and fills the length and the octets. The length is then
            // held to 3, the size of the array, so that the Cause element does not read beyond it;
            // a reported length of 5 becomes 3. When a release and a clear-call request are both
            // pending, the release supplies the cause.
            cause = facade->getRelease(diagnosticsLength, diagnostics);
            diagnosticsLength = diagnosticsLength > 3 ? 3 : diagnosticsLength;
        }
        else
            cause = 63;
    }
    m.AddIE(Q931::CauseIE(Q931::LOC_PRIVATE_LOCAL, cause, diagnosticsLength > 0 ? diagnostics : nullptr,
                          diagnosticsLength));
    traceText(facade, SMFacade::TraceInfo, "LNQTM: Adding CAUSE " + std::to_string(cause));
    // Rejections waiting on the facade leave with the clearing message. This must come before
    // save_message, which copies the octets: an element merged afterwards would not reach qsig.
    addRejection(facade, m);
    save_message(m, qsig);
    traceText(facade, SMFacade::TraceInfo,
              "LNQTM: After save_message the size of the message is =" + std::to_string(qsig.size()) +
                  "the message.Length =" + std::to_string(m.octets().size()));
    // The disconnect has now been answered. Were the mark left set, isClearingPending would stay
    // true and the next call would build a RELEASE once more. In state Release, relCompReady also
    // needs it cleared before it holds.
    facade->clearDisconnectAck();
}

// Merges the Facility elements of rejects into the target in identifier
// order (each reject before the first target element of a higher
// identifier).
void mergeElements(Q931::ITU_Message& target, const Q931::ITU_Message& rejects)
{
    // The low four bits of the second octet give the length of the call reference, so headerLength
    // is the index of the message type octet. With a length of 2 that index is 4, and octets 0 to
    // 4 are copied: discriminator, length, two reference octets and type. The merged message thus
    // keeps the target's type and call reference.
    const std::vector<uint8_t>& t = target.octets();
    const std::size_t headerLength = static_cast<std::size_t>(t[1] & 0x0F) + 2;
    std::vector<uint8_t> header(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(headerLength) + 1);
    Q931::ITU_Message merged(header);
    // One cursor serves both loops, so each reject is added exactly once. The result is in order
    // only if target and rejects are each in ascending order already.
    int next = 0;
    for (int i = 0; i < target.NumIEs(); ++i)
    {
        const Q931::ITU_IE ie = target.IE(i);
        // The comparison is strict, so a reject follows target elements with the same identifier.
        // For a reject 0x1C and target elements 0x08, 0x1C and 0x1E, it waits past the first two
        // and goes in before 0x1E.
        for (; next < rejects.NumIEs() && rejects.IE(next).Id() < ie.Id(); ++next)
            merged.AddIE(rejects.IE(next));
        merged.AddIE(ie);
    }
    // Rejects whose identifier is not below that of any target element are still waiting here,
    // among them the case of a target with no elements.
    for (; next < rejects.NumIEs(); ++next)
        merged.AddIE(rejects.IE(next));
    // The target is overwritten last because t refers to its octets and the loop reads its
    // elements up to this point.
    target = merged;
}

// Decides whether createTunnelMessage clears the call before it looks at STATUS or the call-engine
// message. In state Release it is true either way: with a disconnect to answer by the first test,
// without one by relCompReady.
bool isClearingPending(SMFacade* facade)
{
    return facade->hasDisconnectAck() || facade->hasClearCall() || facade->hasRelease() ||
           facade->isCISCNwCPUTimerFlag() || relCompReady(facade);
}

bool buildForInfoRequest(const cUceBaseMsg* msg, SMFacade* facade, Q931::ITU_Message& m);

bool setupGenerator(SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& m)
{
    // Of the results generate_setup can give, 1 alone counts as built. The comparison is needed
    // because a plain conversion to bool would take any other non-zero result as success too.
    return generate_setup(facade, msg, m) == 1;
}

// The call-engine message's QSIG message, for the rows this library builds;
// false when it has none (the call application adds the other rows).
bool buildForMessage(const cUceBaseMsg* msg, SMFacade* facade, Q931::ITU_Message& m, bool& advance)
{
    // m_messageId tells which structure msg really is, and each cast below relies on it. A null
    // msg gets type 0 and so the row "case 0", which does not touch msg.
    const int32_t type = msg != nullptr ? msg->m_messageId : 0;
    // Read before the SETUP row sets a new call reference. That row does not use this copy; its
    // trial asks the facade again and so picks up the new value.
    const uint16_t crv = facade->getCRV();
    switch (type)
    {
    case UCE_MSGTYPE_ADDRCOMPL:
    {
        const auto* a = reinterpret_cast<const cUceAddrCompl*>(msg);
        const SMFacade::CallStates state = facade->getCallState();
        // Once a diversion leg is known and its third operation has not been sent, the
        // address-complete serves to send it. There is no fallback in this row: if the FACILITY
        // generator declines, nothing is built from this message.
        if (state != SMFacade::Present && (facade->isGenerated_Divleg1() || facade->isReceived_Divleg2()) &&
            !facade->isGenerated_Divleg3())
        {
            traceText(facade, SMFacade::TraceInfo, "LNQTM: UceAddrCompl used for FACILITY with DivLeg3");
            return trial(g_generators[GENERATOR_FACILITY], facade, msg, m, "FACILITY from uceAddrCompl");
        }
        // In Present, ALERTING needs an event type other than 4, and then either a filled,
        // non-zero manager type or a connection mode other than 2. With the manager type not
        // marked as filled and mode 2 the test fails, and PROGRESS is tried instead.
        if (state == SMFacade::Present && a->m_eventType != 4 &&
            ((hasParam(*a, UCE_MSGPARAM_SM_TYPE) && a->m_smType != 0) || a->m_connectionMode != 2))
        {
            // Unlike a trial, this message has its type from the start and is taken even if the
            // generator returns false; only the success trace is then left out. A null generator
            // is the one case that sends nothing.
            Q931::ITU_Message alerting(Q931_DISCRIMINATOR, crv, Q931::ALERTING);
            if (g_generators[GENERATOR_ALERTING] == nullptr)
                return false;
            const bool built = g_generators[GENERATOR_ALERTING](facade, msg, alerting);
            m = alerting;
            if (built)
                traceGenerated(facade, "ALERTING", m);
            return true;
        }
        if (!trial(generate_progress, facade, msg, m, "PROGRESS"))
            return false;
        // PROGRESS was sent in place of ALERTING, so the call must still count as Present.
        // Otherwise the transmit transition could move it, and a later address-complete would no
        // longer meet the ALERTING test above.
        if (state == SMFacade::Present)
            advance = false;
        return true;
    }
    case UCE_MSGTYPE_PROGRESS:
    {
        // The tests below are ordered attempts. A failed trial leaves m untouched and falls
        // through to the next kind, so one call-engine message yields at most one QSIG message.
        const auto* p = reinterpret_cast<const cUceProgress*>(msg);
        // The no-181 mark counts only when the bit-wise data is marked filled.
        if (p->m_eventType == 2 && hasParam(*p, UCE_MSGPARAM_EXT2_BITWISEDATA) &&
            (p->m_bitwiseData & UCE_PROGRESS_BITS_NO_181) != 0)
        {
            traceText(facade, SMFacade::TraceInfo,
                      "LNQTM: UCE_MSGTYPE_PROGRESS with:m_eventType==UCE_CALL_FORWARDED && m_no181Needed == 1.Consume uce msg ");
            return false;
        }
        // When this trial fails, control goes on to the redirection and ringing tests and finally
        // to the general PROGRESS attempt.
        if (hasParam(*p, UCE_MSGPARAM_EXT3_PATH_RESERVATION))
        {
            traceText(facade, SMFacade::TraceInfo, "LNQTM: UceProgress Path Reservation info");
            if (trial(generate_progress, facade, msg, m, "PROGRESS"))
            {
                mediaRule(*p, facade, advance);
                return true;
            }
        }
        // A FACILITY built here leaves advance as it is; the media rule applies to PROGRESS
        // messages alone.
        if (hasParam(*p, UCE_MSGPARAM_EXT1_REDIRECTION_NOTIFICATION))
        {
            traceText(facade, SMFacade::TraceInfo, "LNQTM: UceProgress with Diversion, attempting to build FACILITY");
            if (trial(g_generators[GENERATOR_FACILITY], facade, msg, m, "FACILITY from UceProgress"))
                return true;
        }
        // Ringing makes an ALERTING only while the state number is below Received (7). Present (6)
        // qualifies; in Received or Active (10) the event goes out as PROGRESS.
        if (p->m_eventType == 1 && facade->getCallState() < SMFacade::Received)
        {
            traceText(facade, SMFacade::TraceInfo,
                      "LNQTM: UceProgress with eventType=UCE_CALL_RINGING, attempting to build ALERTING");
            if (trial(g_generators[GENERATOR_ALERTING], facade, msg, m, "ALERTING from UceProgress"))
                return true;
        }
        // The last attempt for this row: if it fails too, m keeps no type and the false result
        // leaves the state rule untouched.
        if (!trial(generate_progress, facade, msg, m, "PROGRESS"))
            return false;
        mediaRule(*p, facade, advance);
        return true;
    }
    case UCE_MSGTYPE_RELEASE:
    {
        // The message goes out whatever the generator returns; its result
        // only decides the success trace.
        const char* name = "RELEASE";
        bool built = false;
        // The channel is tested before the state, so a call with a channel starts clearing with
        // DISCONNECT even in Initiated. Each branch sets the type before its generator runs, since
        // the message is sent whatever that returns.
        if (facade->hasChannel())
        {
            m = Q931::ITU_Message(Q931_DISCRIMINATOR, crv, Q931::DISCONNECT);
            name = "DISCONNECT";
            built = generate_disconnect(facade, msg, m);
        }
        else if (facade->getCallState() == SMFacade::Initiated)
        {
            m = Q931::ITU_Message(Q931_DISCRIMINATOR, crv, Q931::RELEASE_COMPLETE);
            name = "REL COMP";
            built = generate_rel_comp(facade, msg, m);
        }
        else
        {
            m = Q931::ITU_Message(Q931_DISCRIMINATOR, crv, Q931::RELEASE);
            built = generate_release(facade, msg, m);
        }
        if (built)
            traceGenerated(facade, name, m);
        return true;
    }
    case UCE_MSGTYPE_SETUP:
        // The SETUP of this leg: a new call reference.
        facade->setCRV(facade->createCRV());
        // The new reference has to be on the facade before this trial, which reads it for the
        // header. It stays there even if no SETUP is built.
        if (!trial(setupGenerator, facade, msg, m, "SETUP"))
            return false;
        // Set only once a SETUP exists, so a failed attempt does not leave the timer mark behind.
        facade->setTimer100Trying(true);
        return true;
    case UCE_MSGTYPE_ANSWER:
        // The type is fixed before the generator adds its elements, so a bare CONNECT still goes
        // out when the generator returns false. The answer of the call is not held back by a
        // failure in its supplementary data.
        m = Q931::ITU_Message(Q931_DISCRIMINATOR, crv, Q931::CONNECT);
        if (generate_connect(facade, msg, m))
            traceGenerated(facade, "CONNECT", m);
        return true;
    case UCE_MSGTYPE_INFO_REQUEST: return buildForInfoRequest(msg, facade, m);
    case UCE_MSGTYPE_FACILITY:
    case UCE_MSGTYPE_MEDIAINFO:
    case UCE_MSGTYPE_MWC_INFO:
        // In tandem the peer's own FACILITY passes through; nothing is built.
        return facade->isInterworking() && trial(g_generators[GENERATOR_FACILITY], facade, msg, m, "FACILITY");
    case UCE_MSGTYPE_INFO_RESPONSE:
        traceText(facade, SMFacade::TraceInfo,
                  "LNQTM: Received UCE_MSGTYPE_INFO_RESPONSE: when sm_facade->CallState= " +
                      std::to_string(facade->getCallState()));
        // Only a connection with group-indication data turns a response into a FACILITY. For the
        // others the response is traced and consumed.
        if (!facade->checkData(FACADE_DATA_GROUP_INDICATION))
        {
            traceText(facade, SMFacade::TraceInfo,
                      std::string("unrecongnized operType of CISC call ") +
                          (facade->checkData(FACADE_DATA_CALL_COMPLETION) ? "CCBS/CCNR,ignored " : "Uknown,ignored ") +
                          " and callState= " + std::to_string(facade->getCallState()));
            return false;
        }
        traceText(facade, SMFacade::TraceInfo,
                  "LNQTM: NWCPU CISC call found when sm_facade->CallState= " + std::to_string(facade->getCallState()));
        return trial(g_generators[GENERATOR_FACILITY], facade, msg, m, "FACILITY");
    case 0:
    {
        // The SETUP of a message-waiting connection this node opens; without
        // a call-engine message nothing else has a row.
        if (facade->getCallState() != SMFacade::NullState || !facade->checkData(FACADE_DATA_MWI))
        {
            traceText(facade, SMFacade::TraceError, "LNQTM: Received unhandled UCE message type: 0, ignored");
            return false;
        }
        // This local object hides the helper function of the same name, so the generator is called
        // directly, with a null message. The effect is that of a trial, without the success trace:
        // m changes only if the SETUP is built.
        Q931::ITU_Message trial(Q931_DISCRIMINATOR, crv, NO_MESSAGE_TYPE);
        if (!generate_cisc_setup(facade, nullptr, trial))
            return false;
        m = trial;
        return true;
    }
    default:
        // An unknown type is traced and leaves m without a type. The caller may still send the
        // rejections that are waiting.
        traceText(facade, SMFacade::TraceError,
              "LNQTM: Received unhandled UCE message type: " + std::to_string(type) + ", ignored");
        return false;
    }
}

// A call-independent connection's request: its SETUP in state Null, the
// RELEASE that answers it, or its FACILITY (the call application's).
bool buildForInfoRequest(const cUceBaseMsg* msg, SMFacade* facade, Q931::ITU_Message& m)
{
    // Valid because the caller comes here from the row for information requests only, so msg is
    // not null and has this layout.
    const auto* req = reinterpret_cast<const cUceInfoRequest*>(msg);
    const SMFacade::CallStates state = facade->getCallState();
    traceText(facade, SMFacade::TraceInfo,
              "LNQTM: Received UCE_MSGTYPE_INFO_REQUEST: when sm_facade->CallState= " + std::to_string(state));
    // The operation is read up front whatever kind of request this is. In Initiated and Active it
    // counts only together with ccConnection; the default branch uses it for any request on a
    // call-completion connection.
    const int32_t op = req->m_data.m_ccsSipq.m_operType;
    const bool ccConnection = req->m_InfoType == RE_CCS_SIPQ && facade->checkData(FACADE_DATA_CALL_COMPLETION);
    // These five operations end the connection. All others are carried on it as FACILITY.
    const bool releases = op == CCS_SIPQ_REQ_CALL_SETUP_COMPLETE || op == 2 || op == CCS_SIPQ_REQ_DEACTIVATION ||
                          op == CCS_SIPQ_RESP_ERROR_SHORT_TERM || op == CCS_SIPQ_RESP_ERROR_LONG_TERM;
    // Shared by three branches. It captures by reference, so a successful trial writes straight
    // into the caller's m.
    auto release = [&] { return trial(generate_release, facade, msg, m, "RELEASE"); };
    switch (state)
    {
    case SMFacade::NullState:
        // In Null there is no connection yet, so every request, whatever its type or operation,
        // first has to open one.
        return trial(generate_cisc_setup, facade, msg, m, "CISC-SETUP", "and CallState= " + std::to_string(state));
    case SMFacade::Initiated:
    case SMFacade::Active:
        // The data on the facade and the type of the request must both say call completion. Then
        // the operation alone chooses between ending the connection and using it.
        if (ccConnection)
            return releases ? release()
                            : trial(g_generators[GENERATOR_FACILITY], facade, msg, m, "FACILITY");
        // The same pairing for network pickup: the request type must agree with the
        // group-indication data, otherwise the request is traced and ignored.
        if (req->m_InfoType == REQ_NWCPU && facade->checkData(FACADE_DATA_GROUP_INDICATION))
            return trial(g_generators[GENERATOR_FACILITY], facade, msg, m, "FACILITY");
        traceText(facade, SMFacade::TraceInfo,
                  "LNQTM ERROR: request type[" + std::to_string(req->m_InfoType) +
                      "] does not match with facade data. Ignoring");
        return false;
    // In Present the incoming connection has not been accepted, and any request is answered by
    // releasing it; the operation is not consulted.
    case SMFacade::Present: return release();
    default:
        // On a call-completion connection the requests that end it release
        // it, whatever their type; the others are left alone quietly.
        if (facade->checkData(FACADE_DATA_CALL_COMPLETION))
            return releases && release();
        traceText(facade, SMFacade::TraceInfo,
                  std::string("unrecongnized operType of CISC call ") +
                      (facade->checkData(FACADE_DATA_CALL_COMPLETION) ? "CCBS/CCNR,ignored "
                       : facade->checkData(FACADE_DATA_GROUP_INDICATION) ? "NWCPU,ignored "
                                                                         : "Uknown,ignored ") +
                      " and callState= " + std::to_string(state));
        return false;
    }
}

// The first five octets in upper-case hexadecimal, each followed by a blank.
std::string firstOctets(const std::vector<uint8_t>& qsig)
{
    // Five octets reach as far as the message type when the call reference has two octets. Shorter
    // input gives fewer, and empty input gives an empty text.
    std::string text;
    char octet[4];
    for (std::size_t i = 0; i < qsig.size() && i < 5; ++i)
    {
        // Two digits, the blank and the closing zero fill the four bytes of the buffer exactly.
        std::snprintf(octet, sizeof octet, "%02X ", qsig[i]);
        text += octet;
    }
    return text;
}
}  // namespace

void save_message(const Q931::ITU_Message& message, std::vector<uint8_t>& qsig)
{
    const std::vector<uint8_t>& octets = message.octets();
    // Replaces whatever qsig held, so octets of an earlier message cannot remain behind a shorter
    // one.
    qsig.assign(octets.begin(), octets.end());
}

std::string prCRV(unsigned int value)
{
    char text[16];
    // The mask keeps the low 16 bits, so the text has exactly four digits: 0x12345 shows as
    // [2345].
    std::snprintf(text, sizeof text, "[%4.4X]", value & 0xFFFFu);
    return text;
}

// The arcs under which QSIG operations are identified; isQsigOid compares against them as a whole.
const unsigned int QSIG_OID[QSIG_OID_LENGTH] = {1, 3, 12, 9};

bool isQsigOid(const unsigned int* components, unsigned int count)
{
    // The order of the tests matters: null and a wrong count are refused before std::equal reads
    // the four components. A longer identifier that merely begins with these arcs does not match.
    return components != nullptr && count == QSIG_OID_LENGTH &&
           std::equal(QSIG_OID, QSIG_OID + QSIG_OID_LENGTH, components);
}

// These three give a bracketed number with a blank behind it for a value their table lacks, so a
// trace line can be built for any input.
std::string qsigMessageName(unsigned int type) { return enumValue(type, kQsigMessageNames); }
std::string callStateName(unsigned int state) { return enumValue(state, kCallStateNames); }
std::string uceMessageName(unsigned int type) { return enumValue(type, kUceMessageNames); }

// Hands out the live table and not a copy: a change made through the pointer affects the next
// message decoded. A scan by the caller must stop at the row of type 0.
sMapperEntry* receivedMapperTable() { return g_mappers; }

void setGenerator(eGenerator which, tGenerator generator)
{
    // An index outside the table is ignored. A null generator is accepted and switches off that
    // kind of message, since trial then reports that nothing was built.
    if (which >= 0 && which < GENERATOR_COUNT)
        g_generators[which] = generator;
}

bool setMapper(uint8_t type, tMapper mapper)
{
    // Only the mapper of an existing row is replaced; its trace line and its demand for a
    // call-engine message stay. No row can be added, and type 0 returns false because the scan
    // ends before the closing row.
    for (sMapperEntry* e = g_mappers; e->m_type != 0; ++e)
        if (e->m_type == type)
        {
            e->m_mapper = mapper;
            return true;
        }
    return false;
}

int decodeTunnelledMessage(const uint8_t* octets, unsigned long length, cUceBaseMsg* msg, SMFacade* facade)
{
    if (facade == nullptr)
        return 0;
    try
    {
        // A call reference of 1 to 4 octets, or the dummy one (length 0):
        // a message under the dummy reference is mapped like any other and
        // refused only where the value is read (a SETUP's reference).
        const Q931::ITU_Message message(std::vector<uint8_t>(octets, octets + length));
        // The value is discarded: the read is made for its check, so that a reference that cannot
        // be read ends in the catch below before any mapper has touched msg. A length of 0 skips
        // it, because the dummy reference has no value.
        if (message.octets()[1] != 0)
            message.CRV();
        const uint8_t type = message.Type();
        const uint8_t discriminator = message.octets()[0];
        const sMapperEntry* row = g_mappers;
        // The closing row ends the scan for an unknown type, so row is valid afterwards and a type
        // of 0 in it means "not found".
        while (row->m_type != 0 && row->m_type != type)
            ++row;
        // Comes before the mapper runs, because the mappers of these rows work on msg. Nothing is
        // recorded on the facade here, so unlike a bad message this leads to no STATUS.
        if (msg == nullptr && row->m_type != 0 && row->m_needsMessage)
        {
            facade->Level1Trace(SMFacade::TraceSevere,
                                ("LNQTM:: ERROR--invalid null pointer passed in LNQTM::decodeTunnelledMessage!!! Type = " +
                                 std::to_string(type))
                                    .c_str());
            return 0;
        }
        if (discriminator != Q931_DISCRIMINATOR)
        {
            // The message is recorded with cause 97 and its type, which createTunnelMessage later
            // turns into a STATUS. No mapper sees it.
            facade->AddInvalidMessage(97, type);
            facade->Level1Trace(SMFacade::TraceSevere,
                                ("LNQTM: Received invalid Protocol = " + std::to_string(discriminator) + " CRV = " +
                                 prCRV(message.CRV()) + " Type = " + std::to_string(type))
                                    .c_str());
            return 0;
        }
        if (row->m_type == 0)
        {
            traceText(facade, SMFacade::TraceError,
                  "LNQTM:: Received Unknown message, " + std::to_string(length) + " bytes");
            traceText(facade, SMFacade::TraceError,
                  "LNQTM: UNK Proto = " + std::to_string(discriminator) + " CRV = " + prCRV(message.CRV()) +
                      " Type = " + std::to_string(type));
            facade->AddInvalidMessage(97, type);
            return 0;
        }
        // Adding 0x8000 within 16 bits flips the top bit, which in Q.931 tells the side that chose
        // the reference from the other. A SETUP with 0x0005 gives 0x8005 for the messages sent
        // back, and 0x8005 would give 0x0005. Other message types leave the facade's reference
        // alone.
        if (type == Q931::SETUP)
            facade->setCRV(static_cast<uint16_t>((message.CRV() + 0x8000u) & 0xFFFFu));
        if (row->m_trace != nullptr)
            traceText(facade, SMFacade::TraceInfo, row->m_trace);
        else
        {
            const char* name = receivedName(type);
            traceText(facade, SMFacade::TraceInfo,
                  std::string("LNQTM:: Received ") + (name != nullptr ? name : qsigMessageName(type).c_str()) + ", " +
                      std::to_string(length) + " bytes");
        }
        // The numbers met are collected for the transit number modification
        // only in tandem, or for the SETUP of an interworking call.
        cSIPQ_NumberFields numberFields;
        const bool collect =
            facade->applyNumberModificationForTransit() && (!facade->isInterworking() || type == Q931::SETUP);
        int result = 0;
        {
            // The inner block ends the life of this object right after the mapper, before
            // numberFields is written out. numberFields is declared outside because it must
            // outlive it.
            const cActiveNumberFields active(collect ? &numberFields : nullptr);
            result = row->m_mapper != nullptr ? row->m_mapper(message, msg, facade) : 0;
        }
        // Marks that a CALL PROCEEDING is owed, which createTunnelMessage sends before anything
        // else. It is set whatever the mapper returned, but not when the mapper threw, since
        // control is then in the catch.
        if (type == Q931::SETUP)
            facade->setupAck();
        // Must follow the mapper, which is what collects the numbers to be written.
        if (collect)
            numberFields.writeInPDU(facade, msg);
        return result;
    }
    catch (...)
    {
        // The line is the same whatever failed: the refusal is recorded
        // below and answered by the STATUS of the next message built.
        traceText(facade, SMFacade::TraceError, "LNQTM--Exception: INSUFFICIENT_DATA ");
        facade->AddInvalidMessage(97, length >= 4 ? octets[3] : 0);
        return 0;
    }
}

bool relCompReady(SMFacade* facade)
{
    // State Release alone is not enough: while a disconnect still waits for its answer, RELEASE is
    // due first. Three places build on this: isClearingPending includes it, pendingData excludes
    // it, and outgoingQSIG asks for it separately.
    return facade->getCallState() == SMFacade::Release && !facade->hasDisconnectAck();
}

bool pendingData(SMFacade* facade)
{
    if (relCompReady(facade))
        return false;
    // Needed only as the output argument of the query below; the type is not used here.
    uint8_t invalidType = 0;
    // Tells outgoingQSIG whether this node owes the peer a message of its own, even in tandem
    // mode. Each of these marks is enough in any state that gets past the first test.
    if (facade->hasSetupAck() || facade->hasConnectAck() || facade->hasDisconnectAck() || facade->hasRelease() ||
        facade->getInvalidMessageCause(invalidType) != 0)
        return true;
    if (facade->numRejectedOperations() == 0)
        return false;
    // Rejections alone justify a message only in these four states. In the others they wait on the
    // facade until something else is sent or they are cleared.
    switch (facade->getCallState())
    {
    case SMFacade::Initiated:
    case SMFacade::Proceeding:
    case SMFacade::Delivered:
    case SMFacade::Active: return true;
    default: return false;
    }
}

void generate_append_reject(Q931::ITU_Message& message, SMFacade* facade, uint16_t invokeId, unsigned int kind,
                            uint8_t problem)
{
    // The mask holds the problem kind to 0 to 3 before the cast, so a kind of 6 is sent as 2.
    const Q932::RoseReject reject(invokeId, static_cast<Q932::RoseReject::RejectProblems>(kind & 0x03), problem);
    // Each reject travels in a Facility element of its own, with an extension that addresses it to
    // the end PINX.
    const ASN1::BEREncoded nfe = endPinxExtension();
    addFacilityIE(message, Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD, reject), facade);
}

// Moves the waiting rejections from the facade into a message. They become a FACILITY of their own
// when nothing else is being sent, and otherwise join the message already built.
void addRejection(SMFacade* facade, Q931::ITU_Message& message)
{
    const unsigned int count = facade->numRejectedOperations();
    if (count == 0)
        return;
    traceText(facade, SMFacade::TraceInfo,
          "LNQTM: Rejecting " + std::to_string(count) + " for  CRV " + prCRV(facade->getCRV()));
    Q931::ITU_Message rejects(Q931_DISCRIMINATOR, facade->getCRV(), Q931::FACILITY);
    // The elements are first collected in a separate message, so the target is not touched until
    // all of them exist.
    for (unsigned int i = 0; i < facade->numRejectedOperations(); ++i)
        generate_append_reject(rejects, facade, facade->getRejectedOperation(i));
    // Cleared after the loop has read them and before the message leaves, so each rejection is
    // sent once.
    facade->ClearRejectedOperations();
    // A message without a type is replaced by the FACILITY, which turns "nothing to send" into a
    // real message. One that has a type keeps it and gets the elements merged in order.
    if (message.Type() == NO_MESSAGE_TYPE)
        message = rejects;
    else if (rejects.NumIEs() > 0)
        mergeElements(message, rejects);
}

bool createTunnelMessage(const cUceBaseMsg* msg, SMFacade* facade, std::vector<uint8_t>& qsig, bool& advance)
{
    // One call builds at most one message, by priority: CALL PROCEEDING, CONNECT ACKNOWLEDGE,
    // clearing, STATUS, and only then the mapping of msg. When one of the first four applies, msg
    // is not mapped in this call. A true result means that qsig holds the message.
    Q931::ITU_Message m(Q931_DISCRIMINATOR, facade->getCRV(), NO_MESSAGE_TYPE);
    if (facade->hasSetupAck())
    {
        // The mark is cleared as it is used, so one received SETUP is answered by one CALL
        // PROCEEDING.
        facade->clearSetupAck();
        buildCallProceeding(facade, m);
        save_message(m, qsig);
        return true;
    }
    if (facade->hasConnectAck())
    {
        // As above, the mark is taken back so that the CONNECT is acknowledged once. The message
        // needs no elements.
        facade->clearConnectAck();
        m = Q931::ITU_Message(Q931_DISCRIMINATOR, facade->getCRV(), Q931::CONNECT_ACKNOWLEDGE);
        traceText(facade, SMFacade::TraceInfo, "LNQTM: CONNECT ACK for CRV " + prCRV(facade->getCRV()));
        save_message(m, qsig);
        return true;
    }
    if (msg != nullptr && msg->m_messageId == UCE_MSGTYPE_RELEASE && facade->hasClearCall() && facade->isInterworking())
    {
        traceText(facade, SMFacade::TraceInfo, "LNQTM: UCE_RELEASE has been received clear the hasClearCall flag!!!");
        // With the clear-call request gone, and no other reason for clearing, control reaches
        // buildForMessage and the release message supplies the contents. Otherwise buildClearing
        // would answer with the general cause 63.
        facade->ClearCall(0, 0, 0);
    }
    if (isClearingPending(facade))
    {
        // In Null there is no call to clear towards the peer. The result is false and outgoingQSIG
        // then leaves qsig empty.
        if (facade->getCallState() == SMFacade::NullState)
            return false;
        buildClearing(facade, m, qsig);
        return true;
    }
    uint8_t invalidType = 0;
    const uint8_t cause = facade->getInvalidMessageCause(invalidType);
    if (cause != 0)
    {
        // Cleared before the STATUS is built, so one bad message is reported once. The single
        // diagnostic octet is the type of the message that was refused.
        facade->clearInvalidMessageCause();
        generate_status(facade, cause, 1, &invalidType, m);
        traceText(facade, SMFacade::TraceInfo,
              "LNQTM: Message problem = " + std::to_string(cause) + " for CRV " + prCRV(facade->getCRV()));
        save_message(m, qsig);
        return true;
    }
    // The result is not needed: a failed attempt leaves m without a type, and the test below looks
    // at that. advance may come back false, which keeps outgoingQSIG from moving the state.
    buildForMessage(msg, facade, m, advance);
    // Must come before the test for an empty message, because addRejection can turn an m without a
    // type into a FACILITY that has to be sent.
    if (facade->getCallState() > SMFacade::Initiated)
        addRejection(facade, m);
    if (m.Type() == NO_MESSAGE_TYPE)
    {
        // Nothing to send: the output is emptied, so that a caller's
        // earlier octets are never taken for this message.
        traceText(facade, SMFacade::TraceInfo, "LNQTM: No message generated!");
        qsig.clear();
        return false;
    }
    save_message(m, qsig);
    return true;
}

// ---- call states ----
uint8_t qsigMessageType(const std::vector<uint8_t>& qsig)
{
    // Reads the type at a fixed place, which holds only for a call reference of two octets. The
    // octets 08 02 00 05 05 give 5, a SETUP; a shorter message or another reference length gives
    // 0, also for messages the full parser can read.
    return qsig.size() > 4 && qsig[1] == 2 ? qsig[4] : 0;
}

SMFacade::CallStates receiveTransition(SMFacade::CallStates state, uint8_t type)
{
    // Only computes the next state for a received type. Nothing is stored until the caller passes
    // the result to setCallState.
    return SIPQ_Transition::getState(state).recv(type);
}

SMFacade::CallStates transmitTransition(SMFacade::CallStates state, uint8_t type)
{
    // The counterpart for a sent message. outgoingQSIG applies it to the octets it ends up with,
    // and skips it while advance is false.
    return SIPQ_Transition::getState(state).xmit(type);
}

// ---- entry points ----
bool incomingQSIG(const std::vector<uint8_t>& qsig, cUceBaseMsg* msg, SIPQ_Facade* facade, bool applyTransition)
{
    if (facade == nullptr)
        return false;
    const uint8_t type = qsigMessageType(qsig);
    // Kept from before the decoding, because a mapper can change m_messageId. The closing traces
    // and the released mark use this value, while the result is judged by the value afterwards.
    const int32_t uceType = msg != nullptr ? msg->m_messageId : 0;
    try
    {
        traceText(facade, SMFacade::TraceInfo,
              "ENTERING incomingQSIG in state " + callStateName(facade->getCallState()) + " with QSIG " +
                  qsigMessageName(type) + " and " + uceMessageName(static_cast<unsigned>(uceType)));
        if (qsig.empty())
        {
            facade->Trace(SMFacade::TraceError,
                          "EXITING incomingQSIG No QSIG Message -- nothing incoming, why am I here!");
            return false;
        }
        // The return value is not used: a refused message has been recorded on the facade. The
        // transition below still follows the type octet in that case.
        decodeTunnelledMessage(qsig.data(), qsig.size(), msg, facade);
        if (applyTransition)
        {
            // The state is read again after the decoding, so a change made by a mapper is taken
            // into account.
            const SMFacade::CallStates next = receiveTransition(facade->getCallState(), type);
            facade->setCallState(next);
            if (!facade->isInterworking() &&
                (next == SMFacade::Delivered || next == SMFacade::Received || next == SMFacade::Active ||
                 next == SMFacade::Disconnect || next == SMFacade::Release))
            {
                // In tandem the peers answer each other, so once the call reaches one of these
                // states the errors, rejections and clear-call requests noted here are dropped.
                // Left in place, they could make this node send messages of its own.
                facade->clearInvalidMessageCause();
                facade->ClearRejectedOperations();
                facade->ClearCall(0, 0, 0);
            }
        }
        const int32_t after = msg != nullptr ? msg->m_messageId : 0;
        bool result = true;
        // The result tells the caller whether msg should go on. The two acknowledgements concern
        // this link alone. A RELEASE goes on only if msg is now a release, or a facility while
        // interworking. Everything else passes, apart from the suppressed diversion below.
        if (type == Q931::CONNECT_ACKNOWLEDGE || type == Q931::CALL_PROCEEDING)
            result = false;
        else if (type == Q931::RELEASE)
            result = msg != nullptr &&
                     (after == UCE_MSGTYPE_RELEASE || (facade->isInterworking() && after == UCE_MSGTYPE_FACILITY));
        else if (type == Q931::FACILITY && facade->isInterworking() && after == UCE_MSGTYPE_PROGRESS &&
                 facade->getDivLeg1_suppress())
        {
            // One of the library's own lines.
            libraryTrace("qtunnel", __LINE__,
                         "FACILITY contained divLeg1 with subscriptionOption=noNotification: returning false in order "
                         "to suppress UCE_PROGRESS");
            result = false;
        }
        trace_uce_display(msg, facade);
        traceText(facade, SMFacade::TraceInfo,
              std::string("EXITING incomingQSIG (") + (result ? "true" : "false") + ") [" +
                  (facade->isInterworking() ? "Interworking" : "Tandem") + "] in state " +
                  callStateName(facade->getCallState()) + " with QSIG " + qsigMessageName(type) + " and " +
                  uceMessageName(static_cast<unsigned>(uceType)));
        facade->Level1Trace(SMFacade::TraceInfo, ("Successfully translate incoming QSIG:" + qsigMessageName(type) +
                                                   " to UCE:" + uceMessageName(static_cast<unsigned>(uceType)))
                                                      .c_str());
        // Noted for the release that came in with this call, so it is judged by the type on entry.
        if (uceType == UCE_MSGTYPE_RELEASE)
            facade->setUceReleased();
        return result;
    }
    catch (const std::exception& e)
    {
        // Nothing leaves the library: a failure after the decoding is the
        // invalid-message path too (cause 97, STATUS next).
        facade->AddInvalidMessage(97, type);
        traceText(facade, SMFacade::TraceSevere, std::string("qtunnel-Exception accepting QSIG data: ") + e.what());
        return false;
    }
}

namespace
{
// Whether a SETUP counts as redirected for the interworking decision: it
// carries a diversion (counter not 0), unless the diversion record of its
// tunnelled data (written when the SETUP arrived with
// divertingLegInformation2) shows the same counter as on arrival here and
// the call is not for a hunt-group terminal. The counter on arrival is the
// record's hop counter, present when its flag says so.
bool setupRedirected(const cUceSetup& setup, SMFacade* facade)
{
    // The parameter mark is tested first; without it the counter is not looked at. Either
    // condition means that the call was not diverted at all.
    if (!hasParam(setup, UCE_MSGPARAM_REDIRECTING_INFO) || setup.m_redirectingInfo.redirectCounter == 0)
        return false;
    traceText(facade, SMFacade::TraceInfo, "outgoingQSIG: Call has been redirected");
    // Without tunnelled data there is no record of the counter on arrival, so the diversion counts
    // as made here.
    if (setup.m_pduLength == 0)
        return true;
    // length goes in as the room available and comes back as the size read. A failed read, or a
    // record that ends before its hop counter is complete, counts as redirected, because the
    // counters cannot be compared.
    sNqCallDiv record{};
    uint16_t length = sizeof record;
    if (setup.m_pduInfo.readData(&record, length, cUcePduInfo::eTLV_SIPQ_CallDiversion) != 0 ||
        length < offsetof(sNqCallDiv, m_hopCounter) + sizeof record.m_hopCounter)
        return true;
    // Both sides are compared as 64-bit signed values, so the unsigned record cannot distort the
    // result. A record of 1 against a SETUP counter of 2 means another diversion at this node; 1
    // against 1 means none since arrival.
    if ((record.m_flags & sNqCallDiv::HOP_COUNTER) == 0 ||
        static_cast<int64_t>(record.m_hopCounter) != setup.m_redirectingInfo.redirectCounter)
        return true;
    // With equal counters this parameter alone decides: its presence forces interworking, its
    // absence leaves the call in tandem.
    const bool huntGroupTerminal = hasParam(setup, UCE_MSGPARAM_EXT1_ALTERNATIVE_CALLED_NUMBER);
    traceText(facade, SMFacade::TraceInfo,
              huntGroupTerminal ? "Indicates MHLGTerminaldata, force INTERWORKING"
                                : "Indicates No MHLGTerminaldata, TANDEM");
    traceText(facade, SMFacade::TraceInfo, "outgoingQSIG: Call has not been redirected since it arrived at this node");
    return huntGroupTerminal;
}
}  // namespace

bool outgoingQSIG(const cUceBaseMsg* msg, std::vector<uint8_t>& qsig, SIPQ_Facade* facade)
{
    if (facade == nullptr)
    {
        qsig.clear();
        return false;
    }
    const int32_t uceType = msg != nullptr ? msg->m_messageId : 0;
    try
    {
        traceText(facade, SMFacade::TraceInfo,
              "ENTERING outgoingQSIG in state " + callStateName(facade->getCallState()) + " with QSIG " +
                  (qsig.empty() ? std::string("NONE") : qsigMessageName(qsigMessageType(qsig))) + " and " +
                  uceMessageName(static_cast<unsigned>(uceType)) +
                  ", isInterworking=" + (facade->isInterworking() ? "1" : "0"));
        trace_uce_display(msg, facade);
        // A completed transfer clears this leg when nothing is carried for it.
        if (uceType == UCE_MSGTYPE_MWC_INFO)
        {
            const auto* mwci = reinterpret_cast<const cUceMultiWayCallInfo*>(msg);
            // A transfer that succeeded but carries QSIG is not released here; the carried message
            // goes on through the code below.
            if (mwci->m_info.m_multiWayCallInfoType == UCE_MWCI_CALL_TRANSFER_SUCCESS)
            {
                if (qsig.empty())
                {
                    facade->sendRelease(31, 0, nullptr);
                    traceText(facade, SMFacade::TraceInfo,
                              "outgoingQSIG: UCE_MWCI_CALL_TRANSFER_SUCCESS, a RELEASE message is appended");
                    // The mark is set here because the message is not a release, so the test at
                    // the end of the function would not set it.
                    facade->setUceReleased();
                }
            }
            else
                traceText(facade, SMFacade::TraceInfo,
                          "outgoingQSIG: UceMWCInfo is not of type UCE_MWCI_CALL_TRANSFER_SUCCESS");
        }
        const SMFacade::CallStates state = facade->getCallState();
        // A SETUP that must be mapped here although it carries QSIG.
        if (!qsig.empty() && state == SMFacade::NullState && uceType == UCE_MSGTYPE_SETUP)
        {
            const auto* setup = reinterpret_cast<const cUceSetup*>(msg);
            // Whether the call was redirected is judged (and traced) first,
            // then the reasons that force interworking whatever it was.
            const bool redirected = setupRedirected(*setup, facade);
            // Each reason is traced even if another already applies, so the three are evaluated
            // one by one and combined afterwards.
            const bool flagged = hasParam(*setup, UCE_MSGPARAM_EXT3_SIPQ_INTERWORKING);
            if (flagged)
                traceText(facade, SMFacade::TraceInfo,
                          "outgoingQSIG: force INTERWORKING due to UCE_MSGPARAM_EXT3_SIPQ_INTERWORKING flag");
            const bool fromSrs = setup->m_smType == 4;
            if (fromSrs)
                traceText(facade, SMFacade::TraceInfo, "outgoingQSIG: Signaling Manager is UCE_SRS_SM, force INTERWORKING");
            if (flagged || fromSrs || redirected)
            {
                traceText(facade, SMFacade::TraceInfo, "outgoingQSIG: force INTERWORKING for forwarded call");
                // The && below keeps setup_interworking from being called for a call-independent
                // SETUP. A parse failure of the carried QSIG counts as impossible and not as an
                // error of the whole function.
                bool possible = setup->m_callIndependentSignalling != 1;
                try
                {
                    possible = possible && setup_interworking(Q931::ITU_Message{qsig}, facade);
                }
                catch (const std::logic_error&)
                {
                    possible = false;
                }
                if (!possible)
                {
                    facade->Level1Trace(SMFacade::TraceError,
                                        "EXITING outgoingQSIGInterworking required, but not possible; Clearing the call!");
                    // The carried SETUP is not sent either. The function returns before the
                    // transition, so the call stays in Null.
                    facade->sendRelease(63, 0, nullptr);
                    qsig.clear();
                    return false;
                }
                traceText(facade, SMFacade::TraceInfo, "outgoingQSIG: INTERWORKING forced, clear QSIG MIME");
                // Emptying the carried message steers the call: the tandem test below is skipped,
                // setCallingPinx applies, and a SETUP is built from the call-engine message.
                qsig.clear();
            }
            else
                facade->clearInterworking();
        }
        // A carried QSIG that fits the call-engine message puts the call in
        // tandem mode; one that does not is dropped.
        if (!qsig.empty() && facade->getCallState() <= 9)
        {
            // The state test limits this choice to the time before Active (10). Examples: a
            // release carrying DISCONNECT fits, a release carrying REL COMP does not, and an
            // answer fits with any carried type because it is neither a release nor a setup.
            const uint8_t carried = qsigMessageType(qsig);
            const bool fits = (uceType == UCE_MSGTYPE_RELEASE && (carried == Q931::DISCONNECT || carried == Q931::RELEASE)) ||
                              (uceType == UCE_MSGTYPE_SETUP && carried == Q931::SETUP) ||
                              (uceType != UCE_MSGTYPE_RELEASE && uceType != UCE_MSGTYPE_SETUP);
            if (fits)
                facade->clearInterworking();
            else
            {
                traceText(facade, SMFacade::TraceSevere, "The type of QSIG msg inside uce msg is not compatible, ignore it");
                qsig.clear();
            }
        }
        // What this node meant to answer on its own behalf is dropped in tandem, since the peers
        // deal with each other. The marks for an owed CALL PROCEEDING or CONNECT ACKNOWLEDGE are
        // not touched.
        if (!facade->isInterworking())
        {
            facade->ClearRejectedOperations();
            facade->ClearCall(0, 0, 0);
            facade->clearInvalidMessageCause();
            facade->clrRespPNSFRequest();
        }
        // A SETUP without carried QSIG enters the QSIG network at this node, which therefore takes
        // the role of the calling PINX.
        if (uceType == UCE_MSGTYPE_SETUP && qsig.empty())
            facade->setCallingPinx();
        // Stays true unless buildForMessage lowers it, so a carried message moves the state.
        bool advance = true;
        bool result = false;
        if (!facade->isInterworking() && !qsig.empty())
        {
            // Tandem: the carried QSIG goes on under this leg's call reference.
            try
            {
                // Parsing the whole message first rejects malformed octets before the reference or
                // the facade is changed.
                const Q931::ITU_Message carried(qsig);
                const uint8_t type = carried.Type();
                // These answers belong to one link and are not passed across. A RELEASE is passed
                // only when the call engine is itself releasing or sends a facility.
                if (type == Q931::CALL_PROCEEDING || type == Q931::CONNECT_ACKNOWLEDGE ||
                    (type == Q931::RELEASE && uceType != UCE_MSGTYPE_RELEASE && uceType != UCE_MSGTYPE_FACILITY))
                    result = false;
                else
                {
                    // A SETUP opens a new leg and needs its own reference before the octets are
                    // patched. Later messages reuse the one on the facade.
                    if (type == Q931::SETUP)
                        facade->setCRV(facade->createCRV());
                    // The reference is overwritten in place in octets 2 and 3. With another length
                    // those octets would be something else, such as the message type.
                    if (qsig[1] != 2)
                        throw Q931::ITU_Message::INVALID_DATA;
                    if (msg != nullptr)
                    {
                        // Works on a copy and is taken over only when transitProcess reports a
                        // change. It has to run before the reference is written, because taking
                        // the copy brings back the reference that was carried.
                        Q931::ITU_Message adapted(qsig);
                        if (transitProcess(adapted, facade, msg) != 0)
                            qsig = adapted.octets();
                    }
                    traceText(facade, SMFacade::TraceInfo, "changing CRV, crv  " + prCRV(facade->getCRV()));
                    // High octet first: a reference of 0x8005 is written as 80 05.
                    qsig[2] = static_cast<uint8_t>(facade->getCRV() >> 8);
                    qsig[3] = static_cast<uint8_t>(facade->getCRV() & 0xFF);
                    result = true;
                }
            }
            catch (const std::logic_error& e)
            {
                traceText(facade, SMFacade::TraceSevere, std::string("qtunnel-Exception accepting QSIG data: ") + e.what());
                // The octets are traced before qsig is cleared, or there would be nothing left to
                // show.
                facade->Level1Trace(SMFacade::TraceSevere, ("qtunnel: Data " + firstOctets(qsig)).c_str());
                qsig.clear();
                return false;
            }
        }
        else
        {
            if (qsig.empty())
                traceText(facade, SMFacade::TraceInfo, "qsig's size is 0");
            // Built apart from qsig, which is then replaced as a whole: by the new message on
            // success, by nothing otherwise.
            std::vector<uint8_t> built;
            // While interworking, every call-engine message may yield a QSIG message. In tandem
            // with nothing carried, one is built only when this node owes something, or when a
            // release comes in a state up to Active (10).
            if (facade->isInterworking() || pendingData(facade) || relCompReady(facade) ||
                (uceType == UCE_MSGTYPE_RELEASE && facade->getCallState() <= SMFacade::Active))
                result = createTunnelMessage(msg, facade, built, advance);
            else
                traceText(facade, SMFacade::TraceInfo, "There is no need to send a QSIG MIME");
            qsig = result ? built : std::vector<uint8_t>{};
        }
        // The state follows the message in q: a carried message that goes no
        // further (a RELEASE among them) still moves it.
        if (advance)
            facade->setCallState(transmitTransition(facade->getCallState(), qsigMessageType(qsig)));
        // A peer that takes only small standard QSIG bodies.
        if (facade->isTruncateMIME() && qsig.size() > QOETalmond300::TALMOND300_LIMIT - 1)
        {
            // The test includes the limit itself: a body of exactly that size is transformed as
            // well.
            traceText(facade, SMFacade::TraceInfo,
                      "FRN3116: QSIG_TRUNCATE_MIME parameter present. Original SIPQ MIME size is: " +
                          std::to_string(qsig.size()));
            // Runs after the transition above, so the state has followed the full message and not
            // the shortened one.
            QOETalmond300 endpoint;
            endpoint.TransformMIME(qsig, facade);
            traceText(facade, SMFacade::TraceInfo,
                      "FRN3116: After truncation, the SIPQ MIME size is: " + std::to_string(qsig.size()));
        }
        else
            traceText(facade, SMFacade::TraceInfo,
                      std::string("FRN3116: NO MIME Truncation applied! isTruncateMIME = ") +
                          (facade->isTruncateMIME() ? "1" : "0") + "; SIPQ MIME size = " + std::to_string(qsig.size()) +
                          "; outgoing message type = " + (qsig.size() > 4 ? std::to_string(qsig[4]) : std::string("-1")));
        if (!facade->isInterworking())
        {
            // Clears again what was cleared near the start, so that a request raised while this
            // message was handled does not make a later call clear the leg.
            traceText(facade, SMFacade::TraceInfo, "SIP-Q: This is a tandem call. Clear the hasClearCall flag");
            facade->ClearCall(0, 0, 0);
        }
        if (uceType == UCE_MSGTYPE_RELEASE)
            facade->setUceReleased();
        traceText(facade, SMFacade::TraceInfo,
              std::string("EXITING outgoingQSIG  (") + (result ? "true" : "false") + ")  [" +
                  (facade->isInterworking() ? "Interworking" : "Tandem") + " mode] in state " +
                  callStateName(facade->getCallState()) + " with QSIG " +
                  (qsig.empty() ? std::string("NONE") : qsigMessageName(qsigMessageType(qsig))) + " for " +
                  uceMessageName(static_cast<unsigned>(uceType)));
        facade->Level1Trace(SMFacade::TraceInfo,
                            ("Successfully translate UCE:" + uceMessageName(static_cast<unsigned>(uceType)) +
                             "to QSIG:" + (qsig.empty() ? std::string("NONE") : qsigMessageName(qsigMessageType(qsig))))
                                .c_str());
        return result;
    }
    catch (const std::exception& e)
    {
        traceText(facade, SMFacade::TraceSevere, std::string("qtunnel-Exception accepting QSIG data: ") + e.what());
        // Traced before the clearing below, for the same reason as in the tandem branch. The
        // caller gets an empty body with the false result.
        facade->Level1Trace(SMFacade::TraceSevere, ("qtunnel: Data " + firstOctets(qsig)).c_str());
        qsig.clear();
        return false;
    }
}

void mimeNumOfFacilityIEs(const std::vector<uint8_t>& qsig, int& count)
{
    // Set before the parse, so the caller's variable has a defined value on every path. The count
    // covers every information element of the message, whatever its identifier; octets that cannot
    // be parsed give 0.
    count = 0;
    try
    {
        count = Q931::ITU_Message(qsig).NumIEs();
        libraryTrace("qtunnel", __LINE__, "Found " + std::to_string(count) + " operations");
    }
    catch (const std::exception&)
    {
        count = 0;
    }
}
}  // namespace LNQTM
