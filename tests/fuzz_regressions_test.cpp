// Replays the inputs of fixed fuzz findings (fuzz/regressions/<target>/) and the
// captured answers through the fuzz targets' code, in every build of the suite.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cctype>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "../fuzz/Targets.hpp"
#include "support/Internals.hpp"
#include "support/Vectors.hpp"
#if CORVANE_TEST_INTERNALS
#include "../fuzz/MemberCalls.hpp"
#endif

namespace {

std::vector<std::uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The inputs kept for one target. A missing or empty folder fails the calling test: a
// replay of nothing would pass without checking anything.
std::vector<std::filesystem::path> regressionInputs(const std::string& target) {
    std::vector<std::filesystem::path> out;
    std::filesystem::path dir = std::filesystem::path(testsupport::vectorDir()) / ".." / ".." / ".." / "fuzz" / "regressions" / target;
    if (std::filesystem::is_directory(dir))
        for (auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.is_regular_file()) out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    if (out.empty()) ADD_FAILURE() << "no regression inputs in " << dir.string();
    return out;
}

}  // namespace

TEST(FuzzRegressions, MissingFolderFailsTheReplay) {
    EXPECT_NONFATAL_FAILURE(regressionInputs("no_such_target"), "no regression inputs in");
}

// The decoder targets keep the smallest input that reaches each of their refusals: each
// must still be refused with RCF::Exception (and, in the sanitizer builds, without a read
// outside the answer).
// Each decoder input is named after the refusal it reaches, in lower case with '_' for
// every run of other characters, less a leading kind ("SF decoding error: bad compact
// length" -> bad_compact_length), so that an input refused for another reason shows.
std::string asFileName(const std::string& refusal) {
    std::string name;
    for (char c : refusal) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

bool namesTheRefusal(const std::string& file, const std::string& refusal) {
    const std::string name = asFileName(refusal);
    return name == file ||
           (name.size() > file.size() && name.compare(name.size() - file.size() - 1, std::string::npos, "_" + file) == 0);
}

TEST(FuzzRegressions, AnswerDecoderInputs) {
    for (auto& p : regressionInputs("answer_decoder")) {
        SCOPED_TRACE(p.string());
        auto input = readFile(p);
        std::string refusal;
        EXPECT_NO_THROW(refusal = fuzzing::decodeAnswerInput(input.data(), input.size()));
        EXPECT_FALSE(refusal.empty()) << "a malformed answer was decoded";
        EXPECT_TRUE(namesTheRefusal(p.filename().string(), refusal)) << "refused for another reason: " << refusal;
    }
}

TEST(FuzzRegressions, FrameReaderInputs) {
    for (auto& p : regressionInputs("frame_reader")) {
        SCOPED_TRACE(p.string());
        auto input = readFile(p);
        std::string refusal;
        EXPECT_NO_THROW(refusal = fuzzing::readFramesInput(input.data(), input.size()));
        EXPECT_FALSE(refusal.empty()) << "a malformed stream was read as an answer";
        EXPECT_TRUE(namesTheRefusal(p.filename().string(), refusal)) << "refused for another reason: " << refusal;
    }
}

#if CORVANE_TEST_INTERNALS
// The member target's findings: a member answering a hostile controller. A crash, an
// overrun (in the sanitizer builds) or a runaway loop (the harness aborts) fails the suite.
TEST(FuzzRegressions, MemberCallInputs) {
    for (auto& p : regressionInputs("member_calls")) {
        SCOPED_TRACE(p.string());
        auto input = readFile(p);
        EXPECT_NO_THROW(fuzzing::runMemberInput(input.data(), input.size()));
    }
}
#endif

// Every captured answer frame, cut at every length and split into one-byte
// segments: the reader never gets past a short stream.
TEST(FuzzRegressions, CapturedAnswersCutAtEveryLength) {
    for (const auto& file : testsupport::listVectors("f")) {
        auto v = testsupport::loadVector(file);
        int index = fuzzing::methodIndex(std::stoi(v.field("function_id")));
        ASSERT_GE(index, 0);
        auto frame = v.frames("response").at(0);
        for (std::size_t cut = 0; cut <= frame.size(); ++cut) {
            std::vector<std::uint8_t> input = {static_cast<std::uint8_t>(index), 0};
            input.insert(input.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(cut));
            ASSERT_NO_THROW(fuzzing::readFramesInput(input.data(), input.size())) << file << " cut at " << cut;
            std::vector<std::uint8_t> body = {static_cast<std::uint8_t>(index)};
            if (cut > 4) body.insert(body.end(), frame.begin() + 4, frame.begin() + static_cast<std::ptrdiff_t>(cut));
            ASSERT_NO_THROW(fuzzing::decodeAnswerInput(body.data(), body.size())) << file << " cut at " << cut;
        }
    }
}
