// The trunk application's part of the SETUP of an INVITE of the peer: what
// the common builder cannot know about a trunk call (charging identifiers,
// channel, country code, display, called and calling party, diversion
// plans, class mark, Referred-By, a transfer's refer data).
#include "sipNNIAppl.h"

#include "UceAddress.h"
#include "UcePduInfo.h"
#include "UceSetup.h"
#include "XlaEpInfo.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipCmnUtils.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDisplayUtil.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUri.h"
#include "sipViaParts.h"
#include "uriOffsets.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace
{
constexpr std::size_t kSetupGeneratorMax = 10;
constexpr std::size_t kSetupNumberMax = 63;
constexpr std::size_t kSetupReferredByMax = 968;
constexpr int kSetupUrlTel = 238;
constexpr int kSetupUrlSip = 205;
constexpr int kSetupUrlSips = 237;
constexpr uint32_t kSetupExternalPublic = 4;

std::string setupSpan(const sUriOffsets& o, sUriSpan span)
{
    return std::string(uriSpanText(o, span));
}

// The number of a tel URI, else the user part; at most 63 characters.
std::string setupUriNumber(const sGenericUri_spi& uri)
{
    std::string n = uri.scheme == kSetupUrlTel && uri.telUri != nullptr ? uri.telUri->number
                                                                        : setupSpan(uri.offsets, uri.offsets.user);
    if (n.size() > kSetupNumberMax)
        n.resize(kSetupNumberMax);
    return n;
}

bool setupIsDialChar(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0 || std::strchr("#()*+-", c) != nullptr;
}

bool setupIsDialString(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), setupIsDialChar);
}

// A To user that is not a dial string is taken as a number only when it
// holds nothing that may stand in a name: no letter or digit, none of
// ! = ; ? and nothing from # to /, ^ to the grave accent, { to ~.
bool setupToUserIsNumber(const std::string& s)
{
    if (setupIsDialString(s))
        return true;
    for (const char c : s)
    {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) != 0 || std::strchr("!=;?", c) != nullptr || (c >= '#' && c <= '/') ||
            (c >= '^' && c <= '`') || (c >= '{' && c <= '~'))
            return false;
    }
    return true;
}

std::string setupTrim(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

void setupCopy(char* dst, std::size_t size, const std::string& text)
{
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(dst, text.data(), n);
    std::memset(dst + n, 0, size - n);
}
} // namespace

