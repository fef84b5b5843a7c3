// Requests of other processes: the mobile client's configuration data and
// the calls of a one-number device.
#include "CstaCallContext.h"
#include "CstaMobileClientData.h"
#include "CstaMsgTypes.h"
#include "CstaSystemManagerT.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytMessage.h"
#include "UceBaseMsg.h"
#include "VytCom.h"
#include "VytPaths.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Answers requests that other processes put on the system manager queue. CstaHandleOutsideRequest
// copies the request into a packed record and accepts it only if its reply alias is a call engine
// of this node. It then sends either the configuration data as XML or, through onsCalls, a list of
// the device's calls. Both answers start with the same head, which returns type, DN and invoke id
// so that the asker can match them. The records travel as raw bytes, so their layout must stay
// fixed.
constexpr int32_t REQUEST_CONFIGURATION_DATA = 0;
constexpr int32_t REQUEST_ONS_CALLS = 1;
constexpr std::size_t MAX_ONS_CALLS = 6;

#pragma pack(push, 1)
// The pad bytes after the 33-byte DN bring m_invokeId to offset 40 (4 + 33 + 3); m_replyAlias
// follows at 44 and m_uceCtxName at 108.
struct sOutsideRequest
{
    int32_t m_type;
    char m_dn[33];
    uint8_t m_pad[3];
    int32_t m_invokeId;
    char m_replyAlias[64];
    uint8_t m_uceCtxName[16];
    int32_t m_uceCtxType;
    int32_t m_modelId;
};
// The head before m_text takes 48 bytes, and with 4096 bytes of text the record has 4144.
struct sOutsideResponse
{
    int32_t m_type;
    char m_dn[33];
    uint8_t m_pad[3];
    int32_t m_invokeId;
    int32_t m_error;
    char m_text[4096];
};
// The size is 4 + 6 * 20 + 6 + 2 = 132 bytes; a new MAX_ONS_CALLS changes it and stops the build
// below.
struct sOnsCallList
{
    int32_t m_count;
    uint8_t m_ctx[MAX_ONS_CALLS][20];
    uint8_t m_connected[MAX_ONS_CALLS];
    uint8_t m_pad[2];
};
#pragma pack(pop)
static_assert(sizeof(sOutsideRequest) == 132);
static_assert(offsetof(sOutsideRequest, m_invokeId) == 40);
static_assert(offsetof(sOutsideRequest, m_replyAlias) == 44);
static_assert(offsetof(sOutsideRequest, m_uceCtxName) == 108);
static_assert(offsetof(sOutsideRequest, m_modelId) == 128);
static_assert(sizeof(sOutsideResponse) == 4144);
static_assert(sizeof(sOnsCallList) == 132);

// Zeroing first leaves m_error at 0 and the text empty, and sends no stray stack bytes.
sOutsideResponse responseTo(const sOutsideRequest& r)
{
    sOutsideResponse out;
    std::memset(&out, 0, sizeof out);
    out.m_type = r.m_type;
    std::memcpy(out.m_dn, r.m_dn, sizeof out.m_dn);
    out.m_invokeId = r.m_invokeId;
    return out;
}

void onsCalls(const sOutsideRequest& r)
{
    // This reads up to the terminator, which CstaHandleOutsideRequest has put into m_dn. The
    // answer returns the DN as it was asked, not the form used for the lookup.
    VString dn{std::string_view(r.m_dn)};
    CstaGetServiceID(dn);
    std::vector<cCstaCallContext> calls;
    cCstaCallContext::getCstaCallContextsForDevice(calls, dn.c_str(), nullptr);
    sOnsCallList list;
    std::memset(&list, 0, sizeof list);
    for (const cCstaCallContext& c : calls)
    {
        // With eight calls the first six are sent and m_count is 6; the others are left out.
        if (static_cast<std::size_t>(list.m_count) == MAX_ONS_CALLS)
            break;
        sCommonContextId ctx{};
        strToUceCtx(c.m_uceCallContextId, ctx.contextName);
        // The context must not be larger than the 20-byte slot, or it would run into the next one.
        std::memcpy(list.m_ctx[list.m_count], &ctx, sizeof ctx);
        list.m_connected[list.m_count] = c.m_connectionState == CSTA_CONNECTED ? 1 : 0;
        CSTA_INF("SystemManQ - ONS call with uceCtx=%s and m_callConnected=%s (state=%d) added in the response.",
                 c.m_uceCallContextId, list.m_connected[list.m_count] ? "true" : "false", c.m_connectionState);
        ++list.m_count;
    }
    cUceBaseMsg head;
    head.m_messageId = UCE_MSGTYPE_CSTA_RESPONSE;
    std::memcpy(head.m_destContext.contextName, r.m_uceCtxName, sizeof r.m_uceCtxName);
    head.m_destContext.contextType = 0;
    head.m_sourceAliasName.set("ctigate_G1");
    head.m_callSide = r.m_modelId;
    const sOutsideResponse body = responseTo(r);
    // The body goes out at full size even though its text is empty, so the list starts 4144 bytes
    // after the end of the head.
    std::string msg(reinterpret_cast<const char*>(&head), sizeof head);
    msg.append(reinterpret_cast<const char*>(&body), sizeof body);
    msg.append(reinterpret_cast<const char*>(&list), sizeof list);
    if (CstaVytMessage::CstaSendVytMsgToUce(r.m_replyAlias, SRS_UCE_MSG_TYPE, msg.data(), static_cast<int32_t>(msg.size())) != 0)
        CSTA_INF("Could not send CSTA_UCE_RESPONSE to SILM in uceAlias %s", r.m_replyAlias);
}
} // namespace

