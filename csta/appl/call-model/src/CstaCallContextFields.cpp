// The call-context store: setters and getters of single fields, each change
// in a local form and a replicating form.
#include "CstaCallContext.h"
#include "CstaCallContextIndex.h"
#include "CstaSysStatus.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaXml.h"

#include <cstring>
#include <mutex>


namespace callctx_fields
{
// Runs f on the stored record under the write lock. f gives 0 (changed),
// -5 or -6; a change gives 0 or -7 by the record's established flag.
template <class F>
int change(const char* ctxId, F f)
{
    // Held across the lookup, the change and the index refresh, so a reader under the shared lock
    // finds the record and its device entry in step. std::shared_mutex is not recursive: f must
    // not call a getter or setter of this store, which would lock it again on the same thread.
    std::unique_lock<std::shared_mutex> lock(callctx::storeLock());
    cCstaCallContext* c = callctx::find(ctxId);
    // An unknown id ends here, before f runs: no field is touched and the variables f would have
    // written keep their old values.
    if (c == nullptr)
        return -1;
    const int rc = f(*c);
    if (rc != -6) // nothing changed: the indexes stand
        callctx::refreshDeviceEntry(c);
    // A code other than 0 from f goes out unchanged, whatever the established flag says. Example:
    // setInt storing 5 over 3 gives 0 for an established call and -7 for one that is not. The 5 is
    // stored in both cases, but replicated() queues it just in the first.
    return rc != 0 ? rc : callctx::establishedResult(*c);
}

// As change, for the fields whose setter gives 0 whenever the id is known.
template <class F>
int store(const char* ctxId, F f)
{
    std::unique_lock<std::shared_mutex> lock(callctx::storeLock());
    cCstaCallContext* c = callctx::find(ctxId);
    if (c == nullptr)
        return -1;
    f(*c);
    // Refreshed on every call, since f returns nothing that could tell whether the value really
    // changed.
    callctx::refreshDeviceEntry(c);
    // No -7 from here: a change made through store counts as replicable even while the call is not
    // yet established.
    return 0;
}

// Runs f on the stored record under the shared lock, so several getters can run side by side. f
// must copy what it needs into the caller's variables, because a pointer into the record would
// outlive the lock. The established flag plays no part: the result is 0, or -1 for an unknown id.
template <class F>
int read(const char* ctxId, F f)
{
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    const cCstaCallContext* c = callctx::find(ctxId);
    if (c == nullptr)
        return -1;
    f(*c);
    return 0;
}

// Queues the change when the local form returned 0.
int replicated(int rc, int method, std::vector<sRemoteMethodPara> params)
{
    // The setter that produced rc has already released the store lock, so queue runs outside it.
    // With -1, -5, -6 or -7 nothing is queued: the partner hears neither of refusals nor of
    // changes to a call that is not yet established.
    if (rc == 0)
        callctx::queue(method, std::move(params));
    return rc;
}

// Shared body of the integer setters; the member pointer selects the field. A value equal to the
// stored one gives -6, which saves both the index refresh in change and a message to the partner.
int setInt(const char* ctxId, int32_t cCstaCallContext::*field, int32_t value)
{
    return change(ctxId, [&](cCstaCallContext& c) {
        if (c.*field == value)
            return -6;
        c.*field = value;
        return 0;
    });
}

// out is written just for a known id; with -1 the caller's variable keeps its old value, so the
// result must be looked at before out is used.
int getInt(const char* ctxId, int32_t cCstaCallContext::*field, int32_t& out)
{
    return read(ctxId, [&](const cCstaCallContext& c) { out = c.*field; });
}

// A null text counts as length 0 and so passes the length limits of the setters.
std::size_t textLength(const char* text)
{
    return text != nullptr ? std::strlen(text) : 0;
}

// A null text equals an empty field, in line with the replicating setters, which send "" for a
// null.
bool textEquals(const char* field, const char* text)
{
    return std::strcmp(field, text != nullptr ? text : "") == 0;
}

// The caller's buffer gets at most len - 1 characters and a NUL.
void copyOut(char* buf, std::size_t len, const char* field)
{
    // A null buffer or a zero length skips the copy, yet the getter around it still returns 0 for
    // a known id. A result of 0 alone therefore does not prove that the buffer was written.
    if (buf != nullptr && len > 0)
        CstaCopyText(buf, len, field);
}

// Moves a self call's B-side entry from "DN b" back to the plain DN before
// its calling or called DN changes (lock held).
void changeDeviceMapBAppended(cCstaCallContext& c)
{
    // One key can lead to several contexts, so the whole range is walked and the record's address,
    // not the key, picks the entry. With device DN "100" the range is that of "100b".
    auto& byDevice = callctx::index().byDevice;
    const std::string bKey = std::string(c.m_deviceDN) + "b";
    const auto range = byDevice.equal_range(bKey);
    for (auto it = range.first; it != range.second; ++it)
    {
        if (it->second != &c)
        {
            CSTA_DET("Found b-appended ctxId %s when looking for ctxId %s for %s", it->second->m_cstaCtxId,
                     c.m_cstaCtxId, bKey.c_str());
            continue;
        }
        CSTA_DET("Removing b-appended ctxId %s and putting back for %s", c.m_cstaCtxId, c.m_deviceDN);
        // After the erase the iterator must not be advanced again; the return below leaves the
        // loop in time.
        callctx::eraseDeviceEntry(it);
        callctx::addDeviceEntry(c.m_deviceDN, &c);
        // As the B side of a self call the record may have been kept out of this index by
        // setCstaReportedCallIdAsync. It becomes an ordinary context here, and without this entry
        // a lookup by its reported id could miss it.
        callctx::index().byReportedId.add(callctx::reportedIdText(c.m_reportedCallId), &c);
        c.m_flags2 &= ~CCFLAG2_SELF_CALL_BSIDE;
        return;
    }
}

// Shared body for the calling and the called DN. Unlike setInt it gives no -6 for an unchanged
// value, so setting the same DN again on an established call is replicated again.
int setPartyDN(const char* ctxId, const char* dn, bool calling)
{
    // 32 characters and the NUL fill the 33-byte buffers of the DN getters. A longer DN is refused
    // whole rather than stored in part, and before the lock is taken.
    if (textLength(dn) > 32)
        return -5;
    return change(ctxId, [&](cCstaCallContext& c) {
        CSTA_DET("%s to %s in context %s", calling ? "setCallingDevice" : "setCalledDevice", dn, ctxId);
        char* field = calling ? c.m_callingDeviceDN : c.m_calledDeviceDN;
        // Equal calling and called DNs mean a self call. Example: both are "100", the device DN is
        // "100" too, and the called DN becomes "200": a B-side entry moves from "100b" to "100",
        // while an A side has no such entry and nothing moves. The test must come before the copy,
        // as field still holds the old DN here.
        if (std::strcmp(c.m_callingDeviceDN, c.m_calledDeviceDN) == 0 && !textEquals(field, dn))
            changeDeviceMapBAppended(c);
        // The size of the calling field serves for both DNs, so the two arrays must be kept the
        // same size. The same pattern is used for the information and number fields in
        // setDeviceInfo.
        CstaCopyText(field, sizeof c.m_callingDeviceDN, dn);
        return 0;
    });
}

int setDeviceInfo(const char* ctxId, const char* info, bool calling)
{
    // Refused whole with -5, so that no shortened text is stored that might have lost the uid part
    // searched for below.
    if (textLength(info) > 356)
        return -5;
    return change(ctxId, [&](cCstaCallContext& c) {
        CSTA_DET("changing %s in context %s to %s", calling ? "callingDeviceInfo" : "calledDeviceInfo", ctxId, info);
        CstaCopyText(calling ? c.m_callingDeviceInfo : c.m_calledDeviceInfo, sizeof c.m_callingDeviceInfo, info);
        // A new called device: the line key of the one before goes.
        if (!calling)
            c.m_calledDeviceKeyId[0] = '\0';
        // The record has a single m_uid for both parties, and the two flags tell whose it is. own
        // is the flag of the party being set, other that of the opposite party; the associated
        // number goes with the same party.
        char* assoc = calling ? c.m_assocCallingNum : c.m_assocCalledNum;
        const int32_t own = calling ? CCFLAG2_UID_CALLING : CCFLAG2_UID_CALLED;
        const int32_t other = calling ? CCFLAG2_UID_CALLED : CCFLAG2_UID_CALLING;
        const char* uid = info != nullptr ? std::strstr(info, "uid=") : nullptr;
        if (uid != nullptr)
        {
            // uid + 4 steps over the four characters of "uid=", so from "x;uid=ab" the conversion
            // starts at "ab". The first "uid=" in the text is the one that counts.
            cCstaCallContext::reportedCallIdStringToBin(uid + 4, c.m_uid);
            // A number stored earlier by setAssocCallingNum or setAssocCalledNum for this party is
            // overwritten by this fixed word.
            CstaCopyText(assoc, sizeof c.m_assocCallingNum, "notKnown");
            // The new information takes m_uid over for its own party. The other flag has to go in
            // the same step, or getUID could report the new UID for the wrong party.
            c.m_flags2 = (c.m_flags2 | own) & ~other;
        }
        else if ((c.m_flags2 & other) == 0)
        {
            // Reached when the new text has no uid and the opposite party does not own m_uid: the
            // UID and associated number of this party are dropped. Example: the called information
            // brought a uid, then calling information without one arrives. CCFLAG2_UID_CALLED is
            // set, so this branch is skipped and the called party's UID stays.
            std::memset(c.m_uid, 0, sizeof c.m_uid);
            assoc[0] = '\0';
            c.m_flags2 &= ~own;
        }
        return 0;
    });
}

int getDeviceInfo(const char* ctxId, std::string& out, bool calling)
{
    // Exclusive here, unlike the getters built on read, so this call also waits for running
    // readers.
    std::unique_lock<std::shared_mutex> lock(callctx::storeLock());
    const cCstaCallContext* c = callctx::find(ctxId);
    if (c == nullptr)
        return -1;
    // The text is copied into out while the lock is held, so the caller can use it after the
    // record has changed or gone.
    out = calling ? c->m_callingDeviceInfo : c->m_calledDeviceInfo;
    return 0;
}

// The writer form of the getters, under the write lock.
int getDeviceInfoInto(const char* ctxId, DeviceInSFRFormatWriter& writer, bool keyFlag, bool calling)
{
    std::unique_lock<std::shared_mutex> lock(callctx::storeLock());
    const cCstaCallContext* c = callctx::find(ctxId);
    if (c == nullptr)
        return -1;
    // The stored text is parsed first and the DN is set from its own field afterwards, so a DN set
    // by setCallingDeviceDN or setCalledDeviceDN comes after the one in the text.
    writer.ParseDeviceString(calling ? c->m_callingDeviceInfo : c->m_calledDeviceInfo, true);
    writer.SetDn(calling ? c->m_callingDeviceDN : c->m_calledDeviceDN);
    // The key kept for the called device is given first; the two cases below may give another one
    // after it.
    if (!calling && c->m_calledDeviceKeyId[0] != '\0')
        writer.SetKeyId(c->m_calledDeviceKeyId);
    // m_keyId belongs to the context's own device: side A is the calling party, side B the called
    // one. It must not be shown as the key of the opposite party.
    const bool onThisSide = c->m_callSide == (calling ? CALL_SIDE_A : CALL_SIDE_B);
    // Example for the called party of an alerting side-B context with m_keyId "3": with keyFlag
    // the writer gets "3", without it an empty key, even when a called-device key was given just
    // above.
    if (keyFlag && c->m_keyId[0] != '\0' && onThisSide)
        writer.SetKeyId(c->m_keyId);
    else if (!calling && c->m_connectionState == CSTA_ALERTING)
        writer.SetKeyId("");
    return 0;
}

int setUIDBytes(const char* ctxId, const unsigned char* bin, int32_t type)
{
    // type is or-ed into m_flags2 as a bit below, so any other number would set flags that have
    // nothing to do with the UID.
    if (type != 1 && type != 2)
        return -5;
    return change(ctxId, [&](cCstaCallContext& c) {
        // Sixteen bytes are read from bin whatever they hold, so the caller must supply a full
        // binary id. The byte behind them in the record is kept at zero.
        std::memcpy(c.m_uid, bin, 16);
        c.m_uid[16] = 0;
        c.m_flags2 |= type;
        return 0;
    });
}

// The selected flag word made equal to word (a flag change of the partner).
int setFlagWordAsync(const char* ctxId, int32_t word, bool second)
{
    // Overwrites the word instead of or-ing into it, so one message type carries both added and
    // removed bits. Example: a stored 0x5 replaced by 0x4 takes bit 0x1 away.
    return change(ctxId, [&](cCstaCallContext& c) {
        (second ? c.m_flags2 : c.m_flags) = word;
        return 0;
    });
}
} // namespace callctx_fields
using namespace callctx_fields;

