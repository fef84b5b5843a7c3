// Small records shared by several call-engine messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "UceBaseMsg.h"
#include "UceDisplay.h"

// sClassmarks::classmarks bits.
constexpr uint32_t UCE_CT_NOT_ALLOWED = 0x1;
constexpr uint32_t UCE_PR_NOT_POSSIBLE = 0x2;
constexpr uint32_t UCE_CLASSMARK_EXTERNAL_CALL = 0x4;
constexpr uint32_t UCE_CLASSMARK_DND_NOT_ALLOWED = 0x8;
constexpr uint32_t UCE_CLASSMARK_CALL_PICKUP_NOT_ALLOWED = 0x10;
constexpr uint32_t UCE_CLASSMARK_CAN_INVOKE_INTRUSION = 0x20;
constexpr uint32_t UCE_CLASSMARK_CAN_INVOKE_EM_INTRUSION = 0x40;
constexpr uint32_t UCE_CLASSMARK_HOLD_NOT_ALLOWED = 0x100;
// The leg is one of several alerting for the same call: when it is cleared
// before an answer, the call was answered elsewhere (the SIP side's CANCEL
// says so, RFC 3326).
constexpr uint32_t UCE_CLASSMARK_CANCEL_COMPLETED_ELSEWHERE = 0x200;
constexpr uint32_t UCE_CLASSMARK_MUREL_CALL = 0x400;
constexpr uint32_t UCE_CLASSMARK_EMERGENCY_CALL = 0x800;
constexpr uint32_t UCE_CLASSMARK_CAN_INVOKE_FR = 0x1000;
constexpr uint32_t UCE_CLASSMARK_FR_PROTECTION = 0x2000;
constexpr uint32_t UCE_CLASSMARK_CONSULTATION_CALL = 0x4000;
constexpr uint32_t UCE_CLASSMARK_DO_NOT_FWD = 0x8000;

// Class marks of a party.
struct sClassmarks
{
    uint32_t classmarks;  // UCE_CLASSMARK_* bits
};
static_assert(sizeof(sClassmarks) == 4);
static_assert(std::is_standard_layout_v<sClassmarks>);
static_assert(offsetof(sClassmarks, classmarks) == 0);

// Global call id (16 bytes).
struct sGIDData
{
    int32_t globalCallIDSequence;
    char m_node[12];  // node/area, at most 10 characters + NUL
};
static_assert(sizeof(sGIDData) == 16);
static_assert(std::is_standard_layout_v<sGIDData>);
static_assert(offsetof(sGIDData, globalCallIDSequence) == 0);
static_assert(offsetof(sGIDData, m_node) == 4);

// Thread id (16 bytes).
struct sTIDData
{
    int32_t threadIDSequence;
    char m_node[12];  // node/area, at most 10 characters + NUL
};
static_assert(sizeof(sTIDData) == 16);
static_assert(std::is_standard_layout_v<sTIDData>);
static_assert(offsetof(sTIDData, threadIDSequence) == 0);
static_assert(offsetof(sTIDData, m_node) == 4);

// Q.931 progress indicator octets.
struct sProgressIndicator
{
    uint8_t m_codingStandard;
    uint8_t m_location;
    uint8_t m_description;
};
static_assert(sizeof(sProgressIndicator) == 3);
static_assert(std::is_standard_layout_v<sProgressIndicator>);
static_assert(offsetof(sProgressIndicator, m_codingStandard) == 0);
static_assert(offsetof(sProgressIndicator, m_location) == 1);
static_assert(offsetof(sProgressIndicator, m_description) == 2);

