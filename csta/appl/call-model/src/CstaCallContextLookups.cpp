// The call-context store: searches over the indexes, which decide the
// context an event or request concerns. Results are copies.
#include "CstaCallContext.h"
#include "CstaCallContextIndex.h"
#include "CstaTrace.h"
#include "CstaUceRequest.h"
#include "CstaUtils.h"

#include <cstring>
#include <mutex>
#include <unordered_set>

namespace callctx_lookup
{

// The left side must not be null. A null right side counts as an empty string, so a null
// ignoreCtxId in the searches below leaves out no context that has an id.
bool same(const char* a, const char* b)
{
    return std::strcmp(a, b != nullptr ? b : "") == 0;
}

// A null id matches no context. The comparison covers the 16 binary bytes of the id, not its text
// form.
bool sameRcid(const cCstaCallContext& c, const unsigned char* rcid)
{
    return rcid != nullptr && std::memcmp(c.m_reportedCallId, rcid, 16) == 0;
}

bool bridged(const cCstaCallContext& c)
{
    return (c.m_flags & CCFLAG_BRIDGED_APPEARANCE) != 0;
}

bool inactiveSba(const cCstaCallContext& c)
{
    return cCstaCallContext::isSbaConnectionInactive(c);
}

// An unkeyed context, or an active primary line of a keyset appearance.
bool fitsWithoutKey(const cCstaCallContext& c)
{
    return c.m_keyId[0] == '\0' || ((c.m_flags & CCFLAG_KEYSET_PRIMARYLINE) != 0 && !inactiveSba(c));
}

// Calls f with each context under the device key, device map order, until f
// gives true.
template <class F>
void walkDevice(const char* key, F f)
{
    callctx::walkDevice(key != nullptr ? key : "", f);
}
// The list hands out pointers into the store, so the caller must hold the store lock for the whole
// walk. The walk ends as soon as f gives true; searches that want every context under the key
// therefore give false each time.
template <class F>
void walk(const callctx::cCtxLists& lists, std::string_view key, F f)
{
    for (const cCstaCallContext* c : lists.under(key))
        if (f(*c))
            return;
}

// PrintContextsForDN decides per DN whether anything is traced, so calling this for each context
// of a walk costs only that check for the other devices.
void traceContext(const char* dn, const cCstaCallContext& c)
{
    if (cCstaCallContext::PrintContextsForDN(dn))
        CSTA_DET("context %s of %s: uceCtx %s side %d state %d key %s start %d", c.m_cstaCtxId, dn,
                 c.m_uceCallContextId, c.m_callSide, c.m_connectionState, c.m_keyId, c.m_startTime);
}

// The first and the last context under the device key, or null.
const cCstaCallContext* firstOf(const char* dn)
{
    // The pointer refers to the stored context, not to a copy. It may be used only while the
    // caller holds the store lock, and a null dn is looked up as an empty key.
    return callctx::firstUnder(dn != nullptr ? dn : "");
}

const cCstaCallContext* lastOf(const char* dn)
{
    return callctx::lastUnder(dn != nullptr ? dn : "");
}

// Traces the device's first context, once per device while the detail
// trace is on (what a walk of the device's contexts traced).
void traceFirst(const char* dn)
{
    // This test comes before the index look-up, so a search does no extra work while the detail
    // trace is off.
    if (!CstaTraceOn(CSTA_TRC_DET))
        return;
    if (const cCstaCallContext* first = firstOf(dn))
        traceContext(dn, *first);
}

// The states of a device being gathered: one per reported call id, the
// first context of each in index order. A short list is searched; past
// kListed calls a set of the ids taken answers, so that a device with many
// calls costs one look-up per context, not a walk of the list.
class cDevStateList
{
public:
    // Keeps a reference to the caller's list and writes straight into it, so that list must
    // outlive this object. Nothing is cleared here: entries already in the list count as taken
    // until clear() is called.
    explicit cDevStateList(cCstaCallContext::tDevStates& states) : m_states(states) {}
    void add(const cCstaCallContext& c)
    {
        std::string text = callctx::reportedIdText(c.m_reportedCallId);
        // With kListed at 16, the first 16 different calls are each checked by a search of the
        // list. When the next context arrives the size is 16, so the set takes over from then on.
        if (m_states.size() < kListed)
        {
            if (cCstaCallContext::isReportedCallIdInDevStates(text, m_states))
                return;
        }
        else
        {
            // The set is filled once, from the ids already in the list. After that every id added
            // to the set is also added to the list, so the two stay in step and the set is not
            // empty again until clear().
            if (m_taken.empty())
                for (const auto& taken : m_states)
                    m_taken.insert(taken.first);
            // The set takes its own copy of the text, which leaves the string free to be moved
            // into the list below. A failed insert means that the id is already listed.
            if (!m_taken.insert(text).second)
                return;
        }
        // The state of the first context with this id is the one reported. A later context of the
        // same call returns earlier and does not change it, even when its state differs.
        m_states.emplace_back(std::move(text), c.m_connectionState);
    }
    void clear()
    {
        // Both must be emptied together. Ids left in the set would make add() drop calls that are
        // no longer in the list, and would also stop the set from being refilled.
        m_states.clear();
        m_taken.clear();
    }

private:
    static constexpr std::size_t kListed = 16;
    cCstaCallContext::tDevStates& m_states;
    std::unordered_set<std::string> m_taken;
};

// Tells a device without contexts from one whose contexts all fail a filter; callers return -1 for
// the first and 0 for the second. The store lock must be held.
bool hasDevice(const char* dn)
{
    // A key has an entry of its own beside the device map while it has
    // contexts.
    const auto& devices = callctx::index().devices;
    return devices.find(std::string_view(dn != nullptr ? dn : "")) != devices.end();
}

// Copies of the contexts of a reported call id that pass the filter.
template <class F>
bool collectByRcid(const unsigned char* rcid, std::vector<cCstaCallContext>& out, F keep)
{
    // The look-up below takes the store lock itself, so a caller must not hold it. The filter then
    // runs on copies with the lock released, and may take its time or trace freely.
    std::vector<cCstaCallContext> all;
    cCstaCallContext::getCstaCallContextsForReportedCallId(all, callctx::reportedIdText(rcid).c_str(), nullptr);
    for (const cCstaCallContext& c : all)
        if (keep(c))
            out.push_back(c);
    // Matches are appended, and the result tells whether out has any entry at all, including those
    // the caller had put there before.
    return !out.empty();
}
} // namespace callctx_lookup

using namespace callctx_lookup;

// ---- simple searches -----------------------------------------------------------------------------

