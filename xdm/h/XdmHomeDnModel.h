// XDM::XdmHomeDn: the model of home directory numbers (category 6).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmHomeDn : public XdmModel
{
public:
    XdmHomeDn() { setModelType(XDM_MODEL_HOME_DN); }
};
} // namespace XDM
