// The trace words of the store's keyed kinds. The operations of a keyed
// pool (cSipShmTable) trace in one pattern with the kind's entity and table
// names; the kinds whose operators read other words in their traces give
// those words here, slot by slot. A slot without a format keeps the
// pattern's line; an empty format writes no line.
#pragma once

#include "sipDynShmUtils.h"

#include <cstdint>

// The arguments a slot's format takes, in order: the operation's name (fn),
// the element's index, its address, the key.
enum eSipShmTextArgs : uint8_t
{
    SHM_TEXT_FN,
    SHM_TEXT_FN_KEY,
    SHM_TEXT_KEY,
    SHM_TEXT_FN_PTR_KEY,
    SHM_TEXT_FN_INDEX,
    SHM_TEXT_FN_INDEX_PTR,
    SHM_TEXT_FN_INDEX_PTR_KEY,
    SHM_TEXT_INDEX_PTR_KEY,
    SHM_TEXT_FN_INDEX_PTR_KEY_COUNT,   // and the table's entry count
};

struct sSipShmText
{
    const char* format = nullptr;   // null: the pattern's line; "": none
    unsigned level = 0;             // trace level of the line
    eSipShmTextArgs args = SHM_TEXT_FN;
};

struct sSipShmTexts
{
    sSipShmText allocFail;    // no free element (fn)
    sSipShmText insertNull;   // enter of no object (fn)
    sSipShmText insertNoIndex;// enter of an object outside the pool (fn)
    sSipShmText insertDone;   // entered
    sSipShmText findNull;     // find by an empty key (fn)
    sSipShmText findUsing;    // find by key, before the look-up (fn, key)
    sSipShmText findFound;    // found by key
    sSipShmText findMissing;  // no entry under the key
    sSipShmText findNoAddr;   // an entry whose element is gone
    sSipShmText indexFound;   // found by index
    sSipShmText indexMissing; // nothing at the index
    sSipShmText freeNull;     // free by an empty key (fn)
    sSipShmText freeMissing;  // free of a key without entry
    sSipShmText freeDone;     // freed
};

// The words of a kind (null: the pattern's words throughout).
const sSipShmTexts* sipShmTextsOf(t_dynShmEnum type);

// Writes the slot's line with the arguments its format takes; false when
// the slot has no format of its own (the caller writes the pattern's line).
bool sipShmSay(const sSipShmTexts* texts, sSipShmText sSipShmTexts::*slot, const char* fn, int index,
               const void* ptr, const char* key, int count = 0);