int cCstaCallContext::getCstaContextCountForDevice(const char* dn, bool countNull)
{
    // With countNull false, contexts in connection state 0 are traced and left out. For states 0,
    // 3 and 0 the result is 1, and with countNull true it is 3.
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    int count = 0;
    walkDevice(dn, [&](const cCstaCallContext& c) {
        if (countNull || c.m_connectionState != 0)
            ++count;
        else
            CSTA_DET("getCstaContextCountForDevice skipping context %s for device %s with state=%d", c.m_cstaCtxId, dn,
                     c.m_connectionState);
        return false;
    });
    return count;
}

// Gives the id of the device's first context with this invoke id. When there is none the result is
// false and out keeps what the caller had in it.
bool cCstaCallContext::getCstaContextIdForDevice(const char* dn, const char* invokeId, char (&out)[17])
{
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    bool found = false;
    const auto take = [&](const cCstaCallContext& c) {
        found = same(c.m_invokeID, invokeId);
        if (found)
            CstaCopyText(out, sizeof out, c.m_cstaCtxId);
        return found;
    };
    // Without an invoke id the search is for a context that has no request pending. Such a context
    // is not in the pending list, so the device's contexts are walked instead.
    if (invokeId == nullptr || *invokeId == '\0')
    {
        walkDevice(dn, take);
        return found;
    }
    // A context with that invoke id has a request pending: the device's
    // contexts with one, in the device's order, are kept per device.
    const auto& devices = callctx::index().devices;
    const auto device = devices.find(std::string_view(dn != nullptr ? dn : ""));
    if (device != devices.end())
        for (const auto& [seq, c] : device->second.pending)
            if (take(*c))
                break;
    return found;
}

// One matching bit is enough: with bits 6, a context whose flags are 2 is taken. The argument
// second selects m_flags2 in place of m_flags. On -1, out is left as it was.
int cCstaCallContext::getCstaContextWithFlag(const char* dn, int32_t bits, cCstaCallContext& out, bool second)
{
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    int rc = -1;
    walkDevice(dn, [&](const cCstaCallContext& c) {
        if (((second ? c.m_flags2 : c.m_flags) & bits) == 0)
            return false;
        out = c;
        CSTA_DET("getCstaContextWithFlag found ctxId %s uceCtx %s with flags %d", c.m_cstaCtxId, c.m_uceCallContextId,
                 second ? c.m_flags2 : c.m_flags);
        rc = 0;
        return true;
    });
    return rc;
}

// The answer is in out; the return value is 0 in either case. A device that has no contexts gives
// false.
int cCstaCallContext::isAnyIsolatedCallOnDn(const char* dn, bool& out)
{
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    // The device's count of isolated legs, not a walk of its contexts.
    out = callctx::isolatedUnder(dn != nullptr ? dn : "") > 0;
    return 0;
}

// This takes the store lock exclusively, so it waits for all readers, and a thread that already
// holds the lock, even shared, must not call it. Copies are appended to out, and the result is
// true when out has any entry.
bool cCstaCallContext::getCstaCallContextsForDevice(std::vector<cCstaCallContext>& out, const char* dn,
                                                    const char* ignoreCtxId)
{
    std::unique_lock<std::shared_mutex> lock(callctx::storeLock());
    walkDevice(dn, [&](const cCstaCallContext& c) {
        if (!same(c.m_cstaCtxId, ignoreCtxId))
            out.push_back(c);
        return false;
    });
    return !out.empty();
}

// Finds the contexts of a call across all devices, through the index by reported call id. It takes
// the lock exclusively, so the methods that use it, such as getPartnerCstaCallCtx, call it before
// taking any lock of their own.
bool cCstaCallContext::getCstaCallContextsForReportedCallId(std::vector<cCstaCallContext>& out, const char* rcidText,
                                                            const char* ignoreCtxId)
{
    std::unique_lock<std::shared_mutex> lock(callctx::storeLock());
    int n = 0;
    walk(callctx::index().byReportedId, rcidText != nullptr ? rcidText : "", [&](const cCstaCallContext& c) {
        if (!same(c.m_cstaCtxId, ignoreCtxId))
        {
            out.push_back(c);
            ++n;
        }
        return false;
    });
    CSTA_DET("getCstaCallContextByReportedCallId() returning %d contexts with reportedCstaCallId %s while ignoring %s",
             n, rcidText, ignoreCtxId != nullptr ? ignoreCtxId : "");
    // The count n covers only what this call added, while the result looks at the whole of out.
    // Entries from before make it true even when n is 0.
    return !out.empty();
}

// Narrower than the search above: both the device and the reported call id must match. Copies are
// appended to out, and finding none is not reported apart from out staying as it was.
void cCstaCallContext::getCstaCallContextsOfDeviceCall(std::vector<cCstaCallContext>& out, const char* dn,
                                                       const char* rcidText)
{
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    callctx::walkReportedId(dn != nullptr ? dn : "", rcidText != nullptr ? rcidText : "", [&](const cCstaCallContext& c) {
        out.push_back(c);
        return false;
    });
}

// The first context of the device in this call supplies the id, written as text. When the device
// is not in the call, out is not touched.
bool cCstaCallContext::getCstaReportedCallId(const char* uceCtxId, const char* dn, char (&out)[33])
{
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    bool found = false;
    callctx::walkCall(dn, uceCtxId != nullptr ? uceCtxId : "", [&](const cCstaCallContext& c) {
        found = true;
        reportedCallIdBinToString(c.m_reportedCallId, out);
        return true;
    });
    return found;
}

// The index narrows the search to the contexts listed under the ond, and CompareONDStrings then
// decides on each. The first one it accepts is copied; on -1 out is unchanged.
int cCstaCallContext::getONSFromOND(const char* ond, cCstaCallContext& out)
{
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    int rc = -1;
    walk(callctx::index().byOnd, ond != nullptr ? ond : "", [&](const cCstaCallContext& c) {
        if (!CompareONDStrings(c.m_onsDevice, ond))
            return false;
        out = c;
        rc = 0;
        return true;
    });
    return rc;
}

// A plain search of the list, whose cost grows with its length. cDevStateList uses it only while
// the list is short.
bool cCstaCallContext::isReportedCallIdInDevStates(const std::string& text, const tDevStates& states)
{
    for (const auto& [rcid, state] : states)
        if (rcid == text)
            return true;
    return false;
}

// ---- searches with rules -------------------------------------------------------------------------

