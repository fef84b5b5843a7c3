// Test certificates made at run time with the OpenSSL API: a CA, and leaf
// certificates signed by it, written as PEM files into a fresh temp directory.
#pragma once

#include <string>

namespace ttudtest
{
struct sTestPki
{
    std::string m_dir;
    std::string m_caFile;
    std::string m_serverCert, m_serverKey;   // CN "ttud-node"
    std::string m_clientCert, m_clientKey;   // CN "phone-17"
    std::string m_rogueCert, m_rogueKey;     // self-signed, CN "rogue"
    std::string m_longCert, m_longKey;       // CN of 60 characters (kLongCommonName)
    std::string m_namedCert, m_namedKey;     // DNS name "sip.example" only (no address)
    std::string m_otherCert, m_otherKey;     // CN "127.0.0.1", DNS name "other.example" only
    // All but the rogue one are signed by the CA and name 127.0.0.1 and ::1
    // as iPAddress subjectAltNames, unless said otherwise.
};

inline const std::string kLongCommonName(60, 'n');

// Creates the files; false when anything fails.
bool makeTestPki(sTestPki& pki);
void removeTestPki(const sTestPki& pki);
} // namespace ttudtest
