#include "MediaSrvRecord.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "VytPaths.h"

namespace MediaSrv
{
namespace
{
std::string builtPath() { return vyt::logDir() + "/mediasrv-actions.log"; }

// The kept file of this thread and the lines not written yet.
struct sActionsLog
{
    vyt::cKeptEnvPath m_path{"VYT_LOG_DIR", &builtPath};
    std::string m_openPath;
    int m_fd = -1;
    std::string m_pending;
    int m_batchDepth = 0;

    ~sActionsLog()
    {
        flush();
        if (m_fd >= 0) ::close(m_fd);
    }
    // The file of the current log directory, opened when it moved.
    int file()
    {
        const std::string& path = m_path.get();
        // A file removed since (a reader starting afresh) is made again.
        struct stat st{};
        if (m_fd >= 0 && path == m_openPath && ::fstat(m_fd, &st) == 0 && st.st_nlink > 0) return m_fd;
        if (m_fd >= 0) ::close(m_fd);
        m_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        m_openPath = m_fd >= 0 ? path : std::string();
        return m_fd;
    }
    void flush()
    {
        if (m_pending.empty()) return;
        const int fd = file();
        // O_APPEND: each write lands whole at the end, beside other writers.
        std::size_t done = 0;
        while (fd >= 0 && done < m_pending.size()) {
            const ssize_t n = ::write(fd, m_pending.data() + done, m_pending.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        m_pending.clear();
    }
};

sActionsLog& actionsLog()
{
    thread_local sActionsLog tLog;
    return tLog;
}
} // namespace

void record(const char* action, int32_t interceptId, int32_t requester)
{
    sActionsLog& log = actionsLog();
    char numbers[32];
    const int n = std::snprintf(numbers, sizeof numbers, " %d %d\n", interceptId, requester);
    log.m_pending.append(ctxToStr(UceCurrCtxname)).append(" ").append(action);
    log.m_pending.append(numbers, n > 0 ? static_cast<std::size_t>(n) : 0);
    if (log.m_batchDepth == 0 || log.m_pending.size() >= kRecordBufferBytes) log.flush();
}

cRecordBatch::cRecordBatch() : m_outer(actionsLog().m_batchDepth++ == 0) {}

cRecordBatch::~cRecordBatch()
{
    sActionsLog& log = actionsLog();
    --log.m_batchDepth;
    if (m_outer) log.flush();
}
} // namespace MediaSrv
