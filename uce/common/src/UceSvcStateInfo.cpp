// Per-call service state slots.
#include "UceSvcStateInfo.h"

#include <cstring>

namespace {
int16_t read16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void write16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }
constexpr int kFirstShared = 5;
}  // namespace

void cUceSVCStateInfo::initialize()
{
    for (sSVCInfoMixed& r : m_rows) std::memset(&r, 0, 14);
}

bool cUceSVCStateInfo::isServiceDataNeeded(int32_t id)
{
    switch (id) {
    case 18: case 19: case 70: case 71: case 72: case 73: case 91: case 237: return true;
    default: return false;
    }
}

bool cUceSVCStateInfo::getSvcInfo(int index, void*& entry, bool& full)
{
    int r = 0;
    int e = 0;
    if (!calculateSvcSlot(index, r, e)) return false;
    full = e == 0;
    entry = full ? static_cast<void*>(&m_rows[r]) : static_cast<void*>(&m_rows[r].data[(e - 1) * 4]);
    return true;
}

uint16_t cUceSVCStateInfo::stateAt(int r, int entry) const
{
    if (entry == 0) return m_rows[r].state;
    return static_cast<uint16_t>(read16(&m_rows[r].data[(entry - 1) * 4 + 2]));
}

void cUceSVCStateInfo::setEntry(int r, int entry, int32_t id, uint16_t state)
{
    if (entry == 0) {
        m_rows[r].serviceId = id;
        m_rows[r].state = state;
        return;
    }
    write16(&m_rows[r].data[(entry - 1) * 4], static_cast<int16_t>(id));
    write16(&m_rows[r].data[(entry - 1) * 4 + 2], static_cast<int16_t>(state));
}

bool cUceSVCStateInfo::init_service_slot(int32_t id, int& index)
{
    const bool withData = isServiceDataNeeded(id);
    if (withData)
        for (int r = 0; r < kFirstShared; ++r)
            if (m_rows[r].serviceId == 0) {
                setEntry(r, 0, id, 0);
                index = r;
                return true;
            }
    for (int r = kFirstShared; r < ROWS; ++r) {
        const int32_t main = m_rows[r].serviceId;
        if (main != 0) {
            if (isServiceDataNeeded(main) || withData) continue;
            for (int entry = 1; entry <= 2; ++entry)
                if (idAt(r, entry) == 0) {
                    setEntry(r, entry, id, 0);
                    index = 3 * r - 10 + entry;
                    return true;
                }
            continue;
        }
        if (withData && (idAt(r, 1) != 0 || idAt(r, 2) != 0)) continue;
        setEntry(r, 0, id, 0);
        index = 3 * r - 10;
        return true;
    }
    return false;
}

bool cUceSVCStateInfo::clear_service_slot(int index)
{
    int r = 0, entry = 0;
    if (!calculateSvcSlot(index, r, entry)) return false;
    if (entry != 0) {
        setEntry(r, entry, 0, 0);
        return true;
    }
    const bool clearData = index < kFirstShared || isServiceDataNeeded(m_rows[r].serviceId);
    setEntry(r, 0, 0, 0);
    if (clearData) std::memset(m_rows[r].data, 0, sizeof m_rows[r].data);
    return true;
}

bool cUceSVCStateInfo::isServiceActive(int index, int32_t id) const
{
    uint16_t state = 0;
    return get_service_state(index, id, state) && state != 0;
}

bool cUceSVCStateInfo::isServiceActiveInAnySlot(int32_t id) const
{
    if (id == 0) return false;
    // Slots 0-4 are the main entries of rows 0-4; every later row holds the
    // three slots of its main entry and its two packed entries, read as the
    // slot look-up reads them (a packed id compares as 16 bits).
    for (int r = 0; r < ROWS; ++r) {
        if (m_rows[r].serviceId == id && m_rows[r].state != 0) return true;
        if (r < kFirstShared) continue;
        for (int entry = 1; entry <= 2; ++entry)
            if (idAt(r, entry) == static_cast<int16_t>(id) && stateAt(r, entry) != 0) return true;
    }
    return false;
}

bool cUceSVCStateInfo::get_service_state(int index, int32_t id, uint16_t& state) const
{
    state = 0;
    int r = 0, entry = 0;
    if (!calculateSvcSlot(index, r, entry) || id == 0) return false;
    const int32_t held = idAt(r, entry);
    if (held != (entry == 0 ? id : static_cast<int16_t>(id))) return false;
    state = stateAt(r, entry);
    return true;
}

bool cUceSVCStateInfo::set_service_state(int index, int32_t id, uint16_t state)
{
    int r = 0, entry = 0;
    if (!calculateSvcSlot(index, r, entry) || id == 0) return false;
    if (idAt(r, entry) != (entry == 0 ? id : static_cast<int16_t>(id))) return false;
    setEntry(r, entry, idAt(r, entry), state);
    return true;
}

bool cUceSVCStateInfo::set_service_data(int index, int32_t id, const sSubSVCData* data)
{
    int r = 0, entry = 0;
    if (data == nullptr || !calculateSvcSlot(index, r, entry) || entry != 0) return false;
    if (id == 0 || m_rows[r].serviceId != id || !isServiceDataNeeded(id)) return false;
    std::memcpy(m_rows[r].data, data->bytes, sizeof m_rows[r].data);
    return true;
}

bool cUceSVCStateInfo::get_service_data(int index, int32_t id, sSubSVCData* data) const
{
    int r = 0, entry = 0;
    if (data == nullptr || !calculateSvcSlot(index, r, entry) || entry != 0) return false;
    if (id == 0 || m_rows[r].serviceId != id || !isServiceDataNeeded(id)) return false;
    std::memcpy(data->bytes, m_rows[r].data, sizeof data->bytes);
    return true;
}

void cUceSVCStateInfo::convert_to_packed_format()
{
    for (sSVCInfoMixed& r : m_rows)
        if (!isServiceDataNeeded(r.serviceId)) std::memset(r.data, 0, sizeof r.data);
}
