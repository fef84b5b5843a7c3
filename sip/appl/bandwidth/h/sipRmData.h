// What a call keeps of a bandwidth-manager request while the manager
// answers: the request data (the engine message the step was about to pass
// on, its flags and leg, the translation attributes rerouting and suspended
// of the request's contact) and the continuation that resumes the step.
#pragma once

#include "RmMsg.h"
#include "RmRequests.h"

#include <cstdint>
#include <memory>
#include <vector>

class cSipContext;
struct cUceSetup;
// A provisional response's engine message kept while the manager answers
// (the call-state step's own record, copied whole into the pending record).
struct cRingingData;

// The leg of a request (eRmRequestLeg) and the SDP an update carries
// (eRmSdpType) are the message library's.

// Flags of a request as the caller gives them (eRmReservationFlag bits).
struct sRmRequestFlag
{
    uint8_t m_bits = 0;
};

// A continuation: resumes the step of the call once the manager answered.
using tPostRmFunction = int (*)(cSipContext*);

// Marker of a request whose step did not stop the call: only traces.
int sipPostRmReserveUpdateNonBlocking(cSipContext* ctx);
// The initial continuations: trace that nobody set one.
int sipPostRmReserveFunctionDummy(cSipContext* ctx);
int sipPostRmUpdateFunctionDummy(cSipContext* ctx);

// Frees a kept SETUP (out of line: the message class is not needed here).
struct sUceSetupDelete
{
    void operator()(cUceSetup* setup) const;
};

// Frees a kept provisional response (out of line, as the SETUP).
struct sRingingDataDelete
{
    void operator()(cRingingData* data) const;
};

struct VytComMsg_t;
// A copy of a platform message a step kept, and a view of the copy (null
// without one).
class cRmKeptMsg
{
public:
    cRmKeptMsg();
    ~cRmKeptMsg();
    cRmKeptMsg(const cRmKeptMsg&) = delete;
    cRmKeptMsg& operator=(const cRmKeptMsg&) = delete;
    void set(int32_t type, int32_t version, const void* data, int length);
    const VytComMsg_t* view();

private:
    std::vector<uint8_t> m_bytes;
    int32_t m_type = 0;
    int32_t m_version = 0;
    std::unique_ptr<VytComMsg_t> m_view;
};

class cRmSavedData
{
public:
    // m_rmAttrBits: the offer was sent and its answer is pending; the
    // reserved contact may be rerouted; the contact is suspended.
    static constexpr uint8_t RM_ATTR_OFFER_SENT = 2;
    static constexpr uint8_t XLA_ATTR_REROUTING = 4;
    static constexpr uint8_t XLA_ATTR_SUSPENDED = 8;

    explicit cRmSavedData(const uRmId& id) : m_reservationId(id) {}
    // The request's platform message (copied), its flags and leg.
    cRmSavedData(const void* msg, int length, sRmRequestFlag flags, eRmRequestLeg leg)
        : m_flags(flags.m_bits), m_leg(leg)
    {
        if (msg != nullptr && length > 0)
            m_msg.assign(static_cast<const uint8_t*>(msg), static_cast<const uint8_t*>(msg) + length);
    }
    ~cRmSavedData();
    cRmSavedData(const cRmSavedData&) = delete;
    cRmSavedData& operator=(const cRmSavedData&) = delete;

    bool flag(uint8_t bit) const { return (m_flags & bit) != 0; }
    void setFlag(uint8_t bit, bool on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }
    const uRmId& getReservationId() const { return m_reservationId; }
    eRmRequestLeg getLeg() const { return m_leg; }
    const std::vector<uint8_t>& getMsg() const { return m_msg; }

    // Keeps a copy of the SETUP built from an incoming INVITE, the leg, the
    // overload time measured before the request and when it was saved.
    void setRmSavedData(const cUceSetup* setup, eRmRequestLeg leg, int64_t ovlEventTime);
    cUceSetup* getUceSetup() const { return m_pUceSetup.get(); }
    int64_t getOvlEventTime() const { return m_ovlEventTime; }
    int64_t getSavedAt() const { return m_savedAt; }

    // Keeps a copy of a provisional response's data (its PROGRESS or
    // ADDRCOMPL copied too) for the continuation that passes it on; null
    // without one.
    void setRingingData(const cRingingData& data);
    cRingingData* getRingingData() const { return m_pRingingData.get(); }
    void clearRingingData() { m_pRingingData.reset(); }

