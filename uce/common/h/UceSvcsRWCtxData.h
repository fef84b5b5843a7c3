// Services' per-call data: a 40-byte block of the call record that says which
// services hold data for the call (a 64-bit presence mask), names the
// services' own store context (type 87) and holds the address of their
// in-memory data (an address of the process that stored it).
#pragma once

#include <cstdint>

#include "UceBaseMsg.h"

// The service host frees the services' resources of a services context
// before it is deleted; installed by the service host.
extern void (*g_uceFreeSvcsRWCtxResources)(const uint8_t* contextName, int nameLength);

class cSvcsRWCtxData
{
public:
    cSvcsRWCtxData();

    bool isSvcsRWCtxValid() const;
    bool isSvcsRWCtxInvalid() const { return m_presence == 0; }
    void setSvcsRWCtxInValid();
    void setSvcPresence(uint64_t bits);
    void resetSvcPresence(uint64_t bits);
    bool isSvcPresent(uint64_t bits) const;
    const sCommonContextId* getSvcsRWCtxId() const { return &m_ctxId; }
    void setSvcsCtxId(const sCommonContextId& id) { m_ctxId = id; }
    void* getSvcsDataPtr() const { return m_data; }
    void setSvcsDataPtr(void* data) { m_data = data; }
    // Deletes the services' store context; the block becomes invalid.
    void deleteFromVyt();
    // Clears everything (a new call).
    void reset();

private:
    uint64_t m_presence;
    sCommonContextId m_ctxId;
    uint32_t m_reserved;
    void* m_data;
};
static_assert(sizeof(cSvcsRWCtxData) == 40);
