// XDM::XdmCodeProcess: the model of code processes (category 43).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmCodeProcess : public XdmModel
{
public:
    XdmCodeProcess() { setModelType(XDM_MODEL_CODE_PROCESS); }
};
} // namespace XDM
