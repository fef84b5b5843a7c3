// Speed of the transaction layer: creating, finding and freeing a
// transaction (table locks included), the lock pair alone, and a whole
// server INVITE transaction (request, 100 Trying, 486, ACK, release) on a
// request parsed once, its messages sent to this process as the dispatcher.
#include "OpRtt.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "sipCmnControl.h"
#include "sipEventData.h"
#include "sipMsg.h"
#include "sipSem.h"
#include "sipShmKey.h"
#include "sipTestRecord.h"
#include "sipTimerTxData.h"
#include "sipTransactionBase.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
const char* const SINK = "siptxbench";

struct sSetUp
{
    sSetUp()
    {
        const std::string dir = vyttest::makeTempDirForProcess("siptxbench-");
        ::setenv("VYT_LOG_DIR", (dir + "/log").c_str(), 1);
        ::setenv("VYT_CFG_FILE", (dir + "/config").c_str(), 1);
        ::setenv("VYT_RUN_DIR", (dir + "/run").c_str(), 1);
        ::setenv("VYT_LOGICAL_NAME", SINK, 1);
        // Locks of a key range and key directory of this process only.
        sipSetSemDirPath(dir + "/sem");
        sipSetShmKeyBase(0x80000000u | ((static_cast<uint32_t>(::getpid()) & 0x7FFu) << 19)); // a test range
        OpRttInit(-1, SINK);
        VytComRegInfo_t reg{};
        VytComRegister(2, &reg);
        cSipCmnControl& c = sipCmnControl;
        c.setVirtualAddresses("192.0.2.10", "2001:db8::10", "198.51.100.10", "");
        c.setOwnAddresses("192.0.2.10", "198.51.100.10", "2001:db8::10", "", false);
        c.setTtudAlias(0, SINK);
        c.setMultiThreaded(false);
        c.setClockTime(1000000);
        sipTxStartStore();
    }
};

sSetUp& setUp()
{
    static sSetUp s;
    return s;
}

void drain()
{
    static std::vector<uint8_t> buffer(VYT_COM_MAX_MSG_LEN);
    VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
    VytComMsgInfo_t info{};
    while (VytComReceiveMessage(&msg, &info, VYT_COM_NOWAIT, 0, 0) == VytSuccess)
        msg.length = static_cast<int32_t>(buffer.size());
}

void BM_CreateFindFree(benchmark::State& state)
{
    setUp();
    int n = 0;
    for (auto _ : state)
    {
        const std::string id = "bench-" + std::to_string(++n);
        cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(id.c_str(), "z9hG4bKb", "INVITE", 0);
        int rc = 0;
        benchmark::DoNotOptimize(pSipTimerTxData->findTransactionByKey(tx->getKey(), &rc));
        tx->free(false);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CreateFindFree);

// The table lock taken and given back: the lock share of the three above
// (insert, find and free each take it once, insert also the free-list lock,
// a mutex of the same kind).
void BM_TableLockPair(benchmark::State& state)
{
    setUp();
    for (auto _ : state)
    {
        pSipTimerTxData->table().lockTable();
        pSipTimerTxData->table().unlockTable();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TableLockPair);

void BM_ServerInvite486(benchmark::State& state)
{
    setUp();
    const std::string text = "INVITE sip:bob@192.0.2.10 SIP/2.0\r\n"
                             "Via: SIP/2.0/TCP 192.0.2.50:5070;branch=z9hG4bKinv1\r\n"
                             "From: <sip:alice@192.0.2.50>;tag=a1\r\nTo: <sip:bob@192.0.2.10>\r\n"
                             "Call-ID: bench@192.0.2.50\r\nCSeq: 7 INVITE\r\nContent-Length: 0\r\n\r\n";
    auto request = siptest::parsedRecord(text);
    request->m_transport = WIB_TT_TCP;
    request->m_remoteAddr.m_addr.init();
    request->m_remoteAddr.m_addr.setIPAddress("192.0.2.50");
    int n = 0;
    for (auto _ : state)
    {
        const std::string branch = "z9hG4bK" + std::to_string(++n);
        cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction("bench@192.0.2.50", branch.c_str(), "INVITE", 0);
        tx->m_txType = SIP_TX_INV_SERVER;
        sSipEventData data;
        data.m_msg = request.get();
        generateAndProcessEvent(tx, cSipEvent::eRequest, &data);
        auto* busy = new cSipMsg();
        tx->sendResponse(486, busy, "Call-ID: bench@192.0.2.50\r\n", nullptr, 0);
        generateAndProcessEvent(tx, cSipEvent::eSend4XX, busy);
        generateAndProcessEvent(tx, cSipEvent::eRequestAck, &data);  // TCP: released
        if ((n & 63) == 0)
            drain();
    }
    drain();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ServerInvite486);
} // namespace

BENCHMARK_MAIN();
