// XDM::XdmHandlerReg: the handler of the registrar process (provregd), a
// member of the group "XdmRegGroup". It runs the REGISTER requests the
// dispatchers forward (0x1000683), endpoint-audit requests (0x1000687),
// access-token requests (0x100063D) and the partner node's peer records
// (0x1000688) through a fresh XdmDynamicContactReg (or access-token model),
// acts on the presence manager's audit results (0x1000836), and owns the
// registration audit timer. Endpoint updates (0x1000663) are traced only.
//
// Audit timer: started at initialisation with the first interval (user
// data 1); each expiry runs the registration audit and the access-token
// audit unless the expiry comes later than the expected time (now +
// interval + interval x percentage / 100): a time gap, reported, the timer
// restarted with the first interval, no audit. The interval follows the
// registrar's overload level (0, 1, 2).
//
// Command groups: the forwarded REGISTERs (0x1000683) commit in groups (see
// XdmHandlerBase); a group's replies, peer records, queued transactions and
// its one registration-available notice go after its commit. When the
// commit fails, each held reply goes out with 75 (nothing of the group was
// kept) and the rest is dropped.
//
// Checkpoints: the registration file's write-ahead log is copied back
// into the file by a thread of the handler (XdmWalCheckpointer.h), started
// once the translation data is attached and nudged after each group's
// commit, so that the commits do not stop for the copy and its syncs.
//
// Senders: 0x1000688 only from a partner node's "XdmRegistrar<n>",
// "XdmDispatcher<n>", "XdmDbRegistrar<n>" or "Xdm<n>"; the other requests
// only from processes of this node (refused with 4, traced, counted).
#pragma once

#include "XdmDynamicContactRegModel.h"
#include "XdmEndpoint.h"
#include "XdmHandlerBase.h"
#include "XdmWalCheckpointer.h"

#include <cstdint>

namespace XDM
{
// The piece the registrar's statement journals are kept in
// (XLA::xlaJournalInOnePiece, set by its main): a REGISTER's savepoint
// journals some 240 KB, a group's commands one after the other.
constexpr int kRegistrarJournalBytes = 4 << 20;

class XdmHandlerReg : public XdmHandlerBase
{
public:
    XdmHandlerReg();
    ~XdmHandlerReg() override = default;

    void clear() override;
    bool initialize() override;
    VytTmTimerId getTimerId() const override { return m_timerId; }
    void setTimerId(const VytTmTimerId& id) override { m_timerId = id; }
    int32_t getLastRegistrationAudit() const override { return m_lastAudit; }
    void setLastRegistrationAudit(int32_t t) override { m_lastAudit = t; }
    int processMessage(const char* sender, int32_t& id, const void* payload, int32_t length) override;
    int onMessageConfigurationUpdate(const char* sender, int32_t id, const void* payload, int32_t length) override;
    int onMessageNotifyTimer(const char* sender, int32_t id, const void* payload, int32_t length) override;
    int onMessageUpdateBackupStatus(const char* sender, int32_t id, const void* payload, int32_t length) override;
    int onMessageProcessStatus(const char* sender, int32_t id, const void* payload, int32_t length) override;
    // Category 28 an access-token model, 35 a registrar model linked to this
    // handler; any other null and 38.
    XdmCatalogEnum createModel(XdmModel*& model, int32_t category) override;
    void getStatusReport(AucString& report) override;
    bool acceptPropagate(const char* sender) const override;
    bool groupable(int32_t id) const override;
    void afterGroupCommitted() override;
    void onGroupFailed(std::vector<XdmPlatform::sHeldSend>& held) override;
    // A registration-available notice put off until the group's commit.
    void holdRegistrationNotice() { m_noticeHeld = true; }

    // A presence-manager result (432 bytes; else 4) through a registrar model.
    int processEndpointAudit(const void* payload, int32_t length);
    // An endpoint update of the provisioning server (0x1000663, 2288 bytes;
    // else 4) through a registrar model.
    int processEndpointUpdate(const void* payload, int32_t length);
    // The update's wire form: the endpoint image (2000 bytes), old name
    // (16), old address (260), old port (int32), old transport (int16, two
    // bytes of padding) and the update flags (int32). False for another
    // length or an endpoint image the record refuses; the old texts are cut
    // within their fields.
    static bool decodeEndpointUpdate(const void* payload, int32_t length, XdmEndpointUpdate_t& update);
    // The timer expiry: the audit's result, 0 after a time gap.
    int processAudit(const void* payload, int32_t length);
    // "prmgr<node>1", the presence manager of this node.
    void getLocalPrmName(AucString& name);
    int32_t getExpectedTime() const { return m_expectedTime; }
    int32_t getCurrentInterval() const { return m_currentInterval; }
    int32_t getRefusedSenders() const { return m_refusedSenders; }
    // The interval of an overload level (60 for an unknown level).
    int32_t intervalOf(int level) const;
    const cXdmWalCheckpointer& getCheckpointer() const { return m_checkpointer; }

private:
    bool fromThisNode() const;
    int32_t expectedAfter(int32_t interval) const;
    bool restartTimer(int32_t seconds, int32_t userData);
    // Stops the audit timer (or the one a notice names) and tells the
    // registration model's running check, which would take it as running.
    bool stopAuditTimer(const VytTmTimerId& id);
    void reissueEndpointAudits();

    VytTmTimerId m_timerId{};
    int32_t m_expectedTime = 0;
    int32_t m_currentInterval = 60;
    int32_t m_lastAudit = 0;
    int32_t m_refusedSenders = 0;
    bool m_noticeHeld = false;
    // Sends a group's registration-available notice: made once with the
    // handler, not a model at each group.
    XdmDynamicContactReg m_noticeSender;
    cXdmWalCheckpointer m_checkpointer;
};
} // namespace XDM
