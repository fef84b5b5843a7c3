// XDM::XdmIntercept: the model of intercepts (category 21, INTERCEPT_T). An
// intercept is a named treatment sequence a call gets when number analysis
// sends it there (DN codes, home DNs, prefixes, ... name it as their
// destination). It is abstract (a row without treatments: cycle 1, interval
// 0, no default) or concrete (one to three treatments, TREATMENT_T rows, with
// a cycle, an interval and a default relation: -1 may serve as default, 0
// none, else the id of its default intercept). Ids 1..1000 are system
// intercepts, above 1000 user intercepts.
//
// Commands: create (an abstract intercept, or the treatments of an existing
// one, ordered 1..n as their orders ask), modify (cycle, interval, default,
// name), remove (an unreferenced user intercept, or its treatments) and
// propagate, query and count (by id, name, default and intercept type).
// Each command's rows and translation rows (the intercept's treatment list
// that call processing reads) are one transaction; every value reaches the
// database bound. The class look-ups name an intercept, complete its id and name, and
// count the treatments a call sent to it can get.
#pragma once

#include "AucString.h"
#include "XdmIntercept.h"
#include "XdmKeywords.h"
#include "XdmOwnedList.h"
#include "XdmServiceRegion.h"
#include "XdmTreatmentModel.h"
#include "XlaServiceTbl.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace XDM
{
class XdmIntercept : public XdmServiceRegion
{
public:
    // Intercept types (translation values).
    static constexpr int32_t TYPE_NONE = -1;
    static constexpr int32_t TYPE_ABSTRACT = 1;
    static constexpr int32_t TYPE_CONCRETE = 2;
    // The highest system-defined intercept id.
    static constexpr int32_t LAST_SYSTEM_ID = 1000;

    XdmIntercept();
    ~XdmIntercept() override = default;
    void clear(bool derived = false) override;

    // The frame's identifier of an id and a name ("NoObject", 1026, for
    // neither).
    static XdmCatalogEnum identify(AucString& text, int32_t id, const AucString& name)
    {
        return XdmModel::identify(text, id, name);
    }
    // The intercept of the id or the name, the other filled in: 0, 1026
    // none, 1032 id and name of different rows.
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& name,
                                   AucString* condition = nullptr);
    // The treatments of the intercept and of its default intercept; 0 when
    // they cannot be counted.
    static int32_t countTreatments(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id);

    XdmCatalogEnum identify() override;
    // The stored intercept with its cycle, interval, default relation and
    // default flag filled in where the command left them open.
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override;
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override;
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;
    // Abstract: 32 name. Concrete: 828 unknown, 34 cycle or interval, 32
    // no or more than three treatments, the first refused treatment's own
    // result and reply. Another type: 35.
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateModify(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    // 35 query type outside 0..3 or intercept type NONE.
    XdmCatalogEnum validateQuery(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateCount(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // 828 the named intercept unknown, 35, 5 an unknown intercept type, 3.
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    // 45 when the count fails.
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    int32_t sizeQuery() override { return m_results.size(); }
    XdmBase_t* firstQuery() override { return m_results.first(); }
    XdmBase_t* nextQuery() override { return m_results.next(); }
    void clearQuery() override { m_results.clear(); }
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* server) override;
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record) override;
    // Every stored intercept (those the condition names, when one is
    // given) into the translation data, without treatments: the treatment
    // model's download writes those. The treatment counts are repaired
    // first.
    XdmCatalogEnum translateAll(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* translation,
                                AucString& order, const char* condition) override;
    // Every intercept's treatment count set from its treatment rows.
    XdmCatalogEnum normalize(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* record,
                                   XdmBaseRef_t* reference) override;
    // What refers to the intercept (each 0 or 1; a query command counts only
    // its treatments and the intercepts using it as default, fully): 0, or
    // the first failing count's code (1026).
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                   XdmInterceptRef_t& reference);
    XdmCatalogEnum parentReferences(XdmPlatform& platform, XdmDatabaseServer& database) override;
    void guiConvert(XdmBase_t* record) override;
    void clearCounts(XdmBaseRef_t* reference) override;
    int writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t* reference) override;

    // Orders the treatment list by the treatments' orders and renumbers
    // them 1, 2, 3; ties and unplaced treatments (order 0) keep list order.
    XdmCatalogEnum sortTreatmentList();
    int32_t treatmentCount() const { return static_cast<int32_t>(m_treatments.size()); }
    const XdmTreatment& treatment(int i) const { return *m_treatments[static_cast<std::size_t>(i)]; }
    int32_t getInterceptType() const { return m_interceptType; }

private:
    XdmCatalogEnum failWith(XdmCatalogEnum result, int catalog, ...);
    XdmCatalogEnum createAbstract(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server);
    XdmCatalogEnum createConcrete(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server);
    XdmCatalogEnum removeAbstract(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server);
    XdmCatalogEnum removeConcrete(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server);
    // The stored treatments of the intercept, in order.
    bool readTreatments(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                        std::vector<XdmTreatment_t>& rows);
    void broadcast(XdmPlatform& platform, XdmCommandCategoryEnum command);
    // The intercept type's condition (none for ALL); false for a type
    // outside the list.
    bool typeFilter(struct sXdmCondition& c) const;
    // INT_DEFAULT equal to the named default intercept, when it exists.
    void defaultFilter(XdmPlatform& platform, XdmDatabaseServer& database, struct sXdmCondition& c);

    int32_t m_cycle = 1;
    int32_t m_interval = 0;
    int32_t m_interceptType = TYPE_NONE;
    int32_t m_mayBeDefault = 0;
    int32_t m_defaultId = 0;
    AucString m_defaultName{16};
    AucString m_newName{16};
    bool m_isDefault = false;
    std::vector<std::unique_ptr<XdmTreatment>> m_treatments;
    std::vector<XdmTreatment_t> m_storedTreatments;
    XdmOwnedList<XdmIntercept_t> m_results;
    uint32_t m_listId = 0;
    XLA::XlaTblTrtList m_list;
};
} // namespace XDM
