// Number and name helpers: quoting, the user part of an identity with its
// prefix and host, anonymous identities, Referred-By parts and comparisons.
#include "UceAnswer.h"
#include "UceDisplay.h"
#include "UceMsgParam.h"
#include "OpRtt.h"
#include "UceSetup.h"
#include "VytTestDirs.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipDisplayUtil.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
// Plays the application of a trunk call: it says yes to the trunk question, and its
// private-network answer is whatever a test puts in m_private. A context sees it only once
// setSipAppl has been given its address.
class cTrunkAppl : public cSipBaseCallpAppl
{
public:
    bool isSipNNIAppl() const override { return true; }
    bool getSipPrivateNetwork() const override { return m_private; }
    bool m_private = false;
};

// Builds a record whose number is marked present and international in the ISDN plan, so with
// CTX2_SEND_INTL_NUMBERS_IN_GNF set the helpers put a + before the digits. An empty number still
// counts as present, which is a different case from a record left as init() makes it.
sCisDisplayInfo numberRecord(const char* number, bool restricted = false, bool unavailable = false)
{
    sCisDisplayInfo info;
    info.init();
    info.m_numberPresent = 1;
    info.cisNumInfo.restrictedNumberIndication = restricted ? 1 : 0;
    info.cisNumInfo.outOfAreaUnavailable = unavailable ? 1 : 0;
    info.cisNumInfo.displayNumber.setDn(number);
    info.cisNumInfo.m_noa = UCE_NOA_INTERNATIONAL;
    info.cisNumInfo.m_numberingPlan = UCE_NP_ISDN;
    return info;
}

// Adds a name to a record. The name counts as available because the out-of-area mark is cleared
// here, so a test that wants an unavailable name has to set that mark after this call.
void setName(sCisDisplayInfo& info, const char* name, bool restricted = false)
{
    info.m_namePresent = 1;
    info.cisNameInfo.m_priv = restricted ? 1 : 0;
    info.cisNameInfo.m_outOfArea = 0;
    // Copies at most one character less than the field holds, and strncpy fills the rest of that
    // span with zeros. The last byte is not written here and keeps the value it had in the record.
    std::strncpy(info.cisNameInfo.m_name, name, sizeof info.cisNameInfo.m_name - 1);
}

// Gives each test a fresh context and a trunk application that stays unattached until
// makeTrunkCall. Attribute bits set in one test cannot reach the next, because gtest makes a new
// fixture object for each; sipCmnControl does outlive the fixture.
class cDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_ctx = std::make_unique<cSipContext>();
        // The helpers leave the user part, the alphanumeric URI and the display name they built in
        // the option info, where the tests read them, so it has to exist before the first call.
        m_ctx->createOptInfo();
    }
    void TearDown() override
    {
        // m_trunk is declared after m_ctx and so is destroyed before it. Detaching here keeps the
        // context from holding a pointer to an application that is already gone.
        m_ctx->setSipAppl(nullptr);
        // The appliance switch is process-wide and would otherwise stay on for the tests that
        // follow ApplianceTelephoneForm.
        sipCmnControl.setAsSipAppliance(false);
    }
    void setAttr(uint16_t flag, bool on)
    {
        // The operands are promoted to int, so ~flag has its upper bits set and the result must be
        // cut back to 16 bits. Clearing 0x0004 in 0x0006 leaves 0x0002; the other flags keep their
        // values.
        m_ctx->m_bits2 = static_cast<uint16_t>(on ? (m_ctx->m_bits2 | flag) : (m_ctx->m_bits2 & ~flag));
    }
    // A trunk call needs both parts: the network-element kind and an application that answers
    // isSipNNIAppl with true. TrunkCallTests shows that a plain application of the same kind is
    // not enough.
    void makeTrunkCall()
    {
        m_ctx->setApplKind(SIP_APPL_NETELEM);
        m_ctx->setSipAppl(&m_trunk);
    }

    std::unique_ptr<cSipContext> m_ctx;
    cTrunkAppl m_trunk;
};
} // namespace

