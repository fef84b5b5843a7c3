// Headers embedded in a contact URI (after its "?") and the small parsers
// used on them: cUriParser cuts a name-address into display name, user,
// host and port; cParseHeader parses a block of header lines and returns
// the value of one header.
#pragma once

#include "headerDefs.h"
#include "sipMessage.h"
#include "sipObject.h"

#include <cstdint>
#include <string>

// Turns URI headers (name=value&name=value) into header lines ending in an
// empty line; 0.
int reFormatEmbeddedHeader(std::string& text);
// Undoes %-escapes of characters below 0x80; other escapes stay as written.
int unEscapeHeader(std::string& text);

// Handle on the identity part of a contact's embedded-header block.
class cEmbeddedPAI
{
public:
    explicit cEmbeddedPAI(sEmbeddedPAI_spi* pai = nullptr) : m_pai(pai) {}
    void init();
    void init(const char* text, int length);
    int Parse();
    sEmbeddedPAI_spi* get() const { return m_pai; }

private:
    sEmbeddedPAI_spi* m_pai;
};

// Handle on a contact's embedded-header block and the contact's SIP URL.
class cEmbedded
{
public:
    cEmbedded(sEmbeddedHdr_spi* block, const SIP_URL* url) : m_block(block), m_url(url) {}
    int Parse();
    sEmbeddedHdr_spi* get() const { return m_block; }

private:
    sEmbeddedHdr_spi* m_block;
    const SIP_URL* m_url;
};

// Name-address parser: positions count from `base`, the start of the parsed
// copy of the text; unset texts point at wibSpiDummyCStr.
class cUriParser
{
public:
    explicit cUriParser(const char* text);
    cUriParser(const char* text, unsigned length);
    ~cUriParser();
    cUriParser(const cUriParser&) = delete;
    cUriParser& operator=(const cUriParser&) = delete;
    void init(const char* text);
    void init(const char* text, unsigned length);
    int Parse();

    uint64_t scheme = 0;
    const char* base = wibSpiDummyCStr;
    uint32_t parsedLength = 0;
    uint32_t status = 1;  // 1 ready, 2 parsing or failed, 0 success
    const char* displayName = wibSpiDummyCStr;
    int32_t displayNameLength = 0;
    uint32_t displayNameOffset = 0;
    const char* user = wibSpiDummyCStr;
    int32_t userLength = 0;
    int32_t userOffset = 0;
    const char* phoneContext = wibSpiDummyCStr;
    int32_t phoneContextLength = 0;
    uint32_t phoneContextOffset = 0;
    const char* host = wibSpiDummyCStr;
    uint32_t hostLength = 0;
    uint32_t hostOffset = 0;
    uint32_t port = 0;

private:
    void _init(const char* text, unsigned length);
    void term();
    uint8_t m_parsedFlag = 0;
    void* m_ctx = nullptr;
    const char* m_input = nullptr;
    uint32_t m_inputLength = 0;
    char m_ipv4Text[26] = {};
    bool m_objectsLive = false;
    sipp_name_addr m_nameAddr;
    sipp_sip_uri m_sipUri;
    sipp_tel_uri m_telUri;
};

// The value of one header found in a parsed header block.
struct sHeaderText_spi
{
    uint8_t found = 0;
    uint8_t parsed = 0;
    uint32_t result = 0;
    const char* value = wibSpiDummyCStr;
    uint32_t length = 0;
};

// Header-block parser: the lines are posed as a response and framed by the
// message parser.
class cParseHeader
{
public:
    explicit cParseHeader(const std::string& text);
    ~cParseHeader();
    cParseHeader(const cParseHeader&) = delete;
    cParseHeader& operator=(const cParseHeader&) = delete;
    void init(const std::string& text);
    int Parse();
    int parseText(sHeaderText_spi& rec, uint64_t token);
    int parsePAId();
    int getPAIdLen();

    uint32_t status = 1;  // 1 ready, 2 parsing or failed, 0 success
    sHeaderText_spi headerText;

private:
    void release();
    uint8_t m_parsedFlag = 0;
    std::string m_reserved;
    void* m_ctx = nullptr;
    const char* m_input = nullptr;
    uint32_t m_inputLength = 0;
    sipm_parse_struct m_parseStruct;
    sip_ips* m_msgBuf = nullptr;
};
