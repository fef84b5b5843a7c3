#include "UceCdrRecords.h"

#include <sqlite3.h>

#include <cstring>

#include "UceDistributor.h"
#include "UscCDRClient.h"

int uceSentCdrRecords(UscCDR* last)
{
    CDRClient.flush();  // the records sent so far are written
    sqlite3* db = nullptr;
    int rows = 0;
    if (sqlite3_open_v2(UscCDRClient::dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT record FROM usc_cdr ORDER BY id", -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                ++rows;
                if (last != nullptr && sqlite3_column_bytes(st, 0) == static_cast<int>(sizeof(UscCDR)))
                    std::memcpy(static_cast<void*>(last), sqlite3_column_blob(st, 0), sizeof(UscCDR));
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}