TEST(cSipDisplayText, QuotesAndPound)
{
    // An empty name comes back empty, not as a pair of quotes, and a name that already has its
    // quotes does not get a second pair.
    EXPECT_EQ(cSipDisplay::addNameQuotes(""), "");
    EXPECT_EQ(cSipDisplay::addNameQuotes("Alice"), "\"Alice\"");
    EXPECT_EQ(cSipDisplay::addNameQuotes("\"Alice\""), "\"Alice\"");
    // The name is cut to 60 characters and the quotes are added to that, so 70 characters in give
    // 62 out.
    const std::string longName(70, 'n');
    EXPECT_EQ(cSipDisplay::addNameQuotes(longName), "\"" + std::string(60, 'n') + "\"");

    // The text is changed in place and the result says whether a quote was taken. Quotes at the
    // ends go, even two in front, so ""ab" becomes ab; a quote inside, as in a"b, stays and the
    // result is false.
    struct
    {
        const char* in;
        const char* out;
        bool removed;
    } const quotes[] = {
        {"a\"b", "a\"b", false}, {"\"\"ab\"", "ab", true}, {"ab\"", "ab", true}, {"\"\"", "", true}, {"", "", false},
    };
    for (const auto& c : quotes)
    {
        std::string text = c.in;
        EXPECT_EQ(cSipDisplay::discardNameQuotes(text), c.removed) << c.in;
        EXPECT_EQ(text, c.out) << c.in;
    }

    // Just the first pound sign is escaped. In 12%2334#5 the escape is %23, and the 34 after it is
    // part of the number.
    std::string pound = "12#34#5";
    cSipDisplay::findPoundAndReplaceWithEsc(pound);
    EXPECT_EQ(pound, "12%2334#5");
}

TEST_F(cDisplayTest, NumberOfAnIdentity)
{
    // A prefix takes the place of the +: with the attribute on, 4711 gives +4711 without a prefix
    // and 04711 with the prefix 0. A number that already has an @ keeps its own host, and an empty
    // number gives the host alone, with no @ before it.
    struct
    {
        const char* number;
        bool intlAttr;
        const char* prefix;
        const char* host;
        const char* expect;
    } const cases[] = {
        {"4711", false, "", "h", "4711@h"},
        {"4711", true, "", "h", "+4711@h"},
        {"4711", true, "0", "h", "04711@h"},
        {"4711@other", false, "", "h", "4711@other"},
        {"47#11", false, "", "", "47%2311"},
        {"", false, "", "h", "h"},
    };
    for (const auto& c : cases)
    {
        // The rows share one context, so the attribute is written for every row, off as well as
        // on.
        setAttr(CTX2_SEND_INTL_NUMBERS_IN_GNF, c.intlAttr);
        const sCisDisplayInfo info = numberRecord(c.number);
        EXPECT_EQ(cSipDisplay::getUceDisplayInfoNumber(&info, m_ctx.get(), c.prefix, c.host, false), c.expect)
            << c.number << " " << c.prefix;
    }
    // The user part is kept in its escaped form. The row after 47#11 has an empty number, yet the
    // value of 47#11 is still here, so the host-only result leaves m_user untouched.
    EXPECT_EQ(m_ctx->getOptInfo()->m_user, "47%2311");

    // A record without number data and a null record give an empty text, where the number that was
    // present but empty gave the host.
    sCisDisplayInfo absent;
    absent.init();
    EXPECT_EQ(cSipDisplay::getUceDisplayInfoNumber(&absent, m_ctx.get(), "", "h", false), "");
    EXPECT_EQ(cSipDisplay::getUceDisplayInfoNumber(nullptr, m_ctx.get(), "", "h", false), "");
}

TEST_F(cDisplayTest, RestrictedNumberIsAnonymousExceptOnTrunks)
{
    const sCisDisplayInfo restricted = numberRecord("4711", true);
    // Starting from no privacy lets the checks tell the two paths apart: the anonymous form leaves
    // the value as it is, while the trunk path raises it to SIP_PRIVACY_ID.
    m_ctx->setSipPrivacy(SIP_PRIVACY_NONE);
    EXPECT_EQ(cSipDisplay::getUceDisplayInfoNumber(&restricted, m_ctx.get(), "", "h", false),
              "anonymous@anonymous.invalid");
    EXPECT_EQ(m_ctx->getOptInfo()->m_user, "anonymous");
    EXPECT_EQ(m_ctx->getSipPrivacy(), SIP_PRIVACY_NONE);

    // On a trunk the real number goes out and the restriction is carried by the privacy value
    // instead, so the two must be changed together.
    makeTrunkCall();
    EXPECT_TRUE(cSipDisplay::isSipNNICall(m_ctx.get()));
    EXPECT_EQ(cSipDisplay::getUceDisplayInfoNumber(&restricted, m_ctx.get(), "", "h", false), "4711@h");
    EXPECT_EQ(m_ctx->getSipPrivacy(), SIP_PRIVACY_ID);

    // Restricted and unavailable: anonymous on a trunk too.
    const sCisDisplayInfo hidden = numberRecord("4711", true, true);
    EXPECT_EQ(cSipDisplay::getUceDisplayInfoNumber(&hidden, m_ctx.get(), "", "h", false),
              "anonymous@anonymous.invalid");
}

