// Test helper of the authentication tests: requests as text, queued records
// parsed from them, and a digest client computing its answer independently
// of the code under test (RFC 2617 / RFC 7616, MD5).
#pragma once

#include "headerFields.h"
#include "sipTestRecord.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace authtest
{
// Turns request fields into SIP text and parsed records, and plays the client side of a digest
// exchange. A sAuthRequest renders itself with text(), and record() parses that text and stamps
// the source address on it. From the response text, challengedNonce() checks the challenge and
// hands back its nonce, which sClient::authorization() hashes into a header line. That line ends
// in CRLF, so it can go straight into the extra field of the next sAuthRequest.
inline std::string md5(const std::string& s)
{
    unsigned char d[16];
    unsigned int n = 0;
    EVP_Digest(s.data(), s.size(), d, &n, EVP_md5(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : d)
    {
        // High half first and always two digits, so byte 0x0a gives "0a" and a digest 32 lowercase
        // characters; HA1 and HA2 are hashed again in this text form.
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// A parameter of a challenge line (quotes removed); empty when absent.
inline std::string challengeParam(const std::string& response, const std::string& name)
{
    const std::size_t line = response.find("WWW-Authenticate: Digest ");
    if (line == std::string::npos)
        return std::string();
    const std::size_t end = response.find("\r\n", line);
    const std::string text = response.substr(line, end - line);
    // The separator before the name keeps "nonce" from matching inside "cnonce". Space and comma
    // are both one character, so skipping name.size() + 2 passes separator, name and '=' in either
    // case.
    std::size_t p = text.find(" " + name + "=");
    if (p == std::string::npos)
        p = text.find("," + name + "=");
    if (p == std::string::npos)
        return std::string();
    p += name.size() + 2;
    // A quoted value runs to its closing quote, so the commas of a qop list stay in it; an
    // unquoted one ends at a comma, a space or the end of the line.
    if (text[p] == '"')
        return text.substr(p + 1, text.find('"', p + 1) - p - 1);
    return text.substr(p, text.find_first_of(", ", p) - p);
}

// What an RFC 2617 client sends back for a challenge.
struct sClient
{
    std::string user = "alice";
    // challengedNonce() compares with this realm and searches for this password as literals:
    // change them together.
    std::string realm = "example.com";
    std::string password = "s3cret";
    std::string uri = "sip:example.com";
    std::string cnonce = "0a4f113b";

    std::string authorization(const std::string& method, const std::string& nonce, const std::string& qop,
                              unsigned nc) const
    {
        // Eight hex digits and the terminator: nc 1 becomes "00000001".
        char ncText[9];
        std::snprintf(ncText, sizeof(ncText), "%08x", nc);
        const std::string ha1 = md5(user + ":" + realm + ":" + password);
        // Covers method and URI but no body, which is the form for qop "auth".
        const std::string ha2 = md5(method + ":" + uri);
        // Without a qop the answer leaves out nc and cnonce, and the header below then omits them
        // too.
        const std::string response = qop.empty()
                                         ? md5(ha1 + ":" + nonce + ":" + ha2)
                                         : md5(ha1 + ":" + nonce + ":" + ncText + ":" + cnonce + ":" + qop + ":" + ha2);
        std::string h = "Authorization: Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" + nonce +
                        "\", uri=\"" + uri + "\", response=\"" + response + "\", algorithm=MD5";
        if (!qop.empty())
            h += ", qop=" + qop + ", nc=" + ncText + ", cnonce=\"" + cnonce + "\"";
        return h + "\r\n";
    }
};

struct sAuthRequest
{
    std::string method = "REGISTER";
    // A bare URI, as text() adds the angle brackets and the tag; to and contact bring their own
    // brackets.
    std::string from = "sip:1000@example.com";
    std::vector<std::string> vias = {"SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bK-1"};
    std::string contact = "<sip:1000@192.0.2.10:5060>";
    std::string to = "<sip:1000@example.com>";
    std::string expires = "3600";
    std::string callId = "call-1@192.0.2.10";
    unsigned cseq = 1;
    // Each line must bring its own CRLF, since text() appends this unchanged.
    std::string extra;  // further header lines

    std::string text() const
    {
        std::string t = method + " sip:example.com SIP/2.0\r\n";
        // The first element becomes the topmost Via.
        for (const std::string& v : vias)
            t += "Via: " + v + "\r\n";
        t += "Max-Forwards: 70\r\n";
        t += "From: <" + from + ">;tag=ft1\r\n";
        t += "To: " + to + "\r\n";
        t += "Call-ID: " + callId + "\r\n";
        t += "CSeq: " + std::to_string(cseq) + " " + method + "\r\n";
        if (!contact.empty())
            t += "Contact: " + contact + "\r\n";
        if (!expires.empty() && method == "REGISTER")
            t += "Expires: " + expires + "\r\n";
        t += extra;
        t += "Content-Length: 0\r\n\r\n";
        return t;
    }
};

struct sRecord
{
    std::unique_ptr<sip_msg_struct_t> rec;
    std::string text;
};


// A parsed record of the request from the source address.
inline sRecord record(const sAuthRequest& r, const char* source = "192.0.2.10", int32_t epType = 1)
{
    sRecord out;
    out.text = r.text();
    out.rec = siptest::parsedRecord(out.text, 7);
    // Set apart from Via and Contact, so a request can arrive from an address it does not name.
    out.rec->m_remoteAddr.m_addr.setIPAddress(source);
    out.rec->m_remoteAddr.m_port = 5060;
    out.rec->epType = epType;
    out.rec->epId = 10;
    return out;
}

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Checks what every first challenge to sClient offers (its realm, the qop
// options, no password in the text) and returns the challenge's nonce.
inline std::string challengedNonce(const std::string& response)
{
    EXPECT_EQ(challengeParam(response, "realm"), "example.com");
    // Compared as one string, so the order of the options counts too.
    EXPECT_EQ(challengeParam(response, "qop"), "auth,auth-int,auth-extd-int,auth-hdr-int");
    EXPECT_FALSE(has(response, "s3cret"));
    // Reached even when a check above failed; empty when the response has no Digest challenge.
    return challengeParam(response, "nonce");
}
} // namespace authtest
