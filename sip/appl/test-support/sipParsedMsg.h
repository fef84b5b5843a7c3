// Shared by the tests of several areas of the SIP signalling manager (sip/appl).
// Test helper: a SIP message text parsed once, the text kept beside its
// parsed form (the parsed message points into it).
#pragma once

#include "headerFields.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace sipctxtest
{
struct sParsedMsg
{
    std::string text;
    cSip sip;
};

inline std::unique_ptr<sParsedMsg> parsedMsg(const std::string& text)
{
    static const bool init = [] {
        wibSpiInit();
        return true;
    }();
    (void)init;
    auto m = std::make_unique<sParsedMsg>();
    m->text = text;
    EXPECT_EQ(m->sip.parse(m->text.data(), static_cast<int>(m->text.size())), 0) << m->text;
    return m;
}
} // namespace sipctxtest
