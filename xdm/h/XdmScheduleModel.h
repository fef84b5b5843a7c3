// XDM::XdmSchedule: the model of weekly schedules (category 27).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmSchedule : public XdmModel
{
public:
    XdmSchedule() { setModelType(XDM_MODEL_WEEKLY_SCHEDULE); }
};
} // namespace XDM
