// The bandwidth reservation block of a call context: blocked states, the
// wait for a release answer at clean-up, the reservation look-ups and the
// block's copy to the partner node.
#include "OpRtt.h"
#include "RmReservation.h"
#include "VytTestDirs.h"
#include "cSdpNegotiator.h"
#include "sipBaseCallpAppl.h"
#include "sipCallAppl.h"
#include "sipCapturingCallStore.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipEncodeDecode.h"
#include "sipEpInfo.h"
#include "sipRmData.h"
#include "sipSdp.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The number goes into the first word and a second value derived from it into the other, so a copy
// that loses half of the id shows: rmId(6) is {6, 106}. The tests use rmId(0) for "no reservation"
// although it is {0, 100}, so a zero first word alone has to count as none.
uRmId rmId(uint64_t n)
{
    uRmId id;
    id.m_word[0] = n;
    id.m_word[1] = n + 100;  // travels with the number
    return id;
}

// Every attribute is derived from the number, so a test can tell from a single value which entry a
// look-up picked. Number 3 gives profile level 30, video bandwidth 3000, endpoint 503 and, as the
// one exception among the numbers, the response code for no bandwidth. The default SDP index of -1
// means the entry has no SDP of its own.
cEndPointReservation reservation(uint64_t n, const char* host, const char* domain = "", int sdpIndex = -1)
{
    cEndPointReservation r;
    r.m_reservationId = rmId(n);
    r.setEpAddr(host);
    r.setLocationDomain(domain);
    r.setSdpNegotListIndex(sdpIndex);
    r.m_maxH264ProfileLevel = static_cast<int32_t>(n) * 10;
    r.m_maxVideoCodecBw = static_cast<int32_t>(n) * 1000;
    r.m_representativeEpId = static_cast<int32_t>(n) + 500;
    r.m_responseCode = n == 3 ? eRmResponseNoBandwidth : eRmResponseSuccess;
    return r;
}

// A null text gives a negotiator that is cleared and holds no SDP. The result is returned by
// value, so callers keep it as a local and pass its address.
cSdpNegotiator sdpOf(const char* text)
{
    cSdpNegotiator s;
    s.clear();
    if (text != nullptr)
        s.setRawSDP(text);
    return s;
}

// The two bodies differ in their origin line, address, port and payload type, so a stored or
// traced SDP shows which of them it came from.
const char* const kSdpA = "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\n";
const char* const kSdpB = "v=0\r\no=- 2 2 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\nm=audio 5000 RTP/AVP 8\r\n";

// Contact list {1 @10.0.0.1 "dom-a" sdp 0, 2 @10.0.0.1 "dom-b", 3 @10.0.0.3 sdp 1}.
void giveContacts(cSipContext& ctx)
{
    // The third argument of the first entry and the fourth of the last are what tie contacts to
    // SDPs: 0 and 1 are positions in the SDP vector below. Entry 2 keeps the default -1 and so has
    // none. Entries 1 and 2 share a host on purpose, which leaves the domain as the only way to
    // tell them apart.
    auto* list = new cSipContext::tRmContactList{reservation(1, "10.0.0.1", "dom-a", 0),
                                                 reservation(2, "10.0.0.1", "dom-b"),
                                                 reservation(3, "10.0.0.3", "", 1)};
    // Both containers are handed to the context as raw pointers and are not deleted by the tests.
    // The order of the elements matters, because the contacts refer to them by index.
    auto* sdps = new cSipContext::tRmContactSdp{sdpOf(kSdpA), sdpOf(kSdpB)};
    ctx.newRmContactList(list, sdps);
}

} // namespace

