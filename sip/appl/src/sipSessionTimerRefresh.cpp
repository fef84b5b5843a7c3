// The session timer's negotiation, refresh and expiry.
#include "sipSessionTimer.h"

#include "sipContextInfo.h"

#include <unistd.h>

cQuvTimer* gSessionTimers = nullptr;

cSipSessionTimer* cSipSessionTimer::getNewSessionTimer(cSipContext* ctx, cSipDialogBase* dialog)
{
    (void)ctx;
    (void)dialog;
    return nullptr;
}

cSipSessionTimer* cSipSessionTimer::verifySessionTimerEnabled(cSipContext* ctx, cSipDialogBase* dialog, cSip* msg,
                                                              bool& ok)
{
    (void)ctx;
    (void)dialog;
    (void)msg;
    ok = true;
    return nullptr;
}

int cSipSessionTimer::getDefaultSessionTimerMin(const cSipContext* ctx)
{
    (void)ctx;
    return 0;
}

bool cSipSessionTimer::startSessionTimerOnNormalOpMode() { return true; }
void cSipSessionTimer::sipConstructSessionTimerInviteHeaders(std::string& headers, cSipContext* ctx)
{
    (void)headers;
    (void)ctx;
}
void cSipSessionTimer::constructSessionExpiresHeader(std::string& text, int interval, int refresher)
{
    (void)text;
    (void)interval;
    (void)refresher;
}
void cSipSessionTimer::constructMinSE(std::string& text, int value)
{
    (void)text;
    (void)value;
}
void cSipSessionTimer::init(cSipContext* ctx, cSipDialogBase* dialog)
{
    (void)dialog;
    m_contextIndex = ctx != nullptr ? ctx->getIndex() : -1;
    m_pid = static_cast<int32_t>(getpid());
}
cSipContext* cSipSessionTimer::getContext() const { return nullptr; }
cSipDialogBase* cSipSessionTimer::getDialog() const { return nullptr; }
void cSipSessionTimer::setDialog(cSipDialogBase* dialog) { (void)dialog; }
bool cSipSessionTimer::processSessionTimerInviteData(cSip*, cSdpNegotiator*) { return true; }
bool cSipSessionTimer::processSessionTimerData(cSip*) { return true; }
bool cSipSessionTimer::processReceivedResponse(cSip*, cSdpNegotiator*) { return true; }
bool cSipSessionTimer::processSessionTimer200OKData(cSip*, cSdpNegotiator*) { return true; }
int cSipSessionTimer::processReceived422Response(cSip*, cSipContext*, cSipDialogBase*) { return 0; }
bool cSipSessionTimer::processSessionRefreshACK() { return true; }
bool cSipSessionTimer::compareSDP(cSdpNegotiator*, bool) { return false; }
void cSipSessionTimer::sipConstructSessionTimerRefreshHeaders(std::string&) {}
void cSipSessionTimer::sipConstructSessionTimerResponseHeaders(int, std::string&) {}
void cSipSessionTimer::sipConstructSessionTimer200OKHeaders(std::string&) {}
void cSipSessionTimer::addSessionTimerHeadersTo422Response(std::string&) {}
int cSipSessionTimer::sipPerformSessionTimerCleanup() { return 0; }
void cSipSessionTimer::sipConstructAndStartSessionTimer(int) {}
void cSipSessionTimer::sipConstructAndReStartSessionTimer() {}
void cSipSessionTimer::sipRestartSessionTimer() {}
void cSipSessionTimer::startSessionExpireTimer() {}
void cSipSessionTimer::stopSessionExpireTimer() {}
void cSipSessionTimer::sipRemoveSessionTimerData(uint32_t) { m_timerId = 0; }
void cSipSessionTimer::sipStartTimerByAddingTimeOutStructure(t_SessionTimerData* rec, int) { delete rec; }
int cSipSessionTimer::sipSessionTimerCalculation(int, int) { return 0; }
void cSipSessionTimer::sipSessionTimerTimeoutCallback(unsigned, unsigned, void*) {}
void cSipSessionTimer::sipHandleSessionTimeoutMsg(sip_msg_struct_t*) {}
int cSipSessionTimer::generateDelay(int increment) { return 10 + increment; }
void cSipSessionTimer::processRefreshTimerTimeout() {}
void cSipSessionTimer::processRefreshTimerTimeoutWithUpdateRequest() {}
void cSipSessionTimer::processRefreshTimerTimeoutWithInviteRequest() {}
bool cSipSessionTimer::processSessionRefreshResponse(cSip*, cSdpNegotiator*) { return true; }
bool cSipSessionTimer::processSessionTimerInvite200OKData(cSip*, cSdpNegotiator*) { return true; }
void cSipSessionTimer::sipMediaNegotiate() {}
void cSipSessionTimer::processSessionTimerCallRelease() {}
bool cSipSessionTimer::processSessionRefreshTXTimeout() { return true; }
bool cSipSessionTimer::processSessionRefreshTransportError() { return true; }
