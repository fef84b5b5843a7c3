// The supported-tag map: the CSTA elements (by tag id) that ctigate
// supports, and for which kind of device. A tag in the map is supported for
// every kind of device that it has no "not supported" entry for; a tag
// outside the map is supported for none. The contents are fixed in the
// program; the map is built on first use and read-only afterwards (any
// thread may read it).
#pragma once

#include <cstdint>
#include <map>

enum eSignallingType : int32_t
{
    SIG_TYPE_SIP = 0,
    SIG_TYPE_MGCP = 1,
    SIG_TYPE_MLHG = 2,   // the pilot of a hunt group
    SIG_TYPE_OTHER = 3,  // any other device; also the switch-wide question
};

class CstaTagSupport
{
public:
    static const CstaTagSupport& getInstance();

    // The tag is in the map (whatever its entries say).
    bool isTagSupported(uint32_t tagId) const;
    // The tag is in the map and has no "not supported" entry for the type.
    bool isTagSupported(uint32_t tagId, eSignallingType type) const;

private:
    CstaTagSupport();
    void buildMap();
    void set(int32_t tagId, eSignallingType type, bool supported) { m_map[tagId][type] = supported; }

    std::map<int32_t, std::map<int32_t, bool>> m_map;
};
