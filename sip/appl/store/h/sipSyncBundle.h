// The copies a process thread makes for the partner while it handles one
// message leave as one message of the pair link (data type eDataBundle),
// so that the partner reads them all or none of them.
//
// Handling one message often copies several objects of one call: a leg
// answered sends its context, its endpoint record, its application and its
// dialog one after the other. Sent as messages of their own, a node lost
// between two of them left the partner a leg without its dialog: one it
// could neither end on SIP nor answer on. A link frame is read whole or
// not at all (sipSyncFrame.h), so one frame for the lot closes that gap.
//
// While a scope is open on a thread, the messages it queues at normal
// priority are held; the outermost scope's end queues them: one message
// as it is, several wrapped in bundles of at most SIP_SYNC_MAX_MSG bytes
// (a message too long to share a bundle goes alone). High-priority
// messages (polls, answers to the partner's checks) never wait.
//
// A bundle: the header {eDataBundle, eOpNone, count}, then `count` times
// an int32 length and that many bytes of one message. The reader checks
// the whole bundle before it hands any message of it on, and never opens a
// bundle inside a bundle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

class cSipSyncBundleScope
{
public:
    cSipSyncBundleScope();
    ~cSipSyncBundleScope();
    cSipSyncBundleScope(const cSipSyncBundleScope&) = delete;
    cSipSyncBundleScope& operator=(const cSipSyncBundleScope&) = delete;
};

// Takes a message queued at normal priority while a scope is open on this
// thread (ownership of the malloc'd bytes passes): false when no scope is
// open (the caller queues it itself).
bool sipSyncBundleHold(char* bytes, int len);

// Messages held on this thread now (for tests).
std::size_t sipSyncBundleHeld();

// The messages of a received bundle's items (after its header), each
// handed to `each` in order: false, and none handed on, when the items do
// not read whole (a length past the end, a message shorter than a header,
// a bundle inside, a count that differs).
bool sipSyncBundleRead(int32_t count, const char* items, int len,
                       const std::function<void(const char* bytes, int len)>& each);
