// Switching digest authentication on or off by configuration.
#include "sipAuthInfo.h"
#include "sipCmnControl.h"

void cSipCmnControl::setAuthEnabled(bool on)
{
    const bool changed = on != m_authEnabled;
    m_authEnabled = on;
    // Nonces issued under the previous setting must not be honoured: every
    // key leaves the table (the sweep destroys the entries as they expire).
    if (changed)
        cleanUpAuthHashTable(false, 0, 0);
}
