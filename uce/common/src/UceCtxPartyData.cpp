// Party data of a call's two sides, kept in the process-local part of the
// call context: numbers, displays, devices, subaddresses, per-side values,
// media state, session descriptions, addresses, precedence data and the
// calling party's subscriber profile; and the synchronisation data a leg
// exchanges with its partner.
#include "cUceRWCallContext.h"

#include "QuvMainParms.h"
#include "RssSubscriber.h"
#include "UceSubscriberReads.h"
#include "SvcServicesContext.h"
#include "UceCmnUtils.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceParameterManagement.h"
#include "UceBlockPool.h"
#include "UceTrace.h"

#include <cstring>
#include <new>
#include <string>

namespace
{
#define PTY_TRACE(level, ...) UCE_TRACE(UCE_TRC_COMMON, level, __VA_ARGS__)

// The calling subscriber's record a call keeps (one a call, given back when
// it ends): blocks of its size are kept for reuse.
using tProfilePool = cUceBlockPool<sizeof(RSS::SubscriberSvc)>;

// Status indications of the synchronisation flags, by side.
constexpr uint64_t kPartnerExternal3[2] = {0x4000000000000ull, 0x8000000000000ull};
// The digit ending the name of these mask pairs is the status word they belong to: this pair goes
// with checkStatusIndication(), the "3" pair with checkStatusIndication3(). A mask handed to
// another word's function still compiles but touches an unrelated bit.
constexpr uint64_t kCtAlerting1[2] = {0x10000000000000ull, 0x20000000000000ull};
// In these pairs index 0 is the A side and index 1 the B side, whose mask is the A side's shifted
// left by one: 0x400 << 1 = 0x800.
constexpr uint64_t kSideFlag1[2] = {0x400, 0x800};
// This mask and the next are single bits of the fourth status word, not a pair by side: they
// describe the call as a whole, whichever side is being synchronised.
constexpr uint64_t UCE_IND4_E911_PSAP_CALL = 0x800000;
constexpr uint64_t UCE_IND4_E911_PSAP_CALLING_PARTY_CTX = 0x1000000;
// A bit of the second status word. It lets setIncomingCalledPartyAddress() replace an address it
// already holds, once.
constexpr uint64_t UCE_IND2_NEW_CALLED_PARTY_ADDRESS = 0x40000;
// Highest value setMediaType() stores: 63 is taken, 64 is refused and the old value stays.
constexpr int kMaxMediaType = 63;
// One less than the id buffer, which leaves room for the terminator that getClnPtySubProfileData()
// copies along with the id.
constexpr std::size_t kMaxSubscriberId = RSS::RSS_SUBSCRIBER_ID_SIZE - 1;

// Answers "B" for anything but 0, so call it after the side has been checked; with an unchecked
// side the trace would name the wrong party.
const char* sideName(uceModelID_t side) { return side == 0 ? "A" : "B"; }

// Copies the digits into a string that owns them, so that c_str() gives a terminated text for a
// %s. As a temporary it lives to the end of the full expression: use the pointer there and don't
// keep it.
std::string dnText(const cMsgSubDn& dn) { return std::string(dn.getDn()); }

void printUceNumberInfo(const char* name, const sUceNumberInfo& n)
{
    // Leaves before the text is built when nobody traces the call. The test looks at the global
    // current context, and its null check must come first, as the second half calls through the
    // pointer.
    if (!UceRWcontext || !UceRWcontext->isCallTraceActive())
        return;
    PTY_TRACE(UCE_LVL_DETAIL,
              "CTX[%s]:  DN:%s, NOA=%d, NPI=%d, Restricted=%d, Unavailable=%d, BgId=%d, NpId=%d, EpId=%d, uceCtxId=%s",
              name, std::string(n.m_numInfo.m_number.getDn()).c_str(), n.m_numInfo.m_noa,
              n.m_numInfo.m_numberingPlan, n.m_numInfo.m_priv, n.m_numInfo.m_outOfArea, n.m_bgId, n.m_npId,
              n.m_endpointId, ctxToStr(UceCurrCtxname));
}

// Prints the number part through printUceNumberInfo() and then the name and the SIP URI, under the
// same heading, so that the lines of one display can be found together in the trace.
void printDisplay(const char* name, const sUceDisplayInfo& d)
{
    if (!UceRWcontext || !UceRWcontext->isCallTraceActive())
        return;
    printUceNumberInfo(name, d.m_number);
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[%s]:  Name=%s, Restricted=%d, Unavailable=%d", name,
              std::string(uceGetText(d.m_name.m_name, sizeof d.m_name.m_name)).c_str(), d.m_name.m_priv,
              d.m_name.m_outOfArea);
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[%s]:  SIPURL=%s", name, std::string(d.m_sipUri.getUri()).c_str());
}

// Gives a display in its init() state by value, so a clear function can reset a stored party by
// plain assignment. clearedDevice() does the same for an associated device.
sUceDisplayInfo clearedDisplay()
{
    sUceDisplayInfo d;
    d.init();
    return d;
}

sAssociatedDevice clearedDevice()
{
    sAssociatedDevice d;
    d.init();
    return d;
}

// Copies a text into a char[size] field, cut and terminated.
void copyText(char* field, std::size_t size, const char* text)
{
    // Looks at no more than size - 1 characters, so one byte is left for the terminator:
    // "123456789" into a field of 8 gives n = 7, "1234567" and a zero. A null text gives an empty
    // field. The size must be at least 1, since size - 1 would wrap for 0; the getters refuse a
    // length of 0 or less for this reason.
    const std::size_t n = text != nullptr ? ::strnlen(text, size - 1) : 0;
    if (n != 0)
        std::memcpy(field, text, n);
    // Fills the whole rest with zeros, not just one byte, so nothing of a longer earlier text
    // stays behind: "12" in a field of 8 is followed by six zeros.
    std::memset(field + n, 0, size - n);
}
} // namespace

// ---- numbers ------------------------------------------------------------------

int cUceRWCallContext::setPrimeDn(const char* dn, uceModelID_t side)
{
    // The prime number setters answer 1 for a refused side and 0 for a stored number, the reverse
    // of the display, device and subaddress setters below. Don't test their result as if 1 meant
    // success.
    if (!validCallSideAndLocalCtx(side, "setPrimeDn"))
        return 1;
    // A null pointer must not reach a %s, so the trace shows an empty text in its place.
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setPrimeDn]):  setPrimeDn for side=%d to %s", side, dn != nullptr ? dn : "");
    m_local->dns[side].primeDn.setDn(dn);
    // Tells the synchronisation that this side has something new for its partner. A new setter for
    // a value carried by sSynchronizationData needs the same call, or hasSynchDataChanged() will
    // not show the change.
    setSynchDataChanged(side);
    return 0;
}

int cUceRWCallContext::setPrimeDn(const cMsgSubDn& dn, uceModelID_t side)
{
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setPrimeDn]:  callside=%d", side);
    // A refused side answers 1, as the text form does, so a caller can tell
    // it from a stored number (0).
    if (!validCallSideAndLocalCtx(side, "setPrimeDn"))
        return 1;
    m_local->dns[side].primeDn.setDn(dn.getDn());
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setPrimeDn]:  setPrimeDn to for callside=%d to %s", side, dnText(dn).c_str());
    setSynchDataChanged(side);
    return 0;
}

int cUceRWCallContext::setSelectedDn(const char* dn, uceModelID_t side)
{
    if (!validCallSideAndLocalCtx(side, "setSelectedDn"))
        return 0;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setSelectedDn]:  setSelectedDn for %s side to %s", sideName(side),
              dn != nullptr ? dn : "");
    m_local->dns[side].selectedDn.setDn(dn);
    setSynchDataChanged(side);
    return 0;
}

int cUceRWCallContext::setSelectedDn(const cMsgSubDn& dn, uceModelID_t side)
{
    if (!validCallSideAndLocalCtx(side, "setSelectedDn"))
        return 0;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setSelectedDn]:  setSelectedDn for %s side to %s", sideName(side),
              dnText(dn).c_str());
    m_local->dns[side].selectedDn.setDn(dn.getDn());
    setSynchDataChanged(side);
    return 0;
}

