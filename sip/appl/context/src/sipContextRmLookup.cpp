// Which bandwidth reservation belongs to a contact of the call, which one
// the call keeps when answered, whether a request to a host is covered by a
// reservation, and the storing of a granted one.
#include "RmReservation.h"
#include "cSdpNegotiator.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnFqdnUtils.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipMsgIds.h"
#include "sipSdp.h"
#include "sipTrace.h"
#include "sipTraceMask.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#define RM_TRACE(level, fmt, ...) SIP_CALL_TRACE((level), isCallTraced(), m_traceId, fmt, ##__VA_ARGS__)

namespace
{
constexpr std::size_t kHostMax = 49;

// Reservations are compared and traced by the first word of the id alone, and 0 there means no
// reservation. The other contents of uRmId play no part in the matching here.
long long number(const uRmId& id)
{
    return static_cast<long long>(id.m_word[0]);
}

// The buffer holds 16 bytes because inet_pton writes that many for an IPv6 address; an IPv4
// address needs 4.
bool isIpAddress(const char* host)
{
    unsigned char buf[16];
    return inet_pton(AF_INET, host, buf) == 1 || inet_pton(AF_INET6, host, buf) == 1;
}

// The host cut to 49 characters and, unless it is an address, resolved to
// its first address: false when it cannot be resolved.
bool resolvedHost(const char* host, std::string& out)
{
    out.assign(host != nullptr ? host : "");
    if (out.size() > kHostMax)
        out.resize(kHostMax);
    if (out.empty() || isIpAddress(out.c_str()))
        return true;
    cSocketData result;
    if (sipGet_A_RecordsfromMap(out.c_str(), result, "Provisioned Host") != 0 || result.m_count < 1)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipGet_A_RecordsfromMap failed: can't find FQDN in DNS.");
        return false;
    }
    out.assign(result.getHost(0));
    if (out.size() > kHostMax)
        out.resize(kHostMax);
    return true;
}

// The SDP's text for a trace (at most kSdpTraceMax characters), its key
// material masked.
constexpr std::size_t kSdpTraceMax = 4096;
// Masking comes before the text leaves this function, so callers can trace the result as it is.
// Use it for any SDP trace instead of getRawSDP.
std::string sdpTraceText(const cSdpNegotiator& sdp)
{
    std::vector<char> text(kSdpTraceMax + 1, '\0');
    sdp.getRawSDP(text.data(), text.size());
    // Ends the text even if getRawSDP filled the whole buffer. The length is then taken up to the
    // first terminator, so that the unused rest of the buffer does not get into the result.
    text[kSdpTraceMax] = '\0';
    const std::size_t length = strnlen(text.data(), kSdpTraceMax);
    sipMaskSdpSecrets(text.data(), length);
    return std::string(text.data(), length);
}

// Text equality over at most n characters.
bool sameText(const std::string& a, const char* b, std::size_t n)
{
    return std::strncmp(a.c_str(), b, n) == 0;
}

// The entry matches the host and, when a domain is given, the domain. The
// compares run over the whole field (its terminator included), so a longer
// host or domain never matches an entry holding only its cut beginning.
bool matches(const cEndPointReservation& r, const char* host, const char* domain)
{
    if (!sameText(r.getEpAddr(), host, cEndPointReservation::RM_EP_ADDR_FIELD))
        return false;
    return domain == nullptr || *domain == '\0' ||
           sameText(r.getLocationDomain(), domain, cEndPointReservation::RM_SSDN_FIELD);
}
} // namespace

// Looks a reservation up by number and can take it out of the list. A null id searches for number
// 0. Removing the last entry leaves an empty list behind, not a null pointer;
// isWaitForResourceRelease deletes such a list later.
bool cSipContext::findRmContactResId(const uRmId* id, bool remove)
{
    const uRmId wanted = id != nullptr ? *id : uRmId{};
    RM_TRACE(SIP_TRC_DETAIL, "findRmContactResId: Res. Id: %lld", number(wanted));
    if (m_rmContactList == nullptr)
    {
        RM_TRACE(SIP_TRC_DETAIL, "Reservation Id table not defined, getRmContactList () returnd NULL");
        return false;
    }
    bool found = false;
    for (auto it = m_rmContactList->begin(); it != m_rmContactList->end(); ++it)
    {
        if (it->m_reservationId.m_word[0] != wanted.m_word[0])
            continue;
        found = true;
        // The erase invalidates the iterator, so the loop has to be left right after it. Only the
        // first entry with this number is removed.
        if (remove)
            m_rmContactList->erase(it);
        break;
    }
    RM_TRACE(SIP_TRC_DETAIL, "findRmContactResId: %d entries", getSizeOfRmContactList());
    return found;
}