int cCstaCallContext::getCstaCallContextID(const char* uceCtxId, const char* dn, char (&out)[17],
                                           const int32_t* wantedSide, const char* keyId)
{
    // First looks for the device's context in the call, then, when a side is wanted, makes sure
    // that the answer is right for that side. With a wanted side dn must not be null, as it is
    // searched and extended below.
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    int rc = -1;
    traceFirst(dn);
    const cCstaCallContext* last = lastOf(dn);
    // The side of the device's last context in index order, whichever call that context belongs
    // to; -1 when the device has none.
    const int32_t lastSide = last != nullptr ? last->m_callSide : -1;
    // The device's context on the wanted side of this call, when it has one.
    char onSide[17] = {};
    callctx::walkCall(dn, uceCtxId != nullptr ? uceCtxId : "", [&](const cCstaCallContext& c) {
        const bool keyFits = keyId != nullptr ? same(c.m_keyId, keyId) : fitsWithoutKey(c);
        // The walk goes on after a match, so when several contexts fit, the last one stays in out.
        // The last one on the wanted side is kept apart in onSide for the choice made below.
        if (keyFits)
        {
            CstaCopyText(out, sizeof out, c.m_cstaCtxId);
            CSTA_DET("found matching uceCtxStr");
            rc = 0;
            if (wantedSide != nullptr && c.m_callSide == *wantedSide)
                CstaCopyText(onSide, sizeof onSide, c.m_cstaCtxId);
        }
        return false;
    });
    // The first answer stands when no side is wanted, when the DN already contains a 'b', or when
    // the device's last context is on the wanted side. Example: wanted side 2, this call's context
    // on side 2, last context on side 1 for another call. rc is 0 but 1 differs from 2, so the
    // code goes on and returns onSide.
    if (wantedSide == nullptr || std::strchr(dn, 'b') != nullptr || (rc == 0 && lastSide == *wantedSide))
        return rc;
    // The device's latest context is of another call (a device with two
    // calls, on different sides): its context on the wanted side of this one.
    if (onSide[0] != '\0')
    {
        CstaCopyText(out, sizeof out, onSide);
        return 0;
    }
    // A self call: the wanted side may be the B side kept under "DN b".
    rc = -1;
    // The reset of rc above matters: a context on the other side may have set it to 0, and that
    // must not count as success here. Under the "b" key only the call and the side are compared,
    // not the key id. After -1 the content of out has no meaning, since the first walk may have
    // written to it.
    callctx::walkCall(std::string(dn) + "b", uceCtxId != nullptr ? uceCtxId : "", [&](const cCstaCallContext& c) {
        CSTA_DET("checking b appended cstaCtxId %s uceCtx %s for device %s where contextDN is %s", c.m_cstaCtxId,
                 c.m_uceCallContextId, dn, c.m_deviceDN);
        if (c.m_callSide != *wantedSide)
            return false;
        CstaCopyText(out, sizeof out, c.m_cstaCtxId);
        rc = 0;
        return true;
    });
    return rc;
}

// Finds the device's first context for a reported call id that also fits the ond and the key. out
// is cleared before anything else, so each failing path leaves it empty.
int cCstaCallContext::getCstaCallContextIDFromReportedID(const unsigned char* rcid, const char* dn, char (&out)[17],
                                                         const char* ond, const char* keyId, bool anyKey)
{
    std::memset(out, 0, sizeof out);
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    int rc = -1;
    if (rcid == nullptr)
        return rc;
    traceFirst(dn);
    callctx::walkReportedId(dn, callctx::reportedIdText(rcid), [&](const cCstaCallContext& c) {
        // A given keyId must be equal; without one the rule for unkeyed searches applies. anyKey
        // widens either case to each context that has a key. Example: for keyId 3 with anyKey set,
        // a context on key 5 fits, but one without a key does not.
        const bool keyFits = (keyId != nullptr && same(c.m_keyId, keyId)) || (keyId == nullptr && fitsWithoutKey(c)) ||
                             (anyKey && c.m_keyId[0] != '\0');
        // The index was searched by the text of the id; the binary bytes are compared here as
        // well. A null ond puts no condition on the context.
        if (!sameRcid(c, rcid) || (ond != nullptr && !CompareONDStrings(c.m_onsDevice, ond)) || !keyFits)
            return false;
        CstaCopyText(out, sizeof out, c.m_cstaCtxId);
        CSTA_DET("getCstaCallContextIDFromReportedID: matched on cstaCtxId %s", out);
        rc = 0;
        return true;
    });
    return rc;
}

// Turns the text into the 16-byte form and leaves the rest to the overload above, which takes the
// lock.
int cCstaCallContext::getCstaCallContextIDFromReportedID(const char* rcidText, const char* dn, char (&out)[17],
                                                         const char* ond, const char* keyId, bool anyKey)
{
    unsigned char rcid[16];
    reportedCallIdStringToBin(rcidText, rcid);
    return getCstaCallContextIDFromReportedID(rcid, dn, out, ond, keyId, anyKey);
}

int cCstaCallContext::getOtherCstaCtx(const char* dn, const char* currentUceCtxId, cCstaCallContext& out)
{
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    // Only a device with exactly two active contexts has an other one: the
    // device's counts tell, and only then are the two looked for.
    const auto& devices = callctx::index().devices;
    const auto device = devices.find(std::string_view(dn != nullptr ? dn : ""));
    // Inactive contexts are subtracted from the device's total. With 3 contexts of which 1 is
    // inactive the result is 2 and the search goes on; with 3 active ones it stops with -1.
    const std::size_t activeCount =
        device != devices.end() ? static_cast<std::size_t>(device->second.count - device->second.inactive) : 0;
    // These point into the store and stay valid only because the lock is held to the end of the
    // method. What the caller gets is copied into out.
    const cCstaCallContext* active[2] = {};
    std::size_t seen = 0;
    if (activeCount == 2)
        walkDevice(dn, [&](const cCstaCallContext& c) {
            if (!inactiveSba(c))
                active[seen++] = &c;
            // Ending the walk at the second active context keeps seen within the two places of the
            // array.
            return seen == 2;
        });
    if (activeCount != 2 || seen != 2)
    {
        CSTA_DET("getOtherCstaCtx: checking currentUceCtx aborted numcontexts is %zu", activeCount);
        return -1;
    }
    int rc = -1;
    // Takes the first of the two that belongs to a call other than the current one. When both are
    // in the current call, rc stays -1.
    for (const cCstaCallContext* c : active)
        if (!same(c->m_uceCallContextId, currentUceCtxId))
        {
            out = *c;
            rc = 0;
            break;
        }
    // The B side of a self call is kept under the DN with "b" appended. When that context is in
    // the same call as the one chosen, it is handed out in its place.
    const cCstaCallContext* b = callctx::firstUnder(std::string(dn) + "b");
    if (b != nullptr && same(b->m_uceCallContextId, out.m_uceCallContextId))
    {
        CSTA_DET("found b appended context as partner");
        out = *b;
    }
    CSTA_DET("getOtherCstaCtx returning cstaCtxId %s with uceCtx %s", out.m_cstaCtxId, out.m_uceCallContextId);
    return rc;
}

