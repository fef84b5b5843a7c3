// cSip and cSipParserInfo: construction, destruction, the parse entry
// points and the collection of transparent headers.
#include "headerFields.h"
#include "nbase.h"
#include "sipCmnGeneric.h"
#include "spiCommon.h"
#include "spiParserStates.h"
#include "spiTrace.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace
{
// The error text of a header that failed: "<what failed> in <header>
// header"; a failure that left no text of its own is a syntax error.
void namedFailure(std::string& text, const char* inHeader)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (text.empty())
        text = "Syntax error";
    text += inHeader;
}
} // namespace

// ---- record destructors ------------------------------------------------------
sMedia_spi::~sMedia_spi()
{
    spiDeleteAll(items);
}

sAllowEvents_list_spi::~sAllowEvents_list_spi()
{
    spiDeleteAll(items);
}

sAuthor_spi::~sAuthor_spi()
{
    delete credentials;
    credentials = nullptr;
}

sGenericUri_spi::sGenericUri_spi()
{
    sipp_obj_init(&sipUri.uriObject, SIPP_SIP_URI, nullptr);
}

sGenericUri_spi::~sGenericUri_spi()
{
    delete telUri;
    telUri = nullptr;
    sipp_obj_term(&sipUri.uriObject, SIPP_SIP_URI, nbbCtx);
}

sUri_spi_t::~sUri_spi_t()
{
    delete offsets;
    delete sipUrl;
    delete telUrl;
}

sNameAddrList_spi::~sNameAddrList_spi()
{
    spiDeleteAll(items);
}

namespace
{
void deleteEmbedded(sEmbeddedHdr_spi*& block)
{
    if (block == nullptr)
        return;
    delete[] block->pai.text;
    delete block;
    block = nullptr;
}
} // namespace

void sContact_spi::deleteContactHeap()
{
    spiDeleteAll(items);
    for (auto*& b : embedded)
        deleteEmbedded(b);
    deleteEmbedded(noEmbedded);
}

sBodyList_spi::~sBodyList_spi()
{
    spiDeleteAll(items);
}

// ---- tmpParser -----------------------------------------------------------------
// The scratch buffer is made by whoever needs one; a message's parse needs
// none, so none is made for every message.
tmpParser::tmpParser() = default;

tmpParser::~tmpParser()
{
    std::free(buffer);
    buffer = nullptr;
}

// ---- cSipParserInfo --------------------------------------------------------------
cSipParserInfo::cSipParserInfo(void* ctx) noexcept
{
    // Everything but the last-entry half of the header index, which is read
    // only where its first-entry half is set.
    std::memset(&parseStruct, 0, offsetof(sipm_parse_struct, hdr_last));
    std::memset(&parseStruct.hdr_index_used, 0,
                sizeof(parseStruct) - offsetof(sipm_parse_struct, hdr_index_used));
    sipm_init_parse_struct(&parseStruct, ctx);
    expiresHdr.value = -1;
    sipp_obj_init(&from.addr, SIPP_NAME_ADDR, ctx);
    sipp_obj_init(&to.addr, SIPP_NAME_ADDR, ctx);
    bindContext(ctx);
}

void cSipParserInfo::bindContext(void* ctx) noexcept
{
    nbbCtx = ctx;
    requestUri.nbbCtx = ctx;
    from.uri.nbbCtx = ctx;
    to.uri.nbbCtx = ctx;
}

void cSipParserInfo::releaseVia()
{
    for (sViaEntry_spi* v : via.items)
    {
        if (v != nullptr)
        {
            spiDeleteVia(v->viaObject, nbbCtx);
            delete v;
        }
    }
    via.items.clear();
    via.numHeaders = 0;
    // No list is kept now: the next parseVia parses the headers.
    via.parsed = 0;
    via.present = 0;
}