// The first matching entry wins. On false, id and code keep what the caller put there, so they
// need a start value; only *sdp is always set. The SDP is optional even on success: it stays null
// when the entry has no index or its SDP is not present.
bool cSipContext::findRmContactResIdAndSdp(const char* host, const char* locationDomain, uRmId& id,
                                           eRmResponseCode& code, cSdpNegotiator** sdp)
{
    if (sdp != nullptr)
        *sdp = nullptr;
    RM_TRACE(SIP_TRC_DETAIL, "findRmContactResIdAndSdp: host %s, location domain %s", host != nullptr ? host : "",
             locationDomain != nullptr ? locationDomain : "");
    if (m_rmContactList == nullptr)
    {
        RM_TRACE(SIP_TRC_DETAIL, "Reservation Id table not defined, getRmContactList () returnd NULL");
        return false;
    }
    if (host == nullptr || *host == '\0')
        return false;
    for (const cEndPointReservation& r : *m_rmContactList)
    {
        if (!matches(r, host, locationDomain))
            continue;
        id = r.m_reservationId;
        code = r.m_responseCode;
        cSdpNegotiator* contactSdp = getRmContactSdp(r);
        // The pointer leads into the context's own SDP list, so it must not be deleted and is
        // valid only as long as that list.
        if (sdp != nullptr && contactSdp != nullptr && contactSdp->isSdpPresent())
            *sdp = contactSdp;
        RM_TRACE(SIP_TRC_DETAIL, "findRmContactResIdAndSdp: Res. Id %lld of %d entries", number(id),
                 getSizeOfRmContactList());
        return true;
    }
    RM_TRACE(SIP_TRC_DETAIL, "findRmContactResIdAndSdp: not found in %d entries", getSizeOfRmContactList());
    return false;
}

// Searches the list handed in, which need not be the one of the context. The result -1 covers a
// missing list, an unresolvable host and no match. The code is success in those cases too, so the
// caller has to check the id before trusting the code.
int cSipContext::findRmRepresentativeEpId(const tRmContactList* list, const char* host, const char* locationDomain,
                                          eRmResponseCode& code) const
{
    code = eRmResponseSuccess;
    if (list == nullptr)
    {
        RM_TRACE(SIP_TRC_DETAIL, "(%s) Reservation list is NULL.", "findRmRepresentativeEpId");
        return -1;
    }
    std::string resolved;
    // The entries are compared with the resolved address, so a provisioned host name finds an
    // entry stored by address.
    if (!resolvedHost(host, resolved))
        return -1;
    for (const cEndPointReservation& r : *list)
    {
        if (!matches(r, resolved.c_str(), locationDomain))
            continue;
        code = r.m_responseCode;
        RM_TRACE(SIP_TRC_DETAIL, "(%s) Found Representative Endpoint with EPID = %d", "findRmRepresentativeEpId",
                 r.m_representativeEpId);
        return r.m_representativeEpId;
    }
    return -1;
}

