// Small questions asked of a call context: the calling number of a
// P-Asserted-Identity, the associated endpoint of a registered contact, the
// peer context's kind, the context's process group and pool index, the
// class of service of an endpoint profile and the reservation id's text.
#include "RmMsg.h"
#include "RssSubscriber.h"
#include "headerFields.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContact.h"
#include "sipCmnVytComSepList.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDynShmData.h"
#include "sipShm.h"
#include "sipTrace.h"

#include <cinttypes>
#include <cstdio>
#include <string>

// Expands to calls on the current context (isCallTraced, m_traceId), so it works only inside its
// member functions. The ## drops the comma when a format has no arguments.
#define CTX_TRACE(level, fmt, ...) SIP_CALL_TRACE((level), isCallTraced(), m_traceId, fmt, ##__VA_ARGS__)

namespace
{
// Copies text into buffer (size bytes), cut to size - 1 and terminated.
void copyCut(char* buffer, std::size_t size, const std::string& text)
{
    // A caller that does not want a text may pass a null buffer or the size 0.
    if (buffer == nullptr || size == 0)
        return;
    std::snprintf(buffer, size, "%s", text.c_str());
}

// Longer numbers are refused and not cut, since a shortened number would name another party.
constexpr std::size_t kMaxPaiNumber = 63;
// The class of service id that sipVerifyCOS reports through bCOSforOS.
constexpr int16_t kCosForOs = 12;
} // namespace

// The application and the context each keep the active dialog, and both are set here together. If
// the dialog or the application is missing, neither is changed.
void cSipContext::setActiveApplicationDialog(cSipDialogBase* dialog)
{
    if (dialog == nullptr)
    {
        CTX_TRACE(SIP_TRC_INFO, "NULL Dialog");
        return;
    }
    cSipBaseCallpAppl* appl = getSipAppl();
    if (appl == nullptr)
    {
        CTX_TRACE(SIP_TRC_INFO, "NULL Application");
        return;
    }
    appl->setActiveDialog(dialog);
    m_applDialog = dialog;
}

// Returns 0 when a number was found and 1 otherwise; on 1 neither buffer has been written. The tel
// identity comes before the SIP identity. It has no host, so after a 0 from that way the host
// buffer still holds what the caller put there.
int cSipContext::getCallingPartyNumberFromPassertedID(cSip* msg, char* number, std::size_t numberSize, char* host,
                                                       std::size_t hostSize) const
{
    if (msg == nullptr || !msg->pAssertIdExists() || msg->getParserInfo() == nullptr)
        return 1;
    const sPAssertId_spi& pai = msg->getParserInfo()->pAssertedId;
    const TEL_URL* tel = pai.telIdentity != nullptr ? pai.telIdentity->uri.telUrl : nullptr;
    // An empty tel number lets the SIP identity have its turn, but one that is too long ends the
    // search with 1, even if a SIP identity is there.
    if (tel != nullptr && !tel->number.empty())
    {
        if (tel->number.size() > kMaxPaiNumber)
        {
            CTX_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: P-Asserted-Identity contains invalid telUrl len %d",
                      static_cast<int>(tel->number.size()));
            return 1;
        }
        copyCut(number, numberSize, tel->number);
        return 0;
    }
    const SIP_URL* sip = pai.sipIdentity != nullptr ? pai.sipIdentity->uri.sipUrl : nullptr;
    if (sip != nullptr)
    {
        if (sip->user.empty() || sip->user.size() > kMaxPaiNumber)
        {
            CTX_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: P-Asserted-Identity contains invalid user len %d",
                      static_cast<int>(sip->user.size()));
            return 1;
        }
        copyCut(number, numberSize, sip->user);
        // Only the user's length is checked. A host longer than its buffer is cut.
        copyCut(host, hostSize, sip->host);
        return 0;
    }
    CTX_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: P-Asserted-Identity contains invalid data");
    return 1;
}

