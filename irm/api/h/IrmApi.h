// What other processes know of the bandwidth manager `bwguard`: its
// platform name, its control messages and the results of its request
// handling. The requests and answers themselves are the message library's
// (platform/rm, RmRequests.h).
#pragma once

#include <cstdint>

namespace IRMI
{
// The platform name (logical name or alias) requesters send to.
constexpr const char* IRM_DEFAULT_NAME = "bwguard";

// Control messages: set active (first body byte non-zero = active) and
// terminate; the node manager's shutdown request counts as terminate.
constexpr int32_t IRM_SET_ACTIVE_MSG = 0x1001843;
constexpr int32_t IRM_TERMINATE_MSG = 0x1001844;
constexpr int32_t IRM_NM_SHUTDOWN_MSG = 0x10001;
constexpr int32_t IRM_CONFIG_CHANGE_MSG = 0x90000;
// Made locally when a receive fails; never on the wire.
constexpr int32_t IRM_RECEIVE_FAILED = 0x1001838;

// Results of the model factory and of the handler.
enum IrmCatalogEnum : int32_t
{
    IRM_SUCCESS = 0,
    IRM_FAILURE = 2,
    IRM_ILEGAL_INPUT = 4,
    IRM_NOT_SERVED = 246,
    IRM_OVERLOADED = 248,
};

// Source and model ids of the release requests the audit sends itself.
constexpr int32_t SRC_ID_FOR_CHECK_EXP_VYT_CTX_RESERVATION = 1000;
constexpr int32_t MODEL_ID_FOR_CHECK_EXP_VYT_CTX_RESERVATION = 500;
constexpr int32_t MODEL_ID_FOR_CLEAN_ALL_VYT_CTX_RESERVATION = 499;
} // namespace IRMI
