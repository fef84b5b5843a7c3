// A call-engine SETUP towards a trunk: the request-URI data of the leg
// (parameters the engine tunnels, the secure-network user-info, host and
// refer id, the first contact's transport and connection, the gateway's
// proxy), the leg's dialog made from the first contact, and the INVITE
// with its route set.
#include "sipNNIAppl.h"

#include "UcePduInfo.h"
#include "UceSetup.h"
#include "XlaContactList.h"
#include "XlaEpInfo.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipCmnTxUtils.h"
#include "sipContact.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDLPInterface.h"
#include "sipDialogBase.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipProxyData.h"
#include "sipTempUriData.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUri.h"
#include "sipUtils.h"
#include "sipXlaInterface.h"
#include "uriOffsets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace
{
constexpr int kOutMaxContacts = 40;
constexpr uint32_t kOutAttrTcp = 1u << 1;
constexpr uint32_t kOutAttrTls = 1u << 2;
constexpr uint32_t kOutAttrMtls = 1u << 23;
// The endpoint's two server-to-server marks (attribute words 2 and 3).
constexpr uint32_t kOutAttr2Server2Server = 0x20000;
constexpr uint32_t kOutAttr3Server2Server = 0x2000000;
constexpr uint32_t kOutAttrMorvel = 1u << 25;
constexpr uint32_t kOutProxyBypass = 1u << 22;
constexpr std::size_t kOutParamMax = 128;
constexpr std::size_t kOutUserParamMax = 32;
constexpr std::size_t kOutHostMax = 128;
constexpr std::size_t kOutMaddrMax = 32;
constexpr std::size_t kOutTransportMax = 10;
constexpr std::size_t kOutLocationMax = 64;
// Mark of the request record: a dummy SDP was put into the call for an
// endpoint that takes no INVITE without SDP. It is kept apart from the
// record's SDP-body flag, which an offer of the engine sets too: PRACK
// interworking follows the dummy offer only.
constexpr uint8_t kDummySdpMark = 0x01;

std::string outCut(std::string text, std::size_t max)
{
    if (text.size() > max)
        text.resize(max);
    return text;
}

// The text of a tunnelled item inside the request-URI group (sub-item of
// item 14), up to its length or its first NUL: false when the item is absent
// or of length 0. An item of one NUL (the engine's empty text) is there,
// with an empty text.
bool outSubItem(const uint8_t* group, uint32_t groupLength, uint16_t type, std::string& text)
{
    uint16_t outType = 0;
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    if (cUcePduInfo::getTLV(group, groupLength, type, &outType, &length, &data) != PDU_OK || data == nullptr ||
        length == 0)
        return false;
    const auto* chars = reinterpret_cast<const char*>(data);
    text.assign(chars, ::strnlen(chars, length));
    return true;
}

// Copies a text of at most srcSize bytes into dst (size bytes), cut and
// terminated.
void outCopy(char* dst, std::size_t size, const char* src, std::size_t srcSize)
{
    const std::size_t n = std::min(::strnlen(src, srcSize), size - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// The SETUP's private-call indication: present with the bit-wise data and
// set, the call goes to a trunk of a private network.
bool outPrivateNetworkCall(const cUceSetup& setup)
{
    return hasParam(setup, UCE_MSGPARAM_EXT2_BITWISEDATA) &&
           (setup.m_setupOptionBits & UCE_SETUP_BITS_SIPNNI_PRIVNW) != 0;
}

const char* kOutTrunkGroups[] = {"", ";tgrp=nosat", ";tgrp=ccdata", ";tgrp=hotline", ";tgrp=hotline-ccdata"};

const cUceSetup* outSetupOf(const cSipCtxApplRequest* req)
{
    if (req == nullptr || req->m_uceMsg == nullptr)
        return nullptr;
    const cUceBaseMsg* msg = sipUceMsgOf(req->m_uceMsg, cUceSetup::kFixedLength);
    return msg != nullptr && msg->m_messageId == cUceSetup::kMessageType ? reinterpret_cast<const cUceSetup*>(msg)
                                                                         : nullptr;
}
} // namespace

int cSipNNIAppl::updateApplicationUrlData(cSipContext* ctx, cUceSetup* setup, XLA::XlaEpInfoReplyMsg& ep,
                                          sTempUriData* uri)
{
    if (setup == nullptr || uri == nullptr)
        return 1;
    cTempSipUrl& ruri = uri->m_reqUri.m_url;
    // Request-URI parameters the call engine tunnels (item 14).
    const cUcePduInfo& pdu = setup->m_pduInfo;
    const uint8_t* group = nullptr;
    uint32_t groupLength = 0;
    if (setup->m_pduLength != 0 && pdu.isControlHdrValid() &&
        pdu.getPduItem(cUcePduInfo::PDU_REQUEST_URI, &group, &groupLength) == PDU_OK && group != nullptr)
    {
        std::string others;
        if (outSubItem(group, groupLength, cUcePduInfo::PDU_REQUEST_URI_PARAMS, others))
        {
            SIP_TRACE(SIP_TRC_INFO, "INFO: UCE:SETUP contains R-URI params in PDU. Updating Ctx with [%s]", others.c_str());
            // The parts as they stand between the "#"s, empty ones
            // included: "#b" names no first part and the second b.
            std::vector<std::string> parts;
            split(others, "#", parts);
            if (parts.empty())
                ruri.m_otherParams.clear();
            else
            {
                ruri.m_otherParams = outCut(parts[0], kOutParamMax);
                ruri.m_hostParams = parts.size() > 1 ? outCut(parts[1], kOutParamMax) : std::string();
            }
        }
        std::string userParam;
        if (outSubItem(group, groupLength, cUcePduInfo::PDU_REQUEST_URI_USER, userParam))
        {
            SIP_TRACE(SIP_TRC_INFO, "INFO: UCE:SETUP contains R-URI User-Param [%s]. Updating Ctx.", userParam.c_str());
            ruri.m_userParam = outCut(userParam, kOutUserParamMax);
        }
    }

    // Secure-network (AS-SIP) user-info parameters and host.
    const bool appliance = sipCmnControl.getAsSipAppliance();
    if (appliance && ctx != nullptr && ctx->m_bits.m_xlaEpAttr4ASSIPInterface != 0)
    {
        std::string params;
        // The base writes an international number's "+" into the user
        // text (the flag is the record's other way to say it).
        const bool international =
            (ruri.m_flags & sTempUriData::URL_FLAG_PLUS_USER) != 0 || ruri.m_user.rfind('+', 0) == 0;
        const std::string phoneContext = sipControl.m_phoneContext.get();
        const std::string trunkContext = sipControl.m_trunkContext.get();
        if (setup->m_serviceCodeFlag != 0 && !international && !phoneContext.empty())
            params = "phone-context=servicecode." + phoneContext;
        if (setup->m_trunkGroupType != 0 && !trunkContext.empty())
        {
            if (!params.empty())
                params += ";";
            params += "trunk-context=" + trunkContext;
            if (setup->m_trunkGroupType >= 1 && setup->m_trunkGroupType <= 4)
                params += kOutTrunkGroups[setup->m_trunkGroupType];
        }
        if (!params.empty())
            ruri.m_userParams = outCut(params, kOutParamMax);
        const std::string& network = sipCmnControl.texts().m_UcScNetworkName;
        if (sipCmnControl.isOwnHostNameMode() && !network.empty())
            ruri.m_host = outCut(network, kOutHostMax);
        else
            SIP_TRACE(SIP_TRC_ERROR,
                      "\"Quv/Sip/AsSipUcScNetworkName\" or \"SipAddress/Enable_FQDN\" not configured");
    }

    // The refer id of a secure-network transfer.
    if (appliance && setup->m_pduLength != 0 && pdu.isControlHdrValid() && pdu.hasDataType(cUcePduInfo::PDU_REFER_ID))
    {
        std::string referId;
        if (pdu.readData(referId, cUcePduInfo::PDU_REFER_ID) == PDU_OK)
            ruri.m_userParams = outCut(ruri.m_userParams + (ruri.m_userParams.empty() ? "" : ";") + "rfrid=" + referId,
                                       kOutParamMax);
    }

    // The first registered contact of the endpoint: its transport and
    // connection.
    std::string contactTransport;
    int32_t contactTransportType = 0;
    cConnHdl hdl = uri->m_connHdl;
    XLA::XlaContactListReqMsg req;
    std::strncpy(req.m_requester, "uagate11", sizeof req.m_requester - 1);
    req.m_epId = ep.m_epId;
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    if (XLA::xlaGetContactList(req, reply) == 1 && reply.m_returnCode == 0 && reply.m_numContacts > 0)
    {
        const XLA::XlaContact& first = reply.m_contacts[0];
        const std::string text = outCut(std::string(first.m_contactUri, ::strnlen(first.m_contactUri,
                                                                                  sizeof first.m_contactUri)),
                                        kOutHostMax);
        sUriOffsets offsets{};
        if (parseNameAddr2Offsets(text.data(), static_cast<int>(text.size()), offsets) == 0 &&
            offsets.transport.length > 0 && offsets.transport.offset >= 0 &&
            offsets.transport.offset + offsets.transport.length <= static_cast<int32_t>(text.size()))
        {
            contactTransport = outCut(text.substr(static_cast<std::size_t>(offsets.transport.offset),
                                                  static_cast<std::size_t>(offsets.transport.length)),
                                      kOutTransportMax);
            contactTransportType = static_cast<int32_t>(enumTransportType(contactTransport.c_str()));
        }
        hdl.m_connId = first.m_connId;
        hdl.m_connPath = first.m_connPath;
        // A peer provisioned as server-to-server is one whatever its contact
        // says; otherwise the contact's mutual-TLS mark decides.
        const bool provisioned = (ep.m_attributes2 & kOutAttr2Server2Server) != 0 ||
                                 (ep.m_attributes3 & kOutAttr3Server2Server) != 0;
        hdl.m_server2server = provisioned || (first.m_contactAttrs & kOutAttrMtls) != 0;
    }
    if (!contactTransport.empty())
    {
        ruri.m_transport = contactTransport;
        uri->m_uriTransportType = contactTransportType;
        uri->m_transportType = contactTransportType;
    }
    // The contact's port and maddr (as the base filled them) go into the
    // request-URI.
    if (uri->m_targetPort != 0)
        ruri.m_port = uri->m_targetPort;
    uri->m_connHdl = hdl;
    ruri.m_maddr = outCut(uri->m_contactCount > 0 ? uri->m_contactInfo[0].m_url.m_maddr : std::string(), kOutMaddrMax);
    return sipSetupProxyRoutingData4GW(ep, uri) ? 1 : 0;
}

std::string cSipNNIAppl::getLocalTargetUriParm() const
{
    const cSipContext* ctx = getCallContext();
    const std::string ccaId = sipControl.m_ccaId.get();
    if (!sipCmnControl.getAsSipAppliance() || ctx == nullptr || ctx->m_bits.m_xlaEpAttr4ASSIPInterface == 0 ||
        ccaId.empty())
        return {};
    SIP_TRACE(SIP_TRC_DETAIL, "local target parameter ;CCA-ID=%s",
              ccaId.c_str());
    return ";CCA-ID=" + ccaId;
}

void cSipNNIAppl::setGenericRouteData(cSipContact* contact, cSipDialogBase* dialog)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return;
    }
    if (ctx->getTempUriData() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null temp uri data");
        return;
    }
    if (contact == nullptr || dialog == nullptr)
        return;
    cConnHdl hdl;
    hdl.m_connId = contact->m_connId;
    hdl.m_connPath = contact->m_connPath;
    hdl.m_server2server = contact->m_server2server;
    dialog->setConnHdl(hdl);
    dialog->m_transportType = xlaTransport2ttudTransport(contact->m_contactAttr);
    std::snprintf(dialog->m_contactHost, sizeof dialog->m_contactHost, "%s", contact->m_host);
    if (contact->m_host[0] != '\0')
    {
        const XLA::ContactAddrType type = sipCmnControl.getAsSipAppliance()
                                              ? getContactTypeForHost(contact->m_host, false)
                                              : static_cast<XLA::ContactAddrType>(dialog->m_remoteTargetSet.m_addrType);
        if (type == 2 || type == 3)
            dialog->m_contactAddrIPver = type;
        else
            SIP_TRACE(SIP_TRC_ERROR, "IP version %d of the contact host refused, %d kept", static_cast<int>(type), dialog->m_contactAddrIPver);
    }
    dialog->m_contactPort = static_cast<uint16_t>(
        contact->m_port != 0 ? contact->m_port
                             : std::atoi(protocolDefaultPort(static_cast<transportType_t>(dialog->m_transportType), false,
                                                             XLA::CONTACT_ADDR_IPV4)
                                             .c_str()));
    std::snprintf(dialog->m_xlaContactHost, sizeof dialog->m_xlaContactHost, "%s", contact->m_host);
    dialog->m_xlaContactPort = static_cast<uint16_t>(contact->m_port);
}

