// Switching digest authentication on or off by configuration.
#include "sipAuthInfo.h"
#include "sipCmnControl.h"
#include "sipCmnTraceAt.h"

void cSipCmnControl::setAuthEnabled(bool on)
{
    // Switched off: nonces issued while it was on must not be honoured when
    // it is switched on again; every key leaves the table (the sweep
    // destroys the entries as they expire).
    if (m_authEnabled && !on)
        cleanUpAuthHashTable(false, 0, 0);
    m_authEnabled = on;
    sipCmnTrace(SIPCMN_TRC_DETAIL, "[%s_%d] m_authEnabled returning %d", "src/sipCmnControl", __LINE__, on ? 1 : 0);
}