// Picks the reservation the call is to keep, in this order: the one already stored in the context,
// the single entry of the contact list, then the one noted in the active dialog. It returns 0 if
// none fits. The dialog step has a side effect, so this is not a plain getter.
uRmId cSipContext::getResIdForApplication()
{
    // Once a reservation is kept, the contact list is no longer asked, even if it still has
    // entries.
    if (m_rmReservationId.m_word[0] != 0)
        return m_rmReservationId;
    uRmId result{};
    const int size = getSizeOfRmContactList();
    if (m_rmContactList != nullptr && size == 0)
    {
        RM_TRACE(SIP_TRC_ERROR, "There is contact table, but no entries (reservations->size() == 0)");
        return result;
    }
    // With one entry there is nothing to choose and no dialog is needed. Two or more entries, or
    // no list at all, go to the dialog below.
    if (size == 1)
        result = m_rmContactList->front().m_reservationId;
    else
    {
        if (m_rmContactList == nullptr)
            RM_TRACE(SIP_TRC_ERROR, "Reservation Id table not defined, getRmContactList () returned NULL");
        cSipBaseCallpAppl* appl = getSipAppl();
        // Several reservations are legitimate only for an application that allows multiple
        // requests or a call with m_dlpInterface set. Otherwise no choice between the entries is
        // made and 0 is returned.
        const bool several = (appl != nullptr && appl->multipleRmRequestsAllowed()) || m_dlpInterface != nullptr;
        if (!several)
        {
            RM_TRACE(SIP_TRC_ERROR, "Application found with more then one (1) reservation. But it should only one(1) "
                                    "res id be reserved");
            RM_TRACE(SIP_TRC_ERROR, "Dialog not found, can not get a Reservation Id");
            return result;
        }
        // A keyset line call keeps its devices' dialogs in its application:
        // the current one is the application's active dialog.
        cSipDialogBase* dialog = getApplicationDialog();
        if (dialog == nullptr && appl != nullptr)
            dialog = appl->getActiveDialog();
        if (dialog == nullptr)
        {
            RM_TRACE(SIP_TRC_ERROR, "Dialog not found, can not get a Reservation Id");
            return result;
        }
        result = dialog->m_rmReservationId;
        RM_TRACE(SIP_TRC_DETAIL, "RM: getRmReservationId from dialog = %lld", number(result));
        // The reservation moves out of the dialog: clearing it there leaves one holder. A second
        // call finds 0 in this dialog unless the id was stored in the context meanwhile, so the
        // caller must keep the result.
        dialog->m_rmReservationId = uRmId{};
        RM_TRACE(SIP_TRC_DETAIL, "RM: setRmReservationId in dialog = %lld", 0LL);
    }
    if (result.m_word[0] == 0)
        RM_TRACE(SIP_TRC_ERROR, "Resource Id not found (resId == 0)");
    return result;
}

// Releases the reservations of the list except the given one. The id must be in the list;
// otherwise nothing is sent and the result is false. True means only that the id was found, not
// that a request went out.
bool cSipContext::releaseContactList(const uRmId& id, bool awaited)
{
    if (m_rmContactList == nullptr)
    {
        RM_TRACE(SIP_TRC_DETAIL, "Reservation Id table not defined, getRmContactList () returnd NULL");
        return false;
    }
    // The id is checked before anything is sent, since with an unknown id the release would spare
    // no entry and the call would lose all its bandwidth.
    bool present = false;
    for (const cEndPointReservation& r : *m_rmContactList)
        present = present || r.m_reservationId.m_word[0] == id.m_word[0];
    if (!present)
    {
        RM_TRACE(SIP_TRC_DETAIL, "Reservation Id not found: %lld", number(id));
        return false;
    }
    // The call goes on with the kept reservation: the answer to the release
    // of the others does not end its bandwidth management (it is known by
    // the first reservation released).
    uRmId first{};
    // A reservation stored in the context comes before the list. Example: with 7 stored, a list of
    // 7, 8 and 9, and 8 to be kept, first is 7. With nothing stored and 7 to be kept, first is 8.
    // If no other reservation exists, it stays 0.
    if (m_rmReservationId.m_word[0] != 0 && m_rmReservationId.m_word[0] != id.m_word[0])
        first = m_rmReservationId;
    else
        for (const cEndPointReservation& r : *m_rmContactList)
            if (r.m_reservationId.m_word[0] != 0 && r.m_reservationId.m_word[0] != id.m_word[0])
            {
                first = r.m_reservationId;
                break;
            }
    // Must be read before the send, which may change the sent flag. It tells whether an earlier
    // release is already being waited for.
    const bool releaseOut = awaited || isRmResourceRelRequestSent();
    // False from the send means that an answer is due. Only if this request alone caused the wait
    // are the timer and the flag taken back and the answer marked to be ignored. With an earlier
    // release still out, its timer and flag stay, because that answer still counts.
    if (!sipSendReleaseResourceRequest("releaseContactList", uRmId{}, id) && !releaseOut)
    {
        sipVytTmCancelTimer(SIP_TIMER_RM_RELEASE_RESPONSE);
        m_bits.m_rmResourceRelRequestSent = 0;
        m_rmIgnoreRelResponseId = first;
    }
    return true;
}