int cUceRWCallContext::getPrimeDn(char* buffer, int length, uceModelID_t side)
{
    if (buffer == nullptr || length <= 0 || !validCallSideAndLocalCtx(side, "getPrimeDn"))
        return 0;
    // A number longer than the buffer is cut without notice and the answer is still 1: with length
    // 5, "123456" arrives as "1234". A caller that needs the full number must bring a large enough
    // buffer or use the cMsgSubDn form.
    copyText(buffer, static_cast<std::size_t>(length), dnText(m_local->dns[side].primeDn).c_str());
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[getPrimeDn]:  getPrimeDn for %s-side as %s", sideName(side), buffer);
    return 1;
}

int cUceRWCallContext::getPrimeDn(cMsgSubDn& dn, uceModelID_t side)
{
    if (!validCallSideAndLocalCtx(side, "getPrimeDn"))
        return 0;
    const cMsgSubDn& stored = m_local->dns[side].primeDn;
    // With no number stored the answer is 0 and dn is left as the caller passed it, so the result
    // must be checked before dn is used.
    if (stored.isNull())
    {
        PTY_TRACE(UCE_LVL_DETAIL, "CTX[getPrimeDn]:  PrimeDn for %s side is NULL", sideName(side));
        return 0;
    }
    dn = stored;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[getPrimeDn]:  getPrimeDn for %s side as %s", sideName(side), dnText(dn).c_str());
    return 1;
}

int cUceRWCallContext::getSelectedDn(char* buffer, int length, uceModelID_t side)
{
    if (buffer == nullptr || length <= 0 || !validCallSideAndLocalCtx(side, "getSelectedDn"))
        return 0;
    const cMsgSubDn& stored = m_local->dns[side].selectedDn;
    // An unset number answers 0 and leaves the buffer unwritten; it is not turned into an empty
    // text.
    if (stored.isNull())
    {
        PTY_TRACE(UCE_LVL_DETAIL, "CTX[getSelectedDn]:  SelectedDn for %s side is NULL", sideName(side));
        return 0;
    }
    copyText(buffer, static_cast<std::size_t>(length), dnText(stored).c_str());
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[getSelectedDn]:  getSelectedDn for %s side is %s", sideName(side), buffer);
    return 1;
}

int cUceRWCallContext::getSelectedDn(cMsgSubDn& dn, uceModelID_t side)
{
    if (!validCallSideAndLocalCtx(side, "getSelectedDn"))
        return 0;
    const cMsgSubDn& stored = m_local->dns[side].selectedDn;
    if (stored.isNull())
    {
        PTY_TRACE(UCE_LVL_DETAIL, "CTX[getSelectedDn]:  SelectedDn for %s side is NULL", sideName(side));
        return 0;
    }
    dn = stored;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[getSelectedDn]:  getSelectedDn for %s side as %s", sideName(side),
              dnText(dn).c_str());
    return 1;
}

int cUceRWCallContext::clearPrimeDn(uceModelID_t side)
{
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[clearPrimeDn]:  callside=%d", side);
    if (!validCallSideAndLocalCtx(side, "clearPrimeDn"))
        return 0;
    m_local->dns[side].primeDn.setDnNull();
    return 1;
}

int cUceRWCallContext::clearSelectedDn(uceModelID_t side)
{
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[clearSelectedDn]:  callside=%d", side);
    if (!validCallSideAndLocalCtx(side, "clearSelectedDn"))
        return 0;
    m_local->dns[side].selectedDn.setDnNull();
    return 1;
}

// There is no flag of its own for this: a side counts as a subscriber as long as a selected number
// is stored for it. setSelectedDn() and clearSelectedDn() therefore change the answer, and a side
// that is refused counts as no subscriber. The scratch number is needed just because the getter
// wants somewhere to copy to.
bool cUceRWCallContext::isSubscriber(uceModelID_t side)
{
    cMsgSubDn scratch{};
    return getSelectedDn(scratch, side) != 0;
}

int cUceRWCallContext::setAuthenticationNumber(const sCisNumInfo& num)
{
    if (!isLocalContextOk())
        return 0;
    // One number for the call, not one per side. It is not part of the synchronisation data, so no
    // side is marked as changed.
    m_local->authNumber = num;
    PTY_TRACE(UCE_LVL_DETAIL,
              "CTX[setAuthenticationNumber]: authenticationNumber= %s, NOA=%d, NP=%d, Restricted=%d, Unavailable=%d",
              std::string(num.m_number.getDn()).c_str(), num.m_noa, num.m_numberingPlan, num.m_priv, num.m_outOfArea);
    return 1;
}

int cUceRWCallContext::getAuthenticationNumber(sCisNumInfo& num)
{
    if (!isLocalContextOk())
        return 0;
    num = m_local->authNumber;
    PTY_TRACE(UCE_LVL_DETAIL,
              "CTX[getAuthenticationNumber]: authenticationNumber= %s, NOA=%d, NP=%d, Restricted=%d, Unavailable=%d",
              std::string(num.m_number.getDn()).c_str(), num.m_noa, num.m_numberingPlan, num.m_priv, num.m_outOfArea);
    return 1;
}

// ---- displays and parties -----------------------------------------------------

int cUceRWCallContext::setInternalDisplay(const sUceDisplayInfo& d, uceModelID_t side)
{
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setInternalDisplay]:  callside=%d", side);
    if (!validCallSideAndLocalCtx(side, "setInternalDisplay"))
        return 0;
    // Replaces the whole display, number, name and SIP URI together. To change one part, read the
    // display, alter it and store it back.
    m_local->internalDisplay[side] = d;
    setSynchDataChanged(side);
    printDisplay("setInternalDisplay", d);
    return 1;
}

int cUceRWCallContext::setExternalDisplay(const sUceDisplayInfo& d, uceModelID_t side)
{
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setExternalDisplay]:  callside=%d", side);
    if (!validCallSideAndLocalCtx(side, "setExternalDisplay"))
        return 0;
    m_local->externalDisplay[side] = d;
    setSynchDataChanged(side);
    printDisplay("setExternalDisplay", d);
    return 1;
}

int cUceRWCallContext::getInternalDisplay(sUceDisplayInfo& d, uceModelID_t side)
{
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[getInternalDisplay]:  callside=%d", side);
    if (!validCallSideAndLocalCtx(side, "getInternalDisplay"))
        return 0;
    d = m_local->internalDisplay[side];
    printDisplay("getInternalDisplay", d);
    return 1;
}

int cUceRWCallContext::getExternalDisplay(sUceDisplayInfo& d, uceModelID_t side)
{
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[getExternalDisplay]:  callside=%d", side);
    if (!validCallSideAndLocalCtx(side, "getExternalDisplay"))
        return 0;
    d = m_local->externalDisplay[side];
    printDisplay("getExternalDisplay", d);
    return 1;
}

int cUceRWCallContext::setDisplaySipUri(const cMsgSipUri& uri, uceModelID_t side)
{
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setDisplaySipUri]:  callSide=%d", side);
    if (!validCallSideAndLocalCtx(side, "setDisplaySipUri"))
        return 0;
    // The URI goes into both displays, which is why getDisplaySipUri() can read the internal one
    // alone. A later setInternalDisplay() or setExternalDisplay() brings its own URI, and the two
    // may then differ.
    m_local->internalDisplay[side].m_sipUri = uri;
    m_local->externalDisplay[side].m_sipUri = uri;
    setSynchDataChanged(side);
    return 1;
}

int cUceRWCallContext::getDisplaySipUri(cMsgSipUri& uri, uceModelID_t side)
{
    // Emptied before any check, so a refused call leaves a null URI and not the caller's earlier
    // one.
    uri.setUriNull();
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[getDisplaySipUri]:  callSide=%d", side);
    if (!validCallSideAndLocalCtx(side, "getDisplaySipUri"))
        return 0;
    uri = m_local->internalDisplay[side].m_sipUri;
    return 1;
}

int32_t cUceRWCallContext::getDisplayBgId(uceModelID_t side)
{
    // A refused side gives -1 here, not 0, as the value itself is returned and there is no
    // separate result.
    if (!validCallSideAndLocalCtx(side, "getDisplayBgId"))
        return -1;
    return m_local->internalDisplay[side].m_number.m_bgId;
}

int cUceRWCallContext::setOrigCalledParty(const sUceDisplayInfo& d)
{
    if (!isLocalContextOk())
        return 0;
    m_local->origCalledParty = d;
    return 1;
}

int cUceRWCallContext::getOrigCalledParty(sUceDisplayInfo& d)
{
    if (!isLocalContextOk())
        return 0;
    d = m_local->origCalledParty;
    return 1;
}

