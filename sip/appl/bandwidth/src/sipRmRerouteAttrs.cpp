// The reroute attributes of an outgoing reservation the bandwidth manager
// refused for want of room: which contact of the called endpoint may take
// the call another way (a suspended contact that reroutes, a contact of the
// subscriber that reroutes, or one whose representative endpoint is
// survivable), kept on the pending reserve record for the release towards
// the call engine.
#include "sipRmInterface.h"

#include "RmMsg.h"
#include "RmReservation.h"
#include "XlaContactList.h"
#include "XlaEpInfo.h"
#include "aliasList.h"
#include "sipContextInfo.h"
#include "sipRmData.h"
#include "sipTempUriData.h"
#include "sipTrace.h"
#include "sipXlaInterface.h"

#include <memory>

#define RA_TRACE(ctx, level, fmt, ...)                                                                        \
    SIP_CALL_TRACE((level), (ctx)->isCallTraced(), (ctx)->getTraceId(), "(%s) " fmt, "checkAndSetXlaAttrInContactList", \
                   ##__VA_ARGS__)

namespace
{
const char* yesNo(bool on) { return on ? "TRUE" : "FALSE"; }

// Rerouting is allowed through the endpoint: the record says so and the call
// names the endpoint as its representative.
void allowRerouting(cSipContext* ctx, cRmSavedData* saved, int32_t epId)
{
    RA_TRACE(ctx, SIP_TRC_INFO, "rerouting is allowed with assocEpid = %d", epId);
    saved->setAttr(cRmSavedData::XLA_ATTR_REROUTING, true);
    ctx->m_rmRepresentativeEpId = epId;
}
} // namespace

void getUser(const cSipContext* ctx, std::string& dn, bool traced, uint32_t traceId)
{
    dn.clear();
    const sTempUriData* uri = ctx != nullptr ? ctx->getTempUriData() : nullptr;
    if (uri == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "getUser: getTempUriData returns NULL! Can not get the DN");
        return;
    }
    // The number the call's INVITE goes to (its request-URI user), as the
    // call's reserve request names the subscriber.
    dn = uri->m_reqUri.m_url.m_user;
    if (dn.empty())
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "getUser: Unable to get the user DN. Can not get the DN");
    else
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "getUser: DN = %s", dn.c_str());
}

