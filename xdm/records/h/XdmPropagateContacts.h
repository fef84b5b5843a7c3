// The peer propagation record of dynamic registrations (message 0x1000688)
// and the record naming a database-update queue entry the partner has
// written (message 0x100065E), both in the frame form of XdmFrame.h.
//
// Propagation frame: count item 10 and the added contacts' frames, 11 and
// the modified, 12 and the removed, 13 and the endpoint frames; then items
// 17 replicate-to-queue (1 byte), 18 end-of-record (1 byte), 14 context.
// Count items are written for empty lists too. A list whose count item or
// any of whose elements cannot be written whole fails the encoding (0): a
// peer never applies a list cut short. A reader takes no more elements
// than the frame has bytes for.
//
// Queue-entry frame (29 bytes): items 10 record type (int16), 11 timestamp,
// 12 endpoint id; the first item that does not fit ends the frame.
#pragma once

#include "XdmBase.h"
#include "XdmEndpoint.h"
#include "XdmEndpointContact.h"

#include <cstdint>
#include <memory>

namespace XDM
{
// A list the record owns: a count and at least that many elements.
template <class T>
struct sXdmRecordList
{
    int32_t m_count = 0;
    std::unique_ptr<T[]> m_items;

    // count fresh elements (none for 0 or less).
    void assign(int32_t count)
    {
        m_count = count > 0 ? count : 0;
        m_items.reset(m_count > 0 ? new T[static_cast<std::size_t>(m_count)] : nullptr);
    }
    void clear()
    {
        m_items.reset();
        m_count = 0;
    }
};

class XdmPropagateDynamicContactReg_t : public XdmBase_t
{
public:
    XdmPropagateDynamicContactReg_t() { XdmPropagateDynamicContactReg_t::clear(); }
    ~XdmPropagateDynamicContactReg_t() override = default;
    XdmPropagateDynamicContactReg_t(const XdmPropagateDynamicContactReg_t&) = delete;
    XdmPropagateDynamicContactReg_t& operator=(const XdmPropagateDynamicContactReg_t&) = delete;

    // Frees the lists and drops both flags; the context stays.
    void clear();
    int encode(unsigned char* buffer, int& space) const;
    // A failed decode leaves the record as it was.
    int decode(const unsigned char* buffer, int& remaining);

    sXdmRecordList<XdmEndpointContact_t> m_addContacts;
    sXdmRecordList<XdmEndpointContact_t> m_modifyContacts;
    sXdmRecordList<XdmEndpointContact_t> m_removeContacts;
    sXdmRecordList<XdmEndpoint_t> m_endpoints;
    bool m_replicateToQueue;
    bool m_endOfRecord;
};

class XdmRemoveDbRegRecord_t : public XdmBase_t
{
public:
    static constexpr int FRAME_SIZE = 29;

    XdmRemoveDbRegRecord_t() { XdmRemoveDbRegRecord_t::clear(); }
    void clear()
    {
        m_recordType = 0;
        m_timestamp = 0;
        m_endpointId = 0;
    }
    int encode(unsigned char* buffer, int& space) const;
    // A failed decode leaves the record as it was.
    int decode(const unsigned char* buffer, int& remaining);

    int16_t m_recordType;
    int32_t m_timestamp;
    int32_t m_endpointId;
};
} // namespace XDM
