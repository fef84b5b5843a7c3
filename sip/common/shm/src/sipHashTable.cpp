// Table sizes and the damage report of the keyed hash table.
#include "sipHashTable.h"

#include <algorithm>
#include <iterator>

namespace
{
// Rounds a requested element count up to a prime table size and writes the two damage reports for
// hash chains. The primes must stay in ascending order, because ulFindTableSize searches them by
// halving. The two reports share their wording but carry different source names and numbers, and
// only the first prints three extra pointers.
constexpr uint32_t s_primes[] = {
    11,        17,        23,        29,        37,        47,        59,        71,        89,        107,
    131,       163,       197,       239,       293,       353,       431,       521,       631,       761,
    919,       1103,      1327,      1597,      1931,      2333,      2801,      3371,      4049,      4861,
    5839,      7013,      8419,      10103,     12143,     14591,     17519,     21023,     25229,     30293,
    36353,     43627,     52361,     62851,     75431,     90523,     108631,    130363,    156437,    187751,
    225307,    270371,    324449,    389357,    467237,    560689,    672827,    807403,    968897,    1162687,
    1395263,   1674319,   2009191,   2411033,   2893249,   3471899,   4166287,   4999559,   5999471,   7199369,
    8639249,   10367101,  12440537,  14928671,  17914409,  21497293,  25796759,  30956117,  37147349,  44576837,
    53492207,  64190669,  77028803,  92434613,  110921543, 133105859, 159727031, 191672443, 230006941, 276008387,
    331210079, 397452101, 476942527, 572331049, 686797261, 824156741, 988988137, 1186785773, 1424142949,
    1708971541, 2050765853};
// Catches an entry lost or added by an edit; it does not check the order.
static_assert(std::size(s_primes) == 101);
} // namespace

uint32_t ulFindTableSize(uint64_t elements)
{
    // Finds the first prime not below the count: 0 gives 11, 100 gives 107, and 107 gives 107
    // itself. The comparison runs in 64 bits, so a count above the 32-bit range is not cut short.
    const uint32_t* p = std::lower_bound(std::begin(s_primes), std::end(s_primes), elements,
                                         [](uint32_t prime, uint64_t n) { return prime < n; });
    // A count above the last prime, 2050765853, gives 1 instead of a read past the end.
    return p != std::end(s_primes) ? *p : 1;
}

void sipHashReportError(const void* chain, int line, const char* function, const char* message, int count,
                        const void* p1, const void* p2, const void* p3)
{
    OpLogReport("sipHashTable", line, 29, 2, 0x272711,
                "Hash table linked list %p inconsistency at line %d, function %s: %s - current list count: %d, "
                "p1=%p, p2=%p, p3=%p",
                chain, line, function, message, count, p1, p2, p3);
}

void sipDynShmHashReportError(const void* chain, int line, const char* function, const char* message, int count)
{
    OpLogReport("sipHashTableDynShm", line, 29, 2, 0x272712,
                "Hash table linked list %p inconsistency at line %d, function %s: %s - current list count: %d", chain,
                line, function, message, count);
}
