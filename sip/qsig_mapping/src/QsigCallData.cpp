// The per-call QSIG data and the storage half of the call-side interface.
#include "QsigCallData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

void initQsigCallData(sQsigCallData& d)
{
    std::memset(&d, 0, sizeof d);
    d.m_nextInvoke = sQsigCallData::FIRST_INVOKE_ID;
    d.m_securityCallType = 64;
    d.m_flags = sQsigCallData::FLAG_INTERWORKING | sQsigCallData::FLAG_REVERSE_CHARGE;
    d.m_ccAllowed = 1;
}

bool qsigCallDataUsable(const sQsigCallData& d)
{
    switch (d.m_callState)
    {
    case 0: case 1: case 3: case 4: case 6: case 7: case 10: case 11: case 19: break;
    default: return false;
    }
    return d.m_releaseDiagLength <= sQsigCallData::MAX_RELEASE_DIAGNOSTIC &&
           d.m_numRejected <= sQsigCallData::MAX_REJECTED && d.m_dataLength >= 0 &&
           d.m_dataLength <= sQsigCallData::DATA_MAX && (d.m_dataLength == 0 || d.m_dataId != 0) &&
           d.m_pss1Length <= sQsigCallData::PSS1_MAX && d.m_numReasons <= sQsigCallData::MAX_REASONS &&
           d.m_pnsfLength <= sQsigCallData::PNSF_MAX && d.m_pnsfType <= 2 &&
           std::memchr(d.m_prCallIdentity, 0, sizeof d.m_prCallIdentity) != nullptr;
}

namespace
{
using Entries = sQsigCallData::sGroupIndEntry[sQsigCallData::GROUP_IND_ENTRIES];

void addEntry(Entries& t, uint16_t id, uint8_t direction)
{
    for (auto& e : t)
        if (e.m_invokeId == 0)
        {
            e.m_invokeId = id;
            e.m_direction = direction;
            return;
        }
}

// Frees the first entry with the id whatever its direction.
void removeEntry(Entries& t, uint16_t id)
{
    for (auto& e : t)
        if (id != 0 && e.m_invokeId == id)
        {
            e = {};
            return;
        }
}

bool hasEntry(const Entries& t, uint16_t id, uint8_t direction)
{
    return id != 0 && std::any_of(std::begin(t), std::end(t), [&](const auto& e) {
               return e.m_invokeId == id && (direction == 0 || e.m_direction == direction);
           });
}

uint16_t firstReceived(const Entries& t)
{
    for (const auto& e : t)
        if (e.m_invokeId != 0 && e.m_direction == sQsigCallData::DIRECTION_RECEIVED)
            return e.m_invokeId;
    return 0;
}

void storePnsf(sQsigCallData& d, const char* data, uint8_t length, uint8_t type)
{
    std::memset(d.m_pnsfData, 0, sizeof d.m_pnsfData);
    d.m_pnsfLength = std::min<uint8_t>(length, sQsigCallData::PNSF_MAX);
    if (data == nullptr)
        d.m_pnsfLength = 0;
    if (d.m_pnsfLength > 0)
        std::memcpy(d.m_pnsfData, data, d.m_pnsfLength);
    d.m_pnsfType = type;
}
}  // namespace

bool cQsigCallDataFacade::flag(uint64_t bit) const { return (callData().m_flags & bit) != 0; }

void cQsigCallDataFacade::setFlag(uint64_t bit, bool on)
{
    if (on)
        callData().m_flags |= bit;
    else
        callData().m_flags &= ~bit;
}

bool cQsigCallDataFacade::displaysEqual(const sCisDisplayInfo& a, const sCisDisplayInfo& b) const
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void cQsigCallDataFacade::recordTrace(const char* text) const { Trace(TraceInfo, text); }

// ---- call reference and invoke ids ----
uint16_t cQsigCallDataFacade::getCRV() const { return callData().m_crv; }
void cQsigCallDataFacade::setCRV(uint16_t id) { callData().m_crv = id; }
bool cQsigCallDataFacade::checkCRV(uint16_t id) const { return callData().m_crv == id; }
uint16_t cQsigCallDataFacade::allocOperation() { return callData().m_nextInvoke++; }

SMFacade::eRoseOperation cQsigCallDataFacade::invokeIdToOperation(uint16_t id)
{
    const sQsigCallData& d = callData();
    if (id == 0)
        return RoseNone;
    if (d.m_ccInvoke != 0 && d.m_ccInvoke == id)
        return RoseCallCompletion;
    if (d.m_prInvoke != 0 && d.m_prInvoke == id)
        return RosePathReplacement;
    if (d.m_callRerouteInvoke == id)
        return RoseCallRerouting;
    if (d.m_speInvoke != 0 && d.m_speInvoke == id)
        return RoseSpe;
    if (hasEntry(d.m_grpIndOn, id, 0))
        return RoseGroupIndicationOn;
    if (hasEntry(d.m_grpIndOff, id, 0))
        return RoseGroupIndicationOff;
    if (d.m_cpickJoinInvoke != 0 && d.m_cpickJoinInvoke == id)
        return RoseCallPickupJoin;
    if (d.m_mwiInvoke != 0 && d.m_mwiInvoke == id)
        return RoseMessageWaiting;
    return RoseNone;
}

