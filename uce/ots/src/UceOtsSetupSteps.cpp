// Steps of the SETUP to the B side that only the SETUP path takes: the
// tunnelled data, the lawful-interception record of a content leg, the
// phone's own forwarding on no answer, hot desking, distinctive ringing,
// precedence of a recording leg and subscriber call trace.
#include "UceOtsSetupSteps.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "OpLog.h"
#include "OpRttCallTrace.h"
#include "QuvMainParms.h"
#include "RssSubscriber.h"
#include "UceSubscriberReads.h"
#include "SvcRouting.h"
#include "SvcServicesContext.h"
#include "SvcSetupHelpers.h"
#include "SvcUtility.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceOtsModel.h"
#include "UceParameterManagement.h"
#include "UceSetup.h"
#include "UceTrace.h"
#include "XlaAnalyze.h"
#include "cUceRWCallContext.h"

// Finishes an outgoing SETUP in small steps that read the current call through UceRWcontext and
// set fields of the SETUP together with the presence bits that announce them. Some steps depend on
// others: populateLIMime empties the PDU that populatePduInfo fills, so it has to come later, and
// handlePhoneCFDA and otsSubscriberCallTrace read the called party that otsHotDesking may have
// replaced. Distinctive ringing takes the called number from the buffered SETUP instead and so
// does not see that change. copyText and partyDigits bring texts of differing length into bounded,
// terminated buffers.
#define OTS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

namespace {
constexpr uint64_t kInd2NoPduCopy = 0x8;
constexpr uint64_t kInd3PhoneCfda = 0x800000;
// Mode 2 opens both the interception record and the case id as calling party; mode 3 opens the
// record only.
constexpr int32_t kCaleaContentLegMode = 2;
constexpr int32_t kSormMode = 3;
constexpr uint16_t kPduItemLiRecord = 2;
constexpr int32_t kHdRouteEndpoint = 3;
constexpr int32_t kSrsService = 104;
constexpr uint64_t kParamDrParty = UCE_MSGPARAM_DR_PARTY;
constexpr uint64_t kExt1NoDrLookup = 1ull << 23;
// Characters without the NUL, hence the kDnMax + 1 buffers below.
constexpr int kDnMax = 31;

// The lawful-interception record a content leg's SETUP carries (80 bytes).
struct sLiRecord
{
    char caseId[25];
    char zero25;
    // Ten digits and a NUL, the width that %010u gives in populateLIMime.
    char timeStamp[11];
    char eventCount[11];
    char networkElementId[16];
    int32_t direction;
    // Four characters of network identity, four hex digits and a NUL; stays zero when the identity
    // is not four characters long.
    char cugInterlockCode[9];
    char zero77[3];
};
// The record is put into the PDU as raw bytes, so its layout is part of the message. The asserts
// stop the build when a changed member would move the ones after it: 25 + 1 puts timeStamp at 26,
// and 26 + 11 puts eventCount at 37.
static_assert(sizeof(sLiRecord) == 80);
static_assert(offsetof(sLiRecord, timeStamp) == 26);
static_assert(offsetof(sLiRecord, eventCount) == 37);
static_assert(offsetof(sLiRecord, networkElementId) == 48);
static_assert(offsetof(sLiRecord, direction) == 64);
static_assert(offsetof(sLiRecord, cugInterlockCode) == 68);

const char* setupCtxName() { return ctxToStr(UceCurrCtxname); }

// Copies at most `max` characters of text (itself at most `size` bytes
// long) into out, NUL-terminated.
void copyText(char* out, const char* text, std::size_t size, std::size_t max)
{
    // size bounds the read, so a field filled to its end without a NUL is handled. The write takes
    // up to max + 1 bytes: "12345" with max 3 leaves "123" and a NUL.
    const std::size_t n = ::strnlen(text, size);
    const std::size_t k = n < max ? n : max;
    std::memcpy(out, text, k);
    out[k] = '\0';
}

// True when the subscriber `dn` (at most 41 characters) has distinctive
// ringing assigned.
bool drAssigned(const char* dn)
{
    RSS::SubscriberSvc rec;
    // A number too long for m_SubscriberID is refused here, which is what lets the strcpy below
    // fit.
    if (dn == nullptr || dn[0] == '\0' || std::strlen(dn) >= sizeof rec.m_SubscriberID) return false;
    std::strcpy(rec.m_SubscriberID, dn);
    // A failed read counts as not assigned.
    return uceReadSubscriber(rec) == RSS::RSS_OK && rec.m_DrAssigned != 0;
}

// The number of a party as the SETUP's digits field holds it: the digits of
// an E.164 address, the user part of a SIP URL (at most 31 characters);
// empty for an address of another kind.
void partyDigits(const sUceGenericAddressElement& party, char (&out)[kDnMax + 1])
{
    // Set first, so an address of another kind comes out as an empty string that callers can test
    // for.
    out[0] = '\0';
    if (party.m_addressType == UCE_ADDRESS_TYPE_E164)
        copyText(out, party.m_e164.m_digits, sizeof party.m_e164.m_digits, kDnMax);
    else if (party.m_addressType == UCE_ADDRESS_TYPE_SIPURL)
        copyText(out, party.m_url.m_user, sizeof party.m_url.m_user, kDnMax);
}

bool srsActive(cUceRWCallContext* ctx) { return ctx->getSVCStateInfo().isServiceActiveInAnySlot(kSrsService); }
}  // namespace

