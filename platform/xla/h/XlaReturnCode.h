// Translation library: the return codes of its queries and translations.
#pragma once

#include <cstdint>

namespace XLA
{
enum XlaReturnCode : int32_t
{
    XLA_RC_SUCCESS = 0,
    XLA_RC_FOUND = 0,       // a query found what it asked for
    XLA_RC_FAILURE = 1,
    XLA_RC_NOT_FOUND = 1,   // a query found nothing
    XLA_RC_ERROR = 2,
    XLA_RC_INVALID_ADDRESS = 3,
    XLA_RC_INVALID_FORMAT = 4,
    XLA_RC_INVALID_FORMAT_2 = 5,
    XLA_RC_ALL_ROUTES_BUSY = 13,
    XLA_RC_NO_ROUTES = 14,  // also: a number unknown to ENUM
    XLA_RC_INVALID_ADDRESS_2 = 16,
    XLA_RC_DN_DISCONNECTED = 17,
    XLA_RC_NO_ROUTE_CHECK = 18,
    XLA_RC_INVALID_ADDRESS_3 = 19,
    XLA_RC_EP_NOT_REGISTERED = 21,
};
} // namespace XLA
