// The call context handler: loads the current call's record from the
// platform's context store into UceRWcontextBuf (or creates a new one there),
// makes it current, and at the end of the message puts it back (with or
// without replication) or deletes it, as the models requested.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "cUceRWCallContext.h"

enum context_handling : int32_t
{
    UCE_CTX_NONE = 0,     // put back locally
    UCE_CTX_PUT = 1,      // put back with replication
    UCE_CTX_DELETE = 2,   // delete the call's record
};

extern uint8_t stanbyinst;  // 1: a standby instance (option -s)

class UceContextHdlr
{
public:
    UceContextHdlr();
    ~UceContextHdlr();

    void initialize();
    cUceRWCallContext* get_context_block() const { return m_block; }
    // With an id: load that call's record; with null: create a new call from
    // the current message. err := the platform error on failure.
    bool get_ctx_from_callid(const sCommonContextId* id, int& err);
    bool get_ctx_for_infoReq(int& err);
    bool request_cntxt_handling(context_handling h, uceModelID_t model);
    void close_context();
    // Writes the call's record as it is now, in the middle of a message
    // cycle, before a message leaves that the stored record must already
    // account for: a process killed just after sending it leaves a record
    // that knows what was sent. The end of the cycle writes it again as
    // requested. False when there is no record or the write failed.
    bool storeNow();
    // Before a SETUP that starts a new leg of a call stored by an earlier
    // message (a reroute, a set-up after a route answer or an authorisation):
    // storeNow, so that a process killed just after the SETUP leaves a call
    // that knows the new leg and answers its set-up acknowledgement. A call
    // created by the current message is left to the end of the cycle: until
    // then the store holds its first record, which knows no leg, and the half
    // call that got the SETUP is released when it reports back. False when
    // nothing was written.
    bool storeBeforeNewLeg();
    // At the end of a message cycle, once every store of the cycle is done:
    // an answered call, which waits for its next event, is kept packed: its
    // set-up image (cUceRWCallContext::packSetupImage) and then its whole
    // process-local part, which this handler keeps by the call's name while
    // the record names none. The record is stored again, on this node only
    // (no other process reads this process's addresses; the partner's copy
    // never uses them). The next read of the record gives it both back,
    // whole; a cycle that stores nothing after it (an audit's look) has the
    // record stored so when the handler is next initialised or reads
    // another record: the store is not left with a record whose local part
    // only the handler's buffer knows.
    void packAtRest();
    // The packed size of a call's local part at rest, 0 when it is not.
    std::size_t localPartAtRest(const sCommonContextId& call) const;
    int32_t getContextAuditTime(bool configuredOnly);
    // A call this process took over from an ended one (a restart or a
    // fail-over) while it was still being set up: messages of its sides may
    // have been lost with that process (an answer among them), so it is
    // supervised: unless answered or released within inheritedSetupMs, its
    // audit timer releases both sides (UceMessageMgr::releaseInheritedSetup).
    static bool inheritedInSetup(const cUceRWCallContext& ctx);
    // 64 x T1 of the node's SIP timers ("Quv/Sip/Timer_T1", 500 ms when not
    // set): the callers' transaction time-outs.
    static int32_t inheritedSetupMs();
    // The next put of the call arms its audit timer for ms instead of the
    // audit period (once; initialize forgets it).
    void auditWithin(int32_t ms) { m_nextAuditMs = ms; }

    context_handling requested() const { return m_handling; }
    // A put of this message cycle failed (a full disk, a store that refused
    // it): the store holds an older state of the call than the call has, so
    // the call cannot go on. initialize forgets it.
    bool storeFailed() const { return m_storeFailed; }

private:
    bool load(const sCommonContextId* id, int& err);
    bool create(int& err);
    // standby: the end of a message on a standby instance (its lifespan traced).
    void putWithReplication(bool standby = false);
    void traceLoadFailure(int err);
    // The record just read into UceRWcontextBuf gets its local part back
    // when it is at rest here.
    bool unpackLocalPart();
    // The record read and unpacked by this cycle, when no store of the
    // cycle wrote it, is stored as it is now.
    void storeUnpacked();

    using tCallName = std::array<char, UCE_CTX_NAME_LENGTH>;
    struct sCallNameHash
    {
        std::size_t operator()(const tCallName& name) const noexcept;
    };
    struct sPacked
    {
        uint8_t* bytes;
        uint32_t size;
    };
    static tCallName nameOf(const sCommonContextId& call);

    cUceRWCallContext* m_block;
    context_handling m_handling;
    uceModelID_t m_requester;
    int32_t m_nameLength;
    int32_t m_recordSize;
    cUceRWCallContext* m_infoReqBlock;  // separately allocated record of an information request
    int32_t m_nextAuditMs = 0;          // auditWithin's time for the next put, 0: none
    bool m_loaded = false;              // the current record was read from the store
    bool m_storeFailed = false;         // a put of this message cycle failed
    bool m_unpackedUnstored = false;    // the record read was unpacked and not stored since
    // The local parts of the calls at rest, packed, by the calls' names.
    std::unordered_map<tCallName, sPacked, sCallNameHash> m_localsAtRest;
};
