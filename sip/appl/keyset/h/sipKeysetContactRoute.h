// The way to one contact of a keyset line call's pass: through its
// associated proxy chain, or directly; the proxy record the walk left (the
// pass's until the INVITE builder hands it to the dialog).
#pragma once

#include "sipKeysetLineCall.h"
#include "sipProxyData.h"
#include "sipXlaInterface.h"

#include <list>
#include <string>

struct cSipKeysetLineCall::sContactRoute
{
    sipRouteInfo route;
    bool viaProxy = false;
    bool proxyFlag = false;
    std::list<std::string> routes;
    cSipProxyData* proxyData = nullptr;
    sContactRoute() = default;
    sContactRoute(const sContactRoute&) = delete;
    sContactRoute& operator=(const sContactRoute&) = delete;
    ~sContactRoute() { delete proxyData; }
};
