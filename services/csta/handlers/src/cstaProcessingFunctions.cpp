// Translation of deflect destinations and the call-restriction check of a
// destination, shared by deflects, transfers and handovers; what the service
// writes about a one-number device.
#include <algorithm>
#include <iterator>
#include <cstring>
#include <string>
#include <string_view>

#include "CstaCallCharacteristics.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaClearConnection.h"
#include "CstaContext.h"
#include "CstaTimers.h"
#include "CstaResponses.h"
#include "CstaModels.h"
#include "CstaMwci.h"
#include "CstaCallInfo.h"
#include "CstaStrFunctions.h"
#include "CstaFlags.h"
#include "CstaDeflect.h"
#include "CstaFqn.h"
#include "CstaOnsTable.h"
#include "CstaPcData.h"
#include "CstaProcessing.h"
#include "CstaQuery.h"
#include "CstaServiceRequests.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "SsalOneNumberSvc.h"
#include "SvcContextIds.h"
#include "SvcSilmMarks.h"
#include "SvcCallServices.h"
#include "SvcReachRules.h"
#include "SvcRouting.h"
#include "UceAddress.h"
#include "UceDisplay.h"
#include "UceSetup.h"
#include "UceMultiWayCallInfo.h"
#include "UceDistributor.h"
#include "UceGlobals.h"
#include "UceRelease.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "src/cstaProcessingFunctions";
constexpr int32_t kNotRegistered = 21;  // translation return code: a subscriber not registered
}  // namespace

// Returns true when the deflect may go ahead with the translated destination. The unregistered
// flag is only ever set to true here, so the caller has to start it at false. The translation
// results stay behind in display and reply for the caller to use.
bool CstaTranslateDeflectDest(sUceGenericAddressElement& address, sUceDisplayInfo& display, bool& unregistered,
                              XLA::XlaTransReplyMsg& reply)
{
    char text[129] = {};
    address.get(text, sizeof text);
    // Two results count: rc says whether the translation itself completed, and reply.m_returnCode
    // says what it found. The return code is only trusted below when rc is 0.
    const int rc = CstaTranslateDNForFQN(address, reply, display, false, CSTA_LAST_DEVICE);
    const bool onsOnd = g_pCstaSvcCtx && g_pCstaSvcCtx->m_remoteAddr.isOnsOnd;
    const std::string translated(display.m_number.m_numInfo.m_number.getDn());
    // Code 21 passes here unless the remote address is marked isOnsOnd. With rc 0 and code 21, an
    // unmarked address, or no context at all, returns true with unregistered set; a marked address
    // goes on to the stricter test below; a code such as 5 ends in the failure line.
    if (rc == 0 && (reply.m_returnCode == 0 || (reply.m_returnCode == kNotRegistered && !onsOnd)))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTranslateDeflectDest: DestDN=%s translatedDn=%s.", text, translated.c_str());
        if (reply.m_returnCode == kNotRegistered)
        {
            unregistered = true;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTranslateDeflectDest: This is an unregistered ONS");
        }
        return true;
    }
    if (rc == 0 && reply.m_returnCode == kNotRegistered && g_pCstaSvcCtx)
    {
        // Code 21 gets here only with isOnsOnd set. The B party, not the deflect destination, then
        // decides: it must be active as ONSIO and, besides that, either be monitored or be
        // associated with a yrvo DN.
        cMsgPubDn bParty{};
        bParty.setDn(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.getDn());
        if (IsONSIOActive(bParty) && (IsCstaMonitored(bParty) || IsOnsAssociatedWithYrvoDn(bParty)))
        {
            unregistered = true;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTranslateDeflectDest: Unregistered OND translated=%s, XLAreturnCode=%d.",
                       translated.c_str(), reply.m_returnCode);
            return true;
        }
    }
    CSTA_FAIL(CSTA_LVL_ERROR, "CstaTranslateDeflectDest: deflectDest=%s, XLAreturnCode=%d, XLAMsgHandlingCompleteInd=%d.",
              text, reply.m_returnCode, rc);
    return false;
}

// The decision comes from svcUtility::isCallRestricted, fed with a query built from the
// destination and the call info of an earlier translation reply. A null homeDn or reply ends the
// check early with false, the same value as for an unrestricted destination, so callers cannot
// tell the two apart by the result.
bool CstaIsDestinationRestricted(const char* homeDn, const XLA::XlaTransReplyMsg* reply, const char* destination)
{
    CSTA_FAIL(CSTA_LVL_DETAIL, "CstaIsDestinationRestricted, Entered");
    if (homeDn == nullptr)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaIsDestinationRestricted, Null homeDn");
        return false;
    }
    if (reply == nullptr)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaIsDestinationRestricted, Null routingReplyMsg");
        return false;
    }
    sCallRestrictionData query;
    query.init();
    // The destination text counts only with this switch on. A null destination leaves the text as
    // init() made it, and a long one is cut to leave the last byte untouched.
    query.m_checkDestination = 1;
    if (destination)
        std::strncpy(query.m_destination, destination, sizeof query.m_destination - 1);
    // Taken from the translation reply, so the destination has to be translated before this check
    // is called.
    query.m_callInfo = reply->m_callInfo;
    cMsgSubDn home{};
    home.setDn(homeDn);
    return svcUtility::isCallRestricted(home, query, true);
}