// ---- call-engine context, side, DNs, state ---------------------------------------------------

int cCstaCallContext::setUceCallContextIdAsync(const char* ctxId, const char* text)
{
    // The text is stored without a comparison, so the same text again gives 0 or -7, not -6, and
    // goes to the partner again for an established call.
    return change(ctxId, [&](cCstaCallContext& c) {
        CstaCopyText(c.m_uceCallContextId, sizeof c.m_uceCallContextId, text);
        return 0;
    });
}
int cCstaCallContext::setUceCallContextId(const char* ctxId, const char* text)
{
    // A null text travels as "", since the message parameter holds a string. The other replicating
    // text setters that accept a null do the same.
    return replicated(setUceCallContextIdAsync(ctxId, text), CCM_SET_UCE_CTX_ID,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Text(text != nullptr ? text : "")});
}
int cCstaCallContext::getUceCallContextId(const char* ctxId, char* buf, std::size_t len)
{
    return read(ctxId, [&](const cCstaCallContext& c) { copyOut(buf, len, c.m_uceCallContextId); });
}

int cCstaCallContext::setCallSideAsync(const char* ctxId, int32_t side)
{
    // getDeviceInfoInto reads this side to decide which party m_keyId belongs to, so a wrong side
    // puts the line key on the wrong device.
    return setInt(ctxId, &cCstaCallContext::m_callSide, side);
}
int cCstaCallContext::setCallSide(const char* ctxId, int32_t side)
{
    // The parameter list is an argument and is therefore built in any case, also when replicated
    // then drops it because the local result was not 0.
    return replicated(setCallSideAsync(ctxId, side), CCM_SET_CALL_SIDE,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Int(side)});
}
int cCstaCallContext::getCallSide(const char* ctxId, int32_t& side)
{
    return getInt(ctxId, &cCstaCallContext::m_callSide, side);
}

