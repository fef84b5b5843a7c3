// The engines' own connects, behind dalConnect (DalBackend.h).
#pragma once

#include "DalBackend.h"

namespace DAL
{
std::unique_ptr<cDalConnection> dalSqliteConnect(const std::string& path, std::string* error);
std::unique_ptr<cDalConnection> dalPgConnect(const std::string& conninfo, const std::string& passwordFile,
                                             std::string* error);
// A table name the change watch takes: letters, digits (not first) and '_',
// at most 63 characters.
bool dalPlainTableName(const char* table);
} // namespace DAL
