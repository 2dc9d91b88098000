#include "SF/Archive.hpp"

#include "RCF/Exception.hpp"

namespace SF {

void throwDecodeError(const char* what) {
    throw RCF::SerializationException(std::string("SF decoding error: ") + what);
}

void Archive::growBuffer(std::size_t n) {
    std::size_t used = length();
    std::size_t want = mOut->size() * 2;
    if (want < used + n) want = used + n;
    if (want < 64) want = 64;
    mOut->resize(want);
    mWPos = mOut->data() + used;
    mWEnd = mOut->data() + mOut->size();
}

void Archive::record(const void* v, std::size_t n) {
    const char* p = static_cast<const char*>(v);
    if (!mReplayable || mPatchCount == kMaxPatches || p < mRecordBase || p + n > mRecordBase + mRecordSize) {
        mReplayable = false;
        return;
    }
    // The value lands 4 bytes into the node about to be written.
    mPatches[mPatchCount++] = Patch{static_cast<std::uint32_t>(length() - mRecordStart + 4),
                                    static_cast<std::uint32_t>(p - mRecordBase), static_cast<std::uint32_t>(n)};
}

void Archive::writeStructArray(const void* first, std::size_t count, std::size_t elementSize,
                               void (*write)(Archive&, const void*)) {
    if (count == 0) return;
    const char* base = static_cast<const char*>(first);
    if (mRecording) {
        // Inside an element being recorded: the count written before made it
        // irregular already; these are written one by one.
        for (std::size_t i = 0; i < count; ++i) write(*this, base + i * elementSize);
        return;
    }
    const std::size_t start = length();
    mRecording = true;
    mReplayable = true;
    mRecordBase = base;
    mRecordSize = elementSize;
    mRecordStart = start;
    mPatchCount = 0;
    write(*this, base);
    mRecording = false;
    const std::size_t encoded = length() - start;
    if (!mReplayable) {
        for (std::size_t i = 1; i < count; ++i) write(*this, base + i * elementSize);
        return;
    }
    // Each element: the constant bytes before each value come from the model in one
    // 8-byte store (which may run into the value's place: the value is stored after
    // it), then the value. Stores go strictly forward, so what a store writes past
    // its own bytes is written again by the next one; 8 bytes of slack past the end
    // take the last store's overrun.
    bool regular = encoded >= 8;
    std::uint32_t gapStart[kMaxPatches + 1];
    bool allEight = true;
    std::uint32_t at = 0;
    for (std::size_t k = 0; k < mPatchCount && regular; ++k) {
        if (mPatches[k].out < at || mPatches[k].out - at > 8) regular = false;
        gapStart[k] = at;
        at = mPatches[k].out + mPatches[k].size;
        if (mPatches[k].size != 8) allEight = false;
    }
    const std::uint32_t tail = at;
    if (encoded - tail > 8) regular = false;
    char* out = grow(encoded * (count - 1) + 8);
    mWPos -= 8;
    const char* model = mOut->data() + start;  // after grow: the buffer may have moved
    if (!regular) {
        for (std::size_t i = 1; i < count; ++i) {
            const char* element = base + i * elementSize;
            std::memcpy(out, model, encoded);
            for (std::size_t k = 0; k < mPatchCount; ++k)
                std::memcpy(out + mPatches[k].out, element + mPatches[k].src, mPatches[k].size);
            out += encoded;
        }
        return;
    }
    auto copy8 = [](char* to, const char* from) {
        std::uint64_t v;
        std::memcpy(&v, from, 8);
        std::memcpy(to, &v, 8);
    };
    // The common shape (joint, frame): 8-byte values from consecutive places of the
    // element, the same bytes between each two of them. A gap word and a value per value.
    bool uniform = allEight && mPatchCount >= 2;
    const std::uint32_t gap = uniform ? mPatches[1].out - (mPatches[0].out + 8) : 0;
    for (std::size_t k = 1; k < mPatchCount && uniform; ++k) {
        if (mPatches[k].src != mPatches[0].src + 8 * k || mPatches[k].out != mPatches[k - 1].out + 8 + gap ||
            std::memcmp(model + mPatches[k].out - gap, model + mPatches[1].out - gap, gap) != 0)
            uniform = false;
    }
    if (uniform) {
        std::uint64_t firstWord, gapWord;
        std::memcpy(&firstWord, model, 8);
        std::memcpy(&gapWord, model + mPatches[1].out - gap, 8);
        const std::size_t first = mPatches[0].out, src0 = mPatches[0].src, values = mPatchCount, step = 8 + gap;
        for (std::size_t i = 1; i < count; ++i) {
            const char* e = base + i * elementSize + src0;
            std::memcpy(out, &firstWord, 8);
            char* o = out + first;
            copy8(o, e);
            for (std::size_t k = 1; k < values; ++k) {
                o += step;
                e += 8;
                std::memcpy(o - gap, &gapWord, 8);
                copy8(o, e);
            }
            copy8(out + tail, model + tail);
            out += encoded;
        }
        return;
    }
    for (std::size_t i = 1; i < count; ++i) {
        const char* element = base + i * elementSize;
        if (allEight) {
            for (std::size_t k = 0; k < mPatchCount; ++k) {
                copy8(out + gapStart[k], model + gapStart[k]);
                copy8(out + mPatches[k].out, element + mPatches[k].src);
            }
        } else {
            for (std::size_t k = 0; k < mPatchCount; ++k) {
                copy8(out + gapStart[k], model + gapStart[k]);
                std::memcpy(out + mPatches[k].out, element + mPatches[k].src, mPatches[k].size);
            }
        }
        copy8(out + tail, model + tail);
        out += encoded;
    }
}

std::uint32_t Archive::readSCode() {
    unsigned char b = next();
    if (b < 0x80) return b;
    if (b != 0x80) throwDecodeError("bad compact length");
    std::uint32_t n = 0;
    std::memcpy(&n, readRaw(4), 4);
    return n;
}

std::int32_t Archive::readHCode() {
    unsigned char b = next();
    if (b < 0xff) return b;
    std::int32_t n = 0;
    std::memcpy(&n, readRaw(4), 4);
    return n;
}

void Archive::readBegin() {
    for (;;) {
        unsigned char token = next();
        if (token == kNodeBegin) break;
        if (token == kBlank) {
            unsigned char len = next();
            readRaw(len);
        } else if (token == kMetaData) {
            // Its codes read as the answer header's: signed numbers, and a flag of 0 or 1,
            // which runtimes before 10 do not write.
            const std::int32_t runtimeVersion = readHCode();
            readHCode();  // archive version
            if (runtimeVersion >= 10 && next() > 1)
                throwDecodeError("bad pointer tracking flag in the archive metadata");
        } else {
            throwDecodeError("expected the beginning of a node");
        }
    }
    unsigned char attributes = next();
    if (attributes & 0x02) throwDecodeError("back-references are not supported");
    if (attributes & 0x01) readSCode();  // object id of a tracked object
    if (attributes & 0x04) readRaw(readSCode());  // type name
    if (attributes & 0x08) readRaw(readSCode());  // label
}

void Archive::readEnd() {
    if (next() != kNodeEnd) throwDecodeError("expected the end of a node");
}

void Archive::readFundamentalSlow(void* v, std::size_t n) {
    readBegin();
    if (next() != kDataItem) throwDecodeError("expected a data item");
    if (readSCode() != n) throwDecodeError("data item of the wrong size");
    std::memcpy(v, readRaw(n), n);
    readEnd();
}

namespace detail {

void serializeString(Archive& ar, std::string& s) {
    if (ar.isWrite()) {
        ar.writeBegin();
        ar.writeCount(static_cast<std::uint32_t>(s.size()));
        ar.writeRaw(s.data(), s.size());
        ar.writeEnd();
    } else {
        ar.readBegin();
        std::uint32_t len = ar.readCount();
        const char* p = ar.readRaw(len);
        s.assign(p, len);
        ar.readEnd();
    }
}

void serializeBoolVector(Archive& ar, std::vector<bool>& v) {
    if (ar.isWrite()) {
        std::uint32_t bits = static_cast<std::uint32_t>(v.size());
        std::uint32_t bytes = (bits + 7) / 8;
        ar.writeBegin();
        ar.writeCount(bits);
        ar.writeBegin();
        ar.writeCount(bytes);
        char* p = ar.grow(bytes);
        std::memset(p, 0, bytes);
        for (std::uint32_t i = 0; i < bits; ++i)
            if (v[i]) p[i / 8] = static_cast<char>(p[i / 8] | (1 << (i % 8)));
        ar.writeEnd();
        ar.writeEnd();
    } else {
        ar.readBegin();
        std::uint32_t bits = ar.readCount();
        ar.readBegin();
        std::uint32_t bytes = ar.readCount();
        if (std::uint64_t(bits) > std::uint64_t(bytes) * 8) throwDecodeError("bit count exceeds the packed bytes");
        const char* p = ar.readRaw(bytes);
        v.assign(bits, false);
        for (std::uint32_t i = 0; i < bits; ++i) v[i] = (static_cast<unsigned char>(p[i / 8]) >> (i % 8)) & 1;
        ar.readEnd();
        ar.readEnd();
    }
}

}  // namespace detail
}  // namespace SF
