// Display information taken from a received message's identity headers:
// P-Asserted-Identity, Remote-Party-ID, From and the charge text of the
// proprietary CDR header, each into a call-engine display record.
#include "sipDisplayUtil.h"

#include "UceRecords.h"
#include "commonHeaderDefs.h"
#include "headerFields.h"
#include "sipContextInfo.h"
#include "sipTrace.h"
#include "sipUri.h"
#include "sipViaParts.h"

#include <string>

namespace
{
// The privacy header of the message asks for "id".
bool dispPrivacyId(cSip* msg)
{
    if (!msg->privacyExists())
        return false;
    const bool id = (msg->getParserInfo()->privacyHdr.privacyBits & 32U) != 0;
    if (id)
        SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] CIS-NUMINFO Private indication is Privacy=id.", "", "sipDisplay",
                  __LINE__);
    return id;
}

// The SIP or SIPS form of an identity header, or null.
const SIP_URL* dispSipUrl(const sNameAddr_spi* na)
{
    return na != nullptr ? na->uri.sipUrl : nullptr;
}

// The user of a SIP identity; a user that is not a dial string becomes
// user@host[:port].
std::string dispUserOrUri(const SIP_URL& url, int port)
{
    std::string user = url.user;
    // constructSipUri rewrites the local copy, so the parsed header keeps its plain user.
    if (!sipIsDialString(user))
        constructSipUri(user, url.host, port);
    return user;
}
} // namespace

// Returns 0 once the record is filled. Without a message, a record or the header it returns 1 and
// leaves the record untouched, so a caller can go on to another source.
int cSipDisplay::setCisDisplayInfoFromPAI(cSipContext*, cSip* msg, sCisDisplayInfo* info)
{
    if (msg == nullptr || msg->getParserInfo() == nullptr || info == nullptr)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] INFO: P-Assert ID does not Exist - No SIP Object", "", "sipDisplay",
                  __LINE__);
        return 1;
    }
    if (!msg->pAssertIdExists())
    {
        SIP_TRACE(SIP_TRC_DETAIL,
                  "[%s: %s_%d] CIS-DISPLAY_INFO could not be set because PAI header does not Exist.", "",
                  "sipDisplay", __LINE__);
        return 1;
    }
    const bool privacy = dispPrivacyId(msg);
    const sPAssertId_spi& id = msg->getParserInfo()->pAssertedId;
    std::string name;
    std::string number;
    // The SIP identity wins when both forms are present. The tel form is read only without a SIP
    // URL and gives a number but no name.
    if (const SIP_URL* url = dispSipUrl(id.sipIdentity))
    {
        name = id.sipIdentity->displayName;
        number = dispUserOrUri(*url, static_cast<int>(url->port));
    }
    else if (id.telIdentity != nullptr && id.telIdentity->uri.telUrl != nullptr)
        number = id.telIdentity->uri.telUrl->number;
    SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] INFO: paiDisName=%s, paiNum=%s, privFlag=%d", "", "sipDisplay", __LINE__,
              name.c_str(), number.c_str(), privacy ? 1 : 0);
    // Privacy "id" is passed as the full restriction, covering name and number together, so the
    // two separate flags stay false.
    setCisDisplayInfoStruct(info, name, number, privacy, false, false);
    return 0;
}

// Returns 0 for an acceptable header and 1 for a refusal, so the result must not be read as a
// boolean yes. It also has the header parsed, which is why setCisDisplayInfoFromRPID calls it
// before reading remotePartyId.
int cSipDisplay::RPIDacceptable(cSip* msg)
{
    SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] cSipDisplay::RPIDacceptable!", "", "sipDisplay", __LINE__);
    if (msg == nullptr || msg->getParserInfo() == nullptr || msg->parseRemotePartyId() != 0 ||
        msg->getParserInfo()->remotePartyId.present == 0)
        return 1;
    const sRemotePartyId_spi& rpid = msg->getParserInfo()->remotePartyId;
    // The user and party tests apply to the SIP form alone; a header without a SIP URL passes once
    // it is present and parsed.
    if (const SIP_URL* url = dispSipUrl(rpid.sipIdentity))
    {
        if (url->userParam == "private")
            return 1;
        // The party must be exactly "calling": "called" is refused, and so is a header whose party
        // text is empty.
        if (rpid.sipIdentity->party != "calling")
            return 1;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] cSipDisplay::RPIDacceptable -Return SUCCESS!", "", "sipDisplay",
              __LINE__);
    return 0;
}