bool cQsigCallDataFacade::hasCcInvoke() const { return callData().m_ccInvoke != 0; }
uint16_t cQsigCallDataFacade::getCcInvoke() const { return callData().m_ccInvoke; }
void cQsigCallDataFacade::setCcInvoke(uint16_t id) { callData().m_ccInvoke = id; }
void cQsigCallDataFacade::clearCcInvoke() { callData().m_ccInvoke = 0; }
bool cQsigCallDataFacade::hasCcnrInvoke() const { return callData().m_ccnrInvoke != 0; }
uint16_t cQsigCallDataFacade::getCcnrInvoke() const { return callData().m_ccnrInvoke; }
void cQsigCallDataFacade::setCcnrInvoke(uint16_t id) { callData().m_ccnrInvoke = id; }
void cQsigCallDataFacade::clearCcnrInvoke() { callData().m_ccnrInvoke = 0; }
bool cQsigCallDataFacade::hasPathReservationInvoke() const { return callData().m_pathResInvoke != 0; }
uint16_t cQsigCallDataFacade::getPathReservationInvoke() const { return callData().m_pathResInvoke; }
void cQsigCallDataFacade::setPathReservationInvoke(uint16_t id) { callData().m_pathResInvoke = id; }
void cQsigCallDataFacade::clearPathReservationInvoke() { callData().m_pathResInvoke = 0; }
bool cQsigCallDataFacade::hasSpeInvoke() const { return callData().m_speInvoke != 0; }
uint16_t cQsigCallDataFacade::getSpeInvoke() const { return callData().m_speInvoke; }
void cQsigCallDataFacade::setSpeInvoke(uint16_t id) { callData().m_speInvoke = id; }
void cQsigCallDataFacade::clearSpeInvoke() { callData().m_speInvoke = 0; }
bool cQsigCallDataFacade::hasMwiInvoke() const { return callData().m_mwiInvoke != 0; }
uint16_t cQsigCallDataFacade::getMwiInvoke() const { return callData().m_mwiInvoke; }
void cQsigCallDataFacade::setMwiInvoke(uint16_t id) { callData().m_mwiInvoke = id; }
void cQsigCallDataFacade::clearMwiInvoke() { callData().m_mwiInvoke = 0; }

void cQsigCallDataFacade::setXBrandelCallType(uint16_t id)
{
    Trace(TraceInfo, id == 32 ? "FRN2823: set XBrandelCallType to Secure" : "FRN2823: set XBrandelCallType to Insecure");
    callData().m_securityCallType = id;
}
uint16_t cQsigCallDataFacade::getXBrandelCallType() const
{
    const uint16_t type = callData().m_securityCallType;
    Trace(TraceInfo, type == 32 ? "FRN2823: get XBrandelCallType to Secure" : "FRN2823: get XBrandelCallType to Insecure");
    return type;
}

// ---- answers owed ----
void cQsigCallDataFacade::setupAck() { setFlag(sQsigCallData::FLAG_SETUP_ACK, true); }
bool cQsigCallDataFacade::hasSetupAck() const { return flag(sQsigCallData::FLAG_SETUP_ACK); }
void cQsigCallDataFacade::clearSetupAck() { setFlag(sQsigCallData::FLAG_SETUP_ACK, false); }
void cQsigCallDataFacade::connectAck() { setFlag(sQsigCallData::FLAG_CONNECT_ACK, true); }
bool cQsigCallDataFacade::hasConnectAck() const { return flag(sQsigCallData::FLAG_CONNECT_ACK); }
void cQsigCallDataFacade::clearConnectAck() { setFlag(sQsigCallData::FLAG_CONNECT_ACK, false); }
void cQsigCallDataFacade::disconnectAck() { setFlag(sQsigCallData::FLAG_DISCONNECT_ACK, true); }
bool cQsigCallDataFacade::hasDisconnectAck() const { return flag(sQsigCallData::FLAG_DISCONNECT_ACK); }
void cQsigCallDataFacade::clearDisconnectAck() { setFlag(sQsigCallData::FLAG_DISCONNECT_ACK, false); }

void cQsigCallDataFacade::sendRelease(uint8_t cause, uint8_t length, const uint8_t* diagnostic)
{
    sQsigCallData& d = callData();
    d.m_releaseCause = cause;
    d.m_releaseDiagLength = diagnostic == nullptr ? 0 : std::min<uint8_t>(length, sQsigCallData::MAX_RELEASE_DIAGNOSTIC);
    if (d.m_releaseDiagLength > 0)
        std::memcpy(d.m_releaseDiag, diagnostic, d.m_releaseDiagLength);
}

bool cQsigCallDataFacade::hasRelease() const { return callData().m_releaseCause != 0; }

uint8_t cQsigCallDataFacade::getRelease(uint8_t& length, uint8_t* diagnostic)
{
    const sQsigCallData& d = callData();
    if (d.m_releaseCause == 0)
        return 0;
    length = d.m_releaseDiagLength;
    if (length > 0 && diagnostic != nullptr)
        std::memcpy(diagnostic, d.m_releaseDiag, length);
    return d.m_releaseCause;
}

void cQsigCallDataFacade::ClearCall(uint16_t value, uint8_t b, uint8_t c)
{
    sQsigCallData& d = callData();
    d.m_clearCallValue = value;
    d.m_clearCallB = b;
    d.m_clearCallC = c;
}

bool cQsigCallDataFacade::hasClearCall() const { return callData().m_clearCallValue != 0; }

void cQsigCallDataFacade::getClearCall(uint16_t& value, uint8_t& b, uint8_t& c)
{
    const sQsigCallData& d = callData();
    if (d.m_clearCallValue == 0)
        return;
    value = d.m_clearCallValue;
    b = d.m_clearCallB;
    c = d.m_clearCallC;
}

