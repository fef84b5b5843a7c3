// The switch-over library of split-mode upgrades: the messages a process
// exchanges with the upgrade controller (alias "AswoMgrAlias").
//
// Layouts (little-endian host integers, texts NUL-padded):
//   registration, platform message 0x10017D7, 76 bytes:
//     int32 message id (1), char logical name[64], int32 command id,
//     int32 process id
//   command, platform message 0x10017D8, 12 bytes or more:
//     int32 message id (the command: 3 close intermediate CDRs,
//     4 initial start request), int32 transaction id, int32 argument
//   acknowledgement, platform message 0x10017D9, 12 bytes:
//     int32 message id (5), int32 acknowledgement (1 done, 3 failed,
//     4 connection down), int32 transaction id
//   upgrade messaging response, platform message 0x10017DB, 8 bytes:
//     int32 message id (6), int32 response (1 success)
#pragma once

#include <cstdint>

constexpr int32_t ASWO_MSG_REGISTER = 0x10017D7;
constexpr int32_t ASWO_MSG_COMMAND = 0x10017D8;
constexpr int32_t ASWO_MSG_ACK = 0x10017D9;
constexpr const char* ASWO_MGR_ALIAS = "AswoMgrAlias";

constexpr int32_t ASWO_CMD_CLOSE_INTERMEDIATE_CDRS = 3;
constexpr int32_t ASWO_CMD_INITIAL_START_REQUEST = 4;
constexpr int32_t ASWO_CMD_CONFIG_STANDBY = 12;
constexpr int32_t SRS_SMU_RESPONSE_MSG = 0x10017DB;
// Acknowledgement results.
constexpr int32_t ASWO_EXECUTED = 1;
constexpr int32_t ASWO_FAIL = 3;
constexpr int32_t ASWO_CONNECTION_DOWN = 4;
constexpr int32_t ASWO_ACK_MSG_ID = 5;

// The common part of the controller's messages.
class AswoComBase
{
public:
    int32_t getMsgId() const { return m_msgId; }
    void setMsgId(int32_t id) { m_msgId = id; }

protected:
    int32_t m_msgId = 0;
};

class AswoRegMsg : public AswoComBase
{
public:
    // name: the logical name (cut to 63 characters); commandId: the command
    // to receive.
    AswoRegMsg(const char* name, int32_t commandId);
    int32_t getCommandId() const { return m_commandId; }
    const char* getName() const { return m_name; }
    // Writes the 76-byte body; the bytes written.
    int encode(void* out, int size) const;

    static constexpr int BODY_SIZE = 76;

private:
    char m_name[64] = {};
    int32_t m_commandId = 0;
    int32_t m_pid = 0;
};

class AswoCmdMsg : public AswoComBase
{
public:
    // Reads a command body; false when it is shorter than 12 bytes.
    bool decode(const void* body, int length);
    int encode(void* out, int size) const;
    int32_t getTransId() const { return m_transactionId; }
    void setTransId(int32_t t) { m_transactionId = t; }
    int32_t getArgument() const { return m_argument; }

    static constexpr int BODY_SIZE = 12;

private:
    int32_t m_transactionId = 0;
    int32_t m_argument = 0;
};

class AswoAckMsg : public AswoComBase
{
public:
    AswoAckMsg(int32_t msgId, int32_t ack, int32_t transactionId);
    int encode(void* out, int size) const;
    bool decode(const void* body, int length);
    int32_t getAck() const { return m_ack; }
    int32_t getTransId() const { return m_transactionId; }

    static constexpr int BODY_SIZE = 12;

private:
    int32_t m_ack = 0;
    int32_t m_transactionId = 0;
};

// The upgrade messaging process's response to a request that asked for one.
class SmuComRspMsg : public AswoComBase
{
public:
    static constexpr int32_t MSG_ID = 6;
    static constexpr int BODY_SIZE = 8;

    explicit SmuComRspMsg(int32_t resp = 0) : m_resp(resp) { m_msgId = MSG_ID; }
    int32_t getResp() const { return m_resp; }
    int encode(void* out, int size) const;
    // Reads a response body; false when it is shorter than BODY_SIZE.
    bool decode(const void* body, int length);

private:
    int32_t m_resp = 0;
};
