// Call-engine events of the call state table: the actions that turn a
// message of the call engine into SIP for the leg. Each takes (call context,
// platform message record whose data is the call-engine message) and keeps
// the contract of the state table (sipStateTable.h).
#pragma once

// Catch-all row of every action table: traces the unexpected event with the
// state and returns 2, changing nothing; 1 without a context.
int HandleUnexpectedEvents(void* ctx, void* msg);

int uceEventSetupRequest(void* ctx, void* msg);
int uceEventSetupAck(void* ctx, void* msg);
int uceEventSetupCnf(void* ctx, void* msg);
int handleUceEventSetupCnfCancelTimer(void* ctx, void* msg);
int uceEventAddrCompl(void* ctx, void* msg);
int uceEventAns(void* ctx, void* msg);
int uceEventProgress(void* ctx, void* msg);
int uceMsgToInfo(void* ctx, void* msg);
int uceEventRelease(void* ctx, void* msg);
int uceEventRelease_Cancel(void* ctx, void* msg);
int uceEventRelease_MediaModify(void* ctx, void* msg);
int uceEventRelease_Terminating(void* ctx, void* msg);
int uceEventReleaseAck(void* ctx, void* msg);
int uceEventReleaseAck_Failure(void* ctx, void* msg);
int uceEventReleaseAck_MediaModifyTerminating(void* ctx, void* msg);
int uceEventMWCInfo(void* ctx, void* msg);
int uceEventMWCInfoCnfr(void* ctx, void* msg);
int sipHandleMWCIEventMsg(void* ctx, void* msg);
int uceEventSrvSideMediaInfoMsg(void* ctx, void* msg);
int uceEventClntSideMediaInfoMsg(void* ctx, void* msg);
int uceEventMediaModify_req(void* ctx, void* msg);
int uceEventMediaModify_ACK(void* ctx, void* msg);
int uceEventMediaCnfr(void* ctx, void* msg);
int uceEventMediaModifyNotAllow(void* ctx, void* msg);
int uceEventQMediaMsg(void* ctx, void* msg);