namespace
{
// The OND that was in the way, for the negative response that follows: a
// URI as the remote address's OND (not in a plain remote address, whose
// destination shares that storage), a number as its fully qualified OND.
void pfRecordRefusedOnd(const char* ond)
{
    // Without a context there is nowhere to keep the OND, and the negative response then goes
    // without it.
    if (!g_pCstaSvcCtx || !ond)
        return;
    sCstaCldDn& remote = g_pCstaSvcCtx->m_remoteAddr;
    if (!svcUtility::isUrl(ond))
        remote.setOndFqn(ond);
    else if (remote.isOnsOnd)
        remote.m_pair.m_ond.set(ond, true);
}
}  // namespace

// Tries to add the binding first and looks at the stored one only when the table says the OND
// already exists. A new binding gives true. An existing one gives true only if it names the same
// ONS and one of three exceptions applies: local side 1, a consultation, or a yrvo DN. Refusals of
// an existing binding that could be read also record the OND for the negative response.
bool CstaStoreOndToOnsMappingInSSAL(const char* ond, cMsgPubDn ons, const cMsgHostAddressPort* host)
{
    SSAL::sOneNumberSvc entry;
    // The scan stops at the field size, so an unterminated or very long text is not read further.
    // With 200 characters the view is as long as the field, and the copy below takes one character
    // less, leaving the last byte for the terminator.
    const std::string_view ondText = ond ? std::string_view(ond, strnlen(ond, sizeof entry.m_ond)) : std::string_view();
    std::memcpy(entry.m_ond, ondText.data(), std::min(ondText.size(), sizeof entry.m_ond - 1));
    const std::string_view onsText = ons.getDn();
    std::memcpy(entry.m_ons, onsText.data(), std::min(onsText.size(), sizeof entry.m_ons - 1));
    // The address is optional. Without a host the entry is stored with no address, and
    // CstaUpdateOndPortIPinSSAL can fill it in later.
    if (host)
    {
        entry.m_ondAddressSet = 1;
        entry.m_ondHostKind = host->m_host.m_kind;
        const std::string_view address = host->m_host.getHostAddressText();
        std::memcpy(entry.m_ondHost, address.data(), std::min(address.size(), sizeof entry.m_ondHost - 1));
        entry.m_ondPort = host->m_port;
    }
    const int rc = SSAL::SsalOneNumberSvcModifier::addOneNumberSvcEntry(entry);
    if (rc == SSAL::SSAL_OK)
    {
        if (host)
            CSTA_FAIL(CSTA_LVL_FLOW, "CstaStoreOndToOnsMappingInSSAL: %s|%s IPport: %s|%u stored in SSAL.", entry.m_ond,
                      entry.m_ons, entry.m_ondHost, static_cast<unsigned>(entry.m_ondPort));
        else
            CSTA_FAIL(CSTA_LVL_FLOW, "CstaStoreOndToOnsMappingInSSAL: %s|%s stored in SSAL.", entry.m_ond, entry.m_ons);
        return true;
    }
    // Only "entry exists" is worth a second look. Other errors say nothing about who holds the
    // OND, so no refused OND is recorded for them.
    if (rc != SSAL::SSAL_ENTRY_EXISTS)
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaStoreOndToOnsMappingInSSAL: Storing mapping of OND=%s to ONS=%s in SSAL failed.",
                  entry.m_ond, entry.m_ons);
        return false;
    }
    // The lookup key is copied from the entry just offered, already cut to size, so the read finds
    // the same record that blocked the add.
    SSAL::sOneNumberSvc bound;
    std::memcpy(bound.m_ond, entry.m_ond, sizeof bound.m_ond);
    if (SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(bound) != SSAL::SSAL_OK)
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaStoreOndToOnsMappingInSSAL: Could not retrieve current ONS bound to OND. Aborting.");
        return false;
    }
    if (std::string_view(bound.m_ons, strnlen(bound.m_ons, 32)) != onsText.substr(0, 32))
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaStoreOndToOnsMappingInSSAL: Request rejected because OND=%s is bound to a "
                                 "different ONS=%s in SSAL",
                  entry.m_ond, bound.m_ons);
        pfRecordRefusedOnd(entry.m_ond);
        return false;
    }
    // From here on the table is not changed. The cases below only decide whether a binding that is
    // already right may be used again for this call.
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaStoreOndToOnsMappingInSSAL: OND is already bound to the same ONS.");
    if (g_pCstaSvcCtx && g_pCstaSvcCtx->m_localSide == 1)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaStoreOndToOnsMappingInSSAL: DeflectCall. Skipping SSAL update.");
        return true;
    }
    if (g_pCstaSvcCtx && (g_pCstaSvcCtx->m_flags & CSTA_ONS_CONSULTATION))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaStoreOndToOnsMappingInSSAL: ConsultationCall, skipping SSAL update.");
        // The flag is used up by this one call: a second store for the same OND without a new
        // consultation no longer gets through by this exception.
        g_pCstaSvcCtx->m_flags &= ~CSTA_ONS_CONSULTATION;
        CstaPrintContextFlags();
        return true;
    }
    if (IsOnsAssociatedWithYrvoDn(ons))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaStoreOndToOnsMappingInSSAL: YRVO DN previously bound, skipping SSAL update.");
        return true;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaStoreOndToOnsMappingInSSAL: Not a ConsultationCall & not yrvoInitiated.");
    // The same ONS alone is not enough. With none of the exceptions the OND counts as taken, and
    // it is recorded just as for a binding to a different ONS.
    pfRecordRefusedOnd(entry.m_ond);
    return false;
}

