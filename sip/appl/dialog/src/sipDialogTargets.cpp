// What a dialog learns from received messages: the identity and targets of
// a dialog opened by the far end, the route set from Record-Route, and the
// remote target and contact from a Contact.
#include "sipDialogBase.h"

#include "headerFields.h"
#include "cMsgIPAddress.h"
#include "sipCmnAddrText.h"
#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipCmnTxUtils.h"
#include "sipCmnUtils.h"
#include "sipCmnVytComSepList.h"
#include "sipDialogMsg.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipQMessage.h"
#include "sipTokenXla.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <strings.h>

namespace
{
int32_t transportOf(const sipdlg::sUriPartsView& p, int32_t fallback)
{
    if (!p.transport.empty())
        return enumTransportType(std::string(p.transport).c_str());
    return p.sips ? 2 : fallback;
}

// The default port of a transport for IPv4 as the common library gives it:
// 5060 for UDP and TCP, the configured TLS port for TLS. A dialog without a
// transport yet counts as UDP.
uint16_t defaultPort(int32_t transport)
{
    const auto type = transport == WIB_TT_TCP || transport == WIB_TT_TLS ? static_cast<transportType_t>(transport)
                                                                          : WIB_TT_UDP;
    return protocolDefaultPortInt(type, false, XLA::CONTACT_ADDR_IPV4);
}
} // namespace