int cSipNNIAppl::buildUceSetupMsg(cUceSetup& setup, XLA::XlaEpInfoReplyMsg& ep, cSip* msg, cUcePduInfo* pdu)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Context is NULL for NNI Appl");
        return 1;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "Adding NNI Appl Info to the UCE Setup");
    ctx->m_epPrivacySupport = getEndpointPrivacy(setup.m_endpointProfileId);
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) Privacy Support set to: %d",
              "buildUceSetupMsg", ctx->m_epPrivacySupport);
    if (msg == nullptr || msg->getParserInfo() == nullptr)
        return 0;

    // Charging identifiers of the proprietary CDR header.
    const bool cdr = msg->parseXbrandelCdr() == 0 && msg->getParserInfo()->xBrandelCdr.present != 0;
    if (cdr)
    {
        const sipp_xbrandel_cdr& c = msg->getParserInfo()->xBrandelCdr.object;
        const std::string gidGen = sipparts::text(c.gidGn);
        const std::string tidGen = sipparts::text(c.tidGn);
        if (!gidGen.empty() && !tidGen.empty())
        {
            if (gidGen.size() > kSetupGeneratorMax || tidGen.size() > kSetupGeneratorMax)
            {
                SIP_TRACE(SIP_TRC_ERROR, "X-Brandel CDR invalid length: GidGenLen (%d) TidGenLen (%d).", static_cast<int>(gidGen.size()),
                          static_cast<int>(tidGen.size()));
                return 1;
            }
            setup.m_gidData.globalCallIDSequence = static_cast<int32_t>(c.gidSeq);
            setupCopy(setup.m_gidData.m_node, kSetupGeneratorMax + 1, gidGen);
            setup.m_tidData.threadIDSequence = static_cast<int32_t>(c.tidSeq);
            setupCopy(setup.m_tidData.m_node, kSetupGeneratorMax + 1, tidGen);
            setup.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_CDR_IDS;
        }
        if (ctx->m_bits.m_xlaEpAttrPassCdrHdr != 0)
        {
            const std::string charge = sipparts::text(c.charge);
            if (!charge.empty())
                sipAppPopulateXBrandelCDRChargeNumber(UCE_MSGTYPE_SETUP, &setup, charge.c_str(), ctx);
            else
                SIP_TRACE(SIP_TRC_DETAIL, "X-Brandel CDR charge number empty");
        }
    }
    else
    {
        SIP_TRACE(SIP_TRC_DETAIL, "X-Brandel CDR Header not present");
        const std::string fromUser = setupSpan(msg->getParserInfo()->from.uri.offsets,
                                               msg->getParserInfo()->from.uri.offsets.user);
        if (isTCGDN(fromUser.c_str()))
        {
            setup.m_gidData.globalCallIDSequence = 3;
            setupCopy(setup.m_gidData.m_node, kSetupGeneratorMax + 1, "0.0.0");
            setup.m_tidData.threadIDSequence = 1;
            setupCopy(setup.m_tidData.m_node, kSetupGeneratorMax + 1, "0.0.0");
            setup.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_CDR_IDS;
            SIP_TRACE(SIP_TRC_DETAIL, "Setting default GID/TID values for TCG call, GID=%d, TID=%d", 3, 1);
        }
    }

    // Channel of the proprietary channel header.
    if (msg->xChannelExists() && m_bits.m_xlaEpAttrAcceptXChannelHeader != 0)
    {
        setup.m_callingTrunkId = msg->getXChannelTrunk();
        setParam(setup, UCE_MSGPARAM_EXT2_CALLING_TRUNK);
        setup.m_callingTrunkMember = msg->getXChannelBChannel();
        setParam(setup, UCE_MSGPARAM_EXT2_CALLING_TRUNK_MEMBER);
    }

    // Country code: the endpoint's, else the configured own one.
    std::string cc(ep.m_countryCode, ::strnlen(ep.m_countryCode, sizeof ep.m_countryCode));
    if (cc.empty())
        cc = sipControl.m_ownCountryCode;
    SIP_TRACE(SIP_TRC_DETAIL, "CCLen=%d, CC=%s",
              static_cast<int>(cc.size()), cc.c_str());
    setupCopy(ctx->m_countryCode, sizeof ctx->m_countryCode, cc.substr(0, 3));

    populateSetupDisplayInfo(setup, msg);
    populateSetupCalledPartyInfo(setup, ep, msg);
    populateSetupCallingPartyInfo(setup, ep, msg);
    populateXBrandelCallType(msg, setup.m_existingMsgParametersExt2);

    // Diversion: the trunk passes the diverting numbers on with plan 0.
    if (msg->diversionExists())
    {
        const bool original = hasParam(setup, UCE_MSGPARAM_ORIG_CALLED_PARTY) &&
                              setup.m_origCalledParty.cisNumInfo.outOfAreaUnavailable == 0;
        if (original)
        {
            setup.m_origCalledParty.cisNumInfo.m_numberingPlan = 0;
            if (msg->getParserInfo()->diversion.count > 1)
                setup.m_redirectingParty.cisNumInfo.m_numberingPlan = 0;
        }
        if (getSipPrivateNetwork())
            ctx->sipUpdateUceDiversionPrivacyInfo(msg, setup);
    }

    // Class mark of an external public call.
    const sipp_xbrandel_call_type* ct = sipCallTypeOf(msg);
    if ((ct != nullptr && ct->orgNwidExternalPublic != 0) || m_bits.m_xlaEpAttrPublicOffNetTraffic != 0)
    {
        setup.m_classMarks.classmarks |= kSetupExternalPublic;
        setParam(setup, UCE_MSGPARAM_EXT2_CLASS_MARK);
        SIP_TRACE(SIP_TRC_DETAIL,
                  "Build UCE Setup: Adding classmark The value of m_classMarks.classmarks is %d and "
                  "m_existingMsgParametersExt2 is %d, EpAttr=%s", static_cast<int>(setup.m_classMarks.classmarks),
                  static_cast<int>(setup.m_existingMsgParametersExt2),
                  m_bits.m_xlaEpAttrPublicOffNetTraffic != 0 ? "true" : "false");
    }

    // Referred-By: the referrer's URI and the whole value for the far leg.
    if (msg->referredByExists() && msg->getParserInfo()->referredBy.value != nullptr)
    {
        const sNameAddr_spi& rb = *msg->getParserInfo()->referredBy.value;
        if (rb.uri.scheme == kSetupUrlSip || rb.uri.scheme == kSetupUrlSips)
        {
            setParam(setup, UCE_MSGPARAM_EXT3_REFERRED_BY);
            setup.m_referredBy.m_kind = 1;
            setup.m_referredBy.m_param1 = 0;
            setup.m_referredBy.m_param2 = 0;
            setupCopy(setup.m_referredBy.m_uri, sizeof setup.m_referredBy.m_uri, rb.uri.text.str());
            SIP_TRACE(SIP_TRC_DETAIL, "(%s) ReferredBy header URI %s",
                      "buildUceSetupMsg", setup.m_referredBy.m_uri);
        }
        const std::string_view value = rb.rawValue;
        if (!value.empty() && value.size() <= kSetupReferredByMax && pdu != nullptr)
        {
            const int rc = pdu->addData(value.data(), static_cast<uint16_t>(value.size()),
                                        cUcePduInfo::PDU_REFERRED_BY, setup.m_pduLength);
            if (rc != PDU_OK)
                SIP_TRACE(SIP_TRC_ERROR,
                          "(%s) Failed to add Referred-By Header to Setup PDU with result = %d", "buildUceSetupMsg", rc);
            else
                SIP_TRACE(SIP_TRC_DETAIL,
                          "(%s) Successfully added Referred-By Header to Setup PDU, length %d", "buildUceSetupMsg", static_cast<int>(setup.m_pduLength));
        }
        else if (value.size() > kSetupReferredByMax)
            SIP_TRACE(SIP_TRC_ERROR,
                      "(%s) The Referred-By header length %d is out of range, the header is ignored", "buildUceSetupMsg", static_cast<int>(value.size()));
    }
    else
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) The Referred-By header does not exist", "buildUceSetupMsg");

    // A transfer towards an application server.
    if (sipCmnControl.getAsSipAppliance())
    {
        const sGenericUri_spi& ruri = msg->getParserInfo()->requestUri;
        msg->parseReplaces();
        if (!setupSpan(ruri.offsets, ruri.offsets.userRfrid).empty() || msg->replacesExists())
            processASSIPTransferInvite(setup, msg, pdu);
    }
    return 0;
}

