// A model's commands driven through the command pipeline with record images,
// over a node database in a fresh directory and the catalogue loaded.
#pragma once

#include "XdmCatalog.h"
#include "XdmCommand.h"
#include "XdmConfiguration.h"
#include "XdmDbTestFixture.h"

#include <gtest/gtest.h>

#include <vector>

template <class TModel>
class XdmModelCommandTest : public XdmDbTest
{
protected:
    void SetUp() override
    {
        XdmDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
    }

    template <class TRecord>
    std::vector<unsigned char> imageOf(const TRecord& record)
    {
        std::vector<unsigned char> image(TRecord::IMAGE_SIZE);
        EXPECT_EQ(record.image(image.data(), static_cast<int>(image.size())), TRecord::IMAGE_SIZE);
        return image;
    }
    // One command on a fresh model object, as the handler runs it.
    XdmCatalogEnum run(XdmCommandCategoryEnum operation, const std::vector<unsigned char>& image)
    {
        TModel model;
        return model.processCommand(m_platform, m_server, nullptr, m_configuration, 0, image.data(),
                                    static_cast<int32_t>(image.size()), operation);
    }

    XDM::XdmConfiguration m_configuration;
};
