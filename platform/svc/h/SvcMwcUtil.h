// The original SDP of a call's side, kept in the call's common services
// data while a service (a monitoring conference, for one) changes the
// side's media, and put back when it is done. Inline: they read the call
// engine's current call context, which only the engine's process holds.
#pragma once

#include <cstring>

#include "SvcServicesContext.h"
#include "UceMultiWayCallInfo.h"
#include "cUceRWCallContext.h"

namespace SvcMwcUtil
{
// Saves side 0 or 1's current SDP of the call context into `data`. With
// `overwrite` false an SDP saved before is kept: the original is the one
// before the first change. False for another side or without an SDP.
inline bool saveOrigSdpInSvcCtx(sCmnPcData& data, int side, bool overwrite)
{
    if ((side != 0 && side != 1) || UceRWcontext == nullptr)
        return false;
    if (data.m_origSdpSaved[side] != 0 && !overwrite)
        return true;
    const cSdpNegotiator* sdp = UceRWcontext->getSdpNegotiatorPtr(side);
    if (sdp == nullptr)
        return false;
    data.m_origSdp[side] = *sdp;
    data.m_origSdpSaved[side] = 1;
    return true;
}

// Puts the SDP saved for side 0 or 1 back into the call context; false
// when none was saved.
inline bool restoreOrigSdpToUceCtx(const sCmnPcData& data, int side)
{
    if ((side != 0 && side != 1) || UceRWcontext == nullptr || data.m_origSdpSaved[side] == 0)
        return false;
    return UceRWcontext->setSdpNegotiator(data.m_origSdp[side], side) == 1;
}

// The conference offer kept for the side (the conference's leg 1 faces
// side A, its leg 0 side B) becomes the side's SDP of the call context;
// false for another side or when the context cannot take it.
inline bool updateUceCtxWithConfSdp(const cServicesContext& services, int side)
{
    if ((side != 0 && side != 1) || UceRWcontext == nullptr)
        return false;
    sCmnPcData data;
    services.getCmnPcData(data);
    return UceRWcontext->setSdpNegotiator(data.m_confSdp[side == 0 ? 1 : 0], side) == 1;
}

// An empty multi-way call information record.
inline void initializeMwci(sUceMWCInfo& info)
{
    std::memset(static_cast<void*>(&info), 0, sizeof info);
}
}  // namespace SvcMwcUtil
