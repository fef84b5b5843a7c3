// The call engine's answer to an AreUThere audit request (call-engine
// message 24): the context it names still has its call or no longer does.
// The answer of a call context goes on as the CSTA response of request 23
// (AreUThere), so that the response path resumes the device's paused
// request or forces the context out; the answer of a call-route context
// (an id beginning with '7') goes to the system-management stage.
#pragma once

#include <cstdint>
#include <string>

struct sCstaAuditAnswer
{
    std::string context;       // the audited context's id (the destination context's name)
    bool exists = false;       // status 1: the engine still has the call
    std::string callingDevice; // the text after the status
};

// Reads the answer from the call-engine message as received; false when it
// is shorter than its status.
bool CstaReadAuditAnswer(const void* message, int32_t length, sCstaAuditAnswer& out);
// The answer names a call-route context.
bool CstaAuditAnswerIsForRoute(const sCstaAuditAnswer& answer);
// The answer as the flattened CSTA response the response path reads: the
// header's contexts, source alias, trace flag, trace id and call side, then
// request id 0, request 23, result 0 when the call exists (else 1), cause 2,
// state 0 and the calling device. False when the message does not read.
bool CstaAuditAnswerAsResponse(const void* message, int32_t length, std::string& flattened);