// Builds the answer in a string because the XML may be longer than m_text. A null answer gives
// error 1 and an empty text, and so does a null dn an empty DN.
std::string CstaOutsideConfigurationResponse(int32_t type, const char* dn, int32_t invokeId,
                                             const cElementBase* answer)
{
    sOutsideResponse head;
    std::memset(&head, 0, sizeof head);
    head.m_type = type;
    CstaCopyText(head.m_dn, sizeof head.m_dn, dn != nullptr ? dn : "");
    head.m_invokeId = invokeId;
    head.m_error = 1;
    std::string xml;
    if (answer != nullptr)
    {
        // Only an element with tag id 2466 counts as success; any other is still sent as text, but
        // with error 1.
        head.m_error = answer->GetTagId() == 2466 ? 0 : 1;
        if (!answer->BuildToXML(xml, true))
            xml.clear();
    }
    std::string out(reinterpret_cast<const char*>(&head), offsetof(sOutsideResponse, m_text));
    out += xml;
    // The answer is at least a whole record and ends in a zero. XML of 100 bytes gives 4144 bytes
    // in all, XML of 5000 bytes gives 48 + 5000 + 1 = 5049.
    out.resize(std::max(sizeof head, out.size() + 1), '\0');
    return out;
}

// True only if a member of the engine alias has this node's id and exactly this name. An empty
// name, one with an '@' or a failed lookup gives false.
bool CstaIsLocalCallEngine(const char* sender)
{
    if (sender == nullptr || *sender == '\0' || std::strchr(sender, '@') != nullptr)
        return false;
    VytComAliasInfo_t* info = nullptr;
    if (VytComAliasInfo(CSTA_UCE_ALIAS, &info) != VytSuccess || info == nullptr)
        return false;
    bool member = false;
    for (int32_t i = 0; i < info->count && !member; ++i)
        member = info->member[i].nodeId == vyt::nodeId() && std::strcmp(info->member[i].name, sender) == 0;
    // The alias list belongs to the caller and is freed here, after its names have been compared.
    std::free(info);
    return member;
}

void CstaHandleOutsideRequest(tsMessageWrapper& w)
{
    if (w.m_payload == nullptr || w.m_payloadLength < static_cast<int32_t>(sizeof(sOutsideRequest)))
    {
        CSTA_ERR("outside request of %d bytes does not hold its record, ignored", w.m_payloadLength);
        return;
    }
    sOutsideRequest r;
    std::memcpy(&r, w.m_payload, sizeof r);
    r.m_dn[sizeof r.m_dn - 1] = '\0';
    r.m_replyAlias[sizeof r.m_replyAlias - 1] = '\0';
    CSTA_INF("SystemManQ - received OutsideRequest %d with dn(%s) invokeID %d from %s", r.m_type, r.m_dn, r.m_invokeId,
             r.m_replyAlias);
    // The reply alias is the platform's name of the sender.
    if (!CstaIsLocalCallEngine(r.m_replyAlias))
    {
        CSTA_ERR("OutsideRequest from %s refused: not a call engine of this node", r.m_replyAlias);
        // A refused sender gets no answer, and neither does an unknown type below.
        return;
    }
    switch (r.m_type)
    {
    case REQUEST_CONFIGURATION_DATA:
    {
        VString dn{std::string_view(r.m_dn)};
        CstaGetServiceID(dn);
        std::unique_ptr<cElementBase> answer = GetYRVOData(dn.c_str(), nullptr, false, false, true, nullptr);
        const std::string out = CstaOutsideConfigurationResponse(r.m_type, r.m_dn, r.m_invokeId, answer.get());
        // The length is passed along because the answer contains zero bytes.
        CstaVytMessage::CstaSendVytMsg(r.m_replyAlias, SRS_CTIGATE_OUTSIDERESPONSE, out.data(),
                                       static_cast<int32_t>(out.size()), false);
        break;
    }
    case REQUEST_ONS_CALLS: onsCalls(r); break;
    default: CSTA_ERR("SystemManQ - received invalid OutsideRequest type %d", r.m_type); break;
    }
}