cSipParserInfo::~cSipParserInfo()
{
    releaseVia();
    sipp_obj_term(&from.addr, SIPP_NAME_ADDR, nbbCtx);
    sipp_obj_term(&to.addr, SIPP_NAME_ADDR, nbbCtx);
    spiReleaseMessage(msgBuf, parseStruct, nbbCtx);
    delete proxyAuthenticate.challenge;
    proxyAuthenticate.challenge = nullptr;
    delete wwwAuthenticate.challenge;
    wwwAuthenticate.challenge = nullptr;
    delete spareBody;
    delete spareContentType;
    delete spareNameAddr;
    delete spareSipUrl;
    delete spareUriOffsets;
    if (spareVia != nullptr)
    {
        spiDeleteVia(spareVia->viaObject, nbbCtx);
        delete spareVia;
    }
}

// ---- cSip ----------------------------------------------------------------------
cSip::cSip() = default;

cSip::~cSip()
{
    cleardownAll();
}

void cSip::cleardownAll()
{
    // The pointer is cleared with the object: a later call (the destructor
    // calls this too) must not free the parse results a second time.
    spiGiveParserInfo(m_pi);
    m_pi = nullptr;
}

void cSip::setNbbCtxForThread()
{
    if (m_pi == nullptr)
        return;
    const unsigned long index = sip_pthread_self();
    m_pi->nbbCtx = index < WIB_SPI__NUM_THREADS ? nbbThreadCtxTable[index] : nullptr;
}

void* cSip::getNbbCtxForThread() const
{
    return m_pi != nullptr ? m_pi->nbbCtx : nullptr;
}

void cSip::recordHeader(uint64_t token)
{
    m_pi->errHeader = token;
    m_pi->errCode = 0;
}

uint64_t cSip::findHeader(uint64_t token, uint64_t from) const
{
    if (m_pi == nullptr || m_pi->msgBuf == nullptr)
        return 0;
    // The first header of a token, asked for by nearly every query, is
    // read from the framing's index here.
    if (from == SIPM_HEADERS_OFFSET)
        return m_pi->parseStruct.hdr_first[token <= SIP_TOKEN_COUNT ? token : SIP_TOKEN_COUNT];
    return sipm_header_find_indexed(&m_pi->parseStruct, m_pi->msgBuf, from, token);
}

std::string cSip::headerValue(uint64_t entry) const
{
    const auto* e = sipm_at<sipm_header_entry>(m_pi->msgBuf, entry);
    return std::string(sipm_parm_text(m_pi->msgBuf, &e->value), e->value.length);
}

void cSip::keepText(cSpiText& out, const char* text, uint64_t length) const
{
    const sip_ips* buf = m_pi != nullptr ? m_pi->msgBuf : nullptr;
    if (buf != nullptr)
        out.set(text, length, buf->data, buf->data_size);
    else
        out.copy(std::string_view(text != nullptr ? text : "", text != nullptr ? length : 0));
}

void cSip::keepHeaderValue(cSpiText& out, uint64_t entry) const
{
    const auto* e = sipm_at<sipm_header_entry>(m_pi->msgBuf, entry);
    keepText(out, sipm_parm_text(m_pi->msgBuf, &e->value), e->value.length);
}

