// The ENUM look-up service's number-to-URI table and its answers.
//
// The table lives in the node's translation file (table dlp_enum: number,
// position, URI, addresses). Each number has one or two URIs in answer
// order; each URI carries up to three IPv4 addresses (when none are
// provisioned and the URI's host is an IPv4 address, that address). The
// first URI of a number is also written to the translation library's ENUM
// table, so that both look-ups agree.
#pragma once

#include "DlpEnumMsg.h"

#include <string>
#include <vector>

struct sDlpEnumEntry
{
    std::string m_uri;                     // "sip:user@host[:port][;transport=tcp|tls]"
    std::vector<std::string> m_addresses;  // dotted IPv4 texts, at most 3
};

// Writes the URIs of a number in place of what it had: 0, or 1 when the
// number is empty or longer than 30 characters, there are no or more than
// two entries, a URI is empty, longer than 256 characters or not a SIP URI
// with a host, an address is no IPv4 text or there are more than three
// (nothing is written then), or the data cannot be written.
int dlpEnumProvision(const std::string& number, const std::vector<sDlpEnumEntry>& entries);
// Removes the number: 0, 1 when the data cannot be written.
int dlpEnumRemove(const std::string& number);

// The answer to a request: its context id echoed, status 0 with the
// number's URIs, or status 1 without URIs (unknown number, a request
// whose number is not terminated, or the data unavailable).
void dlpEnumAnswer(const cDLPLookupENUMRequestMsg& request, cDLPLookupENUMResponseMsg& answer);

// The pieces of a SIP URI as an answer carries them: 0, or 1 when the text
// is no SIP URI with a host.
int dlpEnumParseUri(const std::string& uri, sDLPUriRecord& record);
