// XDM::cXdmWalCheckpointer: copies the committed pages of a file's
// write-ahead log back into the file from a thread of its own, so that the
// thread that writes the file does not stop for the copy and its two syncs.
//
// The registrar commits a group of registrations many times a second; a
// commit that copied a log of 1,000 pages back itself (the data library's
// hook) would stop its thread while the syncs take their time (some
// milliseconds, tens of them on a busy disk), its queue filling so that the
// dispatchers refuse REGISTERs that come meanwhile. While a checkpointer
// runs, the process's commits to its file leave the copy to it
// (DAL::dalSetOwnCheckpointer), up to a log of 10,000 pages.
//
// The copy is SQLite's passive checkpoint on a connection of this thread:
// it never waits for a writer or a reader, and it syncs the log before and
// the file after the copy at the level the file is written with (NORMAL),
// so that it keeps what a commit made durable no less than the writer's own
// checkpoint would. What is stored does not change, only where the copy
// runs.
//
// nudge says that the writer committed; the thread copies at most once an
// interval (200 ms unless constructed otherwise), only after a nudge. Each
// copy syncs twice and copies each page the log holds once, however many
// commits wrote it since the last copy: the pages every group of
// registrations writes again (the ends of the binding table and of its
// indexes, the change stamps, the pages above them) are copied once an
// interval instead of once a group. At 20,000 registrations a second an
// interval's log stays well below the 10,000 pages at which a commit copies
// it itself (a log is started again only when a writer finds it copied
// whole). The file is opened at the first copy (not created: a missing file
// leaves the checkpointer idle until it is there).
// stop (and the destructor) ends and joins the thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace XDM
{
class cXdmWalCheckpointer
{
public:
    explicit cXdmWalCheckpointer(int32_t intervalMs = 200) : m_intervalMs(intervalMs > 0 ? intervalMs : 1) {}
    ~cXdmWalCheckpointer() { stop(); }
    cXdmWalCheckpointer(const cXdmWalCheckpointer&) = delete;
    cXdmWalCheckpointer& operator=(const cXdmWalCheckpointer&) = delete;

    // Starts the thread for the file (false when it runs already, the path
    // is empty or the thread cannot be made).
    bool start(const std::string& path);
    void nudge();
    void stop();
    bool running() const { return m_thread.joinable(); }
    // Checkpoints run (each a passive checkpoint that SQLite answered OK);
    // failures: the file could not be opened or the checkpoint failed for
    // another reason than a busy file (a busy one is tried at the next
    // nudge).
    int64_t checkpoints() const;
    int64_t failures() const;

private:
    void run();

    const int32_t m_intervalMs;
    std::string m_path;
    std::thread m_thread;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_pending = false;
    int64_t m_checkpoints = 0;
    int64_t m_failures = 0;
};
} // namespace XDM
