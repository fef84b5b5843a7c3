// The dump mode's usage screen: how full every pool is, refreshed every
// second, with running maxima of the string areas of the contexts and
// dialogs and an optional log line every few seconds.
#include "sipDynShmData.h"
#include "sipDynShmStatus.h"
#include "sipShmDumpIo.h"
#include "sipShmDumpUtil.h"

#include <curses.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unistd.h>

// Copies of the samples of the pool being drawn.
int32_t strPoolArray[DYN_SHM_HISTORY_SIZE];
int32_t overflowArray[DYN_SHM_HISTORY_SIZE];
// Running maxima shown for the pools with string areas; they live as long
// as the process (leaving the screen keeps them).
int32_t context0_max_dynstr = 0;
int32_t context0_max_overflow = 0;
int32_t context1_max_dynstr = 0;
int32_t context1_max_overflow = 0;
int32_t dialog_max_dynstr = 0;
int32_t dialog_max_overflow = 0;

namespace
{
// The running maxima of a pool with string areas; null for the others.
int32_t* maxStrOf(int type)
{
    switch (type)
    {
    case 0: return &context0_max_dynstr;
    case 1: return &context1_max_dynstr;
    case 8: return &dialog_max_dynstr;
    default: return nullptr;
    }
}

int32_t* maxOvflOf(int type)
{
    switch (type)
    {
    case 0: return &context0_max_overflow;
    case 1: return &context1_max_overflow;
    case 8: return &dialog_max_overflow;
    default: return nullptr;
    }
}

template <typename... A>
void putf(cSipShmDumpUtil::cScreen& screen, int row, int col, const char* fmt, A... args)
{
    char text[160];
    std::snprintf(text, sizeof text, fmt, args...);
    screen.put(row, col, text);
}

// One log line: the time, then elements in use and blocks of every pool.
void writeLogLine(FILE* f, time_t now, const sDynShmStatus* status)
{
    tm t{};
    localtime_r(&now, &t);
    std::fprintf(f, "%02d-%02d-%02d %02d:%02d:%02d ", t.tm_mon + 1, t.tm_mday, t.tm_year % 100, t.tm_hour, t.tm_min,
                 t.tm_sec);
    for (int i = 0; i < DYN_SHM_NUM_FREE_LIST_TYPES; ++i)
        std::fprintf(f, "%s:%d %d ", dynShmAbbr[i], status[i].m_elementsInUse, status[i].m_blocksAllocated);
    std::fputc('\n', f);
    std::fflush(f);
}

void waitOneSecond()
{
    ::sleep(1);
}

time_t wallClock()
{
    return std::time(nullptr);
}
} // namespace

// ---- The terminal ----------------------------------------------------------

void cSipShmDumpUtil::Graphics::startScreen()
{
    initscr();
    cbreak();
    keypad(stdscr, TRUE);
    noecho();
    nodelay(stdscr, TRUE);
}

void cSipShmDumpUtil::Graphics::endScreen()
{
    endwin();
}

void cSipShmDumpUtil::Graphics::clear()
{
    ::clear();
}

void cSipShmDumpUtil::Graphics::put(int row, int col, const char* text)
{
    mvaddstr(row, col, text);
}

int cSipShmDumpUtil::Graphics::key()
{
    const int c = getch();
    return c == ERR ? -1 : c;
}

void cSipShmDumpUtil::Graphics::refresh()
{
    ::move(LINES - 1, COLS - 1);
    ::refresh();
}

// ---- The screen ------------------------------------------------------------

void cSipShmDumpUtil::ClearMax()
{
    context0_max_dynstr = context0_max_overflow = 0;
    context1_max_dynstr = context1_max_overflow = 0;
    dialog_max_dynstr = dialog_max_overflow = 0;
}

void cSipShmDumpUtil::showOptionBar(cScreen& screen, bool logging)
{
    if (logging)
        screen.put(1, 3, ("Logging ON (appended to " + logFileName() + ")").c_str());
    else
        screen.put(1, 3, "          ");
}

void cSipShmDumpUtil::showShortCuts(cScreen& screen)
{
    screen.put(25, 1, "L-logging  C-Clear Max  Q-quit");
}

void cSipShmDumpUtil::printStrStats(cScreen& screen, int row, const sDynShmStatus* status, int type,
                                    const t_max_and_avg& stats, int shownStrMax, int shownOvflMax)
{
    putf(screen, row, 39, "     %4i   %4i %4i   %4i   %4i %4i", status[type].m_strPoolElemSize, stats.avgStr,
         shownStrMax, status[type].m_ovflBlockSize, stats.avgOvfl, shownOvflMax);
}

void cSipShmDumpUtil::dynamicDisplay(bool logging, int interval)
{
    Graphics screen;
    screen.startScreen();
    dynamicDisplay(screen, logging, interval, sDisplayClock{waitOneSecond, wallClock});
    screen.endScreen();
}

void cSipShmDumpUtil::dynamicDisplay(cScreen& screen, bool logging, int interval, const sDisplayClock& clock)
{
    FILE* log = nullptr;
    time_t nextLog = 0;
    for (bool quit = false; !quit;)
    {
        clock.waitCycle();
        bool cleared = false;
        const int key = screen.key();
        switch (key < 0 ? 0 : std::toupper(key))
        {
        case 'Q': quit = true; break;
        case 'C':
            ClearMax();
            cleared = true;
            break;
        case 'L': logging = !logging; break;
        default: break;
        }
        const sDynShmStatus* status = dynShmStatusForReader();
        if (logging)
        {
            const time_t now = clock.now();
            if (now >= nextLog)
            {
                nextLog = now + interval;
                if (log == nullptr)
                    log = std::fopen(logFileName().c_str(), "a");
                // A log that cannot be opened leaves the screen as it is.
                if (log != nullptr)
                    writeLogLine(log, now, status);
            }
        }
        else if (log != nullptr)
        {
            std::fclose(log);
            log = nullptr;
        }

        screen.clear();
        showOptionBar(screen, logging);
        screen.put(0, 0, "SIP Shared Memory");
        screen.put(2, 22, "Elem   Max  | Blcks | Pool    DynStr   | Pool   Overflow");
        screen.put(3, 22, "Used   Elem | Alloc | Size  AvgUse Max | Size  AvgUse Max");
        for (int i = 0; i < DYN_SHM_NUM_FREE_LIST_TYPES; ++i)
        {
            const sDynShmStatus& s = status[i];
            const int row = i + 4;
            screen.put(row, 0, dynShmStr[i]);
            putf(screen, row, 19, "%7i", s.m_elementsInUse);
            putf(screen, row, 26, "%7i", s.m_elementsInBlock * s.m_maxBlocks);
            putf(screen, row, 37, "%2i", s.m_blocksAllocated);
            std::memcpy(strPoolArray, s.m_strPoolHistory, sizeof strPoolArray);
            std::memcpy(overflowArray, s.m_ovflHistory, sizeof overflowArray);
            int32_t* maxStr = maxStrOf(i);
            int32_t* maxOvfl = maxOvflOf(i);
            if (maxStr == nullptr)
                continue;
            t_max_and_avg stats{};
            calc_max_and_avg(strPoolArray, overflowArray, DYN_SHM_HISTORY_SIZE, stats);
            if (!cleared)
            {
                *maxStr = std::max(*maxStr, stats.maxStr);
                *maxOvfl = std::max(*maxOvfl, stats.maxOvfl);
            }
            printStrStats(screen, row, status, i, stats, *maxStr, *maxOvfl);
        }
        showShortCuts(screen);
        screen.refresh();
    }
    if (log != nullptr)
        std::fclose(log);
}
