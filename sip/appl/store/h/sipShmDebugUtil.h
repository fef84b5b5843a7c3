// cSipShmDebug: the memory debug commands of a running uagate. An operator
// fills a pool with dummy objects named by the debug prefix and frees them
// again, frees every object of a pool, or frees one dialog by its slot. The
// command arrives parsed (cSipCmnSharedMemDebugCommand) on the first process
// thread. Objects are made there; every free of an object in use is handed
// to the process thread that owns it as a release request (the audit's
// hooks), so that no call is freed under the thread that serves it.
#pragma once

#include <cstdint>

struct cSipCmnSharedMemDebugCommand;

class cSipShmDebug
{
public:
    // The name prefix of consumed objects (Call-ID, dialog key, record key).
    static constexpr const char DEBUG_PREFIX[] = "dBgObJ-";

    // Runs one command: the result of the consume or FREEIDX it ran, else 0;
    // 1 without a command.
    static int processDebugCommand(const cSipCmnSharedMemDebugCommand* cmd);

    // Makes up to n objects, numbered on from the pool's count in use, never
    // beyond the pool: 0, or 1 when one could not be made (the ones made
    // stay).
    static int consumeContext(int n);
    static int consumeDialog(int n);
    static int consumeEpInfo(int n);
    // Subscriptions carry their name in the event package (at most 20
    // characters).
    static int consumeSubscription(int n);

    // Hands the free of the pool's objects in use to their threads (only the
    // consumed ones when onlyConsumed, at most n of them when n > 0): true
    // when a request could not be posted (the walk ends there).
    static bool freeContext(bool onlyConsumed, int n);
    static bool freeDialog(bool onlyConsumed, int n);
    static bool freeEpInfo(bool onlyConsumed, int n);
    // Subscriptions are freed here by their slot (they hold nothing of a
    // thread); every slot without one is traced.
    static bool freeSubscription(bool onlyConsumed, int n);

    // Frees the dialog of a slot, on its own thread: dlgOnly false asks its
    // parent first (event 401) and frees it directly only when the parent
    // did not. 0 freed, 1 not (slot free or outside the pool).
    static int freeDialogByIdx(int slot, bool dlgOnly);
};
