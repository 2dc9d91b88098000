// Answers in the forms a server of runtime 10 or 11 writes, and in the other forms the
// archive reader of RCF accepts: the answer header of version 2 (no out-of-band field),
// the pointer-tracking flag with object ids on strings, vectors and structures, the
// archive metadata token, blanks, type names and labels on nodes. Each must decode to
// the values of the runtime-12 capture of the same call.
//
// Captured are the runtime-10 header (x09) and the ids of a tracking server (x17). The
// other forms are built from the archive's encoding, given below. RCF 2.2 itself writes
// none of them in an answer, but its reader takes them, and so must ours.
//
//   node        00, an attribute byte, the fields its bits call for, the content, 02.
//               A number or a bool holds one data item of its bytes (little-endian);
//               strings and vectors begin with their count, an unsigned int node.
//   attributes  bit 0: an object id, a compact number; bit 1: a back-reference to an
//               object met before, refused here (no answer of the interface holds one
//               object twice); bit 2: a type name and bit 3: a label, each a compact
//               number of bytes and then the bytes. The fields come in that order.
//   data item   01, a compact number of bytes, the bytes.
//   blank       03, a length byte, that many bytes to skip; may stand before any node.
//   metadata    04, the runtime version and the archive version, each in the code of the
//               answer header (one byte below ff; else ff, then 4 bytes little-endian,
//               signed), then a tracking flag byte, 00 or 01, only when that runtime
//               version is 10 or more; may stand before any node.
//   compact     one byte below 80; else 80, then the number in 4 bytes little-endian.
//
// FormWriter writes these forms; it checks itself against every captured answer first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "FakeController.hpp"
#include "support/CapturedCalls.hpp"
#include "support/Vectors.hpp"
#include "support/Wire.hpp"

using namespace testsupport;

namespace olderforms {

using Bytes = std::vector<char>;

// How a server writes its answers: the header of its runtime version, and what its
// archive writer puts around the values.
struct Form {
    const char* name;
    int runtime;                 // 12: answer header version 3; 10 and 11: version 2
    bool trackingFlag;           // the header's pointer-tracking field
    std::uint32_t firstId;       // object id of the first string, vector or structure; 0: no ids
    const char* metadata;        // hex: a metadata token before the archive's first node
    std::size_t typeNameLength;  // strings, vectors and structures carry a type name this long; 0: none
    bool labels;                 // every node carries a label
    bool blanks;                 // a blank token before every node
};

std::ostream& operator<<(std::ostream& os, const Form& f) { return os << f.name; }

const Form kCurrent = {"runtime 12", 12, false, 0, "", 0, false, false};
const Form kTracking12 = {"runtime 12, pointer tracking", 12, true, 1, "", 0, false, false};

// Writes values in a form, from the encoding rules alone (not through SF::Archive).
class FormWriter {
public:
    explicit FormWriter(const Form& form) : mForm(form), mNextId(form.firstId) {
        if (*form.metadata) bytes = hex(form.metadata);
    }
    Bytes bytes;

    template <class T>
    void value(const T& v) {
        if constexpr (std::is_same<T, bool>::value) {
            const char b = v ? 1 : 0;
            data(&b, 1);
        } else if constexpr (std::is_enum<T>::value) {
            const std::int32_t i = static_cast<std::int32_t>(v);
            data(&i, 4);
        } else if constexpr (std::is_arithmetic<T>::value) {
            data(&v, sizeof v);
        } else if constexpr (std::is_same<T, std::string>::value) {
            begin(true, "string");
            count(v.size());
            raw(v.data(), v.size());
            end();
        } else if constexpr (std::is_same<T, std::vector<bool>>::value) {
            // A bit count, then the bits packed into a nested vector<char>, low bit first.
            begin(true, "vector<bool>");
            count(v.size());
            Bytes packed((v.size() + 7) / 8, 0);
            for (std::size_t i = 0; i < v.size(); ++i)
                if (v[i]) packed[i / 8] = static_cast<char>(packed[i / 8] | (1 << (i % 8)));
            begin(true, "vector<char>");
            count(packed.size());
            raw(packed.data(), packed.size());
            end();
            end();
        } else if constexpr (IsVec<T>::value) {
            using E = typename T::value_type;
            begin(true, "vector");
            count(v.size());
            if constexpr (std::is_arithmetic<E>::value)
                raw(v.data(), v.size() * sizeof(E));  // back to back, no element nodes
            else
                for (const E& e : v) value(e);
            end();
        } else {
            structure("structure", [&] { std::apply([&](auto&... f) { (value(f), ...); }, fields(const_cast<T&>(v))); });
        }
    }

