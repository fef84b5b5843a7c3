// Single supplementary-service items of an outgoing FACILITY.
#include "LnqtmFacilityBuilders.h"

#include "Lnqtm.h"
#include "LnqtmClassmarks.h"
#include "LnqtmConv.h"
#include "LnqtmLintraN.h"
#include "LnqtmMapping.h"
#include "LnqtmNumbers.h"
#include "LnqtmPnsf.h"
#include "LnqtmTraces.h"
#include "Q931Elements.h"
#include "Q932Facility.h"
#include "RoseDispatch.h"

#include <string>
#include <vector>

namespace LNQTM
{
namespace
{
// Complete element, inserted octet for octet. Both users pair it with the explicit facility
// rejection in the other list.
constexpr uint8_t kFacilityNotification[] = {0x27, 0x01, 0xC1};
constexpr uint8_t IE_CONNECTED_NAME = 0x7C;
constexpr uint8_t IE_INVOKING_NUMBER = 0x0C;

const char* boolText(bool b) { return b ? "true" : "false"; }

void appendIE(std::vector<uint8_t>& list, const Q931::ITU_IE& ie)
{
    list.insert(list.end(), ie.octets().begin(), ie.octets().end());
}

// Common path for invokes that need no further bookkeeping: a new invoke id from the facade, the
// end-PINX extension, and the discard interpretation, which tells a receiver to drop an invoke it
// doesn't recognise. The extension is passed by address, so it is held in a local until the
// element has been built.
void addSimpleInvoke(SMFacade* facade, Q931::ITU_Message& message, const ASN1::BEREncoded& operation,
                     const ASN1::BEREncoded& argument)
{
    const ASN1::BEREncoded nfe = endPinxExtension();
    addFacilityIE(message,
                  Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD,
                                   Q932::RoseInvoke(facade->allocOperation(), operation, argument)),
                  facade);
}

// The connected-name element 0x7C: presentation 2 not available, 1
// restricted, 0 allowed, then at most 32 octets of the name.
void appendConnectedName(const sCisDisplayInfo& display, SMFacade* facade, std::vector<uint8_t>& list)
{
    // Without a name the element is still written, with length 1 and presentation 2: 0x80 | (2 <<
    // 5) = 0xC0.
    if (display.m_namePresent == 0)
    {
        list.insert(list.end(), {IE_CONNECTED_NAME, 0x01, 0xC0});
        traceText(facade, SMFacade::TraceInfo, "CONNECTED NAME <empty> PRES=2");
        return;
    }
    const sCisNameInfo& n = display.m_nameInfo;
    // Out of area wins over private when both are set.
    const uint8_t presentation = n.m_outOfArea != 0 ? 2 : n.m_priv != 0 ? 1 : 0;
    // strnlen bounds the read to the array, so a name that fills m_name without a terminator is
    // handled. The cut to the maximum comes after the conversion, as it is the converted octets
    // that are counted on the wire.
    std::string text = toDisplayCharSet(std::string(n.m_name, ::strnlen(n.m_name, sizeof n.m_name)).c_str(), facade);
    if (text.size() > LINTRA_N_NAME_MAX)
        text.resize(LINTRA_N_NAME_MAX);
    list.push_back(IE_CONNECTED_NAME);
    // The length covers the presentation octet as well as the name. Four converted octets with
    // presentation allowed give 0x7C, 0x05, 0x80 and then the name; a full 32 give length 33.
    list.push_back(static_cast<uint8_t>(text.size() + 1));
    list.push_back(static_cast<uint8_t>(0x80 | (presentation << 5)));
    list.insert(list.end(), text.begin(), text.end());
    traceText(facade, SMFacade::TraceInfo, "CONNECTED NAME '" + text + "' PRES=" + std::to_string(presentation));
}
}  // namespace

