// Typed values of the wire interface to and from the JSON of the captured vectors.
#pragma once

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "I_RCInterface.hpp"
#include "Json.hpp"
#include "Vectors.hpp"

namespace testsupport {

// Fields of each wire structure in declaration order (keys f1, f2, ... in the vectors).
inline auto fields(frame& v) { return std::tie(v.x, v.y, v.z, v.a, v.b, v.c); }
// Tuple order is the wire order: the nth reference is read from and compared with the JSON key
// "fn".
inline auto fields(joint& v) {
    return std::tie(v.j1, v.j2, v.j3, v.j4, v.j5, v.j6, v.e1, v.e2, v.e3, v.e4, v.e5, v.e6);
}
inline auto fields(pose& v) {
    return std::tie(v.x, v.y, v.z, v.a, v.b, v.c, v.cfg1, v.cfg2, v.e1, v.e2, v.e3, v.e4, v.e5, v.e6, v.cfg3,
                    v.cfg4);
}
inline auto fields(robpose& v) { return std::tie(v.x, v.y, v.z, v.a, v.b, v.c, v.cfg1, v.cfg2, v.cfg3, v.cfg4); }
inline auto fields(tool& v) { return std::tie(v.tframe, v.flag, v.name); }
inline auto fields(wobj& v) { return std::tie(v.uframe, v.flag, v.name); }
inline auto fields(EnvelopDataInterface& v) { return std::tie(v.id, v.kind, v.name, v.name2, v.data, v.enabled); }
inline auto fields(SafetyZoneDataInterface& v) {
    return std::tie(v.id, v.name, v.name2, v.field4, v.kind, v.points, v.values, v.field8, v.enabled, v.flag2,
                    v.field11, v.field12);
}

// Tells std::vector apart from other class types, so vectors are handled element by element and
// not through fields().
template <class T>
struct IsVec : std::false_type {};
template <class T>
struct IsVec<std::vector<T>> : std::true_type {};

// Fills v from the JSON by its type: numbers from the parsed double or, for enums and integers,
// from the text through std::stoll, which throws on text that is no number; wire structures go
// field by field through fields().
template <class T>
void fromJson(const Json& j, T& v) {
    if constexpr (std::is_same<T, bool>::value) {
        v = j.boolean;
    } else if constexpr (std::is_enum<T>::value) {
        v = static_cast<T>(static_cast<int>(std::stoll(j.text)));
    } else if constexpr (std::is_integral<T>::value) {
        v = static_cast<T>(std::stoll(j.text));
    } else if constexpr (std::is_floating_point<T>::value) {
        v = static_cast<T>(j.number);
    } else if constexpr (std::is_same<T, std::string>::value) {
        v = j.text;
    } else if constexpr (std::is_same<T, std::vector<char>>::value) {
        v = fromHex(j["hex"].text);
    } else if constexpr (IsVec<T>::value) {
        v.clear();
        for (auto& item : j.items) {
            // Each element starts value-initialized and is then filled recursively, so nested
            // vectors and structures work to any depth.
            typename T::value_type e{};
            fromJson(item, e);
            v.push_back(e);
        }
    } else {
        auto f = fields(v);
        std::size_t k = 0;
        // The comma fold evaluates left to right, so k counts 1, 2, 3 in field order: for a tool,
        // tframe is read from "f1", flag from "f2" and name from "f3".
        std::apply([&](auto&... field) { ((fromJson(j["f" + std::to_string(++k)], field)), ...); }, f);
    }
}

// True when the value equals the JSON exactly (doubles bit for bit as printed with 17 digits).
template <class T>
bool equalsJson(const Json& j, const T& cv) {
    // fields() takes a non-const reference, so the constness is cast away to build the tuple;
    // nothing below writes through v.
    T& v = const_cast<T&>(cv);
    if constexpr (std::is_same<T, bool>::value) {
        return j.type == Json::Bool && j.boolean == v;
    } else if constexpr (std::is_enum<T>::value) {
        return j.type == Json::Number && std::stoll(j.text) == static_cast<int>(v);
    } else if constexpr (std::is_integral<T>::value) {
        return j.type == Json::Number && std::stoll(j.text) == static_cast<long long>(v);
    } else if constexpr (std::is_floating_point<T>::value) {
        // The JSON double is narrowed to T before the exact comparison, so a float field matches
        // the value printed for it.
        return j.type == Json::Number && static_cast<T>(j.number) == v;
    } else if constexpr (std::is_same<T, std::string>::value) {
        return j.type == Json::String && j.text == v;
    } else if constexpr (std::is_same<T, std::vector<char>>::value) {
        return j.type == Json::Object && j["hex"].text == toHex(v);
    } else if constexpr (IsVec<T>::value) {
        if (j.type != Json::Array || j.items.size() != v.size()) return false;
        for (std::size_t i = 0; i < v.size(); ++i) {
            // The element is copied into value_type so a std::vector<bool> element, which is a
            // proxy, reaches the bool case.
            typename T::value_type e = v[i];
            if (!equalsJson(j.items[i], e)) return false;
        }
        return true;
    } else {
        auto f = fields(v);
        std::size_t k = 0;
        bool ok = j.type == Json::Object;
        // Once one field fails, && skips comparing the rest, but k still advances, so the keys
        // stay aligned.
        std::apply([&](auto&... field) { ((ok = ok && equalsJson(j["f" + std::to_string(++k)], field)), ...); }, f);
        return ok;
    }
}

}  // namespace testsupport
