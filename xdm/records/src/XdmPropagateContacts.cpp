// The peer propagation record of dynamic registrations and the queue-entry
// removal record.
#include "XdmPropagateContacts.h"

#include "XdmFrame.h"
#include "XdmWire.h"

#include <utility>

namespace XDM
{
void XdmPropagateDynamicContactReg_t::clear()
{
    m_addContacts.clear();
    m_modifyContacts.clear();
    m_removeContacts.clear();
    m_endpoints.clear();
    m_replicateToQueue = false;
    m_endOfRecord = false;
}

namespace
{
// A count item and its elements, each whole; false when the list cannot be
// carried as it is.
template <class T>
bool encodeList(unsigned char*& cursor, int& space, uint8_t tag, const sXdmRecordList<T>& list)
{
    const int32_t count = list.m_items ? list.m_count : 0;
    if (space > 9)
        XdmConverter::encode(cursor, space, tag, 4, &count);
    else if (count > 0)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        bool whole = false;
        const int n = list.m_items[static_cast<std::size_t>(i)].encode(cursor, space, whole);
        if (n == 0 || !whole || space < 1)
            return false;
        cursor += n;
    }
    return true;
}

// A count item's elements into a fresh list; the count is bounded by what
// is left of the frame (an element takes at least a 4-byte total).
template <class T>
bool decodeList(cXdmFrameReader& r, const sXdmItem& item, sXdmRecordList<T>& list)
{
    int32_t count = 0;
    if (!r.takeCount(item, 0, r.readableAfter() / 4, count))
        return false;
    list.assign(count);
    for (int32_t i = 0; i < count; ++i)
        if (!r.nested(list.m_items[static_cast<std::size_t>(i)]))
            return false;
    return true;
}
} // namespace

int XdmPropagateDynamicContactReg_t::encode(unsigned char* buffer, int& space) const
{
    if (buffer == nullptr || space < 5)
        return 0;
    int left = space - 4;
    unsigned char* cursor = buffer + 4;
    if (!encodeList(cursor, left, 10, m_addContacts) || !encodeList(cursor, left, 11, m_modifyContacts) ||
        !encodeList(cursor, left, 12, m_removeContacts) || !encodeList(cursor, left, 13, m_endpoints))
        return 0;
    XdmConverter::encode(cursor, left, 17, 1, &m_replicateToQueue);
    XdmConverter::encode(cursor, left, 18, 1, &m_endOfRecord);
    XdmConverter::encode(cursor, left, 14, 4, &m_context);
    const int total = static_cast<int>(cursor - buffer);
    xdmwire::put32(buffer, total);
    space = left;
    return total;
}

int XdmPropagateDynamicContactReg_t::decode(const unsigned char* buffer, int& remaining)
{
    XdmPropagateDynamicContactReg_t out;
    bool seen[4] = {false, false, false, false};
    int32_t context = m_context;
    bool replicate = m_replicateToQueue;
    bool end = m_endOfRecord;
    sXdmRecordList<XdmEndpointContact_t>* contacts[] = {&out.m_addContacts, &out.m_modifyContacts,
                                                        &out.m_removeContacts};
    cXdmFrameReader r(buffer, remaining, 10, 18);
    sXdmItem it{};
    while (r.next(it))
        switch (it.tag)
        {
        case 10:
        case 11:
        case 12:
            seen[it.tag - 10] = decodeList(r, it, *contacts[it.tag - 10]);
            break;
        case 13: seen[3] = decodeList(r, it, out.m_endpoints); break;
        case 14: r.take(it, context); break;
        case 17: r.take(it, replicate); break;
        case 18: r.take(it, end); break;
        default: break;  // 15 and 16 are not used
        }
    const int consumed = r.finish(remaining);
    if (consumed == 0)
        return 0;
    sXdmRecordList<XdmEndpointContact_t>* mine[] = {&m_addContacts, &m_modifyContacts, &m_removeContacts};
    for (int i = 0; i < 3; ++i)
        if (seen[i])
            std::swap(*mine[i], *contacts[i]);
    if (seen[3])
        std::swap(m_endpoints, out.m_endpoints);
    m_context = context;
    m_replicateToQueue = replicate;
    m_endOfRecord = end;
    return consumed;
}

// ---- queue-entry removal -------------------------------------------------------------------

int XdmRemoveDbRegRecord_t::encode(unsigned char* buffer, int& space) const
{
    if (buffer == nullptr || space <= 0)
        return 0;
    int left = space - 4;
    if (left <= 0)
        return 0;
    unsigned char* cursor = buffer + 4;
    const struct
    {
        uint8_t tag;
        const void* value;
        int length;
    } items[] = {{10, &m_recordType, 2}, {11, &m_timestamp, 4}, {12, &m_endpointId, 4}};
    for (const auto& i : items)
        if (XdmConverter::encode(cursor, left, i.tag, i.length, i.value) == 0)
            break;
    const int total = static_cast<int>(cursor - buffer);
    xdmwire::put32(buffer, total);
    space = left;
    return total;
}

int XdmRemoveDbRegRecord_t::decode(const unsigned char* buffer, int& remaining)
{
    if (buffer == nullptr || remaining <= 0)
    {
        xdmRecordTrace(2, "Invalid buffer to decode. %s", buffer == nullptr ? "Buffer is NULL." : "Buffer lenght is zero.");
        return 0;
    }
    if (remaining <= 4)
    {
        xdmRecordTrace(1, "Invalid message to decode due to invalid Tag size");
        return 0;
    }
    XdmRemoveDbRegRecord_t out(*this);
    cXdmFrameReader r(buffer, remaining, 10, 12);
    r.traceSkippedTags();
    sXdmItem it{};
    while (r.next(it))
        switch (it.tag)
        {
        case 10: r.take(it, out.m_recordType); break;
        case 11: r.take(it, out.m_timestamp); break;
        default: r.take(it, out.m_endpointId); break;
        }
    if (r.failed() && xdmwire::get32(buffer) > 4)
        xdmRecordTrace(1, "Invalid message to decode due to empty payload");
    const int consumed = r.finish(remaining);
    if (consumed > 0)
        *this = out;
    return consumed;
}
} // namespace XDM
