// Actions of the UPDATE handler's procedures: UPDATEs received from the
// network, UPDATEs sent for offers of the call engine and UPDATEs without
// SDP. Each sets the handler's next state and the event's disposition.
#include "sipUph.h"

#include "sipEvent.h"
#include "sipTrace.h"

// ---- IDLE ----

void cSipUPH::idle_update_received(cSipEvent& event)
{
    (void)event;
    m_disposition = SIP_UPH_PROCEED;
}

void cSipUPH::idle_address_complete_received(cSipEvent& event)
{
    (void)event;
    m_disposition = SIP_UPH_PROCEED;
}

void cSipUPH::idle_answer_received(cSipEvent& event)
{
    (void)event;
    m_disposition = SIP_UPH_PROCEED;
}

void cSipUPH::idle_progress_received(cSipEvent& event)
{
    (void)event;
    m_disposition = SIP_UPH_PROCEED;
}

void cSipUPH::idle_mediainfo_received(cSipEvent& event)
{
    (void)event;
    m_disposition = SIP_UPH_PROCEED;
}

void cSipUPH::idle_mwcinfo_received(cSipEvent& event)
{
    (void)event;
    m_disposition = SIP_UPH_PROCEED;
}

void cSipUPH::update_response_received(cSipEvent& event)
{
    (void)event;
    m_disposition = SIP_UPH_PROCEED;
}

void cSipUPH::idle_update_response_timer_expired(cSipEvent& event)
{
    (void)event;
    m_disposition = SIP_UPH_PROCEED;
}

// ---- UPDATE_RECEIVED ----

void cSipUPH::update_rcvd_mediainfo_received(cSipEvent& event)
{
    (void)event;
    transitionToIdleState();
    m_disposition = SIP_UPH_CONSUMED;
}

void cSipUPH::update_rcvd_update_received(cSipEvent& event)
{
    (void)event;
    m_disposition = SIP_UPH_CONSUMED;
}

void cSipUPH::update_rcvd_non_2XX_final_response_received(cSipEvent& event)
{
    (void)event;
    terminate();
    transitionToIdleState();
}

void cSipUPH::update_rcvd_release_received(cSipEvent& event)
{
    (void)event;
    terminate();
    transitionToIdleState();
}

void cSipUPH::update_rcvd_cancel_or_bye_received(cSipEvent& event)
{
    (void)event;
    terminate();
    transitionToIdleState();
}

void cSipUPH::update_rcvd_timer_expired(cSipEvent& event)
{
    (void)event;
    transitionToIdleState();
    m_disposition = SIP_UPH_RELEASE;
}

// ---- UPDATE_SENT ----

void cSipUPH::update_sent_2XX_final_response_received(cSipEvent& event)
{
    (void)event;
    transitionToIdleState();
    m_disposition = SIP_UPH_CONSUMED;
}

void cSipUPH::update_sent_non_2XX_final_response(cSipEvent& event)
{
    (void)event;
    transitionToIdleState();
    m_disposition = SIP_UPH_PROCEED;
}

void cSipUPH::update_sent_update_received(cSipEvent& event)
{
    (void)event;
    m_disposition = SIP_UPH_CONSUMED;
}

void cSipUPH::update_sent_tx_timer_expired(cSipEvent& event)
{
    (void)event;
    transitionToIdleState();
    m_disposition = SIP_UPH_CONSUMED;
}

// ---- EXPECT_MWCI_SPE_RESP ----

void cSipUPH::expect_mwcinfo_spe_resp_received(cSipEvent& event)
{
    (void)event;
    transitionToIdleState();
    m_disposition = SIP_UPH_CONSUMED;
}

void cSipUPH::expect_mwcinfo_spe_resp_update_received(cSipEvent& event)
{
    (void)event;
    m_disposition = SIP_UPH_CONSUMED;
}

void cSipUPH::expect_mwcinfo_spe_resp_timer_expired(cSipEvent& event)
{
    (void)event;
    transitionToIdleState();
    m_disposition = SIP_UPH_CONSUMED;
}

void cSipUPH::expect_mediainfo_timer_expired(cSipEvent& event)
{
    (void)event;
    transitionToIdleState();
    m_disposition = SIP_UPH_RELEASE;
}
