// The session counters of a provisioning process.
#include "XdmStatistics.h"

#include "OpTime.h"
#include "XdmKeywords.h"
#include "XdmServerTrace.h"

#include <cstring>
#include <string>

namespace XDM
{
namespace
{
constexpr XdmCatalogEnum kStatisticsHeading = static_cast<XdmCatalogEnum>(1082);

// The text of a time without the line end wibCtime may end with.
std::string timeText(uint32_t t)
{
    const char* c = wibCtime(static_cast<std::time_t>(t));
    std::string s = c != nullptr ? c : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}
} // namespace

bool XdmStatistics::clear()
{
    for (int32_t* list : {m_initialTotal, m_finalTotal, m_created, m_modified, m_removed, m_queried})
        std::memset(list, 0, sizeof(int32_t) * CATEGORIES);
    m_commandCount = m_errorCount = m_databaseAccessCount = m_translationAccessCount = 0;
    m_sessionStartTime = m_sessionCurrentTime = m_sessionElapsedTime = 0;
    return true;
}

void XdmStatistics::put(int32_t (&list)[CATEGORIES], int category, int32_t value, bool add)
{
    if (category < 0 || category >= CATEGORIES)
        return;
    list[category] = add ? list[category] + value : value;
}

int32_t XdmStatistics::at(const int32_t (&list)[CATEGORIES], int category)
{
    return category >= 0 && category < CATEGORIES ? list[category] : 0;
}

void XdmStatistics::setSessionStartTime() { m_sessionStartTime = wibTime(); }

void XdmStatistics::updateTimes()
{
    m_sessionCurrentTime = wibTime();
    m_sessionElapsedTime = m_sessionCurrentTime - m_sessionStartTime;
}

uint32_t XdmStatistics::getSessionCurrentTime()
{
    updateTimes();
    return m_sessionCurrentTime;
}

uint32_t XdmStatistics::getSessionElapsedTime()
{
    updateTimes();
    return m_sessionElapsedTime;
}

bool XdmStatistics::initialize()
{
    setSessionStartTime();
    return print();
}

bool XdmStatistics::print()
{
    XDM_TRACE_CATALOG("XdmStatistics::print", XDM_LEVEL_WARNING, kStatisticsHeading);
    const char* fn = "XdmStatistics::print";
    for (int c = 0; c < PRINTED_CATEGORIES; ++c)
    {
        const char* name = xdmCategoryName(c);
        if (m_initialTotal[c] == 0 && m_finalTotal[c] > 0)
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> %d new %s objects in the database", fn, __LINE__,
                             m_finalTotal[c], name);
        else if (m_initialTotal[c] != 0 && m_initialTotal[c] != m_finalTotal[c])
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> (%d,%d) %s objects in the database at session (start, end)",
                             fn, __LINE__, m_initialTotal[c], m_finalTotal[c], name);
        if (m_created[c] > 0)
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> %d %s objects created", fn, __LINE__, m_created[c], name);
        if (m_modified[c] > 0)
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> %d %s objects modified", fn, __LINE__, m_modified[c], name);
        if (m_removed[c] > 0)
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> %d %s objects removed", fn, __LINE__, m_removed[c], name);
        if (m_queried[c] > 0)
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> %d %s objects retrieved", fn, __LINE__, m_queried[c], name);
    }
    if (m_commandCount > 0)
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> %d commands executed", fn, __LINE__, m_commandCount);
    if (m_errorCount > 0)
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> %d errors detected", fn, __LINE__, m_errorCount);
    if (m_databaseAccessCount > 0)
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> %d accesses to the persistent database", fn, __LINE__,
                         m_databaseAccessCount);
    if (m_translationAccessCount > 0)
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> %d accesses to the XLA shared memory", fn, __LINE__,
                         m_translationAccessCount);
    updateTimes();
    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Start time: %s", fn, __LINE__, timeText(m_sessionStartTime).c_str());
    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Current time: %s", fn, __LINE__,
                     timeText(m_sessionCurrentTime).c_str());
    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Elapsed time: %ld", fn, __LINE__,
                     static_cast<long>(m_sessionElapsedTime));
    return true;
}

void XdmStatistics::get(XdmStatistics_t& record) const
{
    XdmNodeCount_t counts[XdmStatistics_t::NODE_COUNTS];
    for (int k = 0; k < XdmStatistics_t::NODE_COUNTS; ++k)
    {
        const int c = XdmStatistics_t::m_slotCategory[k];
        counts[k].set(m_initialTotal[c], m_finalTotal[c], m_created[c], m_modified[c], m_removed[c], m_queried[c]);
    }
    record.set(0, "", counts, m_commandCount, m_errorCount, m_databaseAccessCount, m_translationAccessCount,
               timeText(m_sessionStartTime).c_str(), timeText(m_sessionCurrentTime).c_str(), m_sessionElapsedTime);
}
} // namespace XDM
