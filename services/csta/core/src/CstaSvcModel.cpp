// The CSTA master model (97): starts CSTA for the calling or the called side
// of a call when the number runs the CSTA service.
#include <cstring>
#include <string>

#include "CstaContext.h"
#include "CstaModels.h"
#include "CstaPcData.h"
#include "CstaQuery.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "SvcServicesContext.h"
#include "SvcUtility.h"
#include "UceDistributor.h"
#include "UceParameterManagement.h"
#include "UceSetup.h"
#include "VytNm.h"
#include "cUceRWCallContext.h"

namespace
{
// The format is joined to the prefix at compile time, so it must be a string literal. __VA_OPT__
// adds the comma only when arguments follow. The two side helpers trace through it too, so their
// lines also read CstaSvcModel::initiate.
#define MASTER_LINE(level, format, ...)                                                                          \
    CSTA_LINE(level, "CSTA-MASTER (%s) : CstaSvcModel::initiate" format, CstaCtxToStr(&UceCurrCtxname) __VA_OPT__(, ) \
                                                                          __VA_ARGS__)
// The highest bit of the word. In little-endian memory it is the top bit of byte 103, the last of
// the bytes 96 to 103.
constexpr uint64_t kCpuaIdBit = 1ull << 63;  // 64-bit word at SETUP offset 96
}  // namespace

// Set anew on each start that gets past the context checks, so it reflects the parameter as last
// read.
bool g_HandleRemoteControlEventPackage = false;
int32_t thisNodeId = 0;

CstaSvcModel::CstaSvcModel() : UceSvcModel(CSTA_MASTER_MODEL_ID, CSTA_MODEL_PRIORITY) {}

void CstaSvcModel::initialize()
{
    UceAbstractModel::initialize();
}

// Has nothing to undo, since initiate() registers no observers for the master. The A and B models
// end it from their pre-processing hook.
int CstaSvcModel::terminate(UceDistributor* distributor)
{
    if (!distributor)
    {
        CSTA_LINE(CSTA_LVL_ERROR, "CSTA-MASTER (%s) : CstaSvcModel::terminate - NULL Distributor.", CstaCtxToStr(&UceCurrCtxname));
        return 3;
    }
    CSTA_LINE(CSTA_LVL_FLOW, "CSTA-MASTER (%s) : CstaSvcModel::terminate - successful.", CstaCtxToStr(&UceCurrCtxname));
    return 0;
}

// Picks the side from the point in call. Returns 0 when a side was started, 2 when the service
// does not apply to this call or number, and 3 when something needed is missing, the side already
// runs or its start failed.
int CstaSvcModel::initiate(UceDistributor* distributor)
{
    VytNmGetOwnNodeId(&thisNodeId);
    MASTER_LINE(CSTA_LVL_FLOW, ".");
    if (!distributor)
    {
        MASTER_LINE(CSTA_LVL_ERROR, " - NULL Distributor.");
        return 3;
    }
    svc_context = nullptr;
    // m_host is checked here once for both side helpers, which use it without a test of their own.
    if (!UceRWcontext || UceRWcontext->getServicesContext(svc_context) != 0 || !svc_context || !m_host)
    {
        MASTER_LINE(CSTA_LVL_ERROR, " - service context invalid.");
        return 3;
    }
    // Reset first, so a parameter that cannot be read leaves the feature off instead of keeping
    // the previous call's value. The error line below also appears when the parameter is simply
    // false.
    g_HandleRemoteControlEventPackage = false;
    bool flag = false;
    if (UceParameterManagement && UceParameterManagement->getParameterStringValueAsBool("Quv/Main/RemoteControlEventPackage", flag) &&
        flag)
        g_HandleRemoteControlEventPackage = true;
    else
        MASTER_LINE(CSTA_LVL_ERROR,
                    " - Cannot get the VYT param QUV_MAIN_REMOTE_CONTROL_EVENT_PACKAGE or its value is FALSE");
    // Stays null if no SETUP is buffered. The calling side tests for that before it reads the
    // message directly.
    cUceSetup* setup = nullptr;
    UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    uceModelID_t picModel = 0;
    eUceEventID picEvent = EvUCENull;
    distributor->getPIC(picModel, picEvent);
    // Models 0 and 1 mean the calling side and 3 the called side. Any other value, such as 2, ends
    // with result 2 and starts nothing.
    if (picModel == 0 || picModel == 1)
        return initiateCallingSide(distributor, setup);
    if (picModel == 3)
        return initiateCalledSide(distributor, setup);
    MASTER_LINE(CSTA_LVL_ERROR, " - incorrect Point In Call. Service not initiated.");
    return 2;
}