void cSipDialogBase::saveRequestData(cSipEvent& event)
{
    const auto* data = static_cast<const sSipEventData*>(event.m_data);
    sip_msg_struct_t* rec = data != nullptr ? data->m_msg : nullptr;
    cSip* msg = rec != nullptr ? rec->pSipObject : nullptr;
    if (msg == nullptr)
        return;
    m_connHdl = rec->m_connHdl;
    setCallId(msg->getCallId());
    const sipdlg::sNameAddrView to = sipdlg::toView(*msg);
    const sipdlg::sNameAddrView from = sipdlg::fromView(*msg);
    setLocalDisplayName(to.displayName);
    copyUri(m_localUri, sizeof m_localUri, to.uri);
    std::string tag = sipdlg::toTag(*msg);
    if (tag.empty())
    {
        // The entry keyed the dialog with the tag it made for this request.
        const char* colon = std::strrchr(m_key, ':');
        if (colon != nullptr && colon[1] != '\0')
            tag = colon + 1;
        else
            getNewTag(tag);
    }
    setLocalTag(tag);
    setRemoteDisplayName(from.displayName);
    copyUri(m_remoteUri, sizeof m_remoteUri, from.uri);
    setRemoteTag(sipdlg::fromTagView(*msg));
    m_remoteSeqNum = sipdlg::cseqNumber(*msg);
    SIP_TRACE(SIP_TRC_DETAIL, "setRemoteSeqNum [%d]", m_remoteSeqNum);
    if (const std::string_view cseqMethod = sipdlg::cseqMethodView(*msg);
        cseqMethod.size() == 6 && strncasecmp(cseqMethod.data(), "INVITE", 6) == 0)
        setInviteSeqNum(m_remoteSeqNum);
    const sipdlg::sUriPartsView fromParts = sipdlg::uriPartsView(from.uri);
    const std::string fromDn(fromParts.user.substr(0, SIP_DLG_DN_MAX));
    if (!setSubscriberDn(fromDn))
        setSubscriberDn("");
    // A caller named by letters is known by its subscriber's public number
    // once it has proven who it is.
    if (!fromDn.empty() && !isDialledUser(fromDn) && sipCmnControl.isAuthEnabled())
    {
        XLA::XlaEpInfoReplyMsg ep;
        char publicDn[SIP_DLG_DN_MAX + 1] = {};
        if (rec->epId > 0 && sipXlaEpInfoById(rec->epId, SIP_XLA_REQUESTER, ep) == 0 &&
            sipGetSubscriberPublicDN(publicDn, sizeof publicDn, ep.m_subscriberIndex) == 0 && publicDn[0] != '\0')
            setSubscriberDn(publicDn);
        else
            SIP_TRACE(SIP_TRC_ERROR, "Unable to find the public subDn using EpProfileId.");
    }

    // A view into the message, which outlives this handling.
    const std::string_view contact = sipdlg::topContactView(*msg);
    const bool recordRoute = msg->recordRouteExists();
    std::vector<sSipRouteEntry> rr;
    if (recordRoute)
        sipRecordRouteEntries(*msg, rr);
    // The Contact's parts, read once: its target and, below, whether it is
    // secure.
    const sipdlg::sUriPartsView c = sipdlg::uriPartsView(contact);
    if (!contact.empty())
    {
        setRemoteTarget(contact.substr(0, SIP_TARGET_MAX_LEN));
        m_transportType = m_transportType == 3 ? rec->m_transport : m_transportType;
        const std::string_view host = !c.maddr.empty() ? c.maddr : c.host;
        if (!c.maddr.empty())
            SIP_TRACE(SIP_TRC_DLG, "MADDR %.*s is overwriting the SIP URL host %.*s info of contact.",
                      static_cast<int>(c.maddr.size()), c.maddr.data(), static_cast<int>(c.host.size()),
                      c.host.data());
        setContactHost(host.empty() ? "" : host.data(), host.size());
        m_contactPort = static_cast<uint16_t>(c.port != 0 ? c.port : defaultPort(m_transportType));
        sipCopyText(m_xlaContactHost, static_cast<int>(sizeof m_xlaContactHost), m_contactHost);
        m_xlaContactPort = m_contactPort;
        SIP_TRACE(SIP_TRC_DETAIL, "Contact host[%s] port[%d]", m_xlaContactHost, m_xlaContactPort);
        setFlag(DLG_IS_SECURE, c.sips);
        if (!rr.empty())
        {
            m_transportType = rr.front().transport.empty() ? m_transportType
                                                           : enumTransportType(rr.front().transport.c_str());
            setFlag(DLG_IS_SECURE, rr.front().sips);
            SIP_TRACE(SIP_TRC_DETAIL, "Initializing dialog transport type from record-route, m_transportType = %d",
                      m_transportType);
        }
        else
        {
            m_transportType = transportOf(c, m_transportType);
        }
        SIP_TRACE(SIP_TRC_DLG, "sips=%d contactPort=%u, transportType=%d, ttudMid=%d Remote Target = %s",
                  flag(DLG_IS_SECURE) ? 1 : 0, m_contactPort, m_transportType, m_ttudMid, m_remoteTargetSet.m_contact);
    }
    saveRecordRouteData(event);
    // Local target: our Contact, secure when the request came secure.
    const sipdlg::sUriPartsView ruri = sipdlg::uriPartsView(sipdlg::requestUriView(*msg));
    const bool secure = ruri.sips || (!rr.empty() && rr.front().sips) || c.sips;
    const std::string user(event.m_eventId == cSipEvent::eRequest ? ruri.user : fromParts.user);
    // Built as every Contact of this side is: an AS-SIP interface of an
    // appliance gets its target's IP version and the telephone form.
    setLocalTargetURI(user, secure, false, "");
    m_connHdl = rec->m_connHdl;
    SIP_TRACE(SIP_TRC_DETAIL, "setConnHdl() - id (%d), server2server (%d)", m_connHdl.m_connId,
              m_connHdl.m_server2server ? 1 : 0);
    char source[IP_ADDRESS_TEXT_SIZE];
    const char* text = sipAddressText(rec->m_remoteAddr.m_addr, source, sizeof source);
    if (text != nullptr)
        copyUri(m_sourceAddress, 51, text);
}

void cSipDialogBase::copyUri(char* field, std::size_t size, std::string_view text)
{
    if (text.size() >= size)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:dialog text of %d characters refused (at most %d)",
                  static_cast<int>(text.size()), static_cast<int>(size - 1));
        return;
    }
    if (!text.empty())
        std::memmove(field, text.data(), text.size());
    field[text.size()] = '\0';
}

void cSipDialogBase::saveRecordRouteData(cSipEvent& event)
{
    const auto* data = static_cast<const sSipEventData*>(event.m_data);
    cSip* msg = data != nullptr ? data->getSipMsg() : nullptr;
    if (msg == nullptr || !msg->recordRouteExists())
        return;
    std::vector<sSipRouteEntry> entries;
    if (!sipRecordRouteEntries(*msg, entries) || entries.empty())
        return;
    // The route set traces the next hop it keeps.
    m_routeSet.saveRecordRoute(entries, isServer(), defaultPort(m_transportType == 3 ? 0 : m_transportType));
    if (m_routeSet.m_host[0] != '\0')
        setRouteHost(m_routeSet.m_host, std::strlen(m_routeSet.m_host));
}

