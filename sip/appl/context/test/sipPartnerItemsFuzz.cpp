// The partner decoders of a call context, of an endpoint record and of the
// store's other records on arbitrary bytes: they never read outside the
// bytes, never consume more than given, and leave every text field
// terminated. (The other records' decoders read every item before they look
// for a store; this process has none.)
#include "sipContextInfo.h"
#include "sipCCScanAppl.h"
#include "sipCpuGroup.h"
#include "sipE911MgrAppl.h"
#include "sipEpInfo.h"
#include "sipKeysetLineCall.h"
#include "sipLConfApp.h"
#include "sipEncodeDecode.h"
#include "sipLineApp.h"
#include "sipQsigAppl.h"
#include "sipSubscribeNotifyAppl.h"
#include "sipToggleApp.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy so that a read past the end is caught.
    std::vector<char> bytes(data, data + size);
    const int len = static_cast<int>(size);

    cSipContext ctx;
    const int used = ctx.decode(bytes.data(), len);
    if (used < 0 || used > len)
        std::abort();
    // A saved UPDATE request is this process's heap copy: it never claims
    // more than it holds.
    if (ctx.m_updateReqMsg.m_len < 0 || (ctx.m_updateReqMsg.m_buf == nullptr && ctx.m_updateReqMsg.m_len != 0))
        std::abort();
    if (ctx.m_updateReqMsg.m_len > 0)
        (void)std::memchr(ctx.m_updateReqMsg.m_buf, 0, static_cast<std::size_t>(ctx.m_updateReqMsg.m_len));
    delete[] ctx.m_updateReqMsg.m_buf;
    ctx.m_updateReqMsg.m_buf = nullptr;
    if (::strnlen(ctx.m_reqUri, sizeof ctx.m_reqUri) == sizeof ctx.m_reqUri ||
        ::strnlen(ctx.m_transferNumber, sizeof ctx.m_transferNumber) == sizeof ctx.m_transferNumber ||
        ::strnlen(ctx.m_referToOrig, sizeof ctx.m_referToOrig) == sizeof ctx.m_referToOrig)
        std::abort();
    int32_t index = 0;
    char callId[SIP_CALLID_MAX + 1];
    if (cSipContext::peekIndexAndCallId(bytes.data(), len, index, callId) &&
        ::strnlen(callId, sizeof callId) == sizeof callId)
        std::abort();

    std::unique_ptr<cSipCallStore> store(sipNewLocalCallStore());
    sipSetCallStore(store.get());
    for (const bool del : {false, true})
    {
        const char* cur = bytes.data();
        int left = len;
        cUagateEndPointInfo::decodeEndpoint(cur, left, size % 2 == 0 ? eDataEndPoint : eDataEndPointHost, del);
        if (left < 0 || left > len || cur < bytes.data() || cur > bytes.data() + len)
            std::abort();
    }
    sipSetCallStore(nullptr);

    using tDecode = int (*)(const char*, int, int);
    // The conference decoder reads from a cursor and a length it moves.
    const tDecode decodeLConf = [](const char* items, int n, int op) {
        const char* cursor = items;
        int total = n;
        return cSipLConfApp::decodeLConfApp(cursor, total, static_cast<eSyncOp>(op));
    };
    // A feature-toggle record with no room for its application is dropped
    // with 0 (its one caller ignores the result); nothing is made either way.
    const int toggle = cSipToggleApp::decodeSync(bytes.data(), len, 0);
    if (toggle != 0 && toggle != 1)
        std::abort();
    for (tDecode decode : {&cSipCpuGroup::decodeSync, &cSipCCScan::decodeSync,
                           &cSipSubscribeNotifyAppl::decodeSync, decodeLConf,
                           &cSipLineApp::decodeSync, &cSipQsigAppl::decodeSipQsigAppl,
                           &cSipKeysetLineCall::decodeSync, &cSipE911MgrAppl::decodeE911MgrApp})
        if (decode(bytes.data(), len, 0) != 1)
            std::abort();  // nothing can be applied without a store
    // A line's subscription messages, of each of their operations.
    for (const int32_t op : {eOpSendSubscriptionData, eOpCCScanSubscriptionData, eOpDeleteSubscription,
                             eOpSendNotifyIndex})
        if (cSipLineApp::decodeSubscriptionSync(bytes.data(), len, op) != 1)
            std::abort();
    return 0;
}
