// Route and target data the call applications hand to a dialog: a loose
// route set from a route list (with the ESRP of an NG911 call in front), a
// remote target completed with its scheme, and the far end's identity taken
// again from a message when a call is replaced.
#include "sipDialogBase.h"

#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipCmnTxUtils.h"
#include "sipControl.h"
#include "sipDialogMsg.h"
#include "sipTrace.h"
#include "sipUri.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Header types of updateRemoteInfo.
constexpr int kRemoteFromHeader = 13;
constexpr int kRemoteToHeader = 31;
} // namespace

void cSipDialogBase::setLooseRouteSet(const std::vector<std::string>& routes)
{
    if (sipCmnControl.auth().m_centralSbcSupport == 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "FRN3711 functionality is OFF");
        return;
    }
    if (routes.empty())
        return;
    const sipdlg::sUriParts last = sipdlg::uriParts(sipdlg::stripBrackets(routes.back()));
    if (last.host.empty())
    {
        SIP_TRACE(SIP_TRC_ERROR, "cannot set the host based on route set [%s]", routes.back().c_str());
        return;
    }
    setRouteHost(last.host.c_str(), last.host.size());
    m_routeSet.m_loose = true;
    m_routeSet.m_port = static_cast<uint16_t>(last.port);
    for (std::size_t i = 0; i < routes.size() && i < SIP_ROUTE_SET_MAX; ++i)
        m_routeSet.addRoute("<" + sipdlg::stripBrackets(routes[i]) + ";lr>");
}

void cSipDialogBase::insertOrigRURIAndEsrpInRouteSet(std::vector<std::string>& routes, const std::string& /*requestUri*/)
{
    std::string esrp(m_esrpUri, ::strnlen(m_esrpUri, sizeof m_esrpUri));
    if (esrp.empty())
        return;
    findNonEscapedAndReplace(esrp, SipReverseEscapedCharTbl, true);
    SIP_TRACE(SIP_TRC_INFO, "NG911 call. adding ESRP=[%s] to route set", esrp.c_str());
    routes.insert(routes.begin(), esrp);
}

void cSipDialogBase::updateRemoteTarget()
{
    const std::string target(m_remoteTargetSet.m_contact,
                             ::strnlen(m_remoteTargetSet.m_contact, sizeof m_remoteTargetSet.m_contact));
    if (target.rfind("sip", 0) == 0)
        return;
    std::string full = (flag(DLG_IS_SECURE) ? "sips:" : "sip:") + target;
    if (full.size() > SIP_TARGET_MAX_LEN)
        full.resize(SIP_TARGET_MAX_LEN);
    setRemoteTarget(full);
    SIP_TRACE(SIP_TRC_DLG, "sipDialog: Updated the remote target = (%s)", m_remoteTargetSet.m_contact);
}

void cSipDialogBase::updateRemoteInfo(cSip* msg, int headerType)
{
    if (msg == nullptr)
        return;
    if (headerType != kRemoteFromHeader && headerType != kRemoteToHeader)
    {
        SIP_TRACE(SIP_TRC_DLG, "Unexpected header type %d", headerType);
        return;
    }
    const bool from = headerType == kRemoteFromHeader;
    const sipdlg::sNameAddr party = from ? sipdlg::from(*msg) : sipdlg::to(*msg);
    std::string tag = from ? sipdlg::fromTag(*msg) : sipdlg::toTag(*msg);
    if (tag.empty() && !from)
        getNewTag(tag);
    setRemoteDisplayName(party.displayName);
    // The remote URI is parsed whichever side the dialog is on.
    const bool server = isServer();
    setFlag(DLG_IS_SERVER, false);
    setRemoteUri(party.uri.c_str(), party.uri.size());
    setFlag(DLG_IS_SERVER, server);
    setRemoteTag(tag);
    m_remoteSeqNum = sipdlg::cseqNumber(*msg);
    SIP_TRACE(SIP_TRC_DETAIL, "setRemoteSeqNum [%d]", m_remoteSeqNum);
}
