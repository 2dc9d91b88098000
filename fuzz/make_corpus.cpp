// Writes the seed corpora of the fuzz targets from the captured answer frames in
// tests/data/vectors: every response: line of every vector file.
//   make_corpus <vector dir> <answer_decoder corpus dir> <frame_reader corpus dir> [<member_calls corpus dir>]
// The member target's seeds: for every member, a call whose every reply is the captured
// answer of the method called, one with plain answers only, and two whose replies are
// values made of the input's bytes.
#include <fstream>
#include <map>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Captured.hpp"
#include "I_RCInterfaceIds.hpp"
#include "Methods.hpp"

namespace {

void writeFile(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::cerr << "usage: make_corpus <vector dir> <answer corpus dir> <frame corpus dir> [<member corpus dir>]\n";
        return 2;
    }
    int written = 0;
    std::map<std::string, int> perFile;
    for (const fuzzing::CapturedFrame& f : fuzzing::loadCapturedFrames(argv[1])) {
        int index = fuzzing::methodIndex(f.functionId);
        if (index < 0) index = fuzzing::methodIndex(methodId("powerOn"));
        const std::string stem = f.file + "_" + std::to_string(perFile[f.file]++);
        std::vector<char> answer = {static_cast<char>(index)};
        answer.insert(answer.end(), f.frame.begin() + 4, f.frame.end());
        writeFile(std::string(argv[2]) + "/" + stem, answer);
        std::vector<char> stream = {static_cast<char>(index), 63};
        stream.insert(stream.end(), f.frame.begin(), f.frame.end());
        writeFile(std::string(argv[3]) + "/" + stem, stream);
        ++written;
    }
    if (argc == 5) {
        // 128 member values cover the table (the member byte is taken modulo its size).
        for (int member = 0; member < 128; ++member) {
            const std::string stem = std::string(argv[4]) + "/member" + std::to_string(member);
            // 32 argument bytes of zero, then the replies.
            std::vector<char> plain = {static_cast<char>(member), 0, 32};
            plain.resize(plain.size() + 32, 0);
            writeFile(stem + "_plain", plain);
            std::vector<char> captured = plain;
            for (int reply = 0; reply < 48; ++reply) captured.insert(captured.end(), {0, 1, 0, 0});
            writeFile(stem + "_captured", captured);
            // Replies of values made of bytes 1: requests done, texts of one character, one element.
            std::vector<char> typed = plain;
            for (int reply = 0; reply < 48; ++reply) typed.insert(typed.end(), {3, 8, 0, 1, 1, 1, 1, 1, 1, 1, 1});
            writeFile(stem + "_typed", typed);
            // The same after a plain first reply: the control query of a member that needs control.
            std::vector<char> gated = plain;
            gated.insert(gated.end(), {3, 0, 0});
            gated.insert(gated.end(), typed.begin() + std::ptrdiff_t(plain.size()), typed.end());
            writeFile(stem + "_gated", gated);
        }
    }
    std::cout << "wrote " << written << " seeds per target\n";
    return written > 0 ? 0 : 1;
}
