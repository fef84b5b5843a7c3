// Lawful-interception data of a received SETUP into the engine SETUP's
// tunnelled data, in both forms; their values never reach a trace.
#include "LnqtmLawfulInterception.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "Lnqtm.h"
#include "LnqtmMapping.h"
#include "LnqtmSetup.h"
#include "RoseDispatch.h"
#include "UceSetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// A user-specified subaddress of packed digits (low nibble first).
Q931::ITU_IE subaddress(uint8_t id, const std::vector<uint8_t>& digits, uint8_t type = 0xA0)
{
    Bytes octets{id, 0, type};
    for (std::size_t k = 0; k < digits.size(); k += 2)
        octets.push_back(static_cast<uint8_t>(digits[k] | ((k + 1 < digits.size() ? digits[k + 1] : 0) << 4)));
    octets[1] = static_cast<uint8_t>(octets.size() - 2);
    return qsigtest::raw(octets);
}

// The record the SETUP carries, or none.
bool recordOf(const cUceSetup& setup, LNQTM::sLawfulInterception& record)
{
    uint16_t length = sizeof record;
    return setup.m_pduLength != 0 && setup.m_pduInfo.readData(&record, length, cUcePduInfo::PDU_LI_RECORD) == 0 &&
           length == sizeof record;
}

bool anyTraceHolds(const cTestFacade& facade, const std::string& text)
{
    for (const std::string& t : facade.m_traces)
        if (t.find(text) != std::string::npos)
            return true;
    return false;
}