// Removes the table entry first and the ONDCI service of the OND second. The two texts can differ:
// ond is the table key, which may be a fully qualified number or a URI, while ondDn is the number
// under which the service is assigned.
void CstaRemoveOndOnsEntryFromSSAL(const char* ond, cMsgPubDn ons, const char* ondDn)
{
    if (!ond || ons.isNull())
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaRemoveOndOnsEntryFromSSAL: OND or ONS is NULL.");
        return;
    }
    // An empty OND is an ordinary case of a party without one, so it ends without a warning,
    // unlike a null pointer.
    if (ond[0] == '\0')
        return;
    const std::string onsText(ons.getDn());
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRemoveOndOnsEntryFromSSAL: Removing %s|%s from SSAL.", ond, onsText.c_str());
    // The read below fills this entry with the stored ONS. Both sides are compared over 31
    // characters, because that is as much as a record keeps: an ONS of 40 characters was stored as
    // its first 31 and still matches its own binding.
    SSAL::sOneNumberSvc entry;
    std::memcpy(entry.m_ond, ond, std::min(strnlen(ond, sizeof entry.m_ond), sizeof entry.m_ond - 1));
    // Only this ONS's binding goes: an OND bound to another ONS keeps it.
    if (SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(entry) == SSAL::SSAL_OK &&
        std::string_view(entry.m_ons, strnlen(entry.m_ons, sizeof entry.m_ons)).substr(0, 31) !=
            std::string_view(onsText).substr(0, 31))
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaRemoveOndOnsEntryFromSSAL: %s is bound to %s, not to %s; kept.", entry.m_ond,
                  entry.m_ons, onsText.c_str());
        return;
    }
    // Also reached when the read failed. The removal then gives its own error code, which is
    // logged with the key.
    const int rc = SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry(entry.m_ond);
    if (rc != SSAL::SSAL_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaRemoveOndOnsEntryFromSSAL: Error=%d when removing %s|%s from SSAL.", rc, entry.m_ond,
                  onsText.c_str());
        return;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRemoveOndOnsEntryFromSSAL: %s|%s binding removed from SSAL.", entry.m_ond,
               onsText.c_str());
    // Done only after the binding is really gone. On a kept binding or a failed removal the OND
    // keeps its ONDCI service, since it is still in use as a one-number device.
    CstaRemoveONDCIfromOND(ondDn);
}

namespace
{
// A binding record of the two texts (OND at most 127 characters, ONS 31).
SSAL::sOneNumberSvc onsEntry(std::string_view ond, std::string_view ons)
{
    // string_view::copy writes no terminator, so a text cut at its limit ends properly only
    // because the byte after it is already zero in a fresh entry.
    SSAL::sOneNumberSvc entry;
    // copy() reads nothing of an empty text (whose data may be null).
    ond.copy(entry.m_ond, 127);
    ons.copy(entry.m_ons, 31);
    return entry;
}
}  // namespace

// Binds the OND of the transferred-to device to that device's own number. The handover may go on
// if the binding is new or already names the same ONS; unlike CstaStoreOndToOnsMappingInSSAL, the
// same ONS needs no further exception. Except for a missing context, each refusal goes through
// refuse(), which records the OND before giving false.
bool CstaHandoverSaveOndOnsInSSAL()
{
    if (!g_pCstaSvcCtx)
        return false;
    const sCstaDeviceInfo& target = g_pCstaSvcCtx->m_device[CSTA_TRANSFERRED_TO];
    // A refused handover names the OND in the way in its negative response.
    const auto refuse = [&target] {
        // The length is bounded by the field size, so a field filled to its last byte without a
        // terminator is not read beyond its end.
        g_pCstaSvcCtx->m_remoteAddr.setOndFqn(
            std::string_view(target.OND.m_ondFQN, strnlen(target.OND.m_ondFQN, sizeof target.OND.m_ondFQN)));
        return false;
    };
    char ond[129] = {};
    target.OND.getFQNorURI(ond, sizeof ond);
    const std::string ons(target.getDnUri(false));
    SSAL::sOneNumberSvc entry = onsEntry(ond, ons);
    const int rc = SSAL::SsalOneNumberSvcModifier::addOneNumberSvcEntry(entry);
    if (rc == SSAL::SSAL_OK)
    {
        CSTA_FAIL(CSTA_LVL_FLOW, "CstaHandoverSaveOndOnsInSSAL: %s|%s stored in SSAL.", entry.m_ond, entry.m_ons);
        return true;
    }
    if (rc != SSAL::SSAL_ENTRY_EXISTS)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaHandoverSaveOndOnsInSSAL: Storing of OND=%s to ONS=%s in SSAL failed", entry.m_ond,
                  entry.m_ons);
        return refuse();
    }
    // Only the key is set; the ONS is left empty and comes from the read.
    SSAL::sOneNumberSvc bound = onsEntry(ond, {});
    if (SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(bound) != SSAL::SSAL_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaHandoverSaveOndOnsInSSAL: Could not retrieve current ONS bound to OND");
        return refuse();
    }
    // Both texts hold at most 31 characters, so comparing 32 takes in the terminator as well.
    // "4001" and "40012" therefore differ, at the fifth byte.
    if (std::strncmp(bound.m_ons, entry.m_ons, 32) == 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHandoverSaveOndOnsInSSAL: Allow Handover though OND=%s already bound to same ONS=%s",
                   entry.m_ond, bound.m_ons);
        return true;
    }
    CSTA_FAIL(CSTA_LVL_ERROR, "CstaHandoverSaveOndOnsInSSAL: Reject Handover. OND= %s is bound to a different ONS%s",
              entry.m_ond, bound.m_ons);
    return refuse();
}