void populatePduInfo(cUceSetup& out, const cUceSetup* buffered, bool is3pcc)
{
    cUceRWCallContext* ctx = UceRWcontext;
    // Cleared before anything is decided, so that a path that copies nothing leaves a SETUP
    // without PDU and with zero sgm values.
    out.m_pduLength = 0;
    out.m_sgmIndex = 0;
    out.m_sgmLength = 0;
    if (!ctx->checkStatusIndication2(kInd2NoPduCopy)) {
        const uint32_t pdu = buffered->m_pduLength;
        // The length is checked before it is used as a copy size. Zero passes silently as no PDU;
        // a length above kCapacity is counted in gOtsCounts and the SETUP goes on without the
        // data.
        if (pdu >= 1 && pdu <= cUcePduInfo::kCapacity) {
            OTS_TRACE(5, "OTS:  Copy PDU from orig Setup message to outgoing Setup message");
            out.m_pduLength = pdu;
            out.m_sgmIndex = buffered->m_sgmIndex;
            out.m_sgmLength = buffered->m_sgmLength;
            // Copies the used bytes only: a PDU of 200 bytes copies 200, and the rest of out's
            // area is left as it was.
            std::memcpy(&out.m_pduInfo, &buffered->m_pduInfo, pdu);
        } else if (pdu > cUcePduInfo::kCapacity) {
            ++gOtsCounts.droppedPdus;
            OTS_TRACE(2, "OTS(%s):  PDU of %u bytes left out of the Setup message", setupCtxName(), pdu);
        }
    }
    if (is3pcc) {
        // Runs whether or not the PDU was copied; the result is only traced.
        const int rc = ctx->getBuffMsgList().deleteMsgWithId(UCE_MSGTYPE_PROGRESS);
        OTS_TRACE(5, "OTS:  3PCC Call.  Deleting buffered Progress message: del_prog_rc=%d", rc);
    }
    OTS_TRACE(5, "OTS:  PDU length: %d, SGM length: %d, SGM Index: %d", out.m_pduLength, out.m_sgmLength,
              out.m_sgmIndex);
}

