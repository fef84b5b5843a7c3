// Per-event set-up of the per-call CSTA record and the helpers that work on
// the blocks selected for the event.
#pragma once

#include <cstdint>

#include "CstaMarshalled.h"

class UceEvent;
class UceDistributor;
class cServicesContext;

// The request object an EvUCECstaRequest is unflattened into, and whether
// the current message was read into it.
extern cCstaRequest gCstaRequest;
extern bool gCstaRequestValid;
// The call's services context, fetched at the start of each event.
extern cServicesContext* svc_context;

// The working copy (svc_data). A load copies the record of a services
// context into a buffer no context holds (all zero for a context without a
// record); a store hands that buffer to the context as its record, without
// a copy, and the copy then is the record until the next load: what an
// event changes after its store goes to the record itself.
void CstaLoadRecord(const cServicesContext* ctx);
void CstaStoreRecord(cServicesContext* ctx);
// For an event whose handling stores the record in every case: the copy
// becomes the context's record itself, without reading it over, so that
// the event's changes go to the record as they are made (where its store
// would have put them). A context without a record, or one whose record a
// copied services context shares, is loaded instead.
void CstaUseRecordInPlace(cServicesContext* ctx);
// For an entry that works on the copy without loading it: when the copy is
// the record of another call than the current one (or one that a copied
// services context shares), it moves to a buffer of its own with the same
// bytes, so that the entry's changes reach no record but by a store.
void CstaOwnRecordForCurrentCall();

// Loads the call's record into svc_data, selects the side block (side 0 A,
// 1 B) and the common block, stamps the side block and takes the data of a
// CSTA request (event 30) or a CSTA-originated set-up (event 4). False when
// the side is invalid or the request or set-up data could not be taken.
// inPlace: the event's handling ends with a store whatever happens, and the
// record is used in place (CstaUseRecordInPlace) instead of loaded.
bool CstaInitContext(int32_t side, UceEvent* event, int32_t state, UceDistributor* distributor, bool inPlace = false);
// Sets or clears CSTA_FORWARD_IN_PROGRESS and stores the kind.
void CstaSetForwardStatus(bool set, int32_t kind);
// The CSTA request of the current message, or null.
cCstaRequest* CstaGetCurrMsgCstaReq();
// Reads the current engine message as a CSTA request into gCstaRequest;
// false (and gCstaRequest empty) when it does not read whole.
bool CstaReadCurrentRequest();

// Device roles of the side block being processed. A role outside 0 .. 16
// is refused (false, nothing written).
bool CstaSetDeviceInfo(int32_t targetRole, int32_t sourceRole);
bool CstaClearDeviceInfo(int32_t role);
