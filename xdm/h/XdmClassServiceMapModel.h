// XDM::XdmClassServiceMap: the model of class-of-service maps (category 33).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmClassServiceMap : public XdmModel
{
public:
    XdmClassServiceMap() { setModelType(XDM_MODEL_CLASS_OF_SERVICE_MAP); }
};
} // namespace XDM
