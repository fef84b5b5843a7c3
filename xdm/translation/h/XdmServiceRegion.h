// XDM::XdmServiceRegion and XDM::XdmRouting: plain bases between some
// models and XdmModel. They add no data and no behaviour: classes of
// service, rate areas, intercepts and treatments derive from
// XdmServiceRegion; nothing derives from XdmRouting.
#pragma once

#include "XdmModel.h"

namespace XDM
{
class XdmServiceRegion : public XdmModel
{
public:
    XdmServiceRegion() { XdmServiceRegion::clear(false); }
    ~XdmServiceRegion() override = default;
    // With derived set, the frame's own clear; otherwise nothing.
    void clear(bool derived = false) override
    {
        if (derived)
            XdmModel::clear(true);
    }
};

class XdmRouting : public XdmModel
{
public:
    XdmRouting() { XdmRouting::clear(false); }
    ~XdmRouting() override = default;
    void clear(bool derived = false) override
    {
        if (derived)
            XdmModel::clear(true);
    }
};
} // namespace XDM
