// Arrays of structures are written by replaying the encoding of their first element;
// the bytes must be those of writing every element node by node.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "I_RCInterface.hpp"

namespace {

// The array as the archive writes it, and as node-by-node writing gives it.
template <class T>
void expectSameBytes(const std::vector<T>& v) {
    // Each writing archive lives in its own block, so it is destroyed before its buffer is
    // compared.
    std::vector<char> replayed;
    {
        SF::Archive ar(replayed);
        ar & v;
    }
    std::vector<char> oneByOne;
    {
        SF::Archive ar(oneByOne);
        // Node by node: writeBegin, the count as a 32-bit value, every element on its own, then
        // writeEnd.
        ar.writeBegin();
        ar.writeCount(static_cast<std::uint32_t>(v.size()));
        for (const T& e : v) ar & e;
        ar.writeEnd();
    }
    EXPECT_EQ(replayed, oneByOne);

    // Decoding the bytes and encoding the result again must give the same bytes.
    std::vector<T> back;
    SF::Archive in(replayed.data(), replayed.size());
    in & back;
    ASSERT_EQ(back.size(), v.size());
    std::vector<char> again;
    {
        SF::Archive ar(again);
        ar & back;
    }
    EXPECT_EQ(again, replayed);
}

// The sign alternates with k, a fraction grows with i, and 1e9 times i % 3 spreads the elements
// widely. For example, i = 2 and k = 1 give -1.25 + 2e9 = 1999999998.75.
double value(std::size_t i, int k) { return (k % 2 ? -1.0 : 1.0) * (0.125 * double(i) + k) + 1e9 * double(i % 3); }

TEST(SfStructArrays, ReplayedEncodingEqualsNodeByNode) {
    // The sizes include the empty array, one element and 257 elements.
    for (std::size_t n : {0u, 1u, 2u, 3u, 257u}) {
        SCOPED_TRACE(n);
        std::vector<joint> joints(n);
        std::vector<frame> frames(n);
        std::vector<pose> poses(n);
        std::vector<robpose> robposes(n);
        std::vector<tool> tools(n);
        for (std::size_t i = 0; i < n; ++i) {
            joints[i] = joint{value(i, 1), value(i, 2), value(i, 3), value(i, 4), value(i, 5), value(i, 6),
                              value(i, 7), value(i, 8), value(i, 9), value(i, 10), value(i, 11), value(i, 12)};
            frames[i] = frame{value(i, 1), value(i, 2), value(i, 3), value(i, 4), value(i, 5), value(i, 6)};
            poses[i] = pose{value(i, 1), value(i, 2), value(i, 3), value(i, 4), value(i, 5), value(i, 6),
                            int(i) - 7, int(i * 300), value(i, 7), value(i, 8), value(i, 9), value(i, 10),
                            value(i, 11), value(i, 12), -int(i), 1 << (i % 31)};
            robposes[i] = robpose{value(i, 1), value(i, 2), value(i, 3), value(i, 4), value(i, 5), value(i, 6),
                                  int(i), -int(i), int(i * 1000), 255};
            tools[i].tframe = frames[i];
            tools[i].flag = i % 2 == 1;
            // Tool names run from empty to four characters, cycling with i.
            tools[i].name = std::string(i % 5, 'T');
        }
        expectSameBytes(joints);
        expectSameBytes(frames);
        expectSameBytes(poses);
        expectSameBytes(robposes);
        expectSameBytes(tools);
    }
}

}  // namespace
