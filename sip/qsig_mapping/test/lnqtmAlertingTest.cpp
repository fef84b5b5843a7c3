// CALL PROCEEDING and ALERTING: received ones into the facade and the
// ADDRCOMPL, built ones from an ADDRCOMPL or a ringing PROGRESS, and the
// tunnel's tables carrying both.
#include "Lnqtm.h"
#include "LnqtmAlerting.h"
#include "LnqtmConv.h"
#include "LnqtmFacility.h"
#include "LnqtmLintraN.h"
#include "LnqtmLintraNQ.h"
#include "LnqtmNumberFields.h"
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

// The argument is a BER bit string, so the first content octet gives the number of unused bits at
// the end and the flags follow from the top bit down. With constructed set, the tag becomes 0x23
// instead of 0x03, a form the receiver traces as invalid.
Q931::ITU_IE apd(const Bytes& contents, bool constructed = false)
{
    return qsigtest::facility(7, qsigtest::proprietaryOperation(LNQTM::LNQ_OP_APD),
                              ASN1::BEREncoded::make(constructed ? 0x23 : 0x03, contents), Q932::IAPDU_DISCARD);
}

Q931::ITU_IE calledName(const char* name) { return qsigtest::nameInvoke(8, 1, name); }

// The elements keep the order of the list, which matters to tests where a codeset shift applies to
// the element behind it.
Q931::ITU_Message alerting(const std::vector<Q931::ITU_IE>& ies)
{
    Q931::ITU_Message m(0x08, 0x8001, Q931::ALERTING);
    for (const Q931::ITU_IE& ie : ies)
        m.AddIE(ie);
    return m;
}

// Ring-back follows from two sources, the progress indicator and the APD, and the APD wins when it
// denies tones. The trace text is compared as well, because different paths end in the same flags.
TEST(LnqtmAlertingReceived, FarEndRingBackFromProgressAndApd)
{
    const Q931::ITU_IE pi8 = Q931::ProgressIE(Q931::LOC_USER, 8);
    struct sCase
    {
        const char* name;
        std::vector<Q931::ITU_IE> ies;
        bool ringBack;
        // Whether the indicator reaches the ADDRCOMPL. An APD that denies tones takes it away
        // along with the ring-back.
        bool piPassed;
        const char* trace;
    };
    // The flag that counts is the third bit. In 05 20, five unused bits leave 001, so tones are
    // denied; in 05 00 they leave 000, so tones are provided. In 06 FF only two bits remain, too
    // few to hold the flag, and the APD then counts as not denying tones even though its octet is
    // all ones. The first APD case has the same flag in a string of 32 bits.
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
        // The result is 0 for the malformed APDs too: they are traced and do not refuse the
        // ALERTING.
        EXPECT_EQ(LNQTM::process_alerting(alerting(c.ies), reinterpret_cast<cUceBaseMsg*>(ac.get()), &facade), 0);
        EXPECT_EQ(ac->m_farEndRingBack != 0, c.ringBack);
        EXPECT_EQ(hasParam(*ac, UCE_MSGPARAM_PROGRESS_INDICATOR), c.piPassed);
        if (c.piPassed)
        {
            EXPECT_EQ(ac->m_progressIndicator.m_description, 8);
        }
        // The backward call indicators are set in each case, with or without ring-back.
        EXPECT_TRUE(hasParam(*ac, UCE_MSGPARAM_BACKWARD_CALL_INDICATORS));
        EXPECT_EQ(ac->m_calledPartyStatus, 1);
        EXPECT_EQ(ac->m_alertType, 1);
        EXPECT_TRUE(facade.traced(c.trace));
    }
    // The APD counts as listed among the message's operations, each
    // element by its first component.
    cTestFacade facade;
    auto ac = std::make_unique<cUceAddrCompl>();
    LNQTM::process_alerting(alerting({pi8, apd({0x05, 0x00})}), reinterpret_cast<cUceBaseMsg*>(ac.get()), &facade);
    EXPECT_TRUE(facade.traced("Found Additional Call Progress operation in IE num=1"));
}

// An invoke of the proprietary operation with its argument, in a Facility
// element of an ALERTING.
Q931::ITU_IE proprietary(uint16_t id, uint32_t operation, const ASN1::BEREncoded& argument)
{
    return qsigtest::facility(id, qsigtest::proprietaryOperation(operation), argument, Q932::IAPDU_DISCARD);
}

