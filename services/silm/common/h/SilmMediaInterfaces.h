// The monitoring services' requests to the media server (event 47 to model
// 58; answers as event 48), the bridge service (answers as event 96) and the
// conference shell (answers as events 93 and 94). The state machines build
// request objects and hand them to these interfaces; nothing is kept here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "SilmDefs.h"

class UceDistributor;

namespace silmService
{
// One media-server request item: 648 bytes in a list (641 used), laid out as
// the media-server model reads it.
constexpr size_t SILM_MS_ITEM_SIZE = 648;
constexpr size_t SILM_MS_ITEM_USED = 641;
constexpr int SILM_MS_MAX_ITEMS = 4;

class cSilmMediaServerReqBase
{
public:
    // Defaults: valid, the running model as requester, a response wanted,
    // gateway index of an add-port -1.
    cSilmMediaServerReqBase(int32_t reqType, int32_t svcIndex);
    virtual ~cSilmMediaServerReqBase() = default;
    // Writes the list record (count, padding, items) into out (at least
    // 8 + 648 x getNoOfRequests() bytes).
    virtual void mapTo(uint8_t* out) const;
    virtual int getNoOfRequests() const { return 1; }

    int32_t reqType() const { return get<int32_t>(0); }
    void setReqType(int32_t type) { set<int32_t>(0, type); }
    void setResponseRequired(bool on) { m_item[12] = on ? 1 : 0; }
    bool responseRequired() const { return m_item[12] != 0; }
    void setSvcIndex(int32_t index) { set<int32_t>(16, index); }
    int32_t svcIndex() const { return get<int32_t>(16); }
    const uint8_t* item() const { return m_item; }

protected:
    template <class V>
    V get(size_t at) const
    {
        V v;
        std::memcpy(&v, m_item + at, sizeof v);
        return v;
    }
    template <class V>
    void set(size_t at, const V& v)
    {
        std::memcpy(m_item + at, &v, sizeof v);
    }
    uint8_t m_item[SILM_MS_ITEM_SIZE];
};

class cSilmPlayInterceptMediaServerReq : public cSilmMediaServerReqBase
{
public:
    cSilmPlayInterceptMediaServerReq() : cSilmMediaServerReqBase(1, 1) {}
    void populate(uint32_t interceptId, bool responseRequired, int32_t responseType, int32_t connMode);
};

class cSilmPlayInterceptToPortMediaServerReq : public cSilmMediaServerReqBase
{
public:
    cSilmPlayInterceptToPortMediaServerReq();
    void populate(uint32_t interceptId, uceModelID_t side, int32_t svcIndex, bool responseRequired);
    void populate(uint32_t interceptId, int32_t reqType, uceModelID_t side, int32_t svcIndex, bool responseRequired);
};

class cSilmCreateCirquitMediaServerReq : public cSilmMediaServerReqBase
{
public:
    cSilmCreateCirquitMediaServerReq() : cSilmMediaServerReqBase(26, 3) {}
    void populate(int32_t party, int32_t firstMode, int32_t firstSdpUse, int32_t secondMode, int32_t secondSdpUse);
};

class cSilmAddPortToCirquitMediaServerReq : public cSilmMediaServerReqBase
{
public:
    cSilmAddPortToCirquitMediaServerReq() : cSilmMediaServerReqBase(28, 4) {}
    void populate(const sMediaSrvrCircuit& circuit, int16_t gwIndex, int32_t mode, int32_t sdpUse, uceModelID_t side);
    void setSide(uceModelID_t side) { set<int32_t>(220, side); }
};

class cSilmModifyPortMediaServerReq : public cSilmMediaServerReqBase
{
public:
    cSilmModifyPortMediaServerReq() : cSilmMediaServerReqBase(30, 6) {}
    void populate(int32_t connMode, bool firstSdp, bool secondSdp, uceModelID_t side);
    void setSide(uceModelID_t side) { set<int32_t>(32, side); }
};

class cSilmRemovePortFromCirquitMediaServerReq : public cSilmMediaServerReqBase
{
public:
    cSilmRemovePortFromCirquitMediaServerReq() : cSilmMediaServerReqBase(32, 7) {}
    void deleteSide(uceModelID_t side) { set<int32_t>(24, side); }
};

class cSilmDeleteCirquitMediaServerReq : public cSilmMediaServerReqBase
{
public:
    cSilmDeleteCirquitMediaServerReq() : cSilmMediaServerReqBase(34, 8) {}
};

class cSilmClearSignalsMediaServerReq : public cSilmMediaServerReqBase
{
public:
    cSilmClearSignalsMediaServerReq() : cSilmMediaServerReqBase(4, 9) {}
};

// Kind 22 when built with true, 18 with false.
class cSilmReleaseMediaServerReq : public cSilmMediaServerReqBase
{
public:
    explicit cSilmReleaseMediaServerReq(bool type22) : cSilmMediaServerReqBase(type22 ? 22 : 18, 8) {}
    void setReleaseType(bool type22) { setReqType(type22 ? 22 : 18); }
};

class cSilmModifyAnncCircuitMediaServerReq : public cSilmMediaServerReqBase
{
public:
    cSilmModifyAnncCircuitMediaServerReq() : cSilmModifyAnncCircuitMediaServerReq(true, 4) {}
    cSilmModifyAnncCircuitMediaServerReq(bool sdp, int32_t mode);
    void setConnectionMode(int32_t mode) { set<int32_t>(24, mode); }
    void setSDPIndicator(bool on)
    {
        m_item[28] = on ? 1 : 0;
        m_item[29] = on ? 1 : 0;
    }
};

class cSilmCollectDigitsMediaServerReq : public cSilmMediaServerReqBase
{
public:
    cSilmCollectDigitsMediaServerReq() : cSilmMediaServerReqBase(5, 0) {}
    void populate(int32_t answerMode, uint32_t promptId, bool flag, int32_t patterns);
    // Pattern `index` (0..34) as a text of at most 15 characters.
    void setDigits(int index, const char* text);
};

// Up to four items mapped in the order they were added.
class cSilmCompositeMediaServerReq : public cSilmMediaServerReqBase
{
public:
    cSilmCompositeMediaServerReq() : cSilmMediaServerReqBase(0, 0) {}
    // False (traced) when four are held already.
    bool add(const cSilmMediaServerReqBase& request);
    void mapTo(uint8_t* out) const override;
    int getNoOfRequests() const override { return m_count; }

private:
    uint8_t m_items[SILM_MS_MAX_ITEMS][SILM_MS_ITEM_SIZE] = {};
    int m_count = 0;
};

// Clear signals (no response), release 18 (no response), release 22
// (a response as asked).
class cSilmStopInterceptMediaServerReq : public cSilmCompositeMediaServerReq
{
public:
    explicit cSilmStopInterceptMediaServerReq(bool responseRequired);
};

class SilmMediaServerInterface
{
public:
    // Raises the request as event 47 for model 58; 1 whether or not the
    // distributor took it (the requester's timer covers a lost request).
    static int raise(const cSilmMediaServerReqBase& request, UceDistributor* distributor);
    static int createSupervisorCirquit(UceDistributor* distributor);
    static int createSilmApiCCirquit(UceDistributor* distributor, int32_t mode);
};

// The bridge service's requests, as the services library sends them.
class cSilmBridgeAccess
{
public:
    virtual ~cSilmBridgeAccess() = default;
    virtual bool createBridge(UceDistributor* d, uceModelID_t model, const char* circuitA, int16_t gwA, int32_t modeA,
                              const char* circuitB, int16_t gwB, int32_t modeB, bool whisper,
                              const sConnectionId& connection) = 0;
    virtual bool modifyBridge(UceDistributor* d, uceModelID_t model, int32_t bridgeId, int32_t modeA, int32_t modeB,
                              bool whisper, const sConnectionId& connection) = 0;
    virtual bool modifyBridgeConnectionId(UceDistributor* d, uceModelID_t model, int32_t bridgeId,
                                          const sConnectionId& connection) = 0;
    virtual bool deleteBridge(UceDistributor* d, uceModelID_t model, int32_t bridgeId) = 0;
};
// The access in use; null restores the default, which sends nothing until
// the services library's bridge helper is bound.
void SilmSetBridgeAccess(cSilmBridgeAccess* access);

class SilmBridgeInterface
{
public:
    // 1 sent, 2 not.
    static int sendCreateBridge(UceDistributor* d, const sSilmMediaServerInfo& agent,
                                const sSilmMediaServerInfo& supervisor, int32_t modeA, int32_t modeB, bool whisper,
                                const sConnectionId& connection);
    static int sendModifyBridge(UceDistributor* d, int32_t bridgeId, int32_t modeA, int32_t modeB, bool whisper,
                                const sConnectionId& connection);
    static int sendModifyBridgeConnectionId(UceDistributor* d, int32_t bridgeId, const sConnectionId& connection);
    static int sendDeleteBridge(UceDistributor* d, int32_t bridgeId);
    // Event 95 for model 22: {4 release, the running model, the bridge}.
    static int sendReleaseBridge(UceDistributor* d, int32_t bridgeId);
};

class SilmCShellInterface
{
public:
    static int sendStartInterceptingMedia(UceDistributor* d, uint32_t options);
    static int sendStopInterceptingMedia(UceDistributor* d, uint32_t options);
};

// What an agent handler passes along with a response. It lives on the
// handler's stack for one call; the distributor is not owned.
class cSilmFsmData
{
public:
    // The outcome of the request: failed (or nothing pending), done without
    // a new supervisor, done.
    enum eSilmFsmResponseCode : int32_t
    {
        SilmFsmNoOutcome = 0,
        SilmFsmFailure = 1,
        SilmFsmDoneNoChange = 2,
        SilmFsmDone = 4,
    };
    enum eSilmFsmRespType : int32_t
    {
        SilmFsmNoRespType = 0,
    };

