// Test helper: a message text parsed into a cSip that owns its copy.
#pragma once

#include "headerFields.h"

#include <memory>
#include <string>

namespace siptest
{
inline std::unique_ptr<cSip> parsed(const std::string& text)
{
    auto sip = std::make_unique<cSip>();
    std::string copy = text;
    sip->parse(copy.data(), static_cast<int>(copy.size()));
    return sip;
}
} // namespace siptest
