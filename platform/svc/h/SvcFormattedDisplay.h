// The formatted display of a party, as CSTA events show it: number, name and
// SIP URI of an engine display record, each with its presence mark.
#pragma once

#include <cstdint>

struct sUceDisplayInfo;
struct sCisDisplayInfo;
struct cMsgSubDn;

namespace svcUtility
{
// False (out cleared) when the display holds neither number, name nor URI.
bool getFormattedDisplay(const sUceDisplayInfo& display, sCisDisplayInfo& out);
// The same as shown to the party of a half call (model) of this switch: the
// flags and the model do not change how a display reads here.
bool getFormattedDisplay(const sUceDisplayInfo& display, bool, int32_t model, bool, sCisDisplayInfo& out);
// A party known by its internal and its external display record (a party's
// synchronisation data), as shown to the party of a half call (model) of this
// switch: the internal record, or the external one when the internal record
// holds nothing. False (out cleared) when neither holds anything.
bool getFormattedDisplay(const sUceDisplayInfo& internal, const sUceDisplayInfo& external, int32_t model, bool,
                         sCisDisplayInfo& out, bool);
// A display as shown to the party `viewer` (a number of this switch).
bool getFormattedDisplay(const sUceDisplayInfo* display, const cMsgSubDn& viewer, sCisDisplayInfo& out, bool);
// The display of the number `dn` of this switch (its internal display) as
// shown to `viewer`; false for an empty number.
bool getFormattedDisplay(const cMsgSubDn& dn, bool, const cMsgSubDn& viewer, sCisDisplayInfo& out);
} // namespace svcUtility
