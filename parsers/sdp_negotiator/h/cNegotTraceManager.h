// Trace writer of the SDP negotiator: facility "SDP_NEGOTIATOR", component 7200.
//
// Levels and ranks: 1/1 debug, 2/2 info, 4/3 error, 8/4 detail. A line is written only
// while flag 2 (INFO) of the facility is on. The secrets of an SDP (SDES keys, ICE
// passwords, key-management data) are masked in every line before it is written
// (sipMaskSdpSecrets), because callers pass whole SDP texts as arguments.
#pragma once

#include <cstddef>

class cNegotTraceManager
{
public:
    cNegotTraceManager();
    ~cNegotTraceManager() = default;

    static void writeTraceMsg(int level, int rank, const char* format, ...) __attribute__((format(printf, 3, 4)));

    int facilityId() const { return m_facilityId; }

private:
    int m_facilityId;
};

extern cNegotTraceManager negotTrcManager;

// Trace levels with their ranks.
#define SDPN_DEBUG 1, 1
#define SDPN_INFO 2, 2
#define SDPN_ERROR 4, 3
#define SDPN_DETAIL 8, 4
#define SDPN_TRACE cNegotTraceManager::writeTraceMsg
