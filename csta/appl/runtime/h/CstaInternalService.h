// Internal-service messages: texts in the internal-service namespace that
// pass between applications and the dispatcher process, which watches the
// bulk-monitor connection. They are relayed as they stand, never parsed as
// CSTA: an application's request to the dispatcher (with a request timer),
// the dispatcher's answer to the application that asked, the dispatcher's
// events to the applications monitoring the device named in the text.
#pragma once

#include <cstddef>
#include <string>

struct tsMessageWrapper;

// Whether the XML is an internal-service message: its first element carries
// a namespace attribute of a known namespace whose text contains
// "internal-service". The text between the first "<sub" element's ">" and
// the following "</sub" is given in sub (empty when there is none).
bool CstaIsInternalServiceMessage(const char* xml, std::size_t length, std::string& sub);

// Relays the framed internal-service message (header included, total bytes)
// that arrived on the wrapper's connection with the wrapper's invoke id.
void CstaRelayInternalServiceMessage(const tsMessageWrapper& w, const char* frame, std::size_t total,
                                     const std::string& sub);
