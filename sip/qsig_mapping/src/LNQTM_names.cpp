// Name identification: the QSIG Name argument built from the call engine's
// display and name records and parsed back, with the name text converted
// between UTF-8 and the display character set.
#include "LnqtmConv.h"
#include "LnqtmNumbers.h"

#include "lintraTS.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <string>
#include <vector>

namespace LNQTM
{
const sIsoCharacterSet isoCharacterSet[8] = {
    {"UNKNOWN", 0},   {"ISO8859-1", 1}, {"ISO8859-2", 3}, {"ISO8859-3", 4},
    {"ISO8859-4", 5}, {"ISO8859-5", 6}, {"ISO8859-7", 7}, {"LINTRA-TS", 0},
};

namespace
{
constexpr std::size_t kNameMax = 60;
constexpr const char* kLintra = "LINTRA-TS";
// The wide text of the Lintra-TS paths is UTF-32, one wchar_t a character.
static_assert(sizeof(wchar_t) == 4);

bool iconvInto(const char* target, const char* source, const char* input, std::size_t length, char* output,
               std::size_t size)
{
    iconv_t cd = iconv_open(target, source);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    char* in = const_cast<char*>(input);
    std::size_t inLeft = length;
    char* out = output;
    std::size_t outLeft = size;
    const std::size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
    iconv_close(cd);
    return rc != static_cast<std::size_t>(-1) && inLeft == 0;
}

// The display set, ISO 8859-1 when the setting is not one of the table.
std::string displaySet(SMFacade* facade, uint8_t& code)
{
    const char* configured = facade->getDisplayCharSet();
    std::string set = configured != nullptr ? configured : "";
    if (!isValidDisplayCharSet(set.c_str(), code))
    {
        facade->Trace(SMFacade::TraceInfo, "VYT DisplayCharSet is NOT correct, use default(ISO8859-1)");
        set = "ISO8859-1";
        code = 1;
    }
    facade->Trace(SMFacade::TraceInfo, (" Display CharSet after VYT check is = " + set).c_str());
    return set;
}
// The length of the first max octets of a UTF-8 text without a
// character that starts before max and ends after it.
std::size_t utf8Whole(const char* text, std::size_t max)
{
    std::size_t start = max;
    while (start > 0 && (static_cast<uint8_t>(text[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start == 0)
        return max;
    const auto lead = static_cast<uint8_t>(text[start - 1]);
    const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return max - (start - 1) < need ? start - 1 : max;
}
}  // namespace

std::string toDisplayCharSet(const char* utf8, SMFacade* facade)
{
    uint8_t code = 1;
    const std::string set = displaySet(facade, code);
    char in[kNameMax + 1] = {};
    char out[kNameMax + 1] = {};
    if (utf8 != nullptr)
        std::strncpy(in, utf8, kNameMax);
    if (convert_characterCode(set.c_str(), "UTF-8", in, std::strlen(in) + 1, out, sizeof out) == nullptr ||
        std::memchr(out, 0, sizeof out) == nullptr)
        return std::string(in);
    facade->Trace(SMFacade::TraceInfo, "CharacterSet conversion is successful");
    return std::string(out);
}

bool isValidDisplayCharSet(const char* name, uint8_t& code)
{
    for (const sIsoCharacterSet& row : isoCharacterSet)
        if (name != nullptr && std::strcmp(row.m_name, name) == 0)
        {
            code = row.m_code;
            return true;
        }
    code = 1;
    return false;
}

std::string acceptedDisplayCharSets()
{
    std::string text;
    for (const sIsoCharacterSet& row : isoCharacterSet)
    {
        if (std::strcmp(row.m_name, "UNKNOWN") == 0)
            continue;
        if (!text.empty())
            text += ", ";
        text += row.m_name;
    }
    return text;
}

char* convert_characterCode(const char* target, const char* source, const char* input, std::size_t length,
                            char* output, std::size_t size)
{
    if (target == nullptr || source == nullptr || input == nullptr || output == nullptr)
        return nullptr;
    const bool toLintra = std::strcmp(target, kLintra) == 0;
    const bool fromLintra = std::strcmp(source, kLintra) == 0;
    if (toLintra && fromLintra)
        return nullptr;
    if (toLintra)
    {
        std::vector<wchar_t> wide(length + 1, 0);
        if (convert_characterCode("UTF-32LE", source, input, length, reinterpret_cast<char*>(wide.data()),
                                  length * sizeof(wchar_t)) == nullptr)
            return nullptr;
        return lintraTS::encode(wide.data(), output, size) ? output : nullptr;
    }
    if (fromLintra)
    {
        // Four octets of scratch an output octet: room for size - 1
        // characters and the decoder's terminator.
        std::vector<wchar_t> wide(size, 0);
        if (std::memchr(input, 0, length) == nullptr ||
            !lintraTS::decode(input, wide.data(), wide.size() * sizeof(wchar_t)))
            return nullptr;
        std::size_t n = 0;
        while (wide[n] != 0)
            ++n;
        // The wide text goes without its terminator: the callers' zeroed
        // buffers end it, and a text that fills the whole output converts.
        return iconvInto(target, "UTF-32LE", reinterpret_cast<const char*>(wide.data()), n * sizeof(wchar_t), output,
                         size)
                   ? output
                   : nullptr;
    }
    return iconvInto(target, source, input, length, output, size) ? output : nullptr;
}

bool generate_Name(eSipqNamePresentationType type, const char* name, ASN1::BEREncoded& field, SMFacade* facade)
{
    if (type == NAME_NOT_AVAILABLE || type == NAME_RESTRICTED_NULL)
    {
        field = ASN1::BEREncoded::make(static_cast<uint8_t>(0x80 | type), std::vector<uint8_t>{});
        return true;
    }
    uint8_t code = 1;
    const std::string set = displaySet(facade, code);
    char in[kNameMax + 1] = {};
    char out[kNameMax + 1] = {};
    if (name != nullptr)
        std::strncpy(in, name, kNameMax);
    // The converted text and its terminator must fit the 61 octets.
    if (convert_characterCode(set.c_str(), "UTF-8", in, std::strlen(in) + 1, out, sizeof out) == nullptr ||
        std::memchr(out, 0, sizeof out) == nullptr)
    {
        field = ASN1::BEREncoded::make(static_cast<uint8_t>(0x80 | NAME_NOT_AVAILABLE), std::vector<uint8_t>{});
        facade->Trace(SMFacade::TraceInfo, "generate_Name: convert_charCode failure, send NotAvailable Name");
        return true;
    }
    std::vector<ASN1::BEREncoded> parts{ASN1::OctetString(out)};
    if ((type == NAME_ALLOWED_EXTENDED || type == NAME_RESTRICTED_EXTENDED) && code != 0)
        parts.push_back(ASN1::Integer(code));
    field = ASN1::BEREncoded::make(static_cast<uint8_t>(0xA0 | type), parts);
    facade->Trace(SMFacade::TraceInfo, (std::string("Generated Name '") + out + "'").c_str());
    return true;
}

bool generate_NameIdentification(const sCisDisplayInfo& display, ASN1::BEREncoded& field, SMFacade* facade)
{
    eSipqNamePresentationType type = NAME_NOT_AVAILABLE;
    const sCisNameInfo& n = display.m_nameInfo;
    if (display.m_namePresent != 0)
    {
        const bool usable = n.m_outOfArea == 0 && n.m_name[0] != '\0';
        if (usable)
            type = n.m_priv != 0 ? NAME_RESTRICTED_EXTENDED : NAME_ALLOWED_EXTENDED;
        else
            type = n.m_priv != 0 ? NAME_RESTRICTED_NULL : NAME_NOT_AVAILABLE;
    }
    char name[kNameMax + 1] = {};
    std::memcpy(name, n.m_name, kNameMax);
    return generate_Name(type, name, field, facade);
}

bool generate_NameIdentification(const sGenericName& name, ASN1::BEREncoded& field, SMFacade* facade)
{
    char text[kNameMax + 1] = {};
    std::memcpy(text, name.m_name, kNameMax);
    eSipqNamePresentationType type = NAME_ALLOWED_EXTENDED;
    if (name.m_availability == 1)
        type = NAME_RESTRICTED_NULL;
    else if (name.m_availability == 0 && text[0] == '\0')
        return false;
    else
        type = name.m_presentation == 0 ? NAME_ALLOWED_EXTENDED : NAME_RESTRICTED_EXTENDED;
    return generate_Name(type, text, field, facade);
}

void parse_NameIdentificationType(const ASN1::BEREncoded& element, std::string& name, bool& present, bool& restricted,
                                  bool& notAvailable)
{
    if (element.empty())
        throw ASN1::BEREncoded::INSUFFICIENT_DATA;
    const ASN1::BEREncoded e = element.identifier() == ASN1::TAG_SEQUENCE ? element.Subfield(0) : element;
    present = true;
    name.clear();
    restricted = false;
    notAvailable = false;
    switch (e.tagNumber())
    {
    case NAME_ALLOWED_SIMPLE:
    case NAME_RESTRICTED_SIMPLE:
        name.assign(e.contents(), e.contents() + e.Length());
        restricted = e.tagNumber() == NAME_RESTRICTED_SIMPLE;
        break;
    case NAME_ALLOWED_EXTENDED:
    case NAME_RESTRICTED_EXTENDED:
    {
        const ASN1::BEREncoded data = e.Subfield(0);
        name.assign(data.contents(), data.contents() + data.Length());
        restricted = e.tagNumber() == NAME_RESTRICTED_EXTENDED;
        break;
    }
    case NAME_RESTRICTED_NULL:
        restricted = true;
        notAvailable = true;
        break;
    default: notAvailable = true; break;
    }
}

std::string receivedDisplayName(const std::string& raw, SMFacade* facade)
{
    char in[kNameMax + 1] = {};
    std::memcpy(in, raw.data(), std::min(raw.size(), kNameMax));
    uint8_t code = 1;
    const std::string set = displaySet(facade, code);
    char out[kNameMax + 1] = {};
    if (convert_characterCode("UTF-8", set.c_str(), in, std::strlen(in) + 1, out, sizeof out) == nullptr)
        return in;
    facade->Trace(SMFacade::TraceInfo, "CharacterSet conversion is successful");
    // A Lintra-TS name may fill all 61 octets in UTF-8 (its conversion
    // carries no terminator): it is cut to 60, and a character the cut
    // splits is left out whole, so that the engine gets valid UTF-8.
    std::size_t length = ::strnlen(out, sizeof out);
    if (length > kNameMax)
        length = utf8Whole(out, kNameMax);
    return std::string(out, length);
}

bool parse_NameIdentification(const ASN1::BEREncoded& element, sCisDisplayInfo& display, SMFacade* facade)
{
    std::string raw;
    bool present = false;
    bool restricted = false;
    bool notAvailable = false;
    parse_NameIdentificationType(element, raw, present, restricted, notAvailable);
    const std::string text = receivedDisplayName(raw, facade);
    sCisNameInfo& n = display.m_nameInfo;
    std::memset(n.m_name, 0, sizeof n.m_name);
    std::memcpy(n.m_name, text.data(), std::min(text.size(), kNameMax));
    n.m_priv = restricted ? 1 : 0;
    n.m_outOfArea = notAvailable ? 1 : 0;
    display.m_namePresent = present ? 1 : 0;
    return true;
}

bool parseNameArgument(const ASN1::BEREncoded& argument, sCisDisplayInfo& scratch, SMFacade* facade)
{
    initCisDisplayInfo(scratch);
    return !argument.empty() && parse_NameIdentification(ASN1::BEREncoded(argument.octets()), scratch, facade);
}

bool decode_partyData(const ASN1::BEREncoded& element, sCisDisplayInfo& display, SMFacade* facade)
{
    initCisDisplayInfo(display);
    ASN1::BEREncoded number;
    try
    {
        number = element.Subfield(0);
    }
    catch (const std::logic_error&)
    {
        facade->Trace(SMFacade::TraceError, "decode_partyData(): Invalid Format.");
        return false;
    }
    // A codec fault inside the number or the name is not caught here: it
    // reaches the operation handler's caller, which traces the operation.
    if (!DecodePresentedNumber(number, display, facade))
    {
        facade->Trace(SMFacade::TraceError, "decode_partyData(): Cannot decode the partyNumber.");
        initCisNumInfo(display.m_numInfo);
        display.m_numberPresent = 0;
        return false;
    }
    if (!element.hasSubfield(1))
    {
        facade->Trace(SMFacade::TraceInfo, "decode_partyData(): partyName does not exist!!!.");
        return true;
    }
    ASN1::BEREncoded name;
    try
    {
        const ASN1::BEREncoded tagged = element.Subfield(1);
        if (tagged.tagNumber() != 0)
            throw std::logic_error("partyName tag");
        name = tagged.Subfield(0);
    }
    catch (const std::logic_error&)
    {
        facade->Trace(SMFacade::TraceError, "decode_partyData(): Invalid Format in partyName.");
        return false;
    }
    if (!parse_NameIdentification(name, display, facade))
    {
        facade->Trace(SMFacade::TraceError, "decode_partyData(): Cannot decode the partyName.");
        initCisNameInfo(display.m_nameInfo);
        display.m_namePresent = 0;
        return false;
    }
    return true;
}

bool parse_NameIdentification(const ASN1::BEREncoded& element, sGenericName& name, SMFacade* facade)
{
    std::string raw;
    bool present = false;
    bool restricted = false;
    bool notAvailable = false;
    parse_NameIdentificationType(element, raw, present, restricted, notAvailable);
    // Converted (and traced) like every received name, an empty one too.
    const std::string text = receivedDisplayName(raw, facade);
    std::memset(name.m_name, 0, sizeof name.m_name);
    if (raw.empty())
    {
        name.m_availability = 1;
        name.m_presentation = 4;
        return true;
    }
    std::memcpy(name.m_name, text.data(), std::min(text.size(), kNameMax));
    name.m_availability = 0;
    name.m_presentation = restricted ? 1 : 0;
    return true;
}
}  // namespace LNQTM