    template <class Fields>
    void structure(const std::string& typeName, Fields writeFields) {
        begin(true, typeName);
        writeFields();
        end();
    }

private:
    void push(int b) { bytes.push_back(static_cast<char>(b)); }
    void raw(const void* p, std::size_t n) {
        const char* c = static_cast<const char*>(p);
        bytes.insert(bytes.end(), c, c + n);
    }
    void scode(std::uint32_t n) {
        if (n < 0x80) return push(static_cast<int>(n));
        push(0x80);
        raw(&n, 4);
    }
    // `tracked`: a string, vector or structure, which a tracking server numbers.
    void begin(bool tracked, const std::string& typeName) {
        if (mForm.blanks) bytes = concat(bytes, hex("03 03 b1 b2 b3"));
        int attributes = 0;
        if (tracked && mForm.firstId != 0) attributes |= 0x01;
        if (tracked && mForm.typeNameLength != 0) attributes |= 0x04;
        if (mForm.labels) attributes |= 0x08;
        push(0x00);
        push(attributes);
        if (attributes & 0x01) scode(mNextId++);
        if (attributes & 0x04) {
            std::string name = typeName;
            name.resize(mForm.typeNameLength, '_');
            scode(static_cast<std::uint32_t>(name.size()));
            raw(name.data(), name.size());
        }
        if (attributes & 0x08) {
            scode(5);
            raw("value", 5);
        }
    }
    void end() { push(0x02); }
    void data(const void* p, std::size_t n) {
        begin(false, "");
        push(0x01);
        scode(static_cast<std::uint32_t>(n));
        raw(p, n);
        end();
    }
    void count(std::size_t n) {
        const std::uint32_t c = static_cast<std::uint32_t>(n);
        data(&c, 4);
    }

    const Form& mForm;
    std::uint32_t mNextId;
};

Bytes answerHeader(const Form& f, bool exception) {
    const char e = exception ? 1 : 0, t = f.trackingFlag ? 1 : 0;
    if (f.runtime >= 12) return {2, 3, e, 0, t, 0};
    return {2, 2, e, 0, t};
}

// The answer archive of one method: its result, then its non-const reference parameters.
template <class R, class... Ps>
struct AnswerWriter {
    static void write(FormWriter& w, const Json& result, const Json& argsOut) {
        if constexpr (!std::is_same<R, RCF::Void>::value) {
            R r{};
            fromJson(result, r);
            w.value(r);
        }
        writeOut<0, Ps...>(w, argsOut);
    }
    template <std::size_t I, class P, class... Rest>
    static void writeOut(FormWriter& w, const Json& argsOut) {
        if constexpr (std::is_lvalue_reference<P>::value && !std::is_const<std::remove_reference_t<P>>::value) {
            std::decay_t<P> v{};
            fromJson(argsOut["a" + std::to_string(I + 1)], v);
            w.value(v);
        }
        if constexpr (sizeof...(Rest) > 0) writeOut<I + 1, Rest...>(w, argsOut);
    }
    template <std::size_t I>
    static void writeOut(FormWriter&, const Json&) {}
};

using WriteAnswer = void (*)(FormWriter&, const Json& result, const Json& argsOut);

const std::map<int, WriteAnswer>& answerWriters() {
    static const std::map<int, WriteAnswer> writers = {
#define ANSWER_WRITER(id, kind, n, R, name, ...) {id, &AnswerWriter<R RCF_DETAIL_COMMA_##n __VA_ARGS__>::write},
        I_RCINTERFACE_METHODS(ANSWER_WRITER)
#undef ANSWER_WRITER
    };
    return writers;
}

// The answer body of a captured call (fNNN) in a form.
Bytes answerBody(const Form& form, const VectorFile& call) {
    FormWriter w(form);
    answerWriters().at(std::stoi(call.field("function_id")))(w, Json::parse(call.field("result")),
                                                             Json::parse(call.field("args_out")));
    return concat(answerHeader(form, false), w.bytes);
}

// The remote exception of a captured exception answer, as a server of the form sends it.
Bytes exceptionBody(const Form& form, const RemoteError& e) {
    FormWriter w(form);
    w.structure("RemoteException", [&] {
        w.value(e.what);
        w.value(e.context);
        w.structure("Error", [&] {
            w.value(e.code);
            w.value(e.args);
        });
        w.value(e.subsystemError);
        w.value(e.subsystem);
        w.value(e.typeName);
    });
    return concat(answerHeader(form, true), w.bytes);
}

const std::vector<VectorFile>& capturedCalls() {
    static const std::vector<VectorFile> calls = [] {
        std::vector<VectorFile> out;
        for (const std::string& file : listVectors("f")) out.push_back(loadVector(file));
        return out;
    }();
    return calls;
}

const char* const kExceptionCaptures[] = {"x03_exception_getPose.txt", "x04_exception_void_stopJog.txt",
                                          "x05_exception_readSysVar_inout.txt", "x06_unknown_function_id.txt",
                                          "x13_wrong_interface_name.txt"};

}  // namespace olderforms

