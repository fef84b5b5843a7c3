// The framework's table configuration.
#include "AucDatabaseConfiguration.h"

#include <cstring>
#include <set>

namespace
{
bool setName(std::string& target, const char* name)
{
    if (name == nullptr || *name == '\0' || std::strlen(name) > AucTableConfiguration::MAXIMUM_NAME)
        return false;
    target = name;
    return true;
}

std::string trimmed(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(' ');
    const std::size_t e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

const char kEmpty[] = "";
} // namespace

bool AucTableConfiguration::prepare(int columns)
{
    if (columns < 1 || columns > MAXIMUM_COLUMNS)
        return false;
    m_prepared = columns;
    m_columns.clear();
    m_descriptor.reset();
    return true;
}

bool AucTableConfiguration::setTableName(const char* name) { return setName(m_table, name); }
bool AucTableConfiguration::setSequenceName(const char* name) { return setName(m_sequence, name); }
bool AucTableConfiguration::setSymbolName(const char* name) { return setName(m_symbol, name); }
bool AucTableConfiguration::setIdName(const char* name) { return setName(m_id, name); }

bool AucTableConfiguration::setTable(const AucTableColumn* columns, int count)
{
    if (columns == nullptr || count != m_prepared || count < 1)
        return false;
    std::vector<sColumn> list;
    std::vector<cDBEntryFormat> format;
    for (int i = 0; i < count; ++i)
    {
        const AucTableColumn& c = columns[i];
        if (c.m_name == nullptr || trimmed(c.m_name).empty() || std::strlen(c.m_name) > MAXIMUM_NAME)
            return false;
        cDBEntryFormat f;
        f.m_width = c.m_size;
        switch (c.m_type)
        {
        case AUC_COLUMN_TEXT: f.m_columnType = DB_COL_TEXT; break;
        case AUC_COLUMN_INTEGER: f.m_columnType = DB_COL_INT32; break;
        case AUC_COLUMN_FLOAT: f.m_columnType = DB_COL_FLOAT; break;
        default: return false;
        }
        format.push_back(f);
        list.push_back(sColumn{c.m_type, c.m_size, c.m_name});
    }
    auto descriptor = std::make_unique<DBQueryDescriptor>();
    try
    {
        descriptor->initialize(format.data(), count);
        for (int i = 0; i < count; ++i)
            descriptor->setDBColumnName(i + 1, list[static_cast<std::size_t>(i)].m_name);
    }
    catch (const SoftwareException&)
    {
        return false;
    }
    m_columns = std::move(list);
    m_descriptor = std::move(descriptor);
    return true;
}

bool AucTableConfiguration::getColumnNames(char* buffer, int size) const
{
    if (buffer == nullptr || size < 1)
        return false;
    std::string text;
    for (const sColumn& c : m_columns)
    {
        if (!text.empty())
            text += ", ";
        text += c.m_name;
    }
    if (text.size() + 1 > static_cast<std::size_t>(size))
    {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

bool AucDatabaseConfiguration::initialize(short count)
{
    if (count < 1 || count > 1024)
        return false;
    m_tables.clear();
    for (short i = 0; i < count; ++i)
        m_tables.push_back(std::make_unique<AucTableConfiguration>());
    return true;
}

AucTableConfiguration* AucDatabaseConfiguration::getTable(int category)
{
    if (category < 0 || category >= getCount())
        return nullptr;
    return m_tables[static_cast<std::size_t>(category)].get();
}

const AucTableConfiguration* AucDatabaseConfiguration::getTable(int category) const
{
    if (category < 0 || category >= getCount())
        return nullptr;
    return m_tables[static_cast<std::size_t>(category)].get();
}

const char* AucDatabaseConfiguration::getTableName(int category) const
{
    const AucTableConfiguration* t = getTable(category);
    return t != nullptr ? t->getTableName() : kEmpty;
}

const char* AucDatabaseConfiguration::getSequenceName(int category) const
{
    const AucTableConfiguration* t = getTable(category);
    return t != nullptr ? t->getSequenceName() : kEmpty;
}

const char* AucDatabaseConfiguration::getSymbolName(int category) const
{
    const AucTableConfiguration* t = getTable(category);
    return t != nullptr ? t->getSymbolName() : kEmpty;
}

const char* AucDatabaseConfiguration::getIdName(int category) const
{
    const AucTableConfiguration* t = getTable(category);
    return t != nullptr ? t->getIdName() : kEmpty;
}

int AucDatabaseConfiguration::getTotalBytes(int category) const
{
    const AucTableConfiguration* t = getTable(category);
    return t != nullptr ? t->getTotalBytes() : 0;
}

bool AucDatabaseConfiguration::getColumnNames(int category, char* buffer, int size) const
{
    const AucTableConfiguration* t = getTable(category);
    return t != nullptr && t->getColumnNames(buffer, size);
}

const DBQueryDescriptor* AucDatabaseConfiguration::getQueryDescriptor(int category) const
{
    const AucTableConfiguration* t = getTable(category);
    return t != nullptr ? t->getQueryDescriptor() : nullptr;
}

std::vector<AucDatabaseConfiguration::sTableSchema> AucDatabaseConfiguration::schema() const
{
    std::vector<sTableSchema> out;
    std::set<std::string> tables;
    for (const auto& t : m_tables)
    {
        if (*t->getTableName() == '\0' || t->getQueryDescriptor() == nullptr ||
            !tables.insert(t->getTableName()).second)
            continue;
        std::set<std::string> names;
        std::string columns;
        for (int i = 0; i < t->getColumnCount(); ++i)
        {
            const std::string name = trimmed(t->getColumnName(i));
            if (!names.insert(name).second)
                continue;
            if (!columns.empty())
                columns += ", ";
            const int type = t->getColumnType(i);
            columns += "\"" + name + "\" " +
                       (type == AUC_COLUMN_TEXT ? "TEXT" : type == AUC_COLUMN_FLOAT ? "REAL" : "INTEGER");
        }
        out.push_back(sTableSchema{t->getTableName(),
                                   "CREATE TABLE IF NOT EXISTS " + std::string(t->getTableName()) + "(" + columns + ")"});
    }
    return out;
}
