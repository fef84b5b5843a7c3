// What a sender may write into its ring, read by the receiver's side of it.
// The input: the tail the sender publishes (u64, little-endian), then the
// record bytes from the start of the ring. The receiver takes records until
// the ring is empty or found broken; every read must stay inside the ring
// and every message handed out must lie whole inside it.
#include "../VytComRing.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace vyt::com;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < sizeof(uint64_t))
        return 0;
    const int fd = ::memfd_create("fuzz-ring", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0 || ::ftruncate(fd, RING_MAP_SIZE) != 0 ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        std::abort();
    void* p = ::mmap(nullptr, RING_MAP_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED)
        std::abort();
    auto* shared = static_cast<sRingShared*>(p);
    uint64_t tail = 0;
    std::memcpy(&tail, data, sizeof tail);
    const size_t n = std::min(size - sizeof tail, RING_DATA);
    std::memcpy(static_cast<char*>(p) + RING_PAGE, data + sizeof tail, n);
    shared->tail.store(tail);
    {
        cRingReader reader;
        if (!reader.attach(fd))
            std::abort();
        std::vector<char> out(sizeof(sWireHdr) + RING_MAX_BODY);
        const char* records = reader.records();
        for (int i = 0; i < 4096; ++i)
        {
            size_t len = 0;
            const char* record = nullptr;
            const cRingReader::eRead r = reader.take(record, len);
            if (r == cRingReader::EMPTY || r == cRingReader::BROKEN)
                break;
            if (r != cRingReader::MESSAGE)
                continue;
            // A message lies whole within the ring's records, as a receive copies it out.
            if (len < sizeof(sWireHdr) || len > out.size() || record < records || record + len > records + RING_DATA)
                std::abort();
            std::memcpy(out.data(), record, len);
            if (i % 2 == 0)
                reader.release();
        }
    }
    ::munmap(p, RING_MAP_SIZE);
    ::close(fd);
    return 0;
}
