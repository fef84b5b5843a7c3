// QSIG messages passing through a tandem call: the transit counter,
// Sending complete, channel bookkeeping, impact-level operations on both
// edges and changed numbers.
#include "LnqtmTransit.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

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
}  // namespace
