// Message ids shared by the registrar and the contact-database process.
#pragma once

#include <cstdint>

namespace XDM
{
// Registrations available again (the contact-database process to the
// registrar, the registrar to the SIP processes).
constexpr int32_t XDM_MSG_REGISTRATION_AVAILABLE = 0x1000661;
// A REGISTER (the SIP process to the dispatcher and on to the registrar) and
// its reply.
constexpr int32_t XDM_MSG_REGISTER_CONTACT = 0x1000683;
} // namespace XDM
