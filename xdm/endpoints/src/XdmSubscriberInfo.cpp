// The subscriber-information document of a registration acknowledgement.
#include "XdmSubscriberInfo.h"

#include "CryptRSA.h"
#include "RssNumplan.h"
#include "RssSubscriber.h"
#include "ShmEpEncryptTbl.h"
#include "XdmServerTrace.h"
#include "XlaEpAliases.h"
#include "XlaEpInfo.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
// The credential prefix "user:realm:" is at most this long, so that with
// the 16 bytes of A1 it fits the key's room.
constexpr std::size_t kSiMaxPrefix = 243;
constexpr std::size_t kSiPrefixBuffer = 259;
} // namespace

XdmSubscriberInfo::XdmSubscriberInfo(int requestType, int endpointProfileId, int endpointId, int requestorEndpointId,
                                     const char* userName, const char* realm, const unsigned char* a1)
{
    clear();
    populate(requestType, endpointProfileId, endpointId, requestorEndpointId, userName, realm, a1);
}

std::string XdmSubscriberInfo::escape(const char* text)
{
    std::string out;
    for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c)
        switch (*c)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += *c; break;
        }
    return out;
}

bool XdmSubscriberInfo::mayReceiveCredential(int endpointId, int requestorEndpointId)
{
    if (requestorEndpointId <= 0 || endpointId <= 0)
        return false;
    if (requestorEndpointId == endpointId)
        return true;
    XLA::XlaEpInfoReqMsg request;
    request.m_epId = endpointId;
    XLA::XlaEpInfoReplyMsg reply;
    return XLA::xlaGetEpInfo(request, reply) == 1 && reply.m_returnCode == XLA::XLA_RC_FOUND &&
           reply.m_epId == endpointId && reply.m_associatedEpId == requestorEndpointId;
}

void XdmSubscriberInfo::append(int indent, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> length=%d, adding %d: %s", "XdmSubscriberInfo::append", __LINE__,
                     static_cast<int>(m_xml.size()), n, text);
    m_xml.append(static_cast<std::size_t>(indent > 0 ? indent : 0), '\t');
    m_xml += text;
}

