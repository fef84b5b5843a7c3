// XDM::XdmCallingLocation: the model of calling locations (category 36).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmCallingLocation : public XdmModel
{
public:
    XdmCallingLocation() { setModelType(XDM_MODEL_CALLING_LOCATION); }
};
} // namespace XDM
