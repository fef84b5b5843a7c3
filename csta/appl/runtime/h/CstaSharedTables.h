// The shared data tables ctigate reads (service, hunt-group, translation,
// subscriber, shared-appearance and number data), attached at start after
// the record stores are mapped and detached at the orderly shut-down.
#pragma once

// Attaches the tables in order, stopping at the first that cannot be
// attached (traced): false then, and the start fails.
bool CstaAttachSharedTables();
void CstaDetachSharedTables();
