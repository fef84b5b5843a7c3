// The call detail data the associator writes at set-up: the originating
// party, the call's global call and thread ids.
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BcidGen.h"
#include "BgApi.h"
#include "RssBgDept.h"
#include "RssSubscriber.h"
#include "SvcRouting.h"
#include "RssTimezone.h"
#include "UceGlobals.h"
#include "XlaContactList.h"
#include "XlaEpInfo.h"
#include "UceAsActions.h"
#include "UceAsCdr.h"
#include "UceAsTrace.h"
#include "UceAsUtil.h"
#include "UceDistributor.h"
#include "UscPlatform.h"
#include "UceSetup.h"
#include "UceSubscriberReads.h"
#include "XlaCallTypes.h"
#include "UceText.h"

namespace
{
void copyNode(char* out, std::size_t size, const char* node)
{
    uceSetText(out, size, node);
}

// One id (call or thread). To be taken, when the record has one or the
// SETUP carries one: the SETUP's. Not to be taken, or neither has one: a new
// one, written into the SETUP too, so that a new thread id also renews the
// call id and the reverse.
void oneId(bool take, bool inSetup, int32_t& setupSeq, char* setupNode, int32_t& cdrSeq, char* cdrNode,
           std::size_t cdrNodeSize, const char* what)
{
    const bool gid = std::strcmp(what, "GID") == 0;
    if (take && (cdrSeq != -1 || inSetup)) {
        if (inSetup && setupSeq != -1) {
            const int32_t before = cdrSeq;
            cdrSeq = setupSeq;
            copyNode(cdrNode, cdrNodeSize, setupNode);
            if (gid)
                AS_TRACE(4, "AS:  m_CDR.getGlobalCallIDSequence = %d, FRN1874 setup has GID IDNode = %.12s and IDSequence = %d upated in CDR",
                         before, setupNode, setupSeq);
            else
                AS_TRACE(4, "AS: m_CDR.getGlobalThreadIDSequence = %d, FRN1874 setup has TID IDNode = %.12s and IDSequence = %d upated in CDR",
                         before, setupNode, setupSeq);
            return;
        }
        // A SETUP without an id of its own has none to copy: the record's
        // stays rather than being overwritten with an empty one.
        if (cdrSeq != -1) return;
    }
    int32_t id = 0;
    if (BCID::GenBcidModifier::GetNextBcid(id) != 0) {
        AS_TRACE(2, "AS (%s) no call reference for the %s", asCtx(), what);
        return;
    }
    cdrSeq = id;
    copyNode(cdrNode, cdrNodeSize, nodeAreaID);
    setupSeq = id;
    copyNode(setupNode, 12, nodeAreaID);
    if (gid)
        AS_TRACE(4, "uceASUtil: Created a new GID; GlobalCallIDSequence = %d and GlobalCallIDNode = %s", id, nodeAreaID);
    else
        AS_TRACE(4, "uceASUtil: Created a new TID; GlobalThreadIDSequence = %d and GlobalThreadIDNode = %s", id,
                 nodeAreaID);
}
// A forwarded call names its forwarding party when that party is a
// subscriber (a party of this switch's number plan).
void forwardingParty(cUceRWCallContext* ctx, const cUceSetup* setup, UscCDR& cdr)
{
    if (!hasParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO) || setup->m_redirectingInfo.redirectCounter == 0) return;
    sUceDisplayInfo party;
    party.init();
    if (ctx->getRedirectingParty(party) != 1) return;
    const std::string number(party.m_number.m_numInfo.m_number.getDn());
    if (!number.empty() && party.m_number.m_endpointId == -1) {
        cdr.setForwardDN(number.c_str());
        AS_TRACE(4, "AS:  Set CDR Forwarding DN to %s", cdr.getForwardDN());
    } else {
        AS_TRACE(4, "AS:  Forwarding party is not a subscriber. Do not populate the forwarding number in CDR");
    }
}

// A SETUP from a keyset line names the keyset's prime line.
bool keysetCall(const cUceSetup& setup)
{
    return hasParam(setup, UCE_MSGPARAM_EXT2_BITWISEDATA) && (setup.m_setupOptionBits & UCE_SETUP_BITS_KEYSET_CALL) != 0 &&
           !setup.m_origCallingPartyInfo.m_primeDn.getDn().empty();
}

