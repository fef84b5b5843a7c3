// XDM::XdmOfficeCode: the model of office codes (category 5).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmOfficeCode : public XdmModel
{
public:
    XdmOfficeCode() { setModelType(XDM_MODEL_OFFICE_CODE); }
};
} // namespace XDM
