// The on-demand query of every header that the benchmark and the fuzz
// target decode after a parse.
#pragma once

#include "headerFields.h"

inline void decodeHeaders(cSip& sip)
{
    sip.acceptExists();
    sip.allowExists();
    sip.allowEventsExists();
    sip.eventExists();
    sip.expiresExists();
    sip.minSeExists();
    sip.proxyRequireExists();
    sip.rackExists();
    sip.requireExists();
    sip.retryAfterExists();
    sip.rSeqExists();
    sip.sessExpExists();
    sip.subjectExists();
    sip.supportedExists();
    sip.timeStampExists();
    sip.unsupportedExists();
    sip.userAgentExists();
    sip.authorExists();
    sip.proxyAuthorExists();
    sip.WWWAuthenExists();
    sip.proxyAuthenExists();
    sip.pAssertIdExists();
    sip.pPreferredIdExists();
    sip.parseRemotePartyId();
    sip.referToExists();
    sip.referredByExists();
    sip.diversionExists();
    sip.routeExists();
    sip.recordRouteExists();
    sip.parseResponseLine();
    sip.parseUnknownHdr();
    sip.privacyExists();
    sip.replacesExists();
    sip.subStateExists();
    sip.reasonExists();
    sip.warningExists();
}