// The proprietary operations of a received ALERTING: Lintra-N (connected
// number, classmarks with the call-completion allowance, the answer to an
// intercom call's PNSF), the impact level of an endpoint configured for
// it, the audio-only warning of the SIP header transport, and the chief's
// display for an ALERTING without one of its own.
TEST(LnqtmAlertingReceived, ProprietaryOperationsIntoTheAddressComplete)
{
    // Connected number 3001, external classmarks with call completion
    // allowed, a rejected speaker-phone control.
    const Bytes numbers = {0x0C, 0x06, 0x41, 0x80, '3', '0', '0', '1'};
    const Bytes marks = {0x03, 0x04, 0x82, 0xFF, 0x81, 0x81, 0x01, 0x04, 0xFF, 0x51, 0x00, 0x81};
    // Tag 0x81 holds the number and 0x82 the classmarks, side by side in one sequence; the blocks
    // below leave parts out to see what the ALERTING does without them.
    const ASN1::BEREncoded lintraN = ASN1::BEREncoded::make(
        0x30, std::vector<ASN1::BEREncoded>{ASN1::BEREncoded::make(0x81, numbers), ASN1::BEREncoded::make(0x82, marks)});
    {
        cTestFacade facade;
        // The facade has to know of the intercom call beforehand. The answer in the facility then
        // fills m_intercomResponse and takes this mark away again, so the CONNECT no longer has to
        // bring it.
        facade.setIntercomCall(true);
        auto ac = std::make_unique<cUceAddrCompl>();
        LNQTM::process_alerting(alerting({proprietary(9, LNQTM::LNQ_OP_LINTRA_N, lintraN)}),
                                reinterpret_cast<cUceBaseMsg*>(ac.get()), &facade);
        EXPECT_TRUE(hasParam(*ac, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
        EXPECT_EQ(ac->m_displayInfo.m_numberPresent, 1);
        EXPECT_EQ(std::string(ac->m_displayInfo.m_numInfo.m_number.getDn()), "3001");
        EXPECT_TRUE(hasParam(*ac, UCE_MSGPARAM_EXT2_CLASS_MARK));
        EXPECT_NE(ac->m_classMarks.classmarks & UCE_CLASSMARK_EXTERNAL_CALL, 0u);
        EXPECT_TRUE(hasParam(*ac, UCE_MSGPARAM_EXT2_CC_ALLOWED));
        EXPECT_EQ(ac->m_ccAllowed, 1);
        EXPECT_TRUE(hasParam(*ac, UCE_MSGPARAM_EXT3_INTERCOM));
        EXPECT_EQ(ac->m_intercomResponse, 0) << "the intercom call refused";
        EXPECT_FALSE(facade.isIntercomCall());
    }
    {
        // An intercom call whose ALERTING brings no PNSF waits for the CONNECT.
        cTestFacade facade;
        facade.setIntercomCall(true);
        const ASN1::BEREncoded numberOnly =
            ASN1::BEREncoded::make(0x30, std::vector<ASN1::BEREncoded>{ASN1::BEREncoded::make(0x81, numbers)});
        auto ac = std::make_unique<cUceAddrCompl>();
        // Set beforehand so that its removal can be seen; on a fresh ADDRCOMPL the check below
        // would hold even if nothing had been cleared.
        setParam(*ac, UCE_MSGPARAM_EXT3_INTERCOM);
        LNQTM::process_alerting(alerting({proprietary(9, LNQTM::LNQ_OP_LINTRA_N, numberOnly)}),
                                reinterpret_cast<cUceBaseMsg*>(ac.get()), &facade);
        EXPECT_FALSE(hasParam(*ac, UCE_MSGPARAM_EXT3_INTERCOM));
        // The mark stays on the facade, since the call still lacks its answer.
        EXPECT_TRUE(facade.isIntercomCall());
        EXPECT_FALSE(hasParam(*ac, UCE_MSGPARAM_EXT2_CLASS_MARK));
    }
    {
        cTestFacade facade;
        auto ac = std::make_unique<cUceAddrCompl>();
        // An integer stands where a sequence is expected. The failure is traced and the ADDRCOMPL
        // gets no display, but the call to process_alerting returns normally.
        LNQTM::process_alerting(alerting({proprietary(9, LNQTM::LNQ_OP_LINTRA_N, ASN1::Integer(1))}),
                                reinterpret_cast<cUceBaseMsg*>(ac.get()), &facade);
        EXPECT_TRUE(facade.traced("RX-ALERTING: Lintra-N IE decoding failure"));
        EXPECT_FALSE(hasParam(*ac, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
    }
    {
        // The ALERTING takes only the connected number: a facility with
        // nothing but a connected name fails to decode, and the intercom
        // call's earlier answer mark stays.
        cTestFacade facade;
        facade.setIntercomCall(true);
        const Bytes name = {0x7C, 0x04, 0x80, 'B', 'o', 'b'};
        const ASN1::BEREncoded nameOnly =
            ASN1::BEREncoded::make(0x30, std::vector<ASN1::BEREncoded>{ASN1::BEREncoded::make(0x82, name)});
        auto ac = std::make_unique<cUceAddrCompl>();
        // Set beforehand as in the block with the number alone, but with the opposite outcome: a
        // facility that fails to decode does not get as far as clearing the parameter.
        setParam(*ac, UCE_MSGPARAM_EXT3_INTERCOM);
        LNQTM::process_alerting(alerting({proprietary(9, LNQTM::LNQ_OP_LINTRA_N, nameOnly)}),
                                reinterpret_cast<cUceBaseMsg*>(ac.get()), &facade);
        EXPECT_TRUE(facade.traced("RX-ALERTING: Lintra-N IE decoding failure"));
        EXPECT_TRUE(hasParam(*ac, UCE_MSGPARAM_EXT3_INTERCOM));
        EXPECT_FALSE(hasParam(*ac, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
    }

    // Impact level 4 and the audio-only warning.
    const ASN1::BEREncoded level = ASN1::BEREncoded::make(
        0x30, std::vector<ASN1::BEREncoded>{ASN1::BEREncoded::make(0xA0, std::vector<ASN1::BEREncoded>{ASN1::Integer(4)}),
                                            ASN1::BEREncoded::make(0xA1, Bytes{})});
    // The warning is a list entry of the code 370, an empty sequence and the fixed text, here
    // built from the same constant the mapping code declares.
    const ASN1::BEREncoded warning = ASN1::BEREncoded::make(
        0x30, std::vector<ASN1::BEREncoded>{ASN1::BEREncoded::make(
                  0xA1, std::vector<ASN1::BEREncoded>{ASN1::BEREncoded::make(
                            0x30, std::vector<ASN1::BEREncoded>{ASN1::Integer(370), ASN1::BEREncoded::make(0x30, Bytes{}),
                                                                ASN1::OctetString(LNQTM::SHT_WARNING_TEXT)})})});
    // The endpoint setting decides on the impact level alone. Both operations travel in the same
    // ALERTING, so the run without the setting also shows that a disregarded level does not keep
    // the warning from being mapped.
    for (const bool configured : {false, true})
    {
        SCOPED_TRACE(configured ? "impact levels configured" : "not configured");
        cTestFacade facade;
        facade.setImpactLevelEndpointAttr(configured);
        auto ac = std::make_unique<cUceAddrCompl>();
        LNQTM::process_alerting(alerting({proprietary(10, LNQTM::LNQ_OP_IMPACT_LEVEL, level),
                                          proprietary(11, LNQTM::LNQ_OP_SIP_HEADER_TRANSPORT, warning)}),
                                reinterpret_cast<cUceBaseMsg*>(ac.get()), &facade);
        EXPECT_EQ(hasParam(*ac, UCE_MSGPARAM_CALL_IMPACT_LEVEL), configured);
        if (configured)
        {
            EXPECT_EQ(ac->m_impactLevel, 4);
        }
        // Expected in both runs, unlike the impact level.
        EXPECT_TRUE(hasParam(*ac, UCE_MSGPARAM_EXT2_BITWISEDATA));
        EXPECT_NE(ac->m_bitwiseData & UCE_ACM_BITS_AUDIO_ONLY, 0u);
    }

    // The chief's display stands in only for a display of the ALERTING's own.
    const ASN1::BEREncoded chief = ASN1::BEREncoded::make(
        0x30, std::vector<ASN1::BEREncoded>{qsigtest::presentedNumber("2001"), qsigtest::presentedNumber("2002"),
                                            ASN1::BEREncoded::make(0xA1, std::vector<ASN1::BEREncoded>{
                                                                             ASN1::OctetString("Boss", 0x80)})});
    // The two runs differ by the called name alone, so a change of the display can come from
    // nothing else.
    for (const bool ownName : {false, true})
    {
        SCOPED_TRACE(ownName ? "the ALERTING names the called party" : "no display of its own");
        cTestFacade facade;
        auto ac = std::make_unique<cUceAddrCompl>();
        std::vector<Q931::ITU_IE> ies;
        if (ownName)
            ies.push_back(calledName("Bob"));
        // The chief's operation goes behind the name, so the display is already filled when it is
        // handled and the operation has to give way.
        ies.push_back(proprietary(12, LNQTM::LNQ_OP_CHIEF_SECRETARY, chief));
        LNQTM::process_alerting(alerting(ies), reinterpret_cast<cUceBaseMsg*>(ac.get()), &facade);
        EXPECT_TRUE(hasParam(*ac, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
        EXPECT_STREQ(ac->m_displayInfo.m_nameInfo.m_name, ownName ? "Bob" : "Boss");
        if (!ownName)
        {
            EXPECT_EQ(ac->m_displayInfo.m_numberPresent, 1);
            // Of the two numbers in the operation the first, 2001, is the one displayed; 2002 does
            // not appear in the display.
            EXPECT_EQ(std::string(ac->m_displayInfo.m_numInfo.m_number.getDn()), "2001");
        }
        else
        {
            EXPECT_TRUE(facade.traced("Disregard ChiefSecretary.inv, DisplayInfo already received"));
        }
        EXPECT_FALSE(facade.isChiefSecretaryReceived()) << "cleared once the ALERTING is mapped";
    }
}

// While the numbers of a message are collected for the transit number
// modification, a chief/secretary operation names its chief's and
// secretary's numbers also when the ALERTING brings a display of its own;
// the display stays the ALERTING's.
// A cause in a Lintra-N facility (the library's own cause and facility
// builders) is no part of an ALERTING: a cause alone is a decoding failure,
// next to a connected number it is stepped over unseen.
TEST(LnqtmAlertingReceived, LintraNCauseIsSteppedOver)
{
    for (const bool withNumber : {false, true})
    {
        SCOPED_TRACE(withNumber ? "a cause and a connected number" : "a cause alone");
        cTestFacade facade;
        std::vector<uint8_t> ies;
        // The builder appends the encoded cause to the byte vector. Without it the run would not
        // test what it claims, hence the assertion.
        ASSERT_TRUE(LNQTM::add_lintraN_cause(ies, 16, Q931::LOC_PRIVATE_LOCAL));
        // The number is appended to the same vector, behind the cause, so the receiver can reach
        // it only by getting past the cause.
        if (withNumber)
            ies.insert(ies.end(), {0x0C, 0x06, 0x41, 0x80, '3', '0', '0', '2'});
        Q931::ITU_Message m(0x08, 0x8001, Q931::ALERTING);
        LNQTM::add_lintra_n(&ies, nullptr, &facade, m, false);
        // Both parts have to share a single Facility element; in two elements the cause would not
        // stand in front of the number.
        ASSERT_EQ(m.NumIEs(), 1);
        auto ac = std::make_unique<cUceAddrCompl>();
        LNQTM::process_alerting(m, reinterpret_cast<cUceBaseMsg*>(ac.get()), &facade);
        EXPECT_FALSE(facade.traced("Lintra-N: CAUSE"));
        // The failure means that no connected number was found, so it is expected exactly when the
        // cause stands alone.
        EXPECT_EQ(facade.traced("RX-ALERTING: Lintra-N IE decoding failure"), !withNumber);
        EXPECT_EQ(hasParam(*ac, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER), withNumber);
        // Without a number the field keeps the empty text of a fresh ADDRCOMPL.
        EXPECT_EQ(std::string(ac->m_displayInfo.m_numInfo.m_number.getDn()), withNumber ? "3002" : "");
    }
}

// Collecting numbers and filling the display are separate results of one operation: an own display
// blocks the second but not the first, and without an active collection nothing is gathered.
TEST(LnqtmAlertingReceived, ChiefSecretaryNumbersAreCollectedBesideAnOwnDisplay)
{
    const ASN1::BEREncoded chief = ASN1::BEREncoded::make(
        0x30, std::vector<ASN1::BEREncoded>{qsigtest::presentedNumber("2001"), qsigtest::presentedNumber("2002"),
                                            ASN1::BEREncoded::make(0xA1, std::vector<ASN1::BEREncoded>{
                                                                             ASN1::OctetString("Boss", 0x80)})});
    struct sCase
    {
        const char* name;
        bool ownName;
        bool collecting;
        // How many numbers the collection holds afterwards: two for chief and secretary, or none
        // when no collection was active.
        int fields;
        const char* displayName;
    };
    const sCase cases[] = {
        {"own display, numbers collected", true, true, 2, "Bob"},
        {"own display, nothing collected", true, false, 0, "Bob"},
        {"no display of its own, numbers collected", false, true, 2, "Boss"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cTestFacade facade;
        auto ac = std::make_unique<cUceAddrCompl>();
        std::vector<Q931::ITU_IE> ies;
        if (c.ownName)
            ies.push_back(calledName("Bob"));
        ies.push_back(proprietary(12, LNQTM::LNQ_OP_CHIEF_SECRETARY, chief));
        LNQTM::cSIPQ_NumberFields fields;
        {
            // The collection is active for the lifetime of this object, so it has to enclose the
            // call to process_alerting. A null pointer stands for no collection, and fields then
            // stays empty.
            const LNQTM::cActiveNumberFields active(c.collecting ? &fields : nullptr);
            LNQTM::process_alerting(alerting(ies), reinterpret_cast<cUceBaseMsg*>(ac.get()), &facade);
        }
        // An assertion, because the checks below read fields 0 and 1 and need both to exist.
        ASSERT_EQ(fields.getCount(), c.fields);
        if (c.fields == 2)
        {
            EXPECT_EQ(std::string(fields.getField(0)->m_number.m_number.getDn()), "2001");
            // The position records the place of the number within the operation: 0 for the chief's
            // 2001, 1 for the secretary's 2002.
            EXPECT_EQ(fields.getField(0)->m_position, 0);
            EXPECT_EQ(std::string(fields.getField(1)->m_number.m_number.getDn()), "2002");
            EXPECT_EQ(fields.getField(1)->m_position, 1);
        }
        EXPECT_STREQ(ac->m_displayInfo.m_nameInfo.m_name, c.displayName);
        EXPECT_FALSE(facade.isChiefSecretaryReceived());
    }
}

// Each list of elements goes through both ALERTING and CALL PROCEEDING. Channel handling has to
// agree between them; the treatment of a codeset shift does not.
TEST(LnqtmAlertingReceived, ChannelAndUnexpectedElements)
{
    struct sCase
    {
        const char* name;
        std::vector<Q931::ITU_IE> ies;
        bool channel;
        bool unexpectedTraced;
    };
    // In a Channel identification the two lowest bits of the third octet select the channel. AC
    // ends in 00, no channel, so none is recorded; A9 ends in 01, as indicated, and the last octet
    // 81 then names channel 1. The octet 95 is a locking shift to codeset 5, which changes the
    // meaning of the 32 behind it.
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
            // CALL PROCEEDING gets a null engine message, as it has nothing to map into one; its
            // effects show on the facade alone.
            if (type == Q931::ALERTING)
                LNQTM::process_alerting(m, reinterpret_cast<cUceBaseMsg*>(ac.get()), &facade);
            else
                LNQTM::process_call_proc(m, nullptr, &facade);
            EXPECT_EQ(facade.hasChannel(), c.channel) << int(type);
            // CALL PROCEEDING knows no codeset: a party category there is
            // always unexpected.
            const bool traced = c.unexpectedTraced || (type == Q931::CALL_PROCEEDING && c.ies.size() == 2);
            // Type 50 is 0x32 in decimal. The size of 2 in the condition above picks out the shift
            // case, the one list with two elements; a new case of two elements would need that
            // condition changed.
            EXPECT_EQ(facade.traced("Unexpeced IE, Type=50"), traced) << int(type);
        }
    }
}

// A Notification indicator of an ALERTING is checked and maps nothing; a
// malformed one refuses the message.
TEST(LnqtmAlertingReceived, NotificationCheckedOnly)
{
    cTestFacade facade;
    auto ac = std::make_unique<cUceAddrCompl>();
    // F9 has its top bit set, which marks the last octet of the group, so the element is complete.
    LNQTM::process_alerting(alerting({raw({0x27, 0x01, 0xF9})}), reinterpret_cast<cUceBaseMsg*>(ac.get()), &facade);
    EXPECT_FALSE(facade.traced("Unexpeced IE"));
    EXPECT_TRUE(hasParam(*ac, UCE_MSGPARAM_BACKWARD_CALL_INDICATORS));

    cTestFacade refused;
    auto other = std::make_unique<cUceAddrCompl>();
    // 79 is the same value with the top bit clear: it announces a further octet that the length of
    // 1 does not allow. The error leaves process_alerting as an exception and not as a return
    // value.
    EXPECT_THROW(LNQTM::process_alerting(alerting({raw({0x27, 0x01, 0x79})}),
                                         reinterpret_cast<cUceBaseMsg*>(other.get()), &refused),
                 std::logic_error);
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
        // Marks the call as diverted with the diverted-to party still unknown. The same ALERTING
        // as in the block above now yields no display at all.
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
        // The whole object is copied byte by byte before the call, so a write to any of its fields
        // would show in the comparison.
        const Bytes before(reinterpret_cast<const uint8_t*>(rel.get()),
                           reinterpret_cast<const uint8_t*>(rel.get()) + sizeof(cUceRelease));
        LNQTM::process_alerting(alerting({}), reinterpret_cast<cUceBaseMsg*>(rel.get()), &facade);
        EXPECT_EQ(Bytes(reinterpret_cast<const uint8_t*>(rel.get()),
                        reinterpret_cast<const uint8_t*>(rel.get()) + sizeof(cUceRelease)),
                  before);
        EXPECT_TRUE(facade.traced("LVL1:ERROR--Invalid QSIG and/or UCE Message to LNQTM::process_alerting!"));
    }
}

// One indicator goes out, chosen from media, ring-back and what the ADDRCOMPL brings, and the APD
// is added when tones are denied and the ADDRCOMPL has no indicator of its own.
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
    // In the expected indicator the top bit of both content octets is the extension bit, so 81 88
    // means location 1, description 8, and 82 81 means location 2, description 1. Tones count only
    // with media: ring-back without media gives 2 and an APD, just as media without ring-back
    // does. An indicator 8 that lacks ring-back is not passed on but replaced by 2, with location
    // 1 in place of its own 2.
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
            // The second value is the location and the third the description; they return as 82
            // and 81 in the case that passes the indicator on.
            ac->m_progressIndicator = {0, 2, static_cast<uint8_t>(c.indicator)};
            setParam(*ac, UCE_MSGPARAM_PROGRESS_INDICATOR);
        }
        // Type and call reference start at 0, so the values checked below can come only from
        // generate_alerting, which takes the reference from the facade.
        Q931::ITU_Message m(0x08, 0, 0);
        ASSERT_TRUE(LNQTM::generate_alerting(&facade, reinterpret_cast<const cUceBaseMsg*>(ac.get()), m));
        EXPECT_EQ(m.Type(), Q931::ALERTING);
        EXPECT_EQ(m.CRV(), 0x8001u);
        const std::vector<Bytes> ies = elementsOf(m);
        // Channel, the Lintra-N facility (the default classmarks), the APD
        // when there is one, the indicator.
        ASSERT_EQ(ies.size(), c.apd ? 4u : 3u);
        // The order is fixed: the channel comes first, the facilities follow and the indicator
        // closes the message. The checks by front, index 1 and back depend on it.
        EXPECT_EQ(ies.front(), channel);
        EXPECT_EQ(ies[1][0], 0x1C);
        EXPECT_EQ(ies.back(), c.pi);
        if (c.apd)
        {
            // Read back: the APD says cannotProvideTones.
            cTestFacade peer;
            // Reading the message back tests the APD by its effect instead of its octets, so the
            // test does not depend on how many bits the sender writes.
            auto got = std::make_unique<cUceAddrCompl>();
            LNQTM::process_alerting(m, reinterpret_cast<cUceBaseMsg*>(got.get()), &peer);
            EXPECT_TRUE(peer.traced("APD-cannotProvideTones found, m_farEndRingBack cleared"));
            EXPECT_EQ(got->m_farEndRingBack, 0);
        }
    }
}

// What an ALERTING built of an ADDRCOMPL carries besides, read back by a
// peer: the called number and classmarks (with the call-completion
// allowance) in its Lintra-N facility, the impact level, the audio-only
// warning; a diverted call's own divertingLegInformation3 goes once.
TEST(LnqtmAlertingBuilt, LintraNImpactLevelAndAudioOnlyReadBack)
{
    for (const bool ccAllowed : {true, false})
    {
        SCOPED_TRACE(ccAllowed ? "call completion allowed" : "not allowed");
        cTestFacade facade;
        facade.setCRV(0x8001);
        // Tells the facade that a divertingLegInformation1 has gone out. That makes the
        // divertingLegInformation3 due with this ALERTING; the facade then notes that it was sent.
        facade.setGenerated_Divleg1();
        auto ac = std::make_unique<cUceAddrCompl>();
        ac->m_displayInfo.m_numberPresent = 1;
        ac->m_displayInfo.m_numInfo.m_number.setDn("3001");
        setParam(*ac, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        ac->m_classMarks.classmarks = UCE_CLASSMARK_EXTERNAL_CALL;
        setParam(*ac, UCE_MSGPARAM_EXT2_CLASS_MARK);
        // The parameter is set in both runs, so the second one sends a stated refusal and not
        // merely a missing value.
        ac->m_ccAllowed = ccAllowed ? 1 : 0;
        setParam(*ac, UCE_MSGPARAM_EXT2_CC_ALLOWED);
        ac->m_impactLevel = 3;
        setParam(*ac, UCE_MSGPARAM_CALL_IMPACT_LEVEL);
        ac->m_bitwiseData = UCE_ACM_BITS_AUDIO_ONLY;
        setParam(*ac, UCE_MSGPARAM_EXT2_BITWISEDATA);
        // Needed here for sending the level and again on the peer below for accepting it, since a
        // receiver without the setting disregards it.
        facade.setImpactLevelEndpointAttr(true);
        Q931::ITU_Message m(0x08, 0, 0);
        ASSERT_TRUE(LNQTM::generate_alerting(&facade, reinterpret_cast<const cUceBaseMsg*>(ac.get()), m));
        EXPECT_TRUE(facade.isGenerated_Divleg3());
        EXPECT_TRUE(facade.traced("LNQTM-TX ALERTING: DivLegInfo3(CF Svc)"));
        // The called number goes into the facility without a trace of its own.
        EXPECT_FALSE(facade.traced("Lintra-N Called Number")) << "no trace names the called number by itself";

        // The peer awaited the diverted-to party: divertingLegInformation3
        // ends the wait.
        cTestFacade peer;
        peer.setImpactLevelEndpointAttr(true);
        // Puts the peer in the state where a name alone would be discarded. The
        // divertingLegInformation3 in the message ends that state, and the display below arrives.
        peer.setReceivedDivLegInfo1(true);
        auto got = std::make_unique<cUceAddrCompl>();
        LNQTM::process_alerting(m, reinterpret_cast<cUceBaseMsg*>(got.get()), &peer);
        EXPECT_TRUE(peer.traced("LNQTM-RX ALERTING: Entered handle_divertingLegInfo3"));
        EXPECT_FALSE(peer.isReceived_DivLegInfo1());
        EXPECT_EQ(std::string(got->m_displayInfo.m_numInfo.m_number.getDn()), "3001");
        EXPECT_TRUE(hasParam(*got, UCE_MSGPARAM_EXT2_CLASS_MARK));
        EXPECT_NE(got->m_classMarks.classmarks & UCE_CLASSMARK_EXTERNAL_CALL, 0u);
        // The allowance travels with the classmarks, so it has to follow the value of the sender
        // in both directions.
        EXPECT_EQ(got->m_ccAllowed, ccAllowed ? 1 : 0);
        EXPECT_TRUE(hasParam(*got, UCE_MSGPARAM_CALL_IMPACT_LEVEL));
        EXPECT_EQ(got->m_impactLevel, 3);
        EXPECT_NE(got->m_bitwiseData & UCE_ACM_BITS_AUDIO_ONLY, 0u);

        // The next ALERTING of the call repeats no divertingLegInformation3.
        Q931::ITU_Message again(0x08, 0, 0);
        // The same facade and ADDRCOMPL are used once more. What differs is the note on the facade
        // that the divertingLegInformation3 has gone, which makes the message shorter.
        ASSERT_TRUE(LNQTM::generate_alerting(&facade, reinterpret_cast<const cUceBaseMsg*>(ac.get()), again));
        EXPECT_LT(again.NumIEs(), m.NumIEs());
    }
}

// The diverted-to party that the divertingLegInformation3 of a received
// ALERTING yields comes from the divertingLegInformation1 that the diverting
// side really sent before it in a FACILITY: its nominated number, with the
// presentation the divertingLegInformation3 gives; a subscription option
// that keeps the number back leaves the diverted-to party out.
TEST(LnqtmAlertingBuilt, DivertedToPartyFromTheFacilityDivLeg1)
{
    struct sCase
    {
        int32_t option;
        bool shown;
    };
    // Both options run through the same exchange. The second one is remembered by the calling side
    // as a restriction and decides later what the ALERTING may disclose.
    for (const sCase& c : {sCase{UCE_NOTIFICATION_SUBSCRIPTION_WITH_DIVERTED_TO_NR, true},
                           sCase{UCE_NOTIFICATION_SUBSCRIPTION_WITHOUT_DIVERTED_TO_NR, false}})
    {
        SCOPED_TRACE(c.shown ? "with the diverted-to number" : "without it");
        // The diverting side: the engine's forwarding PROGRESS, then the
        // diverted-to party's ADDRCOMPL with a restricted number.
        cTestFacade diverting;
        diverting.setCRV(0x8001);
        auto p = std::make_unique<cUceProgress>();
        setParam(*p, UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER);
        setParam(*p, UCE_MSGPARAM_EXT1_REDIRECTION_NOTIFICATION);
        // The number 2002 goes into the FACILITY and 3001 into the ADDRCOMPL, so the digits in the
        // traces tell which message a number came from.
        p->m_redirectingParty.m_numberPresent = 1;
        p->m_redirectingParty.m_numInfo = qsigtest::numInfo("2002");
        p->m_redirectingReason = UCE_REDIRECT_REASON_BUSY;
        p->m_notificationSubscriptionOption = c.option;
        p->m_eventType = UCE_CALL_FORWARDED;
        Q931::ITU_Message facility(0x08, 0x8001, Q931::FACILITY);
        // Has to come before generate_alerting on the same facade: it sets the mark for a sent
        // divertingLegInformation1, without which no divertingLegInformation3 would be due.
        ASSERT_TRUE(LNQTM::generate_facility(&diverting, reinterpret_cast<const cUceBaseMsg*>(p.get()), facility));
        ASSERT_TRUE(diverting.isGenerated_Divleg1());
        auto ac = std::make_unique<cUceAddrCompl>();
        ac->m_displayInfo.m_numberPresent = 1;
        ac->m_displayInfo.m_numInfo = qsigtest::numInfo("3001");
        // Restricts the presentation of 3001. The calling side is expected to apply this
        // restriction to 2002, the number it already holds.
        ac->m_displayInfo.m_numInfo.m_priv = 1;
        setParam(*ac, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        Q931::ITU_Message alert(0x08, 0x8001, 0);
        ASSERT_TRUE(LNQTM::generate_alerting(&diverting, reinterpret_cast<const cUceBaseMsg*>(ac.get()), alert));
        ASSERT_TRUE(diverting.isGenerated_Divleg3());

        // The calling side reads both in order.
        cTestFacade calling;
        // The same call reference as 0x8001 seen from the other end: the top bit is the flag that
        // tells the two sides apart.
        calling.setCRV(0x0001);
        auto progress = std::make_unique<cUceProgress>();
        // The FACILITY must be read first, because the facade keeps its number and option for the
        // ALERTING. Read the other way round, there would be nothing to combine.
        LNQTM::process_facility(facility, reinterpret_cast<cUceBaseMsg*>(progress.get()), nullptr, &calling);
        EXPECT_TRUE(calling.isReceived_DivLegInfo1());
        EXPECT_EQ(calling.isSubOpt_Restriction(), !c.shown);
        auto got = std::make_unique<cUceAddrCompl>();
        LNQTM::process_alerting(alert, reinterpret_cast<cUceBaseMsg*>(got.get()), &calling);
        EXPECT_TRUE(calling.traced("LNQTM-RX ALERTING: Entered handle_divertingLegInfo3"));
        EXPECT_FALSE(calling.isReceived_DivLegInfo1());
        // The diverted-to party read from the divertingLegInformation3: the
        // nominated number of the FACILITY, restricted as the ALERTING says.
        const std::string party =
            "redirectionParty = NumInfo(priv=Y,outOfArea=N,NOA=Subs(1),numberingPlan=ISDN(1),Num='2002')";
        // The expected texts show the two sources joined: the digits 2002 come from the FACILITY,
        // priv=Y from the restricted number of the ALERTING.
        const std::string fromDivLeg1 = "Using number from previously received divLegInfo1: "
                                        "E.164(numberingPlan=ISDN(1), NoA=Subs(1), Digits='2002')";
        if (c.shown)
        {
            EXPECT_TRUE(calling.traced("Subscription Option (from divLegInfo1) allows diversion disclosure"));
            EXPECT_TRUE(calling.traced(fromDivLeg1));
            EXPECT_TRUE(calling.traced(party));
        }
        else
        {
            EXPECT_TRUE(calling.traced("Subscription Option (from divLegInfo1) does not allow diversion disclosure. "
                                       "Ignore divLegInfo3 data."));
            // Both the number kept earlier and any other mention of 2002 have to be missing, so
            // that the withheld number does not slip out through a trace.
            EXPECT_FALSE(calling.traced(fromDivLeg1));
            EXPECT_FALSE(calling.traced("Num='2002'"));
            // The display may hold another number, but not the one kept back.
            EXPECT_NE(std::string(got->m_displayInfo.m_numInfo.m_number.getDn()), "2002");
        }
    }
}

// A PROGRESS yields an ALERTING for event type 1, the ringing one. For another event or another
// engine message the function returns false and the caller has to keep its own message.
TEST(LnqtmAlertingBuilt, FromRingingProgressOnly)
{
    for (const int32_t event : {1, 2})
    {
        cTestFacade facade;
        auto p = std::make_unique<cUceProgress>();
        p->m_eventType = event;
        p->m_farEndRingBack = 1;
        // Starts as a CONNECT so that an untouched message can be told from one turned into an
        // ALERTING.
        Q931::ITU_Message m(0x08, 0x0042, Q931::CONNECT);
        EXPECT_EQ(LNQTM::generate_alerting(&facade, reinterpret_cast<const cUceBaseMsg*>(p.get()), m), event == 1);
        EXPECT_EQ(m.Type(), event == 1 ? Q931::ALERTING : Q931::CONNECT);
    }
    cTestFacade facade;
    cUceRelease rel;
    Q931::ITU_Message m(0x08, 0x0042, Q931::CONNECT);
    // A RELEASE is refused with a trace of its own, since it is neither an ADDRCOMPL nor a
    // PROGRESS.
    EXPECT_FALSE(LNQTM::generate_alerting(&facade, reinterpret_cast<const cUceBaseMsg*>(&rel), m));
    EXPECT_TRUE(facade.traced("Error, UCE message Id is not AddrCompl or Progress."));
}

TEST(LnqtmAlertingTunnel, CalledNameCrossesTheTunnel)
{
    // The called side answers a received SETUP's ringing with ALERTING; the
    // calling side reads it into its ADDRCOMPL.
    cTestFacade called;
    auto setup = std::make_unique<cUceSetup>();
    // The SETUP has to be taken in first: it brings the called side to the state from which it
    // owes a CALL PROCEEDING and may then ring.
    ASSERT_TRUE(LNQTM::incomingQSIG(qsigtest::setup({}), reinterpret_cast<cUceBaseMsg*>(setup.get()), &called, true));
    auto ringing = std::make_unique<cUceProgress>();
    ringing->m_eventType = 1;
    ringing->m_farEndRingBack = 1;
    ringing->m_displayInfo.m_namePresent = 1;
    // Six octets are the five letters and the terminator.
    std::memcpy(ringing->m_displayInfo.m_nameInfo.m_name, "Carol", 6);
    setParam(*ringing, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    // The CALL PROCEEDING owed to the SETUP goes first.
    std::vector<uint8_t> qsig;
    // A null engine message asks for what the facade still owes. The CALL PROCEEDING leaves this
    // way before the ringing is mapped, so the two messages stay in order.
    ASSERT_TRUE(LNQTM::outgoingQSIG(nullptr, qsig, &called));
    EXPECT_EQ(LNQTM::qsigMessageType(qsig), Q931::CALL_PROCEEDING);
    // Emptied so that the octets handed to the calling side below are those of the ALERTING alone.
    qsig.clear();
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(ringing.get()), qsig, &called));
    EXPECT_EQ(LNQTM::qsigMessageType(qsig), Q931::ALERTING);
    EXPECT_EQ(called.getCallState(), SMFacade::Received);

    cTestFacade calling;
    calling.setCRV(0x0001);
    // No SETUP was sent through this facade, so the state and the reference it would have left are
    // set by hand. From Initiated the ALERTING leads to Delivered, the counterpart of Received on
    // the called side.
    calling.setCallState(SMFacade::Initiated);
    auto ac = std::make_unique<cUceAddrCompl>();
    ASSERT_TRUE(LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(ac.get()), &calling, true));
    EXPECT_EQ(calling.getCallState(), SMFacade::Delivered);
    EXPECT_STREQ(ac->m_displayInfo.m_nameInfo.m_name, "Carol");
    EXPECT_EQ(ac->m_farEndRingBack, 1);
    // The calling side learns the channel from the ALERTING itself, because the CALL PROCEEDING
    // was not passed to it here.
    EXPECT_TRUE(calling.hasChannel());
}
}  // namespace
