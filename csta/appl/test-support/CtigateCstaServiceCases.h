// Shared by the tests of the areas of ctigate (csta/appl).
// The CSTA service records (status, monitoring, phone type) a device may
// have, and whether the device then has the CSTA service: its record must
// be there and the service not denied (status 2); an assigned but inactive
// service, or any other status, counts.
#pragma once

struct sCtigateCstaServiceCase
{
    const char* record;
    bool provisioned;
};

inline constexpr sCtigateCstaServiceCase CTIGATE_CSTA_SERVICE_CASES[] = {
    {"1,0,0", true},
    {"0,0,0", true},
    {"3,0,0", true},
    {"2,0,0", false},
};
