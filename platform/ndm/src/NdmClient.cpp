// The number-pool client's life cycle.
#include "NdmClient.h"

// Only stores the two settings and a started flag; terminate clears just the flag.
bool NdmClient::initialize(bool threaded, bool commitActive)
{
    m_threaded = threaded;
    m_commitActive = commitActive;
    m_initialized = true;
    return true;
}

void NdmClient::terminate() { m_initialized = false; }
