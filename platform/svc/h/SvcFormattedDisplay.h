// The formatted display of a party, as CSTA events show it: number, name and
// SIP URI of an engine display record, each with its presence mark.
#pragma once

struct sUceDisplayInfo;
struct sCisDisplayInfo;

namespace svcUtility
{
// False (out cleared) when the display holds neither number, name nor URI.
bool getFormattedDisplay(const sUceDisplayInfo& display, sCisDisplayInfo& out);
} // namespace svcUtility