// Each row puts a fresh context into one state and asks for its blocked form, its blocked and
// release checks, and its reset. The checks do not cover the same states: 0x0406 does not count as
// blocked, yet the reset still takes it to 0x0400, while 0x0402 is neither blocked nor changed.
// 0x2401 counts as blocked and not as a release, but resets to eTerminating, which does count as
// one.
TEST(SipContextRm, BlockedAndReleaseStates)
{
    struct
    {
        int32_t state;
        // Which side is calling matters for the initial state: its blocked form is 0x0006 with
        // true and 0x0001 with false.
        bool calling;
        int32_t blocked;  // getBlockedState
        bool isBlocked;
        bool isRelease;
        int32_t afterReset;  // reSetSipRmSubState
    } const cases[] = {
        {eInitial, true, 0x0006, false, false, eInitial},
        {eInitial, false, 0x0001, false, false, eInitial},
        {eCalling, false, 0x0401, false, false, eCalling},
        {eCompleted, true, 0x1801, false, false, eCompleted},
        {eCallTransfer, false, 0x2c01, false, false, eCallTransfer},
        {eSuccess, false, eSuccess, false, false, eSuccess},  // no blocked form: unchanged
        {eProceedingPrackBlocked, false, eProceedingPrackBlocked, false, false, eProceedingPrackBlocked},
        {0x0401, false, 0x0401, true, false, 0x0400},  // already blocked
        {0x0403, false, 0x0403, true, false, 0x0400},
        {0x0406, false, 0x0406, false, false, 0x0400},
        {0x0402, false, 0x0402, false, false, 0x0402},
        {eFailure, false, eFailure, false, true, eFailure},
        {eTerminating, false, eTerminating, false, true, eTerminating},
        {0x2404, false, 0x2404, false, true, 0x2404},
        {0x2401, false, 0x2401, true, false, eTerminating},
        {eTerminated, false, eTerminated, false, true, eTerminated},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state);
        cSipContext ctx;
        ctx.m_state = c.state;
        // This only computes a value. The state of the context has to stay as it was, since the
        // checks below still read it.
        EXPECT_EQ(ctx.getBlockedState(c.calling), c.blocked);
        EXPECT_EQ(ctx.isBlockedRmCallState(), c.isBlocked);
        EXPECT_EQ(ctx.isReleaseRmCallState(), c.isRelease);
        // The reset comes last because it alone rewrites the state. It returns 1 when it changed
        // something and 0 otherwise: 0x0401 becomes 0x0400 and gives 1, 0x0402 stays and gives 0.
        EXPECT_EQ(ctx.reSetSipRmSubState(), c.afterReset != c.state ? 1 : 0);
        EXPECT_EQ(ctx.getCallState(), c.afterReset);
    }
}

