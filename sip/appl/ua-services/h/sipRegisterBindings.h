// The Contact lines of a REGISTER's 200: the bindings of the address of
// record, each with the seconds it has left.
//
// A binding is listed as "Contact: <uri>;expires=<left>\r\n", left being
// its expiration less now, or its time to live when it names no expiration;
// a static binding (time to live 0 or less), one without its URI and one
// whose time has run out are not listed.
//
// The registrar's reply carries the bindings its write left as text, one
// line a binding: "<expiration> <time to live> <uri>" (decimal numbers,
// each after optional blanks and a sign; blanks before the URI, which runs
// to the line's end). A line that does not read so is left out; a number
// beyond 64 bits reads as the nearest bound.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Appends the Contact line of one binding to lines (see above).
void sipAppendBindingLine(std::string& lines, std::string_view uri, int64_t expiration, int64_t timeToLive,
                          int64_t now);

// The Contact lines of the bindings of a registrar reply's text.
std::string sipBindingLinesOf(std::string_view bindings, int64_t now);
// The same lines appended to lines.
void sipAppendBindingLinesOf(std::string& lines, std::string_view bindings, int64_t now);
