// The call detail record at a completed call transfer. The record of the call
// so far is closed (the transfer's thread id, the closing time, the duration
// of an answered call) and sent, with the call-forwarding records when the
// call has any; then it is cleared and opened again for the call that goes
// on: the transfer's global call and thread ids, a new start time, the same
// traffic type, party ids and SIP endpoints (exchanged where the transfer
// turned the call round) and new numbers.
#include "UceItsCdr.h"

#include <cstring>
#include <string>
#include <sys/time.h>
#include <vector>

#include "OpTime.h"
#include "SvcUtility.h"
#include "UceAsCdr.h"
#include "UceDisplay.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceFacility.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"
#include "UceTrace.h"
#include "UscCDRClient.h"
#include "cUceRWCallContext.h"

// Splits one call detail record into two when a transfer completes, reported either by a multi-way
// call info event or by a facility message. Both paths keep the same order: keep() copies out what
// must survive, closeAndSend() finishes and sends the old record, open() clears and restarts it,
// and then parties, endpoints, answer time and numbers are filled in. The record lives in
// UceRWcontext and is reused in place, so old values have to be read before open(). Without a
// buffered outgoing SETUP, neither path sends or clears the record.
#define CDR_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

sCtCdrCounts gCtCdrCounts;

namespace {
constexpr size_t kEndpointChars = 48;
constexpr size_t kDnChars = 127;
// The facility path cuts the redirect and called numbers to this length; the numbers of the event
// path are cut at kDnChars.
constexpr size_t kFacilityDnChars = 31;
constexpr uint8_t kAttemptCompleted = 0;
constexpr uint8_t kCompleteNormalClearing = 16;
constexpr int32_t kCallForwardingService = 12;

// Completes the "%cTS" of the trace texts: 'I' gives ITS and 'O' gives OTS.
char halfCall(bool fromIts) { return fromIts ? 'I' : 'O'; }
const char* ctxName() { return ctxToStr(UceCurrCtxname); }

// The time of day; false when it cannot be read.
bool now(wibtimeval_s& out)
{
    struct timeval tv {};
    if (wibGettimeofday(&tv) == -1) return false;
    out.tv_sec = static_cast<int32_t>(tv.tv_sec);
    out.tv_usec = static_cast<int32_t>(tv.tv_usec);
    return true;
}

// Zero in both parts stands for "no time set" throughout, so a zero answer time means that the
// call was not answered.
bool isZero(const wibtimeval_s& t) { return t.tv_sec == 0 && t.tv_usec == 0; }

wibtimeval_s answerTime(const UscCDR& cdr)
{
    return wibtimeval_s{static_cast<int32_t>(cdr.m_answerTimeSec), cdr.m_answerTimeUsec};
}

void setAnswerTime(UscCDR& cdr, const wibtimeval_s& t)
{
    cdr.m_answerTimeSec = t.tv_sec;
    cdr.m_answerTimeUsec = t.tv_usec;
}

// The answer time of the new record is the moment of the transfer (unless one
// is written already); the record is then not released yet.
void answerNow(UscCDR& cdr)
{
    wibtimeval_s t;
    // An answer time already present is kept, and the clock is then not read. If the clock fails,
    // the release time stays untouched too, so the two fields change together or not at all.
    if (!isZero(answerTime(cdr)) || !now(t)) return;
    setAnswerTime(cdr, t);
    cdr.m_subReleaseTime = wibtimeval_s{};
}

// A copy of an endpoint text: at most 48 characters, ending at a NUL or at
// the first comma (a comma would split the record's text form).
std::string commaFiltered(const char* text)
{
    std::string out;
    // The index is tested before the character is read, so a text of 48 characters without a NUL
    // is not read beyond them. "abc,def" gives "abc".
    for (size_t i = 0; i < kEndpointChars && text[i] != '\0'; ++i) {
        if (text[i] == ',') {
            CDR_TRACE(3, "CDR - Comma found in strncpyCommaFilter(), length=%u, string='%.48s'",
                      static_cast<unsigned>(kEndpointChars), text);
            break;
        }
        out += text[i];
    }
    return out;
}

std::string cut(std::string_view text, size_t chars) { return std::string(text.substr(0, chars)); }

// The transfer's ids and call status, from either kind of report.
struct sTransfer
{
    int32_t gidSequence = -1;
    std::string gidNode;
    int32_t tidSequence = -1;
    std::string tidNode;
    int32_t callStatus = 0;
};

// Brings both kinds of report to one form, so that closeAndSend() and open() need not know which
// one came. The node names are read within the size of their fields, cut to 10 characters and held
// as strings, independent of the event or message they came from.
sTransfer transferOf(const sGIDData& gid, const sTIDData& tid, int32_t callStatus)
{
    sTransfer t;
    t.gidSequence = gid.globalCallIDSequence;
    t.gidNode = cut(uceGetText(gid.m_node, sizeof gid.m_node), 10);
    t.tidSequence = tid.threadIDSequence;
    t.tidNode = cut(uceGetText(tid.m_node, sizeof tid.m_node), 10);
    t.callStatus = callStatus;
    return t;
}

// What is kept across the clearing of the record.
struct sKept
{
    int32_t trafficType = 0;
    UscPartyEnum origPartyId = USC_PARTY_UNKNOWN;
    UscPartyEnum termPartyId = USC_PARTY_UNKNOWN;
    std::string ingress;
    std::string egress;
    wibtimeval_s oldAnswerTime;
};

// Has to run before open(), whose clearCDR() wipes the record. The endpoints are copied as strings
// because setEgressIngress() later writes into the very fields they come from.
sKept keep(const UscCDR& cdr)
{
    sKept k;
    k.trafficType = cdr.m_trafficType;
    k.origPartyId = static_cast<UscPartyEnum>(cdr.m_origPartyId);
    k.termPartyId = static_cast<UscPartyEnum>(cdr.m_termPartyId);
    k.ingress = commaFiltered(cdr.m_ingressSIPEndpoint);
    k.egress = commaFiltered(cdr.m_egressSIPEndpoint);
    k.oldAnswerTime = answerTime(cdr);
    return k;
}

void copyNode(char* field, std::size_t size, const std::string& node)
{
    // The whole field is cleared first, so a shorter name leaves no rest of the previous one. A
    // name as long as the field or longer is cut to size - 1, which keeps the last byte NUL: 10
    // characters in a 10-byte field would store 9.
    std::memset(field, 0, size);
    std::memcpy(field, node.data(), node.size() < size ? node.size() : size - 1);
}

// Closes the record with the transfer's thread id and sends it.
void closeAndSend(UscCDR& cdr, const sTransfer& t, bool fromIts, bool facility)
{
    // The old record takes over the transfer's thread id but keeps its own global call id; the new
    // global call id comes in with open().
    copyNode(cdr.m_tidNode, sizeof cdr.m_tidNode, t.tidNode);
    cdr.setGlobalThreadIDSequence(t.tidSequence);
    if (facility)
        CDR_TRACE(5, "%cTS: TID IDNode = %s and IDSequence = %d upated in CDR", halfCall(fromIts), t.tidNode.c_str(),
                  t.tidSequence);
    wibtimeval_s closing;
    if (now(closing)) cdr.setSubReleaseTime(closing);
    const wibtimeval_s answered = answerTime(cdr);
    // A call that was not answered gets no duration. For an answered one the release time is read
    // back from the record; if it is zero, the clock is tried once more, and without an end time
    // the duration is left alone.
    if (!isZero(answered)) {
        wibtimeval_s end = cdr.m_subReleaseTime;
        if (isZero(end) && !now(end)) end = wibtimeval_s{};
        if (!isZero(end)) cdr.setCallDuration(answered, end);
    }
    cdr.setAttempt(kAttemptCompleted);
    cdr.setComplete(kCompleteNormalClearing);
    bool sent = false;
    // The forwarding flag selects the form of sending. Without it the additional id is updated and
    // the record goes out alone. With it the forwarding records are collected and sent along, and
    // the presence of the forwarding service is updated after that, whether or not the send
    // succeeded.
    if ((cdr.m_flags & USC_CDR_FLAG_CALL_FORWARDING) == 0) {
        svcUtility::updateAdditionalMDR_ID(cdr);
        sent = CDRClient.sendCDR(cdr);
    } else {
        std::vector<UscCallForwardCdr> list;
        svcUtility::getCfCdrList(list);
        sent = CDRClient.sendCDR(cdr, list);
        if (facility)
            CDR_TRACE(5, "ITS: Call Forwarding CDRs sent as well");
        else
            CDR_TRACE(5, "%cTS:  Call Forwarding CDRs sent as well", halfCall(fromIts));
        svcUtility::updateAndCheckSvcPresence(kCallForwardingService);
    }
    // A failed send is counted and traced but does not hold up the caller, which goes on to open()
    // and clears the record. It is not sent again here.
    if (!sent) {
        ++gCtCdrCounts.failedSends;
        CDR_TRACE(2, "%cTS(%s): the record of the call before the transfer could not be sent", halfCall(fromIts),
                  ctxName());
    }
}

// Opens the record of the call after the transfer.
void open(UscCDR& cdr, const sTransfer& t, const sKept& k)
{
    // Has to come first, as it would wipe what the lines below write. The numbers, parties and
    // endpoints are left for the caller to fill in.
    cdr.clearCDR();
    copyNode(cdr.m_gidNode, sizeof cdr.m_gidNode, t.gidNode);
    cdr.setGlobalCallIDSequence(t.gidSequence);
    copyNode(cdr.m_tidNode, sizeof cdr.m_tidNode, t.tidNode);
    cdr.setGlobalThreadIDSequence(t.tidSequence);
    wibtimeval_s start;
    // A failed clock read is tried a second time; after two failures the start time stays as
    // clearCDR() left it.
    if (now(start) || now(start))
        cdr.m_startTime = start;
    else
        CDR_TRACE(4, "CDR - setStartTime failed");
    UscCDR::copy(cdr.m_hostName, sizeof cdr.m_hostName, UCE_localHostName);
    // Copies as many bytes as m_callId holds and adds no NUL, so contextName must be at least that
    // long.
    std::memcpy(cdr.m_callId, UceCurrCtxname.contextName, sizeof cdr.m_callId);
    cdr.m_trafficType = k.trafficType;
}

// The number of a side's internal display; none when it cannot be read.
bool displayNumber(uceModelID_t side, std::string& out)
{
    sUceDisplayInfo display;
    display.init();
    // On failure out stays as the caller set it, so the result is needed to tell an unreadable
    // display from an empty number.
    if (UceRWcontext->getInternalDisplay(display, side) != 1) return false;
    out = std::string(display.m_number.m_numInfo.m_number.getDn());
    return true;
}

std::string addressText(const sUceGenericAddressElement& address)
{
    char text[128] = {};
    address.get(text, sizeof text);
    return text;
}

// Returns null when the context gives no buffered SETUP, and both update functions then stop
// before they change the record. The pointer is borrowed: the callers read from it and do not free
// it.
cUceSetup* bufferedSetup()
{
    cUceSetup* setup = nullptr;
    if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0) return nullptr;
    return setup;
}
}  // namespace

