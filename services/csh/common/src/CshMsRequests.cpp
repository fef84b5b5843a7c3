// The shell's media-server request queue, the request records and the
// music-on-hold relay.
#include "CshMsRequests.h"

#include <cstring>

#include "CshPCData.h"
#include "CshRaise.h"
#include "UceDistributor.h"
#include "UceEvent.h"

namespace
{
// Fields are copied with memcpy because an item is a plain byte buffer; its offsets need not suit
// direct 32-bit access.
void put32(uint8_t* item, uint32_t at, int32_t v) { std::memcpy(item + at, &v, sizeof v); }

int32_t get32(const uint8_t* p, uint32_t at)
{
    int32_t v = 0;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}

// The side of the port a music-on-hold request plays to.
constexpr uint32_t kMohSideAt = 28;

// Items lie one after another behind the count at the start of the data: item 1 begins
// CSH_MS_ITEM_SIZE bytes after item 0.
uint8_t* itemAt(uint8_t* data, int n) { return data + CSH_MS_ITEMS_AT + static_cast<uint32_t>(n) * CSH_MS_ITEM_SIZE; }

// The part every item shares. The kind goes in as the index and the shell as the requester; the
// remaining offsets change meaning with the type, so each builder fills them itself.
void head(uint8_t* item, int32_t type, eMSReqIndex kind, bool response)
{
    put32(item, CshMsItem::kType, type);
    put32(item, CshMsItem::kOne, 1);
    put32(item, CshMsItem::kRequester, CSH_SVC_ID);
    item[CshMsItem::kResponse] = response ? 1 : 0;
    put32(item, CshMsItem::kIndex, kind);
}

// A new B kind must be listed here, since everything else, kinds without a side included, counts
// as side A.
bool isBSide(eMSReqIndex kind)
{
    // Within each family the B kind follows the A kind.
    switch (kind) {
    case MS_CSH_CREATE_CONF_B: case MS_CSH_CREATE_CONF_B_SDP: case MS_CSH_ADD_CONF_B: case MS_CSH_ADD_CONF_B_SDP:
    case MS_CSH_ADD_CONF_B_SDP_MOH: case MS_CSH_MODIFY_CONF_B: case MS_CSH_MODIFY_CONF_B_SDP:
    case MS_CSH_MODIFY_CONF_B_SENDONLY: case MS_CSH_MODIFY_CONF_B_INACTIVE: case MS_CSH_MODIFY_CONF_B_INACTIVE_SDP:
    case MS_CSH_DELETE_CONF_B: case MS_CSH_MODIFY_CONF_B_SDP_MOH: case MS_CSH_MODIFY_CONF_B_SDP_MOH_HOLD:
        return true;
    default:
        return false;
    }
}

// Add port: {connection mode, with SDP} of kinds 5 to 10.
struct sAddForm
{
    int32_t mode;
    int32_t sdp;
};
// Indexed by the distance from MS_CSH_ADD_CONF_A, so the rows must follow the order of the
// enumeration. Kind 7 reads row 2: mode 0 with SDP.
constexpr sAddForm kAdd[] = {{0, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 1}, {0, 1}};

int buildCreate(uint8_t* data, eMSReqIndex kind)
{
    uint8_t* item = itemAt(data, 0);
    head(item, CSH_MS_TYPE_CREATE, kind, true);
    const bool b = isBSide(kind);
    const int32_t sdp = kind == MS_CSH_CREATE_CONF_A_SDP || kind == MS_CSH_CREATE_CONF_B_SDP ? 1 : 0;
    // The rate area belongs to the circuit, not to the port being created: a create for port A can
    // carry the B side's area.
    const uint8_t rate = CshPCData.useBSideRA() ? 1 : 0;
    put32(item, CshMsItem::kSideOrMode, 0);
    put32(item, CshMsItem::kCreatedPort, b ? 2 : 1);
    // The two ports use different fields. MS_CSH_CREATE_CONF_B_SDP, for example, gives created
    // port 2 and sets kUseSdpB to 1, leaving the A fields unwritten.
    if (b) {
        put32(item, CshMsItem::kModeBOrSide, 0);
        put32(item, CshMsItem::kUseSdpB, sdp);
        item[CshMsItem::kRateB] = rate;
    } else {
        put32(item, CshMsItem::kModeA, 0);
        put32(item, CshMsItem::kUseSdpOrSide, sdp);
        item[CshMsItem::kRateA] = rate;
    }
    return 1;
}

int buildAdd(uint8_t* data, eMSReqIndex kind)
{
    uint8_t* item = itemAt(data, 0);
    head(item, CSH_MS_TYPE_ADD_PORT, kind, true);
    const sAddForm& form = kAdd[kind - MS_CSH_ADD_CONF_A];
    put32(item, CshMsItem::kModeA, form.mode);
    put32(item, CshMsItem::kUseSdpOrSide, form.sdp);
    item[CshMsItem::kAddZero] = 0;
    put32(item, CshMsItem::kAddZero2, 0);
    // In an add item the side goes into kModeBOrSide; a modify item carries it in kUseSdpOrSide
    // and a remove item in kSideOrMode.
    put32(item, CshMsItem::kModeBOrSide, isBSide(kind) ? 1 : 0);
    // An added port joins the circuit on record, so its id and gateway index must have been stored
    // by StoreCnfFromMSResp before.
    std::memcpy(item + CshMsItem::kGwCircuitId, CshPCData->m_gwCircuitId, sizeof CshPCData->m_gwCircuitId);
    put32(item, CshMsItem::kGwIndex, CshPCData->m_gwIndex);
    return 1;
}

int buildModify(uint8_t* data, eMSReqIndex kind, eMSConnMode callerMode)
{
    uint8_t* item = itemAt(data, 0);
    head(item, CSH_MS_TYPE_MODIFY_PORT, kind, true);
    // The caller's mode holds only for kinds that do not fix their own: the inactive kinds force 0
    // and the music-on-hold kinds force 4.
    int32_t mode = callerMode;
    if (kind >= MS_CSH_MODIFY_CONF_A_INACTIVE && kind <= MS_CSH_MODIFY_CONF_B_INACTIVE_SDP) mode = 0;
    if (kind >= MS_CSH_MODIFY_CONF_A_SDP_MOH) mode = 4;
    const bool withSdp = kind == MS_CSH_MODIFY_CONF_A_SDP || kind == MS_CSH_MODIFY_CONF_B_SDP ||
                         kind == MS_CSH_MODIFY_CONF_A_INACTIVE_SDP || kind == MS_CSH_MODIFY_CONF_B_INACTIVE_SDP ||
                         kind >= MS_CSH_MODIFY_CONF_A_SDP_MOH;
    put32(item, CshMsItem::kSideOrMode, mode);
    if (kind <= MS_CSH_MODIFY_CONF_B || kind == MS_CSH_MODIFY_CONF_A_SENDONLY || kind == MS_CSH_MODIFY_CONF_B_SENDONLY)
        item[CshMsItem::kModeA] = 0;
    item[CshMsItem::kModifySdp] = withSdp ? 1 : 0;
    put32(item, CshMsItem::kUseSdpOrSide, isBSide(kind) ? 1 : 0);
    return 1;
}

void removeItem(uint8_t* item, eMSReqIndex kind, int side, bool response)
{
    head(item, CSH_MS_TYPE_REMOVE_PORT, kind, response);
    put32(item, CshMsItem::kSideOrMode, side);
}

// Writes one remove item for each conference port on record and returns their number. With no port
// left it returns 0, and SendMediaServerReq then raises nothing.
int buildRelease(uint8_t* data, eMSReqIndex kind, bool response)
{
    // Without a loaded record both ports count as present.
    int sides[2];
    int n = 0;
    for (int side : {CSH_SIDE_A, CSH_SIDE_B})
        if (!CshPCData.isValid() || CshPCData.getCnfPortStatus(side) != CshPortNone) sides[n++] = side;
    if (n == 0) {
        CSH_TRACE_WARN("No need to send release req to MS since both ports are NIL");
        return 0;
    }
    // Only the last item can ask for a response, so releasing two ports brings one answer: item 0
    // never asks, item 1 does when the caller wants it.
    for (int i = 0; i < n; ++i) removeItem(itemAt(data, i), kind, sides[i], i == n - 1 && response);
    return n;
}
} // namespace

