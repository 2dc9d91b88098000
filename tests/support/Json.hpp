// A small JSON reader for the captured wire vectors.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

struct Json {
    enum Type { Null, Bool, Number, String, Array, Object } type = Null;
    bool boolean = false;
    double number = 0;
    std::string text;  // string value, or the number as written
    std::vector<Json> items;
    std::map<std::string, Json> members;

    const Json& operator[](const std::string& key) const {
        auto it = members.find(key);
        if (it == members.end()) throw std::runtime_error("json: no member " + key);
        return it->second;
    }
    bool has(const std::string& key) const { return members.count(key) != 0; }

    static Json parse(const std::string& s);
};

}  // namespace testsupport
