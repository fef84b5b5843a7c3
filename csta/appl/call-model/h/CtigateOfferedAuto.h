// Offered events that ctigate answers itself (called as an Offered event
// in "alerting" with a call context is sent).
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>

class CstaMonitorRecord;

// The connection handle of a request ctigate issues itself (no application
// waits for its answer).
constexpr int32_t CTIGATE_INTERNAL_REQUEST_HANDLE = 0x7FFFFFFF;
class cCtigateApplEvent;
class cCtigateEvent;

// True when the Offered event of out was dealt with and must not go to the
// applications: with a precedence level (resource priority other than -1
// and 0) another active call of the device (no key id, not in Null or
// Failed) without a one-number device makes ctigate accept the call, one
// with a one-number device deflect it there (the originally dialled one of
// the last such call); otherwise an application whose filter lets Offered
// events through answers it (false); a device without monitors or with a
// monitor of no application connection gets the engine's static routing;
// else (every application filters them out) the call is accepted. The
// calling party's context is then marked. False without a readable context,
// and when the static-routing request cannot be sent (the Offered event
// then goes out as usual).
bool CtigateHandleOfferedEvent(const cCtigateApplEvent& out, const std::list<CstaMonitorRecord>& monitors,
                               int32_t count, cCtigateEvent* event);

// Runs a request built by ctigate like an application's: framed with the
// invoke id, through the parser stage, then (once it parsed) through call
// processing on the context, answered on the connection handle.
class cElementBase;
void CtigateIssueRequest(cElementBase& request, const char* cstaCtxId, const char* invokeId, int32_t connHandle);

// A test may watch the requests issued here: the sink sees each XML text
// before it runs.
using CtigateInternalRequestSink = std::function<void(const std::string& xml)>;
void SetCtigateInternalRequestSink(CtigateInternalRequestSink sink);
