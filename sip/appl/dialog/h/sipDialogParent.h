// How a dialog refers to a parent that lives outside the pools (an
// application made on the heap of this process).
#pragma once

#include "sipShmPtr.h"

// Makes `parent` the one `ref` names, by its address and under its kind:
// the kind tells which events the parent takes (a timer event, for one).
// A kind that has a pool is left to the reference's own rule.
void sipAdoptParentByAddress(cSipShmPtr& ref, cSipEventHandler* parent, eSipObjectType type);
