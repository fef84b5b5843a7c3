// The subscriber entries that the answers ctigate keeps from one message to
// the next are read from (a device's service id, its fully qualified number,
// its subscriber flags), kept with them: a device's first call reads its
// entry once for all three instead of once for each. An entry is kept only
// for a read made while an answer to be kept is read (cCstaKeptRead open),
// on the main loop's thread while the cache is kept (the main loop), and
// under the data stamp as every kept answer: a provisioning change of the
// entry is seen from the next message on, as the answers read from it are.
// Otherwise every read goes to the subscriber data.
#pragma once

#include "CstaCache.h"

#include "RssSubscriber.h"

#include <cstddef>
#include <string>

// An entry as read: the read's return code (RSS_OK or RSS_NO_SUCH_SUBSCRIBER;
// a failed read is not kept) and the record's fields up to its reserved
// tail, which a read always leaves empty.
struct sCstaSubscriberEntry
{
    static constexpr std::size_t kFilled = offsetof(RSS::SubscriberSvc, m_reserved2);
    int rc = RSS::RSS_NO_SUCH_SUBSCRIBER;
    unsigned char bytes[kFilled] = {};
};

// Subscriber id -> its entry as RSS::SubSvcTblModifier::readSubSvcEntry
// reads it.
class CstaCacheSubscriberEntries : public CstaKeptCache<std::string, sCstaSubscriberEntry>
{
public:
    static CstaCacheSubscriberEntries& get_instance();
    // The kept entry of the id, read and kept when absent; null for a read
    // that failed (not kept).
    sCstaSubscriberEntry* create(const std::string& id) override;
    // As readSubSvcEntry(rec): the record of rec.m_SubscriberID (or of its
    // index when the id is empty) into rec when found (RSS_OK), rec
    // untouched otherwise; from the kept entry when there may be one.
    static int read(RSS::SubscriberSvc& rec);
};
