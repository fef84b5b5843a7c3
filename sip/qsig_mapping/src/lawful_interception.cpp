// Lawful-interception data of a received SETUP.
#include "LnqtmLawfulInterception.h"

#include "LnqtmMapping.h"
#include "RoseDispatch.h"

#include "UceMsgParam.h"

#include <cstring>
#include <string>

namespace LNQTM
{
namespace
{
constexpr uint8_t kCallingSubaddress = 0x6D;
constexpr uint8_t kCalledSubaddress = 0x71;
// The subaddress information of a user-specified subaddress (type octet,
// odd/even bit masked, 0xA0); false for another type.
bool userSpecified(const Q931::ITU_IE& ie, std::vector<uint8_t>& information)
{
    if (ie.isSingleOctet() || ie.Length() < 1 || (ie.Octet(2) & ~0x08 & 0xFF) != 0xA0)
        return false;
    information = ie.GetData(3, ie.Length() - 1);
    return true;
}

// Digit k of packed decimal digits, low nibble first; -1 past the end.
int digitAt(const std::vector<uint8_t>& packed, std::size_t k)
{
    if (k / 2 >= packed.size())
        return -1;
    const uint8_t octet = packed[k / 2];
    return (k % 2 == 0) ? (octet & 0x0F) : (octet >> 4);
}

// Interception values never reach a trace file: a field that holds one is
// written as this mark, an empty field as nothing.
constexpr const char* kHidden = "(hidden)";
const char* hidden(const char* text) { return text[0] != '\0' ? kHidden : ""; }

void copyText(char* target, std::size_t size, const ASN1::BEREncoded& e)
{
    std::memset(target, 0, size);
    std::memcpy(target, e.contents(), std::min(e.Length(), size - 1));
}
}  // namespace

cLiSubaddresses::cLiSubaddresses() { std::memset(&m_record, 0, sizeof m_record); }

void cLiSubaddresses::calling(const Q931::ITU_IE& ie, SMFacade* facade, cUceSetup& setup)
{
    facade->Trace(SMFacade::TraceInfo, "CALEA: try to process calling party subaddress");
    std::vector<uint8_t> packed;
    if (userSpecified(ie, packed))
    {
        facade->Trace(SMFacade::TraceInfo, "CALEA: begin process calling party subaddress");
        std::size_t k = 0;
        bool ended = false;
        for (; k < 26; ++k)
        {
            const int d = digitAt(packed, k);
            if (d < 0)
                break;
            if (d == 0x0F)
            {
                ended = true;
                break;
            }
            m_record.m_caseId[k] = static_cast<char>('0' + d);
        }
        if (ended)
        {
            const int direction = digitAt(packed, k + 1);
            m_record.m_direction = direction >= 0 ? direction : 0;
        }
        else if (k >= 26)
        {
            facade->Trace(SMFacade::TraceSevere, "CALEA: the  LIID in Calling Party Subaddress is illegal, set CaseId to "
                                                 "empty and stop decoding the left elements");
            std::memset(m_record.m_caseId, 0, sizeof m_record.m_caseId);
        }
        m_record.m_caseId[sizeof m_record.m_caseId - 1] = '\0';
        m_calling = true;
    }
    else
        facade->Trace(SMFacade::TraceInfo, "CALEA: the type of calling party subaddress is not user specific");
    facade->Trace(SMFacade::TraceInfo, "CALEA: calling party subaddress's value is----");
    facade->Trace(SMFacade::TraceInfo, (std::string("CALEA: caseId = ") + hidden(m_record.m_caseId)).c_str());
    facade->Trace(SMFacade::TraceInfo, (std::string("CALEA: dir = ") + kHidden).c_str());
    setup.m_existingMsgParameters |= 0x10;
}

void cLiSubaddresses::called(const Q931::ITU_IE& ie, SMFacade* facade)
{
    facade->Trace(SMFacade::TraceInfo, "CALEA: try to process called party subaddress");
    std::vector<uint8_t> packed;
    if (userSpecified(ie, packed))
    {
        facade->Trace(SMFacade::TraceInfo, "CALEA: begin to process called party subaddress");
        std::size_t k = 0;
        // The leading digits up to and including the first filler, at most six.
        for (; k < 6; ++k)
            if (digitAt(packed, k) == 0x0F || digitAt(packed, k) < 0)
            {
                ++k;
                break;
            }
        std::size_t n = 0;
        for (; n < 9; ++n)
        {
            const int d = digitAt(packed, k + n);
            if (d < 0 || d == 0x0F)
                break;
            m_record.m_eventCounter[n] = static_cast<char>('0' + d);
        }
        m_record.m_eventCounter[n] = '\0';
        m_called = true;
    }
    else
        facade->Trace(SMFacade::TraceInfo, "CALEA: the type of called party subaddress is not user specific");
    facade->Trace(SMFacade::TraceInfo, (std::string("CALEA: the result of decoding called party subaddress--- CIN = ") +
                                        hidden(m_record.m_eventCounter) + " size of CIN =  " +
                                        std::to_string(std::strlen(m_record.m_eventCounter)))
                                           .c_str());
}

void cLiSubaddresses::finish(cUceSetup& setup, SMFacade* facade)
{
    if (m_calling && m_called)
        addLawfulInterception(setup, m_record);
    else
        facade->Trace(SMFacade::TraceInfo, "LNQTM::process_setup, no subaddress IEs or one of them missing!");
    const bool li = setup.m_pduLength != 0 && setup.m_pduInfo.hasDataType(cUcePduInfo::PDU_LI_RECORD);
    facade->Trace(SMFacade::TraceInfo, li ? "CALEA: the LI flag has been set by a side"
                                          : "CALEA: the LI flag has not been set by a side");
    const bool qsig = setup.m_pduLength != 0 && setup.m_pduInfo.hasDataType(cUcePduInfo::PDU_QSIG_DATA);
    facade->Trace(SMFacade::TraceInfo, qsig ? "CALEA: there is qsig info in pdu" : "CALEA: there is no qsig info in pdu");
}

bool addLawfulInterception(cUceSetup& setup, const sLawfulInterception& record)
{
    if (setup.m_pduLength == 0)
        setup.m_pduInfo.init(setup.m_pduLength, cUcePduInfo::kControlValue);
    return setup.m_pduInfo.addData(&record, static_cast<uint16_t>(sizeof record), cUcePduInfo::PDU_LI_RECORD,
                                   setup.m_pduLength) == 0;
}

void handle_UUS1(const ASN1::BEREncoded& argument, cUceSetup& setup, SMFacade* facade)
{
    if (argument.empty() || !argument.hasSubfield(2))
    {
        facade->Trace(SMFacade::TraceSevere, "CALEA: less than 3 subfields");
        return;
    }
    facade->Trace(SMFacade::TraceInfo, "CALEA:: begin to process UUS1");
    sLawfulInterception record;
    std::memset(&record, 0, sizeof record);
    const std::size_t count = argument.numSubfields();
    for (std::size_t i = 0; i < count; ++i)
    {
        const ASN1::BEREncoded e = argument.Subfield(i);
        const bool context = e.tagClass() == ASN1::CLASS_CONTEXT;
        if (context && !e.isConstructed() && e.tagNumber() == 1)
            copyText(record.m_caseId, sizeof record.m_caseId, e);
        else if (context && !e.isConstructed() && e.tagNumber() == 4 && e.Length() >= 1 && e.Length() <= 4)
            record.m_direction = static_cast<int32_t>(e.intValue());
        else if (context && e.isConstructed() && e.tagNumber() == 2)
        {
            const std::size_t parts = e.numSubfields();
            for (std::size_t j = 0; j < parts; ++j)
            {
                const ASN1::BEREncoded c = e.Subfield(j);
                if (c.tagClass() == ASN1::CLASS_CONTEXT && !c.isConstructed() && c.tagNumber() == 0)
                    copyText(record.m_eventCounter, sizeof record.m_eventCounter, c);
                else if (c.tagClass() == ASN1::CLASS_CONTEXT && c.isConstructed() && c.tagNumber() == 1)
                {
                    const std::size_t ids = c.numSubfields();
                    for (std::size_t k = 0; k < ids; ++k)
                    {
                        const ASN1::BEREncoded id = c.Subfield(k);
                        if (id.tagNumber() != 1 || !id.isConstructed() || !id.hasSubfield(0) ||
                            id.Subfield(0).tagNumber() != 1)
                            continue;
                        const ASN1::BEREncoded neid = id.Subfield(0);
                        facade->Trace(SMFacade::TraceInfo, "CALEA: the type of NEID is e164");
                        facade->Trace(SMFacade::TraceInfo,
                                      ("CALEA: neid's length is " + std::to_string(neid.Length())).c_str());
                        if (neid.Length() < sizeof record.m_systemId)
                            copyText(record.m_systemId, sizeof record.m_systemId, neid);
                        else
                            facade->Trace(SMFacade::TraceSevere, "CALEA: the length of NEID must shorter than 15");
                    }
                }
                else
                    facade->Trace(SMFacade::TraceSevere, "CALEA: the subfield of CID is unknown");
            }
        }
        else
            facade->Trace(SMFacade::TraceInfo, " CALEA: subfield ignored");
    }
    addLawfulInterception(setup, record);
    facade->Trace(SMFacade::TraceInfo, "CALEA: the result of process UUS1---");
    facade->Trace(SMFacade::TraceInfo, (std::string("caseId = ") + hidden(record.m_caseId)).c_str());
    facade->Trace(SMFacade::TraceInfo, (std::string("TimeStamp = ") + hidden(record.m_timeStamp)).c_str());
    facade->Trace(SMFacade::TraceInfo, (std::string("EventCounter = ") + hidden(record.m_eventCounter)).c_str());
    facade->Trace(SMFacade::TraceInfo, (std::string("sysId = ") + hidden(record.m_systemId)).c_str());
    facade->Trace(SMFacade::TraceInfo, (std::string("dir = ") + kHidden).c_str());
}

bool liCarried(const cUceSetup& setup)
{
    return setup.m_pduLength != 0 && setup.m_pduInfo.hasDataType(cUcePduInfo::PDU_LI_RECORD);
}

void add_UUS1Apdu(const cUceSetup& setup, Q931::ITU_Message& message, SMFacade* facade)
{
    const sUceUserToUserInfo& uui = setup.m_userToUserInfo;
    if (uui.m_length == 0)
    {
        facade->Trace(SMFacade::TraceError, "LNQTM-TX SETUP:LI MIME -  UUS1: Invalid lenght of the m_userToUserInfo");
        return;
    }
    facade->Trace(SMFacade::TraceInfo, "LNQTM-TX SETUP:LI MIME -  UUS1");
    const std::size_t length = std::min<std::size_t>(uui.m_length, sizeof uui.m_data);
    // The octets after the protocol octet: one constructed element, read
    // (and refused by the codec) before anything is added.
    const ASN1::Constructed argument(ASN1::BEREncoded(uui.m_data + 1, length - 1));
    const ASN1::BEREncoded nfe = endPinxExtension();
    addFacilityIE(message,
                  Q932::FacilityIE(&nfe, Q932::IAPDU_REJECT,
                                   Q932::RoseInvoke(facade->allocOperation(), LI_Operation(), argument)),
                  facade);
    facade->Trace(SMFacade::TraceInfo, "LNQTM-SETUP: Generated UUS1.inv ");
}

int add_SubAddress(const cUceSetup& setup, int position, Q931::ITU_Message& message, SMFacade* facade)
{
    const sUceUserToUserInfo& uui = setup.m_userToUserInfo;
    const std::size_t length = std::min<std::size_t>(uui.m_length, sizeof uui.m_data);
    try
    {
        const std::size_t at = position < 0 ? length : static_cast<std::size_t>(position);
        if (at + 2 > length || at + 2u + uui.m_data[at + 1] > length)
            throw Q931::ITU_Message::INSUFFICIENT_DATA;
        const uint8_t id = uui.m_data[at];
        if (id != kCallingSubaddress && id != kCalledSubaddress)
            throw Q931::ITU_Message::INVALID_DATA;
        const std::size_t size = 2u + uui.m_data[at + 1];
        message.AddIE(Q931::ITU_IE::MakeIE(uui.m_data + at, size));
        return static_cast<int>(size);
    }
    catch (const std::logic_error& x)
    {
        facade->Trace(SMFacade::TraceError, (std::string("TX SETUP: subAddress.IE-encoding error:") + x.what()).c_str());
        return 0;
    }
}
}  // namespace LNQTM