// Only a new binding counts as success. An OND that is already bound gives false even when it is
// bound to this same ONS, and no refused OND is recorded, so the caller has to handle that case
// itself.
bool CstaRecallSaveOndOnsInSSAL(const char* ond, const char* ons)
{
    const SSAL::sOneNumberSvc entry =
        onsEntry(ond ? std::string_view(ond, strnlen(ond, 128)) : std::string_view(),
                 ons ? std::string_view(ons, strnlen(ons, 32)) : std::string_view());
    return SSAL::SsalOneNumberSvcModifier::addOneNumberSvcEntry(entry) == SSAL::SSAL_OK;
}

namespace
{
// The binding of `role`'s one-number device to that party's number goes,
// when the party has a device.
void removePartyOndBinding(int32_t role)
{
    if (!g_pCstaSvcCtx)
        return;
    const sCstaDeviceInfo& party = g_pCstaSvcCtx->m_device[role];
    // Without a one-number device the party has no binding to remove, and the number below would
    // have nothing to be paired with.
    if (party.OND.isNull())
        return;
    // The key must be made the same way as when the binding was stored, fully qualified number or
    // URI, or the entry is not found.
    char key[129] = {};
    party.OND.getFQNorURI(key, sizeof key);
    char ondDn[129] = {};
    party.OND.getDnUri(ondDn, sizeof ondDn);
    // The party's own number goes along so that CstaRemoveOndOnsEntryFromSSAL can leave the entry
    // alone if the OND has meanwhile been bound to another ONS.
    cMsgPubDn ons{};
    ons.setDn(party.deviceID.getDn());
    CstaRemoveOndOnsEntryFromSSAL(key, ons, ondDn);
}
}  // namespace

void CstaRemoveBPartyOndBinding() { removePartyOndBinding(CSTA_B_PARTY); }

void CstaRemoveAPartyOndBinding() { removePartyOndBinding(CSTA_A_PARTY); }

// Adds an address to a binding that was stored without one. The binding must exist already; it is
// never created here. An address that is already present is kept and counts as success, even if it
// differs from the one passed in.
bool CstaUpdateOndPortIPinSSAL(const char* ond, cMsgHostAddressPort address)
{
    SSAL::sOneNumberSvc entry;
    if (ond)
        std::strncpy(entry.m_ond, ond, sizeof entry.m_ond - 1);
    // The read also brings in the bound ONS. The whole entry is written back at the end, so
    // writing without this read would lose that ONS.
    if (SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(entry) != SSAL::SSAL_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaUpdateOndPortIPinSSAL: Failed: This OND is not in SSAL");
        return false;
    }
    // Both signs are needed: an entry whose flag is set but whose host text is empty counts as
    // having no address and is filled in below.
    if (entry.m_ondAddressSet && entry.m_ondHost[0] != '\0')
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaUpdateOndPortIPinSSAL: OND Port IP already exists in SSAL Port %u",
                   static_cast<unsigned>(entry.m_ondPort));
        return true;
    }
    entry.m_ondAddressSet = 1;
    entry.m_ondHostKind = address.m_host.m_kind;
    // The host text is copied without a terminator, so the field is cleared first. Otherwise
    // left-over bytes could follow a shorter new address.
    std::memset(entry.m_ondHost, 0, sizeof entry.m_ondHost);
    const std::string_view host = address.m_host.getHostAddressText();
    std::memcpy(entry.m_ondHost, host.data(), std::min(host.size(), sizeof entry.m_ondHost - 1));
    entry.m_ondPort = address.m_port;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaUpdateOndPortIPinSSAL: OND IP = %s", entry.m_ondHost);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaUpdateOndPortIPinSSAL: OND Port = %u:", static_cast<unsigned>(entry.m_ondPort));
    if (SSAL::SsalOneNumberSvcModifier::writeOneNumberSvcEntry(entry) != SSAL::SSAL_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaUpdateOndPortIPinSSAL: Failed to add OND Port IP to SSAL");
        return false;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaUpdateOndPortIPinSSAL: OND Port IP added to SSAL");
    return true;
}

