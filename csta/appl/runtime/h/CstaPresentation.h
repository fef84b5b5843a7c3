// The form in which a DN is shown to the application of a connection: the
// enterprise gateway's extension or external number for a gateway
// connection, the international number otherwise.
#pragma once

#include <cstdint>
#include <string>

// At most 64 characters. On a gateway connection a DN equal to self (a
// non-empty requested device) is written as its enterprise id plus
// extension instead.
std::string CstaPresentationForm(int32_t connHandle, const std::string& dn, const std::string& self = std::string());
