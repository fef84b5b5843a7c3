// The model base: query controls, collected rows, the query and count
// steps, and the reply under the request's message id.
#include "OpLog.h"
#include "XdmCommand.h"
#include "XdmDatabaseServer.h"
#include "XdmKeywords.h"
#include "XdmModel.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"

#include <cstdio>
#include <cstring>

namespace XDM
{
namespace
{
constexpr XdmCatalogEnum kCatalogRowsAdded = static_cast<XdmCatalogEnum>(60);
constexpr XdmCatalogEnum kCatalogRowRefused = static_cast<XdmCatalogEnum>(1065);
constexpr XdmCatalogEnum kCatalogForwarded = static_cast<XdmCatalogEnum>(1080);
constexpr XdmCatalogEnum kCatalogNotForwarded = static_cast<XdmCatalogEnum>(1081);
constexpr XdmCatalogEnum kCatalogQueried = static_cast<XdmCatalogEnum>(1060);
constexpr XdmCatalogEnum kCatalogMessageSent = static_cast<XdmCatalogEnum>(1103);
constexpr XdmCatalogEnum kCatalogMessageNotSent = static_cast<XdmCatalogEnum>(1104);
constexpr XdmCatalogEnum kCatalogReplied = static_cast<XdmCatalogEnum>(1106);
constexpr XdmCatalogEnum kCatalogNotReplied = static_cast<XdmCatalogEnum>(1107);
constexpr XdmCatalogEnum kCatalogReplyFailed = static_cast<XdmCatalogEnum>(7);
constexpr XdmCatalogEnum kCatalogNoMemory = static_cast<XdmCatalogEnum>(3);
} // namespace

int XdmModel::setQuery(const XdmBaseQuery_t* q)
{
    if (q == nullptr)
        return 0;
    m_queryType = q->m_queryType;
    m_fileName = q->m_fileName;
    m_context = q->m_context;
    m_sorting.set(q->m_sortType, q->m_sortDirection);
    m_paging.set(0, q->m_startIndex, q->m_blockNumber, q->m_blockSize);
    m_sortType = q->m_sortType;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                     "%s:%d> queryType=%d, sort(type=%d, direction=%d), paging(startIndex=%d, blockNumber=%d, "
                     "blockSize=%d)",
                     "XdmModel::setQuery", __LINE__, m_queryType, q->m_sortType, q->m_sortDirection, q->m_startIndex,
                     q->m_blockNumber, q->m_blockSize);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> File name: %s", "XdmModel::setQuery", __LINE__, -m_fileName);
    return m_paging.normalizeBlock();
}

