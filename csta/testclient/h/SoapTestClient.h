// A SOAP application's side of the node's SOAP gateway, for tests: SOAP 1.1
// envelopes around one CSTA element, one HTTP/1.1 request or answer a
// connection with its body by Content-Length, and a request posted from a
// source address of the caller's choice.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <string>

namespace soaptest
{
// An envelope whose Body holds the element's text.
std::string envelope(const std::string& xml);
// The element in the Body of an envelope, as a document of its own; false
// when the text holds none.
bool bodyElement(const std::string& text, pugi::xml_document& out);

struct sHttp
{
    std::string head;  // the start line and header lines
    std::string body;
};
// One request or answer read from the connection within the time.
bool readHttp(int fd, sHttp& out, int timeoutMs);
void writeAll(int fd, const std::string& text);
// A message of the start line, the extra header lines (each ending "\r\n")
// and the body.
std::string http(const std::string& startLine, const std::string& body, const std::string& extra = "");

// Posts one request to the gateway at gatewayAddress:gatewayPort from the
// source address `from`: the HTTP status and the answer's Body element
// (empty when none); -1 when no answer came.
int post(const char* gatewayAddress, uint16_t gatewayPort, const std::string& xml, const char* from,
         pugi::xml_document& answer);
// Posts until the gateway answers 200 (it may still be starting) or the
// wait ends: the last status.
int postWhenUp(const char* gatewayAddress, uint16_t gatewayPort, const std::string& xml, const char* from,
               pugi::xml_document& answer, int waitMs = 30000);
} // namespace soaptest
