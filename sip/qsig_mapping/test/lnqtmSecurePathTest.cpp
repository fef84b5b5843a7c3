// The secure path exchange of a FACILITY: the peer's invoke, this side's
// return result for it, and the speaker-phone control element of an
// intercom call.
#include "LnqtmSecurePath.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "LnqtmFacility.h"
#include "LnqtmPnsf.h"
#include "UceFacility.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace securepathtest
{
using Bytes = std::vector<uint8_t>;

ASN1::BEREncoded speArgument(std::vector<ASN1::BEREncoded> fields) { return ASN1::BEREncoded::make(0x30, fields); }

// The peer's invoke on an interworking call sets the security type and
// is answered by the return result the SIP side asks for; on a tandem call
// it changes nothing.
TEST(LnqtmSecurePath, InvokeAndItsResult)
{
    struct sCase
    {
        const char* what;
        ASN1::BEREncoded argument;
        bool interworking;
        bool taken;
        uint16_t type;
    };
    const sCase cases[] = {
        {"secure, no key management", speArgument({ASN1::Boolean(true)}), true, true, 32},
        {"insecure with key management",
         speArgument({ASN1::Boolean(false), ASN1::BitString({true, true, false, false, false, false})}), true, true, 64},
        {"first element an INTEGER", speArgument({ASN1::Integer(1)}), true, false, 0},
        {"tandem call", speArgument({ASN1::Boolean(true)}), false, false, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade f;
        f.setCallState(SMFacade::Active);
        f.setCRV(0x8001);
        if (c.interworking)
            f.setInterworking();
        else
            f.clearInterworking();
        f.setSpeBlocked();
        Q931::ITU_Message in(0x08, 0x0001, Q931::FACILITY);
        in.AddIE(qsigtest::facility(0x30, qsigtest::proprietaryOperation(110), c.argument));
        auto fac = std::make_unique<cUceFacility>();
        LNQTM::process_facility(in, reinterpret_cast<cUceBaseMsg*>(fac.get()), nullptr, &f);
        EXPECT_EQ(f.hasSpeInvoke(), c.taken);
        EXPECT_EQ(f.isReceived_SpeInv(), c.taken);
        EXPECT_EQ(f.numRejectedOperations(), 0);
        if (!c.taken)
            continue;
        EXPECT_EQ(f.getXBrandelCallType(), c.type);
        EXPECT_FALSE(f.isSpeBlocked());

        f.setGenerated_SpeRr();
        Q931::ITU_Message out(0x08, 0x8001, Q931::FACILITY);
        auto empty = std::make_unique<cUceFacility>();
        ASSERT_TRUE(LNQTM::generate_facility(&f, reinterpret_cast<const cUceBaseMsg*>(empty.get()), out));
        const Q932::FacilityIE element(out.IE(0));
        const auto component = element.operation(0);
        const auto* rr = dynamic_cast<const Q932::RoseRetResult*>(component.get());
        ASSERT_NE(rr, nullptr);
        EXPECT_EQ(rr->id(), 0x30);
        const uint8_t flag = c.type == 32 ? 0x01 : 0x00;
        const uint8_t bits = c.type == 32 ? 0xC0 : 0x00;
        EXPECT_EQ(rr->operationResult().octets(),
                  (Bytes{0x30, 0x0C, 0x01, 0x01, flag, 0x30, 0x07, 0x01, 0x01, flag, 0x03, 0x02, 0x02, bits}));
        EXPECT_FALSE(f.hasSpeInvoke());
        EXPECT_FALSE(f.isGenerated_SpeRr());
    }
}

// Without a stored invoke no result goes out.
TEST(LnqtmSecurePath, NoResultWithoutAnInvoke)
{
    cTestFacade f;
    Q931::ITU_Message out(0x08, 0x8001, Q931::FACILITY);
    LNQTM::add_spe_rr(true, out, &f);
    EXPECT_EQ(out.NumIEs(), 0);
}

TEST(LnqtmSecurePath, SpeakerPhoneControl)
{
    struct sCase
    {
        int32_t type;
        bool built;
        Bytes octets;
    };
    const sCase cases[] = {{1, true, {0x00, 0x01, 0x00}}, {0, true, {0x00, 0x01, 0x01}}, {2, false, {}}};
    for (const sCase& c : cases)
    {
        cTestFacade f;
        PNSF_IE element(0);
        const Bytes before = element.octets();
        EXPECT_EQ(LNQTM::make_speaker_phone_control(sIntercomReq{c.type, 0}, element, &f), c.built) << c.type;
        if (!c.built)
        {
            EXPECT_EQ(element.octets(), before);
            EXPECT_TRUE(f.traced("Intercom Call: the UceMsg does not contain the minimum required fields"));
            continue;
        }
        EXPECT_EQ(element.privateFacilityCode(), 81);
        const Bytes values{element.octet4(0), element.octet4(1), element.octet4(2)};
        EXPECT_EQ(values, c.octets) << c.type;
    }
}
}  // namespace securepathtest
