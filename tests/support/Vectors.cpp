#include "Vectors.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

// Reads two digits at a time into one byte, so "0a1" gives the single byte 10 and its odd last
// digit is dropped; a pair that is not hex makes std::stoi throw.
std::vector<char> fromHex(const std::string& hex) {
    std::vector<char> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes each byte as two lowercase digits, high half first, through an unsigned char so bytes
// above 127 index the table correctly: 200 becomes "c8".
std::string toHex(const std::vector<char>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (char c : bytes) {
        unsigned char b = static_cast<unsigned char>(c);
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

const std::string& VectorFile::field(const std::string& key) const {
    auto it = fields.find(key);
    // Throws instead of answering an empty value, and names both the file and the key so a failing
    // test shows which vector lacks it.
    if (it == fields.end()) throw std::runtime_error(name + ": no field " + key);
    return it->second;
}

// Decodes, in file order, every recorded line of the given kind from hex into bytes; an unknown
// kind gives an empty list.
std::vector<std::vector<char>> VectorFile::frames(const std::string& kind) const {
    std::vector<std::vector<char>> out;
    for (auto& l : lines)
        if (l.first == kind) out.push_back(fromHex(l.second));
    return out;
}

// Without CORVANE_VECTOR_DIR the path is relative, so it resolves against the working directory
// the tests run in.
std::string vectorDir() {
#ifdef CORVANE_VECTOR_DIR
    return CORVANE_VECTOR_DIR;
#else
    return "tests/data/vectors";
#endif
}

VectorFile loadVector(const std::string& fileName) {
    std::ifstream in(vectorDir() + "/" + fileName);
    if (!in) throw std::runtime_error("cannot open vector " + fileName);
    VectorFile v;
    v.name = fileName;
    std::string line;
    while (std::getline(in, line)) {
        // Drops a trailing carriage return so files saved with CRLF endings split the same way.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        auto colon = line.find(": ");
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon), value = line.substr(colon + 2);
        if (key == "request" || key == "response" || key == "event" || key == "sent") v.lines.emplace_back(key, value);
        // std::map::emplace does not overwrite, so fields keeps the first value of a repeated key,
        // while lines above keeps every recorded line.
        v.fields.emplace(key, value);
    }
    return v;
}

std::vector<std::string> listVectors(const std::string& prefix) {
    // A missing INDEX.txt gives an empty list, not an error.
    std::ifstream in(vectorDir() + "/INDEX.txt");
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // The file name is the line up to its first blank, or the whole line when it has none; an
        // empty prefix matches every entry.
        std::string file = line.substr(0, line.find(' '));
        if (file.compare(0, prefix.size(), prefix) == 0) out.push_back(file);
    }
    return out;
}

}  // namespace testsupport
