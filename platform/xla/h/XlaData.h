// Translation library: where the node's translation data lives, and the
// provisioning side that writes it.
//
// The data is one SQLite file per node (WAL mode, one connection per thread,
// prepared statements only). Its path is, in order: the path set with
// xlaSetDbPath, the environment variable XLA_DB_FILE, or
// "<node directory>/data/translation.db". The tables are created on first
// use:
//   xla_endpoint(ep_id PK, subscriber_index, vip, associated_ep_id,
//                attributes, srtp, anat, ice, aei, dtls)
//   xla_endpoint_ext, xla_endpoint_sess, xla_endpoint_reg, xla_endpoint_prov,
//   xla_endpoint_text: further endpoint data
//   xla_alias(alias COLLATE NOCASE, kind, ep_id; PK alias+kind)
#pragma once

#include "XlaEndpoint.h"
#include "XlaEpInfo.h"

#include <string>

struct sqlite3;

namespace XLA
{
// Sets the data file of this process ("" goes back to the default).
void xlaSetDbPath(const std::string& path);
// The data file: the set path, else XLA_DB_FILE, else the node directory's
// data/translation.db. Built again only when one of them changed; the text
// is the calling thread's and stays good until its next call. Within one
// task of the thread (DAL::dalTaskBegin) the variables are compared once, at
// its first call: a change of them is seen by the thread's next task, a set
// path at once; a thread in no task sees every change at once.
const std::string& xlaDbPath();
// A count that moves with every xlaSetDbPath: within one task of a thread,
// xlaDbPath names the same file while the count stays (for what a caller
// keeps for the rest of its task).
uint64_t xlaDbPathSets();

// ---- provisioning side (tools, tests) --------------------------------------
// Each returns 0 on success, 1 on failure.
// The endpoint row (replacing one of the same id): its data, registered
// state, type, forking, SRTP mode, texts and any aliases it lists (written
// as name aliases). Refused: id 0 or above 2^31-1, an unterminated public
// number, an empty or unterminated alias.
int xlaProvisionEndpoint(const Endpoint& ep);
int xlaProvisionAlias(const std::string& alias, int32_t kind, int32_t epId);
int xlaRemoveEndpoint(int32_t epId);
// The prime address of record of a device host and port (port 0: any port).
int xlaProvisionDevicePrimeAoR(const std::string& host, int port, const std::string& primeAoR);
// The one static contact of the endpoint of number: "host:port" ("[v6]:port")
// replaces its contacts. 0 when written; 1 with error telling why (a bad
// address, an unknown number, the data not writable), nothing changed.
int xlaSetStaticContact(const std::string& number, const std::string& hostPort, std::string& error);

// A download of many endpoints inside the thread's open transaction (a
// command's): while the object lives, the change log takes no change per
// endpoint or alias row written; when it ends, one change stands for all
// of them, so that once the transaction commits every process drops all its
// kept endpoint and alias rows (as it does after too many changes to follow
// one by one). Outside a transaction it does nothing: every row is logged.
// Should its end fail to be written, the transaction is rolled back, so that
// the commit fails rather than keep rows no process would know changed.
class cXlaEndpointDownload
{
public:
    cXlaEndpointDownload();
    ~cXlaEndpointDownload();
    cXlaEndpointDownload(const cXlaEndpointDownload&) = delete;
    cXlaEndpointDownload& operator=(const cXlaEndpointDownload&) = delete;
    // The log is held back (the object began inside a transaction).
    bool active() const { return m_db != nullptr; }

private:
    sqlite3* m_db = nullptr;
};
} // namespace XLA