// Tries two ways in order: first the device's context in the partner's call, then a context of the
// device that names the partner as its called or calling device. The second is tried only when the
// first gives nothing.
int cCstaCallContext::getCstaCtxFromPartnerDevice(const char* partnerDev, const char* partnerUceCtxId, const char* dn,
                                                  cCstaCallContext& out, const char* keyId)
{
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    int rc = -1;
    auto take = [&](const cCstaCallContext& c) {
        out = c;
        rc = 0;
        return true;
    };
    callctx::walkCall(dn, partnerUceCtxId != nullptr ? partnerUceCtxId : "", [&](const cCstaCallContext& c) {
        // Without a key id this first pass leaves out inactive shared lines. The second pass below
        // has no such condition.
        const bool keyFits = keyId != nullptr ? same(c.m_keyId, keyId) : !inactiveSba(c);
        return keyFits && take(c);
    });
    if (rc == 0)
        return rc;
    walkDevice(dn, [&](const cCstaCallContext& c) {
        const bool partner = same(c.m_calledDeviceDN, partnerDev) || same(c.m_callingDeviceDN, partnerDev);
        // The order of the conditions matters: take copies into out and sets rc, so it must come
        // last and run only once the others hold.
        return partner && (keyId == nullptr || same(c.m_keyId, keyId)) && take(c);
    });
    return rc;
}

// Appends each of the device's contexts with the reported call id. partnerDev plays a part only
// when there are none; then the contexts that name it as called or calling device are taken
// instead.
int cCstaCallContext::getCstaCtxsFromPartnerDevice(const char* dn, const char* rcidText, const char* partnerDev,
                                                   std::vector<cCstaCallContext>& out)
{
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    bool any = false;
    callctx::walkReportedId(dn, rcidText != nullptr ? rcidText : "", [&](const cCstaCallContext& c) {
        CSTA_DET("Matched context!");
        out.push_back(c);
        any = true;
        return false;
    });
    if (!any)
        walkDevice(dn, [&](const cCstaCallContext& c) {
            if (same(c.m_calledDeviceDN, partnerDev) || same(c.m_callingDeviceDN, partnerDev))
            {
                out.push_back(c);
                any = true;
            }
            return false;
        });
    return any ? 0 : -1;
}

// Finds the context of the same reported call at another device. Bridged contexts are passed over,
// and a secondary line of a keyset is the answer only when nothing better exists.
bool cCstaCallContext::getPartnerCstaCallCtx(const char* dn, const unsigned char* rcid, cCstaCallContext& out)
{
    std::vector<cCstaCallContext> all;
    getCstaCallContextsForReportedCallId(all, callctx::reportedIdText(rcid).c_str(), nullptr);
    // Points into the local vector of copies, which does not change after it is filled, so the
    // pointer is good until the method returns.
    const cCstaCallContext* secondary = nullptr;
    for (const cCstaCallContext& c : all)
    {
        if (same(c.m_deviceDN, dn) || bridged(c))
            continue;
        // A context that is not a secondary line ends the search at once, even after a secondary
        // one was seen. For the order secondary, secondary, other, the third is returned; with
        // only the first two, the first.
        if ((c.m_flags & CCFLAG_KEYSET_SECONDARYLINE) == 0)
        {
            out = c;
            CSTA_DET("getPartnerCstaCallCtx() found partner CstaCallCtx = %s with DeviceDN: %s", c.m_cstaCtxId,
                     c.m_deviceDN);
            return true;
        }
        if (secondary == nullptr)
            secondary = &c;
    }
    if (secondary == nullptr)
        return false;
    out = *secondary;
    CSTA_DET("getPartnerCstaCallCtx() found partner CstaCallCtx = %s with DeviceDN: %s (secondary line)",
             out.m_cstaCtxId, out.m_deviceDN);
    return true;
}

// Keeps the contexts of the reported call that are at this device, in exactly the given state, and
// not the ignored one.
bool cCstaCallContext::getCstaSpecificStateCallCtxs(const char* dn, const unsigned char* rcid,
                                                    std::vector<cCstaCallContext>& out, int32_t state,
                                                    const char* ignoreCtxId)
{
    return collectByRcid(rcid, out, [&](const cCstaCallContext& c) {
        const bool keep = same(c.m_deviceDN, dn) && !same(c.m_cstaCtxId, ignoreCtxId) && c.m_connectionState == state;
        if (keep)
            CSTA_DET("getCstaSpecificStateCallCtxs() found ctx = %s at state = %d with DeviceDN/KeyID: %s/%s",
                     c.m_cstaCtxId, state, c.m_deviceDN, c.m_keyId);
        return keep;
    });
}

bool cCstaCallContext::getCstaBridgedCallCtxs(const char* dn, const unsigned char* rcid,
                                              std::vector<cCstaCallContext>& out)
{
    return collectByRcid(rcid, out, [&](const cCstaCallContext& c) { return same(c.m_deviceDN, dn) && bridged(c); });
}

// Takes the device's contexts in the call whatever their state. A null ignoreKeyId leaves out no
// key, while a given one drops the contexts on that key, such as the one the caller is already
// dealing with.
bool cCstaCallContext::getCstaAllDNCallCtxsForRepCallID(const char* dn, const unsigned char* rcid,
                                                        std::vector<cCstaCallContext>& out, const char* ignoreCtxId,
                                                        const char* ignoreKeyId)
{
    return collectByRcid(rcid, out, [&](const cCstaCallContext& c) {
        return same(c.m_deviceDN, dn) && !same(c.m_cstaCtxId, ignoreCtxId) &&
               (ignoreKeyId == nullptr || !same(c.m_keyId, ignoreKeyId));
    });
}

// ---- other calls of a device ---------------------------------------------------------------------

int cCstaCallContext::getOtherCallRecordsList(const cCstaCallContext* ctx, std::vector<std::string>& ids,
                                              bool ignoreAddress, const unsigned char* rcid)
{
    // The list is replaced only when the device is known.
    std::vector<std::string> found;
    // The ids are gathered in a list of their own and moved over only on 0. A call with an
    // external OND but no consultation bit also gives 0, so in that case ids becomes empty.
    const int rc = visitOtherCallRecords(ctx, ignoreAddress, rcid, [&](const cCstaCallContext& po) {
        found.emplace_back(po.m_cstaCtxId);
        return false;
    });
    if (rc == 0)
        ids = std::move(found);
    return rc;
}

