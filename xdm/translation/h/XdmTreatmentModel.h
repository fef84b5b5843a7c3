// XDM::XdmTreatment: the model of treatments (category 22, TREATMENT_T). A
// treatment is one step of what a call caught by an intercept gets: a tone
// (for a duration, optionally at a destination), an announcement (a text
// with answer and barge-in attributes, at a destination), a release with a
// SIP reason, or a service destination. Every treatment belongs to one
// intercept and holds its position (order 1..3) in the intercept's list.
//
// Commands on one treatment: create (at a position, the later ones move up),
// modify (never its kind, name, order or intercept), remove (the later ones
// close the gap; the last one makes its intercept abstract again) and set
// (a new position, those between shift). The intercept row's treatment
// count follows; rows and translation data are one transaction. The
// intercept model also drives this model for the treatments of its own
// create. Queries and counts read the stored treatments; the list forms
// (bulk modify and remove) run the command of each treatment as a command
// of its own.
#pragma once

#include "AucString.h"
#include "XdmIntercept.h"
#include "XdmKeywords.h"
#include "XdmServiceRegion.h"
#include "XdmOwnedList.h"
#include "XlaServiceTbl.h"

#include <cstdint>
#include <string>

namespace XDM
{
struct sXdmCondition;
// Intercept names whose announcements may not answer the call, and may not
// allow barge-in.
extern const char* const XdmNoAnswerInterceptList[2];
extern const char* const XdmNoBargeInInterceptList[1];

class XdmTreatment : public XdmServiceRegion
{
public:
    // The longest announcement text the translation data keeps.
    static constexpr int MAX_ANNOUNCEMENT = 500;

    XdmTreatment();
    ~XdmTreatment() override = default;
    void clear(bool derived = false) override;

    // "(name(id),interceptName(interceptId)[order])".
    static XdmCatalogEnum identify(AucString& text, int32_t id, const AucString& name, int32_t order,
                                   int32_t interceptId, const AucString& interceptName);
    // A media gateway circuit destination: "(name(id)[circuit])".
    static XdmCatalogEnum identify(AucString& text, int32_t id, const AucString& name, const AucString& circuit);
    // Destination kinds 3, 10 and 24; with switch 1 also a kind below -1
    // (not given).
    static bool validateDestinationType(int32_t kind, int allowDefault);
    // False when the attribute is 1 and the intercept name is in the list.
    static bool validAttributeIntercept(int32_t attribute, int count, const char* const* names,
                                        const AucString& interceptName);

    // The working state from one treatment of an intercept's create command
    // (already in the model's numbering), under that intercept.
    void take(const XdmTreatment_t& record, int32_t interceptId, const AucString& interceptName, int32_t cycle,
              int32_t interval);
    // The announcement text: 0, 892 longer than 500 characters, 891 a bad
    // "~" placeholder (system-defined intercepts), reply 890 when a user
    // intercept's text holds placeholders.
    XdmCatalogEnum validateAnnouncement();
    // One TREATMENT_T row of the working state for its intercept (the
    // destination, tone and SIP reason must exist): 0, or a catalogue code
    // with the reply text set.
    XdmCatalogEnum insertRow(XdmPlatform& platform, XdmDatabaseServer& database);
    // The translation entry of the working state.
    XdmCatalogEnum fillEntry(XLA::XlaTblTrt& entry) const;
    // The command's change of the intercept's treatment list, and its
    // partner copy. A stored record is refused (5): the full download
    // writes stored treatments.
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record) override;
    // The full download: every stored treatment, intercept by intercept in
    // position order, into the intercepts' lists the intercept model's
    // download made. 0, or 75 when some were not written (reply 188, a
    // platform event and an operator-log entry); the records read stay in
    // the answer list. The caller's condition is not used.
    XdmCatalogEnum translateAll(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* translation,
                                AucString& order, const char* condition) override;

