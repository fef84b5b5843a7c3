// cSipKeysetLineCall: one call on a keyset line appearance, a pooled object
// of the shared-memory store found by its key (the call's Call-ID). It
// keeps the pool index of its active dialog (-1: none) and a list of
// contacts held in the memory of the process that made them, dropped when
// the store is taken over after a restart.
#pragma once

#include "sipShmKeyedRecord.h"

#include <cstdint>
#include <cstring>

struct sSipKeysetContact;
class cSipContext;
class cSipDialogBase;
class cSipLineApp;

class cSipKeysetLineCall : public cSipShmKeyedRecord<cSipKeysetLineCall>
{
public:
    // Pool index of the call's active dialog; -1 when none.
    int32_t m_activeDialog;
    // Pool index of the line appearance the call is on; -1 when none.
    int32_t m_lineApp = -1;
    // When the call handled its last event (seconds of the program clock),
    // and whether the audit leaves the call alone however old.
    int64_t m_stateTime = 0;
    bool m_noLongCallAudit = false;

    // The line appearance the call is on, or null when it is gone.
    cSipLineApp* getLineApp() const;

    // Call states of a call application (0 Idle .. 10 WaitingSDP).
    enum eCallState : int32_t
    {
        eIdle = 0,
        eTrying = 1,
        eProceeding = 2,
        eRinging = 3,
        eActive = 4,
        eHolding = 5,
        eMediaModify = 6,
        eCanceling = 7,
        eTerminating = 8,
        eTerminated = 9,
        eWaitingSdp = 10,
    };
    // Dialogs a call keeps at most: one per device of the line.
    static constexpr int MAX_DIALOGS = 8;

    // The call state and the pool index of the call's context (-1: none).
    int32_t m_callState = eIdle;
    int32_t m_contextIndex = -1;
    // The call's bridge status (0: not bridged).
    int32_t m_bridgeParty = 0;
    // A release arrived while the call was bridged.
    bool m_releaseWhileBridged = false;
    // The call's dialogs (pool indexes, one per device), oldest first.
    int32_t m_dialogCount = 0;
    int32_t m_dialogs[MAX_DIALOGS] = {-1, -1, -1, -1, -1, -1, -1, -1};

    // Sets the call state and stamps the time of the change.
    void setCallState(int32_t state);
    // The state's name ("Idle" .. "WaitingSDP"; "Unknown" for another).
    static const char* lineCallStateString(int32_t state);
    // Adds a dialog (pool index) to the call: false when the call is full or
    // the index is negative; a dialog already there is not added twice.
    bool addDialog(int32_t dialogIndex);
    // A dialog with the same key as d is among the call's dialogs.
    bool exists(const cSipDialogBase* d) const;
    // The call's dialog at position i (below the count), or null.
    cSipDialogBase* dialogAt(int i) const;
    // The call's current dialog, or null.
    cSipDialogBase* activeDialog() const;
    // The call's context, or null when it has none.
    cSipContext* getCallContext() const;
    // The call's pool index, or -1.
    int32_t poolIndex() const;

    // The call's own partner message (data type 8, operation 2): its line
    // appearance's key, then the call's key, state time and audit flag.
    // The length, or -1 when it does not fit or the call has no line.
    int encodeSync(char* buf, int room, int operation) const;
    // Encodes the call and queues it for the partner (operation 2: add or
    // update, 3: delete): 0 queued, 1 not.
    int syncToPartner(int operation = 2) const;
    // Applies a received call message: operation 2 makes the call of that
    // key or brings it up to date on the line of that key (made when
    // missing; without dialog or contacts here); operation 3 takes a call
    // without a context here off its line (an unknown call is not made). 0
    // applied, 1 refused (a bad item, the line key not first, no call or
    // more than one, no room).
    static int decodeSync(const char* items, int len, int operation);

    // The contact list: a list header over process-memory entries.
    struct sContactList
    {
        int32_t m_count;
        sSipKeysetContact* m_first;
        sSipKeysetContact* m_last;
        char m_name[32];
        bool m_reportsOff;
        int32_t m_reportCount;
        int64_t m_reportsOffSince;
        int32_t m_opsSinceCheck;

        // Empty, named (cut to 31 characters), reports on.
        void reset(const char* name)
        {
            m_count = 0;
            m_first = m_last = nullptr;
            std::memset(m_name, 0, sizeof m_name);
            std::memcpy(m_name, name, strnlen(name, sizeof m_name - 1));
            m_reportsOff = false;
            m_reportCount = 0;
            m_reportsOffSince = 0;
            m_opsSinceCheck = 0;
        }
    } m_contactList;
};
