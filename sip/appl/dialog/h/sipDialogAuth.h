// cSipAuth: answers a 401 or 407 to a request sent in a dialog with RFC 2617
// digest credentials from the provisioning. Made on the stack for one
// challenge; the password never leaves it (nor reaches a trace).
#pragma once

#include "sipBaseAuth.h"

#include <string>

class cMidDialogSendMsgData;

class cSipAuth : public cSipBaseAuth
{
public:
    cSipAuth() = default;
    ~cSipAuth() override;

    // 0 when an answer can be built from the challenge of the response and
    // the credentials for the challenged request; 1 otherwise.
    int processAuthChallange(sip_msg_struct_t* response, cMidDialogSendMsgData* request);
    // "Authorization: " (or "Proxy-Authorization: " for a 407), the digest
    // credentials and CRLF.
    void buildAuthorizationHeader(std::string& out) const;
    // The account-authorization type of the endpoint (-1 undefined).
    static int getEpAccountAuthFromXLA(int epId);
    // The protection kind the operator prefers ("Quv/Sip/AuthClientQopPreference":
    // bit 0 auth, 1 auth-int, 2 auth-extd-int, 3 auth-hdr-int; the lowest bit set)
    // when the challenge offers it, else empty.
    void buildChallengeDigestQop(std::string& out) const;
    // A client nonce of 16 random bytes (hexadecimal) when a qop is chosen.
    void buildChallengeDigestCNonce(std::string& out) const;

private:
    std::string m_secret;
};
