// Shared by the tests of several areas of the SIP signalling manager (sip/appl).
// Parsed SIP messages for the interworking tests.
#pragma once

#include "headerFields.h"

#include <cstdint>
#include <memory>
#include <string>

inline std::unique_ptr<cSip> uceParsed(std::string text)
{
    static const bool init = [] {
        wibSpiInit();
        return true;
    }();
    (void)init;
    auto s = std::make_unique<cSip>();
    s->parse(text.data(), static_cast<int>(text.size()));
    return s;
}

// A response to an INVITE with extra header lines.
inline std::unique_ptr<cSip> uceResponse(int code, const std::string& phrase, const std::string& extra)
{
    return uceParsed("SIP/2.0 " + std::to_string(code) + " " + phrase +
                     "\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bK1\r\n"
                     "From: <sip:alice@10.0.0.1>;tag=ft\r\nTo: <sip:bob@10.0.0.2>;tag=tt\r\nCall-ID: c1\r\n"
                     "CSeq: 1 INVITE\r\n" +
                     extra + "Content-Length: 0\r\n\r\n");
}

// A request of the given method with extra header lines.
inline std::unique_ptr<cSip> uceRequest(const std::string& method, const std::string& extra,
                                        const std::string& maxForwards = "70")
{
    return uceParsed(method + " sip:bob@10.0.0.2 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bK1\r\n"
                              "From: <sip:alice@10.0.0.1>;tag=ft\r\nTo: <sip:bob@10.0.0.2>;tag=tt\r\nCall-ID: c1\r\n"
                              "CSeq: 2 " +
                     method + "\r\nMax-Forwards: " + maxForwards + "\r\n" + extra + "Content-Length: 0\r\n\r\n");
}

// What the far end's precedence headers give a RELEASE or an ADDRCOMPL:
// the first "preemption" Reason with a known cause (its other parameters
// the reason text), else a Warning 370; nothing from other protocols,
// causes and warnings, nor with precedence off.
struct sPrecedenceReasonCase
{
    const char* headers;
    bool mlpp;
    int32_t reason;  // 0: none
    const char* text;
};
inline constexpr sPrecedenceReasonCase kPrecedenceReasonCases[] = {
    {"Reason: preemption ;cause=5 ;text=\"Network Preemption\";x-site=west\r\n", true, 67, "x-site=west"},
    {"Reason: Preemption;cause=1;text=\"UA Preemption\"\r\n", true, 70, ""},
    {"Reason: Q.850;cause=17\r\nReason: preemption;cause=4\r\n", true, 73, ""},
    {"Reason: preemption;cause=2\r\nWarning: 370 gw.example \"Insufficient Bandwidth\"\r\n", true, 66, ""},
    {"Warning: 399 gw.example \"Other\"\r\nWarning: 370 gw.example \"Insufficient Bandwidth\"\r\n", true, 66, ""},
    {"Reason: preemption;cause=5\r\nWarning: 370 gw.example \"Insufficient Bandwidth\"\r\n", true, 67, ""},
    {"Reason: Q.850;cause=5\r\n", true, 0, ""},
    {"Warning: 399 gw.example \"Other\"\r\n", true, 0, ""},
    {"Reason: preemption ;cause=5\r\n", false, 0, ""},
};
