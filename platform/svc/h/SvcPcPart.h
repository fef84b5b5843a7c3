// One large per-call record of the services context, made on its first
// store. Most calls run no service that keeps such a record (a basic call
// keeps none of the common, hot-desking, silent-monitoring, forwarding
// activation or conference-shell records), so a services context holds an
// empty pointer for each until a service stores one: a call costs those
// kilobytes, and their clearing, only when it uses them.
//
// A part never stored reads as a newly made, zeroed record, which is what a
// services context made whole used to hold. Copies are deep: a copied
// services context owns records of its own.
#pragma once

#include <memory>

template <class tRecord>
class cSvcPcPart
{
public:
    cSvcPcPart() = default;
    cSvcPcPart(const cSvcPcPart& other)
        : m_record(other.m_record ? std::make_unique<tRecord>(*other.m_record) : nullptr)
    {
    }
    cSvcPcPart& operator=(const cSvcPcPart& other)
    {
        if (this != &other) {
            if (!other.m_record)
                m_record.reset();
            else
                set(*other.m_record);
        }
        return *this;
    }
    cSvcPcPart(cSvcPcPart&&) noexcept = default;
    cSvcPcPart& operator=(cSvcPcPart&&) noexcept = default;
    ~cSvcPcPart() = default;

    // The record as last stored; a zeroed record when none was.
    void get(tRecord& out) const { out = m_record ? *m_record : blank(); }
    void set(const tRecord& in)
    {
        if (m_record)
            *m_record = in;
        else
            m_record = std::make_unique<tRecord>(in);
    }
    // The stored record in place, null when none was stored.
    const tRecord* stored() const { return m_record.get(); }
    // Drops the stored record: it reads zeroed again.
    void clear() { m_record.reset(); }

private:
    static const tRecord& blank()
    {
        static const tRecord kBlank{};  // value-initialised: zeroed, then its member defaults
        return kBlank;
    }
    std::unique_ptr<tRecord> m_record;
};
