// The situation rules of the services-permitted computation: a fixed
// sequence, each rule narrowing the row for one situation of the call (not
// yet established, conference, monitoring, intercom, parking, handover) or
// of the device's other call legs.
#include "CstaServicesPermittedRow.h"

#include "CstaServicesPermittedFacts.h"

#include "CstaAgentStates.h"
#include "CstaCallContext.h"
#include "CstaSnapShot.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CtigateUagateMsg.h"

#include <cstring>
#include <string>

namespace
{
using tRow = tSvcsPermittedRow;
using tLegs = cCstaCallContext::sDeviceLegs;
using sLegCounts = cCstaCallContext::sLegCounts;

// The rules look at the legs one by one only for a device with few calls.
constexpr std::size_t kLegsLooked = 3;

// Flags of the first word that only these rules read.
constexpr int32_t FLAG_BROADCAST = 0x400;
constexpr int32_t FLAG_RETRIEVE_INDICATION = 0x800;
constexpr int32_t FLAG_CONSULTATION_HOLD = 0x10000;
constexpr int32_t FLAG_SILENT_MONITOR = 0x100000;
constexpr int32_t FLAG_EXECUTIVE_OVERRIDE = 0x200000;
constexpr int32_t FLAG_PARALLEL_RINGING = 0x400000;
constexpr int32_t FLAG_ALLOW_TALK = 0x4000000;
constexpr int32_t FLAG_INTRUSION = 0x8000000;
// Second word.
constexpr int32_t FLAG2_CALL_TO_YOURSELF = 0x8;
constexpr int32_t FLAG2_INTERCOM = 0x10;
constexpr int32_t FLAG2_BLOCK_NONYRVO_DEFLECT = 0x20;
constexpr int32_t FLAG2_SEAMLESS_TRANSFERRING = 0x2000;
constexpr int32_t FLAG2_SEAMLESS_TRANSFERRED = 0x4000;
constexpr int32_t FLAG2_SEAMLESS_NEW_CONNECTION = 0x8000;

constexpr int32_t FLOW_TRANSMIT_AND_RECEIVE = 3;

// True as soon as one of the given bits is set, not only when all are; SPRule_MonitoredCall relies
// on this when it asks for two flags at once.
bool has(int32_t word, int32_t bits) { return (word & bits) != 0; }

bool externalOnd(const cCstaCallContext& c) { return has(c.m_flags, CCFLAG_EXT_OND); }

// An entry that is already off returns before the trace, so the log names the one rule that really
// took a service away and not the later ones that would have done the same.
void removeService(tRow& row, int index, const char* reason)
{
    if (!row[static_cast<std::size_t>(index)])
        return;
    row[static_cast<std::size_t>(index)] = false;
    CSTA_DET("SP: removing %s - %s", spServiceName(index), reason);
}

void removeServices(tRow& row, std::initializer_list<int> indexes, const char* reason)
{
    for (int i : indexes)
        removeService(row, i, reason);
}

bool permitted(const tRow& row, int index) { return row[static_cast<std::size_t>(index)]; }

bool anyPermitted(const tRow& row, std::initializer_list<int> indexes)
{
    for (int i : indexes)
        if (permitted(row, i))
            return true;
    return false;
}

// The context's reported call id as text (32 hexadecimal digits), kept on
// the caller's stack: the rules ask for it at every event.
struct sOwnId
{
    // The 33rd byte holds the terminating null; the leg loops compare exactly the 32 characters
    // before it.
    char text[33];
    explicit sOwnId(const cCstaCallContext& ctx) { cCstaCallContext::reportedCallIdBinToString(ctx.m_reportedCallId, text); }
};

// The first word of the device's context in another call, 0 when it has none.
int32_t flagsOfLeg(const cCstaCallContext& ctx, const std::string& reportedId)
{
    char id[17] = {};
    if (cCstaCallContext::getCstaCallContextIDFromReportedID(reportedId.c_str(), ctx.m_deviceDN, id, nullptr,
                                                             nullptr, true) != 0)
        return 0;
    int32_t flags = 0;
    // Both lookups report success with 0. A failure of either yields an empty word, so the caller
    // sees a leg without flags and removes nothing on its account.
    return cCstaCallContext::getCstaFlag(id, flags) == 0 ? flags : 0;
}

// The device's context in its other call, read once for the rules of one
// computation that ask (none of them writes it); a partner that cannot be
// found counts as one without flags.
class cPartnerOf
{
public:
    explicit cPartnerOf(const cCstaCallContext& ctx) : m_ctx(ctx) {}
    cPartnerOf(const cPartnerOf&) = delete;
    cPartnerOf& operator=(const cPartnerOf&) = delete;

