// The operations of calldoctor that change something: removing contexts
// (one, all of a type, the hunt-group contexts whose call is gone), creating
// empty contexts for tests, sending the call detail record of every call
// context, and tearing a call down with RELEASE messages to the call engine
// and to the A side's signalling manager. Every platform failure is printed
// and the walk goes on with the next name.
#pragma once

#include "UceRelease.h"
#include "VytCtx.h"

#include <cstdint>

class cUceRWCallContext;

namespace cd
{
constexpr int CD_MAX_CREATE = 10000;
constexpr std::int32_t CD_TEARDOWN_REASON = 18;  // no reason given
constexpr std::int32_t CD_TEARDOWN_CAUSE = 42;   // switching equipment congestion

void RemoveOneCtx(std::int32_t type, const void* name, int nameLength);
void RemoveCtxOfCertainType(std::int32_t type);
// For the types 98..103: removes the contexts whose call context (the same
// name with first byte 0xFF) no longer exists.
void RemoveMlhgAdditionalCtx(std::int32_t type);
void createCtx(int count, std::int32_t type, const VytCtxContextAttr& attr);
void createUCECtx(int count, std::int32_t lifespan);
void closeUceCtx();

// The RELEASE that the tear-down sends, from `source` to `dest`.
void buildTeardownRelease(cUceRelease& rel, const sCommonContextId& source, const sCommonContextId& dest,
                          const char* engineAlias);
void TeardownCall(const cUceRWCallContext& ctx, const unsigned char* name);
} // namespace cd