// Calls f with each other context of ctx's device that passes the rules below; f ends the walk by
// giving true. f runs with the store lock held, so it must not call anything that takes that lock,
// and must copy whatever it wants to keep.
int cCstaCallContext::visitOtherCallRecords(const cCstaCallContext* ctx, bool ignoreAddress, const unsigned char* rcid,
                                            const std::function<bool(const cCstaCallContext&)>& f)
{
    if (ctx == nullptr)
        return -1;
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    if (!hasDevice(ctx->m_deviceDN))
        return -1;
    // There are three cases. With the consultation bit, only others that have it too are visited;
    // with an external OND and no such bit, none are; with neither flag, this sets no limit.
    const bool consultation = (ctx->m_flags & CCFLAG_EXT_OND_CONSULTATION) != 0;
    if ((ctx->m_flags & CCFLAG_EXT_OND) != 0 && !consultation)
    {
        CSTA_DET("getOtherCallRecordsList : returning no other calls because external OND does not have "
                 "Consultation bit set");
        return 0;
    }
    if (consultation)
        CSTA_DET("getOtherCallRecordsList : only returning calls with external OND Consultation");
    walkDevice(ctx->m_deviceDN, [&](const cCstaCallContext& po) {
        if (same(po.m_cstaCtxId, ctx->m_cstaCtxId) || !same(po.m_onsDevice, ctx->m_onsDevice))
            return false;
        if (consultation && (po.m_flags & CCFLAG_EXT_OND_CONSULTATION) == 0)
            return false;
        // Address and port must both be equal to those of ctx, unless the caller asks for them to
        // be ignored.
        if (!ignoreAddress &&
            (!same(po.m_contactIPAddress, ctx->m_contactIPAddress) || po.m_contactPort != ctx->m_contactPort))
            return false;
        // A given reported call id names the call to leave out, so what remains are the device's
        // other calls.
        if (rcid != nullptr && sameRcid(po, rcid))
            return false;
        // Reached with the address compared, this means that neither ctx nor po has a contact.
        // Such a match says little, so an inactive shared line is then dropped. One that has a
        // contact is still visited.
        const bool noAddress = po.m_contactIPAddress[0] == '\0' && po.m_contactPort == 0;
        if (rcid == nullptr && !ignoreAddress && noAddress && inactiveSba(po))
            return false;
        return f(po);
    });
    return 0;
}

// Hands out whole copies instead of ids, and uses the simpler visitor below. Copies are appended;
// earlier entries in out stay.
int cCstaCallContext::getOtherCallRecordsList(const cCstaCallContext* ctx, std::vector<cCstaCallContext>& out,
                                              bool any)
{
    return visitOtherCallRecords(ctx, any, [&](const cCstaCallContext& po) {
        out.push_back(po);
        return false;
    });
}

// Unlike the overload above, this looks at no OND flags and gives 0 also for a device without
// contexts. With any set, the ONS device, address and port are all ignored, and only ctx itself is
// left out. f runs under the store lock here too.
int cCstaCallContext::visitOtherCallRecords(const cCstaCallContext* ctx, bool any,
                                            const std::function<bool(const cCstaCallContext&)>& f)
{
    if (ctx == nullptr)
        return -1;
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    walkDevice(ctx->m_deviceDN, [&](const cCstaCallContext& po) {
        if (same(po.m_cstaCtxId, ctx->m_cstaCtxId))
            return false;
        if (any || (same(po.m_onsDevice, ctx->m_onsDevice) && same(po.m_contactIPAddress, ctx->m_contactIPAddress) &&
                    po.m_contactPort == ctx->m_contactPort))
            return f(po);
        return false;
    });
    return 0;
}

bool cCstaCallContext::isOtherCallRecordForDnPresent(const cCstaCallContext* ctx, bool ignoreAddress,
                                                     const unsigned char* rcid)
{
    // An id whose first byte is 0 counts as not given, and is passed on as null so that it leaves
    // out no call.
    const bool haveRcid = rcid != nullptr && rcid[0] != 0;
    if (ctx == nullptr || (!ignoreAddress && !haveRcid))
    {
        CSTA_WRN("isOtherCallRecordForDnPresent cannot check for other ctxs");
        return false;
    }
    // The visitor stops at the first context it is given, as one is enough. When the visit fails
    // with -1, found simply stays false.
    bool found = false;
    visitOtherCallRecords(ctx, ignoreAddress, haveRcid ? rcid : nullptr, [&](const cCstaCallContext&) {
        found = true;
        return true;
    });
    CSTA_DET("isOtherCallRecordForDnPresent %s", found ? "at least one ctx is found" : "no other ctx is found");
    return found;
}

// ---- the device's other calls, without a walk of them --------------------------------------------

bool cCstaCallContext::getLatestOtherContact(const cCstaCallContext* ctx, std::string& address, uint16_t& port)
{
    // Finds the contact of the latest other context from the leg groups, looking at only a few
    // members of each. address and port are written only when the result is true.
    if (ctx == nullptr)
        return false;
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    const auto& devices = callctx::index().devices;
    const auto device = devices.find(std::string_view(ctx->m_deviceDN));
    if (device == devices.end())
        return false;
    // The members of a leg group share its contact address: the latest of
    // each group with one, past ctx and inactive shared lines, and the
    // latest of those.
    uint64_t latest = 0;
    const cCstaCallContext* found = nullptr;
    for (const callctx::sLegGroup& g : device->second.groups)
    {
        if (g.contact.empty())
            continue;
        // Members are ordered by sequence number and read from the highest down, until one
        // qualifies or the rest cannot beat the latest so far. Example: group one holds 3 and 9,
        // group two 5 and 7, and ctx is 9. Group one gives 3, then group two gives 7, which is the
        // answer.
        for (auto it = g.members.rbegin(); it != g.members.rend() && (found == nullptr || it->first > latest); ++it)
        {
            const cCstaCallContext& c = *it->second;
            if (same(c.m_cstaCtxId, ctx->m_cstaCtxId) || inactiveSba(c))
                continue;
            latest = it->first;
            found = &c;
            break;
        }
    }
    if (found == nullptr)
        return false;
    address = found->m_contactIPAddress;
    port = found->m_contactPort;
    return true;
}