    // The first call does the lookup and later calls return the same cached object, also after a
    // failure, so a missing partner is not searched for again. The reference is valid only as long
    // as this object lives.
    const cCstaCallContext& get(bool& found)
    {
        if (!m_read)
        {
            m_found = cCstaCallContext::getOtherCstaCtx(m_ctx.m_deviceDN, m_ctx.m_uceCallContextId, m_other) == 0;
            if (!m_found)
            {
                // Cleared so that a rule may test the flags without looking at found, as
                // SPRule_CallParked does. Other fields are not reset, so a rule that reads those
                // has to check found first.
                m_other.m_flags = 0;
                m_other.m_flags2 = 0;
            }
            m_read = true;
        }
        found = m_found;
        return m_other;
    }

private:
    // Held by reference, so the context must outlive this object; FilterByRules keeps both for the
    // whole run.
    const cCstaCallContext& m_ctx;
    cCstaCallContext m_other{cCstaCallContext::NO_ID};
    bool m_read = false;
    bool m_found = false;
};

// The device a uaCSTA question is asked for: the one-number device's service
// id, else the key id's, else the DN.
std::string serviceIdOf(const char* text)
{
    VString v{std::string_view(text)};
    const char* id = CstaGetServiceID(v);
    // The result is copied into the returned string before v is destroyed, so it stays valid even
    // if id points into v. Without a service id the text itself is used.
    return id != nullptr ? id : text;
}

// With keyIdToo false a key id is passed over and the question goes straight from the one-number
// device to the DN. Only the conference rule passes true.
bool supportsUaCsta(const cCstaCallContext& ctx, bool keyIdToo)
{
    std::string device;
    if (ctx.m_onsDevice[0] != '\0')
        device = serviceIdOf(ctx.m_onsDevice);
    else if (keyIdToo && ctx.m_keyId[0] != '\0')
        device = serviceIdOf(ctx.m_keyId);
    else
        device = ctx.m_deviceDN;
    // A return of 0 means that uaCSTA is supported.
    return cCtigateUagateMsg::CheckForUaCstaSupport(device.c_str()) == 0;
}

void SPRule_InServiceForAnswer(const cCstaCallContext& ctx, tRow& row)
{
    // The permission is tested first, so the service state is queried only when Answer is still at
    // stake. A context with a one-number device is exempt from the check.
    if (permitted(row, SP_ANSWER) && ctx.m_onsDevice[0] == '\0' &&
        !SpDeviceInService(ctx.m_deviceDN))
        removeService(row, SP_ANSWER, "Device not in service");
}

// The three connection-state cases exclude each other, while the parallel-ringing test at the end
// applies in every state. The Answer removal for an alerting call needs a DN that is both hunt
// group and member, with the call not yet delivered.
void SPRule_BeforeEstablished(const cCstaCallContext& ctx, tRow& row)
{
    const int state = ctx.m_connectionState;
    if ((state == CSTA_CONNECTED || state == CSTA_HOLD) && !has(ctx.m_flags, CCFLAG_ESTABLISHED))
    {
        // The list names what may stay; it does not grant anything. For example, a connected,
        // delivered, not yet established call that is no external OND can keep Clear, Reconnect,
        // Callback and Transfer, but each only if the row already had it.
        tRow keep = spAllow({SP_CLEAR, SP_RECONNECT, SP_CALLBACK});
        if (has(ctx.m_flags, CCFLAG_DELIVERED) && !externalOnd(ctx))
            keep[SP_TRANSFER] = true;
        RemoveUnpermittedServices(row, keep, "connected before Established");
    }
    else if (state == CSTA_INITIATED && !has(ctx.m_flags, FLAG_ALLOW_TALK))
        removeService(row, SP_ANSWER, "Initiated without AllowTalk");
    else if (state == CSTA_ALERTING && !has(ctx.m_flags, CCFLAG_DELIVERED) &&
             SpMlhgGroup(ctx.m_deviceDN) && SpMlhgMember(ctx.m_deviceDN))
        removeService(row, SP_ANSWER, "A call just arrives on a Master MLHG Pilot and is NOT distributed yet");
    if (has(ctx.m_flags, FLAG_PARALLEL_RINGING))
        removeService(row, SP_DEFLECT, "When Parallel MLHG members ring, DeflectCall is NOT allowed");
}

// Combines two facts: whether this call is in a conference and whether another call of the device
// is. Only the other one: Transfer goes. Only this one: the keep list plus Conference. Both: the
// keep list without Conference. Neither: the row is unchanged.
void SPRule_InConference(const cCstaCallContext& ctx, tRow& row, const tLegs& legs)
{
    const tRow before = row;
    bool otherInConference = false;
    // When the legs were not listed one by one, otherInConference stays false and the rule decides
    // on this context's own flag alone.
    if (legs.listed)
    {
        const sOwnId own(ctx);
        for (const auto& leg : legs.states)
        {
            // The list also contains this call's own leg; without the skip a call in a conference
            // would count itself as the other one and lose Conference.
            if (leg.first.compare(0, 32, own.text, 32) == 0)
                continue;
            CSTA_DET("SP:InConference found other context with reportedCallId = %s, state = %d", leg.first.c_str(),
                     leg.second);
            char id[17] = {};
            int32_t flags = 0;
            if (cCstaCallContext::getCstaCallContextIDFromReportedID(leg.first.c_str(), ctx.m_deviceDN, id, nullptr,
                                                                     nullptr, true) == 0 &&
                cCstaCallContext::getCstaFlag(id, flags) == 0 && has(flags, CCFLAG_LCS_MEMBER))
            {
                CSTA_INF("SP:InConference other context = %s, is in a conference", id);
                otherInConference = true;
                break;
            }
        }
    }
    if (!has(ctx.m_flags, CCFLAG_LCS_MEMBER))
    {
        if (otherInConference)
            removeService(row, SP_TRANSFER, "other call is in a conference");
    }
    else
    {
        tRow keep = spAllow({SP_ALTERNATE, SP_CLEAR, SP_CONSULT, SP_HOLD, SP_MAKECALL, SP_RECONNECT, SP_RETRIEVE,
                             SP_CHANGE_CONNECTION, SP_GENERATE_DIGITS, SP_JOIN});
        if (!otherInConference)
            keep[SP_CONFERENCE] = true;
        RemoveUnpermittedServices(row, keep, "Active leg in Conf");
        // Runs after the narrowing because Generate Digits is in the keep list for every
        // conference member, and only a uaCSTA device may retain it.
        if (!supportsUaCsta(ctx, true))
            removeService(row, SP_GENERATE_DIGITS, "non uaCsta conference participant");
    }
    if (row != before)
        CSTA_DET("SP: after InConference:%s", spRowText(row).c_str());
}

void SPRule_MultipleContactCheck(const cCstaCallContext& ctx, tRow& row)
{
    if (!permitted(row, SP_ANSWER))
        return;
    // An external OND is decided by AllowTalk alone and returns here, so its number of contacts is
    // never asked for.
    if (externalOnd(ctx))
    {
        if (!has(ctx.m_flags, FLAG_ALLOW_TALK))
            removeService(row, SP_ANSWER, "external OND and no AllowTalk");
        return;
    }
    const std::string device = ctx.m_onsDevice[0] != '\0' ? serviceIdOf(ctx.m_onsDevice) : ctx.m_deviceDN;
    if (SpMultipleContacts(device.c_str()))
        removeService(row, SP_ANSWER, "multiple contacts");
}

// The flags are ranked: intrusion hides silent monitoring, which hides override, and exactly one
// filter is applied. The other calls are looked at only when this context carries none of the
// three flags.
void SPRule_MonitoredCall(const cCstaCallContext& ctx, tRow& row, const tLegs& legs)
{
    const tRow before = row;
    if (has(ctx.m_flags, FLAG_INTRUSION))
        RemoveUnpermittedServices(row, CallTypeFilter(5), "Executive/Emergency Intrusion");
    else if (has(ctx.m_flags, FLAG_SILENT_MONITOR))
        RemoveUnpermittedServices(row, CallTypeFilter(2), "Silent Monitor in active context");
    else if (has(ctx.m_flags, FLAG_EXECUTIVE_OVERRIDE))
        RemoveUnpermittedServices(row, CallTypeFilter(3), "EXO in active context");
    else if (legs.listed && !legs.states.empty())
    {
        const sOwnId own(ctx);
        // The loop passes over this call's own leg and lets the first leg of another call decide,
        // whatever its flags are.
        for (const auto& leg : legs.states)
        {
            if (leg.first.compare(0, 32, own.text, 32) == 0)
                continue;
            CSTA_DET("SP:SILMonitoredCall found other reportedId it->first.c_str() = %s, state = %d",
                     leg.first.c_str(), leg.second);
            if (has(flagsOfLeg(ctx, leg.first), FLAG_SILENT_MONITOR | FLAG_EXECUTIVE_OVERRIDE))
                RemoveUnpermittedServices(row, CallTypeFilter(4), "Silent Monitor or EXO in other context");
            break;
        }
    }
    if (row != before)
        CSTA_DET("SP: after silentMonitor filter:%s", spRowText(row).c_str());
}

void SPRule_TwoExternalONDCallsWithoutConsult(const cCstaCallContext& ctx, tRow& row)
{
    // Both services survive on an external OND only if the consultation flag shows that the second
    // call came from a consult. Devices that are not an external OND are unaffected.
    if (anyPermitted(row, {SP_ALTERNATE, SP_RECONNECT}) && externalOnd(ctx) &&
        !has(ctx.m_flags, CCFLAG_EXT_OND_CONSULTATION))
        removeServices(row, {SP_ALTERNATE, SP_RECONNECT},
                       "two calls are present on an External OND without a consult");
}

void SPRule_CallParked(const cCstaCallContext& ctx, tRow& row, cPartnerOf& partnerOf)
{
    // Spares the partner lookup when none of the five services is left. Generate Digits is not in
    // this list, so on its own it does not start the rule and then stays as it is.
    if (!anyPermitted(row, {SP_CONFERENCE, SP_SSTRANSFER, SP_SILENT_HANDOVER, SP_SEAMLESS_HANDOVER, SP_TRANSFER}))
        return;
    bool found = false;
    const cCstaCallContext& partner = partnerOf.get(found);
    if (has(ctx.m_flags, CCFLAG_QUEUED_CAUSE_PARK))
        removeServices(row,
                       {SP_CONFERENCE, SP_SSTRANSFER, SP_SILENT_HANDOVER, SP_SEAMLESS_HANDOVER, SP_TRANSFER,
                        SP_GENERATE_DIGITS},
                       "parked call");
    // A parked partner costs less than a parked own call: the single-step transfer and both
    // handovers stay. A partner that was not found has zeroed flags and removes nothing.
    if (has(partner.m_flags, CCFLAG_QUEUED_CAUSE_PARK))
        removeServices(row, {SP_CONFERENCE, SP_TRANSFER, SP_GENERATE_DIGITS}, "partner parked call");
}

void SPRule_CallBack(const cCstaCallContext& ctx, tRow& row)
{
    if (!has(ctx.m_flags, CCFLAG_CALLBACK_ALLOWED))
        removeService(row, SP_CALLBACK, "flag from context");
}

bool bSideTwoWay(const cCstaCallContext& c)
{
    return c.m_flowDirection == FLOW_TRANSMIT_AND_RECEIVE && c.m_callSide == 1;
}

// Looks at this call first and then at the partner. On either side a two-way call on side 1 spares
// Transfer, but Conference is removed in both cases.
void SPRule_Intercom(const cCstaCallContext& ctx, tRow& row, cPartnerOf& partnerOf)
{
    if (!anyPermitted(row, {SP_DEFLECT, SP_TRANSFER, SP_SSTRANSFER, SP_SILENT_HANDOVER, SP_SEAMLESS_HANDOVER,
                            SP_CONFERENCE, SP_JOIN}))
        return;
    if (has(ctx.m_flags2, FLAG2_INTERCOM))
    {
        removeServices(row, {SP_DEFLECT, SP_JOIN}, "IntercomCall");
        if (bSideTwoWay(ctx))
            CSTA_DET("SP: NOT turning off SST or TRANSFER on BSIDE 2WAY INTERCOM call flow=%d side=%d",
                     ctx.m_flowDirection, ctx.m_callSide);
        else
            removeServices(row, {SP_TRANSFER, SP_SSTRANSFER, SP_SILENT_HANDOVER, SP_SEAMLESS_HANDOVER},
                           "IntercomCall");
        removeService(row, SP_CONFERENCE, "IntercomCall");
    }
    // Tested again because the block above may have removed both. An own intercom call that is not
    // two-way on side 1 loses Transfer and Conference there and returns here without a partner
    // lookup.
    if (!anyPermitted(row, {SP_TRANSFER, SP_CONFERENCE}))
        return;
    bool found = false;
    const cCstaCallContext& partner = partnerOf.get(found);
    // The flow and side read below are meaningful only for a partner that was really found.
    if (!found || !has(partner.m_flags2, FLAG2_INTERCOM))
        return;
    if (bSideTwoWay(partner))
        CSTA_DET("SP: NOT turning off TRANSFER because partner is on BSIDE 2WAY INTERCOM call flow=%d side=%d",
                 partner.m_flowDirection, partner.m_callSide);
    else
        removeService(row, SP_TRANSFER, "partner in IntercomCall");
    removeService(row, SP_CONFERENCE, "partner in IntercomCall");
}

void SPRule_BroadCast(const cCstaCallContext& ctx, tRow& row, cPartnerOf& partnerOf)
{
    const tRow before = row;
    if (has(ctx.m_flags, FLAG_BROADCAST))
        RemoveUnpermittedServices(
            row, spAllow({SP_ALTERNATE, SP_CLEAR, SP_CONSULT, SP_HOLD, SP_MAKECALL, SP_RECONNECT, SP_RETRIEVE}),
            "Broadcast Call in active leg");
    // The keep list above contains neither Transfer nor Conference, so for an own broadcast call
    // this test fails and the partner is not looked up.
    if (anyPermitted(row, {SP_TRANSFER, SP_CONFERENCE}))
    {
        bool found = false;
        const cCstaCallContext& partner = partnerOf.get(found);
        if (found && has(partner.m_flags, FLAG_BROADCAST))
            removeServices(row, {SP_TRANSFER, SP_CONFERENCE}, "partner ctx in Broadcast call");
    }
    if (row != before)
        CSTA_DET("SP: after BroadCast:%s", spRowText(row).c_str());
}

void SPRule_YRVOStaticRouting(const cCstaCallContext& ctx, tRow& row)
{
    if (has(ctx.m_flags2, FLAG2_BLOCK_NONYRVO_DEFLECT))
        removeService(row, SP_DEFLECT, "Brandel mobile device in static routing");
}

// The first matching flag wins, so a context that is still transferring keeps only Clear even if
// the transferred flag is set as well.
void SPRule_SeamlessHandover(const cCstaCallContext& ctx, tRow& row)
{
    if (has(ctx.m_flags2, FLAG2_SEAMLESS_TRANSFERRING))
        RemoveUnpermittedServices(row, spAllow({SP_CLEAR}), "seamlessHandover xfering");
    else if (has(ctx.m_flags2, FLAG2_SEAMLESS_TRANSFERRED))
    {
        tRow keep = spAllow({SP_CLEAR, SP_HOLD, SP_RETRIEVE, SP_JOIN});
        // Consult is an extra for a transferred call and is withheld from an external OND.
        if (!externalOnd(ctx))
            keep[SP_CONSULT] = true;
        RemoveUnpermittedServices(row, keep, "seamlessHandover xfered");
    }
    else if (has(ctx.m_flags2, FLAG2_SEAMLESS_NEW_CONNECTION))
        RemoveUnpermittedServices(row, spAllow({SP_CLEAR}), "new connection in seamlessHandover(xferedTo)");
}

void SPRule_JoinCall(const cCstaCallContext& ctx, tRow& row)
{
    if (!permitted(row, SP_JOIN))
        return;
    if (!SpJoinAllowed(ctx.m_deviceDN))
        removeService(row, SP_JOIN,
                      "Silm agent not assigned to subscriber, or not enabled, or silm or barge-in inactive.");
}

void SPRule_UACSTANoAllowTalk(const cCstaCallContext& ctx, tRow& row)
{
    // Applies in whatever connection state the call has, whereas SPRule_BeforeEstablished asks for
    // AllowTalk only in the initiated state. The cheap row test comes first, so the device is
    // queried only while Answer is still on.
    if (permitted(row, SP_ANSWER) && supportsUaCsta(ctx, false) && !has(ctx.m_flags, FLAG_ALLOW_TALK))
        removeService(row, SP_ANSWER, "uaCsta device with no AllowTalk");
}

// Also runs for a context in the null state. A device whose one-number service is active keeps
// MakeCall despite other calls; for the rest a single existing call is enough to remove it.
void SPRule_MakeCall(const cCstaCallContext& ctx, tRow& row)
{
    if (!permitted(row, SP_MAKECALL) || SpOnsActive(ctx.m_deviceDN))
        return;
    if (SpDeviceHasCalls(ctx.m_deviceDN, ctx.m_keyId[0] != '\0' ? ctx.m_keyId : nullptr))
    {
        CSTA_DET("SP: Removing MakeCall in SPRule_MakeCall");
        removeService(row, SP_MAKECALL, "device has other calls");
    }
}

// Works on the counts alone, not on the single legs. With one held and one connected call (n=2),
// Reconnect, Alternate, Transfer, Conference, Generate Digits and Hold pass, Retrieve goes because
// 1+0 is not 2, and Consult depends on the device.
void SPRule_MultipleLegs(const cCstaCallContext& ctx, tRow& row, const tLegs& legs)
{
    const sLegCounts c = legs.counts;
    CSTA_DET("SP: in MultipleCallLegs num_call_legs=%d num_calls_on_hold=%d num_calls_connected=%d "
             "num_calls_alerting=%d",
             c.n, c.held, c.connected, c.alerting);
    const char* states = "not correct call states";
    if (!(c.held == 1 && c.connected == 1 && c.n >= 2))
        removeService(row, SP_RECONNECT, states);
    // Retrieve needs every leg to be held or alerting. One held and one alerting leg of two
    // satisfy this (1+1=2); a connected leg breaks the equality.
    const bool allHeldOrAlerting = c.held + c.alerting == c.n;
    if (!(c.held >= 1 && allHeldOrAlerting))
        removeService(row, SP_RETRIEVE, "all calls not on hold");
    // Alternate, unlike Reconnect, also accepts an alerting second call: connected=1, alerting=1,
    // held=0, n=2 passes here but fails the test for Reconnect.
    if (c.connected == 0 || (c.alerting == 0 && c.held == 0) || c.n < 2)
        removeService(row, SP_ALTERNATE, states);
    if (!(c.held == 1 && c.connected == 1 && c.n >= 2))
        removeService(row, SP_TRANSFER, states);
    // Looser than Transfer on the connected side: held=1, connected=2, n=3 keeps Conference but
    // loses Transfer, which demands exactly one connected leg.
    if (c.connected == 0 || c.held != 1 || c.n < 2)
        removeService(row, SP_CONFERENCE, states);
    if (c.connected != 1)
        removeService(row, SP_GENERATE_DIGITS, "not one call in connected");
    // A single call is never restricted here. With two or more, Consult needs exactly one alerting
    // or exactly one held leg, a uaCSTA device, and no isolated other call.
    if (permitted(row, SP_CONSULT) && c.n >= 2)
    {
        if (c.alerting == 1 || c.held == 1)
        {
            if (!supportsUaCsta(ctx, false))
                removeService(row, SP_CONSULT, "more than one call on non uaCSTA device");
            else if (cCstaCallContext::isOtherCallIsolated(&ctx))
                removeService(row, SP_CONSULT, "found ISOLATED call on uaCSTA device");
        }
        else
            removeService(row, SP_CONSULT, "more than one call with hold or alerting leg");
    }
    // One held call is tolerated; MakeCall goes from the second held call on.
    if (permitted(row, SP_MAKECALL) && c.held > 1)
        removeService(row, SP_MAKECALL, "num_calls_held greater than 1");
    // Two connected legs with nothing held or alerting lose Hold, while one connected plus one
    // alerting leg keep it. A device with a single call is not affected.
    if (c.n > 1 && c.held == 0 && c.alerting != 1)
        removeService(row, SP_HOLD, "more than one call with none on hold");
}

// Does two things: narrows the row while a consultation is under way, and maintains the stored
// mark by which a later computation recognises the call even when it is no longer in a held state.
void SPRule_ConsultationHold(const cCstaCallContext& ctx, tRow& row, const tLegs& legs)
{
    const bool heldState = ctx.m_connectionState == CSTA_HOLD || ctx.m_connectionState == CSTA_HOLDONHELD;
    const bool marked = has(ctx.m_flags, FLAG_CONSULTATION_HOLD);
    if (!heldState && !marked)
        return;
    const sLegCounts c = legs.counts;
    // Matches three legs with two held, or two legs unless both are held or exactly one is
    // alerting. So held=1, connected=1, n=2 narrows the row, and held=1, alerting=1, n=2 does not.
    if ((c.held == 2 && c.n == 3) || (c.n == 2 && c.held != 2 && c.alerting != 1))
    {
        tRow keep = spAllow({SP_CLEAR, SP_SSTRANSFER});
        if (!has(ctx.m_flags, CCFLAG_EXT_OND_CONSULTATION))
            keep[SP_SEAMLESS_HANDOVER] = true;
        RemoveUnpermittedServices(row, keep,
                                  "clearing all but clear and seamless handover because of consultation hold");
    }
    int32_t bits = FLAG_CONSULTATION_HOLD;
    // The mark is written while the held call is the device's only leg and removed on the first
    // run where that no longer holds. That run has already used the value read at the start, so
    // the narrowing above still took effect.
    if (c.n == 1 && heldState)
    {
        if (!marked)
            (void)cCstaCallContext::setCstaFlag(ctx.m_cstaCtxId, bits);
    }
    else if (marked)
        (void)cCstaCallContext::removeCstaFlag(ctx.m_cstaCtxId, bits);
}

void SPRule_PartnerInExternalONDCall(const cCstaCallContext& ctx, tRow& row, int legs, cPartnerOf& partnerOf)
{
    bool yes = false;
    // A return of 0 means yes. This context's own partner device is asked first; the device's
    // other call is consulted only if that says no and there are exactly two legs.
    if (cCstaCallContext::isPartnerDeviceInExternalONDConsultation(ctx.m_cstaCtxId) == 0)
    {
        CSTA_DET("SP: Removing Conf/SST/Xfer since partner to context %s is an external OND", ctx.m_cstaCtxId);
        yes = true;
    }
    else if (legs == 2)
    {
        bool found = false;
        const cCstaCallContext& partner = partnerOf.get(found);
        if (found && cCstaCallContext::isPartnerDeviceInExternalONDConsultation(partner.m_cstaCtxId) == 0)
        {
            CSTA_DET("SP: Removing Conf/SST/Xfer since partner to other context %s is an external OND",
                     partner.m_cstaCtxId);
            yes = true;
        }
    }
    if (yes)
        removeServices(row, {SP_CONFERENCE, SP_SSTRANSFER, SP_SILENT_HANDOVER, SP_SEAMLESS_HANDOVER, SP_TRANSFER},
                       "partner in ONDConsult");
}

void SPRule_TalkToYourself(const cCstaCallContext& ctx, tRow& row)
{
    // Runs even when the legs could not be read, since it depends only on the context's second
    // flag word.
    if (has(ctx.m_flags2, FLAG2_CALL_TO_YOURSELF))
        RemoveUnpermittedServices(row, spAllow({SP_ALTERNATE, SP_CLEAR, SP_RECONNECT}),
                                  "clearing all but cc of call to yourself");
}

void SPRule_HoldAndIsolated(const cCstaCallContext& ctx, tRow& row)
{
    if (has(ctx.m_flags, CCFLAG_ISOLATED_CALL_LEG))
        RemoveUnpermittedServices(row, spAllow({SP_CLEAR}), "setting only ClearConnection for ISOLATED call");
}

// The one rule that switches a service on. It has to stay last: SPRule_MultipleLegs, or the
// Clear-only list for an isolated call, would otherwise take Retrieve away again.
void SPRule_SetTempRetrieve(const cCstaCallContext& ctx, tRow& row)
{
    if (!has(ctx.m_flags, FLAG_RETRIEVE_INDICATION))
        return;
    row[SP_RETRIEVE] = true;
    CSTA_DET("SP: setting %s - CSTA_SVC indication that Retrieve must be allowed", spServiceName(SP_RETRIEVE));
    // The indication works once.
    int32_t bits = FLAG_RETRIEVE_INDICATION;
    (void)cCstaCallContext::removeCstaFlag(ctx.m_cstaCtxId, bits);
}
} // namespace

