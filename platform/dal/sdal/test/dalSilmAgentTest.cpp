// The silent-monitoring agent record (service 69), on both engines: the short and the long
// stored text read into the same record; any other text is refused.
#include "SdalSilmAgent.h"
#include "dalNodeEngine.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class DalSilmAgent : public daltest::cNodeEngineTest
{
protected:
    static int read(const char* text, SDAL::sSilmAgentSvcData& rec)
    {
        EXPECT_EQ(SDAL::sdalSeedServiceData("5553001", SDAL::SDAL_SVC_SILM_AGENT, text), SDAL::SDAL_OK);
        rec = SDAL::sSilmAgentSvcData{};
        rec.m_allowsMonitor = rec.m_allowsBargeIn = rec.m_allowsWhisper = rec.m_tonesActive = rec.m_tonesToPartner = 0xee;
        rec.m_toneInterval = -99;
        std::strcpy(rec.m_hdr.m_dn, "5553001");
        return SDAL::readSilmAgentData(rec);
    }
};
DAL_ON_BOTH_ENGINES(DalSilmAgent);
} // namespace

TEST_P(DalSilmAgent, ShortAndLongFormsRead)
{
    struct sCase
    {
        const char* text;
        int32_t status;
        uint8_t tag, monitor, bargeIn, whisper, tones;
        int32_t interval;
        uint8_t toPartner;
    };
    const sCase cases[] = {
        {"1,1", 1, 1, 0, 0, 0, 0, 0, 0},
        {"2,0", 2, 0, 0, 0, 0, 0, 0, 0},
        {"1,0,1,0,1,1,15,0", 1, 0, 1, 0, 1, 1, 15, 0},
        {"1,7,0,3,0,0,-1,9", 1, 1, 0, 1, 0, 0, -1, 1},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.text);
        SDAL::sSilmAgentSvcData rec;
        ASSERT_EQ(read(c.text, rec), SDAL::SDAL_OK);
        EXPECT_EQ(rec.m_status, c.status);
        EXPECT_EQ(rec.m_tag, c.tag);
        EXPECT_EQ(rec.m_allowsMonitor, c.monitor);
        EXPECT_EQ(rec.m_allowsBargeIn, c.bargeIn);
        EXPECT_EQ(rec.m_allowsWhisper, c.whisper);
        EXPECT_EQ(rec.m_tonesActive, c.tones);
        EXPECT_EQ(rec.m_toneInterval, c.interval);
        EXPECT_EQ(rec.m_tonesToPartner, c.toPartner);
    }
}

TEST_P(DalSilmAgent, OtherTextsAreRefused)
{
    for (const char* text : {"1", "1,", "1,1,1", "1,1,1,1,1,1,1", "1,1,1,1,1,1,1,1,1", "1,x", "1,1,1,1,1,1,9999999999,1",
                             "1;1", " ,1", "1,1,"}) {
        SCOPED_TRACE(text);
        SDAL::sSilmAgentSvcData rec;
        EXPECT_EQ(read(text, rec), SDAL::SDAL_BAD_ARGUMENT);
    }
}

TEST_P(DalSilmAgent, AMissingRecordIsNotFound)
{
    SDAL::sSilmAgentSvcData rec;
    std::strcpy(rec.m_hdr.m_dn, "5553999");
    EXPECT_EQ(SDAL::readSilmAgentData(rec), SDAL::SDAL_NOT_FOUND);
}