// Reads only the device's list of flagged contexts, which is why bits outside kIndexedFlags, or no
// bits at all, are refused with -1. A device without contexts gives 0 and adds nothing.
int cCstaCallContext::getOtherCallRecordsFlagged(const cCstaCallContext* ctx, int32_t bits, eOthersTaken taken,
                                                 std::vector<std::string>& ids, std::size_t most)
{
    if (ctx == nullptr || bits == 0 || (bits & ~kIndexedFlags) != 0)
        return -1;
    const auto isTaken = [&](const cCstaCallContext& c) {
        switch (taken)
        {
        case OTHERS_ALL: return true;
        case OTHERS_ACTIVE: return !inactiveSba(c);
        case OTHERS_AT_CONTACT:
            return same(c.m_onsDevice, ctx->m_onsDevice) && same(c.m_contactIPAddress, ctx->m_contactIPAddress) &&
                   c.m_contactPort == ctx->m_contactPort;
        }
        return false;
    };
    // The limit applies to what this call adds. With 3 ids already there and most at 2, the list
    // ends with at most 5.
    const std::size_t before = ids.size();
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    const auto& devices = callctx::index().devices;
    const auto device = devices.find(std::string_view(ctx->m_deviceDN));
    if (device == devices.end())
        return 0;
    for (const auto& [seq, c] : device->second.flagged)
    {
        if (ids.size() - before >= most)
            break;
        // All the wanted bits must be set, unlike in getCstaContextWithFlag where one is enough.
        // For bits 6, a context with flags 2 is passed over.
        if ((c->m_flags & bits) != bits || same(c->m_cstaCtxId, ctx->m_cstaCtxId) || !isTaken(*c))
            continue;
        ids.emplace_back(c->m_cstaCtxId);
    }
    return 0;
}

// Copies the device's other contexts that have a request pending, from the list kept for them.
// OTHERS_ACTIVE is not supported here and gives -1; the remaining choices are all of them or those
// at ctx's contact.
int cCstaCallContext::getOtherCallRecordsPending(const cCstaCallContext* ctx, eOthersTaken taken,
                                                 std::vector<cCstaCallContext>& out)
{
    if (ctx == nullptr || taken == OTHERS_ACTIVE)
        return -1;
    const bool any = taken == OTHERS_ALL;
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    const auto& devices = callctx::index().devices;
    const auto device = devices.find(std::string_view(ctx->m_deviceDN));
    if (device == devices.end())
        return 0;
    for (const auto& [seq, c] : device->second.pending)
        if (!same(c->m_cstaCtxId, ctx->m_cstaCtxId) &&
            (any || (same(c->m_onsDevice, ctx->m_onsDevice) && same(c->m_contactIPAddress, ctx->m_contactIPAddress) &&
                     c->m_contactPort == ctx->m_contactPort)))
            out.push_back(*c);
    return 0;
}

// Appends the id of each context the device has in the call. The ids are copied under the lock, so
// they can be used after it is released, though a context may be gone by then.
void cCstaCallContext::getCstaContextIdsInCall(const char* dn, const char* uceCtxId, std::vector<std::string>& ids)
{
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    callctx::walkCall(dn != nullptr ? dn : "", uceCtxId != nullptr ? uceCtxId : "", [&](const cCstaCallContext& c) {
        ids.emplace_back(c.m_cstaCtxId);
        return false;
    });
}

// Gives the first context that ctx's device has in the given call, other than ctx itself. uceCtxId
// need not be the call of ctx, and out is written only on true.
bool cCstaCallContext::getOtherCallRecordInCall(const cCstaCallContext* ctx, const char* uceCtxId,
                                                cCstaCallContext& out)
{
    if (ctx == nullptr)
        return false;
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    bool found = false;
    callctx::walkCall(ctx->m_deviceDN, uceCtxId != nullptr ? uceCtxId : "", [&](const cCstaCallContext& c) {
        if (same(c.m_cstaCtxId, ctx->m_cstaCtxId))
            return false;
        out = c;
        found = true;
        return true;
    });
    return found;
}

namespace callctx_lookup
{
// How many of the device's contexts other than ctx the count of the device
// (and the mark of each context) stand for (lock held).
template <class Count, class Mark>
int othersCounted(const cCstaCallContext& ctx, Count count, Mark mark)
{
    auto& idx = callctx::index();
    const auto device = idx.devices.find(std::string_view(ctx.m_deviceDN));
    if (device == idx.devices.end())
        return 0;
    // The stored count covers all contexts of the device, ctx included, so ctx has to be taken off
    // when it was counted.
    int others = count(device->second);
    // ctx counts itself when it is one of the device's contexts.
    const auto own = idx.byId.find(std::string_view(ctx.m_cstaCtxId));
    if (own != idx.byId.end())
    {
        const auto as = idx.indexedAs.find(own->second);
        // What counts is how the store indexed the context, not what the caller's copy says, since
        // the copy may be older. It is subtracted only if indexed under this device and marked.
        // Example: a count of 2 with ctx marked gives 1; with ctx unmarked it stays 2.
        if (as != idx.indexedAs.end() && as->second.key == ctx.m_deviceDN && mark(as->second))
            --others;
    }
    return others;
}
} // namespace callctx_lookup

// Answers from the device's count, so its cost does not grow with the number of contexts. The
// count and the mark passed on must be the same property, here alertingFree, or the subtraction
// would be wrong.
bool cCstaCallContext::isOtherCallAlerting(const cCstaCallContext* ctx)
{
    if (ctx == nullptr)
        return false;
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    return othersCounted(
               *ctx, [](const callctx::sDeviceCalls& d) { return d.alertingFree; },
               [](const callctx::sIndexedAs& as) { return as.alertingFree; }) > 0;
}

// Works as isOtherCallAlerting does, with the isolated count and mark. isAnyIsolatedCallOnDn
// differs in that it includes the device's own context.
bool cCstaCallContext::isOtherCallIsolated(const cCstaCallContext* ctx)
{
    if (ctx == nullptr)
        return false;
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    return othersCounted(
               *ctx, [](const callctx::sDeviceCalls& d) { return d.isolated; },
               [](const callctx::sIndexedAs& as) { return as.isolated; }) > 0;
}

// ---- device states -------------------------------------------------------------------------------

