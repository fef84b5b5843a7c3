// The answer to an out-of-dialog OPTIONS (a keep-alive or a capability
// probe of a phone, gateway or proxy): a 200, except to survivable proxies
// within the restore interval of the last answer to one (and to all while
// survivability is forced); on the way the connection handle of a
// statically registered TLS endpoint follows the connection it probes on,
// and an endpoint whose data ask for it gets an endpoint audit.
//
// One object per OPTIONS, on the heap: the application resolver makes it,
// the dialog the dialog layer made for the request hands it the request,
// and the object deletes itself after that one event.
#pragma once

#include "sipBaseAppl.h"
#include "sipLinkedList.h"

#include <cstdint>
#include <string>

class cSip;
class cSipDialogBase;
class cSipMsg;
struct sip_msg_struct_t;

class cSipOptionsApp : public cSipBaseAppl, public cListObject<cSipOptionsApp>
{
public:
    cSipOptionsApp() noexcept;
    ~cSipOptionsApp() override = default;

    // -1 when the sender of a network event is not a dialog, otherwise 1;
    // the object is deleted in every case.
    int process_event(cSipEvent& event) override;
    // The answer (when the request has a Via), then the audit the endpoint
    // asked for; the dialog is terminated. 1.
    int processOptions(cSipEvent& event);
    // The stored connection handle of a statically registered TLS endpoint
    // follows the message's (one contact change to the provisioning
    // process); sets the audit flag when the endpoint's data ask for one.
    void sipProcessOptionsConnHdl(cSipEvent& event);
    // Sends the response on the dialog to the top Via, unless the
    // survivability rule holds it back. 0.
    int sendNXX(int32_t sendEvent, const char* code, const char* branch, int branchLength, const char* method,
                cSipMsg* msg, cSipDialogBase* dialog, const sip_msg_struct_t* rec);

    // Whether the request comes from a survivable proxy: its proxy-state
    // header's value is "survivable" (the overload discard's reader).
    static bool isFromSurvivableProxy(const sip_msg_struct_t& rec);
    // The time of the last answer to a survivable proxy (ms of the process
    // clock plus the node's moved clock, 0 none yet): one value for the
    // process.
    static int64_t lastSurvivableAnswerMs();
    static void resetLastSurvivableAnswer();

    bool m_auditRequested = false;
};
