// Names of the call-engine enumerations, context ids as hex text, hex dumps.
#include "UceEnumNames.h"

#include <cctype>
#include <cstdio>

namespace {
struct sUceName
{
    int id;
    const char* name;
};

constexpr sUceName kEventNames[] = {
    {0, "EvUCENull"},
    {1, "EvUCESetupCommon"},
    {2, "EvUCESetupAck"},
    {3, "EvUCESetupConfim"},
    {4, "EvUCESetupRequest"},
    {5, "EvUCEAddrCompl"},
    {6, "EvUCEAnswer"},
    {7, "EvUCEProgressA"},
    {8, "EvUCEProgressB"},
    {9, "EvUCEFacilityA"},
    {10, "EvUCEFacilityB"},
    {11, "EvUCEMediaInfoA"},
    {12, "EvUCEMediaInfoB"},
    {13, "EvUCEReleaseA "},
    {14, "EvUCEReleaseB"},
    {15, "EvUCEReleaseAckA"},
    {16, "EvUCEReleaseAckB"},
    {17, "EvUCEInformationA"},
    {18, "EvUCEInformationB"},
    {19, "EvAuthAck"},
    {20, "EvAuthNak"},
    {21, "EvUCERoutingResponse"},
    {22, "EvUCEInfoRequest"},
    {23, "EvUCEInfoResponse"},
    {25, "EvUCEMWCInfoA"},
    {26, "EvUCEMWCInfoB"},
    {28, "EvUCECallMergeReq"},
    {29, "EvUCECallMergeResp"},
    {30, "EvUCECstaRequest"},
    {31, "EvUCECstaResponse"},
    {32, "EvUCECstaInfo"},
    {33, "EvUCECstaEvent"},
    {34, "EvUCETieRequest"},
    {35, "EvUCETieResponse"},
    {37, "EvUCECmsInfo"},
    {38, "EvUCECmsAdmin"},
    {39, "EvCRSRequest"},
    {47, "EvUCEMediaSrvrReq"},
    {48, "EvUCEMediaSrvrResp"},
    {49, "EvUCESleMsg"},
    {50, "EvUCETpccReq"},
    {51, "EvUCETpccResp"},
    {52, "EvUCEAuthRequestTimeout"},
    {53, "EvUCEAddAccessTimeout"},
    {54, "EvUCEModifyAccessTimeout"},
    {55, "EvUCEReleaseAccessTimeout"},
    {56, "EvUCEReleaseTimeout"},
    {57, "EvUCESetupAckTimeout"},
    {58, "EvUCEAddrPendTimeout"},
    {59, "EvUCERouteRequestTimeout"},
    {60, "EvUCECdrTimeout"},
    {61, "EvUCELongCallCdrTimeout"},
    {62, "EvUCESetupConfTimeout"},
    {63, "EvUCENotifyAccessTimeout"},
    {64, "EvUCEReleaseReqA"},
    {65, "EvUCEReleaseReqB"},
    {66, "EvUCEReleaseReqS"},
    {67, "EvUCEReleaseS"},
    {68, "EvUCEReleaseAckMS"},
    {69, "EvUCEReleaseAckClcc"},
    {70, "EvUCETestCallTimeout"},
    {71, "EvUCEConnEstablished"},
    {72, "EvUceTranslateDigits"},
    {73, "EvUCELeaAuditTimeout"},
    {74, "EvUCECstaTimeout"},
    {75, "EvUCECstaHoldTimer"},
    {77, "EvUCECstaTransferringTimer"},
    {78, "EvUCEMSAddressComplete"},
    {79, "EvUCERmRespTimeout"},
    {80, "EvUCERmReserveResp"},
    {81, "EvUCERmUpdateResp"},
    {82, "EvUCERmReleaseResp"},
    {83, "EvUCERedirectionTimer"},
    {84, "EvUCEEnumQueryResponse"},
    {85, "EvUCEExoBargeIn"},
    {88, "EvUCECrsReplyTimer"},
    {89, "EvUCECrsTimeToAnswerTimer"},
    {90, "EvUceAuthCodeReq"},
    {91, "EvUceAuthCodeResp"},
    {92, "EvUCEConfShellReq"},
    {93, "EvUCEConfShellResp"},
    {94, "EvUCEConfShellError"},
    {95, "EvUCEBridgeReq"},
    {96, "EvUCEBridgeResp"},
    {97, "EvUCEMssRerouteTimeout"},
    {99, "EvUCEActivateMCT"},
    {198, "EvUCEUnexpected"},
};

constexpr sUceName kMwciNames[] = {
    {0, "UCE_MWCI_TYPE_UNDEFINED"},
    {1, "UCE_MWCI_CALL_TRANSFER_REQ"},
    {2, "UCE_MWCI_BLIND_TRANSFER_REQ"},
    {3, "UCE_MWCI_CALL_TRANSFER_ALLOWED"},
    {4, "UCE_MWCI_CALL_TRANSFER_DENIED"},
    {5, "UCE_MWCI_CALL_TRANSFER"},
    {6, "UCE_MWCI_MEDIA_INFO_REQ"},
    {7, "UCE_MWCI_MERGE_CALL_PARTNER"},
    {8, "UCE_MWCI_MERGE_CALL"},
    {9, "UCE_MWCI_CONF_REL_MASTER"},
    {10, "UCE_MWCI_CONF_RESOURCE_UNAVAILABLE"},
    {11, "UCE_MWCI_PARTNER_RELEASED"},
    {12, "UCE_MWCI_RELEASE_PARTNER"},
    {13, "UCE_MWCI_CLCC_SETUP_ACK"},
    {14, "UCE_MWCI_CLCC_RELEASE"},
    {15, "UCE_MWCI_CLCC_RELEASE_ACK"},
    {16, "UCE_MWCI_CLCC_CLOSE"},
    {17, "UCE_MWCI_CALL_PARK"},
    {18, "UCE_MWCI_CALL_PICKUP"},
    {19, "UCE_MWCI_RELEASE_CALL"},
    {20, "UCE_MWCI_CALL_MERGE_FAIL"},
    {21, "UCE_MWCI_CT_RESET_TIMERS"},
    {22, "UCE_MWCI_REDIRECTION"},
    {23, "UCE_MWCI_CALL_TRANSFER_SUCCESS"},
    {24, "UCE_MWCI_CALL_TRANSFER_FAIL"},
    {25, "UCE_MWCI_CT_2ND_LEG_ACM"},
    {26, "UCE_MWCI_CT_2ND_LEG_ANM"},
    {27, "UCE_MWCI_PARTNER_CALEA_DATA"},
    {28, "UCE_MWCI_CLCC_ACM_RCVED"},
    {29, "UCE_MWCI_CLCC_ANM_RCVED"},
    {30, "UCE_MWCI_CT_COMPLETE_PRIMARY"},
    {31, "UCE_MWCI_CT_COMPLETE_SECONDARY"},
    {32, "UCE_MWCI_CT_ACTIVE_PRIMARY"},
    {33, "UCE_MWCI_CT_ACTIVE_SECONDARY"},
    {34, "UCE_MWCI_PATH_REPLACEMENT_PROPOSE"},
    {35, "UCE_MWCI_PATH_REPLACEMENT_ERROR"},
    {36, "UCE_MWCI_PATH_REPLACEMENT_COMPLETE"},
    {37, "UCE_MWCI_SIPQ_CALLREROUTE_INV"},
    {38, "UCE_MWCI_SIPQ_CALLREROUTE_RE"},
    {39, "UCE_MWCI_SIPQ_CALLREROUTE_RR"},
    {40, " UCE_MWCI_SIPQ_DIVLEGFAILED"},
    {41, "UCE_MWCI_ADHOC_CONF_REQ"},
    {42, "UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED"},
    {43, "UCE_MWCI_NOTIFY_OK"},
    {44, "UCE_MWCI_ADHOC_CONF_HOLD"},
    {45, "UCE_MWCI_BRIDGE"},
    {46, "UCE_MWCI_ADHOC_CONF_HOLD_ACCEPTED"},
    {47, "UCE_MWCI_ADHOC_CONF_RESUME"},
    {48, "UCE_MWCI_ADHOC_CONF_RESUME_PARTNER"},
    {49, "UCE_MWCI_ADHOC_CONF_RESUME_ACCEPTED"},
    {50, "UCE_MWCI_ADHOC_CONF_RELEASE"},
    {51, "UCE_MWCI_ADHOC_CONF_RELEASE_ACK"},
    {52, "UCE_MWCI_CDR_INFO"},
    {53, "UCE_MWCI_ADHOC_CONF_REQ_DENIAL"},
    {54, "UCE_MWCI_ADHOC_CONF_REVERT"},
    {55, "UCE_MWCI_CLCC_ADD_A"},
    {56, "UCE_MWCI_CLCC_ADD_B"},
    {57, "UCE_MWCI_CLCC_RELEASE_ALL_A"},
    {58, "UCE_MWCI_CLCC_RELEASE_ALL_B"},
    {59, "UCE_MWCI_CLCC_MEDIA_ACTIVE"},
    {60, "UCE_MWCI_CLCC_MEDIA_CHANGE"},
    {61, "UCE_MWCI_CLCC_SEND_CDC"},
    {62, "UCE_MWCI_CALEA_SUBJECT_PARTNER"},
    {63, "UCE_MWCI_CALEA_SUBJ_SIGN_USER_INPUT"},
    {64, "UCE_MWCI_CT_TIME_OUT"},
    {65, "UCE_MWCI_IRM_REQUEST"},
    {66, "UCE_MWCI_ADHOC_CONF_PROCEED"},
    {67, "UCE_MWCI_ADHOC_CONF_ABORT"},
    {68, "UCE_MWCI_NOTIFY_NOT_OK"},
    {69, "UCE_MWCI_MS_REQ"},
    {70, "UCE_MWCI_MS_RESP"},
    {71, "UCE_MWCI_SETUP_ACK"},
    {72, "UCE_MWCI_UPDATE_CTX_REQ"},
    {73, "UCE_MWCI_UPDATE_CTX_RESP"},
    {74, "UCE_MWCI_ONDC_RELEASE_REQ"},
    {75, "UCE_MWCI_ONDC_RELEASE_ACK"},
    {76, "UCE_MWCI_ONDC_PARTNER_RELEASE_REQ"},
    {77, "UCE_MWCI_ONDC_PARTNER_RELEASE_ACK"},
    {78, "UCE_MWCI_ONDC_HOLD_REQ"},
    {79, "UCE_MWCI_ONDC_HOLD_ACK"},
    {80, "UCE_MWCI_ONDC_CONSULT_ACK"},
    {81, "UCE_MWCI_ONDC_CONSULT_REQ"},
    {82, "UCE_MWCI_ONDC_CONSULT_RESP"},
    {83, "UCE_MWCI_ONDC_ALTERNATE"},
    {84, "UCE_MWCI_SPE"},
    {85, "UCE_MWCI_CLCC_RELEASE_ALL"},
    {86, "UCE_MWCI_CALL_PARK_RECALL"},
    {87, "UCE_MWCI_DISPLAY_UPDATE"},
    {88, "UCE_MWCI_CALL_PARK_RETRIEVE"},
    {89, "UCE_MWCI_SILM_BEGIN_CONF_REQ"},
    {90, "UCE_MWCI_SILM_BEGIN_CONF_RESP"},
    {91, "UCE_MWCI_SILM_ADD_PARTY_REQ"},
    {92, "UCE_MWCI_SILM_ADD_PARTY_RESP"},
    {93, "UCE_MWCI_SILM_HANDOVER_REQ"},
    {94, "UCE_MWCI_SILM_HANDOVER_RESP"},
    {95, "UCE_MWCI_SILM_SUSPEND"},
    {96, "UCE_MWCI_SILM_RESUME"},
    {97, "UCE_MWCI_SILM_CHANGE_CONNECTION"},
    {98, "UCE_MWCI_SILM_END_CONF"},
    {99, "UCE_MWCI_CONFEREE_ADD"},
    {100, "UCE_MWCI_CONFEREE_REM"},
    {101, "UCE_MWCI_CONF_END"},
    {105, "UCE_MWCI_EXO_CLCC_RELEASE_ALL_A"},
    {106, "UCE_MWCI_EXO_CLCC_RELEASE_ALL_B"},
    {107, "UCE_MWCI_SCC_ADD_REQ"},
    {108, "UCE_MWCI_ONDC_RETRIEVE"},
    {109, "UCE_MWCI_CALEA_RELEASE_PARTNER"},
    {110, "UCE_MWCI_CALEA_TWC_PARTNER"},
    {111, "UCE_MWCI_SIP_NOTIFY_EVENT_REQ"},
    {112, "UCE_MWCI_SIP_NOTIFY_EVENT_RESP"},
    {113, "UCE_MWCI_CALLBACK_REQ"},
    {114, "UCE_MWCI_CALLBACK_RESP"},
    {117, "UCE_MWCI_DVP_DISPLAY_INFO_RESP"},
    {118, "UCE_MWCI_SILM_MONITOR_AUDIT_REQ"},
    {119, "UCE_MWCI_SILM_MONITOR_AUDIT_RESP"},
    {121, "UCE_MWCI_SIPQ_REQUEST"},
    {123, "UCE_MWCI_INTR_VALIDATION_REQ"},
    {124, "UCE_MWCI_INTR_VALIDATION_RESP"},
    {125, "UCE_MWCI_INTR_CONF_END"},
    {126, "UCE_MWCI_INTR_CALL_CONTROL_ACTION"},
    {127, "UCE_MWCI_INTRUSION_INVOKE"},
    {128, "UCE_MWCI_INTRUSION_INVOKE_RESP"},
    {129, "UCE_MWCI_INTRUSION_END"},
    {130, "UCE_MWCI_INTRUSION_END_RESP"},
    {134, "UCE_MWCI_SILM_ERROR"},
    {137, "UCE_MWCI_SCC_BARGEIN_RESP"},
    {138, "UCE_MWCI_IRM_RESPONSE"},
    {140, "UCE_MWCI_TONE_MONITORING_REQ"},
    {141, "UCE_MWCI_NW_CALL_PARK_RECALL"},
    {142, "UCE_MWCI_PATH_REPLACEMENT_INVITE"},
    {143, "UCE_MWCI_PHONE_RECORDING_REQUEST"},
    {144, "UCE_MWCI_PHONE_RECORDING_RESPONSE"},
    {145, "UCE_MWCI_ADHOC_CONF_UPDATE_SECURITY_STATUS"},
    {146, "UCE_MWCI_SILM_CONF_UPDATE_SECURITY_STATUS"},
    {147, "UCE_MWCI_BRIDGESVC_ACK"},
    {148, "UCE_MWCI_BRIDGESVC_CREATE"},
    {149, "UCE_MWCI_BRIDGESVC_DONE"},
    {150, "UCE_MWCI_BRIDGESVC_MODIFY"},
    {151, "UCE_MWCI_BRIDGESVC_MODIFY_DONE"},
    {152, "UCE_MWCI_BRIDGESVC_DELETE"},
    {153, "UCE_MWCI_BRIDGESVC_DELETE_DONE"},
    {154, "UCE_MWCI_BRIDGESVC_AUDIT_REQ"},
    {155, "UCE_MWCI_BRIDGESVC_AUDIT_RESP"},
    {156, "UCE_MWCI_TOGGLE_KEY"},
    {157, "UCE_MWCI_SILM_INFO_REQ"},
    {158, "UCE_MWCI_SILM_INFO_RESP"},
    {159, "UCE_MWCI_BARGEIN"},
    {160, "UCE_MWCI_SCC_BARGEIN_REQ"},
    {161, "UCE_MWCI_CANCEL_HANDOVER"},
    {162, "UCE_MWCI_ADHOC_CONF_UPDATE_IL"},
    {163, "UCE_MWCI_WHISPER_INFO"},
    {164, "UCE_MWCI_CALEA_TERMINATE_REQ"},
    {165, "UCE_MWCI_CALEA_TERMINATE_RESP"},
    {166, "UCE_MWCI_MODIFY_JOIN_CONNECTION_REQ"},
    {167, "UCE_MWCI_MODIFY_JOIN_CONNECTION_RESP"},
    {168, "UCE_MWCI_CALEA_TERMINATE_AFA_REQ"},
    {169, "UCE_MWCI_CALEA_TERMINATE_AFB_REQ"},
    {170, "UCE_MWCI_CANCEL_PARK_RECALL"},
    {171, "UCE_MWCI_BROADCAST_CALL"},
    {172, "UCE_MWCI_SCC_ADD_FAIL"},
    {173, "UCE_MWCI_LEA_HANDOVER_DATA"},
    {174, "UCE_MWCI_LEA_DELETE_PORT"},
    {175, "UCE_MWCI_CLCC_TRANSFER_LEA_DATA_ACK"},
    {176, "UCE_MWCI_CLCC_HANDOVER_DATA_REQ"},
    {177, "UCE_MWCI_CLCC_TRANSFER_LEA_DATA"},
    {178, "UCE_MWCI_CLCC_INITIATE_LEA_HANDOVER"},
    {179, "UCE_MWCI_CLCC_HANDOVER_LEA_DATA_RESP"},
    {183, "UCE_MWCI_PL_UPDATE_INFO_DATA"},
    {189, "UCE_MWCI_SCC_INFO_REQ"},
    {190, "UCE_MWCI_SCC_INFO_RESP"},
    {193, "UCE_MWCI_HOOK_FLASH_INVOKE"},
    {194, "UCE_MWCI_HOOK_FLASH_INVOKE_RESP"},
    {195, "UCE_MWCI_SCC_CHANGE_CONN_INFO_REQ"},
    {196, "UCE_MWCI_SCC_CHANGE_CONN_INFO_RESP"},
};

constexpr sUceName kMediaServerNames[] = {
    {0, "EvUCEMSNull"},
    {79, "EvUCEMSRmRespTimeout"},
    {80, "EvUCEMSRmReserveResp"},
    {81, "EvUCEMSRmUpdateResp"},
    {82, "EvUCEMSRmReleaseResp"},
    {146, "EvUCEMSMgRestart"},
    {147, "EvUCEMSReqNtfy"},
    {148, "EvUCEMSReqNtfyAck"},
    {149, "EvUCEMSReqNtfyNak"},
    {150, "EvUCEMSOffHookNotifyReq"},
    {151, "EvUCEMSOffHookNotifyReqAck"},
    {152, "EvUCEMSOffHookNotifyReqNak"},
    {153, "EvUCEMSNotify"},
    {154, "EvUCEMSOffHookNotify"},
    {155, "EvUCEMSAddAccess"},
    {156, "EvUCEMSAddAccessAck"},
    {157, "EvUCEMSAddAccessNak"},
    {161, "EvUCEMSDialingDigitNotify"},
    {162, "EvUCEMSStopCollectDigit"},
    {163, "EvUCEMSStopCollectDigitAck"},
    {164, "EvUCEMSStopCollectDigitNak"},
    {165, "EvUCEMSOnHookNotifyReq"},
    {166, "EvUCEMSOnHookNotifyReqAck"},
    {167, "EvUCEMSOnHookNotifyReqNak"},
    {168, "EvUCEMSOnHookNotify"},
    {169, "EvUCEMSReleaseFromMgc"},
    {170, "EvUCEMSReleaseFromMgcAck"},
    {171, "EvUCEMSReleaseFromMgcNak"},
    {172, "EvUCEMSReleaseFromMg"},
    {173, "EvUCEMSReleaseFromMgAck"},
    {174, "EvUCEMSReleaseFromMgNak"},
    {175, "EvUCEMSAuditRequest"},
    {176, "EvUCEMSAuditEndpointAck"},
    {177, "EvUCEMSAuditEndpointNak"},
};

template <std::size_t N>
const char* lookUp(const sUceName (&names)[N], int id, const char* unknown)
{
    for (const sUceName& entry : names)
        if (entry.id == id) return entry.name;
    return unknown;
}

constexpr const char* kUnknown = "****UNKNOWN****";

void contextToText(const sCommonContextId& id, char (&text)[64])
{
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = digits[id.contextName[i] >> 4];
        text[2 * i + 1] = digits[id.contextName[i] & 0xF];
    }
    text[32] = '\0';
}
}  // namespace

