// Single supplementary-service items of an outgoing FACILITY: the
// connected-party data of the Lintra-N facility, the bare facility
// notification, the call-completion invokes, the APD invoke (far-end tones
// available) and the callingName invoke (LnqtmSetup.h, add_cnipApdu with
// the label "LNQTM-FACILITY"). Each adds at most one Facility element.
#pragma once

#include "Asn1Ber.h"
#include "Q931Message.h"
#include "SMFacade.h"

#include "UceDisplay.h"
#include "UceRecords.h"

#include <cstddef>

namespace LNQTM
{
// The longest connected name sent in the Lintra-N facility.
constexpr std::size_t LINTRA_N_NAME_MAX = 32;

// The connected number, name, class marks (may be null) and, with
// buildNotification, the facility notification, when the display is due
// (holdRetrieve, or the facade finds it changed); a pending PNSF response
// goes out in any case.
void add_conn_data(const sCisDisplayInfo& display, const sClassmarks* classmarks, SMFacade* facade,
                   Q931::ITU_Message& message, bool buildNotification, bool holdRetrieve);
// The facility notification with an explicit facility rejection, when the
// facade allows it.
void add_lintra_n_noi(SMFacade* facade, Q931::ITU_Message& message);
// An invoke of operation (ccCancel, ccExecPossible, ccSuspend, ccResume)
// with a NULL argument; label (may be null) ends its trace.
void add_cc_oper(SMFacade* facade, Q931::ITU_Message& message, const ASN1::BEREncoded& operation, const char* label);
void add_apd(SMFacade* facade, Q931::ITU_Message& message);
}  // namespace LNQTM
