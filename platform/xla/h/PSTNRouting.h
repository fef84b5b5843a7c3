// The routing memory of the routing library: a handle that names the shared
// routing memory by key, size and mode. This node keeps no routing memory of
// its own (routes come from the translation data), so the handle only keeps
// what it was opened with.
#pragma once

#include <cstdint>

class PSTNRouting
{
public:
    // key: memory key; flags: open flags; mode: access mode (e.g. 0666);
    // operation: the shared-memory operation (2 attach or create).
    PSTNRouting(int32_t key, int32_t flags, int32_t mode, int32_t operation)
        : m_key(key), m_flags(flags), m_mode(mode), m_operation(operation)
    {
    }
    PSTNRouting(const PSTNRouting&) = delete;
    PSTNRouting& operator=(const PSTNRouting&) = delete;

    int32_t key() const { return m_key; }
    int32_t flags() const { return m_flags; }
    int32_t mode() const { return m_mode; }
    int32_t operation() const { return m_operation; }
    // 0 when the memory is open (always: there is none to fail), and the
    // reason of a non-zero status.
    int32_t status() const { return 0; }
    const char* reason() const { return ""; }

private:
    int32_t m_key;
    int32_t m_flags;
    int32_t m_mode;
    int32_t m_operation;
};
