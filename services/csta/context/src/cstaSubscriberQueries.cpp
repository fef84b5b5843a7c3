// Questions about the subscribers of the call and about the call: services
// assigned and their data, business groups, one-number-service bindings,
// handover auto-answer, the half call of the current event.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "CstaCallLookups.h"
#include "CstaCallStore.h"
#include "CstaPcData.h"
#include "CstaQuery.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "SsalOneNumberSvc.h"
#include "SvcCalledParty.h"
#include "SvcCstaUtility.h"
#include "SvcOnsDevices.h"
#include "SvcReachRules.h"
#include "UceDistributor.h"
#include "UceEnums.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "XlaEpInfo.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
// Answers yes/no questions about subscribers and the current call from service data, translation
// replies and the side and call contexts. Most subscriber questions turn a number into a record
// key, read the record and test a status, and a number that does not fit or a failed read gives
// the negative answer. The serial-ringing answer is kept per call. The ONS device text is the one
// piece of state written here: CstaCheckIfOndBoundToDiffOns stores it per side and
// CstaGetOnsDeviceText returns it.
constexpr const char* kSrc = "cstaSubscriberQueries";
constexpr size_t kDnKeyMax = SDAL::SDAL_DN_SIZE - 1;      // longest service-data key
constexpr size_t kBgKeyMax = RSS::RSS_SUBSCRIBER_ID_SIZE - 1;  // longest subscriber-service key
constexpr int32_t kSrsEnabled = 1;
constexpr int32_t kSrCallKind = 4;                 // a buffered SETUP of a serial-ringing member list
constexpr uint64_t kSrsMemberIndication = 0x10;    // status indication 3
constexpr int32_t kVoiceMailEpKind = 2;
// The distributor numbers its half calls 1 and 2 where the sides are 0 and 1;
// CstaCheckPICForSameSide maps one to the other.
constexpr uceModelID_t kIncomingHalfCall = 1;
constexpr uceModelID_t kOutgoingHalfCall = 2;

// A number as the key of a service-data record; false when it does not fit.
bool setKey(SDAL::sSvcData& hdr, std::string_view dn, int32_t service)
{
    // An overlong number is refused rather than cut, because the cut text could be the key of
    // another subscriber. Callers that want the cut use keyPrefix first.
    if (dn.empty() || dn.size() > kDnKeyMax)
        return false;
    std::memset(hdr.m_dn, 0, sizeof hdr.m_dn);
    std::memcpy(hdr.m_dn, dn.data(), dn.size());
    hdr.m_serviceNumber = service;
    return true;
}

// A number cut to the service-data key (as the reads that take its first
// 16 characters do).
std::string_view keyPrefix(std::string_view dn) { return dn.substr(0, kDnKeyMax); }

// Applies the same length limits as setKey, so a number found assigned here is sure to fit as a
// key afterwards.
bool assigned(std::string_view dn, int32_t service)
{
    if (dn.empty() || dn.size() > kDnKeyMax)
        return false;
    return SDAL::SdalSvcDataModifier::isServiceAssignedToDn(std::string(dn).c_str(), service, 0);
}

// The record is reset first, so nothing of an earlier read remains when the key does not fit.
bool readOns(std::string_view dn, SDAL::sOndSvcData& record)
{
    record = SDAL::sOndSvcData{};
    return setKey(record.m_hdr, dn, SDAL::SDAL_SVC_ONS_DESK_DEVICE) &&
           SDAL::SdalSvcDataModifier::readOnsServiceData(record) == SDAL::SDAL_OK;
}

// Goes to SDAL each time; a missing record gives false just like a failed read.
bool readCsta(std::string_view dn, SDAL::sCstaSvcData& record)
{
    record = SDAL::sCstaSvcData{};
    return setKey(record.m_hdr, dn, SDAL::SDAL_SVC_CSTA) &&
           SDAL::SdalSvcDataModifier::readCstaServiceData(record) == SDAL::SDAL_OK;
}

