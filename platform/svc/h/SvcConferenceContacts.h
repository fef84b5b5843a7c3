// Whether an address is a contact of a conference focus: the number, or the
// URI, of an endpoint whose translation data mark it a conference focus
// (XLA::EP_ATTR4_CONFERENCE_FOCUS). A transfer request towards such an
// address asks for a conference: the conference service takes it and the
// transfer services leave it alone.
#pragma once

#include <cstdint>

namespace svcUtility
{
// `address`: a number, "user@host" or a "sip:"/"sips:" URI (parameters and
// angle brackets allowed); the side of the call that asks is not looked at.
// False for a null or empty address and for one the translation data do not
// know.
bool isValidConferenceContact(const char* address, int32_t callSide);
}  // namespace svcUtility