// Clean-up has to wait when a release request is out for a reservation or for contacts, and also
// when saved request data exist without any contact list. An empty list changes the second case:
// it is dropped and the saved data no longer hold the clean-up back.
TEST(SipContextRm, CleanUpWaitsOnlyForAReleaseThatIsOut)
{
    struct
    {
        const char* name;
        bool contacts;  // 0: none, else the three-contact list
        bool emptyList;
        uint64_t reservation;
        bool savedData;
        bool requestOut;
        bool wait;
    } const cases[] = {
        {"nothing at all", false, false, 0, false, false, false},
        {"only a request still unanswered", false, false, 0, true, false, true},
        {"an empty contact list is freed, saved data do not count", false, true, 0, true, false, false},
        {"a reservation whose release is out", false, false, 7, false, true, true},
        {"contacts whose release is out", true, false, 0, false, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext ctx;
        if (c.contacts)
            giveContacts(ctx);
        // The list exists but has no elements, which is a different case from having no list at
        // all.
        if (c.emptyList)
            ctx.newRmContactList(new cSipContext::tRmContactList, new cSipContext::tRmContactSdp);
        ctx.m_rmReservationId = rmId(c.reservation);
        if (c.savedData)
            ctx.newRmSavedData(rmId(9));
        // The bit is set by hand to stand for a release already sent, so the clean-up below has no
        // reason to send another.
        ctx.m_bits.m_rmResourceRelRequestSent = c.requestOut ? 1 : 0;
        // The query and the clean-up must agree on whether to wait. The query runs first, and an
        // empty list has to be gone once both have run.
        EXPECT_EQ(ctx.isWaitForResourceRelease(), c.wait);
        EXPECT_EQ(ctx.isRmPerformCleanUp(), c.wait);
        if (c.emptyList)
        {
            EXPECT_EQ(ctx.getRmContactList(), nullptr);
        }
        // No request was sent where none was out.
        EXPECT_EQ(ctx.isRmResourceRelRequestSent(), c.requestOut);
    }
}

// The contact attributes live in the saved request record, and the context's accessors only pass
// through to it. Without a record they read false and setting them has no effect. The steps build
// on each other, so their order matters.
TEST(SipContextRm, SavedRequestDataCarryTheContactAttributes)
{
    cSipContext ctx;
    EXPECT_FALSE(ctx.getXlaAttrRerouting());
    ctx.setXlaAttrRerouting(true);  // nothing without saved data
    EXPECT_FALSE(ctx.getXlaAttrRerouting());

    // The request's own flags are no contact attributes: an announcement or
    // CALEA reservation is neither rerouting nor suspended.
    ctx.newRmSavedData("req", 3, sRmRequestFlag{RM_RESV_MS_ANNOUNCE | RM_RESV_MS_CALEA}, eRmOutgoing);
    EXPECT_FALSE(ctx.getXlaAttrRerouting());
    EXPECT_FALSE(ctx.getXlaAttrSuspended());
    // Clearing attributes that are not set must leave the rest of the record alone. The request
    // flags given when the record was made are checked right after for that reason.
    ctx.reSetXlaAttrSuspended();
    ctx.setXlaAttrRerouting(false);
    EXPECT_TRUE(ctx.getRmSavedData()->flag(RM_RESV_MS_ANNOUNCE) && ctx.getRmSavedData()->flag(RM_RESV_MS_CALEA));

    ctx.getRmSavedData()->setAttr(cRmSavedData::XLA_ATTR_SUSPENDED, true);
    EXPECT_TRUE(ctx.getXlaAttrSuspended());
    ctx.setXlaAttrRerouting(true);
    EXPECT_TRUE(ctx.getXlaAttrRerouting());
    // The two attributes are not symmetric. Clearing suspended leaves rerouting set, while
    // clearing rerouting further down takes suspended with it, which is why suspended is set again
    // before that step.
    ctx.reSetXlaAttrSuspended();
    EXPECT_FALSE(ctx.getXlaAttrSuspended());
    EXPECT_TRUE(ctx.getXlaAttrRerouting());
    ctx.getRmSavedData()->setAttr(cRmSavedData::XLA_ATTR_SUSPENDED, true);
    ctx.setXlaAttrRerouting(false);  // clears suspended too
    EXPECT_FALSE(ctx.getXlaAttrRerouting());
    EXPECT_FALSE(ctx.getXlaAttrSuspended());

    // A new saved record replaces the old one; the whole block empties.
    ctx.newRmSavedData(rmId(4));
    EXPECT_EQ(ctx.getRmSavedData()->getReservationId().m_word[0], 4u);
    // From here each part of the block is filled, with a saved record, an update record, contacts
    // and an id, so that the reset has something to empty in every place.
    ctx.newRmSavedUpdateData(eRmOutgoing, eRmSdpAnswer, true);
    giveContacts(ctx);
    ctx.m_rmReservationId = rmId(5);
    ctx.resetAllRmData();
    EXPECT_TRUE(ctx.isRmSavedDataEqNull());
    EXPECT_TRUE(ctx.isRmSavedUpdateDataEqNull());
    EXPECT_EQ(ctx.getRmContactList(), nullptr);
    EXPECT_EQ(ctx.m_rmReservationId.m_word[0], 0u);
    // The value for no known profile level is -2, not 0. The same -2 comes back when a contact
    // list does not hold the id asked for.
    EXPECT_EQ(ctx.m_rmMaxH264ProfileLevel, -2);
}

// A record made without request data is about the call-engine side, an
// update of it carries an offer, and neither has a continuation yet.
TEST(SipContextRm, FreshSavedRecordsAreAboutTheEngineSide)
{
    cSipContext ctx;
    ctx.newRmSavedData(rmId(7));
    ASSERT_NE(ctx.getRmSavedData(), nullptr);
    EXPECT_EQ(ctx.getRmSavedData()->getLeg(), eRmOutgoing);
    // A fresh record points to a dummy function and not to null, so a null check cannot tell
    // whether a continuation has been set. The update record below follows the same rule with its
    // own dummy.
    EXPECT_EQ(ctx.getRmSavedData()->getPostRmReserveFunction(), &sipPostRmReserveFunctionDummy);
    ctx.newRmSavedUpdateData();
    ASSERT_NE(ctx.getRmSavedUpdateData(), nullptr);
    EXPECT_EQ(ctx.getRmSavedUpdateData()->m_leg, eRmOutgoing);
    EXPECT_EQ(ctx.getRmSavedUpdateData()->m_sdpType, eRmSdpOffer);
    EXPECT_EQ(ctx.getRmSavedUpdateData()->m_postRmUpdateFunction, &sipPostRmUpdateFunctionDummy);
    ctx.resetAllRmData();
}

// A look-up takes the first entry whose host matches and, if a domain is given, whose domain
// matches too. A null or empty domain accepts the first entry of the host, so the host shared by
// entries 1 and 2 gives 1 without a domain and 2 with "dom-b". A null or empty host finds nothing.
TEST(SipContextRm, ContactReservationsFoundByHostAndDomain)
{
    cSipContext ctx;
    uRmId id;
    eRmResponseCode code = eRmResponseSuccess;
    cSdpNegotiator* sdp = nullptr;
    EXPECT_FALSE(ctx.findRmContactResIdAndSdp("10.0.0.1", nullptr, id, code, &sdp));
    const uRmId one = rmId(1);
    EXPECT_FALSE(ctx.findRmContactResId(&one, false));

    giveContacts(ctx);
    struct
    {
        const char* host;
        const char* domain;
        bool found;
        uint64_t id;
        bool withSdp;
    } const cases[] = {
        {"10.0.0.1", nullptr, true, 1, true},  // the first entry of the host
        {"10.0.0.1", "", true, 1, true},
        {"10.0.0.1", "dom-b", true, 2, false},
        {"10.0.0.1", "dom-c", false, 0, false},
        {"10.0.0.3", nullptr, true, 3, true},
        {"10.0.0.30", nullptr, false, 0, false},  // whole hosts only
        {"", nullptr, false, 0, false},
        {nullptr, nullptr, false, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.host != nullptr ? c.host : "null");
        id = uRmId{};
        // The pointer starts as a non-null value that is never dereferenced. The look-up has to
        // overwrite it with null both on a miss and for a found entry without an SDP, such as
        // entry 2; otherwise the caller would use a stale pointer.
        sdp = reinterpret_cast<cSdpNegotiator*>(&ctx);  // must be reset
        EXPECT_EQ(ctx.findRmContactResIdAndSdp(c.host, c.domain, id, code, &sdp), c.found);
        EXPECT_EQ(id.m_word[0], c.id);
        EXPECT_EQ(sdp != nullptr, c.withSdp);
    }
    ASSERT_TRUE(ctx.findRmContactResIdAndSdp("10.0.0.3", nullptr, id, code, &sdp));
    EXPECT_EQ(code, eRmResponseNoBandwidth);
    // The caller gets the address of the element inside the context's own SDP list, not a copy, so
    // the pointer is good only as long as that list is.
    EXPECT_EQ(sdp, &(*ctx.getRmContactSdp())[1]);

    const uRmId two = rmId(2);
    // The second argument decides whether a found entry is also removed. With false the list keeps
    // its three entries, with true it drops to two and the same id is no longer found.
    EXPECT_TRUE(ctx.findRmContactResId(&two, false));
    EXPECT_EQ(ctx.getSizeOfRmContactList(), 3);
    EXPECT_TRUE(ctx.findRmContactResId(&two, true));
    EXPECT_EQ(ctx.getSizeOfRmContactList(), 2);
    EXPECT_FALSE(ctx.findRmContactResId(&two, false));

    // The representative endpoint; a host name that cannot be resolved
    // finds nothing.
    EXPECT_EQ(ctx.findRmRepresentativeEpId(ctx.getRmContactList(), "10.0.0.3", nullptr, code), 503);
    EXPECT_EQ(code, eRmResponseNoBandwidth);
    // A miss is reported as -1, and so is a null list. The valid result above is 503, which is 3 +
    // 500 from the entry's number.
    EXPECT_EQ(ctx.findRmRepresentativeEpId(ctx.getRmContactList(), "10.0.0.9", nullptr, code), -1);
    EXPECT_EQ(ctx.findRmRepresentativeEpId(ctx.getRmContactList(), "no-such-host.invalid", nullptr, code), -1);
    EXPECT_EQ(ctx.findRmRepresentativeEpId(nullptr, "10.0.0.3", nullptr, code), -1);
}

// A host or domain longer than an entry can hold is not that entry's: the
// compares cover the whole field, terminator included.
TEST(SipContextRm, LongHostsAndDomainsMatchOnlyWhole)
{
    // These lengths are the longest an entry can hold beside the terminator: 127 characters for
    // the host and 63 for the domain. A compare that stopped there would take the 128-character
    // host for entry 1 and the 64-character domain for entry 2.
    const std::string host127(127, 'h');
    const std::string domain63(63, 'd');
    cSipContext ctx;
    ctx.newRmContactList(new cSipContext::tRmContactList{reservation(1, host127.c_str()),
                                                         reservation(2, "10.0.0.2", domain63.c_str())},
                         new cSipContext::tRmContactSdp{});
    struct
    {
        std::string host;
        std::string domain;
        bool found;
    } const cases[] = {
        {host127, "", true},
        {host127 + "x", "", false},  // one character beyond the entry's address
        {"10.0.0.2", domain63, true},
        {"10.0.0.2", domain63 + "x", false},  // one character beyond the entry's domain
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.host.substr(0, 10) + " / " + std::to_string(c.domain.size()));
        uRmId id;
        eRmResponseCode code = eRmResponseSuccess;
        cSdpNegotiator* sdp = nullptr;
        EXPECT_EQ(ctx.findRmContactResIdAndSdp(c.host.c_str(), c.domain.c_str(), id, code, &sdp), c.found);
    }

    // The call's own reservation keeps a domain of 64 characters: all of
    // them count.
    cSipContext own;
    // The call's own domain field holds one character more than a contact's. The two requests
    // below differ only in character 64, 'a' against 'b', so a compare limited to 63 would accept
    // both.
    own.m_rmReservationId = rmId(7);
    std::strcpy(own.m_rmEpAddr, "10.0.0.5");
    const std::string domain64 = domain63 + "a";
    std::strcpy(own.m_rmLocationDomain, domain64.c_str());
    uRmId id;
    eRmResponseCode code = eRmResponseSuccess;
    EXPECT_TRUE(own.isCacReservationAllowed("10.0.0.5", domain64.c_str(), id, code, nullptr));
    EXPECT_FALSE(own.isCacReservationAllowed("10.0.0.5", (domain63 + "b").c_str(), id, code, nullptr));
}

