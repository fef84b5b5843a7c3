// XDM::XdmPeriodSchedule: the model of period schedules (category 26).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmPeriodSchedule : public XdmModel
{
public:
    XdmPeriodSchedule() { setModelType(XDM_MODEL_PERIOD_SCHEDULE); }
};
} // namespace XDM
