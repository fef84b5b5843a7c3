// The bindings a registration reply carries to the SIP process, so that its
// 200 lists them without reading them back (XdmRegisterContactAck_t::
// setBindings): one line a binding, "<expiration> <time to live> <contact
// uri>\n", expiration in the node's seconds. Only bindings with a time to
// live and a URI are listed (a static contact is not the registrar's); the
// SIP process leaves out what has expired when it answers.
#pragma once

#include "XlaContactList.h"

#include <cstddef>
#include <string>

namespace XDM
{
// Beyond this the reply's frame has no room for the lines.
constexpr std::size_t XDM_BINDING_LINES_MOST = 4096;

// Appends the binding's line (nothing for one without a time to live or a
// URI); false once the lines are longer than the reply takes.
bool xdmAppendBindingLine(std::string& lines, const XLA::XlaContact& binding);
} // namespace XDM
