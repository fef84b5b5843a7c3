// The SIP alias normaliser: puts an IPv6 address into square brackets, or
// takes them off, in place and within the buffer's size. Any other text
// (an IPv4 address, a host name, a user@host alias) is left as it is.
#pragma once

#include <cstddef>

enum eSipAliasMode : int
{
    SIP_ALIAS_REMOVE_BRACKETS = 1,   // "[2001:db8::1]" -> "2001:db8::1"
    SIP_ALIAS_ADD_BRACKETS = 2,      // "2001:db8::1" -> "[2001:db8::1]"
};

// Options (bits): 0 none; SIP_ALIAS_LOWER_CASE also writes the text in
// lower case.
constexpr int SIP_ALIAS_LOWER_CASE = 1;

// text: a NUL-terminated text in a buffer of size bytes. An address whose
// bracketed form does not fit the buffer stays unbracketed. Returns text
// (null for a null text).
char* normalizeSipAlias(char* text, std::size_t size, int mode, int options);

// Whether the alias carries a port after its host: "host:5060",
// "user@10.0.0.1:5060", "[2001:db8::1]:5060". An unbracketed IPv6 address
// (more than one colon) has none.
bool sipAliasHasPort(const char* alias);