// Whichever form the identity takes (anonymous, the record's SIP URI, the
// host alone for an unavailable number, or the number itself), the built
// text is traced; a record without number data builds nothing.
TEST_F(cDisplayTest, EveryBuiltIdentityIsTraced)
{
    // Needed for the alphanumeric row. The other rows carry no SIP URI, so the attribute makes no
    // difference to them.
    setAttr(CTX2_SEND_ALPHANUMERIC_URI_WHEN_AVAIL, true);
    // The number is present but empty, so the expected text can come from the URI alone.
    sCisDisplayInfo alnum = numberRecord("");
    alnum.sipUriInfoIncluded = 1;
    std::strcpy(alnum.m_sipUri.m_uri, "alice.smith@pbx.example");
    sCisDisplayInfo absent;
    absent.init();
    struct
    {
        const char* name;
        sCisDisplayInfo info;
        const char* built;  // nullptr: no line
    } const cases[] = {
        {"anonymous", numberRecord("4711", true), "anonymous@anonymous.invalid"},
        {"alphanumeric", alnum, "alice.smith@pbx.example"},
        {"unavailable", numberRecord("4711", false, true), "h"},
        {"number", numberRecord("4711"), "4711@h"},
        {"no number data", absent, nullptr},
    };
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_ERROR);
    const std::string path = OpRttTraceFilePath();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The trace file keeps growing while the process runs. Its size before the call marks
        // where this row's lines begin, so equal lines of earlier rows are not searched.
        const std::size_t before = vyttest::readFile(path).size();
        const std::string result = cSipDisplay::getUceDisplayInfoNumber(&c.info, m_ctx.get(), "", "h", false);
        const std::string traced = vyttest::readFile(path).substr(before);
        EXPECT_EQ(result, c.built != nullptr ? c.built : "");
        const std::size_t at = traced.find("UCE DisplayNumInfo built number ");
        // For a built identity the search text ends with a blank after the value; without it the
        // host-only value h would also match a longer value that starts with h.
        if (c.built == nullptr)
            EXPECT_EQ(at, std::string::npos) << traced;
        else
            EXPECT_NE(traced.find(") UCE DisplayNumInfo built number " + std::string(c.built) + " "), std::string::npos)
                << traced;
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// The number is present as well as the URI, so each result shows which one was chosen: the URI
// needs the send attribute on and the do-not-send attribute off.
TEST_F(cDisplayTest, AlphanumericUriNeedsTheAttributes)
{
    sCisDisplayInfo info = numberRecord("4711");
    info.sipUriInfoIncluded = 1;
    std::strcpy(info.m_sipUri.m_uri, "alice@example.com");
    EXPECT_EQ(cSipDisplay::getUceDisplayInfoNumber(&info, m_ctx.get(), "", "h", false), "4711@h");
    setAttr(CTX2_SEND_ALPHANUMERIC_URI_WHEN_AVAIL, true);
    EXPECT_EQ(cSipDisplay::getUceDisplayInfoNumber(&info, m_ctx.get(), "", "h", false), "alice@example.com");
    EXPECT_EQ(m_ctx->getOptInfo()->m_alnumSipUri, "alice@example.com");
    // The send attribute is still on, so this shows that the forbidding one wins when both are
    // set.
    setAttr(CTX2_DO_NOT_SEND_ALPHANUMERIC_URI, true);
    EXPECT_EQ(cSipDisplay::getUceDisplayInfoNumber(&info, m_ctx.get(), "", "h", false), "4711@h");
}

TEST_F(cDisplayTest, ApplianceTelephoneForm)
{
    // TearDown turns the switch off again, even when a check in this test fails. The last argument
    // of the calls asks for the telephone form, which adds ;user=phone after the host.
    sipCmnControl.setAsSipAppliance(true);
    const sCisDisplayInfo info = numberRecord("4711");
    EXPECT_EQ(cSipDisplay::getUceDisplayInfoNumber(&info, m_ctx.get(), "", "h", true), "4711@h;user=phone");
    EXPECT_EQ(cSipDisplay::getUceDisplayInfoNumber(&info, m_ctx.get(), "", "h", false), "4711@h");
}