// A recording leg records the recorded party's business group as its
// originating customer: the group of the subscriber its ANI names, when the
// group keeps call records.
void recordingLegCustomer(const cUceSetup& setup, UscCDR& cdr)
{
    if (!hasParam(setup, UCE_MSGPARAM_CHARGE_NUMBER)) return;
    const std::string ani(setup.m_chargeNumber.getDn());
    if (ani.empty() || ani.size() > 41) return;
    int32_t bgId = -1;
    BGAPI::BusinessGroup group;
    if (RSS::SubSvcTblModifier::getSubSvcBgId(ani.c_str(), bgId) != RSS::RSS_OK || bgId < 1 ||
        BGAPI::BgApi::getBusinessGroup(bgId, group) != 0 || !group.m_mdrControl)
        return;
    std::memcpy(cdr.m_origMdrCustomerId, group.m_customerId, sizeof cdr.m_origMdrCustomerId);
    AS_TRACE(4, "AS:  CDR for SRS call leg, using the ANI field to update the OrigMDRCustomerId with %s",
             group.m_customerId);
}

// The calling subscriber's department, by the department id of its profile.
void departmentOfCaller(cUceRWCallContext* ctx)
{
    UscCDR& cdr = ctx->getCDR();
    const RSS::SubscriberSvc* profile = ctx->getClnPtySubProfileData();
    if (cdr.getOrigDN()[0] == '\0' || profile == nullptr) return;
    AS_TRACE(4, "AS:  Using Calling Party subscriber to set BG Department name in CDR");
    char* end = nullptr;
    const long id = std::strtol(profile->m_Department, &end, 10);
    char name[RSS::RSS_DEPT_NAME_SIZE] = {};
    if (end == profile->m_Department || *end != '\0' || id < 1 || id > INT32_MAX ||
        RSS::BGDeptTblModifier::getDeptName(static_cast<int32_t>(id), name, sizeof name) != RSS::RSS_OK ||
        name[0] == '\0')
        return;
    // The field holds 60 characters, terminated only when shorter.
    std::memset(cdr.m_bgDepartmentName, 0, sizeof cdr.m_bgDepartmentName);
    std::memcpy(cdr.m_bgDepartmentName, name, ::strnlen(name, sizeof cdr.m_bgDepartmentName));
}
} // namespace

void updateCDR_Timezone(const char* name)
{
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(4, "AS (%s) updating CDR Timezone: %s", asCtx(), name != nullptr ? name : "");
    if (name == nullptr || name[0] == '\0' || std::strcmp(name, "LOCAL") == 0) return;
    RSS::TimezoneEntry entry;
    if (std::strlen(name) >= sizeof entry.m_name) return;
    std::strcpy(entry.m_name, name);
    if (RSS::TimezoneTblModifier::readTimezoneEntry(entry) != RSS::RSS_OK) {
        AS_TRACE(4, "AS (%s) Error reading Timezone Entry in Timezone Table: %s", asCtx(), name);
        return;
    }
    if (entry.m_offsetMinutes[0] == '\0') return;
    const auto minutes = static_cast<int16_t>(std::strtol(entry.m_offsetMinutes, nullptr, 10));
    if (minutes < -720 || minutes > 840) {
        // The record's own trace names the refusal; the associator's names
        // the call.
        UscPlatform::trace(4, "CDR - Timezone improperly set");
        AS_TRACE(4, "AS (%s) Timezone not updated in CDR because (minutes = %d) are outside allowable range.", asCtx(),
                 minutes);
        return;
    }
    ctx->getCDR().m_timeZoneOffset = minutes;
    AS_TRACE(4, "AS (%s) Timezone (minutes = %d) successfully copied into CDR", asCtx(), minutes);
}

