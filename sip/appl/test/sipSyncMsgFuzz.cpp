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
// A bulk-sync request is not handed on: it starts a walk of the store on a
// thread of its own, which reads the records while the next messages are
// decoded into them (and while the store is emptied), so that a run would
// report that thread's races rather than the decoders' faults.
#include "InterNodeMsg.h"
#include "sipControl.h"
#include "sipEncodeDecode.h"
#include "sipInterNodeComm.h"
#include "sipDynShmData.h"
#include "sipShm.h"
#include "sipShmTestRange.h"
#include "uagateFuzzStore.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace
{
cInterNodeComm* setUp()
{
    uagate_fuzz::setUpStore("/tmp/sync_msg_fuzz_XXXXXX");
    static cInterNodeComm::sLinkConfig cfg;
    return new cInterNodeComm(cfg);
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
            if (type != eDataSyncRequest)
                sipEncodeDecode::handleSyncMsg(bytes.data(), static_cast<int>(bytes.size()));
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
