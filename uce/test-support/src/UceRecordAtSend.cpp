// The record in the context store at the instant a call message leaves.
#include "UceRecordAtSend.h"

#include <cstring>

#include "UceGlobals.h"
#include "UceLegMsg.h"
#include "VytCom.h"
#include "VytCtx.h"

namespace {
sCommonContextId gCall{};
int32_t gType = 0;
std::vector<uint8_t> gRecord;

void watch(const VytComMsg_t& msg)
{
    int32_t type = 0;
    if (msg.data == nullptr || msg.length < static_cast<int32_t>(sizeof type)) return;
    std::memcpy(&type, msg.data, sizeof type);
    if ((gType != 0 && type != gType) || !gRecord.empty()) return;
    gRecord.resize(UCE_CTX_RECORD_SIZE);
    int length = static_cast<int>(gRecord.size());
    void* data = gRecord.data();
    if (VytCtxGetContext(gCall.contextName, 16, UCE_CTX_TYPE, &length, &data) != 0) length = 0;
    gRecord.resize(static_cast<size_t>(length));
}
}  // namespace

cRecordAtSend::cRecordAtSend(const sCommonContextId& call, int32_t type)
{
    gCall = call;
    gType = type;
    gRecord.clear();
    gUceCallMsgWatch = &watch;
}

cRecordAtSend::~cRecordAtSend() { gUceCallMsgWatch = nullptr; }

const std::vector<uint8_t>& cRecordAtSend::record() const { return gRecord; }

bool cRecordAtSend::restore() const
{
    return !gRecord.empty() && VytCtxPutContextNoReplication(gCall.contextName, 16, UCE_CTX_TYPE,
                                                             static_cast<int>(gRecord.size()), gRecord.data()) == 0;
}
