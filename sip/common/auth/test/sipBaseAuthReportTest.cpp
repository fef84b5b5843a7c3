// The operator's reports of failed digest attempts of devices: which
// answers are reported, under which facility and with which device address,
// and a wrong password met by the table step. A binary of its own: the
// reports of one event are written only while their burst is short, and the
// other authentication tests report the same events many times.
#include "sipAuthTableStep.h"
#include "OpLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <cerrno>
#include <vector>

std::string cSip::null_str;

using namespace authtest;
using AuthTableStep = authtest::cAuthTableStep;

namespace
{
// The operator log's lines this program wrote: other test programs of the
// build may write the same file at the same time.
std::string logText()
{
    std::ifstream in(OpLogFilePath());
    const std::string own = std::string(" ") + program_invocation_short_name + " ";
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (line.find(own) != std::string::npos)
            out += line + "\n";
    return out;
}
} // namespace

// Refused or challenged device requests are reported to the operator: an
// endpoint's OPTIONS or REGISTER with a wrong or missing password, a
// subscriber's failed REGISTER (once more under the VIP facility for a VIP);
// the device is the top Contact's host and port, else the bottom Via's; a
// first challenge, another method and a subscriber's OPTIONS are not
// reported.
TEST_F(AuthTableStep, FailedDeviceAttemptsAreReportedToTheOperator)
{
    const std::string endpoint = "fac=24 sev=3 evt=0x270051 Endpoint at ";
    const std::string endpointTail = " has the incorrect digest authentication password or is missing the password.";
    const std::string subscriber = "sev=1 evt=0x270FA1 Digest Authentication failure for message REGISTER, with DN=";
    const struct
    {
        const char* name;
        const char* method;
        int32_t epType;
        int code;
        bool wrongCredentials;
        bool withContact;
        bool vip;
        std::vector<std::string> lines;  // expected, in order; empty: none
    } cases[] = {
        {"endpoint OPTIONS, wrong password", "OPTIONS", 4, 401, true, true, false,
         {endpoint + "192.0.2.20:5070" + endpointTail}},
        {"endpoint REGISTER refused", "REGISTER", 4, 403, false, true, false,
         {endpoint + "192.0.2.20:5070" + endpointTail}},
        {"endpoint without Contact: bottom Via", "OPTIONS", 4, 401, true, false, false,
         {endpoint + "192.0.2.30:5080" + endpointTail}},
        {"endpoint's first challenge", "OPTIONS", 4, 401, false, true, false, {}},
        {"subscriber REGISTER refused", "REGISTER", 1, 403, false, true, false,
         {"fac=34 " + subscriber + "1000 from device=192.0.2.20:5070. why"}},
        {"VIP subscriber: reported twice", "REGISTER", 1, 401, true, true, true,
         {"fac=34 " + subscriber + "1000 from device=192.0.2.20:5070. why",
          "fac=39 " + subscriber + "1000 from device=192.0.2.20:5070. why"}},
        {"subscriber OPTIONS", "OPTIONS", 1, 403, true, true, false, {}},
        {"endpoint INVITE", "INVITE", 4, 403, true, true, false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sAuthRequest r;
        r.method = c.method;
        r.contact = c.withContact ? "<sip:1000@192.0.2.20:5070>" : "";
        r.vias = {"SIP/2.0/UDP 198.51.100.7:5060;branch=z9hG4bK-top", "SIP/2.0/UDP 192.0.2.30:5080;branch=z9hG4bK-2"};
        sRecord rec = record(r, "198.51.100.7", c.epType);
        if (c.vip)
            rec.rec->m_flags |= sip_msg_struct_t::FLAG_VIP;
        cSipBaseAuth auth;
        auth.setupFromRecord(rec.rec.get());
        auth.m_responseCode = c.code;
        const std::size_t before = logText().size();
        std::string response;
        auth.buildChallengeMsg(rec.rec.get(), response, "why", c.wrongCredentials);
        const std::string lines = logText().substr(before);
        std::size_t at = 0;
        for (const std::string& line : c.lines)
        {
            at = lines.find(line + "\n", at);
            ASSERT_NE(at, std::string::npos) << line << "\nin:\n" << lines;
            ++at;
        }
        EXPECT_EQ(static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')), c.lines.size()) << lines;
    }
}

// A registration with the wrong password, through the table step that
// answers it, is reported with the step's reason.
TEST_F(AuthTableStep, AWrongPasswordOfTheTableStepIsReported)
{
    sAuthRequest r;
    const std::string nonce = challenge(r);
    sClient wrong;
    wrong.password = "not-it";
    r.extra = wrong.authorization("REGISTER", nonce, "auth", 1);
    const std::size_t before = logText().size();
    std::string response;
    ASSERT_EQ(step(r, response), 1);
    const std::string lines = logText().substr(before);
    EXPECT_TRUE(has(lines, "fac=34 sev=1 evt=0x270FA1 Digest Authentication failure for message REGISTER, with "
                           "DN=1000 from device=192.0.2.10:5060. "))
        << lines;
    EXPECT_FALSE(has(lines, "not-it")) << lines;
}
