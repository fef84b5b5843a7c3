// XDM::XdmSqlFormat: select and count statements and column lists written
// into a caller's buffer, for the statements the models hand to the
// database server's descriptor-and-statement query.
//
// A statement or list that does not fit its buffer is refused: the buffer
// is emptied and the writer answers false (a statement is never handed on
// cut).
#pragma once

#include "WibDatabase.h"

namespace XDM
{
class XdmSqlFormat
{
public:
    // "select <columns or *> from <table> [where ...] [group by ...]
    // [order by ...]" (each part only when given); false for a null buffer.
    static bool writeSelect(char* buffer, int size, const char* table, const char* columns, const char* condition,
                            const char* order, const char* grouping);
    // The same with the descriptor's column names.
    static bool writeSelect(char* buffer, int size, const char* table, const DBQueryDescriptor& descriptor,
                            const char* condition, const char* order, const char* grouping);
    // "select count (0) from <table>" or "select count (distinct <column>)
    // from <table>", then " where ..." when given; false for a null buffer or
    // a null or empty table.
    static bool writeCount(char* buffer, int size, const char* table, const char* condition, const char* distinct);
    // The descriptor's column names joined by ", "; false for a null buffer
    // or a size below 1.
    static bool writeColumns(char* buffer, int size, const DBQueryDescriptor& descriptor);
};
} // namespace XDM
