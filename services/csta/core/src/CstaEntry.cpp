// The plug-in's entry: creates and registers the three CSTA models, fills
// the field-type registry and reads the start-up settings.
#include <vector>

#include "CstaEntry.h"
#include "CstaEventList.h"
#include "CstaField.h"
#include "CstaModels.h"
#include "CstaTrace.h"
#include "UceFSModel.h"
#include "UceParameterManagement.h"
#include "VytCfg.h"

// InitUCEService receives control from the host while it loads the plug-in and works in a fixed
// order: the models first, then gFieldTypes, then the settings. The results of the settings part
// land in the three globals below, whose initial values match what a configuration without those
// keys gives. A null host ends the start-up before any model is created or any setting is read.
BArray gFieldTypes(0xFFFFFFFFu, 0);
int32_t g_cstaDelayAtONSOfferedState = 2000;
bool g_YRVOVirtualDeskPhoneOption = false;
bool g_cstaONSBypassCfDnd = false;

namespace
{
template <class tModel>
tModel* registerModel(UceFSModel* host, tModel* model)
{
    // Only a result of 0 gives the model its host pointer. The model is handed back either way, so
    // the return value does not tell a caller that registration failed.
    if (host->register_service(model, true) == 0)
        model->setmyFSptr(host);
    return model;
}
}  // namespace

// The one-number service's offered-state delay from the configuration:
// 2000 ms when the key is missing or not a number, kept within 2000-20000.
int32_t CstaReadDelayAtOnsOfferedState()
{
    int32_t delay = 2000;
    int rc = VytCfgBeginParam();
    if (rc != 0)
        CSTA_LINE(CSTA_LVL_WARN, "InitUCEService: CSTA VytCfgBeginParam(defaultCstaDelayAtONSOfferedState) error=%d.", rc);
    rc = VytCfgGetParamValue("wiB/CSTA/DelayAtONSOfferedState", &delay, 2000);
    if (rc != 0)
        CSTA_LINE(CSTA_LVL_WARN, "InitUCEService: CSTA VytCfgGetParamValue(defaultCstaDelayAtONSOfferedState) error=%d.", rc);
    // The bounds also apply to a value that was read without error: 500 becomes 2000, 30000
    // becomes 20000 and 5000 stays.
    if (delay < 2000)
        delay = 2000;
    if (delay > 20000)
        delay = 20000;
    rc = VytCfgEndParam();
    if (rc != 0)
        CSTA_LINE(CSTA_LVL_WARN, "InitUCEService: CSTA VytCfgEndParam(defaultCstaDelayAtONSOfferedState) error=%d.", rc);
    return delay;
}

extern "C" void InitUCEService(UceFSModel* host)
{
    CSTA_LINE(CSTA_LVL_FLOW, "InitUCEService: CSTA Service being auto-loaded by FS.");
    if (!host)
        return;
    registerModel(host, new CstaSvcModel);
    pCstaASvc = new CstaASvcModel;
    registerModel(host, pCstaASvc);
    pCstaBSvc = new CstaBSvcModel;
    registerModel(host, pCstaBSvc);
    SetupFieldTypes(gFieldTypes);

    g_cstaDelayAtONSOfferedState = CstaReadDelayAtOnsOfferedState();
    CSTA_LINE(CSTA_LVL_FLOW, "InitUCEService: CSTA Offered Timer value=%d.", g_cstaDelayAtONSOfferedState);

    std::vector<cRegisterParameter> list;
    cRegisterParameter parm;
    parm.m_type = UCE_PARM_STRING;
    // One parm object is reused, so the three keys share this type and default.
    parm.m_defaultStringValue = "VytFalse";
    for (const char* key : {"Quv/Main/RemoteControlEventPackage", "wiB/CSTA/YRVOVirtualDeskPhoneOption", "wiB/CSTA/ONSBypassCfDnd"})
    {
        parm.m_parameterString = key;
        list.push_back(parm);
    }
    // Both flags are reset first, so they stay false when UceParameterManagement is null and the
    // reads are skipped.
    g_YRVOVirtualDeskPhoneOption = false;
    g_cstaONSBypassCfDnd = false;
    if (UceParameterManagement)
    {
        UceParameterManagement->registerMultipleParameterStrings(list);
        UceParameterManagement->getParameterStringValueAsBool("wiB/CSTA/YRVOVirtualDeskPhoneOption", g_YRVOVirtualDeskPhoneOption);
        UceParameterManagement->getParameterStringValueAsBool("wiB/CSTA/ONSBypassCfDnd", g_cstaONSBypassCfDnd);
    }
    CSTA_LINE(CSTA_LVL_FLOW, "InitUCEService: CSTA YRVOVirtualDeskPhoneOption is %s",
              g_YRVOVirtualDeskPhoneOption ? "true" : "false");
    CSTA_LINE(CSTA_LVL_FLOW, "InitUCEService: CSTA ONSBypassCfDnd is %s", g_cstaONSBypassCfDnd ? "true" : "false");
}
