// The store's per-device look-ups (a call's context, a reported call id's
// context, the leg counts of the services rules, the duplicate check, what
// an event reads of the device's other calls) give
// what a walk over the device's contexts gives (in the device map's order),
// through random changes of every field they read, the moves of a self
// call's B side and removals.
#include "CstaCallContext.h"
#include "CtigateStoreFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// Two devices share every context of the random test, so each gathers many contexts. That gives
// the order within a device and the choice between several matches something to act on.
const char* const kDevices[] = {"7000", "7001"};
const char* const kContacts[] = {"", "10.0.0.1", "10.0.0.2"};
// The empty text stands twice, here and in kOnds, so pick(3) leaves the field empty in two draws
// out of three and sets it in the third. Code that draws from these tables relies on their having
// three entries.
const char* const kKeys[] = {"", "", "K1"};
const char* const kOnds[] = {"", "", "sip:9000"};
// The random test draws from this table with pick(10), so a changed length needs that number
// changed too. The other two tests take entries by position: the rebuilt store uses the first six
// and the many-device test the first four, so reordering changes the leg states they store.
const int32_t kStates[] = {CSTA_NULL,    CSTA_INITIATED, CSTA_ALERTING, CSTA_CONNECTED, CSTA_FAILED,
                           CSTA_HOLD,    CSTA_QUEUED,    CSTA_OFFERED,  CSTA_HELDCONNECTED, CSTA_HOLDONHELD};
const int32_t kFlagBits[] = {CCFLAG_ISOLATED_CALL_LEG,  CCFLAG_EXT_OND,           CCFLAG_EXT_OND_CONSULTATION,
                             CCFLAG_NOT_FOR_SBA,        CCFLAG_KEYSET_PRIMARYLINE, CCFLAG_KEYSET_SECONDARYLINE,
                             CCFLAG_TOBE_ISOLATED};
constexpr int kFlagKinds = static_cast<int>(sizeof kFlagBits / sizeof kFlagBits[0]);

// Pads the number with zeros to 32 digits, which the converter packs into the 16-byte binary id.
// Call 7 becomes thirty-one zeros and a 7. The buffer of 33 holds the digits and the terminator.
std::string rcidOf(int call)
{
    char text[33];
    std::snprintf(text, sizeof text, "%032d", call);
    return text;
}

// Turns the stored binary id back into text, so that a context can be compared with rcidOf()
// without going through any of the look-ups under test.
std::string callctxText(const cCstaCallContext& c)
{
    char text[33];
    cCstaCallContext::reportedCallIdBinToString(c.m_reportedCallId, text);
    return text;
}

std::string uceOf(int call)
{
    return "U" + std::to_string(call);
}

// The helpers work out each expected answer by a plain loop over copies of the device's contexts
// and compare it with what the store returns. When a look-up's rule changes, the matching loop
// here must change with it, including whether the first or the last match wins.
class CstaDeviceIndex : public cCtigateStoreFixture
{
protected:
    CstaDeviceIndex() : cCtigateStoreFixture("ctigate_device_index", 11, false) {}

    // The device's contexts in index order (under "DN" or "DN b").
    static std::vector<cCstaCallContext> walk(const std::string& key)
    {
        std::vector<cCstaCallContext> all;
        cCstaCallContext::getCstaCallContextsForDevice(all, key.c_str(), nullptr);
        return all;
    }
    // The rule for a look-up that names no key: a context fits if it has no key itself, or if it
    // is a primary line whose connection is not inactive. So a context with key K1 and just the
    // secondary-line flag does not fit, while an active one with K1 and the primary-line flag
    // does.
    static bool fitsWithoutKey(const cCstaCallContext& c)
    {
        return c.m_keyId[0] == '\0' ||
               ((c.m_flags & CCFLAG_KEYSET_PRIMARYLINE) != 0 && !cCstaCallContext::isSbaConnectionInactive(c));
    }
    // Tallies the expected leg counts from a map of call id to state. States outside the three
    // groups raise n alone: connected, hold and queued give n 3, held 1, connected 1 and alerting
    // 0, so the groups need not add up to n.
    static cCstaCallContext::sLegCounts counted(const cCstaCallContext::tDevStates& states)
    {
        cCstaCallContext::sLegCounts c;
        for (const auto& [id, state] : states)
        {
            ++c.n;
            c.held += state == CSTA_HOLD || state == CSTA_HOLDONHELD;
            c.connected += state == CSTA_CONNECTED || state == CSTA_HELDCONNECTED;
            c.alerting += state == CSTA_ALERTING;
        }
        return c;
    }

