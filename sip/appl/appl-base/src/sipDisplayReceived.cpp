// The identity of the remote party read from a received message into a
// call-engine display record: P-Asserted-Identity (with Privacy: id),
// P-Preferred-Identity, an acceptable Remote-Party-ID, From, or the charge
// number of X-Brandel-CDR; and the small fillers of the calling-party
// address element, a display record and a diversion record.
#include "sipDisplayUtil.h"

#include "UceAddress.h"
#include "UceDisplay.h"
#include "headerFields.h"
#include "sipCmnVytComSepList.h"
#include "sipContextInfo.h"
#include "sipDialogMsg.h"
#include "sipOptHdr.h"
#include "sipTrace.h"
#include "sipUri.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
const char* rcvCallId(const cSipContext* ctx)
{
    return ctx != nullptr ? ctx->m_callId : "";
}

// A user part made only of dial characters is a telephone number.
bool rcvIsDialString(std::string_view text)
{
    for (const char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0 && std::strchr("#()*+-", c) == nullptr)
            return false;
    return true;
}

std::string_view rcvSpan(const sGenericUri_spi& uri, sUriSpan span)
{
    return uriSpanText(uri.offsets, span);
}

bool rcvPrivacyId(cSip* msg)
{
    const cSipParserInfo* pi = msg->getParserInfo();
    return msg->privacyExists() && pi != nullptr && (pi->privacyHdr.privacyBits & SIP_PRIVACY_ID) != 0;
}

const SIP_URL* rcvSipUrl(const sNameAddr_spi* na)
{
    return na != nullptr ? na->uri.sipUrl : nullptr;
}

void rcvCopy(char* dst, std::size_t size, std::string_view text)
{
    const std::size_t n = std::min(text.size(), size - 1);
    if (n != 0)   // an empty view may carry no data pointer at all
        std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}
} // namespace

int cSipDisplay::setCisDisplayInfoFromPAI(cSipContext* /*ctx*/, cSip* msg, sCisDisplayInfo* info)
{
    if (msg == nullptr || msg->getParserInfo() == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: P-Assert ID does not Exist - No SIP Object");
        return 1;
    }
    if (info == nullptr || !msg->pAssertIdExists())
    {
        SIP_TRACE(SIP_TRC_INFO, "CIS-DISPLAY_INFO could not be set because PAI header does not Exist.");
        return 1;
    }
    const bool privacyId = rcvPrivacyId(msg);
    if (privacyId)
        SIP_TRACE(SIP_TRC_INFO, "CIS-NUMINFO Private indication is Privacy=id.");
    const sIdentity_spi& id = msg->getParserInfo()->pAssertedId;
    std::string name;
    std::string number;
    if (const SIP_URL* url = rcvSipUrl(id.sipIdentity); url != nullptr)
    {
        name = id.sipIdentity->displayName;
        number = url->user;
        if (!rcvIsDialString(number))
            constructSipUri(number, url->host, static_cast<int>(url->port));
    }
    else if (id.telIdentity != nullptr && id.telIdentity->uri.telUrl != nullptr)
        number = id.telIdentity->uri.telUrl->number;
    SIP_TRACE(SIP_TRC_INFO, "INFO: paiDisName=%s, paiNum=%s, privFlag=%d", name.c_str(), number.c_str(), privacyId ? 1 : 0);
    setCisDisplayInfoStruct(info, name, number, privacyId, false, false);
    return 0;
}

int cSipDisplay::setCisDisplayInfoFromPPI(cSip* msg, sCisDisplayInfo* info)
{
    if (msg == nullptr || msg->getParserInfo() == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: P-Preferred ID cannot be retrieved - No SIP Object");
        return 1;
    }
    if (info == nullptr || !msg->pPreferredIdExists())
    {
        SIP_TRACE(SIP_TRC_INFO, "CIS-DISPLAY_INFO could not be set because PPI header does not Exist.");
        return 1;
    }
    const sIdentity_spi& id = msg->getParserInfo()->pPreferredId;
    std::string name;
    std::string number;
    if (const SIP_URL* url = rcvSipUrl(id.sipIdentity); url != nullptr)
    {
        name = id.sipIdentity->displayName;
        number = url->user;
    }
    setCisDisplayInfoStruct(info, name, number, rcvPrivacyId(msg), false, false);
    return 0;
}

int cSipDisplay::RPIDacceptable(cSip* msg)
{
    SIP_TRACE(SIP_TRC_DETAIL, "cSipDisplay::RPIDacceptable!");
    if (msg == nullptr || msg->getParserInfo() == nullptr)
        return 1;
    msg->parseRemotePartyId();
    const sIdentity_spi& id = msg->getParserInfo()->remotePartyId;
    if (id.present == 0)
        return 1;
    if (const SIP_URL* url = rcvSipUrl(id.sipIdentity); url != nullptr)
    {
        if (url->userParam == "private" || id.sipIdentity->party != "calling")
            return 1;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "cSipDisplay::RPIDacceptable -Return SUCCESS!");
    return 0;
}

