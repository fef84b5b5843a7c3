// The service host: plug-in loading, the service registry and per-call
// service start and stop.
#include "UceFSModel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>

#include "OpAlarm.h"
#include "OpLog.h"
#include "SdalSvcData.h"
#include "SvcUtility.h"
#include "UceCtxTimerData.h"
#include "UceDistributor.h"
#include "UceGlobals.h"
#include "UceSvcsRWCtxData.h"
#include "UceTrace.h"
#include "VytEvt.h"

#define FS_TRACE(level, ...) UCE_TRACE(UCE_TRC_MAIN, level, __VA_ARGS__)

namespace {
constexpr size_t kMaxPath = 127;
constexpr const char* kServiceSubdir = "/callp/lib/services/";

// "x.so" only: the first ".so" of the name must be its last three characters.
bool isPluginName(const char* name)
{
    const char* first = std::strstr(name, ".so");
    return first != nullptr && first[3] == '\0' && first != name;
}

UceFSModel* gServiceHost = nullptr;

void freeServicesResources(const uint8_t* name, int length)
{
    if (gServiceHost) gServiceHost->freeSvcsRWCtxResources(name, length);
}
}  // namespace

UceFSModel::UceFSModel(const char* directory)
    : UceServiceHost(4, 511), m_table{}, m_slots(nullptr), m_changed(false), m_highest(FIRST_SERVICE - 1)
{
    for (sEntry& e : m_table) e = sEntry{nullptr, -1};
    gServiceHost = this;
    g_uceFreeSvcsRWCtxResources = freeServicesResources;
    if (directory != nullptr) {
        m_directory = directory;
    } else {
        // The directory comes from the installation (QUV_HOME) or the node,
        // never from a fixed root.
        const char* home = std::getenv("QUV_HOME");
        if (home == nullptr || home[0] == '\0') {
            home = std::getenv("VYT_NODE_DIR");
            FS_TRACE(3, "FS: $QUV_HOME not set in ENV, using default");
        }
        if (home != nullptr) m_directory = std::string(home) + kServiceSubdir;
    }
    loadPlugins();
    m_slots = nullptr;
}

UceFSModel::~UceFSModel()
{
    for (sEntry& e : m_table) {
        delete e.model;
        e = sEntry{nullptr, -1};
    }
    if (gServiceHost == this) {
        gServiceHost = nullptr;
        g_uceFreeSvcsRWCtxResources = nullptr;
    }
}

void UceFSModel::loadPlugins()
{
    if (m_directory.empty() || m_directory.size() > kMaxPath) {
        FS_TRACE(2, "FS: Could not access directory %s. Services will not be loaded", m_directory.c_str());
        return;
    }
    DIR* dir = opendir(m_directory.c_str());
    if (dir == nullptr) {
        FS_TRACE(2, "FS: Could not access directory %s. Services will not be loaded", m_directory.c_str());
        return;
    }
    FS_TRACE(4, "FS: Directory %s Opened for Service Loading", m_directory.c_str());
    reportSvcAlarmEvent(5, "FS");
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (!isPluginName(name)) {
            FS_TRACE(4, "FS: Skipping file: %s, file does not end in .so. ", name);
            continue;
        }
        const std::string path = m_directory + name;
        if (path.size() > kMaxPath) {
            // A longer path would be cut into another file's name: skipped.
            FS_TRACE(2, "FS: Skipping file: %s, path longer than %zu characters", name, kMaxPath);
            continue;
        }
        FS_TRACE(4, "FS: Loading %s ", path.c_str());
        void* lib = dlopen(path.c_str(), RTLD_LAZY | RTLD_GLOBAL | RTLD_NODELETE);
        if (lib == nullptr) {
            const char* why = dlerror();
            FS_TRACE(2, "FS: Could not dlopen Service Set %s -> %s", path.c_str(), why ? why : "");
            continue;
        }
        auto init = reinterpret_cast<tInitUCEService>(dlsym(lib, "InitUCEService"));
        if (init == nullptr) {
            FS_TRACE(2, "FS: Failed to Load Service Set %s, InitUCEService not Found.", path.c_str());
            continue;
        }
        init(this);
        FS_TRACE(4, "FS: Loaded Service Set %s", path.c_str());
    }
    if (closedir(dir) == 0) FS_TRACE(4, "FS: Services Loading Completed");
}

int UceFSModel::register_service(UceSvcModel* model, bool alarm)
{
    if (model == nullptr) {
        FS_TRACE(2, "FS: ERR, NULL svc");
        return 1;
    }
    const uceModelID_t id = model->get_model_id();
    const char* name = model->get_service_name();
    if (id < FIRST_SERVICE || id > SERVICE_LIMIT) {
        FS_TRACE(2, "%s FS: ERR %s (service %d) Not Loaded", "LVL1:", name, id);
        if (alarm) reportSvcAlarmEvent(2, name);
        return 2;
    }
    if (m_table[id].model != nullptr) {
        FS_TRACE(2, "%s FS: ERR Duplicate registration of Service %d", "LVL1:", id);
        if (alarm) reportSvcAlarmEvent(2, name);
        return 1;
    }
    m_table[id].model = model;
    m_table[id].slot = -1;
    m_highest = std::max(m_highest, id);
    // Registration debug switch: read once at the first registration.
    static int debugFlag = 3;
    if (debugFlag == 3) {
        int32_t value = 0;
        debugFlag = g_uceReadRegistryInt && g_uceReadRegistryInt("Quv/Main/UceDebugParameter", &value) &&
                            (value == 1 || value == 2)
                        ? value
                        : 0;
        if (debugFlag != 0) FS_TRACE(4, "FS: register_service(%s=%d) svcInitDebugFlag=%d", name, id, debugFlag);
    }
    if (debugFlag == 1 || debugFlag == 2) reportSvcAlarmEvent(debugFlag, name);
    FS_TRACE(4, "FS: %s (service %d) Loaded", name, id);
    return 0;
}

int UceFSModel::get_service_instance(uceModelID_t id, UceAbstractModel*& model)
{
    model = nullptr;
    if (!validId(id)) {
        FS_TRACE(3, "%s FS: ERR Not a valid SVC %d", "LVL1:", id);
        return 2;
    }
    if (m_table[id].model == nullptr) {
        FS_TRACE(3, "%s FS: ERR Service Not loaded yet, service:<%d>", "LVL1:", id);
        return 1;
    }
    model = m_table[id].model;
    return 0;
}

cUceSVCStateInfo* UceFSModel::slots() const
{
    if (m_slots != nullptr) return m_slots;
    return UceRWcontext != nullptr ? &UceRWcontext->getSVCStateInfo() : nullptr;
}

int UceFSModel::set_service_state(uceModelID_t id, int16_t state)
{
    if (!validId(id)) {
        FS_TRACE(3, "%s FS: ERR set_service_state Not a valid svcID %d ", "LVL1:", id);
        return 2;
    }
    cUceSVCStateInfo* s = slots();
    if (s == nullptr || !s->set_service_state(m_table[id].slot, id, static_cast<uint16_t>(state))) {
        FS_TRACE(3, "%s FS: ERR set_service_state Not valid index %d or svcID %d", "LVL1:", m_table[id].slot, id);
        return 1;
    }
    return 0;
}

int16_t UceFSModel::get_service_state(uceModelID_t id)
{
    if (!validId(id)) {
        FS_TRACE(3, "%s FS: ERR get_service_state Not a valid svcID %d ", "LVL1:", id);
        return 0;
    }
    uint16_t state = 0;
    cUceSVCStateInfo* s = slots();
    if (s == nullptr || !s->get_service_state(m_table[id].slot, id, state)) {
        FS_TRACE(3, "%s FS: ERR get_service_state Not valid index %d or svcID %d", "LVL1:", m_table[id].slot, id);
        return 0;
    }
    return static_cast<int16_t>(state);
}

int UceFSModel::set_service_data(uceModelID_t id, const sSubSVCData* data)
{
    if (!validId(id)) {
        FS_TRACE(3, "%s FS: ERR set_service_data Not a valid svcID ", "LVL1:");
        return 2;
    }
    cUceSVCStateInfo* s = slots();
    if (s == nullptr || !s->set_service_data(m_table[id].slot, id, data)) {
        FS_TRACE(3, "%s FS: ERR set_service_data invalid idx %d or svcID %d or NULL input pointer", "LVL1:",
                 m_table[id].slot, id);
        return 1;
    }
    return 0;
}

bool UceFSModel::get_service_data(uceModelID_t id, sSubSVCData* data)
{
    if (!validId(id)) {
        FS_TRACE(3, "%s FS: ERR get_service_data Not a valid svcID ", "LVL1:");
        return false;
    }
    cUceSVCStateInfo* s = slots();
    if (s == nullptr || !s->get_service_data(m_table[id].slot, id, data)) {
        FS_TRACE(3, "%s FS: ERR get_service_data invalid idx %d or svcID %d or NULL input pointer", "LVL1:",
                 m_table[id].slot, id);
        return false;
    }
    return true;
}

int UceFSModel::get_svc_side(uceModelID_t id)
{
    UceAbstractModel* m = nullptr;
    return get_service_instance(id, m) == 0 ? static_cast<UceSvcModel*>(m)->get_svc_start_side() : 0;
}

int UceFSModel::get_service_type(uceModelID_t id)
{
    UceAbstractModel* m = nullptr;
    return get_service_instance(id, m) == 0 ? static_cast<UceSvcModel*>(m)->get_service_type() : 0;
}

int UceFSModel::readModifiedParams(const char*)
{
    FS_TRACE(5, "FS: readModifiedParams");
    return 0;
}

void UceFSModel::freeSvcsRWCtxResources(const uint8_t*, int)
{
    FS_TRACE(5, "FS: freeSvcsRWCtxResources");
    FS_TRACE(5, "FS: freeSvcsRWCtxResources End");
}

void UceFSModel::initialize()
{
    UceAbstractModel::initialize();
    if (m_changed) {
        for (int id = FIRST_SERVICE; id <= m_highest && id < TABLE_SIZE; ++id) m_table[id].slot = -1;
        m_changed = false;
    }
    m_slots = nullptr;
}

void UceFSModel::reset_from_ctxt(cUceRWCallContext* context)
{
    if (context == nullptr) return;
    m_slots = &context->getSVCStateInfo();
    bool found = false;
    auto take = [&](int index) {
        const int32_t id = m_slots->get_service_ID(index);
        if (!validId(id)) return false;  // ids from the store are range-checked
        m_table[id].slot = index;
        found = true;
        return true;
    };
    for (int i = 0; i < FIRST_SERVICE; ++i) take(i);
    for (int g = 0; g < 45; ++g) {
        const int first = FIRST_SERVICE + 3 * g;
        if (take(first) && cUceSVCStateInfo::isServiceDataNeeded(m_slots->get_service_ID(first))) continue;
        take(first + 1);
        take(first + 2);
    }
    if (found) m_changed = true;
}

int UceFSModel::initiate_service(uceModelID_t id)
{
    if (!validId(id)) {
        FS_TRACE(3, "%s FS: ERR initiate_service invalid service %d", "LVL1:", id);
        return 2;
    }
    sEntry& e = m_table[id];
    if (e.model == nullptr) {
        FS_TRACE(3, "%s FS: ERR Service %d Not loaded yet", "LVL1:", id);
        return 1;
    }
    cUceSVCStateInfo* s = slots();
    if (e.slot != -1 || s == nullptr) {
        FS_TRACE(3, "%s FS: ERR initiate_service Duplicate svc %d", "LVL1:", id);
        return 1;
    }
    int index = -1;
    if (!s->init_service_slot(id, index)) {
        FS_TRACE(3, "%s FS: ERR initiate_service not enough space for svc %d", "LVL1:", id);
        return 1;
    }
    e.slot = index;
    if (UceRWcontext != nullptr && UceRWcontext->isSvcsContextPtrNull()) {
        UceRWcontext->setServicesContext(m_svcsHandler.createServicesContext());
        FS_TRACE(5, "FS: Services Context Created");
    }
    const int rc = e.model->initiate(udistributor);
    if (rc != 0) {
        if (!s->clear_service_slot(index))
            FS_TRACE(2, "FS: ERR initiate_service clear_service_slot failed svc %d at idx %d", id, index);
        e.slot = -1;
        FS_TRACE(3, "%s FS: ERR initiate_service svc %d initiate failed", "LVL1:", id);
        return rc;
    }
    m_changed = true;
    return 0;
}

int UceFSModel::terminate_service(uceModelID_t id)
{
    if (!validId(id)) {
        FS_TRACE(3, "%s FS: ERR terminate_service Not a valid Service %d", "LVL1:", id);
        return 2;
    }
    sEntry& e = m_table[id];
    cUceSVCStateInfo* s = slots();
    if (s == nullptr || e.model == nullptr || s->get_service_ID(e.slot) != id) {
        FS_TRACE(3,
                 "%s FS: ERR terminate_service Not a valid index %d or svcID %d. Service May not have been started",
                 "LVL1:", e.slot, id);
        return 1;
    }
    const int rc = e.model->terminate(udistributor);
    if (rc == 4) {
        FS_TRACE(3, "%s FS: ERR terminate_service rejected by service %d", "LVL1:", id);
        return 3;
    }
    const int index = e.slot;
    e.slot = -1;
    if (!s->clear_service_slot(index))
        FS_TRACE(2, "FS: ERR terminate_service clear_service_slot failed svc %d at idx %d", id, index);
    return rc;
}

// The services assigned to the calling (side 0) or called (side 1) party,
// by number or by endpoint profile, started when their start side fits.
int UceFSModel::start_assigned_services(int side)
{
    cUceRWCallContext* ctx = UceRWcontext;
    if (ctx == nullptr) return 3;
    const bool tpcc = ctx->is3pccCallType() && ctx->getOrigSetupReqMsg() != nullptr;
    FS_TRACE(5, "FS:  start_assigned_services -- call_side=%d, 3pcc=%d", side, tpcc ? 1 : 0);
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
        FS_TRACE(3, "FS:  Buffered Setup message ptr is Null");
        return 3;
    }
    if (side == 0 && setup->m_smType == UCE_SRS_SM) {
        FS_TRACE(4, "FS:  SRS Call, so start Restriction services for the A-Side and then exit");
        return 0;
    }
    const uint64_t ond = side == 0 ? 0x2000 : 0x4000;
    int32_t method = 0, profile = 0;
    std::memcpy(&method, reinterpret_cast<const uint8_t*>(setup) + 3488, 4);
    std::memcpy(&profile, reinterpret_cast<const uint8_t*>(setup) + 3508, 4);
    if (ctx->checkStatusIndication3(ond)) method = 1;
    FS_TRACE(5, "FS:  SIP EP authorization method (%d) and profileID (%d)", method, profile);
    SDAL::ServicesAssigned assigned;
    if (method == 1) {
        char number[64] = "";
        const bool got = side == 0 ? svcUtility::get10DigitCallingPartyNumber(setup, number, sizeof number)
                                   : svcUtility::get10DigitCalledPartyNumber(setup, number, sizeof number);
        if (!got || std::strlen(number) >= 16) {
            FS_TRACE(3, "%s FS:  Failed to get subscriber DN", "LVL1:");
            return 3;
        }
        FS_TRACE(5, "FS:  Obtained subscriber DN=%s", number);
        std::memcpy(assigned.m_key, number, std::strlen(number) + 1);
        assigned.m_baseType = 0;
    } else if (method == 2) {
        std::snprintf(assigned.m_key, sizeof assigned.m_key, "%d", profile);
        assigned.m_baseType = 1;
    } else {
        return 0;
    }
    const int rc = SDAL::SdalSvcDataModifier::readServicesAssignedToDn(assigned);
    if (rc != SDAL::SDAL_OK) {
        FS_TRACE(3, "FS:  readServicesAssignedToDn returns %s.  No Services Started",
                 rc >= 0 && rc < 4 ? SDAL::SDAL_RETURN_CODE_TEXT[rc] : "?");
        return 0;
    }
    if (assigned.m_count == 0) FS_TRACE(5, "FS:  No services assigned");
    const int wanted = side == 0 ? 1 : 2;
    const int count = std::min<int>(assigned.m_count, SDAL::SDAL_MAX_ASSIGNED_SERVICES);
    for (int i = 0; i < count; ++i) {
        const int32_t id = assigned.m_serviceId[i];
        if (tpcc && id != 61) continue;
        int32_t calea = 0;
        if (id == 61 && !(g_uceReadRegistryInt && g_uceReadRegistryInt("Quv/Main/CALEASurveillance", &calea) && calea != 0))
            continue;
        const int startSide = get_svc_side(id);
        if (startSide != 3 && startSide != wanted) continue;
        if (initiate_service(id) == 0)
            FS_TRACE(5, "FS:  Service Started --> %d", id);
        else
            FS_TRACE(3, "FS:  ERR Service could not be started --> %d", id);
    }
    return 0;
}

