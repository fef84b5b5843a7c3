// The provisioning client of a process: runs queries and commands against
// the node's provisioning data in-process. The data are kept in the node
// database (DAL::dalDbPath): table xdm_sip_reason(reason_id, seq, type,
// prime_cause_id, prime_cause, second_cause_id, second_cause), one row per
// provisioned record in the order it was provisioned.
#pragma once

#include "XdmSipReason.h"

#include <cstdint>
#include <vector>

class XdmClient
{
public:
    // Operations of getSipReason.
    static constexpr int OP_NEXT = 2;
    static constexpr int OP_FIRST = 3;

    // Runs the SIP-reason query (an empty query record: every record, in
    // provisioning order): 0 on success with the match count in ack, else
    // non-zero (the reply is then empty).
    int querySipReason(const XdmSipReason_t& query, XdmAck_t& ack);
    // The first (OP_FIRST) or next (OP_NEXT) record of the last query's
    // reply; null after the last one or for another operation.
    const XdmSipReasonRef_t* getSipReason(int operation, XdmSipReasonRef_t* out);
    // Releases the reply of the last call.
    void clearReply();

    // Provisioning side: adds a record (texts at most 255 characters): 0, or
    // non-zero when it could not be stored.
    static int addSipReason(const XdmSipReasonRef_t& record);
    // Removes every SIP-reason record: 0, or non-zero on failure.
    static int removeAllSipReasons();

private:
    std::vector<XdmSipReasonRef_t> m_reply;
    std::size_t m_next = 0;
};
