// The captured answer frames in tests/data/vectors, by the function id of the
// request they answer: the seeds of the fuzz targets and the member target's
// "captured answer" replies.
#pragma once

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fuzzing {

inline std::vector<char> fromHex(const std::string& hex) {
    std::vector<char> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The function id of a request frame (field 6 of the header).
inline int requestId(const std::vector<char>& frame) {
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

struct CapturedFrame {
    std::string file;       // the vector file's stem
    int functionId;         // of the request it answers (4 when the file has none)
    std::vector<char> frame;  // length prefix included
};

// Every response: line of every vector file that INDEX.txt lists, in order.
inline std::vector<CapturedFrame> loadCapturedFrames(const std::string& dir) {
    std::vector<CapturedFrame> out;
    std::ifstream index(dir + "/INDEX.txt");
    std::string line;
    while (std::getline(index, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::string file = line.substr(0, line.find(' '));
        std::ifstream in(dir + "/" + file);
        std::string l;
        int lastId = 4;
        while (std::getline(in, l)) {
            if (l.rfind("request: ", 0) == 0) lastId = requestId(fromHex(l.substr(9)));
            if (l.rfind("response: ", 0) == 0)
                out.push_back({file.substr(0, file.find('.')), lastId, fromHex(l.substr(10))});
        }
    }
    return out;
}

// The answer bodies (frames without their length prefix), by function id.
inline std::map<int, std::vector<std::vector<char>>> capturedAnswers(const std::string& dir) {
    std::map<int, std::vector<std::vector<char>>> out;
    for (const CapturedFrame& f : loadCapturedFrames(dir))
        if (f.frame.size() > 4) out[f.functionId].emplace_back(f.frame.begin() + 4, f.frame.end());
    return out;
}

}  // namespace fuzzing