void AddMediaServerReq(eMSReqIndex first, eMSReqIndex second, eMSReqIndex third)
{
    sCshQueues* q = CshPCData.queues();
    for (eMSReqIndex kind : {first, second, third}) {
        // MS_CSH_NONE fills the unused arguments and is never queued, which lets
        // TakeMediaServerReq return it to mean an empty queue.
        if (kind == MS_CSH_NONE) continue;
        if (q == nullptr) {
            CSH_TRACE_ERROR("No MS request queue for the call: %s not added", CshMSReqToStr(kind));
            continue;
        }
        q->m_msRequests.push_back(kind);
        CSH_TRACE("Add MS request %s", CshMSReqToStr(kind));
    }
}

void EmptyMSReqQueue()
{
    if (!CshPCData.isValid()) return;
    if (sCshQueues* q = CshPCData.queues()) q->m_msRequests.clear();
}

// Takes the oldest kind, so requests leave in the order they were added.
eMSReqIndex TakeMediaServerReq()
{
    sCshQueues* q = CshPCData.queues();
    if (q == nullptr || q->m_msRequests.empty()) return MS_CSH_NONE;
    const eMSReqIndex kind = q->m_msRequests.front();
    q->m_msRequests.pop_front();
    return kind;
}

// Chooses the builder by ranges of the kind, so the order of the enumeration is part of the logic.
// The return value is the number of items; 0 means that nothing is to be sent.
int BuildMediaServerReq(uint8_t* data, eMSReqIndex kind, bool responseRequired, eMSConnMode mode)
{
    int n = 0;
    if (kind >= MS_CSH_CREATE_CONF_A && kind <= MS_CSH_CREATE_CONF_B_SDP)
        n = buildCreate(data, kind);
    else if (kind >= MS_CSH_ADD_CONF_A && kind <= MS_CSH_ADD_CONF_B_SDP_MOH)
        n = buildAdd(data, kind);
    else if ((kind >= MS_CSH_MODIFY_CONF_A && kind <= MS_CSH_MODIFY_CONF_B_INACTIVE_SDP) ||
             (kind >= MS_CSH_MODIFY_CONF_A_SDP_MOH && kind <= MS_CSH_MODIFY_CONF_B_SDP_MOH_HOLD))
        n = buildModify(data, kind, mode);
    else if (kind == MS_CSH_DELETE_CONF_A || kind == MS_CSH_DELETE_CONF_B) {
        removeItem(itemAt(data, 0), kind, isBSide(kind) ? 1 : 0, true);
        n = 1;
    } else if (kind == MS_CSH_STOP_MOH) {
        head(itemAt(data, 0), CSH_MS_TYPE_STOP_PLAY, kind, true);
        n = 1;
    } else if (kind >= MS_CSH_RELEASE_CONF && kind <= MS_CSH_RELEASE_CONF_RESTART_B)
        n = buildRelease(data, kind, responseRequired);
    else {
        CSH_TRACE_ERROR("Wrong svcIndex %s", CshMSReqToStr(kind));
        return 0;
    }
    // The count goes in front of the items once it is known, one or two depending on the ports
    // being released.
    if (n > 0) put32(data, 0, n);
    return n;
}