int cCstaCallContext::setCallingDeviceDNAsync(const char* ctxId, const char* dn)
{
    return setPartyDN(ctxId, dn, true);
}
int cCstaCallContext::setCallingDeviceDN(const char* ctxId, const char* dn)
{
    return replicated(setCallingDeviceDNAsync(ctxId, dn), CCM_SET_CALLING_DN,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Text(dn != nullptr ? dn : "")});
}
int cCstaCallContext::getCallingDeviceDN(const char* ctxId, char (&out)[33])
{
    // The reference parameter fixes the buffer at 33 bytes at compile time, room for the longest
    // DN that setPartyDN accepts and its NUL.
    return read(ctxId, [&](const cCstaCallContext& c) { CstaCopyText(out, sizeof out, c.m_callingDeviceDN); });
}

int cCstaCallContext::setCalledDeviceDNAsync(const char* ctxId, const char* dn)
{
    return setPartyDN(ctxId, dn, false);
}
int cCstaCallContext::setCalledDeviceDN(const char* ctxId, const char* dn)
{
    // The message carries just the DN. The partner runs setCalledDeviceDNAsync itself, so its own
    // B-side entry of a self call is moved there without a message for that.
    return replicated(setCalledDeviceDNAsync(ctxId, dn), CCM_SET_CALLED_DN,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Text(dn != nullptr ? dn : "")});
}
int cCstaCallContext::getCalledDeviceDN(const char* ctxId, char (&out)[33])
{
    return read(ctxId, [&](const cCstaCallContext& c) { CstaCopyText(out, sizeof out, c.m_calledDeviceDN); });
}

int cCstaCallContext::setConnectionStateAsync(const char* ctxId, int32_t state)
{
    // Besides being reported, the state steers getDeviceInfoInto: while it is CSTA_ALERTING the
    // called device can be given out with an empty key.
    return setInt(ctxId, &cCstaCallContext::m_connectionState, state);
}
int cCstaCallContext::setConnectionState(const char* ctxId, int32_t state)
{
    return replicated(setConnectionStateAsync(ctxId, state), CCM_SET_CONNECTION_STATE,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Int(state)});
}
int cCstaCallContext::getConnectionState(const char* ctxId, int32_t& state)
{
    return getInt(ctxId, &cCstaCallContext::m_connectionState, state);
}

// ---- the pending request -----------------------------------------------------------------------

int cCstaCallContext::setInvokeIDAsync(const char* ctxId, const char* invokeId)
{
    // No comparison with the stored id: a request that reuses the same invoke id is still a change
    // and is replicated.
    return change(ctxId, [&](cCstaCallContext& c) {
        CstaCopyText(c.m_invokeID, sizeof c.m_invokeID, invokeId);
        return 0;
    });
}
int cCstaCallContext::setInvokeID(const char* ctxId, const char* invokeId)
{
    return replicated(setInvokeIDAsync(ctxId, invokeId), CCM_SET_INVOKE_ID,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Text(invokeId != nullptr ? invokeId : "")});
}
int cCstaCallContext::getInvokeID(const char* ctxId, char (&out)[5])
{
    // Four characters and the NUL fit into out.
    return read(ctxId, [&](const cCstaCallContext& c) { CstaCopyText(out, sizeof out, c.m_invokeID); });
}

int cCstaCallContext::setConnHdlAsync(const char* ctxId, int32_t handle)
{
    return setInt(ctxId, &cCstaCallContext::m_connHdl, handle);
}
int cCstaCallContext::setConnHdl(const char* ctxId, int32_t handle)
{
    return replicated(setConnHdlAsync(ctxId, handle), CCM_SET_CONN_HDL,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Int(handle)});
}
int cCstaCallContext::getConnHdl(const char* ctxId, int32_t& handle)
{
    return getInt(ctxId, &cCstaCallContext::m_connHdl, handle);
}

int cCstaCallContext::setCstaRequestTypeAsync(const char* ctxId, int32_t type)
{
    return setInt(ctxId, &cCstaCallContext::m_cstaRequestType, type);
}
int cCstaCallContext::setCstaRequestType(const char* ctxId, int32_t type)
{
    return replicated(setCstaRequestTypeAsync(ctxId, type), CCM_SET_REQUEST_TYPE,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Int(type)});
}
int cCstaCallContext::getCstaRequestType(const char* ctxId, int32_t& type)
{
    return getInt(ctxId, &cCstaCallContext::m_cstaRequestType, type);
}

int cCstaCallContext::setUceAliasAsync(const char* ctxId, const char* alias)
{
    return change(ctxId, [&](cCstaCallContext& c) {
        CstaCopyText(c.m_uceAlias, sizeof c.m_uceAlias, alias);
        return 0;
    });
}
int cCstaCallContext::setUceAlias(const char* ctxId, const char* alias)
{
    return replicated(setUceAliasAsync(ctxId, alias), CCM_SET_UCE_ALIAS,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Text(alias != nullptr ? alias : "")});
}
int cCstaCallContext::getUceAlias(const char* ctxId, char (&out)[16])
{
    return read(ctxId, [&](const cCstaCallContext& c) { CstaCopyText(out, sizeof out, c.m_uceAlias); });
}

// ---- reported call id and flags --------------------------------------------------------------

// The index key is the text of the stored bytes, which the text given by the
// caller (or the partner) writes.
int cCstaCallContext::setCstaReportedCallIdAsync(const char* ctxId, const unsigned char* bin, const char* /*text*/)
{
    return change(ctxId, [&](cCstaCallContext& c) {
        // The one-number index holds the record by its reported id while a one-number device is
        // set. Taken once here, the answer governs both the erase before and the add after the new
        // id.
        const bool ons = c.m_onsDevice[0] != '\0';
        if (ons)
            callctx::index().byOnsCallId.erase(callctx::reportedIdText(c.m_reportedCallId), &c);
        // Both erases must come before the memcpy. Their key is made from the stored bytes, so
        // once these are overwritten the old key is lost and an entry would stay behind under an
        // id the record no longer has. indexed remembers whether an entry existed, so a record
        // that had one gets one again.
        const bool indexed =
            callctx::index().byReportedId.erase(callctx::reportedIdText(c.m_reportedCallId), &c);
        // bin must point to 16 full bytes; the byte after them in the record is set to zero below.
        std::memcpy(c.m_reportedCallId, bin, 16);
        c.m_reportedCallId[16] = 0;
        // The B side of a self call stays out of the reported-id index.
        if (indexed || (c.m_flags2 & CCFLAG2_SELF_CALL_BSIDE) == 0)
            callctx::index().byReportedId.add(callctx::reportedIdText(c.m_reportedCallId), &c);
        CSTA_DET("Call association: csta id=%s <-> UCE context=%s", c.m_cstaCtxId, c.m_uceCallContextId);
        if (ons)
            callctx::index().byOnsCallId.add(callctx::reportedIdText(c.m_reportedCallId), &c);
        return 0;
    });
}
int cCstaCallContext::setCstaReportedCallId(const char* ctxId, const char* text)
{
    // The text becomes bytes here and the other overload turns the bytes back into text for the
    // message. The partner thus gets the text form of the bytes handed to the local form, not the
    // caller's own way of writing the id.
    unsigned char bin[16];
    reportedCallIdStringToBin(text, bin);
    return setCstaReportedCallId(ctxId, bin);
}
int cCstaCallContext::setCstaReportedCallId(const char* ctxId, const unsigned char* bin)
{
    const std::string text = callctx::reportedIdText(bin);
    return replicated(setCstaReportedCallIdAsync(ctxId, bin, text.c_str()), CCM_SET_REPORTED_CALL_ID,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Text(text)});
}

