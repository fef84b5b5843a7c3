// ctigate's side of the transport process: the listeners it registers, the
// wrapper of every outgoing application message, and the acceptance or
// closing of the connections the transport announces.
#pragma once

#include "TtudMessages.h"

#include <cstdint>
#include <string>

class CstaTtud
{
public:
    // Fills the wrapper head for one piece of an outgoing message: 0 and the
    // whole length (head + piece), or 1 when the connection has no record.
    static int BuildTtudWrapper(const char* data, int32_t length, int32_t connHandle, std::string& wrapper,
                                int32_t sequence);
    // Traces a framed uaCSTA text on its way to a phone through uagate in
    // the form of an outgoing transport piece (conHdl=-1), its root in the
    // standard CSTA namespace for the reader; a further copy of a text
    // traced before (extra mask "duplicate") only by its first element.
    static void TraceUaCstaText(const char* framed, std::size_t length);
    // The register (or unregister) body of one listener.
    static ttudRegisterMsg_t BuildRegister(const cMsgIPAddress& addr, bool tls, const char* alias);
    static ttudUnregisterMsg_t BuildUnregister(const cMsgIPAddress& addr, bool tls);
    // The transport group of the own node (partner false) or of the partner.
    static const char* TransportGroup(const std::string& logicalName, bool partner);
    // Registers one listener with the transport process of that node.
    static bool RegisterWithTtud(const cMsgIPAddress& addr, bool tls, bool partner);
    static bool UnregisterWithTtud(const cMsgIPAddress& addr, bool tls, bool partner);

    // True when one more connection is allowed under "wiB/CSTA/MaxCSTAConnections".
    static bool ValidateConnectionCount(const char* localAddr, uint16_t localPort, const char* remoteAddr,
                                        uint16_t remotePort);
    // A new connection from the transport: recorded and accepted, or closed.
    // isProvisioned says whether an application record exists for the
    // remote address. True when accepted.
    static bool ProcessNewConnection(const ttudConNew_t& msg, const char* sender, bool isProvisioned);
    static int AcceptConnection(int32_t connHandle, const char* alias);
    static int CloseConnection(int32_t connHandle, const char* alias);

    // The transport's reports (CstaTtudReports.cpp). A lost connection:
    // its records go and the transport is told to close it; handle -1 (a
    // lost listener address): every application connection on that address
    // is cleaned up and the address's server alarm cleared.
    static void Disconnect(const ttudConDisconnect_t& m, const char* sender);
    // A message of ctigate's that failed (the error report's body).
    static void ProcessError(const unsigned char* body);
    // The server alarm of a listener: cleared ("Function available") or
    // raised ("Function unavailable"), named by ListenerObject.
    static void ServerAlarm(bool available, const cMsgIPAddress& addr, uint16_t port);
    // After the registration attempts: the transport alarm cleared, then
    // the server alarm cleared or raised.
    static void RegistrationDone(bool registered, const cMsgIPAddress& addr, uint16_t port);
    // "<address>:<port>" with every "." made "-" (10-1-2-3:1040).
    static std::string ListenerObject(const cMsgIPAddress& addr, uint16_t port);
};