// Emergency (NG911) call data (1456 bytes).
struct sNG911Data
{
    char m_route[64];
    char m_callerUri[64];
    char m_ref[64];  // location reference
    int32_t m_locationKind;  // 1 by value, 2 by reference, 3 ANI/PANI
    uint8_t m_routing;
    char m_urn[64];  // URN / request URI
    // Set when the PIDF-LO location body is to be left out of the INVITE
    // (the location travels by reference only); position chosen here.
    uint8_t m_suppressPidfLo;
    uint8_t m_rsvd262[2];
    char m_emergencyCallId[256];
    char m_incidentId[256];
    int32_t m_spamScore;
    // ESRP history of a call routed by an emergency services routing proxy
    // (positions chosen here, from reserved bytes): counts only with both
    // marks set; the service URN is m_urn when m_urnPresent, the policy
    // route m_route.
    uint8_t m_esrpHistoryPresent;
    uint8_t m_historyInfo;
    uint8_t m_urnPresent;
    uint8_t m_rsvd783;
    int32_t m_historyCause;
    char m_esrpUri[256];        // NUL-terminated
    char m_historyReason[128];  // NUL-terminated
    uint8_t m_rsvd1172[273];
    char m_historyIndex[10];  // at most 9 characters
    uint8_t m_generateResourcePriority;
};
static_assert(sizeof(sNG911Data) == 1456);
static_assert(std::is_standard_layout_v<sNG911Data>);
static_assert(offsetof(sNG911Data, m_route) == 0);
static_assert(offsetof(sNG911Data, m_callerUri) == 64);
static_assert(offsetof(sNG911Data, m_ref) == 128);
static_assert(offsetof(sNG911Data, m_locationKind) == 192);
static_assert(offsetof(sNG911Data, m_routing) == 196);
static_assert(offsetof(sNG911Data, m_urn) == 197);
static_assert(offsetof(sNG911Data, m_emergencyCallId) == 264);
static_assert(offsetof(sNG911Data, m_incidentId) == 520);
static_assert(offsetof(sNG911Data, m_spamScore) == 776);
static_assert(offsetof(sNG911Data, m_esrpHistoryPresent) == 780);
static_assert(offsetof(sNG911Data, m_historyCause) == 784);
static_assert(offsetof(sNG911Data, m_esrpUri) == 788);
static_assert(offsetof(sNG911Data, m_historyReason) == 1044);
static_assert(offsetof(sNG911Data, m_historyIndex) == 1445);
static_assert(offsetof(sNG911Data, m_generateResourcePriority) == 1455);

// Request-URI GRUU (31 bytes).
struct sNG911GruuData
{
    char m_gruu[31];
};
static_assert(sizeof(sNG911GruuData) == 31);
static_assert(std::is_standard_layout_v<sNG911GruuData>);
static_assert(offsetof(sNG911GruuData, m_gruu) == 0);

// A busy context (52 bytes).
struct sBusyContext
{
    uint8_t contextPresent;
    char networkDomain[16];
    char precedenceDomain[8];
    uint8_t m_rsvd25[3];
    int32_t resourcePriority;  // eResourcePriority
    sCommonContextId engineContext;
};
static_assert(sizeof(sBusyContext) == 52);
static_assert(std::is_standard_layout_v<sBusyContext>);
static_assert(offsetof(sBusyContext, contextPresent) == 0);
static_assert(offsetof(sBusyContext, networkDomain) == 1);
static_assert(offsetof(sBusyContext, precedenceDomain) == 17);
static_assert(offsetof(sBusyContext, resourcePriority) == 28);
static_assert(offsetof(sBusyContext, engineContext) == 32);

// A request to start or stop a service (8 bytes).
struct sSvcInitRequest
{
    int32_t m_startService;  // 1 start, 2 stop
    int32_t m_startServiceId;  // service model id
};
static_assert(sizeof(sSvcInitRequest) == 8);
static_assert(std::is_standard_layout_v<sSvcInitRequest>);
static_assert(offsetof(sSvcInitRequest, m_startService) == 0);
static_assert(offsetof(sSvcInitRequest, m_startServiceId) == 4);

// The flat image of a session-description negotiator (2692 bytes). Its
// inner layout belongs to the SDP negotiator; the offsets the message set
// relies on are named below.
struct sUceSdpArea
{
    uint8_t m_image[2692];

    static constexpr size_t kMediaTypeOffset = 76;     // int32 media type
    static constexpr size_t kStatusOffset = 92;        // int16 status; 4 = no m= line
    static constexpr size_t kConnectionModeOffset = 104; // connection-mode byte
};
static_assert(sizeof(sUceSdpArea) == 2692);
static_assert(std::is_standard_layout_v<sUceSdpArea>);
static_assert(offsetof(sUceSdpArea, m_image) == 0);

// Redirecting information (12 bytes).
struct sUceRedirectingInfo
{
    int32_t m_origRedirectingReason;
    int32_t redirectReason;  // eRedirectingReason (last)
    int32_t redirectCounter;
};
static_assert(sizeof(sUceRedirectingInfo) == 12);
static_assert(std::is_standard_layout_v<sUceRedirectingInfo>);
static_assert(offsetof(sUceRedirectingInfo, m_origRedirectingReason) == 0);
static_assert(offsetof(sUceRedirectingInfo, redirectReason) == 4);
static_assert(offsetof(sUceRedirectingInfo, redirectCounter) == 8);

