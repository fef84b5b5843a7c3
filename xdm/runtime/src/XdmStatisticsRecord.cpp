// The statistics record and its node counts.
#include "XdmStatisticsRecord.h"

#include "XdmImage.h"

#include <cstddef>
#include <cstring>
#include <utility>

static_assert(sizeof(XdmNodeCount_t) == 40);
static_assert(sizeof(XdmStatistics_t) == XdmStatistics_t::IMAGE_SIZE);

const int32_t XdmStatistics_t::m_slotCategory[NODE_COUNTS] = {0,  1,  7,  8,  9,  24, 25, 26, 10, 5,  6,
                                                              11, 29, 30, 36, 12, 13, 21, 22, 23, 43, 45};

void XdmNodeCount_t::clear()
{
    m_initialTotal = m_finalTotal = m_created = m_modified = m_removed = m_queried = 0;
    XdmBase_t::clear();
}

bool XdmNodeCount_t::set(int32_t initialTotal, int32_t finalTotal, int32_t created, int32_t modified,
                         int32_t removed, int32_t queried)
{
    m_initialTotal = initialTotal;
    m_finalTotal = finalTotal;
    m_created = created;
    m_modified = modified;
    m_removed = removed;
    m_queried = queried;
    return XdmBase_t::set(0);
}

bool XdmNodeCount_t::set(const XdmNodeCount_t& other)
{
    return set(other.m_initialTotal, other.m_finalTotal, other.m_created, other.m_modified, other.m_removed,
               other.m_queried);
}

void XdmStatistics_t::clear()
{
    for (XdmNodeCount_t& c : m_counts)
        c.clear();
    m_commandCount = m_errorCount = m_databaseAccessCount = m_translationAccessCount = 0;
    std::memset(m_startTime, 0, sizeof(m_startTime));
    std::memset(m_currentTime, 0, sizeof(m_currentTime));
    m_elapsedTime = 0;
    XdmBaseAck_t::clear();
}

bool XdmStatistics_t::set(int16_t returnCode, const char* returnMessage, const XdmNodeCount_t (&counts)[NODE_COUNTS],
                          int32_t commandCount, int32_t errorCount, int32_t databaseAccessCount,
                          int32_t translationAccessCount, const char* startTime, const char* currentTime,
                          uint32_t elapsedTime)
{
    for (int i = 0; i < NODE_COUNTS; ++i)
        if (&m_counts[i] != &counts[i])
            m_counts[i].set(counts[i]);
    m_commandCount = commandCount;
    m_errorCount = errorCount;
    m_databaseAccessCount = databaseAccessCount;
    m_translationAccessCount = translationAccessCount;
    for (auto [field, text] : {std::pair<char*, const char*>{m_startTime, startTime}, {m_currentTime, currentTime}})
    {
        if (text == nullptr || text == field)
            continue;
        const std::size_t n = strnlen(text, 127);
        std::memset(field, 0, 128);
        std::memcpy(field, text, n);
    }
    m_elapsedTime = elapsedTime;
    return XdmBaseAck_t::set(returnCode, returnMessage, 0, 0);
}

bool XdmStatistics_t::set(const unsigned char* image, int length)
{
    XdmStatistics_t read;
    if (!XdmImage::read(read, image, length))
        return false;
    return set(read.m_returnCode, read.m_returnMessage, read.m_counts, read.m_commandCount, read.m_errorCount,
               read.m_databaseAccessCount, read.m_translationAccessCount, read.m_startTime, read.m_currentTime,
               read.m_elapsedTime);
}

int XdmStatistics_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }
