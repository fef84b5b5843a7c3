// The service host: plug-in loading, the service registry and per-call
// service start and stop.
#include "UceFSModel.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>

#include "OpAlarm.h"
#include "OpLog.h"
#include "BgApi.h"
#include "DalCachedTbl.h"
#include "QuvMainParms.h"
#include "RssSubscriber.h"
#include "UceSubscriberReads.h"
#include "SdalSvcData.h"
#include "SvcUtility.h"
#include "UceCtxTimerData.h"
#include "UceDistributor.h"
#include "UceGlobals.h"
#include "UceSvcsRWCtxData.h"
#include "UceSvcDBIntf.h"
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
    for (sModelSlot& e : m_table) e = sModelSlot{nullptr, -1};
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
    attachDataTables();
    if (uceDBIntf != nullptr) {
        const int rc = uceDBIntf->connect();
        if (rc != 0) FS_TRACE(2, "FS: Connect Attempt to Database Failed. RC=%d", rc);
    }
    loadPlugins();
    add_svcs_to_dest_tbl();
    if (uceDBIntf != nullptr) {
        const int rc = uceDBIntf->disconnect();
        if (rc != 0) FS_TRACE(2, "FS: Error with DbDisconnect: Errno = %d", rc);
    }
    m_slots = nullptr;
}

// The data-access tables the services read; a table that cannot be attached
// is traced and loading goes on without it.
void UceFSModel::attachDataTables()
{
    if (!SDAL::CachedTbl::attach()) FS_TRACE(2, "FS: SDAL::CachedTbl::attach() Failed");
    if (!SSAL::CachedTbl::attach()) FS_TRACE(2, "FS: SSAL::CachedTbl::attach() Failed");
    if (!RSS::CachedTbl::attach()) FS_TRACE(2, "FS: RSS::CachedTbl::attach() Failed");
    if (!BCID::CachedTbl::attach()) FS_TRACE(2, "FS: BCID::CachedTbl::attach() Failed");
    if (!NDAL::CachedTbl::attach()) FS_TRACE(2, "FS: NDAL::CachedTbl::attach() Failed");
    if (!E911DAL::CachedTbl::attach()) FS_TRACE(2, "FS: E911DAL::CachedTbl::attach() Failed");
}

void UceFSModel::detachDataTables()
{
    SDAL::CachedTbl::detach();
    SSAL::CachedTbl::detach();
    RSS::CachedTbl::detach();
    BCID::CachedTbl::detach();
    NDAL::CachedTbl::detach();
    E911DAL::CachedTbl::detach();
}

void UceFSModel::add_svcs_to_dest_tbl()
{
    FS_TRACE(4, "FS: UceFSModel::add_svcs_to_dest_tbl method");
    if (uceDBIntf == nullptr) {
        FS_TRACE(2, "FS: Open Connection to Database Failed. RC=%d", 3);
        return;
    }
    cUceSvcDBIntf& db = *uceDBIntf;
    int rc = db.accessConnection();
    if (rc != 0) {
        FS_TRACE(2, "FS: Open Connection to Database Failed. RC=%d", rc);
        return;
    }
    // The service's name and numbers go in as bound values, never into the
    // statement's text.
    auto endTransaction = [&db](bool commitIt) {
        const int result = commitIt ? db.commit() : db.rollback();
        if (result != 0)
            UCE_TRACE(UCE_TRC_MAIN, 2, commitIt ? "svcUtility: Unsuccessful DbCommit, rc=%d"
                                                : "svcUtility: Unsuccessful DbRollback, rc=%d", result);
    };
    for (int32_t id = FIRST_SERVICE; id <= m_highest && id < TABLE_SIZE; ++id) {
        UceSvcModel* model = m_table[id].model;
        if (model == nullptr) continue;
        const int32_t type = model->get_service_type();
        if (type == 0) continue;
        const char* name = model->get_service_name();
        const std::string text = name != nullptr ? name : "";
        int count = 0;
        if (db.getCount("select count (*) from E164_IP_DEST_T where DEST_NAME=? and DEST_ID=?", count, 0,
                        {text.c_str(), id}) == 0 &&
            count != 0) {
            endTransaction(true);
            continue;
        }
        static const char* const kInsert = "insert into E164_IP_DEST_T values(?, ?, 5, ?)";
        const int inserted = db.doInsert(kInsert, {text.c_str(), id, type});
        if (inserted == 0) {
            FS_TRACE(4, "FS: Service %s Added to Database Table", text.c_str());
            endTransaction(true);
        } else {
            if (inserted != 1) FS_TRACE(2, "FS: DbPerformSQLCmd Failed. RC=%d, Cmd=%s", inserted, kInsert);
            endTransaction(false);
        }
    }
    rc = db.releaseConnection();
    if (rc != 0) FS_TRACE(2, "FS: Close Connection to Database Failed. RC=%d", rc);
}

UceFSModel::~UceFSModel()
{
    for (sModelSlot& e : m_table) {
        delete e.model;
        e = sModelSlot{nullptr, -1};
    }
    if (gServiceHost == this) {
        gServiceHost = nullptr;
        g_uceFreeSvcsRWCtxResources = nullptr;
    }
    detachDataTables();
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

void UceFSModel::updateSvcContextLifespan(const uint8_t*, int)
{
    FS_TRACE(5, "FS: updateSvcContextLifespan");
    FS_TRACE(5, "FS: updateSvcContextLifespan End");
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
    auto take = [&](int32_t id, int index) {
        if (!validId(id)) return false;  // ids from the store are range-checked
        m_table[id].slot = index;
        found = true;
        return true;
    };
    // Every message walks the 50 rows: each row is read once, in place (rows
    // 0-4 hold one entry, the others a main entry and, unless it keeps data,
    // two packed ones), instead of each of the 140 slots being looked up.
    const cUceSVCStateInfo* slots = m_slots;
    for (int r = 0; r < FIRST_SERVICE; ++r) take(slots->row(r).serviceId, r);
    auto shared = [&](int r) {
        const sSVCInfoMixed& row = slots->row(r);
        int16_t packed[2];
        std::memcpy(&packed[0], &row.data[0], sizeof packed[0]);
        std::memcpy(&packed[1], &row.data[4], sizeof packed[1]);
        if ((row.serviceId | packed[0] | packed[1]) == 0) return;
        const int first = FIRST_SERVICE + 3 * (r - FIRST_SERVICE);
        if (take(row.serviceId, first) && cUceSVCStateInfo::isServiceDataNeeded(row.serviceId)) return;
        take(packed[0], first + 1);
        take(packed[1], first + 2);
    };
    // Most rows are free: four rows (a row is 16 bytes) are tested at once
    // for any of their three ids (the main one and the two packed ones), and
    // only the rows of a group holding one are read.
    static_assert(sizeof(sSVCInfoMixed) == sizeof(__m128i) && offsetof(sSVCInfoMixed, data) == 6);
    const __m128i ids = _mm_set_epi8(0, 0, 0, 0, -1, -1, 0, 0, -1, -1, 0, 0, -1, -1, -1, -1);
    const auto* rows = reinterpret_cast<const unsigned char*>(&slots->row(0));
    auto held = [&](int r) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + 16 * r)); };
    int r = FIRST_SERVICE;
    for (; r + 4 <= cUceSVCStateInfo::ROWS; r += 4) {
        const __m128i four = _mm_or_si128(_mm_or_si128(held(r), held(r + 1)), _mm_or_si128(held(r + 2), held(r + 3)));
        const __m128i any = _mm_and_si128(four, ids);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF) continue;
        for (int k = r; k < r + 4; ++k) shared(k);
    }
    for (; r < cUceSVCStateInfo::ROWS; ++r) shared(r);
    if (found) m_changed = true;
}

int UceFSModel::initiate_service(uceModelID_t id)
{
    if (!validId(id)) {
        FS_TRACE(3, "%s FS: ERR initiate_service invalid service %d", "LVL1:", id);
        return 2;
    }
    sModelSlot& e = m_table[id];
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
    sModelSlot& e = m_table[id];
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

namespace {
constexpr uint64_t kOndIndication[2] = {0x2000, 0x4000};
constexpr uint64_t kSubscriberReroute = 0x100000000ull;
constexpr int32_t kIntrusionA = 170;
constexpr int32_t kMcid = 46;
constexpr int32_t kMcidr = 130;
constexpr int32_t kCalea = 61;
constexpr size_t kMaxSubscriberDn = 15;
constexpr size_t kMaxServiceKey = 16;
constexpr size_t kMaxChargeNumber = 41;

// The wanted start side of a call side: 1 (A side) for side 0, 2 (B side) otherwise.
int wantedStartSide(int side) { return side == 0 ? 1 : 2; }

const uint8_t* bytesOf(const cUceSetup* setup) { return reinterpret_cast<const uint8_t*>(setup); }

template <typename T>
T setupField(const cUceSetup* setup, size_t offset)
{
    T v;
    std::memcpy(&v, bytesOf(setup) + offset, sizeof v);
    return v;
}

// The device text of a SETUP (the calling party's address text at 396),
// bounded by its field.
std::string deviceText(const cUceSetup* setup)
{
    const auto* text = reinterpret_cast<const char*>(bytesOf(setup) + 396);
    return std::string(text, ::strnlen(text, offsetof(cUceSetup, m_callingPartySubAddress) - 396));
}

bool currentMessageIsSetup() { return UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_SETUP; }

bool is3pccCall(cUceRWCallContext* ctx) { return ctx->is3pccCallType() && ctx->getOrigSetupReqMsg() != nullptr; }

// Reads the services assigned to `key` (a number: base type 0; a profile: 1);
// false (traced) when the key is too long or the read fails.
bool readAssigned(const char* key, int32_t baseType, SDAL::ServicesAssigned& assigned)
{
    const size_t n = ::strnlen(key, kMaxServiceKey + 1);
    int rc = SDAL::SDAL_BAD_ARGUMENT;
    if (n <= kMaxServiceKey) {
        std::memcpy(assigned.m_key, key, n);
        assigned.m_key[n] = '\0';
        assigned.m_baseType = baseType;
        rc = SDAL::SdalSvcDataModifier::readServicesAssignedToDn(assigned);
    }
    if (rc != SDAL::SDAL_OK) {
        FS_TRACE(3, "FS:  readServicesAssignedToDn returns %s.  No Services Started",
                 rc >= 0 && rc < 4 ? SDAL::SDAL_RETURN_CODE_TEXT[rc] : "?");
        return false;
    }
    return true;
}

int assignedCount(const SDAL::ServicesAssigned& a) { return std::clamp<int>(a.m_count, 0, SDAL::SDAL_MAX_ASSIGNED_SERVICES); }
}  // namespace

int UceFSModel::getDN(int side, char* out, size_t size)
{
    if (out == nullptr || size == 0) return 3;
    out[0] = '\0';
    cUceSetup* setup = nullptr;
    if (UceRWcontext == nullptr || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
        FS_TRACE(3, "FS:  Buffered Setup message ptr is Null");
        return 3;
    }
    if (side == 0 ? !svcUtility::get10DigitCallingPartyNumber(setup, out, size)
                  : !svcUtility::get10DigitCalledPartyNumber(setup, out, size)) {
        FS_TRACE(3, side == 0 ? "%s FS: get10DigitCallingPartyNumber failed" : "%s FS: get10DigitCalledPartyNumber failed",
                 "LVL1:");
        return 3;
    }
    if (std::strlen(out) > kMaxSubscriberDn) {
        FS_TRACE(3, "FS:  DN:(%s) is too big to be a valid subscriber DN", out);
        return 3;
    }
    return 0;
}

int UceFSModel::getBgID(int side, int32_t& bgId)
{
    cUceRWCallContext* ctx = UceRWcontext;
    cUceSetup* setup = nullptr;
    if (ctx == nullptr || ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
        FS_TRACE(3, "%s FS BG: getSubSvcBgId() Failed to get setup message", "LVL1:");
        return 3;
    }
    const int s = side == 0 ? 0 : 1;
    if (ctx->checkStatusIndication3(kOndIndication[s])) {
        FS_TRACE(4, "FS BG: OND(%s Side) call in place. Read BG from ONS", s == 0 ? "A" : "B");
    } else if (setupField<int32_t>(setup, 3488) == 2) {
        RSS::SubscriberSvc entry;
        entry.m_SubscriberIndex = setupField<int32_t>(setup, 3508);
        if (uceReadSubscriber(entry) != RSS::RSS_OK) {
            FS_TRACE(3, "%s FS (%s) readSubSvcEntry failed with m_SubscriberIndex=%d", "LVL1:", my_logical_name,
                     entry.m_SubscriberIndex);
            return 3;
        }
        const std::string_view text = uceGetText(entry.m_BusinessGroupId, sizeof entry.m_BusinessGroupId);
        bgId = text.empty() ? -1 : static_cast<int32_t>(std::strtol(std::string(text).c_str(), nullptr, 10));
        FS_TRACE(5, "FS BG: Read Endpoint Profile (name:%s,indx:%d) BG ID = %d", entry.m_SubscriberID,
                 entry.m_SubscriberIndex, bgId);
        return 0;
    }
    char dn[64];
    if (getDN(side, dn, sizeof dn) != 0) {
        FS_TRACE(3, "%s FS BG: getDN() Error", "LVL1:");
        return 3;
    }
    const int rc = uceReadSubscriberBgId(dn, bgId);
    if (rc == RSS::RSS_OK) {
        FS_TRACE(5, "FS BG: Read subscriber (%s) BG ID = %d", dn, bgId);
        return 0;
    }
    if (rc == RSS::RSS_NO_SUCH_SUBSCRIBER) {
        FS_TRACE(4, "FS BG: getSubSvcBgId() DN %s may be outside the switch., error = %d", dn, rc);
        bgId = -1;
        return 0;
    }
    FS_TRACE(3, "%s FS BG: getSubSvcBgId() Failed for DN = %s, error = %d", "LVL1:", dn, rc);
    return 3;
}

int UceFSModel::setup_BG_context(int side)
{
    cUceRWCallContext* ctx = UceRWcontext;
    if (ctx == nullptr) return 0;
    if (ctx->isSvcsContextPtrNull()) {
        ctx->setServicesContext(m_svcsHandler.createServicesContext());
        FS_TRACE(5, "FS: Services Context Created");
    }
    int32_t bgId = -1;
    if (getBgID(side, bgId) != 0) {
        FS_TRACE(3, "FS BG: getBgID() Error - Cannot setup BG context");
        return 0;
    }
    cServicesContext* svcs = nullptr;
    if (ctx->getServicesContext(svcs) != 0 || svcs == nullptr) {
        FS_TRACE(3, "FS BG: No BG Services Context Pointer");
        return 0;
    }
    sBgPcData bg;
    svcs->getBgPcData(bg);
    if (side == 0) {
        bg.m_callingBgId = bgId;
        bg.m_calledBgId = -1;
    } else if (ctx->checkStatusIndication3(kSubscriberReroute)) {
        FS_TRACE(4, "FS: Sub Rerouting, so leave the Called BG ID alone (%d)", bg.m_calledBgId);
    } else {
        bg.m_calledBgId = bgId;
    }
    if (bg.m_callingBgId == -1 && ctx->getLegSignalingManagerType(0) == UCE_SRS_SM) {
        int32_t aSide = -1;
        if (getBgID(0, aSide) == 0)
            bg.m_callingBgId = aSide;
        else
            FS_TRACE(3, "FS BG: getBgID(UCE_ASIDE) Error - Cannot setup BG context");
    }
    svcs->setBgPcData(bg);
    return 0;
}

int UceFSModel::start_assigned_BG_services(int side)
{
    cUceRWCallContext* ctx = UceRWcontext;
    cServicesContext* svcs = nullptr;
    if (ctx == nullptr || ctx->getServicesContext(svcs) != 0 || svcs == nullptr) {
        FS_TRACE(3, "FS BG: No BG Services Context Pointer");
        return 0;
    }
    sBgPcData bg;
    svcs->getBgPcData(bg);
    BGAPI::BgServicesAssigned list;
    if (BGAPI::BgApi::readServicesAssignedToBg(side == 1 ? bg.m_calledBgId : bg.m_callingBgId, list) != 0) {
        FS_TRACE(3, "FS: readServicesAssignedToB() Failed, cannot start BG services");
        return 3;
    }
    const int count = std::clamp<int>(list.m_count, 0, BGAPI::BG_MAX_ASSIGNED_SERVICES);
    if (count == 0) {
        FS_TRACE(5, "FS: No BG Services assigned to dn");
        return 0;
    }
    if (is3pccCall(ctx)) {
        FS_TRACE(5, "FS BG: 3pcc call type=%d", ctx->get3pccCallType());
        return 0;
    }
    const int wanted = wantedStartSide(side);
    for (int i = 0; i < count; ++i) {
        const int32_t id = list.m_serviceId[i];
        const int startSide = get_svc_side(id);
        FS_TRACE(5, "FS BG: svcside = %d, adj_call_side = %d", startSide, wanted);
        if (startSide != 3 && startSide != wanted) continue;
        if (initiate_service(id) == 0)
            FS_TRACE(5, "FS: BG Service Started --> %d", id);
        else
            FS_TRACE(3, "FS: BG Service could not be started --> %d", id);
    }
    return 0;
}

void UceFSModel::handleKeysetMode(const char* number)
{
    FS_TRACE(5, "FS: handleKeysetMode");
    SDAL::ServicesAssigned assigned;
    const size_t n = number != nullptr ? ::strnlen(number, kMaxServiceKey + 1) : kMaxServiceKey + 1;
    if (n > kMaxServiceKey) {
        FS_TRACE(3, "FS: handleKeysetMode:SDAL ACCESS FAILURE");
        return;
    }
    std::memcpy(assigned.m_key, number, n);
    assigned.m_baseType = 0;
    if (SDAL::SdalSvcDataModifier::readServicesAssignedToDn(assigned) != SDAL::SDAL_OK) {
        FS_TRACE(3, "FS: handleKeysetMode:SDAL ACCESS FAILURE");
        return;
    }
    const int count = assignedCount(assigned);
    if (count == 0) FS_TRACE(5, "FS: handleKeysetMode: NO Service Assigned");
    for (int i = 0; i < count; ++i) {
        const int32_t id = assigned.m_serviceId[i];
        if (id != 69 && id != 97 && id != 243) continue;
        if (initiate_service(id) == 0)
            FS_TRACE(5, "FS: handleKeysetMode: LineBased Service Started --> %d", id);
        else
            FS_TRACE(3, "FS: Service could not be started --> %d", id);
    }
}

void UceFSModel::start_services_for_charge_number()
{
    FS_TRACE(5, "FS: start_services_for_charge_number");
    cUceSetup* setup = nullptr;
    if (UceRWcontext == nullptr || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) return;
    if (!currentMessageIsSetup() || (bytesOf(setup)[72] & 0x40) == 0 || setup->m_chargeNumber.isNull()) {
        FS_TRACE(5, "FS:  Not applicable to start Restriction Services on ChargeNumber");
        return;
    }
    std::string number(setup->m_chargeNumber.getDn());
    if (number.size() > kMaxChargeNumber) number.resize(kMaxChargeNumber);
    auto start = [](int32_t id, void* host) { return static_cast<UceFSModel*>(host)->initiate_service(id); };
    // The subscriber entry of a number: found, and whether it is external.
    auto lookUp = [](const std::string& dn, bool& external) {
        RSS::SubscriberSvc entry;
        if (dn.empty() || dn.size() >= sizeof entry.m_SubscriberID) return false;
        std::memcpy(entry.m_SubscriberID, dn.c_str(), dn.size() + 1);
        if (RSS::SubSvcTblModifier::readSubSvcEntry(entry) != RSS::RSS_OK) return false;
        external = entry.m_External == 1;
        return true;
    };
    bool external = false;
    if (number[0] != '+') {
        if (!lookUp(number, external)) {
            FS_TRACE(4, "FS: readSubSvcEntry failed, chargeNum: %s", number.c_str());
            return;
        }
        FS_TRACE(5, "FS: received m_chargeNum= %s is good, start services", number.c_str());
        svcUtility::startRestrictionServices(number.c_str(), start, this);
        return;
    }
    number.erase(0, 1);
    if (lookUp(number, external)) {
        FS_TRACE(5, "FS: received m_chargeNum= %s is good, start services", number.c_str());
        if (external) {
            setup->m_chargeNumber.setDn(number.c_str());
            svcUtility::startRestrictionServices(number.c_str(), start, this);
        }
        return;
    }
    const std::string cc = QuvMainParms.ownCountryCode.empty() ? std::string("1") : QuvMainParms.ownCountryCode;
    const size_t pos = number.find(cc);
    FS_TRACE(5, "FS:  Position is: %d.  Country Code is: %s", pos == std::string::npos ? -1 : static_cast<int>(pos),
             cc.c_str());
    if (pos != 0) {
        FS_TRACE(5, "FS:  No Country Code, so leave Charge Number alone");
        return;
    }
    number.erase(0, cc.size());
    FS_TRACE(5, "FS:  New m_chargeNum= %s without country code", number.c_str());
    if (lookUp(number, external) && external) {
        setup->m_chargeNumber.setDn(number.c_str());
        svcUtility::startRestrictionServices(number.c_str(), start, this);
        FS_TRACE(5, "FS:  New chargeNumber: %s saved in SETUP Message", number.c_str());
    } else {
        FS_TRACE(5, "FS:  New Charge Number is not in RSS or not external");
    }
}

// The services assigned to the calling (side 0) or called (side 1) party,
// by number or by endpoint profile, started when their start side fits,
// then the services of the party's business group.
int UceFSModel::start_assigned_services(int side)
{
    cUceRWCallContext* ctx = UceRWcontext;
    if (ctx == nullptr) return 3;
    const bool tpcc = is3pccCall(ctx);
    FS_TRACE(5, "FS:  start_assigned_services -- call_side=%d, 3pcc=%d", side, tpcc ? 1 : 0);
    setup_BG_context(side);
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
        FS_TRACE(3, "FS:  Buffered Setup message ptr is Null");
        return 3;
    }
    if (side == 0 && setup->m_smType == UCE_SRS_SM) {
        FS_TRACE(4, "FS:  SRS Call, so start Restriction services for the A-Side and then exit");
        start_services_for_charge_number();
        return 0;
    }
    int32_t method = setupField<int32_t>(setup, 3488);
    const int32_t profile = setupField<int32_t>(setup, 3508);
    if (ctx->checkStatusIndication3(kOndIndication[side == 0 ? 0 : 1])) method = 1;
    FS_TRACE(5, "FS:  SIP EP authorization method (%d) and profileID (%d)", method, profile);

    SDAL::ServicesAssigned assigned;
    bool haveList = false;
    if (method == 1) {
        char number[64];
        if (getDN(side, number, sizeof number) != 0) {
            FS_TRACE(3, "%s FS:  Failed to get subscriber DN", "LVL1:");
            return 3;
        }
        FS_TRACE(5, "FS:  Obtained subscriber DN=%s", number);
        std::string key = number;
        bool keyset = false;
        if (side == 0) {
            char prime[64] = "";
            if (currentMessageIsSetup() && svcUtility::getCallingPrimePartyNumber(setup, prime, sizeof prime) &&
                prime[0] != '\0' && std::strcmp(prime, number) != 0)
                keyset = svcUtility::isKeysetDeviceMode(deviceText(setup).c_str(), prime, true);
            ctx->setSubscriberNumber(number);
            if (ctx->getClnPtySubProfileData() == nullptr) FS_TRACE(3, "%s FS:  getClnPtySubProfiledata failed", "LVL1:");
            if (keyset) {
                handleKeysetMode(number);
                FS_TRACE(5, "FS:  Setup service's initiation that are associated with prime line");
                key = prime;
                if (key.size() > kMaxServiceKey) FS_TRACE(3, "FS:  Prime DN is NOT a valid subscriber number");
            }
        }
        if (!keyset) {
            FS_TRACE(5, "FS:  Setup service's initiation for non-keyset or prime DN not applicable or keyset line-based");
            if (key.size() > kMaxServiceKey) FS_TRACE(3, "FS:  DN is NOT a valid subscriber number");
        }
        // A key too long is refused by the read, with its trace.
        haveList = readAssigned(key.c_str(), 0, assigned);
    } else if (method == 2) {
        if (svcUtility::isAsideOns(setup) && tpcc) {
            // The number text at 396 of the stored set-up request; longer than
            // 16 characters: no services.
            const auto* req = reinterpret_cast<const char*>(ctx->getOrigSetupReqMsg()) + 396;
            const std::string text(req, ::strnlen(req, kMaxServiceKey + 1));
            haveList = readAssigned(text.c_str(), 0, assigned);
        } else {
            char key[16];
            std::snprintf(key, sizeof key, "%d", profile);
            haveList = readAssigned(key, 1, assigned);
            if (side == 0) {
                FS_TRACE(5, "FS:  A-Side, so check if Charge number services should be started");
                start_services_for_charge_number();
                const uint64_t flags = setup->m_existingMsgParametersExt2;
                if ((flags & 0x400) != 0 && (flags & 0x8000) != 0 && setup->m_sipqIndicator != 0 &&
                    (setupField<int32_t>(setup, 4648) & 0x1060) != 0) {
                    if (initiate_service(kIntrusionA) == 0)
                        FS_TRACE(5, "FS: Intrusion Service A Started");
                    else
                        FS_TRACE(3, "FS: ERR Intrusion Service A could not be started");
                }
            }
        }
    }
    // Any other authorisation starts none of the assigned services; the
    // business group's services below still start.
    if (haveList) {
        const int count = assignedCount(assigned);
        if (count == 0) FS_TRACE(5, "FS:  No services assigned");
        const int wanted = wantedStartSide(side);
        for (int i = 0; i < count; ++i) {
            const int32_t id = assigned.m_serviceId[i];
            if (tpcc && id != kCalea) continue;
            // The switch-wide surveillance type lives in the parameter block.
            if (id == kCalea && QuvMainParms.caleaSurveillance == 0) continue;
            if (id == kMcid && wanted == 2 && !QuvMainParms.svcAssignedPerOfficeMCT) {
                if (initiate_service(kMcidr) == 0)
                    FS_TRACE(5, "FS:  MCIDR Service Started");
                else
                    FS_TRACE(3, "FS:  Failed to start MCIDR service");
            }
            const int startSide = get_svc_side(id);
            if (startSide != 3 && startSide != wanted) continue;
            if (initiate_service(id) == 0)
                FS_TRACE(5, "FS:  Service Started --> %d", id);
            else
                FS_TRACE(3, "FS:  ERR Service could not be started --> %d", id);
        }
    }
    if (method == 2) {
        FS_TRACE(5, "FS:  Skip starting BG services for EPs");
        return 0;
    }
    const int bg = start_assigned_BG_services(side);
    if (bg != 0) {
        FS_TRACE(3, "FS:  Error starting BG services, error = %d", bg);
        return 3;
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
    else {
        // The event numbers go before the text only when both fit the operator text.
        char line[QUV_ALARM_TEXT_SIZE];
        const int n = std::snprintf(line, sizeof line, "Event=%d-%d %s", 193, id, operatorText);
        OpLogReport("src/uceFSModel", __LINE__, 28, 5, 0x320004, "%s",
                    n >= 0 && static_cast<size_t>(n) < sizeof line ? line : operatorText);
    }
}