int cUceRWCallContext::clearOrigCalledParty()
{
    if (!isLocalContextOk())
        return 0;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[clearOrigCalledParty]:  Clearing OrigCalled Party info");
    m_local->origCalledParty = clearedDisplay();
    return 1;
}

int cUceRWCallContext::setRedirectingParty(const sUceDisplayInfo& d)
{
    if (!isLocalContextOk())
        return 0;
    m_local->redirectingParty = d;
    // The stored device belongs to the previous redirecting party and would be wrong for the new
    // one. Because of this reset the order matters: call setRedirectingParty() first and
    // setRedirectingPartyAssocDev() after it, or the device is lost.
    m_local->redirectingAssociatedDevice = clearedDevice();
    return 1;
}

int cUceRWCallContext::getRedirectingParty(sUceDisplayInfo& d)
{
    if (!isLocalContextOk())
        return 0;
    d = m_local->redirectingParty;
    return 1;
}

int cUceRWCallContext::clearRedirectingParty()
{
    if (!isLocalContextOk())
        return 0;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[clearRedirectingParty]:  Clearing all Redirecting Party info");
    // Party and device are cleared together, so no device is left without the party it describes.
    m_local->redirectingParty = clearedDisplay();
    m_local->redirectingAssociatedDevice = clearedDevice();
    return 1;
}

int cUceRWCallContext::setRedirectingPartyAssocDev(const sAssociatedDevice& dev)
{
    if (!isLocalContextOk())
        return 0;
    m_local->redirectingAssociatedDevice = dev;
    return 1;
}

int cUceRWCallContext::getRedirectingPartyAssocDev(sAssociatedDevice& dev)
{
    if (!isLocalContextOk())
        return 0;
    // The caller's device is overwritten before the type is looked at, so it changes even when the
    // answer is 0. Type 0 stands for "no device".
    dev = m_local->redirectingAssociatedDevice;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[getRedirectingPartyAssocDev]:  type=%d", dev.m_type);
    if (dev.m_type == 0)
        return 0;
    printUceNumberInfo("getRedirectingPartyAssocDev", dev.m_number);
    return 1;
}

int cUceRWCallContext::setRealLastRedirectingParty(const sUceDisplayInfo& d)
{
    if (!isLocalContextOk())
        return 0;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setRealLastRedirectingDn]:  Storing %s",
              std::string(d.m_number.m_numInfo.m_number.getDn()).c_str());
    m_local->realLastRedirectingParty = d;
    return 1;
}

int cUceRWCallContext::getRealLastRedirectingParty(sUceDisplayInfo& d)
{
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[getRealLastRedirectingDn]:  Called");
    if (!isLocalContextOk())
        return 0;
    d = m_local->realLastRedirectingParty;
    return 1;
}

// ---- devices, subaddresses and per-side values ----------------------------------

int cUceRWCallContext::setAssociatedDevice(const sAssociatedDevice& dev, uceModelID_t side)
{
    if (!validCallSideAndLocalCtx(side, "setAssociatedDevice"))
        return 0;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setAssociatedDevice]:  callside=%d, type=%d", side, dev.m_type);
    m_local->associatedDevice[side] = dev;
    setSynchDataChanged(side);
    return 1;
}

int cUceRWCallContext::getAssociatedDevice(sAssociatedDevice& dev, uceModelID_t side)
{
    if (!validCallSideAndLocalCtx(side, "getAssociatedDevice"))
        return 0;
    dev = m_local->associatedDevice[side];
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[getAssociatedDevice]:  callside=%d, type=%d", side, dev.m_type);
    if (dev.m_type != 0)
        printUceNumberInfo("getAssociatedDevice", dev.m_number);
    // Answers 1 even if the device copied has type 0, unlike getRedirectingPartyAssocDev(). Use
    // hasAssociatedDevice() or look at m_type to learn whether there is one.
    return 1;
}

bool cUceRWCallContext::hasAssociatedDevice(uceModelID_t side)
{
    return validCallSideAndLocalCtx(side, "hasAssociatedDevice") && m_local->associatedDevice[side].m_type != 0;
}

int cUceRWCallContext::clearAssociatedDevice(uceModelID_t side)
{
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[clearAssociatedDevice]:  callside=%d", side);
    if (!validCallSideAndLocalCtx(side, "clearAssociatedDevice"))
        return 0;
    // A device of type 0 already counts as absent, so there is nothing to wipe. Zeroing the bytes
    // sets the type to 0, which makes hasAssociatedDevice() answer false.
    if (m_local->associatedDevice[side].m_type != 0)
        std::memset(static_cast<void*>(&m_local->associatedDevice[side]), 0, sizeof(sAssociatedDevice));
    return 1;
}

int cUceRWCallContext::setPartySubaddress(const cMsgHostAddressPort& port, uceModelID_t side)
{
    if (!validCallSideAndLocalCtx(side, "setPartySubaddress"))
        return 0;
    m_local->partySubaddress[side] = port;
    setSynchDataChanged(side);
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setPartySubaddress]:  callside=%d, type=%d, address=%s", side, port.m_host.m_kind,
              std::string(port.m_host.getHostAddressText()).c_str());
    return 1;
}

int cUceRWCallContext::getPartySubaddress(cMsgHostAddressPort& port, uceModelID_t side)
{
    if (!validCallSideAndLocalCtx(side, "getPartySubaddress"))
        return 0;
    port = m_local->partySubaddress[side];
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[getPartySubaddress]:  callside=%d, type=%d, address=%s", side, port.m_host.m_kind,
              std::string(port.m_host.getHostAddressText()).c_str());
    return 1;
}

int cUceRWCallContext::clearPartySubaddress(uceModelID_t side)
{
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[clearPartySubaddress]:  callside=%d", side);
    if (!validCallSideAndLocalCtx(side, "clearPartySubaddress"))
        return 0;
    m_local->partySubaddress[side].init();
    return 1;
}

int cUceRWCallContext::setClassMarks(int32_t marks, uceModelID_t side)
{
    if (!validCallSideAndLocalCtx(side, "setClassMarks"))
        return 0;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setClassMarks]:  Set side=%d", side);
    m_local->classmarks[side] = marks;
    setSynchDataChanged(side);
    return 1;
}

int32_t cUceRWCallContext::getClassMarks(uceModelID_t side)
{
    // The answer for a refused side, 0xFFFF (65535), can also be a stored value, as
    // setClassMarks() takes any number. The same goes for -1 from getImpactLevel() and 0 from
    // getAssocEpid(): where the difference matters, check the side first.
    return validCallSideAndLocalCtx(side, "getClassMarks") ? m_local->classmarks[side] : 0xFFFF;
}

int cUceRWCallContext::setImpactLevel(int32_t level, uceModelID_t side)
{
    if (!validCallSideAndLocalCtx(side, "setImpactLevel"))
        return 0;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setImpactLevel]:  Set side=%d, impactLevel=%d", side, level);
    m_local->m_impactLevel[side] = level;
    setSynchDataChanged(side);
    return 1;
}

int32_t cUceRWCallContext::getImpactLevel(uceModelID_t side)
{
    if (!validCallSideAndLocalCtx(side, "getImpactLevel"))
        return -1;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[getImpactLevel]:  Get side=%d, impactLevel=%d", side, m_local->m_impactLevel[side]);
    return m_local->m_impactLevel[side];
}

int cUceRWCallContext::setAssocEpid(int32_t id, uceModelID_t side)
{
    if (!validCallSideAndLocalCtx(side, "setAssocEpid"))
        return 0;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setAssocEpid]:  callside=%d, epid=%d", side, id);
    m_local->associatedEpId[side] = id;
    setSynchDataChanged(side);
    return 1;
}

int32_t cUceRWCallContext::getAssocEpid(uceModelID_t side)
{
    if (!validCallSideAndLocalCtx(side, "getAssocEpid"))
        return 0;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[getAssocEpid]:  callside=%d, epid=%d", side, m_local->associatedEpId[side]);
    return m_local->associatedEpId[side];
}

