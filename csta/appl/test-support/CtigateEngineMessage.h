// Test helper: an engine message (a flattened event or response) wrapped as
// the engine's transport hands it to ctigate's stages.
#pragma once

#include "CstaContainers.h"
#include "CstaMessage.h"

#include <cstdint>

// Gives m a wrapper of the type whose payload is flat (which must outlive
// the message's handling); the wrapper, owned by m, is returned for what
// the stage writes into it (the call context id).
inline tsMessageWrapper* CtigateWrapEngineMessage(cMessage& m, int32_t type, VArray& flat)
{
    auto* w = new tsMessageWrapper();
    m.SetData(new tsMessageWrapperParameter(w), sizeof(tsMessageWrapper));
    w->m_msgType = type;
    w->m_payload = flat.GetBaseAddr();
    w->m_payloadLength = static_cast<int32_t>(flat.UsedBufferSize());
    return w;
}
