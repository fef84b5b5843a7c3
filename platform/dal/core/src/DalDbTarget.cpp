// Which engine holds the node's database, from the node's settings.
#include "DalBackend.h"
#include "DalDb.h"
#include "DalEngines.h"

#include <cstdlib>
#include <cstring>

namespace DAL
{
namespace
{
std::string setting(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}
} // namespace

sDalDbTarget dalDbTarget()
{
    sDalDbTarget target;
    target.m_conninfo = setting("DAL_DB_URL");
    if (target.m_conninfo.empty())
    {
        target.m_file = dalDbPath();
        return target;
    }
    target.m_engine = eDalEngine::POSTGRES;
    target.m_passwordFile = setting("DAL_DB_PASSWORD_FILE");
    return target;
}

bool dalPlainTableName(const char* table)
{
    if (table == nullptr || *table == '\0' || std::strlen(table) > 63)
        return false;
    for (const char* p = table; *p != '\0'; ++p)
    {
        const char c = *p;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(p != table && c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

std::unique_ptr<cDalConnection> dalConnect(const sDalDbTarget& target, std::string* error)
{
    if (target.m_engine == eDalEngine::POSTGRES)
        return dalPgConnect(target.m_conninfo, target.m_passwordFile, error);
    return dalSqliteConnect(target.m_file, error);
}
} // namespace DAL
