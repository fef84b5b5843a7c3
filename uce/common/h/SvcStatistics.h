// The feature-service counters of the call engine and its plug-ins: 110
// named counters of the platform's statistics service, opened and activated
// at start and counted by name or by number. One object per process,
// UceSvcStatistics, used on the engine's thread.
#pragma once

#include "VytSta.h"

#include <cstdint>
#include <map>
#include <string>

constexpr int MAX_SVC_COUNTER_NAMES = 110;
// Counter names by number; entry 110 is "MAX_SVC_COUNTER_NAMES".
extern const char* const SVC_COUNTER_NAMES[MAX_SVC_COUNTER_NAMES + 1];

// A counter's number, its position in SVC_COUNTER_NAMES.
using eSvcStatCounterName = int32_t;
constexpr eSvcStatCounterName SrvCFVoiceMail = 56;
constexpr eSvcStatCounterName SrvESRPactiveCalls = 109;

struct sSvcCounterName
{
    int32_t m_number = 0;
    VytStaHandle_t m_handle = 0;
};

class cSvcStatistics
{
public:
    cSvcStatistics();
    ~cSvcStatistics();
    cSvcStatistics(const cSvcStatistics&) = delete;
    cSvcStatistics& operator=(const cSvcStatistics&) = delete;

    bool incrementServiceCounter(const char* name);
    bool decrementServiceCounter(const char* name);
    bool clearServiceCounter(const char* name);
    bool incrementServiceCounter(eSvcStatCounterName number);
    bool decrementServiceCounter(eSvcStatCounterName number);

    bool isInMap(const char* name) const { return name != nullptr && m_map.count(name) != 0; }

private:
    // The map entry of a counter name; null (traced under facility) when the
    // name is null or not in the map.
    const sSvcCounterName* findByName(const char* name, int facility) const;
    // Clears the emergency-call gauge unless the partner pair of engines
    // (which carries on the calls it counts) is running.
    void checkEsrpGauge();

    std::map<std::string, sSvcCounterName> m_map;
    VytStaHandle_t m_handle[MAX_SVC_COUNTER_NAMES];
};

extern cSvcStatistics* UceSvcStatistics;
