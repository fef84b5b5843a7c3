// Parts of a received message that the dialog layer reads: top Via, CSeq,
// tags, the name-addresses of From and To and the top Contact. Each reader
// parses the header it needs on first use; an absent part reads as empty
// (0 for numbers).
#pragma once

#include "sipConnHdl.h"

#include <cstdint>
#include <string>
#include <string_view>

class cSip;

namespace sipdlg
{
struct sTopVia
{
    std::string host;
    int port = 0;  // 0: none given
    std::string transport;
    std::string branch;
    bool present = false;
};

sTopVia topVia(cSip& msg);
std::string topViaBranch(cSip& msg);
// The views read the message's own text and parse records: valid while the
// message lives (the handling of the message in hand).
std::string_view topViaBranchView(cSip& msg);
std::string_view toTagView(cSip& msg);
// The top Contact's URI text (without angle brackets), empty when none.
std::string_view topContactView(cSip& msg);
// The top Via branch of the request, else (no request, no branch) the
// fallback; a view of the one or the other.
std::string_view topViaBranchOr(cSip* request, const char* fallback);
int32_t cseqNumber(cSip& msg);
std::string cseqMethod(cSip& msg);
// The same as a view of the parse state (valid while the message lives).
std::string_view cseqMethodView(cSip& msg);
std::string fromTag(cSip& msg);
std::string toTag(cSip& msg);
// The From tag where it stands in the parsed message, empty when none.
std::string_view fromTagView(cSip& msg);

struct sNameAddr
{
    std::string displayName;
    std::string uri;  // the URI without angle brackets
};
sNameAddr from(cSip& msg);
sNameAddr to(cSip& msg);
// The same as views of the parsed message (valid while it lives).
struct sNameAddrView
{
    std::string_view displayName;
    std::string_view uri;  // the URI without angle brackets
};
sNameAddrView fromView(cSip& msg);
sNameAddrView toView(cSip& msg);
// The top Contact's URI text (without angle brackets), empty when none.
std::string topContact(cSip& msg);
// The Request-URI text of a request.
std::string requestUri(cSip& msg);
// The same as a view of the parse state (valid while the message lives).
std::string_view requestUriView(cSip& msg);

// A URI or name-address text without its angle brackets and what follows.
std::string stripBrackets(std::string text);
std::string_view stripBracketsView(std::string_view text);

// Parts of a URI text, as copies (sUriParts) or as views of the given text
// (sUriPartsView, valid while that text lives, for readers that copy
// nothing).
template <typename tText>
struct sUriPartsOf
{
    bool sips = false;
    tText user;
    tText host;
    tText maddr;
    int port = 0;  // 0: none given
    tText transport;
    bool lr = false;
    bool ok = false;  // the text parsed
};
using sUriParts = sUriPartsOf<std::string>;
using sUriPartsView = sUriPartsOf<std::string_view>;
sUriParts uriParts(std::string_view uri);
sUriPartsView uriPartsView(std::string_view uri);

// The two handles name the same connection (id, path and flag).
inline bool sameConn(const cConnHdl& a, const cConnHdl& b)
{
    return a.m_connId == b.m_connId && a.m_connPath == b.m_connPath && a.m_server2server == b.m_server2server;
}
} // namespace sipdlg
