// Inside the call-context store: its lock, its index maps over the records
// in the file pool and its replication queue, shared by the store's own
// source files only (the rest of ctigate uses CstaCallContext.h).
#pragma once

#include "CstaCallContext.h"

#include <cstddef>
#include <map>
#include <shared_mutex>
#include <string>
#include <vector>

namespace callctx
{
using tIdMap = std::map<std::string, cCstaCallContext*>;
// Equal keys keep their insertion order.
using tMultiMap = std::multimap<std::string, cCstaCallContext*>;

struct sIndex
{
    tIdMap byId;
    tMultiMap byDevice;
    tMultiMap byReportedId;
    tMultiMap byOnsCallId;
    tMultiMap byOnd;
};

// Guards the maps, the records and the queue: readers shared, changes exclusive.
std::shared_mutex& storeLock();
sIndex& index();
// The stored record of an id; null (traced) when unknown. The caller holds the lock.
cCstaCallContext* find(const char* ctxId);
// Appends one change to the queue; takes the lock itself.
void queue(int method, std::vector<sRemoteMethodPara> params);

std::string reportedIdText(const unsigned char* bin);
// The device key of a record: its DN, with "b" for the B side of a self call
// (recognised by its calling, called and device DN).
bool isSelfCallBSide(const cCstaCallContext& ctx);
// 0 when established, else -7.
int establishedResult(const cCstaCallContext& ctx);
// Erases the entry of that record under the key; false when absent.
bool eraseEntry(tMultiMap& map, const std::string& key, const cCstaCallContext* ctx);

// The one-number maps (lock held): 0, or -5 when already indexed.
int addOnsCallContext(cCstaCallContext* ctx);
void delOnsCallContext(cCstaCallContext* ctx);
} // namespace callctx