// Referred-by element (44 bytes; layout chosen here: kind, URI, two words).
struct sUceReferredBy
{
    int32_t m_kind;
    char m_uri[31];
    uint8_t m_rsvd35[1];
    int32_t m_param1;
    int32_t m_param2;
};
static_assert(sizeof(sUceReferredBy) == 44);
static_assert(std::is_standard_layout_v<sUceReferredBy>);
static_assert(offsetof(sUceReferredBy, m_kind) == 0);
static_assert(offsetof(sUceReferredBy, m_uri) == 4);
static_assert(offsetof(sUceReferredBy, m_param1) == 36);
static_assert(offsetof(sUceReferredBy, m_param2) == 40);

// CDN element (52 bytes): the number and its indication byte (bit 0: the
// element is present); layout after the number chosen by this library.
struct sUceCdnElement
{
    sE164Address m_number;
    uint8_t m_indication;  // bit 0
    uint8_t m_rsvd49[3];
};
static_assert(sizeof(sUceCdnElement) == 52);
static_assert(std::is_standard_layout_v<sUceCdnElement>);
static_assert(offsetof(sUceCdnElement, m_number) == 0);
static_assert(offsetof(sUceCdnElement, m_indication) == 48);
constexpr uint8_t UCE_CDN_INDICATION_PRESENT = 0x1;

// User-to-user information (132 bytes; length + octets, chosen here).
struct sUceUserToUserInfo
{
    uint32_t m_length;  // 0..128
    uint8_t m_data[128];
};
static_assert(sizeof(sUceUserToUserInfo) == 132);
static_assert(std::is_standard_layout_v<sUceUserToUserInfo>);
static_assert(offsetof(sUceUserToUserInfo, m_length) == 0);
static_assert(offsetof(sUceUserToUserInfo, m_data) == 4);

// User data (GUID) of a CSTA request: length, data, three presence words
// (272 bytes). A SETUP carries it in its user data area.
struct sApplicationData
{
    int32_t m_length;
    uint8_t m_data[256];
    int32_t m_present[3];

    void init() { std::memset(this, 0, sizeof *this); }
    // Stores at most 256 bytes and marks the data present.
    void set(const void* data, size_t length)
    {
        init();
        if (length > sizeof m_data)
            length = sizeof m_data;
        if (data && length)
            std::memcpy(m_data, data, length);
        m_length = static_cast<int32_t>(length);
        m_present[0] = m_present[1] = m_present[2] = 1;
    }
};
static_assert(sizeof(sApplicationData) == 272);
static_assert(offsetof(sApplicationData, m_data) == 4);
static_assert(offsetof(sApplicationData, m_present) == 260);

// Precedence and preemption data (32 bytes; layout chosen here).
struct sPnPData
{
    char m_networkDomain[16];
    char m_precedenceDomain[8];
    int32_t m_precedenceLevel;
    int32_t m_resourcePriority;
};
static_assert(sizeof(sPnPData) == 32);
static_assert(std::is_standard_layout_v<sPnPData>);
static_assert(offsetof(sPnPData, m_networkDomain) == 0);
static_assert(offsetof(sPnPData, m_precedenceDomain) == 16);
static_assert(offsetof(sPnPData, m_precedenceLevel) == 24);
static_assert(offsetof(sPnPData, m_resourcePriority) == 28);

// Accepted resource priorities of a SIP message (its Accept-Resource-Priority
// entries, or the configured ones), 86 bytes; layout chosen here. Entry i
// (0 <= i < m_count, at most 12, in the order they were accepted) is the
// priority character m_priorities[i] in its own network domain: the
// domain(i)-th text of m_domains, where each distinct domain (at most 15
// characters) is kept once, NUL-terminated, after the one before. Every
// entry may name another domain while the texts fit the 67 bytes (four of
// 15 characters always do, twelve of five). A count of 0 means the message
// carries none (the record needs no presence bit of its own).
struct sAcceptedPnPData
{
    static constexpr int kMaxEntries = 12;
    static constexpr std::size_t kMaxDomainLength = 15;

    char m_domains[67];
    char m_priorities[kMaxEntries];
    uint8_t m_domainOf[6];  // four bits per entry: entry i in the bits 4(i%2) of byte i/2
    uint8_t m_count;