void updateCDR_Ingress_Egress(const cUceSetup* setup, cUceRWCallContext* ctx, bool ingress, bool egress)
{
    const std::string address(setup->m_callingPartySubAddress.m_host.getHostAddressText());
    AS_TRACE(5, "received contact information of %s", address.c_str());
    AS_TRACE(5, "The received ipAddress = %s", address.c_str());
    XLA::XlaEpInfoReqMsg request;
    uceSetText(request.m_requester, sizeof request.m_requester, My_alias_with_backup);
    std::string alias;
    if (egress)
        alias = std::to_string(setup->m_endPointId);
    else if (ingress && hasParam(*setup, UCE_MSGPARAM_EXT3_INGRESS_ENDPOINT))
        alias = std::to_string(setup->m_ingressEpid);
    const bool byId = !alias.empty();
    if (!byId) alias = address;
    XLA::XlaEpInfoReplyMsg info;
    const bool added = !alias.empty() && request.addAlias(alias.c_str());
    if (added && byId) request.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_EP_ID;
    if (!added || XLA::xlaGetEpInfo(request, info) != 1 || info.m_returnCode != XLA::XLA_RC_FOUND) {
        AS_TRACE(5, "ITS (%s): xlaGetEPInfo Failure with alias=%s", asCtx(), alias.c_str());
        return;
    }
    AS_TRACE(5, "need to retrieve FQDN from contact list");
    std::string fqdn;
    XLA::XlaContactListReqMsg contacts;
    uceSetText(contacts.m_requester, sizeof contacts.m_requester, My_alias_with_backup);
    contacts.m_epId = info.m_epId;
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    if (XLA::xlaGetContactList(contacts, reply) != 1) {
        AS_TRACE(5, "AS (%s): SIP EP xlaGetContactList Failure with epId=%d", asCtx(), info.m_epId);
    } else if (reply.m_numContacts <= 0) {
        AS_TRACE(5, "AS (%s): xlaRepMsg.contactList.getNum returns %d", asCtx(), reply.m_numContacts);
    } else {
        const int n = reply.m_numContacts < XLA::XLA_MAX_CONTACTS ? reply.m_numContacts : XLA::XLA_MAX_CONTACTS;
        for (int i = 0; i < n; ++i) AS_TRACE(5, "repMsg.contactList = %s", reply.m_contacts[i].m_host);
        fqdn.assign(reply.m_contacts[n - 1].m_host, ::strnlen(reply.m_contacts[n - 1].m_host, 72));
    }
    if (setup->m_accountAuth != XLA::XLA_AUTH_SVC_BASED_ON_EP) return;
    // The endpoint's name without the brackets of an IPv6 literal, cut to the field.
    std::string value = !fqdn.empty() ? fqdn : (ingress && !egress ? address : std::string());
    if (value.empty()) return;
    std::string plain;
    for (const char c : value)
        if (c != '[' && c != ']' && plain.size() < 48) plain.push_back(c);
    UscCDR& cdr = ctx->getCDR();
    if (ingress) {
        cdr.setIngressSIPEndpoint(plain.c_str());
        AS_TRACE(5, "AS: FRN1874 Updated Ingress = %s", plain.c_str());
    }
    if (egress) {
        cdr.setEgressSIPEndpoint(plain.c_str());
        AS_TRACE(5, "AS: FRN1874 Updated Egress = %s", plain.c_str());
    }
}

static bool readASideEpProfile(const cUceSetup* setup, RSS::SubscriberSvc& rec)
{
    int32_t index = UceRWcontext->getASideEpProfileId();
    if (index == 0 && setup != nullptr) index = setup->m_endpointProfileId;
    rec = RSS::SubscriberSvc();
    rec.m_SubscriberIndex = index;
    if (index > 0 && uceReadSubscriber(rec) == RSS::RSS_OK) return true;
    AS_TRACE(4, "AS (%s) readSubSvcEntry failed with m_SubscriberIndex=%d", asCtx(), index);
    return false;
}

void createCDR_GID_TID(cUceSetup* setup, cUceRWCallContext* ctx, bool takeCallId, bool takeThreadId)
{
    UscCDR& cdr = ctx->getCDR();
    const bool gidInSetup = hasParam(*setup, UCE_MSGPARAM_EXT2_GID_DATA);
    const bool tidInSetup = hasParam(*setup, UCE_MSGPARAM_EXT2_TID_DATA);
    oneId(takeCallId, gidInSetup, setup->m_gidData.globalCallIDSequence, setup->m_gidData.m_node, cdr.m_gidSequence,
          cdr.m_gidNode, sizeof cdr.m_gidNode, "GID");
    setParam(*setup, UCE_MSGPARAM_EXT2_GID_DATA);
    oneId(takeThreadId, tidInSetup, setup->m_tidData.threadIDSequence, setup->m_tidData.m_node, cdr.m_tidSequence,
          cdr.m_tidNode, sizeof cdr.m_tidNode, "TID");
    setParam(*setup, UCE_MSGPARAM_EXT2_TID_DATA);
}