XdmCatalogEnum XdmModel::addQuery(const char* rows, int32_t totalBytes, int32_t rowCount, XdmDatabaseServer& database,
                                  XdmPlatform& platform)
{
    if (rows == nullptr)
    {
        if (rowCount != 0)
        {
            XDM_TRACE_CATALOG("XdmModel::addQuery", XDM_LEVEL_ERROR, kCatalogNoMemory);
            return kCatalogNoMemory;
        }
        XDM_TRACE_CATALOG("XdmModel::addQuery", XDM_LEVEL_FLOW, kCatalogRowsAdded, 0);
        return XDM_CAT_SUCCESS;
    }
    const int32_t rowSize = m_objectBytes > 0 ? m_objectBytes : database.getTotalBytes(static_cast<short>(m_modelType));
    int32_t added = 0;
    if (rowCount > 0 && totalBytes > 0 && rowSize > 0)
    {
        // Whole rows only: a row that would reach past the buffer is not read.
        for (int32_t offset = 0; added < rowCount && offset + rowSize <= totalBytes; offset += rowSize, ++added)
            if (assignQuery(rows + offset, database, platform) != XDM_CAT_SUCCESS)
            {
                XDM_TRACE_CATALOG("XdmModel::addQuery", XDM_LEVEL_ERROR, kCatalogRowRefused,
                                  xdmCategoryName(m_modelType));
                return kCatalogRowRefused;
            }
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Added %d rows to the query list", "XdmModel::addQuery", __LINE__, added);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmModel::addName(const char* name)
{
    if (name == nullptr)
        return kCatalogNoMemory;
    m_names.emplace_back(name, strnlen(name, 15));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmModel::sendQuery(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count,
                                   const void* payload, int32_t length)
{
    const bool fileWrite = (m_queryType == 0 || m_queryType == 4) && m_fileName.length() > 0;
    const bool server = platform.getRole() == AUC_ROLE_HANDLER;
    count = 0;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> role = %s, fileWrite = %s", "XdmModel::sendQuery", __LINE__,
                     server ? "server" : "client", fileWrite ? "true" : "false");
    const char* category = xdmCategoryName(m_modelType);
    if (!server && fileWrite)
    {
        // The provisioning server of this node writes the file.
        const int32_t id = 0x1000579 + 7 * (m_modelType < 31 ? m_modelType : m_modelType + 3) + XDM_COMMAND_QUERY;
        char destination[32];
        std::snprintf(destination, sizeof(destination), "%s%d", -m_serverAlias, static_cast<int>(platform.getNodeId()));
        if (platform.sendMessage(destination, id, payload, length, false))
        {
            char text[96];
            std::snprintf(text, sizeof(text), XdmCatalogList[kCatalogForwarded], category, -m_fileName);
            m_reply = text;
            XDM_TRACE_CATALOG("XdmModel::sendQuery", XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
            XDM_TRACE_CATALOG("XdmModel::sendQuery", XDM_LEVEL_FLOW, kCatalogMessageSent, id, destination);
            return XDM_CAT_SUCCESS;
        }
        XDM_TRACE_CATALOG("XdmModel::sendQuery", XDM_LEVEL_WARNING, kCatalogNotForwarded, category, -m_fileName);
        XDM_TRACE_CATALOG("XdmModel::sendQuery", XDM_LEVEL_WARNING, kCatalogMessageNotSent, id, destination);
        return query(platform, database, count);
    }
    if (server && fileWrite)
        m_noReply = true;
    const XdmCatalogEnum result = query(platform, database, count);
    if (m_reply.length() == 0)
    {
        char text[96];
        std::snprintf(text, sizeof(text), XdmCatalogList[kCatalogQueried], static_cast<int>(count), category);
        m_reply = text;
        XDM_TRACE_CATALOG("XdmModel::sendQuery", XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
    }
    return result;
}

XdmCatalogEnum XdmModel::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    if (database.retrieveCount(count, platform, static_cast<short>(m_modelType)) != XDM_CAT_SUCCESS)
    {
        count = 0;
        return XDM_CAT_FAILURE;
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmModel::reply(XdmPlatform& platform, XdmDatabaseServer& database, const char* sender,
                               XdmCatalogEnum result, int16_t subCode)
{
    if (m_noReply)
    {
        if (database.getTrace())
            XDM_TRACE_CATALOG("XdmModel::reply", XDM_LEVEL_FLOW, kCatalogNotReplied, sender != nullptr ? sender : "");
        return XDM_CAT_SUCCESS;
    }
    XdmCatalogEnum answer = result;
    bool sent = false;
    if (m_messageType == 0x100065D)
    {
        XdmCount_t count;
        answer = countUpdate(platform, count);
        XdmCountAck_t ack;
        ack.set(count, sizeQuery(), static_cast<int16_t>(result), -m_reply);
        unsigned char image[XdmCountAck_t::IMAGE_SIZE];
        sent = ack.image(image, sizeof(image)) == XdmCountAck_t::IMAGE_SIZE &&
               platform.sendMessage(sender, m_messageType, image, sizeof(image), false);
    }
    else
    {
        const char* text = m_reply.length() > 0                  ? -m_reply
                           : static_cast<int>(result) < 1299 && result >= 0 ? XdmCatalogList[result]
                                                                   : "";
        XdmAck_t ack;
        ack.set(static_cast<int16_t>(result), text, subCode, m_id, -m_name, m_context);
        unsigned char image[XdmAck_t::IMAGE_SIZE];
        sent = ack.image(image, sizeof(image)) == XdmAck_t::IMAGE_SIZE &&
               platform.sendMessage(sender, m_messageType, image, sizeof(image), false);
        if (sent)
            XDM_TRACE_CATALOG("XdmModel::reply", XDM_LEVEL_RESULT, kCatalogReplied, sender != nullptr ? sender : "");
    }
    if (!sent)
    {
        OpLogReport("src/XdmModel", __LINE__, 29, 1, 0x35000C, "%s cannot send message %d to %s. VytError: %d",
                    -m_peerProcess, m_messageType, sender != nullptr ? sender : "", ___VytErrno);
        return kCatalogReplyFailed;
    }
    return answer;
}

bool XdmModel::setReturnMessage(XdmPlatform&, XdmDatabaseServer&, XdmAck_t* ack, int32_t length, XdmCatalogEnum result)
{
    XDM_TRACE_CATALOG("XdmModel::setReturnMessage", XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
    if (ack == nullptr || length != XdmAck_t::IMAGE_SIZE)
        return false;
    return ack->set(static_cast<int16_t>(result), -m_reply, 0, m_id, -m_name, m_context);
}

XdmCatalogEnum XdmModel::traceReply(const char* function, XdmCatalogEnum result, bool traceSuccess) const
{
    if (result != XDM_CAT_SUCCESS)
        XDM_TRACE_CATALOG(function, XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
    else if (traceSuccess)
        XDM_TRACE_CATALOG(function, XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
    return result;
}

XdmCatalogEnum XdmModel::traceReply(int32_t line, const char* function, XdmCatalogEnum result,
                                    bool traceSuccess) const
{
    const AucDebugLevelEnum level = result != XDM_CAT_SUCCESS ? XDM_LEVEL_WARNING : XDM_LEVEL_FLOW;
    if ((result != XDM_CAT_SUCCESS || traceSuccess) && XdmTracing::isActive(level))
        XdmTracing::trace(function, line, level, XDM_CAT_TEXT, -m_reply);
    return result;
}
} // namespace XDM