int CstaSvcModel::initiateCallingSide(UceDistributor* /*distributor*/, const cUceSetup* setup)
{
    const int16_t state = m_host->get_service_state(CSTA_A_MODEL_ID);
    MASTER_LINE(CSTA_LVL_FLOW, " - Csta-A state = %s", CstaAStateIdToStr(state));
    // A state above 0 means the side is already running. Starting it again is refused before the
    // record is touched.
    if (state > 0)
    {
        MASTER_LINE(CSTA_LVL_ERROR, " - CSTA-A already active.");
        return 3;
    }
    g_pCstaSvcCtx = nullptr;
    char dn[64] = {};
    if (!svcUtility::get10DigitCallingPartyNumber(setup, dn, sizeof dn))
    {
        MASTER_LINE(CSTA_LVL_ERROR, " - get10DigitCallingPartyNumber failed.");
        return 2;
    }
    // One read of the subscriber's CSTA record says whether the service runs
    // and gives the phone type. The phone type is stored at once: the
    // call's record takes it in place.
    SDAL::sCstaSvcData record;
    if (!IsCstaActive(dn, &record))
    {
        // Loads the record without changing or storing it, so a number without CSTA leaves no
        // phone type behind.
        CstaLoadRecord(svc_context);
        MASTER_LINE(CSTA_LVL_FLOW, " - CSTA not assigned to DN=%s", dn);
        return 2;
    }
    CstaUseRecordInPlace(svc_context);
    svc_data->m_side[0].m_phoneType = record.m_phoneType;
    CstaStoreRecord(svc_context);
    MASTER_LINE(CSTA_LVL_FLOW, " - DN=%s, phone type = %d", dn, record.m_phoneType);
    MASTER_LINE(CSTA_LVL_FLOW, " - CSTA service status=%d", record.m_state);
    // Tested after the phone type is stored, so the type is kept even for a number whose service
    // is switched off. States other than 2 go on to the start.
    if (record.m_state == 2)
    {
        MASTER_LINE(CSTA_LVL_FLOW, " - CSTA service not active on DN=%s", dn);
        return 2;
    }
    if (m_host->initiate_service(CSTA_A_MODEL_ID) != 0)
    {
        MASTER_LINE(CSTA_LVL_ERROR, " - failed to start CSTA-A.");
        return 3;
    }
    MASTER_LINE(CSTA_LVL_FLOW, " - started CSTA-A.");
    // CSTA-A is running by now, so a failure of this companion service or of CPUA-ID below is
    // traced and the result is still 0.
    if (m_host->initiate_service(CSTA_ONSA_MODEL_ID) != 0)
        MASTER_LINE(CSTA_LVL_FLOW, " - failed to start ONSA.");
    uint64_t word = 0;
    // Word stays 0 without a SETUP. A value of 0x8000000000000000 starts CPUA-ID, while
    // 0x7FFFFFFFFFFFFFFF does not, because only the top bit counts.
    if (setup)
        std::memcpy(&word, reinterpret_cast<const uint8_t*>(setup) + 96, sizeof word);
    if (setup && (word & kCpuaIdBit))
    {
        MASTER_LINE(CSTA_LVL_FLOW, " - try to start CPUA-ID .");
        if (m_host->initiate_service(CSTA_CPUA_ID_MODEL_ID) != 0)
            MASTER_LINE(CSTA_LVL_FLOW, " - failed to start CPUA-ID.");
    }
    return 0;
}

int CstaSvcModel::initiateCalledSide(UceDistributor* /*distributor*/, const cUceSetup* setup)
{
    const int16_t state = m_host->get_service_state(CSTA_B_MODEL_ID);
    MASTER_LINE(CSTA_LVL_FLOW, " - Csta-B state = %s", CstaBStateIdToStr(state));
    if (state > 0)
    {
        MASTER_LINE(CSTA_LVL_ERROR, " - CSTA-B already active.");
        return 3;
    }
    g_pCstaSvcCtx = nullptr;
    // The B side starts empty with the callee's phone type, stored at once:
    // the call's record takes both in place. Without the service the side is
    // cleared in a copy only.
    auto clearedCopy = [] {
        CstaLoadRecord(svc_context);
        std::memset(static_cast<void*>(&svc_data->m_side[1]), 0, sizeof svc_data->m_side[1]);
    };
    char dn[64] = {};
    if (!svcUtility::get10DigitCalledPartyNumber(setup, dn, sizeof dn))
    {
        clearedCopy();
        MASTER_LINE(CSTA_LVL_ERROR, " - get10DigitCalledPartyNumber failed.");
        return 2;
    }
    SDAL::sCstaSvcData record;
    if (!IsCstaActive(dn, &record))
    {
        clearedCopy();
        MASTER_LINE(CSTA_LVL_FLOW, " - CSTA not assigned to DN=%s", dn);
        return 2;
    }
    CstaUseRecordInPlace(svc_context);
    // The clearing must come before the phone type is set, or it would wipe the type again. Entry
    // 0, the calling side, is left as it is.
    std::memset(static_cast<void*>(&svc_data->m_side[1]), 0, sizeof svc_data->m_side[1]);
    svc_data->m_side[1].m_phoneType = record.m_phoneType;
    CstaStoreRecord(svc_context);
    MASTER_LINE(CSTA_LVL_FLOW, " - DN=%s, phone type = %d, Monitoring Status = %d", dn, record.m_phoneType,
                record.m_monitoringStatus);
    // By now the cleared side and its phone type are stored, so a switched-off service still
    // leaves them in the record.
    if (record.m_state == 2)
    {
        MASTER_LINE(CSTA_LVL_FLOW, " - CSTA not active on DN=%s", dn);
        return 2;
    }
    if (m_host->initiate_service(CSTA_B_MODEL_ID) != 0)
    {
        MASTER_LINE(CSTA_LVL_ERROR, " - failed to start CSTA-B.");
        return 3;
    }
    MASTER_LINE(CSTA_LVL_FLOW, " - started CSTA-B.");
    MASTER_LINE(CSTA_LVL_FLOW, " - Starting ONS under all conditions now for CF-SOND");
    // The result is not looked at: CSTA-B is already running, and the start counts as successful
    // with or without this service.
    m_host->initiate_service(CSTA_ONSB_MODEL_ID);
    return 0;
}
