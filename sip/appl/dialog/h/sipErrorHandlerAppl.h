// cSipErrorHandlerAppl: the parent of a dialog or transaction whose
// application is gone. It receives the one event that comes, does what is
// still useful (acknowledges and ends a late-answered INVITE session, cleans
// up a call whose opening request found no application), frees the dialog
// and deletes itself. Made on the process heap; nobody else frees it.
#pragma once

#include "sipEventHandler.h"

#include <cstdint>
#include <string>

class cSipDialogBase;

class cSipErrorHandlerAppl : public virtual cSipEventHandler
{
public:
    cSipErrorHandlerAppl() = default;
    ~cSipErrorHandlerAppl() override = default;

    int process_event(cSipEvent& event) override;
    void setEndpointAuditInfo(const std::string& user, const std::string& host, int32_t port, int32_t transport,
                              uint32_t epId);
    void processNWDialogError(cSipEvent& event, cSipDialogBase* dialog);
    void sessionHandling(cSipEvent& event, cSipDialogBase* dialog);
    void processTxEvent(cSipEvent& event);

    bool m_requestAudit = false;
    std::string m_auditUser;
    std::string m_auditHost;
    int32_t m_auditPort = 0;
    uint32_t m_auditEpId = 0;
    int32_t m_auditTransport = 3;
};