void cSipNNIAppl::populateSetupDisplayInfo(cUceSetup& setup, cSip* msg)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr || msg == nullptr || msg->getParserInfo() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Context or pSipObj is NULL");
        return;
    }
    const bool billing = ctx->m_bits.m_xlaEpAttrUseBillingNumberForDisplay != 0;
    int rc = 1;
    if (billing)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) DisplayInfo will Use Billing number in CDR header.", "populateSetupDisplayInfo");
        rc = cSipDisplay::setSDisplayInfoFromCDRChargeNumber(ctx, msg, &setup.m_displayInfo);
    }
    else if (cSipDisplay::RPIDacceptable(msg) == 0)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) Remote-Party-ID header found.",
                  "populateSetupDisplayInfo");
        rc = cSipDisplay::setCisDisplayInfoFromRPID(ctx, msg, &setup.m_displayInfo);
    }
    else if (!msg->pAssertIdExists())
        rc = cSipDisplay::setSDisplayInfoFromTheFromHeader(ctx, msg, &setup.m_displayInfo);
    else if (getSipPrivateNetwork() || ctx->m_epPrivacySupport == 1 || ctx->m_epPrivacySupport == 3)
        rc = cSipDisplay::setCisDisplayInfoFromPAI(ctx, msg, &setup.m_displayInfo);
    else
        rc = cSipDisplay::setSDisplayInfoFromTheFromHeader(ctx, msg, &setup.m_displayInfo);
    if (rc == 0)
    {
        setParam(setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) DISPLAY INFO set in SETUP.",
                  "populateSetupDisplayInfo");
    }
    else
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) DISPLAY INFO in SETUP Failed",
                  "populateSetupDisplayInfo");
    if (!getSipPrivateNetwork() || billing)
        return;
    if (cSipDisplay::setSDisplayInfoFromTheFromHeader(ctx, msg, &setup.m_publicDisplayInfo) == 0)
    {
        setParam(setup, UCE_MSGPARAM_EXT1_PUBLIC_DISPLAY_INFO);
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) PUBLIC DISPLAY INFO set in SETUP.", "populateSetupDisplayInfo");
    }
    else
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) PUBLIC DISPLAY INFO in SETUP Failed", "populateSetupDisplayInfo");
}

