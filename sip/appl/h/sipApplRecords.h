// Records that the call context and the applications hand to a call's
// application with an event: a response to send to a request of the call.
#pragma once

#include <string>

class cSipContext;
struct VytComMsg_t;

// A request the application is to send in the call's dialog.
struct cSipCtxApplRequest
{
    cSipContext* m_ctx = nullptr;
    std::string m_method;
    int m_releaseCause = 0;
    // Reason header data (cause 0: none).
    int m_reasonCause = 0;
    std::string m_reasonText;
    // The call-engine message the request answers (null: none), header lines
    // passed on from it (each ended by CRLF) and its transit body.
    const VytComMsg_t* m_uceMsg = nullptr;
    std::string m_headerText;
    std::string m_transitBody;
    std::string m_transitContentType;
};

// A response the application is to send for the call's current request.
struct cSipCtxApplResponse
{
    cSipContext* m_ctx = nullptr;
    int m_statusCode = 0;
    std::string m_method;
    int m_reasonCause = 0;
    std::string m_reasonText;
    // Extra header lines, each ended by CRLF.
    std::string m_extraHeaders;
    // The call-engine message the response answers (null: none) and its
    // transit body.
    const VytComMsg_t* m_uceMsg = nullptr;
    std::string m_transitBody;
    std::string m_transitContentType;
};
