// Encoders and debug dumps of the address and credential records.
#include "commonHeaderDefs.h"

#include <cstdio>
#include <cstring>

namespace
{
// Authentication parameters: the first written after a blank, the others
// after ", "; empty fields are skipped.
void addParam(std::string& out, bool& first, const char* name, const std::string& value)
{
    if (value.empty())
        return;
    out += first ? " " : ", ";
    first = false;
    out += name;
    out += '=';
    out += value;
}

void line(const char* label, const std::string& value)
{
    if (!value.empty())
        std::printf("%s%s>\n", label, value.c_str());
}
} // namespace

void SIP_URL::add_encoded_tel_url_param(std::string& out) const
{
    if (!userRn.empty())
        out += ";rn=" + userRn;
    if (npdiInUser)
        out += ";npdi";
    if (cicInUser && !cic.empty())
    {
        out += ";cic=" + cic;
        if (daiInUser && !dai.empty())
            out += ";dai=" + dai;
    }
    if (!otherUserParams.empty())
        out += ";" + otherUserParams;
}

void SIP_URL::add_encoded_url_param(std::string& out) const
{
    if (!rn.empty())
        out += ";rn=" + rn;
    if (npdi == 1)
        out += ";npdi";
    if (!cicInUser && !cic.empty())
    {
        out += ";cic=" + cic;
        if (!daiInUser && !dai.empty())
            out += ";dai=" + dai;
    }
    if (!dtg.empty())
        out += ";dtg=" + dtg;
    if (!transport.empty())
        out += ";transport=" + transport;
    if (!userParam.empty())
        out += ";user=" + userParam;
    if (!methodParam.empty())
        out += ";method=" + methodParam;
    if (!ttlParam.empty())
        out += ";ttl=" + ttlParam;
    if (!maddrParam.empty())
        out += ";maddr=" + maddrParam;
    if (lr == 1)
        out += ";lr";
    if (!otherParams.empty())
        out += ";" + otherParams;
}

void SIP_URL::add_encoded(std::string& out) const
{
    out += secure ? "sips:" : "sip:";
    if (!user.empty())
    {
        out += user;
        add_encoded_tel_url_param(out);
        if (!password.empty())
            out += ":" + password;
        out += "@";
    }
    if (!host.empty())
        out += host;
    if (port != 0)
        out += ":" + std::to_string(port);
    add_encoded_url_param(out);
    if (!headers.empty())
        out += "?" + headers;
}

void SIP_URL::output() const
{
    std::printf("    SIP URL\n");
    line("      User              <", user);
    line("      RN                <", rn);
    std::printf("      Npdi              <%s>\n", npdi ? "TRUE" : "FALSE");
    line("      Cic               <", cic);
    line("      Dai               <", dai);
    line("      DTG                <", dtg);
    line("      Other User Params <", otherUserParams);
    line("      Host              <", host);
    if (port != 0)
        std::printf("      Port              <%u>\n", port);
    line("      Transport Param   <", transport);
    line("      User Param        <", userParam);
    line("      Method Param      <", methodParam);
    line("      TTL Param         <", ttlParam);
    line("      MADDR Param       <", maddrParam);
    std::printf("      Lr              <%s>\n", lr ? "TRUE" : "FALSE");
    line("      Rtag              <", rtag);
    line("      Other Params      <", otherParams);
    line("      Headers           <", headers);
}

TEL_URL::TEL_URL()
{
    for (auto& v : phoneContextIsLocal)
        v = 3;
}

void TEL_URL::add_encoded_tel_url_param(std::string& out) const
{
    for (int i = 0; i < phoneContextCount && i < 16; ++i)
        out += ";phone-context=" + phoneContexts[i];
    if (!otherParams.empty())
        out += ";" + otherParams;
}

void TEL_URL::add_encoded(std::string& out) const
{
    out += global ? "tel:+" : "tel:";
    out += encodedNumber;
    add_encoded_tel_url_param(out);
}

void basicCredentialDetails::output() const
{
    if (!credentials.empty())
        std::printf("      User         <%s>\n", user.c_str());
}