using namespace olderforms;

// The writer the other tests build their answers with gives, in the current form, every
// captured answer byte for byte, and in the tracking form the answers of the tracking server.
TEST(OlderArchives, TheFormWriterGivesTheCapturedAnswers) {
    for (const VectorFile& call : capturedCalls()) {
        SCOPED_TRACE(call.name);
        EXPECT_EQ(toHex(answerBody(kCurrent, call)), toHex(bodyOf(call.frames("response").at(0))));
    }
    for (const char* file : kExceptionCaptures) {
        SCOPED_TRACE(file);
        const Bytes frame = loadVector(file).frames("response").at(0);
        RemoteError e;
        ASSERT_TRUE(decodeRemoteError(frame, e));
        EXPECT_EQ(toHex(exceptionBody(kCurrent, e)), toHex(bodyOf(frame)));
    }
    const VectorFile tracked = loadVector("x17_pointer_tracking_answers.txt");
    const auto requests = tracked.frames("request");
    const auto responses = tracked.frames("response");
    ASSERT_EQ(requests.size(), responses.size());
    std::size_t matched = 0;
    for (std::size_t i = 0; i < requests.size(); ++i)
        for (const VectorFile& call : capturedCalls())
            if (call.frames("request").at(0) == requests[i]) {
                SCOPED_TRACE(call.name + " with pointer tracking");
                EXPECT_EQ(toHex(answerBody(kTracking12, call)), toHex(bodyOf(responses[i])));
                ++matched;
            }
    EXPECT_EQ(matched, requests.size());
}

namespace olderforms {

const Form kForms[] = {
    {"runtime 10", 10, false, 0, "", 0, false, false},
    {"runtime 11", 11, false, 0, "", 0, false, false},
    {"runtime 10 with pointer tracking", 10, true, 1, "", 0, false, false},
    {"runtime 11 with pointer tracking, ids from 127 on", 11, true, 127, "", 0, false, false},
    {"runtime 10, metadata of runtime 10", 10, false, 0, "04 0a 00 00", 0, false, false},
    {"runtime 11 with pointer tracking, metadata saying so", 11, true, 1, "04 0b 00 01", 0, false, false},
    {"runtime 10, metadata of runtime 9 (without a tracking flag)", 10, false, 0, "04 09 00", 0, false, false},
    {"runtime 11, type names", 11, false, 0, "", 12, false, false},
    {"runtime 10, labels on every node", 10, false, 0, "", 0, true, false},
    {"runtime 11, blanks before every node", 11, false, 0, "", 0, false, true},
    {"runtime 10, all at once, type names of 200 bytes", 10, true, 1, "04 0a 00 01", 200, true, true},
};

class OlderForm : public ::testing::TestWithParam<Form> {};

}  // namespace olderforms

// Every captured call, answered in the form by a server of the form's runtime version
// (which first refuses the client's runtime 12): the same values as the capture.
TEST_P(OlderForm, EveryCapturedAnswerDecodesToTheCapturedValues) {
    const Form& form = GetParam();
    fake::FakeController controller;
    RCF::RcfInitDeinit init;
    Proxy proxy(RCF::TcpEndpoint(controller.address(), controller.port()), "");
    bool refused = false;
    for (const VectorFile& call : capturedCalls()) {
        SCOPED_TRACE(call.name);
        const int id = std::stoi(call.field("function_id"));
        if (form.runtime < 12 && !refused) {
            // The refusal of an RCF server of that runtime (error 70, its runtime and archive versions).
            controller.react(id, fake::Reaction::rawFrame(concat(hex("00 01 46"), {char(form.runtime), 0, 0, 0, 0, 0, 0})));
            refused = true;
        }
        controller.react(id, fake::Reaction::rawFrame(answerBody(form, call)));
        methodCases().at(id).run(proxy, Json::parse(call.field("args_in")), Json::parse(call.field("result")),
                                 Json::parse(call.field("args_out")));
    }
    EXPECT_EQ(proxy.getClientStub().getRuntimeVersion(), form.runtime);
    const auto calls = controller.calls();
    ASSERT_EQ(calls.size(), capturedCalls().size() + (refused ? 1 : 0));
    for (std::size_t i = refused ? 1 : 0; i < calls.size(); ++i)
        EXPECT_EQ(static_cast<int>(calls[i].frame.at(5)), form.runtime >= 12 ? 7 : 6)
            << "request " << i << " at the header version of runtime " << form.runtime;
    EXPECT_EQ(controller.connectionsAccepted(), 1);
}

