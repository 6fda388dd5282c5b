// Where the passes over a MacBinary or AppleDouble member go once its header
// has told the layout of the forks.
#include <gtest/gtest.h>

#include <vector>

#include "zip/ForkSplitter.h"

using zip::ForkSplitter;
using Target = ForkSplitter::Target;

namespace {

struct Step {
    std::int64_t length;
    Target target;
    bool startsRsrc;
};

// Every pass over a member of `size` bytes of which `consumed` were taken,
// passes of `chunk` bytes.
std::vector<Step> passes(ForkSplitter& s, std::int64_t chunk, std::int64_t consumed, std::int64_t size) {
    std::vector<Step> out;
    while (consumed < size) {
        const ForkSplitter::Pass p = s.next(chunk, chunk, size - consumed, consumed);
        out.push_back({p.length, p.target, p.startsRsrc});
        consumed += p.length;
    }
    return out;
}

}  // namespace

TEST(ForkSplitter, BeforeAHeaderEveryPassIsTheWholeMember) {
    ForkSplitter s;
    const auto p = s.next(100, 100, 250, 0);
    EXPECT_EQ(p.length, 100);
    EXPECT_EQ(p.target, Target::Current);
    EXPECT_FALSE(p.startsRsrc);
    EXPECT_EQ(s.next(100, 100, 30, 220).length, 30);
}

TEST(ForkSplitter, DataGapResourceForkAndTheRest) {
    // A MacBinary member: header 128, data fork 150 padded to 256, resource
    // fork 300 at 384 padded to 384, then 20 trailing bytes.
    ForkSplitter s;
    ASSERT_TRUE(s.split(384, 150, 300, 128, 788));
    const std::vector<Step> got = passes(s, 100, 128, 788);
    const std::vector<Step> want = {
        {100, Target::Current, false}, {50, Target::Current, false},  // the data fork
        {100, Target::Drop, false},    {6, Target::Drop, false},      // its padding
        {100, Target::Rsrc, true},     {100, Target::Rsrc, false},   {100, Target::Rsrc, false},
        {100, Target::Drop, false},    {4, Target::Drop, false},  // padding and trailing bytes
    };
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].length, want[i].length);
        EXPECT_EQ(got[i].target, want[i].target);
        EXPECT_EQ(got[i].startsRsrc, want[i].startsRsrc);
    }
}

TEST(ForkSplitter, TheGapNeverTakesMoreThanAChunk) {
    // A header pass shortens the next one (`want`), the gap keeps to a chunk.
    ForkSplitter s;
    ASSERT_TRUE(s.split(10000, 0, 1, 82, 10001));
    const auto p = s.next(4096 - 82, 4096, 10001 - 82, 82);
    EXPECT_EQ(p.target, Target::Drop);
    EXPECT_EQ(p.length, 4096);
}

TEST(ForkSplitter, ForksThatDoNotFitTheMemberAreRefused) {
    struct Case {
        const char* label;
        std::int64_t rsrcOffset, dataLength, rsrcLength, consumed, size;
        bool fits;
    };
    const Case cases[] = {
        {"fits", 256, 100, 50, 128, 306, true},
        {"no forks at all", 128, 0, 0, 128, 128, true},
        {"negative data length", 256, -1, 50, 128, 306, false},
        {"negative fork length", 256, 100, -1, 128, 306, false},
        {"fork before the header's end", 100, 0, 10, 128, 306, false},
        {"fork past the member", 256, 100, 51, 128, 306, false},
        {"data runs into the fork", 256, 129, 50, 128, 306, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ForkSplitter s;
        EXPECT_EQ(s.split(c.rsrcOffset, c.dataLength, c.rsrcLength, c.consumed, c.size), c.fits);
    }
}