void updateCDR_GID_TID(cUceSetup* setup, cUceRWCallContext* ctx, bool updateCallId, bool updateThreadId)
{
    AS_TRACE(4, "AS: updateCDR_GID_TID: received uceSetup from an Endpoint");
    UscCDR& cdr = ctx->getCDR();
    // The thread id is judged as the record had it before the call id was
    // settled: a new call id comes with a new thread id.
    const int32_t threadIdBefore = cdr.m_tidSequence;
    if (cdr.m_gidSequence != -1) {
        AS_TRACE(4, "AS: FRN1874 IGNORE CDR UPDATES; GID!=-1 in CDR");
    } else if (updateCallId) {
        if (hasParam(*setup, UCE_MSGPARAM_EXT2_GID_DATA) && setup->m_gidData.globalCallIDSequence != -1) {
            cdr.m_gidSequence = setup->m_gidData.globalCallIDSequence;
            copyNode(cdr.m_gidNode, sizeof cdr.m_gidNode, setup->m_gidData.m_node);
            AS_TRACE(4, "AS: FRN1874 setup has GID IDNode = %.12s and IDSequence = %d upated in CDR",
                     setup->m_gidData.m_node, setup->m_gidData.globalCallIDSequence);
        } else {
            AS_TRACE(4, "AS: updateCDR_GID_TID: NO GID IS received in the setup for update! CQ141266:create the new GID");
            createCDR_GID_TID(setup, ctx, true, false);
        }
    }
    if (threadIdBefore != -1 || !updateThreadId) {
        AS_TRACE(4, "AS: FRN1874 IGNORE CDR UPDATES; TID!=-1 in CDR");
        return;
    }
    if (hasParam(*setup, UCE_MSGPARAM_EXT2_TID_DATA) && setup->m_tidData.threadIDSequence != -1) {
        cdr.m_tidSequence = setup->m_tidData.threadIDSequence;
        copyNode(cdr.m_tidNode, sizeof cdr.m_tidNode, setup->m_tidData.m_node);
        AS_TRACE(4, "AS: FRN1874 setup has TID IDNode = %.12s and IDSequence = %d upated in CDR",
                 setup->m_tidData.m_node, setup->m_tidData.threadIDSequence);
    } else {
        AS_TRACE(4, "AS: updateCDR_GID_TID: NO TID IS received in the setup for update! CQ141266 create the new TID");
        createCDR_GID_TID(setup, ctx, false, true);
    }
}

void updateCDR_Based_On_Account_Auth(cUceSetup* setup, cUceRWCallContext* ctx)
{
    switch (setup->m_accountAuth) {
    case XLA::XLA_AUTH_SVC_BASED_ON_SUBS:
        createCDR_GID_TID(setup, ctx, true, true);
        departmentOfCaller(ctx);
        break;
    case XLA::XLA_AUTH_SVC_BASED_ON_EP: {
        AS_TRACE(4, "AS:  FRN1874:  Intercepted Setup from NW.  updateCDR");
        updateCDR_GID_TID(setup, ctx, true, true);
        updateCDR_Ingress_Egress(setup, ctx, true, false);
        RSS::SubscriberSvc profile;
        if (readASideEpProfile(setup, profile))
            updateCDR_Timezone(profile.m_TimeZone[0] != '\0' ? profile.m_TimeZone : "LOCAL");
        break;
    }
    case 3:
    case -3:
    case -2:
    case -1: AS_TRACE(4, "AS:  Could not set npId reason auth based on %d", setup->m_accountAuth); break;
    default: break;
    }
}

void storeInitialCDRCallDataAnsi(cUceRWCallContext* ctx, const cUceSetup* setup)
{
    UscCDR& cdr = ctx->getCDR();
    if (hasParam(*setup, UCE_MSGPARAM_CHARGE_NUMBER)) {
        const std::string ani(setup->m_chargeNumber.getDn());
        UscCDR::copy(cdr.m_ani, sizeof cdr.m_ani, ani.c_str());
    }
    ExtractWriteDN_inCDR(setup, ctx);
}

