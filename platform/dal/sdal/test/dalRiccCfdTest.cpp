// The path-reservation record (service 135) and the call-forwarding-default
// record (service 210), on both engines: the flag and the flags they gained
// read from the stored texts, texts written before them still read (flag
// clear, flags 0), and the typed writes store what the reads give back.
#include "SdalCallForwardDefault.h"
#include "SdalSvcData.h"
#include "dalNodeEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
class DalRiccCfd : public daltest::cNodeEngineTest
{
protected:
    static constexpr const char* kDn = "5552001";
};
DAL_ON_BOTH_ENGINES(DalRiccCfd);

SDAL::sRiccSvcData riccOf(const char* dn)
{
    SDAL::sRiccSvcData rec;
    std::strcpy(rec.m_hdr.m_dn, dn);
    rec.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_RICC;
    return rec;
}
} // namespace

TEST_P(DalRiccCfd, PathReservationTextsGiveTheCallingNumberAndTheRetainFlag)
{
    using namespace SDAL;
    struct sCase
    {
        const char* text;
        int rc;
        const char* calling;
        uint8_t retain;
    };
    const sCase cases[] = {
        {"5552100", SDAL_OK, "5552100", 0},  // as written before the flag
        {"5552100|1", SDAL_OK, "5552100", 1},
        {"5552100|0", SDAL_OK, "5552100", 0},
        {"|1", SDAL_OK, "", 1},
        {"", SDAL_OK, "", 0},
        {"5552100|2", SDAL_BAD_ARGUMENT, "unread", 9},
        {"5552100|", SDAL_BAD_ARGUMENT, "unread", 9},
        {"5552100|1|0", SDAL_BAD_ARGUMENT, "unread", 9},
        {"5552100|10", SDAL_BAD_ARGUMENT, "unread", 9},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(sdalSeedServiceData(kDn, SDAL_SVC_RICC, c.text), SDAL_OK);
        sRiccSvcData rec = riccOf(kDn);
        std::strcpy(rec.m_callingNumber, "unread");
        rec.m_retainSupported = 9;
        EXPECT_EQ(SdalSvcDataModifier::readServiceData(&rec, sizeof rec, 0), c.rc);
        EXPECT_STREQ(rec.m_callingNumber, c.calling);
        EXPECT_EQ(rec.m_retainSupported, c.retain);
    }
}

TEST_P(DalRiccCfd, PathReservationRecordWrittenWholeReadsBack)
{
    using namespace SDAL;
    for (const uint8_t retain : {uint8_t{1}, uint8_t{0}}) {
        SCOPED_TRACE(static_cast<int>(retain));
        sRiccSvcData rec = riccOf(kDn);
        std::strcpy(rec.m_callingNumber, "5552100");
        rec.m_retainSupported = retain;
        ASSERT_EQ(SdalSvcDataModifier::modifySvcEntryInCache(&rec, sizeof rec, true, 0), SDAL_OK);
        sRiccSvcData back = riccOf(kDn);
        ASSERT_EQ(SdalSvcDataModifier::readServiceData(&back, sizeof back, 0), SDAL_OK);
        EXPECT_STREQ(back.m_callingNumber, "5552100");
        EXPECT_EQ(back.m_retainSupported, retain);
    }
    sRiccSvcData bad = riccOf(kDn);
    std::strcpy(bad.m_callingNumber, "55|52");
    EXPECT_EQ(SdalSvcDataModifier::modifySvcEntryInCache(&bad, sizeof bad, true, 0), SDAL_BAD_ARGUMENT);
}

TEST_P(DalRiccCfd, ForwardingDefaultTextsGiveStatusDestinationAndFlags)
{
    using namespace SDAL;
    struct sCase
    {
        const char* text;
        int rc;
        int32_t status;
        const char* destination;
        int32_t flags;
    };
    const sCase cases[] = {
        {"1,+4930777", SDAL_OK, 1, "+4930777", 0},  // as written before the flags
        {"1,+4930777|16384", SDAL_OK, 1, "+4930777", 0x4000},
        {"2,5552900|16388", SDAL_OK, 2, "5552900", 0x4004},
        {"1,|2", SDAL_OK, 1, "", 2},
        {"1", SDAL_OK, 1, "", 0},
        {"1,sip:vm@127.0.0.1;a=b,c", SDAL_OK, 1, "sip:vm@127.0.0.1;a=b,c", 0},
        {"1,+4930777|0x4000", SDAL_BAD_ARGUMENT, 7, "unread", 7},
        {"1,+4930777|", SDAL_BAD_ARGUMENT, 7, "unread", 7},
        {"x,+4930777", SDAL_BAD_ARGUMENT, 7, "unread", 7},
        {"1;+4930777", SDAL_BAD_ARGUMENT, 7, "unread", 7},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(sdalSeedServiceData(kDn, SDAL_SVC_CFD, c.text), SDAL_OK);
        for (const bool typed : {true, false}) {
            SCOPED_TRACE(typed ? "readCfdData" : "readServiceData");
            sCfdSvcData rec;
            std::strcpy(rec.m_hdr.m_dn, kDn);
            rec.m_hdr.m_serviceNumber = SDAL_SVC_CFD;
            rec.m_status = 7;
            std::strcpy(rec.m_remoteInternalFwdAddr, "unread");
            rec.m_flags = 7;
            EXPECT_EQ(typed ? readCfdData(rec) : SdalSvcDataModifier::readServiceData(&rec, sizeof rec, 0), c.rc);
            EXPECT_EQ(rec.m_status, c.status);
            EXPECT_STREQ(rec.m_remoteInternalFwdAddr, c.destination);
            EXPECT_EQ(rec.m_flags, c.flags);
        }
    }
}

TEST_P(DalRiccCfd, ForwardingDefaultRecordWrittenWholeReadsBack)
{
    using namespace SDAL;
    for (const int32_t flags : {0x4004, 0}) {
        SCOPED_TRACE(flags);
        sCfdSvcData rec;
        std::strcpy(rec.m_hdr.m_dn, kDn);
        rec.m_status = 1;
        std::strcpy(rec.m_remoteInternalFwdAddr, "5552900");
        rec.m_flags = flags;
        ASSERT_EQ(writeCfdData(rec), SDAL_OK);
        sCfdSvcData back;
        std::strcpy(back.m_hdr.m_dn, kDn);
        ASSERT_EQ(readCfdData(back), SDAL_OK);
        EXPECT_EQ(back.m_status, 1);
        EXPECT_STREQ(back.m_remoteInternalFwdAddr, "5552900");
        EXPECT_EQ(back.m_flags, flags);
    }
    sCfdSvcData bad;
    std::strcpy(bad.m_hdr.m_dn, kDn);
    std::strcpy(bad.m_remoteInternalFwdAddr, "55|52");
    EXPECT_EQ(writeCfdData(bad), SDAL_BAD_ARGUMENT);
}
