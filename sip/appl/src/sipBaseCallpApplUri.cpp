// URI data of an outgoing call's INVITE, prepared from the call engine's
// SETUP and the called endpoint's data.
#include "UceSetup.h"
#include "XlaEpInfo.h"
#include "sipBaseCallpAppl.h"
#include "TtudMessages.h"
#include "UceAddress.h"
#include "XlaContactList.h"
#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipTempUriData.h"
#include "cSdpNegotiator.h"
#include "sipTrace.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
// A fixed text field of a call-engine message, read no further than its size.
template <std::size_t N>
std::string boundedText(const char (&field)[N])
{
    return std::string(field, ::strnlen(field, N));
}
} // namespace

int cSipBaseCallpAppl::formUriheaderData(cSipContext* ctx, cUceSetup* setup, XLA::XlaEpInfoReplyMsg& /*reply*/,
                                         uint32_t transportBitmap, int32_t /*epId*/, bool /*keepTo*/,
                                         sTempUriData* record)
{
    if (ctx == nullptr || setup == nullptr || record == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:formUriheaderData: invalid input");
        return 1;
    }
    // The called SIP URI's host and port are the target; the endpoint's
    // transports choose the first of UDP, TCP, TLS it supports.
    if (const char* host = getCalledHost(setup); host != nullptr)
        record->m_targetHost = host;
    record->m_targetPort = static_cast<uint16_t>(getCalledPort(setup));
    if ((transportBitmap & 1u) != 0 || transportBitmap == 0)
        record->m_transportType = WIB_TT_UDP;
    else if ((transportBitmap & 2u) != 0)
        record->m_transportType = WIB_TT_TCP;
    else
        record->m_transportType = WIB_TT_TLS;
    // The parties of the INVITE: To is the called user (the request's
    // target names the host), From the calling number or SIP URL, at this
    // system's address unless the URL names its own host.
    record->m_to.m_uriType = sTempUriData::URI_TYPE_SIP;
    if (const char* user = getCalledUser(setup); user != nullptr)
        record->m_to.m_url.m_user = user;
    record->m_to.m_url.m_host = record->m_targetHost;
    record->m_from.m_uriType = sTempUriData::URI_TYPE_SIP;
    const sUceGenericAddressElement& calling = setup->m_callingParty.m_address;
    if (calling.m_addressType == UCE_ADDRESS_TYPE_E164)
        record->m_from.m_url.m_user = boundedText(calling.m_e164.m_digits);
    else if (calling.m_addressType == UCE_ADDRESS_TYPE_SIPURL)
    {
        record->m_from.m_url.m_user = boundedText(calling.m_url.m_user);
        record->m_from.m_url.m_host = boundedText(calling.m_url.m_host);
    }
    if (record->m_from.m_url.m_host.empty())
        record->m_from.m_url.m_host = sipCmnControl.getIpAddrDotted(cConnHdl{}, XLA::CONTACT_ADDR_IPV4);
    // The SETUP's offer becomes the call's engine-side description (read
    // from an aligned copy); without one the media stream is delayed.
    auto offer = std::make_unique<cSdpNegotiator>();
    std::memcpy(static_cast<void*>(offer.get()), &setup->m_sdpNegotiator, sizeof(cSdpNegotiator));
    if (!offer->isSdpPresent())
        ctx->m_bits.m_delayedMediaStream = 1;
    else
        ctx->sipUpdateUceSideSdp(offer.get());
    return 0;
}

bool cSipBaseCallpAppl::isSipSecureUriType(const cSipContext* ctx, const cSipDialogBase* dialog) const
{
    return (ctx != nullptr && ctx->m_sipsFlag != 0) || (dialog != nullptr && dialog->flag(DLG_IS_SECURE));
}

void cSipBaseCallpAppl::setLocalTargetUri(cSipContext*, cSipDialogBase* dialog, bool secure, const std::string& uri)
{
    if (dialog == nullptr)
        return;
    if (!uri.empty())
    {
        std::string target = uri;
        if (secure && target.compare(0, 4, "sip:") == 0)
            target.insert(3, "s");
        dialog->setLocalTargetUri(target);
        return;
    }
    if (!dialog->getLocalTargetUri().empty())
        return;
    char user[SIP_DLG_NAME_MAX + 1] = {};
    dialog->getLocalUriUser(user, sizeof user);
    const int32_t transport = dialog->m_transportType == 3 ? WIB_TT_UDP : dialog->m_transportType;
    std::string built;
    sipBuildLocalTargetUri(built, secure, user, dialog->getConnHdl(),
                           static_cast<XLA::ContactAddrType>(dialog->m_remoteTargetSet.m_addrType),
                           static_cast<transportType_t>(transport));
    dialog->setLocalTargetUri(built);
    dialog->setLocalTarget(user, "");
}