int UceFSModel::stop_all_initiated_services()
{
    cUceSVCStateInfo* s = slots();
    if (s == nullptr) return 0;
    for (int i = 0; i < cUceSVCStateInfo::SLOT_COUNT; ++i) {
        const int32_t id = s->get_service_ID(i);
        if (id == 0) continue;
        if (terminate_service(id) == 0)
            FS_TRACE(5, "FS: Service Stoped --> %d", id);
        else
            FS_TRACE(3, "FS: Service could not be Stoped --> %d", id);
    }
    return 0;
}

int UceFSModel::stop_initiated_services(int side, int count, const uceModelID_t* kept)
{
    if (kept == nullptr || count < 1) {
        FS_TRACE(4, "FS: No Service is stopped");
        return 0;
    }
    cUceSVCStateInfo* s = slots();
    if (s == nullptr) return 0;
    static const int never[] = {6, 11, 15, 18, 61, 62, 63, 113, 114, 120, 135, 165, 228, 229};
    const int wanted = side == 0 ? 1 : side == 1 ? 2 : 0;
    for (int i = 0; i < cUceSVCStateInfo::SLOT_COUNT; ++i) {
        const int32_t id = s->get_service_ID(i);
        if (id == 0 || std::find(kept, kept + count, id) != kept + count) continue;
        if (std::find(std::begin(never), std::end(never), id) != std::end(never)) continue;
        int startSide = get_svc_side(id);
        if (startSide == 3) {
            if ((id >= 12 && id <= 14) || (id >= 202 && id <= 206))
                startSide = 2;
            else
                continue;
        }
        if (startSide == 0 && id == 48) startSide = 2;
        if (startSide != wanted) continue;
        UceAbstractModel* m = nullptr;
        if (get_service_instance(id, m) != 0) continue;
        if (!static_cast<UceSvcModel*>(m)->restartServiceForSubscriberReroute()) {
            FS_TRACE(4, "FS: Service Not Terminated --> %d", id);
            continue;
        }
        if (terminate_service(id) == 0)
            FS_TRACE(5, "FS: Service Stoped --> %d", id);
        else
            FS_TRACE(3, "FS: Service could not be Stoped --> %d", id);
    }
    return 0;
}

void UceFSModel::reportSvcAlarmEvent(int id, const char* text)
{
    static const char* const descriptions[] = {"UCE Service Alarm",
                                               "UCE services registered",
                                               "UCE Service failed registration",
                                               "UCE Service Update SVC Data Failed",
                                               "UCE Service VYT Send Event Failed",
                                               "Start of UCE services registering"};
    const char* description = id >= 1 && id <= 5 ? descriptions[id] : descriptions[0];
    const char* shown = text ? text : "UnknownSvc";
    if (id == 5) shown = "";
    const char* object = my_logical_name ? my_logical_name : "UnknownUCE";
    FS_TRACE(4, "UceFSModel::reportSvcAlarmEvent(%d-%d) %s:%s:%s - %s", 193, id, UCE_localHostName, object, shown,
             description);
    char arg1[QUV_ALARM_ARG_SIZE], arg2[QUV_ALARM_ARG_SIZE], arg3[QUV_ALARM_ARG_SIZE];
    char faulty[QUV_ALARM_OBJECT_SIZE];
    char operatorText[QUV_ALARM_TEXT_SIZE];
    if (QuvAlarmEventProcessArgs(UCE_localHostName, object, shown, arg1, arg2, arg3, faulty, operatorText, description,
                                 193) == 0)
        return;
    if (VytEvtSendEventExt(193, id, faulty, "%s", operatorText) != 0)
        OpLogReport("src/uceFSModel", __LINE__, 29, 5, 0x320004,
                    "Error calling VytEvtSendEventExt() from QUV_ALARM_EVENT (faulty object = %s, event set = %d, "
                    "event num = %d",
                    faulty, 193, id);
    else
        OpLogReport("src/uceFSModel", __LINE__, 28, 5, 0x320004, "Event=%d-%d %s", 193, id, operatorText);
}
