// Message ids shared by the registrar and the contact-database process.
#pragma once

#include <cstdint>

namespace XDM
{
// Registrations available again (the contact-database process to the
// registrar, the registrar to the SIP processes).
constexpr int32_t XDM_MSG_REGISTRATION_AVAILABLE = 0x1000661;
} // namespace XDM