void cQsigCallDataFacade::AddRejectedOperation(uint16_t invokeId)
{
    sQsigCallData& d = callData();
    const int n = std::min<int>(d.m_numRejected, sQsigCallData::MAX_REJECTED);
    if (n >= sQsigCallData::MAX_REJECTED || std::find(d.m_rejected, d.m_rejected + n, invokeId) != d.m_rejected + n)
        return;
    d.m_rejected[n] = invokeId;
    d.m_numRejected = static_cast<uint8_t>(n + 1);
}

uint8_t cQsigCallDataFacade::numRejectedOperations() const { return callData().m_numRejected; }

uint16_t cQsigCallDataFacade::getRejectedOperation(unsigned int index)
{
    const sQsigCallData& d = callData();
    return index < d.m_numRejected && index < sQsigCallData::MAX_REJECTED ? d.m_rejected[index] : 0;
}

void cQsigCallDataFacade::ClearRejectedOperations() { callData().m_numRejected = 0; }
void cQsigCallDataFacade::AddInvalidMessage(uint8_t, uint8_t messageType) { callData().m_invalidMsgType = messageType; }

uint8_t cQsigCallDataFacade::getInvalidMessageCause(uint8_t& messageType) const
{
    messageType = callData().m_invalidMsgType;
    return messageType != 0 ? 97 : 0;
}

void cQsigCallDataFacade::clearInvalidMessageCause() { callData().m_invalidMsgType = 0; }
bool cQsigCallDataFacade::hasInvalidMsgCause() const { return callData().m_invalidMsgType != 0; }
bool cQsigCallDataFacade::hasChannel() const { return flag(sQsigCallData::FLAG_CHANNEL); }
void cQsigCallDataFacade::gotChannel() { setFlag(sQsigCallData::FLAG_CHANNEL, true); }
bool cQsigCallDataFacade::isInterworking() const { return flag(sQsigCallData::FLAG_INTERWORKING); }

// ---- group indication and call pickup ----
bool cQsigCallDataFacade::hasGrpIndOnInvoke(uint16_t id) const { return hasEntry(callData().m_grpIndOn, id, 0); }
bool cQsigCallDataFacade::hasGrpIndOffInvoke(uint16_t id) const { return hasEntry(callData().m_grpIndOff, id, 0); }
void cQsigCallDataFacade::setCPickJoinInvoke(uint16_t id) { callData().m_cpickJoinInvoke = id; }
void cQsigCallDataFacade::clearCPickJoinInvoke() { callData().m_cpickJoinInvoke = 0; }
uint16_t cQsigCallDataFacade::getCPickJoinInvoke() const { return callData().m_cpickJoinInvoke; }
bool cQsigCallDataFacade::hasCPickJoinInvoke() const { return callData().m_cpickJoinInvoke != 0; }
void cQsigCallDataFacade::setGrpIndOnHasSent(uint16_t id) { addEntry(callData().m_grpIndOn, id, sQsigCallData::DIRECTION_SENT); }
void cQsigCallDataFacade::clearGrpIndOnHasSent(uint16_t id) { removeEntry(callData().m_grpIndOn, id); }
bool cQsigCallDataFacade::hasGrpIndOnSent(uint16_t id) { return hasEntry(callData().m_grpIndOn, id, sQsigCallData::DIRECTION_SENT); }
uint16_t cQsigCallDataFacade::getGrpIndOnHasReceivedFirst() { return firstReceived(callData().m_grpIndOn); }
void cQsigCallDataFacade::setGrpIndOnHasReceived(uint16_t id) { addEntry(callData().m_grpIndOn, id, sQsigCallData::DIRECTION_RECEIVED); }
void cQsigCallDataFacade::clearGrpIndOnHasReceived(uint16_t id) { removeEntry(callData().m_grpIndOn, id); }
bool cQsigCallDataFacade::hasGrpIndOnReceived(uint16_t id) { return hasEntry(callData().m_grpIndOn, id, sQsigCallData::DIRECTION_RECEIVED); }
uint16_t cQsigCallDataFacade::getGrpIndOffHasReceivedFirst() { return firstReceived(callData().m_grpIndOff); }
void cQsigCallDataFacade::setGrpIndOffHasSent(uint16_t id) { addEntry(callData().m_grpIndOff, id, sQsigCallData::DIRECTION_SENT); }
void cQsigCallDataFacade::clearGrpIndOffHasSent(uint16_t id) { removeEntry(callData().m_grpIndOff, id); }
bool cQsigCallDataFacade::hasGrpIndOffSent(uint16_t id) { return hasEntry(callData().m_grpIndOff, id, sQsigCallData::DIRECTION_SENT); }
void cQsigCallDataFacade::setGrpIndOffHasReceived(uint16_t id) { addEntry(callData().m_grpIndOff, id, sQsigCallData::DIRECTION_RECEIVED); }
void cQsigCallDataFacade::clearGrpIndOffHasReceived(uint16_t id) { removeEntry(callData().m_grpIndOff, id); }
bool cQsigCallDataFacade::hasGrpIndOffReceived(uint16_t id) { return hasEntry(callData().m_grpIndOff, id, sQsigCallData::DIRECTION_RECEIVED); }
void cQsigCallDataFacade::setCPickJoinHasSent() { setFlag(sQsigCallData::FLAG_CPICK_JOIN_SENT, true); }
void cQsigCallDataFacade::clearCPickJoinHasSent() { setFlag(sQsigCallData::FLAG_CPICK_JOIN_SENT, false); }
bool cQsigCallDataFacade::hasCPickJoinHasSent() { return flag(sQsigCallData::FLAG_CPICK_JOIN_SENT); }
void cQsigCallDataFacade::setCPickJoinHasReceived() { setFlag(sQsigCallData::FLAG_CPICK_JOIN_RECEIVED, true); }
void cQsigCallDataFacade::clearCPickJoinHasReceived() { setFlag(sQsigCallData::FLAG_CPICK_JOIN_RECEIVED, false); }
bool cQsigCallDataFacade::hasCPickJoinHasReceived() { return flag(sQsigCallData::FLAG_CPICK_JOIN_RECEIVED); }
void cQsigCallDataFacade::setsentRemoteHold(bool on)
{
    Trace(TraceInfo, on ? "setting sentRemoteHold to true" : "setting sentRemoteHold to false");
    setFlag(sQsigCallData::FLAG_REMOTE_HOLD_SENT, on);
}
bool cQsigCallDataFacade::getsentRemoteHold()
{
    const bool on = flag(sQsigCallData::FLAG_REMOTE_HOLD_SENT);
    Trace(TraceInfo, on ? "sentRemoteHold is true" : "sentRemoteHold is false");
    return on;
}
void cQsigCallDataFacade::setRemoteRetrieveSent(bool on)
{
    Trace(TraceInfo, on ? "setting setRemoteRetrieveSent to true" : "setting setRemoteRetrieveSent to false");
    setFlag(sQsigCallData::FLAG_REMOTE_RETRIEVE_SENT, on);
}
bool cQsigCallDataFacade::isRemoteRetrieveSent()
{
    const bool on = flag(sQsigCallData::FLAG_REMOTE_RETRIEVE_SENT);
    Trace(TraceInfo, on ? "isRemoteRetrieveSent is true" : "isRemoteRetrieveSent is false");
    return on;
}
SMFacade::CallStates cQsigCallDataFacade::getCallState() const { return static_cast<CallStates>(callData().m_callState); }

