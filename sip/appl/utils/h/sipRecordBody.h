// The body of a received SIP message and the media type its Content-Type
// header names, read from the received text itself (a message record that
// the parse entry has not classified is read the same way).
#pragma once

#include <string>

struct sip_msg_struct_t;

// The bytes after the empty line that ends the header part (empty when the
// message has none or the record holds no text).
std::string sipRecordBody(const sip_msg_struct_t* rec);
// The value of the Content-Type header (full or compact form), without
// parameters and blanks, in lower case; empty when there is none.
std::string sipRecordContentType(const sip_msg_struct_t* rec);
