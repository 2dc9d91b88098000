// SF binary archive (serialization protocol 1), the encoding RCF 2.2 uses for
// parameters, results and returned reference parameters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

// The SF encoder copies values in host order: little-endian hosts only. GCC and Clang
// say which order they build for; MSVC does not, and builds only for Windows, which
// runs little-endian on every processor it supports.
#if defined(__BYTE_ORDER__)
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The SF encoder copies values in host order: little-endian hosts only."
#endif
#elif !defined(_WIN32)
#error "Cannot tell the byte order of this host; the SF encoder needs a little-endian one."
#endif

// The per-value operator is inlined into the serialize functions of structures,
// so that a vector of them costs a few stores per value and no call.
#if defined(__GNUC__)
#define SF_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define SF_ALWAYS_INLINE inline
#endif

namespace SF {

// Token bytes of the archive.
enum : unsigned char {
    kNodeBegin = 0x00,
    kDataItem = 0x01,
    kNodeEnd = 0x02,
    kBlank = 0x03,
    kMetaData = 0x04,
};

class Archive;

// Raised (wrapped into RCF::SerializationException by the runtime) when an
// archive cannot be decoded.
void throwDecodeError(const char* what);

class Archive {
public:
    enum Direction { WRITE, READ };

    // Writing: appends to `out` (which keeps its capacity between calls).
    explicit Archive(std::vector<char>& out) : Archive(out, out.size(), true) {}
    // Writing at `offset` of `out`. With `trim` false the vector's size only ever
    // grows and the bytes past length() are left as they are: a buffer reused call
    // after call is then not filled with zeros again each time.
    Archive(std::vector<char>& out, std::size_t offset, bool trim) : mDirection(WRITE), mOut(&out), mTrim(trim) {
        if (out.size() < offset) out.resize(offset);
        mWPos = out.data() + offset;
        mWEnd = out.data() + out.size();
    }
    // Reading: decodes [data, data + size); never reads past the end.
    Archive(const char* data, std::size_t size)
        : mDirection(READ), mPos(data), mEnd(data + size) {}
    ~Archive() { finish(); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool isWrite() const { return mDirection == WRITE; }
    bool isRead() const { return mDirection == READ; }

    // Writing: trims the output buffer to what was written (when asked to).
    void finish() {
        if (mDirection == WRITE && mOut && mTrim) mOut->resize(length());
    }
    // Writing: end of what was written, as an offset into the output buffer.
    std::size_t length() const { return static_cast<std::size_t>(mWPos - mOut->data()); }

    template <class T>
    SF_ALWAYS_INLINE Archive& operator&(T& value);
    template <class T>
    SF_ALWAYS_INLINE Archive& operator&(const T& value) { return *this & const_cast<T&>(value); }

    // ---- writing primitives ----
    char* grow(std::size_t n) {
        if (static_cast<std::size_t>(mWEnd - mWPos) < n) growBuffer(n);
        char* p = mWPos;
        mWPos += n;
        return p;
    }
    void writeBegin() {
        char* p = grow(2);
        p[0] = kNodeBegin;
        p[1] = 0;
    }
    void writeEnd() { *grow(1) = kNodeEnd; }
    // A whole node holding one fundamental value of `n` (1, 4 or 8) bytes.
    void writeFundamental(const void* v, std::size_t n) {
        if (mRecording) record(v, n);
        char* p = grow(5 + n);
        p[0] = kNodeBegin;
        p[1] = 0;
        p[2] = kDataItem;
        p[3] = static_cast<char>(n);
        std::memcpy(p + 4, v, n);
        p[4 + n] = kNodeEnd;
    }
    void writeCount(std::uint32_t n) { writeFundamental(&n, 4); }
    void writeRaw(const void* data, std::size_t n) {
        if (mRecording) mReplayable = false;
        if (n) std::memcpy(grow(n), data, n);
    }

    // Writes the elements of an array of structures. The first is written through
    // `write`; when its encoding held nothing but fundamental values taken from the
    // element itself (no strings, vectors, enums or bools), the others are written
    // by copying that encoding and patching the values in at their places: a
    // structure's serialize writes the same fields in the same order every time.
    void writeStructArray(const void* first, std::size_t count, std::size_t elementSize,
                          void (*write)(Archive&, const void*));

    // ---- reading primitives ----
    bool atEnd() const { return mPos >= mEnd; }
    std::size_t remaining() const { return static_cast<std::size_t>(mEnd - mPos); }
    void readBegin();
    void readEnd();
    // A whole node holding one fundamental value; the usual form (no attributes,
    // no blanks) is taken on the spot.
    void readFundamental(void* v, std::size_t n) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(mPos);
        if (remaining() >= 5 + n && p[0] == kNodeBegin && p[1] == 0 && p[2] == kDataItem && p[3] == n &&
            p[4 + n] == kNodeEnd) {
            std::memcpy(v, p + 4, n);
            mPos += 5 + n;
            return;
        }
        readFundamentalSlow(v, n);
    }
    std::uint32_t readCount() {
        std::uint32_t n = 0;
        readFundamental(&n, 4);
        return n;
    }
    const char* readRaw(std::size_t n) {
        if (n > remaining()) throwDecodeError("archive ends inside a block of raw bytes");
        const char* p = mPos;
        mPos += n;
        return p;
    }

private:
    unsigned char next() {
        if (mPos >= mEnd) throwDecodeError("archive ends inside a node");
        return static_cast<unsigned char>(*mPos++);
    }
    std::uint32_t readSCode();
    std::int32_t readHCode();
    void growBuffer(std::size_t n);
    void readFundamentalSlow(void* v, std::size_t n);
    void record(const void* v, std::size_t n);

