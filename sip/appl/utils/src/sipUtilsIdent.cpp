// Call, dialog and reference identifiers: Call-IDs, CSeq start, dialog ids,
// context-id texts, instance group, reference ids and loop-detection
// branches.
#include "sipUtils.h"

#include "sipCmnControl.h"
#include "sipCmnTxUtils.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipHash.h"
#include "sipShm.h"
#include "sipTrace.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <strings.h>

namespace
{
std::atomic<int> s_dialogIdCounter{0};

constexpr char kHexUpper[] = "0123456789ABCDEF";

char* writeHex(const void* ctx, char* buffer, int count)
{
    const auto* bytes = static_cast<const uint8_t*>(ctx);
    int i = 0;
    for (; i < count; ++i)
    {
        buffer[2 * i] = kHexUpper[bytes[i] >> 4];
        buffer[2 * i + 1] = kHexUpper[bytes[i] & 0x0F];
    }
    buffer[2 * (count > 0 ? count : 0)] = '\0';
    return buffer;
}

// The value of one hex character as the reader always took it: digits and
// upper-case letters are read correctly, other characters give wrong values
// without error.
uint8_t hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    return static_cast<uint8_t>(c - 'A' + 10);
}

const std::string& ownPrefix()
{
    return sipControl.m_rfridPreTxt[getSipGroupId() == 1 ? 0 : 1];
}
} // namespace

void getNewCallId(char* buffer, std::size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    char scratch[128];
    g_callid_generator.generateCallId(scratch, sizeof(scratch));
    std::snprintf(buffer, size, "%s", scratch);
    SIP_TRACE(SIP_TRC_DETAIL, "INFO: new callId  key = %s", buffer);
}

int getNewStartCSeq()
{
    return 1234;
}

int getNewDialogId(char* buffer, std::size_t size)
{
    const int n = s_dialogIdCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    return std::snprintf(buffer, size, "dialog_id_%d", n);
}

char* ctxToStr(const void* ctx, char* buffer, int count)
{
    return writeHex(ctx, buffer, count);
}

char* convRMctxToStr(const void* ctx, char* buffer, int count)
{
    buffer[0] = '\0';
    return writeHex(ctx, buffer, count);
}

void strToCtx(const char* text, void* buffer, int count)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (count <= 0)
    {
        bytes[0] = 0;
        return;
    }
    std::memset(bytes, 0, static_cast<std::size_t>(count) + 1);
    if (text == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        const char hi = text[2 * i];
        if (hi == '\0')
            break;
        const char lo = text[2 * i + 1];
        if (lo == '\0')
            break;
        bytes[i] = static_cast<uint8_t>((hexValue(hi) << 4) | (hexValue(lo) & 0x0F));
    }
}

int getSipGroupId()
{
    switch (gUagateKey)
    {
    case 11:
    case 12: return 1;
    case 21:
    case 22: return 2;
    default: return 0;
    }
}

void buildRfridPreTxt()
{
    for (int node = 1; node <= 2; ++node)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%08x%d", sipCmnControl.getNodePhyIpAddr(node).toUint32(), node);
        sipControl.m_rfridPreTxt[node - 1] = text;
    }
}

void generateRfrid(std::string& out, int32_t ctxIndex)
{
    out = ownPrefix() + std::to_string(ctxIndex);
    SIP_TRACE(SIP_TRC_DETAIL, "FRN9646: generated a new rfrid [%s]", out.c_str());
}

