// The database library's process-wide settings, made once before the
// process's first connection.
//
// The library keeps no count of its heap use (nothing of the node reads
// the count, and keeping it takes one lock of the whole process around
// every allocation), and its small allocations come from per-thread lists
// of blocks (DalSqliteHeap.h): the library as the node installs it has no
// connection lookaside of its own, so each statement's cursors, records
// and keys are otherwise a call to the system allocator each.
//
// The data layer makes the settings as the program loads (before main):
// a program linking the layer needs no call of its own. The library takes
// settings only before its first use; a setting it refuses leaves its
// default, which works as before.
//
// A build with the address sanitizer keeps the system allocator for the
// library: the sanitizer then sees each of the library's blocks (a block
// kept on a list hides a use after its free, and the leak checker of the
// fuzz targets reports the kept blocks as lost).
#pragma once

namespace DAL
{
// Makes the settings when the library is not in use yet (at most once per
// process; later calls answer as the first did): true when those this
// build makes took effect.
bool dalSqliteSettings();
// Whether this build installs the block lists (false under the address
// sanitizer).
bool dalSqliteHeapWanted();
// Whether this process's library allocates from the block lists.
bool dalSqliteHeapInstalled();
} // namespace DAL
