// Records that the call context and the applications hand to a call's
// application with an event: a response to send to a request of the call.
#pragma once

#include <string>

class cSipContext;

// A response the application is to send for the call's current request.
struct cSipCtxApplResponse
{
    cSipContext* m_ctx = nullptr;
    int m_statusCode = 0;
    std::string m_method;
    // Extra header lines, each ended by CRLF.
    std::string m_extraHeaders;
};