int cCstaCallContext::setCstaFlagAsync(const char* ctxId, int32_t& bits, bool second)
{
    // bits goes in as the flags to add and comes back as the whole word: adding 0x3 to 0x4 hands
    // back 0x7. Flags that were already set still count as a change, not as -6. For an unknown id
    // bits keeps what the caller put in.
    const int rc = change(ctxId, [&](cCstaCallContext& c) {
        int32_t& word = second ? c.m_flags2 : c.m_flags;
        CSTA_DET("setCstaFlagAsync, cstaCallCtxId: %s, adding 0x%x flag to %s0x%x", ctxId, static_cast<unsigned>(bits),
                 second ? "flag2 " : "", static_cast<unsigned>(word));
        word |= bits;
        bits = word;
        return 0;
    });
    if (rc == -1)
        CSTA_DET("setCstaFlagAsync, did not find cstaCallCtxId: %s", ctxId);
    return rc;
}
int cCstaCallContext::setCstaFlag(const char* ctxId, int32_t& bits, bool second)
{
    // The local change has to be a statement of its own. It writes the new word into bits, and the
    // message below must carry that word. As arguments of one call the two would have no fixed
    // order in C++, and the partner could be sent the added flags in place of the word.
    const int rc = setCstaFlagAsync(ctxId, bits, second);
    return replicated(rc, CCM_SET_FLAGS,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Int(bits), sRemoteMethodPara::Int(second)});
}

int cCstaCallContext::removeCstaFlagAsync(const char* ctxId, int32_t& bits, bool second)
{
    // Here too bits comes back as the whole word: taking 0x3 from 0x7 leaves and hands back 0x4.
    // That also happens with -6, where the word is unchanged.
    return change(ctxId, [&](cCstaCallContext& c) {
        int32_t& word = second ? c.m_flags2 : c.m_flags;
        // One of the given flags being set is enough to count as a change; it must be read before
        // the word is masked.
        const bool wasSet = (word & bits) != 0;
        word &= ~bits;
        bits = word;
        return wasSet ? 0 : -6;
    });
}
int cCstaCallContext::removeCstaFlag(const char* ctxId, int32_t& bits, bool second)
{
    // Run first for the same reason as in setCstaFlag. The message carries the remaining word, so
    // a removal uses CCM_SET_FLAGS as well.
    const int rc = removeCstaFlagAsync(ctxId, bits, second);
    return replicated(rc, CCM_SET_FLAGS,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Int(bits), sRemoteMethodPara::Int(second)});
}

int cCstaCallContext::getCstaFlag(const char* ctxId, int32_t& word, bool second)
{
    return read(ctxId, [&](const cCstaCallContext& c) { word = second ? c.m_flags2 : c.m_flags; });
}

// ---- one-number device -----------------------------------------------------------------------

int cCstaCallContext::setOnsDeviceAsync(const char* ctxId, const char* ond)
{
    // Measured on the caller's text, before it is prepared below.
    if (textLength(ond) > 128)
        return -5;
    return change(ctxId, [&](cCstaCallContext& c) {
        std::string prepared;
        // The comparison and the stored text both use the prepared form, not the caller's writing.
        CheckAndPrepareSipURIForApplication(ond != nullptr ? ond : "", prepared);
        if (c.m_onsDevice[0] != '\0' && CompareONDStrings(c.m_onsDevice, prepared.c_str()))
        {
            // The same device in another writing: the stored text stays, as
            // it is the key of the one-number entries that stand.
            CSTA_DET("ONS: Set ONS device in CallContext, cstaCallCtxId=%s, onsDevice=%s", ctxId, c.m_onsDevice);
            // 0 and not -6, so for an established call the message still goes to the partner,
            // which makes the same comparison with its own stored text.
            return 0;
        }
        // The entries of the old device must go while its text is still in the record, because
        // that text is their key.
        if (c.m_onsDevice[0] != '\0')
            callctx::delOnsCallContext(&c);
        CstaCopyText(c.m_onsDevice, sizeof c.m_onsDevice, prepared.c_str());
        CSTA_DET("ONS: Set ONS device in CallContext, cstaCallCtxId=%s, onsDevice=%s", ctxId, c.m_onsDevice);
        if (c.m_onsDevice[0] != '\0')
            callctx::addOnsCallContext(&c);
        else
            callctx::delOnsCallContext(&c);
        return 0;
    });
}
int cCstaCallContext::setOnsDevice(const char* ctxId, const char* ond)
{
    // The caller's text is sent, not the prepared one: the partner prepares it again in its own
    // setOnsDeviceAsync.
    return replicated(setOnsDeviceAsync(ctxId, ond), CCM_SET_ONS_DEVICE,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Text(ond != nullptr ? ond : "")});
}
int cCstaCallContext::getOnsDevice(const char* ctxId, std::string& out)
{
    return read(ctxId, [&](const cCstaCallContext& c) { out = c.m_onsDevice; });
}

// ---- media, numbers, addresses ---------------------------------------------------------------

int cCstaCallContext::setMediaTypeAsync(const char* ctxId, int32_t type)
{
    const int rc = setInt(ctxId, &cCstaCallContext::m_mediaType, type);
    // Logged in the local form, so a change that comes from the partner for an unknown context
    // leaves this trace too.
    if (rc == -1)
        CSTA_ERR("setMediaTypeAsync:Object not found, cstaCallCtxId %s.", ctxId);
    return rc;
}
int cCstaCallContext::setMediaType(const char* ctxId, int32_t type)
{
    return replicated(setMediaTypeAsync(ctxId, type), CCM_SET_MEDIA_TYPE,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Int(type)});
}
int cCstaCallContext::getMediaType(const char* ctxId, int32_t& type)
{
    const int rc = getInt(ctxId, &cCstaCallContext::m_mediaType, type);
    if (rc == -1)
        CSTA_ERR("Object not found.");
    return rc;
}

int cCstaCallContext::setOrigDialedNumAsync(const char* ctxId, const char* num)
{
    return change(ctxId, [&](cCstaCallContext& c) {
        CstaCopyText(c.m_origDialedNum, sizeof c.m_origDialedNum, num);
        return 0;
    });
}
int cCstaCallContext::setOrigDialedNum(const char* ctxId, const char* num)
{
    return replicated(setOrigDialedNumAsync(ctxId, num), CCM_SET_ORIG_DIALED_NUM,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Text(num != nullptr ? num : "")});
}

int cCstaCallContext::setAssocCallingNumAsync(const char* ctxId, const char* num)
{
    return change(ctxId, [&](cCstaCallContext& c) {
        // setDeviceInfo writes the same field, so a number set here lasts until calling
        // information arrives that brings a uid, or that brings none while the called party does
        // not own the UID.
        if (textEquals(c.m_assocCallingNum, num))
            return -6;
        CstaCopyText(c.m_assocCallingNum, sizeof c.m_assocCallingNum, num);
        return 0;
    });
}
int cCstaCallContext::setAssocCallingNum(const char* ctxId, const char* num)
{
    return replicated(setAssocCallingNumAsync(ctxId, num), CCM_SET_ASSOC_CALLING_NUM,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Text(num != nullptr ? num : "")});
}