// ---- data by id ----
void cQsigCallDataFacade::clearData()
{
    sQsigCallData& d = callData();
    d.m_dataId = 0;
    d.m_dataLength = 0;
    std::memset(d.m_data, 0, sizeof d.m_data);
}

void cQsigCallDataFacade::getData(void* destination) const
{
    const sQsigCallData& d = callData();
    if (destination != nullptr && d.m_dataLength > 0 && d.m_dataLength <= sQsigCallData::DATA_MAX)
        std::memcpy(destination, d.m_data, static_cast<std::size_t>(d.m_dataLength));
}

bool cQsigCallDataFacade::checkData(int id) const { return callData().m_dataId == id; }

void cQsigCallDataFacade::setData(int id, const void* source, int length)
{
    // A new record always replaces the old one: the old record is emptied
    // first, so data that does not fit leaves no record at all rather than
    // the earlier one under its own id.
    clearData();
    if (length < 0 || length > sQsigCallData::DATA_MAX || (length > 0 && source == nullptr))
        return;
    sQsigCallData& d = callData();
    d.m_dataId = id;
    d.m_dataLength = length;
    if (length > 0)
        std::memcpy(d.m_data, source, static_cast<std::size_t>(length));
}

// ---- path replacement ----
const char* cQsigCallDataFacade::getPrCallIdentity() const { return callData().m_prCallIdentity; }

void cQsigCallDataFacade::setPrCallIdentity(const char* identity)
{
    char* out = callData().m_prCallIdentity;
    std::memset(out, 0, sizeof callData().m_prCallIdentity);
    if (identity != nullptr)
        std::strncpy(out, identity, 4);
}

const sCisNumInfo& cQsigCallDataFacade::getRedirectionAddress() const { return callData().m_prRedirectionAddress; }
void cQsigCallDataFacade::setRedirectionAddress(const sCisNumInfo& number) { callData().m_prRedirectionAddress = number; }
SMFacade::eQsigPrState cQsigCallDataFacade::getPrState() const { return static_cast<eQsigPrState>(callData().m_prState); }
void cQsigCallDataFacade::setPrState(eQsigPrState state) { callData().m_prState = state; }
bool cQsigCallDataFacade::hasPrInvokeId() const { return callData().m_prInvoke != 0; }
uint16_t cQsigCallDataFacade::getPrInvokeId() const { return callData().m_prInvoke; }
void cQsigCallDataFacade::setPrInvokeId(uint16_t id) { callData().m_prInvoke = id; }
void cQsigCallDataFacade::clearPrInvokeId() { callData().m_prInvoke = 0; }
void cQsigCallDataFacade::setPrPrimaryLeg(bool on) { callData().m_prPrimaryLeg = on ? 1 : 0; }
bool cQsigCallDataFacade::isPrPrimaryLeg() const { return callData().m_prPrimaryLeg != 0; }

// ---- diversion ----
void cQsigCallDataFacade::addReason(uint8_t value)
{
    sQsigCallData& d = callData();
    if (d.m_numReasons < sQsigCallData::MAX_REASONS)
        d.m_reasons[d.m_numReasons++] = value;
}

void cQsigCallDataFacade::clearReasonHistory() { callData().m_numReasons = 0; }

SMFacade::sReasonHistory cQsigCallDataFacade::getReasonHistory() const
{
    sReasonHistory h{};
    h.m_count = callData().m_numReasons;
    std::memcpy(h.m_reasons, callData().m_reasons, sizeof h.m_reasons);
    return h;
}

