// The supported-tag map: which CSTA elements ctigate supports, and for which
// kind of device. Built once from the fixed lists below.
#include "CstaTagSupport.h"

#include <cstdint>

namespace
{
// Supported for every kind of device (one explicit SIP entry each).
const int gSupportedForAll[] = {
    4, 23, 24, 25, 27, 28, 29, 30, 32, 34, 35, 36, 37, 38, 46, 69, 72, 78, 90, 136, 138, 140, 145,
    161, 162, 172, 173, 174, 177, 178, 180, 182, 184, 192, 198, 201, 202, 203, 207, 208, 210, 212,
    250, 251, 252, 253, 254, 259, 260, 261, 264, 265, 267, 268, 269, 325, 328, 329, 367, 368, 369,
    390, 391, 393, 501, 578, 735, 777, 779, 782, 787, 789, 792, 1065, 1068, 1070, 1071, 1074, 1077, 1078,
    1079, 1083, 1084, 1086, 1115, 1116, 1118, 1121, 1122, 1123, 1146, 1147, 1148, 1149, 1150, 1407,
    1474, 1475, 1476, 1477, 1478, 1479, 1499, 1516, 1517, 1518, 1519, 1520, 1528, 1529, 1530, 1531,
    1532, 1533, 1534, 1536, 1539, 1540, 1541, 1543, 1544, 1545, 1546, 1548, 1549, 1551, 1552, 1553,
    1554, 1555, 1569, 1574, 1575, 1585, 1586, 1644, 1646, 1648, 1691, 1706, 1708, 1713, 1714, 1715,
    1716, 1721, 1722, 1723, 1724, 1725, 1726, 1728, 1730, 1732, 1733, 1734, 1736, 1739, 1740, 1743,
    1745, 1746, 1747, 1748, 1749, 1750, 1751, 1752, 1760, 1761, 1771, 1772, 1773, 1774, 1775, 1778,
    1779, 1781, 1784, 1785, 1787, 1800, 1801, 1802, 1809, 1812, 1813, 1815, 1829, 1830, 1831, 1832,
    1833, 1841, 1842, 1843, 1844, 1846, 1847, 1848, 1870, 1873, 1880, 1882, 1885, 1903, 1924, 1929,
    1936, 1939, 1970, 1972, 1973, 2046, 2047, 2048, 2055, 2071, 2084, 2085, 2088, 2095, 2102, 2117,
    2118, 2119, 2120, 2121, 2122, 2123, 2124, 2125, 2136, 2137, 2138, 2140, 2141, 2147, 2148, 2149,
    2156, 2157, 2158, 2160, 2163, 2164, 2167, 2168, 2169, 2177, 2178, 2180, 2181, 2182, 2379, 2380,
    2381, 2382, 2383, 2384, 2385, 2386, 2387, 2388, 2389, 2390, 2391, 2392, 2393, 2394, 2395, 2396,
    2397, 2398, 2399, 2400, 2401, 2402, 2403, 2404, 2405, 2406, 2407, 2408, 2409, 2410, 2416, 2417,
};
// Not for SIP devices.
const int gNotForSip[] = {26, 1875};
// Not for hunt-group pilots (explicit SIP entry).
const int gNotForPilots[] = {
    63, 71, 76, 79, 82, 83, 86, 87, 1853, 1889, 1897, 1898, 1901, 1906, 1909, 1912, 1921, 1926, 1945,
};
// Not for hunt-group pilots (explicit SIP and MGCP entries).
const int gNotForPilotsSipMgcp[] = {70};
// Not for MGCP devices or hunt-group pilots.
const int gNotForMgcpOrPilots[] = {
    33, 62, 64, 65, 569, 1061, 1063, 1753, 1754, 1755, 1756, 2109, 2110, 2113, 2172, 2173,
};
// Known only for hunt-group pilots (and so supported for every kind).
const int gPilotOnly[] = {1905};
} // namespace

const CstaTagSupport& CstaTagSupport::getInstance()
{
    static const CstaTagSupport instance;
    return instance;
}

CstaTagSupport::CstaTagSupport()
{
    buildMap();
}

void CstaTagSupport::buildMap()
{
    for (int t : gSupportedForAll)
        set(t, SIG_TYPE_SIP, true);
    for (int t : gNotForSip)
        set(t, SIG_TYPE_SIP, false);
    for (int t : gNotForPilots)
    {
        set(t, SIG_TYPE_SIP, true);
        set(t, SIG_TYPE_MLHG, false);
    }
    for (int t : gNotForPilotsSipMgcp)
    {
        set(t, SIG_TYPE_SIP, true);
        set(t, SIG_TYPE_MGCP, true);
        set(t, SIG_TYPE_MLHG, false);
    }
    for (int t : gNotForMgcpOrPilots)
    {
        set(t, SIG_TYPE_SIP, true);
        set(t, SIG_TYPE_MGCP, false);
        set(t, SIG_TYPE_MLHG, false);
    }
    for (int t : gPilotOnly)
        set(t, SIG_TYPE_MLHG, true);
}

bool CstaTagSupport::isTagSupported(uint32_t tagId) const
{
    return tagId <= INT32_MAX && m_map.count(static_cast<int32_t>(tagId)) != 0;
}

bool CstaTagSupport::isTagSupported(uint32_t tagId, eSignallingType type) const
{
    if (tagId > INT32_MAX)
        return false;
    const auto tag = m_map.find(static_cast<int32_t>(tagId));
    if (tag == m_map.end())
        return false;
    const auto entry = tag->second.find(type);
    return entry == tag->second.end() || entry->second;
}