void cUceRWCallContext::setLanguageId(int32_t lang, uceModelID_t side)
{
    if (!validCallSideAndLocalCtx(side, "setLanguageId"))
        return;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setLanguageId]:  Input langId=%d for callside=%d", lang, side);
    // The mode decides whether the caller's language counts. Mode 2 takes it if it is not 0 and is
    // supported, mode 1 stores the switch default, and any other mode also stores the default but
    // warns. With default 1 and mode 2, a supported 5 is stored as 5, while 0 is stored as 1; in
    // mode 1 the same 5 becomes 1.
    const int32_t mode = QuvMainParms.switchLangMode;
    int32_t stored = QuvMainParms.switchDefaultLang;
    if (mode == 2)
    {
        if (lang != 0 && supportedLang(static_cast<uint32_t>(lang)))
            stored = lang;
    }
    else if (mode != 1)
        PTY_TRACE(UCE_LVL_WARN, "CTX[setLanguageId]:  switchLanguageMode %d is invalid.", mode);
    m_local->gateway[side].languageId = stored;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setLanguageId]:  Language mode is %d, langId set to %d", mode, stored);
    setSynchDataChanged(side);
}

int32_t cUceRWCallContext::getLanguageId(uceModelID_t side)
{
    if (!validCallSideAndLocalCtx(side, "getLanguageId"))
        return 0;
    int32_t lang = m_local->gateway[side].languageId;
    // This getter can write. A stored language that is 0 or unsupported is replaced by the switch
    // default, and as that goes through setLanguageId(), the side is marked as changed too. Code
    // that must only look should read languageId directly, as getSynchronizationData() does.
    if (lang == 0 || !supportedLang(static_cast<uint32_t>(lang)))
    {
        PTY_TRACE(UCE_LVL_DETAIL,
                  "CTX[getLanguageId]:  getLanguageId for callSide=%d inavlid langId:[%d].  Returning system default.",
                  side, lang);
        setLanguageId(QuvMainParms.switchDefaultLang, side);
        // The default is returned as it is, without reading back what was stored or checking it
        // again, so the lookup ends here even if the default is itself unsupported.
        lang = QuvMainParms.switchDefaultLang;
    }
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[getLanguageId]:  getLanguageId for callSide=%d returning LangId:[%d]", side, lang);
    return lang;
}

void cUceRWCallContext::setMediaInfoAvailable(uceModelID_t side, bool available)
{
    if (validCallSideAndLocalCtx(side, "setMediaInfoAvailable"))
        m_local->mediaInfoAvailable[side] = available ? 1 : 0;
}

bool cUceRWCallContext::isMediaInfoAvailable(uceModelID_t side)
{
    return validCallSideAndLocalCtx(side, "isMediaInfoAvailable") && m_local->mediaInfoAvailable[side] != 0;
}

int cUceRWCallContext::setSynchDataChanged(uceModelID_t side)
{
    if (!validCallSideAndLocalCtx(side, "setSynchDataChanged"))
        return 0;
    // The setters of synchronised values end here. The mark stays until resetSynchDataChanged() is
    // called: getSynchronizationData() neither looks at it nor clears it, so the code that sends
    // the data has to reset it. It checks the side again because it can also be called on its own.
    m_local->syncDataChanged[side] = 1;
    return 1;
}

int cUceRWCallContext::resetSynchDataChanged(uceModelID_t side)
{
    if (!validCallSideAndLocalCtx(side, "resetSynchDataChanged"))
        return 0;
    m_local->syncDataChanged[side] = 0;
    return 1;
}

bool cUceRWCallContext::hasSynchDataChanged(uceModelID_t side)
{
    return validCallSideAndLocalCtx(side, "hasSynchDataChanged") && m_local->syncDataChanged[side] != 0;
}

int cUceRWCallContext::getTraceIdentifier(char* buffer, int length) const
{
    // An empty identifier counts as none: the answer is 0 and the buffer stays untouched, as it
    // does for a bad buffer or a lost local context.
    if (buffer == nullptr || length <= 0 || !isLocalContextOk() || m_local->userTraceIdentifier[0] == '\0')
        return 0;
    copyText(buffer, static_cast<std::size_t>(length), m_local->userTraceIdentifier);
    return 1;
}

int cUceRWCallContext::clearTraceIdentifier()
{
    if (!isLocalContextOk())
        return 0;
    std::memset(m_local->userTraceIdentifier, 0, sizeof m_local->userTraceIdentifier);
    return 1;
}

// ---- synchronisation data -------------------------------------------------------

int cUceRWCallContext::getSynchronizationData(sSynchronizationData& sync, uceModelID_t side)
{
    // Fills the data a leg sends to its partner; setSynchronizationData() is the receiving half,
    // and a field added to one needs its counterpart in the other. Pass an initialised structure:
    // the PSAP caller flag and the two priority domains are written only under a condition and
    // otherwise keep what the caller had in them.
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[getSynchronizationData]:  callside=%d", side);
    if (!validCallSideAndLocalCtx(side, "getSynchronizationData"))
        return 0;
    // Sets or clears a single bit and keeps the others: flags 0x05 with bit 0x04 off gives 0x05 &
    // ~0x04 = 0x01. A bit must also be cleared when its status is off, as the structure may have
    // been used before.
    auto setFlag = [&](uint8_t bit, bool on) { sync.flags = on ? (sync.flags | bit) : (sync.flags & ~bit); };
    setFlag(SYNC_FLAG_PARTNER_EXTERNAL, checkStatusIndication3(kPartnerExternal3[side]));
    setFlag(SYNC_FLAG_CT_ALERTING, checkStatusIndication(kCtAlerting1[side]));
    setFlag(SYNC_FLAG_SIDE, checkStatusIndication(kSideFlag1[side]));
    // Read once because it is used twice: as a flag of its own, and to decide whether the caller
    // flag means anything. The caller flag is written for the B side of such a call alone.
    const bool psapCall = checkStatusIndication4(UCE_IND4_E911_PSAP_CALL);
    if (side == 1 && psapCall)
        setFlag(SYNC_FLAG_E911_PSAP_CALLER, checkStatusIndication4(UCE_IND4_E911_PSAP_CALLING_PARTY_CTX));
    setFlag(SYNC_FLAG_E911_PSAP_CALL, psapCall);

    const sLocalContextInfo& l = *m_local;
    sync.selectedDn = l.dns[side].selectedDn;
    sync.primeDn = l.dns[side].primeDn;
    sync.classMarks = static_cast<uint32_t>(l.classmarks[side]);
    sync.assocEpid = l.associatedEpId[side];
    sync.smType = getLegSignalingManagerType(side);
    // Read from the field and not through getLanguageId(), which could replace the value and mark
    // the side as changed while the data is merely being collected.
    sync.langID = l.gateway[side].languageId;
    sync.internalDisplay = l.internalDisplay[side];
    sync.externalDisplay = l.externalDisplay[side];
    sync.associatedDevice = l.associatedDevice[side];
    sync.partySubaddress = l.partySubaddress[side];
    // The trace identifier belongs to the call, so the same text is sent whichever side is asked
    // for.
    copyText(sync.tracedId, sizeof sync.tracedId, l.userTraceIdentifier);
    sync.m_impactLevel = l.m_impactLevel[side];

    // Precedence data lives in m_pnp and not in the local part. The priority and its two texts
    // exist once for the call; only the user agent type is kept by side.
    sync.resourcePriority = m_pnp.resourcePriority;
    sync.userAgentType = m_pnp.uaType[side];
    // An unset text leaves the field of sync alone and does not empty it; the same holds for the
    // second text below.
    if (m_pnp.resourcePriority1[0] != '\0')
        copyText(sync.resourcePriorityNetworkDomain, sizeof sync.resourcePriorityNetworkDomain,
                 m_pnp.resourcePriority1);
    if (m_pnp.resourcePriority2[0] != '\0')
        copyText(sync.resourcePriorityDomain, sizeof sync.resourcePriorityDomain, m_pnp.resourcePriority2);

    PTY_TRACE(UCE_LVL_DETAIL,
              "CTX[getSynchronizationData]:  isPartnerExternal=%d, selectedDn=%s, primeDn=%s, assocEpid=%d,smType=%d, "
              "ctAlerting=%d, langID=%d, tracedId=%s, m_impactLevel=%d, isE911PSAPCall=%d, isE911PSAPCaller=%d",
              (sync.flags & SYNC_FLAG_PARTNER_EXTERNAL) != 0, dnText(sync.selectedDn).c_str(),
              dnText(sync.primeDn).c_str(), sync.assocEpid, sync.smType, (sync.flags & SYNC_FLAG_CT_ALERTING) != 0,
              sync.langID, sync.tracedId, sync.m_impactLevel, (sync.flags & SYNC_FLAG_E911_PSAP_CALL) != 0,
              (sync.flags & SYNC_FLAG_E911_PSAP_CALLER) != 0);
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[getSynchronizationData]:  Party Subaddress type=%d, address=%s",
              sync.partySubaddress.m_host.m_kind,
              std::string(sync.partySubaddress.m_host.getHostAddressText()).c_str());
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setSynchronizationData]:  synchData carries PnPData resourcePriority = %d, UAType = %d",
              sync.resourcePriority, sync.userAgentType);
    return 1;
}

