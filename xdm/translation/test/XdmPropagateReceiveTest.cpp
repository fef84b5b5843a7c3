// A partner node's change taken by the receiving model: the models of the
// number codes, the service regions, the origin routes and the destinations
// trace the record they took (catalogue 19 at level 4), and a record one
// byte short is refused (4).
#include "XdmCallingLocationModel.h"
#include "XdmCatalog.h"
#include "XdmClassServiceMapModel.h"
#include "XdmClassServiceModel.h"
#include "XdmCodeProcessModel.h"
#include "XdmDomainCodeModel.h"
#include "XdmGenericDestinationModel.h"
#include "XdmLocationCodeModel.h"
#include "XdmLocationExtensionModel.h"
#include "XdmOfficeCodeModel.h"
#include "XdmOliCosMapModel.h"
#include "XdmOriginDestinationModel.h"
#include "XdmOriginRouteModel.h"
#include "XdmPaCodeModel.h"
#include "XdmPropagateCodes.h"
#include "XdmPropagateRecords.h"
#include "XdmSormInterceptModel.h"
#include "XdmTimeDestinationModel.h"
#include "XdmTracing.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace XDM;

namespace
{
// The vector is sized and zero-filled from the record type's own IMAGE_SIZE. The size check is an
// EXPECT, so a mismatch marks the test failed but still hands back a full-length vector.
template <class R>
std::vector<unsigned char> imageOf(const R& record)
{
    std::vector<unsigned char> image(R::IMAGE_SIZE);
    EXPECT_EQ(record.image(image.data(), R::IMAGE_SIZE), R::IMAGE_SIZE);
    return image;
}

// For records whose set() takes one more argument after the row. Neither type can be deduced from
// a call without arguments, so callers name both, and Row must be the row type that R's set()
// accepts.
template <class R, class Row>
std::vector<unsigned char> withFlag()
{
    R record;
    record.set(XDM_COMMAND_MODIFY, 2, Row{}, 1u);
    return imageOf(record);
}

// The counterpart for records whose set() ends with the row.
template <class R, class Row>
std::vector<unsigned char> rowOnly()
{
    R record;
    record.set(XDM_COMMAND_CREATE, 2, Row{});
    return imageOf(record);
}

// Runs the step on the calling thread and returns what it wrote to standard output. The capture
// has to be closed before the next call, because GoogleTest allows one stdout capturer at a time.
// Inspect is left off afterwards, whatever it was before.
std::string tracedBy(const std::function<void()>& step)
{
    XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    step();
    std::string out = testing::internal::GetCapturedStdout();
    XdmTracing::setInspect(false);
    return out;
}
} // namespace

