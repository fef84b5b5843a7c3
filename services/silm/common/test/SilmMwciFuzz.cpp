// The decoders of received silent-monitoring messages on arbitrary bytes.
// The first byte picks the kind; the rest is the area from data offset 1008
// (the source block and the message's own fields), handed over in an area of
// exactly that size so that a read beyond what was received is caught. An
// area a decoder takes decodes again, the same, from what it took.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "SilmMessages.h"

using namespace silmService;

namespace
{
constexpr int32_t kKinds[] = {89, 90, 93, 94, 95, 96, 122, 134, 157, 158, 91, 92, 131,
                              132, 84, 156, 4, 145, 140, 163, 164, 165, 160, 6};
constexpr size_t kKindAt = 44;
constexpr size_t kPayloadAt = 1008;

template <class T>
void again(const uint8_t* area, size_t size)
{
    T first;
    if (first.mapFrom(reinterpret_cast<const sUceMWCInfo*>(area), size) != 4) return;
    std::vector<uint8_t> copy(area, area + size);
    T second;
    if (second.mapFrom(reinterpret_cast<const sUceMWCInfo*>(copy.data()), copy.size()) != 4) std::abort();
    if (std::memcmp(first.bytes(), second.bytes(), SILM_MWCI_DATA_SIZE) != 0) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const int32_t kind = kKinds[data[0] % (sizeof kKinds / sizeof kKinds[0])];
    size_t areaSize = kPayloadAt + (size - 1);
    if (areaSize > SILM_MWCI_DATA_SIZE) areaSize = SILM_MWCI_DATA_SIZE;
    std::vector<uint8_t> area(areaSize, 0);
    std::memcpy(area.data() + kKindAt, &kind, sizeof kind);
    std::memcpy(area.data() + kPayloadAt, data + 1, areaSize - kPayloadAt);
    SilmDecodeReceivedMwci(area.data(), area.size());
    again<cSilmStartMonitorReqEv>(area.data(), area.size());
    again<cSilmNotificationEv>(area.data(), area.size());
    again<cSilmResumeEv>(area.data(), area.size());
    again<cSilmApiAddPartiesResp>(area.data(), area.size());
    return 0;
}