const char* eventIdToStr(eUceEventID id) { return lookUp(kEventNames, id, kUnknown); }

const char* mwciTypeToStr(eMultiWayCallInfoType type)
{
    return lookUp(kMwciNames, type, "**** unknown type ");
}

const char* MS_eventIdToStr(eUceMediaSrvrEventID id)
{
    return lookUp(kMediaServerNames, id, kUnknown);
}

const char* smToStr(eUceSignalingManager sm)
{
    static const char* const names[] = {"UCE_NO_SM", "UCE_SIP_SM", "UCE_CLCC_SM", "UCE_3PCC_SM",
                                        "UCE_SRS_SM"};
    const unsigned index = static_cast<unsigned>(sm);
    return index < sizeof names / sizeof *names ? names[index] : "**UNKNOWN SM**";
}

const char* ctxToStr(const sCommonContextId* id)
{
    static char text[64];
    if (id == nullptr) return "";
    contextToText(*id, text);
    return text;
}

const char* ctxToStr(const sCommonContextId& id)
{
    static char text[64];
    contextToText(id, text);
    return text;
}

void hexdump(const void* bytes, int length)
{
    const auto* data = static_cast<const unsigned char*>(bytes);
    std::printf("\n");
    for (int offset = 0; offset < length; offset += 16) {
        std::printf("%04x  ", offset);
        for (int i = 0; i < 16; ++i) {
            if (offset + i < length)
                std::printf("%02x ", data[offset + i]);
            else
                std::printf("   ");
        }
        std::printf(" ");
        for (int i = 0; i < 16 && offset + i < length; ++i)
            std::putchar(std::isprint(data[offset + i]) ? data[offset + i] : '.');
        std::printf("\n");
    }
}