bool isOwnRfrid(const std::string& rfrid)
{
    for (const std::string& prefix : sipControl.m_rfridPreTxt)
        if (!prefix.empty() && rfrid.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

cSipContext* getCtxFromRfrid(const std::string& rfrid)
{
    const std::size_t len = ownPrefix().size();
    if (len == 0 || rfrid.size() <= len || !isOwnRfrid(rfrid))
        return nullptr;
    const char group = rfrid[len - 1];
    SIP_TRACE(SIP_TRC_DETAIL, "FRN9646 rfrid[%s] uagateG[%c], preLength[%d]", rfrid.c_str(), group,
              static_cast<int>(len));
    if (group != '1' && group != '2')
        return nullptr;
    // The decimal index after the prefix, up to the first non-digit; a
    // longer number than 32 bits stays at the largest value (it cannot
    // wrap onto a context that is in use).
    uint64_t index = 0;
    std::size_t i = len;
    for (; i < rfrid.size() && rfrid[i] >= '0' && rfrid[i] <= '9'; ++i)
        index = std::min<uint64_t>(index * 10 + static_cast<uint64_t>(rfrid[i] - '0'),
                                   std::numeric_limits<uint32_t>::max());
    if (i == len)
        return nullptr;
    // An index beyond the table names no context; the look-up is traced
    // all the same.
    cSipContext* ctx = nullptr;
    if (index < static_cast<uint64_t>(cSipShmData::CONTEXTS_PER_TABLE))
    {
        int rc = 0;
        ctx = cSipShmData::findContextByIndexAndRange(static_cast<int32_t>(index), group == '1', rc);
    }
    SIP_TRACE(SIP_TRC_DETAIL, "FRN9646 rfrid[%s] ctx-index[%x] ctx-pointer[%p]", rfrid.c_str(),
              static_cast<unsigned>(index), static_cast<void*>(ctx));
    return ctx;
}

std::string extractHeaderURIHostFromBuffer(const std::string& text, const char* header)
{
    if (header == nullptr || *header == '\0')
        return std::string();
    const std::size_t name = text.find(header);
    if (name == std::string::npos)
        return std::string();
    const std::size_t eol = text.find("\r\n", name);
    if (eol == std::string::npos)
        return std::string();
    const std::size_t colon = text.find(':', name + std::strlen(header));
    if (colon == std::string::npos)
        return std::string();
    const std::size_t scheme = text.find(':', colon + 1);
    // Both colons belong to the header's own line.
    if (scheme == std::string::npos || scheme >= eol)
        return std::string();
    std::size_t end = text.find_first_of(">;:, ", scheme + 1);
    if (end == std::string::npos || end > eol)
        end = eol;
    if (scheme + 1 >= end)
        return std::string();
    return text.substr(scheme + 1, end - scheme - 1);
}

bool sipFindHeaderLine(const std::string& text, const char* name, std::string* value)
{
    if (name == nullptr || *name == '\0')
        return false;
    const std::size_t n = std::strlen(name);
    for (std::size_t start = 0; start < text.size();)
    {
        std::size_t eol = text.find("\r\n", start);
        if (eol == std::string::npos)
            eol = text.size();
        if (eol - start > n && strncasecmp(text.c_str() + start, name, n) == 0)
        {
            std::size_t colon = start + n;
            while (colon < eol && (text[colon] == ' ' || text[colon] == '\t'))
                ++colon;
            if (colon < eol && text[colon] == ':')
            {
                if (value != nullptr)
                {
                    std::size_t from = colon + 1;
                    while (from < eol && (text[from] == ' ' || text[from] == '\t'))
                        ++from;
                    value->assign(text, from, eol - from);
                }
                return true;
            }
        }
        start = eol + 2;
    }
    return false;
}

void createNewBranchWithLoopDetectionParm(cSipDialogBase* dialog, const std::string& headers, std::string& out)
{
    std::string input;
    if (dialog != nullptr)
    {
        // User and host of the remote target as its parse locates them,
        // each taken only when it lies within the first 128 characters;
        // the host ends at ':', ';' or '>'.
        const cContactSet& set = dialog->m_remoteTargetSet;
        const auto partOf = [&set](const sUriSpan& span) {
            if (span.offset < 0 || span.length <= 0 || span.offset + span.length > 128)
                return std::string();
            return std::string(set.m_contact + span.offset, static_cast<std::size_t>(span.length));
        };
        const std::string user = partOf(set.m_offsets.user);
        std::string host = partOf(set.m_offsets.host);
        host = host.substr(0, host.find_first_of(":;>"));
        SIP_TRACE(SIP_TRC_DETAIL, "getRemoteTargetSet User[%s] Host[%s]", user.c_str(), host.c_str());
        input = "sip:" + user + "@" + host;
        const std::string localUser = dialog->getLocalTargetUser().substr(0, 128);
        const std::string localHost = dialog->getLocalTargetHost().substr(0, 128);
        SIP_TRACE(SIP_TRC_DETAIL, "getLocalTargetHost User[%s] Host[%s]", localUser.c_str(), localHost.c_str());
        if (!localUser.empty() && !localHost.empty())
            input += localUser + "@" + localHost;
        else
            input += localUser + localHost;
        input += ";";
        input += dialog->getKey();
    }
    input += extractHeaderURIHostFromBuffer(headers, "Diversion");

    std::string hash;
    createHashForBranch(input, hash);
    char branch[129];
    getNewBranch(branch, sizeof(branch), getSipGroupId());
    const char* lastDash = std::strrchr(branch, '-');
    if (lastDash == nullptr)
    {
        out = branch;
        SIP_TRACE(SIP_TRC_ERROR, "Unexpected return from getNewBranch()");
    }
    else
        out = std::string(branch, static_cast<std::size_t>(lastDash - branch) + 1) + hash;
    SIP_TRACE(SIP_TRC_DETAIL, "New Loop Detection Branch [%s], length [%d]", out.c_str(),
              static_cast<int>(out.size()));
}

bool isDialledUser(const std::string& user)
{
    if (user.empty())
        return false;
    for (const char c : user)
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0 && std::strchr("#()*+-", c) == nullptr)
            return false;
    return true;
}
