// Test helper of the authentication tests: the table step of digest
// authentication run on one parsed request with the subscriber's credentials
// known (alice, example.com, s3cret), as the flows find them.
#pragma once

#include "sipAuthTestClock.h"
#include "sipAuthTestMsg.h"
#include "sipDASyncData.h"

#include <gtest/gtest.h>

#include <string>

namespace authtest
{
inline const char* const KEY = "1000@192.0.2.10:5060";

class cAuthTableStep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cSipCmnControl::sAuthSettings& a = sipCmnControl.auth();
        a = cSipCmnControl::sAuthSettings{};
        a.m_nonceSecret = "table-test-secret";
        sipCmnControl.setVirtualAddresses("192.0.2.1", "", "", "");
        authtest::setMs(10000000);
        authtest::freshTable();
    }
    void TearDown() override { authtest::freshTable(); }

    // One request through the table step with the subscriber's credentials
    // known (as the flows find them): 1 answered, 0 accepted.
    static int step(const sAuthRequest& r, std::string& response, sDASyncData* da = nullptr,
                    std::string* authInfo = nullptr)
    {
        sRecord rec = record(r);
        rec.rec->m_daSyncData = da;
        cSipBaseAuth auth;
        auth.setupFromRecord(rec.rec.get());
        auth.m_username = "alice";
        auth.m_realm = "example.com";
        auth.m_password = "s3cret";
        auth.setQopHdr();
        auth.setNwSdp(nullptr);
        std::string info;
        response.clear();
        const int rc = auth.findInAuthTable(rec.rec.get(), KEY, response, authInfo != nullptr ? *authInfo : info, da);
        rec.rec->m_daSyncData = nullptr;  // not owned here
        return rc;
    }
    // The nonce of a first challenge.
    static std::string challenge(const sAuthRequest& r)
    {
        std::string response;
        EXPECT_EQ(step(r, response), 1);
        return challengeParam(response, "nonce");
    }
};
} // namespace authtest
