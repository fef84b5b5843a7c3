// The call-engine message of the event being processed, handed to a handler
// as the kind it expects. Every pointer is borrowed and valid only while the
// current event is processed: the current message belongs to the engine, a
// buffered one to the call context, the CSTA request to the plug-in
// (CstaGetCurrMsgCstaReq, CstaContext.h). A getter returns null (with one
// level-3 trace) when the current message is of another kind.
#pragma once

struct cUceBaseMsg;
struct cUceMediaInfo;
struct cUceRelease;
struct cUceSetup;
struct cUceSetupAck;
struct cCstaInformation;
struct sSynchronizationData;

// MEDIAINFO (11) or its acknowledgement (12).
cUceMediaInfo* CstaGetCurrMsgMediaInfo();
// RELEASE (13).
cUceRelease* CstaGetCurrMsgRelease();
// SETUP (1) or SETUP REQUEST (4).
cUceSetup* CstaGetCurrMsgSetup();
// RELEASEACK (15): its header (call side and source context).
cUceBaseMsg* CstaGetCurrMsgRelAck();
// CSTA information (32).
cCstaInformation* CstaGetCurrMsgCstaInfo();
// SETUPACK (2).
cUceSetupAck* CstaGetCurrMsgSetupAck();
// The synchronisation data (item 4: the party data of the call's partner)
// carried by the current call-management information (37), copied into
// `out`; null, with no trace, when the current message is none or carries no
// whole item (an information without it is normal).
const sSynchronizationData* CstaGetCmsSyncData(sSynchronizationData& out);
