// Value types of a dialog that live inside it in shared memory: the route
// set and the remote target set. Both are fixed-size plain data: texts are
// copied bounded into fixed fields, never cut silently into a wrong value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "uriOffsets.h"

class cSip;

constexpr int SIP_ROUTE_SET_MAX = 15;
constexpr std::size_t SIP_ROUTE_MAX_LEN = 496;
constexpr std::size_t SIP_ROUTE_HOST_MAX_LEN = 480;
constexpr std::size_t SIP_TARGET_MAX_LEN = 256;

// One Record-Route (or provisioned route) entry as the dialog reads it.
struct sSipRouteEntry
{
    std::string text;  // the name-address as it goes into a Route header
    std::string host;
    uint32_t port = 0;  // 0: none given
    std::string maddr;
    std::string transport;
    bool lr = false;
    bool sips = false;
};

// The entries of a message's Record-Route header, in header order; false
// when the message has none.
bool sipRecordRouteEntries(cSip& msg, std::vector<sSipRouteEntry>& out);

// The dialog's route set: at most 15 routes in the order of the Record-Route
// header as received, and the next hop (host, port, loose) that the first
// Route header of the dialog's requests will name: the first stored route
// on the UAS side, the last on the UAC side. The next hop is only ever taken
// from a route that is stored.
//
// The route texts are kept packed, each with its NUL, in the set's own text
// area of SIP_ROUTE_TEXT_ROOM bytes, which a route set of a few routes fits
// (most have none or one or two); what does not fit goes to up to four
// overflow blocks of the store's overflow pool (2056 bytes each), taken when
// needed and given back when the set is emptied or the dialog is freed. The
// area and the blocks hold the limits (15 routes of 496 characters) whole:
// a dialog does not carry room for the largest route set in each element.
// A route that finds no room (no overflow block to be had) is not stored.
constexpr std::size_t SIP_ROUTE_TEXT_ROOM = 1024;
constexpr int SIP_ROUTE_OVFL_BLOCKS = 4;

class cSipRouteSet
{
public:
    // Empties the set (n is the number of routes the caller asks emptied;
    // every route goes) and gives its overflow blocks back.
    void InitDynStr(int n = SIP_ROUTE_SET_MAX);
    // Forgets the overflow blocks without giving them back: for memory that
    // holds no set of this process yet (an element taken from the pool, a
    // dialog built in place), whose block references mean nothing.
    void forgetOverflow();
    // Gives the overflow blocks back and leaves no route (the dialog is
    // freed); host, port and loose stay.
    void releaseOverflow();
    // Stores a route at the end: false (logged) when 15 are stored or the
    // text is longer than 496 characters; false (traced) when no room can
    // be had for it.
    bool addRoute(std::string_view text);
    // The route at index: null and 0 outside 0 .. 14 (traced and logged),
    // the empty route and 0 at a place that holds none.
    const char* getRoute(int index) const;
    int getRouteLen(int index) const;
    void removeLastRoute();
    // Overflow blocks the set holds (0 to 4).
    int overflowBlocks() const;
    // Marks in held (by pool index) the overflow blocks the set names;
    // references outside it are passed over.
    void noteOverflowBlocks(std::vector<bool>& held) const;

    // Replaces the route set by a Record-Route header: entries whose host
    // is no valid address or name, or is the all-zero address, are not
    // stored; the next hop is the first (UAS) or last (UAC) stored entry,
    // its port the entry's or defaultPort. Nothing when entries is empty.
    void saveRecordRoute(const std::vector<sSipRouteEntry>& entries, bool isServer, uint32_t defaultPort);

    bool m_loose;
    int32_t m_count;
    uint16_t m_port;
    char m_host[SIP_ROUTE_HOST_MAX_LEN + 1];
    uint16_t m_routeLen[SIP_ROUTE_SET_MAX];
    // Where each route lies: its area (-1 the set's own, 0 .. 3 an overflow
    // block) and its offset there.
    int8_t m_routeArea[SIP_ROUTE_SET_MAX];
    uint16_t m_routeOffset[SIP_ROUTE_SET_MAX];
    // Bytes used of the own area and of each overflow block; the blocks by
    // index + 1 in the overflow pool (0: none, so zeroed memory holds none).
    uint16_t m_textUsed;
    uint16_t m_ovflUsed[SIP_ROUTE_OVFL_BLOCKS];
    int32_t m_ovflRef[SIP_ROUTE_OVFL_BLOCKS];
    char m_text[SIP_ROUTE_TEXT_ROOM];

private:
    // The start of an area (null when an overflow block cannot be had).
    char* areaText(int area) const;
    // A place for bytes more bytes at the end of the set: its area and
    // offset, false when there is none.
    bool placeFor(std::size_t bytes, int8_t& area, uint16_t& offset);
};

void logTooManyRoutes(int n);
void logRouteDataTooLong(std::size_t n);

// A host a request may be sent to: a valid IP address other than the
// all-zero one, or a valid host name.
bool sipIsUsableHost(std::string_view host);

// The dialog's remote target: the peer's URI as last learned.
struct cContactSet
{
    int32_t m_addrType;  // XLA::ContactAddrType
    int32_t m_addrTypeIPver;
    char m_contact[SIP_TARGET_MAX_LEN + 1];
    // Parts of m_contact (its text pointer is set whenever it is parsed).
    sUriOffsets m_offsets;

    void init();
    // Stores the target: false (nothing changed) for an empty text or one
    // longer than 256 characters.
    bool setTarget(std::string_view uri);
    // Only IPv4 (2) and IPv6 (3) are taken; anything else is traced and
    // leaves the value.
    void setAddrTypeIPver(int32_t type);
};

// Whether a received message replaces the dialog's remote target (RFC 3261
// 12.2, RFC 3311, RFC 6665): target-refresh requests (INVITE, UPDATE,
// SUBSCRIBE, NOTIFY) and their 2xx, and a 1xx with a To tag to an INVITE
// while the dialog is early. Never a 3xx-6xx, BYE or its 200, PRACK, ACK.
// method: the request's method or, for a response, its CSeq method.
bool sipIsTargetRefresh(std::string_view method, bool isResponse, int statusCode, bool hasToTag, bool earlyDialog);