int cUceRWCallContext::setSynchronizationData(const sSynchronizationData& sync, uceModelID_t side)
{
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setSynchronizationData]:  callside=%d", side);
    if (!validCallSideAndLocalCtx(side, "setSynchronizationData"))
        return 0;
    // The received field may come without a terminator, so it is read with its size into an owned
    // string. That string serves both the trace and the store further down.
    const std::string traced(uceGetText(sync.tracedId, sizeof sync.tracedId));
    PTY_TRACE(UCE_LVL_DETAIL,
              "CTX[setSynchronizationData]: isPartnerExternal=%d,selectedDn=%s,primeDn=%s,assocEpid=%d,smType=%d,"
              "ctAlerting=%d,langID=%d,traceId=%s",
              (sync.flags & SYNC_FLAG_PARTNER_EXTERNAL) != 0, dnText(sync.selectedDn).c_str(),
              dnText(sync.primeDn).c_str(), sync.assocEpid, sync.smType, (sync.flags & SYNC_FLAG_CT_ALERTING) != 0,
              sync.langID, traced.c_str());
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setSynchronizationData]:  Party Subaddress type=%d, address=%s",
              sync.partySubaddress.m_host.m_kind,
              std::string(sync.partySubaddress.m_host.getHostAddressText()).c_str());

    // These three indications mirror the partner, so each is cleared as well as set. The two
    // emergency call indications at the end of the function are treated differently: they are only
    // ever switched on.
    if (sync.flags & SYNC_FLAG_PARTNER_EXTERNAL)
        setStatusIndication3(kPartnerExternal3[side]);
    else
        clearStatusIndication3(kPartnerExternal3[side]);
    if (sync.flags & SYNC_FLAG_SIDE)
        setStatusIndication(kSideFlag1[side]);
    else
        clearStatusIndication(kSideFlag1[side]);
    if (sync.flags & SYNC_FLAG_CT_ALERTING)
    {
        PTY_TRACE(UCE_LVL_DETAIL, side == 0 ? "CTX[setSynchronizationData]:  ASIDE setting UCE_IND_CT_ALERTING_ASIDE "
                                            : "CTX[setSynchronizationData]:  BSIDE setting UCE_IND_CT_ALERTING_BSIDE ");
        setStatusIndication(kCtAlerting1[side]);
    }
    else
    {
        PTY_TRACE(UCE_LVL_DETAIL, side == 0 ? "CTX[setSynchronizationData]:  ASIDE clearing UCE_IND_CT_ALERTING_ASIDE "
                                            : "CTX[setSynchronizationData]:  BSIDE clearing UCE_IND_CT_ALERTING_BSIDE ");
        clearStatusIndication(kCtAlerting1[side]);
    }

    // The numbers are written straight into the fields, without setSelectedDn() and setPrimeDn(),
    // so that a null number of the partner replaces ours like any other.
    m_local->dns[side].selectedDn = sync.selectedDn;
    m_local->dns[side].primeDn = sync.primeDn;
    // A received number may lack its terminator: keep the fields terminated.
    m_local->dns[side].selectedDn.m_dn[sizeof(cMsgSubDn::m_dn) - 1] = '\0';
    m_local->dns[side].primeDn.m_dn[sizeof(cMsgSubDn::m_dn) - 1] = '\0';
    // From here the ordinary setters are used, so their own rules apply to received values too.
    // Each checks the side again and marks it as changed.
    setClassMarks(static_cast<int32_t>(sync.classMarks), side);
    setAssocEpid(sync.assocEpid, side);
    setLegSignalingManagerType(side, sync.smType);
    setInternalDisplay(sync.internalDisplay, side);
    setExternalDisplay(sync.externalDisplay, side);
    setAssociatedDevice(sync.associatedDevice, side);
    setPartySubaddress(sync.partySubaddress, side);
    // The partner's language passes through the local language mode: in mode 1 it is dropped in
    // favour of the switch default, and in mode 2 it is kept only if it is supported here.
    setLanguageId(sync.langID, side);
    // A partner without an identifier must not wipe the one this call already has, so an empty
    // text is skipped.
    if (!traced.empty())
        setTraceIdentifier(traced.c_str());
    setImpactLevel(sync.m_impactLevel, side);
    // Leaves the side marked whatever was received. After taking over the partner's data,
    // hasSynchDataChanged() answers true until the mark is reset.
    setSynchDataChanged(side);

    // The priority can only rise through synchronisation. With 3 stored, a received 5 is taken
    // over together with its two texts; a received 3 or 2 changes neither. The texts move with the
    // number because they describe it, and an empty received text then empties the stored one. The
    // user agent type is taken in both cases.
    if (m_pnp.resourcePriority < sync.resourcePriority)
    {
        m_pnp.uaType[side] = sync.userAgentType;
        m_pnp.resourcePriority = sync.resourcePriority;
        copyText(m_pnp.resourcePriority1, sizeof m_pnp.resourcePriority1,
                 std::string(uceGetText(sync.resourcePriorityNetworkDomain, sizeof sync.resourcePriorityNetworkDomain))
                     .c_str());
        copyText(m_pnp.resourcePriority2, sizeof m_pnp.resourcePriority2,
                 std::string(uceGetText(sync.resourcePriorityDomain, sizeof sync.resourcePriorityDomain)).c_str());
        PTY_TRACE(UCE_LVL_DETAIL, "CTX[setSynchronizationData]:  setting setPnPData: resourcePriority = %d, m_UAType = %d",
                  m_pnp.resourcePriority, sync.userAgentType);
    }
    else
    {
        m_pnp.uaType[side] = sync.userAgentType;
        PTY_TRACE(UCE_LVL_DETAIL,
                  "CTX[setSynchronizationData]:  m_UAType= %d & are synched but not resourcePriority= %d ",
                  sync.userAgentType, sync.resourcePriority);
    }

    // Set but never cleared here: once either side knows of the emergency call, a partner that
    // does not know yet cannot undo it. The check for an already set bit merely saves a second set
    // and its trace line.
    if ((sync.flags & SYNC_FLAG_E911_PSAP_CALL) && !checkStatusIndication4(UCE_IND4_E911_PSAP_CALL))
    {
        PTY_TRACE(UCE_LVL_DETAIL, "CTX[setSynchronizationData]:  setting UCE_IND4_E911_PSAP_CALL");
        setStatusIndication4(UCE_IND4_E911_PSAP_CALL);
    }
    if ((sync.flags & SYNC_FLAG_E911_PSAP_CALLER) && !checkStatusIndication4(UCE_IND4_E911_PSAP_CALLING_PARTY_CTX))
    {
        PTY_TRACE(UCE_LVL_DETAIL, "CTX[setSynchronizationData]:  setting UCE_IND4_E911_PSAP_CALLING_PARTY_CTX");
        setStatusIndication4(UCE_IND4_E911_PSAP_CALLING_PARTY_CTX);
    }
    return 1;
}

// ---- media ----------------------------------------------------------------------

int cUceRWCallContext::setMediaType(int32_t type)
{
    if (!isLocalContextOk())
    {
        PTY_TRACE(UCE_LVL_WARN, "CTX[setMediaType]:  Failed due to failover");
        return 0;
    }
    // A value out of range is refused as a whole and not cut to fit, so the media type stored
    // before stays in force.
    if (type < 0 || type > kMaxMediaType)
    {
        PTY_TRACE(UCE_LVL_ERROR, "CTX[setMediaType]:  Failed -- invalid mediaType %d", type);
        return 0;
    }
    m_local->mediaType = type;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setMediaType]:  Set MediaType to %x.", type);
    return 1;
}

