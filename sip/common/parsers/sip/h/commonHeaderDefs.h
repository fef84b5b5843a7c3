// Address and credential records of the SIP parser with their encoders:
// decoded SIP/SIPS/URN and TEL URIs, Authorization credentials and
// WWW-Authenticate challenges. Encoders write every value exactly as stored;
// the caller stores quotes where the header syntax needs them.
#pragma once

#include "spiPool.h"

#include <cstdint>
#include <string>

// A parse state keeps one emptied for the next message: a field added here
// is emptied in sipParserReset.cpp too.
class SIP_URL
{
public:
    SPI_POOLED_RECORD
    uint8_t secure = 0;   // scheme sips
    uint8_t isUrn = 0;    // scheme urn
    std::string user;     // user name without user-part parameters
    std::string rn;
    int16_t npdi = 0;
    std::string cic;
    uint8_t cicInUser = 0;
    std::string dai;
    uint8_t daiInUser = 0;
    uint8_t npdiInUser = 0;
    std::string userRn;
    std::string userRfrid;
    std::string otherUserParams;
    std::string userParamsText;
    std::string password;
    std::string host;
    uint32_t port = 0;
    std::string transport;
    std::string userParam;
    std::string methodParam;
    std::string ttlParam;
    std::string maddrParam;
    int16_t lr = 0;
    int16_t ipv6Host = 0;
    std::string reserved[8];
    std::string rtag;
    std::string otherParams;
    std::string headers;
    std::string replacesValue;
    std::string dtg;
    uint8_t grPresent = 0;
    std::string gr;
    std::string userToUserValue;

    void add_encoded(std::string& out) const;
    void add_encoded_tel_url_param(std::string& out) const;
    void add_encoded_url_param(std::string& out) const;
    // Debug dump to standard output; the password is never printed.
    void output() const;
};

class TEL_URL
{
public:
    TEL_URL();
    uint8_t global = 0;
    std::string number;
    std::string encodedNumber;
    std::string isub;
    int32_t phoneContextCount = 0;
    std::string phoneContexts[16];
    uint32_t phoneContextIsLocal[16];
    std::string reserved;
    std::string otherParams;

    void add_encoded(std::string& out) const;
    void add_encoded_tel_url_param(std::string& out) const;
};

class basicCredentialDetails
{
public:
    std::string credentials;
    std::string user;
    std::string password;
    void output() const;
};

class digestCredentialDetails
{
public:
    std::string username, realm, nonce, digestUri, response, algorithm, cnonce, opaque, qop,
        nonceCount;
    void add_encoded(std::string& out) const;
    void output() const;
};

class mutualResponseDetails
{
public:
    std::string nextnonce, qop, rspauth, cnonce, nonceCount;
    void add_encoded(std::string& out) const;
    void output() const;
};

enum e_credentialType : uint32_t
{
    CRED_BASIC = 0,
    CRED_DIGEST = 1,
    CRED_MUTUAL = 2,
    CRED_NONE = 3,
};

class credentialDetails
{
public:
    explicit credentialDetails(uint32_t type);
    ~credentialDetails();
    credentialDetails(const credentialDetails&) = delete;
    credentialDetails& operator=(const credentialDetails&) = delete;
    basicCredentialDetails* basic = nullptr;
    digestCredentialDetails* digest = nullptr;
    mutualResponseDetails* mutual = nullptr;
    e_credentialType type = CRED_NONE;
    uint64_t reserved = 0;
    void output() const;
};

class digestChallengeDetails
{
public:
    std::string realm, domain, nonce, opaque, stale, algorithm, qop;
    void add_encoded(std::string& out) const;
    void output() const;
};

enum e_challengeType : uint32_t
{
    CHAL_BASIC = 0,
    CHAL_DIGEST = 1,
    CHAL_NONE = 2,
};

class challengeDetails
{
public:
    explicit challengeDetails(uint32_t type);
    ~challengeDetails();
    challengeDetails(const challengeDetails&) = delete;
    challengeDetails& operator=(const challengeDetails&) = delete;
    std::string* basicRealm = nullptr;
    digestChallengeDetails* digest = nullptr;
    e_challengeType type = CHAL_NONE;
    void output() const;
};

int sipiswordchar(int c);
int sipistokenchar(int c);