void cQsigCallDataFacade::setCallingPinx() { setFlag(sQsigCallData::FLAG_CALLING_PINX, true); }
void cQsigCallDataFacade::clearCallingPinx() { setFlag(sQsigCallData::FLAG_CALLING_PINX, false); }
bool cQsigCallDataFacade::isCallingPinx() const { return flag(sQsigCallData::FLAG_CALLING_PINX); }
void cQsigCallDataFacade::setSubOpt_Restriction() { setFlag(sQsigCallData::FLAG_SUBOPT_RESTRICTION, true); }
void cQsigCallDataFacade::clearSubOpt_Restriction() { setFlag(sQsigCallData::FLAG_SUBOPT_RESTRICTION, false); }
bool cQsigCallDataFacade::isSubOpt_Restriction() const { return flag(sQsigCallData::FLAG_SUBOPT_RESTRICTION); }

void cQsigCallDataFacade::addPss1Data(const uint8_t* data, unsigned int length)
{
    sQsigCallData& d = callData();
    if (data == nullptr || d.m_pss1Length > sQsigCallData::PSS1_MAX || length > sQsigCallData::PSS1_MAX - d.m_pss1Length)
        return;
    std::memcpy(d.m_pss1Data + d.m_pss1Length, data, length);
    d.m_pss1Length += length;
    setFlag(sQsigCallData::FLAG_PSS1_PRESENT, true);
}

const SMFacade::sPss1Data& cQsigCallDataFacade::getPss1Data() const
{
    // The length and the octets are adjacent in the record, as sPss1Data.
    static_assert(sizeof(sPss1Data) == sizeof(uint32_t) + sQsigCallData::PSS1_MAX);
    static_assert(offsetof(sQsigCallData, m_pss1Data) == offsetof(sQsigCallData, m_pss1Length) + sizeof(uint32_t));
    return *reinterpret_cast<const sPss1Data*>(&callData().m_pss1Length);
}

void cQsigCallDataFacade::clearPss1Data() { setFlag(sQsigCallData::FLAG_PSS1_PRESENT, false); }
void cQsigCallDataFacade::setCallRerouteInvokeId(uint16_t id) { callData().m_callRerouteInvoke = id; }
uint16_t cQsigCallDataFacade::getCallRerouteInvokeId() const { return callData().m_callRerouteInvoke; }
const sGenericDestAddress& cQsigCallDataFacade::getRedirectionNr() const { return callData().m_redirectionNr; }
void cQsigCallDataFacade::setRedirectionNr(const sGenericDestAddress& number) { callData().m_redirectionNr = number; }
void cQsigCallDataFacade::setGenerated_Divleg1() { setFlag(sQsigCallData::FLAG_DIVLEG1_GENERATED, true); }
void cQsigCallDataFacade::clearGenerated_Divleg1() { setFlag(sQsigCallData::FLAG_DIVLEG1_GENERATED, false); }
bool cQsigCallDataFacade::isGenerated_Divleg1() const { return flag(sQsigCallData::FLAG_DIVLEG1_GENERATED); }
void cQsigCallDataFacade::setGenerated_Divleg3() { setFlag(sQsigCallData::FLAG_DIVLEG3_GENERATED, true); }
void cQsigCallDataFacade::clearGenerated_Divleg3() { setFlag(sQsigCallData::FLAG_DIVLEG3_GENERATED, false); }
bool cQsigCallDataFacade::isGenerated_Divleg3() const { return flag(sQsigCallData::FLAG_DIVLEG3_GENERATED); }
void cQsigCallDataFacade::setReceived_Divleg2() { setFlag(sQsigCallData::FLAG_DIVLEG2_RECEIVED, true); }
void cQsigCallDataFacade::clearReceived_Divleg2() { setFlag(sQsigCallData::FLAG_DIVLEG2_RECEIVED, false); }
bool cQsigCallDataFacade::isReceived_Divleg2() const { return flag(sQsigCallData::FLAG_DIVLEG2_RECEIVED); }
void cQsigCallDataFacade::setCcAllowed(bool on) { callData().m_ccAllowed = on ? 1 : 0; }
bool cQsigCallDataFacade::vuViAllowed() const { return callData().m_ccAllowed != 0; }

