// The message manager: the call engine's door to the platform. It registers
// the process, waits for one platform message at a time, converts and checks
// it, and either turns it into the one event the distributor is to process or
// handles it on the spot (platform messages, audits, refusals).
#pragma once

#include <csignal>
#include <cstdint>

#include "UceBaseMsg.h"
#include "UceEvent.h"
#include "UceServiceInitList.h"
#include "VytCom.h"
#include "VytCtx.h"

class UceContextHdlr;

// Run state shared with the signal handler (0 processing, 1 stopped,
// 2 draining, 3 terminating), the keep-processing flag of the loop and the
// request to print the statistics. Written whole by the handler.
extern volatile sig_atomic_t UCE_action;
extern volatile sig_atomic_t UCE_Process_msgs;
extern volatile sig_atomic_t printstats;

// Counts of what the intake refused or dropped.
struct sUceIntakeCounts
{
    uint64_t refused = 0;        // failed the message checks
    uint64_t unknownPlatform = 0;
    uint64_t noContext = 0;      // a message of a call that does not exist
    uint64_t setupRefused = 0;   // no context could be created
    uint64_t timerDropped = 0;   // expiry for a vanished call
    uint64_t foreignControl = 0; // a control message from a sender not allowed to send it
};

class UceMessageMgr
{
public:
    UceMessageMgr();
    ~UceMessageMgr();
    UceMessageMgr(const UceMessageMgr&) = delete;
    UceMessageMgr& operator=(const UceMessageMgr&) = delete;

    void begin_message_processing();
    // One receive: true when `event` holds an event to distribute.
    bool get_next_event(UceEvent*& event, sServiceInitList& list);
    // Handles one received platform message (already in the receive buffer
    // or given by the caller); the receive step calls it.
    bool handle_message(const VytComMsg_t& received, const VytComMsgInfo_t& info, UceEvent*& event,
                        sServiceInitList& list);
    void initialize();
    int define_ucemsg_event(UceCallEvent* event)
    {
        m_event = event;
        return 0;
    }
    void set_context_handler(UceContextHdlr* handler) { m_ctxHdlr = handler; }
    const void* get_raw_ucemessage() const { return m_rawMsg; }
    // Tells the sender of the message being handled to release its half
    // call (a RELEASE with `cause` back to its context and alias).
    void releaseSender(int32_t cause) { sendReleaseRefusal(cause); }
    uint32_t get_raw_ucemsg_len() const { return m_rawLen; }
    bool isSManEP() const;
    bool isSMSRS() const;
    const char* get_my_vyt_name() const { return m_reg.logicalName; }
    static void initOpRtt(const char* name);
    const sUceIntakeCounts& counts() const { return m_counts; }