// The business group of a number, or -1 when the number is null, too long or cannot be looked up.
int32_t groupOf(const char* dn)
{
    if (dn == nullptr || std::strlen(dn) > kBgKeyMax)
        return -1;
    int32_t bg = -1;
    return RSS::SubSvcTblModifier::getSubSvcBgId(dn, bg) == 0 ? bg : -1;
}

// An empty string means that the ONS has no such device, so callers test for empty before they
// compare; otherwise an empty OND would match.
std::string mobileDevice(std::string_view ons)
{
    sSvcDn device;
    return svcUtility::getOnsMobileWiFiDevice(std::string(ons).c_str(), device) ? std::string(device.m_dn)
                                                                               : std::string();
}

// The buffer holds 128 characters and a terminator.
std::string ondDnUri(const sOndGenericAddressElement& ond)
{
    char text[129] = {};
    ond.getDnUri(text, sizeof text);
    return text;
}

// Clears the whole field first and copies at most its size less one, so the result is terminated
// and a longer text is cut.
void copyOut(sSvcDnUri& out, std::string_view text)
{
    std::memset(out.m_dnUri, 0, sizeof out.m_dnUri);
    std::memcpy(out.m_dnUri, text.data(), std::min(text.size(), sizeof out.m_dnUri - 1));
}
}  // namespace

// Asks about the number selected for the given side. Here getSelectedDn reports success with a
// value other than 0, and a failed lookup counts as not assigned.
bool isAuxServiceAssignedtoDn(int32_t side, int32_t serviceId)
{
    char dn[129] = {};
    if (UceRWcontext && UceRWcontext->getSelectedDn(dn, sizeof dn, side) != 0 && assigned(dn, serviceId))
        return true;
    // The line names the state of the side asked about.
    const sCstaaPcSpecificData& block = svc_data->m_side[side == 1 ? 1 : 0];
    CSTA_LINE(CSTA_LVL_DETAIL, "%s (%s) [%s_%d] Service Id:%d, is not Assigned To DN:%s",
              side == 1 ? CstaBStateIdToStr(block.m_currentState) : CstaAStateIdToStr(block.m_currentState),
              CstaCtxToStr(&UceCurrCtxname), kSrc, __LINE__, serviceId, dn);
    return false;
}

bool isSIPEndpoint(int32_t side)
{
    return UceRWcontext && UceRWcontext->getLegSignalingManagerType(side) == UCE_SIP_SM;
}

// A hunt-group pilot is recognised by the destination number alone, voice mail by the first route
// of the reply.
bool destinationIsMLHGorVM(const XLA::XlaTransReplyMsg& reply)
{
    const std::string dest(uceGetText(reply.m_callInfo.m_destDn, sizeof reply.m_callInfo.m_destDn));
    if (svcUtility::CheckForMLHGPilot(dest.c_str()))
        return true;
    const XLA::XlaRoute* route = reply.m_routeList.getRoute(0);
    // The type test is what makes the cast below valid; a missing route or one of another type is
    // no voice mail.
    if (route == nullptr || route->getType() != XLA::XLA_ROUTE_ENDPOINT)
        return false;
    const auto* endpoint = static_cast<const XLA::XlaEndpointRoute*>(route);
    // Both the endpoint kind and the voice-mail attribute bit are required.
    return endpoint->m_epKind == kVoiceMailEpKind && (endpoint->m_epAttributes[0] & XLA::EP_ATTR_VOICE_MAIL) != 0;
}

bool CstaAreBothDNsInSameBg(const char* callingDn, const char* calledDn)
{
    const int32_t callingBg = groupOf(callingDn);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAreBothDNsInSameBg: Read CallingDn (%s) BG ID = %d", callingDn ? callingDn : "",
               callingBg);
    const int32_t calledBg = groupOf(calledDn);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAreBothDNsInSameBg: Read CalledDn (%s) BG ID = %d", calledDn ? calledDn : "",
               calledBg);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAreBothDNsInSameBg: callingBgId <%d>, calledBgId <%d>", callingBg, calledBg);
    // groupOf gives -1 on failure, so two numbers without a group would look equal; requiring a
    // called group above 0 rules that out. For -1 and -1 the answer is false without asking
    // isBgInternal.
    return calledBg > 0 && svcUtility::isBgInternal(callingBg, calledBg);
}