// The ids come in by value, so an exchange cannot overwrite one before it is used. With 1 and 2
// and swap set, the originating id becomes 2 and the terminating id 1.
void setOrigTermPartyId(UscPartyEnum origPartyId, UscPartyEnum termPartyId, bool swap)
{
    CDR_TRACE(5, "setOrigTermPartyId origPartyId: %d, termPartyId: %d, swap: %d", origPartyId, termPartyId, swap ? 1 : 0);
    if (UceRWcontext == nullptr) return;
    UscCDR& cdr = UceRWcontext->getCDR();
    cdr.m_origPartyId = swap ? termPartyId : origPartyId;
    cdr.m_termPartyId = swap ? origPartyId : termPartyId;
}

// Without swap, first is the egress and second the ingress endpoint. A null or empty text leaves
// its field as it was. The texts must not point into the record's own endpoint fields: the egress
// field is written before the ingress text is read, so an exchange would copy the new value back.
// The callers pass the copies held in sKept.
void setEgressIngress(const char* first, const char* second, bool swap)
{
    if (UceRWcontext == nullptr) return;
    UscCDR& cdr = UceRWcontext->getCDR();
    const char* egress = swap ? second : first;
    const char* ingress = swap ? first : second;
    // Drops square brackets while copying, so "[ab]:5" becomes "ab:5". The limit counts characters
    // read, brackets included. With 48 plain characters the NUL lands at index 48, so the field
    // needs 49 bytes.
    auto setAddress = [](char* field, const char* text) {
        size_t out = 0;
        for (size_t i = 0; i < kEndpointChars && text[i] != '\0'; ++i)
            if (text[i] != '[' && text[i] != ']') field[out++] = text[i];
        field[out] = '\0';
    };
    if (egress != nullptr && egress[0] != '\0') {
        setAddress(cdr.m_egressSIPEndpoint, egress);
        CDR_TRACE(5, " FRN1874, setEgress= %s", cdr.m_egressSIPEndpoint);
    }
    if (ingress != nullptr && ingress[0] != '\0') {
        setAddress(cdr.m_ingressSIPEndpoint, ingress);
        CDR_TRACE(5, "FRN1874, setIngress= %s", cdr.m_ingressSIPEndpoint);
    }
}

