// The library's trace facility "UCEMSG" and its flags (library-internal).
#pragma once

constexpr unsigned int UCE_TRACE_FLAG_REFUSED = 0x1;  // refused received messages
constexpr unsigned int UCE_TRACE_FLAG_FEATURE = 0x2;  // call-forwarding-variable status of built messages

// Registers the facility once and returns its id.
int uceMsgTraceFacility();