void cSipDialogBase::processContactHdr(cSip* msg, bool useRecordRoute)
{
    if (msg == nullptr || sipGetMsgID(msg, false) == SIP_MSG_PRACK)
        return;
    // A view into the message, which outlives this handling.
    const std::string_view contact = sipdlg::topContactView(*msg);
    if (contact.empty())
        return;
    // The remote target changes only with a target refresh (RFC 3261
    // 12.2.1.2, RFC 3311, RFC 6665).
    const std::string_view method = sipdlg::cseqMethodView(*msg);
    const bool response = msg->isResponse();
    const bool refresh = sipIsTargetRefresh(method, response, msg->getStatusCode(), !sipdlg::toTagView(*msg).empty(),
                                            m_dialogState == DIALOG_EARLY || m_dialogState == DIALOG_TRYING ||
                                                m_dialogState == DIALOG_PROCEEDING);
    if (!refresh)
        return;
    setRemoteTarget(contact.substr(0, SIP_TARGET_MAX_LEN));
    SIP_TRACE(SIP_TRC_DLG, "(%s) Remote Target is set to :%s", m_key, m_remoteTargetSet.m_contact);
    if (flag(DLG_APP_ROUTE_DATA))
        return;
    const sipdlg::sUriPartsView c = sipdlg::uriPartsView(contact);
    const int32_t transport = transportOf(c, m_transportType == 3 ? 0 : m_transportType);
    if (!c.transport.empty())
        SIP_TRACE(SIP_TRC_INFO, "Dialog transport type retrieved from Net. Msg contact =  %d", transport);
    else
        SIP_TRACE(SIP_TRC_INFO, "Contact transport string = %s  URI Type = %s,  TransportType = %d", "",
                  c.sips ? "sips" : "sip", transport);
    const std::string_view host = !c.maddr.empty() ? c.maddr : c.host;
    if (!c.maddr.empty())
        SIP_TRACE(SIP_TRC_DLG, "MADDR %.*s is overwriting the SIP URL host %.*s info of contact.",
                  static_cast<int>(c.maddr.size()), c.maddr.data(), static_cast<int>(c.host.size()), c.host.data());
    setContactHost(host.empty() ? "" : host.data(), host.size());
    m_contactPort = static_cast<uint16_t>(c.port != 0 ? c.port : defaultPort(transport));
    if (m_routeSet.m_count > 0)
        return;
    std::vector<sSipRouteEntry> rr;
    if (useRecordRoute && msg->recordRouteExists() && sipRecordRouteEntries(*msg, rr) && !rr.empty())
    {
        bool secure = false;
        m_transportType = getTransportFromRecordRouteHdrs(msg, &secure);
        SIP_TRACE(SIP_TRC_INFO, "setTransportType to %d", m_transportType);
        setFlag(DLG_IS_SECURE, secure);
        SIP_TRACE(SIP_TRC_INFO, "Dialog transport type updated from record-route headers to %d isSecure: %d",
                  m_transportType, secure ? 1 : 0);
    }
    else
    {
        m_transportType = transport;
        SIP_TRACE(SIP_TRC_INFO, "setTransportType to %d", m_transportType);
        setFlag(DLG_IS_SECURE, c.sips);
        SIP_TRACE(SIP_TRC_INFO, "Dialog transport type updated from contact to %d isSecure: %d", m_transportType,
                  c.sips ? 1 : 0);
    }
}

void cSipDialogBase::updateAllowedMedia(cSip* msg)
{
    // Asking for the Accept header parses it: the media ranges are read
    // only after that.
    if (msg != nullptr && msg->acceptExists())
    {
        msg->accept_iter_begin();
        while (msg->accept_iter_not_done())
        {
            if (strcasecmp(msg->accept_iter_get_type().c_str(), "application") == 0 &&
                strcasecmp(msg->accept_iter_get_subtype().c_str(), "sdp") == 0)
            {
                SIP_TRACE(SIP_TRC_INFO, "Accept header exists");
                SIP_TRACE(SIP_TRC_INFO, "application/sdp exists");
                m_allowedMediaType = 1;
                break;
            }
        }
    }
    if (m_allowedMediaCount < 255)
        ++m_allowedMediaCount;
}

int32_t cSipDialogBase::getTransportFromRecordRouteHdrs(cSip* msg, bool* secure) const
{
    if (secure != nullptr)
        *secure = false;
    std::vector<sSipRouteEntry> rr;
    if (msg == nullptr || !msg->recordRouteExists() || !sipRecordRouteEntries(*msg, rr) || rr.empty())
        return 0;
    const sSipRouteEntry& hop = isServer() ? rr.front() : rr.back();
    if (secure != nullptr)
        *secure = hop.sips;
    // The hop's transport parameter, else its scheme: a SIPS URI is TLS, a
    // SIP URI without parameter UDP.
    if (!hop.transport.empty())
        return enumTransportType(hop.transport.c_str());
    return hop.sips ? WIB_TT_TLS : WIB_TT_UDP;
}

