// The capability analysis of a registering endpoint: it reads the small
// configuration document the endpoint sends ("<X-TRAMO-CONFIG>" with "<REQ>"
// requests of type "subs" and "da"), compares the data versions the endpoint
// holds with those stored for its subscriber profile, finds the endpoint by
// the alias it names, records the encryption key it announces in the
// endpoint-encryption table, and answers with the comparison results and a
// short "<CAPS>" text.
//
// The document comes from the device: tags are searched within the text
// only, a number keeps the low 32 bits of its long conversion, a key text
// longer than MAX_KEY_TEXT counts as missing, and key texts never reach a trace. A
// key is stored only for an endpoint of the subscriber profile the caller
// names: an alias of another subscriber's endpoint fails the "da" request.
#pragma once

#include "ShmEpEncryptTbl.h"
#include "XlaEpInfo.h"

#include <cstddef>
#include <string>
#include <utility>

namespace XDM
{
struct XdmDataSyncReqResult_t
{
    bool m_present = false;
    bool m_idMismatch = false;
    int m_errorCode = 0;  // 0 none; 4 not served; 6 no key announced, stored key id without text
};

struct XdmCapabilitiesResult_t
{
    XdmDataSyncReqResult_t m_subs;
    XdmDataSyncReqResult_t m_da;
    std::string m_capabilities;
    int m_endpointId = 0;
    XLA::EndpointData m_endpointData;
};

// A minimal tag scanner: plain substring searches on a normalised text (tags
// upper-cased); no XML parser.
class XdmShmXmlParser
{
public:
    // (first character of the content, position of the closing tag)
    using tRange = std::pair<std::size_t, std::size_t>;

    static void normalize(const char* text, std::size_t length, std::string& out);
    // The content's first position, or std::string::npos.
    static std::size_t isolateTags(const char* open, const char* close, const std::string& text, tRange& range,
                                   std::size_t start);
    // Searches from range.first.
    static bool getString(const char* open, const char* close, const std::string& text, const tRange& range,
                          std::string& value);
    // A decimal number (leading blanks and sign, up to the first non-digit;
    // no digits give 0), converted as a long and cut to its low 32 bits.
    static bool getNumber(const char* open, const char* close, const std::string& text, const tRange& range,
                          int& value);
    static bool getId(const std::string& text, const tRange& range, int& value);
};

class XdmShmRegUtil
{
public:
    static constexpr int RESULT_DONE = 0;
    static constexpr int RESULT_NO_CONFIG = 3;
    static constexpr int RESULT_NO_REQUEST = 4;
    static constexpr int RESULT_KEY_NOT_STORED = 256;
    static constexpr std::size_t MAX_KEY_TEXT = 1024;

    static void processRequestType(const std::string& text, const XdmShmXmlParser::tRange& request,
                                   XdmDataSyncReqResult_t& outcome, int storedSeqId);
    static int processEncryption(const std::string& text, const XdmShmXmlParser::tRange& request,
                                 ShmEpEncrypt& encryption, XdmCapabilitiesResult_t& result, bool& addKeyId);
    // 0 done, 3 no configuration element, 4 no request, 256 a key text with a
    // new key id and an algorithm other than 0 was not stored.
    static int analyzeAndReturnCapabilities(int subsProfileId, const char* document, XdmCapabilitiesResult_t& result);
};
} // namespace XDM