int32_t cUceRWCallContext::getMediaType()
{
    if (!isLocalContextOk())
    {
        PTY_TRACE(UCE_LVL_WARN, "CTX[getMediaType]:  Failed due to failover");
        // 0 is also a value setMediaType() accepts, so a caller cannot tell a lost local context
        // from a stored 0 by the result alone.
        return 0;
    }
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[getMediaType]:  MediaType returned = %x.", m_local->mediaType);
    return m_local->mediaType;
}

namespace
{
// The last active connection mode of the audio or video stream.
struct sConnMode
{
    const char* m_what;   // "Audio" or "Video"
    // A pointer to a member names the field without needing an object. It lets one set, get and
    // clear function serve both streams; the field is reached with ->* on the local part.
    uint8_t sLocalContextInfo::*m_field;
};
constexpr sConnMode kAudioMode{"Audio", &sLocalContextInfo::lastAudioConnMode};
constexpr sConnMode kVideoMode{"Video", &sLocalContextInfo::lastVideoConnMode};

// The operation name is put in front of the stream name to form the public method's name in the
// trace: "set" and "Audio" give setLastActiveAudioConnectionMode.
bool connModeLocalOk(const cUceRWCallContext& ctx, const char* op, const sConnMode& m)
{
    if (ctx.isLocalContextOk())
        return true;
    PTY_TRACE(UCE_LVL_WARN, "CTX[%sLastActive%sConnectionMode]:  Failed due to failover", op, m.m_what);
    return false;
}

void setConnMode(cUceRWCallContext& ctx, const sConnMode& m, uint8_t mode)
{
    if (!connModeLocalOk(ctx, "set", m))
        return;
    // The member access m.m_field binds tighter than ->*, so this reads as localPart() ->*
    // (m.m_field) and needs no brackets. The local part must have been checked before, as it is
    // above.
    ctx.localPart()->*m.m_field = mode;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setLastActive%sConnectionMode]:  Set LastActive%sConnectionMode to %d.", m.m_what,
              m.m_what, mode);
}

uint8_t getConnMode(const cUceRWCallContext& ctx, const sConnMode& m)
{
    // 0 is the answer both after a clear and when the local context is lost.
    return connModeLocalOk(ctx, "get", m) ? ctx.localPart()->*m.m_field : 0;
}

void clearConnMode(cUceRWCallContext& ctx, const sConnMode& m)
{
    if (!connModeLocalOk(ctx, "clear", m))
        return;
    ctx.localPart()->*m.m_field = 0;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[clearLastActive%sConnectionMode]:  Cleared LastActive%sConnectionMode", m.m_what,
              m.m_what);
}
} // namespace

// The public methods do nothing but choose the stream. Another stream would need a field in the
// local part, one more sConnMode constant and three lines like these.
void cUceRWCallContext::setLastActiveAudioConnectionMode(uint8_t mode) { setConnMode(*this, kAudioMode, mode); }
uint8_t cUceRWCallContext::getLastActiveAudioConnectionMode() { return getConnMode(*this, kAudioMode); }
void cUceRWCallContext::clearLastActiveAudioConnectionMode() { clearConnMode(*this, kAudioMode); }
void cUceRWCallContext::setLastActiveVideoConnectionMode(uint8_t mode) { setConnMode(*this, kVideoMode, mode); }
uint8_t cUceRWCallContext::getLastActiveVideoConnectionMode() { return getConnMode(*this, kVideoMode); }
void cUceRWCallContext::clearLastActiveVideoConnectionMode() { clearConnMode(*this, kVideoMode); }

void cUceRWCallContext::setMediaRestrictions(uint32_t map)
{
    if (!isLocalContextOk())
        return;
    // Replaces the whole map and does not add to it. To add one restriction, read the map, set the
    // bit and store the result.
    m_local->mediaRestrictions = map;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setMediaRestrictions]:  Set MediaRestriction to %d.", static_cast<int>(map));
}

uint32_t cUceRWCallContext::getMediaRestrictions()
{
    if (!isLocalContextOk())
        return 0;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[getMediaRestrictons]:  Restriction map = %u", m_local->mediaRestrictions);
    return m_local->mediaRestrictions;
}

void cUceRWCallContext::clearMediaRestrictions()
{
    if (!isLocalContextOk())
        return;
    m_local->mediaRestrictions = 0;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[clearMediaRestrictions]:  Cleared MediaRestriction");
}

// ---- session descriptions -------------------------------------------------------

cSdpNegotiator* cUceRWCallContext::getDummySdpObj(bool trace)
{
    // One object for the whole process, handed to each caller that has no real negotiator. If a
    // caller has put a session description into it, the next request rebuilds it in place, so the
    // new caller does not see another call's description. Whatever is written to it is therefore
    // not kept for the call.
    static cSdpNegotiator dummy;
    if (dummy.isSdpPresent())
        new (&dummy) cSdpNegotiator();
    if (trace)
        PTY_TRACE(UCE_LVL_ERROR, "CTX[getDummySdpObj]:  ERROR.  Return Dummy SdpNegotiator Object - SdpPresent=%d",
                  dummy.isSdpPresent() ? 1 : 0);
    return &dummy;
}

// Never answers null, so callers may use the result unchecked, but it may be the shared dummy,
// whose content does not belong to this call. Where it matters whether there is a real object, use
// getSdpNegotiatorPtr(), which answers null instead.
cSdpNegotiator* cUceRWCallContext::getSdpNegotiatorObj(uceModelID_t side, bool trace)
{
    if (isLocalContextOk() && (side == 0 || side == 1))
        return &m_local->gateway[side].sdp;
    return getDummySdpObj(trace);
}

cSdpNegotiator* cUceRWCallContext::getSdpNegotiatorPtr(uceModelID_t side)
{
    return (isLocalContextOk() && (side == 0 || side == 1)) ? &m_local->gateway[side].sdp : nullptr;
}

int cUceRWCallContext::setSdpNegotiator(const cSdpNegotiator& sdp, uceModelID_t side)
{
    if (!isLocalContextOk() || (side != 0 && side != 1))
        return 0;
    std::memcpy(static_cast<void*>(&m_local->gateway[side].sdp), &sdp, sizeof(cSdpNegotiator));
    // The availability mark is derived from the description just stored, so the two agree after
    // this call. copySdpNegotiatorToCtx() copies the same bytes but leaves the mark as it was;
    // choose between them by whether the mark should follow.
    m_local->mediaInfoAvailable[side] = m_local->gateway[side].sdp.isSdpPresent() ? 1 : 0;
    return 1;
}

bool cUceRWCallContext::copySdpNegotiatorToCtx(const cSdpNegotiator& sdp, uceModelID_t side)
{
    if (!isLocalContextOk() || (side != 0 && side != 1))
        return false;
    std::memcpy(static_cast<void*>(&m_local->gateway[side].sdp), &sdp, sizeof(cSdpNegotiator));
    return true;
}

bool cUceRWCallContext::copySdpNegotiatorFromCtx(cSdpNegotiator& sdp, uceModelID_t side)
{
    if (!isLocalContextOk() || (side != 0 && side != 1))
        return false;
    std::memcpy(static_cast<void*>(&sdp), &m_local->gateway[side].sdp, sizeof(cSdpNegotiator));
    return true;
}

void cUceRWCallContext::clearSdpNegotiator(uceModelID_t side)
{
    if (!isLocalContextOk() || (side != 0 && side != 1))
        return;
    // Builds a fresh object in the same place, so a pointer obtained earlier from
    // getSdpNegotiatorPtr() still points at this side's negotiator, now without its old content.
    new (&m_local->gateway[side].sdp) cSdpNegotiator();
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[clearSdpNegotiator]:  Cleared SDP Negotiator for callside=%d", side);
}

int cUceRWCallContext::getLegGwInfo(uceModelID_t side, sLocalContextInfo::sGatewayInfo& info)
{
    // Here 1 means refused and 0 means copied, the reverse of the SDP functions above.
    if (!validCallSideAndLocalCtx(side, "getLegGwInfo"))
        return 1;
    std::memcpy(static_cast<void*>(&info), &m_local->gateway[side], sizeof info);
    return 0;
}

int cUceRWCallContext::setLegGwInfo(uceModelID_t side, const sLocalContextInfo::sGatewayInfo& info)
{
    if (!validCallSideAndLocalCtx(side, "setLegGwInfo"))
        return 1;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setLegGwInfo]:  Setting leg=%d GwInfo", side);
    // Replaces everything held for the leg in one go, the SDP negotiator and the language id
    // included. The language does not pass through setLanguageId() this way; getLanguageId()
    // checks it when it is next read.
    std::memcpy(static_cast<void*>(&m_local->gateway[side]), &info, sizeof info);
    return 0;
}