// ---- secure path ----
void cQsigCallDataFacade::setGenerated_SpeInv()
{
    Trace(TraceInfo, "FRN2823: Generate spe.inv");
    setFlag(sQsigCallData::FLAG_SPE_INV_GENERATE, true);
}
void cQsigCallDataFacade::clearGenerated_SpeInv() { setFlag(sQsigCallData::FLAG_SPE_INV_GENERATE, false); }
bool cQsigCallDataFacade::isGenerated_SpeInv() const
{
    const bool on = flag(sQsigCallData::FLAG_SPE_INV_GENERATE);
    if (on)
        Trace(TraceInfo, "FRN2823: Generating spe.inv");
    return on;
}
void cQsigCallDataFacade::setGenerated_SpeRr()
{
    Trace(TraceInfo, "FRN2823: Generate spe.rr");
    setFlag(sQsigCallData::FLAG_SPE_RR_GENERATE, true);
}
void cQsigCallDataFacade::clearGenerated_SpeRr() { setFlag(sQsigCallData::FLAG_SPE_RR_GENERATE, false); }
bool cQsigCallDataFacade::isGenerated_SpeRr() const
{
    const bool on = flag(sQsigCallData::FLAG_SPE_RR_GENERATE);
    if (on)
        Trace(TraceInfo, "FRN2823: Generating spe.rr");
    return on;
}
void cQsigCallDataFacade::setReceived_SpeInv()
{
    Trace(TraceInfo, "FRN2823: Receive spe");
    setFlag(sQsigCallData::FLAG_SPE_INV_RECEIVED, true);
}
void cQsigCallDataFacade::clearReceived_SpeInv() { setFlag(sQsigCallData::FLAG_SPE_INV_RECEIVED, false); }
bool cQsigCallDataFacade::isReceived_SpeInv() const { return flag(sQsigCallData::FLAG_SPE_INV_RECEIVED); }
void cQsigCallDataFacade::setReceived_SpeRr()
{
    Trace(TraceInfo, "FRN2823: Receive spe.rr");
    setFlag(sQsigCallData::FLAG_SPE_RR_RECEIVED, true);
}
void cQsigCallDataFacade::clearReceived_SpeRr() { setFlag(sQsigCallData::FLAG_SPE_RR_RECEIVED, false); }
bool cQsigCallDataFacade::isReceived_SpeRr() const { return flag(sQsigCallData::FLAG_SPE_RR_RECEIVED); }
void cQsigCallDataFacade::setSpeInvRequestInMWCInfo()
{
    Trace(TraceInfo, "FRN2823: SPE Inv Request");
    setFlag(sQsigCallData::FLAG_SPE_INV_IN_MWCI, true);
}
void cQsigCallDataFacade::clearSpeInvRequestInMWCInfo() { setFlag(sQsigCallData::FLAG_SPE_INV_IN_MWCI, false); }
bool cQsigCallDataFacade::isSpeInvRequestInMWCInfo() const { return flag(sQsigCallData::FLAG_SPE_INV_IN_MWCI); }
void cQsigCallDataFacade::setSpeBlocked()
{
    Trace(TraceInfo, "FRN2823: SPE(Blocked to In-Secure)");
    setFlag(sQsigCallData::FLAG_SPE_BLOCKED, true);
}
void cQsigCallDataFacade::clearSpeBlocked() { setFlag(sQsigCallData::FLAG_SPE_BLOCKED, false); }
bool cQsigCallDataFacade::isSpeBlocked() const { return flag(sQsigCallData::FLAG_SPE_BLOCKED); }

// ---- call data flags ----
void cQsigCallDataFacade::setTruncateMIME(bool on) { callData().m_truncateMime = on ? 1 : 0; }
bool cQsigCallDataFacade::isTruncateMIME() const { return callData().m_truncateMime != 0; }
void cQsigCallDataFacade::setReceivedDivLegInfo1(bool on) { callData().m_divLegInfo1Received = on ? 1 : 0; }
bool cQsigCallDataFacade::isReceived_DivLegInfo1() const { return callData().m_divLegInfo1Received != 0; }
void cQsigCallDataFacade::setTimerT308Flag(bool on) { callData().m_timerT308 = on ? 1 : 0; }
bool cQsigCallDataFacade::isTimerT308Flag() const { return callData().m_timerT308 != 0; }
void cQsigCallDataFacade::setCISCNwCPUTimerFlag(bool on) { callData().m_ciscNwCpuTimer = on ? 1 : 0; }
bool cQsigCallDataFacade::isCISCNwCPUTimerFlag() const { return callData().m_ciscNwCpuTimer != 0; }
void cQsigCallDataFacade::setTimer100Trying(bool on) { callData().m_timer100Trying = on ? 1 : 0; }
bool cQsigCallDataFacade::isTimer100Trying() const { return callData().m_timer100Trying != 0; }
void cQsigCallDataFacade::setInterworkCalledPartyFlag(bool on) { callData().m_interworkCalledParty = on ? 1 : 0; }
bool cQsigCallDataFacade::isInterworkCalledPartyFlag() const { return callData().m_interworkCalledParty != 0; }
bool cQsigCallDataFacade::getReverseChargeAllowed() const { return flag(sQsigCallData::FLAG_REVERSE_CHARGE); }
void cQsigCallDataFacade::setReverseChargeAllowed(bool on)
{
    Trace(TraceInfo, on ? "Setting Reverse Charge allowed to true" : "Setting Reverse Charge allowed to false");
    setFlag(sQsigCallData::FLAG_REVERSE_CHARGE, on);
}

bool cQsigCallDataFacade::isUpdateDisplayRequired(const sCisDisplayInfo* display) const
{
    const bool same = display != nullptr && displaysEqual(callData().m_cachedDisplay, *display);
    recordTrace(same ? "Comparing cached display to UCE msg display: they are identical"
                     : "Comparing cached display to UCE msg display: they are different");
    return !same;
}

void cQsigCallDataFacade::updateCachedDisplay(const sCisDisplayInfo* display)
{
    if (display == nullptr)
        return;
    callData().m_cachedDisplay = *display;
    char line[200];
    const std::string_view number = display->m_numInfo.m_number.getDn();
    std::snprintf(line, sizeof line, "caching display info num=%.*s name=%.60s",
                  display->m_numberPresent != 0 ? static_cast<int>(number.size()) : 12,
                  display->m_numberPresent != 0 ? number.data() : "NOT_INCLUDED",
                  display->m_namePresent != 0 ? display->m_nameInfo.m_name : "NOT_INCLUDED");
    recordTrace(line);
}

