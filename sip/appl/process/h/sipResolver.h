// The application resolver: which SIP application serves a new dialog or a
// call-engine SETUP that starts an outgoing leg, found or created in the
// store's pools. It has no state of its own.
//
// And the pooled call applications' creation and release: an application is
// registered under its call's Call-ID and linked to the call context both
// ways.
#pragma once

#include "sipShmPtr.h"

class cSipCallAppl;
class cSipNNIAppl;
class cSipContext;
class cSipEvent;
class cSipEventHandler;
namespace XLA
{
struct XlaEpInfoReplyMsg;
}

class cSipResolver
{
public:
    // Entry: event 10 (a request; data the event data of the received
    // message) by method, event 201 (a call-engine SETUP; data the message
    // record, its context and SETUP body) the SETUP resolver; anything else
    // null. The object type says how the result is referred to (pooled
    // types by index).
    static cSipEventHandler* getEventHandler(cSipEvent& event, eSipObjectType& type, XLA::XlaEpInfoReplyMsg& epInfo);
    static cSipEventHandler* getInviteHandler(cSipEvent& event, eSipObjectType& type);
    static cSipEventHandler* getSetupHandler(cSipEvent& event, eSipObjectType& type, XLA::XlaEpInfoReplyMsg& epInfo);
    static cSipEventHandler* getSubscribeHandler(cSipEvent& event, eSipObjectType& type);
    static cSipEventHandler* getOptionsHandler();

    // A new application of the kind registered under the key (the call's
    // Call-ID); null when one is registered already or none can be made.
    static cSipEventHandler* getCallApplication(const char* key, cSipContext* ctx);
    static cSipEventHandler* getNNIApplication(const char* key, cSipContext* ctx);
    // The keyset line call of a call to or from the keyset line of the DN
    // (the line appearance found or made): null when a call of the key
    // exists already or none can be had.
    static cSipEventHandler* getKeysetApplication(const char* key, const char* dn, cSipContext* ctx);
    static cSipEventHandler* getQSigApplication(const char* key, cSipContext* ctx, int side);
};

// The dialog layer's resolver for the first request of a dialog without
// parent (installed by sipInstallApplicationResolver).
cSipEventHandler* sipResolveDialogParent(cSipEvent& event, eSipObjectType& type);

// Installs the dialog layer's resolver and the conversions from a pooled
// application's address to its handler (before the threads start).
void sipInstallApplicationResolver();

// A new basic call application registered under the key and linked to the
// context (the context's application and kind, the application's context);
// null when the pool has none left or the key is taken.
cSipCallAppl* getNewSipCallAppl(const char* key, cSipContext* ctx);
// Unlinks the application from its context when the context still names it,
// ends it and returns it to the pool. 0 on success.
int freeSipCallAppl(cSipCallAppl* appl);
// A new trunk application registered under the key and linked to the
// context (application kind 1); null when the pool has none left or the key
// is taken.
cSipNNIAppl* getNewSipNNIAppl(const char* key, cSipContext* ctx);
