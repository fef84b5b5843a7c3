// The dispatcher: every platform message ctigate receives enters here, is
// wrapped into an internal message and runs through the processing stages
// in their order, on the main thread. It is also the work queue of the one
// work thread, and holds incoming messages back while the records are
// fetched from the partner node.
#pragma once

#include "CstaQueue.h"
#include "CstaStages.h"
#include "VytCom.h"
#include "VytTm.h"

#include <cstdint>
#include <list>
#include <memory>

class cDataFlowManager : public cFIFOQueue
{
public:
    // Why a message was dropped without reaching a stage.
    enum eDrop : int
    {
        DROP_UNKNOWN_TYPE = 0,
        DROP_SHORT_BODY,       // body shorter than its layout or its embedded length
        DROP_SHORT_TEXT,       // text of 4 bytes or less
        DROP_NO_CONNECTION,    // text for a connection without a usable record
        DROP_RETIRED,          // retired or unsupported message kinds
        DROP_COUNT
    };

    // The singleton; the first call (main thread, at start) creates it and
    // starts the work thread.
    static cDataFlowManager* getInstance();
    // Stops the work thread and frees the singleton.
    static void destroyInstance();

    // True when the caller runs on the work thread.
    static bool OnWorkThread();

    // Installs the stages (the manager does not own them); null: none.
    void SetStageSet(cCstaStageSet* stages);
    // The installed stages (a message run through a stage once more).
    cCstaStageSet& Stages() { return *m_stages; }

    // Entry of the main loop for every received message but the shutdown
    // request. The manager takes msg.data (malloc'ed) and clears it.
    void ProcessVYTMessage(VytComMsg_t& msg, const char* sender);
    void SetWaitingForSharedMemory(bool waiting);
    bool WaitingForSharedMemory() const { return m_waitingForSharedMemory; }
    std::size_t HeldMessages() const { return m_heldMessages.size(); }

    // Dispatches one message by its type.
    void HandleVYTMessage(VytComMsg_t& msg, const char* sender);

    int Dropped(eDrop why) const { return m_dropped[why]; }

    VytComMsgInfo_t m_msgInfo{};
    VytTmTimerId m_auditTimerId{};

    // The 4-character invoke id at text byte 4 (see the rule in the source).
    static void parseIncomingInvokeID(const char* text, std::size_t length, char out[5]);

private:
    cDataFlowManager();
    ~cDataFlowManager() override;

    struct sHeldMessage
    {
        VytComMsg_t msg;
        char sender[64];
        VytComMsgInfo_t info;
    };

    void drop(eDrop why, std::unique_ptr<cMessage>& message);
    void handleTtudIn(VytComMsg_t& msg, const char* sender, std::unique_ptr<cMessage> message,
                      tsMessageWrapper* w);
    // A SOAP request or a SOAP application's answer: the text of the SOAP
    // connection of the peer address (a request from a new peer opens one).
    void handleSoap(VytComMsg_t& msg, const char* sender, std::unique_ptr<cMessage> message, tsMessageWrapper* w);
    void handleInternalService(VytComMsg_t& msg, const char* sender, std::unique_ptr<cMessage> message,
                               tsMessageWrapper* w);
    void handleUce(std::unique_ptr<cMessage> message);
    // The call engine's answer to an AreUThere audit (call-engine message 24).
    void handleAuditAnswer(VytComMsg_t& msg, tsMessageWrapper* w, std::unique_ptr<cMessage> message);
    void handleUagate(VytComMsg_t& msg, const char* sender, std::unique_ptr<cMessage> message);
    void handleOutsideEvent(std::unique_ptr<cMessage> message, int32_t type);
    void runTextStages(VytComMsg_t& msg, const char* sender, cMessage& message);

    static cDataFlowManager* instance;

    bool m_waitingForSharedMemory = false;
    std::list<sHeldMessage> m_heldMessages;
    cWorkThread m_workThread{"WORK THREAD"};
    cCstaStageSet m_noStages;
    cCstaStageSet* m_stages = &m_noStages;
    int m_dropped[DROP_COUNT] = {};
};
