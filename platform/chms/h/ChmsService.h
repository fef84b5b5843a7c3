// The hold service (CHMS, service model 7), a stand-in built as a service
// plug-in of the call engine (libchms.so, loaded by callcored from its
// service directory; the engine starts it on every call at the incoming
// SETUP).
//
// It carries out the holds and retrieves the TPCC service hands it (event
// 50 for model 7, an sUceChmsRequest, UceHoldServices.h) and is the one
// place that keeps the call's hold indications:
// - a hold by side S sets the held indication of the partner P (set 3,
//   UCE_IND3_A_SIDE_HELD / UCE_IND3_B_SIDE_HELD) and, for an application's
//   hold, S's application-hold indication (set 1, UCE_IND_x_SIDE_APP_HOLD);
// - a retrieve by S clears both again;
// - a hold while P is already held, or a retrieve while it is not, changes
//   nothing and reports nothing.
// The request indications (UCE_IND3_x_SIDE_REQUEST) stay clear: a hold or
// retrieve is carried out within the event that asks for it.
//
// Each hold and retrieve it carries out is reported as CSTA information of
// type 17 (sUceChmsInfo: the acting side, CHMS_HOLD 0 / CHMS_RETRIEVE 1,
// chmsHeld set when S is itself held by P, chmsIgnore 0) to every CSTA side
// model running on the call (event 32 for model 119, then for model 120).
//
// A phone's own hold is seen in the media information each side sends the
// other (A's event 11 at the outgoing half call, B's event 12 at the
// incoming one, watched before they are processed; only while the message
// being processed is that side's own media information, so that an offer a
// service of the call sends a phone is not taken for one): an offer of purpose
// hold by S while P is not held holds P, a plain offer by S while P is held
// and S's hold was not an application's takes P back; answers, refusals
// and any other offer change nothing. Each is reported as the same CSTA
// information of type 17, raised once for the call-management service
// (model 231), whose CSTA information every service of the call that
// watches it sees (the CSTA sides, the monitored agent's call legs); with
// no call-management service loaded it is only traced.
//
// What the phones see on the wire: nothing. No re-INVITE, no hold tone or
// music: the stand-in carries no media (a phone's hold reaches the other
// phone as the engine carries it).
#pragma once

constexpr const char* CHMS_SERVICE_NAME = "CHMS";
