// The receiving side of a registered process: its socket, the connections of
// its senders, the messages set aside by type-filtered receives, and the
// queue block that others read with VytComQueueInfo.
#pragma once

#include "VytCom.h"
#include "VytComWire.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vyt::com
{
class cEndpoint
{
public:
    ~cEndpoint();

    // Takes the name (exclusive lock on its queue block), binds the socket.
    // 0 or an error number. A process's own queue wakes on VytComCancel; a
    // stand-alone queue kept by the node daemon does not.
    int open(const std::string& name, bool processQueue = true);
    // Stand-alone queues: off refuses new messages (senders find the socket
    // dead) and keeps what arrived; on accepts again. 0 or an error number.
    int switchOff();
    int switchOn();
    bool isOn() const { return m_listenFd >= 0; }
    // Stops receiving: wakes waiting receivers, removes the socket.
    void close();

    const std::string& name() const { return m_name; }
    void setState(int32_t state);

    // One receive. deadline: nullopt waits for ever; a time in the past polls.
    VytResult_t receive(VytComMsg_t* msg, VytComMsgInfo_t* info, const std::chrono::steady_clock::time_point* deadline,
                        int32_t typeFilter);
    // The epoll set of the connections (and the cancel token): readable while
    // one of them is.
    int receiveFd() const { return m_epollFd; }

private:
    struct sHeld
    {
        sWireHdr hdr;
        int pid;
        std::vector<char> body;
    };
    struct sPeer
    {
        int pid = 0;
        std::string verifiedName;   // sender name already checked against this peer's pid
        int isDaemon = -1;          // 1: the node daemon (may speak for the partner node); -1 not yet known
    };

    // Reads one valid message from a ready connection without waiting. With
    // poll false, the connections epoll reported last are read but epoll is
    // not asked again: for a caller that waits in waitReadable next anyway.
    bool readOne(bool poll = true);
    bool waitReadable(const std::chrono::steady_clock::time_point* deadline);
    void acceptAll();
    // With no descriptor and no reserve left, the listening socket leaves
    // the epoll set for ACCEPT_PAUSE; receives take it up again after.
    void pauseAccepting();
    void resumeAccepting();
    void dropPeer(int fd);
    bool senderIsPeer(sPeer& peer, const char* sender);
    int bindListen();
    VytResult_t hand(VytComMsg_t* msg, VytComMsgInfo_t* info, const sWireHdr& hdr, int pid, const char* body);

    std::string m_name;
    int m_listenFd = -1;
    int m_epollFd = -1;
    int m_statsFd = -1;
    int m_lockFd = -1;
    sQueueShared* m_shared = nullptr;
    std::atomic<bool> m_closed{false};
    bool m_processQueue = true;
    static constexpr std::chrono::milliseconds ACCEPT_PAUSE{100};
    bool m_acceptPaused = false;
    std::chrono::steady_clock::time_point m_acceptAgainAt{};

    std::timed_mutex m_recvMutex;       // one receiver at a time; the state below is its own
    std::deque<sHeld> m_held;
    std::unordered_map<int, sPeer> m_peers;
    std::vector<int> m_ready;           // connections epoll reported readable
    size_t m_readyPos = 0;
    int m_burst = 0;
    // Messages come in batches of up to RX_BATCH per system call (recvmmsg),
    // each in a slot of WIRE_MAX + 1 bytes; m_rx* describe the one handed out last.
    static constexpr int RX_BATCH = 8;
    std::vector<char> m_rx;
    unsigned m_batchLen[RX_BATCH] = {};
    int m_batchFlags[RX_BATCH] = {};
    int m_batchCount = 0;
    int m_batchPos = 0;
    int m_batchFd = -1;
    sWireHdr m_rxHdr{};
    const char* m_rxBody = nullptr;
    int m_rxPid = 0;
};
} // namespace vyt::com