    // The engine message a step keeps for its continuation.
    void setVytMsg(int32_t type, int32_t version, const void* data, int length)
    {
        m_kept.set(type, version, data, length);
    }
    const VytComMsg_t* getVytMsg() { return m_kept.view(); }
    // The attribute bits (RM_ATTR_*, XLA_ATTR_*).
    bool attr(uint8_t bit) const { return (m_rmAttrBits & bit) != 0; }
    void setAttr(uint8_t bit, bool on) { m_rmAttrBits = on ? (m_rmAttrBits | bit) : (m_rmAttrBits & ~bit); }
    bool offerSentAnswerPending() const { return attr(RM_ATTR_OFFER_SENT); }
    void setOfferSentAnswerPending(bool on) { setAttr(RM_ATTR_OFFER_SENT, on); }

    void setPostRmReserveFunction(tPostRmFunction f) { m_postRmReserveFunction = f; }
    tPostRmFunction getPostRmReserveFunction() const { return m_postRmReserveFunction; }
    // Runs the reserve continuation; the queued media messages of the call
    // run after it unless it is a marker; then the context deletes the
    // record (this object). The continuation's result.
    static int callPostRmReserveFunctionPtr(cSipContext* ctx);

private:
    uRmId m_reservationId;
    uint8_t m_flags = 0;
    // A record made without a leg is about the call-engine side.
    eRmRequestLeg m_leg = eRmOutgoing;
    std::vector<uint8_t> m_msg;
    std::unique_ptr<cUceSetup, sUceSetupDelete> m_pUceSetup;
    std::unique_ptr<cRingingData, sRingingDataDelete> m_pRingingData;
    cRmKeptMsg m_kept;
    uint8_t m_rmAttrBits = 0;
    int64_t m_ovlEventTime = 0;
    int64_t m_savedAt = 0;
    tPostRmFunction m_postRmReserveFunction = sipPostRmReserveFunctionDummy;
};

struct cUceMediaInfo;
// Frees a kept MEDIAINFO (out of line, as the SETUP).
struct sUceMediaInfoDelete
{
    void operator()(cUceMediaInfo* info) const;
};

// What a call keeps of an update request while the manager answers.
class cRmSavedUpdateData
{
public:
    cRmSavedUpdateData() = default;
    cRmSavedUpdateData(eRmRequestLeg leg, eRmSdpType sdpType, bool flag) : m_leg(leg), m_sdpType(sdpType), m_flag(flag)
    {
    }
    ~cRmSavedUpdateData();
    cRmSavedUpdateData(const cRmSavedUpdateData&) = delete;
    cRmSavedUpdateData& operator=(const cRmSavedUpdateData&) = delete;

    // Keeps a copy of the MEDIAINFO the step was about to pass on.
    void setMediaInfo(const cUceMediaInfo* info);
    cUceMediaInfo* getMediaInfo() const { return m_pUceMediaInfo.get(); }
    // Keeps a copy of a provisional response's data, as the reserve record
    // does; null without one.
    void setRingingData(const cRingingData& data);
    cRingingData* getRingingData() const { return m_pRingingData.get(); }
    void clearRingingData() { m_pRingingData.reset(); }
    // Keeps a copy of the engine message the step was about to handle; the
    // view of the copy (null without one).
    void setVytMsg(int32_t type, int32_t version, const void* data, int length)
    {
        m_kept.set(type, version, data, length);
    }
    const VytComMsg_t* getVytMsg() { return m_kept.view(); }

    // Whether the step stopped the call for this update (a real
    // continuation, not a marker).
    bool blocking() const;
    // Runs the update continuation; the queued media messages of the call
    // run after it when the step stopped the call; then the context deletes
    // the record (this object). The continuation's result, 1 without a
    // record.
    static int callPostRmUpdateFunctionPtr(cSipContext* ctx);

    eRmRequestLeg m_leg = eRmOutgoing;  // the call-engine side unless given
    eRmSdpType m_sdpType = eRmSdpOffer;
    bool m_flag = false;
    uRmId m_reservationId;            // the reservation the update is for
    bool m_eventFromUce = false;      // the change came from the engine
    bool m_ignoreUpdateAnswer = false;
    static constexpr int32_t kUpdateForTransfer = 1;  // its answer is not awaited
    static constexpr int32_t kUpdateForPickup = 2;    // its answer is reported to the engine
    int32_t m_updateReason = 0;       // 0 ordinary, or one of the two above
    tPostRmFunction m_postRmUpdateFunction = sipPostRmUpdateFunctionDummy;

private:
    std::unique_ptr<cUceMediaInfo, sUceMediaInfoDelete> m_pUceMediaInfo;
    std::unique_ptr<cRingingData, sRingingDataDelete> m_pRingingData;
    cRmKeptMsg m_kept;
};
