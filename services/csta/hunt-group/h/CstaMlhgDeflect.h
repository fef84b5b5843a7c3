// An application's deflect of a call waiting in a hunt group's queue (B
// side): the request's new destination (the side's remote address) is
// translated, checked and recorded as the routing destination, the buffered
// SETUP and the call-detail record are rewritten for the translation that
// follows the dequeue, and the hunt-group process ("MLHG") is asked to take
// the call out of its queue. A refused deflect leaves the call's CSTA
// record, SETUP, call-detail record and one-number-device bindings as they
// were.
#pragma once

#include <cstdint>

// The hunt-group process's platform alias.
constexpr const char* CSTA_MLHG_ALIAS = "MLHG";

// Destination kinds of the dequeue request.
constexpr int32_t CSTA_DEQUEUE_DEST_NONE = 0;
constexpr int32_t CSTA_DEQUEUE_DEST_SERVICE = 1;
constexpr int32_t CSTA_DEQUEUE_DEST_SUBSCRIBER = 2;

// Results of CstaRequestDeflectOfQueuedCalls.
constexpr int CSTA_DEFLECT_Q_SENT = 1;              // the dequeue request was sent
constexpr int CSTA_DEFLECT_Q_REFUSED = 4;           // no SETUP or destination, a refused binding or destination
constexpr int CSTA_DEFLECT_Q_NOT_TRANSLATED = 6;    // pilot unknown, translation failed, a route of no use
constexpr int CSTA_DEFLECT_Q_NOT_SENT = 7;          // the request could not be sent
constexpr int CSTA_DEFLECT_Q_KEY_TOO_LONG = 8;      // a subscriber key over 41 characters
constexpr int CSTA_DEFLECT_Q_UNREGISTERED_OND = 9;  // an unregistered one-number device

// The handler arguments are not used: everything comes from the current
// call, with the B side's block current.
int CstaRequestDeflectOfQueuedCalls(void* event, void* distributor);
