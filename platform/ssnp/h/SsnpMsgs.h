// Messages of the pickup server process (its alias in a node: "ssnpbk11")
// with the signalling managers, for directed call pickup: the relayed
// SUBSCRIBE, the server's answer and notify request, and its get-dialog
// request and answer. Plain little-endian byte images; texts NUL-terminated
// within their width.
#pragma once

#include <cstddef>
#include <cstdint>

// Platform message types of the pickup server exchange.
enum eSsnpMsgType : uint32_t
{
    SRS_SSNP_SUBSCR_REQUEST = 0x100189D,
    SRS_SSNP_SUBSCR_RESPONSE = 0x100189E,
    SRS_SSNP_NOTIFY_REQUEST = 0x100189F,
    SRS_SSNP_NOTIFY_RESPONSE = 0x10018A0,
    SRS_SSNP_GET_DIALOG_REQUEST = 0x10018A1,
    SRS_SSNP_GET_DIALOG_RESPONSE = 0x10018A2,
};

// State of a dialog in the server's records.
enum eSSNPdialogState : int32_t
{
    SSNP_NONE = 0,
    SSNP_TRYING = 1,
    SSNP_PROCEEDING = 2,
    SSNP_EARLY = 3,  // alerting call
    SSNP_TERMINATED = 4,
    SSNP_CONFIRMED = 5,
    SSNP_UNCONFIRMED = 6,
    SSNP_ACTIVE = 7,
    SSNP_HOLDING = 8,  // manually held call
};

enum eDirection : int32_t
{
    DIRECTION_NONE = 0,
    DIRECTION_INITIATOR = 1,
    DIRECTION_RECIPIENT = 2,
};

// One dialog of a server record (840 bytes). Texts NUL-terminated.
struct sDialogInfo
{
    int32_t state;  // eSSNPdialogState
    char Callid[128];
    char localTag[64];
    char remoteTag[64];
    char remoteIdentityUri[255];
    char remoteIdentityDisplay[64];
    char remoteTargetUri[257];
    int32_t direction;  // eDirection
};
static_assert(sizeof(sDialogInfo) == 840);
static_assert(offsetof(sDialogInfo, remoteIdentityUri) == 260);
static_assert(offsetof(sDialogInfo, remoteIdentityDisplay) == 515);
static_assert(offsetof(sDialogInfo, remoteTargetUri) == 579);
static_assert(offsetof(sDialogInfo, direction) == 836);

constexpr int SSNP_MAX_DIALOGS = 5;

// The subscribe request to the server and its response (736 bytes).
struct cCpudSubscribeRequest
{
    static constexpr int32_t SSNP_ACK = 0;
    static constexpr int32_t SSNP_NACK = 1;

    char callid[128];
    char dialogId[129];
    char fromDn[32];
    char toDn[32];
    char pad1[3];
    char fromIP[65];
    char pad2[3];
    int32_t fromPort;
    char toIP[65];
    char pad3[3];
    int32_t toPort;
    char fromTag[64];
    char toTag[64];
    int32_t result;  // SSNP_ACK / SSNP_NACK
    char branch[132];
    int32_t reason;  // with SSNP_NACK: 1 not found, 2 not authorised, 3 internal error
};
static_assert(sizeof(cCpudSubscribeRequest) == 736);
static_assert(offsetof(cCpudSubscribeRequest, fromIP) == 324);
static_assert(offsetof(cCpudSubscribeRequest, fromPort) == 392);
static_assert(offsetof(cCpudSubscribeRequest, toPort) == 464);
static_assert(offsetof(cCpudSubscribeRequest, fromTag) == 468);
static_assert(offsetof(cCpudSubscribeRequest, result) == 596);
static_assert(offsetof(cCpudSubscribeRequest, branch) == 600);
static_assert(offsetof(cCpudSubscribeRequest, reason) == 732);

// The server's notify request (4940 bytes).
struct cCpudNotifyRequest
{
    char callid[128];
    char dialogId[129];
    char fromDn[32];
    char fromTag[64];
    char pad1[3];
    char fromIP[68];
    int32_t fromPort;
    char toDn[32];
    char toTag[64];
    char toIP[68];
    int32_t toPort;
    sDialogInfo dialogs[SSNP_MAX_DIALOGS];
    int32_t dialogCount;
    int32_t unused1;
    char branch[132];
    int32_t unused2;
};
static_assert(sizeof(cCpudNotifyRequest) == 4940);
static_assert(offsetof(cCpudNotifyRequest, fromIP) == 356);
static_assert(offsetof(cCpudNotifyRequest, fromPort) == 424);
static_assert(offsetof(cCpudNotifyRequest, toDn) == 428);
static_assert(offsetof(cCpudNotifyRequest, toPort) == 592);
static_assert(offsetof(cCpudNotifyRequest, dialogs) == 596);
static_assert(offsetof(cCpudNotifyRequest, dialogCount) == 4796);
static_assert(offsetof(cCpudNotifyRequest, branch) == 4804);

// The server's get-dialog request: callid, then the target DN as text.
struct cCpudGetDialogRequest
{
    char callid[128];
    char targetDn[32];
};
static_assert(offsetof(cCpudGetDialogRequest, targetDn) == 128);

// The answer to a get-dialog request (4332 bytes).
struct cCpudGetDialogResponse
{
    char callid[128];
    sDialogInfo dialogs[SSNP_MAX_DIALOGS];
    int32_t dialogCount;
};
static_assert(sizeof(cCpudGetDialogResponse) == 4332);
static_assert(offsetof(cCpudGetDialogResponse, dialogCount) == 4328);