    int entries() const { return m_count < kMaxEntries ? m_count : kMaxEntries; }
    // The network domain of entry i ("" when the record names none).
    std::string_view domain(int i) const
    {
        if (i < 0 || i >= entries())
            return std::string_view();
        return domainText(domainIndex(i));
    }
    // Appends an entry (its domain cut to 15 characters); false when the
    // record holds twelve, or a new domain no longer fits.
    bool add(std::string_view networkDomain, char priority)
    {
        const int n = entries();
        if (n >= kMaxEntries)
            return false;
        const std::string_view kept = networkDomain.substr(0, kMaxDomainLength);
        int d = 0;
        std::size_t used = 0;
        for (; used < sizeof m_domains && m_domains[used] != '\0'; ++d)
        {
            const std::string_view text = domainText(d);
            if (text == kept)
                break;
            used += text.size() + 1;
        }
        if (used >= sizeof m_domains || m_domains[used] == '\0')
        {
            // A new domain: its text and its NUL after the others.
            if (kept.empty() || used + kept.size() + 1 > sizeof m_domains)
                return false;
            std::memcpy(m_domains + used, kept.data(), kept.size());
            m_domains[used + kept.size()] = '\0';
        }
        m_priorities[n] = priority;
        const int shift = (n % 2) * 4;
        m_domainOf[n / 2] = static_cast<uint8_t>((m_domainOf[n / 2] & ~(0xF << shift)) | ((d & 0xF) << shift));
        m_count = static_cast<uint8_t>(n + 1);
        return true;
    }

private:
    int domainIndex(int i) const { return (m_domainOf[i / 2] >> ((i % 2) * 4)) & 0xF; }
    // The d-th domain text.
    std::string_view domainText(int d) const
    {
        std::size_t at = 0;
        for (int k = 0; k < d; ++k)
        {
            while (at < sizeof m_domains && m_domains[at] != '\0')
                ++at;
            if (++at >= sizeof m_domains)
                return std::string_view();
        }
        std::size_t end = at;
        while (end < sizeof m_domains && m_domains[end] != '\0')
            ++end;
        return std::string_view(m_domains + at, end - at);
    }
};
static_assert(sizeof(sAcceptedPnPData) == 86);
static_assert(std::is_standard_layout_v<sAcceptedPnPData>);
static_assert(offsetof(sAcceptedPnPData, m_domains) == 0);
static_assert(offsetof(sAcceptedPnPData, m_priorities) == 67);
static_assert(offsetof(sAcceptedPnPData, m_domainOf) == 79);
static_assert(offsetof(sAcceptedPnPData, m_count) == 85);

// Intercom request (8 bytes; layout chosen here).
struct sIntercomReq
{
    int32_t m_intercomType;  // 0 one-way, 1 two-way
    int32_t m_intercomMode;
};
static_assert(sizeof(sIntercomReq) == 8);
static_assert(std::is_standard_layout_v<sIntercomReq>);
static_assert(offsetof(sIntercomReq, m_intercomType) == 0);
static_assert(offsetof(sIntercomReq, m_intercomMode) == 4);

// Call-pickup data (504 bytes; layout chosen here).
struct sPick
{
    int32_t m_pickType;  // 2 group indication on, 3 off
    int32_t m_pickupGroups[4];
    int32_t m_callIndex;
    sCisDisplayInfo m_partyToRetrieveDisplayInfo;
    sCisDisplayInfo m_partyToRetrieveFromDisplayInfo;
};
static_assert(sizeof(sPick) == 504);
static_assert(std::is_standard_layout_v<sPick>);
static_assert(offsetof(sPick, m_pickType) == 0);
static_assert(offsetof(sPick, m_pickupGroups) == 4);
static_assert(offsetof(sPick, m_callIndex) == 20);
static_assert(offsetof(sPick, m_partyToRetrieveDisplayInfo) == 24);
static_assert(offsetof(sPick, m_partyToRetrieveFromDisplayInfo) == 264);

// A QSIG name (76 bytes).
struct sGenericName
{
    uint32_t m_type;  // 0 unknown, 1 calling, 2 orig called, 3 redirecting, 4 connected
    int32_t m_availability;
    int32_t m_presentation;
    char m_name[64];
};
static_assert(sizeof(sGenericName) == 76);
static_assert(std::is_standard_layout_v<sGenericName>);
static_assert(offsetof(sGenericName, m_type) == 0);
static_assert(offsetof(sGenericName, m_availability) == 4);
static_assert(offsetof(sGenericName, m_presentation) == 8);
static_assert(offsetof(sGenericName, m_name) == 12);

// Call-forwarding-variable status byte (feature status) bits.
constexpr uint8_t UCE_CFV_ASSIGNED = 0x1;
constexpr uint8_t UCE_CFV_ACTIVE = 0x2;
constexpr int32_t UCE_SVC_ID_CFV = 12;  // the only service whose status the flags carry

