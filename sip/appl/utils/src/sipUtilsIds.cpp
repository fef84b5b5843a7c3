// Message identifiers: the trace names of eSipMsgId, conversions of method
// and status texts, and the other small name functions.
#include "sipUtils.h"

#include "UceBaseMsg.h"
#include "sipTrace.h"

#include <array>
#include <cstring>

namespace
{
struct sIdName
{
    int id;
    const char* name;
};

// The named values; every other value is "Unknown". Some texts hold '-'
// and two keep their historical spelling: they are trace texts only.
constexpr sIdName kIdNames[] = {
    {1, "UCE_MSGTYPE_SETUP"}, {2, "UCE_MSGTYPE_SETUPACK"}, {3, "UCE_MSGTYPE_SETUPCONFIRM"},
    {5, "UCE_MSGTYPE_ADDRCOMPL"}, {6, "UCE_MSGTYPE_ANSWER"}, {7, "UCE_MSGTYPE_PROGRESS"},
    {9, "UCE_MSGTYPE_FACILITY"}, {11, "UCE_MSGTYPE_MEDIAINFO"}, {13, "UCE_MSGTYPE_RELEASE"},
    {15, "UCE_MSGTYPE_RELEASEACK"}, {17, "UCE_MSGTYPE_INFORMATION"}, {22, "UCE_MSGTYPE_INFO_REQUEST"},
    {23, "UCE_MSGTYPE_INFO_RESPONSE"}, {25, "UCE_MSGTYPE_MWC_INFO"}, {45, "SIP_MSG_INVITE"},
    {46, "SIP_MSG_RE-INVITE"}, {47, "SIP_MSG_PRACK"}, {48, "SIP_MSG_OPTIONS"}, {49, "SIP_MSG_REGISTER"},
    {51, "SIP_MSG_INFO"}, {52, "SIP_MSG_REFER"}, {53, "SIP_MSG_SUBSCRIBE"}, {54, "SIP_MSG_NOTIFY"},
    {55, "SIP_MSG_BYE"}, {56, "SIP_MSG_CANCEL"}, {57, "SIP_MSG_ACK"}, {59, "SIP_MSG_PUBLISH"},
    {60, "SIP_MSG_MESSAGE"}, {62, "SIP_MSG_TRYING"}, {63, "SIP_MSG_RINGING"}, {64, "SIP_MSG_FORWARDED"},
    {65, "SIP_MSG_QUEUED"}, {66, "SIP_MSG_SESSIONPROGRES"}, {68, "SIP_MSG_200OK"}, {72, "SIP_MSG_202"},
    {75, "SIP_MSG_422"}, {79, "SIP_MSG_487"}, {80, "SIP_MSG_OTHER_4XX"}, {84, "SIP_MSG_ERROR"},
    {86, "SIP_TIMEOUT_EVETN"}, {102, "SIP_TIMER_MOBILE_INVITE"}, {103, "SIP_TIMER_BYE"},
    {104, "SIP_TIMER_CANCEL"}, {105, "SIP_TIMER_ACK"}, {106, "SIP_TIMER_PARTNER_COPY"}, {110, "SIP_TIMER_SETUPACK"},
    {111, "SIP_TIMER_SETUPCONFIRM"}, {112, "SIP_TIMER_ADDRCOMPL"}, {113, "SIP_TIMER_ANSWER"},
    {114, "SIP_TIMER_WAITFORPRACK"}, {115, "SIP_TIMER_WAITFOROKPRACK"}, {116, "SIP_TIMER_REFERACK"},
    {117, "SIP_TIMER_WAITFORMEDIA-CNFR"}, {118, "SIP_TIMER_RELEASEACK"}, {119, "SIP_TIMER_ERROR"},
    {120, "SIP_TIMER_HUNGUP"}, {125, "SIP_TIMER_UPH"}, {126, "SIP_TIMER_AUDIT_EPAPP"},
    {127, "SIP_TIMER_INFO_TXN_APPL"}, {128, "SIP_TIMER_QSIG_T308"}, {129, "SIP_TIMER_QSIG_SDP_WAIT"},
    {130, "SIP_TIMER_UNDEFINED"}, {139, "SIP_RM_RESERVE_RESPONSE"}, {140, "SIP_RM_RELEASE_RESPONSE"},
    {141, "SIP_RM_UPDATE_RESPONSE"}, {142, "SIP_TIMER_RM_RESERVE_RESPONSE"},
    {143, "SIP_TIMER_RM_RELEASE_RESPONSE"}, {144, "SIP_TIMER_RM_UPDATE_RESPONSE"},
    {145, "SIP_RM_RELEASE_REQUEST"}, {149, "SIP_TIMER_COLLISION"}, {151, "SIP_CTX_INFO_REQ_CPUD_EARLY"},
    {152, "SIP_CTX_INFO_REQ_CPUD_EARLY_ACK"}, {153, "SIP_CTX_INFO_REQ_CPUD_EARLY_NACK"},
    {154, "SIP_TIMER_WAIT_UCE_MEDIACNFR_ACK"}, {156, "SIP_TIMER_RELEASE_SILM"},
    {158, "SIP_TIMER_COLLISION_SIM_MWCI"}, {159, "SIP_TIMER_CPU_CISC_DURATION"},
    {161, "SIP_MWCI_REMCTL_NOTIFY_RESP"}, {163, "SIP_TIMER_KEYSET_LINE_RESERVATION"},
    {164, "SIP_TIMER_PRIME_LINE_RESPONSE"}, {165, "SIP_TIMER_FAILED_NOTIFY_RESPONSE"},
    {166, "SIP_TIMER_LDP_RESPONSE"}, {167, "SIP_TIMER_TRANSFER_COMPLETE"},
    {168, "SIP_TIMER_KEYSET_DEFLECT_TRANSACTIONS_TIME_OUT"}, {170, "SIP_TIMER_COLLISION_SIM_MEDIA_INFO"},
    {171, "SIP_TIMER_SUBSCRIBENOTIFY_SERVER"}, {172, "SIP_TIMER_SUBSCRIBENOTIFY_ELEMENTSTATE_CLIENT"},
    {173, "SIP_TIMER_SUBSCRIBENOTIFY_SERVICESTATE_CLIENT"}, {174, "SIP_TIMER_SUBSCRIBENOTIFY_QUEUESTATE_CLIENT"},
    {175, "SIP_TIMER_SUBSCRIBENOTIFY_CLIENT_REFRESH"}, {176, "UAGATE_MSGID_MAX"},
};
static_assert(std::size(kIdNames) == 91);

constexpr int kIdCount = UAGATE_MSGID_MAX + 1;  // 177 entries, 0..176

constexpr std::array<const char*, kIdCount> buildNameTable()
{
    std::array<const char*, kIdCount> t{};
    for (auto& e : t)
        e = "Unknown";
    for (const sIdName& n : kIdNames)
        t[static_cast<std::size_t>(n.id)] = n.name;
    return t;
}
constexpr std::array<const char*, kIdCount> kNameTable = buildNameTable();

// A three-digit status text: its digits, the text ending after them.
bool isCode(const char* text, char second, char third)
{
    return text[1] == second && text[2] == third && text[3] == '\0';
}
} // namespace