namespace
{
bool askSrsEnabled(std::string_view text)
{
    if (!assigned(text, SDAL::SDAL_SVC_SRS))
        return false;
    SDAL::sSrsSvcData record;
    // The result needs no check, since assigned has already refused numbers that do not fit.
    setKey(record.m_hdr, text, SDAL::SDAL_SVC_SRS);
    const int rc = SDAL::SdalSvcDataModifier::readSrsServiceData(record);
    if (rc != SDAL::SDAL_OK)
    {
        CSTA_FAIL(CSTA_LVL_WARN, "DnIsSrsEnabled: SRS(%s): readServiceData failed, RC=%s, DN=%s.",
                  CstaCtxToStr(&UceCurrCtxname), rc >= 0 && rc < 4 ? SDAL::SDAL_RETURN_CODE_TEXT[rc] : "?",
                  std::string(text).c_str());
        return false;
    }
    return record.m_status == kSrsEnabled;
}
}  // namespace

// Both sides of a call ask it for the called party: once per call.
bool DnIsSrsEnabled(const cMsgPubDn& dn)
{
    const std::string_view text = dn.getDn();
    // The lambda borrows `text` by reference, which is valid because it is used within this call.
    return CstaKeptLookup(eCstaLookup::SerialRinging, text, [&] { return askSrsEnabled(text); });
}

// Only a monitoring status of exactly 1 counts. A subscriber without a CSTA record is logged as a
// failed read and answered false.
bool IsCstaMonitored(const cMsgPubDn& dn)
{
    const std::string text(dn.getDn());
    SDAL::sCstaSvcData record;
    if (!readCsta(text, record))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "IsCstaMonitored: Failed to read SDAL data for %s", text.c_str());
        return false;
    }
    if (record.m_monitoringStatus != 1)
        return false;
    CSTA_TRACE(CSTA_LVL_DETAIL, "IsCstaMonitored:%s is Monitored", text.c_str());
    return true;
}

// Judges the phone of the local party: by the type held in the side data without an OND, else by
// the OND, which either is the mobile device of the party's number or has a CSTA record with type
// 1 or 2.
bool isCstaBrandelPhoneType()
{
    const sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return false;
    const sCstaDeviceInfo& own = side->m_device[side->m_localSide == 0 ? CSTA_A_PARTY : CSTA_B_PARTY];
    auto ownType = [](int32_t type) { return type == 1 || type == 2; };
    if (own.OND.isNull())
        return ownType(side->m_phoneType);
    const std::string ond = ondDnUri(own.OND);
    // A match with the mobile device settles the answer without a look at the record's phone type.
    const std::string mobile = mobileDevice(own.getDnUri(false));
    if (!mobile.empty() && mobile == ond)
        return true;
    SDAL::sCstaSvcData record;
    // A DN URI can be longer than a key, so the OND is cut here; uncut, setKey would refuse it and
    // the read would fail.
    if (!readCsta(keyPrefix(ond), record))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "isCstaBrandelPhoneType: Failed to read SDAL data for %s", ond.c_str());
        return false;
    }
    return ownType(record.m_phoneType);
}

bool IsOnsAssociatedWithYrvoDn(const cMsgPubDn& dn)
{
    const std::string text(dn.getDn());
    const std::string mobile = mobileDevice(text);
    if (mobile.empty())
        return false;
    CSTA_TRACE(CSTA_LVL_DETAIL, "IsOnsAssociatedwithYrvoDn: Allow ONSB for Desk phone=%s with yrvo dn=%s", text.c_str(),
               mobile.c_str());
    return true;
}

