// Headers embedded in a contact URI: the identity among them, worked out
// once per contact, and the name-address and header-block parsers used for it.
#include "embeddedHeader.h"
#include "headerFields.h"
#include "nbase.h"
#include "sipCmnGeneric.h"
#include "spiCommon.h"
#include "spiTrace.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
void* embeddedThreadCtx()
{
    const unsigned long index = sip_pthread_self();
    return index < WIB_SPI__NUM_THREADS ? nbbThreadCtxTable[index] : nullptr;
}

int hexValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// Characters that end a header name when written without "=".
bool endsName(char ch)
{
    return std::strchr(" %()<>@,;:\\\"/[]?={}\t", ch) != nullptr && ch != '\0';
}

// Longest identity value copied out of an embedded header.
constexpr int kMaxIdentityLength = 799;
} // namespace

int reFormatEmbeddedHeader(std::string& text)
{
    if (text.empty())
        return 0;
    std::string out;
    out.reserve(text.size() + 200);
    bool inValue = false;
    for (const char ch : text)
    {
        if (ch == '&')
        {
            out += "\r\n";
            inValue = false;
        }
        else if (!inValue && ch == '=')
        {
            out += ':';
            inValue = true;
        }
        else
        {
            if (!inValue && endsName(ch))
                inValue = true;
            out += ch;
        }
    }
    out += "\r\n\r\n";
    text.swap(out);
    return 0;
}