bool SendMediaServerReq(UceDistributor* distributor, eMSReqIndex kind, bool responseRequired, eMSConnMode mode)
{
    UceEventHandle<UceCallEvent> ev;
    // The request is built straight into the data of the new event. When there is nothing to send,
    // the function leaves before an id or owner is set, and the event is not raised.
    if (BuildMediaServerReq(ev->get_data(), kind, responseRequired, mode) == 0) return false;
    ev->set_event_id(EvUCEMediaSrvrReq);
    ev->set_owner_model_id(CSH_MSS);
    const uint8_t* data = ev->get_data();
    CSH_TRACE("Raising EvUCEMediaSrvrReq with m_type %d", get32(data, CSH_MS_ITEMS_AT + CshMsItem::kType));
    CSH_TRACE("And gw index %d", CshPCData->m_gwIndex);
    const bool raised = ev.raise_event_on_distr(distributor) == 0;
    CSH_TRACE("Raising event  %s to model %d ---> %s", CshMSReqToStr(kind), static_cast<int>(CSH_MSS),
              raised ? "true" : "false");
    return raised;
}

void StoreCnfFromMSResp(const UceCallEvent& answer)
{
    const auto resp = answer.data_as<sMediaSrvrResp>();
    CshPCData->m_gwIndex = resp.m_gwIndex;
    std::memcpy(CshPCData->m_gwCircuitId, resp.m_gwCircuitId, sizeof resp.m_gwCircuitId);
    // The last byte is forced to zero, so the stored id is a terminated string even if the
    // answer's field was full.
    CshPCData->m_gwCircuitId[sizeof CshPCData->m_gwCircuitId - 1] = '\0';
    CshPCData.setOwnCnf(true);
}

// Keeps what the later answer needs: the requester's own index, its model and the side.
// SendResponseToMOH uses the first two up.
void StoreMOHRequestData(const uint8_t* item)
{
    CshPCData->m_mohReqIndex = get32(item, CshMsItem::kIndex);
    CshPCData->m_mohRequestor = get32(item, CshMsItem::kRequester);
    CshPCData->m_mohSide = get32(item, kMohSideAt);
}

void StoreMOHResponseData(const sMediaSrvrResp& answer) { CshPCData->m_mohResp = answer; }

void RestoreMOHResponseData(sMediaSrvrResp& answer)
{
    // Index 0 stands for no request on record and leaves the answer unchanged. Otherwise the
    // requester's index replaces the one in the answer, once only, because the record is cleared
    // with it.
    if (CshPCData->m_mohReqIndex == 0) return;
    answer.m_serviceIndex = CshPCData->m_mohReqIndex;
    CshPCData->m_mohReqIndex = 0;
}

void CreateMOHResponseFailedData(sMediaSrvrResp& answer)
{
    answer.m_respKind = 1;
    answer.m_errorCode = CshErrMohFailed;
    answer.m_success = 0;
}

// The answer is taken by value, so putting the requester's index into it does not alter the
// caller's copy. The requester on record is cleared whether or not the event was raised.
void SendResponseToMOH(sMediaSrvrResp answer, UceDistributor* distributor)
{
    const int32_t requester = CshPCData->m_mohRequestor;
    RestoreMOHResponseData(answer);
    if (CshRaiseEvent(distributor, EvUCEMediaSrvrResp, requester, &answer, sizeof answer))
        CSH_TRACE("Send response for playing MOH to model %d", requester);
    CshPCData->m_mohRequestor = 0;
}

void SendResponseToMOH(const UceCallEvent& answer, UceDistributor* distributor)
{
    SendResponseToMOH(answer.data_as<sMediaSrvrResp>(), distributor);
}
