// Statement journals in one piece (xlaJournalInOnePiece), in a process of
// their own: the setting is taken only before the database library's first
// use. Grouped commands still undo only their own rows, whether a command's
// journal stays within the piece or goes on in a temporary file.
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaStore.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// The smallest piece: a command of a few hundred bindings goes past it.
constexpr int kPiece = 65536;

XLA::XlaContact contactOf(int32_t bindingId, int32_t n)
{
    XLA::XlaContact c;
    c.m_bindingId = bindingId;
    std::snprintf(c.m_host, sizeof c.m_host, "10.2.%d.%d", (n >> 8) & 0xFF, n & 0xFF);
    c.m_port = 5060;
    std::snprintf(c.m_contactUri, sizeof c.m_contactUri, "sip:%d@%s", bindingId, c.m_host);
    std::strcpy(c.m_macAddress, "00AABBCCDDEE");
    std::strcpy(c.m_number, "2001");
    return c;
}

int rowsOf(const std::string& dir, int32_t epId)
{
    sqlite3* db = nullptr;
    int n = -1;
    if (sqlite3_open_v2((dir + "/registrations.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        const std::string sql = "SELECT COUNT(*) FROM xla_contact WHERE ep_id = " + std::to_string(epId);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}
} // namespace

TEST(XlaJournalPiece, GroupedCommandsUndoOnlyTheirOwnRowsWithTheJournalInOnePiece)
{
    // First of all, before the library is used.
    EXPECT_FALSE(XLA::xlaJournalInOnePiece(4096)) << "a piece below 64 KiB is refused";
    EXPECT_FALSE(XLA::xlaJournalIsInOnePiece());
    ASSERT_TRUE(XLA::xlaJournalInOnePiece(kPiece));
    EXPECT_TRUE(XLA::xlaJournalIsInOnePiece());

    const std::string dir = vyttest::makeTempDirForProcess("xlapiece_");
    XLA::xlaSetDbPath(dir + "/translation.db");
    for (int32_t ep : {91, 92, 93})
    {
        XLA::Endpoint e;
        e.m_epId = ep;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(e), 0);
    }
    sqlite3* db = XLA::xlaConnection(nullptr);
    ASSERT_NE(db, nullptr);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA temp_store", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 1) << "temporary data in the library's own place (a file past the piece)";
    sqlite3_finalize(st);
    EXPECT_FALSE(XLA::xlaJournalInOnePiece(kPiece)) << "refused once the library is in use";
    EXPECT_TRUE(XLA::xlaJournalIsInOnePiece()) << "and the setting taken before stays";

    // Commands of one group: a small one kept, a large one (its journal past
    // the piece, in a temporary file) undone, another small one kept after it.
    const struct
    {
        int32_t endpoint;
        int bindings;
        bool kept;
    } commands[] = {{91, 3, true}, {92, 600, false}, {93, 5, true}};
    int32_t binding = 1000;
    int n = 0;
    XLA::xlaGroupOpen();
    for (const auto& c : commands)
    {
        XLA::xlaCommandOpen();
        for (int i = 0; i < c.bindings; ++i)
            ASSERT_EQ(XLA::xlaProvisionContact(c.endpoint, contactOf(++binding, ++n)), 0) << c.endpoint << " " << i;
        if (c.kept)
            EXPECT_TRUE(XLA::xlaCommandCommit()) << c.endpoint;
        else
            XLA::xlaCommandRollback();
    }
    ASSERT_TRUE(XLA::xlaGroupCommit());
    for (const auto& c : commands)
        EXPECT_EQ(rowsOf(dir, c.endpoint), c.kept ? c.bindings : 0) << c.endpoint;
    XLA::xlaSetDbPath("");
}