bool IsONSIOActive(const cMsgPubDn& dn)
{
    const std::string text(dn.getDn());
    SDAL::sOndSvcData record;
    record.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_ONS_DESK_DEVICE;
    // Preset so that a number that does not fit as a key is logged and answered like a failed
    // read.
    int rc = SDAL::SDAL_BAD_ARGUMENT;
    if (setKey(record.m_hdr, text, SDAL::SDAL_SVC_ONS_DESK_DEVICE))
        rc = SDAL::SdalSvcDataModifier::readOnsServiceData(record);
    if (rc != SDAL::SDAL_OK)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "IsONSIOActive: Unable to read ONS service data, return code = %d", rc);
        return false;
    }
    // Status and type must both match: an active service of another type is answered false too.
    if (record.m_status != SDAL::SDAL_ONS_STATUS_ACTIVE)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "IsONSIOActive: ONS-B Service is not active");
        return false;
    }
    if (record.m_serviceType != SDAL::SDAL_ONS_TYPE_INBOUND_OUTBOUND)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "IsONSIOActive: ONS Service type is not Inbound-Outbound");
        return false;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "IsONSIOActive: %s has ONSIO activated", text.c_str());
    return true;
}

// Gives the forwarding target as stored, before any translation. The output is written only on
// success.
bool CstaGetRCFtarget(const cMsgPubDn& dn, sSvcDnUri& target)
{
    const std::string text(dn.getDn());
    if (!assigned(text, SDAL::SDAL_SVC_RCF))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetRCFtarget: RCF is not assigned to %s", text.c_str());
        return false;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetRCFtarget: RCF is assigned to %s", text.c_str());
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetRCFtarget: Dn being passed in is %s", text.c_str());
    SDAL::sRcfSvcData record;
    setKey(record.m_hdr, text, SDAL::SDAL_SVC_RCF);
    if (SDAL::SdalSvcDataModifier::readRcfServiceData(record) != SDAL::SDAL_OK)
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaGetRCFtarget: Could not obtain RCF target dn");
        return false;
    }
    copyOut(target, uceGetText(record.m_target, sizeof record.m_target));
    CSTA_FAIL(CSTA_LVL_FLOW, "CstaGetRCFtarget: RCFtarget before translation is %s", target.m_dnUri);
    return true;
}

bool CstaIsCfSONDActive(sSvcDnUri& ond)
{
    const sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return false;
    SDAL::sOndSvcData record;
    if (!readOns(keyPrefix(side->m_device[CSTA_B_PARTY].getDnUri(false)), record))
        return false;
    // The desk number is handed out before the activity test, so the caller gets it even when the
    // answer is false; only a failed read leaves the output alone.
    copyOut(ond, uceGetText(record.m_deskNumber, sizeof record.m_deskNumber));
    const bool active = record.m_cfToOnd != 0;
    if (active)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsCfSONDActive: CfSOND is active");
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsCfSONDActive: CfSOND is not active");
    return active;
}

// True when the OND of the transferred-to party has a binding to an ONS other than the remote
// destination. An OND without an entry gives false, the same as one bound to that destination.
bool CstaCheckIfOndBoundToDiffOns()
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return false;
    const sOndGenericAddressElement& ond = side->m_device[CSTA_TRANSFERRED_TO].OND;
    SSAL::sOneNumberSvc entry;
    ond.getFQNorURI(entry.m_ond, sizeof entry.m_ond);
    if (SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(entry) != SSAL::SSAL_OK)
        return false;
    if (uceGetText(entry.m_ons, sizeof entry.m_ons) == side->m_remoteAddr.getDest())
        return false;
    // Remembers the OND for the local side so that CstaGetOnsDeviceText can return it; the store
    // keeps its first 32 characters.
    CstaSetOnsDeviceText(side->m_localSide, std::string(uceGetText(ond.m_ondFQN, sizeof ond.m_ondFQN)).c_str());
    return true;
}

// The ONS is known here only by number, so its display data are looked up before the restrictions
// between the two can be checked.
bool CstaCheckOnsStationRestrToOnd(const cMsgSubDn& ons, const sUceDisplayInfo& ond)
{
    sUceDisplayInfo onsInfo;
    onsInfo.init();
    svcUtility::getInternalDisplayInfo(std::string(ons.getDn()).c_str(), true, onsInfo);
    return svcUtility::hasStationRestrictions(onsInfo.m_number, false, ond.m_number, ond.m_number.m_endpointId != -1,
                                              false, true);
}

