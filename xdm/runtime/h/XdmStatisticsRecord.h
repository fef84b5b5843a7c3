// The statistics record of a provisioning process (message 0x100065B,
// 1432 bytes) and the six counters of one category inside it (40 bytes).
//
// XdmStatistics_t image: 0 type slot, 8 context (0), 12 int16 return code,
// 14 return message[256], 270 int16 qualifier (0), 272 22 node counts, 1152
// commands, 1156 errors, 1160 database accesses, 1164 translation accesses,
// 1168 start time[128], 1296 current time[128], 1424 uint32 elapsed seconds,
// 1428 reserved. Node-count slots carry the categories of XdmStatisticsSlots.
// XdmNodeCount_t image: 0 type slot, 8 context (0), 12 initial total,
// 16 final total, 20 created, 24 modified, 28 removed, 32 queried, 36 reserved.
#pragma once

#include "XdmBase.h"

#include <cstdint>

class XdmNodeCount_t : public XdmBase_t
{
public:
    XdmNodeCount_t() { XdmNodeCount_t::clear(); }

    void clear();
    bool set(int32_t initialTotal, int32_t finalTotal, int32_t created, int32_t modified, int32_t removed,
             int32_t queried);
    bool set(const XdmNodeCount_t& other);

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_initialTotal), v(m_finalTotal), v(m_created), v(m_modified), v(m_removed), v(m_queried);
    }

    int32_t m_initialTotal;
    int32_t m_finalTotal;
    int32_t m_created;
    int32_t m_modified;
    int32_t m_removed;
    int32_t m_queried;
};

class XdmStatistics_t : public XdmBaseAck_t
{
public:
    static constexpr int IMAGE_SIZE = 1432;
    static constexpr int NODE_COUNTS = 22;
    // The category each node-count slot carries, in slot order.
    static const int32_t m_slotCategory[NODE_COUNTS];

    XdmStatistics_t() { XdmStatistics_t::clear(); }

    void clear();
    // Null time texts leave them; a text is cut to 127 characters. The
    // record keeps context 0 and qualifier 0.
    bool set(int16_t returnCode, const char* returnMessage, const XdmNodeCount_t (&counts)[NODE_COUNTS],
             int32_t commandCount, int32_t errorCount, int32_t databaseAccessCount, int32_t translationAccessCount,
             const char* startTime, const char* currentTime, uint32_t elapsedTime);
    // Exactly IMAGE_SIZE bytes, else false and unchanged.
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseAck_t::imageFields(v);
        v(m_counts), v(m_commandCount), v(m_errorCount), v(m_databaseAccessCount), v(m_translationAccessCount);
        v(m_startTime), v(m_currentTime), v(m_elapsedTime);
    }

    XdmNodeCount_t m_counts[NODE_COUNTS];
    int32_t m_commandCount;
    int32_t m_errorCount;
    int32_t m_databaseAccessCount;
    int32_t m_translationAccessCount;
    char m_startTime[128];
    char m_currentTime[128];
    uint32_t m_elapsedTime;
};