// Gives the OND the ONDCI service, provided it is a subscriber of this system. An OND that already
// has the service gives true with nothing changed, so repeated calls are harmless.
bool CstaAssignONDCItoOND(const char* ond)
{
    RSS::SubscriberSvc subscriber;
    // Measured before any copy, because the text goes into two tables with their own key sizes:
    // the subscriber ID here and the service key further down. A text too long for either is
    // refused rather than cut, as a cut number could belong to somebody else.
    const size_t length = ond ? std::strlen(ond) : 0;
    if (!ond || length >= sizeof subscriber.m_SubscriberID)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAssignONDCIToOND: subSvc copyCstrValid source too long");
        return false;
    }
    if (length == 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAssignONDCIToOND: Failed to assign ONDCI to external OND %s", ond);
        return false;
    }
    std::memcpy(subscriber.m_SubscriberID, ond, length);
    // Only the result of the read matters; the record it fills is not used afterwards. An OND
    // without a subscriber entry is external and cannot carry a service.
    if (RSS::SubSvcTblModifier::readSubSvcEntry(subscriber) != RSS::RSS_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAssignONDCIToOND: Failed to assign ONDCI to external OND %s", ond);
        return false;
    }
    if (length >= SDAL::SDAL_KEY_SIZE)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAssignONDCIToOND: sdal copyCstrValid source too long");
        return false;
    }
    if (SDAL::SdalSvcDataModifier::isServiceAssignedToDn(ond, CSTA_SVC_ONDCI, 0))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAssignONDCIToOND: ONDCI already assigned to %s", ond);
        return true;
    }
    // Placed after the services the number already has.
    SDAL::ServicesAssigned assigned;
    std::strncpy(assigned.m_key, ond, sizeof assigned.m_key - 1);
    // With three services assigned the new one gets position 3. When the read fails, the number is
    // taken to have none and the position is 0.
    const int position = SDAL::SdalSvcDataModifier::readServicesAssignedToDn(assigned) == SDAL::SDAL_OK ? assigned.m_count : 0;
    if (SDAL::sdalSeedServiceAssigned(ond, 0, position, CSTA_SVC_ONDCI) != SDAL::SDAL_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAssignONDCIToOND: Failed to assign ONDCI to %s", ond);
        return false;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAssignONDCIToOND: Successfully assigned ONDCI to %s", ond);
    return true;
}

// False means that nothing was removed: the OND is null, empty, longer than 16 characters, has no
// such service, or the removal failed. CstaRemoveOndOnsEntryFromSSAL ignores the result, since an
// OND without ONDCI is a normal case there.
bool CstaRemoveONDCIfromOND(const char* ond)
{
    // The scan is bounded by the key size. A text with no terminator within that size gives
    // exactly SDAL_KEY_SIZE and is turned away by the length tests, before the service lookup sees
    // it.
    const size_t length = ond ? strnlen(ond, SDAL::SDAL_KEY_SIZE) : 0;
    if (length == 0 || length > 16 || length >= SDAL::SDAL_KEY_SIZE ||
        !SDAL::SdalSvcDataModifier::isServiceAssignedToDn(ond, CSTA_SVC_ONDCI, 0))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRemoveONDCIFromOND: ONCDI is not assigned to %s", ond ? ond : "");
        return false;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRemoveONDCIFromOND: ONDCI is assigned to %s", ond);
    if (SDAL::sdalRemoveServiceAssigned(ond, 0, CSTA_SVC_ONDCI) != SDAL::SDAL_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaRemoveONDCIFromOND: ONDCI removal failed for dn=%s", ond);
        return false;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRemoveONDCIFromOND: Successfully removed ONDCI from OND=%s", ond);
    return true;
}

// ---------------------------------------------------------------------------
// Catch-all, established-release and answer-time-out handlers.

namespace
{
constexpr int32_t kReasonNoAnswer = 18;  // internal release reason of the answer timer
constexpr int32_t kCauseNoAnswer = 19;   // Q.850: no answer from user (user alerted)

// The RELEASE of the event: the current message when it is one, else the
// call's buffered RELEASE.
const cUceRelease* releaseOfEvent(const char* handler)
{
    // The message ID is what makes the cast valid, so it must be tested first. An event replayed
    // later has some other message as the current one, and the RELEASE then comes from the call's
    // buffer.
    if (UceCurrentMsg && UceCurrentMsg->m_messageId == UCE_MSGTYPE_RELEASE)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Handling current release message", handler);
        return reinterpret_cast<const cUceRelease*>(UceCurrentMsg);
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Handling buffered release message", handler);
    cUceRelease* buffered = nullptr;
    if (UceRWcontext && UceRWcontext->getBufferedReleaseMsg(buffered) == 0)
        return buffered;
    return nullptr;
}

// Decides for both sides what a release of the A leg does to an established call. Releasing is the
// normal answer. The state stays only when all of this holds: the release did not come from the A
// leg itself, a seamless handover is marked, and this is not the second call.
int establishedReleaseA(const char* handler, const char* transition)
{
    const cUceRelease* release = releaseOfEvent(handler);
    // The message ID is checked again because a buffered message was not tested by releaseOfEvent.
    // A missing context ends here too, before it is dereferenced below.
    if (!release || release->m_messageId != UCE_MSGTYPE_RELEASE || !g_pCstaSvcCtx)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Error in current message", handler);
        return CSTA_NO_STATE_CHANGE;
    }
    sCommonContextId aLeg{};
    const bool haveLeg = UceRWcontext && UceRWcontext->getLegContextID(0, aLeg) == 0;
    // The source context of the release is matched against leg 0. If the leg's context cannot be
    // read, the release counts as not coming from the A leg, and the handover flags decide.
    const bool fromALeg = haveLeg && svcUtility::isSameContext(aLeg, release->m_sourceContext);
    const sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    if (fromALeg || !(side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) || (side.m_flags & CSTA_SECOND_CALL))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: %s", handler, transition);
        return CSTA_RELEASING;
    }
    // The handover replaces the first call, so its release must not take this side down with it.
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Seamless Handover in 1st ctx", handler);
    return CSTA_NO_STATE_CHANGE;
}
}  // namespace