bool cQsigCallDataFacade::isImmediateDisconnectOnFailure() const { return flag(sQsigCallData::FLAG_IMMEDIATE_DISCONNECT); }
void cQsigCallDataFacade::setImmediateDisconnectOnFailure(bool on)
{
    Trace(TraceInfo, on ? "Setting Immediate Disconnect On Failure to true" : "Setting Immediate Disconnect On Failure to false");
    setFlag(sQsigCallData::FLAG_IMMEDIATE_DISCONNECT, on);
}
bool cQsigCallDataFacade::isUceAddrCompleteSentOut() const { return flag(sQsigCallData::FLAG_ADDRCOMPL_SENT); }
void cQsigCallDataFacade::setUceAddrCompleteSentOut(bool on)
{
    Trace(TraceInfo, on ? "Setting UceAddrCompleteMsgSentOut to true" : "Setting UceAddrCompleteMsgSentOut to false");
    setFlag(sQsigCallData::FLAG_ADDRCOMPL_SENT, on);
}
void cQsigCallDataFacade::setPathReservationSupported(bool on)
{
    Trace(TraceInfo, on ? "Setting Path Reservation Supported to true" : "Setting Path Reservation Supported to false");
    setFlag(sQsigCallData::FLAG_PATH_RES_SUPPORTED, on);
}
bool cQsigCallDataFacade::isPathReservationSupported() const { return flag(sQsigCallData::FLAG_PATH_RES_SUPPORTED); }
void cQsigCallDataFacade::setPathReservationState(ePathReservationState state) { callData().m_pathResState = state; }
SMFacade::ePathReservationState cQsigCallDataFacade::getPathReservationState() const
{
    return static_cast<ePathReservationState>(callData().m_pathResState);
}
void cQsigCallDataFacade::setIntercomCall(bool on)
{
    Trace(TraceInfo, on ? "Setting Intercom Call type to true" : "Setting Intercom Call type to false");
    callData().m_intercomCall = on ? 1 : 0;
}
bool cQsigCallDataFacade::isIntercomCall() const { return callData().m_intercomCall != 0; }
void cQsigCallDataFacade::setLintraNCauseIEPrivateCodingCauseCode(uint8_t value)
{
    Trace(TraceInfo, ("Setting LintraN CauseIE Private Coding CV(" + std::to_string(value) + ")").c_str());
    callData().m_lintraNPrivateCause = value;
}
uint8_t cQsigCallDataFacade::getLintraNCauseIEPrivateCodingCauseCode() const { return callData().m_lintraNPrivateCause; }
bool cQsigCallDataFacade::isLintraNCauseIEPrivateCodingCauseCodeLoop() const { return callData().m_lintraNPrivateCause == 1; }
bool cQsigCallDataFacade::isMaxValueReachedInTransitCounterIE() const { return flag(sQsigCallData::FLAG_TRANSIT_MAX_REACHED); }
void cQsigCallDataFacade::setMaxValueReachedInTransitCounterIE(bool on)
{
    Trace(TraceInfo, on ? "Setting Max Value Reached in Transit Counter IE to true" : "Setting Max Value Reached in Transit Counter IE to false");
    setFlag(sQsigCallData::FLAG_TRANSIT_MAX_REACHED, on);
}

// ---- PNSF response ----
void cQsigCallDataFacade::clrRespPNSFRequest()
{
    sQsigCallData& d = callData();
    std::memset(d.m_pnsfData, 0, sizeof d.m_pnsfData);
    d.m_pnsfLength = 0;
    d.m_pnsfType = 0;
}

uint8_t cQsigCallDataFacade::getPNSFRespType() { return callData().m_pnsfType; }

void cQsigCallDataFacade::setRejectPNSFRequest(const char* data, uint8_t length)
{
    storePnsf(callData(), data, length, 2);
    char line[64];
    std::snprintf(line, sizeof line, "set respPNSFReq with PNSF size=%d", callData().m_pnsfLength);
    recordTrace(line);
}

const char* cQsigCallDataFacade::getRejectPNSFRequest(uint8_t& length) const
{
    const sQsigCallData& d = callData();
    length = d.m_pnsfLength;
    return d.m_pnsfLength != 0 && d.m_pnsfType == 2 ? reinterpret_cast<const char*>(d.m_pnsfData) : nullptr;
}

void cQsigCallDataFacade::setAckPNSFRequest(const char* data, uint8_t length)
{
    storePnsf(callData(), data, length, 1);
    char line[64];
    std::snprintf(line, sizeof line, "set respPNSFReq with PNSF size=%d", callData().m_pnsfLength);
    recordTrace(line);
}

const char* cQsigCallDataFacade::getAckPNSFRequest(uint8_t& length) const
{
    const sQsigCallData& d = callData();
    length = d.m_pnsfLength;
    return d.m_pnsfLength != 0 && d.m_pnsfType == 1 ? reinterpret_cast<const char*>(d.m_pnsfData) : nullptr;
}

bool cQsigCallDataFacade::pendingRespPNSFRequest() const
{
    const bool pending = callData().m_pnsfData[0] != 0;
    recordTrace(pending ? "Is there any pending PNSF Req? -yes-" : "Is there any pending PNSF Req? -no-");
    return pending;
}