// Collects two lists, elements in ies and PNSF contents in contents, and hands both to
// add_lintra_n. The number goes to the first, the name and classmarks to the second. Classmarks
// and the notification are added just when the display is sent, so buildNotification alone
// produces nothing.
void add_conn_data(const sCisDisplayInfo& display, const sClassmarks* classmarks, SMFacade* facade,
                   Q931::ITU_Message& message, bool buildNotification, bool holdRetrieve)
{
    const bool update = facade->isUpdateDisplayRequired(&display);
    // Hold or retrieve forces the display out even if the facade sees no need for an update, but
    // an empty display, with neither name nor number, is never sent.
    const bool sendDisplay = (holdRetrieve || update) && (display.m_namePresent != 0 || display.m_numberPresent != 0);
    const bool withClassmarks = sendDisplay && classmarks != nullptr;
    sourceTrace(facade, SMFacade::TraceInfo, "facility", __LINE__,
                std::string("TX FACILITY add_conn_data(build_NI=") + boolText(buildNotification) +
                    ", hold_retrieve=" + boolText(holdRetrieve) + ") isUpdateDisplayRequired=" + boolText(update) +
                    ", sendDisplay=" + boolText(sendDisplay));
    std::vector<uint8_t> ies;
    std::vector<uint8_t> contents;
    // Done before the display test, so a pending response goes out even when no display does.
    sendAnyPendingPNSFResponse(contents, facade);
    if (sendDisplay)
    {
        if (buildNotification)
        {
            ies.insert(ies.end(), std::begin(kFacilityNotification), std::end(kFacilityNotification));
            appendIE(contents, PNSF_IE::make_explicit_facility_rejection());
        }
        if (withClassmarks)
            add_classmarks(facade, classmarks, contents);
        if (display.m_numberPresent != 0)
        {
            appendIE(ies, make_invoking_number(IE_INVOKING_NUMBER, display.m_numInfo));
            traceText(facade, SMFacade::TraceInfo, "Lintra-N CONNECTED NUM: " + recordText(display));
        }
        // Called without testing for a name: a display with just a number still carries the
        // connected-name element in its not-available form.
        appendConnectedName(display, facade, contents);
        // Updated only on the path that put the display in the message, so the cache doesn't
        // record one that was held back.
        facade->updateCachedDisplay(&display);
    }
    if (!ies.empty() || !contents.empty())
        add_lintra_n(&ies, &contents, facade, message, true);
}

// Sends the notification and rejection pair without display data. Nothing is added to the message
// when the facade refuses it, and pending PNSF responses are not picked up here.
void add_lintra_n_noi(SMFacade* facade, Q931::ITU_Message& message)
{
    if (!facade->isCouldSend_LN_NI())
        return;
    std::vector<uint8_t> ies(std::begin(kFacilityNotification), std::end(kFacilityNotification));
    std::vector<uint8_t> contents;
    appendIE(contents, PNSF_IE::make_explicit_facility_rejection());
    traceText(facade, SMFacade::TraceInfo, "TX FACILITY::FacilityNotification & PNSF::ExplicitFacilityRejection");
    add_lintra_n(&ies, &contents, facade, message, false);
}

// The operation travels with a NULL argument. The label is used in the trace alone and may be
// null.
void add_cc_oper(SMFacade* facade, Q931::ITU_Message& message, const ASN1::BEREncoded& operation, const char* label)
{
    addSimpleInvoke(facade, message, operation, ASN1::Null());
    traceText(facade, SMFacade::TraceInfo, std::string("TX FACILITY: Generated cc") + (label != nullptr ? label : ""));
}

// In the encoding the first octet gives the number of unused bits, here 0. Bits count from the
// most significant one of the next octet, so 0x02 in the third data octet is bit 16 + 6 = 22.
void add_apd(SMFacade* facade, Q931::ITU_Message& message)
{
    // BIT STRING of 32 bits, only bit 22 (farEndTonesAvailable) set.
    addSimpleInvoke(facade, message, NQ_Operation(LNQ_OP_APD),
                    ASN1::BEREncoded::make(ASN1::TAG_BIT_STRING, std::vector<uint8_t>{0x00, 0x00, 0x00, 0x02, 0x00}));
    traceText(facade, SMFacade::TraceInfo, "LNQTM-TX FACILITY: Adding ANF-APD to indicate a lack of remote tones");
}
}  // namespace LNQTM
