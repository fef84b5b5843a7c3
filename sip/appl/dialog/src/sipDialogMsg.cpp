// Parts of a received message that the dialog layer reads.
#include "sipDialogMsg.h"

#include "headerFields.h"
#include "sipUriOffsetsMemo.h"
#include "uriOffsets.h"
#include "sipViaParts.h"

#include <string_view>

namespace sipdlg
{
namespace
{
std::string parmText(const sipp_parm& p)
{
    return sipparts::text(p);
}
} // namespace

// Gives the text between the first '<' and the '>' after it, or the whole input when there is no
// '<'. For "<sip:bob@host>;tag=1" lt is 0 and gt is 13, so the result is the 12 characters
// "sip:bob@host". The view points into the caller's text and is good only as long as that text is.
std::string_view stripBracketsView(std::string_view s)
{
    const std::size_t lt = s.find('<');
    if (lt != std::string_view::npos)
    {
        const std::size_t gt = s.find('>', lt);
        // A '<' without its '>' takes everything up to the end of the text.
        s = s.substr(lt + 1, gt == std::string_view::npos ? std::string_view::npos : gt - lt - 1);
    }
    return s;
}

// Owning form of stripBracketsView.
std::string stripBrackets(std::string s)
{
    const std::string_view inner = stripBracketsView(s);
    // Finding a '<' drops at least that character, so equal sizes mean nothing was cut and s can
    // be returned without a copy. Otherwise a new string is built first, because inner points into
    // s itself.
    if (inner.size() != s.size())
        s = std::string(inner);
    return s;
}

namespace
{
// Reads a parsed From or To header without copying. Both views point into the text the parser
// holds, so they must not outlive it; nameAddr is the copying form. An absent header gives the
// default, empty result.
sNameAddrView nameAddrView(const sFromToHeader_spi_t& h)
{
    sNameAddrView out;
    if (!h.present)
        return out;
    if (h.addr.displayName.text != nullptr)
        out.displayName = std::string_view(h.addr.displayName.text, h.addr.displayName.length);
    if (h.addr.uri.hdr.text != nullptr)
        out.uri = stripBracketsView(std::string_view(h.addr.uri.hdr.text, h.addr.uri.hdr.length));
    // One pair of surrounding quotes is dropped, so "Bob" in quotes becomes Bob. The size check
    // keeps a lone quote character, which is both front and back, from giving a length of 1 - 2.
    // Escapes inside the quotes stay as they are.
    if (out.displayName.size() >= 2 && out.displayName.front() == '"' && out.displayName.back() == '"')
        out.displayName = out.displayName.substr(1, out.displayName.size() - 2);
    return out;
}

sNameAddr nameAddr(const sFromToHeader_spi_t& h)
{
    const sNameAddrView view = nameAddrView(h);
    return sNameAddr{std::string(view.displayName), std::string(view.uri)};
}
} // namespace

// Copies the first Via header into values that do not depend on the message. When there is no Via,
// present keeps its default and the other fields are not filled in, so callers should test it
// first.
sTopVia topVia(cSip& msg)
{
    sTopVia v;
    // Via is parsed on each call here, with no check for an earlier read such as readFrom makes.
    msg.parseVia();
    const sipp_via* top = sipparts::via(msg, 0);
    if (top == nullptr)
        return v;
    v.present = true;
    v.host = sipparts::text(top->host.text);
    v.port = top->host.port;
    v.transport = parmText(top->transport);
    v.branch = parmText(top->branch);
    return v;
}

// Gives the branch of the first Via in place. A missing Via and a missing or empty branch both
// give an empty view, so the caller cannot tell them apart.
std::string_view topViaBranchView(cSip& msg)
{
    msg.parseVia();
    const sipp_via* top = sipparts::via(msg, 0);
    if (top == nullptr || top->branch.text == nullptr || top->branch.length == 0)
        return {};
    return std::string_view(top->branch.text, top->branch.length);
}

std::string topViaBranch(cSip& msg)
{
    return std::string(topViaBranchView(msg));
}

// The result points either into the request or into fallback, so both must outlive it. The
// fallback is taken for a null request as well as for one without a branch.
std::string_view topViaBranchOr(cSip* request, const char* fallback)
{
    std::string_view branch;
    if (request != nullptr)
        branch = topViaBranchView(*request);
    // A string_view cannot be built from a null pointer, hence the second choice for a null
    // fallback.
    if (branch.empty())
        branch = fallback != nullptr ? fallback : "";
    return branch;
}

namespace
{
// A CSeq once read stands as well (see readFrom below): the dialog asks for
// it some thirty times a call. A message without one is read again.
void readCseq(cSip& msg)
{
    const cSipParserInfo* pi = msg.getParserInfo();
    if (pi == nullptr || pi->cseq.present == 0)
        msg.parseCseq();
}
} // namespace

// Returns 0 when there is no CSeq. As 0 is also a legal CSeq number, the result alone does not
// prove the header missing.
int32_t cseqNumber(cSip& msg)
{
    readCseq(msg);
    // The parser info is fetched again after the read, since it may have been null before it.
    const cSipParserInfo* pi = msg.getParserInfo();
    return pi != nullptr && pi->cseq.present ? pi->cseq.number : 0;
}

std::string_view cseqMethodView(cSip& msg)
{
    readCseq(msg);
    const cSipParserInfo* pi = msg.getParserInfo();
    return pi != nullptr && pi->cseq.present ? std::string_view(pi->cseq.method) : std::string_view();
}

std::string cseqMethod(cSip& msg)
{
    return std::string(cseqMethodView(msg));
}

namespace
{
// The parser reads From, To and Contact again on every call: a received
// message does not change, so what was read once is used as it stands.
void readFrom(cSip& msg)
{
    // The test is on parsed, not on present as in readCseq: a header marked as parsed is not read
    // again even if it turned out to be absent.
    const cSipParserInfo* pi = msg.getParserInfo();
    if (pi == nullptr || pi->from.parsed == 0)
        msg.parseFrom();
}

void readTo(cSip& msg)
{
    const cSipParserInfo* pi = msg.getParserInfo();
    if (pi == nullptr || pi->to.parsed == 0)
        msg.parseTo();
}

void readContact(cSip& msg)
{
    const cSipParserInfo* pi = msg.getParserInfo();
    if (pi == nullptr || pi->contact.parsed == 0)
        msg.parseContact();
}
} // namespace

std::string_view fromTagView(cSip& msg)
{
    readFrom(msg);
    const cSipParserInfo* pi = msg.getParserInfo();
    return pi != nullptr && pi->from.present ? sipparts::view(pi->from.addr.tag) : std::string_view();
}

std::string fromTag(cSip& msg)
{
    return std::string(fromTagView(msg));
}

// The tag comes from the message's own getToTag, not from the parser info as in fromTagView;
// readTo has to run first so that the header has been read.
std::string_view toTagView(cSip& msg)
{
    readTo(msg);
    return msg.getToTag();
}

std::string toTag(cSip& msg)
{
    return std::string(toTagView(msg));
}

sNameAddr from(cSip& msg)
{
    readFrom(msg);
    const cSipParserInfo* pi = msg.getParserInfo();
    return pi != nullptr ? nameAddr(pi->from) : sNameAddr{};
}

sNameAddr to(cSip& msg)
{
    readTo(msg);
    const cSipParserInfo* pi = msg.getParserInfo();
    return pi != nullptr ? nameAddr(pi->to) : sNameAddr{};
}

sNameAddrView fromView(cSip& msg)
{
    readFrom(msg);
    const cSipParserInfo* pi = msg.getParserInfo();
    return pi != nullptr ? nameAddrView(pi->from) : sNameAddrView{};
}

sNameAddrView toView(cSip& msg)
{
    readTo(msg);
    const cSipParserInfo* pi = msg.getParserInfo();
    return pi != nullptr ? nameAddrView(pi->to) : sNameAddrView{};
}

// Gives the URI of the first Contact only; further entries are ignored. No Contact, a zero count
// or a null first entry gives an empty view.
std::string_view topContactView(cSip& msg)
{
    readContact(msg);
    const cSipParserInfo* pi = msg.getParserInfo();
    if (pi == nullptr || !pi->contact.present || pi->contact.count < 1 || pi->contact.items[0] == nullptr)
        return {};
    const sNameAddr_spi& c = *pi->contact.items[0];
    // The raw header value stands in when the parser gave no URI text. Either one may carry angle
    // brackets, so both pass through stripBracketsView.
    return stripBracketsView(!c.uri.text.empty() ? c.uri.text : c.rawValue);
}

std::string topContact(cSip& msg)
{
    return std::string(topContactView(msg));
}

// Nothing is parsed here: the request line must already be in the parser info. A response has no
// request URI and gives an empty view.
std::string_view requestUriView(cSip& msg)
{
    const cSipParserInfo* pi = msg.getParserInfo();
    if (pi == nullptr || msg.isResponse())
        return {};
    return pi->requestUri.offsetsText;
}

std::string requestUri(cSip& msg)
{
    return std::string(requestUriView(msg));
}
} // namespace sipdlg

