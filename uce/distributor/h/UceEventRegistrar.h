// Observer registrars: per phase, a matrix from (owner model 0..511, event
// 0..198) to the list of that pair in the call's observer repository, and the
// walk marker of each phase. UceEventRegistrar indexes the call's failover
// repository (inside the record), UceEventRegistrar1 its local repository.
#pragma once

#include <cstdint>

#include "UceEvent.h"
#include "UceRepos.h"
#include "cUceRWCallContext.h"

template <typename Repos, bool kLocal>
class UceEventRegistrarT
{
public:
    UceEventRegistrarT();
    // Makes the matrices' cells -1 (rows 0..models, events 0..events) and the
    // markers NULL_Marker.
    void reset_matricies(int models, int events);
    void initialize_matricies(int models, int events);
    void initialize();

    int add_preprocess_obsr(uceModelID_t owner, int event, uceModelID_t observer, uceModelPrio_t prio);
    int add_postprocess_obsr(uceModelID_t owner, int event, uceModelID_t observer, uceModelPrio_t prio);
    int remove_preprocess_obsr(uceModelID_t owner, int event, uceModelID_t observer, uceModelPrio_t prio);
    int remove_postprocess_obsr(uceModelID_t owner, int event, uceModelID_t observer, uceModelPrio_t prio);
    int get_next_obsrvr(uceModelID_t owner, int event, phase ph, uceModelID_t& observer);
    void reset_pre_marker() { m_preMarker = NULL_Marker; }
    void reset_post_marker() { m_postMarker = NULL_Marker; }
    void reset_from_context(cUceRWCallContext* context);
    // Local registrar only: the call's local repository can be used here.
    bool is_repos1_valid();
    Repos* repository() const { return m_repos; }

private:
    int add(phase ph, uceModelID_t owner, int event, uceModelID_t observer, uceModelPrio_t prio);
    int remove(phase ph, uceModelID_t owner, int event, uceModelID_t observer, uceModelPrio_t prio);
    int16_t (*matrix(phase ph))[UCE_MAX_EVENT_ID + 1] { return ph == UCE_PHASE_PREPROCESS ? m_pre : m_post; }
    Short_List_Marker& marker(phase ph) { return ph == UCE_PHASE_PREPROCESS ? m_preMarker : m_postMarker; }
    bool checkOwner(uceModelID_t owner, int event, bool needEvent1);
    void rebuildPhase(phase ph, int i, uint16_t& remaining, cUceRWCallContext* context);
    // Rows written since they were last made -1: a new message clears only
    // those (the matrices are large, a call writes a few rows).
    void markRow(int owner) { m_dirtyRows[owner / 64] |= uint64_t{1} << (owner % 64); }
    void clearRows(int lastRow);

    int16_t m_pre[UCE_MAX_MODEL_ID + 1][UCE_MAX_EVENT_ID + 1];
    int16_t m_post[UCE_MAX_MODEL_ID + 1][UCE_MAX_EVENT_ID + 1];
    bool m_changed;
    bool m_wideRows;  // a row above the permanent models was written
    uint64_t m_dirtyRows[(UCE_MAX_MODEL_ID + 64) / 64] = {};
    Short_List_Marker m_preMarker;
    Short_List_Marker m_postMarker;
    Repos* m_repos;
    // Local registrar: the call whose repository m_repos is (its own
    // repository is made through it at the call's first registration).
    cUceRWCallContext* m_context;
};

using UceEventRegistrar = UceEventRegistrarT<cUceFixedSizedRepos, false>;
using UceEventRegistrar1 = UceEventRegistrarT<cUceFixedSizedRepos1, true>;
