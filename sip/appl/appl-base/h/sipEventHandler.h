// cSipEventHandler: the base of every object that receives SIP events
// (transactions, dialogs, subscriptions, call applications). The handler on
// top of an event's handler stack gets the event through process_event.
// Handlers are linked upwards by m_parent: a transaction's parent is its
// dialog or application, a dialog's parent its application.
//
// Handlers that live in the shared-memory pools are put back in place by a
// process that takes the pools over: the constructor taking sDynShmRestore
// sets the vtable pointer and keeps the parent reference as it stands.
#pragma once

#include "sipCmnTrace.h"
#include "sipShmPtr.h"

class cSipDialogBase;
class cSipEvent;
class cSipTransactionBase;

class cSipEventHandler
{
public:
    // A new handler has an empty parent reference.
    cSipEventHandler() noexcept = default;
    explicit cSipEventHandler(sDynShmRestore restore) noexcept : m_parent(restore) {}
    virtual ~cSipEventHandler() = default;

    // Clears the parent reference.
    virtual void removeParent() { m_parent.Init(); }
    // 0 transaction, 1 dialog, 2 any other handler.
    virtual int handlerType() { return 2; }
    // The dialog this handler is (a dialog answers itself), else null: the
    // dialog an event came from without a dynamic_cast across the virtual
    // base, a few dozen times a call.
    virtual cSipDialogBase* asDialog() { return nullptr; }
    // Derived handlers override this; the base only reports that no real
    // handler took the event.
    virtual int process_event(cSipEvent& event)
    {
        (void)event;
        sipCmnTrace(SIPCMN_TRC_ERROR, "[%s_%d] Default process_event handler called", "sipEventHandler",
                    __LINE__);
        return 0;
    }
    virtual void addChild(cSipEventHandler* child) { (void)child; }
    virtual void addChild(cSipEventHandler* child, eSipObjectType type)
    {
        (void)child;
        (void)type;
    }
    virtual void removeChild(cSipEventHandler* child) { (void)child; }
    virtual void removeChild(cSipEventHandler* child, eSipObjectType type)
    {
        (void)child;
        (void)type;
    }
    virtual void setKey(const char* key) { (void)key; }
    virtual const char* getKey() { return nullptr; }
    virtual const char* sec_key() { return nullptr; }
    virtual void setIndex(int index) { (void)index; }
    virtual int getIndex() { return 0; }
    // An INVITE server transaction under this handler has taken its request
    // in: a handler that outlives the process (a dialog) keeps what answering
    // it takes.
    virtual void keepInviteAnswer(const cSipTransactionBase& tx) { (void)tx; }
    // That transaction has put a final response on the wire: what was kept
    // for answering the INVITE is no longer needed.
    virtual void inviteAnswerSent() {}

    // The parent: an address (type 0) or a pooled object's type and index.
    cSipShmPtr m_parent;
};