// Asks the parameter store on each call, unlike the mode kept in QuvMainParms. A missing store or
// a failed read counts as not SORM.
bool checkSORMMode()
{
    static const char kKey[] = "Quv/Service/CALEA/CALEAWorkingMode";
    int32_t mode = 0;
    if (UceParameterManagement == nullptr || !UceParameterManagement->getParameterIntegerValue(kKey, mode)) {
        OTS_TRACE(2, "OTS(%s) LEA: SORMModeOperation(): Failed to get ParameterStringValue '%s'...", setupCtxName(), kKey);
        return false;
    }
    return mode == kSormMode;
}

void populateLIMime(const cUceSetup* buffered, cUceSetup* out)
{
    // Three conditions: mode 2 or SORM, surveillance equal to 1, and the MIME not blocked. The
    // parameter store is asked only when the mode is not 2. Past this point buffered must point to
    // a message.
    if (!((QuvMainParms.caleaWorkingMode == kCaleaContentLegMode || checkSORMMode()) &&
          QuvMainParms.caleaSurveillance == 1 && !QuvMainParms.caleaLIMimeBlock))
        return;
    OTS_TRACE(5, "OTS:  populateLIMime - LI Mime preparation");
    sLiRecord rec;
    // The full 80 bytes go into the message, so the bytes behind short texts and the filler
    // members have to be zero.
    std::memset(&rec, 0, sizeof rec);
    sClccInfo clcc;
    UceRWcontext->getClccInfo(clcc);
    copyText(rec.caseId, clcc.m_caseId, sizeof clcc.m_caseId, sizeof rec.caseId);
    // copyText wrote a NUL into byte 25 at most, which stays zero.
    std::string neid;
    // The registered element id wins; cmsElementId is the fallback when the store is missing, the
    // read fails or the value is empty.
    if (UceParameterManagement == nullptr ||
        !UceParameterManagement->getParameterStringValue("Quv/Main/ESNetworkElementID", neid)) {
        OTS_TRACE(5, "OTS:  getParameterStringValue returned false, NEID info not updated");
        neid.clear();
    } else if (neid.empty()) {
        OTS_TRACE(5, "OTS:  Parameter string esNetworkElementID is empty, NEID info not updated");
    }
    if (neid.empty()) neid = std::string(QuvMainParms.cmsElementId, ::strnlen(QuvMainParms.cmsElementId, sizeof QuvMainParms.cmsElementId));
    copyText(rec.networkElementId, neid.c_str(), neid.size(), 15);
    OTS_TRACE(5, "OTS:  LI Mime preparation - CaseId: (%s) ElementId: (%s)", rec.caseId, rec.networkElementId);
    // Zero-padded to ten digits, enough for the largest 32-bit value: 1234 becomes 0000001234.
    std::snprintf(rec.timeStamp, sizeof rec.timeStamp, "%010u", clcc.m_timeStamp);
    std::snprintf(rec.eventCount, sizeof rec.eventCount, "%010u", clcc.m_eventCount);
    OTS_TRACE(5, "OTS:  LI Mime preparation - Timestamp: (%s) EventCount: (%s)", rec.timeStamp, rec.eventCount);
    rec.direction = buffered->m_interceptionDirection;
    OTS_TRACE(5, "OTS:  LI Mime preparation - Direction: (%d)", rec.direction);
    sCugInterlockCode& cug = clcc.m_cugInterlockCode;
    // The identity is four characters and a NUL. A nonzero fifth byte is reported and then reset
    // in the local clcc, so that the strlen below ends within the field.
    if (cug.cugNetworkIdentity[4] != '\0') {
        OTS_TRACE(3, "OTS: Possible wild write to cugInterlockCode.cugNetworkIdentity found, last byte non-zero (%d), "
                     "resetting to zero",
                  cug.cugNetworkIdentity[4]);
        // One byte more than is copied, so the five raw bytes are printed with a NUL behind them.
        char shown[6] = {};
        std::memcpy(shown, cug.cugNetworkIdentity, 5);
        OpLogReport("src/uceOtsFsmRoutines", __LINE__, 29, 3, 0x320007, "UCE-OTS: PopulateLIMime has bad CUG_NI [%s]",
                    shown);
        cug.cugNetworkIdentity[4] = '\0';
    }
    if (std::strlen(cug.cugNetworkIdentity) == 4) {
        // Identity 1234 with interlock code 0x1F gives 1234001F: eight characters and the NUL,
        // which fill the nine bytes.
        std::snprintf(rec.cugInterlockCode, sizeof rec.cugInterlockCode, "%.4s%04X", cug.cugNetworkIdentity,
                      static_cast<unsigned>(cug.interlockCode));
        OTS_TRACE(5, "OTS: LI Mime preparation - CugInterlockCode: (%s)", rec.cugInterlockCode);
    }
    OTS_TRACE(5, "OTS:  LI Mime preparation - Add to PDU");
    // Throws away any data that populatePduInfo copied. Called in the other order, that function
    // would reset the length and the record would be lost.
    out->m_pduInfo.init();
    out->m_pduInfo.addPduItem(kPduItemLiRecord, &rec, sizeof rec, 0);
    out->m_pduLength = out->m_pduInfo.length();
    OTS_TRACE(5, "OTS:  LI Mime preparation - All data populated");
}