// With no reservation and no contacts a request to a host is allowed and the id comes back as 0.
// Once there is a reservation or a contact list, the host must match it, and so must a domain if
// one is given. A name that cannot be resolved is refused even where nothing is reserved.
TEST(SipContextRm, CoverageOfARequestToAHost)
{
    struct
    {
        const char* name;
        bool contacts;
        uint64_t reservation;
        const char* rmEpAddr;
        const char* rmDomain;
        const char* host;
        const char* domain;
        bool allowed;
        uint64_t id;
    } const cases[] = {
        {"no reservation at all", false, 0, "", "", "10.0.0.5", nullptr, true, 0},
        {"the call's reservation for that host", false, 7, "10.0.0.5", "", "10.0.0.5", nullptr, true, 7},
        {"a reservation for another host", false, 7, "10.0.0.5", "", "10.0.0.6", nullptr, false, 7},
        {"the host with the reservation's domain", false, 7, "10.0.0.5", "dom", "10.0.0.5", "dom", true, 7},
        {"a domain the reservation lacks", false, 7, "10.0.0.5", "", "10.0.0.5", "dom", false, 7},
        {"another domain", false, 7, "10.0.0.5", "dom", "10.0.0.5", "other", false, 7},
        {"a contact's reservation", true, 0, "", "", "10.0.0.3", nullptr, true, 3},
        {"no contact reservation for the host", true, 0, "", "", "10.0.0.4", nullptr, false, 0},
        {"a name that does not resolve, with contacts", true, 0, "", "", "no-such-host.invalid", nullptr, false, 0},
        {"a name that does not resolve", false, 0, "", "", "no-such-host.invalid", nullptr, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext ctx;
        if (c.contacts)
            giveContacts(ctx);
        ctx.m_rmReservationId = rmId(c.reservation);
        std::strcpy(ctx.m_rmEpAddr, c.rmEpAddr);
        std::strcpy(ctx.m_rmLocationDomain, c.rmDomain);
        // The id and code start with values that no row expects, so a result that was never
        // written shows up. A refusal still reports the call's own id: asking for another host
        // gives false together with 7.
        uRmId id = rmId(99);
        eRmResponseCode code = eRmResponseRejected;
        cSdpNegotiator* sdp = nullptr;
        EXPECT_EQ(ctx.isCacReservationAllowed(c.host, c.domain, id, code, &sdp), c.allowed);
        EXPECT_EQ(id.m_word[0], c.id);
    }

    // A covered request takes the call-engine half of the call's SDP.
    cSipContext ctx;
    ctx.m_rmReservationId = rmId(7);
    std::strcpy(ctx.m_rmEpAddr, "10.0.0.5");
    const cSdpNegotiator a = sdpOf(kSdpA);
    ctx.sipUpdateUceSideSdp(&a);
    uRmId id;
    eRmResponseCode code = eRmResponseRejected;
    cSdpNegotiator* sdp = nullptr;
    ASSERT_TRUE(ctx.isCacReservationAllowed("10.0.0.5", nullptr, id, code, &sdp));
    EXPECT_EQ(code, eRmResponseSuccess);
    // The SDP handed out is the one inside the context, so a change made through this pointer
    // changes the call's own data.
    EXPECT_EQ(sdp, &ctx.getSdpMsg()->m_uceSideSdp);
}

// The sources are tried in a fixed order. The call's own id wins, then the only entry of a
// one-element list. With several entries, the dialog's id is used if the application allows more
// than one reservation, and with no list at all the dialog's id is used as well. An empty list
// yields 0 even if the dialog has an id.
TEST(SipContextRm, ReservationKeptByTheApplication)
{
    // {context's own, contacts, application allows several, dialog's} -> id
    struct
    {
        const char* name;
        uint64_t own;
        int contacts;  // -1: no list
        bool several;
        uint64_t dialogId;  // 0: no dialog
        uint64_t expected;
    } const cases[] = {
        {"the call's own, whatever the contacts", 5, 3, false, 0, 5},
        {"an empty contact list", 0, 0, true, 8, 0},
        {"the single contact", 0, 1, false, 0, 1},
        {"several contacts, one reservation allowed", 0, 3, false, 8, 0},
        {"several contacts, the dialog's", 0, 3, true, 8, 8},
        {"no list, the dialog's", 0, -1, true, 8, 8},
        {"several contacts, no dialog", 0, 3, true, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext ctx;
        ctx.m_rmReservationId = rmId(c.own);
        if (c.contacts >= 0)
        {
            auto* list = new cSipContext::tRmContactList;
            for (int i = 1; i <= c.contacts; ++i)
                list->push_back(reservation(static_cast<uint64_t>(i), "10.0.0.1"));
            ctx.newRmContactList(list, nullptr);
        }
        cSipCallAppl callAppl;
        cSipBaseCallpAppl trunkLike;
        // The call application is the one that allows several reservations; the plain base
        // application does not.
        ctx.setSipAppl(c.several ? static_cast<cSipBaseCallpAppl*>(&callAppl) : &trunkLike);
        cSipDialogBase dialog;
        dialog.m_rmReservationId = rmId(c.dialogId);
        if (c.dialogId != 0)
            ctx.setApplicationDialog(&dialog);
        EXPECT_EQ(ctx.getResIdForApplication().m_word[0], c.expected);
        if (c.expected == c.dialogId && c.dialogId != 0)
        {
            // The id moves and is not copied: the dialog's is zeroed, so a single owner is left to
            // release it.
            EXPECT_EQ(dialog.m_rmReservationId.m_word[0], 0u);  // the call took it over
        }
        // The context was declared before the application and the dialog and so is destroyed after
        // them. Both pointers are taken back first, or its destructor would run with pointers to
        // dead objects.
        ctx.setApplicationDialog(nullptr);
        ctx.setSipAppl(nullptr);
    }
}

// The dialog says which reservation the answer chose, and the contact list has to confirm it. The
// unknown id comes first: it must give 0, send no release and leave the list intact, since the
// second half still has to find entry 2 there.
TEST(SipContextRm, AnswerKeepsOneContactReservation)
{
    cSipContext ctx;
    cSipCallAppl appl;
    ctx.setSipAppl(&appl);
    cSipDialogBase dialog;
    ctx.setApplicationDialog(&dialog);
    giveContacts(ctx);

    // A reservation the contact list does not hold is not kept.
    dialog.m_rmReservationId = rmId(42);
    EXPECT_EQ(ctx.SetResIdWhenAnswer().m_word[0], 0u);
    EXPECT_FALSE(ctx.isRmResourceRelRequestSent());
    EXPECT_FALSE(ctx.releaseContactList(rmId(42)));

    dialog.m_rmReservationId = rmId(2);
    const uRmId kept = ctx.SetResIdWhenAnswer();
    EXPECT_EQ(kept.m_word[0], 2u);
    // The second word shows that the whole id was carried over and not just its number.
    EXPECT_EQ(kept.m_word[1], 102u);
    ctx.setApplicationDialog(nullptr);
    ctx.setSipAppl(nullptr);
}

// The id counts only once there is a contact list. Before that, any id reads and writes the call's
// own values. After it, an unknown id reads as -2 for the level and 0 for the bandwidth, and an
// update for it is refused.
TEST(SipContextRm, ProfileLevelAndVideoBandwidthPerReservation)
{
    cSipContext ctx;
    // Without contacts the call's own values, whatever the id.
    ctx.m_rmMaxH264ProfileLevel = 31;
    EXPECT_EQ(ctx.getRmMaxH264ProfileLevel(rmId(77)), 31);
    EXPECT_TRUE(ctx.updateRmMaxVideoCodecBW(rmId(77), 640));
    EXPECT_EQ(ctx.getRmMaxVideoCodecBW(rmId(1)), 640);

    giveContacts(ctx);
    EXPECT_EQ(ctx.getRmMaxH264ProfileLevel(rmId(3)), 30);
    EXPECT_EQ(ctx.getRmMaxH264ProfileLevel(rmId(77)), -2);
    EXPECT_EQ(ctx.getRmMaxVideoCodecBW(rmId(77)), 0);
    EXPECT_TRUE(ctx.updateRmMaxH264ProfileLevel(rmId(3), 42));
    EXPECT_EQ(ctx.getRmMaxH264ProfileLevel(rmId(3)), 42);
    // Updating entry 3 to 42 must not spill over into the call's own level, which stays at 31.
    EXPECT_EQ(ctx.m_rmMaxH264ProfileLevel, 31);
    EXPECT_FALSE(ctx.updateRmMaxH264ProfileLevel(rmId(77), 1));
    EXPECT_FALSE(ctx.updateRmMaxVideoCodecBW(rmId(77), 1));
    EXPECT_EQ(ctx.getRmContactSdp(reservation(9, "h", "", 5)), nullptr);  // index past the end
    EXPECT_EQ(ctx.getRmContactSdp(reservation(9, "h")), nullptr);         // no index
}

TEST(SipContextRm, GrantedReservationIsStoredAndSentToThePartner)
{
    cCapturingCallStore store;
    cSipContext ctx;
    ctx.setCallId("rm-call@host");
    // The block is sent to the partner only in states such as completed, so without this line no
    // message would be captured.
    ctx.m_state = eCompleted;
    // The bit is left over from an earlier release. Storing a new reservation has to clear it, or
    // clean-up would wait for an answer that does not concern this reservation.
    ctx.m_bits.m_rmResourceRelRequestSent = 1;
    const cSdpNegotiator a = sdpOf(kSdpA);
    const cSdpNegotiator b = sdpOf(kSdpB);
    ctx.sipUpdateUceSideSdp(&a);

    cEndPointReservation r = reservation(6, std::string(60, 'h').c_str(), "ssdn-1");
    ctx.setRmReservationData(r, &b, false);
    EXPECT_EQ(ctx.m_rmReservationId.m_word[0], 6u);
    EXPECT_EQ(ctx.m_rmMaxH264ProfileLevel, 60);
    EXPECT_EQ(ctx.m_rmRepresentativeEpId, 506);
    EXPECT_EQ(ctx.m_rmMaxVideoCodecBW, 6000);
    // The call's address field is shorter than a contact's: of the 60 characters given, 49 are
    // kept and the rest is cut off.
    EXPECT_EQ(std::string(ctx.m_rmEpAddr), std::string(49, 'h'));
    EXPECT_STREQ(ctx.m_rmLocationDomain, "ssdn-1");
    EXPECT_FALSE(ctx.isRmResourceRelRequestSent());
    char text[512];
    ctx.getSdpMsg()->m_uceSideSdp.getRawSDP(text, sizeof text);
    EXPECT_STREQ(text, kSdpB);
    ASSERT_EQ(store.m_msgs.size(), 1u);

    // The same number again: nothing to the partner unless forced.
    ctx.setRmReservationData(r, nullptr, false);
    EXPECT_EQ(store.m_msgs.size(), 1u);
    ctx.setRmReservationData(r, nullptr, true);
    EXPECT_EQ(store.m_msgs.size(), 2u);

    // The partner's copy takes the block from the message.
    cSyncHeader h{};
    // The header is copied out of the character buffer instead of being read through a cast
    // pointer, which avoids any assumption about the buffer's alignment.
    std::memcpy(&h, store.m_msgs[0].first, sizeof h);
    EXPECT_EQ(h.meDataType, eDataContext);
    EXPECT_EQ(h.meOperation, eOpContextSync);
    EXPECT_LE(store.m_msgs[0].second, 264);
    ctx.m_bits.m_rmAwaitingSdpAnswer = 1;
    cSipContext partner;
    const char* body = store.m_msgs[0].first + sizeof h;
    const int bodyLen = store.m_msgs[0].second - static_cast<int>(sizeof h);
    // The decoder returns the number of bytes it consumed, so equality with the body length proves
    // that nothing was left unread.
    EXPECT_EQ(partner.decode(body, bodyLen), bodyLen);
    EXPECT_EQ(partner.m_rmReservationId.m_word[0], 6u);
    EXPECT_EQ(partner.m_rmReservationId.m_word[1], 106u);
    EXPECT_EQ(partner.m_rmMaxH264ProfileLevel, 60);
    EXPECT_EQ(partner.m_rmRepresentativeEpId, 506);
    EXPECT_EQ(partner.m_rmMaxVideoCodecBW, 6000);

    // A withdrawn reservation clears the address and domain.
    ctx.setRmReservationData(cEndPointReservation{}, nullptr, false);
    EXPECT_STREQ(ctx.m_rmEpAddr, "");
    EXPECT_STREQ(ctx.m_rmLocationDomain, "");
}

// The reservation traces write the SDP they concern, its key material
// masked: the stored reservation's, the call-engine half written over, and
// the one a covered request takes.
TEST(SipContextRm, ReservationTracesWriteTheSdpWithItsKeysMasked)
{
    const std::string key = "WVNfX19mZVBTZW5kZXJLZXlfX19fX19fX19fX19fX18";
    // The key sits in an attribute appended to the second body, so a trace that wrote the SDP
    // unchanged would contain it word for word.
    const std::string withKey = std::string(kSdpB) + "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:" + key + "\r\n";
    const cSdpNegotiator a = sdpOf(kSdpA);
    const cSdpNegotiator b = sdpOf(withKey.c_str());
    struct sCase
    {
        const char* name;
        const char* line;  // the trace's text up to the SDP
        // The lambdas in the table capture nothing, which lets them convert to this plain function
        // pointer. Whatever they need comes in through the two parameters.
        void (*run)(cSipContext&, const cSdpNegotiator&);
    };
    const sCase cases[] = {
        {"stored reservation", ",Sdp: \nv=0\r\no=- 2 2 IN IP4 10.0.0.2",
         [](cSipContext& ctx, const cSdpNegotiator& sdp) {
             ctx.setRmReservationData(reservation(6, "10.0.0.5"), &sdp, false);
         }},
        {"call-engine half written over", "dummy sdp res.: 0, Sdp: \nv=0\r\no=- 2 2 IN IP4 10.0.0.2",
         [](cSipContext& ctx, const cSdpNegotiator& sdp) { ctx.updateRmUceSdp(&sdp, true); }},
        {"covered request", "(isCacReservationAllowed)  Sdp: v=0\r\no=- 2 2 IN IP4 10.0.0.2",
         [](cSipContext& ctx, const cSdpNegotiator& sdp) {
             ctx.sipUpdateUceSideSdp(&sdp);
             ctx.m_rmReservationId = rmId(7);
             std::strcpy(ctx.m_rmEpAddr, "10.0.0.5");
             uRmId id;
             eRmResponseCode code = eRmResponseRejected;
             cSdpNegotiator* taken = nullptr;
             EXPECT_TRUE(ctx.isCacReservationAllowed("10.0.0.5", nullptr, id, code, &taken));
         }},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cCapturingCallStore store;
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipctx-rmsdp-").c_str(), 1);
        // The trace file has to be reopened after the directory variable changes and before
        // tracing is switched on. Each case then reads a file that holds only its own lines.
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
        cSipContext ctx;
        ctx.setCallTrace(true, 9);
        // The context starts with the first SDP. The expected lines carry the origin of the second
        // one, so a trace of the old SDP would not match.
        ctx.sipUpdateUceSideSdp(&a);
        c.run(ctx, b);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        EXPECT_NE(trace.find(c.line), std::string::npos) << trace;
        EXPECT_NE(trace.find("a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:*"), std::string::npos) << trace;
        // Finding the masked form is not enough, because the same SDP could also be traced
        // elsewhere in clear. The key must not occur at any place in the file.
        EXPECT_EQ(trace.find(key), std::string::npos) << trace;
    }
}

// A result of 0 does not mean that something was sent: in a calling or terminated state the sync
// is skipped and still returns 0. Only a block too large for its message, here because of a
// 128-character call id, returns 1, and then nothing goes out.
TEST(SipContextRm, PartnerSyncOnlyOnceTheCallIsCompleted)
{
    cCapturingCallStore store;
    struct
    {
        int32_t state;
        std::size_t callIdLen;
        int result;
        std::size_t sent;
    } const cases[] = {
        {eCalling, 10, 0, 0},
        {eTerminated, 10, 0, 0},
        {eCompleted, 10, 0, 1},
        {eMediaModify, 10, 0, 1},
        {eCompleted, 128, 1, 0},  // the block does not fit its message
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state);
        store.m_msgs.clear();
        cSipContext ctx;
        ctx.setCallId(std::string(c.callIdLen, 'c'));
        ctx.m_state = c.state;
        EXPECT_EQ(ctx.syncRmContextData("test"), c.result);
        EXPECT_EQ(store.m_msgs.size(), c.sent);
        // The captured buffers are released here, and the vector is cleared right after so that no
        // freed pointer stays in the store.
        for (auto& m : store.m_msgs)
            std::free(m.first);
        store.m_msgs.clear();
    }

    // Flag changes sync only when they change something.
    cSipContext ctx;
    // The message count is followed step by step. Setting the flag twice sends one message and
    // clearing it twice sends a second. Clearing the inactive active-in-call flag sends none. With
    // resource management on, setting and clearing it brings the count to 4.
    ctx.m_state = eCompleted;
    ctx.setRmAwaitingSdpAnswer();
    ctx.setRmAwaitingSdpAnswer();
    EXPECT_EQ(store.m_msgs.size(), 1u);
    ctx.resetRmAwaitingSdpAnswer();
    ctx.resetRmAwaitingSdpAnswer();
    EXPECT_EQ(store.m_msgs.size(), 2u);
    ctx.resetRmActiveInCall();
    EXPECT_EQ(store.m_msgs.size(), 2u);
    sipControl.m_resourceMgmtEnabled = true;
    ctx.setIsRmActiveInCall();
    EXPECT_TRUE(ctx.isRmActiveInCall());
    EXPECT_EQ(store.m_msgs.size(), 3u);
    ctx.resetRmActiveInCall();
    EXPECT_EQ(store.m_msgs.size(), 4u);
    // This switch is global and outlives the test, so it is put back here. With it off, the setter
    // leaves the flag clear and sends nothing.
    sipControl.m_resourceMgmtEnabled = false;
    ctx.setIsRmActiveInCall();
    EXPECT_FALSE(ctx.isRmActiveInCall());
    EXPECT_EQ(store.m_msgs.size(), 4u);
}

// A fresh context starts its state time on the process clock that its
// later state changes and the audits read.
TEST(SipContextRm, InitStampsTheStateTimeOnTheProcessClock)
{
    cCapturingCallStore store;
    // The store supplies the process clock, so a fixed value makes the stamp predictable.
    store.m_now = 4711;
    cSipContext ctx;
    ctx.init();
    EXPECT_EQ(ctx.getStateTime(), 4711u);
}

// The reservation form a completed call sends is read whole by the
// partner's decoder of the full context: the reservation ids and the flags
// reach the partner's copy.
TEST(SipContextRm, PartnerDecoderReadsTheReservationFormWhole)
{
    cCapturingCallStore store;
    cSipContext ctx;
    ctx.setCallId("rm-call@host");
    ctx.m_state = eCompleted;
    ctx.m_rmReservationId.m_word[0] = 0x5a;
    ctx.m_rmRepresentativeEpId = 4711;
    // The bit is written directly because the setter depends on the global switch and would send a
    // message of its own, which would upset the count of one below.
    ctx.m_bits.m_rmActiveInCall = 1;
    ASSERT_EQ(ctx.syncRmContextData("test"), 0);
    ASSERT_EQ(store.m_msgs.size(), 1u);
    const char* items = store.m_msgs[0].first + 12;
    const int len = store.m_msgs[0].second - 12;
    cSipContext copy;
    // It starts as true so that the decoder has to report success itself; a decoder that never
    // wrote it would fail the test.
    bool failed = true;
    copy.decode(items, len, &failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(copy.m_rmReservationId.m_word[0], 0x5au);
    EXPECT_EQ(copy.m_rmRepresentativeEpId, 4711);
    EXPECT_EQ(copy.m_bits.m_rmActiveInCall, 1u);
}
