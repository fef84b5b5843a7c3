// The destination base's service names: the names a service destination
// may be given by (indexed by service id), each standing for the platform's
// name of the same service id.
#include "XdmDestinationModel.h"

#include "SvcUtility.h"
#include "XdmServerTrace.h"

#include <cstring>

namespace XDM
{
namespace
{
constexpr const char* kServiceNames[] = {
    "BASIC_CALL_0", "ITS", "OTS", "AS", "FS", "DEMO_SVC", "", "", "TRS", "", "", "CIDA", "CFV", "CFDA", "CFBL",
    "CIDB", "Act CND/CNAM", "Deact CND/CNAM", "Activate CFV", "Deactivate CFV", "CIDSDelivery",
    "CIDSSuppression", "CNAB", "CNDB", "Permanent CNDB", "CIDS", "ACR", "Activate ACR", "Deactivate ACR",
    "SCR", "Activate SCR", "Speed Calling", "CCSpeedCalling1", "", "", "", "", "", "", "", "SCA", "SLE SCA",
    "SLE", "CCSpeedCalling2", "", "Deactivate SCA", "MCT", "Activate SCA", "Remote CF", "SelectivCallFwd",
    "SLE Select CFwd", "ExtendedCallFwd", "TWC", "TWCASide", "TWCBSide", "CT", "CTASide", "CTBSide",
    "MediaServer", "CIDCW", "RACF", "CALEA", "AFA", "AFB", "", "", "BG MainNumber", "BG IntercomDial", "", "",
    "ActivateCFBL", "DeActivateCFBL", "ActivateCFDA", "DeActivateCFDA", "CLCC", "", "", "BG AccessCodes", "",
    "Permanent CNAB", "", "", "", "", "Voice Mail", "Memory Slot", "BG Svc", "", "", "", "Call Pick Up",
    "Call Pick Up B", "Call Pick Up A", "", "BGSR", "Call Merge", "", "CSTAQuenlisk", "", "", "", "", "CISNUM",
    "CISNAME", "SRS", "ASRS", "DSRS", "ESRS", "RFA", "Keyset", "BGKS", "MLHG", "MLHGTSM", "MLHGTSMA",
    "MLHGTSMB", "Act StopHunt", "Deact StopHunt", "Act MakeBusy", "Deact MakeBusy", "CSTAASide", "CSTABSide",
    "ManualHoldA", "ManualHoldB", "TPCC SVC", "Tog MakeBusy", "Tog StopHunt", "CCS", "DCCS", "CCBS", "CCNR",
    "MCIDR", "COLP", "COLR", "DAS", "BGCMN", "RICC", "LINR", "LONR", "", "EnhEmergencySvc", "DND", "ACTDND",
    "DACTDND", "", "", "", "", "", "", "CFN", "MusicOnHold", "MusicOnHoldA", "MusicOnHoldB", "PIN", "BGHD",
    "HDH", "HDR", "AHD", "DHD", "ACCODE", "Night Svc", "Night Bell CPU", "One Number SVC", "AUTH", "AUTHA",
    "AUTHB", "BG NB CPU", "", "Serial Ringing", "SLE SERRNG", "", "", "", "", "", "", "", "FeatStatNotify", "",
    "", "", "", "", "", "", "", "ConferenceInit", "Conference A", "Conference B", "ConferenceFctNr",
    "ConfernceVrtSvc", "DelLastConferee", "BGCONF", "CFT", "Path Replacement", "One Number SVCA",
    "One Number SVCB", "", "", "ExectiveOvrRide", "CallForwardDisp", "CPUD", "CallFwdSystem", "CallFwdSysAll",
    "CallFwdSysDA", "CallFwdSysBL", "CallFwdSysDND", "BG SC List", "BGSCL1", "BGSCL2", "CF Dependable", "",
    "DTF", "PreAuth", "", "ActivateCFVM", "DeActivateCFVM", "CFLoop", "CFR", "EnhEmncyCBSvc", "OND-A Consult",
    "OND-B Consult", "SILM", "SILM Protection", "SILM Tag", "SILM Monitor", "SILM Barge-in", "BgSilm", "Tie-A",
    "Tie-B", "Directed_Pickup", "CMS", "OQMC", "CFID", "Call_Park_Serv", "Call_Retr_Serv", "Call_Park_Ser2",
    "CPUINFO", "nwkFeatActSvc", "COSS", "Act COSS", "De-Act COSS", "ACCB", "ONDCI", "MAX_SVC_ID_TEXT",
};
constexpr int kServiceNameCount = static_cast<int>(sizeof kServiceNames / sizeof kServiceNames[0]);
static_assert(kServiceNameCount == 245);
} // namespace

void XdmDestination::normalizeServiceName(AucString& name)
{
    const char* fn = "XdmDestination::normalizeServiceName";
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> service name=%s", fn, __LINE__, -name);
    for (int i = 0; i < kServiceNameCount && i < SERVICE_ID_TEXT_COUNT; ++i)
    {
        if (kServiceNames[i][0] == '\0' || std::strcmp(kServiceNames[i], -name) != 0)
            continue;
        if (SERVICE_ID_TEXT[i] != nullptr)
        {
            name = SERVICE_ID_TEXT[i];
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> normalized service name=%s", fn, __LINE__, -name);
        }
        return;
    }
}
} // namespace XDM
