// The QSIG library's interface over a QSIG application's record.
#include "sipQsigFacade.h"
#include "sipQsigAppl.h"

#include "sipContextInfo.h"
#include "sipTrace.h"

#include <algorithm>
#include <cstring>

namespace
{
sQsigFacadeData& facadeRecordOf(cSipQsigAppl& appl)
{
    return appl.m_facadeData;
}
}  // namespace

bool cSipQsigFacade::flag(uint64_t bit) const
{
    return (facadeRecordOf(m_appl).m_flags & bit) != 0;
}

void cSipQsigFacade::setFlag(uint64_t bit, bool on)
{
    if (on)
        facadeRecordOf(m_appl).m_flags |= bit;
    else
        facadeRecordOf(m_appl).m_flags &= ~bit;
}

uint16_t cSipQsigFacade::getCRV() const { return facadeRecordOf(m_appl).m_crv; }
void cSipQsigFacade::setCRV(uint16_t crv) { facadeRecordOf(m_appl).m_crv = crv; }

uint16_t cSipQsigFacade::createCRV() const
{
    const cSipContext* ctx = m_appl.sipGetQsigContext();
    return ctx != nullptr ? static_cast<uint16_t>(ctx->getIndex() & 0x7FFF) : 1;
}

uint16_t cSipQsigFacade::allocOperation()
{
    return facadeRecordOf(m_appl).m_nextInvoke++;
}

bool cSipQsigFacade::hasCcInvoke() const { return facadeRecordOf(m_appl).m_ccInvoke != 0; }
uint16_t cSipQsigFacade::getCcInvoke() const { return facadeRecordOf(m_appl).m_ccInvoke; }
void cSipQsigFacade::setCcInvoke(uint16_t id) { facadeRecordOf(m_appl).m_ccInvoke = id; }
bool cSipQsigFacade::hasCcnrInvoke() const { return facadeRecordOf(m_appl).m_ccnrInvoke != 0; }
uint16_t cSipQsigFacade::getCcnrInvoke() const { return facadeRecordOf(m_appl).m_ccnrInvoke; }
void cSipQsigFacade::setCcnrInvoke(uint16_t id) { facadeRecordOf(m_appl).m_ccnrInvoke = id; }
bool cSipQsigFacade::hasSpeInvoke() const { return facadeRecordOf(m_appl).m_speInvoke != 0; }
uint16_t cSipQsigFacade::getSpeInvoke() const { return facadeRecordOf(m_appl).m_speInvoke; }
void cSipQsigFacade::setSpeInvoke(uint16_t id) { facadeRecordOf(m_appl).m_speInvoke = id; }
void cSipQsigFacade::clearSpeInvoke() { facadeRecordOf(m_appl).m_speInvoke = 0; }
bool cSipQsigFacade::hasMwiInvoke() const { return facadeRecordOf(m_appl).m_mwiInvoke != 0; }
uint16_t cSipQsigFacade::getMwiInvoke() const { return facadeRecordOf(m_appl).m_mwiInvoke; }
void cSipQsigFacade::setMwiInvoke(uint16_t id) { facadeRecordOf(m_appl).m_mwiInvoke = id; }

void cSipQsigFacade::setXBrandelCallType(uint16_t type)
{
    Trace(TraceInfo, type == cSipQsigAppl::kSecure ? "FRN2823: set XBrandelCallType to Secure"
                                                   : "FRN2823: set XBrandelCallType to Insecure");
    facadeRecordOf(m_appl).m_securityCallType = type;
}

uint16_t cSipQsigFacade::getXBrandelCallType() const
{
    return facadeRecordOf(m_appl).m_securityCallType;
}

void cSipQsigFacade::setupAck() { setFlag(sQsigFacadeData::FLAG_SETUP_ACK, true); }
bool cSipQsigFacade::hasSetupAck() const { return flag(sQsigFacadeData::FLAG_SETUP_ACK); }
void cSipQsigFacade::clearSetupAck() { setFlag(sQsigFacadeData::FLAG_SETUP_ACK, false); }

void cSipQsigFacade::ClearCall(uint16_t value, uint8_t b, uint8_t c)
{
    sQsigFacadeData& d = facadeRecordOf(m_appl);
    d.m_clearCallValue = value;
    d.m_clearCallB = b;
    d.m_clearCallC = c;
}

bool cSipQsigFacade::hasClearCall() const { return facadeRecordOf(m_appl).m_clearCallValue != 0; }

