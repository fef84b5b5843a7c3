// Result convention and basic types shared by every Vyt* call.
//
// A call returns VytSuccess (0) or VytFailure (1); on failure it leaves an
// error number in ___VytErrno, which is kept per thread so that concurrent
// callers never see each other's errors.
#pragma once

#include <cstdint>

using VytResult_t = int;
using VytBool_t = int;

constexpr VytResult_t VytSuccess = 0;
constexpr VytResult_t VytFailure = 1;
constexpr VytBool_t VytFalse = 0;
constexpr VytBool_t VytTrue = 1;

// Error numbers that callers branch on.
enum eVytErrno : int
{
    VYT_ENOENT = 2,        // no such context / record
    VYT_EINTR = 4,         // receive cancelled, nothing to receive, or time-out
    VYT_EBUSY = 16,        // record busy
    VYT_EINVAL = 22,       // bad parameter; timer already gone
    VYT_EOVERFLOW = 75,    // message larger than the receive buffer
    VYT_ENOTARGET = 1025,  // target process not found
    VYT_ENOTREG = 1152,    // current process not registered / communication error
    VYT_EQFULL = 1153,     // receiver's queue full
    VYT_EUNAVAIL = 1154,   // address process unavailable
    VYT_EACTIVE = 2179,    // counter already active
};

// The error number of the calling thread's last failed Vyt* call.
extern thread_local int ___VytErrno;
#define VytErrno ___VytErrno

// Sets the calling thread's error number and returns VytFailure, so that a
// failing path reads `return vytFail(VYT_EINVAL);`.
inline VytResult_t vytFail(int err)
{
    ___VytErrno = err;
    return VytFailure;
}