    virtual ~cSilmFsmData() = default;
    void populate(UceDistributor* d, eSilmFsmResponseCode code, bool bargeIn)
    {
        m_pDistributor = d;
        m_respCode = code;
        m_isBargeIn = bargeIn;
    }
    eSilmFsmResponseCode getrespCode() const { return m_respCode; }
    void setrespCode(eSilmFsmResponseCode code) { m_respCode = code; }
    UceDistributor* getpDistributor() const { return m_pDistributor; }
    void setpDistributor(UceDistributor* d) { m_pDistributor = d; }
    eSilmFsmRespType getrespType() const { return m_respType; }
    void setrespType(eSilmFsmRespType type) { m_respType = type; }
    bool getisBargeIn() const { return m_isBargeIn; }
    void setisBargeIn(bool on) { m_isBargeIn = on; }
    bool getforceSilmInProgress() const { return m_forceSilmInProgress; }
    void setforceSilmInProgress(bool on) { m_forceSilmInProgress = on; }
    bool getapplyTones() const { return m_applyTones; }
    void setapplyTones(bool on) { m_applyTones = on; }

private:
    eSilmFsmResponseCode m_respCode = SilmFsmNoOutcome;
    UceDistributor* m_pDistributor = nullptr;
    eSilmFsmRespType m_respType = SilmFsmNoRespType;
    bool m_isBargeIn = false;
    bool m_forceSilmInProgress = false;
    bool m_applyTones = true;
};
}  // namespace silmService
