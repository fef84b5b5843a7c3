// XDM::XdmOliCosMap: the model of originating-line-information class-of-service maps (category 37).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmOliCosMap : public XdmModel
{
public:
    XdmOliCosMap() { setModelType(XDM_MODEL_OLI_COS_MAP); }
};
} // namespace XDM