void checkAndSetXlaAttrInContactList(const std::vector<cEndPointReservation>& answered, cSipContext* ctx,
                                     cRmSavedData* saved, eRmRequestLeg leg)
{
    if (ctx == nullptr)
        return;
    RA_TRACE(ctx, SIP_TRC_DETAIL, "Entering, ctx=%p, pRmSavedDate=%p, reqLeg=%d", static_cast<void*>(ctx),
             static_cast<const void*>(saved), static_cast<int>(leg));
    if (saved == nullptr)
    {
        RA_TRACE(ctx, SIP_TRC_DETAIL, "pRmSavedData == NULL");
        return;
    }
    if (leg != eRmOutgoing)
    {
        RA_TRACE(ctx, SIP_TRC_DETAIL, "Not an outgoing Reserve Request");
        return;
    }
    const bool subscriber = ctx->m_bits.m_wibSubscriber != 0;
    // The called party's contacts: a subscriber's by its number, any other
    // endpoint's by its id.
    XLA::XlaContactListReqMsg req;
    std::snprintf(req.m_requester, sizeof req.m_requester, "%s", "uagate11");
    if (subscriber)
    {
        std::string dn;
        getUser(ctx, dn, ctx->isCallTraced(), ctx->getTraceId());
        if (dn.empty())
        {
            RA_TRACE(ctx, SIP_TRC_ERROR, "No prime AOR found");
            return;
        }
        req.m_numAliases = 1;
        req.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_NAME;
        std::snprintf(req.m_aliases[0].m_text, sizeof req.m_aliases[0].m_text, "%s", dn.c_str());
    }
    else
    {
        RA_TRACE(ctx, SIP_TRC_DETAIL, "An endpoint or sipQ.");
        req.m_epId = ctx->getEpId();
    }
    auto reply = std::make_unique<XLA::XlaContactListReplyMsg>();
    const int rc = XLA::xlaGetContactList(req, *reply);
    if (rc != 1 || reply->m_returnCode != XLA::XLA_RC_FOUND)
    {
        RA_TRACE(ctx, SIP_TRC_ERROR, "XLA call Failed - ret_val %d return code %d", rc, reply->m_returnCode);
        return;
    }
    if (reply->m_numContacts <= 0)
    {
        RA_TRACE(ctx, SIP_TRC_DETAIL, "No contact(s) found");
        return;
    }
    eRmResponseCode code = answered.empty() ? eRmInsufficientResources : answered.front().m_responseCode;
    int32_t representative = answered.empty() ? -1 : answered.front().m_representativeEpId;
    for (int i = 0; i < reply->m_numContacts; ++i)
    {
        const XLA::XlaContact& contact = reply->m_contacts[i];
        // A contact of that status ends the walk: neither it nor the
        // contacts after it are candidates.
        if (contact.m_status == XLA::XLA_CONTACT_STATUS_END_OF_LIST)
        {
            RA_TRACE(ctx, SIP_TRC_DETAIL, "contact %d of %d has status %d: no further contact looked at", i + 1,
                     reply->m_numContacts, contact.m_status);
            return;
        }
        if (reply->m_numContacts > 1)
        {
            const std::string host = contact.m_host;
            representative = ctx->findRmRepresentativeEpId(&answered, host.c_str(), "", code);
        }
        if (code != eRmInsufficientResources)
            continue;
        int32_t epId = representative;
        if (epId == -1)
        {
            epId = contact.m_associatedEpId;
            RA_TRACE(ctx, SIP_TRC_DETAIL, "representativeEpId will use assocEpId for this contact is %d.", epId);
        }
        else
            RA_TRACE(ctx, SIP_TRC_DETAIL, "representativeEpId for this contact is %d. assocEpId = %d", epId,
                     contact.m_associatedEpId);
        const bool rerouting = (contact.m_contactAttrs & XLA::XLA_CONTACT_ATTR_REROUTABLE) != 0;
        if ((contact.m_contactAttrs & XLA::XLA_CONTACT_ATTR_SUSPENDED) != 0)
        {
            const bool mobility = (contact.m_contactAttrs & XLA::XLA_CONTACT_ATTR_MOBILE_CLIENT) != 0;
            RA_TRACE(ctx, SIP_TRC_DETAIL,
                     "contact is suspended. contact's XLA_CATTR_REROUTING attr: %s. XLA_CATTR_MOBILITY attr: %s",
                     yesNo(rerouting), yesNo(mobility));
            if (rerouting && !mobility && contact.m_associatedEpId == epId)
            {
                RA_TRACE(ctx, SIP_TRC_INFO, "suspended is TRUE. Set the suspended and the rerouting flags.");
                saved->setAttr(cRmSavedData::XLA_ATTR_REROUTING, true);
                saved->setAttr(cRmSavedData::XLA_ATTR_SUSPENDED, true);
                return;
            }
            continue;
        }
        if (subscriber && contact.m_associatedEpId == epId)
        {
            RA_TRACE(ctx, SIP_TRC_DETAIL, "contact's XLA_CATTR_REROUTING attr: %s", yesNo(rerouting));
            if (!rerouting)
                continue;
            allowRerouting(ctx, saved, epId);
            return;
        }
        aliasList byId;
        byId.m_epId = epId;
        XLA::XlaEpInfoReplyMsg ep;
        if (getEpstateFromXLA(&byId, ep, nullptr, false) != 0)
        {
            RA_TRACE(ctx, SIP_TRC_ERROR, "representative endpoint's data could not be obtained from XLA.");
            continue;
        }
        const bool survivable = (ep.m_attributes2 & XLA::EP_ATTR2_SURVIVABLE) != 0;
        RA_TRACE(ctx, SIP_TRC_DETAIL, "representative EP's attrs: SURVIVABLE: %s, INACCESSIBLE: %s. Inaccessible is ignored.",
                 yesNo(survivable), yesNo((ep.m_attributes2 & XLA::EP_ATTR2_INACCESSIBLE) != 0));
        if (!survivable)
        {
            RA_TRACE(ctx, SIP_TRC_DETAIL, "cannot reroute. RepresentativeEpId from IRM is not survivable.");
            continue;
        }
        allowRerouting(ctx, saved, epId);
        return;
    }
}

void sipRmKeepRerouteAttributes(cSipContext* ctx, const cReserveResourceResponse& answer)
{
    cRmSavedData* saved = ctx != nullptr ? ctx->getRmSavedData() : nullptr;
    if (saved == nullptr)
        return;
    std::vector<cEndPointReservation> answered;
    for (int i = 0; i < answer.getReservationCount(); ++i)
        answered.push_back(answer.getReservation(i));
    checkAndSetXlaAttrInContactList(answered, ctx, saved, saved->getLeg());
}
