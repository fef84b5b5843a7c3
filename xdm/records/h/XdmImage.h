// Image form of the provisioning records, field by field.
//
// Every record lists its image fields in `imageFields(visitor)` (its base's
// first, then its own in offset order). The writer zeroes the whole image,
// then puts each listed field at its offset in the object, so the type slot
// (bytes 0-7), alignment gaps and reserved bytes always go out as zero. The
// reader builds a fresh record of the class, fills each listed field from
// its offset in the payload (texts terminated in their last byte, flags
// read as "non-zero") and then hands that record to the copying `set`: a
// payload is never used as an object, and its type slot is never read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace XdmImage
{
class cImageWriter
{
public:
    cImageWriter(unsigned char* image, const void* object)
        : m_image(image), m_object(static_cast<const unsigned char*>(object))
    {
    }

    template <class V>
        requires std::is_arithmetic_v<V>
    void operator()(const V& field)
    {
        if constexpr (std::is_same_v<V, bool>)
            m_image[offset(&field)] = field ? 1 : 0;
        else
            std::memcpy(m_image + offset(&field), &field, sizeof(V));
    }
    template <std::size_t N>
    void operator()(const char (&text)[N])
    {
        std::memcpy(m_image + offset(text), text, N);
    }
    template <std::size_t N>
    void operator()(const unsigned char (&bytes)[N])
    {
        std::memcpy(m_image + offset(bytes), bytes, N);
    }
    template <class E, std::size_t N>
        requires(!std::is_same_v<E, char> && !std::is_same_v<E, unsigned char>)
    void operator()(const E (&list)[N])
    {
        for (const E& e : list)
            (*this)(e);
    }
    // A nested record: its whole image, its own context included.
    template <class R>
        requires std::is_class_v<R>
    void operator()(const R& record)
    {
        const_cast<R&>(record).imageFields(*this);
    }

private:
    std::size_t offset(const void* field) const
    {
        return static_cast<std::size_t>(static_cast<const unsigned char*>(field) - m_object);
    }

    unsigned char* m_image;
    const unsigned char* m_object;
};

class cImageReader
{
public:
    cImageReader(const unsigned char* image, const void* object)
        : m_image(image), m_object(static_cast<const unsigned char*>(object))
    {
    }

    template <class V>
        requires std::is_arithmetic_v<V>
    void operator()(V& field)
    {
        if constexpr (std::is_same_v<V, bool>)
            field = m_image[offset(&field)] != 0;
        else
            std::memcpy(&field, m_image + offset(&field), sizeof(V));
    }
    template <std::size_t N>
    void operator()(char (&text)[N])
    {
        std::memcpy(text, m_image + offset(text), N);
        text[N - 1] = '\0';
    }
    template <std::size_t N>
    void operator()(unsigned char (&bytes)[N])
    {
        std::memcpy(bytes, m_image + offset(bytes), N);
    }
    template <class E, std::size_t N>
        requires(!std::is_same_v<E, char> && !std::is_same_v<E, unsigned char>)
    void operator()(E (&list)[N])
    {
        for (E& e : list)
            (*this)(e);
    }
    template <class R>
        requires std::is_class_v<R>
    void operator()(R& record)
    {
        record.imageFields(*this);
    }

private:
    std::size_t offset(const void* field) const
    {
        return static_cast<std::size_t>(static_cast<const unsigned char*>(field) - m_object);
    }

    const unsigned char* m_image;
    const unsigned char* m_object;
};

// Writes the record's image into out (at least T::IMAGE_SIZE bytes): the
// image size, or 0 for a null buffer or too little room.
template <class T>
int write(const T& record, unsigned char* out, int size)
{
    if (out == nullptr || size < T::IMAGE_SIZE)
        return 0;
    std::memset(out, 0, static_cast<std::size_t>(T::IMAGE_SIZE));
    cImageWriter w(out, &record);
    const_cast<T&>(record).imageFields(w);
    return T::IMAGE_SIZE;
}

// Reads a payload into a fresh record: false (nothing read) unless the
// payload is non-null and exactly T::IMAGE_SIZE bytes long.
template <class T>
bool read(T& fresh, const unsigned char* image, int length)
{
    if (image == nullptr || length != T::IMAGE_SIZE)
        return false;
    cImageReader r(image, &fresh);
    fresh.imageFields(r);
    return true;
}

// The image setter of every record: reads the payload into a fresh record
// and copies that through the record's copying `set`; the record is
// unchanged when the payload is refused.
template <class T>
bool setFromImage(T& record, const unsigned char* image, int length)
{
    T fresh;
    if (!read(fresh, image, length))
        return false;
    return record.set(fresh);
}

// The image setter of a query record: the copying `set`, then the whole
// query base (sorting and paging included) from the image.
template <class T>
bool setQueryFromImage(T& record, const unsigned char* image, int length)
{
    T fresh;
    if (!read(fresh, image, length))
        return false;
    record.set(fresh);
    return record.setQueryBase(fresh);
}
} // namespace XdmImage
