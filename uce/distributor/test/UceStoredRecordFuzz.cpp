// A call record read from the store (maybe the partner's, maybe damaged):
// the checks repair it and the registrars' and service host's rebuilds and
// the observer walks stay inside their tables.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "UceEventRegistrar.h"
#include "UceFSModel.h"
#include "UceGlobals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static UceEventRegistrar registrar;
    static UceFSModel host("/nonexistent/");
    static cUceRWCallContext record;
    // The record's own allocations of its construction, before the input overwrites it.
    static const bool s_constructionFreed = (record.freeContext(), true);
    (void)s_constructionFreed;
    // The record's own addresses are not taken from the input: they are
    // another process's addresses and the pid rule keeps them unused.
    uint8_t bytes[UCE_CTX_RECORD_SIZE] = {};
    std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
    const int32_t foreign = my_pid + 1;
    for (size_t pidOffset : {4u, 8u, 12u, 16u, 20u, 24u}) std::memcpy(bytes + pidOffset, &foreign, 4);
    std::memcpy(static_cast<void*>(&record), bytes, sizeof bytes);
    record.checkStoredRecord();
    registrar.initialize();
    registrar.reset_from_context(&record);
    host.initialize();
    host.reset_from_ctxt(&record);
    for (int owner = 1; owner <= 4; ++owner)
        for (int event = 1; event <= UCE_MAX_EVENT_ID; event += 7) {
            registrar.reset_pre_marker();
            uceModelID_t observer = 0;
            for (int n = 0; n < 100 && registrar.get_next_obsrvr(owner, event, UCE_PHASE_PREPROCESS, observer) == 0; ++n) {
            }
        }
    record.isReleaseMsgBuffered();
    record.isOutgoingSetupMsgBuffered();
    cUceFixedSizedRepos1* repos = nullptr;
    record.getUceFixedSizedRepos1(repos);
    // Leave the static record without foreign addresses.
    record.initContext();
    record.freeContext();
    return 0;
}
