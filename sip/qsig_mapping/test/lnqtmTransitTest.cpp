// QSIG messages passing through a tandem call: the transit counter,
// Sending complete, channel bookkeeping, impact-level operations on both
// edges, changed numbers and the numbers inside carried operations that
// the engine's modified-number list changes.
#include "LnqtmTransit.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "LnqtmNumberExtract.h"
#include "LnqtmNumberFields.h"

#include "Lnqtm.h"
#include "LnqtmLintraNQ.h"
#include "Q931Elements.h"
#include "RoseDispatch.h"
#include "UceFacility.h"
#include "UceMsgParam.h"
#include "UceSetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes message(uint8_t type, const Bytes& elements)
{
    Bytes m{0x08, 0x02, 0x00, 0x05, type};
    m.insert(m.end(), elements.begin(), elements.end());
    return m;
}

Bytes adapted(const Bytes& body, cTestFacade& facade, const cUceBaseMsg* msg)
{
    Q931::ITU_Message m(body);
    LNQTM::transitProcess(m, &facade, msg);
    return m.octets();
}

TEST(LnqtmTransit, CounterAndSendingCompleteOfASetup)
{
    // (elements after the header) -> elements after adaptation.
    struct sCase
    {
        const char* what;
        Bytes in;
        Bytes out;
        bool maxReached;
    };
    const sCase cases[] = {
        {"none: both added", {}, {0xA1, 0x94, 0x31, 0x01, 0x81}, false},
        {"count 4 becomes 5", {0xA1, 0x94, 0x31, 0x01, 0x84}, {0xA1, 0x94, 0x31, 0x01, 0x85}, false},
        {"count 5 becomes 6, maximum 5 reached", {0xA1, 0x94, 0x31, 0x01, 0x85}, {0xA1, 0x94, 0x31, 0x01, 0x86}, true},
        {"count 31 stays", {0xA1, 0x94, 0x31, 0x01, 0x9F}, {0xA1, 0x94, 0x31, 0x01, 0x9F}, true},
        {"called number kept in place", {0x70, 0x03, 0x81, '2', '1'}, {0xA1, 0x70, 0x03, 0x81, '2', '1', 0x94, 0x31, 0x01, 0x81}, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        facade.clearInterworking();
        auto setup = std::make_unique<cUceSetup>();
        const Bytes out = adapted(message(Q931::SETUP, c.in), facade, reinterpret_cast<cUceBaseMsg*>(setup.get()));
        EXPECT_EQ(out, message(Q931::SETUP, c.out));
        EXPECT_EQ(facade.isMaxValueReachedInTransitCounterIE(), c.maxReached);
    }
}

TEST(LnqtmTransit, ChannelAndImpactLevel)
{
    // A channel identification of "no channel" does not mark the channel.
    for (const auto& [channel, marked] : std::vector<std::pair<Bytes, bool>>{{{0x18, 0x01, 0xAC}, false},
                                                                              {{0x18, 0x03, 0xA9, 0x83, 0x81}, true}})
    {
        cTestFacade facade;
        auto facility = std::make_unique<cUceFacility>();
        const Bytes body = message(Q931::ALERTING, channel);
        EXPECT_EQ(adapted(body, facade, reinterpret_cast<cUceBaseMsg*>(facility.get())), body);
        EXPECT_EQ(facade.hasChannel(), marked);
    }
    // An impact-level invoke in a passing FACILITY is removed on both edges
    // for an endpoint not configured for it.
    cTestFacade facade;
    Q931::ITU_Message m(0x08, 0x0005, Q931::FACILITY);
    m.AddIE(LNQTM::genImpactLevelInv(3, &facade));
    m.AddIE(qsigtest::nameInvoke(7, 0, "Anna"));
    for (const bool configured : {false, true})
    {
        cTestFacade f;
        f.setImpactLevelEndpointAttr(configured);
        Bytes incoming = m.octets();
        ASSERT_TRUE(LNQTM::handleTransitIncomingMIME(incoming, &f));
        EXPECT_EQ(Q931::ITU_Message(incoming).NumIEs(), configured ? 2 : 1);
        auto facility = std::make_unique<cUceFacility>();
        EXPECT_EQ(Q931::ITU_Message(adapted(m.octets(), f, reinterpret_cast<cUceBaseMsg*>(facility.get()))).NumIEs(),
                  configured ? 2 : 1);
    }
    Bytes cut{0x08, 0x02, 0x00};
    EXPECT_FALSE(LNQTM::handleTransitIncomingMIME(cut, &facade));
    EXPECT_EQ(cut, (Bytes{0x08, 0x02, 0x00}));
}

TEST(LnqtmTransit, ChangedNumbersAndCallDataOfASetup)
{
    cTestFacade facade;
    facade.clearInterworking();
    facade.m_numberModification = true;
    facade.setInterworkCalledPartyFlag(true);
    facade.gotChannel();
    auto setup = std::make_unique<cUceSetup>();
    // The engine changed the called number and the calling number.
    std::strcpy(setup->m_receivedCalledNumber.m_digits, "21");
    setup->m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
    std::strcpy(setup->m_calledParty.m_e164.m_digits, "4711");
    setup->m_calledParty.m_e164.m_numberingPlan = UCE_NP_ISDN;
    setup->m_callingParty.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
    std::strcpy(setup->m_callingParty.m_address.m_e164.m_digits, "2001");
    setup->m_displayInfo.m_numInfo.m_number.setDn("9001");
    setup->m_displayInfo.m_numInfo.m_numberingPlan = UCE_NP_ISDN;
    setup->m_displayInfo.m_numInfo.m_noa = UCE_NOA_SUBSCRIBER;
    setup->m_gidData.globalCallIDSequence = 77;
    setup->m_tidData.threadIDSequence = 5;
    setParam(*setup, UCE_MSGPARAM_EXT2_GID_DATA);
    setParam(*setup, UCE_MSGPARAM_EXT2_TID_DATA);
    const Bytes in = message(Q931::SETUP, {0x04, 0x03, 0x80, 0x90, 0xA3, 0x6C, 0x06, 0x41, 0x83, '2', '0', '0', '1', 0x70,
                                           0x03, 0x81, '2', '1'});
    const Q931::ITU_Message out(adapted(in, facade, reinterpret_cast<cUceBaseMsg*>(setup.get())));
    std::vector<uint8_t> ids;
    for (int i = 0; i < out.NumIEs(); ++i)
        ids.push_back(out.IE(i).Id());
    // Sending complete, the IOC element before the first element above
    // Facility, the numbers, the counter.
    EXPECT_EQ(ids, (std::vector<uint8_t>{0xA1, 0x04, 0x1C, 0x6C, 0x70, 0x94, 0x31}));
    const Q931::ITU_IE calling = out.IE(3);
    EXPECT_EQ(calling.Octet(3) & 0x03, 0x03) << "the screening of the received element";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(calling.Ptr(4)), 4), "9001");
    const Q931::ITU_IE called = out.IE(4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(called.Ptr(3)), called.Length() - 1), "4711");
}

