// Whether an alias names one of this node's call engines: an engine
// instance ("uce1" to "uce4") or its backup alias ("ucebk1" to "ucebk4"), or
// the engine's own alias names. The comparison is exact: "uce20" or "uce2x"
// is no engine of the node although it begins like one. Services that must
// tell a leg served by an engine of this node (a merged leg) from one of a
// signalling manager use it instead of comparing prefixes.
#pragma once

#include <cstddef>

// `alias`: a NUL-terminated text, or a 16-character alias field (`size` 16)
// that need not be terminated. False for null, empty or longer texts.
bool uceIsOwnEngineAlias(const char* alias, std::size_t size = 16);