// Looks up the registration that matches the user, host and port of the message's top contact.
// Returns true only if one was found, and out is to be used only then.
bool cSipContext::findTopContactRegistration(cSip* msg, int32_t epId, cSipContact& out, bool callTraced) const
{
    if (msg == nullptr || msg->getParserInfo() == nullptr || !msg->getParserInfo()->contact.present)
        return false;
    const std::string user = msg->getTopContactUser();
    const std::string host = msg->getTopContactHost();
    msg->contact_iter_begin();
    // The iterator must be set to its beginning before the port is read. A contact without a
    // usable port takes the one of its transport, and if that gives none either, 5060, the default
    // port of SIP.
    int port = msg->contact_iter_not_done() ? msg->contact_iter_get_port() : 0;
    if (port <= 0)
        port = getProtocolPort(msg->getTopContactTransport().c_str());
    if (port <= 0)
        port = 5060;
    return getContactFromList(user.c_str(), host.c_str(), port, true, out, callTraced, m_traceId, epId) == 0;
}

int32_t cSipContext::getAssocEpId(cSip* msg, int32_t epId) const
{
    // A question asked on every set-up and media change: its look-up stays
    // out of the call's own trace.
    cSipContact found;
    // 0 stands for no registration found.
    return findTopContactRegistration(msg, epId, found, false) ? found.m_assocEpId : 0;
}

// A peer that cannot be found counts as not AS-SIP. isTamrelBlindCT depends on this: with its
// other conditions met, a lost peer leads to a blind transfer.
bool cSipContext::isPeerCtxASSIP() const
{
    int rc = 0;
    cSipContext* peer = cSipShmData::findContextByIndex(m_peerCtxIndex, rc, true);
    if (peer == nullptr)
    {
        CTX_TRACE(SIP_TRC_ERROR, "Failed to get the Peer Ctx index=%d", m_peerCtxIndex);
        return false;
    }
    const bool assip = peer->isCtxASSIP();
    CTX_TRACE(SIP_TRC_DETAIL, "Peer Context is AS-SIP ? %s", assip ? "YES" : "NO");
    return assip;
}

// Refreshes the context's own copy of the address from the peer's dialog and returns that copy. If
// the peer, its dialog or the address is missing, the last stored text is returned. The pointer
// refers to m_peerSrc, so a later call may change the text behind it.
const char* cSipContext::getPeerSrc()
{
    int rc = 0;
    const cSipContext* peer = cSipShmData::findContextByIndex(m_peerCtxIndex, rc, true);
    if (peer == nullptr)
    {
        CTX_TRACE(SIP_TRC_ERROR, "Failed to get the Peer Ctx index=%d", m_peerCtxIndex);
        return m_peerSrc;
    }
    const cSipDialogBase* dialog = peer->getApplicationDialog();
    if (dialog != nullptr && dialog->m_sourceAddress[0] != '\0')
    {
        CTX_TRACE(SIP_TRC_DETAIL, "Peer dialog src=%s", dialog->m_sourceAddress);
        // The context keeps the first sizeof m_peerSrc - 1 characters.
        sipCopyText(m_peerSrc, static_cast<int>(sizeof m_peerSrc), dialog->m_sourceAddress);
    }
    return m_peerSrc;
}

bool cSipContext::isTamrelBlindCT() const
{
    bool blind = false;
    // The peer is looked up last, so that a context which fails the first two conditions causes
    // neither a search nor an error trace.
    if (sipCmnControl.getAsSipAppliance() && isCtxASSIP() && !isPeerCtxASSIP())
    {
        CTX_TRACE(SIP_TRC_DETAIL, "Tamrel case: transferor is AS-SIP trunk and transferee is not AS-SIP trunk. "
                                  "Process always as blind transfer");
        blind = true;
    }
    CTX_TRACE(SIP_TRC_DETAIL, "Tamrel ASSIP blind CT ? %s", blind ? "YES" : "NO");
    return blind;
}

// The result is a return code and not a truth value: 0 means the context belongs to this process
// group, 1 that it does not or could not be found.
int cSipContext::isCtxFromThisProcessGroup(const cDynShmPtr& handle) const
{
    int rc = 0;
    // A negative index is turned into a null context without a look-up.
    cSipContext* ctx =
        handle.m_index < 0 ? nullptr : cSipShmData::findContextByIndexAndRange(handle.m_index, handle.m_type == 0, rc);
    if (ctx == nullptr)
    {
        CTX_TRACE(SIP_TRC_ERROR, "pCtx.GetPtr() returned NULL");
        return 1;
    }
    // The index stored in the context is mapped back to an address. Only if this gives the same
    // object is the context one of this group; a context with a wrong stored index fails the test
    // as well.
    cSipContext* own = cSipShmData::findContextByIndex(ctx->getIndex(), rc, true);
    if (own == ctx)
        return 0;
    CTX_TRACE(SIP_TRC_ERROR, "pCtx=(%p), pShmCtx=(%p)", static_cast<void*>(ctx), static_cast<void*>(own));
    return 1;
}