const char* getString(int id)
{
    if (id < 0 || id >= kIdCount)
        return "Unknown";
    return kNameTable[static_cast<std::size_t>(id)];
}

eSipMsgId sipConvertSipMsgStrToMsgId(const char* text)
{
    if (text == nullptr)
        return SIP_MSG_ERROR;
    // The first character picks the few names worth a whole comparison (a
    // message sent names its method or status code here).
    switch (text[0])
    {
    case 'I': return std::strcmp(text, "INVITE") == 0 ? SIP_MSG_INVITE : SIP_MSG_ERROR;
    case 'A': return std::strcmp(text, "ACK") == 0 ? SIP_MSG_ACK : SIP_MSG_ERROR;
    case 'B': return std::strcmp(text, "BYE") == 0 ? SIP_MSG_BYE : SIP_MSG_ERROR;
    case 'C': return std::strcmp(text, "CANCEL") == 0 ? SIP_MSG_CANCEL : SIP_MSG_ERROR;
    case 'R': return std::strcmp(text, "REFER") == 0 ? SIP_MSG_REFER : SIP_MSG_ERROR;
    case 'P':
        if (std::strcmp(text, "PRACK") == 0)
            return SIP_MSG_PRACK;
        return std::strcmp(text, "PUBLISH") == 0 ? SIP_MSG_PUBLISH : SIP_MSG_ERROR;
    case 'U': return std::strcmp(text, "UPDATE") == 0 ? SIP_MSG_UPDATE : SIP_MSG_ERROR;
    case 'M': return std::strcmp(text, "MESSAGE") == 0 ? SIP_MSG_MESSAGE : SIP_MSG_ERROR;
    case 'S': return std::strcmp(text, "SUBSCRIBE") == 0 ? SIP_MSG_SUBSCRIBE : SIP_MSG_ERROR;
    case 'N': return std::strcmp(text, "NOTIFY") == 0 ? SIP_MSG_NOTIFY : SIP_MSG_ERROR;
    case 'O': return std::strcmp(text, "OPTIONS") == 0 ? SIP_MSG_OPTIONS : SIP_MSG_ERROR;
    case '1':
        if (isCode(text, '0', '0'))
            return SIP_MSG_TRYING;
        if (isCode(text, '8', '0'))
            return SIP_MSG_RINGING;
        if (isCode(text, '8', '1'))
            return SIP_MSG_FORWARDED;
        if (isCode(text, '8', '2'))
            return SIP_MSG_QUEUED;
        return isCode(text, '8', '3') ? SIP_MSG_SESSIONPROGRESS : SIP_MSG_ERROR;
    case '2': return isCode(text, '0', '2') ? SIP_MSG_202 : SIP_MSG_200OK;
    case '3':
        if (isCode(text, '0', '1'))
            return SIP_MSG_301;
        return isCode(text, '0', '2') ? SIP_MSG_302 : SIP_MSG_300;
    case '4':
        if (isCode(text, '0', '3'))
            return SIP_MSG_403;
        if (isCode(text, '8', '7'))
            return SIP_MSG_487;
        return isCode(text, '2', '2') ? SIP_MSG_422 : SIP_MSG_ERROR;
    default: return SIP_MSG_ERROR;
    }
}

