// Bandwidth-manager actions of the call state table (answers 139 reserve,
// 140 release, 141 update, and the events of the states that wait for one).
// Without a bandwidth manager no call waits for an answer: no blocked state
// is entered, and an answer that arrives all the same is not expected (2).
#pragma once

int sipMethodCancelRmBlocked(void* ctx, void* msg);
int uceEventReleaseRmBlocked(void* ctx, void* msg);
int uceEventRelease_Cancel_InBlockedState(void* ctx, void* msg);
int handleRmReserveResponseInitialBlocked(void* ctx, void* msg);
int handleRmReserveResponseCalling(void* ctx, void* msg);
int handleRmReserveResponseProceeding(void* ctx, void* msg);
int handleRmReserveResponseA_Side(void* ctx, void* msg);
int handleRmReserveResponseB_Side(void* ctx, void* msg);
int handleRmReserveResponseTerminating(void* ctx, void* msg);
int handleRmUpdateResponse(void* ctx, void* msg);
int handleRmUpdateResponseFailure(void* ctx, void* msg);
int handleRmUpdateResponseTerminating(void* ctx, void* msg);
int handleRmReleaseResponse(void* ctx, void* msg);
int handleRmReleaseResponseIgnore(void* ctx, void* msg);

class cSip;
class cSipContext;
class cSdpNegotiator;
struct cRingingData;
// Bandwidth step of a provisional response to an outgoing INVITE: 0 an
// update of the reservation was asked and the call waits for its answer;
// anything else, the caller goes on at once (always so without a
// bandwidth manager).
int sipResponseRingingRmInterface(cSipContext* ctx, cSdpNegotiator* sdp, cSip* msg, const char* caller,
                                  cRingingData* data);
int sipResponse18XRmInterface(cSipContext* ctx, cSdpNegotiator* sdp, cSip* msg, const char* caller,
                              cRingingData* data);