int cSip::parse(char* text, int length)
{
    SPI_ENTER("cSip::parse");
    try
    {
        cSipParserInfo* pi = nullptr;
        {
            const unsigned long index = sip_pthread_self();
            void* ctx = index < WIB_SPI__NUM_THREADS ? nbbThreadCtxTable[index] : nullptr;
            pi = spiTakeParserInfo(ctx);
        }
        // parse is meant to run once per object; a second call replaces the
        // earlier results instead of leaking them.
        cleardownAll();
        m_pi = pi; // made on this thread's context

        const long first = parseFirstLevel(text, length);
        if (first != 0)
        {
            SPI_EXIT("cSip::parse");
            return static_cast<int>(first);
        }
        uint32_t rc = parseTo();
        if (rc != 0)
        {
            // From is decoded as well: when it fails too, the text names
            // that failure " in From header"; the error header and code stay
            // the ones of To, which decide the answer.
            namedFailure(m_pi->errText, " in To header");
            std::string text = m_pi->errText;
            const uint64_t hdr = m_pi->errHeader;
            const int32_t code = m_pi->errCode;
            if (parseFrom() != 0)
                namedFailure(m_pi->errText, " in From header");
            else
                m_pi->errText = std::move(text);
            m_pi->errHeader = hdr;
            m_pi->errCode = code;
            SPI_EXIT("cSip::parse");
            return static_cast<int>(rc);
        }
        struct sStep
        {
            uint32_t (cSip::*op)();
            const char* suffix;
            bool resultOne;
        };
        static const sStep steps[] = {
            {&cSip::parseFrom, " in From header", false},
            {&cSip::parseCseq, " in CSeq header", true},
            {&cSip::parseMaxforwards, " in Max-Forwards header", true},
            {&cSip::parseCallId, " in Call-Id header", false},
            {&cSip::parseVia, " in Via header", false},
            {&cSip::parseContact, " in Contact header", false},
            {&cSip::parseContentLength, " in Content-Length header", false},
            {&cSip::parseContentType, " in Content-Type header", false},
        };
        for (const auto& step : steps)
        {
            rc = (this->*step.op)();
            if (rc != 0)
            {
                namedFailure(m_pi->errText, step.suffix);
                SPI_EXIT("cSip::parse");
                return step.resultOne ? 1 : static_cast<int>(rc);
            }
        }
        if (wibSpiIsMsgTrans && (wibSpiIsHdrTrans || wibSpiIsBodyTrans))
            saveTransHdrsBodies();
    }
    catch (...)
    {
        SPI_TRACE(SPI_TRC_ERROR, "parse caught an exception");
        SPI_EXIT("cSip::parse");
        return 1;
    }
    SPI_EXIT("cSip::parse");
    return 0;
}

long cSip::parseFirstLevel(char* text, int length)
{
    if (m_pi == nullptr)
        return 1;
    void* ctx = getNbbCtxForThread();
    nbb_os_failures(ctx) = 0;
    const uint64_t len = (text != nullptr && length > 0) ? static_cast<uint64_t>(length) : 0;
    // The control area holds one 88-byte entry per header value: sized from
    // the text up front, so that framing seldom has to grow (and copy) it.
    const uint64_t ctrlSize = std::min<uint64_t>(std::max<uint64_t>(SIPM_FIRST_ALLOC + len * 4, 1176), 16384);
    sip_ips* buf = nbb_get_buffer(ctrlSize, len, NBB_BUF_FLAGS_DEFAULT | NBB_BUF_FLAGS_UNCLEARED, ctx);
    if (buf == nullptr)
    {
        m_pi->errText = "Internal parsing error";
        m_pi->errHeader = 0;
        m_pi->errCode = -1;
        SPI_TRACE(SPI_TRC_ERROR, "NBB_GET_BUFFER returns NULL\n");
        return 1;
    }
    // The control area is not cleared here: framing clears the control block
    // and every entry it carves.
    if (len != 0)
        std::memcpy(buf->data, text, len);
    buf->data_start = 0;
    buf->data_len = len;
    buf->type = 0;

    sipm_parse_struct* ps = &m_pi->parseStruct;
    ps->flags = SIPM_FLAG_ONE_MESSAGE | SIPM_FLAG_COMPLETE;
    sipm_queue_buffer(ps, buf);
    const int rc = sipm_parse_message(ps, ctx);
    m_pi->msgBuf = ps->msg;
    ps->msg = nullptr; // owned by msgBuf from here on

    switch (rc)
    {
    case SIP_RC_OK:
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "SIPM_PARSE_MESSAGE succeeded.");
        return parseMethodLevel();
    case SIP_RC_SYNTAX:
        m_pi->errText = "Message has syntax error";
        m_pi->errHeader = 0;
        m_pi->errCode = -2;
        SPI_TRACE(SPI_TRC_ERROR, "message has syntax error\n");
        if (m_pi->msgBuf != nullptr)
        {
            if (m_pi->msgBuf->type >= 0x38810001 && m_pi->msgBuf->type <= 0x38810005)
            {
                const int r = parseMethodLevel();
                if (r != 0)
                    SPI_TRACE(SPI_TRC_ERROR, "error parsing the first line. return code %d.", r);
                // The failure of a request line that was still read names
                // the answer (a request address that is a URN other than an
                // emergency one is refused 416); a start line read well, or
                // one that is no request line at all, leaves the syntax error.
                if (r == 0 || m_pi->requestLineUsable == 0)
                {
                    m_pi->errText = "Message has syntax error";
                    m_pi->errHeader = 0;
                    m_pi->errCode = -2;
                }
            }
            else
            {
                SPI_TRACE(SPI_TRC_ERROR, "cannot even parse the first line");
            }
        }
        return 2;
    case SIP_RC_INCOMPLETE:
        m_pi->errText = "Message is incomplete";
        m_pi->errHeader = 0;
        m_pi->errCode = -3;
        SPI_TRACE(SPI_TRC_ERROR, "message incomplete\n");
        return 2;
    case SIP_RC_DISCARDED:
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "message trunked\n");
        return 0;
    default:
        m_pi->errText = "Internal error";
        m_pi->errHeader = 0;
        m_pi->errCode = -1;
        SPI_TRACE(SPI_TRC_ERROR, "unexpected error in SIPM_PARSE_MESSAGE, ret_code: %d\n", rc);
        return 1;
    }
}

