// What the conference shell does with the call's events while it
// intercepts the media: which media changes it takes over, which multi-way
// call informations and requests wait, the list of held events and their
// replay, and the registrations that show these events to the shell.
#pragma once

#include <cstdint>

#include "CshDefs.h"

class UceDistributor;
class UceCallEvent;
class UceAbstractModel;

// The shell's registered instance on the service host; null when absent.
UceAbstractModel* CshInstance(UceDistributor* distributor);

// Purpose and action of a media information (an event or a bare body).
bool CheckDefReq(const uint8_t* body);
bool CheckDefAck(const uint8_t* body);
bool CheckDefNack(const uint8_t* body);
bool CheckHoldReq(const uint8_t* body);
bool CheckHoldAck(const uint8_t* body);
bool CheckHoldNack(const uint8_t* body);
bool CheckDefReq(const UceCallEvent& ev);
bool CheckDefAck(const UceCallEvent& ev);
bool CheckDefNack(const UceCallEvent& ev);
bool CheckHoldReq(const UceCallEvent& ev);
bool CheckHoldAck(const UceCallEvent& ev);
bool CheckHoldNack(const UceCallEvent& ev);

// State classes.
bool ConfShellInterceptingMediaState(int state);
bool ConfShellMediaTransientState(int state);
bool ConfShellInterceptingTransientState(int state);

// Sides: of the shell's own media events (7 A, else B), of an engine media
// change (12 B, else A), and the other side.
inline int MediaCallSide(int event) { return event == EvCshMediaInfoA ? CSH_SIDE_A : CSH_SIDE_B; }
inline int UceMediaCallSide(int event) { return event == EvUCEMediaInfoB ? CSH_SIDE_B : CSH_SIDE_A; }
inline int OtherCallSide(int side) { return side == CSH_SIDE_A ? CSH_SIDE_B : CSH_SIDE_A; }

bool SpecialMediaInfo(const UceCallEvent& ev);
bool CheckMediaInfoForConference(const UceCallEvent& ev);
// Whether the shell takes the media change over in `state`.
bool CheckMediaHandling(const UceCallEvent& ev, int state);
// Whether the change is seen where it enters the engine (the shell then
// does no more than strip video).
bool PreprocessingBeforeUCE(uceModelID_t observed, int eventId, const UceCallEvent& ev);
// Whether a multi-way call information must wait in `state`.
bool CheckMWCIQueue(const UceCallEvent& ev, int state);

// The held events.
void QueueEvent(const UceCallEvent& ev);
void DeQueueMediaInfoDefReq(UceDistributor* distributor, int side);
void EmptyQueue(UceDistributor* distributor);
void RaiseEventsFromQueue(UceDistributor* distributor, int state);
int HeldEventCount();

// The observer registrations of the interception.
bool RegisterForMediaPreprocessing(UceDistributor* distributor);
void DeRegisterForMediaPreprocessing(UceDistributor* distributor);
void PrintMediaInfo(int event, const uint8_t* body);
