// Received synchronisation messages on arbitrary bytes, through the real
// decoders: the process attaches a context store of its own (a node
// directory and IPC key range nobody else uses, removed when it ends), which
// registers every decoder of the store (contexts, split-node data, call, NNI
// and QSIG applications with their dialog lists, endpoints, CC scan and the
// other records), and serves the partner's bulk-sync acknowledgements and
// completions on a link that is not started (answers stay queued).
//
// An input is what the partner sends in a row, so that a record can find the
// context an earlier message copied: messages of
//   entry (1 byte), length (2 bytes, little-endian), bytes
// where an even entry is a synchronisation message and an odd one an
// inter-node message around one (split-node data). The store is emptied
// after each input.
//
// A bulk-sync request starts the walk of its phase on a thread of its own,
// which reads the store and queues one message per record: the next message
// of the input is handed on once that thread has ended (the threads started
// while the request was handled are followed by id), so that the run checks
// the request, its walk and the decoders rather than a walk racing the next
// decode or the emptying of the store.
#include "InterNodeMsg.h"
#include "sipControl.h"
#include "sipEncodeDecode.h"
#include "sipInterNodeComm.h"
#include "sipDynShmData.h"
#include "sipShm.h"
#include "sipShmTestRange.h"
#include "uagateFuzzStore.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
// The ids of the process's threads now, in order.
std::vector<long> threadIds()
{
    std::vector<long> ids;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec))
        ids.push_back(std::strtol(entry.path().filename().c_str(), nullptr, 10));
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A thread of the process that has not ended and is not the operator log's
// writer (which a request's first line may start and which lives as long as
// the process; it names itself as it starts).
bool stillWalking(long tid)
{
    std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    if (!std::getline(comm, name))
        return false;   // ended
    return name != "oplog-writer";
}

cInterNodeComm* setUp()
{
    uagate_fuzz::setUpStore("/tmp/sync_msg_fuzz_XXXXXX");
    static cInterNodeComm::sLinkConfig cfg;
    auto* link = new cInterNodeComm(cfg);
    // Bulk-sync requests of the partner are served (walked and answered).
    sipEncodeDecode::setInitComplete(true);
    return link;
}

// Waits until the walk a request started has ended: every thread started
// while the request was handled (given) has ended, but the log writer.
// Meanwhile the messages the walk queues are taken off the link's queue, as
// the running link would send them (a full queue holds the walk). A thread
// that lives on for more than ten seconds is not a walk of this store's few
// records; the run goes on without it. Between two looks the wait sleeps,
// from 20 us growing to a millisecond: a walk of a few records ends within
// the first looks, and a longer one is not spun for (a spinning wait takes
// the core the walk needs).
void awaitWalk(cInterNodeComm* link, const std::vector<long>& started)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string sent;
    auto pause = std::chrono::microseconds(20);
    while (std::any_of(started.begin(), started.end(), stillWalking))
    {
        while (link->takeQueued(sent))
        {
        }
        if (std::chrono::steady_clock::now() > until)
        {
            std::fprintf(stderr, "sync_msg_fuzz: a thread of the process has not ended; going on\n");
            return;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(1000));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static cInterNodeComm* const link = setUp();
    std::size_t pos = 0;
    while (pos + 3 <= size)
    {
        const bool inter = (data[pos] & 1) != 0;
        std::size_t n = static_cast<std::size_t>(data[pos + 1]) | (static_cast<std::size_t>(data[pos + 2]) << 8);
        pos += 3;
        n = std::min(n, size - pos);
        // An exact-size copy so that a read past the end is caught.
        std::vector<char> bytes(data + pos, data + pos + n);
        pos += n;
        if (inter)
        {
            bool ack = false;
            sipEncodeDecode::handleInterNodeMsg(bytes.data(), static_cast<int>(bytes.size()), ack);
        }
        else
        {
            int32_t type = -1;
            if (bytes.size() >= sizeof type)
                std::memcpy(&type, bytes.data(), sizeof type);
            const std::vector<long> before = type == eDataSyncRequest ? threadIds() : std::vector<long>{};
            sipEncodeDecode::handleSyncMsg(bytes.data(), static_cast<int>(bytes.size()));
            if (type == eDataSyncRequest)
            {
                const std::vector<long> after = threadIds();
                std::vector<long> started;
                std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                                    std::back_inserter(started));
                awaitWalk(link, started);
            }
        }
    }
    cSipShmData::init();
    // The answers of polls and bulk requests are not sent: drop them so that
    // the queue does not grow over a long run.
    std::string answer;
    while (link->takeQueued(answer))
    {
    }
    return 0;
}
