// The road of a received SIP message: the main loop's busy share per window.
#include "sipIntakeRoute.h"

// Adds up the time from each waitEnds to the next waitBegins and, when a window closes, sets
// m_handingOff from its busy percentage.
cSipIntakeRoute gIntakeRoute;

void cSipIntakeRoute::waitEnds(int64_t nowNs)
{
    if (m_windowStart == 0)
        m_windowStart = nowNs;
    m_busySince = nowNs;
}

void cSipIntakeRoute::waitBegins(int64_t nowNs)
{
    if (m_busySince >= 0)
    {
        m_busyNs += nowNs - m_busySince;
        m_busySince = -1;
    }
    if (m_windowStart != 0 && nowNs - m_windowStart >= kWindowNs)
        closeWindow(nowNs);
}

void cSipIntakeRoute::closeWindow(int64_t nowNs)
{
    // A window closes only as a wait begins, so it can outlast kWindowNs; the share uses its real
    // length.
    const int64_t length = nowNs - m_windowStart;
    const int64_t pct = length > 0 ? m_busyNs * 100 / length : 0;
    // A share that meets neither condition leaves the earlier choice standing.
    if (!m_handingOff && pct >= kHandOffPct)
        m_handingOff = true;
    else if (m_handingOff && pct <= kTakeBackPct)
        m_handingOff = false;
    m_windowStart = nowNs;
    m_busyNs = 0;
}
