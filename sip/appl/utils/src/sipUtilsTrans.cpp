// Transparency data in call-engine messages: the item of PDU data type 11,
// the older header-line form of type 0, and the recording flags.
#include "sipUtils.h"

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceFacility.h"
#include "UceInformation.h"
#include "UceMediaInfo.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipTrace.h"
#include "transParamPdu.h"

#include <cstring>
#include <strings.h>
#include <vector>

namespace
{
// Reader buffer of an item of type 11: count, entries and text.
constexpr std::size_t kReadBufferSize = 4104;
// Data types of the PDU items used here. Types 11 and 0 carry headers as data, 42 and 43 tell
// something by their presence alone, and 70 and 71 hold an integer read as a flag.
constexpr uint16_t kTypeTransparency = 11;
constexpr uint16_t kTypeOldTransparency = 0;
constexpr uint16_t kTypeMediaTag = 42;
constexpr uint16_t kTypeVideoTag = 43;
constexpr uint16_t kTypeRecordingIndicator = 70;
constexpr uint16_t kTypeRecordAware = 71;

// A header line beginning and the number under which the whole line is stored.
struct sOldHeader
{
    const char* prefix;
    uint32_t number;
};
// Matched on the line's beginning, ignoring case, in this order.
constexpr sOldHeader kOldHeaders[] = {
    {"ACCEPT-ENCODING", 2}, {"ACCEPT-LANGUAGE", 3}, {"ACCEPT", 1},        {"ALLOW", 60},
    {"CALL-INFO", 6},       {"CONTENT-DISPOSITION", 61}, {"CONTENT-ENCODING", 62}, {"E:", 62},
    {"CONTENT-LANGUAGE", 63}, {"ERROR-INFO", 52},  {"EVENT", 12},         {"EXPIRES", 66},
    {"IN-REPLY-TO", 43},    {"MIME-VERSION", 14},  {"ORGANIZATION", 16},  {"PRIORITY", 45},
    {"PROXY-REQUIRE", 47},  {"RECORD-ROUTE", 22},  {"REFER-TO", 39},      {"REFERRED-BY", 40},
    {"ROUTE", 49},          {"REPLY-TO", 23},      {"REQUESTED-BY", 42},  {"REQUIRE", 24},
    {"SERVER", 56},         {"SUBJECT", 51},       {"S:", 51},            {"TIMESTAMP", 30},
    {"USER-AGENT", 32},     {"UNSUPPORTED", 57},   {"SUPPORTED", 29},     {"CISCO-GUID", 34},
    {"P-PREFERRED-IDENTITY", 69}, {"X-VUVI-COFID", 77},
};
// Number for a line that matches no entry, so that unknown headers are kept too.
constexpr uint32_t kOtherHeader = 79;

// The first matching prefix wins, so a longer name must stand before its own beginning:
// "Accept-Language: en" gives 3, but would give 1 if ACCEPT came first. The colon in "E:" and "S:"
// keeps these short forms from matching names such as Event or Server.
uint32_t oldHeaderNumber(const std::string& line)
{
    for (const sOldHeader& h : kOldHeaders)
        if (strncasecmp(line.c_str(), h.prefix, std::strlen(h.prefix)) == 0)
            return h.number;
    return kOtherHeader;
}

// The cast holds only when T is the real type of the message, so sipGetPduPtr chooses T by the
// message id. A PDU length of 0 gives null, and callers need no length test of their own.
template <typename T>
cUcePduInfo* pduOf(cUceBaseMsg* msg)
{
    T* m = reinterpret_cast<T*>(msg);
    return m->m_pduLength != 0 ? &m->m_pduInfo : nullptr;
}

// True only when the item is there, can be read and is not zero; a missing item and a stored zero
// look the same to the caller.
bool readIntFlag(cUceBaseMsg* msg, uint16_t type)
{
    if (msg == nullptr)
        return false;
    // Only these three messages are asked for the flags; for others the answer is false even when
    // they carry a PDU.
    switch (msg->m_messageId)
    {
    case UCE_MSGTYPE_ANSWER:
    case UCE_MSGTYPE_MEDIAINFO:
    case UCE_MSGTYPE_SETUP: break;
    default: return false;
    }
    cUcePduInfo* pdu = sipGetPduPtr(msg);
    if (pdu == nullptr || !pdu->hasDataType(type))
        return false;
    int32_t value = 0;
    // Tells readData how much room value has.
    uint16_t len = sizeof(value);
    if (pdu->readData(&value, len, type) != 0)
        return false;
    return value != 0;
}
} // namespace

// Cuts the text at each CRLF and stores every line whole, header name included: "Subject:
// hi\r\nPriority: urgent\r\n" is stored under 51 and 45. The result is 1 in every case, also for
// empty input, so it does not tell whether anything was stored.
int cSipTransParamPDU::deserilziseOldHeader(const char* text, int length)
{
    if (text == nullptr || length <= 0 || *text == '\0')
        return 1;
    // Ends at the given length or at the first NUL, whichever comes first, so the text need not be
    // terminated.
    const std::string all(text, strnlen(text, static_cast<std::size_t>(length)));
    std::size_t pos = 0;
    while (pos < all.size())
    {
        const std::size_t eol = all.find("\r\n", pos);
        if (eol == std::string::npos)
            break;  // a last line without its line end is not stored
        const std::string line = all.substr(pos, eol - pos);
        add(oldHeaderNumber(line), line);
        pos = eol + 2;
    }
    return 1;
}