// Changes the row in place. Rules about the call's situation come first, then those that need leg
// counts, then the final overrides. Apart from the last rule they only remove, so a service must
// survive every rule that applies.
void FilterByRules(const cCstaCallContext& ctx, tSvcsPermittedRow& row)
{
    // The device's call legs; a pilot that is not also a member has none.
    tLegs legs;
    bool haveLegs = false;
    if (SpMlhgGroup(ctx.m_deviceDN) && !SpMlhgMember(ctx.m_deviceDN))
        haveLegs = false;
    else
    {
        // The context's own leg counts in the state the services are
        // computed for: an event asks for the state it enters before that
        // state is stored.
        const sOwnId own(ctx);
        // Returns 0 on success. Empty address and key fields are handed over as null, and only an
        // external OND passes its own context id.
        const int rc = cCstaCallContext::getDeviceLegs(
            ctx.m_deviceDN, legs, ctx.m_onsDevice[0] != '\0' ? ctx.m_onsDevice : nullptr,
            ctx.m_contactIPAddress[0] != '\0' ? ctx.m_contactIPAddress : nullptr, ctx.m_contactPort,
            externalOnd(ctx) ? ctx.m_cstaCtxId : "", ctx.m_keyId[0] != '\0' ? ctx.m_keyId : nullptr, kLegsLooked,
            own.text, ctx.m_connectionState);
        haveLegs = rc == 0;
        if (!haveLegs)
        {
            CSTA_DET("SP: getConnectionState for %s failed with err=%d", ctx.m_deviceDN, rc);
            // Drops whatever the failed call left behind, because SPRule_InConference and
            // SPRule_MonitoredCall receive legs even when haveLegs is false.
            legs = tLegs{};
        }
    }
    // Shared by the four rules that ask for the partner, so one computation looks it up at most
    // once, and not at all if no rule needs it.
    cPartnerOf partner(ctx);
    // In the null state these rules are skipped, while MakeCall, the leg counts and the closing
    // rules still apply.
    if (ctx.m_connectionState != CSTA_NULL)
    {
        SPRule_InServiceForAnswer(ctx, row);
        SPRule_BeforeEstablished(ctx, row);
        SPRule_InConference(ctx, row, legs);
        SPRule_MultipleContactCheck(ctx, row);
        SPRule_MonitoredCall(ctx, row, legs);
        SPRule_TwoExternalONDCallsWithoutConsult(ctx, row);
        SPRule_CallParked(ctx, row, partner);
        SPRule_CallBack(ctx, row);
        SPRule_Intercom(ctx, row, partner);
        SPRule_BroadCast(ctx, row, partner);
        SPRule_YRVOStaticRouting(ctx, row);
        SPRule_SeamlessHandover(ctx, row);
        SPRule_JoinCall(ctx, row);
        SPRule_UACSTANoAllowTalk(ctx, row);
    }
    SPRule_MakeCall(ctx, row);
    // Without legs the counts would all look like an idle device and strip services such as
    // Reconnect or Transfer, so these rules are left out and the row stays as the earlier ones
    // made it.
    if (haveLegs)
    {
        SPRule_MultipleLegs(ctx, row, legs);
        SPRule_ConsultationHold(ctx, row, legs);
        SPRule_PartnerInExternalONDCall(ctx, row, legs.counts.n, partner);
    }
    SPRule_TalkToYourself(ctx, row);
    SPRule_HoldAndIsolated(ctx, row);
    SPRule_SetTempRetrieve(ctx, row);
    CSTA_DET("SP: after filter by rules:%s", spRowText(row).c_str());
}
