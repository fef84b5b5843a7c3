// Record fillers of the named-parameter reader for intercepts, treatments
// and their commands.
#include "XdmScript.h"

#include "XdmScriptValues.h"

#include "XdmInterceptCommands.h"

#include <cstdio>
#include <string>
#include <vector>

namespace XDM
{

bool XdmScript::get(XdmInterceptId_t& id) { return named(id); }
bool XdmScript::get(XdmTreatmentId_t& id) { return named(id); }

bool XdmScript::get(XdmIntercept_t& intercept)
{
    get(intercept.m_intercept);
    return named(intercept);
}

bool XdmScript::get(XdmTreatment_t& t)
{
    get(t.m_treatment);
    getValue("cycle", t.m_cycle);
    getValue("interval", t.m_interval);
    getValue("type", t.m_type);
    // The destination of a tone or announcement part.
    auto destination = [this](auto& part) {
        getValue("destinationId", part.m_destinationId);
        getValue("destinationParent", part.m_destinationParent);
        text("destinationName", part.m_destinationName);
        text("destinationCircuit", part.m_destinationCircuit);
        getValue("destinationType", part.m_destinationType);
    };
    switch (t.m_type)
    {
    case -1:
    case XDM_TREATMENT_GUI_TONE:
        getValue("toneId", t.m_tone.m_toneId);
        text("toneName", t.m_tone.m_toneName);
        getValue("toneDuration", t.m_tone.m_duration);
        destination(t.m_tone);
        break;
    case XDM_TREATMENT_GUI_ANNOUNCE:
        text("annName", t.m_announce.m_name);
        getValue("annAnswer", t.m_announce.m_answer);
        getValue("annBargeIn", t.m_announce.m_bargeIn);
        destination(t.m_announce);
        break;
    case XDM_TREATMENT_GUI_RELEASE:
        getValue("sipReasonId", t.m_sipReasonId);
        break;
    case XDM_TREATMENT_GUI_SERVICE:
    {
        XdmService_t& s = t.m_service;
        getValue("destinationId", s.m_destinationId);
        std::printf("target.m_service.m_destionationId is %d\n", s.m_destinationId);
        text("destinationName", s.m_destinationName);
        std::printf("target.m_service.m_destionationName is %s\n", s.m_destinationName);
        text("destinationCircuit", s.m_destinationCircuit);
        std::printf("target.m_service.m_destionationCircuit is %s\n", s.m_destinationCircuit);
        getValue("destinationType", s.m_destinationType);
        std::printf("target.m_service.m_destionationType is %d\n", s.m_destinationType);
        break;
    }
    default:
        // The report is the text alone; the output stream ends no line here.
        std::fputs("Target type is UNKNOWN", stdout);
        break;
    }
    return true;
}

bool XdmScript::get(XdmCreateIntercept_t& c)
{
    getValue("createName", c.m_createName);
    get(c.m_intercept);
    XdmIntercept_t& i = c.m_intercept;
    getValue("intercept.m_cycle", i.m_cycle);
    getValue("intercept.m_interval", i.m_interval);
    getValue("intercept.m_isDefault", i.m_isDefault);
    getValue("intercept.m_defaultId", i.m_defaultId);
    text("intercept.m_defaultName", i.m_defaultName);

    const char* names[] = {"trtCycles",   "trtIntervals",    "trtTypes",       "trtSipReasons", "trtNames",
                           "trtDurations", "trtDestIds",     "trtDestParents", "trtDestNames",  "trtDestCircuits",
                           "trtDestTypes", "annAnswers",     "annBargeIns"};
    enum
    {
        CYCLES, INTERVALS, TYPES, REASONS, NAMES, DURATIONS, DEST_IDS, DEST_PARENTS, DEST_NAMES, DEST_CIRCUITS,
        DEST_TYPES, ANSWERS, BARGE_INS, LISTS
    };
    std::vector<std::string> lists[LISTS];
    for (int l = 0; l < LISTS; ++l)
        getValue(names[l], lists[l]);

    for (std::size_t i = 0; i < XdmCreateIntercept_t::TREATMENTS; ++i)
    {
        // Element i of a list, when the list has one.
        auto at = [&](int list) -> const std::string* { return i < lists[list].size() ? &lists[list][i] : nullptr; };
        auto number = [&](int list, int32_t& field) {
            if (const std::string* e = at(list))
                field = xdmDecimal(*e);
        };
        auto shortNumber = [&](int list, int16_t& field) {
            if (const std::string* e = at(list))
                field = xdmDecimal16(*e);
        };
        auto textOf = [&](int list, char* field, int width) {
            if (const std::string* e = at(list))
                xdmCopyText(field, width, e->c_str());
        };
        // The destination of a part from the five destination lists (a
        // service has no parent).
        auto destination = [&](auto& part) {
            number(DEST_IDS, part.m_destinationId);
            if constexpr (requires { part.m_destinationParent; })
                number(DEST_PARENTS, part.m_destinationParent);
            textOf(DEST_NAMES, part.m_destinationName, sizeof(part.m_destinationName));
            textOf(DEST_CIRCUITS, part.m_destinationCircuit, sizeof(part.m_destinationCircuit));
            shortNumber(DEST_TYPES, part.m_destinationType);
        };
        XdmTreatment_t work;
        number(CYCLES, work.m_cycle);
        number(INTERVALS, work.m_interval);
        if (at(TYPES) != nullptr)
        {
            shortNumber(TYPES, work.m_type);
            ++c.m_count;
        }
        number(REASONS, work.m_sipReasonId);
        switch (work.m_type)
        {
        case XDM_TREATMENT_GUI_TONE:
        {
            XdmTone_t& t = work.m_tone;
            textOf(NAMES, t.m_toneName, sizeof(t.m_toneName));
            number(DURATIONS, t.m_duration);
            destination(t);
            break;
        }
        case XDM_TREATMENT_GUI_ANNOUNCE:
        {
            XdmAnnounce_t& a = work.m_announce;
            textOf(NAMES, a.m_name, sizeof(a.m_name));
            shortNumber(ANSWERS, a.m_answer);
            shortNumber(BARGE_INS, a.m_bargeIn);
            destination(a);
            break;
        }
        case XDM_TREATMENT_GUI_SERVICE:
            destination(work.m_service);
            break;
        default:
            break;
        }
        if (c.m_count > static_cast<int>(i))
            c.m_treatments[i].set(work);
    }
    return true;
}

bool XdmScript::get(XdmRemoveIntercept_t& r)
{
    get(r.m_intercept);
    getValue("removeName", r.m_removeName);
    getValue("context", r.m_context);
    return true;
}

bool XdmScript::get(XdmPrioritizeTreatment_t& p)
{
    getValue("newOrder", p.m_newOrder);
    get(p.m_treatment);
    getValue("context", p.m_context);
    return true;
}

bool XdmScript::get(XdmBulkModifyTreatment_t& m) { return named(m); }
bool XdmScript::get(XdmBulkRemoveTreatment_t& r) { return named(r); }

bool XdmScript::get(XdmQueryIntercept_t& q)
{
    getBaseQuery(q);
    get(q.m_intercept);
    return named(q);
}

bool XdmScript::get(XdmQueryTreatment_t& q) { return named(q); }
} // namespace XDM