int cSipDisplay::setCisDisplayInfoFromRPID(cSipContext* ctx, cSip* msg, sCisDisplayInfo* info)
{
    SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] cSipDisplay::setCisDisplayInfoFromRPID-ENTER", "", "sipDisplay",
              __LINE__);
    if (msg == nullptr || msg->getParserInfo() == nullptr || info == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] ERROR: RPID header does not Exist in SIP Obj-No SIP Object", "",
                  "sipDisplay", __LINE__);
        return 1;
    }
    if (RPIDacceptable(msg) != 0)
    {
        SIP_TRACE(SIP_TRC_DETAIL,
                  "[%s: %s_%d] CIS-DISPLAY_INFO could not be set because RPID header does not Exist or it is not "
                  "Acceptable.",
                  "", "sipDisplay", __LINE__);
        return 1;
    }
    const sRemotePartyId_spi& rpid = msg->getParserInfo()->remotePartyId;
    // The privacy value comes from the SIP identity if there is one, else from the tel identity.
    const sNameAddr_spi* na = rpid.sipIdentity != nullptr ? rpid.sipIdentity : rpid.telIdentity;
    const std::string privacy = na != nullptr ? na->rpidPrivacy : std::string();
    // At most one of the three flags is true: "uri" gives false, true, false in the call below.
    // Any other text, or none, restricts nothing.
    const bool full = privacy == "full";
    const bool numberRestricted = privacy == "uri";
    const bool nameRestricted = privacy == "name";
    std::string name;
    std::string number;
    if (const SIP_URL* url = dispSipUrl(rpid.sipIdentity))
    {
        SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] CIS-DISPLAY_INFO Name == %s", "", "sipDisplay", __LINE__,
                  rpid.sipIdentity->displayName.c_str());
        const std::string& raw = rpid.sipIdentity->displayName;
        name = escapeCodeSipDisplay(raw, raw.size() + 1);
        // Quotes must be gone before the comparison below, or a quoted "pending" would be taken
        // for a caller's name.
        discardNameQuotes(name);
        if (name == "pending")
        {
            SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] CIS-DISPLAY_INFO Name ==  PENDING.", "", "sipDisplay", __LINE__);
            // The word is a marker and not a name, so it is kept out of the display; the context,
            // when given, remembers that the name is still pending.
            name.clear();
            if (ctx != nullptr)
                ctx->m_bits.m_rpidPending = 1;
        }
        // Taken as it stands: unlike the other identity headers, a user that is no dial string is
        // not extended with its host here.
        number = url->user;
    }
    setCisDisplayInfoStruct(info, name, number, full, numberRestricted, nameRestricted);
    return 0;
}

int cSipDisplay::setSDisplayInfoFromTheFromHeader(cSipContext*, cSip* msg, sCisDisplayInfo* info)
{
    if (msg == nullptr || msg->getParserInfo() == nullptr || info == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] ERROR: From header does not Exist in SIP Obj", "", "sipDisplay",
                  __LINE__);
        return 1;
    }
    const sFromToHeader_spi_t& from = msg->getParserInfo()->from;
    if (from.present == 0)
    {
        SIP_TRACE(SIP_TRC_DETAIL,
                  "[%s: %s_%d] CIS-DISPLAY_INFO could not be set because From header does not Exist.", "",
                  "sipDisplay", __LINE__);
        return 1;
    }
    const sUriOffsets& o = from.uri.offsets;
    // Cuts a part out of the URI text by offset and length. A part that is missing or would reach
    // past the text gives an empty string: with a text length of 40, offset 30 and length 12 end
    // at 42 and are refused.
    const auto span = [&o](sSpan s) {
        if (o.text == nullptr || s.offset < 0 || s.length <= 0 || s.offset + s.length > o.textLength)
            return std::string();
        return std::string(o.text + s.offset, static_cast<std::size_t>(s.length));
    };
    std::string name = span(o.displayName);
    std::string number = span(o.user);
    // The number of a tel URI is used only when the offsets gave no user.
    if (number.empty() && from.uri.telUri != nullptr)
        number = from.uri.telUri->number;
    SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] fromName [%s], fromNum [%s]", "", "sipDisplay", __LINE__, name.c_str(),
              number.c_str());
    // The port is passed as 0 here, whereas the P-Asserted-Identity path passes the port of its
    // URL.
    if (!sipIsDialString(number))
        constructSipUri(number, span(o.host), 0);
    // The helper reports success as true, which becomes 0 to match the return values of the other
    // setters.
    return setCisDisplayInfoStruct(info, name, number, false, false, false) ? 0 : 1;
}

int cSipDisplay::setSDisplayInfoFromCDRChargeNumber(cSipContext*, cSip* msg, sCisDisplayInfo* info)
{
    if (msg == nullptr || msg->getParserInfo() == nullptr || info == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] ERROR: CDR header does not Exist in SIP Obj", "", "sipDisplay",
                  __LINE__);
        return 1;
    }
    // The header is parsed on demand, so the present flag is meaningful only after
    // parseXbrandelCdr has returned 0.
    if (msg->parseXbrandelCdr() != 0 || msg->getParserInfo()->xBrandelCdr.present == 0)
    {
        SIP_TRACE(SIP_TRC_DETAIL,
                  "[%s: %s_%d] CIS-DISPLAY_INFO could not be set because X-Brandel-CDR header does not Exist.", "",
                  "sipDisplay", __LINE__);
        return 1;
    }
    std::string charge = sipparts::text(msg->getParserInfo()->xBrandelCdr.object.charge);
    SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] cdrName: %s", "", "sipDisplay", __LINE__, charge.c_str());
    // The charge text serves as both name and number, with no restriction on either.
    std::string name = charge;
    return setCisDisplayInfoStruct(info, name, charge, false, false, false) ? 0 : 1;
}
