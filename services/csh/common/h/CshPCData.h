// The conference shell's working copy of its per-call record: loaded from
// the call's services context at every entry of the shell and written back
// before it returns. The owners table, the four port states, the shell
// flags, and the call's two process-side queues (media-server request kinds
// and held call events) are reached through it.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "CshDefs.h"
#include "SvcServicesContext.h"

// A call event held back while the shell changes its circuit, kept whole.
struct sCshHeldEvent
{
    int32_t m_eventId = 0;
    int32_t m_owner = 0;
    std::vector<uint8_t> m_data;
};

// The call's queues; made when the shell starts on the call, in this
// process only.
struct sCshQueues
{
    std::deque<eMSReqIndex> m_msRequests;
    std::vector<sCshHeldEvent> m_events;
};

class cCshPCData
{
public:
    cCshPCData();
    ~cCshPCData();
    cCshPCData(const cCshPCData&) = delete;
    cCshPCData& operator=(const cCshPCData&) = delete;

    // Load from the current call's services context; not valid without one.
    void getPCData();
    // Write back when valid; not valid afterwards in any case.
    void setPCData();
    // The shell starts on the call: fresh queues, a cleared record, written
    // back, the copy left valid.
    void initiate();
    // The shell ends on the call: its queues are freed.
    void destroyQueues();
    bool isValid() const { return m_valid; }
    sCshPcSpecificData* operator->() { return &m_data; }
    const sCshPcSpecificData* operator->() const { return &m_data; }

    // Clears the circuit, flags, ports, owners and music-on-hold request;
    // empties the queues. The request on record, the two kept media
    // informations, the pending media event, the music-on-hold answer and
    // the timer id stay.
    void ClearData();
    void ClearPCData()
    {
        if (m_valid) ClearData();
    }

    // The call's queues; null when the record names none of this process.
    sCshQueues* queues();

    // Owners.
    int getOwnersNumber() const;
    bool AddNewOwner(uceModelID_t model, uint32_t flags);
    bool RemoveOwner(uceModelID_t model);
    bool OwnerExists(uceModelID_t model) const;
    void PrintOwners() const;
    eCshErrorCode CheckAndAddOwner(uceModelID_t model, uint32_t flags);
    bool ValidateRequestingService(uceModelID_t model) const { return m_valid && m_data.m_requestor == model; }
    // Whether the circuit uses side B's rate area.
    bool useBSideRA() const;
    static int CshRequestorSide(uint32_t flags) { return (flags & CSH_REQ_B_SIDE) != 0 ? 1 : 0; }
    static int CshRequestorNotifSide(uint32_t flags);
    // The notification side of the pending request (0 A, 1 B).
    bool CshGetNotificationSide(int& side) const;

    // Ports (side 0 A, 1 B).
    void setPartyPortStatus(int side, ePortState state) { m_data.m_ports[partyIndex(side)] = state; }
    void setCnfPortStatus(int side, ePortState state) { m_data.m_ports[cnfIndex(side)] = state; }
    ePortState getPartyPortStatus(int side) const { return static_cast<ePortState>(m_data.m_ports[partyIndex(side)]); }
    ePortState getCnfPortStatus(int side) const { return static_cast<ePortState>(m_data.m_ports[cnfIndex(side)]); }
    void setAllPortsState(ePortState state);
    bool AllPortsStable() const;
    bool AllPortsActive() const;
    static bool isPortStable(int state) { return state == CshPortNone || state == CshPortActive || state == CshPortInactive; }
    bool isMediaSideStable(int side) const { return isPortStable(getPartyPortStatus(side)); }
    bool isMediaSideDefOff(int side) const { return getPartyPortStatus(side) == CshPortDefInProgress; }
    bool isMediaSideHoldOff(int side) const { return getPartyPortStatus(side) == CshPortHoldInProgress; }
    bool isCnfSideActive(int side) const;
    bool isCnfPortState(int side, ePortState state) const { return getCnfPortStatus(side) == state; }
    bool isPartyState(int side, ePortState state) const { return getPartyPortStatus(side) == state; }
    void PrintPortStates() const;

    // Shell flags.
    bool revertPending() const { return flag(CSH_FLAG_REVERT_PENDING); }
    void setRevertPending() { m_data.m_shellFlags |= CSH_FLAG_REVERT_PENDING; }
    void clearRevertPending() { m_data.m_shellFlags &= ~CSH_FLAG_REVERT_PENDING; }
    bool restartPending() const { return flag(CSH_FLAG_RESTART_PENDING); }
    void setRestartPending() { m_data.m_shellFlags |= CSH_FLAG_RESTART_PENDING; }
    void clearRestartPending() { m_data.m_shellFlags &= ~CSH_FLAG_RESTART_PENDING; }
    bool RevertRenegotiationInProgress() const { return flag(CSH_FLAG_REVERT_RENEG); }
    void setRevertRenegotiationInProgress() { m_data.m_shellFlags |= CSH_FLAG_REVERT_RENEG; }
    void clearRevertRenegotiationInProgress() { m_data.m_shellFlags &= ~CSH_FLAG_REVERT_RENEG; }
    bool isMOHPlaying() const { return flag(CSH_FLAG_MOH_PLAYING); }
    void setMOHPlaying() { m_data.m_shellFlags |= CSH_FLAG_MOH_PLAYING; }
    void clearMOHPlaying() { m_data.m_shellFlags &= ~CSH_FLAG_MOH_PLAYING; }
    // Music plays towards the side: its conference port is active and the
    // other party is held.
    bool isMOHPlaying(int side) const;
    bool hasRequestMedia(int side) const { return flag(requestMediaBit(side)); }
    void setRequestMedia(int side) { m_data.m_shellFlags |= requestMediaBit(side); }
    void clearRequestMedia(int side) { m_data.m_shellFlags &= ~requestMediaBit(side); }
    void setOwnCnf(bool own) { m_data.m_ownCnf = own ? 1 : 0; }

private:
    static int partyIndex(int side) { return side == CSH_SIDE_B ? 3 : 0; }
    static int cnfIndex(int side) { return side == CSH_SIDE_B ? 2 : 1; }
    static uint32_t requestMediaBit(int side) { return side == CSH_SIDE_B ? CSH_FLAG_MEDIA_REQ_B : CSH_FLAG_MEDIA_REQ_A; }
    bool flag(uint32_t bit) const { return (m_data.m_shellFlags & bit) != 0; }

    cServicesContext* m_svc = nullptr;
    bool m_valid = false;
    sCshPcSpecificData m_data;
};

// The process-wide working copy.
extern cCshPCData CshPCData;