int cCstaCallContext::getConnectionState(const char* dn, tDevStates& out, const char* ond, const char* contactAddr,
                                         uint16_t port, const char* currentCtxId, const char* keyId)
{
    int32_t currentFlags = 0;
    // Read before the lock below is taken, so the flags belong to a slightly earlier moment than
    // the walk. The variable starts at 0, which means no limit to consultation calls.
    getCstaFlag(currentCtxId, currentFlags);
    const bool consultationOnly = (currentFlags & CCFLAG_EXT_OND_CONSULTATION) != 0;
    if (consultationOnly)
        CSTA_DET("getConnectionState : only returning calls with external OND Consultation");
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    // This comes before the list is cleared: for a device without contexts the result is -1 and
    // out keeps its old content.
    if (!hasDevice(dn))
        return -1;
    cDevStateList states(out);
    states.clear();
    walkDevice(dn, [&](const cCstaCallContext& c) {
        traceContext(dn, c);
        // This test stands ahead of the filters, so the current context is reported even if it is
        // isolated or inactive. The states gathered so far are dropped and the walk ends, which
        // leaves exactly one entry.
        if (same(c.m_cstaCtxId, currentCtxId) && (c.m_flags & CCFLAG_EXT_OND) != 0 &&
            (c.m_flags & CCFLAG_EXT_OND_CONSULTATION) == 0)
        {
            CSTA_DET("getConnectionState: only returning CstaCallContext %s because external OND does not have "
                     "Consultation bit set for device %s in state %d",
                     c.m_cstaCtxId, dn, c.m_connectionState);
            states.clear();
            states.add(c);
            return true;
        }
        // Inactive shared lines are hidden only from a general query. A caller that names a key, a
        // contact or a port gets them too.
        if (keyId == nullptr && contactAddr == nullptr && port == 0 && inactiveSba(c))
        {
            CSTA_DET("getConnectionState : call context %s is inactive sba, not return it", c.m_cstaCtxId);
            return false;
        }
        if ((c.m_flags & CCFLAG_ISOLATED_CALL_LEG) != 0)
        {
            CSTA_DET("getConnectionState : call context %s has been isolated, not return it", c.m_cstaCtxId);
            return false;
        }
        // A null ond, keyId or contactAddr sets no condition. The port is compared only together
        // with an address.
        const bool qualifies = (!consultationOnly || (c.m_flags & CCFLAG_EXT_OND_CONSULTATION) != 0) &&
                               (ond == nullptr || CompareONDStrings(c.m_onsDevice, ond)) &&
                               (keyId == nullptr || same(c.m_keyId, keyId)) &&
                               (contactAddr == nullptr ||
                                (same(c.m_contactIPAddress, contactAddr) && c.m_contactPort == port));
        if (qualifies)
            states.add(c);
        return false;
    });
    return 0;
}

// Sorts the device's calls by medium into three lists. Unlike getConnectionState it clears them
// before the device is looked up, so they are empty on -1.
int cCstaCallContext::getAllMediaCallStates(const char* dn, tDevStates& audio, tDevStates& video, tDevStates& message)
{
    audio.clear();
    video.clear();
    message.clear();
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    if (!hasDevice(dn))
        return -1;
    // Each list keeps track of its own ids, so one call can appear in several lists, but only once
    // in each.
    cDevStateList audioStates(audio);
    cDevStateList videoStates(video);
    cDevStateList messageStates(message);
    walkDevice(dn, [&](const cCstaCallContext& c) {
        if (inactiveSba(c))
            return false;
        // A media type of 0 counts as audio. The tests are independent bits: a type of 0x3 goes to
        // both audio and video, and 0x24 goes once to the messages.
        if (c.m_mediaType == 0 || (c.m_mediaType & 0x1) != 0)
            audioStates.add(c);
        if ((c.m_mediaType & 0x2) != 0)
            videoStates.add(c);
        if ((c.m_mediaType & (0x4 | 0x20)) != 0)
            messageStates.add(c);
        return false;
    });
    return 0;
}

// 0 means yes; -1 means either no or that the context is unknown.
int cCstaCallContext::isPartnerDeviceInOfferedState(const char* ctxId)
{
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    const cCstaCallContext* own = callctx::find(ctxId);
    if (own == nullptr)
        return -1;
    // Goes through all contexts of the store, not just those of one device, until one of the same
    // reported call is in state 7. The shared lock is held throughout, so changes to the store
    // wait.
    for (const auto& [id, c] : callctx::index().byId)
        if (c != own && std::memcmp(c->m_reportedCallId, own->m_reportedCallId, 17) == 0 && c->m_connectionState == 7)
            return 0;
    return -1;
}

// As above, 0 means yes and -1 means no or an unknown context. It reads the index by ONS call id,
// so it looks only at contexts tied to this call.
int cCstaCallContext::isPartnerDeviceInExternalONDConsultation(const char* ctxId)
{
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    const cCstaCallContext* own = callctx::find(ctxId);
    if (own == nullptr)
        return -1;
    int rc = -1;
    const int32_t both = CCFLAG_EXT_OND | CCFLAG_EXT_OND_CONSULTATION;
    char rcid[33];
    reportedCallIdBinToString(own->m_reportedCallId, rcid);
    // The index is keyed by text, hence the conversion of the binary id first. A match needs both
    // flags together and state 5 or 9, and the walk ends at the first.
    walk(callctx::index().byOnsCallId, std::string_view(rcid), [&](const cCstaCallContext& c) {
        if (&c != own && (c.m_flags & both) == both && (c.m_connectionState == 5 || c.m_connectionState == 9))
            rc = 0;
        return rc == 0;
    });
    return rc;
}

// Returns 1, not -1, when nothing is found. count starts again from 0 while out is only appended
// to, so the two agree only if the caller passes an empty list.
int cCstaCallContext::getOnsCallContextListForCallId(const char* rcidText, std::vector<cCstaCallContext>& out,
                                                     int32_t& count)
{
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    count = 0;
    walk(callctx::index().byOnsCallId, rcidText != nullptr ? rcidText : "", [&](const cCstaCallContext& c) {
        ++count;
        CSTA_DET("(%d)For reportedCallId %s found call context record ctxid(%s) with ond(%s)", count, rcidText,
                 c.m_cstaCtxId, c.m_onsDevice);
        out.push_back(c);
        return false;
    });
    if (count == 0)
    {
        CSTA_DET("OBJECT NOT FOUND, getOnsCallContextListForCallId");
        return 1;
    }
    return 0;
}

// The short form, for callers that want only the answer: no audit is sent and bridged contexts
// count as calls. The two locals exist because the full form returns values through references.
bool cCstaCallContext::deviceDNHasCalls(const char* dn, const char* ignoreCtxId, const char* keyId)
{
    bool keyMismatch = false;
    bool auditSent = false;
    return deviceDNHasCalls(dn, ignoreCtxId, false, auditSent, keyMismatch, keyId, false);
}

