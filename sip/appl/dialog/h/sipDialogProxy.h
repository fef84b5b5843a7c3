// cSipDialogProxy: the companion record of one early dialog of a forked
// INVITE. The INVITE keeps its one dialog object; each early dialog that
// answers it with its own To tag gets a proxy that remembers its tag, the
// small dialog id that numbers the early dialogs of the call, the RSeq and
// CSeq of its last reliable provisional response and the SDP answer it
// offered when that differs from the call's.
//
// Proxies are plain elements of the dialog-proxy pool (no table: the call
// application lists them); only the process thread of the call touches
// them. m_sdpAnswer points into the heap of the process that made the proxy:
// after a restart it is cleared, never freed (clearHeapPtrs).
#pragma once

#include "sipDynShmLinkedList.h"

#include <cstdint>

template <typename T>
class cDynShm;
class cSdpNegotiator;
class cSip;
class cSipContext;
class cSipDialogBase;

class cSipDialogProxy : public cDynShmListObject<cSipDialogProxy>
{
public:
    static constexpr int KEY_MAX = 128;
    static constexpr int TAG_MAX = 128;

    // Bits of m_flags.
    static constexpr uint8_t FLAG_RELIABLE_PROVISIONAL = 0x01;
    static constexpr uint8_t FLAG_NON_RELIABLE_SDP_ANSWER = 0x04;
    static constexpr uint8_t FLAG_RELIABLE_SDP_ANSWER = 0x08;
    static constexpr uint8_t FLAG_DIALOG_ID_SET = 0x10;
    static constexpr uint8_t FLAG_FORKING_FULL = 0x20;
    static constexpr uint8_t FLAG_FORKING_NONE = 0x40;

    // A new proxy for the early dialog of that To tag: taken from the pool
    // and initialised; null for a null context or dialog (nothing taken) or
    // when the pool is exhausted (traced).
    static cSipDialogProxy* getNewDialogProxy(cSipContext* ctx, cSipDialogBase* dialog, const char* toTag);
    // An element of the pool with its own index written; null when none is
    // free (or there is no pool).
    static cSipDialogProxy* getNewDialogProxyFromFreeList();

    // Every field to its starting value, then context index and range,
    // the dialog's index, the key (Call-ID ":" To tag) and the tag, each
    // cut to 128 characters.
    void init(cSipContext* ctx, cSipDialogBase* dialog, const char* toTag);

    // The call's context (by index in its range); null when none.
    cSipContext* getContext() const;
    // The INVITE dialog the proxy was made for; null when none.
    cSipDialogBase* getDialog() const;

    // Screens a provisional (101-198) or 200 response of this early
    // dialog: assigns the dialog id, tells new reliable provisional
    // responses from repeats, keeps a differing SDP answer, and on the 200
    // makes the dialog continue as this early dialog. sdp: the response's
    // SDP, or null. Other status codes change nothing.
    void processReceivedResponse(cSip* msg, cSdpNegotiator* sdp);
    // Takes the local tag, dialog id and RSeq/CSeq/RAck of the context's
    // application dialog (only when the call's application has dialog
    // proxies enabled).
    void updateDialogProxyDataFromActiveDialog(cSipContext* ctx);
    // Ends a late early dialog that answered after another: "BYE" sends an
    // ACK, then a BYE through the call's application (the BYE's result is
    // returned); any other method sends nothing and gives 0.
    static int releaseEarlyDialogs(cSipContext* ctx, const char* method);
    // Frees the SDP copy and gives the element back to the pool: 0, or 1
    // when the pool refuses it (traced).
    int sipPerformDialogProxyCleanup();

    // Drops the process-memory reference of a proxy that a process which
    // is gone made (never freed).
    void clearHeapPtrs() { m_sdpAnswer = nullptr; }
    // The same for every proxy in use of the pool (a process starting on
    // the segments of an earlier run): the number visited.
    static int clearPoolHeapPtrs(cDynShm<cSipDialogProxy>& pool);
    // Gives every proxy in use back to the pool (a store being emptied):
    // the number freed. SDP copies are dropped, not freed.
    static int releasePool(cDynShm<cSipDialogProxy>& pool);

    void setDialogId(int32_t id);
    void setRemoteRSeqNum(int32_t rseq, int32_t cseq);
    void setRemoteRAckNum(int32_t n);

    int32_t getIndex() const { return m_index; }
    const char* getKey() const { return m_key; }
    const char* getToTag() const { return m_toTag; }
    int32_t getDialogId() const { return m_dialogId; }
    int32_t getRemoteRSeqNum() const { return m_remoteRSeqNum; }
    int32_t getRemoteCSeqNum() const { return m_remoteCSeqNum; }
    int32_t getRemoteRAckNum() const { return m_remoteRAckNum; }
    uint8_t getFlags() const { return m_flags; }
    void setFlag(uint8_t flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
    bool hasFlag(uint8_t flag) const { return (m_flags & flag) != 0; }
    const cSdpNegotiator* getSdpAnswer() const { return m_sdpAnswer; }

    ~cSipDialogProxy();

    int32_t m_index;
    char m_key[KEY_MAX + 1];
    char m_toTag[TAG_MAX + 1];
    int32_t m_remoteRSeqNum;
    int32_t m_remoteCSeqNum;
    int32_t m_remoteRAckNum;
    int32_t m_dialogId;
    uint8_t m_flags;
    cSdpNegotiator* m_sdpAnswer;  // heap of the process that made the proxy
    int32_t m_dialogIndex;
    int32_t m_contextIndex;
    int32_t m_contextInUpperRange;
};
