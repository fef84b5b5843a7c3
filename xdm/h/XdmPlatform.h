// XDM::XdmPlatform: the provisioning code's platform adapter. Here: the
// process counters that the database and translation servers, the handler
// and the models add to (database accesses, translation-table changes,
// commands and errors). One object per process or client; used by one
// thread at a time.
#pragma once

#include <cstdint>

namespace XDM
{
class XdmPlatform
{
public:
    XdmPlatform() = default;
    virtual ~XdmPlatform() = default;

    // Add n to a counter; no result, no failure.
    void addCommandCount(int32_t n) { m_commands += n; }
    void addErrorCount(int32_t n) { m_errors += n; }
    void addDatabaseAccessCount(int32_t n) { m_databaseAccesses += n; }
    void addTranslationAccessCount(int32_t n) { m_translationAccesses += n; }

    int64_t getCommandCount() const { return m_commands; }
    int64_t getErrorCount() const { return m_errors; }
    int64_t getDatabaseAccessCount() const { return m_databaseAccesses; }
    int64_t getTranslationAccessCount() const { return m_translationAccesses; }

private:
    int64_t m_commands = 0;
    int64_t m_errors = 0;
    int64_t m_databaseAccesses = 0;
    int64_t m_translationAccesses = 0;
};
} // namespace XDM
