// The reroute attributes of an outgoing reservation refused for want of
// room, from the called endpoint's contact in the translation data and the
// representative endpoint the bandwidth manager names.
#include "RmReservation.h"
#include "XlaContactList.h"
#include "XlaEndpoint.h"
#include "XlaEpInfo.h"
#include "XlaData.h"
#include "sipContextInfo.h"
#include "sipRmData.h"
#include "sipRmInterface.h"
#include "VytTestDirs.h"
#include "OpRtt.h"
#include "sipTempUriData.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kCalled = 50;
constexpr int32_t kBinding = 500;

// The number of the called subscriber.
constexpr const char* kCalledDn = "2001";

void provision(int32_t epId, uint32_t attrs2, const char* dn = nullptr)
{
    XLA::Endpoint ep;
    ep.m_epId = static_cast<uint32_t>(epId);
    ep.m_data.m_attributes2 = attrs2;
    if (dn != nullptr)
    {
        XLA::Alias alias;
        std::strcpy(alias.m_text, dn);
        ep.m_aliases.add(alias);
    }
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
}

cEndPointReservation refusal(eRmResponseCode code, int32_t representative)
{
    cEndPointReservation r;
    r.setEpAddr("192.0.2.50");
    r.m_responseCode = code;
    r.m_representativeEpId = representative;
    return r;
}
} // namespace