// Tells whether the device has a call that counts, and can send an audit for the first one found.
// keyMismatch is only ever set to true and auditSent is written only when an audit is tried, so
// the caller must set both beforehand.
bool cCstaCallContext::deviceDNHasCalls(const char* dn, const char* ignoreCtxId, bool sendAudit, bool& auditSent,
                                        bool& keyMismatch, const char* keyId, bool skipBridged)
{
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    bool found = false;
    // The call found is copied only for its audit.
    cCstaCallContext answer(cCstaCallContext::NO_ID);
    walkDevice(dn, [&](const cCstaCallContext& c) {
        // Contexts with an ONS device do not count as calls of the device itself, and bridged ones
        // are passed over only on request.
        if (same(c.m_cstaCtxId, ignoreCtxId) || c.m_onsDevice[0] != '\0' || (skipBridged && bridged(c)))
            return false;
        // A B side in state 4 has failed and must not make the device look busy.
        if (c.m_callSide == CALL_SIDE_B && c.m_connectionState == 4)
        {
            CSTA_DET("deviceDNHasCalls IGNORING ctxId %s uceCtx %s for device %s in BSIDE FAILED", c.m_cstaCtxId,
                     c.m_uceCallContextId, dn);
            return false;
        }
        if (keyId != nullptr && !same(c.m_keyId, keyId))
        {
            // Set for each call on another key, while the search goes on. It can therefore be true
            // together with a true result, when a later context is on the wanted key.
            keyMismatch = true;
            CSTA_DET("deviceDNHasCalls IGNORING ctxId %s uceCtx %s for device %s because keyid=%s and po->keyid=%s",
                     c.m_cstaCtxId, c.m_uceCallContextId, dn, keyId, c.m_keyId);
            return false;
        }
        CSTA_DET("deviceDNHasCalls found, ctxId %s uceCtx %s for device %s in state %d, %s AREUTHERE", c.m_cstaCtxId,
                 c.m_uceCallContextId, dn, c.m_connectionState, sendAudit ? "sending" : "not sending");
        if (sendAudit)
            answer = c;
        found = true;
        return true;
    });
    // The lock is released before the request goes out, so that sending does not hold up the
    // store. That is why the context was copied into answer: the stored one may change or vanish
    // from here on.
    lock.unlock();
    if (found && sendAudit)
        auditSent = cCtigateUceRequest::sendAreUThere(answer, false, false);
    return found;
}

// ---- pending requests ----------------------------------------------------------------------------

int cCstaCallContext::checkForPendingRequest(const char* ctxId, ePendingKind kind, const char* invokeId,
                                             int32_t connHdl)
{
    // Decides what to do with a new request while others are pending. 0 lets it through, 1 marks a
    // repeat that is ignored, 2 rejects it, and 4 or 5 tells that it takes the place of the
    // pending one. A context that cannot be read gives 2.
    cCstaCallContext ctx(cCstaCallContext::NO_ID);
    if (getCstaCallContextFromSharedMemory(ctxId, ctx) != 0)
        return 2;
    const bool pending = ctx.m_invokeID[0] != '\0';
    // Worked out once for the kinds that may supersede a pending request; the flag on the context
    // selects 4 over 5.
    const int supersede = (ctx.m_flags & CCFLAG_SUPERSEDE_PENDING) != 0 ? 4 : 5;
    switch (kind)
    {
    // Clearing is never refused on account of a pending request: the result is 0, 4 or 5.
    case PENDING_KIND_CLEAR_CONNECTION:
        return pending ? supersede : 0;
    case PENDING_KIND_DEFLECT_CALL:
        // Deflecting supersedes only a pending accept from the same connection. Any other pending
        // request goes through the general check at the end.
        if (pending && ctx.m_cstaRequestType == REQUEST_TYPE_ACCEPT_CALL && ctx.m_connHdl == connHdl)
            return supersede;
        break;
    case PENDING_KIND_CONSULTATION_CALL:
    case PENDING_KIND_JOIN_CALL:
    case PENDING_KIND_MAKE_CALL:
    {
        // Only the device's other calls at the contact with a request
        // pending count: the store keeps those per device.
        std::vector<cCstaCallContext> others;
        // The result is a list of copies, so no store lock is held during the loop. ctx itself is
        // not in it, so a request pending on ctx does not affect these kinds.
        getOtherCallRecordsPending(&ctx, OTHERS_AT_CONTACT, others);
        int rc = 0;
        for (const cCstaCallContext& po : others)
        {
            if (po.m_invokeID[0] == '\0')
                continue;
            // Invoke id and connection must both be equal for a repeat, as another connection may
            // use the same invoke id for a request of its own.
            if (same(po.m_invokeID, invokeId) && po.m_connHdl == connHdl)
            {
                CSTA_DET("Call Control Request ignored as invokeID=%s from connHdl=%d is already used on ctxId=%s",
                         invokeId, connHdl, po.m_cstaCtxId);
                rc = 1;
            }
            else if (kind == PENDING_KIND_JOIN_CALL && po.m_cstaRequestType == REQUEST_TYPE_JOIN_CALL)
            {
                CSTA_DET("JoinCall Request while another JoinCall still pending for other cstaCtxId=%s, Allow new "
                         "JoinCall request",
                         po.m_cstaCtxId);
                // A pending join lets the new join through, but ends the loop with the result
                // reached so far. If the pending join comes first the result is 0; after another
                // context with a pending make call it is 2.
                return rc;
            }
            else
            {
                CSTA_DET("Call Control Request still pending for cstaCtxId=%s, Reject new Appl request invokeID=%s "
                         "from connHdl=%d",
                         po.m_cstaCtxId, invokeId, connHdl);
                // The last context looked at sets the result. A repeat followed by a different
                // pending request gives 2, and the other way round gives 1.
                rc = 2;
            }
        }
        return rc;
    }
    case PENDING_KIND_OTHER:
        break;
    }
    // Reached by PENDING_KIND_OTHER and by a deflect that did not supersede. From here only the
    // context's own request matters, not those of the device's other calls.
    if (!pending)
        return 0;
    // Only the invoke id is compared here, not the connection, unlike in the check of the other
    // calls above.
    if (same(ctx.m_invokeID, invokeId))
    {
        CSTA_DET("Call Control Request ignored as invokeID=%s is already used on m_cstaCtxId=%s", invokeId, ctxId);
        return 1;
    }
    CSTA_DET("Call Control Request still pending with invokeID=%s for m_cstaCtxId=%s, Reject new Appl request "
             "invokeID=%s",
             ctx.m_invokeID, ctxId, invokeId);
    return 2;
}