int cCstaCallContext::setAssocCalledNumAsync(const char* ctxId, const char* num)
{
    return change(ctxId, [&](cCstaCallContext& c) {
        // As for the calling number, an unchanged text gives -6 and no message; a null matches a
        // field that is already empty.
        if (textEquals(c.m_assocCalledNum, num))
            return -6;
        CstaCopyText(c.m_assocCalledNum, sizeof c.m_assocCalledNum, num);
        return 0;
    });
}
int cCstaCallContext::setAssocCalledNum(const char* ctxId, const char* num)
{
    return replicated(setAssocCalledNumAsync(ctxId, num), CCM_SET_ASSOC_CALLED_NUM,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Text(num != nullptr ? num : "")});
}

int cCstaCallContext::setOriginallyDialedONDAsync(const char* ctxId, const char* ond)
{
    // The limit is in the local form, so it also holds for a text that comes from the partner.
    if (textLength(ond) > 32)
        return -5;
    // Goes through store: the text gives 0 and is replicated even before the call is established.
    // 33 is the limit of 32 characters and the NUL.
    return store(ctxId, [&](cCstaCallContext& c) { CstaCopyText(c.m_originallyDialedOND, 33, ond); });
}
int cCstaCallContext::setOriginallyDialedOND(const char* ctxId, const char* ond)
{
    // An empty text is refused here, while the local form takes it.
    if (ond == nullptr || ond[0] == '\0')
        return -5;
    replicated(setOriginallyDialedONDAsync(ctxId, ond), CCM_SET_ORIG_DIALED_OND,
               {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Text(ond)});
    return 0;
}
int cCstaCallContext::getOriginallyDialedOND(const char* ctxId, char (&out)[33])
{
    return read(ctxId, [&](const cCstaCallContext& c) { CstaCopyText(out, sizeof out, c.m_originallyDialedOND); });
}

int cCstaCallContext::setContactIPAddressAsync(const char* ctxId, const char* address, uint16_t port)
{
    // Address and port change under one lock, so getContactIPAddress cannot return the new address
    // with the old port.
    return change(ctxId, [&](cCstaCallContext& c) {
        CstaCopyText(c.m_contactIPAddress, sizeof c.m_contactIPAddress, address);
        c.m_contactPort = port;
        return 0;
    });
}
int cCstaCallContext::setContactIPAddress(const char* ctxId, const char* address, uint16_t port)
{
    return replicated(setContactIPAddressAsync(ctxId, address, port), CCM_SET_CONTACT_ADDRESS,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Text(address != nullptr ? address : ""),
                       sRemoteMethodPara::Int(port)});
}
int cCstaCallContext::getContactIPAddress(const char* ctxId, char* buf, std::size_t len, uint16_t& port)
{
    return read(ctxId, [&](const cCstaCallContext& c) {
        copyOut(buf, len, c.m_contactIPAddress);
        port = c.m_contactPort;
    });
}

// ---- flow, participation, services permitted ---------------------------------------------------

int cCstaCallContext::setFlowDirectionAsync(const char* ctxId, int32_t direction)
{
    // Through store and not setInt: a direction set before the call is established gives 0 and
    // reaches the partner, where setInt would give -7 and queue nothing. An unchanged direction is
    // sent again as well. The participation type and the correlator data behave alike.
    return store(ctxId, [&](cCstaCallContext& c) { c.m_flowDirection = direction; });
}
int cCstaCallContext::setFlowDirection(const char* ctxId, int32_t direction)
{
    return replicated(setFlowDirectionAsync(ctxId, direction), CCM_SET_FLOW_DIRECTION,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Int(direction)});
}
int cCstaCallContext::getFlowDirection(const char* ctxId, int32_t& direction)
{
    return getInt(ctxId, &cCstaCallContext::m_flowDirection, direction);
}

int cCstaCallContext::setParticipationTypeAsync(const char* ctxId, int32_t type)
{
    return store(ctxId, [&](cCstaCallContext& c) { c.m_participationType = type; });
}
int cCstaCallContext::setParticipationType(const char* ctxId, int32_t type)
{
    return replicated(setParticipationTypeAsync(ctxId, type), CCM_SET_PARTICIPATION_TYPE,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Int(type)});
}
int cCstaCallContext::getParticipationType(const char* ctxId, int32_t& type)
{
    return getInt(ctxId, &cCstaCallContext::m_participationType, type);
}

int cCstaCallContext::setServicesPermittedAsync(const char* ctxId, int32_t mask)
{
    // Without the comparison of setInt, the same mask again is a change and is replicated for an
    // established call.
    return change(ctxId, [&](cCstaCallContext& c) {
        c.m_servicesPermitted = mask;
        return 0;
    });
}
int cCstaCallContext::setServicesPermitted(const char* ctxId, int32_t mask)
{
    return replicated(setServicesPermittedAsync(ctxId, mask), CCM_SET_SERVICES_PERMITTED,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Int(mask)});
}
int cCstaCallContext::getServicesPermitted(const char* ctxId, int32_t& mask)
{
    return getInt(ctxId, &cCstaCallContext::m_servicesPermitted, mask);
}

// ---- call UID, key, device information -------------------------------------------------------

int cCstaCallContext::setUIDAsync(const char* ctxId, const unsigned char* bin, int32_t type)
{
    return setUIDBytes(ctxId, bin, type);
}
int cCstaCallContext::setUIDAsync(const char* ctxId, const char* text, int32_t type)
{
    // The text overload converts before the type is looked at, and both overloads end in
    // setUIDBytes, so the check of type is kept in one place.
    unsigned char bin[16];
    reportedCallIdStringToBin(text, bin);
    return setUIDBytes(ctxId, bin, type);
}
int cCstaCallContext::setUID(const char* ctxId, const unsigned char* bin, int32_t type)
{
    // The message text is made from bin even when type is refused with -5, so bin must be readable
    // for any type.
    return replicated(setUIDAsync(ctxId, bin, type), CCM_SET_UID,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Text(callctx::reportedIdText(bin)),
                       sRemoteMethodPara::Int(type)});
}
int cCstaCallContext::setUID(const char* ctxId, const char* text, int32_t type)
{
    unsigned char bin[16];
    reportedCallIdStringToBin(text, bin);
    return setUID(ctxId, bin, type);
}
int cCstaCallContext::getUID(const char* ctxId, char (&out)[33], int32_t& type)
{
    // Takes the lock itself instead of using read, because a second condition leads to -1: a known
    // context without a UID flag. The caller cannot tell that from an unknown id, and out and type
    // stay untouched in both cases.
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    const cCstaCallContext* c = callctx::find(ctxId);
    if (c == nullptr || (c->m_flags2 & (CCFLAG2_UID_CALLING | CCFLAG2_UID_CALLED)) == 0)
        return -1;
    reportedCallIdBinToString(c->m_uid, out);
    // With both flags set, the calling party wins and type is 1.
    type = (c->m_flags2 & CCFLAG2_UID_CALLING) != 0 ? 1 : 2;
    return 0;
}

