// Copies of the partner node's calls kept in this node's segment, as the
// decoders of the partner's messages find them again by key.
//
// Both instances of a node's segment keep their objects in the same pools,
// and a pooled object with virtual members is only callable in the process
// whose vtable pointers it carries. An object found by key that carries
// another process's (an earlier run of this instance, or the sibling
// instance restored it for itself at its start) is read against the part of
// the segment it belongs to: one of this instance's group is made this
// process's object in place (its data kept) and then read; one of the other
// group is refused and counted, and nothing of it is called.
#pragma once

#include "sipDynShmPtr.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

// Whether the element carries this process's vtable pointer: its first
// word against that of a restored probe of this process.
template <typename T>
bool sipShmCallableHere(const T* element)
{
    static const uintptr_t own = [] {
        alignas(T) unsigned char probe[sizeof(T)] = {};
        const T* t = ::new (static_cast<void*>(probe)) T(sDynShmRestore{});
        uintptr_t word = 0;
        std::memcpy(&word, static_cast<const void*>(t), sizeof word);
        return word;
    }();
    uintptr_t word = 0;
    std::memcpy(&word, static_cast<const void*>(element), sizeof word);
    return word == own;
}

// What to do with an element found by key for a partner's copy. ownGroup
// must be read from the element's data alone (no member function of it is
// called before it is known to be callable). True when the element may be
// used: it was callable here, or it belonged to this group and has been
// made callable; false when it is refused (counted, `what` traced).
bool sipPartnerCopyUsable(void* element, bool callable, bool ownGroup, void (*restore)(void*), const char* what);

template <typename T>
bool sipPartnerCopyUsable(T* element, bool ownGroup, const char* what)
{
    return element != nullptr &&
           sipPartnerCopyUsable(element, sipShmCallableHere(element), ownGroup,
                                [](void* at) { ::new (at) T(sDynShmRestore{}); }, what);
}

// Whether a pooled application's context (its m_context, read as bytes at
// its place) is in this process group's table: an application of this
// instance's group.
bool sipShmContextOfThisGroup(const cDynShmPtr& context);
template <typename T>
bool sipShmApplOfThisGroup(const T* t)
{
    static const std::size_t at = dynShmFieldOffset<T, cDynShmPtr>(&T::m_context);
    cDynShmPtr context;
    std::memcpy(&context, reinterpret_cast<const char*>(t) + at, sizeof context);
    return sipShmContextOfThisGroup(context);
}

// Elements refused (of the other group) and made callable (of this group)
// since the start.
uint64_t sipPartnerCopiesRefused();
uint64_t sipPartnerCopiesAdopted();

// The partner's calls whose end was copied here, by Call-ID, kept for the
// time of a BYE's transaction (64 x T1). The partner copies a call's end
// before it answers the BYE that ended it: lost between the two, its BYE's
// repeat reaches this node, which answers it 200 (the answer the lost
// transaction owed) instead of 481. Times are the program clock's seconds;
// entries past their time go as new ones come. Any thread.
void sipNotePartnerCallEnded(const char* callId, int64_t now);
bool sipPartnerCallEndedRecently(const std::string& callId, int64_t now);
// Call-IDs held (for supervision and tests).
std::size_t sipPartnerEndedCallsHeld();