int CstaHandleUnexpected(void* /*event*/, void* /*distributor*/)
{
    return CSTA_NO_STATE_CHANGE;
}

int CstaAEstablishedReleaseA(void* /*event*/, void* /*distributor*/)
{
    return establishedReleaseA("CstaAEstablishedReleaseA", "Transition to Releasing state");
}

int CstaBEstablishedReleaseA(void* /*event*/, void* /*distributor*/)
{
    return establishedReleaseA("CstaBEstablishedReleaseA", "Transitioning to Releasing state");
}

// Needs no look at the message or the flags, unlike the A-leg release: the B leg going down always
// ends the established call.
int CstaBEstablishedReleaseB(void* /*event*/, void* /*distributor*/)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBEstablishedReleaseB: Transitioning to Releasing state");
    return CSTA_RELEASING;
}

// Builds a RELEASE by itself, since a timer event brings none, and has the associator carry it
// out.
int CstaAHandleAnswerTimeout(void* /*event*/, void* distributor)
{
    CSTA_FAIL(CSTA_LVL_FLOW, "CstaAHandleAnswerTimeout: Raising ReleaseReqS on AS.");
    cUceRelease release;
    release.m_smType = UCE_NO_SM;
    release.m_internalReleaseReason = kReasonNoAnswer;
    release.m_causeValue = kCauseNoAnswer;
    // These bits mark the reason and the cause as filled in; they have to go together with the two
    // assignments above.
    release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    // The side waits in Releasing whatever the raise gave: the associator
    // releases the call, and the raise's own failure lines say when it could not.
    CstaRaiseReleaseOnAssociator(release, distributor, "CstaAHandleAnswerTimeout");
    return CSTA_RELEASING;
}

// ---------------------------------------------------------------------------
// Answer call.

namespace
{
constexpr int32_t kAnswerReleaseReason = 10;
constexpr uint64_t kInd1NoRetranslation = 0x100000;  // the associator must not translate the re-offer again
constexpr uint64_t kInd2SecurityKeyUsed = 0x2;
constexpr int32_t kMwciSipNotifyEventReq = 111;
// Byte position of the event selector within sUceMWCInfo, written directly by
// CstaProcessAnswerAllowEvent. It depends on the layout of that structure and must be changed
// along with it.
constexpr size_t kMwciEventSelectorOffset = 1008;
constexpr int32_t kTalkEvent = 1;
constexpr uceModelID_t kKeptPlain[] = {CSTA_B_MODEL_ID, 196};
// Holds both entries of the plain list and three more, so a service that must survive any answered
// call belongs in both lists.
constexpr uceModelID_t kKeptHuntGroup[] = {CSTA_B_MODEL_ID, 111, 196, 198, 69};

// Returned as a string, so the text outlives the local buffer; in a trace call the temporary lasts
// until the whole call is done.
std::string addressText(const sUceGenericAddressElement& address)
{
    char text[129] = {};
    address.get(text, sizeof text);
    return text;
}
}  // namespace

