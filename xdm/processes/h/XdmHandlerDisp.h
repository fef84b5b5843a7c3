// XDM::XdmHandlerDisp: the handler of the registration dispatcher process
// (provdispd). It receives the REGISTER requests (0x1000683), contact
// changes (0x1000684) and endpoint-audit requests (0x1000687) of the SIP
// processes at "XdmSipAlias", and the contact updates (0x1000665) at
// "XdmDispGroup", and runs each through a fresh XdmDynamicContactDisp. It
// keeps the overload flag of the node's registrars, which only the model
// changes after start-up.
//
// Senders: every message of the registration road must come from a process
// of this node (the platform's checked sender); any other is refused with 4,
// traced and counted. While the process is inactive only terminate and
// activate pass (40 otherwise).
//
// Start-up attaches the translation data and shared tables the provisioning
// server created (it never creates them).
//
// Command groups: the REGISTERs (0x1000683) commit in groups (see
// XdmHandlerBase): the fast path's refreshes are one transaction, and the
// group's replies and peer records go after its commit, in their order. A
// forward to the registrar group goes at once (it wrote nothing, and a send
// that fails is answered at once). When the commit fails, each held reply
// goes out with 75 (its refresh was not kept) and the rest is dropped.
//
// Checkpoints: the fast path's refreshes are commits to the registration
// file, whose write-ahead log a commit that finds it at 1,000 pages would
// copy back into the file itself, with its two syncs, while the REGISTERs
// queue up behind it (a tenth of a second and more on a busy disk; the
// registrar's own copier runs only after the registrar's commits). A
// thread of the handler (XdmWalCheckpointer.h), started once the
// translation data is attached and nudged after each group's commit that
// wrote (a group of forwards only leaves it idle), copies it instead.
#pragma once

#include "XdmHandlerBase.h"
#include "XdmWalCheckpointer.h"

#include <cstdint>
#include <vector>

namespace XDM
{
class XdmHandlerDisp : public XdmHandlerBase
{
public:
    XdmHandlerDisp();
    ~XdmHandlerDisp() override = default;

    void clear() override;
    bool initialize() override;
    int processMessage(const char* sender, int32_t& id, const void* payload, int32_t length) override;
    // Category 35 gives a dispatcher model linked to this handler; any other
    // null and 38.
    XdmCatalogEnum createModel(XdmModel*& model, int32_t category) override;
    bool groupable(int32_t id) const override;
    void onGroupFailed(std::vector<XdmPlatform::sHeldSend>& held) override;
    // Nudges the registration file's checkpointer (when it runs) when this
    // thread committed a write since the last nudge; a group that committed
    // nothing (its REGISTERs all forwarded) leaves it idle.
    void afterGroupCommitted() override;
    // The nudges given to the checkpointer since start.
    int64_t getCheckpointNudges() const { return m_checkpointNudges; }
    // Starts the checkpointer of the registration file (initialize does,
    // once the translation data is attached): false when it runs already or
    // cannot start.
    bool startCheckpointer();
    const cXdmWalCheckpointer& getCheckpointer() const { return m_checkpointer; }

    // A 1016-byte contact image: the model's contact update; anything else 4.
    XdmCatalogEnum processContactUpdate(const void* payload, int32_t length);

    virtual void setOverload(bool on) { m_overload = on; }
    virtual bool getOverload() const { return m_overload; }
    // Messages refused for their sender since start.
    int32_t getRefusedSenders() const { return m_refusedSenders; }
    // This node's id, read from the platform once: it is fixed for the
    // process's life, and every REGISTER asks it (sender check, queue names).
    int32_t ownNodeId();

private:
    // The last message came from a registered process of this node.
    bool fromThisNode();

    bool m_overload = false;
    int32_t m_ownNode = 0;
    int32_t m_refusedSenders = 0;
    // XLA::xlaWriteCommits at the last nudge.
    uint64_t m_nudgedCommits = 0;
    int64_t m_checkpointNudges = 0;
    cXdmWalCheckpointer m_checkpointer;
};
} // namespace XDM