// Can only clear the mark, not set it. The mark goes when the services context is missing, the
// address analysis fails or the call is not internal; it survives only a positive answer from
// checkInternalCall.
void handlePhoneCFDA(cUceSetup& out)
{
    cUceRWCallContext* ctx = UceRWcontext;
    if (!ctx->checkStatusIndication3(kInd3PhoneCfda)) return;
    OTS_TRACE(5, "OTS:  handlePhoneCFDA - Determine whether 302_CFDA flag should be cleared");
    cServicesContext* svc = nullptr;
    if (ctx->getServicesContext(svc) != 0 || svc == nullptr) {
        OTS_TRACE(3, "OTS:  Could not get Service Data pointer so reset 302_CFDA flag because something is really bad");
        ctx->clearStatusIndication3(kInd3PhoneCfda);
        return;
    }
    sCfdaPcData cfda;
    svc->getCfdaPcData(cfda);
    char forwardTo[kDnMax + 1];
    copyText(forwardTo, cfda.m_forwardToDn, sizeof cfda.m_forwardToDn, kDnMax);
    char called[kDnMax + 1];
    partyDigits(out.m_calledParty, called);
    xlaUtility::sXlaAddressAnalysis analysis;
    if (xlaUtility::analyzeAddress(forwardTo, called, analysis) == 0 &&
        svcUtility::checkInternalCall(forwardTo, called, cfda.m_reason, analysis)) {
        OTS_TRACE(5, "OTS:  Internal Call so leave 302_CFDA flag alone");
        return;
    }
    OTS_TRACE(5, "OTS:  External Call so reset 302_CFDA flag");
    ctx->clearStatusIndication3(kInd3PhoneCfda);
}

void traceCallingParty(const cUceSetup& out)
{
    const sUceGenericAddressElement& calling = out.m_callingParty.m_address;
    if (calling.m_addressType == UCE_ADDRESS_TYPE_SIPURL) {
        OTS_TRACE(5, "OTS (%s): Calling Party is SIPURL, UserName = %.63s, Domain = %.63s", setupCtxName(),
                  calling.m_url.m_user, calling.m_url.m_host);
        return;
    }
    OTS_TRACE(4, "OTS: calling party updated to CPN=%.31s, NOA=%d, NPI=%d, Presentation Indicator=%d",
              calling.m_e164.m_digits, calling.m_e164.m_natureOfAddress, calling.m_e164.m_numberingPlan,
              out.m_callingParty.m_presentationIndicator);
}