// Handles a transfer reported by an event. The parameter fromIts names the half call that saw it,
// and swap is the caller's view of whether A and B change places, which is still adjusted below.
// An unexpected type or a missing SETUP leaves the record untouched.
void mwcInfoCtComp_updateCDR(UceCallEvent* event, UceDistributor*, bool swap, bool fromIts)
{
    if (event == nullptr || UceRWcontext == nullptr) return;
    const char hc = halfCall(fromIts);
    const sUceMWCInfo info = event->data_as<sUceMWCInfo>();
    const int32_t type = info.m_multiWayCallInfoType;
    if (type != UCE_MWCI_CT_COMPLETE_PRIMARY && type != UCE_MWCI_CT_COMPLETE_SECONDARY) {
        CDR_TRACE(3, "%cTS: unexpected multiWayCallInfoType", hc);
        return;
    }
    cUceRWCallContext* ctx = UceRWcontext;
    UscCDR& cdr = ctx->getCDR();
    const sTransfer t = transferOf(info.m_gidData, info.m_tidData, info.m_mwciSpeData.m_ctComplete.callStatus);
    CDR_TRACE(5, "%cTS:  mwcInfoCtComp_updateCDR", hc);
    CDR_TRACE(5, "%cTS(%s):  TIDNode = %s and TIDSequence = %d  GIDNode = %s and GIDSequence = %d", hc, ctxName(),
              t.tidNode.c_str(), t.tidSequence, t.gidNode.c_str(), t.gidSequence);
    CDR_TRACE(5, "%cTS:  m_CDR.getIngressSIPEndpoint = %s and getEgressSIPEndpoint = %s", hc,
              cdr.getIngressSIPEndpoint(), cdr.getEgressSIPEndpoint());
    const sKept k = keep(cdr);
    const cUceSetup* setup = bufferedSetup();
    if (setup == nullptr) {
        CDR_TRACE(3, "%cTS:  Received MWCInfo but NOT processing B-C CDR", hc);
        return;
    }
    closeAndSend(cdr, t, fromIts, false);
    open(cdr, t, k);
    CDR_TRACE(5, "%cTS:  Transferred Node.  callType = %d callStatus = %d", hc, type, t.callStatus);

    // The new record's numbers and parties by the kind of transfer and the
    // half call that saw it.
    const bool primary = type == UCE_MWCI_CT_COMPLETE_PRIMARY;
    // The caller's flag is inverted for a primary completion seen by ITS and a secondary one seen
    // by OTS, and used as given for the other two pairs. With swap false, primary from ITS gives
    // true and the parties are exchanged, while primary from OTS gives false and they stay.
    const bool effectiveSwap = (primary == fromIts) ? !swap : swap;
    // The display of one side is paired with a number from the buffered SETUP: ITS takes side 0
    // and the called party, OTS takes side 1 and the calling party.
    const uceModelID_t displaySide = fromIts ? 0 : 1;
    std::string displayDn;
    const bool haveDisplay = displayNumber(displaySide, displayDn);
    const std::string setupDn =
        fromIts ? addressText(setup->m_calledParty) : addressText(setup->m_callingParty.m_address);
    // Primary: the SETUP's number is the new originating party; secondary: the
    // display's number is.
    const bool haveOrig = primary ? true : haveDisplay;
    // The number from the SETUP counts as present even when it is empty. A display that cannot be
    // read leaves its field as open() cleared it, without holding back the other number.
    const bool haveDest = primary ? haveDisplay : true;
    const std::string& origDn = primary ? setupDn : displayDn;
    const std::string& destDn = primary ? displayDn : setupDn;
    const char* swapped = effectiveSwap ? "are" : "not";
    if (primary && !fromIts)
        CDR_TRACE(5, "%cTS:  CT_COMPLETE_PRIMARY; AB %s swapped", hc, swapped);
    else if (primary)
        CDR_TRACE(5, "%cTS:  CT_COMPLETE_PRIMARY.  AB %s swapped", hc, swapped);
    else
        CDR_TRACE(5, "%cTS:  CT_COMPLETE_SECONDARY.  AB %s swapped", hc, swapped);
    setOrigTermPartyId(k.origPartyId, k.termPartyId, effectiveSwap);
    setEgressIngress(k.egress.c_str(), k.ingress.c_str(), effectiveSwap);
    // The business group of the party that is now the originating
    // (primary) or terminating (secondary) one.
    if (primary)
        storeOrigBG_CDRData(ctx, fromIts);
    else
        storeTermBG_CDRData(ctx, !fromIts);

    // For a primary completion the call status decides, with 0 meaning answered. For a secondary
    // one the status is not looked at: what counts is whether the call before the transfer had
    // been answered. That has to come from k.oldAnswerTime, because the record's own answer time
    // is cleared by now.
    if (primary && t.callStatus == 0) {
        CDR_TRACE(5, "%cTS:  Set answerTime ctComp(primary, answer)", hc);
        answerNow(cdr);
    } else if (!primary) {
        if (isZero(k.oldAnswerTime)) {
            CDR_TRACE(5, "%cTS:  Skip answerTime ctComp(secondary, answer).  SemiAttended transfer!", hc);
        } else {
            answerNow(cdr);
            CDR_TRACE(5, "%cTS:  Set answerTime ctComp(secondary, answer).  Attended transfer!", hc);
        }
    }
    if (haveOrig) {
        CDR_TRACE(5, "%cTS:  FRN1874 -- origDN= %s ", hc, origDn.c_str());
        cdr.setOrigDN(cut(origDn, kDnChars).c_str());
    }
    if (haveDest) {
        CDR_TRACE(5, "%cTS:  FRN1874 -- destDN= %s", hc, destDn.c_str());
        cdr.setDestDN(cut(destDn, kDnChars).c_str());
    }
}

