// Helpers shared by the actions of the call state table: the context check,
// requests and responses handed to the call application, and the RELEASE
// that an action sends to the call engine.
#pragma once

#include <cstdint>
#include <string>

class cSip;
class cSipContext;

// The context an action was given, or null (traced with the action's name).
cSipContext* sipActionContext(void* ctx, const char* action);
// Raises an event on the call's application: 0 handed over, 1 no
// application (traced).
int sipRaiseOnAppl(cSipContext* ctx, int32_t event, void* data);
// An internal request (send-request event; "ACK" the send-ACK event) with
// the release cause (0 none): 0 handed over, 1 no application.
int sipSendApplRequest(cSipContext* ctx, const std::string& method, int releaseCause);
// A response of the status code to the method's request, raised by its
// class: 0 handed over, 1 no application.
int sipSendApplResponse(cSipContext* ctx, const std::string& method, int statusCode);
// Forms a RELEASE from the SIP status code (with the location) and sends it
// to the call engine: 0 sent, 1 not.
int sipSendReleaseForCode(cSipContext* ctx, int statusCode, int location);
// Releases the call towards the call engine after its INVITE was
// cancelled: a RELEASE with cause 16 under RELEASEACK supervision, state
// Failure. 0 sent, 1 not (state and timers then unchanged).
int sipSendReleaseAfter487(cSipContext* ctx, cSip* msg, int unused);