    // The answers about the device's calls other than own, against the walk
    // of the device's contexts (all, in the device map's order).
    static void expectOthersAsWalked(const cCstaCallContext& own, const std::vector<cCstaCallContext>& all, int calls,
                                     const std::string& where)
    {
        // The pointers refer into all, which must stay unchanged while they are used. Own is left
        // out by context id, not by address, because the caller passes a copy; an own whose id is
        // not in the walk leaves nothing out.
        std::vector<const cCstaCallContext*> others;
        for (const cCstaCallContext& c : all)
            if (std::strcmp(c.m_cstaCtxId, own.m_cstaCtxId) != 0)
                others.push_back(&c);
        const auto inactive = [](const cCstaCallContext* c) { return cCstaCallContext::isSbaConnectionInactive(*c); };

        const cCstaCallContext* contact = nullptr;
        // There is no break, so a later context replaces an earlier one and the last active one
        // with an address is expected. Latest means last in the device map's order here.
        for (const cCstaCallContext* c : others)
            if (c->m_contactIPAddress[0] != '\0' && !inactive(c))
                contact = c;
        // Start values that no stored context has (ports are 5060 or 0), so a look-up that reports
        // success without filling both outputs fails the comparisons below.
        std::string address = "unset";
        uint16_t port = 1;
        EXPECT_EQ(cCstaCallContext::getLatestOtherContact(&own, address, port), contact != nullptr) << where;
        if (contact != nullptr)
        {
            EXPECT_EQ(address, contact->m_contactIPAddress) << where;
            EXPECT_EQ(port, contact->m_contactPort) << where;
        }

        // All three fields must equal own's. Empty ones count as equal too, so two contexts
        // without a contact and with the same m_onsDevice are at the same contact.
        const auto atContact = [&](const cCstaCallContext* c) {
            return std::strcmp(c->m_onsDevice, own.m_onsDevice) == 0 &&
                   std::strcmp(c->m_contactIPAddress, own.m_contactIPAddress) == 0 &&
                   c->m_contactPort == own.m_contactPort;
        };
        // Each way of narrowing the others is crossed with single flags and with one pair. For the
        // pair both bits must be set, as the test is (flags & bits) == bits; a context with just
        // the secondary-line flag is not expected.
        for (const auto taken :
             {cCstaCallContext::OTHERS_ALL, cCstaCallContext::OTHERS_ACTIVE, cCstaCallContext::OTHERS_AT_CONTACT})
            for (const int32_t bits : {CCFLAG_KEYSET_SECONDARYLINE, CCFLAG_EXT_OND_CONSULTATION,
                                       CCFLAG_ISOLATED_CALL_LEG, CCFLAG_TOBE_ISOLATED,
                                       CCFLAG_KEYSET_SECONDARYLINE | CCFLAG_EXT_OND_CONSULTATION})
            {
                std::vector<std::string> want;
                for (const cCstaCallContext* c : others)
                    if ((c->m_flags & bits) == bits &&
                        (taken == cCstaCallContext::OTHERS_ALL ||
                         (taken == cCstaCallContext::OTHERS_ACTIVE && !inactive(c)) ||
                         (taken == cCstaCallContext::OTHERS_AT_CONTACT && atContact(c))))
                        want.emplace_back(c->m_cstaCtxId);
                std::vector<std::string> got;
                EXPECT_EQ(cCstaCallContext::getOtherCallRecordsFlagged(&own, bits, taken, got), 0) << where;
                EXPECT_EQ(got, want) << where << " bits " << bits << " taken " << taken;
                // The second call gets a list that already has an entry and a limit of one. It
                // must append and leave the old entry in place: with matches A and B the result is
                // "before", A.
                got.assign(1, "before");
                cCstaCallContext::getOtherCallRecordsFlagged(&own, bits, taken, got, 1);
                // The cut has to come before the marker is inserted. The other way round, the
                // marker would take the single place and the expected match would be lost.
                want.resize(std::min<std::size_t>(want.size(), 1));
                want.insert(want.begin(), "before");
                EXPECT_EQ(got, want) << where << " bits " << bits << " the first only, appended";
            }
        for (const auto taken : {cCstaCallContext::OTHERS_ALL, cCstaCallContext::OTHERS_AT_CONTACT})
        {
            // A context has a pending request as long as its invoke id is not empty. The copies
            // are reduced to their ids before comparing, which checks both the selection and the
            // order.
            std::vector<std::string> want;
            for (const cCstaCallContext* c : others)
                if ((taken == cCstaCallContext::OTHERS_ALL || atContact(c)) && c->m_invokeID[0] != '\0')
                    want.emplace_back(c->m_cstaCtxId);
            std::vector<cCstaCallContext> copies;
            EXPECT_EQ(cCstaCallContext::getOtherCallRecordsPending(&own, taken, copies), 0) << where;
            std::vector<std::string> got;
            for (const cCstaCallContext& c : copies)
                got.emplace_back(c.m_cstaCtxId);
            EXPECT_EQ(got, want) << where << " pending requests, taken " << taken;
        }
        // 0042 is the id the random test sets, possibly on several contexts at once, and then the
        // first in order is expected. 0043 is set by no test here and checks the answer for no
        // match. The search covers all contexts of the device, own included.
        for (const char* invokeId : {"0042", "", "0043"})
        {
            std::string want;
            for (const cCstaCallContext& c : all)
                if (want.empty() && std::strcmp(c.m_invokeID, invokeId) == 0)
                    want = c.m_cstaCtxId;
            char got[17] = {};
            EXPECT_EQ(cCstaCallContext::getCstaContextIdForDevice(own.m_deviceDN, invokeId, got), !want.empty())
                << where << " invoke id " << invokeId;
            if (!want.empty())
            {
                EXPECT_EQ(want, got) << where << " invoke id " << invokeId;
            }
        }
        std::vector<std::string> none;
        EXPECT_EQ(cCstaCallContext::getOtherCallRecordsFlagged(&own, CCFLAG_ESTABLISHED, cCstaCallContext::OTHERS_ALL,
                                                                none),
                  -1)
            << "a flag the store does not keep its contexts by";

        // The in-place visit of the copying form sees what it copies.
        for (const bool any : {false, true})
        {
            // With any set, every other context of the device is expected; without it, just those
            // at own's contact.
            std::vector<cCstaCallContext> copies;
            cCstaCallContext::getOtherCallRecordsList(&own, copies, any);
            std::vector<std::string> want;
            for (const cCstaCallContext* c : others)
                if (any || atContact(c))
                    want.emplace_back(c->m_cstaCtxId);
            std::vector<std::string> copied;
            for (const cCstaCallContext& c : copies)
                copied.emplace_back(c.m_cstaCtxId);
            EXPECT_EQ(copied, want) << where << " any " << any;
            std::vector<std::string> visited;
            // A visitor that returns true ends the visit. With five others it is called three
            // times and the expected list is cut to three; with two others it never returns true
            // and the visit runs to its end.
            cCstaCallContext::visitOtherCallRecords(&own, any, [&](const cCstaCallContext& c) {
                visited.emplace_back(c.m_cstaCtxId);
                return visited.size() == 3;
            });
            want.resize(std::min<std::size_t>(want.size(), 3));
            EXPECT_EQ(visited, want) << where << " any " << any;
        }

        // Own is among these if it is active, since the question below is about the number of
        // active calls on the whole device.
        std::vector<const cCstaCallContext*> active;
        for (const cCstaCallContext& c : all)
            if (!inactive(&c))
                active.push_back(&c);
        // Starts as true so that a look-up which leaves the output alone fails whenever no context
        // is isolated. The expectation covers own as well, unlike isOtherCallIsolated further
        // down, which leaves own out.
        bool anyIsolated = true;
        cCstaCallContext::isAnyIsolatedCallOnDn(own.m_deviceDN, anyIsolated);
        EXPECT_EQ(anyIsolated, std::any_of(all.begin(), all.end(), [](const cCstaCallContext& c) {
                      return (c.m_flags & CCFLAG_ISOLATED_CALL_LEG) != 0;
                  })) << where;
        if (own.m_cstaCtxId[0] != '\0')
        {
            // The other of exactly two active calls, by engine call.
            cCstaCallContext other(cCstaCallContext::NO_ID);
            const int rc = cCstaCallContext::getOtherCstaCtx(own.m_deviceDN, own.m_uceCallContextId, other);
            const cCstaCallContext* want = nullptr;
            // With any other number of active calls the answer is -1. With two, the first whose
            // engine call differs from own's is expected, so two active contexts that both belong
            // to own's engine call also give -1.
            if (active.size() == 2)
                for (const cCstaCallContext* c : active)
                    if (want == nullptr && std::strcmp(c->m_uceCallContextId, own.m_uceCallContextId) != 0)
                        want = c;
            EXPECT_EQ(rc, want != nullptr ? 0 : -1) << where << " active " << active.size();
            if (want != nullptr)
            {
                EXPECT_STREQ(other.m_cstaCtxId, want->m_cstaCtxId) << where;
            }
        }

        for (int call = 0; call < calls; ++call)
        {
            const std::string uce = uceOf(call);
            // Here the first match in order counts. The look-up by engine call in expectAsWalked
            // expects the last one, so the two must not be served by the same choice.
            const cCstaCallContext* first = nullptr;
            for (const cCstaCallContext* c : others)
                if (first == nullptr && uce == c->m_uceCallContextId)
                    first = c;
            cCstaCallContext got(cCstaCallContext::NO_ID);
            EXPECT_EQ(cCstaCallContext::getOtherCallRecordInCall(&own, uce.c_str(), got), first != nullptr)
                << where << " call " << call;
            if (first != nullptr)
            {
                EXPECT_STREQ(got.m_cstaCtxId, first->m_cstaCtxId) << where << " call " << call;
            }
        }

        // An alerting context that is also an isolated leg does not count. A device whose one
        // other context is alerting and isolated is expected to answer false here and true to the
        // isolated question below.
        bool alerting = false;
        for (const cCstaCallContext* c : others)
            alerting = alerting ||
                       (c->m_connectionState == CSTA_ALERTING && (c->m_flags & CCFLAG_ISOLATED_CALL_LEG) == 0);
        EXPECT_EQ(cCstaCallContext::isOtherCallAlerting(&own), alerting) << where;
        bool isolated = false;
        for (const cCstaCallContext* c : others)
            isolated = isolated || (c->m_flags & CCFLAG_ISOLATED_CALL_LEG) != 0;
        EXPECT_EQ(cCstaCallContext::isOtherCallIsolated(&own), isolated) << where;

        // The visit sees what the ids form lists, in its order, and stops
        // when told.
        for (const bool ignoreAddress : {false, true})
        {
            // The complete list is taken first, as the visit must return the same code although
            // its visitor stops it after two contexts. The list is cut to two only afterwards, for
            // comparing the order.
            std::vector<std::string> ids;
            const int rc = cCstaCallContext::getOtherCallRecordsList(&own, ids, ignoreAddress, nullptr);
            std::vector<std::string> visited;
            EXPECT_EQ(cCstaCallContext::visitOtherCallRecords(&own, ignoreAddress, nullptr,
                                                              [&](const cCstaCallContext& c) {
                                                                  visited.emplace_back(c.m_cstaCtxId);
                                                                  return visited.size() == 2;
                                                              }),
                      rc)
                << where;
            ids.resize(std::min<std::size_t>(ids.size(), 2));
            EXPECT_EQ(visited, ids) << where;
        }
    }

