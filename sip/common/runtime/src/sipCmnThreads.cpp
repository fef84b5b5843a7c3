// Thread registry and per-thread parser contexts of the SIP libraries.
#include "sipCmnThreads.h"

#include "nbase.h"
#include "sipCmnTrace.h"

#include <cstdio>
#include <cstdlib>

pthread_t thread_ids[SIP_MAX_THREADS];
int last_thread = 0;
pthread_mutex_t adding_thread_lock = PTHREAD_MUTEX_INITIALIZER;
void* nbbThreadCtxTable[WIB_SPI__NUM_THREADS];

namespace
{
// Entries are only appended, and an entry is written before last_thread
// grows, so readers may scan up to last_thread without the lock.
int registeredCount()
{
    return __atomic_load_n(&last_thread, __ATOMIC_ACQUIRE);
}

void publishCount(int n)
{
    __atomic_store_n(&last_thread, n, __ATOMIC_RELEASE);
}
} // namespace

void init_adding_thread_mutex()
{
    pthread_mutex_init(&adding_thread_lock, nullptr);
}

int sip_pthread_set(unsigned long tid)
{
    pthread_mutex_lock(&adding_thread_lock);
    const int n = registeredCount();
    for (int p = 0; p < n; ++p)
    {
        if (thread_ids[p] == static_cast<pthread_t>(tid))
        {
            pthread_mutex_unlock(&adding_thread_lock);
            return p + 1;
        }
    }
    if (n >= SIP_MAX_THREADS)
    {
        pthread_mutex_unlock(&adding_thread_lock);
        SIPCMN_TRACE(SIPCMN_TRC_ERROR, "MAX number of threads exceeded for process");
        return 0;
    }
    SIPCMN_TRACE(SIPCMN_TRC_INFO, "Adding thread %lu to %d", tid, n);
    thread_ids[n] = static_cast<pthread_t>(tid);
    publishCount(n + 1);
    pthread_mutex_unlock(&adding_thread_lock);
    return n + 1;
}

namespace
{
// The calling thread's index once the registry gave it: an entry is never
// moved or removed, so the index of a thread does not change.
// Initial-exec: the library is linked into its programs, never loaded
// later, so the variable sits in the static block (no call to find it).
__attribute__((tls_model("initial-exec"))) thread_local unsigned long tThreadIndex = 0;

// Out of line: the look-up once a thread stays off the path of every later
// call (which then saves no registers).
[[gnu::noinline]] unsigned long lookUpThreadIndex()
{
    const pthread_t self = pthread_self();
    const int seen = registeredCount();
    for (int p = 0; p < seen; ++p)
        if (pthread_equal(thread_ids[p], self))
            return static_cast<unsigned long>(p + 1);

    pthread_mutex_lock(&adding_thread_lock);
    const int n = registeredCount();
    for (int p = seen; p < n; ++p)
    {
        if (pthread_equal(thread_ids[p], self))
        {
            pthread_mutex_unlock(&adding_thread_lock);
            return static_cast<unsigned long>(p + 1);
        }
    }
    if (n >= SIP_MAX_THREADS)
    {
        pthread_mutex_unlock(&adding_thread_lock);
        std::fprintf(stderr, "MAX number of threads exceeded for process\n");
        std::exit(1);
    }
    SIPCMN_TRACE(SIPCMN_TRC_INFO, "Adding thread %lu to %d", static_cast<unsigned long>(self), n);
    thread_ids[n] = self;
    publishCount(n + 1);
    pthread_mutex_unlock(&adding_thread_lock);
    return static_cast<unsigned long>(n + 1);
}
} // namespace

unsigned long sip_pthread_self()
{
    if (tThreadIndex == 0)
        tThreadIndex = lookUpThreadIndex();
    return tThreadIndex;
}

void initNbbCtxForThread(int index)
{
    SIPCMN_TRACE(SIPCMN_TRC_INFO, "initNbbCtxForThread, thread id: %d", index);
    if (index < 0 || index >= WIB_SPI__NUM_THREADS)
    {
        SIPCMN_TRACE(SIPCMN_TRC_ERROR, "thread id (%d) exceeding WIB_SPI__NUM_THREADS (%d)", index,
                     WIB_SPI__NUM_THREADS);
        return;
    }
    void* block = std::calloc(1, NBB_THREAD_GLOBAL_DATA_SIZE);
    if (block == nullptr)
        return;
    nbb_init_thread_global_data(block);
    nbb_set_context(0, block);
    // A context is never freed: records of parsed messages may refer to it
    // for the life of the process.
    __atomic_store_n(&nbbThreadCtxTable[index], block, __ATOMIC_RELEASE);
}