// CR LF ends a header line in SIP. If the break in 47\r\nX: 1 went through, the rest of the number
// would be read as a header named X.
TEST_F(cDisplayTest, LineBreaksFromTheEngineNeverReachAHeader)
{
    sCisDisplayInfo info = numberRecord("47\r\nX: 1");
    setName(info, "Eve\r\nVia: x");
    const std::string number = cSipDisplay::getUceDisplayInfoNumber(&info, m_ctx.get(), "", "h", false);
    const std::string quoted = cSipDisplay::getUceDisplayInfoName(&info, m_ctx.get(), true, false);
    const std::string plain = cSipDisplay::getUceDisplayInfoName(&info, m_ctx.get(), false, false);
    for (const std::string* text : {&number, &quoted, &plain})
    {
        // An empty text would pass the next check without proving anything, so the cleaned text
        // must still be there.
        EXPECT_FALSE(text->empty());
        EXPECT_EQ(text->find_first_of("\r\n"), std::string::npos) << *text;
    }
}

TEST_F(cDisplayTest, NameOfAnIdentity)
{
    // With escape on, the name is put in quotes and an inner quote gets a backslash. A restricted
    // name is dropped unless ignoreRestriction is set, while an unavailable one is dropped even
    // then. An empty name gives no quotes.
    struct
    {
        const char* name;
        bool restricted;
        bool unavailable;
        bool ignoreRestriction;
        bool escape;
        const char* expect;
    } const cases[] = {
        {"Alice", false, false, false, true, "\"Alice\""},
        {"Alice", false, false, false, false, "Alice"},
        {"Al\"ice", false, false, false, true, "\"Al\\\"ice\""},
        {"Alice", true, false, false, true, ""},
        {"Alice", true, false, true, true, "\"Alice\""},
        {"Alice", false, true, true, true, ""},
        {"", false, false, false, true, ""},
    };
    for (const auto& c : cases)
    {
        sCisDisplayInfo info = numberRecord("1");
        setName(info, c.name, c.restricted);
        // Comes after setName, which clears this mark.
        info.cisNameInfo.m_outOfArea = c.unavailable ? 1 : 0;
        EXPECT_EQ(cSipDisplay::getUceDisplayInfoName(&info, m_ctx.get(), c.escape, c.ignoreRestriction), c.expect)
            << c.name << c.restricted << c.unavailable << c.ignoreRestriction;
    }
    // This is the name from the fifth row. The two rows after it gave nothing and left the kept
    // name alone.
    EXPECT_EQ(m_ctx->getOptInfo()->m_displayName, "\"Alice\"");
    sCisDisplayInfo noName = numberRecord("1");
    EXPECT_EQ(cSipDisplay::getUceDisplayInfoName(&noName, m_ctx.get(), true, false), "");
}

TEST_F(cDisplayTest, PrefixAndNumberFromEngineMessages)
{
    setAttr(CTX2_SEND_INTL_NUMBERS_IN_GNF, true);
    auto setup = std::make_unique<cUceSetup>();
    // No parameter is marked as present yet, so there is no calling party to read and the result
    // is empty.
    EXPECT_EQ(cSipDisplay::getPrefixedNumberFromUceMsg(reinterpret_cast<cUceBaseMsg*>(setup.get()), m_ctx.get()), "");
    setup->m_existingMsgParameters |= UCE_MSGPARAM_CALLING_PARTY;
    setup->m_callingParty.m_address.setE164Address("4930", UCE_NP_ISDN, UCE_NOA_INTERNATIONAL);
    const auto* msg = reinterpret_cast<cUceBaseMsg*>(setup.get());
    EXPECT_EQ(cSipDisplay::getPrefixedNumberFromUceMsg(msg, m_ctx.get()), "+4930");
    EXPECT_EQ(cSipDisplay::getPrefixFromUceMsg(msg, m_ctx.get()), "+");
    EXPECT_EQ(cSipDisplay::getNumberFromUceMsg(msg, m_ctx.get()), "4930");
    // The same message now holds a URI instead of digits: the user comes back as the number and
    // the host separately.
    setup->m_callingParty.m_address.setUri("bob", "example.net");
    std::string prefix, number, host;
    // Starts as true so that the false expected below must have been written by the call.
    bool restricted = true;
    cSipDisplay::getPrefixNumberAndHostFromUceMsg(msg, m_ctx.get(), prefix, number, host, restricted);
    EXPECT_EQ(number, "bob");
    EXPECT_EQ(host, "example.net");
    EXPECT_FALSE(restricted);

    auto answer = std::make_unique<cUceAnswer>();
    // The helpers get a pointer to the base message, so the message id has to name this one an
    // answer.
    answer->m_messageId = UCE_MSGTYPE_ANSWER;
    answer->m_displayInfo = numberRecord("777", true);
    prefix.clear();
    number.clear();
    cSipDisplay::getPrefixNumberAndHostFromUceMsg(reinterpret_cast<cUceBaseMsg*>(answer.get()), m_ctx.get(), prefix,
                                                  number, host, restricted);
    // A restricted number is still handed out in full, with the flag beside it, so a caller that
    // must hide it has to look at restricted.
    EXPECT_EQ(prefix + number, "+777");
    EXPECT_TRUE(restricted);
}

