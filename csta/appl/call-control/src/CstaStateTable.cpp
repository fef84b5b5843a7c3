// The call state machine's table: one row table per connection state, each
// ended by the default row (event 58, CstaHandleUnexpected), and the state
// table over them. Checked when the program is built: every row table ends
// with its default row, no event is listed twice in one state, and each has
// the number of rows the call model gives it.
#include "CtigateFsm.h"

#include "CstaCallContext.h"
#include "CtigateEvent.h"

namespace
{
// The engine calls handlers through void pointers; each row casts back.
template <tCtigateHandler H>
int Row(void* event, void* ctx)
{
    return H(static_cast<cCtigateEvent*>(event), static_cast<cCstaCallContext*>(ctx));
}

#define CTIGATE_ROW(ev, handler) sStateEvent(ev, &Row<handler>)
#define CTIGATE_DEFAULT_ROW sStateEvent(CTIGATE_DEFAULT_EVENT, &Row<CstaHandleUnexpected>)

constexpr sStateEvent CstaNullTbl[] = {
    CTIGATE_ROW(0, CstaHandleInitiated),
    CTIGATE_ROW(1, CstaHandleOriginated),
    CTIGATE_ROW(2, CstaHandleDelivered),
    CTIGATE_ROW(3, CstaHandleConnected),
    CTIGATE_ROW(4, CstaHandleFailed),
    CTIGATE_ROW(5, CstaHandleConnectionCleared),
    CTIGATE_ROW(6, CstaHandleNetworkReached),
    CTIGATE_ROW(7, CstaHandleDiverted),
    CTIGATE_ROW(8, CstaHandleHold),
    CTIGATE_ROW(9, CstaHandleConnected),
    CTIGATE_ROW(10, CstaHandleTransferred),
    CTIGATE_ROW(11, CstaHandleConferenced),
    CTIGATE_ROW(12, CstaHandleQueued),
    CTIGATE_ROW(13, CstaHandleCstaResponse),
    CTIGATE_ROW(15, CstaHandleCallInformation),
    CTIGATE_ROW(18, CstaHandleDelivered),
    CTIGATE_ROW(19, CstaHandleConnected),
    CTIGATE_ROW(20, CstaHandleFailed),
    CTIGATE_ROW(21, CstaHandleConnectionCleared),
    CTIGATE_ROW(23, CstaHandleDiverted),
    CTIGATE_ROW(24, CstaHandleHold),
    CTIGATE_ROW(25, CstaHandleConnected),
    CTIGATE_ROW(26, CstaHandleTransferred),
    CTIGATE_ROW(27, CstaHandleConferenced),
    CTIGATE_ROW(30, CstaHandleCallInformation),
    CTIGATE_ROW(32, CstaRequestMakeCall),
    CTIGATE_ROW(33, CstaRequestClearConnection),
    CTIGATE_ROW(39, CstaRequestDeflect),
    CTIGATE_ROW(56, CstaHandleOffered),
    CTIGATE_ROW(57, CstaRequestPickupCall),
    CTIGATE_ROW(60, CstaRequestJoinCall),
    CTIGATE_ROW(62, CstaHandleCallBack),
    CTIGATE_ROW(63, CstaRequestCallBackNonCallRelated),
    CTIGATE_ROW(65, CstaHandleServiceCompletionFailure),
    CTIGATE_DEFAULT_ROW,
};
static_assert(actionTableIsValid(CstaNullTbl, CTIGATE_DEFAULT_EVENT));
static_assert(sizeof CstaNullTbl / sizeof CstaNullTbl[0] == 35);

constexpr sStateEvent CstaInitiatedTbl[] = {
    CTIGATE_ROW(0, CstaHandleInitiated),
    CTIGATE_ROW(1, CstaHandleOriginated),
    CTIGATE_ROW(3, CstaHandleConnected),
    CTIGATE_ROW(4, CstaHandleFailed),
    CTIGATE_ROW(5, CstaHandleConnectionCleared),
    CTIGATE_ROW(6, CstaHandleNetworkReached),
    CTIGATE_ROW(8, CstaHandleHold),
    CTIGATE_ROW(11, CstaHandleConferenced),
    CTIGATE_ROW(12, CstaHandleQueued),
    CTIGATE_ROW(13, CstaHandleCstaResponse),
    CTIGATE_ROW(16, CstaHandleInitiated),
    CTIGATE_ROW(18, CstaHandleDelivered),
    CTIGATE_ROW(19, CstaHandleConnected),
    CTIGATE_ROW(20, CstaHandleFailed),
    CTIGATE_ROW(21, CstaHandleConnectionCleared),
    CTIGATE_ROW(33, CstaRequestClearConnection),
    CTIGATE_ROW(34, CstaRequestAnswer),
    CTIGATE_ROW(37, CstaRequestReconnect),
    CTIGATE_ROW(62, CstaHandleCallBack),
    CTIGATE_DEFAULT_ROW,
};
static_assert(actionTableIsValid(CstaInitiatedTbl, CTIGATE_DEFAULT_EVENT));
static_assert(sizeof CstaInitiatedTbl / sizeof CstaInitiatedTbl[0] == 20);

constexpr sStateEvent CstaAlertingTbl[] = {
    CTIGATE_ROW(2, CstaHandleDelivered),
    CTIGATE_ROW(3, CstaHandleConnected),
    CTIGATE_ROW(4, CstaHandleFailed),
    CTIGATE_ROW(5, CstaHandleConnectionCleared),
    CTIGATE_ROW(7, CstaHandleDiverted),
    CTIGATE_ROW(12, CstaHandleQueued),
    CTIGATE_ROW(13, CstaHandleCstaResponse),
    CTIGATE_ROW(18, CstaHandleDelivered),
    CTIGATE_ROW(19, CstaHandleConnected),
    CTIGATE_ROW(20, CstaHandleFailed),
    CTIGATE_ROW(21, CstaHandleConnectionCleared),
    CTIGATE_ROW(23, CstaHandleDiverted),
    CTIGATE_ROW(26, CstaHandleTransferred),
    CTIGATE_ROW(30, CstaHandleCallInformation),
    CTIGATE_ROW(33, CstaRequestClearConnection),
    CTIGATE_ROW(34, CstaRequestAnswer),
    CTIGATE_ROW(37, CstaRequestReconnect),
    CTIGATE_ROW(38, CstaRequestAnswer),
    CTIGATE_ROW(39, CstaRequestDeflect),
    CTIGATE_ROW(56, CstaHandleOffered),
    CTIGATE_ROW(64, CstaRequestAssociateData),
    CTIGATE_DEFAULT_ROW,
};
static_assert(actionTableIsValid(CstaAlertingTbl, CTIGATE_DEFAULT_EVENT));
static_assert(sizeof CstaAlertingTbl / sizeof CstaAlertingTbl[0] == 22);

constexpr sStateEvent CstaConnectedTbl[] = {
    CTIGATE_ROW(0, CstaHandleInitiated),
    CTIGATE_ROW(1, CstaHandleOriginated),
    CTIGATE_ROW(2, CstaHandleDelivered),
    CTIGATE_ROW(3, CstaHandleConnected),
    CTIGATE_ROW(4, CstaHandleFailed),
    CTIGATE_ROW(5, CstaHandleConnectionCleared),
    CTIGATE_ROW(6, CstaHandleNetworkReached),
    CTIGATE_ROW(7, CstaHandleDiverted),
    CTIGATE_ROW(8, CstaHandleHold),
    CTIGATE_ROW(9, CstaHandleConnected),
    CTIGATE_ROW(10, CstaHandleTransferred),
    CTIGATE_ROW(11, CstaHandleConferenced),
    CTIGATE_ROW(12, CstaHandleQueued),
    CTIGATE_ROW(13, CstaHandleCstaResponse),
    CTIGATE_ROW(14, CstaHandleDigitsGenerated),
    CTIGATE_ROW(15, CstaHandleCallInformation),
    CTIGATE_ROW(16, CstaHandleInitiated),
    CTIGATE_ROW(18, CstaHandleDelivered),
    CTIGATE_ROW(19, CstaHandleConnected),
    CTIGATE_ROW(20, CstaHandleFailed),
    CTIGATE_ROW(21, CstaHandleConnectionCleared),
    CTIGATE_ROW(22, CstaHandleNetworkReached),
    CTIGATE_ROW(23, CstaHandleDiverted),
    CTIGATE_ROW(24, CstaHandleHold),
    CTIGATE_ROW(25, CstaHandleConnected),
    CTIGATE_ROW(26, CstaHandleTransferred),
    CTIGATE_ROW(27, CstaHandleConferenced),
    CTIGATE_ROW(30, CstaHandleCallInformation),
    CTIGATE_ROW(31, CstaHandleDigitsGenerated),
    CTIGATE_ROW(33, CstaRequestClearConnection),
    CTIGATE_ROW(35, CstaRequestHold),
    CTIGATE_ROW(37, CstaRequestReconnect),
    CTIGATE_ROW(38, CstaRequestAlternate),
    CTIGATE_ROW(39, CstaRequestDeflect),
    CTIGATE_ROW(40, CstaRequestConsult),
    CTIGATE_ROW(41, CstaRequestTransfer),
    CTIGATE_ROW(42, CstaRequestConference),
    CTIGATE_ROW(45, CstaRequestGenerateDigits),
    CTIGATE_ROW(46, CstaRequestChangeConnectionInformation),
    CTIGATE_ROW(47, CstaRequestSingleStepTransfer),
    CTIGATE_ROW(55, CstaHandleOffered),
    CTIGATE_ROW(56, CstaHandleOffered),
    CTIGATE_ROW(61, CstaRequestCallbackCallRelated),
    CTIGATE_ROW(62, CstaHandleCallBack),
    CTIGATE_ROW(64, CstaRequestAssociateData),
    CTIGATE_ROW(65, CstaHandleServiceCompletionFailure),
    CTIGATE_DEFAULT_ROW,
};
static_assert(actionTableIsValid(CstaConnectedTbl, CTIGATE_DEFAULT_EVENT));
static_assert(sizeof CstaConnectedTbl / sizeof CstaConnectedTbl[0] == 47);

constexpr sStateEvent CstaFailedTbl[] = {
    CTIGATE_ROW(2, CstaHandleDelivered),
    CTIGATE_ROW(3, CstaHandleConnected),
    CTIGATE_ROW(4, CstaHandleFailed),
    CTIGATE_ROW(5, CstaHandleConnectionCleared),
    CTIGATE_ROW(7, CstaHandleDiverted),
    CTIGATE_ROW(12, CstaHandleQueued),
    CTIGATE_ROW(13, CstaHandleCstaResponse),
    CTIGATE_ROW(18, CstaHandleDelivered),
    CTIGATE_ROW(19, CstaHandleConnected),
    CTIGATE_ROW(21, CstaHandleConnectionCleared),
    CTIGATE_ROW(23, CstaHandleDiverted),
    CTIGATE_ROW(33, CstaRequestClearConnection),
    CTIGATE_ROW(37, CstaRequestReconnect),
    CTIGATE_ROW(39, CstaRequestDeflect),
    CTIGATE_ROW(56, CstaHandleOffered),
    CTIGATE_DEFAULT_ROW,
};
static_assert(actionTableIsValid(CstaFailedTbl, CTIGATE_DEFAULT_EVENT));
static_assert(sizeof CstaFailedTbl / sizeof CstaFailedTbl[0] == 16);

constexpr sStateEvent CstaHoldTbl[] = {
    CTIGATE_ROW(0, CstaHandleInitiated),
    CTIGATE_ROW(1, CstaHandleOriginated),
    CTIGATE_ROW(2, CstaHandleDelivered),
    CTIGATE_ROW(3, CstaHandleConnected),
    CTIGATE_ROW(4, CstaHandleFailed),
    CTIGATE_ROW(5, CstaHandleConnectionCleared),
    CTIGATE_ROW(7, CstaHandleDiverted),
    CTIGATE_ROW(8, CstaHandleHold),
    CTIGATE_ROW(9, CstaHandleConnected),
    CTIGATE_ROW(10, CstaHandleTransferred),
    CTIGATE_ROW(11, CstaHandleConferenced),
    CTIGATE_ROW(12, CstaHandleQueued),
    CTIGATE_ROW(13, CstaHandleCstaResponse),
    CTIGATE_ROW(15, CstaHandleCallInformation),
    CTIGATE_ROW(18, CstaHandleDelivered),
    CTIGATE_ROW(19, CstaHandleConnected),
    CTIGATE_ROW(20, CstaHandleFailed),
    CTIGATE_ROW(21, CstaHandleConnectionCleared),
    CTIGATE_ROW(23, CstaHandleDiverted),
    CTIGATE_ROW(24, CstaHandleHold),
    CTIGATE_ROW(25, CstaHandleConnected),
    CTIGATE_ROW(26, CstaHandleTransferred),
    CTIGATE_ROW(27, CstaHandleConferenced),
    CTIGATE_ROW(30, CstaHandleCallInformation),
    CTIGATE_ROW(33, CstaRequestClearConnection),
    CTIGATE_ROW(36, CstaRequestRetrieve),
    CTIGATE_ROW(37, CstaRequestReconnect),
    CTIGATE_ROW(38, CstaRequestAlternate),
    CTIGATE_ROW(39, CstaRequestDeflect),
    CTIGATE_ROW(40, CstaRequestConsult),
    CTIGATE_ROW(41, CstaRequestTransfer),
    CTIGATE_ROW(42, CstaRequestConference),
    CTIGATE_ROW(46, CstaRequestChangeConnectionInformation),
    CTIGATE_ROW(47, CstaRequestSingleStepTransfer),
    CTIGATE_ROW(55, CstaHandleOffered),
    CTIGATE_ROW(56, CstaHandleOffered),
    CTIGATE_ROW(65, CstaHandleServiceCompletionFailure),
    CTIGATE_DEFAULT_ROW,
};
static_assert(actionTableIsValid(CstaHoldTbl, CTIGATE_DEFAULT_EVENT));
static_assert(sizeof CstaHoldTbl / sizeof CstaHoldTbl[0] == 38);

constexpr sStateEvent CstaQueuedTbl[] = {
    CTIGATE_ROW(2, CstaHandleDelivered),
    CTIGATE_ROW(3, CstaHandleConnected),
    CTIGATE_ROW(4, CstaHandleFailed),
    CTIGATE_ROW(5, CstaHandleConnectionCleared),
    CTIGATE_ROW(7, CstaHandleDiverted),
    CTIGATE_ROW(10, CstaHandleTransferred),
    CTIGATE_ROW(11, CstaHandleConferenced),
    CTIGATE_ROW(12, CstaHandleQueued),
    CTIGATE_ROW(13, CstaHandleCstaResponse),
    CTIGATE_ROW(18, CstaHandleDelivered),
    CTIGATE_ROW(19, CstaHandleConnected),
    CTIGATE_ROW(20, CstaHandleFailed),
    CTIGATE_ROW(21, CstaHandleConnectionCleared),
    CTIGATE_ROW(23, CstaHandleDiverted),
    CTIGATE_ROW(26, CstaHandleTransferred),
    CTIGATE_ROW(27, CstaHandleConferenced),
    CTIGATE_ROW(30, CstaHandleCallInformation),
    CTIGATE_ROW(33, CstaRequestClearConnection),
    CTIGATE_ROW(34, CstaRequestAnswer),
    CTIGATE_ROW(37, CstaRequestReconnect),
    CTIGATE_ROW(39, CstaRequestDeflect),
    CTIGATE_ROW(56, CstaHandleOffered),
    CTIGATE_DEFAULT_ROW,
};
static_assert(actionTableIsValid(CstaQueuedTbl, CTIGATE_DEFAULT_EVENT));
static_assert(sizeof CstaQueuedTbl / sizeof CstaQueuedTbl[0] == 23);

constexpr sStateEvent CstaOfferedTbl[] = {
    CTIGATE_ROW(2, CstaHandleDelivered),
    CTIGATE_ROW(3, CstaHandleConnected),
    CTIGATE_ROW(4, CstaHandleFailed),
    CTIGATE_ROW(5, CstaHandleConnectionCleared),
    CTIGATE_ROW(7, CstaHandleDiverted),
    CTIGATE_ROW(12, CstaHandleQueued),
    CTIGATE_ROW(13, CstaHandleCstaResponse),
    CTIGATE_ROW(18, CstaHandleDelivered),
    CTIGATE_ROW(19, CstaHandleConnected),
    CTIGATE_ROW(20, CstaHandleFailed),
    CTIGATE_ROW(21, CstaHandleConnectionCleared),
    CTIGATE_ROW(23, CstaHandleDiverted),
    CTIGATE_ROW(26, CstaHandleTransferred),
    CTIGATE_ROW(30, CstaHandleCallInformation),
    CTIGATE_ROW(33, CstaRequestClearConnection),
    CTIGATE_ROW(39, CstaRequestDeflect),
    CTIGATE_ROW(54, CstaRequestAccept),
    CTIGATE_DEFAULT_ROW,
};
static_assert(actionTableIsValid(CstaOfferedTbl, CTIGATE_DEFAULT_EVENT));
static_assert(sizeof CstaOfferedTbl / sizeof CstaOfferedTbl[0] == 18);

constexpr sStateEvent CstaHeldConnectedTbl[] = {
    CTIGATE_ROW(0, CstaHandleInitiated),
    CTIGATE_ROW(1, CstaHandleOriginated),
    CTIGATE_ROW(2, CstaHandleDelivered),
    CTIGATE_ROW(3, CstaHandleConnected),
    CTIGATE_ROW(4, CstaHandleFailed),
    CTIGATE_ROW(5, CstaHandleConnectionCleared),
    CTIGATE_ROW(6, CstaHandleNetworkReached),
    CTIGATE_ROW(7, CstaHandleDiverted),
    CTIGATE_ROW(8, CstaHandleHold),
    CTIGATE_ROW(9, CstaHandleConnected),
    CTIGATE_ROW(10, CstaHandleTransferred),
    CTIGATE_ROW(11, CstaHandleConferenced),
    CTIGATE_ROW(12, CstaHandleQueued),
    CTIGATE_ROW(13, CstaHandleCstaResponse),
    CTIGATE_ROW(14, CstaHandleDigitsGenerated),
    CTIGATE_ROW(15, CstaHandleCallInformation),
    CTIGATE_ROW(18, CstaHandleDelivered),
    CTIGATE_ROW(19, CstaHandleConnected),
    CTIGATE_ROW(20, CstaHandleFailed),
    CTIGATE_ROW(21, CstaHandleConnectionCleared),
    CTIGATE_ROW(23, CstaHandleDiverted),
    CTIGATE_ROW(24, CstaHandleHold),
    CTIGATE_ROW(25, CstaHandleConnected),
    CTIGATE_ROW(26, CstaHandleTransferred),
    CTIGATE_ROW(27, CstaHandleConferenced),
    CTIGATE_ROW(30, CstaHandleCallInformation),
    CTIGATE_ROW(31, CstaHandleDigitsGenerated),
    CTIGATE_ROW(33, CstaRequestClearConnection),
    CTIGATE_ROW(35, CstaRequestHold),
    CTIGATE_ROW(37, CstaRequestReconnect),
    CTIGATE_ROW(38, CstaRequestAlternate),
    CTIGATE_ROW(39, CstaRequestDeflect),
    CTIGATE_ROW(40, CstaRequestConsult),
    CTIGATE_ROW(42, CstaRequestConference),
    CTIGATE_ROW(45, CstaRequestGenerateDigits),
    CTIGATE_ROW(46, CstaRequestChangeConnectionInformation),
    CTIGATE_ROW(47, CstaRequestSingleStepTransfer),
    CTIGATE_ROW(55, CstaHandleOffered),
    CTIGATE_ROW(56, CstaHandleOffered),
    CTIGATE_ROW(61, CstaRequestCallbackCallRelated),
    CTIGATE_ROW(62, CstaHandleCallBack),
    CTIGATE_ROW(65, CstaHandleServiceCompletionFailure),
    CTIGATE_DEFAULT_ROW,
};
static_assert(actionTableIsValid(CstaHeldConnectedTbl, CTIGATE_DEFAULT_EVENT));
static_assert(sizeof CstaHeldConnectedTbl / sizeof CstaHeldConnectedTbl[0] == 43);

constexpr sStateEvent CstaHoldOnHeldTbl[] = {
    CTIGATE_ROW(0, CstaHandleInitiated),
    CTIGATE_ROW(1, CstaHandleOriginated),
    CTIGATE_ROW(2, CstaHandleDelivered),
    CTIGATE_ROW(3, CstaHandleConnected),
    CTIGATE_ROW(4, CstaHandleFailed),
    CTIGATE_ROW(5, CstaHandleConnectionCleared),
    CTIGATE_ROW(7, CstaHandleDiverted),
    CTIGATE_ROW(8, CstaHandleHold),
    CTIGATE_ROW(9, CstaHandleConnected),
    CTIGATE_ROW(10, CstaHandleTransferred),
    CTIGATE_ROW(11, CstaHandleConferenced),
    CTIGATE_ROW(12, CstaHandleQueued),
    CTIGATE_ROW(13, CstaHandleCstaResponse),
    CTIGATE_ROW(15, CstaHandleCallInformation),
    CTIGATE_ROW(18, CstaHandleDelivered),
    CTIGATE_ROW(19, CstaHandleConnected),
    CTIGATE_ROW(20, CstaHandleFailed),
    CTIGATE_ROW(21, CstaHandleConnectionCleared),
    CTIGATE_ROW(23, CstaHandleDiverted),
    CTIGATE_ROW(24, CstaHandleHold),
    CTIGATE_ROW(25, CstaHandleConnected),
    CTIGATE_ROW(26, CstaHandleTransferred),
    CTIGATE_ROW(27, CstaHandleConferenced),
    CTIGATE_ROW(30, CstaHandleCallInformation),
    CTIGATE_ROW(33, CstaRequestClearConnection),
    CTIGATE_ROW(36, CstaRequestRetrieve),
    CTIGATE_ROW(37, CstaRequestReconnect),
    CTIGATE_ROW(38, CstaRequestAlternate),
    CTIGATE_ROW(39, CstaRequestDeflect),
    CTIGATE_ROW(40, CstaRequestConsult),
    CTIGATE_ROW(41, CstaRequestTransfer),
    CTIGATE_ROW(42, CstaRequestConference),
    CTIGATE_ROW(47, CstaRequestSingleStepTransfer),
    CTIGATE_ROW(56, CstaHandleOffered),
    CTIGATE_ROW(65, CstaHandleServiceCompletionFailure),
    CTIGATE_DEFAULT_ROW,
};
static_assert(actionTableIsValid(CstaHoldOnHeldTbl, CTIGATE_DEFAULT_EVENT));
static_assert(sizeof CstaHoldOnHeldTbl / sizeof CstaHoldOnHeldTbl[0] == 36);

#undef CTIGATE_ROW
#undef CTIGATE_DEFAULT_ROW

// In the order the call model lists its states.
constexpr sStateEvent CstaStateTable[] = {
    sStateEvent(CSTA_NULL, CstaNullTbl),
    sStateEvent(CSTA_ALERTING, CstaAlertingTbl),
    sStateEvent(CSTA_FAILED, CstaFailedTbl),
    sStateEvent(CSTA_HOLD, CstaHoldTbl),
    sStateEvent(CSTA_CONNECTED, CstaConnectedTbl),
    sStateEvent(CSTA_QUEUED, CstaQueuedTbl),
    sStateEvent(CSTA_INITIATED, CstaInitiatedTbl),
    sStateEvent(CSTA_OFFERED, CstaOfferedTbl),
    sStateEvent(CSTA_HELDCONNECTED, CstaHeldConnectedTbl),
    sStateEvent(CSTA_HOLDONHELD, CstaHoldOnHeldTbl),
    sStateEvent(STATE_TABLE_END, nullptr),
};
static_assert(stateTableIsValid(CstaStateTable, CTIGATE_DEFAULT_EVENT));

const sStateEvent* rowTableOf(int state)
{
    for (const sStateEvent* row = CstaStateTable; row->key != STATE_TABLE_END; ++row)
        if (row->key == state)
            return row->table;
    return nullptr;
}

// The typed handler behind a row's entry point.
struct sHandlerName
{
    tStateEventHandler entry;
    tCtigateHandler handler;
};
#define CTIGATE_HANDLER(h) sHandlerName{&Row<h>, h}
constexpr sHandlerName g_handlers[] = {
    CTIGATE_HANDLER(CstaHandleCallBack),
    CTIGATE_HANDLER(CstaHandleCallInformation),
    CTIGATE_HANDLER(CstaHandleConferenced),
    CTIGATE_HANDLER(CstaHandleConnected),
    CTIGATE_HANDLER(CstaHandleConnectionCleared),
    CTIGATE_HANDLER(CstaHandleCstaResponse),
    CTIGATE_HANDLER(CstaHandleDelivered),
    CTIGATE_HANDLER(CstaHandleDigitsGenerated),
    CTIGATE_HANDLER(CstaHandleDiverted),
    CTIGATE_HANDLER(CstaHandleFailed),
    CTIGATE_HANDLER(CstaHandleHold),
    CTIGATE_HANDLER(CstaHandleInitiated),
    CTIGATE_HANDLER(CstaHandleNetworkReached),
    CTIGATE_HANDLER(CstaHandleOffered),
    CTIGATE_HANDLER(CstaHandleOriginated),
    CTIGATE_HANDLER(CstaHandleQueued),
    CTIGATE_HANDLER(CstaHandleServiceCompletionFailure),
    CTIGATE_HANDLER(CstaHandleTransferred),
    CTIGATE_HANDLER(CstaHandleUnexpected),
    CTIGATE_HANDLER(CstaRequestAccept),
    CTIGATE_HANDLER(CstaRequestAlternate),
    CTIGATE_HANDLER(CstaRequestAnswer),
    CTIGATE_HANDLER(CstaRequestAssociateData),
    CTIGATE_HANDLER(CstaRequestCallBackNonCallRelated),
    CTIGATE_HANDLER(CstaRequestCallbackCallRelated),
    CTIGATE_HANDLER(CstaRequestChangeConnectionInformation),
    CTIGATE_HANDLER(CstaRequestClearConnection),
    CTIGATE_HANDLER(CstaRequestConference),
    CTIGATE_HANDLER(CstaRequestConsult),
    CTIGATE_HANDLER(CstaRequestDeflect),
    CTIGATE_HANDLER(CstaRequestGenerateDigits),
    CTIGATE_HANDLER(CstaRequestHold),
    CTIGATE_HANDLER(CstaRequestJoinCall),
    CTIGATE_HANDLER(CstaRequestMakeCall),
    CTIGATE_HANDLER(CstaRequestPickupCall),
    CTIGATE_HANDLER(CstaRequestReconnect),
    CTIGATE_HANDLER(CstaRequestRetrieve),
    CTIGATE_HANDLER(CstaRequestSingleStepTransfer),
    CTIGATE_HANDLER(CstaRequestTransfer),
};
#undef CTIGATE_HANDLER
} // namespace

const cStateEventMachine CTIGATEFSM(CstaStateTable, "CTI GATE", CTIGATE_DEFAULT_EVENT);

int CtigateFsmRun(int state, cCtigateEvent* event, cCstaCallContext* ctx)
{
    return CTIGATEFSM.exe(state, event != nullptr ? event->m_eventId : CTIGATE_DEFAULT_EVENT, event, ctx);
}

tCtigateHandler CtigateFsmHandlerOf(int state, int event)
{
    const sStateEvent* table = rowTableOf(state);
    if (table == nullptr)
        return CstaHandleUnexpected;
    const sStateEvent* row = table;
    while (row->key != event && row->key != CTIGATE_DEFAULT_EVENT)
        ++row;
    for (const sHandlerName& h : g_handlers)
        if (h.entry == row->handler)
            return h.handler;
    return CstaHandleUnexpected;
}

int CtigateFsmRowCount(int state)
{
    const sStateEvent* table = rowTableOf(state);
    if (table == nullptr)
        return 0;
    int count = 1;
    for (const sStateEvent* row = table; row->key != CTIGATE_DEFAULT_EVENT; ++row)
        ++count;
    return count;
}
