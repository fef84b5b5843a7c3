// The memory-slot record (service 85) kept as the text of its non-zero bytes.
#include "SdalMemSlot.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace SDAL
{
namespace
{
constexpr std::size_t kHeader = sizeof(sSvcData);

bool dnTerminated(const char* dn) { return std::memchr(dn, '\0', SDAL_DN_SIZE) != nullptr; }

// One "<offset>:<value>" item into the record; false when it does not parse
// or names a byte outside the data area.
bool putItem(const std::string& item, uint8_t* record, std::size_t size)
{
    const std::size_t colon = item.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == item.size()) return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long at = std::strtoul(item.c_str(), &end, 10);
    if (end != item.c_str() + colon || errno != 0 || at < kHeader || at >= size) return false;
    const char* value = item.c_str() + colon + 1;
    const unsigned long v = std::strtoul(value, &end, 10);
    if (*end != '\0' || errno != 0 || v > 255 || *value == '-') return false;
    record[at] = static_cast<uint8_t>(v);
    return true;
}
} // namespace

int sdalReadMemSlotRecord(void* record, int size)
{
    if (record == nullptr || size < static_cast<int>(kHeader)) return SDAL_BAD_ARGUMENT;
    auto* bytes = static_cast<uint8_t*>(record);
    const auto* hdr = static_cast<const sSvcData*>(record);
    if (!dnTerminated(hdr->m_dn)) return SDAL_BAD_ARGUMENT;
    std::memset(bytes + kHeader, 0, static_cast<std::size_t>(size) - kHeader);
    std::vector<char> text(8 * SDAL_MEM_SLOT_RECORD_SIZE, '\0');
    const int rc = sdalReadServiceText(hdr->m_dn, hdr->m_serviceNumber, text.data(), static_cast<int>(text.size()));
    if (rc != SDAL_OK) return rc;
    std::vector<uint8_t> read(bytes, bytes + size);
    const std::string all(text.data());
    for (std::size_t from = 0; from < all.size();) {
        const std::size_t comma = std::min(all.find(',', from), all.size());
        if (!putItem(all.substr(from, comma - from), read.data(), read.size())) return SDAL_BAD_ARGUMENT;
        from = comma + 1;
    }
    std::memcpy(bytes, read.data(), read.size());
    return SDAL_OK;
}

int sdalModMemSlotData(const SdalMemSlotUpdate& update, bool cached)
{
    (void)cached;
    if (update.m_length < static_cast<int32_t>(kHeader) || update.m_length > SDAL_MEM_SLOT_RECORD_SIZE)
        return SDAL_BAD_ARGUMENT;
    const auto* hdr = reinterpret_cast<const sSvcData*>(update.m_data);
    if (!dnTerminated(hdr->m_dn) || hdr->m_dn[0] == '\0') return SDAL_BAD_ARGUMENT;
    std::string text;
    for (std::size_t at = kHeader; at < static_cast<std::size_t>(update.m_length); ++at) {
        if (update.m_data[at] == 0) continue;
        if (!text.empty()) text += ',';
        text += std::to_string(at) + ":" + std::to_string(update.m_data[at]);
    }
    // The store's form of a text record: the header, then the text.
    std::vector<char> record(kHeader + text.size() + 1, '\0');
    std::memcpy(record.data(), hdr, kHeader);
    std::memcpy(record.data() + kHeader, text.c_str(), text.size());
    return SdalSvcDataModifier::modifySvcEntryInCache(record.data(), static_cast<int>(record.size()), true, 0);
}
} // namespace SDAL