    // Every look-up of the device, for the calls 0..calls, against the walk.
    void expectAsWalked(const std::string& dn, int calls, const std::string& where)
    {
        // One snapshot serves as the reference for everything below. Nothing in this method
        // changes the store, so the snapshot stays valid to the end.
        const std::vector<cCstaCallContext> all = walk(dn);
        // The walk (through the key's leg groups) keeps the device map's
        // order, whatever groups the contexts moved between.
        std::string mapped[64];
        const int n = cCstaCallContext::getCstaCallContextIdsOfDevice(dn, mapped, 64);
        // The count returned can exceed the room given, as it is the number of contexts found and
        // not the number written. Without this stop, the range built from mapped below could run
        // past the array.
        ASSERT_LE(n, 64) << where;
        std::vector<std::string> walked;
        for (const cCstaCallContext& c : all)
            walked.emplace_back(c.m_cstaCtxId);
        EXPECT_EQ(walked, std::vector<std::string>(mapped, mapped + n)) << where;
        for (int call = 0; call < calls; ++call)
        {
            // Engine calls are compared by text, and a call without contexts on this device must
            // give an empty list. Both engine call and reported call id are tried for every
            // number, since a context may carry different numbers in the two.
            const std::string uce = uceOf(call);
            std::vector<std::string> inCall;
            for (const cCstaCallContext& c : all)
                if (uce == c.m_uceCallContextId)
                    inCall.emplace_back(c.m_cstaCtxId);
            std::vector<std::string> got;
            cCstaCallContext::getCstaContextIdsInCall(dn.c_str(), uce.c_str(), got);
            EXPECT_EQ(got, inCall) << where << " contexts in call " << call;
            for (const char* key : {static_cast<const char*>(nullptr), "K1"})
            {
                // Each match overwrites the one before, so the last fitting context is expected.
                // If contexts A and C of the device are in the call and both fit the key, the
                // answer is C.
                std::string expected;
                for (const cCstaCallContext& c : all)
                    if (uce == c.m_uceCallContextId &&
                        (key != nullptr ? std::strcmp(c.m_keyId, key) == 0 : fitsWithoutKey(c)))
                        expected = c.m_cstaCtxId;
                char out[17] = {};
                const int rc = cCstaCallContext::getCstaCallContextID(uce.c_str(), dn.c_str(), out, nullptr, key);
                EXPECT_EQ(rc, expected.empty() ? -1 : 0) << where << " call " << call;
                if (rc == 0)
                {
                    EXPECT_EQ(expected, out) << where << " call " << call;
                }

                // The list of a reported call does not depend on the key, so both rounds of the
                // key loop expect the same one. It holds every context with that reported id, in
                // order.
                std::vector<std::string> ofCall;
                for (const cCstaCallContext& c : all)
                    if (rcidOf(call) == callctxText(c))
                        ofCall.emplace_back(c.m_cstaCtxId);
                std::vector<cCstaCallContext> copies;
                cCstaCallContext::getCstaCallContextsOfDeviceCall(copies, dn.c_str(), rcidOf(call).c_str());
                std::vector<std::string> copied;
                for (const cCstaCallContext& c : copies)
                    copied.emplace_back(c.m_cstaCtxId);
                EXPECT_EQ(copied, ofCall) << where << " contexts of reported call " << call;

                unsigned char rcid[16];
                cCstaCallContext::reportedCallIdStringToBin(rcidOf(call).c_str(), rcid);
                // The variable still holds the answer for the engine call. Without clearing it, a
                // reported call with no match would be compared with that old id.
                expected.clear();
                for (const cCstaCallContext& c : all)
                {
                    const bool keyFits = (key != nullptr && std::strcmp(c.m_keyId, key) == 0) ||
                                         (key == nullptr && fitsWithoutKey(c));
                    // Unlike the search by engine call, this one ends at the first fitting
                    // context, hence the break. The ids are compared as 16 raw bytes, so no text
                    // form is involved.
                    if (std::memcmp(c.m_reportedCallId, rcid, 16) == 0 && keyFits)
                    {
                        expected = c.m_cstaCtxId;
                        break;
                    }
                }
                // Clears the id left by the look-up by engine call. When nothing matches, out must
                // still be empty afterwards, so the comparison below also checks that a failed
                // look-up writes no id.
                std::memset(out, 0, sizeof out);
                EXPECT_EQ(cCstaCallContext::getCstaCallContextIDFromReportedID(rcid, dn.c_str(), out, nullptr, key,
                                                                              false),
                          expected.empty() ? -1 : 0)
                    << where << " reported call " << call;
                EXPECT_EQ(expected, out) << where << " reported call " << call;
            }
        }
        // The device's other calls as an event of each of its contexts reads
        // them (and as one of a context the store does not hold).
        if (dn.back() != 'b')
        {
            // A copy, so that adding the unknown context does not add it to the reference in all.
            // Its device number is filled in because the look-ups find the device through own; its
            // id matches no stored context, so all of them are others to it.
            std::vector<cCstaCallContext> owners = all;
            cCstaCallContext unknown(cCstaCallContext::NO_ID);
            std::strcpy(unknown.m_deviceDN, dn.c_str());
            owners.push_back(unknown);
            for (const cCstaCallContext& own : owners)
                expectOthersAsWalked(own, all, calls, where + " own " + own.m_cstaCtxId);
        }
        // The leg counts and short lists for each question the rules ask.
        for (const char* contact : {static_cast<const char*>(nullptr), "10.0.0.1", "10.0.0.2"})
            for (const char* key : {static_cast<const char*>(nullptr), "K1"})
                for (const char* ond : {static_cast<const char*>(nullptr), "9000"})
                    for (int own : {-1, 0, 3})
                    {
                        // States are kept by reported call id, so several contexts of one reported
                        // call make one leg. This map is the reference for getDeviceLegs, which
                        // must return the same code and the same legs.
                        cCstaCallContext::tDevStates states;
                        const uint16_t port = contact != nullptr ? 5060 : 0;
                        const int rc =
                            cCstaCallContext::getConnectionState(dn.c_str(), states, ond, contact, port, "", key);
                        const std::string ownText = own >= 0 ? rcidOf(own) : "";
                        // Puts the own call on hold in the reference, as getDeviceLegs is asked to
                        // do through its last two arguments. Only an existing leg changes. With
                        // call 3 connected and call 1 alerting, own 3 gives n 2, held 1, connected
                        // 0, alerting 1; if call 3 has no leg, nothing is added.
                        for (auto& s : states)
                            if (own >= 0 && s.first == ownText)
                                s.second = CSTA_HOLD;
                        // The limit decides whether the legs themselves are listed, while the
                        // counts must be right either way. With four legs, limits 0 and 3 give
                        // counts alone and 100 gives the list too; exactly three legs are still
                        // listed at limit 3.
                        for (std::size_t listUpTo : {std::size_t{0}, std::size_t{3}, std::size_t{100}})
                        {
                            cCstaCallContext::sDeviceLegs legs;
                            EXPECT_EQ(cCstaCallContext::getDeviceLegs(dn.c_str(), legs, ond, contact, port, "", key,
                                                                      listUpTo, own >= 0 ? ownText.c_str() : nullptr,
                                                                      CSTA_HOLD),
                                      rc)
                                << where;
                            const auto want = counted(states);
                            const std::string q = where + " contact " + (contact ? contact : "any") + " key " +
                                                  (key ? key : "any") + " ond " + (ond ? ond : "any") +
                                                  " own " + std::to_string(own);
                            EXPECT_EQ(legs.counts.n, want.n) << q;
                            EXPECT_EQ(legs.counts.held, want.held) << q;
                            EXPECT_EQ(legs.counts.connected, want.connected) << q;
                            EXPECT_EQ(legs.counts.alerting, want.alerting) << q;
                            EXPECT_EQ(legs.listed, states.size() <= listUpTo) << q;
                            if (legs.listed)
                            {
                                EXPECT_EQ(legs.states, states) << q;
                            }
                        }
                    }
    }
};
} // namespace