// The counterpart of mwcInfoCtComp_updateCDR for a facility message, where type 0 is the primary
// and type 1 the secondary completion. The exchange of the parties is worked out here from the
// type and fromA, not handed in by the caller.
void facilityCtComp_updateCDR(const cUceFacility& facility, UceDistributor*, bool fromIts, bool fromA)
{
    if (UceRWcontext == nullptr) return;
    const char hc = halfCall(fromIts);
    const int32_t type = facility.m_facilityCallInfoType;
    // Only the two completion kinds carry a record update; anything else
    // (also a negative value from a peer) changes nothing.
    if (type != 0 && type != 1) {
        CDR_TRACE(3, "%cTS: unexpected facilityCallInfoType", hc);
        return;
    }
    cUceRWCallContext* ctx = UceRWcontext;
    UscCDR& cdr = ctx->getCDR();
    CDR_TRACE(5, "%cTS: FRN2010 facilityCtComp_updateCDR() for %s m_CDR.getIngressSIPEndpoint = %s and getEgressSIPEndpoint = %s",
              hc, fromA ? "FacilityA" : "FacilityB", cdr.getIngressSIPEndpoint(), cdr.getEgressSIPEndpoint());
    const sKept k = keep(cdr);
    const cUceSetup* setup = bufferedSetup();
    if (setup == nullptr) {
        CDR_TRACE(3, "%cTS: FRN2010, received FacilityCT; but NOT processing B-C CDR", hc);
        return;
    }
    const sTransfer t = transferOf(facility.m_gidData, facility.m_tidData, facility.m_callStatus);
    CDR_TRACE(5, "%cTS: facilityCtComp_updateCDR", hc);
    CDR_TRACE(5, "%cTS(%s): FRN2010, TIDNode = %s and TIDSequence = %d GIDNode = %s and GIDSequence = %d", hc, ctxName(),
              t.tidNode.c_str(), t.tidSequence, t.gidNode.c_str(), t.gidSequence);
    CDR_TRACE(5, "%cTS: FRN2010, m_CDR.getIngressSIPEndpoint = %s and getEgressSIPEndpoint = %s", hc,
              cdr.getIngressSIPEndpoint(), cdr.getEgressSIPEndpoint());
    // Read ahead of open(), which clears both. The originating number goes on into the new record
    // for a primary completion from FacilityB; the destination number serves the trace alone.
    const std::string keptOrigDn = cut(uceGetText(cdr.m_origDN, sizeof cdr.m_origDN), kDnChars);
    const std::string keptDestDn = cut(uceGetText(cdr.m_destDN, sizeof cdr.m_destDN), kDnChars);
    CDR_TRACE(5, "%cTS: FRN2010, Current CDR, OrigDN = %s and destDN=%s ", hc, keptOrigDn.c_str(), keptDestDn.c_str());
    closeAndSend(cdr, t, fromIts, true);
    open(cdr, t, k);
    CDR_TRACE(5, "%cTS: FRN2010, Transferred Node; callType = %d callStatus = %d", hc, type, t.callStatus);

    const std::string redirectDn = cut(facility.m_redirectDn.m_dn.getDn(), kFacilityDnChars);
    const std::string calledDn = cut(addressText(setup->m_calledParty), kFacilityDnChars);
    std::string origDn;
    std::string destDn;
    bool effectiveSwap = false;
    // Take a called number of 200 in the SETUP, a redirect number of 300 and an old originating
    // number of 100. Type 1 records 300 to 200, exchanging the parties unless the facility came
    // from A. Type 0 from A records 200 to 300 with the parties exchanged. Type 0 from B records
    // 100 to 300 without an exchange.
    if (type == 1) {
        origDn = redirectDn;
        destDn = calledDn;
        effectiveSwap = !fromA;
        CDR_TRACE(5, "%cTS: FRN2010, CT_COMPLETE_SECONDARY origDN=redirectDN(%s), destDN=destDN(%s)", hc,
                  origDn.c_str(), destDn.c_str());
    } else if (fromA) {
        origDn = calledDn;
        destDn = redirectDn;
        effectiveSwap = true;
        CDR_TRACE(5, "%cTS: FRN2010, CT_COMPLETE_PRIMARY FacilityA origDN=destDN(%s), destDN=redirectDN(%s)", hc,
                  origDn.c_str(), destDn.c_str());
    } else {
        origDn = keptOrigDn;
        destDn = redirectDn;
        CDR_TRACE(5, "%cTS: FRN2010, CT_COMPLETE_PRIMARY FacilityB origDN=origDN(%s), destDN=redirectDN(%s)", hc,
                  origDn.c_str(), destDn.c_str());
        CDR_TRACE(5, "%cTS: FRN2010; CT_COMPLETE_PRIMARY; FacilityB AB are not swapped", hc);
    }
    setOrigTermPartyId(k.origPartyId, k.termPartyId, effectiveSwap);
    setEgressIngress(k.egress.c_str(), k.ingress.c_str(), effectiveSwap);

    if (type == 1) {
        if (isZero(k.oldAnswerTime)) {
            CDR_TRACE(5, "ITS: FRN2010; skip answerTime ctComp(secondary, answer)...semiAttended transfer!");
        } else {
            CDR_TRACE(5, "ITS: FRN2010; set answerTime ctComp(secondary, answer)...attended transfer!");
            answerNow(cdr);
        }
    } else if (t.callStatus == 0) {
        CDR_TRACE(5, "ITS: FRN2010; set answerTime ctComp(primary, answer)");
        answerNow(cdr);
    }
    // The numbers are written as a pair: if one is empty, both fields stay as open() cleared them.
    // The event path decides on the two separately.
    if (!origDn.empty() && !destDn.empty()) {
        cdr.setOrigDN(origDn.c_str());
        cdr.setDestDN(destDn.c_str());
        CDR_TRACE(5, "%cTS: FRN2010, origDN= %s  destDN= %s", hc, origDn.c_str(), destDn.c_str());
    }
}
