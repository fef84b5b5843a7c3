// Sample SIP messages shared by the parser tests, the benchmark and the
// fuzz corpus writer.
#pragma once

#include <string>

namespace sipsamples
{
// Joins header lines (each ending in CRLF) with a Content-Length that fits
// the body, the empty line and the body.
inline std::string withBody(const std::string& headers, const std::string& body,
                            const char* lengthName = "Content-Length")
{
    return headers + lengthName + ": " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline const std::string kSdp =
    "v=0\r\n"
    "o=alice 2890844526 2890844526 IN IP4 192.0.2.10\r\n"
    "s=-\r\n"
    "c=IN IP4 192.0.2.10\r\n"
    "t=0 0\r\n"
    "m=audio 49170 RTP/AVP 0 8 101\r\n"
    "a=rtpmap:0 PCMU/8000\r\n"
    "a=rtpmap:8 PCMA/8000\r\n"
    "a=rtpmap:101 telephone-event/8000\r\n"
    "a=fmtp:101 0-15\r\n"
    "a=sendrecv\r\n";

// A typical INVITE with SDP (about 700 bytes).
inline std::string invite()
{
    return withBody("INVITE sip:bob@biloxi.example.com SIP/2.0\r\n"
                    "Via: SIP/2.0/UDP pc33.atlanta.example.com:5060;branch=z9hG4bK776asdhds;rport\r\n"
                    "Max-Forwards: 70\r\n"
                    "To: Bob <sip:bob@biloxi.example.com>\r\n"
                    "From: \"Alice A.\" <sip:alice@atlanta.example.com>;tag=1928301774\r\n"
                    "Call-ID: a84b4c76e66710@pc33.atlanta.example.com\r\n"
                    "CSeq: 314159 INVITE\r\n"
                    "Contact: <sip:alice@pc33.atlanta.example.com:5060;transport=udp>\r\n"
                    "Allow: INVITE, ACK, CANCEL, BYE, UPDATE, REFER, NOTIFY\r\n"
                    "Supported: timer, 100rel, replaces\r\n"
                    "User-Agent: Example UA 1.0\r\n"
                    "Content-Type: application/sdp\r\n",
                    kSdp);
}

inline std::string registerMsg()
{
    return withBody(
        "REGISTER sip:registrar.biloxi.example.com SIP/2.0\r\n"
        "Via: SIP/2.0/TCP bobspc.biloxi.example.com:5060;branch=z9hG4bKnashds7\r\n"
        "Max-Forwards: 70\r\n"
        "To: Bob <sip:bob@biloxi.example.com>\r\n"
        "From: Bob <sip:bob@biloxi.example.com>;tag=456248\r\n"
        "Call-ID: 843817637684230@998sdasdh09\r\n"
        "CSeq: 1826 REGISTER\r\n"
        "Contact: <sip:bob@192.0.2.4:5062>;expires=7200;q=0.8;+sip.ice\r\n"
        "Expires: 7200\r\n"
        "Authorization: Digest username=\"bob\", realm=\"biloxi.example.com\", "
        "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"sip:biloxi.example.com\", "
        "response=\"245f23415f11432b3434341c022\", algorithm=MD5, qop=auth, nc=00000001, "
        "cnonce=\"0a4f113b\"\r\n",
        "");
}

inline std::string ok200()
{
    return withBody("SIP/2.0 200 OK\r\n"
                    "Via: SIP/2.0/UDP server10.biloxi.example.com;branch=z9hG4bKnashds8;received=192.0.2.3\r\n"
                    "Via: SIP/2.0/UDP bigbox3.site3.atlanta.example.com;branch=z9hG4bK77ef4c2312983.1;received=192.0.2.2\r\n"
                    "Via: SIP/2.0/UDP pc33.atlanta.example.com;branch=z9hG4bK776asdhds;received=192.0.2.1\r\n"
                    "Record-Route: <sip:server10.biloxi.example.com;lr>, <sip:bigbox3.site3.atlanta.example.com;lr>\r\n"
                    "To: Bob <sip:bob@biloxi.example.com>;tag=a6c85cf\r\n"
                    "From: Alice <sip:alice@atlanta.example.com>;tag=1928301774\r\n"
                    "Call-ID: a84b4c76e66710@pc33.atlanta.example.com\r\n"
                    "CSeq: 314159 INVITE\r\n"
                    "Contact: <sip:bob@192.0.2.4>\r\n"
                    "Content-Type: application/sdp\r\n",
                    kSdp);
}

inline std::string bye()
{
    return withBody("BYE sip:alice@pc33.atlanta.example.com SIP/2.0\r\n"
                    "Via: SIP/2.0/UDP 192.0.2.4;branch=z9hG4bKnashds10\r\n"
                    "Max-Forwards: 70\r\n"
                    "From: Bob <sip:bob@biloxi.example.com>;tag=a6c85cf\r\n"
                    "To: Alice <sip:alice@atlanta.example.com>;tag=1928301774\r\n"
                    "Call-ID: a84b4c76e66710@pc33.atlanta.example.com\r\n"
                    "CSeq: 231 BYE\r\n",
                    "");
}

// The 679-byte INVITE with SDP of the parser benchmark, as it is sent on
// the wire.
inline std::string invite679()
{
    return "INVITE sip:bob@biloxi.example.com SIP/2.0\r\n"
           "Via: SIP/2.0/UDP client.atlanta.example.com:5060;branch=z9hG4bK74bf9\r\n"
           "Max-Forwards: 70\r\n"
           "From: Alice <sip:alice@atlanta.example.com>;tag=9fxced76sl\r\n"
           "To: Bob <sip:bob@biloxi.example.com>\r\n"
           "Call-ID: 3848276298220188511@atlanta.example.com\r\n"
           "CSeq: 1 INVITE\r\n"
           "Contact: <sip:alice@client.atlanta.example.com;transport=udp>\r\n"
           "Allow: INVITE, ACK, CANCEL, OPTIONS, BYE, REFER, NOTIFY, UPDATE\r\n"
           "Supported: replaces, timer\r\n"
           "User-Agent: bench/1.0\r\n"
           "Content-Type: application/sdp\r\n"
           "Content-Length: 151\r\n"
           "\r\n"
           "v=0\r\n"
           "o=alice 2890844526 2890844526 IN IP4 client.atlanta.example.com\r\n"
           "s=-\r\n"
           "c=IN IP4 192.0.2.101\r\n"
           "t=0 0\r\n"
           "m=audio 49172 RTP/AVP 0\r\n"
           "a=rtpmap:0 PCMU/8000\r\n";
}
} // namespace sipsamples
