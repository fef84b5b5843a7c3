// Warning header of this system (RFC 3261 20.43): code, own address as the
// warn-agent and the reason text.
#pragma once

#include "XlaContactAddr.h"

#include <string>

// Longest reason text written; a longer one is cut.
constexpr size_t SIP_WARNING_MAX_REASON = 512;

// Appends "Warning: <code> <own virtual address of the type> "<reason>"",
// followed by "\r\n" when endWithCRLF is true, otherwise preceded by "\r\n".
void constructWarningHeader(std::string& text, int code, const char* reason, XLA::ContactAddrType addrType,
                            bool endWithCRLF);
