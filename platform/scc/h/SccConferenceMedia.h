// The media side of a barge-in conference of the conference controller
// (model 189): a conference circuit on the media server in the monitored
// call with a talking port (send-receive) for each of its two parties, and
// the supervisor's talking port on that circuit in the supervisor's call.
// The phones are moved onto their ports by media information sent to their
// legs (re-INVITEs); the supervisor's call is answered into its port when
// it was still unanswered (a supervisor that dialled the barge-in code),
// else re-offered. The conference ends when a party leaves: the supervisor's
// call ending takes the circuit down and gives the two parties each other's
// media again; the monitored call ending takes the supervisor's port away.
// The calls tell each other by a multi-way call information to the other
// call's controller (call side 189): UCE_MWCI_SCC_BARGEIN_RESP with the
// circuit's id for the supervisor's port, UCE_MWCI_CONF_END for the end.
// No media is relayed: the circuit's ports are the media-server stand-in's.
#pragma once

#include <cstdint>
#include <string>

#include "UceBaseMsg.h"
#include "UceEnums.h"

class UceDistributor;
class UceEvent;
struct sUceMWCInfo;

namespace Scc::media
{
// What this process holds of a barge-in conference's media, by call.
struct sSccConferenceMedia
{
    uint32_t m_confId = 0;
    bool m_supervisorSide = false;  // the supervisor's call (its port), else the monitored call (the circuit)
    sCommonContextId m_otherCall{};  // the supervisor's call, or the monitored call
    std::string m_otherAlias;        // the engine that holds it
    std::string m_circuit;           // the media server's circuit id, once known
    int m_portsUp = 0;               // ports the media server confirmed
    bool m_ending = false;           // the parties are being given each other's media again
    bool m_awaited[2] = {false, false};  // a party's answer to an offer of the controller is awaited (0 A, 1 B)
    // The monitored call's conference shell still held the parties (a
    // listening supervisor's circuit): the circuit waits until the shell
    // has let go and the parties' media exchange that gives them back each
    // other's media (one media information from each side) has passed.
    bool m_afterShell = false;
    bool m_passed[2] = {false, false};
};

// The monitored call (current call): conference `confId` was written; the
// circuit and the two parties' ports are asked of the media server (once
// the conference shell has let the parties go, see m_afterShell).
void start(UceDistributor* d, uint32_t confId, const sCommonContextId& supervisorCall, const std::string& alias);
// The supervisor's call (current call): its barge-in request went on to
// `monitoredCall` of engine `alias`; the circuit's id is awaited from there.
void expect(const sCommonContextId& monitoredCall, const std::string& alias);
// A media-server answer to the controller (event 48 for model 189): true
// when it was one of the conference's.
bool takeMediaAnswer(UceEvent* event, UceDistributor* d);
// A multi-way call information addressed to the controller from the other
// call of a conference: true when taken.
bool takeInformation(const sUceMWCInfo& info, UceDistributor* d);
// A party's media information on its way to the other half call (the
// answer to the controller's offer, or a party's own while it is on the
// circuit): taken (true), its SDP kept as the party's in the call, so that
// the other party is not re-offered what goes to the circuit.
bool takePartyMedia(uceModelID_t owner, int32_t event, UceDistributor* d);
// The current call ends (or the controller stops on it): the other call is
// told; the media server closes this call's circuit or port itself.
void callEnds();
// What this process holds for the call; false when nothing.
bool mediaOf(const sCommonContextId& call, sSccConferenceMedia& out);
}  // namespace Scc::media
