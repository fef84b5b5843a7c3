// Per-call service state slots: 50 rows of 16 bytes in the replicated call
// record. Rows 0-4 hold one service that keeps 8 data bytes each; rows 5-49
// hold one service with data, or up to three services without data (the main
// entry and two entries packed into the data area). Slot index 0..139: 0-4
// the main entry of rows 0-4; from 5, row 5 + (i-5)/3, entry (i-5)%3.
#pragma once

#include <cstdint>
#include <cstring>

struct sSVCInfoMixed
{
    int32_t serviceId;  // 0 = free
    uint16_t state;
    uint8_t data[8];    // the service's data, or packed entries 1 and 2
    uint8_t unused[2];
};
static_assert(sizeof(sSVCInfoMixed) == 16);

// 8 bytes of a service's per-call data.
struct sSubSVCData
{
    uint8_t bytes[8];
};

class cUceSVCStateInfo
{
public:
    static constexpr int ROWS = 50;
    static constexpr int SLOT_COUNT = 140;

    cUceSVCStateInfo() { initialize(); }
    void initialize();

    bool calculateSvcSlot(int index, int& row, int& entry) const;
    // The entry of a slot: for a main entry (full true) its row, an
    // sSVCInfoMixed; for a packed entry (full false) its 16-bit service id
    // followed by its 16-bit state inside the row's data area. False for an
    // index outside the slot range.
    bool getSvcInfo(int index, void*& entry, bool& full);
    bool init_service_slot(int32_t serviceId, int& index);
    bool clear_service_slot(int index);
    bool isServiceActive(int index, int32_t serviceId) const;
    // isServiceActive of any slot: one walk of the rows instead of a
    // look-up of each of the 140 slots.
    bool isServiceActiveInAnySlot(int32_t serviceId) const;
    int32_t get_service_ID(int index) const;
    bool get_service_state(int index, int32_t serviceId, uint16_t& state) const;
    bool set_service_state(int index, int32_t serviceId, uint16_t state);
    bool set_service_data(int index, int32_t serviceId, const sSubSVCData* data);
    bool get_service_data(int index, int32_t serviceId, sSubSVCData* data) const;
    static bool isServiceDataNeeded(int32_t serviceId);
    void convert_to_packed_format();

    const sSVCInfoMixed& row(int r) const { return m_rows[r]; }

private:
    // Id and state of one entry, whatever its form.
    int32_t idAt(int row, int entry) const;
    uint16_t stateAt(int row, int entry) const;
    void setEntry(int row, int entry, int32_t id, uint16_t state);

    sSVCInfoMixed m_rows[ROWS];
};
static_assert(sizeof(cUceSVCStateInfo) == 800);

// Inline: every message's handling asks each slot's id of every model.
inline bool cUceSVCStateInfo::calculateSvcSlot(int index, int& row, int& entry) const
{
    constexpr int kFirstShared = 5;
    if (index < 0 || index >= SLOT_COUNT) return false;
    if (index < kFirstShared) {
        row = index;
        entry = 0;
    } else {
        row = kFirstShared + (index - kFirstShared) / 3;
        entry = (index - kFirstShared) % 3;
    }
    return true;
}

inline int32_t cUceSVCStateInfo::idAt(int r, int entry) const
{
    if (entry == 0) return m_rows[r].serviceId;
    int16_t id;
    std::memcpy(&id, &m_rows[r].data[(entry - 1) * 4], sizeof id);
    return id;
}

inline int32_t cUceSVCStateInfo::get_service_ID(int index) const
{
    int r = 0, entry = 0;
    return calculateSvcSlot(index, r, entry) ? idAt(r, entry) : 0;
}