namespace
{
// Position and length of the host in a SIP URI text (in a name-address or
// bare), and the user part before it (empty without one); false when the
// text names no host.
bool findUriHost(std::string_view text, std::size_t& pos, std::size_t& len, std::string_view& user)
{
    user = std::string_view();
    // The first "sip:" or "sips:", whichever comes first.
    std::size_t start = std::string_view::npos;
    for (std::size_t at = text.find("sip"); at != std::string_view::npos; at = text.find("sip", at + 1))
    {
        const std::string_view rest = text.substr(at + 3);
        if (!rest.empty() && rest[0] == ':')
            start = at + 4;
        else if (rest.size() >= 2 && rest[0] == 's' && rest[1] == ':')
            start = at + 5;
        else
            continue;
        break;
    }
    if (start == std::string_view::npos)
        return false;
    // A user part ends at an '@' met before the parameters, headers or the
    // closing bracket. Each scan is one pass over the characters (a search
    // for any of a set would scan the set once a character).
    for (std::size_t i = start; i < text.size(); ++i)
    {
        const char ch = text[i];
        if (ch == ';' || ch == '>' || ch == '?')
            break;
        if (ch == '@')
        {
            user = text.substr(start, i - start);
            start = i + 1;
            break;
        }
    }
    if (start < text.size() && text[start] == '[')
    {
        const std::size_t close = text.find(']', start);
        if (close == std::string_view::npos)
            return false;
        pos = start;
        len = close + 1 - start;
        return true;
    }
    std::size_t stop = start;
    while (stop < text.size() && text[stop] != ':' && text[stop] != ';' && text[stop] != '>' && text[stop] != '?')
        ++stop;
    pos = start;
    len = stop - start;
    return len > 0;
}

std::string_view unbracketed(std::string_view host)
{
    return host.size() >= 2 && host.front() == '[' && host.back() == ']' ? host.substr(1, host.size() - 2) : host;
}

// The same host, letter case aside.
bool sameHost(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}
} // namespace

bool cSipDialogBase::checkLocalTargetUri()
{
    // The stored target is read in place; a copy is made only to change it.
    const std::string_view current(m_localTargetUri);
    std::size_t pos = 0;
    std::size_t len = 0;
    std::string_view user;
    if (!findUriHost(current, pos, len, user))
        return false;
    const std::string_view oldHost = unbracketed(current.substr(pos, len));
    // Without an own address on the connection's path the target stays as
    // it is (never a placeholder host in place of a working one).
    const auto type = static_cast<XLA::ContactAddrType>(m_remoteTargetSet.m_addrType);
    if (sipCmnControl.getIpAddrBinary(m_connHdl, type).getIPAddressVersion() == IP_ADDRESS_VERSION_NONE)
        return false;
    const char* own = sipCmnControl.getIpAddrDotted(m_connHdl, type);
    if (own == nullptr || own[0] == '\0' || sameHost(oldHost, own))
        return false;
    const std::string ownHost = sipUriHost(own);
    const std::string oldText(oldHost);
    const bool secure = current.find("sips:") != std::string_view::npos;
    const bool isFocus = current.find(";isfocus", pos + len) != std::string_view::npos;
    SIP_TRACE(SIP_TRC_DLG, "modifying local_target_uri with host %s, user %.*s, sips %d and isFocus %d", ownHost.c_str(),
              static_cast<int>(user.size()), user.data(), secure ? 1 : 0, isFocus ? 1 : 0);
    std::string target(current);
    target.replace(pos, len, ownHost);
    // A maddr that named the old address names the new one.
    for (std::size_t m = target.find(";maddr="); m != std::string::npos; m = target.find(";maddr=", m + 7))
    {
        const std::size_t vpos = m + 7;
        const std::size_t vend = target.find_first_of(";>?", vpos);
        const std::size_t vlen = (vend == std::string::npos ? target.size() : vend) - vpos;
        if (sameHost(unbracketed(std::string_view(target).substr(vpos, vlen)), oldText))
            target.replace(vpos, vlen, ownHost);
    }
    return setLocalTargetUri(target);
}
