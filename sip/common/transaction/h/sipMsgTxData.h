// cSipMsgTxData: a transaction's data for building a message: a server
// transaction's (the request being answered) for a response, a client
// transaction's built request for a CANCEL. The transaction layer fills it;
// the builder only reads it.
#pragma once

#include <cstdint>

class cSipMsg;

class cSipMsgTxData
{
public:
    static constexpr int MAX_VIAS = 15;

    int32_t ttudMid = -1;                    // transport message id of the transaction
    const char* method = nullptr;            // method of the request
    const char* cseqNumber = nullptr;        // CSeq number of the request, as text
    const char* toHeader = nullptr;          // To of the request, with or without "To:"
    const char* fromHeader = nullptr;        // From value of the request, without its name
    const char* timestamp = nullptr;         // Timestamp, with or without its name; may be null
    cSipMsg* requestMsg = nullptr;           // built request of a client transaction (CANCEL)
    int32_t msgIdFromTx = -1;                // kept by the transaction, traced only
    const char* vias[MAX_VIAS] = {};         // Via headers of the request, top first
    int32_t viaCount = 0;                    // 0..MAX_VIAS
    int32_t transportType = 0;               // transportType_t of the transaction
};