    XdmCatalogEnum identify() override;
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override;
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override;
    XdmCatalogEnum parseSet(const void* payload, int32_t length) override;
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateModify(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateSet(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateQuery(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateCount(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }
    // The one stored treatment that every key given names (id, name,
    // intercept, order), its key fields filled in: 0, or 870. When found,
    // the record (if given) receives it and the condition (if given) the
    // text that names its row by id, order and intercept.
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& name,
                                   int32_t& order, int32_t& interceptId, AucString& interceptName,
                                   XdmTreatment_t* record = nullptr, AucString* condition = nullptr);
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;
    // 828 intercept unknown, 871 name taken, 873 three treatments already,
    // 874 positions not moved, 831, then the insert's codes.
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 870 unknown or another kind, 874 not written, 906, 35.
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 870 unknown, 875, 874, 831.
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 870 unknown, 828, 874.
    XdmCatalogEnum set(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* server) override;
    // Query type 0 the list (of the intercept, or the one treatment given);
    // 1 the treatment (else the intercept's first), 2 the one after it in
    // its intercept (by id, or by order when sorted) and then in the
    // following intercepts, 3 the first; other types 5. 828 an intercept
    // given but unknown, 870 a treatment given but unknown.
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    // The treatments of the intercept given, else all: 828 an unknown one,
    // 1026 when the count cannot be taken.
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    // The list query (query type 0).
    XdmCatalogEnum queryList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count);
    // Every treatment of one intercept, ordered by position, copied into
    // the list: 1027 when no intercept is given, 828, 870.
    XdmCatalogEnum queryList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t interceptId,
                             const AucString& interceptName, XdmOwnedList<XdmTreatment_t>& list);
    // The one stored treatment the keys given name (id, name, intercept,
    // order; all that are given must match), its keys filled in: 0 or 870.
    static XdmCatalogEnum retrieve(XdmPlatform& platform, XdmDatabaseServer& database, XdmTreatment_t& record,
                                   int32_t& id, AucString& name, int32_t& order, int32_t& interceptId,
                                   AucString& interceptName);
    // A treatment's destination of the kind, what was not given filled in
    // (a media gateway circuit by id, gateway name or circuit, its gateway
    // as parent): 0, 1016, or the destination look-up's code.
    static XdmCatalogEnum populateDestination(XdmPlatform& platform, XdmDatabaseServer& database, int32_t kind,
                                              int32_t& id, int32_t& parent, AucString& name, AucString& circuit);
    // One stored row into the answer list, with its intercept's cycle and
    // interval and, while names are resolved, its intercept's name and its
    // destination and tone names. 1066 an unreadable row.
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    int32_t sizeQuery() override { return m_results.size(); }
    XdmBase_t* firstQuery() override { return m_results.first(); }
    XdmBase_t* nextQuery() override { return m_results.next(); }
    void clearQuery() override { m_results.clear(); }

    int32_t getOrder() const { return m_order; }
    void setOrder(int32_t order) { m_order = static_cast<int16_t>(order); }
    void setIntercept(int32_t id) { m_interceptId = id; }
    int32_t getKind() const { return m_kind; }

private:
    XdmCatalogEnum failWith(XdmCatalogEnum result, int catalog, ...);
    // The rows matching the condition (columns of TREATMENT_T), in the
    // order, each with its intercept's cycle, interval and name in one
    // joined read; names resolved while the flag is set. The read's time
    // is traced with the rows it found, also when it found none.
    XdmCatalogEnum readList(XdmPlatform& platform, XdmDatabaseServer& database, const sXdmCondition& c,
                            const std::string& order, XdmOwnedList<XdmTreatment_t>& list, int32_t& count);
    // The intercept values of a plain row (when asked) and, while names are
    // resolved, the destination and tone names.
    XdmCatalogEnum complete(XdmPlatform& platform, XdmDatabaseServer& database, XdmTreatment_t& record,
                            bool readIntercept);
    XdmOwnedList<XdmTreatment_t> m_results;
    // The list forms: every announcement to the new destination (884 when
    // it does not resolve, 870 when there is none), the treatments of the
    // kind in group 0 (intercepts 1..999 but 332 and 333) or 1 (1000 and
    // above; another group 35). Each treatment is committed by itself; 874
    // when any failed (their records in the answer list).
    XdmCatalogEnum modifyList(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server);
    XdmCatalogEnum removeList(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server);
    XdmCatalogEnum finishOne(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server,
                             XdmCatalogEnum result);
    void takeStored(const XdmTreatment_t& record);
    // A given name must be free among all treatments: 0, or 871 (reply 872).
    XdmCatalogEnum checkName(XdmPlatform& platform, XdmDatabaseServer& database);
    // The stored destination of a new row, by destination kind: a media
    // gateway circuit (its gateway the parent), a generic destination that
    // is a media server (886), an origin destination of kind 24 (885), or
    // none (kind -1 with id 0); 884 one that does not resolve.
    XdmCatalogEnum checkDestination(XdmPlatform& platform, XdmDatabaseServer& database);
    // The destination checks shared by create and modify.
    XdmCatalogEnum validateDestination(bool modify);
    void takeDestination(int32_t id, int32_t parent, const char* name, const char* circuit, int32_t kind);
    // Moves the treatments at positions first..last of the intercept by
    // step (highest first when moving up), each move traced with the
    // catalogue entry given (none for 0): false when an update failed.
    bool shift(XdmPlatform& platform, XdmDatabaseServer& database, int32_t first, int32_t last, int32_t step,
               int traceCatalog = 0);
    XLA::XlaTblTrt::UpdtFlag updateMask() const;

    int32_t m_interceptId = 0;
    AucString m_interceptName{16};
    int32_t m_cycle = 1;
    int32_t m_interval = 0;
    int16_t m_newOrder = 0;
    int16_t m_order = 0;
    int32_t m_kind = -2;
    int32_t m_toneId = 0;
    AucString m_toneName{16};
    int32_t m_duration = 0;
    AucString m_announcement{512};
    int16_t m_answer = 0;
    int16_t m_bargeIn = 0;
    int32_t m_destinationId = 0;
    int32_t m_destinationParent = 0;
    AucString m_destinationName{68};
    AucString m_destinationCircuit{68};
    int32_t m_destinationKind = -2;
    int32_t m_sipReasonId = 0;
    bool m_listFlag = false;
    int32_t m_bulkGroup = -1;
    uint32_t m_translationKey = 0;
    XLA::XlaTblTrt m_row;
    XLA::XlaTblTrt::UpdtFlag m_mask = 0;
};
} // namespace XDM