// The stored index is trusted only if it leads back to this very object. Otherwise the index is
// derived from the object's place in shared memory and stored, so this method can change the
// context.
int cSipContext::determineContextIndex()
{
    int rc = 0;
    cSipContext* found = cSipShmData::findContextByIndex(m_index, rc, true);
    if (found == this)
        return m_index;
    CTX_TRACE(SIP_TRC_ERROR, "Context %p has stored index %d, but that index maps to context %p. Deriving correct index...",
              static_cast<void*>(this), m_index, static_cast<void*>(found));
    const int derived = cSipShmData::contextIndexOf(this);
    // The places the index is derived from: the range's first element and
    // its context, this context's distance from that one, its element.
    const void* firstElement = nullptr;
    const cSipContext* firstContext = nullptr;
    const void* element = nullptr;
    cSipShmData::contextPlaces(this, firstElement, firstContext, element);
    // The distance is counted in bytes, hence the char pointers. It serves the trace only; the
    // index itself comes from contextIndexOf.
    const long long offset = firstContext != nullptr ? reinterpret_cast<const char*>(this) -
                                                           reinterpret_cast<const char*>(firstContext)
                                                     : 0;
    CTX_TRACE(SIP_TRC_DETAIL, "pShmCtx0=%p, pCtx0=%p, offset=%d, pShmCtxThis=%p, this=%p, derivedIndex=%d",
              firstElement, static_cast<const void*>(firstContext), static_cast<int>(offset), element,
              static_cast<void*>(this), derived);
    m_index = derived;
    return derived;
}

// Returns 0 when the class of service could be read and 1 on failure. bCOSforOS is cleared before
// the first check, so it is false after each failure.
int cSipContext::sipVerifyCOS(int32_t epProfileId, bool& bCOSforOS) const
{
    bCOSforOS = false;
    // Only negative ids are refused; 0 is looked up like any other id.
    if (epProfileId < 0)
    {
        CTX_TRACE(SIP_TRC_ERROR, "LVL1:sipVerifyCOS(): Invalid epProfileId(%d) passed", epProfileId);
        return 1;
    }
    CTX_TRACE(SIP_TRC_DETAIL, "sipVerifyCOS(): epProfileId=%d from uce > 0", epProfileId);
    int16_t cos = 0;
    // An unknown profile and a failure of the database both give 1 and differ only in the trace.
    const int rc = RSS::SubSvcTblModifier::readSubSvcClassOfServiceId(epProfileId, cos);
    if (rc == RSS::RSS_NO_SUCH_SUBSCRIBER)
    {
        CTX_TRACE(SIP_TRC_ERROR, "LVL1:readSubSvcClassOfServiceId::NO IN MAP for epProfileId(%d)", epProfileId);
        return 1;
    }
    if (rc != RSS::RSS_OK)
    {
        CTX_TRACE(SIP_TRC_ERROR, "LVL1:readSubSvcClassOfServiceId::INTERNAL DB FAILURE epProfileId(%d)", epProfileId);
        return 1;
    }
    if (cos == kCosForOs)
    {
        CTX_TRACE(SIP_TRC_DETAIL, "bCOSforOS being set to true");
        bCOSforOS = true;
    }
    return 0;
}

// Returns the buffer it was given, so that the call can stand directly among the arguments of a
// trace. A null buffer comes back as null.
char* cSipContext::formatReservationId(char* buffer, std::size_t size, const uRmId& id)
{
    if (buffer == nullptr || size == 0)
        return buffer;
    buffer[0] = '\0';
    // Only the first word is printed, as a signed 64-bit number. The longest text is
    // "-9223372036854775808" with 20 characters, so 21 bytes hold every value and a smaller buffer
    // cuts the text.
    std::snprintf(buffer, size, "%lld", static_cast<long long>(static_cast<int64_t>(id.m_word[0])));
    return buffer;
}