void cSipNNIAppl::populateSetupCalledPartyInfo(cUceSetup& setup, XLA::XlaEpInfoReplyMsg&, cSip* msg)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr || msg == nullptr || msg->getParserInfo() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Context or pSipObj is NULL");
        return;
    }
    cSipParserInfo* pi = msg->getParserInfo();
    const bool userInfoIp = m_bits.m_xlaEpAttrUserIpByDefault == 0;

    // The To number, unless it is a name.
    const sGenericUri_spi& to = pi->to.uri;
    std::string toUser = setupUriNumber(to);
    findEscapedAndReplace(toUser, SipEscapedCharTbl);
    SIP_TRACE(SIP_TRC_DETAIL, "TO USER = %s", toUser.c_str());
    if (setupToUserIsNumber(toUser))
    {
        sUceCdnElement& cdn = setup.m_cdnElement;
        cdn.m_indication |= UCE_CDN_INDICATION_PRESENT;
        setup.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_CDN;
        const std::string number = setupTrim(toUser);
        setupCopy(cdn.m_number.m_digits, sizeof cdn.m_number.m_digits, number);
        const bool plus = !number.empty() && number[0] == '+';
        cdn.m_number.m_numberingPlan = plus ? 1 : 0;
        cdn.m_number.m_natureOfAddress = plus ? 4 : 0;
        SIP_TRACE(SIP_TRC_DETAIL, "Adding URI formating for CDN in UCE Setup message");
        std::string userParam;
        if (const cSipDialogBase* dialog = getActiveDialog())
        {
            const sUriOffsets& o = dialog->isServer() ? dialog->m_localUriParsed : dialog->m_remoteUriParsed;
            userParam = setupSpan(o, o.userParam).substr(0, 31);
        }
        sipBuildE164AddrFromSipMsg(cdn.m_number, userParam.c_str(), number.c_str(), static_cast<int>(to.scheme),
                                   userInfoIp);
    }

    // The called number from the Request-URI when it is a number.
    if (pi->requestUri.scheme == 0 && !msg->isResponse())
        msg->parseRequestLine();
    const sGenericUri_spi& ruri = pi->requestUri;
    const std::string user = setupTrim(setupUriNumber(ruri));
    SIP_TRACE(SIP_TRC_DETAIL, "Request URI user %s", user.c_str());
    const int kind = static_cast<int>(ruri.scheme);
    const std::string userParam = setupSpan(ruri.offsets, ruri.offsets.userParam);
    // A numeric user is the called number, unless the endpoint's request
    // user is analysed together with its host.
    const bool withHost = ctx->bits2(CTX2_ANALYSE_USER_WITH_HOST);
    const bool rewrite = kind == kSetupUrlTel ||
                         ((kind == kSetupUrlSip || kind == kSetupUrlSips) && !withHost &&
                          (strcasecmp(userParam.c_str(), "phone") == 0 || setupIsDialString(user)));
    if (!rewrite)
    {
        SIP_TRACE(SIP_TRC_DETAIL,
                  "Called Party number has been set in UCE setup before we call the NNIAppl for "
                  "non-E164Type.");
        return;
    }
    setup.m_calledPartyReceived = 1;
    setParam(setup, UCE_MSGPARAM_CALLED_PARTY);
    setup.m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
    if (m_bits.m_xlaEpAttrPeerDomainSupported != 0)
        setup.m_tollCallsNotAllowed = 1;
    sE164Address& called = setup.m_calledParty.m_e164;
    setupCopy(called.m_digits, sizeof called.m_digits, user);
    sipBuildE164AddrFromSipMsg(called, userParam.c_str(), user.c_str(), kind, userInfoIp);
    called.m_numberingPlan = 0;
    called.m_natureOfAddress = 0;
    SIP_TRACE(SIP_TRC_DETAIL, "Setting Called Party number in UCE setup [%s], m_tollCallsNotAllowed = [%d]", called.m_digits, static_cast<int>(setup.m_tollCallsNotAllowed));
}

