// The resource monitor of a node: processes register the resources they
// want watched (pools, tables), get a monitor id for each, and then report
// the current use; the monitor raises the threshold alarms.
//
// Messages (little-endian host integers, texts NUL-padded):
//   register, 0x1001964, 132 bytes: int32 resource number, the 124-byte
//     descriptor, int32 number of resources of the process
//   re-register request, 0x1001965, no body: register every resource again
//   monitor id, 0x1001966, 8 bytes: int32 resource number, int32 monitor id
//   update, 0x1001967, 8 bytes: int32 monitor id, int32 current use
// Descriptor, 124 bytes: process name (32), resource name (68), int32
// capacity, int32 shared-memory flag, int32 standby flag, int32 minor, major
// and critical thresholds in percent.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t RESMON_MSG_REGISTER = 0x1001964;
constexpr int32_t RESMON_MSG_REREGISTER = 0x1001965;
constexpr int32_t RESMON_MSG_ID = 0x1001966;
constexpr int32_t RESMON_MSG_UPDATE = 0x1001967;

class cResource
{
public:
    static constexpr std::size_t IMAGE_SIZE = 124;
    static constexpr std::size_t PROCESS_NAME_SIZE = 32;
    static constexpr std::size_t RESOURCE_NAME_SIZE = 68;

    cResource() = default;
    // Names are cut to their field (one byte stays for the terminator).
    cResource(const char* processName, const char* resourceName, int32_t capacity, bool sharedMemory,
              bool standby, int32_t minorPct, int32_t majorPct, int32_t criticalPct);

    void writeImage(unsigned char* out) const;
    // False (nothing changed) unless length is IMAGE_SIZE.
    bool readImage(const unsigned char* image, std::size_t length);

    char m_processName[PROCESS_NAME_SIZE] = {};
    char m_resourceName[RESOURCE_NAME_SIZE] = {};
    int32_t m_capacity = 0;
    int32_t m_sharedMemory = 0;
    int32_t m_standby = 0;
    int32_t m_minorPct = 0;
    int32_t m_majorPct = 0;
    int32_t m_criticalPct = 0;
};

struct sResMonRegister
{
    static constexpr std::size_t SIZE = 4 + cResource::IMAGE_SIZE + 4;
    // Writes the register body (SIZE bytes).
    static void write(unsigned char* out, int32_t resource, const cResource& descriptor, int32_t count);
};

// The monitor's answer with the id of one resource.
struct resMonVytMsg_t
{
    int32_t m_resource;
    int32_t m_monitorId;
};
static_assert(sizeof(resMonVytMsg_t) == 8, "the monitor id message is 8 bytes");

// The update of one resource.
struct sResMonUpdate
{
    int32_t m_monitorId;
    int32_t m_currentUse;
};
static_assert(sizeof(sResMonUpdate) == 8, "the update message is 8 bytes");
