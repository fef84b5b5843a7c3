// The call-management service's reports on a transfer (CSTA information
// 11, call transfer, and 12, transfer security) carried in call-management
// information.
#pragma once

#include <cstdint>

class UceCallEvent;

// The data of a transfer-security report (behind the information's 8-byte
// header): 0 recall to the transferring party, 1 intercept, 2 park recall.
struct sCstaCtSecurityData
{
    int32_t m_type;
};

// The encapsulated call-transfer report: the blind transfer's second call
// is set up (its call id kept; -1), or the transferred call rings at its new
// destination (DELIVERED; 5 Delivered, 8 Holding when the other side is
// held). Other actions: -1.
int CstaCMSInfoForCallTransfer(const UceCallEvent* event);
// Transfer security turned the transfer into a recall, an intercept or a
// park recall: the sides report DIVERTED; the transferred-to side (D3)
// leaves the call (1); the others keep their state (-1).
int CstaCMSInfoForCTSecurity(const sCstaCtSecurityData* data);