TEST_F(CstaDeviceIndex, LookUpsAnswerWhatAWalkOfTheDevicesContextsAnswers)
{
    constexpr int kCalls = 8;
    for (unsigned seed : {1u, 2u, 3u})
    {
        // A fixed seed makes a failure repeatable: the seed and step in its message lead back to
        // the same sequence of changes.
        std::mt19937 rnd(seed);
        // Takes the remainder instead of using a standard distribution, whose results may differ
        // between library versions, while the generator's own sequence is fixed by the standard. n
        // must be above zero, so an empty ids list has to be handled before drawing from it.
        auto pick = [&](int n) { return static_cast<int>(rnd() % static_cast<unsigned>(n)); };
        std::vector<std::string> ids;
        // Both codes mean that the context is in the store, so its id has to be remembered and
        // deleted later. A duplicate is refused with -5.
        auto stored = [](int rc) { return rc == 0 || rc == -7; };
        for (int step = 0; step < 250; ++step)
        {
            const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            // With no context stored, the step has to be a put. Otherwise two of the twelve
            // operations add a context and one deletes one, so the store tends to grow during a
            // run.
            const int op = ids.empty() ? 0 : pick(12);
            // A copy, not a reference into ids. The delete step removes this very text from the
            // list while still using it as the value to look for.
            const std::string id = ids.empty() ? "" : ids[static_cast<std::size_t>(pick(static_cast<int>(ids.size())))];
            const int call = pick(kCalls);
            switch (op)
            {
            case 0:
            case 1:
            {
                // A new context; its engine call and reported call id may
                // belong to different calls, and some are self calls.
                cCstaCallContext c;
                const char* dn = kDevices[pick(2)];
                // One new context in four has the device as both calling and called party. The B
                // side of such a call is kept under the device number with a b added, which is why
                // both keys are checked after every step.
                const bool self = pick(4) == 0;
                std::strcpy(c.m_deviceDN, dn);
                std::strcpy(c.m_callingDeviceDN, self ? dn : "5000");
                std::strcpy(c.m_calledDeviceDN, dn);
                std::strcpy(c.m_uceCallContextId, uceOf(call).c_str());
                // One time in three the reported id is drawn on its own, so it can belong to
                // another call than the engine call. Look-ups that confused the two ids would
                // agree by luck if they were always equal.
                cCstaCallContext::reportedCallIdStringToBin(rcidOf(pick(3) == 0 ? pick(kCalls) : call).c_str(),
                                                            c.m_reportedCallId);
                std::strcpy(c.m_contactIPAddress, kContacts[pick(3)]);
                c.m_contactPort = c.m_contactIPAddress[0] != '\0' ? 5060 : 0;
                std::strcpy(c.m_keyId, kKeys[pick(3)]);
                std::strcpy(c.m_onsDevice, kOnds[pick(3)]);
                c.m_callSide = pick(2) == 0 ? CALL_SIDE_A : CALL_SIDE_B;
                c.m_connectionState = kStates[pick(10)];
                c.m_flags = pick(3) == 0 ? kFlagBits[pick(kFlagKinds)] : 0;
                // The duplicate check against the walk under both keys.
                bool duplicate = false;
                // This has to be worked out before the put, as afterwards the walk would find the
                // new context itself. Side, engine call, key, m_onsDevice and originally dialed
                // number must all be equal; the reported call id plays no part, so two contexts
                // that differ in that alone are duplicates.
                for (const std::string& key : {std::string(dn), std::string(dn) + "b"})
                    for (const cCstaCallContext& o : walk(key))
                        duplicate = duplicate ||
                                    (o.m_callSide == c.m_callSide &&
                                     std::strcmp(o.m_uceCallContextId, c.m_uceCallContextId) == 0 &&
                                     std::strcmp(o.m_keyId, c.m_keyId) == 0 &&
                                     std::strcmp(o.m_onsDevice, c.m_onsDevice) == 0 &&
                                     std::strcmp(o.m_originallyDialedOND, c.m_originallyDialedOND) == 0);
                const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(c);
                if (duplicate)
                    EXPECT_EQ(rc, -5) << where;
                else
                {
                    EXPECT_TRUE(stored(rc)) << where << " " << rc;
                    // The put fills in the context id, so it can be read only now. A refused
                    // duplicate is not added, which keeps ids equal to the contexts really stored.
                    ids.push_back(c.m_cstaCtxId);
                }
                break;
            }
            case 2:
                ASSERT_EQ(cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str()), 0) << where;
                // Without this a later step could pick the deleted id, and the delete above would
                // then fail its assertion.
                std::erase(ids, id);
                break;
            case 3:
                // The codes returned by this setter and the ones below are not checked. What
                // counts is that the look-ups still agree with the walk, also when the new value
                // equals the old one.
                cCstaCallContext::setConnectionState(id.c_str(), kStates[pick(10)]);
                break;
            case 4:
            {
                int32_t bits = kFlagBits[pick(kFlagKinds)];
                if (pick(2) == 0)
                    cCstaCallContext::setCstaFlag(id.c_str(), bits);
                else
                    cCstaCallContext::removeCstaFlag(id.c_str(), bits);
                break;
            }
            case 5:
                cCstaCallContext::setCstaReportedCallId(id.c_str(), rcidOf(call).c_str());
                // Calls are drawn from a small range, so the new id is often one that another
                // context of the device already has. Two legs then become one, or one leg splits
                // in two, and the leg counts must follow.
                break;
            case 6:
                cCstaCallContext::setUceCallContextId(id.c_str(), uceOf(call).c_str());
                break;
            case 7:
                cCstaCallContext::setKeyId(id.c_str(), kKeys[pick(3)]);
                break;
            case 8:
                cCstaCallContext::setOnsDevice(id.c_str(), kOnds[pick(3)]);
                break;
            case 9:
            {
                const char* contact = kContacts[pick(3)];
                cCstaCallContext::setContactIPAddress(id.c_str(), contact, contact[0] != '\0' ? 5060 : 0);
                break;
            }
            // Every context here was stored with its own device as the called number. Setting the
            // calling number to the first device can therefore make calling and called equal for a
            // context of 7000, and 5001 makes them differ again.
            case 10:
                // A self call's B side goes back under the plain DN.
                cCstaCallContext::setCallingDeviceDN(id.c_str(), pick(2) == 0 ? "5001" : kDevices[0]);
                break;
            case 11:
                // An application request starts or ends.
                cCstaCallContext::setInvokeID(id.c_str(), pick(2) == 0 ? "0042" : "");
                break;
            }
            // Both devices are checked under both keys after each step, not just the one that was
            // changed. A change that disturbs another device's entries is thus reported at the
            // step that caused it.
            for (const char* dn : kDevices)
            {
                expectAsWalked(dn, kCalls, where + " at " + dn);
                expectAsWalked(std::string(dn) + "b", kCalls, where + " at " + dn + "b");
            }
            // A failed assertion inside the helpers ends just that helper, so the test has to stop
            // itself. Going on would repeat the same difference at each later step and hide where
            // it began.
            if (HasFailure())
                return;
        }
        // The next seed starts with an empty list of ids and expects an empty store. A context
        // left behind would belong to no entry in that list and would never be deleted.
        for (const std::string& id : ids)
            ASSERT_EQ(cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str()), 0);
        for (const char* dn : kDevices)
        {
            cCstaCallContext::sDeviceLegs legs;
            EXPECT_EQ(cCstaCallContext::getDeviceLegs(dn, legs, nullptr, nullptr, 0, "", nullptr, 3), -1)
                << "a device whose contexts are all gone has no legs";
        }
        EXPECT_EQ(cCstaCallContext::countCstaCallContexts(), 0);
    }
}

