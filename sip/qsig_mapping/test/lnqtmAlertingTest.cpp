// CALL PROCEEDING and ALERTING: received ones into the facade and the
// ADDRCOMPL, built ones from an ADDRCOMPL or a ringing PROGRESS, and the
// tunnel's tables carrying both.
#include "Lnqtm.h"
#include "LnqtmAlerting.h"
#include "LnqtmConv.h"
#include "LnqtmNumbers.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "Q931Elements.h"
#include "Q932Facility.h"
#include "UceAddrCompl.h"
#include "UceMsgParam.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;
using qsigtest::elementsOf;
using qsigtest::raw;

Q931::ITU_IE apd(const Bytes& contents, bool constructed = false)
{
    return qsigtest::facility(7, qsigtest::proprietaryOperation(LNQTM::LNQ_OP_APD),
                              ASN1::BEREncoded::make(constructed ? 0x23 : 0x03, contents), Q932::IAPDU_DISCARD);
}

Q931::ITU_IE calledName(const char* name) { return qsigtest::nameInvoke(8, 1, name); }

Q931::ITU_Message alerting(const std::vector<Q931::ITU_IE>& ies)
{
    Q931::ITU_Message m(0x08, 0x8001, Q931::ALERTING);
    for (const Q931::ITU_IE& ie : ies)
        m.AddIE(ie);
    return m;
}