// Called when the call is answered: chooses the reservation, then releases the others. Without a
// contact list the chosen id is returned at once. An id that is not in the list, such as a stale
// one from a dialog, is turned into 0 so that the caller does not store a reservation the list
// does not know.
uRmId cSipContext::SetResIdWhenAnswer()
{
    uRmId id = getResIdForApplication();
    if (id.m_word[0] != 0 && m_rmContactList != nullptr && !releaseContactList(id))
    {
        RM_TRACE(SIP_TRC_ERROR, "Reservation Id not found (resId = 0)");
        id.m_word[0] = 0;
    }
    return id;
}

// Checks the contact list if there is one and otherwise the single reservation in the context.
// True with id 0 means that no reservation exists at all and nothing restricts the request, so the
// caller must look at both values. The code is written only when a reservation was matched, hence
// it needs a start value.
bool cSipContext::isCacReservationAllowed(const char* host, const char* locationDomain, uRmId& id,
                                          eRmResponseCode& code, cSdpNegotiator** sdp)
{
    id.m_word[0] = 0;
    if (sdp != nullptr)
        *sdp = nullptr;
    std::string resolved;
    // A host that cannot be resolved is refused before any reservation is looked at, even when the
    // call has none.
    if (!resolvedHost(host, resolved))
        return false;
    // A list decides alone, even when it is empty: the reservation stored in the context is then
    // not considered.
    if (m_rmContactList != nullptr)
        return findRmContactResIdAndSdp(host, locationDomain, id, code, sdp);
    // The id is filled before the address and the domain are compared. On a false result from here
    // on it still holds the context's reservation, so it must not be used without checking the
    // result.
    id = m_rmReservationId;
    if (id.m_word[0] == 0)
        return true;
    if (std::strcmp(m_rmEpAddr, resolved.c_str()) != 0)
        return false;
    // A given domain must equal the stored one, and a call without a stored domain fails the test.
    // If no domain is given, the address alone is enough.
    if (locationDomain != nullptr && *locationDomain != '\0' &&
        (m_rmLocationDomain[0] == '\0' ||
         std::strncmp(m_rmLocationDomain, locationDomain, cEndPointReservation::RM_SSDN_FIELD) != 0))
        return false;
    code = eRmResponseSuccess;
    // The stored reservation has no SDP of its own list; the UCE side SDP of the call stands for
    // it. The pointer belongs to the context.
    cSdpNegotiator* uceSide = getSdpMsg() != nullptr ? &getSdpMsg()->m_uceSideSdp : nullptr;
    if (uceSide != nullptr && uceSide->isSdpPresent())
    {
        if (sdp != nullptr)
            *sdp = uceSide;
        // The test comes first so that the SDP text is copied and masked only when the trace is
        // on.
        if (sipTraceOn(SIP_TRC_DETAIL, isCallTraced()))
            RM_TRACE(SIP_TRC_DETAIL, "(%s)  Sdp: %s", "isCacReservationAllowed", sdpTraceText(*uceSide).c_str());
    }
    else
        RM_TRACE(SIP_TRC_DETAIL, "(%s)  Sdp is not present", "isCacReservationAllowed");
    return true;
}

// Variant for callers that use plain integers and no SDP. Its second argument is passed on as the
// location domain. The code starts as success, so responseCode is defined even when no reservation
// was matched.
bool cSipContext::isCacReservationAllowed(const char* host, const char* provHost, uint32_t& reservationId,
                                          int& responseCode)
{
    uRmId id{};
    eRmResponseCode code = eRmResponseSuccess;
    const bool allowed = isCacReservationAllowed(host, provHost, id, code, nullptr);
    reservationId = static_cast<uint32_t>(id.m_word[0]);
    responseCode = code;
    return allowed;
}

