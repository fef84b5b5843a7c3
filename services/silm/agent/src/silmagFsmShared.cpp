// Handlers several leg states share beyond the release: the merge of the
// agent's call with another (by its response or its request), the
// media-server response, and the media information while a transfer runs.
#include <cstring>

#include "SilmTrace.h"
#include "SvcServicesContext.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "silmagLegMachines.h"
#include "silmagLegSupport.h"

namespace silmService
{
using namespace leg;

namespace
{
// The merge response in the current message: its result (non-zero: merged)
// at byte 120 and the merged side (0 A, 1 B) at byte 128.
constexpr size_t kMergeResultAt = 120;
constexpr size_t kMergedSideAt = 128;

bool mergeResponse(int32_t& result, int32_t& mergedSide)
{
    result = 0;
    mergedSide = -1;
    if (UceCurrentMsg == nullptr || UceCurrentMsglen < kMergedSideAt + sizeof mergedSide) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(UceCurrentMsg);
    std::memcpy(&result, bytes + kMergeResultAt, sizeof result);
    std::memcpy(&mergedSide, bytes + kMergedSideAt, sizeof mergedSide);
    return true;
}
} // namespace

bool SilmAgOwnSideMergedByResponse(int side)
{
    int32_t result = 0;
    int32_t mergedSide = -1;
    return mergeResponse(result, mergedSide) && result != 0 && mergedSide == side;
}

bool SilmAgOwnSideMergedByIndication(int side)
{
    return ind3(side == 0 ? kInd3MergedASide : kInd3MergedBSide);
}

namespace
{
// A tagged leg whose own side was merged away ends with the session; with
// the other side merged the partner learns the monitoring status and the
// tones go on.
int taggedMerge(const char* handler, void* distributor, int side, bool ownMerged, bool response)
{
    SilmTraceInfo("%s", handler);
    if (ownMerged) {
        SilmTraceInfo(side == 0 ? "A-Side merged. SILMA should terminate!" : "B-Side merged. SILMB should terminate!");
        try {
            raiseOrThrow(distributor, EvCallEnd, "Unable to raise event CallEnd.");
        } catch (const SilmException& e) {
            e.Log();
            return pick(side, SilmAIdle, SilmBIdle);
        }
        return pick(side, SilmATerminating, SilmBTerminating);
    }
    SilmAgLegRoutines().updateMergedPartnerMonitoringStatus(true);
    SilmAgLegRoutines().restartToneTimers();
    if (response) SilmTraceInfo(side == 0 ? "B-Side merged. SILMA not affected" : "A-Side merged. SILMB not affected");
    return -1;
}

int untaggedMerge(const char* handler, int side, bool ownMerged, bool traceOther)
{
    SilmTraceInfo("%s", handler);
    if (ownMerged) {
        SilmTraceInfo(side == 0 ? "A-Side merged. SILMA should terminate!" : "B-Side merged. SILMB should terminate!");
        return pick(side, SilmAIdle, SilmBIdle);
    }
    if (traceOther) SilmTraceInfo(side == 0 ? "B-Side merged. SILMA not affected" : "A-Side merged. SILMB not affected");
    return -1;
}
} // namespace

int SilmAActive_MergeRsp(void*, void* distributor)
{
    return taggedMerge("SilmAActive_MergeRsp", distributor, 0, SilmAgOwnSideMergedByResponse(0), true);
}

int SilmBActive_MergeRsp(void*, void* distributor)
{
    return taggedMerge("SilmBActive_MergeRsp", distributor, 1, SilmAgOwnSideMergedByResponse(1), true);
}

int SilmAActive_MergeReq(void*, void* distributor)
{
    return taggedMerge("SilmAActive_MergeReq", distributor, 0, SilmAgOwnSideMergedByIndication(0), false);
}

int SilmBActive_MergeReq(void*, void* distributor)
{
    return taggedMerge("SilmBActive_MergeReq", distributor, 1, SilmAgOwnSideMergedByIndication(1), false);
}

int SilmAInactive_MergeRsp(void*, void*)
{
    return untaggedMerge("SilmAInactive_MergeRsp", 0, SilmAgOwnSideMergedByResponse(0), true);
}

int SilmBInactive_MergeRsp(void*, void*)
{
    return untaggedMerge("SilmBInactive_MergeRsp", 1, SilmAgOwnSideMergedByResponse(1), true);
}

int SilmAInactive_MergeReq(void*, void*)
{
    return untaggedMerge("SilmAInactive_MergeReq", 0, SilmAgOwnSideMergedByIndication(0), true);
}

int SilmBInactive_MergeReq(void*, void*)
{
    return untaggedMerge("SilmBInactive_MergeReq", 1, SilmAgOwnSideMergedByIndication(1), false);
}

// A failed media-server request: the tones stop.
int SilmAB_MSResp(void* ev, void*)
{
    SilmTraceInfo("SilmAB_MSResp");
    auto* call = ev != nullptr ? dynamic_cast<UceCallEvent*>(event(ev)) : nullptr;
    if (call == nullptr) return -1;
    sMediaSrvrResp resp;
    std::memcpy(&resp, call->get_data(), sizeof resp);
    if (resp.m_success == 0) {
        SilmTraceWarning("Cancelling tone monitoring timers.");
        SilmAgLegRoutines().cancelInitialToneTimer();
        SilmAgLegRoutines().cancelPeriodicToneTimer();
    }
    return -1;
}

namespace
{
int transientMedia(const char* handler, void* ev, void* distributor)
{
    SilmTraceInfo("%s", handler);
    SilmAgLegRoutines().mediaInfoEventTransient(event(ev), dist(distributor));
    return -1;
}
} // namespace

int SilmA_MediaInfoA_Transient(void* ev, void* d) { return transientMedia("SilmA_MediaInfoA_Transient", ev, d); }
int SilmA_MediaInfoB_Transient(void* ev, void* d) { return transientMedia("SilmA_MediaInfoB_Transient", ev, d); }
int SilmB_MediaInfoA_Transient(void* ev, void* d) { return transientMedia("SilmB_MediaInfoA_Transient", ev, d); }
int SilmB_MediaInfoB_Transient(void* ev, void* d) { return transientMedia("SilmB_MediaInfoB_Transient", ev, d); }
} // namespace silmService