// Returns 1 only when the transparency item was written. On 0 the PDU may still have gained audio
// or video items, since these are added first and do not depend on the parameters.
int writeTransParamPDU(cUcePduInfo* pdu, cSip* sip, unsigned int& pduLength)
{
    if (sip == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "pSipObj=NULL");
        return 0;
    }
    if (pdu == nullptr)
        return 0;
    if (sipCmnControl.getAsSipAppliance())
    {
        sip->contact_iter_begin();
        // An if and not a loop, as only the first Contact counts.
        if (sip->contact_iter_not_done())
        {
            // Feature tags of the top Contact; failures to add them are ignored.
            for (sip->contact_iter_param_iter_begin(); sip->contact_iter_param_iter_not_done();)
            {
                const sParam_spi_t& p = sip->contact_iter_param_iter_get_param();
                const std::string name = p.name;
                // The items have no content; their type alone says that the tag was present. Names
                // are compared exactly, in lower case.
                if (name == "audio")
                    pdu->addData("", 0, static_cast<cUcePduInfo::ePduDataType>(kTypeMediaTag), pduLength);
                else if (name == "video")
                    pdu->addData("", 0, static_cast<cUcePduInfo::ePduDataType>(kTypeVideoTag), pduLength);
            }
        }
    }
    cSipTransParamPDU& params = sip->transHeaderPDU();
    if (params.getCount() <= 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "pSipObj->transHeaderPDU.getCount()<=0");
        return 0;
    }
    // Looked up for the trace only. It uses find because operator[] would insert an empty entry,
    // which would then be encoded with the others.
    const auto contact = params.m_params.find(0x70006);
    if (contact != params.m_params.end())
        SIP_TRACE(SIP_TRC_DETAIL, "Just before serialization: Transparent PDU found for Contact: %s",
                  contact->second.c_str());
    else
        SIP_TRACE(SIP_TRC_DETAIL, "Just before serialization: Transparent PDU NOT found for Contact");

    return encodeTransParamItem(params, pdu, pduLength) ? 1 : 0;
}

// Writes all parameters as one item, or none. Example: "ab" and "cde" need 3 + 4 = 7 bytes of text
// and 4 + 16 + 7 + 1 = 28 in total; the text is "ab;cde;" and the entries have offsets 0 and 3 and
// lengths 2 and 3.
bool encodeTransParamItem(const cSipTransParamPDU& params, cUcePduInfo* pdu, unsigned int& pduLength)
{
    // count, n entries {key, offset, length}, the values each followed by
    // ';', a NUL. Every field must fit its 16-bit width.
    const std::size_t n = params.m_params.size();
    std::size_t textLen = 0;
    for (const auto& kv : params.m_params)
    {
        if (textLen > 0xFFFF || kv.second.size() > 0xFFFF)
        {
            SIP_TRACE(SIP_TRC_ERROR, "ERROR: cannot add Paramter/Headers to PDU data, len=%zu", textLen);
            return false;
        }
        textLen += kv.second.size() + 1;
    }
    const std::size_t total = 4 + 8 * n + textLen + 1;
    // This limit also makes the later casts to 16 bits exact, since each offset and length is
    // smaller than the total.
    if (total > 0xFFFF)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: cannot add Paramter/Headers to PDU data, len=%zu", total);
        return false;
    }
    // Filled with zeros, so the last byte is already the closing NUL and is not written again.
    std::vector<uint8_t> item(total, 0);
    const int32_t count = static_cast<int32_t>(n);
    std::memcpy(item.data(), &count, 4);
    uint8_t* entry = item.data() + 4;
    uint8_t* text = entry + 8 * n;
    uint16_t offset = 0;
    for (const auto& kv : params.m_params)
    {
        const uint32_t key = kv.first;
        const uint16_t len = static_cast<uint16_t>(kv.second.size());
        // Copied bytewise, as the item is a plain byte buffer; numbers keep the byte order of the
        // machine, and readTransParamPDU reads them the same way.
        std::memcpy(entry, &key, 4);
        std::memcpy(entry + 4, &offset, 2);
        std::memcpy(entry + 6, &len, 2);
        entry += 8;
        std::memcpy(text + offset, kv.second.data(), len);
        text[offset + len] = ';';
        // Steps over the value and its ';', which the stored length does not count.
        offset = static_cast<uint16_t>(offset + len + 1);
    }
    if (pdu->addData(item.data(), static_cast<uint16_t>(total),
                     static_cast<cUcePduInfo::ePduDataType>(kTypeTransparency), pduLength) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: cannot add Paramter/Headers to PDU data, len=%zu", total);
        return false;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "INFO: Copying Paramater/Headers  into PDU, len=%zu", total);
    return true;
}

