// The third-party call-control service (TPCC, service model 123), a stand-in
// built as a service plug-in of the call engine (libtpcc.so, loaded by
// callcored from its service directory).
//
// It takes the holds and retrieves a CSTA side asks for (event 50, an
// sUceTpccRequest, UceHoldServices.h) and answers the requesting CSTA model
// at once with event 51 (an sUceTpccResponse): request type 3 for a hold
// (kinds 1 and 5), 4 for a resume (kind 2), success 1 when it took the
// request. A request it takes is handed to the hold service (model 7) as
// event 50 with an sUceChmsRequest, marked as an application's hold; the
// hold service keeps the hold indications and reports the hold or retrieve.
//
// It refuses (success 0, nothing handed on):
// - a request with a side other than 0 or 1, or of another kind (answered
//   with type 3, or not at all when the requesting model is neither 119 nor
//   120);
// - every request of a call without the hold service;
// - a hold while the requesting side already holds its partner;
// - a resume while the requesting side does not hold its partner;
// - every request while "Quv/Tpcc/RefuseRequests" is 1 (default 0), as a
//   service without resources would.
//
// What the phones see on the wire: nothing. The stand-in carries no media
// and sends no re-INVITE; the held party keeps its media flowing and only
// the CSTA applications learn of the hold.
#pragma once

// The name the service reports to the engine.
constexpr const char* TPCC_SERVICE_NAME = "TPCC";
constexpr const char* TPCC_REFUSE_KEY = "Quv/Tpcc/RefuseRequests";
