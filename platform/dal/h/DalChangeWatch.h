// Change generations of database files, for read caches in front of them.
//
// A read cache keeps a row together with the generation of its file that was
// current before the row was read; the row is still good while the file's
// generation is the same. The generation moves whenever the file, its
// write-ahead log or its rollback journal is written, created, removed or
// renamed, by any process: the file's directory is watched with inotify, and
// the kernel queues a write's event before the write returns, so a change
// committed before a look-up begins is always seen by it.
#pragma once

#include <cstdint>
#include <string>

namespace DAL
{
// The current generation of the database file at path; 0 when its changes
// cannot be watched (no such directory, no inotify instance left): the
// caller then keeps nothing and reads the file each time. Safe on every
// thread; a forked child starts with watches of its own.
uint64_t dalDataGeneration(const std::string& path);
} // namespace DAL