// ---- addresses --------------------------------------------------------------------

void cUceRWCallContext::setOrigCalledAddress(const sUceGenericAddressElement& addr)
{
    if (!isLocalContextOk())
        return;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setOrigCalledAddress]:  Storing origCallAddress");
    // Stores the address only. Whether it counts is a separate bit, which the caller switches with
    // setOrigCalledAddressValid().
    m_local->origCalledAddress = addr;
}

sUceGenericAddressElement* cUceRWCallContext::getOrigCalledAddress()
{
    if (!isLocalContextOk())
        return nullptr;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[getOrigCalledAddress]:  Returns origCallAddress");
    // Points into the call context and is no copy: writing through it changes the call. It is not
    // null even if no address was ever stored, so ask isOrigCalledAddressValid() before relying on
    // the content.
    return &m_local->origCalledAddress;
}

void cUceRWCallContext::setOrigCalledAddressValid(bool valid)
{
    if (!isLocalContextOk())
        return;
    // Only the lowest bit is touched, the other flags stay: 0x04 becomes 0x05 when set, and 0x05 &
    // 0xFE gives 0x04 again when cleared.
    if (valid)
    {
        m_local->flags |= 0x1;
        PTY_TRACE(UCE_LVL_DETAIL, "CTX[setOrigCalledAddressValid]:  Set %d", 1);
    }
    else
        m_local->flags &= static_cast<uint8_t>(~0x1);
}

bool cUceRWCallContext::isOrigCalledAddressValid() { return isLocalContextOk() && (m_local->flags & 0x1) != 0; }

void cUceRWCallContext::setLastTranslatedAddress(const sUceGenericAddressElement& addr)
{
    if (!isLocalContextOk())
        return;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setLastTranslatedAddress]:  Storing lastTranslatedAddress");
    m_local->lastTranslatedAddress = addr;
}

sUceGenericAddressElement* cUceRWCallContext::getLastTranslatedAddress()
{
    if (!isLocalContextOk())
        return nullptr;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[getLastTranslatedAddress]:  Returns lastTranslatedAddress");
    return &m_local->lastTranslatedAddress;
}

void cUceRWCallContext::setIncomingCalledPartyAddress(const sUceGenericAddressElement& addr)
{
    if (!isLocalContextOk())
    {
        PTY_TRACE(UCE_LVL_ERROR, "CTX[setIncomingCalledPartyAddress]:  Invalid local ctx");
        return;
    }
    // The first address is kept in a block of its own, allocated when needed. If the allocation
    // fails the pointer stays null, so the getter answers 0 and a later call tries again.
    if (m_local->incomingCalledParty == nullptr)
    {
        m_local->incomingCalledParty = new (std::nothrow) sUceGenericAddressElement(addr);
        if (m_local->incomingCalledParty == nullptr)
            PTY_TRACE(UCE_LVL_ERROR, "CTX[setIncomingCalledPartyAddress]:  Failed to allocate called party address memory");
        return;
    }
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setIncomingCalledPartyAddress]:  Called Party Address is already set");
    // Once an address is held, later ones are ignored unless this indication was raised
    // beforehand.
    if (checkStatusIndication2(UCE_IND2_NEW_CALLED_PARTY_ADDRESS))
    {
        PTY_TRACE(UCE_LVL_DETAIL, "CTX[setIncomingCalledPartyAddress]:  Setting new Called Party Address");
        *m_local->incomingCalledParty = addr;
        // The permission is good for one replacement. Without this clear, any later address would
        // overwrite the new one.
        clearStatusIndication2(UCE_IND2_NEW_CALLED_PARTY_ADDRESS);
    }
    else
        PTY_TRACE(UCE_LVL_DETAIL, "CTX[setIncomingCalledPartyAddress]:  Returning already set Called Party Address info");
}

int cUceRWCallContext::getIncomingCalledPartyAddress(sUceGenericAddressElement& addr)
{
    if (!isLocalContextOk() || m_local->incomingCalledParty == nullptr)
        return 0;
    addr = *m_local->incomingCalledParty;
    return 1;
}

int cUceRWCallContext::clearIncomingCalledPartyAddress()
{
    if (!isLocalContextOk() || m_local->incomingCalledParty == nullptr)
        return 0;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[clearIncomingCalledPartyAddress]:  Freeing Cld Party Address");
    delete m_local->incomingCalledParty;
    // Must follow the delete: a null pointer is what makes a second clear harmless and lets the
    // next set allocate again.
    m_local->incomingCalledParty = nullptr;
    return 1;
}

void cUceRWCallContext::setBufferedRedirectionNumber(const sUceOrigAddressElement& addr)
{
    if (!isLocalContextOk())
        return;
    // The first number wins, and a second one is dropped with a warning. To replace it, call
    // clearBufferedRedirectionNumber() first.
    if (m_local->m_redirectionNumber != nullptr)
    {
        PTY_TRACE(UCE_LVL_WARN, "CTX[setBufferedRedirectionNumber]:  RedirectionNumber is set already (why ?)");
        return;
    }
    m_local->m_redirectionNumber = new (std::nothrow) sUceOrigAddressElement(addr);
}

int cUceRWCallContext::getRedirectionNumber(sUceOrigAddressElement*& addr)
{
    // Set to null before the checks, so the caller has a defined pointer whatever the answer is.
    addr = nullptr;
    if (!isLocalContextOk())
    {
        PTY_TRACE(UCE_LVL_DETAIL, "CTX[getRedirectionNumber]:  m_origUcePid != my_pid");
        return 0;
    }
    if (m_local->m_redirectionNumber == nullptr)
    {
        PTY_TRACE(UCE_LVL_DETAIL, "CTX[getRedirectionNumber]:  m_redirectionNumber is NULL");
        return 0;
    }
    // The context stays the owner. The caller must not delete the object, nor use the pointer
    // after clearBufferedRedirectionNumber().
    addr = m_local->m_redirectionNumber;
    return 1;
}

int cUceRWCallContext::clearBufferedRedirectionNumber()
{
    if (!isLocalContextOk() || m_local->m_redirectionNumber == nullptr)
        return 0;
    delete m_local->m_redirectionNumber;
    m_local->m_redirectionNumber = nullptr;
    return 1;
}

// ---- precedence -------------------------------------------------------------------

void cUceRWCallContext::setPnPData(uceModelID_t side, int32_t uaType, int32_t priority, const char* first,
                                   const char* second, const sAcceptResourcePriority* accepted)
{
    // A side other than 0 or 1 skips just the user agent type; the priority and texts, which
    // belong to the call, are stored all the same. A caller can use this to set the common values
    // alone.
    if (side == 0 || side == 1)
        m_pnp.uaType[side] = uaType;
    // Stored unconditionally, so unlike setSynchronizationData() this can also lower the priority.
    m_pnp.resourcePriority = priority;
    // Null means "leave as it is", while an empty text clears the field. The same holds for the
    // second text.
    if (first != nullptr)
        copyText(m_pnp.resourcePriority1, sizeof m_pnp.resourcePriority1, first);
    if (second != nullptr)
        copyText(m_pnp.resourcePriority2, sizeof m_pnp.resourcePriority2, second);
    // Copies as many bytes as the whole stored array has, so accepted must point to an array of at
    // least that length and not to a single element.
    if (accepted != nullptr)
        std::memcpy(m_pnp.accepted, accepted, sizeof m_pnp.accepted);
}

void cUceRWCallContext::setResourcePriority(int32_t priority)
{
    m_pnp.resourcePriority = priority;
    PTY_TRACE(UCE_LVL_DETAIL, "cUceRWCallContext::setResourcePriority => value = %d", priority);
}

// ---- partner TIE legs ---------------------------------------------------------------

int cUceRWCallContext::setPartnerTieLeg(const sleg_t& leg, uceModelID_t side)
{
    // The side is checked apart from the local context so that a wrong side is traced as an error,
    // while a lost local context is answered with a quiet 0. The getter and the clear function
    // keep the same order.
    if (side != 0 && side != 1) {
        PTY_TRACE(UCE_LVL_ERROR, "CTX[setPartnerTieLeg]:  Invalid callside=%d", side);
        return 0;
    }
    if (!isLocalContextOk())
        return 0;
    m_local->partnerTieLeg[side] = leg;
    return 1;
}

