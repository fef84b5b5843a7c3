// The provisioning framework's table configuration: per category (a small
// number the user picks) a table, its sequence, name and identifier columns
// and the columns one row is read into, with the query descriptor and row
// size derived from them.
//
// A row image holds the columns in list order, each in its declared size:
// texts NUL-terminated within their size, integers as a host int32 in the
// first 4 bytes of their size (the rest zero), floats as a host float.
//
// Names are kept as copies. An unset name reads as "" (never null); a
// category outside the slots, or a slot never given its columns, has no
// descriptor (null) and a row size of 0.
#pragma once

#include "WibDatabase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Column type codes of a table configuration.
enum AucColumnTypeEnum : int32_t
{
    AUC_COLUMN_TEXT = 0,     // size counts the terminating zero byte
    AUC_COLUMN_INTEGER = 1,  // 32 bits, declared with 4 bytes or more
    AUC_COLUMN_FLOAT = 5,    // single precision, 4 bytes
};

struct AucTableColumn
{
    int32_t m_type;
    int32_t m_size;
    const char* m_name;
};

class AucTableConfiguration
{
public:
    static constexpr int MAXIMUM_COLUMNS = 64;
    static constexpr int MAXIMUM_NAME = 64;

    virtual ~AucTableConfiguration() = default;

    // Makes room for `columns` columns (1..MAXIMUM_COLUMNS); false otherwise.
    virtual bool prepare(int columns);
    // Names: false (and unchanged) for null, empty or longer than MAXIMUM_NAME.
    bool setTableName(const char* name);
    bool setSequenceName(const char* name);
    bool setSymbolName(const char* name);
    bool setIdName(const char* name);
    // The column list: exactly the prepared count, every name given, every
    // type and size valid; false (nothing kept) otherwise.
    bool setTable(const AucTableColumn* columns, int count);

    const char* getTableName() const { return m_table.c_str(); }
    const char* getSequenceName() const { return m_sequence.c_str(); }
    const char* getSymbolName() const { return m_symbol.c_str(); }
    const char* getIdName() const { return m_id.c_str(); }
    int getTotalBytes() const { return m_descriptor ? m_descriptor->rowWidth() : 0; }
    const DBQueryDescriptor* getQueryDescriptor() const { return m_descriptor.get(); }
    // "A, B, C" into buffer; false (buffer emptied) when it does not fit:
    // a list is never cut.
    bool getColumnNames(char* buffer, int size) const;
    int getColumnCount() const { return static_cast<int>(m_columns.size()); }
    int getColumnType(int i) const { return m_columns[static_cast<std::size_t>(i)].m_type; }
    const char* getColumnName(int i) const { return m_columns[static_cast<std::size_t>(i)].m_name.c_str(); }

private:
    struct sColumn
    {
        int32_t m_type;
        int32_t m_size;
        std::string m_name;
    };
    int m_prepared = 0;
    std::string m_table;
    std::string m_sequence;
    std::string m_symbol;
    std::string m_id;
    std::vector<sColumn> m_columns;
    std::unique_ptr<DBQueryDescriptor> m_descriptor;
};

class AucDatabaseConfiguration
{
public:
    AucDatabaseConfiguration() = default;
    virtual ~AucDatabaseConfiguration() = default;
    AucDatabaseConfiguration(const AucDatabaseConfiguration&) = delete;
    AucDatabaseConfiguration& operator=(const AucDatabaseConfiguration&) = delete;

    // Creates `count` empty slots (1..1024); false otherwise.
    virtual bool initialize(short count);
    virtual void terminate() { m_tables.clear(); }

    int getCount() const { return static_cast<int>(m_tables.size()); }
    // The slot of a category; null outside 0..count-1.
    AucTableConfiguration* getTable(int category);
    const AucTableConfiguration* getTable(int category) const;

    const char* getTableName(int category) const;
    const char* getSequenceName(int category) const;
    const char* getSymbolName(int category) const;
    const char* getIdName(int category) const;
    int getTotalBytes(int category) const;
    bool getColumnNames(int category, char* buffer, int size) const;
    const DBQueryDescriptor* getQueryDescriptor(int category) const;

    // "CREATE TABLE IF NOT EXISTS" for every configured table (a table named
    // by several categories once; a column named twice once; blanks around
    // names dropped), with the table's name.
    struct sTableSchema
    {
        std::string m_table;
        std::string m_create;
    };
    std::vector<sTableSchema> schema() const;

private:
    std::vector<std::unique_ptr<AucTableConfiguration>> m_tables;
};