int unEscapeHeader(std::string& text)
{
    if (text.empty())
        return 0;
    std::string out;
    out.reserve(text.size() + 1);
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        if (text[i] == '%' && i + 2 < n)
        {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0 && hi * 16 + lo < 0x80)
            {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    // An escaped zero byte ends the text there.
    const std::size_t nul = out.find('\0');
    if (nul != std::string::npos)
        out.resize(nul);
    text.swap(out);
    return 0;
}

// ---- cEmbeddedPAI ---------------------------------------------------------------------------
void cEmbeddedPAI::init()
{
    if (m_pai == nullptr)
        return;
    delete[] m_pai->text;
    *m_pai = sEmbeddedPAI_spi{};
}

void cEmbeddedPAI::init(const char* text, int length)
{
    init();
    if (m_pai == nullptr || text == nullptr || length < 1 || length > kMaxIdentityLength)
        return;
    m_pai->length = length;
    m_pai->text = new char[static_cast<std::size_t>(length) + 1];
    std::memcpy(m_pai->text, text, static_cast<std::size_t>(length));
    m_pai->text[length] = '\0';
}

int cEmbeddedPAI::Parse()
{
    if (m_pai == nullptr)
        return 1;
    if (m_pai->parsed)
        return m_pai->result;
    m_pai->parsed = 1;
    if (m_pai->text == nullptr)
        return m_pai->result;
    cUriParser uri(m_pai->text, static_cast<unsigned>(m_pai->length));
    m_pai->result = static_cast<int32_t>(uri.status);
    if (m_pai->result == 0)
    {
        m_pai->found = 1;
        m_pai->userLength = uri.userLength;
        if (uri.userLength != 0)
            m_pai->userOffset = uri.userOffset;
        m_pai->displayNameLength = uri.displayNameLength;
        if (uri.displayNameLength != 0)
            m_pai->displayNameOffset = static_cast<int32_t>(uri.displayNameOffset);
    }
    return m_pai->result;
}

// ---- cEmbedded --------------------------------------------------------------------------------
int cEmbedded::Parse()
{
    if (m_block == nullptr)
        return 1;
    if (m_block->parsed)
        return m_block->result;
    m_block->parsed = 1;
    cEmbeddedPAI pai(&m_block->pai);
    pai.init();
    if (m_url != nullptr && !m_url->headers.empty())
    {
        m_block->found = 1;
        std::string lines = m_url->headers;
        reFormatEmbeddedHeader(lines);
        unEscapeHeader(lines);
        cParseHeader block(lines);
        m_block->result = static_cast<int32_t>(block.status);
        if (m_block->result == 0 && block.parsePAId() == 0 && block.headerText.result == 0 &&
            block.headerText.found && block.headerText.length > 0)
            pai.init(block.headerText.value, static_cast<int>(block.headerText.length));
    }
    pai.Parse();
    return m_block->result;
}

// ---- cUriParser ----------------------------------------------------------------------------------
cUriParser::cUriParser(const char* text)
{
    m_ctx = embeddedThreadCtx();
    _init(text, text != nullptr ? static_cast<unsigned>(std::strlen(text)) : 0);
    Parse();
}

cUriParser::cUriParser(const char* text, unsigned length)
{
    m_ctx = embeddedThreadCtx();
    _init(text, length);
    Parse();
}

cUriParser::~cUriParser()
{
    term();
}

void cUriParser::term()
{
    if (!m_objectsLive)
        return;
    sipp_obj_term(&m_nameAddr, SIPP_NAME_ADDR, m_ctx);
    sipp_obj_term(&m_sipUri, SIPP_SIP_URI, m_ctx);
    sipp_obj_term(&m_telUri, SIPP_TEL_URI, m_ctx);
    m_objectsLive = false;
}

void cUriParser::_init(const char* text, unsigned length)
{
    term();
    scheme = 0;
    base = wibSpiDummyCStr;
    parsedLength = 0;
    displayName = user = phoneContext = host = wibSpiDummyCStr;
    displayNameLength = userLength = phoneContextLength = 0;
    displayNameOffset = phoneContextOffset = hostLength = hostOffset = port = 0;
    userOffset = 0;
    sipp_obj_init(&m_nameAddr, SIPP_NAME_ADDR, m_ctx);
    sipp_obj_init(&m_sipUri, SIPP_SIP_URI, m_ctx);
    sipp_obj_init(&m_telUri, SIPP_TEL_URI, m_ctx);
    m_objectsLive = true;
    m_input = text;
    m_inputLength = text != nullptr ? length : 0;
    m_ipv4Text[0] = '\0';
    m_parsedFlag = 0;
    status = 1;
}

void cUriParser::init(const char* text)
{
    _init(text, text != nullptr ? static_cast<unsigned>(std::strlen(text)) : 0);
}

void cUriParser::init(const char* text, unsigned length)
{
    _init(text, length);
}

int cUriParser::Parse()
{
    if (m_parsedFlag)
        return static_cast<int>(status);
    m_parsedFlag = 1;
    status = 2;
    if (m_input == nullptr || m_inputLength == 0 ||
        sipp_obj_parse_text(m_input, m_inputLength, SIPP_NAME_ADDR, &m_nameAddr, m_ctx) != SIP_RC_OK)
        return 2;
    base = m_nameAddr.hdr.text;
    parsedLength = static_cast<uint32_t>(m_nameAddr.hdr.length);
    if (m_nameAddr.displayName.length != 0)
    {
        displayName = m_nameAddr.displayName.text;
        displayNameLength = static_cast<int32_t>(m_nameAddr.displayName.length);
        displayNameOffset = static_cast<uint32_t>(m_nameAddr.displayName.origin);
    }
    scheme = m_nameAddr.uri.scheme.token;
    const uint64_t uriOffset = m_nameAddr.uri.hdr.origin;
    const char* uriText = m_nameAddr.uri.hdr.text;
    const uint64_t uriLength = m_nameAddr.uri.hdr.length;
    if (scheme == SIP_TOKEN_SIP || scheme == SIP_TOKEN_SIPS)
    {
        if (sipp_obj_parse_text(uriText, uriLength, SIPP_SIP_URI, &m_sipUri, m_ctx) != SIP_RC_OK)
            return 2;
        const sipp_host& h = m_sipUri.host;
        if (h.text.length != 0)
        {
            host = h.text.text;
            hostLength = static_cast<uint32_t>(h.text.length);
            status = 0;
        }
        else if (h.type == SIPP_HOST_IPV4)
        {
            static_assert(sizeof m_ipv4Text >= 16);
            hostLength = static_cast<uint32_t>(spiIpv4Text(m_ipv4Text, h.addr));
            host = m_ipv4Text;
            status = 0;
        }
        hostOffset = static_cast<uint32_t>(uriOffset + h.text.origin);
        port = h.port;
        const sipp_parm& u = m_sipUri.user;
        if (u.length != 0)
        {
            uint64_t n = 0;
            while (n < u.length && u.text[n] != ' ' && u.text[n] != '\t' && u.text[n] != ';')
                ++n;
            if (n > 0)
            {
                user = u.text;
                userLength = static_cast<int32_t>(n);
            }
            userOffset = static_cast<int32_t>(uriOffset + u.origin);
        }
        return static_cast<int>(status);
    }
    if (scheme == SIP_TOKEN_TEL)
    {
        if (sipp_obj_parse_text(uriText, uriLength, SIPP_TEL_URI, &m_telUri, m_ctx) != SIP_RC_OK)
            return 2;
        status = 0;
        const sipp_parm& num = m_telUri.number;
        user = num.text;
        userLength = static_cast<int32_t>(num.length);
        userOffset = static_cast<int32_t>(uriOffset + num.origin);
        // A global number keeps its plus sign.
        if (num.origin > 0 && m_telUri.hdr.text[num.origin - 1] == '+')
        {
            --user;
            ++userLength;
            --userOffset;
        }
        if (m_telUri.phoneContext.length != 0)
        {
            phoneContext = m_telUri.phoneContext.text;
            phoneContextLength = static_cast<int32_t>(m_telUri.phoneContext.length);
            phoneContextOffset = static_cast<uint32_t>(uriOffset + m_telUri.phoneContext.origin);
        }
        return 0;
    }
    return 2;
}

// ---- cParseHeader -----------------------------------------------------------------------------------
cParseHeader::cParseHeader(const std::string& text)
{
    m_ctx = embeddedThreadCtx();
    std::memset(&m_parseStruct, 0, sizeof(m_parseStruct));
    sipm_init_parse_struct(&m_parseStruct, m_ctx);
    init(text);
    if (!text.empty())
        Parse();
}

cParseHeader::~cParseHeader()
{
    release();
}

void cParseHeader::release()
{
    spiReleaseMessage(m_msgBuf, m_parseStruct, m_ctx);
}

void cParseHeader::init(const std::string& text)
{
    m_input = text.empty() ? nullptr : text.data();
    m_inputLength = static_cast<uint32_t>(text.size());
    m_parsedFlag = 0;
    headerText = sHeaderText_spi{};
    status = 1;
    release();
    std::memset(&m_parseStruct, 0, sizeof(m_parseStruct));
    sipm_init_parse_struct(&m_parseStruct, m_ctx);
    static const char kStatusLine[] = "SIP/2.0 200 OK\r\n";
    const std::size_t lineLength = sizeof(kStatusLine) - 1;
    sip_ips* buf = nbb_get_buffer(216, text.size() + lineLength, NBB_BUF_FLAGS_DEFAULT, m_ctx);
    if (buf == nullptr)
    {
        SPI_TRACE(SPI_TRC_ERROR, "NBB_GET_BUFFER returns NULL\n");
        return;
    }
    const std::size_t headerEnd = buf->format ? NBB_BUFFER_HEADER_SIZE : NBB_BUFFER_BASE_HEADER_SIZE;
    std::memset(reinterpret_cast<uint8_t*>(buf) + headerEnd, 0, buf->ctrl_size - headerEnd);
    std::memcpy(buf->data, kStatusLine, lineLength);
    if (!text.empty())
        std::memcpy(buf->data + lineLength, text.data(), text.size());
    buf->data_start = 0;
    buf->data_len = text.size() + lineLength;
    buf->type = 0;
    m_parseStruct.flags = SIPM_FLAG_ONE_MESSAGE | SIPM_FLAG_COMPLETE;
    sipm_queue_buffer(&m_parseStruct, buf);
}

int cParseHeader::Parse()
{
    if (m_parsedFlag)
        return static_cast<int>(status);
    m_parsedFlag = 1;
    status = 2;
    const int rc = sipm_parse_message(&m_parseStruct, m_ctx);
    m_msgBuf = m_parseStruct.msg;
    m_parseStruct.msg = nullptr;  // owned by m_msgBuf from here on
    switch (rc)
    {
    case SIP_RC_OK:
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "SIPM_PARSE_MESSAGE succeeded.");
        status = 0;
        break;
    case SIP_RC_DISCARDED:
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "message trunked\n");
        status = 0;
        break;
    case SIP_RC_SYNTAX:
        SPI_TRACE(SPI_TRC_ERROR, "message has syntax error\n");
        break;
    case SIP_RC_INCOMPLETE:
        SPI_TRACE(SPI_TRC_ERROR, "message incomplete\n");
        break;
    default:
        SPI_TRACE(SPI_TRC_ERROR, "unexpected error in SIPM_PARSE_MESSAGE, ret_code: %d\n", rc);
        status = 1;
        break;
    }
    return static_cast<int>(status);
}

