// Writes the seed corpora of the fuzz targets from the captured answer frames in
// tests/data/vectors: every response: line of every vector file.
//   make_corpus <vector dir> <answer_decoder corpus dir> <frame_reader corpus dir>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Methods.hpp"

namespace {

std::vector<char> fromHex(const std::string& hex) {
    std::vector<char> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

void writeFile(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The function id of a request frame (field 6 of the header).
int requestId(const std::vector<char>& frame) {
    std::size_t p = 4 + 2;
    auto hcode = [&]() -> int {
        if (p >= frame.size()) return -1;
        unsigned char b = static_cast<unsigned char>(frame[p++]);
        if (b < 0xff) return b;
        int v = 0;
        for (int i = 0; i < 4 && p < frame.size(); ++i) v |= (static_cast<unsigned char>(frame[p++]) << (8 * i));
        return v;
    };
    int service = hcode();
    p += static_cast<std::size_t>(service);
    hcode();  // token
    int sub = hcode();
    p += static_cast<std::size_t>(sub);
    return hcode();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: make_corpus <vector dir> <answer corpus dir> <frame corpus dir>\n";
        return 2;
    }
    const std::string dir = argv[1];
    std::ifstream index(dir + "/INDEX.txt");
    std::string line;
    int written = 0;
    while (std::getline(index, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::string file = line.substr(0, line.find(' '));
        std::ifstream in(dir + "/" + file);
        std::string l;
        int lastId = 4;
        std::vector<std::vector<char>> frames;
        std::vector<int> ids;
        while (std::getline(in, l)) {
            if (l.rfind("request: ", 0) == 0) lastId = requestId(fromHex(l.substr(9)));
            if (l.rfind("response: ", 0) == 0) {
                frames.push_back(fromHex(l.substr(10)));
                ids.push_back(lastId);
            }
        }
        for (std::size_t i = 0; i < frames.size(); ++i) {
            int index = fuzzing::methodIndex(ids[i]);
            if (index < 0) index = fuzzing::methodIndex(4);
            std::string stem = file.substr(0, file.find('.')) + "_" + std::to_string(i);
            std::vector<char> answer = {static_cast<char>(index)};
            answer.insert(answer.end(), frames[i].begin() + 4, frames[i].end());
            writeFile(std::string(argv[2]) + "/" + stem, answer);
            std::vector<char> stream = {static_cast<char>(index), 63};
            stream.insert(stream.end(), frames[i].begin(), frames[i].end());
            writeFile(std::string(argv[3]) + "/" + stem, stream);
            ++written;
        }
    }
    std::cout << "wrote " << written << " seeds per target\n";
    return written > 0 ? 0 : 1;
}