int cSipNNIAppl::preProcessUCESetupRequest(cSipEvent& event)
{
    auto* req = static_cast<cSipCtxApplRequest*>(event.m_data);
    const cUceSetup* setup = outSetupOf(req);
    if (setup == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null setup msg");
        return 1;
    }
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    if (sipCheckOfferSrtpOnlyClient(ctx))
    {
        ctx->SendReleaseToUce(488, 0, false, nullptr, 0);
        return 1;
    }
    XLA::XlaEpInfoReplyMsg reply;
    if (queryXlaEndpointAttrfromSetupRequest(reply, *setup, ctx) == 0)
        sipSetEndpointAttributes(reply);
    if (setup->m_3pccCallType != 0 && getXlaEpAttrDoNotSendInviteWithoutSDP() && ctx->m_bits.m_delayedMediaStream != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "FRN3290:CallType is 3PCC NNI Call %d",
                  setup->m_3pccCallType);
        ctx->m_bits.m_3pccNniCall = 1;
        if (updateUceSdpWithDummySdp(ctx) == 0)
        {
            // The INVITE carries the dummy offer: the request now asks its
            // builder for an SDP body, which the engine's SETUP did not.
            req->m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
            req->m_spareFlags |= kDummySdpMark;
            ctx->setDelayedMediaStream(false);
        }
    }
    // The engine marks a call to a private network with the private-call
    // indication of the SETUP's bit-wise data. The mark is one bit the
    // engine sets only for such a call: a clear bit (the bit-wise data may
    // be there for other marks) leaves what the endpoint's attributes said.
    if (outPrivateNetworkCall(*setup))
    {
        m_bits.m_sipPrivateNetwork = 1U;
        SIP_TRACE(SIP_TRC_INFO, "Setting SIP Private Networking to true");
    }

    std::string tag;
    getNewTag(tag);
    const std::string key = std::string(getKey()) + ":" + tag;
    cSipDialogBase* dialog = getNewDialog(key.c_str(), DIALOG_TYPE_INVITE);
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Unable to allocate a dialog, returning an errort");
        return 1;
    }
    dialog->setLocalTag(tag);
    dialog->m_parent.Set(this);
    dialog->setCallId(getKey());
    dialog->copyUri(dialog->m_sourceAddress, sizeof dialog->m_sourceAddress, ctx->getPeerSrc());
    setRemoteUriForCallSetup(ctx, dialog);
    setRemoteTargetForCallSetup(ctx, dialog);
    setLocalUriForCallSetup(ctx, dialog);
    m_activeDialog.m_index = dialog->getIndex();
    sipAddDialogIfNotPresent(dialog);
    if (ctx->bits2(CTX2_SEND_DOMAIN_NAME_IN_FROM) && ctx->m_bits.m_callerCLIR == 0)
        dialog->setFlag(DLG_FROM_HOST_VIRTUAL_IP, true);

    // The contact: the ENUM answer's current entry, else the first
    // registered contact of the SETUP's destination.
    std::vector<cSipContact> contacts(kOutMaxContacts);
    int count = 0;
    // The endpoint whose registered contacts were read (none for an ENUM
    // answer).
    int contactEpId = 0;
    if (cSipDLPInterface* dlp = sipDlpInterfaceOf(ctx); dlp != nullptr && dlp->currentUri() != nullptr)
    {
        const sDLPUriRecord& e = *dlp->currentUri();
        cSipContact& c = contacts[0];
        const char* host = e.m_fqdn[0] != '\0' ? e.m_fqdn : e.m_host;
        outCopy(c.m_host, sizeof c.m_host, host, sizeof e.m_fqdn);
        outCopy(c.m_contactUri, sizeof c.m_contactUri, e.m_uri, sizeof e.m_uri);
        c.m_contactAttr = e.m_scheme == 1 ? kOutAttrTcp : e.m_scheme == 2 ? kOutAttrTls : 1u;
        c.m_port = e.m_port;
        c.m_assocEpId = 0;
        count = 1;
    }
    else
    {
        bool reroute = false;
        int epId = 0;
        const int rc = sipExtractRouteData(const_cast<cUceSetup*>(setup), contacts.data(), count, reroute, ctx, epId);
        if (rc != 0 || count <= 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "No contact for the trunk (%d): release with 404", rc);
            ctx->SendReleaseToUce(404, 0, false, nullptr, 0);
            ctx->setCallState(eTerminated, true);
            return 1;
        }
        contacts[0].m_value1 = epId;
        contactEpId = epId;
    }
    cSipContact& contact = contacts[0];
    if (sipCmnControl.getAsSipAppliance())
        dialog->setAsSipInterface(ctx->m_bits.m_xlaEpAttr4ASSIPInterface != 0);
    dialog->determineSupportForSdp(contact, contactEpId);
    // The contact's address type, and apart from it the IP version its
    // address speaks (only IPv4 or IPv6 is taken; anything else is traced
    // and leaves the earlier one).
    const XLA::ContactAddrType addrType = getContactTypeForHost(contact.m_host, true);
    dialog->m_remoteTargetSet.m_addrType = addrType;
    dialog->m_remoteTargetSet.setAddrTypeIPver(getIPversion4Tamrel(contact.m_host, addrType));
    dialog->setContactMtlsSupport((contact.m_contactAttr & kOutAttrMtls) != 0);
    dialog->setFlag(DLG_MORVEL_SUPPORT, (contact.m_contactAttr & kOutAttrMorvel) != 0);
    setGenericRouteData(&contact, dialog);
    // The contact's location domain, cut to the 64 characters a trunk
    // leg's dialog keeps.
    if (contact.m_locationDomain[0] != '\0')
        dialog->copyUri(dialog->m_locationDomain, sizeof dialog->m_locationDomain,
                        std::string_view(contact.m_locationDomain,
                                         ::strnlen(contact.m_locationDomain,
                                                   std::min(kOutLocationMax, sizeof contact.m_locationDomain))));
    // The early dialogs of a contact that forks are kept apart by the
    // dialog proxies.
    if (isDialogProxyEnabled())
        dialog->m_sipUaForkingSupport = contact.m_sipUaForkingSupport;
    if (sTempUriData* uri = ctx->getTempUriData())
        uri->m_proxyContactAttr = contact.m_contactAttr;
    setLocalTargetUri(ctx, dialog, isSipSecureUriType(ctx, dialog), std::string());

    // Via spam parameters an emergency routing proxy passes through.
    if (sipCmnControl.isESRPmodeEnabled())
    {
        if (ctx->m_bits.m_xlaEpDoNotSendEsrpHeaders != 0)
            SIP_TRACE(SIP_TRC_DETAIL,
                      "XlaAttrsDoNotsendEsrpHeaders is set.  Do not send Via Spam Parameter");
        else if (setup->m_pduInfo.isControlHdrValid() &&
                 setup->m_pduInfo.hasDataType(cUcePduInfo::eTLV_T_SIP_GeoLocation))
        {
            const uint8_t* group = nullptr;
            uint32_t groupLength = 0;
            uint16_t outType = 0;
            uint32_t length = 0;
            const uint8_t* data = nullptr;
            if (setup->m_pduInfo.getPduItem(cUcePduInfo::eTLV_T_SIP_GeoLocation, &group, &groupLength) == PDU_OK &&
                cUcePduInfo::getTLV(group, groupLength, cUcePduInfo::eTLV_T_SIP_VIA_Spam_Params, &outType, &length,
                                    &data) == PDU_OK)
            {
                const std::string spam =
                    length > 0 && data != nullptr
                        ? std::string(reinterpret_cast<const char*>(data),
                                      std::min<std::size_t>(length, sizeof dialog->m_viaSpamParams - 1))
                        : std::string();
                std::snprintf(dialog->m_viaSpamParams, sizeof dialog->m_viaSpamParams, "%s", spam.c_str());
                SIP_TRACE(SIP_TRC_DETAIL,
                          spam.empty() ? "VIA spam paramterers are empty. Nothing to passthrough%s"
                                       : "Retrieved VIA Spam paramterers: %s", spam.c_str());
            }
            else
                SIP_TRACE(SIP_TRC_DETAIL, "Could not retrieve VIA spam paramterers");
        }
    }
    return 0;
}