int cSipDisplay::setCisDisplayInfoFromRPID(cSipContext* ctx, cSip* msg, sCisDisplayInfo* info)
{
    SIP_TRACE(SIP_TRC_DETAIL, "cSipDisplay::setCisDisplayInfoFromRPID-ENTER");
    if (msg == nullptr || msg->getParserInfo() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: RPID header does not Exist in SIP Obj-No SIP Object");
        return 1;
    }
    msg->parseRemotePartyId();
    const sIdentity_spi& id = msg->getParserInfo()->remotePartyId;
    if (info == nullptr || id.present == 0 || RPIDacceptable(msg) != 0)
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "CIS-DISPLAY_INFO could not be set because RPID header does not Exist or it is not "
                  "Acceptable.");
        SIP_TRACE(SIP_TRC_DETAIL, "cSipDisplay::setCisDisplayInfoFromRPID-EXIT");
        return 1;
    }
    const sNameAddr_spi* na = id.sipIdentity != nullptr ? id.sipIdentity : id.telIdentity;
    const std::string privacy = na != nullptr ? na->rpidPrivacy : std::string();
    const bool privacyId = privacy == "full";
    const bool numberRestricted = privacy == "uri";
    const bool nameRestricted = privacy == "name";
    std::string name;
    std::string number;
    if (const SIP_URL* url = rcvSipUrl(id.sipIdentity); url != nullptr)
    {
        name = id.sipIdentity->displayName;
        SIP_TRACE(SIP_TRC_INFO, "CIS-DISPLAY_INFO Name == %s",
                  name.c_str());
        name = escapeCodeSipDisplay(name, name.size() + 1);
        discardNameQuotes(name);
        if (name == "pending")
        {
            name.clear();
            if (ctx != nullptr)
                ctx->m_bits.m_rpidPending = 1;
            SIP_TRACE(SIP_TRC_INFO, "CIS-DISPLAY_INFO Name ==  PENDING.");
        }
        number = url->user;
    }
    setCisDisplayInfoStruct(info, name, number, privacyId, numberRestricted, nameRestricted);
    return 0;
}

int cSipDisplay::setSDisplayInfoFromTheFromHeader(cSipContext* /*ctx*/, cSip* msg, sCisDisplayInfo* info)
{
    if (msg == nullptr || msg->getParserInfo() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: From header does not Exist in SIP Obj");
        return 1;
    }
    const sipdlg::sNameAddr parsedFrom = sipdlg::from(*msg);
    const sFromToHeader_spi_t& from = msg->getParserInfo()->from;
    if (info == nullptr || from.present == 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "CIS-DISPLAY_INFO could not be set because From header does not Exist.");
        return 1;
    }
    std::string name = parsedFrom.displayName;
    std::string number(rcvSpan(from.uri, from.uri.offsets.user));
    if (number.empty() && from.uri.telUri != nullptr)
        number = from.uri.telUri->number;
    SIP_TRACE(SIP_TRC_INFO, "fromName [%s], fromNum [%s]",
              name.c_str(), number.c_str());
    if (!rcvIsDialString(number))
        constructSipUri(number, std::string(rcvSpan(from.uri, from.uri.offsets.host)), 0);
    return setCisDisplayInfoStruct(info, name, number, false, false, false) ? 0 : 1;
}

int cSipDisplay::setSDisplayInfoFromCDRChargeNumber(cSipContext* /*ctx*/, cSip* msg, sCisDisplayInfo* info)
{
    if (msg == nullptr || msg->getParserInfo() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: CDR header does not Exist in SIP Obj");
        return 1;
    }
    std::string charge;
    if (info == nullptr || !msg->getXbrandelCdrCharge(charge))
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "CIS-DISPLAY_INFO could not be set because X-Brandel-CDR header does not Exist.");
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "cdrName: %s", charge.c_str());
    std::string name = charge;
    return setCisDisplayInfoStruct(info, name, charge, false, false, false) ? 0 : 1;
}