namespace
{
// Whether the URI, bare or in angle brackets as stripBrackets takes it out,
// has the "sips:" scheme (read in place).
bool isSipsUri(std::string_view uri)
{
    const std::size_t lt = uri.find('<');
    if (lt != std::string_view::npos)
    {
        const std::size_t gt = uri.find('>', lt);
        uri = uri.substr(lt + 1, gt == std::string_view::npos ? std::string_view::npos : gt - lt - 1);
    }
    return uri.size() >= 5 && (uri.compare(0, 5, "sips:") == 0 || uri.compare(0, 5, "SIPS:") == 0);
}
} // namespace

namespace sipdlg
{
// Splits a URI into views by the offsets sipNameAddrOffsets finds. The views point into uri, so
// the text must outlive the result. Empty or unparsable input returns the defaults, before ok is
// set.
sUriPartsView uriPartsView(std::string_view uri)
{
    sUriPartsView p;
    sUriOffsets o{};
    if (uri.empty() || sipNameAddrOffsets(uri.data(), static_cast<int>(uri.size()), o) != 0)
        return p;
    // Turns an offset and length into a view: offset 4 and length 3 in "sip:bob@host" give "bob".
    // An empty span, or one reaching outside uri, becomes an empty view, as substr throws when its
    // start lies past the end.
    const auto part = [&](const sUriSpan& s) {
        return s.length > 0 && s.offset >= 0 && static_cast<std::size_t>(s.offset + s.length) <= uri.size()
                   ? uri.substr(static_cast<std::size_t>(s.offset), static_cast<std::size_t>(s.length))
                   : std::string_view();
    };
    p.ok = true;
    p.user = part(o.user);
    p.host = part(o.host);
    p.maddr = part(o.maddr);
    p.port = static_cast<int>(o.port);
    p.transport = part(o.transport);
    p.lr = o.lr != 0;
    p.sips = isSipsUri(uri);
    return p;
}

// Copies the result of uriPartsView field by field; ok must be checked here too, since a failed
// parse comes through as default values.
sUriParts uriParts(std::string_view uri)
{
    const sUriPartsView v = uriPartsView(uri);
    sUriParts p;
    p.sips = v.sips;
    p.user = v.user;
    p.host = v.host;
    p.maddr = v.maddr;
    p.port = v.port;
    p.transport = v.transport;
    p.lr = v.lr;
    p.ok = v.ok;
    return p;
}
} // namespace sipdlg