// Cuts the case id to 31 characters. The presence bit set here is the one that
// otsSubscriberCallTrace tests before it tries the calling number.
void otsContentLegCallingParty(cUceSetup& out)
{
    if (QuvMainParms.caleaWorkingMode != kCaleaContentLegMode) return;
    sClccInfo clcc;
    UceRWcontext->getClccInfo(clcc);
    char* digits = out.m_callingParty.m_address.m_e164.m_digits;
    copyText(digits, clcc.m_caseId, sizeof clcc.m_caseId, kDnMax);
    out.m_existingMsgParameters |= UCE_MSGPARAM_CALLING_PARTY;
}

void otsHotDesking(const cUceSetup* buffered, cUceSetup& out)
{
    cUceRWCallContext* ctx = UceRWcontext;
    cServicesContext* svc = nullptr;
    if (ctx->getServicesContext(svc) != 0 || svc == nullptr) return;
    char called[kDnMax + 1] = {};
    // The home number is looked up from the buffered SETUP, which this step leaves alone. Without
    // such a number or an active session the outgoing SETUP stays as it is.
    if (!svcUtility::get10DigitCalledPartyNumber(buffered, called, sizeof called) ||
        !svcUtility::isCldPtyHDSessiondActive(called))
        return;
    sHdPcSpecificData hd;
    svc->getHdPcData(hd);
    // The remote number takes the place of the home number; a SIP URL keeps
    // its host.
    if (hd.m_termRemoteDn[0] != '\0') {
        copyText(out.m_calledParty.m_e164.m_digits, hd.m_termRemoteDn, sizeof hd.m_termRemoteDn, kDnMax);
        OTS_TRACE(5, "OTS:  CLD party is updated as DN=%s", out.m_calledParty.m_e164.m_digits);
    }
    // Independent of the remote number above. An id of 0 or below is not used, and the presence
    // bit is set only along with a positive one.
    if (hd.m_routeType == kHdRouteEndpoint && hd.m_epId > 0) {
        out.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_ENDPOINT_ID;
        out.m_endPointId = hd.m_epId;
        out.m_endpointProfileId = hd.m_epProfile;
        OTS_TRACE(5, "OTS:  Endpoint value updated to: epId=%d", hd.m_epId);
    }
}

// Counter 0 or 1, or a SETUP without redirecting information, keeps the index. Counter 2 with
// reason 18 keeps it too; counter 2 with another reason sets it to 0.
void otsPreWanIndex(const cUceSetup& out)
{
    if ((out.m_existingMsgParameters & UCE_MSGPARAM_REDIRECTING_INFO) == 0 || out.m_redirectingInfo.redirectCounter <= 1)
        return;
    if (out.m_redirectingInfo.redirectReason == 18) {
        OTS_TRACE(5, "OTS:  Did not reset the Pre-WAN subscriber index since the reason is: %d",
                  out.m_redirectingInfo.redirectReason);
        return;
    }
    UceRWcontext->setPreWANSubscriberIndex(0);
    OTS_TRACE(5, "OTS:  Reset Pre-WAN subscriber index before sending Setup msg when redirecting counter is greater than 1");
}