// After a restart the indexes are built again from the records in the pool.
TEST_F(CstaDeviceIndex, ARebuiltStoreAnswersAsBefore)
{
    std::vector<std::string> ids;
    // Engine calls run 0, 1, 2, 3, 0, 1 and reported calls 0, 1, 2, 0, 1, 2. Contexts 0 and 4 thus
    // share an engine call but not a reported one, and 0 and 3 the reverse, so the rebuilt indexes
    // must keep the two groupings apart. The sides differ within each pair.
    for (int call = 0; call < 6; ++call)
    {
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, "7000");
        std::strcpy(c.m_uceCallContextId, uceOf(call % 4).c_str());
        cCstaCallContext::reportedCallIdStringToBin(rcidOf(call % 3).c_str(), c.m_reportedCallId);
        c.m_callSide = call < 3 ? CALL_SIDE_A : CALL_SIDE_B;
        c.m_connectionState = kStates[call];
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(c);
        ASSERT_TRUE(rc == 0 || rc == -7) << rc;
    }
    ASSERT_EQ(cCstaCallContext::rebuildMappingObjects(), 0);
    // Asking for calls 0 to 3 covers every engine call stored and also reported call 3, which no
    // context has, so the rebuilt store must answer for a missing id as well.
    expectAsWalked("7000", 4, "rebuilt");
    cCstaCallContext::sDeviceLegs legs;
    // The six contexts carry three different reported ids. The limit of 10 lies above that, so the
    // legs could be listed as well as counted.
    ASSERT_EQ(cCstaCallContext::getDeviceLegs("7000", legs, nullptr, nullptr, 0, "", nullptr, 10), 0);
    EXPECT_EQ(legs.counts.n, 3) << "one leg per reported call id";
}