TEST(SipRmRerouteAttrs, ARefusedOutgoingReservationKeepsWhetherItsContactMayReroute)
{
    const std::string dir = vyttest::makeTempDirForProcess("rm-reroute-");
    XLA::xlaSetDbPath(dir + "/xla.db");
    provision(kCalled, 0, kCalledDn);
    provision(60, XLA::EP_ATTR2_SURVIVABLE);
    provision(61, XLA::EP_ATTR2_SURVIVABLE | XLA::EP_ATTR2_INACCESSIBLE);
    provision(62, 0);
    constexpr uint32_t kReroute = XLA::XLA_CONTACT_ATTR_REROUTABLE;
    constexpr uint32_t kSuspended = XLA::XLA_CONTACT_ATTR_SUSPENDED;
    constexpr uint32_t kMobile = XLA::XLA_CONTACT_ATTR_MOBILE_CLIENT;
    struct
    {
        const char* name;
        bool subscriber;
        eRmRequestLeg leg;
        uint32_t contactAttrs;
        int32_t associated;
        eRmResponseCode code;
        int32_t representative;  // the answer's, -1 none
        bool rerouting;
        bool suspended;
        int32_t named;  // the call's representative endpoint afterwards
    } const cases[] = {
        {"a suspended contact that reroutes", true, eRmOutgoing, kSuspended | kReroute, 60, eRmInsufficientResources, 60,
         true, true, -1},
        {"a suspended mobile client", true, eRmOutgoing, kSuspended | kReroute | kMobile, 60, eRmInsufficientResources,
         60, false, false, -1},
        {"a suspended contact of another endpoint", true, eRmOutgoing, kSuspended | kReroute, 62,
         eRmInsufficientResources, 60, false, false, -1},
        {"a subscriber's contact that reroutes", true, eRmOutgoing, kReroute, 60, eRmInsufficientResources, 60, true,
         false, 60},
        {"a subscriber's contact that does not", true, eRmOutgoing, 0, 60, eRmInsufficientResources, 60, false, false,
         -1},
        {"a survivable representative", false, eRmOutgoing, 0, 0, eRmInsufficientResources, 60, true, false, 60},
        {"survivable though inaccessible", false, eRmOutgoing, 0, 0, eRmInsufficientResources, 61, true, false, 61},
        {"a representative that is not survivable", false, eRmOutgoing, 0, 0, eRmInsufficientResources, 62, false,
         false, -1},
        {"no representative: the contact's associated endpoint", false, eRmOutgoing, 0, 61, eRmInsufficientResources,
         -1, true, false, 61},
        {"a contact refused for another reason", false, eRmOutgoing, 0, 0, eRmNoVideoRoom, 60, false, false, -1},
        {"the incoming leg", false, eRmIncoming, kSuspended | kReroute, 60, eRmInsufficientResources, 60, false, false,
         -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        XLA::xlaRemoveContact(kBinding);
        XLA::XlaContact contact;
        contact.m_bindingId = kBinding;
        std::strcpy(contact.m_host, "192.0.2.50");
        contact.m_port = 5060;
        contact.m_associatedEpId = c.associated;
        contact.m_contactAttrs = c.contactAttrs;
        ASSERT_EQ(XLA::xlaProvisionContact(kCalled, contact), 0);
        cSipContext ctx;
        ctx.setEpId(kCalled);
        ctx.m_bits.m_wibSubscriber = c.subscriber ? 1 : 0;
        // A subscriber is found by the number the call goes to.
        sTempUriData uri;
        uri.m_reqUri.m_url.m_user = kCalledDn;
        ctx.setTempUriData(&uri);
        ctx.m_rmRepresentativeEpId = -1;
        ctx.newRmSavedData("req", 3, sRmRequestFlag{}, c.leg);
        checkAndSetXlaAttrInContactList({refusal(c.code, c.representative)}, &ctx, ctx.getRmSavedData(), c.leg);
        EXPECT_EQ(ctx.getXlaAttrRerouting(), c.rerouting);
        EXPECT_EQ(ctx.getXlaAttrSuspended(), c.suspended);
        EXPECT_EQ(ctx.m_rmRepresentativeEpId, c.named);
        ctx.setTempUriData(nullptr);
    }
    // Without a pending record nothing is kept.
    XLA::xlaRemoveContact(kBinding);
    cSipContext none;
    none.setEpId(kCalled);
    checkAndSetXlaAttrInContactList({refusal(eRmInsufficientResources, 60)}, &none, nullptr, eRmOutgoing);
    EXPECT_FALSE(none.getXlaAttrRerouting());
    XLA::xlaSetDbPath("");
}

// A subscriber's contacts are asked for by the subscriber's number, which
// the call's URI data names; without one nothing is kept, and each case
// says so.
TEST(SipRmRerouteAttrs, ASubscribersContactsAreFoundByItsNumber)
{
    const std::string dir = vyttest::makeTempDirForProcess("rm-reroute-dn-");
    XLA::xlaSetDbPath(dir + "/xla.db");
    provision(kCalled, 0, kCalledDn);
    provision(60, XLA::EP_ATTR2_SURVIVABLE);
    // The subscriber's contact is provisioned under another endpoint than
    // the one the call names: only its number finds it.
    constexpr int32_t kOther = 51;
    provision(kOther, 0);
    XLA::XlaContact contact;
    contact.m_bindingId = kBinding;
    std::strcpy(contact.m_host, "192.0.2.50");
    contact.m_port = 5060;
    contact.m_associatedEpId = 60;
    contact.m_contactAttrs = XLA::XLA_CONTACT_ATTR_REROUTABLE;
    ASSERT_EQ(XLA::xlaProvisionContact(kCalled, contact), 0);
    struct
    {
        const char* name;
        bool withUri;
        const char* dn;
        bool rerouting;
        std::vector<const char*> lines;
    } const cases[] = {
        {"the subscriber's number", true, kCalledDn, true, {"] getUser: DN = 2001\n"}},
        {"no URI data", false, "", false,
         {"] getUser: getTempUriData returns NULL! Can not get the DN\n",
          "] (checkAndSetXlaAttrInContactList) No prime AOR found\n"}},
        {"no number", true, "", false,
         {"] getUser: Unable to get the user DN. Can not get the DN\n",
          "] (checkAndSetXlaAttrInContactList) No prime AOR found\n"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext ctx;
        ctx.setEpId(kOther);
        ctx.m_bits.m_wibSubscriber = 1;
        sTempUriData uri;
        uri.m_reqUri.m_url.m_user = c.dn;
        ctx.setTempUriData(c.withUri ? &uri : nullptr);
        ctx.m_rmRepresentativeEpId = -1;
        ctx.newRmSavedData("req", 3, sRmRequestFlag{}, eRmOutgoing);
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("rm-reroute-dn-trc-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
        checkAndSetXlaAttrInContactList({refusal(eRmInsufficientResources, 60)}, &ctx, ctx.getRmSavedData(),
                                        eRmOutgoing);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        EXPECT_EQ(ctx.getXlaAttrRerouting(), c.rerouting);
        EXPECT_EQ(ctx.m_rmRepresentativeEpId, c.rerouting ? 60 : -1);
        for (const char* line : c.lines)
            EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
        ctx.setTempUriData(nullptr);
    }
    XLA::xlaRemoveContact(kBinding);
    XLA::xlaSetDbPath("");
}

// The walk over the called endpoint's contacts ends at the first contact
// whose status ends the list: neither it nor a later contact that could
// reroute is taken; one before it is.
TEST(SipRmRerouteAttrs, AContactWhoseStatusEndsTheListEndsTheWalk)
{
    const std::string dir = vyttest::makeTempDirForProcess("rm-reroute-walk-");
    XLA::xlaSetDbPath(dir + "/xla.db");
    provision(kCalled, 0, kCalledDn);
    provision(60, XLA::EP_ATTR2_SURVIVABLE);
    provision(62, 0);
    constexpr int32_t kEnd = XLA::XLA_CONTACT_STATUS_END_OF_LIST;
    struct sContact
    {
        const char* host;
        int32_t representative;  // the answer's entry for the contact
        int32_t status;
    };
    struct
    {
        const char* name;
        std::vector<sContact> contacts;
        bool rerouting;
        int32_t named;
    } const cases[] = {
        {"a survivable contact, status 0", {{"192.0.2.51", 60, 0}}, true, 60},
        {"the only contact ends the list", {{"192.0.2.51", 60, kEnd}}, false, -1},
        {"a survivable contact after the end", {{"192.0.2.51", 62, 0}, {"192.0.2.52", 62, kEnd}, {"192.0.2.53", 60, 0}},
         false, -1},
        {"a survivable contact before the end", {{"192.0.2.51", 60, 0}, {"192.0.2.52", 62, kEnd}}, true, 60},
        {"another status does not end it", {{"192.0.2.51", 62, 2}, {"192.0.2.52", 60, 0}}, true, 60},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<cEndPointReservation> answered;
        for (std::size_t i = 0; i < c.contacts.size(); ++i)
        {
            XLA::XlaContact contact;
            contact.m_bindingId = kBinding + static_cast<int32_t>(i);
            std::strcpy(contact.m_host, c.contacts[i].host);
            contact.m_port = 5060;
            contact.m_status = c.contacts[i].status;
            ASSERT_EQ(XLA::xlaProvisionContact(kCalled, contact), 0);
            cEndPointReservation r;
            r.setEpAddr(c.contacts[i].host);
            r.m_responseCode = eRmInsufficientResources;
            r.m_representativeEpId = c.contacts[i].representative;
            answered.push_back(r);
        }
        // A call to the subscriber, found by the number it goes to.
        cSipContext ctx;
        ctx.setEpId(kCalled);
        sTempUriData uri;
        uri.m_reqUri.m_url.m_user = kCalledDn;
        ctx.setTempUriData(&uri);
        ctx.m_rmRepresentativeEpId = -1;
        ctx.newRmSavedData("req", 3, sRmRequestFlag{}, eRmOutgoing);
        checkAndSetXlaAttrInContactList(answered, &ctx, ctx.getRmSavedData(), eRmOutgoing);
        ctx.setTempUriData(nullptr);
        EXPECT_EQ(ctx.getXlaAttrRerouting(), c.rerouting);
        EXPECT_EQ(ctx.m_rmRepresentativeEpId, c.named);
        for (std::size_t i = 0; i < c.contacts.size(); ++i)
            XLA::xlaRemoveContact(kBinding + static_cast<int32_t>(i));
    }
    XLA::xlaSetDbPath("");
}