void storeInitialCDRCallData(cUceRWCallContext* ctx, const cUceSetup* setup)
{
    UscCDR& cdr = ctx->getCDR();
    const bool subscriber = ctx->isSubscriber(0);
    const int32_t aLegKind = ctx->getLegSignalingManagerType(0);
    AS_TRACE(4, "AS:  storeInitialCDRCallData - isCallingSubs = %d", subscriber ? 1 : 0);
    if (subscriber && hasParam(*setup, UCE_MSGPARAM_CALLING_PARTY_SUBADDRESS)) setCDRSubscriberIPAdddrs();
    if (hasParam(*setup, UCE_MSGPARAM_EXT2_CALLING_TRUNK) && hasParam(*setup, UCE_MSGPARAM_EXT2_CALLING_TRUNK_MEMBER)) {
        cdr.m_callingTrunkId = setup->m_callingTrunkId;
        cdr.m_callingTrunkMemberId = setup->m_callingTrunkMember;
        AS_TRACE(4, "AS:  storeInitialCDRCallData set CALLING_TRNK_ID= %d CALLING_TRNK_MEM_ID = %d",
                 setup->m_callingTrunkId, setup->m_callingTrunkMember);
    }
    char calling[129] = {};
    std::string primeDn;
    if (hasParam(*setup, UCE_MSGPARAM_CALLING_PARTY) &&
        (setup->m_callingParty.m_address.m_addressType == UCE_ADDRESS_TYPE_E164 ||
         setup->m_callingParty.m_address.m_addressType == UCE_ADDRESS_TYPE_SIPURL)) {
        if (setup->m_callingParty.m_address.get(calling, sizeof calling) == 0)
            AS_TRACE(2, "AS:  Failed to obtain calling party number from Setup");
        // A line of a keyset is recorded under the keyset's prime line.
        else if (subscriber && keysetCall(*setup) && svcUtility::isKeyset(calling)) {
            primeDn = setup->m_origCallingPartyInfo.m_primeDn.getDn();
            AS_TRACE(4, "AS:  storeInitialCDRCallData - origPrimeDN = %s", primeDn.c_str());
        }
    }
    if (aLegKind == UCE_CLCC_SM) {
        cdr.m_origPartyId = USC_PARTY_UNKNOWN;
        AS_TRACE(4, "AS:  CALEA Leg => set CDR Originating Party ID to UNKNOWN");
    } else if (subscriber) {
        cdr.m_origPartyId = USC_PARTY_ORIGINATING;
        AS_TRACE(4, "AS:  Calling Party is a Subscriber => set CDR Originating Party ID to ORIGINATING");
    } else {
        cdr.m_origPartyId = USC_PARTY_INCOMING;
        AS_TRACE(4, "AS:  Calling Party is an Endpoint => set CDR Originating Party ID to INCOMING");
    }
    if (aLegKind == UCE_SRS_SM) recordingLegCustomer(*setup, cdr);
    if (calling[0] != '\0') {
        cdr.setOrigDN(calling);
        AS_TRACE(4, "AS:  Set CDR Originating DN to %s", calling);
    }
    if (!primeDn.empty()) {
        cdr.setCustomer(primeDn.c_str());
        AS_TRACE(4, "AS:  Calling m_CDR.setCustomer WITH origPrimeDN");
    }
    std::memcpy(cdr.m_callId, UceCurrCtxname.contextName, sizeof cdr.m_callId);
    cdr.setICarrierStartTime(asNow());
    // The record starts with the set-up, so that a call that is never routed
    // (an intercept releases it) has a start time too.
    if (cdr.m_startTime.tv_sec == 0) cdr.m_startTime = cdr.getICarrierStartTime();
    // The engine's host name, as the distributor read it at start; the field
    // is not terminated when full.
    std::memset(cdr.m_hostName, 0, sizeof cdr.m_hostName);
    std::memcpy(cdr.m_hostName, UCE_localHostName, ::strnlen(UCE_localHostName, sizeof cdr.m_hostName));
    if (subscriber && calling[0] != '\0') {
        RSS::SubscriberSvc rec;
        if (std::strlen(calling) < sizeof rec.m_SubscriberID && (std::strcpy(rec.m_SubscriberID, calling), true) &&
            uceReadSubscriber(rec) == RSS::RSS_OK)
            updateCDR_Timezone(rec.m_TimeZone[0] != '\0' ? rec.m_TimeZone : "LOCAL");
        else
            AS_TRACE(4, "AS:  Error reading SIP Subscriber Service Entry for %s", calling);
    }
    forwardingParty(ctx, setup, cdr);
    if (hasParam(*setup, UCE_MSGPARAM_TARGET_TEXT))
        UscCDR::copy(cdr.m_extensionText, sizeof cdr.m_extensionText,
                     std::string(setup->m_targetText, ::strnlen(setup->m_targetText, sizeof setup->m_targetText))
                         .c_str());
    storeInitialCDRCallDataAnsi(ctx, setup);
}
