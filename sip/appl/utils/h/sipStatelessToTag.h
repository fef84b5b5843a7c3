// The To tag of a response this side sends without a transaction or dialog
// (refusals before any call state exists). A UAS adds a tag to the To of
// every response but 100 to a request whose To has none (RFC 3261
// 8.2.6.2); answering statelessly, it makes the tag from the request alone,
// so a retransmission of the request gets the same tag (RFC 3261 8.2.7).
#pragma once

#include <string>

// Whether the To header value (the text after "To:") carries a tag
// parameter: ";tag=" after the name-addr's '>' (or anywhere in a bare
// addr-spec), any case, blanks allowed around ';' and '='.
bool sipToValueHasTag(const std::string& value);

// The tag a stateless response gives a request: 16 hex digits hashed from
// the request's first From, Call-ID and CSeq lines and its top Via line,
// found in the header block (long or compact names, any case).
std::string sipStatelessToTag(const std::string& headers);

// Adds ";tag=<sipStatelessToTag>" to the first To header of the block
// (after its last folded line) when it has no tag; a block without a To is
// left as it is. Lines end in "\r\n" or "\n". True when a tag was added.
bool sipAddStatelessToTag(std::string& headers);

// Adds ";tag=<tag>" as sipAddStatelessToTag does: the answer of a request
// that belongs to a dialog this side holds takes the dialog's own tag.
bool sipAddToTag(std::string& headers, const std::string& tag);