int cSipNNIAppl::postProcessUCESetupRequest(cSipEvent& event)
{
    cSipDialogBase* dialog = getActiveDialog();
    cSipContext* ctx = getCallContext();
    auto* req = static_cast<cSipCtxApplRequest*>(event.m_data);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    if (req == nullptr || req->m_uceMsg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:pVytMsg NULL");
        return 1;
    }
    if ((req->m_spareFlags & kDummySdpMark) != 0 && isPrackEnable())
        setPrackInterworkAllowed(true);
    sTempUriData* uri = ctx->getTempUriData();
    if (uri == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null temp uri data");
        return 1;
    }
    if (req->m_method.empty())
        req->m_method = "INVITE";
    cMidDialogSendMsgData data;
    const cUceSetup* setup = outSetupOf(req);
    if (setup != nullptr && setup->m_iceIndicator != 0)
        data.m_contactFeatureTags = ";+sip.ice";
    std::string text;
    sipBuildMethod(event, text, data, dialog, nullptr);
    setSocket(uri, dialog, data);
    if (dialog == nullptr)
        return 1;

    if (ctx->m_bits.m_xlaEpAttr4AddToRouteHeader != 0)
    {
        const std::string host = sipCmnControl.getAsSipAppliance()
                                     ? getIPofFQDNifTamrel(data.m_host, XLA::CONTACT_ADDR_IPV4)
                                     : data.m_host;
        uri->m_routes.push_front("sip:" + host + (data.m_port != 0 ? ":" + std::to_string(data.m_port) : ""));
    }
    if (uri->m_routeViaProxy)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Adding proxy route.");
        // The end target kept for rerouting past the proxy moves into the
        // dialog (its process-local holder owns it from now on).
        if (uri->m_proxyRoute != nullptr)
        {
            dialog->setProxyData(uri->m_proxyRoute.release());
            dialog->setFlag(DLG_PROXY_ROUTE_DATA, true);
        }
        // The INVITE goes to the proxy the routing chose.
        std::snprintf(dialog->m_contactHost, sizeof dialog->m_contactHost, "%s", uri->m_targetHost.c_str());
        if (!uri->m_targetHost.empty())
        {
            const XLA::ContactAddrType type =
                sipCmnControl.getAsSipAppliance()
                    ? getContactTypeForHost(uri->m_targetHost.c_str(), false)
                    : static_cast<XLA::ContactAddrType>(dialog->m_remoteTargetSet.m_addrType);
            if (type == 2 || type == 3)
                dialog->m_contactAddrIPver = type;
            else
                SIP_TRACE(SIP_TRC_ERROR, "IP version %d of the proxy host refused, %d kept", static_cast<int>(type), dialog->m_contactAddrIPver);
        }
        dialog->m_contactPort = uri->m_targetPort;
        dialog->m_transportType = uri->m_transportType;
        dialog->setConnHdl(uri->m_connHdl);
        dialog->setContactMtlsSupport((uri->m_proxyContactAttr & kOutAttrMtls) != 0);
        dialog->m_contactEpId = uri->m_proxyEpId;
        dialog->setFlag(DLG_PROXY_BYPASS_ALLOWED, (static_cast<uint32_t>(uri->m_proxyAttr3) & kOutProxyBypass) != 0);
        data.m_host = uri->m_targetHost;
        data.m_port = uri->m_targetPort;
    }
    const bool ng911 = (uri->m_uriDataFlags & sTempUriData::URI_DATA_NG911) != 0;
    std::vector<std::string> routes(uri->m_routes.begin(), uri->m_routes.end());
    if (!routes.empty() && !ng911)
        dialog->setLooseRouteSet(routes);
    sipMarkEmergencyDialog(*dialog, *uri, getKey());
    // An emergency call's route set gets the ESRP in front once the first
    // request URI is known.
    if (dialog->flag(DLG_NG911_CALL))
    {
        if (!uri->m_ng911RouteUri.empty())
            dialog->insertOrigRURIAndEsrpInRouteSet(routes, uri->m_ng911RouteUri);
        dialog->setLooseRouteSet(routes);
    }
    dialog->m_callSupervisionTime = m_callSupervisionTimer;
    const int rc = sendRequest(dialog, data);
    if (!dialog->m_connHdl.m_server2server && dialog->m_transportType == 2)
        logInvalidTlsConnection(ctx->getEpId(), dialog->m_contactHost, dialog->m_contactPort);
    return rc;
}
