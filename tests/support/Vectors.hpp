// The captured RCF 2.2 wire vectors (tests/data/vectors), read into memory.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

std::vector<char> fromHex(const std::string& hex);
std::string toHex(const std::vector<char>& bytes);

struct VectorFile {
    std::string name;
    std::map<std::string, std::string> fields;  // key: value lines (the first of each key)
    // Every request:, response:, event: and sent: line in file order.
    std::vector<std::pair<std::string, std::string>> lines;

    const std::string& field(const std::string& key) const;
    std::vector<std::vector<char>> frames(const std::string& kind) const;  // "request" or "response"
};

std::string vectorDir();
VectorFile loadVector(const std::string& fileName);
std::vector<std::string> listVectors(const std::string& prefix);

}  // namespace testsupport