int cCstaCallContext::setKeyIdAsync(const char* ctxId, const char* keyId)
{
    // The key has two readers here: getDeviceInfoInto gives it out for the context's own side, and
    // holdsSameCall compares it to tell two contexts of one call and device apart.
    return change(ctxId, [&](cCstaCallContext& c) {
        CstaCopyText(c.m_keyId, sizeof c.m_keyId, keyId);
        return 0;
    });
}
int cCstaCallContext::setKeyId(const char* ctxId, const char* keyId)
{
    return replicated(setKeyIdAsync(ctxId, keyId), CCM_SET_KEY_ID,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Text(keyId != nullptr ? keyId : "")});
}
int cCstaCallContext::getKeyId(const char* ctxId, char* buf, std::size_t len)
{
    return read(ctxId, [&](const cCstaCallContext& c) { copyOut(buf, len, c.m_keyId); });
}

int cCstaCallContext::getKeyId(const char* ctxId, VString& out)
{
    return read(ctxId, [&](const cCstaCallContext& c) { out.Set(std::string_view(c.m_keyId)); });
}

int cCstaCallContext::setCallingDeviceInfoAsync(const char* ctxId, const char* info)
{
    return setDeviceInfo(ctxId, info, true);
}
int cCstaCallContext::setCallingDeviceInfo(const char* ctxId, const char* info)
{
    return replicated(setCallingDeviceInfoAsync(ctxId, info), CCM_SET_CALLING_DEVICE_INFO,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Text(info != nullptr ? info : "")});
}
int cCstaCallContext::getCallingDeviceInfo(const char* ctxId, std::string& out)
{
    return getDeviceInfo(ctxId, out, true);
}

int cCstaCallContext::setCallingDeviceInfo(const char* ctxId, const DeviceInSFRFormatWriter* writer)
{
    // The writer is used to make the text below, so a null one is refused before anything is
    // stored.
    if (writer == nullptr)
        return -5;
    // Goes on as text, so the length limit and the uid handling of setDeviceInfo apply here as
    // well. The temporary string lives until the call returns.
    return setCallingDeviceInfo(ctxId, writer->WriteDataToXMLWithDisplayDeviceId().c_str());
}
int cCstaCallContext::getCallingDeviceInfo(const char* ctxId, DeviceInSFRFormatWriter& writer, bool keyFlag)
{
    return getDeviceInfoInto(ctxId, writer, keyFlag, true);
}

int cCstaCallContext::setCalledDeviceInfoAsync(const char* ctxId, const char* info)
{
    return setDeviceInfo(ctxId, info, false);
}
int cCstaCallContext::setCalledDeviceInfo(const char* ctxId, const char* info)
{
    return replicated(setCalledDeviceInfoAsync(ctxId, info), CCM_SET_CALLED_DEVICE_INFO,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Text(info != nullptr ? info : "")});
}
int cCstaCallContext::getCalledDeviceInfo(const char* ctxId, std::string& out)
{
    return getDeviceInfo(ctxId, out, false);
}

int cCstaCallContext::setCalledDeviceInfo(const char* ctxId, const DeviceInSFRFormatWriter* writer)
{
    if (writer == nullptr)
        return -5;
    // -7: stored here, the call not yet established (nothing replicated).
    const int rc = setCalledDeviceInfo(ctxId, writer->WriteDataToXMLWithDisplayDeviceId().c_str());
    // A suppressed line key is treated like a missing one: nothing is stored for it.
    const std::string key = writer->LineKeySuppressed() ? std::string() : writer->KeyId();
    // The key must follow the information, because setDeviceInfo empties m_calledDeviceKeyId
    // whenever it stores a called device. In the other order the new key would be wiped at once.
    // With no key to store, the field therefore stays empty.
    if ((rc == 0 || rc == -7) && !key.empty())
        replicated(setCalledDeviceKeyIdAsync(ctxId, key.c_str()), CCM_SET_CALLED_DEVICE_KEY_ID,
                   {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Text(key)});
    // The result speaks for the information alone; that of the key is not passed on.
    return rc;
}
int cCstaCallContext::setCalledDeviceKeyIdAsync(const char* ctxId, const char* keyId)
{
    // The partner's change of the key ends here too, through the table below, so both sides store
    // it in the same way.
    return change(ctxId, [&](cCstaCallContext& c) {
        CstaCopyText(c.m_calledDeviceKeyId, sizeof c.m_calledDeviceKeyId, keyId);
        return 0;
    });
}

int cCstaCallContext::getCalledDeviceInfo(const char* ctxId, DeviceInSFRFormatWriter& writer, bool keyFlag)
{
    return getDeviceInfoInto(ctxId, writer, keyFlag, false);
}

int cCstaCallContext::setReportingDevEPIDAsync(const char* ctxId, const char* epid)
{
    return change(ctxId, [&](cCstaCallContext& c) {
        // The first non-empty EPID stays: a later one gives -6 and is not replicated. Storing an
        // empty text leaves the field open for the next call.
        if (c.m_reportingDevEPID[0] != '\0')
            return -6;
        CstaCopyText(c.m_reportingDevEPID, sizeof c.m_reportingDevEPID, epid);
        return 0;
    });
}
int cCstaCallContext::setReportingDevEPID(const char* ctxId, const char* epid)
{
    return replicated(setReportingDevEPIDAsync(ctxId, epid), CCM_SET_REPORTING_DEV_EPID,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Text(epid != nullptr ? epid : "")});
}
int cCstaCallContext::getReportingDevEPID(const char* ctxId, char* buf, std::size_t len)
{
    return read(ctxId, [&](const cCstaCallContext& c) { copyOut(buf, len, c.m_reportingDevEPID); });
}

int cCstaCallContext::setIntermediateConnectionStateForSPAsync(const char* ctxId, int32_t state)
{
    return setInt(ctxId, &cCstaCallContext::m_intermediateConnectionStateForSP, state);
}
int cCstaCallContext::setIntermediateConnectionStateForSP(const char* ctxId, int32_t state)
{
    return replicated(setIntermediateConnectionStateForSPAsync(ctxId, state), CCM_SET_INTERMEDIATE_STATE_SP,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Int(state)});
}
int cCstaCallContext::getIntermediateConnectionStateForSP(const char* ctxId, int32_t& state)
{
    return getInt(ctxId, &cCstaCallContext::m_intermediateConnectionStateForSP, state);
}

int cCstaCallContext::setCorrelatorDataAsync(const char* ctxId, const char* data)
{
    // Through store, so the data reaches the partner even when it is set before the call is
    // established.
    return store(ctxId, [&](cCstaCallContext& c) { CstaCopyText(c.m_correlatorData, sizeof c.m_correlatorData, data); });
}
int cCstaCallContext::setCorrelatorData(const char* ctxId, const char* data)
{
    return replicated(setCorrelatorDataAsync(ctxId, data), CCM_SET_CORRELATOR_DATA,
                      {sRemoteMethodPara::Text(ctxId), sRemoteMethodPara::Text(data != nullptr ? data : "")});
}
int cCstaCallContext::getCorrelatorData(const char* ctxId, char* buf, std::size_t len)
{
    return read(ctxId, [&](const cCstaCallContext& c) { copyOut(buf, len, c.m_correlatorData); });
}

// ---- local only ------------------------------------------------------------------------------

int cCstaCallContext::setCallCharacteristics(const char* ctxId, int32_t value)
{
    // Nothing is queued for this field. A -7 from here still means that the value is stored.
    return setInt(ctxId, &cCstaCallContext::m_callCharacteristics, value);
}
int cCstaCallContext::getCallCharacteristics(const char* ctxId, int32_t& value)
{
    return getInt(ctxId, &cCstaCallContext::m_callCharacteristics, value);
}