TEST(LnqtmAlertingReceived, FarEndRingBackFromProgressAndApd)
{
    const Q931::ITU_IE pi8 = Q931::ProgressIE(Q931::LOC_USER, 8);
    struct sCase
    {
        const char* name;
        std::vector<Q931::ITU_IE> ies;
        bool ringBack;
        bool piPassed;
        const char* trace;
    };
    const sCase cases[] = {
        {"neither", {}, false, false, "No PI 1,8 16-19 and m_farEndRingBack = false"},
        {"in-band indicator", {pi8}, true, true, "PI 1,8 16-19 and m_farEndRingBack = true"},
        {"indicator and no tones", {pi8, apd({0x00, 0x20, 0x00, 0x00, 0x00})}, false, false,
         "m_farEndRingBack = false despite PI#8"},
        {"APD with tones", {apd({0x05, 0x00})}, true, false, "No PI 1,8 16-19 but m_farEndRingBack = true"},
        {"APD without tones", {apd({0x05, 0x20})}, false, false, "APD-cannotProvideTones found"},
        {"APD too short", {apd({0x06, 0xFF})}, true, false, "Received APD with too few bits"},
        {"APD constructed", {apd({0x03, 0x01, 0x00}, true)}, true, false, "Invalid APD parameter format"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cTestFacade facade;
        auto ac = std::make_unique<cUceAddrCompl>();
        EXPECT_EQ(LNQTM::process_alerting(alerting(c.ies), reinterpret_cast<cUceBaseMsg*>(ac.get()), &facade), 0);
        EXPECT_EQ(ac->m_farEndRingBack != 0, c.ringBack);
        EXPECT_EQ(hasParam(*ac, UCE_MSGPARAM_PROGRESS_INDICATOR), c.piPassed);
        if (c.piPassed)
        {
            EXPECT_EQ(ac->m_progressIndicator.m_description, 8);
        }
        EXPECT_TRUE(hasParam(*ac, UCE_MSGPARAM_BACKWARD_CALL_INDICATORS));
        EXPECT_EQ(ac->m_calledPartyStatus, 1);
        EXPECT_EQ(ac->m_alertType, 1);
        EXPECT_TRUE(facade.traced(c.trace));
    }
}

TEST(LnqtmAlertingReceived, ChannelAndUnexpectedElements)
{
    struct sCase
    {
        const char* name;
        std::vector<Q931::ITU_IE> ies;
        bool channel;
        bool unexpectedTraced;
    };
    const sCase cases[] = {
        {"no B-channel", {raw({0x18, 0x01, 0xAC})}, false, false},
        {"exclusive channel 1", {raw({0x18, 0x03, 0xA9, 0x83, 0x81})}, true, false},
        {"party category in codeset 5", {raw({0x95}), raw({0x32, 0x01, 0x01})}, false, false},
        {"party category in codeset 0", {raw({0x32, 0x01, 0x01})}, false, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const uint8_t type : {Q931::ALERTING, Q931::CALL_PROCEEDING})
        {
            cTestFacade facade;
            Q931::ITU_Message m(0x08, 0x8001, type);
            for (const Q931::ITU_IE& ie : c.ies)
                m.AddIE(ie);
            auto ac = std::make_unique<cUceAddrCompl>();
            if (type == Q931::ALERTING)
                LNQTM::process_alerting(m, reinterpret_cast<cUceBaseMsg*>(ac.get()), &facade);
            else
                LNQTM::process_call_proc(m, nullptr, &facade);
            EXPECT_EQ(facade.hasChannel(), c.channel) << int(type);
            // CALL PROCEEDING knows no codeset: a party category there is
            // always unexpected.
            const bool traced = c.unexpectedTraced || (type == Q931::CALL_PROCEEDING && c.ies.size() == 2);
            EXPECT_EQ(facade.traced("Unexpeced IE, Type=50"), traced) << int(type);
        }
    }
}

TEST(LnqtmAlertingReceived, CalledNameAndTheDisplayRules)
{
    {
        cTestFacade facade;
        auto ac = std::make_unique<cUceAddrCompl>();
        LNQTM::process_alerting(alerting({calledName("Bob")}), reinterpret_cast<cUceBaseMsg*>(ac.get()), &facade);
        EXPECT_TRUE(hasParam(*ac, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
        EXPECT_EQ(ac->m_displayInfo.m_namePresent, 1);
        EXPECT_STREQ(ac->m_displayInfo.m_nameInfo.m_name, "Bob");
    }
    {
        // While diverting-leg information 3 is awaited a name alone is
        // partial: discarded.
        cTestFacade facade;
        facade.setReceivedDivLegInfo1(true);
        auto ac = std::make_unique<cUceAddrCompl>();
        LNQTM::process_alerting(alerting({calledName("Bob")}), reinterpret_cast<cUceBaseMsg*>(ac.get()), &facade);
        EXPECT_FALSE(hasParam(*ac, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
        EXPECT_EQ(ac->m_displayInfo.m_namePresent, 0);
    }
    {
        // Another message or engine message: left alone.
        cTestFacade facade;
        auto rel = std::make_unique<cUceRelease>();
        const Bytes before(reinterpret_cast<const uint8_t*>(rel.get()),
                           reinterpret_cast<const uint8_t*>(rel.get()) + sizeof(cUceRelease));
        LNQTM::process_alerting(alerting({}), reinterpret_cast<cUceBaseMsg*>(rel.get()), &facade);
        EXPECT_EQ(Bytes(reinterpret_cast<const uint8_t*>(rel.get()),
                        reinterpret_cast<const uint8_t*>(rel.get()) + sizeof(cUceRelease)),
                  before);
        EXPECT_TRUE(facade.traced("LVL1:ERROR--Invalid QSIG and/or UCE Message to LNQTM::process_alerting!"));
    }
}

TEST(LnqtmAlertingBuilt, ChannelApdAndOneProgressIndicator)
{
    const Bytes channel = {0x18, 0x03, 0x81, 0x83, 0x81};
    struct sCase
    {
        const char* name;
        bool media;
        bool ringBack;
        int indicator;  // -1 none
        bool apd;
        Bytes pi;
    };
    const sCase cases[] = {
        {"far-end tones with media", true, true, -1, false, {0x1E, 0x02, 0x81, 0x88}},
        {"no tones with media", true, false, -1, true, {0x1E, 0x02, 0x81, 0x82}},
        {"no media", false, true, -1, true, {0x1E, 0x02, 0x81, 0x82}},
        {"indicator taken", true, true, 1, false, {0x1E, 0x02, 0x82, 0x81}},
        {"indicator 8 without ring-back", true, false, 8, false, {0x1E, 0x02, 0x81, 0x82}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cTestFacade facade;
        facade.m_media = c.media;
        facade.setCRV(0x8001);
        auto ac = std::make_unique<cUceAddrCompl>();
        ac->m_farEndRingBack = c.ringBack ? 1 : 0;
        if (c.indicator >= 0)
        {
            ac->m_progressIndicator = {0, 2, static_cast<uint8_t>(c.indicator)};
            setParam(*ac, UCE_MSGPARAM_PROGRESS_INDICATOR);
        }
        Q931::ITU_Message m(0x08, 0, 0);
        ASSERT_TRUE(LNQTM::generate_alerting(&facade, reinterpret_cast<const cUceBaseMsg*>(ac.get()), m));
        EXPECT_EQ(m.Type(), Q931::ALERTING);
        EXPECT_EQ(m.CRV(), 0x8001u);
        const std::vector<Bytes> ies = elementsOf(m);
        ASSERT_EQ(ies.size(), c.apd ? 3u : 2u);
        EXPECT_EQ(ies.front(), channel);
        EXPECT_EQ(ies.back(), c.pi);
        if (c.apd)
        {
            // Read back: the APD says cannotProvideTones.
            cTestFacade peer;
            auto got = std::make_unique<cUceAddrCompl>();
            LNQTM::process_alerting(m, reinterpret_cast<cUceBaseMsg*>(got.get()), &peer);
            EXPECT_TRUE(peer.traced("APD-cannotProvideTones found, m_farEndRingBack cleared"));
            EXPECT_EQ(got->m_farEndRingBack, 0);
        }
    }
}

TEST(LnqtmAlertingBuilt, FromRingingProgressOnly)
{
    for (const int32_t event : {1, 2})
    {
        cTestFacade facade;
        auto p = std::make_unique<cUceProgress>();
        p->m_eventType = event;
        p->m_farEndRingBack = 1;
        Q931::ITU_Message m(0x08, 0x0042, Q931::CONNECT);
        EXPECT_EQ(LNQTM::generate_alerting(&facade, reinterpret_cast<const cUceBaseMsg*>(p.get()), m), event == 1);
        EXPECT_EQ(m.Type(), event == 1 ? Q931::ALERTING : Q931::CONNECT);
    }
    cTestFacade facade;
    cUceRelease rel;
    Q931::ITU_Message m(0x08, 0x0042, Q931::CONNECT);
    EXPECT_FALSE(LNQTM::generate_alerting(&facade, reinterpret_cast<const cUceBaseMsg*>(&rel), m));
    EXPECT_TRUE(facade.traced("Error, UCE message Id is not AddrCompl or Progress."));
}

TEST(LnqtmAlertingTunnel, CalledNameCrossesTheTunnel)
{
    // The called side answers a received SETUP's ringing with ALERTING; the
    // calling side reads it into its ADDRCOMPL.
    cTestFacade called;
    auto setup = std::make_unique<cUceSetup>();
    ASSERT_TRUE(LNQTM::incomingQSIG(qsigtest::setup({}), reinterpret_cast<cUceBaseMsg*>(setup.get()), &called, true));
    auto ringing = std::make_unique<cUceProgress>();
    ringing->m_eventType = 1;
    ringing->m_farEndRingBack = 1;
    ringing->m_displayInfo.m_namePresent = 1;
    std::memcpy(ringing->m_displayInfo.m_nameInfo.m_name, "Carol", 6);
    setParam(*ringing, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    // The CALL PROCEEDING owed to the SETUP goes first.
    std::vector<uint8_t> qsig;
    ASSERT_TRUE(LNQTM::outgoingQSIG(nullptr, qsig, &called));
    EXPECT_EQ(LNQTM::qsigMessageType(qsig), Q931::CALL_PROCEEDING);
    qsig.clear();
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(ringing.get()), qsig, &called));
    EXPECT_EQ(LNQTM::qsigMessageType(qsig), Q931::ALERTING);
    EXPECT_EQ(called.getCallState(), SMFacade::Received);

    cTestFacade calling;
    calling.setCRV(0x0001);
    calling.setCallState(SMFacade::Initiated);
    auto ac = std::make_unique<cUceAddrCompl>();
    ASSERT_TRUE(LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(ac.get()), &calling, true));
    EXPECT_EQ(calling.getCallState(), SMFacade::Delivered);
    EXPECT_STREQ(ac->m_displayInfo.m_nameInfo.m_name, "Carol");
    EXPECT_EQ(ac->m_farEndRingBack, 1);
    EXPECT_TRUE(calling.hasChannel());
}
}  // namespace
