// Fuzz target: parses any input as a SIP message and runs every query and
// accessor on the result; nothing may crash, leak or read outside the input.
#include "decodeHeaders.h"
#include "headerFields.h"
#include "sipBuild.h"
#include "sipObjectText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Returns 0 on both paths: too large an input is skipped, anything else runs straight through. The
// return value of parse is not looked at, so the queries also run on a message that was refused,
// where many of them find nothing decoded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The bound keeps the later cast of size to int exact. It still lets through inputs well past
    // 131072 bytes, a body length that the message tests expect to be refused with status 413, so
    // the size refusals stay in reach.
    if (size > 300000)
        return 0;
    // An exact-size copy, so that any read past the end is caught.
    std::vector<char> text(data, data + size);
    cSip sip;
    sip.parse(text.data(), static_cast<int>(size));
    std::string out;
    decodeHeaders(sip);
    sip.getExpiresDeltaSeconds();
    sip.pRemoteRingBackExists();
    sip.ifMatchExists();
    sip.xbrandelExists();
    sip.xBrandelLocationExists();
    sip.parseSipEtag();
    sip.resourcePriorityExists();
    sip.acceptResourcePriorityExists();
    sip.isPsapCallBack();
    sip.resourcePriority_iter_begin();
    // The loop has no step of its own: the not_done call moves on to the next entry as well as
    // telling whether there is one. Calling it twice per turn would skip entries.
    while (sip.resourcePriority_iter_not_done())
        out += sip.resourcePriority_iter_get_namespace() + sip.resourcePriority_iter_get_priority();
    sip.acceptResourcePriority_iter_begin();
    while (sip.acceptResourcePriority_iter_not_done())
        out += sip.acceptResourcePriority_iter_get_namespace();
    sip.getxBrandelRTPstatsList();
    sip.parseXbrandelCallType();
    sip.parseXbrandelCdr();
    sip.parseXbrandelYRVO();
    sip.parseXbrandelIID();
    sip.parsePEarlyMedia();
    sip.parseJoin();
    sip.parseAlertInfo();
    sip.parseXISCCCofId();
    sip.parseXBrandelTraceId();
    sip.getGeolocation();
    sip.getXVamexAccessToken();
    sip.getXVamexHostIpList();
    sip.isGeolocationRoutingYes();
    sip.getXChannelNetwork();
    sip.getXChannelIpAddress();
    sip.getSpamScoreValue();
    sip.getUserToUserRawHeader();
    sip.isContentTransferEncodingBase64();
    sip.isMimeVersionOneDotZero();
    sip.isContentDispositionAttachmentSmimeP7m();
    if (sip.callInfoExists())
    {
        // Starts at -1, which is no list position, and is the one index handed to the calls below,
        // so the body query also runs with whatever value they leave in it.
        int index = -1;
        sip.callInfoEUCallIdExists(index);
        sip.callInfoUSIncidentIdExists(index);
        sip.isCidExists(index);
        sip.checkAndSetCidExists("cid:");
        // The gathered text stands in for a body.
        sip.checkAndSetCidExistsForBody(out.data(), static_cast<unsigned>(out.size()), index);
    }
    sip.hashCallIdWithMD5(out);
    sip.getSipPAssertedIdData(out);
    sip.getSipPPreferredIdData(out);
    sip.encodeViaAll(out);
    sip.viaSenderExists("example.com", 5060, 0, 0);
    sip.getTopContactHost();
    sip.getLastDiversionReason();
    sip.isInRequire(185);
    sip.contact_iter_begin();
    while (sip.contact_iter_not_done())
    {
        sip.contact_iter_get_host();
        sip.contact_iter_param_iter_begin();
        while (sip.contact_iter_param_iter_not_done())
            sip.contact_iter_param_iter_get_param();
    }
    sip.route_iter_begin();
    while (sip.route_iter_not_done())
        if (SIP_URL* u = sip.route_iter_get_sipUri())
            u->add_encoded(out);
    sip.header_iter_begin();
    while (sip.header_iter_not_done())
        out.append(sip.header_iter_get_valueTxt(), static_cast<std::size_t>(sip.header_iter_get_valueLen()));
    // A message keeps at most five contacts, so index 5 asks for one past the last possible entry.
    for (int i = 0; i < 6; ++i)
        sip.getContactEmbedded(i).Parse();
    if (cSipParserInfo* pi = sip.getParserInfo())
    {
        // The body is empty because not_done does the stepping itself.
        while (sip.fromToParam_iter_not_done(pi->from))
        {
        }
        // Objects decoded from hostile text are copied, regenerated and
        // compared; header lists go in and out of object lists.
        for (std::size_t i = 0; i < pi->via.items.size(); ++i)
        {
            sipp_via copy;
            // Initialised before the condition, so that the term call after it has a valid object
            // to end when the copy is skipped or fails.
            sipp_obj_init(&copy, SIPP_VIA, nullptr);
            if (pi->via.items[i] != nullptr && pi->via.items[i]->viaObject != nullptr &&
                sipp_obj_copy(&copy, pi->via.items[i]->viaObject, SIPP_VIA, nullptr) == 0)
            {
                sipp_obj_refresh_text(&copy, SIPP_VIA, nullptr);
                sipp_via_compare(&copy, pi->via.items[i]->viaObject, nullptr);
            }
            sipp_obj_term(&copy, SIPP_VIA, nullptr);
        }
        if (pi->msgBuf != nullptr)
        {
            sipp_link list;
            sipp_list_init(&list);
            if (sipm_header_parse_list_out(pi->msgBuf, SIPM_HEADERS_OFFSET, SIP_TOKEN_ROUTE, SIPP_NAME_ADDR, &list,
                                           0, nullptr) == 0)
            {
                sip_ips* built = nullptr;
                if (sipb_gen_sig(0, &built, SIP_TOKEN_INVITE, nullptr) == 0)
                {
                    sipm_header_insert_list(&built, SIP_TOKEN_ROUTE, &list, 0, nullptr);
                    // The insert gets the address of the pointer and may change it, so the buffer
                    // is freed through the value that built holds afterwards.
                    nbb_free_buffer(built, nullptr);
                }
                sipp_obj_list_destroy(&list, SIPP_NAME_ADDR, nullptr);
            }
        }
        // Feeds the URI parser a string that need not look like a URI at all.
        cUriParser uri(sip.getCallId().c_str());
    }
    return 0;
}
