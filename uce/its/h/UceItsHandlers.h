// Handlers of the default incoming half-call machine. Each takes the event
// being processed and the distributor of the message (as the state-event
// engine passes them) and sets the call's state itself through newItsState;
// the int result is not used.
#pragma once

class UceCallEvent;
class UceDistributor;

namespace its
{
#define UCE_ITS_HANDLER(name) int name(void* event, void* distributor)
UCE_ITS_HANDLER(i_HandleItsUceSetup_h323_common);
// The two set-up kinds the common handler runs: an ordinary set-up asks
// for authorisation; a pre-authorised one goes straight to the associator.
int i_HandleItsUceSetup_h323(UceCallEvent* ev, UceDistributor* d);
int i_HandleItsUceSetupPreAuth_h323(UceCallEvent* ev, UceDistributor* d);
UCE_ITS_HANDLER(handleItsUceUnexpected_h323);
// RELEASE from A for a context whose models are all idle: a call whose
// set-up the engine process that ended had in hand. A is acknowledged and
// the context deleted; a release of a context that some model still holds
// is only traced.
UCE_ITS_HANDLER(i_HandleItsUceReleaseA_h323);
UCE_ITS_HANDLER(handleUceItsEventNoAction);
UCE_ITS_HANDLER(war_HandleItsUceAuthSuccess_h323);
UCE_ITS_HANDLER(war_HandleItsUceAuthFailure_h323);
UCE_ITS_HANDLER(wac_HandleItsUceAddrComplete_h323);
UCE_ITS_HANDLER(wac_HandleItsUceAnswer_h323);
UCE_ITS_HANDLER(wa_HandleItsUceAnswer_h323);
UCE_ITS_HANDLER(wac_HandleItsUceSetupConfirm_h323);
UCE_ITS_HANDLER(wa_HandleItsUceSetupConfirm_h323);
UCE_ITS_HANDLER(war_HandleItsUceSetupConfirmationTimeout_h323_Late);
UCE_ITS_HANDLER(wac_HandleItsUceFacilityA_h323);
UCE_ITS_HANDLER(wa_HandleItsUceFacilityA_h323);
UCE_ITS_HANDLER(sc_HandleItsUceFacilityA_h323);
UCE_ITS_HANDLER(wac_HandleItsUceFacilityB_h323);
UCE_ITS_HANDLER(wa_HandleItsUceFacilityB_h323);
UCE_ITS_HANDLER(sc_HandleItsUceFacilityB_h323);
UCE_ITS_HANDLER(sc_HandleItsUceReleaseA_h323);
UCE_ITS_HANDLER(wac_HandleItsUceReleaseA_h323);
UCE_ITS_HANDLER(wa_HandleItsUceReleaseA_h323);
UCE_ITS_HANDLER(wr_HandleItsUceReleaseA_h323);
UCE_ITS_HANDLER(wac_HandleItsUceReleaseB_h323);
UCE_ITS_HANDLER(wa_HandleItsUceReleaseB_h323);
UCE_ITS_HANDLER(sc_HandleItsUceReleaseB_h323);
UCE_ITS_HANDLER(wac_HandleItsUceReleaseS_h323);
UCE_ITS_HANDLER(wra_HandleItsUceReleaseAckA_h323);
UCE_ITS_HANDLER(wra_HandleItsUceReleaseAckTimeout_h323);
UCE_ITS_HANDLER(wra2_HandleItsUceReleaseAckA_h323);
UCE_ITS_HANDLER(wra2_HandleItsUceReleaseA_h323);
UCE_ITS_HANDLER(wra2_HandleItsUceReleaseAckTimeout_h323);
UCE_ITS_HANDLER(wer_HandleItsUceReleaseA_h323);
UCE_ITS_HANDLER(handleUCEMediaSrvrReleased_h323);
UCE_ITS_HANDLER(handleUceItsMediaInfoAMsg);
UCE_ITS_HANDLER(handleUceMediaInfoB_common);
UCE_ITS_HANDLER(handleUceItsProgressBMsg);
UCE_ITS_HANDLER(handleUceMWCInfoB_h323);
UCE_ITS_HANDLER(i_handleUceMWCInfoB_h323);
UCE_ITS_HANDLER(wac_HandleUceMWCInfoA_h323);
UCE_ITS_HANDLER(sc_HandleUceMWCInfoA_h323);
UCE_ITS_HANDLER(wa_handleUceItsUCEMediaSrvrResp_h323);
UCE_ITS_HANDLER(i_HandleItsUceSetupRequest_3pcc);
UCE_ITS_HANDLER(i_HandleItsUceSetup_3pcc);
UCE_ITS_HANDLER(wsa_HandleItsUceSetupAck_3pcc);
UCE_ITS_HANDLER(wsa_HandleItsUceSetupAckTimeout_3pcc);
UCE_ITS_HANDLER(wac_HandleItsUceAddrCompl_3pcc);
UCE_ITS_HANDLER(wa_HandleItsUceAnswer_3pcc);
UCE_ITS_HANDLER(handleItsUceMediaInfoA_3pcc);
UCE_ITS_HANDLER(handleItsUceIgnoreEvent_3pcc);
UCE_ITS_HANDLER(handleItsUceMWCInfoA_3pcc);
UCE_ITS_HANDLER(handleItsUceMWCInfoB_3pcc);
UCE_ITS_HANDLER(handleItsUceReleaseA_3pcc);
UCE_ITS_HANDLER(handleReleaseA_setup_3pcc);
UCE_ITS_HANDLER(wa_HandleItsUceReleaseS_3pcc);
UCE_ITS_HANDLER(i_HandleItsUceReleaseB_3pcc);
UCE_ITS_HANDLER(wra_HandleItsUceReleaseAckA_3pcc);
UCE_ITS_HANDLER(wra_HandleItsUceReleaseAckTimeout_3pcc);
UCE_ITS_HANDLER(handleItsUceUnexpected_3pcc);
UCE_ITS_HANDLER(i_handleItsUceSetup_lea);
UCE_ITS_HANDLER(handleItsUceSetupConf_lea);
UCE_ITS_HANDLER(handleItsUceSetupConfTimeout_lea);
UCE_ITS_HANDLER(wa_handleItsUceAnswer_lea);
UCE_ITS_HANDLER(handleReleaseA);
UCE_ITS_HANDLER(wra_handleReleaseA_lea);
UCE_ITS_HANDLER(handleReleaseB);
UCE_ITS_HANDLER(wraa_handleReleaseAck_lea);
UCE_ITS_HANDLER(wraa_handleReleaseTimeout_lea);
UCE_ITS_HANDLER(handleItsUceUnexpected_lea);
#undef UCE_ITS_HANDLER
} // namespace its
