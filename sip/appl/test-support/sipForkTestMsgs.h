// Shared by the tests of several areas of the SIP signalling manager (sip/appl).
// Test helper: the messages of a forked call's early dialogs as the
// dialog-proxy tests feed them: a response of the early dialog with a tag,
// and an SDP told apart by its version.
#pragma once

#include "cSdpNegotiator.h"
#include "sipParsedMsg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace sipforktest
{
// A response to the INVITE of Call-ID fork@h; an empty tag leaves To
// without one, an RSeq above 0 makes it reliable (RSeq, Require: 100rel).
inline std::unique_ptr<sipctxtest::sParsedMsg> response(int code, const std::string& tag, int cseq = 1, int rseq = 0)
{
    std::string text = "SIP/2.0 " + std::to_string(code) + " X\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKp\r\n"
                       "From: <sip:a@10.0.0.1>;tag=f\r\nTo: <sip:b@10.0.0.2>" + (tag.empty() ? "" : ";tag=" + tag) +
                       "\r\nCall-ID: fork@h\r\nCSeq: " + std::to_string(cseq) + " INVITE\r\n";
    if (rseq > 0)
        text += "RSeq: " + std::to_string(rseq) + "\r\nRequire: 100rel\r\n";
    text += "Content-Length: 0\r\n\r\n";
    return sipctxtest::parsedMsg(text);
}

// An audio offer whose origin version and media port carry the number.
inline std::unique_ptr<cSdpNegotiator> sdpWithVersion(int version)
{
    const std::string v = std::to_string(version);
    const std::string text = "v=0\r\no=- 1 " + v + " IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\nm=audio 4" +
                             v + "00 RTP/AVP 0\r\n";
    auto s = std::make_unique<cSdpNegotiator>();
    s->clear();
    EXPECT_EQ(s->sdpParse(text.c_str(), 0), 0);
    return s;
}
} // namespace sipforktest