// The inter-office call data go in before a locking shift, never into the
// codeset the shift opens (where the element would not be a Facility).
TEST(LnqtmTransit, CallDataGoInBeforeALockingShift)
{
    cTestFacade facade;
    facade.clearInterworking();
    facade.gotChannel();
    auto setup = std::make_unique<cUceSetup>();
    setup->m_gidData.globalCallIDSequence = 77;
    setup->m_tidData.threadIDSequence = 5;
    setParam(*setup, UCE_MSGPARAM_EXT2_GID_DATA);
    setParam(*setup, UCE_MSGPARAM_EXT2_TID_DATA);
    const Bytes in = message(Q931::SETUP, {0x04, 0x03, 0x80, 0x90, 0xA3, 0x94, 0x31, 0x01, 0x84});
    const Q931::ITU_Message out(adapted(in, facade, reinterpret_cast<cUceBaseMsg*>(setup.get())));
    std::vector<uint8_t> ids;
    for (int i = 0; i < out.NumIEs(); ++i)
        ids.push_back(out.IE(i).Id());
    EXPECT_EQ(ids, (std::vector<uint8_t>{0xA1, 0x04, 0x1C, 0x94, 0x31}));
}

// (position, digits) of the numbers of a Facility's first operation.
std::vector<std::pair<int, std::string>> operationNumbers(const Q931::ITU_Message& m, cTestFacade& facade)
{
    for (int i = 0; i < m.NumIEs(); ++i)
    {
        if (m.IE(i).Id() != 0x1C)
            continue;
        const Q932::FacilityIE facility(m.IE(i));
        const std::unique_ptr<Q932::RoseAPDU> apdu = facility.operation(0);
        LNQTM::cSIPQ_NumberFields found;
        LNQTM::parseQSIGNumberFields_apdu(&facade, apdu->identifier(), *apdu, found);
        std::vector<std::pair<int, std::string>> out;
        for (int f = 0; f < found.getCount(); ++f)
            out.emplace_back(found.getField(f)->m_position, std::string(found.getField(f)->m_number.m_number.getDn()));
        return out;
    }
    return {};
}