void cSipQsigFacade::AddRejectedOperation(uint16_t id)
{
    sQsigFacadeData& d = facadeRecordOf(m_appl);
    constexpr int kMax = static_cast<int>(sizeof d.m_rejected / sizeof d.m_rejected[0]);
    if (d.m_numRejected >= kMax || std::find(d.m_rejected, d.m_rejected + d.m_numRejected, id) != d.m_rejected + d.m_numRejected)
        return;
    d.m_rejected[d.m_numRejected++] = id;
}

int cSipQsigFacade::numRejectedOperations() const { return facadeRecordOf(m_appl).m_numRejected; }
void cSipQsigFacade::ClearRejectedOperations() { facadeRecordOf(m_appl).m_numRejected = 0; }
void cSipQsigFacade::AddInvalidMessage(uint8_t, uint8_t messageType) { facadeRecordOf(m_appl).m_invalidMsgType = messageType; }
void cSipQsigFacade::clearInvalidMessageCause() { facadeRecordOf(m_appl).m_invalidMsgType = 0; }

SMFacade::CallStates cSipQsigFacade::getCallState() const
{
    return static_cast<CallStates>(facadeRecordOf(m_appl).m_callState);
}

void cSipQsigFacade::setCallState(CallStates state) { facadeRecordOf(m_appl).m_callState = state; }
bool cSipQsigFacade::isInterworking() const { return flag(sQsigFacadeData::FLAG_INTERWORKING); }
void cSipQsigFacade::setInterworking() { setFlag(sQsigFacadeData::FLAG_INTERWORKING, true); }

void cSipQsigFacade::clearInterworking()
{
    Trace(TraceInfo, "Request to enter tandem mode is granted");
    setFlag(sQsigFacadeData::FLAG_INTERWORKING, false);
}

void cSipQsigFacade::Trace(TraceSeverity severity, const char* text)
{
    const int level = severity == TraceError || severity == TraceSevere ? SIP_TRC_ERROR : SIP_TRC_INFO;
    const cSipContext* ctx = m_appl.sipGetQsigContext();
    SIP_CALL_TRACE(level, ctx != nullptr && ctx->isCallTraced(), ctx != nullptr ? ctx->getTraceId() : 0, "%s",
                   text != nullptr ? text : "");
}

void cSipQsigFacade::setData(int id, const void* source, int length)
{
    sQsigFacadeData& d = facadeRecordOf(m_appl);
    d.m_dataId = 0;
    d.m_dataLength = 0;
    std::memset(d.m_data, 0, sizeof d.m_data);
    if (length < 0 || length > sQsigFacadeData::DATA_MAX || (length > 0 && source == nullptr))
        return;
    d.m_dataId = id;
    d.m_dataLength = length;
    if (length > 0)
        std::memcpy(d.m_data, source, static_cast<std::size_t>(length));
}

int cSipQsigFacade::getData(void* destination) const
{
    const sQsigFacadeData& d = m_appl.m_facadeData;
    if (destination == nullptr || d.m_dataLength <= 0)
        return 0;
    std::memcpy(destination, d.m_data, static_cast<std::size_t>(d.m_dataLength));
    return d.m_dataLength;
}

bool cSipQsigFacade::checkData(int id) const { return facadeRecordOf(m_appl).m_dataId == id; }

void cSipQsigFacade::clearData()
{
    sQsigFacadeData& d = facadeRecordOf(m_appl);
    d.m_dataId = 0;
    d.m_dataLength = 0;
    std::memset(d.m_data, 0, sizeof d.m_data);
}

void cSipQsigFacade::setReceived_SpeInv()
{
    Trace(TraceInfo, "FRN2823: Receive spe");
    setFlag(sQsigFacadeData::FLAG_SPE_INV_RECEIVED, true);
}

void cSipQsigFacade::clearReceived_SpeInv() { setFlag(sQsigFacadeData::FLAG_SPE_INV_RECEIVED, false); }
bool cSipQsigFacade::isReceived_SpeInv() const { return flag(sQsigFacadeData::FLAG_SPE_INV_RECEIVED); }
bool cSipQsigFacade::isSpeBlocked() const { return flag(sQsigFacadeData::FLAG_SPE_BLOCKED); }

void cSipQsigFacade::setCiscCall(bool on)
{
    Trace(TraceInfo, on ? "Setting CISC Call type to true" : "Setting CISC Call type to false");
    setFlag(sQsigFacadeData::FLAG_CISC_CALL, on);
}

bool cSipQsigFacade::isCiscCall() const { return flag(sQsigFacadeData::FLAG_CISC_CALL); }