TEST_F(cDisplayTest, ReferredByParts)
{
    const XLA::ContactAddrType type = XLA::CONTACT_ADDR_IPV4;
    // A Referred-By built from a number names this system's own address of the given type as its
    // host.
    const std::string own = sipCmnControl.getVirtualIpAddrDotted(type);
    setAttr(CTX2_SEND_INTL_NUMBERS_IN_GNF, true);

    sCisDisplayInfo info = numberRecord("4930");
    setName(info, "Carol");
    std::string name, user, host;
    cSipDisplay::getReferredByParms(name, user, host, info, type, m_ctx.get());
    EXPECT_EQ(name, "\"Carol\"");
    EXPECT_EQ(user, "+4930");
    EXPECT_EQ(host, own);

    const sCisDisplayInfo hidden = numberRecord("4930", true);
    name.clear();
    user.clear();
    host.clear();
    cSipDisplay::getReferredByParms(name, user, host, hidden, type, m_ctx.get());
    EXPECT_EQ(user + "@" + host, "anonymous@anonymous.invalid");

    // The SETUP without referred-by display data falls back to its element.
    auto setup = std::make_unique<cUceSetup>();
    setup->m_existingMsgParametersExt3 |= UCE_MSGPARAM_EXT3_REFERRED_BY;
    std::strcpy(setup->m_referredBy.m_uri, "dave@pbx.example");
    // Starts with an old name to show that the fallback empties it, as the referred-by element
    // gives a user and a host but no name here.
    name = "old";
    user.clear();
    host.clear();
    cSipDisplay::getReferredByParms(name, user, host, reinterpret_cast<cUceBaseMsg*>(setup.get()), type, m_ctx.get());
    EXPECT_EQ(name, "");
    EXPECT_EQ(user, "dave");
    EXPECT_EQ(host, "pbx.example");
}

TEST_F(cDisplayTest, TrunkCallTests)
{
    EXPECT_FALSE(cSipDisplay::isSipNNICall(m_ctx.get()));
    m_ctx->setApplKind(SIP_APPL_NETELEM);
    EXPECT_FALSE(cSipDisplay::isSipNNIPrivateNetwork(m_ctx.get()));
    cSipBaseCallpAppl plain;
    m_ctx->setSipAppl(&plain);
    EXPECT_FALSE(cSipDisplay::isSipNNICall(m_ctx.get()));
    EXPECT_FALSE(cSipDisplay::isSipNNIPrivateNetwork(m_ctx.get()));
    // Replaces plain, a local of this function, so the context does not keep its address.
    m_ctx->setSipAppl(&m_trunk);
    m_trunk.m_private = true;
    EXPECT_TRUE(cSipDisplay::isSipNNIPrivateNetwork(m_ctx.get()));
    m_ctx->setSipAppl(nullptr);
}

TEST(cSipDisplayCompare, Records)
{
    sCisDisplayInfo a = numberRecord("4711");
    setName(a, "Alice");
    // b differs from a in its SIP URI alone and still counts as equal, so the URI takes no part in
    // the comparison.
    sCisDisplayInfo b = a;
    b.sipUriInfoIncluded = 1;
    std::strcpy(b.m_sipUri.m_uri, "x@y");
    EXPECT_TRUE(cSipDisplay::areDisplaysEqual(&a, &b));
    EXPECT_FALSE(cSipDisplay::areDisplaysEqual(&a, nullptr));

    // c is copied from a again before each change, so a false result can be put down to the one
    // field that differs.
    sCisDisplayInfo c = a;
    c.cisNumInfo.m_noa = UCE_NOA_NATIONAL;
    EXPECT_FALSE(cSipDisplay::areDisplaysEqual(&a, &c));
    c = a;
    c.cisNameInfo.m_priv = 1;
    EXPECT_FALSE(cSipDisplay::areDisplaysEqual(&a, &c));
    c = a;
    c.m_namePresent = 0;
    EXPECT_FALSE(cSipDisplay::areDisplaysEqual(&a, &c));
    // Number parts are not compared when no number is present.
    a.m_numberPresent = 0;
    // Copied after the mark was cleared, so both records agree that there is no number and just
    // the digits 4711 and 9 differ.
    c = a;
    c.cisNumInfo.displayNumber.setDn("9");
    EXPECT_TRUE(cSipDisplay::areDisplaysEqual(&a, &c));
}
