// Where the node database of a pair on two servers takes writes now, told to
// the node's programs: a page of the node's run directory
// (`run/dbpair.primary`) that the pair's database controller (dbpaird)
// writes each time the primary moves (its standby promoted, the partner's
// server found primary), and that every server connection of the data layer
// reads before each statement and while it waits for an answer. A
// connection whose server is no longer the one named is made anew at once
// when idle, and cut when it waits or is inside a transaction (which died
// with its server): a program whose connection led to a lost machine's
// server does not wait for the connection's time-outs before it reaches the
// promoted one.
//
// The page names the server as dbpaird's `--listen` does (host and port): a
// connection compares it with the host it reached, by name or address, and
// its port, so the node's connection string must name the servers as the
// two dbpaird lines do. A single node has no page and nothing is looked at.
#pragma once

#include <cstdint>
#include <string>

namespace DAL
{
// The page's path on this node (the run directory's dbpair.primary).
std::string dalPairPrimaryPath();

// Says that the primary is now the server at host:port (one writer, the
// node's dbpaird): the page is made when missing and written in place, its
// count of moves raised. False, with the reason, when it cannot be written.
bool dalPairPrimaryPublish(const std::string& host, int port, std::string* why = nullptr);

// The page as a reader maps it: the count of moves and where the primary
// is. False when there is no page (or it is not one).
struct sDalPairPrimary
{
    uint64_t m_moves = 0;
    std::string m_host;
    int m_port = 0;
};
bool dalPairPrimaryRead(const std::string& path, sDalPairPrimary& out);

// A connection's view of the page: mapped at the first look (and looked for
// again at most once a second while there is none), then one load of the
// count per look.
class cDalPairPrimaryWatch
{
public:
    explicit cDalPairPrimaryWatch(std::string path = dalPairPrimaryPath()) : m_path(std::move(path)) {}
    ~cDalPairPrimaryWatch();
    cDalPairPrimaryWatch(const cDalPairPrimaryWatch&) = delete;
    cDalPairPrimaryWatch& operator=(const cDalPairPrimaryWatch&) = delete;

    // True when a page is mapped (a waiting connection then looks at it
    // between slices of its wait).
    bool watched();
    // True once for each move of the primary after the last look that
    // names another server than the one reached (host by name or address,
    // and port; an empty port is the default one); at the first look, true
    // when the page already names another server.
    bool movedAway(const char* host, const char* hostAddress, const char* port);

private:
    bool map();

    std::string m_path;
    const void* m_page = nullptr;
    uint64_t m_seen = 0;
    int64_t m_nextTryMs = 0;
};
} // namespace DAL
