// The proprietary Lintra-NQ operations: SIP header transport, impact level
// and chief/secretary, with the octets of their arguments.
#include "LnqtmLintraNQ.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "Lnqtm.h"
#include "RoseDispatch.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// A facade whose contact address is given by the test.
class cContactFacade : public cTestFacade
{
public:
    const char* getContactHost() override { return m_host.c_str(); }
    int whatContactAddrTypeIs() override { return m_kind; }
    std::string m_host = "127.0.0.1";
    int m_kind = 1;
};

// The argument of the one invoke a message carries.
ASN1::BEREncoded argumentOf(const Q931::ITU_Message& m)
{
    const Q932::FacilityIE f(m.IE(0));
    const auto component = f.operation(0);
    const auto* invoke = dynamic_cast<const Q932::RoseInvoke*>(component.get());
    return invoke != nullptr ? invoke->argument() : ASN1::BEREncoded();
}

ASN1::BEREncoded seq(std::vector<ASN1::BEREncoded> f) { return ASN1::BEREncoded::make(0x30, f); }
ASN1::BEREncoded tagged(uint8_t id, std::vector<ASN1::BEREncoded> f) { return ASN1::BEREncoded::make(id, f); }

TEST(LnqtmLintraNQ, SipHeaderTransportBuilt)
{
    cContactFacade facade;
    Q931::ITU_Message m(0x08, 0x0001, Q931::DISCONNECT);
    LNQTM::add_SipHeaderTransport(m, 404, &facade, false);
    EXPECT_EQ(argumentOf(m).octets(),
              (Bytes{0x30, 0x0B, 0xA0, 0x09, 0x30, 0x07, 0x02, 0x01, 0x00, 0x02, 0x02, 0x01, 0x94}));

    // The warning's agent by the kind of the contact address.
    struct sCase
    {
        const char* what;
        int kind;
        const char* host;
        Bytes agentStart;  // empty: no warning entry
    };
    const sCase cases[] = {
        {"IPv4", 1, "10.1.2.3", {0xA0, 0x0A, 0x04, 0x04, 10, 1, 2, 3}},
        {"IPv6", 2, "::1", {0xA1, 0x16, 0x04, 0x10, 0, 0, 0, 0}},
        {"host name", 3, "gw.example", {0x30, 0x10, 0x04, 0x0A, 'g', 'w'}},
        {"invalid IPv4 left out", 1, "not-an-address", {}},
        {"invalid IPv6 left out", 2, "10.1.2.3", {}},
        {"no contact", 0, "10.1.2.3", {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cContactFacade f;
        f.m_kind = c.kind;
        f.m_host = c.host;
        Q931::ITU_Message msg(0x08, 0x0001, Q931::ALERTING);
        LNQTM::add_SipHeaderTransport(msg, -1, &f, true);
        const ASN1::BEREncoded arg = argumentOf(msg);
        if (c.agentStart.empty())
        {
            EXPECT_EQ(arg.octets(), (Bytes{0x30, 0x00}));
            continue;
        }
        const ASN1::BEREncoded entry = arg.Subfield(0).Subfield(0);
        const Bytes agent = entry.Subfield(1).octets();
        EXPECT_EQ(Bytes(agent.begin(), agent.begin() + static_cast<long>(c.agentStart.size())), c.agentStart);
        int cause = 0;
        bool warning = false;
        EXPECT_TRUE(LNQTM::decode_SipHeaderTransport(arg, cause, warning));
        EXPECT_TRUE(warning);
        EXPECT_EQ(cause, -1);
    }
}

TEST(LnqtmLintraNQ, SipHeaderTransportRead)
{
    const auto reason = [](int protocol, int cause) {
        return seq({ASN1::Integer(protocol), ASN1::Integer(cause)});
    };
    const auto warning = [](int code, const std::string& text) {
        return seq({ASN1::Integer(code), seq({ASN1::OctetString("h"), ASN1::Integer(5060)}), ASN1::OctetString(text)});
    };
    struct sCase
    {
        const char* what;
        ASN1::BEREncoded arg;
        bool found;
        int cause;
        bool warned;
    };
    const std::string text = LNQTM::SHT_WARNING_TEXT;
    const sCase cases[] = {
        {"protocol 1 skipped, then SIP", seq({tagged(0xA0, {reason(1, 480), reason(0, 486)})}), true, 486, false},
        {"first SIP cause kept", seq({tagged(0xA0, {reason(0, 486), reason(0, 404)})}), true, 486, false},
        {"text off by one character", seq({tagged(0xA1, {warning(370, text.substr(0, text.size() - 1) + "x")})}),
         false, -1, false},
        {"code 399 ignored", seq({tagged(0xA1, {warning(399, text)})}), false, -1, false},
        {"warning", seq({tagged(0xA1, {warning(370, text)})}), true, -1, true},
        {"other tags ignored", seq({tagged(0xA5, {reason(0, 486)})}), false, -1, false},
    };
    for (const sCase& c : cases)
    {
        int cause = 0;
        bool warned = true;
        EXPECT_EQ(LNQTM::decode_SipHeaderTransport(c.arg, cause, warned), c.found) << c.what;
        EXPECT_EQ(cause, c.cause) << c.what;
        EXPECT_EQ(warned, c.warned) << c.what;
    }
}

TEST(LnqtmLintraNQ, ImpactLevelBothWays)
{
    cTestFacade facade;
    for (const auto& [level, octets] : std::vector<std::pair<int, Bytes>>{
             {-1, {0x30, 0x04, 0xA0, 0x00, 0xA1, 0x00}}, {3, {0x30, 0x07, 0xA0, 0x03, 0x02, 0x01, 0x03, 0xA1, 0x00}}})
    {
        Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
        m.AddIE(LNQTM::genImpactLevelInv(level, &facade));
        EXPECT_EQ(argumentOf(m).octets(), octets) << level;
        int read = 7;
        EXPECT_TRUE(LNQTM::decodeImpactLevelInv(argumentOf(m), &facade, read));
        EXPECT_EQ(read, level);
    }
    EXPECT_TRUE(facade.traced("Subfield(callLevel) in ImpactLevel Operation not found"));
    int level = 0;
    EXPECT_FALSE(LNQTM::decodeImpactLevelInv(ASN1::Integer(3), &facade, level));
    EXPECT_EQ(level, -2);
    // NULL and a local level inside.
    const ASN1::BEREncoded withNull =
        seq({tagged(0xA0, {ASN1::Null()}), tagged(0xA1, {ASN1::Integer(4)})});
    EXPECT_TRUE(LNQTM::decodeImpactLevelInv(withNull, &facade, level));
    EXPECT_EQ(level, -1);
    EXPECT_TRUE(facade.traced("ImpactLevel received: CallLevel=-1, LocalLevel=4"));
}

TEST(LnqtmLintraNQ, ImpactLevelOfTheEngineMessages)
{
    // (level, attribute set) -> an invoke added.
    struct sCase
    {
        int level;
        bool attribute;
        bool added;
    };
    const sCase cases[] = {{3, true, true}, {-1, true, true}, {10, true, false}, {-2, true, false}, {3, false, false}};
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        facade.setImpactLevelEndpointAttr(c.attribute);
        auto progress = std::make_unique<cUceProgress>();
        progress->m_impactLevel = c.level;
        setParam(*progress, UCE_MSGPARAM_CALL_IMPACT_LEVEL);
        Q931::ITU_Message m(0x08, 0x0001, Q931::PROGRESS);
        LNQTM::addImpactLevelInv(reinterpret_cast<const cUceBaseMsg*>(progress.get()), &facade, m);
        EXPECT_EQ(m.NumIEs(), c.added ? 1 : 0) << c.level << c.attribute;
    }
    // Written into a multi-way call information: no type becomes a display update.
    for (const int32_t type : {int32_t{UCE_MWCI_TYPE_UNDEFINED}, int32_t{30}})
    {
        cTestFacade facade;
        facade.setImpactLevelEndpointAttr(true);
        auto mwci = std::make_unique<cUceMultiWayCallInfo>();
        mwci->m_info.m_multiWayCallInfoType = type;
        ASSERT_TRUE(LNQTM::writeImpactLevelInUceMsg(&facade, reinterpret_cast<cUceBaseMsg*>(mwci.get()), 5));
        EXPECT_EQ(mwci->m_info.m_callImpactLevel, 5);
        EXPECT_NE(mwci->m_info.m_existingMsgParameters & UCE_MSGPARAM_CALL_IMPACT_LEVEL, 0u);
        EXPECT_EQ(mwci->m_info.m_multiWayCallInfoType, type == 0 ? UCE_MWCI_DISPLAY_UPDATE : 30);
    }
    cUceBaseMsg other;
    other.m_messageId = UCE_MSGTYPE_RELEASE;
    cTestFacade facade;
    facade.setImpactLevelEndpointAttr(true);
    EXPECT_FALSE(LNQTM::writeImpactLevelInUceMsg(&facade, &other, 5));
}

TEST(LnqtmLintraNQ, ChiefSecretaryRead)
{
    const ASN1::BEREncoded chief = qsigtest::presentedNumber("2001");
    const ASN1::BEREncoded secretary = qsigtest::presentedNumber("2002");
    const ASN1::BEREncoded chiefName = tagged(0xA1, {ASN1::OctetString("Boss", 0x80)});
    const ASN1::BEREncoded secretaryName = ASN1::OctetString("Sue", 0x82);
    const ASN1::BEREncoded bad = ASN1::BEREncoded::make(0xA0, Bytes{0x83, 0x01, '7'});
    struct sCase
    {
        const char* what;
        ASN1::BEREncoded arg;
        bool ok;
        const char* chiefName;
        bool chiefNameAvailable;
        const char* secretaryName;
    };
    const sCase cases[] = {
        {"both names", seq({chief, secretary, chiefName, secretaryName}), true, "Boss", true, "Sue"},
        {"secretary name only", seq({chief, secretary, secretaryName}), true, "", false, "Sue"},
        {"no names", seq({chief, secretary}), true, "", false, ""},
        {"bad chief number", seq({bad, secretary, secretaryName}), false, "", false, "Sue"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        sCisDisplayInfo ch;
        sCisDisplayInfo se;
        EXPECT_EQ(LNQTM::decodeChiefSecretaryInv(c.arg, &facade, ch, se), c.ok);
        EXPECT_EQ(se.m_numberPresent, c.ok ? 1 : 0);
        EXPECT_STREQ(ch.m_nameInfo.m_name, c.chiefName);
        EXPECT_EQ(ch.m_namePresent == 1 && ch.m_nameInfo.m_outOfArea == 0, c.chiefNameAvailable);
        EXPECT_STREQ(se.m_nameInfo.m_name, c.secretaryName);
    }
    cTestFacade facade;
    sCisDisplayInfo ch;
    sCisDisplayInfo se;
    EXPECT_FALSE(LNQTM::decodeChiefSecretaryInv(seq({chief}), &facade, ch, se));
    EXPECT_TRUE(facade.traced("Incorrect structure in ChiefSecretary Operation"));
}

TEST(LnqtmLintraNQ, ChiefSecretaryNameWithoutContentsIsACodecFault)
{
    // A chief name element with nothing in it, or holding an extended name
    // with nothing in it: the codec's fault reaches the caller, no answer.
    const ASN1::BEREncoded chief = qsigtest::presentedNumber("2001");
    const ASN1::BEREncoded secretary = qsigtest::presentedNumber("2002");
    const ASN1::BEREncoded secretaryName = ASN1::OctetString("Sue", 0x82);
    const ASN1::BEREncoded emptyChiefName = ASN1::BEREncoded::make(0xA1, Bytes{});
    const ASN1::BEREncoded emptyExtendedName = tagged(0xA1, {ASN1::BEREncoded::make(0xA1, Bytes{})});
    for (const ASN1::BEREncoded& name : {emptyChiefName, emptyExtendedName})
    {
        cTestFacade facade;
        sCisDisplayInfo ch;
        sCisDisplayInfo se;
        EXPECT_THROW(LNQTM::decodeChiefSecretaryInv(seq({chief, secretary, name, secretaryName}), &facade, ch, se),
                     std::logic_error);
        EXPECT_FALSE(facade.traced("ChiefSecretary received"));
    }
}
}  // namespace
