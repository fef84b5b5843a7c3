// Header lines that the SIP code appends to a message under construction:
// Warning (RFC 3261 20.43: code, own address as the warn-agent and the
// reason text), Retry-After, Date and the mobile-client header. Texts from
// callers never end a header line early: CR and LF become blanks.
#pragma once

#include "XlaContactAddr.h"

#include <string>

// Warning codes the SIP code writes.
enum eWarnHdrCode : int
{
    WARN_INSUFFICIENT_BANDWIDTH = 370,
    WARN_MISCELLANEOUS = 399,
};

// Longest reason text written; a longer one is cut.
constexpr size_t SIP_WARNING_MAX_REASON = 512;

// Appends "Warning: <code> <own virtual address of the type> "<reason>"",
// followed by "\r\n" when endWithCRLF is true, otherwise preceded by "\r\n".
void constructWarningHeader(std::string& text, int code, const char* reason, XLA::ContactAddrType addrType,
                            bool endWithCRLF);

// Appends "Retry-After: <seconds>" and " (<comment>)" when a comment is
// given; "\r\n" after it when endLine, else before it.
void constructRetryAfterHeader(std::string& text, int seconds, const char* comment, bool endLine);
// Appends "Date: <now in UTC, RFC 1123 form>\r\n".
void constructDateHeader(std::string& text);
// Appends "X-Brandel-YRVO: <value>\r\n"; nothing for an empty value.
void sipConstructXBrandelYRVO(std::string& text, const char* value);