// A remote exception in the form is still that exception: its message, type and code.
TEST_P(OlderForm, ExceptionAnswersRaiseTheCapturedException) {
    const Form& form = GetParam();
    fake::FakeController controller;
    RCF::RcfInitDeinit init;
    Proxy proxy(RCF::TcpEndpoint(controller.address(), controller.port()), "");
    for (const char* file : kExceptionCaptures) {
        SCOPED_TRACE(file);
        RemoteError e;
        ASSERT_TRUE(decodeRemoteError(loadVector(file).frames("response").at(0), e));
        controller.react(methodId("powerOn"), fake::Reaction::rawFrame(exceptionBody(form, e)));
        try {
            (void)bool(proxy.powerOn());
            ADD_FAILURE() << "no exception";
        } catch (const RCF::RemoteException& raised) {
            EXPECT_EQ(raised.getErrorId(), e.code);
            EXPECT_EQ(std::string(raised.what()), e.what + " (" + e.typeName + ")");
        }
    }
    EXPECT_EQ(controller.connectionsAccepted(), 1) << "an exception answer keeps the connection";
}

// Arrays of structures, and structures holding strings, vectors and structures, which no
// answer of the interface carries but the reader decodes all the same (the fake
// controller reads requests with it).
TEST_P(OlderForm, ArraysOfStructuresAndStringsDecodeAlike) {
    const Form& form = GetParam();
    std::vector<pose> poses(3);
    for (std::size_t i = 0; i < poses.size(); ++i)
        poses[i] = pose{1.5 * double(i), -2.25, 3e9, 0.125, -0.0, 6.0, int(i) - 1, 300, 7.0, 8.0, 9.0, 10.0, 11.0,
                        12.0, -int(i) * 70000, 255};
    std::vector<tool> tools(3);
    for (std::size_t i = 0; i < tools.size(); ++i) {
        tools[i].tframe = frame{double(i), -1.0, 2.0, -3.0, 4.5, 1e-300};
        tools[i].flag = i % 2 == 0;
        tools[i].name = std::string(i * 70, char('a' + i));  // empty, and past 127 bytes
    }
    std::vector<SafetyZoneDataInterface> zones(2);
    zones[1].id = 7;
    zones[1].name = "zone";
    zones[1].points = {1.0, -2.0, 3.0};
    zones[1].enabled = true;
    zones[1].field12 = -9;
    const std::vector<std::string> texts = {"", "a", std::string(300, 'x'), "end"};
    const std::vector<std::vector<bool>> bits = {{}, {true}, std::vector<bool>(17, true)};

    // Each decoded value written again in the current form must give the original's bytes.
    auto check = [&](const char* what, const auto& original) {
        SCOPED_TRACE(what);
        FormWriter in(form);
        in.value(original);
        std::decay_t<decltype(original)> decoded{};
        SF::Archive ar(in.bytes.data(), in.bytes.size());
        ASSERT_NO_THROW(ar & decoded);
        EXPECT_TRUE(ar.atEnd()) << ar.remaining() << " bytes not read";
        FormWriter expected(kCurrent), again(kCurrent);
        expected.value(original);
        again.value(decoded);
        EXPECT_EQ(toHex(again.bytes), toHex(expected.bytes));
    };
    check("vector<pose>", poses);
    check("vector<tool>", tools);
    check("vector<SafetyZoneDataInterface>", zones);
    check("vector<string>", texts);
    check("vector<vector<bool>>", bits);
}

INSTANTIATE_TEST_SUITE_P(Forms, OlderForm, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<Form>& info) {
                             std::string n;
                             for (const char* c = info.param.name; *c; ++c)
                                 n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return n;
                         });

namespace olderforms {

// One change to a captured archive.
struct Unusual {
    const char* name;
    const char* header;  // hex
    std::size_t at;      // where in the archive the change is
    std::size_t removed; // captured bytes that go
    Bytes inserted;
    bool decodes;                   // to the captured values; else refused as undecodable
    std::size_t keep = SIZE_MAX;    // the changed archive is cut to this length
};

Bytes repeated(char c, std::size_t n) { return Bytes(n, c); }

}  // namespace olderforms