TEST(LnqtmLawfulInterception, SubaddressesIntoTheRecord)
{
    const Q931::ITU_IE calling = subaddress(0x6D, {1, 2, 3, 0xF, 1});
    const Q931::ITU_IE called = subaddress(0x71, {5, 6, 0xF, 7, 8, 9, 0xF});
    std::vector<uint8_t> longId(26, 4);
    struct sCase
    {
        const char* what;
        std::vector<Q931::ITU_IE> ies;
        bool record;
        const char* caseId;
        const char* counter;
        int direction;
    };
    const sCase cases[] = {
        {"both", {calling, called}, true, "123", "789", 1},
        {"a case identity of 26 digits", {subaddress(0x6D, longId), called}, true, "", "789", 0},
        {"only the calling subaddress", {calling}, false, "", "", 0},
        {"a called subaddress of another type", {calling, subaddress(0x71, {5, 0xF, 7}, 0x80)}, false, "", "", 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        auto setup = std::make_unique<cUceSetup>();
        const Bytes body = qsigtest::setup(c.ies);
        LNQTM::decodeTunnelledMessage(body.data(), body.size(), reinterpret_cast<cUceBaseMsg*>(setup.get()), &facade);
        LNQTM::sLawfulInterception r{};
        ASSERT_EQ(recordOf(*setup, r), c.record);
        if (!c.record)
        {
            EXPECT_TRUE(facade.traced("no subaddress IEs or one of them missing!"));
            continue;
        }
        EXPECT_STREQ(r.m_caseId, c.caseId);
        EXPECT_STREQ(r.m_eventCounter, c.counter);
        EXPECT_EQ(r.m_direction, c.direction);
        // The result lines are written, with every value of the data hidden.
        for (const std::string& line :
             {std::string("CALEA: calling party subaddress's value is----"),
              std::string("CALEA: caseId = ") + (c.caseId[0] != '\0' ? "(hidden)" : ""), std::string("CALEA: dir = (hidden)"),
              std::string("CALEA: the result of decoding called party subaddress--- CIN = (hidden) size of CIN =  ") +
                  std::to_string(std::strlen(c.counter))})
            EXPECT_TRUE(facade.traced(line)) << line;
        if (c.caseId[0] != '\0')
        {
            EXPECT_FALSE(anyTraceHolds(facade, c.caseId));
        }
        EXPECT_FALSE(anyTraceHolds(facade, c.counter));
    }
}

TEST(LnqtmLawfulInterception, OperationIntoTheRecord)
{
    // { [1] case identity, [2] { [0] event counter, [1] { [1] { [1] NEID } } }, [4] direction }.
    const ASN1::BEREncoded neid = ASN1::BEREncoded::make(
        0xA1, std::vector<ASN1::BEREncoded>{ASN1::BEREncoded::make(
                  0xA1, std::vector<ASN1::BEREncoded>{ASN1::OctetString("4930123456", 0x81)})});
    const ASN1::BEREncoded cid = ASN1::BEREncoded::make(0xA2, std::vector<ASN1::BEREncoded>{ASN1::OctetString("000042", 0x80), neid});
    const ASN1::BEREncoded arg = ASN1::BEREncoded::make(
        0x30, std::vector<ASN1::BEREncoded>{ASN1::OctetString("CASE-7", 0x81), cid, ASN1::Integer(2, 0x84)});
    struct sCase
    {
        const char* what;
        ASN1::BEREncoded argument;
        bool record;
    };
    const sCase cases[] = {
        {"three elements", arg, true},
        {"two elements", ASN1::BEREncoded::make(0x30, std::vector<ASN1::BEREncoded>{ASN1::OctetString("CASE-7", 0x81), cid}),
         false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        auto setup = std::make_unique<cUceSetup>();
        const Bytes body = qsigtest::setup({Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT,
                                                             Q932::RoseInvoke(9, LNQTM::LI_Operation(), c.argument))});
        LNQTM::decodeTunnelledMessage(body.data(), body.size(), reinterpret_cast<cUceBaseMsg*>(setup.get()), &facade);
        LNQTM::sLawfulInterception r{};
        ASSERT_EQ(recordOf(*setup, r), c.record);
        EXPECT_EQ(facade.numRejectedOperations(), 0u) << "the operation is known";
        if (!c.record)
        {
            EXPECT_TRUE(facade.traced("CALEA: less than 3 subfields"));
            continue;
        }
        EXPECT_STREQ(r.m_caseId, "CASE-7");
        EXPECT_STREQ(r.m_eventCounter, "000042");
        EXPECT_STREQ(r.m_systemId, "4930123456");
        EXPECT_EQ(r.m_direction, 2);
        for (const char* secret : {"CASE-7", "000042", "4930123456", "dir = 2"})
            EXPECT_FALSE(anyTraceHolds(facade, secret)) << secret;
        for (const char* line : {"CALEA: the result of process UUS1---", "caseId = (hidden)", "TimeStamp = ",
                                 "EventCounter = (hidden)", "sysId = (hidden)", "dir = (hidden)"})
            EXPECT_TRUE(facade.traced(line)) << line;
    }
}
// An intercepted call's SETUP sends the data the engine SETUP carries:
// the two subaddresses each behind its number, or the operation with the
// argument as given; nothing without the record.
TEST(LnqtmLawfulInterception, SentInTheSetup)
{
    const Bytes calling = subaddress(0x6D, {1, 2, 3, 0xF, 1}).octets();
    const Bytes called = subaddress(0x71, {5, 6, 0xF, 7, 8, 9, 0xF}).octets();
    const ASN1::BEREncoded argument = ASN1::BEREncoded::make(
        0x30, std::vector<ASN1::BEREncoded>{ASN1::OctetString("CASE-7", 0x81), ASN1::Integer(2, 0x84)});
    struct sCase
    {
        const char* what;
        uint64_t form;
        bool record;
        Bytes uui;
        std::vector<uint8_t> ids;  // the SETUP's element identifiers from the calling number on
        bool invoke;
    };
    Bytes both = calling;
    both.insert(both.end(), called.begin(), called.end());
    Bytes operation{0x01};
    operation.insert(operation.end(), argument.octets().begin(), argument.octets().end());
    const sCase cases[] = {
        {"subaddresses", LNQTM::LI_FORM_SUBADDRESSES, true, both, {0x6C, 0x6D, 0x70, 0x71}, false},
        {"operation", LNQTM::LI_FORM_OPERATION, true, operation, {0x6C, 0x70}, true},
        {"no record", LNQTM::LI_FORM_SUBADDRESSES, false, both, {0x6C, 0x70}, false},
        {"one subaddress only", LNQTM::LI_FORM_SUBADDRESSES, true, calling, {0x6C, 0x6D, 0x70}, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        auto setup = std::make_unique<cUceSetup>();
        setup->m_calledParty.setE164Address("2001", UCE_NP_ISDN, UCE_NOA_SUBSCRIBER);
        if (c.record)
        {
            ASSERT_TRUE(LNQTM::addLawfulInterception(*setup, LNQTM::sLawfulInterception{}));
        }
        setup->m_existingMsgParametersExt |= c.form;
        setup->m_userToUserInfo.m_length = static_cast<uint32_t>(c.uui.size());
        std::memcpy(setup->m_userToUserInfo.m_data, c.uui.data(), c.uui.size());
        Q931::ITU_Message m(0x08, 0x0001, 0xFF);
        ASSERT_EQ(LNQTM::generate_setup(&facade, reinterpret_cast<const cUceBaseMsg*>(setup.get()), m), 1);
        std::vector<uint8_t> ids;
        bool invoke = false;
        bool numbers = false;
        for (int i = 0; i < m.NumIEs(); ++i)
        {
            const Q931::ITU_IE ie = m.IE(i);
            numbers = numbers || ie.Id() == 0x6C;
            if (numbers && !ie.isSingleOctet() && ie.Id() >= 0x6C && ie.Id() <= 0x71)
                ids.push_back(ie.Id());
            if (ie.Id() == Q931::IE_FACILITY)
            {
                const auto component = Q932::FacilityIE(ie).operation(0);
                const auto* inv = dynamic_cast<const Q932::RoseInvoke*>(component.get());
                if (inv != nullptr && ASN1::sameValue(inv->operation(), LNQTM::LI_Operation()))
                {
                    invoke = true;
                    EXPECT_EQ(inv->argument().octets(), argument.octets());
                }
            }
            if (ie.Id() == 0x6D)
            {
                EXPECT_EQ(ie.octets(), calling);
            }
            if (ie.Id() == 0x71)
            {
                EXPECT_EQ(ie.octets(), called);
            }
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(invoke, c.invoke);
        for (const char* secret : {"CASE-7", "123"})
            EXPECT_FALSE(anyTraceHolds(facade, secret)) << secret;
    }

    // An argument that is no constructed element ends the SETUP building.
    cTestFacade facade;
    auto setup = std::make_unique<cUceSetup>();
    ASSERT_TRUE(LNQTM::addLawfulInterception(*setup, LNQTM::sLawfulInterception{}));
    setup->m_existingMsgParametersExt |= LNQTM::LI_FORM_OPERATION;
    const Bytes bad{0x01, 0x04, 0x01, 0x41};
    setup->m_userToUserInfo.m_length = static_cast<uint32_t>(bad.size());
    std::memcpy(setup->m_userToUserInfo.m_data, bad.data(), bad.size());
    Q931::ITU_Message m(0x08, 0x0001, 0xFF);
    EXPECT_THROW(LNQTM::generate_setup(&facade, reinterpret_cast<const cUceBaseMsg*>(setup.get()), m), std::logic_error);
}
}  // namespace