void cSipNNIAppl::populateSetupCallingPartyInfo(cUceSetup& setup, XLA::XlaEpInfoReplyMsg&, cSip* msg)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr || msg == nullptr || msg->getParserInfo() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Context or pSipObj is NULL");
        return;
    }
    const sGenericUri_spi& from = msg->getParserInfo()->from.uri;
    const std::string fromUser = setupUriNumber(from);
    SIP_TRACE(SIP_TRC_DETAIL, " FROM USER = %s", fromUser.c_str());
    // The endpoint takes its calling number from the asserted identity: an
    // identity without a usable number is not used.
    bool assertedUsed = false;
    if (ctx->localBit(CTXL_RETRIEVE_CBN_FROM_PAI) && msg->pAssertIdExists())
    {
        char number[64] = {};
        char host[64] = {};
        assertedUsed = ctx->getCallingPartyNumberFromPassertedID(msg, number, sizeof number, host, sizeof host) == 0;
        if (!assertedUsed)
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:Cannot retrieve Calling party from P-Asserted-Identify header");
    }
    if (!hasParam(setup, UCE_MSGPARAM_CALLING_PARTY) ||
        setup.m_callingParty.m_address.m_addressType != UCE_ADDRESS_TYPE_E164)
        return;
    const bool userInfoIp = m_bits.m_xlaEpAttrUserIpByDefault == 0;
    sE164Address& calling = setup.m_callingParty.m_address.m_e164;
    sipBuildE164AddrFromSipMsg(calling, setupSpan(from.offsets, from.offsets.userParam).c_str(), fromUser.c_str(),
                               static_cast<int>(from.scheme), userInfoIp);
    // The asserted identity in use decides the format.
    if (!assertedUsed)
        return;
    const sPAssertId_spi& pai = msg->getParserInfo()->pAssertedId;
    if (pai.telIdentity != nullptr && pai.telIdentity->uri.telUrl != nullptr &&
        !pai.telIdentity->uri.telUrl->number.empty())
        calling.m_uriFormat = UCE_URI_FORMAT_TEL;
    else if (pai.sipIdentity != nullptr && pai.sipIdentity->uri.sipUrl != nullptr)
    {
        const SIP_URL& url = *pai.sipIdentity->uri.sipUrl;
        sipBuildE164AddrFromSipMsg(calling, url.userParam.c_str(), url.user.c_str(),
                                   url.secure != 0 ? kSetupUrlSips : kSetupUrlSip, userInfoIp);
    }
}
