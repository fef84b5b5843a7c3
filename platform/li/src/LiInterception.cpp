// The interception service (61) of the lawful-interception stand-in: a
// service starts it on a call whose party is a subject (LiSubjects.h). It
// intercepts nothing; it records that the call is under interception, with
// the subject's side, and lets every event pass.
#include "LiInterception.h"

#include <cstdio>
#include <string>

#include "LiSubjects.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceSvcModel.h"
#include "UceTrace.h"
#include "VytPaths.h"

namespace
{
constexpr uceModelPrio_t kInterceptionPriority = 400;

// "<call context> intercept 61 <subject's side: 0, 1, -1 none known> 0" in
// the stand-in's record of actions.
void recordStart()
{
    const int32_t side = svcUtility::isCallsideCaleaSubject(0) ? 0 : svcUtility::isCallsideCaleaSubject(1) ? 1 : -1;
    const std::string path = vyt::logDir() + "/li-actions.log";
    if (std::FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s intercept %d %d 0\n", ctxToStr(UceCurrCtxname), LI_INTERCEPTION_SERVICE, side);
        std::fclose(f);
    }
}

class cLiInterceptionService : public UceSvcModel
{
public:
    cLiInterceptionService() : UceSvcModel(LI_INTERCEPTION_SERVICE, kInterceptionPriority) {}
    int initiate(UceDistributor* d) override
    {
        if (d == nullptr) return 3;
        UCE_TRACE(UCE_TRC_OTHER, 4, "LI: call %s under interception", ctxToStr(UceCurrCtxname));
        recordStart();
        return 0;
    }
    int terminate(UceDistributor* d) override { return d == nullptr ? 3 : 0; }
    int handle_preprocess(uceModelID_t, eUceEventID, UceDistributor*) override { return 0; }
    void process(UceEvent*, UceDistributor*) override {}
    const char* get_service_name() override { return "CALEA"; }
};
}  // namespace

UceSvcModel* liNewInterceptionService()
{
    return new cLiInterceptionService();
}