void otsDistinctiveRinging(const cUceSetup* buffered, cUceSetup& out)
{
    if ((out.m_existingMsgParametersExt & kExt1NoDrLookup) != 0) return;
    constexpr uint64_t kRedirected = UCE_MSGPARAM_REDIRECTING_PARTY | UCE_MSGPARAM_REDIRECTING_INFO;
    // Both bits have to be set, hence the comparison with the whole mask and not with zero.
    if ((out.m_existingMsgParameters & kRedirected) == kRedirected) {
        char number[kDnMax + 1] = {};
        sUceDisplayInfo party;
        party.init();
        std::string_view kept;
        // The party kept in the call comes before the one in the SETUP. kept is a view into one of
        // them, so the number is copied out while party is still in scope.
        if (UceRWcontext->getRedirectingParty(party) == 1) kept = party.m_number.m_numInfo.m_number.getDn();
        if (kept.empty()) kept = out.m_redirectingParty.m_numInfo.m_number.getDn();
        copyText(number, kept.data(), kept.size(), kDnMax);
        if (drAssigned(number)) {
            std::memcpy(out.m_drInfo.m_drPartyDn, number, sizeof number);
            out.m_existingMsgParameters |= kParamDrParty;
            OTS_TRACE(5, "OTS: DR assigned to redirecting party");
            return;
        }
        OTS_TRACE(5, "OTS: DR not assigned to redirecting party");
    }
    // Reached also when the redirecting party has no distinctive ringing. The bit is tested in
    // out, but the number comes from the buffered SETUP, so a called party replaced in out does
    // not count.
    if ((out.m_existingMsgParameters & UCE_MSGPARAM_CALLED_PARTY) == 0) return;
    char called[kDnMax + 1];
    partyDigits(buffered->m_calledParty, called);
    if (drAssigned(called)) {
        out.m_existingMsgParameters |= kParamDrParty;
        std::memcpy(out.m_drInfo.m_drPartyDn, called, sizeof called);
        OTS_TRACE(5, "OTS: DR assigned to called party");
    }
}

void otsRecordingLegPrecedence(cUceSetup& out)
{
    cUceRWCallContext* ctx = UceRWcontext;
    char dn[128] = {};
    bool check = false;
    if (srsActive(ctx)) {
        out.m_calledParty.get(dn, sizeof dn);
        OTS_TRACE(5, "OTS: SRS Main DN: %s", dn);
        check = true;
    }
    // When both conditions hold, the member's public number replaces the main number in dn and is
    // the one checked.
    if (ctx->getLegSignalingManagerType(0) == UCE_SRS_SM) {
        const std::string_view member = out.m_publicDn.getDn();
        copyText(dn, member.data(), member.size(), sizeof dn - 1);
        OTS_TRACE(5, "OTS: SRS Member: %s", dn);
        check = true;
    }
    if (!check) return;
    OTS_TRACE(4, "OTS: SRS, so check if PnP is assigned and active");
    // The priority is read only for a number without PnP. Only the presence bit is cleared; the
    // precedence data stay in the SETUP unannounced.
    if (!svcUtility::isSubscriberProvisionedForPnP(dn) && svcUtility::readResourcePriority(&out) > 0) {
        out.m_existingMsgParameters &= ~UCE_MSGPARAM_PRECEDENCE;
        OTS_TRACE(5, "OTS:  B Party (SRS) does not have MLPP Assigned and Active");
    }
}

void otsSubscriberCallTrace(cUceSetup& out)
{
    // A trace id already in the SETUP is kept, and the lookup is skipped.
    if (out.m_traceId != 0) return;
    int id = 0;
    int detailed = 0;
    bool hit = false;
    char number[kDnMax + 1];
    partyDigits(out.m_calledParty, number);
    // A result of 0 is taken as a traced number. The called number is tried first and the calling
    // number only without a hit, so id and detailed belong to the number that matched.
    if (number[0] != '\0') hit = OpRttCallTrace(0, number, &id, &detailed) == 0;
    if (!hit && (out.m_existingMsgParameters & UCE_MSGPARAM_CALLING_PARTY) != 0) {
        partyDigits(out.m_callingParty.m_address, number);
        if (number[0] != '\0') hit = OpRttCallTrace(0, number, &id, &detailed) == 0;
    }
    if (!hit) return;
    out.m_traceFlag = 1;
    globaldetailedTraceFlag = static_cast<unsigned char>(detailed != 0);
    // The combined id goes into the SETUP and the global before setCallTraceActive is given the
    // message, so that call finds the id and the flag already set.
    out.m_traceId = setCombinedTrcId(id, detailed);
    globalCallTrace_id = out.m_traceId;
    UceRWcontext->setCallTraceActive(reinterpret_cast<const cUceBaseMsg*>(&out));
}