int cCstaCallContext::putTimerId(const char* ctxId, const VytTmTimerId* timer)
{
    return store(ctxId, [&](cCstaCallContext& c) {
        // A null pointer is the way to clear the stored id: it is replaced by a value-initialised
        // one.
        if (timer != nullptr)
            c.m_timerId = *timer;
        else
            c.m_timerId = VytTmTimerId{};
    });
}
int cCstaCallContext::getTimerId(const char* ctxId, VytTmTimerId& timer)
{
    return read(ctxId, [&](const cCstaCallContext& c) { timer = c.m_timerId; });
}

int cCstaCallContext::setReportedConnectionDeviceOnd(const char* ctxId, const char* ond)
{
    return change(ctxId, [&](cCstaCallContext& c) {
        // Unlike the originally dialed device, no length is tested here, so there is no -5; the
        // copy is bounded to 33 bytes.
        CstaCopyText(c.m_reportedConnectionDeviceOnd, 33, ond);
        return 0;
    });
}
int cCstaCallContext::getReportedConnectionDeviceOnd(const char* ctxId, char* buf, std::size_t len)
{
    return read(ctxId, [&](const cCstaCallContext& c) { copyOut(buf, len, c.m_reportedConnectionDeviceOnd); });
}

int cCstaCallContext::setPrimaryOldCstaCallId(const char* ctxId, const unsigned char* bin)
{
    return change(ctxId, [&](cCstaCallContext& c) {
        // bin must supply 16 bytes. The id is kept on this side and no message is queued for it.
        std::memcpy(c.m_primaryOldCstaCallId, bin, 16);
        c.m_primaryOldCstaCallId[16] = 0;
        return 0;
    });
}
int cCstaCallContext::setPrimaryOldCstaCallId(const char* ctxId, const char* text)
{
    unsigned char bin[16];
    reportedCallIdStringToBin(text, bin);
    return setPrimaryOldCstaCallId(ctxId, bin);
}
int cCstaCallContext::clearPrimaryOldCstaCallId(const char* ctxId)
{
    return change(ctxId, [&](cCstaCallContext& c) {
        // Clears the whole array with the byte behind the id. An id that was already zero still
        // counts as a change.
        std::memset(c.m_primaryOldCstaCallId, 0, sizeof c.m_primaryOldCstaCallId);
        return 0;
    });
}

// ---- the partner's changes -------------------------------------------------------------------

