// The registrar's checkpointer of its registration file (XdmWalCheckpointer.h).
#include "XdmWalCheckpointer.h"

#include "DalDb.h"

#include <sqlite3.h>

#include <chrono>
#include <system_error>

namespace XDM
{
bool cXdmWalCheckpointer::start(const std::string& path)
{
    if (m_thread.joinable() || path.empty())
        return false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_path = path;
        m_stop = false;
        m_pending = false;
    }
    try
    {
        m_thread = std::thread([this] { run(); });
    }
    catch (const std::system_error&)
    {
        return false;
    }
    // The writer's commits leave the copy to this thread.
    DAL::dalSetOwnCheckpointer(path, true);
    return true;
}

void cXdmWalCheckpointer::nudge()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_pending)
            return;
        m_pending = true;
    }
    m_wake.notify_one();
}

void cXdmWalCheckpointer::stop()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
    {
        m_thread.join();
        DAL::dalSetOwnCheckpointer(m_path, false);
    }
}

int64_t cXdmWalCheckpointer::checkpoints() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_checkpoints;
}

int64_t cXdmWalCheckpointer::failures() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_failures;
}

void cXdmWalCheckpointer::run()
{
    sqlite3* db = nullptr;
    auto last = std::chrono::steady_clock::now() - std::chrono::milliseconds(m_intervalMs);
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;)
    {
        m_wake.wait(hold, [this] { return m_stop || m_pending; });
        if (m_stop)
            break;
        // At most one copy an interval: the nudges of the wait count as one.
        const auto due = last + std::chrono::milliseconds(m_intervalMs);
        if (m_wake.wait_until(hold, due, [this] { return m_stop; }))
            break;
        m_pending = false;
        hold.unlock();
        if (db == nullptr)
        {
            // The syncs of the copy at the level the writers use.
            if (sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
                    SQLITE_OK ||
                sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK)
            {
                sqlite3_close(db);
                db = nullptr;
            }
        }
        // Busy (another checkpoint runs, or the file is being recovered) is
        // no failure: the next nudge tries again.
        int rc = SQLITE_CANTOPEN;
        if (db != nullptr)
        {
            int logPages = 0;
            int copied = 0;
            rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages, &copied);
        }
        last = std::chrono::steady_clock::now();
        hold.lock();
        if (rc == SQLITE_OK)
            ++m_checkpoints;
        else if (rc != SQLITE_BUSY)
            ++m_failures;
    }
    hold.unlock();
    sqlite3_close(db);
}
} // namespace XDM
