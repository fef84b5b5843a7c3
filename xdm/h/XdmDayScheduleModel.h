// XDM::XdmDaySchedule: the model of day schedules (category 25).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmDaySchedule : public XdmModel
{
public:
    XdmDaySchedule() { setModelType(XDM_MODEL_DAY_SCHEDULE); }
};
} // namespace XDM