// A handover to the ONS is allowed outright. A handover to an OND is allowed only if that OND is
// the mobile device of the remote destination or the virtual desk of the call.
bool CstaHandoverCheckAutoAnswerAllowed()
{
    const sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return false;
    if (side->m_flags & CSTA_HANDOVER_TO_ONS)
        return true;
    if (!(side->m_flags2 & CSTA2_HANDOVER_TO_OND))
        return false;
    const std::string_view ond = side->m_remoteAddr.getOnd(false);
    if (ond.empty())
        return false;
    const std::string mobile = mobileDevice(side->m_remoteAddr.getDest());
    if (!mobile.empty() && mobile == ond)
        return true;
    const sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    if (!common)
        return false;
    const std::string_view desk = uceGetText(common->m_yrvoVirtualDeskFqn, sizeof common->m_yrvoVirtualDeskFqn);
    // Only the first 32 characters of the OND are compared, but the desk name must match them in
    // full: a 20-character desk does not match a 40-character OND that starts with it. The empty
    // test keeps an unset desk from counting.
    return !desk.empty() && desk == ond.substr(0, 32);
}

bool CstaCheckPICForSameSide(UceDistributor* distributor, int32_t side)
{
    if (!distributor)
        return false;
    uceModelID_t model = 0;
    eUceEventID event{};
    distributor->getPIC(model, event);
    // Model 1 goes with side 0 and model 2 with side 1; any other pairing, such as model 1 with
    // side 1, is false.
    return (model == kIncomingHalfCall && side == 0) || (model == kOutgoingHalfCall && side == 1);
}

bool CstaIsESRToOND()
{
    const sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    // The tests run from left to right, so both contexts are known to exist before they are used.
    return side && UceRWcontext && UceRWcontext->hasPartnerTieLeg(1) && !side->m_device[CSTA_B_PARTY].OND.isNull();
}

bool IsMemberInSRorSRSCall()
{
    if (!UceRWcontext)
        return false;
    cUceSetup* setup = nullptr;
    // The buffered SETUP is looked at only when the getter returned 0 and gave a message. Either
    // this call kind or the status indication is enough.
    const bool srSetup = UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0 && setup && setup->m_callKind == kSrCallKind;
    if (!srSetup && !UceRWcontext->checkStatusIndication3(kSrsMemberIndication))
        return false;
    CSTA_TRACE(CSTA_LVL_DETAIL, "DN is in an SR/SRS member-list");
    return true;
}

// Never returns null: no entry for the call, or a side other than 0 and 1, gives an empty text.
// Otherwise the pointer leads into the call's entry, so copy the text if it must outlast a later
// CstaSetOnsDeviceText.
const char* CstaGetOnsDeviceText(int32_t side)
{
    const sCstaCallLocal* local = CstaFindCallLocal(UceCurrCtxname);
    return local && (side == 0 || side == 1) ? local->m_onsDeviceText[side] : "";
}

void CstaSetOnsDeviceText(int32_t side, const char* text)
{
    if (side != 0 && side != 1)
        return;
    // Null and empty text both mean clear. The entry is only searched for here, as there is
    // nothing to clear in a call that has none.
    if (text == nullptr || text[0] == '\0')
    {
        sCstaCallLocal* local = CstaFindCallLocal(UceCurrCtxname);
        if (!local)
            return;
        local->m_onsDeviceText[side][0] = '\0';
        // Called after the text is cleared, so that an entry left with no content can be released.
        CstaFreeEmptyCallLocal(UceCurrCtxname);
        return;
    }
    char (&field)[33] = CstaCallLocal(UceCurrCtxname).m_onsDeviceText[side];
    // The whole field is zeroed first, so a shorter text leaves no tail of the old one. With 33
    // bytes, a text of 40 characters is stored as its first 32 and a terminator.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text, std::min(std::strlen(text), sizeof field - 1));
}