void digestCredentialDetails::add_encoded(std::string& out) const
{
    out += "Digest";
    bool first = true;
    addParam(out, first, "username", username);
    addParam(out, first, "realm", realm);
    addParam(out, first, "nonce", nonce);
    addParam(out, first, "uri", digestUri);
    addParam(out, first, "response", response);
    addParam(out, first, "algorithm", algorithm);
    addParam(out, first, "cnonce", cnonce);
    addParam(out, first, "opaque", opaque);
    addParam(out, first, "qop", qop);
    addParam(out, first, "nc", nonceCount);
}

void digestCredentialDetails::output() const
{
    line("    User Name   <", username);
    line("    Realm       <", realm);
    line("    Nonce       <", nonce);
    line("    Digest URI  <", digestUri);
    line("    Response    <", response);
    line("    Algorithm   <", algorithm);
    line("    CNonce      <", cnonce);
    line("    Opaque      <", opaque);
    line("    QOP         <", qop);
    line("    Nonce Count <", nonceCount);
}

void mutualResponseDetails::add_encoded(std::string& out) const
{
    bool first = true;
    addParam(out, first, "nextnonce", nextnonce);
    addParam(out, first, "qop", qop);
    addParam(out, first, "rspauth", rspauth);
    addParam(out, first, "cnonce", cnonce);
    addParam(out, first, "nc", nonceCount);
}

void mutualResponseDetails::output() const
{
    line("    Next Nonce   <", nextnonce);
    line("    RspAuth    <", rspauth);
    line("    CNonce      <", cnonce);
    line("    QOP         <", qop);
    line("    Nonce Count <", nonceCount);
}

credentialDetails::credentialDetails(uint32_t t)
{
    switch (t)
    {
    case CRED_BASIC:
        basic = new basicCredentialDetails;
        type = CRED_BASIC;
        break;
    case CRED_DIGEST:
        digest = new digestCredentialDetails;
        type = CRED_DIGEST;
        break;
    case CRED_MUTUAL:
        mutual = new mutualResponseDetails;
        type = CRED_MUTUAL;
        break;
    default:
        type = CRED_NONE;
        break;
    }
}

credentialDetails::~credentialDetails()
{
    delete basic;
    delete digest;
    delete mutual;
}

void credentialDetails::output() const
{
    if (type == CRED_BASIC && basic)
    {
        std::printf("  Basic:\n");
        basic->output();
    }
    else if (type == CRED_DIGEST && digest)
    {
        std::printf("  Digest:\n");
        digest->output();
    }
    else if (type == CRED_MUTUAL && mutual)
    {
        std::printf("  mDAResponse:\n");
        mutual->output();
    }
}

void digestChallengeDetails::add_encoded(std::string& out) const
{
    out += "Digest";
    bool first = true;
    addParam(out, first, "realm", realm);
    addParam(out, first, "domain", domain);
    addParam(out, first, "nonce", nonce);
    addParam(out, first, "opaque", opaque);
    addParam(out, first, "stale", stale);
    addParam(out, first, "algorithm", algorithm);
    addParam(out, first, "qop", qop);
}

void digestChallengeDetails::output() const
{
    line("    Realm       <", realm);
    line("    Domain      <", domain);
    line("    Nonce       <", nonce);
    line("    Opaque      <", opaque);
    line("    Stale       <", stale);
    line("    Algorithm   <", algorithm);
    line("    QOP         <", qop);
}

challengeDetails::challengeDetails(uint32_t t)
{
    if (t == CHAL_BASIC)
    {
        basicRealm = new std::string;
        type = CHAL_BASIC;
    }
    else if (t == CHAL_DIGEST)
    {
        digest = new digestChallengeDetails;
        type = CHAL_DIGEST;
    }
}

challengeDetails::~challengeDetails()
{
    delete basicRealm;
    delete digest;
}

void challengeDetails::output() const
{
    if (type == CHAL_BASIC && basicRealm)
    {
        std::printf("  Basic:\n");
        line("    Realm       <", *basicRealm);
    }
    else if (type == CHAL_DIGEST && digest)
    {
        std::printf("  Digest:\n");
        digest->output();
    }
}

namespace
{
bool inSet(int c, const char* extra)
{
    if (c < 0 || c > 127)
        return false;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return c != 0 && std::strchr(extra, c) != nullptr;
}
} // namespace

int sipiswordchar(int c)
{
    return inSet(c, "-.!%*_+`'~()<>:\\\"/[]?{}") ? 1 : 0;
}

int sipistokenchar(int c)
{
    return inSet(c, "!#$%&'*+-.^_`|~") ? 1 : 0;
}
