// The per-application presentation of an event: just before an event goes
// to one application, it is adapted to that application's settings (shared
// bridged appearances, version-8 and emergency private data, consultation on
// hold). A filter never changes the element it is given: where it has
// something to change it works on a copy, which the caller sends and frees.
#pragma once

#include "CstaXml.h"

#include <cstdint>
#include <memory>

class cCtigateEvent;

// The element as connection connHandle should get it: null when the given
// element goes as it is, else the adapted copy. callContextId may be null
// (only the filters that need no context run), event may be null.
std::unique_ptr<cElementBase> filterEvents(const cElementBase& element, int32_t connHandle,
                                           const char* callContextId, cCtigateEvent* event);
