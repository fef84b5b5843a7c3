// Resource-Priority iterators and the Call-Info look-ups of emergency calls
// (the call and incident ids of the EU and US emergency-data purposes and
// the cid references between Call-Info and the message body).
#include "headerFields.h"
#include "spiTrace.h"

#include <algorithm>
#include <cctype>

namespace
{
bool accessorInRange(int32_t count, int capacity, int32_t cursor)
{
    return cursor >= 0 && cursor < count && count <= capacity;
}

const std::string& rpField(const sResourcePriority_spi& rec, bool ns)
{
    if (accessorInRange(rec.count, SPI_MAX_RESOURCE_PRIORITY, rec.cursor) && rec.items[rec.cursor] != nullptr)
        return ns ? rec.items[rec.cursor]->ns : rec.items[rec.cursor]->priority;
    return wibSpiDummyString;
}
} // namespace

// ---- Resource-Priority and Accept-Resource-Priority ---------------------------------------
void cSip::resourcePriority_iter_begin()
{
    if (m_pi != nullptr)
        common_iter_begin(m_pi->resourcePriority.count, m_pi->resourcePriority.cursor, SPI_MAX_RESOURCE_PRIORITY);
}

bool cSip::resourcePriority_iter_not_done()
{
    return m_pi != nullptr &&
           common_iter_not_done(m_pi->resourcePriority.count, m_pi->resourcePriority.cursor, SPI_MAX_RESOURCE_PRIORITY);
}

const std::string& cSip::resourcePriority_iter_get_namespace()
{
    const std::string& v = m_pi != nullptr ? rpField(m_pi->resourcePriority, true) : wibSpiDummyString;
    if (&v == &wibSpiDummyString)
        SPI_TRACE(SPI_TRC_ERROR, "ERROR...returning wibSpiDummyString");
    return v;
}

const std::string& cSip::resourcePriority_iter_get_priority()
{
    const std::string& v = m_pi != nullptr ? rpField(m_pi->resourcePriority, false) : wibSpiDummyString;
    if (&v == &wibSpiDummyString)
        SPI_TRACE(SPI_TRC_ERROR, "ERROR...returning wibSpiDummyString");
    return v;
}

void cSip::acceptResourcePriority_iter_begin()
{
    if (m_pi != nullptr)
        common_iter_begin(m_pi->acceptResourcePriority.count, m_pi->acceptResourcePriority.cursor,
                          SPI_MAX_RESOURCE_PRIORITY);
}

bool cSip::acceptResourcePriority_iter_not_done()
{
    return m_pi != nullptr && common_iter_not_done(m_pi->acceptResourcePriority.count,
                                                   m_pi->acceptResourcePriority.cursor, SPI_MAX_RESOURCE_PRIORITY);
}

const std::string& cSip::acceptResourcePriority_iter_get_namespace()
{
    const std::string& v = m_pi != nullptr ? rpField(m_pi->acceptResourcePriority, true) : wibSpiDummyString;
    if (&v == &wibSpiDummyString)
        SPI_TRACE(SPI_TRC_ERROR, "ERROR...returning wibSpiDummyString");
    return v;
}

const std::string& cSip::acceptResourcePriority_iter_get_priority()
{
    const std::string& v = m_pi != nullptr ? rpField(m_pi->acceptResourcePriority, false) : wibSpiDummyString;
    if (&v == &wibSpiDummyString)
        SPI_TRACE(SPI_TRC_ERROR, "ERROR...returning wibSpiDummyString");
    return v;
}