bool cSipDisplay::setOrigAddressStruct(sUceOrigAddressElement* element, const char* user, std::size_t userLength,
                                       const char* host, std::size_t hostLength, const char* third,
                                       std::size_t thirdLength, int32_t port)
{
    if (element == nullptr || user == nullptr || userLength == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) ERROR - Invalid Input Parameters", "");
        return false;
    }
    sUceGenericAddressElement& a = element->m_address;
    const std::string_view u(user, ::strnlen(user, userLength));
    if (host == nullptr || hostLength == 0)
    {
        a.m_addressType = UCE_ADDRESS_TYPE_E164;
        a.m_e164.m_numberingPlan = 1;
        a.m_e164.m_natureOfAddress = !u.empty() && u[0] == '+' ? UCE_NOA_INTERNATIONAL : 0;
        std::string digits(u.substr(0, 31));
        std::string trimmed;
        trimIt(digits, trimmed, false);
        rcvCopy(a.m_e164.m_digits, sizeof a.m_e164.m_digits, trimmed);
        SIP_TRACE(SIP_TRC_INFO, "(%s) E164 URL set to user=%s  noa=%d", "",
                  a.m_e164.m_digits, a.m_e164.m_natureOfAddress);
        return true;
    }
    a.m_addressType = UCE_ADDRESS_TYPE_SIPURL;
    rcvCopy(a.m_url.m_user, std::min<std::size_t>(sizeof a.m_url.m_user, 64), u);
    rcvCopy(a.m_url.m_host, std::min<std::size_t>(sizeof a.m_url.m_host, 64),
            std::string_view(host, ::strnlen(host, hostLength)));
    rcvCopy(a.m_url.m_maddr, std::min<std::size_t>(sizeof a.m_url.m_maddr, 64),
            third != nullptr ? std::string_view(third, ::strnlen(third, thirdLength)) : std::string_view());
    a.m_url.m_port = port;
    SIP_TRACE(SIP_TRC_INFO, "(%s) SIP URL set to user = %s domain = %s port = %d", "", a.m_url.m_user, a.m_url.m_host, port);
    return true;
}

void cSipDisplay::getFieldsfromGenericOrigAddr(const sUceOrigAddressElement* element, const cSipContext* ctx,
                                               uint8_t& presentation, int32_t& uriFormat, std::string& user,
                                               std::string* host, std::string* third, int32_t* port)
{
    if (element == nullptr)
        return;
    presentation = element->m_presentationIndicator;
    const sUceGenericAddressElement& a = element->m_address;
    if (a.m_addressType == UCE_ADDRESS_TYPE_E164)
    {
        const std::string_view digits(a.m_e164.m_digits, ::strnlen(a.m_e164.m_digits, sizeof a.m_e164.m_digits));
        // Digits that already carry the "+" do not get a second one.
        const bool plus = checkInternationalPrefix(ctx, &a) && (digits.empty() || digits[0] != '+');
        user = std::string(plus ? "+" : "") + std::string(digits);
        uriFormat = a.m_e164.m_uriFormat;
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) UCE_ADDRESS_TYPE_E164 callingParty %s", rcvCallId(ctx), user.c_str());
        return;
    }
    if (a.m_addressType == UCE_ADDRESS_TYPE_SIPURL)
    {
        user.assign(a.m_url.m_user, ::strnlen(a.m_url.m_user, sizeof a.m_url.m_user));
        if (host != nullptr)
            host->assign(a.m_url.m_host, ::strnlen(a.m_url.m_host, sizeof a.m_url.m_host));
        const std::size_t thirdLength = ::strnlen(a.m_url.m_maddr, sizeof a.m_url.m_maddr);
        if (third != nullptr && thirdLength != 0)
            third->assign(a.m_url.m_maddr, thirdLength);
        uriFormat = UCE_URI_FORMAT_DEFAULT;  // a SIP URL reads back as format 4
        if (port != nullptr)
            *port = a.m_url.m_port;
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) UCE_ADDRESS_TYPE_SIPURL: callingParty [%s], host[%s], port[%d]", rcvCallId(ctx), user.c_str(),
                  host != nullptr ? host->c_str() : "", static_cast<int>(a.m_url.m_port));
        return;
    }
    SIP_TRACE(SIP_TRC_ERROR, "(%s) Invalid Calling Party address type %d ", rcvCallId(ctx), a.m_addressType);
}

void setUceCisDisplayInfo(sCisDisplayInfo* info, bool nameRestricted, bool nameUnavailable, const std::string& name,
                          bool numberRestricted, bool numberUnavailable, const std::string& number)
{
    if (info == nullptr)
        return;
    info->cisNameInfo.m_priv = nameRestricted ? 1 : 0;
    info->cisNameInfo.m_outOfArea = nameUnavailable ? 1 : 0;
    rcvCopy(info->cisNameInfo.displayNameCharacters, 61, sipHeaderLineText(name));
    info->cisNumInfo.restrictedNumberIndication = numberRestricted ? 1 : 0;
    info->cisNumInfo.outOfAreaUnavailable = numberUnavailable ? 1 : 0;
    // The field keeps at most its first 30 characters.
    info->cisNumInfo.displayNumber.setDn(std::string_view(sipHeaderLineText(number)));
    info->m_namePresent = 1;
    info->m_numberPresent = 1;
}

void setGenOptInfo(genOptHdr* hdr, const std::string& name, const std::string& user, const std::string& host)
{
    if (hdr == nullptr)
        return;
    hdr->numDiv = 1;
    sDiv& entry = hdr->div[0];
    entry.init();
    rcvCopy(entry.displayName, sizeof entry.displayName, name);
    rcvCopy(entry.user, sizeof entry.user, user);
    rcvCopy(entry.host, sizeof entry.host, host);
}
