// The parser stage: an application's framed CSTA XML becomes the typed
// request element of the stage wrapper, or is refused with a CSTA error to
// the sender (the wrapper then holds no element and the message goes no
// further).
//
// The frame's embedded length L is checked against the bytes received
// (8 <= L <= received) and exactly L - 8 bytes of XML are parsed, under the
// document limits of the XML library (size from "wiB/CSTA/MaxXmlDocumentBytes").
#pragma once

#include "CstaMessage.h"
#include "CstaQueue.h"
#include "VytCom.h"

#include <cstdint>

class cParserThread : public cThreadInterface
{
public:
    cParserThread() : cThreadInterface("PARSER") {}
    void messageHandler(cMessage& message, char* sender) override;
    void messageHandler(cMessage& message, VytComMsg_t* platformMessage, const char* sender);

    // The error text the last message was refused with ("" when accepted).
    const char* lastError() const { return m_lastError; }

    // The device requests that may not name a key id.
    static bool isRequestWithKeyIdRejected(int tagId);

private:
    const char* m_lastError = "";
};