// ---- Call-Info look-ups ----------------------------------------------------------------------
bool cSip::callInfoPurposeExists(const char* key, const char* trace, int& index)
{
    if (m_pi == nullptr)
        return false;
    const sCallInfoList_spi& rec = m_pi->callInfo;
    for (int i = 0; i < SPI_MAX_CALL_INFO; ++i)
    {
        const sCallInfoEntry_spi* item = rec.items[i];
        if (item == nullptr)
            continue;
        std::string purpose = item->purpose;
        std::transform(purpose.begin(), purpose.end(), purpose.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
        if (purpose.find(key) != std::string::npos)
        {
            index = i;
            SPI_TRACE(SPI_TRC_ENTRY_EXIT, "%s: index=%d", trace, i);
            return true;
        }
    }
    return false;
}

bool cSip::callInfoEUCallIdExists(int& index)
{
    return callInfoPurposeExists("EES-CALLID", "Call-Info EU Call-Id Exists", index);
}

bool cSip::callInfoEUIncidentIdExists(int& index)
{
    return callInfoPurposeExists("EES-INCIDENTID", "Call-Info EU Incident-ID Exists", index);
}

bool cSip::callInfoUSCallIdExists(int& index)
{
    return callInfoPurposeExists("NENA-CALLID", "Call-Info US Call-Id Exists", index);
}

bool cSip::callInfoUSIncidentIdExists(int& index)
{
    return callInfoPurposeExists("NENA-INCIDENTID", "Call-Info US Incident-ID Exists", index);
}

bool cSip::isCidExists(int index)
{
    if (m_pi == nullptr || index < 0 || index >= SPI_MAX_CALL_INFO || m_pi->callInfo.items[index] == nullptr)
        return false;
    return m_pi->callInfo.items[index]->cidInUri != 0;
}

bool cSip::isCidExistsInBody(int index)
{
    if (m_pi == nullptr || index < 0 || index >= SPI_MAX_CALL_INFO || m_pi->callInfo.items[index] == nullptr)
        return false;
    return m_pi->callInfo.items[index]->inBody != 0;
}

bool cSip::isCallInfoBodyDataSent(int index)
{
    if (m_pi == nullptr || index < 0 || index >= SPI_MAX_CALL_INFO || m_pi->callInfo.items[index] == nullptr)
        return false;
    const sCallInfoEntry_spi* item = m_pi->callInfo.items[index];
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Call-Info Cid Data in Body: index=%d exists(%d) (%d)", index, item->inBody,
              item->bodyDataSent);
    return item->bodyDataSent != 0;
}

void cSip::setCallInfoBodyDataSent(int index)
{
    if (m_pi == nullptr || index < 0 || index >= SPI_MAX_CALL_INFO || m_pi->callInfo.items[index] == nullptr)
        return;
    sCallInfoEntry_spi* item = m_pi->callInfo.items[index];
    item->bodyDataSent = 1;
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Call-Info Cid Data in Body: index=%d exists(%d) (%d)", index, item->inBody,
              item->bodyDataSent);
}

bool cSip::checkAndSetCidExists(const char* text)
{
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "setCidExistsInBody(%s)", text != nullptr ? text : "");
    if (m_pi == nullptr || text == nullptr)
        return false;
    for (sCallInfoEntry_spi* item : m_pi->callInfo.items)
    {
        if (item != nullptr && item->uri.find(text) != std::string::npos)
        {
            item->inBody = 1;
            return true;
        }
    }
    return false;
}

bool cSip::checkAndSetCidExistsForBody(const char* body, unsigned length, int& index)
{
    if (m_pi == nullptr || body == nullptr)
        return false;
    const std::string text(body, length);
    for (int i = 0; i < SPI_MAX_CALL_INFO; ++i)
    {
        sCallInfoEntry_spi* item = m_pi->callInfo.items[i];
        if (item == nullptr || !item->cidInUri)
            continue;
        if (text.find(item->purpose) == std::string::npos)
            continue;
        const std::size_t cid = item->uri.find("cid:");
        if (cid == std::string::npos || item->uri.size() < 4)
            continue;
        // The content id follows the four characters "cid:".
        const std::string contentId = item->uri.substr(4);
        if (text.find(contentId) != std::string::npos)
        {
            item->inBody = 1;
            index = i;
            SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Call-Info cid header found in Body too index=[%d] uri[%s] ", i,
                      item->uri.c_str());
            return true;
        }
    }
    return false;
}
