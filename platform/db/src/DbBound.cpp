// Bound reads and writes with a bind format: each value's kind is named by
// the caller and checked against the value before anything runs.
#include "WibDatabase.h"

#include <sqlite3.h>

#include <cstring>

namespace
{
// Checks the values against the format ("%g" number, "%d" integer, "%s"
// text) one to one, throwing when they do not match; true when an integer
// is to be bound as a number (the values need re-typing).
bool checkFormat(const char* format, const DBBindList& values)
{
    if (format == nullptr)
        throw SoftwareException(DBSQLLAYER_BAD_STATEMENT, "no bind format");
    bool retype = false;
    std::size_t i = 0;
    for (const char* p = format; *p != '\0'; p += 2)
    {
        if (p[0] != '%' || p[1] == '\0' || i >= values.size())
            throw SoftwareException(DBSQLLAYER_BAD_STATEMENT, "bind format does not match the values");
        const DBBindValue& v = values[i++];
        switch (p[1])
        {
        case 'g':
            if (v.m_kind == DBBindValue::KIND_INT)
                retype = true;
            else if (v.m_kind != DBBindValue::KIND_REAL)
                throw SoftwareException(DBSQLLAYER_BAD_STATEMENT, "bind format %g wants a number");
            break;
        case 'd':
            if (v.m_kind != DBBindValue::KIND_INT)
                throw SoftwareException(DBSQLLAYER_BAD_STATEMENT, "bind format %d wants an integer");
            break;
        case 's':
            if (v.m_kind != DBBindValue::KIND_TEXT && v.m_kind != DBBindValue::KIND_NULL)
                throw SoftwareException(DBSQLLAYER_BAD_STATEMENT, "bind format %s wants a text");
            break;
        default: throw SoftwareException(DBSQLLAYER_BAD_STATEMENT, "unknown bind format");
        }
    }
    if (i != values.size())
        throw SoftwareException(DBSQLLAYER_BAD_STATEMENT, "bind format does not match the values");
    return retype;
}

// The values with the integers of "%g" made numbers, into typed (the
// format checked already).
void retypeValues(const char* format, const DBBindList& values, DBBindList& typed)
{
    typed.reserve(values.size());
    std::size_t i = 0;
    for (const char* p = format; *p != '\0'; p += 2)
    {
        const DBBindValue& v = values[i++];
        if (p[1] == 'g' && v.m_kind == DBBindValue::KIND_INT)
            typed.push_back(DBBindValue::number(static_cast<double>(v.m_int)));
        else
            typed.push_back(v);
    }
}

// The values as the format types them: the caller's own list when they
// match as they are (no copy of their texts), else a re-typed copy.
const DBBindList& typedValues(const char* format, const DBBindList& values, DBBindList& retyped)
{
    if (!checkFormat(format, values))
        return values;
    retypeValues(format, values, retyped);
    return retyped;
}
} // namespace

int SolidODBCDatabase::getWithBindLocal(int module, const char* sql, const DBQueryDescriptor& desc, void* buffer,
                                        const char* bindFormat, const DBBindList& values)
{
    DBBindList retyped;
    const DBBindList& typed = typedValues(bindFormat, values, retyped);
    int rows = 0;
    get(module, sql, desc, buffer, rows, typed);
    return rows;
}

int SolidODBCDatabase::executeWithBindLocal(int module, const char* sql, const char* bindFormat,
                                            const DBBindList& values)
{
    return executeBound(module, sql, bindFormat, values, false);
}

int SolidODBCDatabase::executeKeptWithBindLocal(int module, const char* sql, const char* bindFormat,
                                                const DBBindList& values)
{
    return executeBound(module, sql, bindFormat, values, true);
}

int SolidODBCDatabase::executeBound(int /*module*/, const char* sql, const char* bindFormat, const DBBindList& values,
                                    bool keptText)
{
    DBBindList retyped;
    const DBBindList& typed = typedValues(bindFormat, values, retyped);
    if (onServer())
    {
        // Texts made once are kept by their text on a server.
        std::unique_ptr<sServerStmt> st = prepareOnServer(sql, typed, 0);
        DAL::cDalConnection* db = st->m_db;
        int64_t changes = 0;
        if (!runOnServer(std::move(st), &changes))
            failOnServer(db, DBSQLLAYER_EXECUTION, "execute");
        return static_cast<int>(changes);
    }
    sqlite3_stmt* st = prepare(sql, typed, 0, keptText);
    beginFor(st);
    const int rc = sqlite3_step(st);
    release(st);
    if (rc != SQLITE_DONE)
        fail(DBSQLLAYER_EXECUTION, "execute");
    return sqlite3_changes(handle());
}