    // The value patches of the element being recorded by writeStructArray.
    struct Patch {
        std::uint32_t out;  // offset in the element's encoding
        std::uint32_t src;  // offset in the element
        std::uint32_t size;
    };
    static constexpr std::size_t kMaxPatches = 64;
    bool mRecording = false;
    bool mReplayable = false;
    const char* mRecordBase = nullptr;
    std::size_t mRecordSize = 0;
    std::size_t mRecordStart = 0;
    std::size_t mPatchCount = 0;
    Patch mPatches[kMaxPatches];

    Direction mDirection;
    std::vector<char>* mOut = nullptr;
    bool mTrim = true;
    char* mWPos = nullptr;
    char* mWEnd = nullptr;
    const char* mPos = nullptr;
    const char* mEnd = nullptr;
};

namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
constexpr bool isFundamental = std::is_arithmetic<T>::value && !std::is_same<T, bool>::value;

// Elements that SF writes back to back as raw bytes inside the vector node.
template <class T>
constexpr bool isBlockElement = std::is_same<T, char>::value || std::is_same<T, signed char>::value ||
                                std::is_same<T, unsigned char>::value || std::is_same<T, int>::value ||
                                std::is_same<T, unsigned int>::value || std::is_same<T, float>::value ||
                                std::is_same<T, double>::value;

// Smallest encoding of one element of a vector of nodes: begin, attribute, end.
constexpr std::size_t kMinNodeBytes = 3;

template <class T>
void serializeBlockVector(Archive& ar, std::vector<T>& v) {
    if (ar.isWrite()) {
        ar.writeBegin();
        ar.writeCount(static_cast<std::uint32_t>(v.size()));
        ar.writeRaw(v.data(), v.size() * sizeof(T));
        ar.writeEnd();
    } else {
        ar.readBegin();
        std::uint32_t count = ar.readCount();
        if (count > ar.remaining() / sizeof(T)) throwDecodeError("vector count exceeds the archive");
        const char* p = ar.readRaw(std::size_t(count) * sizeof(T));
        v.resize(count);
        if (count) std::memcpy(v.data(), p, std::size_t(count) * sizeof(T));
        ar.readEnd();
    }
}

void serializeBoolVector(Archive& ar, std::vector<bool>& v);
void serializeString(Archive& ar, std::string& s);

template <class T>
void serializeNodeVector(Archive& ar, std::vector<T>& v) {
    if (ar.isWrite()) {
        ar.writeBegin();
        ar.writeCount(static_cast<std::uint32_t>(v.size()));
        if constexpr (std::is_class<T>::value && !std::is_same<T, std::string>::value && !IsVector<T>::value) {
            ar.writeStructArray(v.data(), v.size(), sizeof(T),
                                [](Archive& a, const void* e) { a & *static_cast<const T*>(e); });
        } else {
            for (auto& e : v) ar & e;
        }
        ar.writeEnd();
    } else {
        ar.readBegin();
        std::uint32_t count = ar.readCount();
        if (count > ar.remaining() / kMinNodeBytes) throwDecodeError("vector count exceeds the archive");
        v.clear();
        // Grow with what is actually decoded, so a lying count costs nothing.
        for (std::uint32_t i = 0; i < count; ++i) {
            v.emplace_back();
            ar & v.back();
        }
        ar.readEnd();
    }
}

}  // namespace detail

template <class T>
SF_ALWAYS_INLINE Archive& Archive::operator&(T& value) {
    using namespace detail;
    if constexpr (std::is_same<T, bool>::value) {
        if (isWrite()) {
            char b = value ? 1 : 0;
            writeFundamental(&b, 1);
        } else {
            char b = 0;
            readFundamental(&b, 1);
            value = b != 0;
        }
    } else if constexpr (std::is_enum<T>::value) {
        std::int32_t i = static_cast<std::int32_t>(value);
        if (isWrite()) {
            writeFundamental(&i, 4);
        } else {
            readFundamental(&i, 4);
            value = static_cast<T>(i);
        }
    } else if constexpr (isFundamental<T>) {
        static_assert(sizeof(T) == 1 || sizeof(T) == 4 || sizeof(T) == 8, "unsupported width");
        if (isWrite())
            writeFundamental(&value, sizeof(T));
        else
            readFundamental(&value, sizeof(T));
    } else if constexpr (std::is_same<T, std::string>::value) {
        serializeString(*this, value);
    } else if constexpr (IsVector<T>::value) {
        using E = typename T::value_type;
        if constexpr (std::is_same<E, bool>::value)
            serializeBoolVector(*this, value);
        else if constexpr (isBlockElement<E>)
            serializeBlockVector(*this, value);
        else
            serializeNodeVector(*this, value);
    } else {
        // A structure: one node around the fields its serialize member names.
        if (isWrite()) {
            writeBegin();
            value.serialize(*this);
            writeEnd();
        } else {
            readBegin();
            value.serialize(*this);
            readEnd();
        }
    }
    return *this;
}

}  // namespace SF