void XdmSubscriberInfo::populate(int requestType, int endpointProfileId, int endpointId, int requestorEndpointId,
                                 const char* userName, const char* realm, const unsigned char* a1)
{
    const char* fn = "XdmSubscriberInfo::populate";
    if (!m_xml.empty())
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> emptying the document", fn, __LINE__);
        m_xml.clear();
    }
    m_xml.reserve(1024);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> type=%d, profile=%d, endpoint=%d, requestor=%d", fn, __LINE__,
                     requestType, endpointProfileId, endpointId, requestorEndpointId);
    RSS::SubscriberSvc record;
    uint32_t firstId = 0;
    uint32_t secondId = 0;
    bool recordRead = true;
    if (requestType > 0)
    {
        record.m_SubscriberIndex = endpointProfileId;
        recordRead = RSS::SubSvcTblModifier::readSubSvcEntry(record) == RSS::RSS_OK;
        // A subscriber whose sequence ids were never stored (only the alias
        // model stores them) has ids 0, as the registrar's capability
        // analysis takes them.
        if (recordRead)
        {
            const int ids = RSS::SubSvcTblModifier::getSequenceIds(record, firstId, secondId);
            if (ids == RSS::RSS_NO_SUCH_SUBSCRIBER)
                firstId = secondId = 0;
            else
                recordRead = ids == RSS::RSS_OK;
        }
    }
    if ((requestType & REQUEST_SUBSCRIBER) != 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> subscriber section", fn, __LINE__);
        append(0, "<SUBS>\n");
        if (!recordRead)
        {
            append(1, "<E>%d</E>\n", ERROR_UNREADABLE);
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> subscriber data of profile %d not read", fn, __LINE__,
                             endpointProfileId);
        }
        else
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> subscriber record of profile %d read: bg=%.11s, npid=%d", fn,
                             __LINE__, endpointProfileId, record.m_BusinessGroupId, record.m_NumberingPlanId);
            RSS::NumplanEntry plan;
            plan.m_npid = record.m_NumberingPlanId;
            if (RSS::NumplanTblModifier::readNumplanEntry(plan) != RSS::RSS_OK)
            {
                XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> numbering plan %d not read", fn, __LINE__, plan.m_npid);
                plan.m_name[0] = '\0';
            }
            char extension[64] = {};
            RSS::SubSvcTblModifier::getSubSvcBgExt(record.m_SubscriberDN, extension, sizeof extension);
            char eci[RSS::RSS_ECI_SIZE] = {};
            RSS::SubSvcTblModifier::getSubSvcEci(record.m_SubscriberID, eci, sizeof eci);
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> bg=%.11s, npid=%d, npname=%.32s, eci=%.41s, ext=%.63s", fn,
                             __LINE__, record.m_BusinessGroupId, plan.m_npid, plan.m_name, eci, extension);
            XLA::XlaEpAliasesReqMsg request;
            request.m_epId = endpointId;
            XLA::XlaEpAliasesReplyMsg aliases;
            if (XLA::xlaGetEpAliases(request, aliases) == 1 && aliases.m_returnCode == 0)
            {
                XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> %d aliases", fn, __LINE__, aliases.m_numAliases);
                append(1, "<ID>%u</ID>\n", firstId);
                append(1, "<BGI>%s</BGI>\n", escape(record.m_BusinessGroupId).c_str());
                append(1, "<NPI>%d</NPI>\n", record.m_NumberingPlanId);
                append(1, "<NPN>%s</NPN>\n", escape(plan.m_name).c_str());
                append(1, "<ECI>%s</ECI>\n", escape(eci).c_str());
                append(1, "<EXT>%s</EXT>\n", escape(extension).c_str());
                append(1, "<ALS>");
                for (int i = 0; i < aliases.m_numAliases && i < XLA::XLA_MAX_EP_ALIASES; ++i)
                    append(0, "<AL>%s</AL>", escape(aliases.m_aliases[i]).c_str());
                append(0, "</ALS>\n");
            }
            else
            {
                append(1, "<E>%d</E>\n", ERROR_UNREADABLE);
                XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> aliases of endpoint %d not read", fn, __LINE__,
                                 endpointId);
            }
        }
        append(0, "</SUBS>\n");
    }
    if ((requestType & REQUEST_DIGEST) != 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> digest section", fn, __LINE__);
        append(0, "<DA>\n");
        ShmEpEncrypt entry;
        // Another endpoint's device gets nothing encrypted for it, and its
        // entry is not touched.
        const bool allowed = mayReceiveCredential(endpointId, requestorEndpointId);
        const bool hasEntry = allowed && ShmEpEncryptTblModifier::getEpEncrypt(requestorEndpointId, entry);
        if (!allowed)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> requestor %d is neither endpoint %d nor its associated endpoint",
                             fn, __LINE__, requestorEndpointId, endpointId);
            append(1, "<E>%d</E>\n", ERROR_NO_KEY);
        }
        else if (!hasEntry || userName == nullptr || *userName == '\0' || realm == nullptr || *realm == '\0' ||
            a1 == nullptr)
            append(1, "<E>%d</E>\n", ERROR_NO_KEY);
        else if (entry.m_keyId <= 0 || entry.m_keyText.empty())
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> inconsistent key information: id=%d, length=%d", fn,
                             __LINE__, entry.m_keyId, static_cast<int>(entry.m_keyText.size()));
            append(1, "<E>%d</E>\n", ERROR_NO_KEY);
            entry.m_keyId = 0;
            if (!ShmEpEncryptTblModifier::modifyEpEncrypt(entry))
                XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> key of endpoint %d not reset", fn, __LINE__,
                                 requestorEndpointId);
        }
        else
        {
            char prefix[kSiPrefixBuffer + 1];
            const int n = std::snprintf(prefix, sizeof prefix, "%s:%s:", userName, realm);
            if (n < 0 || static_cast<std::size_t>(n) > kSiMaxPrefix)
                append(1, "<E>%d</E>\n", ERROR_UNREADABLE);
            else
            {
                // The plain credential is never traced.
                std::vector<unsigned char> plain(prefix, prefix + n);
                plain.insert(plain.end(), a1, a1 + A1_SIZE);
                char* out = nullptr;
                int outLength = -2;
                char error[128] = {};
                int errorLength = sizeof error;
                if (CryptRSA::encrypt_string_using_public_PEM_key(
                        entry.m_keyText.data(), static_cast<int>(entry.m_keyText.size()), plain.data(),
                        static_cast<int>(plain.size()), out, outLength, error, errorLength))
                {
                    std::unique_ptr<char[]> owned(out);
                    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> encrypted %d: %.400s", fn, __LINE__, outLength, out);
                    append(1, "<ID>%u</ID>\n", secondId);
                    append(1, "<U>%s</U>\n", escape(userName).c_str());
                    append(1, "<R>%s</R>\n", escape(realm).c_str());
                    // The base64 text needs no escaping; it may exceed one append.
                    m_xml += "\t<P>";
                    m_xml += out;
                    m_xml += "</P>\n";
                }
                else
                {
                    delete[] out;
                    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> encryption failed: %s", fn, __LINE__, error);
                    append(1, "<E>%d</E>\n", ERROR_NO_KEY);
                }
                std::fill(plain.begin(), plain.end(), 0);
            }
            std::memset(prefix, 0, sizeof prefix);
        }
        append(0, "</DA>\n");
    }
}

void XdmSubscriberInfo::getXml(char*& buffer, int& length) const
{
    const char* fn = "XdmSubscriberInfo::getXml";
    if (m_xml.empty())
    {
        if (buffer == nullptr)
            length = 0;
        return;
    }
    if (buffer == nullptr && length == 0)
    {
        length = static_cast<int>(m_xml.size());
        buffer = new char[static_cast<std::size_t>(length)];
        XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> allocated %d", fn, __LINE__, length);
        std::memcpy(buffer, m_xml.data(), static_cast<std::size_t>(length));
        buffer[length - 1] = '\0';
        return;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> bytes already allocated", fn, __LINE__);
    if (buffer != nullptr && length > 0)
    {
        const std::size_t n = m_xml.size() < static_cast<std::size_t>(length) ? m_xml.size()
                                                                               : static_cast<std::size_t>(length);
        std::memset(buffer, 0, static_cast<std::size_t>(length));
        std::memcpy(buffer, m_xml.data(), n);
        buffer[(n < static_cast<std::size_t>(length) ? n : static_cast<std::size_t>(length)) - 1] = '\0';
    }
}
} // namespace XDM
