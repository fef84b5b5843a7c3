// What the dispatcher calls: the processing stages and the few services of
// other parts of the runtime that it asks before it builds a stage message.
//
// The process installs one stage set at start (SetStageSet); each stage
// receives the internal message by reference and neither keeps nor destroys
// it. The defaults do nothing, so that a stage not in the set lets the
// message pass.
#pragma once

#include "CstaMessage.h"
#include "VytCom.h"

// A stage result: the stage consumed the message.
constexpr int CSTA_STAGE_CONSUMED = 2;

class cCstaStageSet
{
public:
    virtual ~cCstaStageSet() = default;

    // Parser stage: the application text of the wrapper becomes its element.
    virtual void parser(cMessage&, const VytComMsg_t&, const char* /*sender*/) {}
    // Application-session stage: CSTA_STAGE_CONSUMED when it consumed the message.
    virtual int session(cMessage&) { return 0; }
    // Sequence stage (and with it call processing).
    virtual void sequence(cMessage&) {}
    // System-manager stage.
    virtual void systemManager(cMessage&, const char* /*sender*/) {}
    // Replication stage.
    // Replication stage (the message's first word holds the platform type).
    virtual void replication(cMessage&, const char* /*sender*/) {}
    // uaCSTA messages from uagate.
    virtual void uagate(cMessage&, const char* /*sender*/) {}
    // Timer expiry (body of the expiry message).
    virtual void timer(const void* /*body*/, int32_t /*length*/) {}

    // Connection records: true when the handle names a live, connected
    // application connection.
    virtual bool connectionUsable(int32_t /*handle*/) { return false; }
    // Whether an application is provisioned for a SOAP peer's address.
    virtual bool soapApplicationProvisioned(const cMsgIPAddress& /*remote*/) { return true; }
    // Call-context changes of a whole event bundle go to the partner.
    virtual void replicateCallContexts() {}
    // Configuration change: checks that the audit timer still runs.
    virtual void auditTimerCheck() {}
    // Registration and departure of the internal application.
    virtual void internalApplicationRegistered(const char* /*sender*/) {}
    virtual void internalApplicationGone() {}
    // A process-status report of the node daemon about an observed process
    // (its name, eVytNmProcessStatus).
    virtual void processStatus(const char* /*name*/, int32_t /*status*/) {}
};