void cQsigCallDataFacade::setDivLeg1_suppress() { setFlag(sQsigCallData::FLAG_DIVLEG1_SUPPRESS, true); }
void cQsigCallDataFacade::clearDivLeg1_suppress() { setFlag(sQsigCallData::FLAG_DIVLEG1_SUPPRESS, false); }
bool cQsigCallDataFacade::getDivLeg1_suppress() const { return flag(sQsigCallData::FLAG_DIVLEG1_SUPPRESS); }
void cQsigCallDataFacade::setCallingNameReceived(bool on)
{
    Trace(TraceInfo, on ? "Setting CallingNameReceived true" : "Setting CallingNameReceived false");
    setFlag(sQsigCallData::FLAG_CALLING_NAME_RECEIVED, on);
}
bool cQsigCallDataFacade::getCallingNameReceived() const { return flag(sQsigCallData::FLAG_CALLING_NAME_RECEIVED); }
bool cQsigCallDataFacade::isImpactLevelEndpointAttrSet(bool trace) const
{
    const bool on = flag(sQsigCallData::FLAG_IMPACT_LEVEL_ATTR);
    if (trace)
        Trace(TraceInfo, on ? "ImpactLevel Endpoint Attribute(true)" : "ImpactLevel Endpoint Attribute(false)");
    return on;
}
void cQsigCallDataFacade::setImpactLevelEndpointAttr(bool on)
{
    Trace(TraceInfo, on ? "Update ImpactLevel Endpoint Attribute(true)" : "Update ImpactLevel Endpoint Attribute(false)");
    setFlag(sQsigCallData::FLAG_IMPACT_LEVEL_ATTR, on);
}
void cQsigCallDataFacade::setCCExecPossibleReceived(bool on)
{
    Trace(TraceInfo, on ? "Setting CC ExecPossibleReceived to true" : "Setting CC ExecPossibleReceived to false");
    setFlag(sQsigCallData::FLAG_CC_EXEC_POSSIBLE, on);
}
bool cQsigCallDataFacade::vuVIExecPossibleReceived() const { return flag(sQsigCallData::FLAG_CC_EXEC_POSSIBLE); }
void cQsigCallDataFacade::setChiefSecretaryReceived(bool on)
{
    Trace(TraceInfo, on ? "Setting ChiefSecretary Received to true" : "Setting ChiefSecretary Received to false");
    setFlag(sQsigCallData::FLAG_CHIEF_SECRETARY, on);
}
bool cQsigCallDataFacade::isChiefSecretaryReceived() const { return flag(sQsigCallData::FLAG_CHIEF_SECRETARY); }
void cQsigCallDataFacade::setAuthenticationNumberEndpointAttr(bool on)
{
    Trace(TraceInfo, on ? "Update AuthenticationNumber Endpoint Attribute(true)" : "Update AuthenticationNumber Endpoint Attribute(false)");
    setFlag(sQsigCallData::FLAG_AUTH_NUMBER_ATTR, on);
}
bool cQsigCallDataFacade::isAuthenticationNumberEndpointAttr(bool trace) const
{
    const bool on = flag(sQsigCallData::FLAG_AUTH_NUMBER_ATTR);
    if (trace)
        Trace(TraceInfo, on ? "Authentication Number Endpoint Attribute(true)" : "Authentication Number Endpoint Attribute(false)");
    return on;
}
void cQsigCallDataFacade::setIntExteClassmark_received(bool on) { callData().m_intExtClassmarkReceived = on ? 1 : 0; }
bool cQsigCallDataFacade::isIntExteClassmark_received() const { return callData().m_intExtClassmarkReceived != 0; }

// ---- mode and state ----
void cQsigCallDataFacade::setInterworking() { setFlag(sQsigCallData::FLAG_INTERWORKING, true); }

void cQsigCallDataFacade::clearInterworking()
{
    Trace(TraceInfo, "Request to enter tandem mode is granted");
    setFlag(sQsigCallData::FLAG_INTERWORKING, false);
}

bool cQsigCallDataFacade::isUceReleased() const { return flag(sQsigCallData::FLAG_UCE_RELEASED); }
void cQsigCallDataFacade::setUceReleased() { setFlag(sQsigCallData::FLAG_UCE_RELEASED, true); }
void cQsigCallDataFacade::setCallState(CallStates state) { callData().m_callState = state; }

const char* roseOperationName(int operation)
{
    switch (operation)
    {
    case SMFacade::RoseCallCompletion: return "Call Completion (CCBS or CCNR or CC RINGOUT)";
    case SMFacade::RoseCallTransfer: return "Call Transfer (CT COMPLETE or CT ACTIVE)";
    case SMFacade::RosePathReplacement: return "Path replacement (PR PROPOSE or PR SETUP or PR INVITE";
    case SMFacade::RoseCallRerouting: return "Call Rerouting";
    case SMFacade::RoseSpe: return "SPE";
    case SMFacade::RoseGroupIndicationOn: return "GROUP INDICATION ON";
    case SMFacade::RoseGroupIndicationOff: return "GROUP INDICATION ONFF";
    case SMFacade::RoseCallPickupJoin: return "CPICK JOIN";
    case SMFacade::RoseCallPickupInfo: return "CPICK INFO";
    case SMFacade::RoseLintraN: return "Lintra N";
    case SMFacade::RoseInterOfficeCall: return "IOC";
    case SMFacade::RoseDivLeg: return "DivLeg (1 or 3)";
    case SMFacade::RoseCallingName: return "CNIP";
    case SMFacade::RoseSipHeaderTransport: return "SIP Header Transport";
    case SMFacade::RoseAdditionalCallProgress: return "Additional Call Progress";
    case SMFacade::RoseChiefSecretary: return "Chief Secretary";
    default: return "UNKNOWN SMFacade::eRoseOperation";
    }
}
