// The storage half of the call-side interface over a plain call data record.
#include "Lnqtm.h"
#include "qsigTestFacade.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A new record replaces the stored one; one that does not fit is not stored
// and leaves the call with no record at all: the earlier record is not
// readable under its id any more.
TEST(QsigCallDataRecord, DataThatDoesNotFitEmptiesTheRecord)
{
    const std::vector<uint8_t> stored = {0x11, 0x22, 0x33};
    struct sCase
    {
        const char* name;
        int length;
        bool withSource;
        bool accepted;
    };
    const sCase cases[] = {
        {"at the limit", sQsigCallData::DATA_MAX, true, true},
        {"one octet over", sQsigCallData::DATA_MAX + 1, true, false},
        {"negative length", -1, true, false},
        {"octets without source", 4, false, false},
        {"empty record", 0, false, true},
    };
    const std::vector<uint8_t> incoming(sQsigCallData::DATA_MAX + 1, 0x5A);
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        facade.setData(LNQTM::FACADE_DATA_MWI, stored.data(), static_cast<int>(stored.size()));
        facade.setData(LNQTM::FACADE_DATA_CALL_COMPLETION, c.withSource ? incoming.data() : nullptr, c.length);
        std::vector<uint8_t> out(sQsigCallData::DATA_MAX + 8, 0);
        facade.getData(out.data());
        if (c.accepted)
        {
            EXPECT_TRUE(facade.checkData(LNQTM::FACADE_DATA_CALL_COMPLETION)) << c.name;
            EXPECT_EQ(facade.m_data.m_dataLength, c.length) << c.name;
            EXPECT_EQ(out[static_cast<std::size_t>(c.length)], 0) << c.name;
            if (c.length > 0)
            {
                EXPECT_EQ(out[static_cast<std::size_t>(c.length) - 1], 0x5A) << c.name;
            }
            EXPECT_TRUE(facade.m_errors.empty()) << c.name;
        }
        else
        {
            EXPECT_FALSE(facade.checkData(LNQTM::FACADE_DATA_MWI)) << c.name;
            EXPECT_FALSE(facade.checkData(LNQTM::FACADE_DATA_CALL_COMPLETION)) << c.name;
            EXPECT_TRUE(facade.checkData(0)) << c.name;
            EXPECT_EQ(facade.m_data.m_dataLength, 0) << c.name;
            EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), (std::vector<uint8_t>(4, 0))) << c.name;
            EXPECT_TRUE(facade.m_errors.empty()) << c.name;
        }
    }
}
// The operations the call's trace follows write their line; the tests of
// a mark trace only when asked or when the mark is set.
TEST(QsigCallDataRecord, TracedOperations)
{
    struct sCase
    {
        const char* name;
        void (*run)(cTestFacade&);
        const char* line;  // null: nothing traced
    };
    const sCase cases[] = {
        {"reverse charge", [](cTestFacade& f) { f.setReverseChargeAllowed(false); }, "Setting Reverse Charge allowed to false"},
        {"immediate disconnect", [](cTestFacade& f) { f.setImmediateDisconnectOnFailure(true); },
         "Setting Immediate Disconnect On Failure to true"},
        {"intercom", [](cTestFacade& f) { f.setIntercomCall(true); }, "Setting Intercom Call type to true"},
        {"private cause", [](cTestFacade& f) { f.setLintraNCauseIEPrivateCodingCauseCode(9); },
         "Setting LintraN CauseIE Private Coding CV(9)"},
        {"remote hold read", [](cTestFacade& f) { f.getsentRemoteHold(); }, "sentRemoteHold is false"},
        {"security call type read", [](cTestFacade& f) { f.getXBrandelCallType(); }, "FRN2823: get XBrandelCallType to Insecure"},
        {"spe blocked", [](cTestFacade& f) { f.setSpeBlocked(); }, "FRN2823: SPE(Blocked to In-Secure)"},
        {"spe invoke owed, asked", [](cTestFacade& f) { f.isGenerated_SpeInv(); }, nullptr},
        {"spe invoke owed, set",
         [](cTestFacade& f) {
             f.setGenerated_SpeInv();
             f.m_traces.clear();
             f.isGenerated_SpeInv();
         },
         "FRN2823: Generating spe.inv"},
        {"impact attribute, quiet test", [](cTestFacade& f) { f.isImpactLevelEndpointAttrSet(false); }, nullptr},
        {"impact attribute, traced test", [](cTestFacade& f) { f.isImpactLevelEndpointAttrSet(true); },
         "ImpactLevel Endpoint Attribute(false)"},
        {"authentication attribute", [](cTestFacade& f) { f.setAuthenticationNumberEndpointAttr(true); },
         "Update AuthenticationNumber Endpoint Attribute(true)"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cTestFacade facade;
        c.run(facade);
        if (c.line == nullptr)
        {
            EXPECT_TRUE(facade.m_traces.empty());
        }
        else
        {
            ASSERT_EQ(facade.m_traces.size(), 1u);
            EXPECT_EQ(facade.m_traces[0], c.line);
        }
    }
}
}  // namespace
