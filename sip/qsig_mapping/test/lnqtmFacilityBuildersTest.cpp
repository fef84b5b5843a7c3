// The single items of an outgoing FACILITY: connected-party data in the
// Lintra-N facility, the facility notification, the call-completion and
// APD invokes.
#include "LnqtmFacilityBuilders.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "Lnqtm.h"
#include "LnqtmNumbers.h"
#include "LnqtmPnsf.h"
#include "LnqtmSetup.h"
#include "RoseDispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace facilitybuilderstest
{
using Bytes = std::vector<uint8_t>;
using qsigtest::numInfo;

// Takes the first operation of the first IE, so a caller has to know that IE 0 is the facility.
// When the component is no invoke, the cast yields null and an empty encoding comes back, which
// makes the later comparisons fail rather than crash.
ASN1::BEREncoded argumentOf(const Q931::ITU_Message& m)
{
    const Q932::FacilityIE f(m.IE(0));
    const auto component = f.operation(0);
    const auto* invoke = dynamic_cast<const Q932::RoseInvoke*>(component.get());
    return invoke != nullptr ? invoke->argument() : ASN1::BEREncoded();
}

// The octets of the Lintra-N argument's element of the tag ([1] element
// list, [2] contents), empty when absent.
Bytes part(const ASN1::BEREncoded& arg, uint32_t tag)
{
    // The first subfield with the tag wins; a second one with the same tag would go unseen.
    for (std::size_t i = 0; i < arg.numSubfields(); ++i)
        if (arg.Subfield(i).tagNumber() == tag)
            return arg.Subfield(i).contentOctets();
    return {};
}

// Matches adjacent octets at whatever offset, with no regard to element boundaries. An empty
// pattern is found in non-empty input, so expected values should not be empty.
bool contains(const Bytes& in, const Bytes& what)
{
    return std::search(in.begin(), in.end(), what.begin(), what.end()) != in.end();
}

// Lets the tests reach the branch of add_lintra_n_noi that adds the notification; with the plain
// cTestFacade that call adds no IE.
class cNotifyingFacade : public cTestFacade
{
public:
    bool isCouldSend_LN_NI() const override { return true; }
};

TEST(LnqtmFacilityBuilders, ConnectedData)
{
    struct sCase
    {
        const char* what;
        const char* name;  // null: no name
        uint8_t priv;
        uint8_t outOfArea;
        // Compared as a run of octets, so a row may stop early. The second octet is the length:
        // 0x04 is one leading octet plus the three letters of "Eva", and 33 is that octet plus 32
        // letters.
        Bytes nameElement;  // its first octets
    };
    // Has to outlive the table, which keeps the pointer from c_str().
    const std::string forty(40, 'a');
    const sCase cases[] = {
        {"no name", nullptr, 0, 0, {0x7C, 0x01, 0xC0}},
        {"allowed", "Eva", 0, 0, {0x7C, 0x04, 0x80, 'E', 'v', 'a'}},
        {"restricted", "Eva", 1, 0, {0x7C, 0x04, 0xA0}},
        {"not available wins", "Eva", 1, 1, {0x7C, 0x04, 0xC0}},
        {"cut to 32", forty.c_str(), 0, 0, {0x7C, 33, 0x80, 'a'}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new facade for each row, since the facade remembers the last display and would carry
        // it into the next row.
        cTestFacade facade;
        sCisDisplayInfo d;
        d.init();
        d.m_numberPresent = 1;
        d.m_numInfo = numInfo("2002");
        if (c.name != nullptr)
        {
            d.m_namePresent = 1;
            // The last octet of the buffer is not written here and stays as init() left it. The
            // "cut to 32" row needs more than 32 letters to survive this copy, otherwise the
            // builder would have nothing to cut.
            std::strncpy(d.m_nameInfo.m_name, c.name, sizeof d.m_nameInfo.m_name - 1);
            d.m_nameInfo.m_priv = c.priv;
            d.m_nameInfo.m_outOfArea = c.outOfArea;
        }
        Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
        LNQTM::add_conn_data(d, nullptr, &facade, m, true, false);
        // Stops the test here on failure, because argumentOf reads IE 0 without looking at the
        // count.
        ASSERT_EQ(m.NumIEs(), 1);
        const ASN1::BEREncoded arg = argumentOf(m);
        const Bytes ies = part(arg, 1);
        const Bytes contents = part(arg, 2);
        EXPECT_TRUE(contains(ies, {0x27, 0x01, 0xC1}));
        // The expected octets come from the number builder itself, so this proves that the element
        // is placed in the list, not that its encoding is right.
        EXPECT_TRUE(contains(ies, LNQTM::make_invoking_number(0x0C, d.m_numInfo).octets()));
        EXPECT_TRUE(contains(contents, c.nameElement));
        if (c.name != nullptr && std::strlen(c.name) > 32)
        {
            // A run of 33 letters would mean that the name went past the limit, whatever the
            // length octet says.
            EXPECT_FALSE(contains(contents, Bytes(33, 'a')));
        }
        // The display is remembered: the same display is not due again.
        Q931::ITU_Message again(0x08, 0x0001, Q931::FACILITY);
        // Same display and same facade as the call before: the first call stored the display, so
        // this one adds no IE and traces false for both flags.
        LNQTM::add_conn_data(d, nullptr, &facade, again, true, false);
        EXPECT_EQ(again.NumIEs(), 0);
        EXPECT_TRUE(facade.tracedFrom("INFO", "facility",
                                      "TX FACILITY add_conn_data(build_NI=true, hold_retrieve=false) "
                                      "isUpdateDisplayRequired=true, sendDisplay=true"));
        EXPECT_TRUE(facade.tracedFrom("INFO", "facility",
                                      "TX FACILITY add_conn_data(build_NI=true, hold_retrieve=false) "
                                      "isUpdateDisplayRequired=false, sendDisplay=false"));
    }
}

TEST(LnqtmFacilityBuilders, NoDisplayDueNoNotification)
{
    cTestFacade facade;
    sCisDisplayInfo d;
    d.init();
    // Stores the same display beforehand, so the builder finds no change. Even with build_NI and
    // hold_retrieve both true the message stays empty.
    facade.updateCachedDisplay(&d);
    Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
    LNQTM::add_conn_data(d, nullptr, &facade, m, true, true);
    EXPECT_EQ(m.NumIEs(), 0);
    EXPECT_TRUE(facade.tracedFrom("INFO", "facility",
                                  "TX FACILITY add_conn_data(build_NI=true, hold_retrieve=true) "
                                  "isUpdateDisplayRequired=false, sendDisplay=false"));
}

// A display not due sends no notification, but an owed PNSF answer still
// goes out alone in the Lintra-N facility.
TEST(LnqtmFacilityBuilders, AnOwedPnsfAnswerGoesWithoutTheDisplay)
{
    // This facade permits notifications, so their absence below cannot be put down to a refusal by
    // isCouldSend_LN_NI.
    cNotifyingFacade facade;
    sCisDisplayInfo d;
    d.init();
    d.m_numberPresent = 1;
    d.m_numInfo = numInfo("2002");
    facade.updateCachedDisplay(&d);
    const char request[2] = {14, 0};
    facade.setAckPNSFRequest(request, 2);
    Bytes answer;
    // Builds the expected answer straight from the request octets, independent of what the facade
    // has stored.
    LNQTM::add_pnsf_response(answer, request, false);
    Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
    LNQTM::add_conn_data(d, nullptr, &facade, m, true, false);
    ASSERT_EQ(m.NumIEs(), 1);
    const ASN1::BEREncoded arg = argumentOf(m);
    EXPECT_TRUE(part(arg, 1).empty()) << "no notification, no number";
    // Whole equality, not a search: the contents hold the answer and no name element beside it.
    EXPECT_EQ(part(arg, 2), answer);
    // Sending the answer clears the pending state, so a later FACILITY does not owe it again.
    EXPECT_FALSE(facade.pendingRespPNSFRequest());
}

TEST(LnqtmFacilityBuilders, NotificationAndInvokes)
{
    cTestFacade denied;
    Q931::ITU_Message none(0x08, 0x0001, Q931::FACILITY);
    LNQTM::add_lintra_n_noi(&denied, none);
    EXPECT_EQ(none.NumIEs(), 0);

    cNotifyingFacade facade;
    Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
    LNQTM::add_lintra_n_noi(&facade, m);
    ASSERT_EQ(m.NumIEs(), 1);
    // Exact equality shows that the notification stands alone in the element list, with no number
    // as in the connected data.
    EXPECT_EQ(part(argumentOf(m), 1), (Bytes{0x27, 0x01, 0xC1}));

    Q931::ITU_Message cc(0x08, 0x0001, Q931::FACILITY);
    LNQTM::add_cc_oper(&facade, cc, LNQTM::QsigOperation(28), nullptr);
    // In BER, 05 00 is NULL: the invoke carries an argument, but one without a value.
    EXPECT_EQ(argumentOf(cc).octets(), (Bytes{0x05, 0x00}));
    EXPECT_TRUE(facade.traced("TX FACILITY: Generated cc"));

    Q931::ITU_Message apd(0x08, 0x0001, Q931::FACILITY);
    LNQTM::add_apd(&facade, apd);
    // In BER, tag 3 is a BIT STRING. Its length of 5 covers the count of unused bits, here 0, and
    // four octets of bits.
    EXPECT_EQ(argumentOf(apd).octets(), (Bytes{0x03, 0x05, 0x00, 0x00, 0x00, 0x02, 0x00}));

    sCisDisplayInfo d;
    d.init();
    d.m_namePresent = 1;
    std::strcpy(d.m_nameInfo.m_name, "Eva");
    Q931::ITU_Message cnip(0x08, 0x0001, Q931::FACILITY);
    // The label passed in becomes the prefix of the trace line checked below, so the two strings
    // have to change together.
    LNQTM::add_cnipApdu(d, cnip, &facade, "LNQTM-FACILITY");
    EXPECT_EQ(cnip.NumIEs(), 1);
    EXPECT_TRUE(facade.traced("LNQTM-FACILITY: Generated CNIP"));
}
}  // namespace facilitybuilderstest
