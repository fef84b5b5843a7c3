// Services to start or stop after the current call-engine message: filled by
// the message intake, executed by the distributor in entry order.
#pragma once

#include <cstdint>

#include "UceSvcStateInfo.h"

constexpr int UCE_SVC_INIT_MAX = 50;

enum eUceSvcAction : int32_t
{
    UCE_SVC_ACTION_NONE = 0,
    UCE_SVC_ACTION_START = 1,
    UCE_SVC_ACTION_STOP = 2,
};

struct sServiceInitEntry
{
    int32_t action;     // eUceSvcAction
    int32_t serviceId;  // service model id
};
static_assert(sizeof(sServiceInitEntry) == 8);

struct sServiceInitList
{
    uint32_t count;  // entries in use, walked 1-based
    sServiceInitEntry entry[UCE_SVC_INIT_MAX];
    sSubSVCData data[UCE_SVC_INIT_MAX];
};
