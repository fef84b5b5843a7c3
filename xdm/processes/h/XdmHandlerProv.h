// XDM::XdmHandlerProv: the handler of the provisioning server (provisiond,
// "Xdm1" on node 1, "Xdm2" on node 2). Besides the commands the base runs,
// it fills the translation data from the node database at start, model by
// model in the order of its load table, then hands over with the partner
// node's contact-database process and loads the contacts; it forwards the
// partner's removal notices to its own contact-database process and refuses
// changing commands (1199) while the operation mode forbids function 0.
//
// Start: the command line's cache action "attach" over translation data
// that carries a complete load (XLA::CachedTbl::isLoadComplete) keeps it
// (cache action 1: no load, ready at once; the shared tables are made when
// there are none yet); anything else creates it
// (cache action 2: the tables the built models fill are emptied, then
// loaded; ready once the partner acknowledged the hand-over, its wait time
// "Quv/Xdm/MaxXdmWaitForDbRegAck" passed, or the request could not be
// sent). The load is complete (marked) when the contacts are loaded.
//
// Load table: a model of the table not built yet (no model class, or a
// model without a load) is skipped with a trace; a model whose load fails
// is traced and the load goes on with the next; translate answers 75 when
// any model failed, 1195 (and nothing is loaded) when an H.323 endpoint is
// provisioned.
//
// Senders: a removal notice (0x100065E) is forwarded only when it comes
// from the partner node's contact-database process; the hand-over
// acknowledgement (0x1000660) only from it.
#pragma once

#include "XdmHandlerBase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace XDM
{
constexpr XdmCatalogEnum XDM_CAT_H323_PROVISIONED = static_cast<XdmCatalogEnum>(1195);
constexpr XdmCatalogEnum XDM_CAT_OPERATION_MODE_FORBIDS = static_cast<XdmCatalogEnum>(1199);
constexpr XdmCatalogEnum XDM_CAT_LOAD_FAILED = static_cast<XdmCatalogEnum>(75);
constexpr XdmCatalogEnum XDM_CAT_TERMINATE_SENT = static_cast<XdmCatalogEnum>(1138);
constexpr XdmCatalogEnum XDM_CAT_TERMINATE_NOT_SENT = static_cast<XdmCatalogEnum>(1139);

// One model of the start-up load.
struct sXdmLoadEntry
{
    int32_t m_category;
    const char* m_order;      // sort columns, "" for none
    const char* m_condition;  // "" for none
    // The model loads its rows (its translate is built); false: skipped.
    bool m_built;
    // The translation tables its load fills alone (emptied before a
    // load); tables shared with data no built model loads are not listed.
    std::vector<const char*> m_tables;
};

// The load table, in load order.
const std::vector<sXdmLoadEntry>& xdmLoadTable();
// The translation tables of the contacts (loaded last).
const std::vector<const char*>& xdmContactTables();

class XdmHandlerProv : public XdmHandlerBase
{
public:
    XdmHandlerProv() = default;
    ~XdmHandlerProv() override = default;

    void clear() override { XdmHandlerBase::clear(); }
    bool terminate() override { return XdmHandlerBase::terminate(); }
    bool initialize() override;
    int processMessage(const char* sender, int32_t& id, const void* payload, int32_t length) override;
    int onMessageNotifyTimer(const char* sender, int32_t id, const void* payload, int32_t length) override;
    int onMessageDefault(const char* sender, int32_t id, const void* payload, int32_t length) override;
    int onMessageSynchronizeAck(const char* sender, int32_t id, const void* payload, int32_t length) override;
    void preProcessModel(XdmModel* model) override;
    XdmCatalogEnum createModel(XdmModel*& model, int32_t category) override;
    void getStatusReport(AucString& report) override;

    bool translateTable(XdmModel* model, AucString& order, AucString* condition);
    XdmCatalogEnum translate();
    bool completeInitialization(XdmCatalogEnum unused);

    // The number of the own node (1 or 2 in a pair); from the platform at
    // initialize, settable for tests.
    void setNode(int32_t node);
    int32_t getNode() const { return m_node; }
    const char* getOwnDbRegName() const { return m_ownDbRegName.c_str(); }
    const char* getPartnerDbRegName() const { return m_partnerDbRegName.c_str(); }
    bool isReady() const { return m_ready; }
    // Models of the last load: loaded, skipped as not built, failed.
    const std::vector<int32_t>& loadedModels() const { return m_loaded; }
    const std::vector<int32_t>& skippedModels() const { return m_skipped; }
    const std::vector<int32_t>& failedModels() const { return m_failed; }

    // Names the tables the built models and the contacts fill as the ones
    // XLA::CachedTbl::create empties (before the translation data is made).
    static void registerLoadedTables();
    // The number of H.323 endpoints in the node database (0 when the count fails).
    static int32_t countH323Endpoints(XdmPlatform& platform, XdmDatabaseServer& database);

protected:
    // Ends the process in order after a failed start-up completion.
    int terminateSelf(int32_t id);
    bool senderIsPartnerDbReg() const;

    int32_t m_node = 1;
    std::string m_ownDbRegName;
    std::string m_partnerDbRegName;
    VytTmTimerId m_waitForSynchAck{};
    bool m_waitTimerRunning = false;
    bool m_ready = false;
    std::vector<int32_t> m_loaded;
    std::vector<int32_t> m_skipped;
    std::vector<int32_t> m_failed;
};
} // namespace XDM
