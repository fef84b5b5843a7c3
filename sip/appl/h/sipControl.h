// Process control of the SIP signalling manager: the instance key and the
// settings that the SIP utilities read (kept in `sipControl`, read at start
// and on configuration change), the per-call trace decision and the URI
// escape tables.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class cSip;

// Instance key of this process (11, 12, 21, 22 ...).
extern int gUagateKey;

class cSipControl
{
public:
    // SIP transparency ("Quv/Sip/sip_trans_active").
    bool m_sipTransActive = false;
    // "Quv/Sip/RemoveFullICEAttributes": a Require "ice" is then refused.
    bool m_removeFullIceAttributes = false;
    // Voice-mail service prefixes ("Quv/Main/SvcNationalPrefix",
    // "Quv/Main/SvcInternationalPrefix").
    std::string m_svcNationalPrefix;
    std::string m_svcInternationalPrefix;
    // Reference-id prefixes of node 1 and node 2 (buildRfridPreTxt).
    std::string m_rfridPreTxt[2];
    // Process debug switch: extra traces.
    bool m_debug = false;

    // SDP settings.
    int32_t m_compareSdpBody = 9999;                 // "Quv/Sip/CompareSdpBody"
    std::string m_dummyConnIpAddr[2];                // "Quv/Sip/1|2/DummyConnectionIpAddr"
    std::string m_dummyConnIpv6Addr[2];              // "Quv/Sip/1|2/DummyConnectionIpv6Addr"
    int32_t m_dummyConnPort = 0;                     // "Quv/Sip/DummyConnectionPort"
    int32_t m_dummyConnIpv6Port = 0;                 // "Quv/Sip/DummyConnectionIpv6Port"
    bool m_anatSupport = false;                      // "Quv/Sip/ANATSupport"
    bool m_sdpSessionMaintainer = false;             // "Quv/Sip/sdpSessionMaintainer"
    bool m_updateSdpSession = false;                 // "Quv/Sip/UpdateSdpSession"

    // Supervision of the call engine's RELEASEACK, ms ("Quv/Sip/ReleaseAckTimer").
    int32_t m_releaseAckTimerMs = 5001;

    // Country code of this switch, at most 3 characters ("Quv/Main/OwnCountryCode").
    std::string m_ownCountryCode;

    // Reads the values above from the configuration store (absent keys keep
    // their defaults; Booleans are false only for "VytFalse" and "NO").
    void readConfig();
};

extern cSipControl sipControl;

// True when the message belongs to a call that is traced per call; then the
// trace id is set. No call is traced until per-call tracing is configured.
bool isCallBeingTraced(cSip* msg, uint32_t& traceId, bool& flag);

// The 15 URI escapes: escape text to character and back.
extern const std::map<std::string, char> SipEscapedCharTbl;
extern const std::map<char, std::string> SipReverseEscapedCharTbl;