// Answers for the B party by withdrawing the ringing offer and letting the buffered SETUP, now
// marked for auto-answer, serve for a new one. The SETUP and the status marks must be ready before
// the release is raised, because the re-offer is made from them. The side then waits in
// CSTA_B_ANS_CALL_WAIT_RELEASE for the leg to clear.
int CstaProcessAnswer(void* /*event*/, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !UceRWcontext || !d)
        return CSTA_NO_STATE_CHANGE;
    // Leg 1 is the B side. Only a SIP leg can be answered this way; others get a negative
    // response.
    const int32_t smType = UceRWcontext->getLegSignalingManagerType(1);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessAnswer");
    // Refused before anything changes: the supervision timer keeps running
    // for a request that is not carried out.
    if (smType != UCE_SIP_SM)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessAnswer: Bside SM Type=%d, phoneType=%d, flags=%llu", smType,
                   side->m_phoneType, static_cast<unsigned long long>(side->m_flags));
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
        return CSTA_NO_STATE_CHANGE;
    }
    cUceSetup* setup = nullptr;
    UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    // The pointer starts as null, so this test covers a failed fetch as well as a call without a
    // buffered SETUP.
    if (!setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessAnswer: no buffered SETUP.");
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
        return CSTA_NO_STATE_CHANGE;
    }
    // Both refusals are behind, so the request is now being carried out and the supervision timer
    // must not fire in the middle of it.
    CstaStopTimer();
    if (side->m_flags & CSTA_RING_TRANSFER_IN_PROGRESS)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessAnswer: Set display flags false (Ring-Transfer scenario) so services will "
                                    "update the information.");
        setup->m_displayInfo.m_numberPresent = 0;
        setup->m_displayInfo.m_namePresent = 0;
        setup->m_displayInfo.sipUriInfoIncluded = 0;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessAnswer: AnswerCall in progress.");
    setup->m_3pccIndicator |= UCE_3PCC_INDICATOR_AUTO_ANSWER;
    const std::string bParty(side->m_device[CSTA_B_PARTY].deviceID.getDn());
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessAnswer: New setup mask: 0x%x, calling device=%s, called device=%s, BpartyNum=%s.",
               setup->m_3pccIndicator, addressText(setup->m_callingParty.m_address).c_str(),
               addressText(setup->m_calledParty).c_str(), bParty.c_str());
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessAnswer: Setting AS_INROUTDATAPRSNT_NOXLATION to prevent retranslation.");
    // The called number in the SETUP has been translated once already; a second translation could
    // send the re-offer to a different destination.
    UceRWcontext->setStatusIndication(kInd1NoRetranslation);
    // The calling party is replaced only on the B side and only for a transferred call: a ring
    // transfer of the second call while transferring, or a network transfer in the delivered
    // state. In both, the answering device should see the current A party instead of the one in
    // the old SETUP.
    const bool bSide = side->m_localSide == 1;
    if ((bSide && side->m_currentState == CSTA_TRANSFERRING && (side->m_flags & CSTA_SECOND_CALL) &&
         (side->m_flags & CSTA_RING_TRANSFER_IN_PROGRESS)) ||
        (bSide && side->m_currentState == CSTA_DELIVERED && (side->m_flags & CSTA_NETWORK_TRANSFER)))
    {
        const std::string aParty(side->m_device[CSTA_A_PARTY].deviceID.getDn());
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessAnswer: Calling party of setup=%s, display=%s.",
                   addressText(setup->m_callingParty.m_address).c_str(),
                   std::string(setup->m_displayInfo.m_numInfo.m_number.getDn()).c_str());
        setup->m_callingParty.m_address.setE164Address(aParty);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessAnswer: Calling party of setup set to CSTA_A_PARTY=%s.", aParty.c_str());
    }
    // The inbound one-number service learns that the call is being answered.
    CstaSendReqToOnsInbound(d, CSTA_REQ_ANSWERCALL);
    cUceRelease release;
    release.m_existingMsgParameters |= UCE_MSGPARAM_SM_TYPE | UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    release.m_smType = UCE_NO_SM;
    release.m_internalReleaseReason = kAnswerReleaseReason;
    release.m_causeValue = kCauseNoAnswer;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessAnswer: Clearing UCE_IND2_SECURITY_KEY_USED.");
    UceRWcontext->clearStatusIndication2(kInd2SecurityKeyUsed);
    CSTA_FAIL(CSTA_LVL_FLOW, "Raising event EvUCEReleaseReqS on distributor.");
    if (!CstaRaiseReleaseOnAssociator(release, distributor, "CstaProcessAnswer"))
    {
        // The application hears "accepted" only when the leg is withdrawn.
        setup->m_3pccIndicator &= ~UCE_3PCC_INDICATOR_AUTO_ANSWER;
        UceRWcontext->clearStatusIndication(kInd1NoRetranslation);
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
        return CSTA_NO_STATE_CHANGE;
    }
    // Services on the B side belong to the withdrawn offer and are stopped, so that the re-offer
    // starts them afresh. The exception lists keep those that must live through the change; a hunt
    // group call keeps more, and has the release acknowledgement of the B side ignored for SILM.
    if (side->m_flags & CSTA_MLHG_CALL)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessAnswer: MLHG call, add MLHG_SID to exception list.");
        svcUtility::setIgnoreRelAckBforSilm();
        d->stop_initiated_services(1, static_cast<int>(std::size(kKeptHuntGroup)), kKeptHuntGroup);
    }
    else
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessAnswer: Terminate ALL B-Side services, except CSTA-B and ONS-B.");
        d->stop_initiated_services(1, static_cast<int>(std::size(kKeptPlain)), kKeptPlain);
    }
    // Both contexts learn of the answer before the positive response goes out, so whatever the
    // application asks next finds the flag set.
    CstaSetInBothContexts(CSTA_ANSWERCALL);
    CstaSendPosAckResponseMsg(0);
    return CSTA_B_ANS_CALL_WAIT_RELEASE;
}