// Many devices (the hashed indexes grow and rehash under the contexts they
// hold), each with calls sharing an engine call and a reported call id:
// every look-up answers as the walk, after deletions, after the same calls
// are put again and after an entry moved to another engine call and back,
// and nothing is left under any key once all are deleted.
TEST_F(CstaDeviceIndex, ManyDevicesAnswerAsWalkedThroughDeletesAndPutsAgain)
{
    constexpr int kDevicesMany = 300;
    constexpr int kCallsEach = 4;
    // Gives 80000 to 80299. No number ends in b, so expectAsWalked also runs the checks on the
    // device's other calls for them.
    const auto dnOf = [](int d) { return std::to_string(80000 + d); };
    // Contexts 0 and 2 of a device share engine call 0, 1 and 3 share
    // reported call 1, so each key and value holds two contexts in order.
    const auto put = [&](int d, int n) {
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, dnOf(d).c_str());
        std::strcpy(c.m_callingDeviceDN, "5000");
        std::strcpy(c.m_calledDeviceDN, c.m_deviceDN);
        // For n from 0 to 3 the engine calls are 0, 1, 0, 3 and the reported calls 0, 1, 2, 1.
        // Every device uses the same numbers, so a look-up by device and call must not return
        // another device's contexts.
        std::strcpy(c.m_uceCallContextId, uceOf(n % 2 == 0 ? 0 : n).c_str());
        cCstaCallContext::reportedCallIdStringToBin(rcidOf(n % 2 == 1 ? 1 : n).c_str(), c.m_reportedCallId);
        std::strcpy(c.m_onsDevice, n == 0 ? "sip:9000" : "");
        // Contexts 0 and 2 share device and engine call. The different side keeps the second from
        // being refused as a duplicate, and it does the same for a context put again later.
        c.m_callSide = n < 2 ? CALL_SIDE_A : CALL_SIDE_B;
        c.m_connectionState = kStates[n];
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(c);
        EXPECT_TRUE(rc == 0 || rc == -7) << dnOf(d) << " call " << n << ": " << rc;
        return std::string(c.m_cstaCtxId);
    };
    std::vector<std::vector<std::string>> ids(kDevicesMany);
    // The outer loop runs over the calls, so the contexts of one device are stored with those of
    // 299 others in between. Each index therefore has to add to a device's entry after it has
    // grown with other devices.
    for (int n = 0; n < kCallsEach; ++n)
        for (int d = 0; d < kDevicesMany; ++d)
            ids[static_cast<std::size_t>(d)].push_back(put(d, n));
    ASSERT_EQ(cCstaCallContext::countCstaCallContexts(), kDevicesMany * kCallsEach);
    // Steps of 37 pick nine devices from 0 to 296, five even and four odd. The later rounds use
    // the same sample, so it covers devices that lose contexts as well as untouched ones.
    for (int d = 0; d < kDevicesMany; d += 37)
        expectAsWalked(dnOf(d), kCallsEach, "stored " + dnOf(d));

    // Every other device loses its first two calls, then gets them again
    // (now after the others in the device map's order).
    for (int d = 0; d < kDevicesMany; d += 2)
        for (int n = 0; n < 2; ++n)
            ASSERT_EQ(cCstaCallContext::delCstaCallContextFromSharedMemory(
                          ids[static_cast<std::size_t>(d)][static_cast<std::size_t>(n)].c_str()),
                      0);
    // Drops the two deleted ids, leaving those of contexts 2 and 3. The new ids are appended
    // below, so the list keeps the order of the device map: 2, 3, new 0, new 1.
    for (int d = 0; d < kDevicesMany; d += 2)
        ids[static_cast<std::size_t>(d)].erase(ids[static_cast<std::size_t>(d)].begin(),
                                               ids[static_cast<std::size_t>(d)].begin() + 2);
    for (int d = 0; d < kDevicesMany; d += 37)
        expectAsWalked(dnOf(d), kCallsEach, "deleted " + dnOf(d));
    for (int d = 0; d < kDevicesMany; d += 2)
        for (int n = 0; n < 2; ++n)
            ids[static_cast<std::size_t>(d)].push_back(put(d, n));
    for (int d = 0; d < kDevicesMany; d += 37)
        expectAsWalked(dnOf(d), kCallsEach, "put again " + dnOf(d));

    // An entry moved to another engine call and back goes where its place
    // in the device map puts it, not last.
    const std::string& moved = ids[1][0];
    // Device 1 is odd, so its contexts are still in their first order. The move puts context 0
    // beside context 3 in engine call 3 and leaves context 2 alone in engine call 0. Just -1
    // counts as failure, as the change is made with -7 too.
    ASSERT_NE(cCstaCallContext::setUceCallContextId(moved.c_str(), uceOf(3).c_str()), -1); // -7: not established
    expectAsWalked(dnOf(1), kCallsEach, "moved away");
    ASSERT_NE(cCstaCallContext::setUceCallContextId(moved.c_str(), uceOf(0).c_str()), -1); // -7: not established
    expectAsWalked(dnOf(1), kCallsEach, "moved back");
    char out[17] = {};
    // The look-up returns the last fitting context. Back in its place, context 0 stands before
    // context 2, so context 2 is the answer; had the moved entry been added at the end, context 0
    // would be returned.
    ASSERT_EQ(cCstaCallContext::getCstaCallContextID(uceOf(0).c_str(), dnOf(1).c_str(), out, nullptr, nullptr), 0);
    EXPECT_EQ(ids[1][2], out) << "the last of the engine call's contexts in the device map's order";

    // The reported-id, one-number and device-key look-ups by equal key.
    std::string found[8];
    // The returned count is the full number of matches, though there is room for 8 ids. Contexts 1
    // and 3 of each of the 300 devices have reported call 1, which makes 600.
    EXPECT_EQ(cCstaCallContext::getCstaCallContextIdsOfReportedId(rcidOf(1), found, 8), 2 * kDevicesMany);
    // Context 0 is the one context of a device that has this number, so there is one match per
    // device. The even devices had theirs deleted and put again, so an entry left from the first
    // put would raise the count above 300.
    EXPECT_EQ(cCstaCallContext::getCstaCallContextIdsOfOnd("sip:9000", found, 8), kDevicesMany);
    EXPECT_EQ(cCstaCallContext::getCstaCallContextIdsOfOnsCallId(rcidOf(0), found, 8), kDevicesMany);
    // Device 4 is one of those that lost two contexts and got them back. A count of 4 shows that
    // the old entries went and the new ones came.
    EXPECT_EQ(cCstaCallContext::getCstaCallContextIdsOfDevice(dnOf(4), found, 8), kCallsEach);

    // Works only if ids matches the store exactly: a stale id would fail here, and a forgotten one
    // would show in the count of zero below.
    for (const auto& device : ids)
        for (const std::string& id : device)
            ASSERT_EQ(cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str()), 0) << id;
    EXPECT_EQ(cCstaCallContext::countCstaCallContexts(), 0);
    // The total alone would not show an entry left in one index, so each kind of key is asked
    // again after the last delete.
    EXPECT_EQ(cCstaCallContext::getCstaCallContextIdsOfReportedId(rcidOf(1), found, 8), 0);
    EXPECT_EQ(cCstaCallContext::getCstaCallContextIdsOfOnd("sip:9000", found, 8), 0);
    EXPECT_EQ(cCstaCallContext::getCstaCallContextIdsOfOnsCallId(rcidOf(0), found, 8), 0);
    for (int d = 0; d < kDevicesMany; d += 37)
    {
        cCstaCallContext::sDeviceLegs legs;
        EXPECT_EQ(cCstaCallContext::getDeviceLegs(dnOf(d).c_str(), legs, nullptr, nullptr, 0, "", nullptr, 3), -1)
            << dnOf(d) << ": a device whose contexts are all gone has no legs";
    }
}
