// The service data of a device that the request and event checks read at
// every call (CstaUtils.h: GetServiceData, IsServiceActiveForDn,
// ONSActiveOnDn, the completion-of-calls checks): whether a service is
// assigned to the device or to its profile (the list of the services
// assigned to either, read once for all its services), and the service's
// record. Each is read at its first question and kept for the device and service while
// the node database's stamp it was read under is current (the data stamp's
// node part, CstaCache.h, taken at each question: a commit of any process
// through the data layer to a table it was read from moves it at once, so
// such a change made while a message is handled is seen by the next
// question; one of a writer outside the data layer by the next message). Kept only while the cache is kept (the main loop) and only on
// the main loop's thread; otherwise every question reads the data.
#pragma once

#include "CstaCache.h"
#include "CstaUtils.h"

#include <cstdint>
#include <string>
#include <vector>

struct sCstaServiceRecord
{
    uint64_t generation = 0;
    bool assignedRead[2] = {false, false};  // by base type: the device, its profile
    bool assigned[2] = {false, false};
    bool recordRead = false;
    bool recordOk = false;
    sCstaServiceData record;  // as the read left it, also when it failed
    // Of the device's own entry: the services assigned to it and to its
    // profile, each read once for all its services' questions (listOk
    // false: the list could not be read, no service is assigned).
    bool listRead[2] = {false, false};
    bool listOk[2] = {false, false};
    std::vector<int32_t> list[2];
};

// "<service id>:<dn>" -> the kept answers of a service; "*:<dn>" -> the
// device's entry.
class CstaCacheServiceRecords : public CstaKeptCache<std::string, sCstaServiceRecord>
{
public:
    static CstaCacheServiceRecords& get_instance();
    sCstaServiceRecord* create(const std::string& key) override;
};
