// Which instance of the hot-desking timer process hotseatclock keeps the
// log-off timers (the master, the lowest node id wins) and whether it is
// its node's active one: the peer messages and the decisions taken on them.
//
// The peers' started requests are sent with VytComSendReceive; the
// platform marks such a request in the receive information
// (VytComMsgInfo_t::replyExpected), the mark the node-1 rule looks at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int32_t HDT_MSG_STARTED = 1;
constexpr int32_t HDT_MSG_STATUS = 2;
constexpr int HDT_ALIAS_SIZE = 65;

// A peer's started request (80 bytes).
struct sHdtPeerMsg
{
    int32_t m_kind = HDT_MSG_STARTED;
    int32_t m_node = 0;
    int32_t m_index = 0;
    char m_alias[HDT_ALIAS_SIZE] = {};
    uint8_t m_rsvd[3] = {};
};
static_assert(sizeof(sHdtPeerMsg) == 80);

// The status reply (92 bytes).
struct sHdtStatusReply
{
    int32_t m_kind = HDT_MSG_STATUS;
    int32_t m_node = 0;
    int32_t m_index = 0;
    int32_t m_active = 0;
    int32_t m_master = 0;
    int32_t m_masterBefore = 0;
    char m_alias[HDT_ALIAS_SIZE] = {};
    uint8_t m_rsvd[3] = {};
};
static_assert(sizeof(sHdtStatusReply) == 92);

struct sHdtState
{
    int32_t m_node = 1;
    int32_t m_index = 0;
    bool m_master = true;
    bool m_active = true;
    std::string m_alias;      // "HDT" + node + (index + 1)
    std::string m_nodeAlias;  // "HDT" + node
};

// A peer's message checked for size and a terminated alias: false when it
// is not one (nothing is read from it then).
bool hdtReadPeerMsg(const void* data, std::size_t length, sHdtPeerMsg& out);
bool hdtReadStatusReply(const void* data, std::size_t length, sHdtStatusReply& out);

// A peer's started request: a lower node takes mastership; on the same node
// the lower index is the active one. The reply to send.
sHdtStatusReply hdtOnStarted(sHdtState& state, const sHdtPeerMsg& peer);
// Any request awaiting a reply: node 1 is master, every other node is not.
void hdtOnReplyAwaited(sHdtState& state);
// A peer's status reply to our started request: a lower node is master.
void hdtOnPeerStatus(sHdtState& state, const sHdtStatusReply& reply);
// A backup-status message (checked for size and terminated texts; false
// when it is not one): the node alias's status sets the active flag, the
// cluster alias "HDT" (compared whole) the master flag: master when its
// primary is this node's alias or this instance (with or without "@node").
bool hdtOnBackupStatus(sHdtState& state, const void* data, std::size_t length);
