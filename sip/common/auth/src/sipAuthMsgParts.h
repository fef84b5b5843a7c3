// Parts of a parsed message that the loop-detection hash, the stale-contact
// check and the token checks read: URI user and host texts, and the Via
// entries (sipViaParts.h).
#pragma once

#include "sipViaParts.h"

#include <string>

namespace sipparts
{
inline std::string uriUser(const sGenericUri_spi& uri) { return text(uri.sipUri.userText, uri.sipUri.userLength); }
inline std::string uriHost(const sGenericUri_spi& uri) { return text(uri.sipUri.hostText, uri.sipUri.hostLength); }
} // namespace sipparts
