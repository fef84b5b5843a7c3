// What any process of the node may write on a registered process's queue
// socket, received by the real receive path. The fuzz process registers a
// queue in a run directory of its own; each input is sent on a fresh
// connection as packets, then taken with non-waiting receives until none is
// left. The first byte: bit 0 sends the packets as given; otherwise each
// packet's first bytes become a wire header whose magic, kind, header length
// and body length are those of a well-formed message (the rest of the header
// and the body are the input's), so that the checks behind them are reached.
// Bit 1 receives with a type filter (messages of other types are set aside
// and taken after). Each packet is  length u16 (little-endian) | bytes.
#include "../VytComNames.h"
#include "../VytComWire.h"
#include "VytCom.h"
#include "VytTestDirs.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace vyt::com;

namespace
{
constexpr const char* kName = "fuzzrx";

void registerOnce()
{
    static const bool done = [] {
        const std::string dir = vyttest::makeTempDirForProcess("vyt_com_fuzz");
        ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
        ::setenv("VYT_RUN_DIR", dir.c_str(), 1);
        ::setenv("VYT_LOG_DIR", dir.c_str(), 1);
        ::setenv("VYT_NODE_ID", "1", 1);
        ::setenv("VYT_LOGICAL_NAME", kName, 1);
        VytComRegInfo_t reg{};
        if (VytComRegister(1, &reg) != VytSuccess)
            std::abort();
        return true;
    }();
    (void)done;
}

int connectQueue()
{
    const std::string path = queuePath(kName);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        std::abort();
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        std::abort();
    return fd;
}

void receiveAll(int32_t typeFilter)
{
    for (int round = 0; round < 2; ++round)
    {
        for (;;)
        {
            VytComMsg_t msg{};
            VytComMsgInfo_t info{};
            if (VytComReceiveMessage(&msg, &info, 0, 0, typeFilter) != VytSuccess)
                break;
            if (msg.length < 0 || msg.length > VYT_COM_MAX_MSG_LEN || msg.data == nullptr ||
                info.senderName[sizeof info.senderName - 1] != '\0')
                std::abort();
            std::free(msg.data);
        }
        typeFilter = 0;   // then what the filter set aside
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    registerOnce();
    const bool raw = (data[0] & 1) != 0;
    const int32_t typeFilter = (data[0] & 2) != 0 ? 0x4242 : 0;
    const int fd = connectQueue();
    size_t pos = 1;
    while (pos + 2 <= size)
    {
        size_t len = static_cast<size_t>(data[pos]) | static_cast<size_t>(data[pos + 1]) << 8;
        pos += 2;
        if (len > size - pos)
            len = size - pos;
        std::string packet(reinterpret_cast<const char*>(data + pos), len);
        pos += len;
        if (!raw)
        {
            sWireHdr hdr{};
            std::memcpy(&hdr, packet.data(), std::min(packet.size(), sizeof hdr));
            const size_t body = packet.size() > sizeof hdr ? packet.size() - sizeof hdr : 0;
            hdr.magic = WIRE_MAGIC;
            hdr.kind = WIRE_KIND_MESSAGE;
            hdr.hdrLen = sizeof hdr;
            hdr.length = static_cast<int32_t>(body);
            packet = std::string(reinterpret_cast<const char*>(&hdr), sizeof hdr) +
                     (body > 0 ? packet.substr(sizeof hdr) : std::string());
        }
        if (::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0)
            break;
        receiveAll(typeFilter);
    }
    ::close(fd);
    receiveAll(typeFilter);
    return 0;
}