int cParseHeader::parseText(sHeaderText_spi& rec, uint64_t token)
{
    rec.parsed = 1;
    rec.found = 0;
    rec.value = wibSpiDummyCStr;
    rec.length = 0;
    if (m_msgBuf == nullptr || status != 0)
        return 0;
    const uint64_t e = sipm_header_find(m_msgBuf, SIPM_HEADERS_OFFSET, token, m_ctx);
    if (e == 0)
        return 0;
    rec.found = 1;
    const auto* he = sipm_at<sipm_header_entry>(m_msgBuf, e);
    if (he->value.length == 0)
        return 0;
    // The value stays in the message buffer, which lives as long as this object.
    rec.value = he->value.token != 0 ? sip_token_encoding(0, he->value.token, m_ctx)
                                     : sipm_parm_text(m_msgBuf, &he->value);
    rec.length = static_cast<uint32_t>(he->value.length);
    return 0;
}

int cParseHeader::parsePAId()
{
    if (!headerText.parsed)
        headerText.result = static_cast<uint32_t>(parseText(headerText, SIP_TOKEN_P_ASSERTED_IDENTITY));
    return 0;
}

int cParseHeader::getPAIdLen()
{
    if (!m_parsedFlag)
        Parse();
    parsePAId();
    return static_cast<int>(headerText.length);
}

// ---- cSip access to the blocks -------------------------------------------------------------------------
cEmbedded cSip::getContactEmbedded(int index)
{
    if (m_pi == nullptr)
        return cEmbedded(nullptr, nullptr);
    sContact_spi& c = m_pi->contact;
    if (index >= 0 && index < SPI_MAX_CONTACTS && index < c.count && c.items[index] != nullptr)
    {
        if (c.embedded[index] == nullptr)
            c.embedded[index] = new sEmbeddedHdr_spi;
        return cEmbedded(c.embedded[index], c.items[index]->uri.sipUrl);
    }
    if (c.noEmbedded == nullptr)
        c.noEmbedded = new sEmbeddedHdr_spi;
    return cEmbedded(c.noEmbedded, nullptr);
}

cEmbeddedPAI cSip::getContactEmbedPAI(int index)
{
    sEmbeddedHdr_spi* block = getContactEmbedded(index).get();
    return cEmbeddedPAI(block != nullptr ? &block->pai : nullptr);
}