int cUceRWCallContext::getPartnerTieLeg(sleg_t& leg, uceModelID_t side)
{
    if (side != 0 && side != 1) {
        PTY_TRACE(UCE_LVL_ERROR, "CTX[getPartnerTieLeg]:  Invalid callside=%d", side);
        return 0;
    }
    if (!isLocalContextOk())
        return 0;
    leg = m_local->partnerTieLeg[side];
    return 1;
}

int cUceRWCallContext::clearPartnerTieLeg(uceModelID_t side)
{
    if (side != 0 && side != 1) {
        PTY_TRACE(UCE_LVL_ERROR, "CTX[clearPartnerTieLeg]:  Invalid callside=%d", side);
        return 0;
    }
    if (!isLocalContextOk())
        return 0;
    m_local->partnerTieLeg[side].clear();
    return 1;
}

bool cUceRWCallContext::hasPartnerTieLeg(uceModelID_t side)
{
    sleg_t leg{};
    // Both halves are needed: the getter answers 1 for any valid side, even if the leg it copies
    // is empty, and present() tells whether there is one.
    return getPartnerTieLeg(leg, side) == 1 && leg.present();
}

int cUceRWCallContext::getPnPPreemptingLegInfo(sleg_t& leg)
{
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[getPnPPreemptingLegInfo]");
    if (!isLocalContextOk())
        return 0;
    leg = m_local->preemptingLeg;
    return 1;
}

int cUceRWCallContext::setPnPPreemptingLegInfo(const sleg_t& leg)
{
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[setPnPPreemptingLegInfo]");
    if (!isLocalContextOk())
        return 0;
    m_local->preemptingLeg = leg;
    return 1;
}

bool cUceRWCallContext::getMlppEnabled()
{
    if (!isLocalContextOk())
    {
        PTY_TRACE(UCE_LVL_ERROR, "svc: Local Context is not good, so no MLPP allowed");
        return false;
    }
    // The field has three states: 0 and 1 are a cached answer, anything else means the parameter
    // has not been read yet. The parameter is thus read once for the call, and a later change of
    // it does not affect a call that has already asked.
    if (m_local->mlppEnabled == 0 || m_local->mlppEnabled == 1)
        return m_local->mlppEnabled == 1;
    // Stays false if there is no parameter management. That result is cached as well, so the call
    // keeps treating MLPP as off even if the management appears later.
    bool on = false;
    if (UceParameterManagement != nullptr)
        UceParameterManagement->getParameterStringValueAsBool("Quv/Main/MlppEnable", on);
    m_local->mlppEnabled = on ? 1 : 0;
    if (on)
        PTY_TRACE(UCE_LVL_INFO, "svc: Quv/Main/MlppEnabled is set, so MLPP allowed");
    else
        PTY_TRACE(UCE_LVL_ERROR, "svc: Quv/Main/MlppEnabled is not set, so no MLPP allowed");
    return on;
}

// This and the next method give access to the two cache slots inside the local part. The caller
// writes straight into the call's data and must expect null if the local context is lost.
sMlppCachedSubscriber* cUceRWCallContext::getMlppCachedSub1() { return isLocalContextOk() ? &m_local->mlppCached[0] : nullptr; }

sMlppCachedSubscriber* cUceRWCallContext::getMlppCachedSub2() { return isLocalContextOk() ? &m_local->mlppCached[1] : nullptr; }

// ---- calling party's subscriber profile --------------------------------------------

RSS::SubscriberSvc* cUceRWCallContext::getClnPtySubProfileData()
{
    if (!isLocalContextOk())
        return nullptr;
    // A record read earlier is returned at once; the database read further down happens only while
    // nothing is kept. The field is a void pointer, hence the cast back.
    if (m_local->callingSubscriberProfile != nullptr)
        return static_cast<RSS::SubscriberSvc*>(m_local->callingSubscriberProfile);

    // The calling number of the call's CDR data, else of the buffered SETUP.
    std::string id(uceGetText(m_cdr.m_origDN, sizeof m_cdr.m_origDN));
    if (id.empty())
    {
        cUceSetup* setup = nullptr;
        // The getter answers 0 on success. The parameter bit is tested before the calling party is
        // read, because the field carries a value only if the message says so.
        if (getBufferedOutgoingSetupMsg(setup) == 0 && setup != nullptr &&
            (setup->m_existingMsgParameters & UCE_MSGPARAM_CALLING_PARTY) != 0)
        {
            const sUceGenericAddressElement& a = setup->m_callingParty.m_address;
            if (a.m_addressType == UCE_ADDRESS_TYPE_E164)
                id = std::string(uceGetText(a.m_e164.m_digits, sizeof a.m_e164.m_digits));
            else if (a.m_addressType == UCE_ADDRESS_TYPE_SIPURL)
            {
                // A SIP caller is found by its endpoint profile id, the subscriber index.
                char sub[RSS::RSS_SUBSCRIBER_ID_SIZE] = {};
                // The buffer is used only if the lookup succeeds; otherwise id stays empty and the
                // function gives up below.
                if (RSS::SubSvcTblModifier::readSubscriberIdFromIndex(setup->m_endpointProfileId, sub, sizeof sub) ==
                    RSS::RSS_OK)
                    id = sub;
            }
        }
    }
    if (id.empty())
    {
        PTY_TRACE(UCE_LVL_DETAIL, "CTX[getClnPtySubProfileData]:  There is no E164 calling Party????");
        return nullptr;
    }
    // Refuses a too long id and does not cut it, as a cut number could match another subscriber.
    // It also keeps the copy below within bounds: at most kMaxSubscriberId characters plus the
    // terminator, which is RSS_SUBSCRIBER_ID_SIZE bytes.
    if (id.size() > kMaxSubscriberId)
        return nullptr;
    // The record is read straight into the block it is kept in: no record
    // on the stack copied over.
    void* block = tProfilePool::tryTake(sizeof(RSS::SubscriberSvc));
    if (block == nullptr)
        return nullptr;
    // Builds the object in the pool's block. It did not come from a plain new, so it must never be
    // deleted: it is ended by calling the destructor and giving the block back.
    auto* cached = new (block) RSS::SubscriberSvc();
    // The id is put into the record as the key before the read, which then fills in the rest of
    // the same object. The + 1 copies the terminator.
    std::memcpy(cached->m_SubscriberID, id.c_str(), id.size() + 1);
    if (uceReadSubscriber(*cached) != RSS::RSS_OK)
    {
        // Destructor first, then the block: once given back, it may be handed out again for
        // another call.
        cached->~SubscriberSvc();
        tProfilePool::give(cached, sizeof(RSS::SubscriberSvc));
        return nullptr;
    }
    // Stored only after a successful read, so the context never holds a half-filled record. A
    // failure is not remembered, and the next request reads again. The context owns the record,
    // and pointers handed out end with resetClnPtySubProfileData().
    m_local->callingSubscriberProfile = cached;
    return cached;
}

int cUceRWCallContext::releaseResourcesAfterAnswer(void* distributor)
{
    (void)distributor;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[releaseResourceAfterAnswer]:  Freeing Unwanted Resources after answer");
    // From here on, pointers obtained from getClnPtySubProfileData() are no longer valid. The
    // profile is not lost for good: a later request reads it again.
    resetClnPtySubProfileData();
    clearIncomingCalledPartyAddress();
    cServicesContext* services = nullptr;
    // The two releases above have already been done when this answers 1, so 1 only means that
    // there was no services context to pass the request on to.
    if (getServicesContext(services) != 0 || services == nullptr)
        return 1;
    return services->releaseResourcesAfterAnswer();
}

void cUceRWCallContext::resetClnPtySubProfileData()
{
    if (!isLocalContextOk() || m_local->callingSubscriberProfile == nullptr)
        return;
    PTY_TRACE(UCE_LVL_DETAIL, "CTX[resetClnPtySubProfileData]:  Freeing Cln Party Sub Profile data");
    auto* cached = static_cast<RSS::SubscriberSvc*>(m_local->callingSubscriberProfile);
    cached->~SubscriberSvc();
    tProfilePool::give(cached, sizeof(RSS::SubscriberSvc));
    // Must be null after the block is given back, or getClnPtySubProfileData() would return a
    // record that another call may be using by then.
    m_local->callingSubscriberProfile = nullptr;
}
