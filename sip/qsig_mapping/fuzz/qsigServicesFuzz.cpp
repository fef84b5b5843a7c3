// Fuzz target: any octets as the argument of the proprietary and service
// operations (the first octet picks the decoder) or as a number-field list
// image in a message area. The decoders may refuse their input with
// std::logic_error, never crash, and stay within their records.
#include "LnqtmCallIdentity.h"
#include "LnqtmClassmarks.h"
#include "LnqtmLintraN.h"
#include "LnqtmLintraNQ.h"
#include "LnqtmConv.h"
#include "LnqtmNumberFields.h"
#include "LnqtmNumberExtract.h"
#include "LnqtmNumberRewrite.h"
#include "LnqtmNumbers.h"
#include "../test/qsigTestFacade.h"

#include "UceFacility.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace
{
// A received message rewritten by a list of records of every kind: what
// comes out must read back as a message.
void rewriteOne(const uint8_t* data, std::size_t size, cTestFacade& facade)
{
    Q931::ITU_Message message(std::vector<uint8_t>(data, data + size));
    LNQTM::cSIPQ_NumberFields fields;
    sCisNumInfo n{};
    LNQTM::initCisNumInfo(n);
    n.m_number.setDn("99");
    const uint8_t kinds[][3] = {{1, 0x4C, 0}, {2, 0x76, 1}, {3, 19, 2}, {3, 21, 3}, {3, 80, 0}, {4, 28, 0}, {4, 5, 1}};
    // The sixth input octet rotates the table, so the same seven records are added in a different
    // order. A value of 9 gives 2, which adds rows 2, 3, 4, 5, 6, 0, 1; a shorter input starts at
    // row 0.
    const uint8_t first = size > 5 ? data[5] % 7 : 0;
    for (int i = 0; i < 7; ++i)
    {
        const uint8_t* k = kinds[(first + i) % 7];
        fields.addField(k[0], k[1], k[2], "f", n, &facade);
    }
    // The rewrite works on the message in place, so the comparison below needs this copy from
    // before it. A false result must leave the octets unchanged.
    const std::vector<uint8_t> before = message.octets();
    if (LNQTM::modifyQSIGNumberFields(&facade, message, fields))
        Q931::ITU_Message check(message.octets());
    else if (message.octets() != before)
        std::abort();
}

// The last decimal digit of the selector picks the decoder: 47 runs branch 7 and 255 runs branch
// 5. Digits 6 to 9 return before the shared argument is built, because they read the octets in
// another form or build their own component.
void decodeOne(uint8_t which, const uint8_t* data, std::size_t size, cTestFacade& facade)
{
    if (which % 10 == 9)
    {
        // A component whose numbers are recorded for transit.
        const ASN1::BEREncoded e(data, size);
        LNQTM::cSIPQ_NumberFields fields;
        // Only an invoke or a return result is parsed; for another tag the list stays empty and
        // passes the limit check.
        if (e.identifier() == Q932::INVOKE_tag)
            LNQTM::parseQSIGNumberFields_apdu(&facade, e.identifier(), Q932::RoseInvoke(e), fields);
        else if (e.identifier() == Q932::RETURN_RESULT_tag)
            LNQTM::parseQSIGNumberFields_apdu(&facade, e.identifier(), Q932::RoseRetResult(e), fields);
        if (fields.getCount() > LNQTM::cSIPQ_NumberFields::MAX_FIELDS)
            std::abort();
        return;
    }
    if (which % 10 == 8)
    {
        rewriteOne(data, size, facade);
        return;
    }
    if (which % 10 == 7)
    {
        // A number-field list image as the modified list of a message.
        auto msg = std::make_unique<cUceFacility>();
        msg->m_pduInfo.init(msg->m_pduLength, cUcePduInfo::kControlValue);
        // Capping at 1000 comes before the cast to 16 bits, which would otherwise turn a size of
        // 65537 into 1.
        if (msg->m_pduInfo.addData(data, static_cast<uint16_t>(std::min<std::size_t>(size, 1000)),
                                   cUcePduInfo::PDU_MODIFIED_NUMBER_LIST, msg->m_pduLength) != 0)
            return;
        msg->m_existingMsgParameters |= LNQTM::UCE_MODIFIED_NUMBERS_PRESENT;
        LNQTM::cSIPQ_NumberFields fields;
        // The count is checked only after a successful read (result 0), which must yield at least
        // one record.
        if (fields.readFromPDU(&facade, reinterpret_cast<cUceBaseMsg*>(msg.get())) == 0 &&
            (fields.getCount() < 1 || fields.getCount() > LNQTM::cSIPQ_NumberFields::MAX_FIELDS))
            std::abort();
        return;
    }
    if (which % 10 == 6)
    {
        // This branch takes a whole information element, so the octets start with its identifier
        // rather than a BER tag.
        const Q931::ITU_IE ie = Q931::ITU_IE::MakeIE(data, size);
        LNQTM::ClassmarkData marks;
        marks.decode_classmarks(ie, &facade);
        return;
    }
    const ASN1::BEREncoded arg(data, size);
    switch (which % 10)
    {
    case 0:
    {
        sCisDisplayInfo display;
        // Initialised before decoding because the name is examined below even if the decoder
        // stores nothing.
        LNQTM::initCisDisplayInfo(display);
        LNQTM::ClassmarkData marks;
        PNSF_IE pnsf(0);
        Q931::CauseIE cause(Q931::LOC_USER, 16);
        LNQTM::cSIPQ_NumberFields fields;
        bool notification = false;
        int found = 0;
        LNQTM::decode_lintraN(arg, &facade, notification, &fields, 0x3F, &display, found, &marks, &pnsf, &cause);
        // The search is limited to the array's size, so a name without a terminator is detected
        // without reading beyond it.
        if (std::memchr(display.m_nameInfo.m_name, 0, sizeof display.m_nameInfo.m_name) == nullptr)
            std::abort();
        break;
    }
    case 1:
    {
        int cause = 0;
        bool warning = false;
        LNQTM::decode_SipHeaderTransport(arg, cause, warning, &facade);
        break;
    }
    case 2:
    {
        int level = 0;
        LNQTM::decodeImpactLevelInv(arg, &facade, level);
        break;
    }
    case 3:
    {
        sCisDisplayInfo chief;
        sCisDisplayInfo secretary;
        LNQTM::decodeChiefSecretaryInv(arg, &facade, chief, secretary);
        break;
    }
    case 4:
    {
        // Zeroed records start with terminated node texts, so the check below also holds when the
        // decoder returns false without writing.
        sGIDData gid{};
        sTIDData tid{};
        LNQTM::decode_callIdentArg(arg, gid, tid, &facade);
        if (std::memchr(gid.m_node, 0, sizeof gid.m_node) == nullptr || std::memchr(tid.m_node, 0, sizeof tid.m_node) == nullptr)
            std::abort();
        break;
    }
    // Reached by digit 5. The same argument goes through both overloads; if the first throws, the
    // second does not run.
    default:
    {
        sCisDisplayInfo display;
        LNQTM::decode_partyData(arg, display, &facade);
        sCisNumInfo number{};
        LNQTM::decode_partyData(arg, number, &facade);
        break;
    }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One octet selects the decoder, and at least one must remain as its input.
    if (size < 2)
        return 0;
    // A new facade for each input keeps call state from carrying over, so a failure can be
    // reproduced from its input alone.
    cTestFacade facade;
    // Only std::logic_error and its subclasses count as a refusal; another exception type leaves
    // the function and stops the fuzzer.
    try
    {
        decodeOne(data[0], data + 1, size - 1, facade);
    }
    catch (const std::logic_error&)
    {
        // Refused input.
    }
    return 0;
}
