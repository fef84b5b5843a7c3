// The facts of a device that the services-permitted computation reads from
// the node's data at every event: its phone's feature presentation, whether
// its one-number service is active, whether it is in service, whether its
// silent-monitoring agent service lets it join calls and whether it has
// several contacts. Each is read at its
// first question and kept for the device from message to message while the
// data stamp (CstaCache.h) stays the same; not kept (tests), every reset of
// the main loop empties them.
#pragma once

#include "CstaCache.h"
#include "FsnStaticFeature.h"

#include <string>

struct sSpDeviceFacts
{
    bool featuresRead = false;
    int featuresRc = 0;  // an FSNAPI result code
    FSNAPI::staticFeatPres features;
    bool onsRead = false;
    bool onsActive = false;
    bool inServiceRead = false;
    bool inService = false;
    bool joinRead = false;
    bool joinAllowed = false;
    bool contactsRead = false;
    bool multipleContacts = false;
};

class CstaCacheSpDeviceFacts : public CstaKeptCache<std::string, sSpDeviceFacts>
{
public:
    static CstaCacheSpDeviceFacts& get_instance();
    sSpDeviceFacts* create(const std::string& dn) override;
    // The facts of dn (null: ""): the device asked for last is found again
    // without a look-up, as the rules of one event ask for one device many
    // times; a reset forgets it with the answers it may drop.
    sSpDeviceFacts& of(const char* dn);
    void reset() override;

private:
    std::string m_lastDn;
    sSpDeviceFacts* m_last = nullptr;
};

// The answers, read at the first question for dn and kept as above.
int SpFeaturePresentation(const char* dn, FSNAPI::staticFeatPres& out);
bool SpOnsActive(const char* dn);
bool SpDeviceInService(const char* dn);
// The silent-monitoring agent service is assigned and active with silent
// monitoring or barge-in on.
bool SpJoinAllowed(const char* dn);
// Two contacts or more (DeviceHasMultipleContacts; the translation and
// registration files are in the data stamp).
bool SpMultipleContacts(const char* dn);

// The call facts of a device that the rules ask for each of its
// connections: whether it is a hunt group (and a member of one), whether it
// has calls (for a key, or for none), whether one of its calls is isolated.
// They follow the calls, not the data: kept only while a cSpCallFactsScope
// lives, around the services of several connections of one device computed
// one after another with no call changing in between (the CallInformation
// of a device's other connections); without one each answer is asked of
// the stores.
class cSpCallFactsScope
{
public:
    cSpCallFactsScope();
    ~cSpCallFactsScope();
    cSpCallFactsScope(const cSpCallFactsScope&) = delete;
    cSpCallFactsScope& operator=(const cSpCallFactsScope&) = delete;
    struct sFacts;  // the answers kept (in the source only)

private:
    sFacts* m_facts;
    sFacts* m_outer;
};

bool SpMlhgGroup(const char* dn);
bool SpMlhgMember(const char* dn);
bool SpDeviceHasCalls(const char* dn, const char* keyId);
int SpIsolatedCallOnDn(const char* dn, bool& isolated);