void convertEnumDialogStateToStr(eDialogState state, std::string& out)
{
    static constexpr const char* kNames[] = {"unknown", "trying", "proceeding", "early", "confirmed", "terminated"};
    if (state >= DIALOG_STATE_UNKNOWN && state <= DIALOG_STATE_TERMINATED)
        out = kNames[state];
    else
        out = "invalid";
}

void printUceMsgSent(eUceMessageType type, int length)
{
    const char* name = "UNKNOWN";
    switch (type)
    {
    case UCE_MSGTYPE_SETUP: name = "SETUP"; break;
    case UCE_MSGTYPE_ADDRCOMPL: name = "ADDRCOMPL"; break;
    case UCE_MSGTYPE_ANSWER: name = "ANSWER"; break;
    case UCE_MSGTYPE_PROGRESS: name = "PROGRESS"; break;
    case UCE_MSGTYPE_FACILITY: name = "FACILITY"; break;
    case UCE_MSGTYPE_MEDIAINFO: name = "MEDIAINFO"; break;
    case UCE_MSGTYPE_RELEASE: name = "RELEASE"; break;
    case UCE_MSGTYPE_RELEASEACK: name = "RELEASE_ACK"; break;
    case UCE_MSGTYPE_INFORMATION: name = "INFORMATION"; break;
    case UCE_MSGTYPE_MWC_INFO: name = "MWC_INFO"; break;
    default: break;
    }
    SIP_TRACE(SIP_TRC_INFO, "sending msg %s with length = %d.", name, length);
}

const char* protocolStringLowercase(transportType_t type)
{
    switch (type)
    {
    case WIB_TT_UDP: return "udp";
    case WIB_TT_TCP: return "tcp";
    case WIB_TT_TLS: return "tls";
    }
    SIP_TRACE(SIP_TRC_ERROR, "invalid transportType=%d; take it as UDP and continue...", static_cast<int>(type));
    return "udp";
}

int xlaTransport2ttudTransport(unsigned long flags)
{
    if ((flags & 0x2UL) != 0)
        return WIB_TT_TCP;
    if ((flags & (0x4UL | 0x800000UL)) != 0)
        return WIB_TT_TLS;
    return WIB_TT_UDP;
}

const char* getApplicationDataEncoding(eApplicationDataEncoding value)
{
    return value == APPL_DATA_ENCODING_HEX ? "hex" : nullptr;
}

const char* getApplicationDataPurpose(eApplicationDataPurpose value)
{
    return value == APPL_DATA_PURPOSE_CSTA_DATA ? "csta-data" : nullptr;
}

const char* getApplicationDataContent(eApplicationDataContent value)
{
    return value == APPL_DATA_CONTENT_USERDATA ? "userdata" : nullptr;
}
