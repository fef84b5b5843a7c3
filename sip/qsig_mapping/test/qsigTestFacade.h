// A facade of plain members for the library's own tests: what the library
// stored is read back directly.
#pragma once

#include "SMFacade.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

class cTestFacade : public SIPQ_Facade
{
public:
    uint16_t getCRV() const override { return m_crv; }
    void setCRV(uint16_t crv) override { m_crv = crv; }
    uint16_t createCRV() const override { return 0x0123; }
    uint16_t allocOperation() override { return m_nextInvoke++; }
    bool hasCcInvoke() const override { return m_ccInvoke != 0; }
    uint16_t getCcInvoke() const override { return m_ccInvoke; }
    void setCcInvoke(uint16_t id) override { m_ccInvoke = id; }
    bool hasCcnrInvoke() const override { return m_ccnrInvoke != 0; }
    uint16_t getCcnrInvoke() const override { return m_ccnrInvoke; }
    void setCcnrInvoke(uint16_t id) override { m_ccnrInvoke = id; }
    bool hasSpeInvoke() const override { return m_speInvoke != 0; }
    uint16_t getSpeInvoke() const override { return m_speInvoke; }
    void setSpeInvoke(uint16_t id) override { m_speInvoke = id; }
    void clearSpeInvoke() override { m_speInvoke = 0; }
    bool hasMwiInvoke() const override { return m_mwiInvoke != 0; }
    uint16_t getMwiInvoke() const override { return m_mwiInvoke; }
    void setMwiInvoke(uint16_t id) override { m_mwiInvoke = id; }
    void setXBrandelCallType(uint16_t type) override { m_callType = type; }
    uint16_t getXBrandelCallType() const override { return m_callType; }
    void setupAck() override { m_setupAck = true; }
    bool hasSetupAck() const override { return m_setupAck; }
    void clearSetupAck() override { m_setupAck = false; }
    void ClearCall(uint16_t value, uint8_t, uint8_t) override { m_clearCall = value; }
    bool hasClearCall() const override { return m_clearCall != 0; }
    void AddRejectedOperation(uint16_t id) override
    {
        if (m_rejected.size() < 4 && std::find(m_rejected.begin(), m_rejected.end(), id) == m_rejected.end())
            m_rejected.push_back(id);
    }
    int numRejectedOperations() const override { return static_cast<int>(m_rejected.size()); }
    void ClearRejectedOperations() override { m_rejected.clear(); }
    void AddInvalidMessage(uint8_t, uint8_t type) override { m_invalidType = type; }
    void clearInvalidMessageCause() override { m_invalidType = 0; }
    CallStates getCallState() const override { return m_state; }
    void setCallState(CallStates state) override { m_state = state; }
    bool isInterworking() const override { return m_interworking; }
    void setInterworking() override { m_interworking = true; }
    void clearInterworking() override { m_interworking = false; }
    void Trace(TraceSeverity, const char* text) override { m_traces.emplace_back(text); }
    void setData(int id, const void* source, int length) override
    {
        m_dataId = 0;
        m_data.clear();
        if (length > 1024)
            return;
        m_dataId = id;
        m_data.assign(static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + length);
    }
    int getData(void* destination) const override
    {
        std::memcpy(destination, m_data.data(), m_data.size());
        return static_cast<int>(m_data.size());
    }
    bool checkData(int id) const override { return m_dataId == id; }
    void clearData() override
    {
        m_dataId = 0;
        m_data.clear();
    }
    void setReceived_SpeInv() override { m_speReceived = true; }
    void clearReceived_SpeInv() override { m_speReceived = false; }
    bool isReceived_SpeInv() const override { return m_speReceived; }
    bool isSpeBlocked() const override { return false; }
    void setCiscCall(bool on) override { m_cisc = on; }
    bool isCiscCall() const override { return m_cisc; }

    uint16_t m_crv = 0;
    uint16_t m_nextInvoke = 4097;
    uint16_t m_ccInvoke = 0;
    uint16_t m_ccnrInvoke = 0;
    uint16_t m_speInvoke = 0;
    uint16_t m_mwiInvoke = 0;
    uint16_t m_callType = 64;
    bool m_setupAck = false;
    uint16_t m_clearCall = 0;
    std::vector<uint16_t> m_rejected;
    uint8_t m_invalidType = 0;
    CallStates m_state = NullState;
    bool m_interworking = true;
    std::vector<std::string> m_traces;
    int m_dataId = 0;
    std::vector<uint8_t> m_data;
    bool m_speReceived = false;
    bool m_cisc = false;
};
