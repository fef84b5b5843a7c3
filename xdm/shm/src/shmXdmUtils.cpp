#include "XdmShmRegUtil.h"

#include "RssSubscriber.h"
#include "XdmTracing.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace XDM
{
namespace
{
using tRange = XdmShmXmlParser::tRange;

#define RTRACE(function, text, ...)                                                                            \
    do                                                                                                         \
    {                                                                                                          \
        if (XdmTracing::isActive(AUC_DEBUG_INFO))                                                              \
            XdmTracing::traceDirect(AUC_DEBUG_INFO, "%s:%d> " text, "XdmShmRegUtil::" function,                \
                                    __LINE__ __VA_OPT__(, ) __VA_ARGS__);                                      \
    } while (0)

// The document with the content of every key element (any case) masked.
std::string maskedDocument(const char* document)
{
    std::string text(document);
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (std::size_t at = upper.find("<KEY>"); at != std::string::npos; at = upper.find("<KEY>", at + 1))
    {
        const std::size_t first = at + 5;
        const std::size_t end = upper.find("</KEY>", first);
        for (std::size_t i = first; i < (end == std::string::npos ? text.size() : end); ++i)
            text[i] = '*';
    }
    return text;
}

const char* truth(bool b) { return b ? "true" : "false"; }
} // namespace

void XdmShmRegUtil::processRequestType(const std::string& text, const tRange& request, XdmDataSyncReqResult_t& outcome,
                                       int storedSeqId)
{
    outcome.m_present = true;
    int seqId = 0;
    if (!XdmShmXmlParser::getId(text, request, seqId))
    {
        RTRACE("processRequestType", "Failed to parse subs sequenceId, using default");
        seqId = 0;
    }
    RTRACE("processRequestType", "Comparing seqId=%d to rssSeqId=%d", seqId, storedSeqId);
    outcome.m_idMismatch = seqId != storedSeqId;
}

int XdmShmRegUtil::processEncryption(const std::string& text, const tRange& request, ShmEpEncrypt& enc,
                                     XdmCapabilitiesResult_t& result, bool& addKeyId)
{
    addKeyId = false;
    int rc = RESULT_DONE;
    if (enc.m_endpointId > 0)
    {
        ShmEpEncrypt stored;
        const bool found = ShmEpEncryptTblModifier::getEpEncrypt(enc.m_endpointId, stored);
        if (!found)
            stored = ShmEpEncrypt();
        tRange encRange;
        if (XdmShmXmlParser::isolateTags("<ENC>", "</ENC>", text, encRange, request.first) == std::string::npos)
            result.m_da.m_errorCode = 4;
        else
        {
            if (!XdmShmXmlParser::getId(text, encRange, enc.m_keyId))
                RTRACE("processEncryption", "Failed to parse encryption sequenceId, using default");
            if (found && enc.m_keyId == stored.m_keyId)
                addKeyId = true;
            std::string key;
            if (XdmShmXmlParser::getString("<KEY>", "</KEY>", text, request, key) && key.size() <= MAX_KEY_TEXT)
                enc.m_keyText = key;
            else
                RTRACE("processEncryption", "Failed to parse key");
            if (!XdmShmXmlParser::getNumber("<ALG>", "</ALG>", text, request, enc.m_algorithm))
                RTRACE("processEncryption", "Failed to parse algorithm value");
            bool store = false;
            if (enc.m_keyId > 0)
            {
                const bool hasText = !enc.m_keyText.empty();
                if (hasText && enc.m_algorithm == 0)
                {
                    store = true;
                    result.m_da.m_errorCode = 0;
                }
                else if (enc.m_keyId == stored.m_keyId)
                    store = false;
                else if (hasText)
                {
                    enc.m_keyText.clear();
                    store = true;
                    rc = RESULT_KEY_NOT_STORED;
                }
                else
                    store = true;
            }
            else if (enc.m_keyId == 0)
            {
                if (!enc.m_keyText.empty())
                    result.m_da.m_errorCode = 4;
                else if (stored.m_keyId != 0 && stored.m_keyText.empty())
                    result.m_da.m_errorCode = 6;
            }
            if (store && !ShmEpEncryptTblModifier::modifyEpEncrypt(enc))
                RTRACE("processEncryption", "Failed to update endpoint encryption data for epId=%d", enc.m_endpointId);
        }
    }
    RTRACE("processEncryption", "addKeySeqIdToCaps(%d): %d", addKeyId ? 1 : 0, enc.m_keyId);
    return rc;
}

int XdmShmRegUtil::analyzeAndReturnCapabilities(int subsProfileId, const char* document,
                                                XdmCapabilitiesResult_t& result)
{
    if (document == nullptr)
        document = "";
    if (XdmTracing::isActive(AUC_DEBUG_INFO))
        XdmTracing::traceDirect(AUC_DEBUG_INFO, "%s:%d> subsId=%d, xml=%s",
                                "XdmShmRegUtil::analyzeAndReturnCapabilities", __LINE__, subsProfileId,
                                maskedDocument(document).c_str());
    std::string text;
    XdmShmXmlParser::normalize(document, std::strlen(document), text);
    ShmEpEncrypt enc;
    bool addKeyId = false;
    int rc = RESULT_DONE;
    tRange config;
    if (XdmShmXmlParser::isolateTags("<X-TRAMO-CONFIG>", "</X-TRAMO-CONFIG>", text, config, 0) == std::string::npos)
    {
        RTRACE("analyzeAndReturnCapabilities", "X-TRAMO-CONFIG tag not found");
        rc = RESULT_NO_CONFIG;
    }
    else
    {
        result.m_subs.m_errorCode = 4;
        result.m_da.m_errorCode = 4;
        result.m_endpointId = 0;
        XLA::XlaEpInfoReplyMsg reply;
        RSS::SubscriberSvc rec;
        rec.m_SubscriberIndex = subsProfileId;
        uint32_t subSeqId = 0;
        uint32_t sipSeqId = 0;
        if (RSS::SubSvcTblModifier::getSequenceIds(rec, subSeqId, sipSeqId) == RSS::RSS_OK)
            RTRACE("analyzeAndReturnCapabilities", "subProfId=%d: subSeqId=%d, supSipSeqId=%d", subsProfileId,
                   static_cast<int>(subSeqId), static_cast<int>(sipSeqId));
        else
        {
            subSeqId = sipSeqId = 0;
            RTRACE("analyzeAndReturnCapabilities", "Cannot retrieve subscriber data for subProfId=%d", subsProfileId);
        }
        tRange request;
        std::size_t from = config.first;
        while (XdmShmXmlParser::isolateTags("<REQ>", "</REQ>", text, request, from) != std::string::npos)
        {
            std::string type;
            XdmShmXmlParser::getString("<TYPE>", "</TYPE>", text, request, type);
            std::transform(type.begin(), type.end(), type.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            RTRACE("analyzeAndReturnCapabilities", "Request type = %s", type.c_str());
            if (type == "subs")
            {
                result.m_subs.m_errorCode = 0;
                processRequestType(text, request, result.m_subs, static_cast<int>(subSeqId));
            }
            else if (type == "da")
            {
                processRequestType(text, request, result.m_da, static_cast<int>(sipSeqId));
                std::string alias;
                if (XdmShmXmlParser::getString("<IAM>", "</IAM>", text, request, alias))
                {
                    XLA::XlaEpInfoReqMsg ask;
                    std::memcpy(ask.m_requester, "analyzeAndRetur", sizeof(ask.m_requester) - 1);
                    ask.addAlias(alias.c_str());
                    XLA::XlaEpInfoReplyMsg found;
                    XLA::xlaGetEpInfo(ask, found);
                    if (found.m_returnCode == 0 && found.m_epProfileId == subsProfileId)
                    {
                        reply = found;
                        result.m_endpointId = reply.m_epId;
                        result.m_endpointData = reply;
                        result.m_da.m_errorCode = 0;
                    }
                    else
                    {
                        // Unknown, or an endpoint of another subscriber: no
                        // key is stored for it.
                        RTRACE("analyzeAndReturnCapabilities", "Did not find endpoint for alias %s", alias.c_str());
                        result.m_da.m_errorCode = 4;
                    }
                }
                else
                {
                    RTRACE("analyzeAndReturnCapabilities", "IAM tag not found");
                    result.m_da.m_errorCode = 4;
                }
                enc.m_endpointId = reply.m_epId;
                rc = processEncryption(text, request, enc, result, addKeyId);
            }
            from = request.second;
        }
        if (result.m_subs.m_present && !result.m_da.m_present)
            result.m_da.m_errorCode = 0;
        if (!result.m_subs.m_present && !result.m_da.m_present)
        {
            RTRACE("analyzeAndReturnCapabilities", "No valid request found");
            rc = RESULT_NO_REQUEST;
        }
    }
    result.m_capabilities = "<CAPS><TYPE>subs+da</TYPE>";
    if (addKeyId)
        result.m_capabilities += "<ENC><ID>" + std::to_string(enc.m_keyId) + "</ID></ENC>";
    result.m_capabilities += "</CAPS>";
    RTRACE("analyzeAndReturnCapabilities", "rc=%d: SUBS{present=%s,idMism=%s},DA{present=%s,idMism=%s,ec=%d}", rc,
           truth(result.m_subs.m_present), truth(result.m_subs.m_idMismatch), truth(result.m_da.m_present),
           truth(result.m_da.m_idMismatch), result.m_da.m_errorCode);
    RTRACE("analyzeAndReturnCapabilities", "CAPS{%s}", result.m_capabilities.c_str());
    return rc;
}
} // namespace XDM