TEST(XdmPropagateReceive, EveryReceiverTracesTheRecordItTook)
{
    // ASSERT ends the test here when the catalogue cannot be read, before any model runs.
    ASSERT_TRUE(XdmCatalogList.read(XDM_CATALOG_DIR, XdmCatalogFile, XdmCatalogEntries));
    // These five records take argument lists that fit neither template, so they are filled by
    // hand. They must be complete before the table below, which takes their images while it is
    // being built.
    XdmPropagateClassService_t cos;
    cos.set(XDM_COMMAND_CREATE, 2, XLA::XlaTblDefaultCpcCos{}, "gold", 3);
    XdmPropagateCodeProcess_t process;
    process.set(XDM_COMMAND_REMOVE, 2, XLA::XlaTblCodeProcessEntry{}, 7);
    XdmPropagateGenericDestination_t generic;
    generic.set(XDM_COMMAND_MODIFY, 2, 11, "trunks", XLA::XlaTblRouteList{}, 1u);
    XdmPropagateOriginDestination_t origin;
    origin.set(XDM_COMMAND_CREATE, 2, 12);
    XdmPropagateTimeDestination_t timed;
    timed.set(XDM_COMMAND_REMOVE, 2, 13, "nights");
    struct sCase
    {
        const char* m_model;
        // A factory instead of an instance, because each case needs two separate models.
        std::function<std::unique_ptr<XdmModel>()> m_make;
        std::vector<unsigned char> m_image;
    };
    // Each name must match the class name the model writes in its trace, since it becomes part of
    // the text searched for.
    const sCase cases[] = {
        {"XdmOfficeCode", [] { return std::make_unique<XdmOfficeCode>(); },
         withFlag<XdmPropagateOfficeCode_t, XLA::XlaTblOfficeCode>()},
        {"XdmPaCode", [] { return std::make_unique<XdmPaCode>(); },
         withFlag<XdmPropagatePaCode_t, XLA::XlaTblE164PrefixCode>()},
        {"XdmLocationCode", [] { return std::make_unique<XdmLocationCode>(); },
         withFlag<XdmPropagateLocationCode_t, XLA::XlaTblPNPLocCode>()},
        {"XdmLocationExtension", [] { return std::make_unique<XdmLocationExtension>(); },
         withFlag<XdmPropagateLocationExtension_t, XLA::XlaTblPNPCode>()},
        {"XdmClassServiceMap", [] { return std::make_unique<XdmClassServiceMap>(); },
         withFlag<XdmPropagateClassServiceMap_t, XLA::XlaTblCosCpcOliAni2>()},
        {"XdmDomainCode", [] { return std::make_unique<XdmDomainCode>(); },
         withFlag<XdmPropagateDomainCode_t, XLA::XlaTblDomainCode>()},
        {"XdmCallingLocation", [] { return std::make_unique<XdmCallingLocation>(); },
         rowOnly<XdmPropagateCallingLocation_t, XLA::XlaTblCallingLocation>()},
        {"XdmOliCosMap", [] { return std::make_unique<XdmOliCosMap>(); },
         rowOnly<XdmPropagateOliCosMap_t, XLA::XlaTblOliCos>()},
        {"XdmSormIntercept", [] { return std::make_unique<XdmSormIntercept>(); },
         rowOnly<XdmPropagateSormIntercept_t, XLA::XlaTblCaleaCode>()},
        {"XdmClassService", [] { return std::make_unique<XdmClassService>(); }, imageOf(cos)},
        {"XdmCodeProcess", [] { return std::make_unique<XdmCodeProcess>(); }, imageOf(process)},
        {"XdmOriginRoute", [] { return std::make_unique<XdmOriginRoute>(); },
         withFlag<XdmPropagateOriginRoute_t, XLA::XlaTblOrigDest>()},
        {"XdmGenericDestination", [] { return std::make_unique<XdmGenericDestination>(); }, imageOf(generic)},
        {"XdmOriginDestination", [] { return std::make_unique<XdmOriginDestination>(); }, imageOf(origin)},
        {"XdmTimeDestination", [] { return std::make_unique<XdmTimeDestination>(); }, imageOf(timed)},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.m_model);
        // With a flag value of 4, the XdmPaCode case looks for "(4): XdmPaCode::parsePropagate::".
        const std::string taken = "(" + std::to_string(XdmTracing::getDebugFlag(AUC_DEBUG_INFO)) + "): " +
                                  c.m_model + "::parsePropagate::";
        std::unique_ptr<XdmModel> model = c.m_make();
        // Starts as a failure, so success can come only from the call.
        XdmCatalogEnum result = XDM_CAT_FAILURE;
        std::string traced = tracedBy(
            [&] { result = model->parsePropagate(c.m_image.data(), static_cast<int32_t>(c.m_image.size())); });
        EXPECT_EQ(result, XDM_CAT_SUCCESS);
        const std::size_t at = traced.find(taken);
        EXPECT_NE(at, std::string::npos) << "taken, at level 4: " << traced;
        // The check above does not stop the test, and substr() throws when its start is npos.
        if (at != std::string::npos)
        {
            // Both texts must stand on one line. If no newline follows, end is npos and substr()
            // stops at the end of the trace.
            const std::size_t end = traced.find('\n', at);
            EXPECT_NE(traced.substr(at, end - at).find("> Propagation record decoded"), std::string::npos) << traced;
        }

        // A fresh model, so nothing from the accepted record can influence the refusal.
        std::unique_ptr<XdmModel> other = c.m_make();
        // The buffer stays whole and only the stated size shrinks: an image of 100 bytes would be
        // passed as 99. The result still holds the first call's success, so a stale value cannot
        // pass the next check.
        traced = tracedBy(
            [&] { result = other->parsePropagate(c.m_image.data(), static_cast<int32_t>(c.m_image.size()) - 1); });
        EXPECT_EQ(result, XDM_CAT_BAD_RECORD_SIZE);
        EXPECT_NE(traced.find("> Propagation record cannot be decoded ("), std::string::npos) << traced;
        // The refusal text does not match this search, because "cannot be" stands between "record"
        // and "decoded".
        EXPECT_EQ(traced.find("Propagation record decoded"), std::string::npos) << "nothing taken: " << traced;
    }
}