// Makes the given reservation the one the call keeps. Values are copied, so the entry may be
// deleted afterwards. A reservation with number 0 serves as a reset of the address and the domain.
void cSipContext::setRmReservationData(const cEndPointReservation& reservation, const cSdpNegotiator* sdp,
                                       bool forceSync)
{
    // Compared before the new id is stored; afterwards the two would always be equal and the sync
    // would depend on forceSync alone.
    const bool changed = reservation.m_reservationId.m_word[0] != m_rmReservationId.m_word[0];
    m_rmReservationId = reservation.m_reservationId;
    m_rmMaxH264ProfileLevel = reservation.m_maxH264ProfileLevel;
    m_rmRepresentativeEpId = reservation.m_representativeEpId;
    m_rmMaxVideoCodecBW = reservation.m_maxVideoCodecBw;
    if (sdp != nullptr && sdp->isSdpPresent())
        updateRmUceSdp(sdp, false);
    // An earlier release request concerned the former reservation. If the flag stayed set,
    // isWaitForResourceRelease would wait without ever asking to release this one.
    m_bits.m_rmResourceRelRequestSent = 0;
    RM_TRACE(SIP_TRC_DETAIL, "resetRmResourceRelRequestSent");
    if (forceSync || changed)
        syncRmContextData("setRmReservationData");
    if (m_rmReservationId.m_word[0] != 0)
    {
        std::snprintf(m_rmEpAddr, sizeof m_rmEpAddr, "%s", reservation.getEpAddr().c_str());
        // A reservation without a domain leaves the domain already held by the context in place;
        // only the address is replaced.
        if (!reservation.getLocationDomain().empty())
        {
            std::snprintf(m_rmLocationDomain, sizeof m_rmLocationDomain, "%s",
                          reservation.getLocationDomain().c_str());
            RM_TRACE(SIP_TRC_DETAIL, "RM: setRmLocationDomain = %s", m_rmLocationDomain);
        }
    }
    else
    {
        m_rmEpAddr[0] = '\0';
        m_rmLocationDomain[0] = '\0';
    }
    if (!sipTraceOn(SIP_TRC_DETAIL, isCallTraced()))
        return;
    // The SDP text on the lines after the fields, when there is one.
    const bool body = sdp != nullptr && sdp->isSdpPresent();
    const std::string text = body ? sdpTraceText(*sdp) : std::string();
    char id[32];
    RM_TRACE(SIP_TRC_DETAIL,
             "RM: setRmReservationData, Res. Id: %s, EpAddr: %s. SSDN: %s, representativeEpId: %d, Max profile level "
             "%d, MaxVideoCodecBW %d,Sdp: %s%s",
             formatReservationId(id, sizeof id, m_rmReservationId), m_rmEpAddr, m_rmLocationDomain,
             m_rmRepresentativeEpId, m_rmMaxH264ProfileLevel, m_rmMaxVideoCodecBW, body ? "\n" : "", text.c_str());
}

// Replaces the UCE side SDP of the call with the one from the reservation. This happens only if
// the call already has such an SDP and m_rmDummySdpRes is 0; otherwise the call stays as it is and
// the trace says so. With trace off, only a copy that was not made is reported.
void cSipContext::updateRmUceSdp(const cSdpNegotiator* sdp, bool trace)
{
    if (sdp == nullptr || !sdp->isSdpPresent())
        return;
    bool copied = false;
    if (m_rmDummySdpRes == 0 && getSdpMsg() != nullptr && getSdpMsg()->m_uceSideSdp.isSdpPresent())
    {
        // The old content is cleared before the new one is read, so sdp must not point to this
        // same object. The pointer isCacReservationAllowed hands out can be exactly that one.
        getSdpMsg()->m_uceSideSdp.clear();
        getSdpMsg()->m_uceSideSdp.setObject(*sdp);
        copied = true;
        if (!trace)
            return;
    }
    if (!sipTraceOn(SIP_TRC_DETAIL, isCallTraced()))
        return;
    char id[32];
    RM_TRACE(SIP_TRC_DETAIL,
             "RM: updateRmUceSdp: uceSideSdp%s updated. Res. Id: %s, EpAddr: %s, representativeEpId: %d, SSDN: %s, "
             "dummy sdp res.: %d, Sdp: \n%s",
             copied ? "" : " !!NOT!!", formatReservationId(id, sizeof id, m_rmReservationId), m_rmEpAddr,
             m_rmRepresentativeEpId, m_rmLocationDomain, static_cast<int>(m_rmDummySdpRes),
             sdpTraceText(*sdp).c_str());
}

