// How the call-service helper library classifies an originating call for
// the services that follow it.
#pragma once

struct cUceSetup;

namespace svcUtility
{
// True when the call was originated while hot desking is active at the
// calling device. This system has no hot-desking service: always false.
bool isHdHomeOriginatedCall();
}  // namespace svcUtility
