// The service host (permanent model 4, priority 511): loads the service
// plug-ins from the service directory, keeps the registry of their service
// models, maps each running service to its slot in the current call and
// starts and stops services per call.
#pragma once

#include <cstdint>
#include <string>

#include "UceServiceHost.h"
#include "SvcServicesContext.h"
#include "UceSvcModel.h"

class UceFSModel : public UceServiceHost
{
public:
    static constexpr int TABLE_SIZE = 512;
    static constexpr int FIRST_SERVICE = 5;
    static constexpr int SERVICE_LIMIT = 511;

    // Loads the plug-ins from `directory` (null: $QUV_HOME/callp/lib/services/).
    explicit UceFSModel(const char* directory = nullptr);
    ~UceFSModel() override;

    // 0 registered; 1 a null model or a duplicate; 2 an id outside 5..511.
    int register_service(UceSvcModel* model, bool alarm = false);
    int get_service_instance(uceModelID_t id, UceAbstractModel*& model) override;
    int set_service_state(uceModelID_t id, int16_t state);
    int16_t get_service_state(uceModelID_t id) override;
    int set_service_data(uceModelID_t id, const sSubSVCData* data) override;
    bool get_service_data(uceModelID_t id, sSubSVCData* data) override;
    int get_svc_side(uceModelID_t id);
    int get_service_type(uceModelID_t id);
    int readModifiedParams(const char* name);
    void freeSvcsRWCtxResources(const uint8_t* buffer, int length);
    // Nothing of the services' part of a call context has a lifespan of its
    // own here: the call only traces.
    void updateSvcContextLifespan(const uint8_t* buffer, int length);

    int initiate_service(uceModelID_t id) override;
    int terminate_service(uceModelID_t id) override;
    int start_assigned_services(int side) override;
    // The business-group services of the side's party: 0, or 3 when they
    // cannot be read.
    int start_assigned_BG_services(int side);
    // The restriction services of the buffered SETUP's charge number.
    void start_services_for_charge_number();
    // The line-based services (69, 97, 243) of a keyset line's number.
    void handleKeysetMode(const char* number);
    // The side's subscriber number (at most 15 characters) into out: 0, else 3.
    int getDN(int side, char* out, size_t size);
    // The side's business-group id (-1 when the number lies outside the
    // switch): 0, else 3.
    int getBgID(int side, int32_t& bgId);
    // Stores the business-group ids of the call in its services context; 0.
    int setup_BG_context(int side);
    int stop_all_initiated_services() override;
    int stop_initiated_services(int side, int count, const uceModelID_t* kept) override;

    void initialize() override;
    void reset_from_ctxt() override {}
    void reset_from_ctxt(cUceRWCallContext* context) override;
    void reportSvcAlarmEvent(int id, const char* text);
    // Every registered service with a service type gets its row in the
    // destination table of services (name, id, kind 5, type), once.
    void add_svcs_to_dest_tbl();

    int highest_service_id() const { return m_highest; }
    int slot_of(uceModelID_t id) const { return validId(id) ? m_table[id].slot : -1; }
    // Where plug-ins were looked for.
    const std::string& directory() const { return m_directory; }
    SvcsContextHdlr& getSvcsContextHandler() { return m_svcsHandler; }

private:
    struct sModelSlot
    {
        UceSvcModel* model;
        int32_t slot;
    };
    bool validId(uceModelID_t id) const { return id >= FIRST_SERVICE && id <= m_highest && id < TABLE_SIZE; }
    cUceSVCStateInfo* slots() const;
    void loadPlugins();
    static void attachDataTables();
    static void detachDataTables();

    sModelSlot m_table[TABLE_SIZE];
    cUceSVCStateInfo* m_slots;
    bool m_changed;
    int32_t m_highest;
    std::string m_directory;
    SvcsContextHdlr m_svcsHandler;
};

// Entry point every plug-in exports.
extern "C" typedef void (*tInitUCEService)(UceFSModel* host);