namespace
{
// The contact reservation with the id's number, or null.
template <typename List>
auto* entryOf(List* list, const uRmId& id)
{
    // The type is taken from the list, so a const list gives a pointer to const and a plain list
    // one that the update methods can write through.
    decltype(&list->front()) found = nullptr;
    for (auto& r : *list)
        if (r.m_reservationId.m_word[0] == id.m_word[0])
        {
            found = &r;
            break;
        }
    return found;
}
} // namespace

// With a contact list the id selects the entry, and the value in the context is not used even if
// the id is missing from the list. Without a list the id is ignored. The unknown case gives -2,
// the value resetRmContextData sets.
int cSipContext::getRmMaxH264ProfileLevel(const uRmId& id) const
{
    if (m_rmContactList == nullptr)
        return m_rmMaxH264ProfileLevel;
    if (const cEndPointReservation* r = entryOf(m_rmContactList, id))
        return r->m_maxH264ProfileLevel;
    RM_TRACE(SIP_TRC_DETAIL, "getRmMaxH264ProfileLevel() reservation id %lld not found.", number(id));
    return -2;
}

// Same choice between list and context as for the profile level, but an unknown id gives 0, which
// is the reset value of this field.
int cSipContext::getRmMaxVideoCodecBW(const uRmId& id) const
{
    if (m_rmContactList == nullptr)
        return m_rmMaxVideoCodecBW;
    if (const cEndPointReservation* r = entryOf(m_rmContactList, id))
        return r->m_maxVideoCodecBw;
    RM_TRACE(SIP_TRC_DETAIL, "getRmMaxVideoCodecBW() reservation id %lld not found.", number(id));
    return 0;
}

// Writes where getRmMaxH264ProfileLevel reads: to the entry if there is a list, else to the
// context, where any id is accepted. False means that the list has no such entry and nothing was
// changed.
bool cSipContext::updateRmMaxH264ProfileLevel(const uRmId& id, int level)
{
    // Pointing at the field to change lets both cases share the trace and the write below. The old
    // value has to be traced before it is overwritten.
    int32_t* field = &m_rmMaxH264ProfileLevel;
    if (m_rmContactList != nullptr)
    {
        cEndPointReservation* r = entryOf(m_rmContactList, id);
        if (r == nullptr)
        {
            RM_TRACE(SIP_TRC_ERROR, "updateRmMaxH264ProfileLevel(): reservation id %lld was not found for profile "
                                    "update %d.",
                     number(id), level);
            return false;
        }
        field = &r->m_maxH264ProfileLevel;
    }
    RM_TRACE(SIP_TRC_DETAIL, "updateRmMaxH264ProfileLevel() updating profile level from %d to %d for reservation id %lld",
             *field, level, number(id));
    *field = level;
    return true;
}

// Counterpart of getRmMaxVideoCodecBW with the same rules as the profile level update. The
// bandwidth is stored as given, without a range check, so the caller answers for the value.
bool cSipContext::updateRmMaxVideoCodecBW(const uRmId& id, int bandwidth)
{
    int32_t* field = &m_rmMaxVideoCodecBW;
    if (m_rmContactList != nullptr)
    {
        cEndPointReservation* r = entryOf(m_rmContactList, id);
        if (r == nullptr)
        {
            RM_TRACE(SIP_TRC_ERROR, "updateRmMaxVideoCodecBW(): reservation id %lld was not found for profile "
                                    "update %d.",
                     number(id), bandwidth);
            return false;
        }
        field = &r->m_maxVideoCodecBw;
    }
    RM_TRACE(SIP_TRC_DETAIL, "updateRmMaxVideoCodecBW() updating Video Codec BW from %d to %d for reservation id %lld",
             *field, bandwidth, number(id));
    *field = bandwidth;
    return true;
}