// The services library's feature-status look-up: fills `assigned` and `active`
// (1 = yes) for service `svcId` and `feature`, given the message's third
// extension presence word (which it may update) and the model id (1 for a
// SETUP, 0 for the other messages). The services library installs it once at
// start; without it every status reads "not assigned, not active".
using tUceFeatureStatusFn = void (*)(int32_t& assigned, int32_t& active, uint64_t& ext3Word, int32_t svcId,
                                     int32_t feature, int32_t modelId);
void uceSetFeatureStatusProvider(tUceFeatureStatusFn provider);

// setFeatureStatus(svcId, feature) of SETUP, SETUPACK, ADDRCOMPL, RELEASE and
// RELEASEACK: asks the look-up, and for service 12 returns `flags` with bit 0
// = assigned and bit 1 = active; any other service leaves `flags` unchanged.
// Both outcomes are traced (facility "UCEMSG", flag 0x2 "FEATURE").
uint8_t uceGetFeatureStatusFlags(int32_t messageType, uint64_t& ext3Word, int32_t svcId, int32_t feature,
                                 uint8_t flags);

// Request-URI parts of a contact (160 bytes; texts of TLVs 24, 25, 26).
struct sUriParameters
{
    uint32_t m_present;  // bit 0 user, bit 1 host, bit 2 parameters
    char m_reqUriUser[52];
    char m_reqUriHost[52];
    char m_reqUriParams[52];
};
static_assert(sizeof(sUriParameters) == 160);
static_assert(std::is_standard_layout_v<sUriParameters>);
static_assert(offsetof(sUriParameters, m_present) == 0);
static_assert(offsetof(sUriParameters, m_reqUriUser) == 4);
static_assert(offsetof(sUriParameters, m_reqUriHost) == 56);
static_assert(offsetof(sUriParameters, m_reqUriParams) == 108);

// Ad-hoc conference data (144 bytes).
struct sAdHocConferenceInfo
{
    int32_t m_largeConferenceInstance;
    char m_focusContactUser[128];  // last byte always NUL
    uint8_t m_contactUriPresent;  // conference flag
    uint8_t m_rsvd133[7];
    uint8_t m_isFocus;
    uint8_t m_rsvd141[3];
};
static_assert(sizeof(sAdHocConferenceInfo) == 144);
static_assert(std::is_standard_layout_v<sAdHocConferenceInfo>);
static_assert(offsetof(sAdHocConferenceInfo, m_largeConferenceInstance) == 0);
static_assert(offsetof(sAdHocConferenceInfo, m_focusContactUser) == 4);
static_assert(offsetof(sAdHocConferenceInfo, m_contactUriPresent) == 132);
static_assert(offsetof(sAdHocConferenceInfo, m_isFocus) == 140);

// The translation's reply carried in an event field (1100 bytes): a byte copy
// of the translation service's reply record, whose layout belongs to that
// service.
struct cMsgXlaTransReplyMsg
{
    uint8_t m_reply[1100];

    static constexpr size_t kSize = 1100;
    // Copies a whole translation reply (a record of exactly 1100 bytes).
    template <class tReply>
    void set(const tReply* reply)
    {
        static_assert(sizeof(tReply) == kSize && std::is_trivially_copyable_v<tReply>);
        if (reply)
            std::memcpy(m_reply, reply, kSize);
        else
            std::memset(m_reply, 0, kSize);
    }
};
static_assert(sizeof(cMsgXlaTransReplyMsg) == 1100);
static_assert(std::is_standard_layout_v<cMsgXlaTransReplyMsg>);
static_assert(offsetof(cMsgXlaTransReplyMsg, m_reply) == 0);

// Lawful-interception correlation record tunnelled in a SETUP (item 2, 80
// bytes). Texts are NUL-terminated within their fields.
struct LI_Mime
{
    char m_caseId[26];
    char m_seqNumber1[11];
    char m_seqNumber2[11];
    char m_systemId[16];
    int32_t m_direction;  // 0, 1 or 2
    char m_cugId[12];     // empty when absent
};
static_assert(sizeof(LI_Mime) == 80);
static_assert(std::is_standard_layout_v<LI_Mime>);
static_assert(offsetof(LI_Mime, m_caseId) == 0);
static_assert(offsetof(LI_Mime, m_seqNumber1) == 26);
static_assert(offsetof(LI_Mime, m_seqNumber2) == 37);
static_assert(offsetof(LI_Mime, m_systemId) == 48);
static_assert(offsetof(LI_Mime, m_direction) == 64);
static_assert(offsetof(LI_Mime, m_cugId) == 68);