// A SETUP carried through in tandem with a callRerouting invoke: the
// numbers of the operation take those of the engine SETUP's modified-number
// list (the list flagged present), record by record; without the flag the
// operation goes on as received.
TEST(LnqtmTransit, ModifiedNumbersOfTheEngineRewriteACarriedOperation)
{
    using qsigtest::presentedNumber;
    using qsigtest::publicNumber;
    const auto seq = [](std::vector<ASN1::BEREncoded> f) { return ASN1::BEREncoded::make(0x30, f); };
    const auto wrap = [](uint8_t id, const ASN1::BEREncoded& e) {
        return ASN1::BEREncoded::make(id, std::vector<ASN1::BEREncoded>{e});
    };
    const ASN1::BEREncoded pss1 = ASN1::BEREncoded::make(0x40, Bytes{0x04, 0x03, 0x80, 0x90, 0xA3});
    const Q932::RoseInvoke rerouting(
        5, ASN1::Integer(19),
        seq({ASN1::Integer(1, ASN1::TAG_ENUMERATED), seq({publicNumber("2001")}), ASN1::Integer(1), pss1,
             wrap(0xA1, presentedNumber("3001")), ASN1::Integer(0, 0x82), ASN1::Null()}));
    for (const bool flagged : {true, false})
    {
        SCOPED_TRACE(flagged ? "list flagged" : "flag clear");
        cTestFacade facade;
        facade.clearInterworking();
        Q931::ITU_Message m(0x08, 0x0001, Q931::SETUP);
        m.AddIE(Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT, rerouting));
        ASSERT_EQ(operationNumbers(m, facade), (std::vector<std::pair<int, std::string>>{{1, "2001"}, {4, "3001"}}));

        // The engine's list: the records the receiving side made, with the
        // numbers the engine gave.
        LNQTM::cSIPQ_NumberFields received;
        LNQTM::parseQSIGNumberFields_apdu(&facade, rerouting.identifier(), rerouting, received);
        ASSERT_EQ(received.getCount(), 2);
        LNQTM::cSIPQ_NumberFields modified;
        const char* const digits[] = {"7001", "7004"};
        for (int i = 0; i < received.getCount(); ++i)
        {
            sCisNumInfo n = received.getField(i)->m_number;
            n.m_number.setDn(digits[i]);
            modified.addField(received.getField(i)->m_kind, received.getField(i)->m_value,
                              received.getField(i)->m_position, "engine", n, &facade);
        }
        auto setup = std::make_unique<cUceSetup>();
        setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
        ASSERT_EQ(setup->m_pduInfo.addData(&modified, static_cast<uint16_t>(4 + 2 * sizeof(LNQTM::sNumberField)),
                                           cUcePduInfo::PDU_MODIFIED_NUMBER_LIST, setup->m_pduLength),
                  0);
        if (flagged)
            setup->m_existingMsgParameters |= LNQTM::UCE_MODIFIED_NUMBERS_PRESENT;

        LNQTM::transitProcess(m, &facade, reinterpret_cast<cUceBaseMsg*>(setup.get()));
        EXPECT_EQ(operationNumbers(m, facade),
                  flagged ? (std::vector<std::pair<int, std::string>>{{1, "7001"}, {4, "7004"}})
                          : (std::vector<std::pair<int, std::string>>{{1, "2001"}, {4, "3001"}}));
    }
}
}  // namespace