namespace callctx_fields
{
using tParams = std::vector<sRemoteMethodPara>;
using tApply = int (*)(const tParams& p);

// One replicated change as the partner applies it. The entries call the local forms, since a
// replicating form would send the change back. A new replicating setter needs an entry here, or
// the other side ends in CstaReplUnknownMethod.
struct sReplicatedSetter
{
    int method;
    // The expected parameters with the context id first. They must match the list built by the
    // replicating setter in number, order and type.
    std::vector<int32_t> types;
    // Called after the types have been checked, which is why the entries index p[1] and p[2]
    // without testing the size.
    tApply apply;
};

const char* id0(const tParams& p)
{
    // The pointer is into p and is good as long as p stands unchanged, which covers the setter
    // call it is used in.
    return p[0].data.c_str();
}

// A setter of the partner; a failed local change (an unknown context) is ignored.
const sReplicatedSetter gReplicatedSetters[] = {
    {CCM_SET_UCE_CTX_ID, {RMP_STRING, RMP_STRING},
     [](const tParams& p) { return cCstaCallContext::setUceCallContextIdAsync(id0(p), p[1].asText().c_str()); }},
    {CCM_SET_CALL_SIDE, {RMP_STRING, RMP_INT},
     [](const tParams& p) { return cCstaCallContext::setCallSideAsync(id0(p), p[1].asInt()); }},
    {CCM_SET_CALLING_DN, {RMP_STRING, RMP_STRING},
     [](const tParams& p) { return cCstaCallContext::setCallingDeviceDNAsync(id0(p), p[1].asText().c_str()); }},
    {CCM_SET_CALLED_DN, {RMP_STRING, RMP_STRING},
     [](const tParams& p) { return cCstaCallContext::setCalledDeviceDNAsync(id0(p), p[1].asText().c_str()); }},
    {CCM_SET_CONNECTION_STATE, {RMP_STRING, RMP_INT},
     [](const tParams& p) { return cCstaCallContext::setConnectionStateAsync(id0(p), p[1].asInt()); }},
    {CCM_SET_INVOKE_ID, {RMP_STRING, RMP_STRING},
     [](const tParams& p) { return cCstaCallContext::setInvokeIDAsync(id0(p), p[1].asText().c_str()); }},
    {CCM_SET_CONN_HDL, {RMP_STRING, RMP_INT},
     [](const tParams& p) { return cCstaCallContext::setConnHdlAsync(id0(p), p[1].asInt()); }},
    {CCM_SET_REQUEST_TYPE, {RMP_STRING, RMP_INT},
     [](const tParams& p) { return cCstaCallContext::setCstaRequestTypeAsync(id0(p), p[1].asInt()); }},
    {CCM_SET_UCE_ALIAS, {RMP_STRING, RMP_STRING},
     [](const tParams& p) { return cCstaCallContext::setUceAliasAsync(id0(p), p[1].asText().c_str()); }},
    {CCM_SET_REPORTED_CALL_ID, {RMP_STRING, RMP_STRING},
     [](const tParams& p) {
         // The message carries the id as text, so it is turned back into the 16 bytes that the
         // record stores.
         unsigned char bin[16];
         const std::string text = p[1].asText();
         cCstaCallContext::reportedCallIdStringToBin(text.c_str(), bin);
         return cCstaCallContext::setCstaReportedCallIdAsync(id0(p), bin, text.c_str());
     }},
    {CCM_SET_FLAGS, {RMP_STRING, RMP_INT, RMP_INT},
     [](const tParams& p) { return setFlagWordAsync(id0(p), p[1].asInt(), p[2].asInt() != 0); }},
    {CCM_SET_ONS_DEVICE, {RMP_STRING, RMP_STRING},
     [](const tParams& p) { return cCstaCallContext::setOnsDeviceAsync(id0(p), p[1].asText().c_str()); }},
    {CCM_SET_MEDIA_TYPE, {RMP_STRING, RMP_INT},
     [](const tParams& p) { return cCstaCallContext::setMediaTypeAsync(id0(p), p[1].asInt()); }},
    {CCM_SET_ORIG_DIALED_NUM, {RMP_STRING, RMP_STRING},
     [](const tParams& p) { return cCstaCallContext::setOrigDialedNumAsync(id0(p), p[1].asText().c_str()); }},
    {CCM_SET_ASSOC_CALLING_NUM, {RMP_STRING, RMP_STRING},
     [](const tParams& p) { return cCstaCallContext::setAssocCallingNumAsync(id0(p), p[1].asText().c_str()); }},
    {CCM_SET_ASSOC_CALLED_NUM, {RMP_STRING, RMP_STRING},
     [](const tParams& p) { return cCstaCallContext::setAssocCalledNumAsync(id0(p), p[1].asText().c_str()); }},
    {CCM_SET_ORIG_DIALED_OND, {RMP_STRING, RMP_STRING},
     [](const tParams& p) { return cCstaCallContext::setOriginallyDialedONDAsync(id0(p), p[1].asText().c_str()); }},
    {CCM_SET_CONTACT_ADDRESS, {RMP_STRING, RMP_STRING, RMP_INT},
     [](const tParams& p) {
         // The port travels as an integer and is narrowed back here. A port sent by
         // setContactIPAddress began as 16 bits, so 5060 arrives as 5060.
         return cCstaCallContext::setContactIPAddressAsync(id0(p), p[1].asText().c_str(),
                                                           static_cast<uint16_t>(p[2].asInt()));
     }},
    {CCM_SET_FLOW_DIRECTION, {RMP_STRING, RMP_INT},
     [](const tParams& p) { return cCstaCallContext::setFlowDirectionAsync(id0(p), p[1].asInt()); }},
    {CCM_SET_PARTICIPATION_TYPE, {RMP_STRING, RMP_INT},
     [](const tParams& p) { return cCstaCallContext::setParticipationTypeAsync(id0(p), p[1].asInt()); }},
    {CCM_SET_SERVICES_PERMITTED, {RMP_STRING, RMP_INT},
     [](const tParams& p) { return cCstaCallContext::setServicesPermittedAsync(id0(p), p[1].asInt()); }},
    {CCM_SET_UID, {RMP_STRING, RMP_STRING, RMP_INT},
     [](const tParams& p) { return cCstaCallContext::setUIDAsync(id0(p), p[1].asText().c_str(), p[2].asInt()); }},
    {CCM_SET_KEY_ID, {RMP_STRING, RMP_STRING},
     [](const tParams& p) { return cCstaCallContext::setKeyIdAsync(id0(p), p[1].asText().c_str()); }},
    {CCM_SET_CALLING_DEVICE_INFO, {RMP_STRING, RMP_STRING},
     [](const tParams& p) { return cCstaCallContext::setCallingDeviceInfoAsync(id0(p), p[1].asText().c_str()); }},
    {CCM_SET_CALLED_DEVICE_INFO, {RMP_STRING, RMP_STRING},
     [](const tParams& p) { return cCstaCallContext::setCalledDeviceInfoAsync(id0(p), p[1].asText().c_str()); }},
    {CCM_SET_CALLED_DEVICE_KEY_ID, {RMP_STRING, RMP_STRING},
     [](const tParams& p) { return cCstaCallContext::setCalledDeviceKeyIdAsync(id0(p), p[1].asText().c_str()); }},
    {CCM_SET_REPORTING_DEV_EPID, {RMP_STRING, RMP_STRING},
     [](const tParams& p) { return cCstaCallContext::setReportingDevEPIDAsync(id0(p), p[1].asText().c_str()); }},
    {CCM_SET_INTERMEDIATE_STATE_SP, {RMP_STRING, RMP_INT},
     [](const tParams& p) {
         return cCstaCallContext::setIntermediateConnectionStateForSPAsync(id0(p), p[1].asInt());
     }},
    {CCM_SET_CORRELATOR_DATA, {RMP_STRING, RMP_STRING},
     [](const tParams& p) { return cCstaCallContext::setCorrelatorDataAsync(id0(p), p[1].asText().c_str()); }},
};

// A partner's context for the same call, device and key.
bool holdsSameCall(const cCstaCallContext& r)
{
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    bool held = false;
    callctx::walkCall(r.m_deviceDN, r.m_uceCallContextId, [&](const cCstaCallContext& c) {
        // held takes the answer for the record just visited, and the walk gets the same value
        // back. The key decides: the same call on the same device under another line key counts as
        // a different context.
        held = std::strcmp(c.m_keyId, r.m_keyId) == 0;
        return held;
    });
    return held;
}

// Declared ahead because the two functions call each other: a bundle applies its parts through
// applyOne, which in turn unpacks bundles.
bool applyOne(const sRemoteMethodCall& c, int depth);

bool applyBundle(const sRemoteMethodCall& c, int depth)
{
    CSTA_INF("Received %zu bundled remote method calls.", c.params.size());
    bool allKnown = true;
    for (const sRemoteMethodPara& p : c.params)
    {
        sRemoteMethodCall nested;
        // The order matters: the bytes are unpacked just for a nested call, and objectId is read
        // after the unpacking has succeeded.
        if (p.type != RMP_NESTED_CALL || !CstaDeserializeCall(p.data.data(), p.data.size(), nested) ||
            nested.objectId != CSTA_REPL_OBJ_CALL_CONTEXT)
        {
            CSTA_ERR("bundled remote method call refused: not a call-context call");
            allKnown = false;
            // A refused part does not stop the rest; it makes the result of the whole bundle
            // false.
            continue;
        }
        CSTA_INF("Unbundled remote method call: rmc->oid: %d, rmc->mid: %s", nested.objectId,
                 cSysStatus::MidToString(nested.methodId));
        // applyOne stands on the left of && on purpose of order: on the right it would be skipped
        // after a first failure, and the remaining changes of the bundle would be lost.
        allKnown = applyOne(nested, depth + 1) && allKnown;
    }
    return allKnown;
}

// The result tells whether the message was understood, not whether it changed anything: a setter
// that fails for an unknown context still gives true.
bool applyOne(const sRemoteMethodCall& c, int depth)
{
    const auto& p = c.params;
    switch (c.methodId)
    {
    case CCM_PUT:
    {
        cCstaCallContext r;
        // The argument check comes first, so that p[0] exists when its size is read. The payload
        // must have exactly the size of the record, so both sides need the same record layout.
        if (!CstaReplArgsAre(c, {RMP_CALL_CONTEXT}) || p[0].data.size() != sizeof r ||
            !CstaReplRecordOf(p[0], RMP_CALL_CONTEXT, r))
            return false;
        // A context already held for this call, device and key is kept and the incoming record is
        // dropped. The message still counts as understood.
        if (!holdsSameCall(r))
            cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(r);
        return true;
    }
    case CCM_DEL:
        // Checked before p[0] is read, as the message may carry no parameter at all.
        if (!CstaReplArgsAre(c, {RMP_STRING}))
            return false;
        cCstaCallContext::delCstaCallContextFromSharedMemoryAsync(p[0].asText().c_str());
        return true;
    case CCM_DEL_ALL:
        cCstaCallContext::delCstaCallContextAllAsync();
        return p.empty();
    case CCM_BUNDLE:
        // A bundle holds single changes, never another bundle.
        return depth == 0 && applyBundle(c, depth);
    default:
        break;
    }
    for (const sReplicatedSetter& s : gReplicatedSetters)
    {
        if (s.method != c.methodId)
            continue;
        // This check is what lets the entries index their parameters freely; it must stay ahead of
        // apply.
        if (!CstaReplArgsAre(c, s.types))
            return false;
        const int rc = s.apply(p);
        // -6 and -7 are normal here: the value was already the same, or the call is not
        // established on this side. Other codes, such as -1 for an unknown context, are just
        // logged.
        if (rc != 0 && rc != -6 && rc != -7)
            CSTA_WRN("replicated call-context change %d for %s not applied: %d", c.methodId, id0(p), rc);
        return true;
    }
    // Reached when neither the switch nor the table knows the method.
    return CstaReplUnknownMethod(c);
}
} // namespace callctx_fields

bool cCstaCallContext::applyReplicated(const sRemoteMethodCall& call)
{
    // Depth 0 marks a message that came in directly, the one level at which a bundle is accepted.
    return applyOne(call, 0);
}