// Fields only the older forms (and the reader's extras) carry, holding what a server
// rarely writes: each is skipped by exactly its size, or the answer is refused. The
// archive is GetWobj's answer of the tracking server (x17): the result at 0, the wobj
// node (`00 01 01`, id 1) at 6, its nested frame node (`00 01 02`) at 9.
TEST(OlderArchives, UnusualFieldsAreSkippedBySizeOrRefused) {
    const char* const kTracking10 = "02 02 00 00 01";
    const Unusual cases[] = {
        {"runtime-10 header as captured", kTracking10, 0, 0, {}, true},
        {"tracking flag off, ids in the nodes", "02 02 00 00 00", 0, 0, {}, true},
        {"tracking flag 2", "02 02 00 00 02", 0, 0, {}, false},
        {"object id 1 in the five-byte form", kTracking10, 6, 3, hex("00 01 80 01 00 00 00"), true},
        {"object id 2^32-1", kTracking10, 6, 3, hex("00 01 80 ff ff ff ff"), true},
        {"object id with a length byte above 80", kTracking10, 6, 3, hex("00 01 85 01 00 00 00"), false},
        {"archive ends inside a five-byte id", kTracking10, 6, 3, hex("00 01 80 01"), false, 10},
        {"type name of 200 bytes after the id", kTracking10, 6, 3,
         concat(hex("00 05 01 80 c8 00 00 00"), repeated('w', 200)), true},
        {"type name running past the archive", kTracking10, 6, 3, hex("00 05 01 80 00 00 01 00"), false},
        {"label on the result", kTracking10, 0, 2, hex("00 08 01 72"), true},
        {"label of 130 bytes on the nested frame", kTracking10, 9, 3,
         concat(hex("00 09 02 80 82 00 00 00"), repeated('l', 130)), true},
        {"back-reference to the first object", kTracking10, 6, 3, hex("00 03 01"), false},
        {"metadata of runtime 9: no tracking flag follows", kTracking10, 0, 0, hex("04 09 00"), true},
        {"metadata of runtime 10 with its tracking flag", kTracking10, 0, 0, hex("04 0a 00 01"), true},
        {"metadata of runtime 11 between two values", kTracking10, 6, 0, hex("04 0b 00 00"), true},
        {"metadata before a nested structure", kTracking10, 9, 0, hex("04 0a 00 01"), true},
        {"metadata in five-byte codes", kTracking10, 0, 0, hex("04 ff 0b 00 00 00 ff 00 00 00 00 01"), true},
        {"metadata of a negative runtime: no tracking flag follows", kTracking10, 0, 0,
         hex("04 ff ff ff ff ff 00"), true},
        {"metadata with a tracking flag of 2", kTracking10, 0, 0, hex("04 0a 00 02"), false},
        {"archive ends inside the metadata", kTracking10, 6, 0, hex("04 0b 00"), false, 9},
        {"blank before a nested structure", kTracking10, 9, 0, hex("03 02 ee ee"), true},
        {"blank running past the archive", kTracking10, 6, 0, hex("03 ff"), false, 8},
    };
    const VectorFile getWobj = loadVector("f166_GetWobj.txt");
    const VectorFile tracked = loadVector("x17_pointer_tracking_answers.txt");
    Bytes archive;
    const auto requests = tracked.frames("request");
    for (std::size_t i = 0; i < requests.size(); ++i)
        if (requests[i] == getWobj.frames("request").at(0)) archive = bodyOf(tracked.frames("response").at(i));
    ASSERT_GT(archive.size(), 6u) << "no GetWobj answer in the capture";
    archive.erase(archive.begin(), archive.begin() + 6);  // its header, of version 3
    ASSERT_EQ(toHex(Bytes(archive.begin(), archive.begin() + 12)), "000001010102000101000102") << "not GetWobj's";

    fake::FakeController controller;
    RCF::RcfInitDeinit init;
    Proxy proxy(RCF::TcpEndpoint(controller.address(), controller.port()), "");
    const MethodCase& call = methodCases().at(methodId("GetWobj"));
    for (const Unusual& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes changed(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(c.at));
        changed = concat(changed, c.inserted);
        changed.insert(changed.end(), archive.begin() + static_cast<std::ptrdiff_t>(c.at + c.removed), archive.end());
        if (c.keep < changed.size()) changed.resize(c.keep);
        controller.react(methodId("GetWobj"), fake::Reaction::rawFrame(concat(hex(c.header), changed)));
        auto run = [&] {
            call.run(proxy, Json::parse(getWobj.field("args_in")), Json::parse(getWobj.field("result")),
                     Json::parse(getWobj.field("args_out")));
        };
        if (c.decodes)
            EXPECT_NO_THROW(run());
        else
            EXPECT_THROW(run(), RCF::SerializationException);
    }
}