// Sends a talk event to the device instead of re-offering the call. The return value is 0 when the
// event was sent and -1 otherwise. Only model 1 answers the application here; for other models the
// response waits for the reply to the event.
int CstaProcessAnswerAllowEvent(void* distributor, int32_t model)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessAnswerAllowEvent");
    CstaStopTimer();
    sUceMWCInfo info;
    SvcMwcUtil::initializeMwci(info, kMwciSipNotifyEventReq);
    const int32_t selector = kTalkEvent;
    // Keeps the raw write below inside the structure. It checks the room only, not that the
    // selector still lies at this offset.
    static_assert(kMwciEventSelectorOffset + sizeof selector <= sizeof(sUceMWCInfo));
    // Copied as bytes, since the field is reached by offset and a cast pointer could break
    // alignment or aliasing rules.
    std::memcpy(reinterpret_cast<uint8_t*>(&info) + kMwciEventSelectorOffset, &selector, sizeof selector);
    const bool sent = SvcMwcUtil::sendMWCIEvent(model, info, distributor);
    if (model == 1)
    {
        // The talk notification must be on its way before "accepted".
        if (sent)
            CstaSendPosAckResponseMsg(0);
        else
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
        return sent ? 0 : -1;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessAnswerAllowEvent: Wait for MWCInfo response for answering callback recall");
    return sent ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Secure-media update.

int CstaProcessSecurityUpdateMessage(const sMwciSpeData& data, int32_t side)
{
    if (!g_pCstaSvcCtx || !g_pCstaSvcCommonCtx)
        return 1;
    const bool secureNow = (g_pCstaSvcCommonCtx->m_callCharacteristics & CC_ENCRYPTEDCALL) != 0;
    uint8_t secureByte = 0;
    // The secure indication is read as the raw byte at offset 4 of the data; any value but zero
    // means secure. Like other offsets of this kind, it depends on the layout of the structure.
    std::memcpy(&secureByte, reinterpret_cast<const uint8_t*>(&data) + 4, sizeof secureByte);
    const bool secure = secureByte != 0;
    const char* const names[] = {"INSECURE", "SECURE"};
    CSTA_TRACE(CSTA_LVL_DETAIL,
               "CstaProcessSecurityUpdateMessage: speData type=%s, callSide=%s, secure=%s, current state=%s.",
               data.m_type == 0 ? "REQUEST" : "ACK/NON-ACK", side == 0 ? "UCE_ASIDE" : "UCE_BSIDE",
               secure ? "TRUE" : "FALSE", names[secureNow]);
    if (data.m_type == 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessSecurityUpdateMessage: Secure media request; wait for ACK.");
        return 1;
    }
    // Repeated acknowledgements, for instance one from each side, end here, so the application
    // gets one event per real change.
    if (secure == secureNow)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessSecurityUpdateMessage: Call already %s", names[secureNow]);
        return 1;
    }
    // secureNow keeps the old value from the start. With the flag clear and byte 1 received, the
    // flag is set here and the line below reports names[0] to names[1], INSECURE to SECURE.
    if (secure)
        SetCallCharacteristics(CC_ENCRYPTEDCALL);
    else
        UnSetCallCharacteristics(CC_ENCRYPTEDCALL);
    CSTA_FAIL(CSTA_LVL_FLOW,
              "CstaProcessSecurityUpdateMessage: Send CallInfoEvent for security state transition from %s, to %s.",
              names[secureNow], names[secure]);
    // The device and the cause are stored in the context before the event is built, as the event
    // is given only the two side numbers.
    CstaSetDeviceInfo(CSTA_ACTIVE, side == 0 ? CSTA_A_PARTY : CSTA_B_PARTY);
    g_pCstaSvcCtx->m_currentCstaCause = 2;
    cCstaEvtCallInformation information(side, g_pCstaSvcCtx->m_localSide);
    if (!information.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessSecurityUpdateMessage: CALLINFORMATION not sent.");
    return 1;
}

namespace
{
constexpr uint8_t kCtRequestFromDevice = 0x2;  // flag byte of the request
}  // namespace

// Asks the UCE of the given side to carry out a call transfer and, once the request is sent, marks
// the transfer in the context. False means that the context was left as it was.
bool CstaProcessCallTransfer(int32_t side, void* distributor)
{
    sCstaaPcSpecificData* block = g_pCstaSvcCtx;
    if (!block || !g_pCstaSvcCommonCtx || !UceRWcontext)
        return false;
    // Static, so one block is shared by all calls of this function. It has to be initialized each
    // time before it is filled, or values of an earlier transfer could go out with this one.
    static sUceMWCInfo info;
    SvcMwcUtil::initializeMwci(info, UCE_MWCI_CALL_TRANSFER_REQ);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessCallTransfer: Request to Invoke Call Transfer from %s.",
               side == 0 ? "ASIDE" : "BSIDE");
    info.m_existingMsgParameters |= 0x1;
    info.m_multiWayCallInfoType = UCE_MWCI_CALL_TRANSFER_REQ;
    info.m_smType = UceRWcontext->getLegSignalingManagerType(side);
    info.m_mwciFlags |= kCtRequestFromDevice;
    sMwciTransferReq& request = info.m_mwciSpeData.m_transferReq;
    // The OND of the side that transfers, in its original dialable form, so that side 0 takes it
    // from A and any other value from B.
    request.m_transferringOrigOnd =
        side == 0 ? g_pCstaSvcCommonCtx->m_ondA_orig_dialable : g_pCstaSvcCommonCtx->m_ondB_orig_dialable;
    char ond[129] = {};
    request.m_transferringOrigOnd.get(ond, sizeof ond);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessCallTransfer: D1 OND= , dialable OND=%s sent in CT request.", ond);
    // The request names both halves of the call: this context as the master leg, and the partner's
    // context, side and UCE name, by which the receiver can find the other half.
    request.m_masterLegContext = UceCurrCtxname;
    request.m_partnerContext = block->m_partnerContext;
    request.m_partnerCallSide = block->m_partnerCallSide;
    request.m_partnerAlias.set(CstaGetPartnerUceName(block->m_partnerUceName, static_cast<UceDistributor*>(distributor)));
    CSTA_TRACE(CSTA_LVL_DETAIL,
               "CstaProcessCallTransfer: MasterLegCtx=%s, MyCallSide=%d, PartnerCallSide=%d, PartnerUce=%s, PartnerCtxId=%s.",
               CstaCtxToStr(&request.m_masterLegContext), side, request.m_partnerCallSide,
               request.m_partnerAlias.aliasName, CstaCtxToStr(&request.m_partnerContext));
    if (!CstaSendMWCIMsgToUce(side, info))
        return false;
    // Changed only after a successful send. The transfer becomes a normal one, so the
    // blind-transfer and second-call marks go in the same step; leaving either set would make
    // later events be handled as the wrong kind of call.
    block->m_flags = (block->m_flags | CSTA_NORMAL_TRANSFER_IN_PROGRESS) &
                     ~(CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL);
    CstaPrintContextFlags();
    block->m_transferringSide = side;
    return true;
}
