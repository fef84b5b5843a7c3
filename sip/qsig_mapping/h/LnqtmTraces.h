// The text forms of the call-engine records the library traces for
// diagnosis, and the one-line traces of a record under a label
// ("UCE <label>:<record>", informational).
#pragma once

#include "SMFacade.h"

#include "UceAddress.h"
#include "UceBaseMsg.h"
#include "UceDisplay.h"
#include "UceRecords.h"

#include <ostream>
#include <sstream>
#include <string>

namespace LNQTM
{
std::ostream& operator<<(std::ostream& os, const sE164Address& a);
// The E.164 address, or "Not E.164!".
std::ostream& operator<<(std::ostream& os, const sUceGenericAddressElement& a);
std::ostream& operator<<(std::ostream& os, const sUceOrigAddressElement& a);
// The address, or "  Empty (numberOfAddresses = 0)".
std::ostream& operator<<(std::ostream& os, const sGenericDestAddress& a);
std::ostream& operator<<(std::ostream& os, const sGenericName& n);
std::ostream& operator<<(std::ostream& os, const sCisNumInfo& n);
std::ostream& operator<<(std::ostream& os, const sCisNameInfo& n);
// The number or "No Number", then the name or ", No Name".
std::ostream& operator<<(std::ostream& os, const sCisDisplayInfo& d);

template <class tRecord>
std::string recordText(const tRecord& record)
{
    std::ostringstream os;
    os << record;
    return os.str();
}

// The source name of the conversion routines' library lines.
constexpr const char* kConvSource = "LNQTM_conv";
// The source name of the lines written while a classmark record is built
// from the call engine's classmarks.
constexpr const char* kInternalSource = "LNQTM_internal";
// A library line "[INFO: <source>_<line>] <text>" ("ERROR" for the other
// severities), written through the facade.
void sourceTrace(SMFacade* facade, SMFacade::TraceSeverity severity, const char* source, int line,
                 const std::string& text);
// A line of the library's own, "[INFO: <source>_<line>] <text>": written
// straight to the platform trace, on the signalling manager's facility
// (OpRttInternalTraceTrid) at its information flag and only when that flag
// is on; no facade and no per-call trace take part.
void libraryTrace(const char* source, int line, const std::string& text);
// The library's own line "[INFO: qtunnel_<line>] <label>: 0x<bits> means
// (<names of the set bits> )" of a call-engine classmark word.
void trace_uce_classmarks(const char* label, uint32_t classmarks);

void trace_e164(const char* label, const sE164Address& a, SMFacade* facade);
void trace_called(const char* label, const sGenericDestAddress& a, SMFacade* facade);
void trace_calling(const char* label, const sUceOrigAddressElement& a, SMFacade* facade);
void trace_num_info(const char* label, const sCisNumInfo& n, SMFacade* facade);
void trace_name(const char* label, const sGenericName& n, SMFacade* facade);
void trace_disp_info(const char* label, const sCisDisplayInfo& d, SMFacade* facade);
// The parties, numbers and displays a call-engine message of type 1 to 25
// carries, each by its label, or "No <label>" for the absent ones.
void trace_uce_display(const cUceBaseMsg* msg, SMFacade* facade);
}  // namespace LNQTM