    // Audit of calls and long-call teardown.
    void processAuditMessage();
    void getContextAndSendAuditRequest(const VytCtxTmTimerId& timer);
    bool startAuditProcess(bool fromTimer);
    // askAnswered: the side acknowledges only a leg it holds answered (the
    // call of lostSendsWriter, released when the request cannot be sent).
    bool sendAuditRequest(uceModelID_t leg, const sCommonContextId& legContext, bool askAnswered = false);
    void sendAuditResponse(int32_t response, uceModelID_t callSide, const sCommonContextId& destination,
                           const sAliasName& destinationAlias, const uint8_t* data);
    bool getSignalingManagerForAudit(uceModelID_t leg, sCommonContextId& context) const;
    void auditTeardownCall(const sCommonContextId& legContext, uceModelID_t leg, bool longCall);
    bool auditTeardownBothSides(uceModelID_t leg);
    bool auditTeardownLongCall();
    int32_t getLongCallMinutesParameter() const;
    int32_t getLongCallMinutes() const;
    bool thisIsLongCall() const;
    bool allContexts(bool closeCDR, bool removeCtx, bool audit);
    // At the start of a process: removes the stored calls whose every model
    // is still idle and whose engine process no longer runs. Such a record
    // is all that is left of a SETUP the ended process had taken and not yet
    // handled; its SETUPACK never left, so no side knows its name and no
    // message will ever reach it. Messages of a half call that process had
    // already set up find no context and release their sender. The number
    // of records removed.
    // Calls of such a process still in set-up (some model busy, not yet
    // answered) are kept, and put back so that their audit timer supervises
    // the set-up (UceContextHdlr::inheritedInSetup).
    int removeOrphanedSetups();
    // This process became the primary of its alias, in place of another
    // process (on this node or on the lost partner node): the calls stored
    // under the alias by another process are handled as removeOrphanedSetups
    // handles those of an ended process. A call caught in set-up (the called
    // side's answer may have died with the other process) is released on
    // both sides unless answered within the set-up's supervision; an
    // answered one is audited within it. One the process that stored it
    // answered may not have sent the messages of that handling (the record
    // still names it as about to send them: the clearing of that mark may
    // have been lost with it): the calling side is asked at once whether
    // its leg is answered; the call goes on when it is, and is released on
    // both sides (releaseAfterLostSends) when it is not, or when no answer
    // comes within the set-up's supervision. The number of records removed.
    int takeOverCalls();
    // What the backup status of the node daemon tells this process: a change
    // from secondary to primary of its alias takes the calls over.
    void backupStatus(const VytComMsg_t& msg);
    // The supervision of a call taken over in set-up ran out: a RELEASE goes
    // to each side's signalling manager and the call is deleted.
    void releaseInheritedSetup();
    // A call taken over answered whose record process `writer` stored
    // ahead of messages it never sent (its last handling's answer may not
    // have reached the caller): a RELEASE goes to each side's signalling
    // manager and the call is deleted.
    void releaseAfterLostSends(int32_t writer);
    // Whether the current call is one such: answered, stored by another
    // process ahead of messages it may never have sent (the writer), 0 when not.
    static int32_t lostSendsWriter();
    // The call of this message could not be stored: the store keeps an
    // older state of it that no later message can carry on. A RELEASE goes to
    // each side's signalling manager and the call's record is deleted.
    void releaseUnstoredCall();
    int32_t setAuditAllContextsTimer();

private:
    int superviseInheritedCalls(bool takeover);
    bool intakeCallMessage(const VytComMsgInfo_t& info, UceEvent*& event, sServiceInitList& list);
    bool intakeNonCallMessage(const VytComMsgInfo_t& info, UceEvent*& event);
    bool intakeMediaServerMessage(const VytComMsgInfo_t& info, UceEvent*& event);
    bool timerExpiry(const VytComMsg_t& msg, UceEvent*& event);
    void contextTimer(const VytComMsg_t& msg);
    void timerUpdate(const VytComMsg_t& msg);
    void sendReleaseRefusal(int32_t cause = 42);
    void sendFakeRelease(const sCommonContextId& source, const sCommonContextId& dest, const char* destAlias,
                         uceModelID_t callSide, bool log, bool longCall, int32_t cause = 42);
    void putBackAndClose();
    void sendReleaseAck();
    void makeCallTraced(const char* text);
    void sendHalfCallReleaseCdr();
    bool fromNodeDaemon(const VytComMsgInfo_t& info) const;
    bool fromSplitModeController(const VytComMsgInfo_t& info) const;
    void splitModeCommand(const VytComMsgInfo_t& info);
    bool bandwidthAnswer(int32_t type, UceEvent*& event);
    // Reports the call records the client's writer refused (a full queue),
    // could not write or lost with a failed commit since the last report.
    void reportCallRecordLosses();

    UceCallEvent* m_event;
    const uint8_t* m_rawMsg;
    uint32_t m_rawLen;
    VytComRegInfo_t m_reg;
    char m_senderAlias[64];
    UceContextHdlr* m_ctxHdlr;
    sUceIntakeCounts m_counts;
    uint64_t m_cdrLostSeen = 0;
    uint64_t m_cdrDroppedSeen = 0;
    uint64_t m_cdrFailedSeen = 0;
    // Messages taken since the deferred timer messages last went.
    uint32_t m_messagesSinceTimerFlush = 0;
    // This process's role in its alias by the last backup status: -1 none
    // heard yet, 0 not primary, 1 primary.
    int m_primaryRole = -1;
    alignas(8) uint8_t m_recvBuf[UCE_MAX_MSG_SIZE];
    alignas(8) uint8_t m_convBuf[UCE_MAX_MSG_SIZE];
};

// Number of an engine backup alias "ucebk1".."ucebk4"; 0 for any other.
int getAliasNumber(const sAliasName& alias);
