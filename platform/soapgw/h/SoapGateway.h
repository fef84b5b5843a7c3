// The SOAP gateway of a node (program soapgw, alias "soaCF"): the stand-in
// for the outside process through which SOAP applications reach ctigate.
//
// Applications POST a SOAP 1.1 envelope whose Body holds one CSTA request
// (ECMA-323 XML) to http://<listen address>:<port>/ (the port is the
// setting "wiB/CSTA/HTTPSoapListenerPort", default 7780). The gateway sends
// it to ctigate as a platform request 0x10014BB (transport-in layout: the
// application's address and port, the gateway's, and the text with the
// 8-byte CSTA header carrying an invoke id of the gateway's) and answers
// the HTTP request with ctigate's platform reply, the CSTA response in the
// Body of an envelope (HTTP 200). No reply in time: HTTP 504; a document
// that is no envelope with one Body element, or holds a document type
// declaration, or exceeds the size limit: HTTP 400 (413 for the size).
//
// ctigate's events (0x10014BD) and requests (0x10014BF) arrive in the
// transport-out layout: the application's address, the SOAP port in the
// remote-port field and the gateway's event type in the message-id field.
// The gateway POSTs each in an envelope to http://<address>:<SOAP port>/
// with the header "X-Csta-Event-Type: <type>". The application's answer to
// a request (the CSTA element in the Body of its HTTP 200 response) goes to
// ctigate as 0x10014C0 with the request's invoke id. An application that
// cannot be reached or does not answer with 200 in time is reported as
// 0x10014BE (connection handle at body byte 4, reason at byte 8: 1 no
// connection, 2 no answer in time, 3 an answer other than 200 or without
// a CSTA element).
//
// Command line: -c <ctigate alias> (default "ctigate_G1"), -l <listen
// address> (default 127.0.0.1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace soapgw
{
constexpr int32_t SOAP_CLIENT_REQUEST = 0x10014BB;
constexpr int32_t SOAP_SERVER_TIMEOUT = 0x10014BE;
constexpr int32_t SOAP_SERVER_EVENT = 0x10014BD;
constexpr int32_t SOAP_SERVER_REQUEST = 0x10014BF;
constexpr int32_t SOAP_SERVER_RESPONSE = 0x10014C0;

constexpr int SOAP_TIMEOUT_NO_CONNECTION = 1;
constexpr int SOAP_TIMEOUT_NO_ANSWER = 2;
constexpr int SOAP_TIMEOUT_BAD_ANSWER = 3;

// Largest HTTP head and body the gateway reads.
constexpr std::size_t HTTP_HEAD_MAX = 8192;
constexpr std::size_t HTTP_BODY_MAX = 32768;

// The CSTA element of a SOAP envelope's Body, written out with the
// namespace declarations in force at it; false when the text is no
// envelope with exactly one element in its Body, or holds a document type
// declaration.
bool SoapBodyElement(const std::string& envelope, std::string& xml);
// An envelope around a CSTA element text.
std::string SoapEnvelope(const std::string& xml);
} // namespace soapgw
