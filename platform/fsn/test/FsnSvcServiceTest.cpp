// uagate's service-data requests answered from the node's service data, on
// both engines: call forwarding variable of a number, and the hot-desking
// state of a phone, each as the request's result, data and echoed number
// and service.
#include "FsnSvcService.h"
#include "SdalForwardSvcData.h"
#include "SdalHotDesk.h"
#include "dalNodeEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
class FsnSvcServiceTest : public daltest::cNodeEngineTest
{
protected:
    void SetUp() override
    {
        daltest::cNodeEngineTest::SetUp();
        if (IsSkipped())
            return;
        seedCfv("3001", SDAL::FWD_STATUS_ACTIVE);
        seedCfv("3002", 0);
        // 3010: a hot-desking phone where the user of 4711 is logged on;
        // 3011: one where nobody is (the partner of an earlier session stays).
        ASSERT_EQ(SDAL::sdalSeedHotDesk("3010", SDAL::SDAL_SVC_HDR, "1", "2"), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSetHdSession("3010", SDAL::SDAL_SVC_HDR, true, "4711"), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedHotDesk("3011", SDAL::SDAL_SVC_HDR, "1", "2"), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSetHdSession("3011", SDAL::SDAL_SVC_HDR, false, "4712"), SDAL::SDAL_OK);
        // 3020: the home number of a hot-desking user, no phone.
        ASSERT_EQ(SDAL::sdalSeedHotDesk("3020", SDAL::SDAL_SVC_HDH, "", ""), SDAL::SDAL_OK);
    }
    static void seedCfv(const char* dn, int32_t status)
    {
        SDAL::sCfSvcData cf;
        std::strcpy(cf.m_dn, dn);
        cf.m_serviceNumber = SDAL::SDAL_SVC_CFV;
        cf.m_status = status;
        std::strcpy(cf.m_forwardTo, "5000");
        cf.m_mask = SDAL::FWD_MASK_STATUS | SDAL::FWD_MASK_FORWARD_TO;
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 12, SDAL::SDAL_SVC_CFV), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalWriteCfRecord(cf), SDAL::SDAL_OK);
    }
    // A request as uagate builds it: the number in the first 16 bytes, the
    // service at 16, the kind at 20, the rest zero.
    static sFsnSvcRequest request(const char* dn, int32_t service, int32_t kind = FSN_SVC_READ)
    {
        sFsnSvcRequest r;
        std::strncpy(r.m_dn, dn, sizeof r.m_dn - 1);
        r.m_svcId = service;
        r.m_requestKind = kind;
        return r;
    }
};

TEST_P(FsnSvcServiceTest, EachRequestIsAnsweredFromTheServiceDataOfItsNumber)
{
    struct sCase
    {
        const char* what;
        const char* dn;
        int32_t service;
        int32_t kind;
        int32_t result;
        int32_t cfvData;
        uint8_t hdState;
        const char* hdData;
    } const cases[] = {
        {"forwarding active", "3001", FSN_SVC_CFV, FSN_SVC_READ, FSN_SVC_SUCCESS, 1, 0, ""},
        {"forwarding inactive", "3002", FSN_SVC_CFV, FSN_SVC_READ, FSN_SVC_SUCCESS, 0, 0, ""},
        {"no forwarding record", "3003", FSN_SVC_CFV, FSN_SVC_READ, FSN_SVC_NOT_ASSIGNED, 0, 0, ""},
        {"a user logged on at the phone", "3010", FSN_SVC_HOT_DESKING, FSN_SVC_READ, FSN_SVC_SUCCESS, 0, 1, "4711"},
        {"nobody logged on: no home number", "3011", FSN_SVC_HOT_DESKING, FSN_SVC_READ, FSN_SVC_SUCCESS, 0, 0, ""},
        {"a home number is no phone", "3020", FSN_SVC_HOT_DESKING, FSN_SVC_READ, FSN_SVC_NOT_ASSIGNED, 0, 0, ""},
        {"a number of no service", "3030", FSN_SVC_HOT_DESKING, FSN_SVC_READ, FSN_SVC_NOT_ASSIGNED, 0, 0, ""},
        {"a service it does not serve", "3001", 99, FSN_SVC_READ, FSN_SVC_UNKNOWN, 0, 0, ""},
        {"a request kind it does not serve", "3001", FSN_SVC_CFV, 1, FSN_SVC_UNKNOWN, 0, 0, ""},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const sFsnSvcRequest r = request(c.dn, c.service, c.kind);
        sFsnSvcResponse a;
        a.m_cfvData = 77;
        ASSERT_TRUE(fsnAnswerSvcRequest(&r, sizeof r, a));
        EXPECT_EQ(std::string(a.m_subsDn), c.dn);
        EXPECT_EQ(a.m_svcId, c.service);
        EXPECT_EQ(a.m_requestKind, c.kind);
        EXPECT_EQ(a.m_nackOrSuc, c.result);
        EXPECT_EQ(a.m_cfvData, c.cfvData);
        EXPECT_EQ(a.m_hdState, c.hdState);
        EXPECT_EQ(std::string(a.m_hdData), c.hdData);
    }
}

TEST_P(FsnSvcServiceTest, AShortOrUnterminatedRequestIsHandledSafely)
{
    sFsnSvcRequest r = request("3001", FSN_SVC_CFV);
    sFsnSvcResponse a;
    EXPECT_FALSE(fsnAnswerSvcRequest(&r, sizeof r - 1, a));
    EXPECT_FALSE(fsnAnswerSvcRequest(nullptr, sizeof r, a));
    // A number filling all 16 bytes is read as its first 15 characters.
    std::memset(r.m_dn, '3', sizeof r.m_dn);
    ASSERT_TRUE(fsnAnswerSvcRequest(&r, sizeof r, a));
    EXPECT_EQ(std::string(a.m_subsDn), std::string(15, '3'));
    EXPECT_EQ(a.m_nackOrSuc, FSN_SVC_NOT_ASSIGNED);
}

DAL_ON_BOTH_ENGINES(FsnSvcServiceTest);
} // namespace