void cSip::saveTransHdrsBodies()
{
    if (m_pi == nullptr || m_pi->msgBuf == nullptr)
        return;
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "wibSpiIsHdrTrans: %d, wibSpiIsBodyTrans: %d", wibSpiIsHdrTrans,
              wibSpiIsBodyTrans);
    const sip_ips* b = m_pi->msgBuf;
    if (wibSpiIsHdrTrans)
    {
        for (uint64_t e = sipm_header_next(b, SIPM_HEADERS_OFFSET); e != 0; e = sipm_header_next(b, e))
        {
            const auto* h = sipm_at<sipm_header_entry>(b, e);
            const uint64_t token = h->name.token < SIP_TOKEN_COUNT ? h->name.token : 0;
            SPI_TRACE(SPI_TRC_ENTRY_EXIT, "token: %d, wibSpiIsInHdrTransList: %d",
                      static_cast<int>(token), wibSpiIsInHdrTransList[token]);
            const bool take = (token != 0 && wibSpiIsInHdrTransList[token] == 1) ||
                              (token == 0 && (wibSpiIsUnknownHdrTrans || wibSpiIsUnTokenizedHdrTrans));
            if (!take)
                continue;
            m_pi->transText.append(sipm_parm_text(b, &h->name), h->name.length);
            m_pi->transText += ": ";
            m_pi->transText.append(sipm_parm_text(b, &h->value), h->value.length);
            m_pi->transText += "\r\n";
        }
    }
    const sip_ctrl_block* cb = sipm_ctrl(b);
    if (wibSpiIsBodyTrans && cb->body_len != 0)
    {
        if (m_pi->transText.size() + cb->body_len + 2 <= 2399)
        {
            m_pi->transText += "\r\n";
            m_pi->transText.append(reinterpret_cast<const char*>(b->data) + cb->body_start,
                                   cb->body_len);
        }
        else
        {
            SPI_TRACE(SPI_TRC_ENTRY_EXIT, "No enough space for body, bodyLen: %d",
                      static_cast<int>(cb->body_len));
        }
    }
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "transparent header and transparent body (if any): %s",
              m_pi->transText.c_str());
}
