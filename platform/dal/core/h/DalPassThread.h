// A thread that reads a whole table ahead of the look-ups (a "pass"), so
// that the first look-up of each row finds it kept instead of reading the
// file. The thread is made at the first ask that may start it; it waits for
// a pass to be asked for and makes it; asks made while a pass runs or while
// the thread rests make one more pass after it. After a pass the thread
// rests nine times as long as the pass took, so that passes take a tenth of
// a core at most: a burst of writes that keeps dropping the kept rows is not
// followed by a pass per write, and the look-ups meanwhile read their rows
// as they come. A thread that cannot be made leaves the look-ups as they
// are (nothing is read ahead).
#pragma once

#include <condition_variable>
#include <mutex>

namespace DAL
{
class cDalPassThread
{
public:
    using tPass = void (*)();
    // pass runs on the thread, one pass a call. Objects of this class live
    // as long as the process (the thread waits on them until it ends).
    explicit cDalPassThread(tPass pass) : m_pass(pass) {}
    cDalPassThread(const cDalPassThread&) = delete;
    cDalPassThread& operator=(const cDalPassThread&) = delete;

    // Asks for a pass. start: the thread is made when it does not run yet;
    // without start, an ask before the process asked to read ahead does
    // nothing.
    void ask(bool start);
    // Whether the calling thread is a pass thread (its pass's own drops of
    // kept rows need not ask for another pass).
    static bool onPassThread();

private:
    void run();

    const tPass m_pass;
    std::mutex m_mutex;
    std::condition_variable m_asked;
    bool m_started = false;  // the thread runs
    bool m_wanted = false;   // a pass is asked for
};
} // namespace DAL