// Takes the item of type 11 when there is one and the older type 0 only when there is none; a
// refused type 11 item does not lead to the older form. False means that nothing was added to out.
bool readTransParamPDU(cUcePduInfo* pdu, cSipTransParamPDU& out)
{
    if (pdu == nullptr)
        return false;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (pdu->getPduItem(kTypeTransparency, &data, &length) == 0)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "INFO: using new transparency message. length = %u", length);
        // Outside data: the item, its count and every entry must lie within
        // the bytes given; a damaged item is refused whole.
        if (length > kReadBufferSize || length < 4)
        {
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:transparency item of %u bytes refused", length);
            return false;
        }
        int32_t count = 0;
        std::memcpy(&count, data, 4);
        // A negative count is read as no entries; the call then succeeds and adds nothing.
        if (count < 0)
            count = 0;
        // Computed in 64 bits so that a huge count cannot wrap and pass. With 28 bytes and a count
        // of 2, 20 bytes are taken and 8 are left for the text.
        if (static_cast<uint64_t>(count) * 8 + 4 > length)
        {
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:transparency item count %d does not fit %u bytes", count, length);
            return false;
        }
        const uint8_t* text = data + 4 + 8 * static_cast<std::size_t>(count);
        const std::size_t textLen = length - 4 - 8 * static_cast<std::size_t>(count);
        // Entries are gathered here first, so that a bad entry found late leaves out unchanged.
        // When a key occurs twice, the later entry stays.
        std::map<uint32_t, std::string> read;
        for (int32_t i = 0; i < count; ++i)
        {
            const uint8_t* e = data + 4 + 8 * static_cast<std::size_t>(i);
            uint32_t key = 0;
            uint16_t off = 0;
            uint16_t len = 0;
            std::memcpy(&key, e, 4);
            std::memcpy(&off, e + 4, 2);
            std::memcpy(&len, e + 6, 2);
            // The sum is made in size_t; in 16 bits an offset of 65535 with a length of 2 would
            // wrap to 1 and pass.
            if (static_cast<std::size_t>(off) + len > textLen)
            {
                SIP_TRACE(SIP_TRC_ERROR, "LVL1:transparency entry %d reaches past the text", i);
                return false;
            }
            // Taken by offset and length, without looking for the ';', so a value may contain that
            // character itself.
            read[key] = std::string(reinterpret_cast<const char*>(text + off), len);
        }
        // Merged into out: keys already there get the new value, and other entries stay.
        for (auto& kv : read)
            out.m_params[kv.first] = std::move(kv.second);
        return true;
    }
    std::string old;
    const int rc = pdu->readData(old, kTypeOldTransparency);
    if (rc != 0)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "INFO: cannot retrieve transparency data from PDU (none is available), error=%d", rc);
        return false;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "INFO: Copying %d transparency bytes from uce message.", static_cast<int>(old.size()));
    out.deserilziseOldHeader(old.c_str(), static_cast<int>(old.size()));
    SIP_TRACE(SIP_TRC_DETAIL, "INFO: Contents of transparency part are: %s", old.c_str());
    // True as soon as the old item could be read, even if no complete line was found in it.
    return true;
}

// Finds the PDU inside a message whose layout depends on its id. The pointer leads into msg and
// lives no longer than it. Null stands for a null message, an id not listed or an empty PDU.
cUcePduInfo* sipGetPduPtr(cUceBaseMsg* msg)
{
    if (msg == nullptr)
        return nullptr;
    switch (msg->m_messageId)
    {
    case UCE_MSGTYPE_SETUP: return pduOf<cUceSetup>(msg);
    case UCE_MSGTYPE_SETUPACK: return pduOf<cUceSetupAck>(msg);
    case UCE_MSGTYPE_ADDRCOMPL: return pduOf<cUceAddrCompl>(msg);
    case UCE_MSGTYPE_ANSWER: return pduOf<cUceAnswer>(msg);
    case UCE_MSGTYPE_PROGRESS: return pduOf<cUceProgress>(msg);
    case UCE_MSGTYPE_FACILITY: return pduOf<cUceFacility>(msg);
    case UCE_MSGTYPE_MEDIAINFO: return pduOf<cUceMediaInfo>(msg);
    case UCE_MSGTYPE_RELEASE: return pduOf<cUceRelease>(msg);
    case UCE_MSGTYPE_RELEASEACK: return pduOf<cUceReleaseAck>(msg);
    case UCE_MSGTYPE_INFORMATION: return pduOf<cUceInformation>(msg);
    default: return nullptr;  // SETUPCONFIRM carries no PDU in its layout
    }
}

// False also when the message is null, of another kind or without the item.
bool sipGetRecordingIndicatorFromUce(cUceBaseMsg* msg)
{
    return readIntFlag(msg, kTypeRecordingIndicator);
}

bool sipGetRecordAwareFromUce(cUceBaseMsg* msg)
{
    return readIntFlag(msg, kTypeRecordAware);
}
