/*
 * Checks that a SystemError holds either one of its own reasons or a kernel errno, never both. A
 * reason has its own text, no kernel number, and differs from the errnos it might be taken for. An
 * errno compares equal to its number, reads as strerror does, and matches no reason. A default or
 * zero error counts as no failure. One test walks Reason values up from 0 until textOf gives empty
 * text, so each reason needs a row in kReasons.
 */
#include "platform/system/SystemError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

namespace {

using platform::SystemError;
using Reason = SystemError::Reason;

// The errnos our reasons once travelled as: each keeps the kernel's meaning.
const int kKernelLookalikes[] = {ESTALE, ENOLINK, EILSEQ, ENOTRECOVERABLE};

// The name becomes the test's name suffix, and words must equal text() exactly, letter for letter.
struct ReasonCase {
    const char* name;
    Reason reason;
    const char* words;
};

const ReasonCase kReasons[] = {
    {"CannotHoldLinks", Reason::CannotHoldLinks, "the folder's file system cannot hold links"},
    {"NameNotHeld", Reason::NameNotHeld, "the folder's file system does not allow this name"},
    {"NotTheFile", Reason::NotTheFile, "another item took the file's name meanwhile"},
    {"CannotReplaceSafely", Reason::CannotReplaceSafely, "The folder's file system cannot replace files safely"},
    {"LostConnection", Reason::LostConnection, "the connection was lost"},
    {"NameNotResolved", Reason::NameNotResolved, "the server's name was not found"},
    {"FileNotWritable", Reason::FileNotWritable, "the downloaded file could not be written"},
    {"DownloadBusy", Reason::DownloadBusy, "a download is already running"},
    {"TooLarge", Reason::TooLarge, "the download is larger than allowed"},
    {"LengthMismatch", Reason::LengthMismatch, "the download ran past the length announced"},
    {"NotShown", Reason::NotShown, "the item is no longer the one shown"},
    {"Stopped", Reason::Stopped, "the work was stopped"},
    {"SourceEnded", Reason::SourceEnded, "the source ended before all its bytes were read"},
};

// Makes gtest print a failing case by its name instead of by the bytes of the struct.
void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }

class OwnReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(OwnReason, SaysItsOwnWordsNeverTheKernels) {
    const SystemError error = GetParam().reason;
    EXPECT_TRUE(error);
    EXPECT_TRUE(error.is(GetParam().reason));
    EXPECT_EQ(error.kernelError(), 0);
    EXPECT_EQ(error.reason(), GetParam().reason);
    EXPECT_EQ(error.text(), GetParam().words);
    // Each reason is set against every lookalike errno, both as an error value and as text, so a
    // reason that still travels as one of them fails here.
    for (const int kernel : kKernelLookalikes) {
        EXPECT_NE(error, SystemError(kernel));
        EXPECT_NE(error.text(), std::strerror(kernel));
    }
}

// Test names come from the name field, so each row's name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Reasons, OwnReason, ::testing::ValuesIn(kReasons),
                         [](const auto& info) { return std::string(info.param.name); });

// A reason added without a row above would go untested.
TEST(OwnReasons, EveryReasonHasItsRow) {
    std::set<std::string> listed;
    for (const ReasonCase& c : kReasons) listed.insert(c.words);
    int count = 0;
    // Counts reasons by raising i until textOf has no text. With 13 rows, reasons 0 to 12 give
    // words and 13 gives none, so count is 13. A number with no text in the middle would end the
    // count early.
    for (int i = 0; !SystemError::textOf(Reason(i)).empty(); ++i, ++count)
        EXPECT_TRUE(listed.count(SystemError::textOf(Reason(i)))) << "reason " << i;
    // The count must match the rows, so a row for a reason that does not exist is caught as well
    // as a missing one.
    EXPECT_EQ(count, int(std::size(kReasons)));
}

struct KernelCase {
    const char* name;
    int error;
};

// ENOENT stands beside the lookalikes as an errno that plainly belongs to the kernel alone.
const KernelCase kKernelCases[] = {
    {"StaleHandle", ESTALE}, {"SeveredLink", ENOLINK}, {"IllegalSequence", EILSEQ}, {"NotRecoverable", ENOTRECOVERABLE},
    {"NoSuchFile", ENOENT},
};

void PrintTo(const KernelCase& c, std::ostream* os) { *os << c.name; }

class KernelError : public ::testing::TestWithParam<KernelCase> {};

TEST_P(KernelError, SaysTheKernelsWordsAndIsNoReasonOfOurs) {
    const SystemError error = GetParam().error;
    EXPECT_TRUE(error);
    EXPECT_EQ(error.kernelError(), GetParam().error);
    EXPECT_EQ(error, GetParam().error);
    EXPECT_EQ(error.text(), std::strerror(GetParam().error));
    // A kernel error carries no reason at all, not merely a different one.
    EXPECT_EQ(error.reason(), std::nullopt);
    for (const ReasonCase& c : kReasons) EXPECT_FALSE(error.is(c.reason)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Errnos, KernelError, ::testing::ValuesIn(kKernelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Both the default and an explicit 0 test false and compare equal to 0.
TEST(NoSystemError, IsNoFailure) {
    EXPECT_FALSE(SystemError());
    EXPECT_FALSE(SystemError(0));
    EXPECT_EQ(SystemError(), 0);
}

}  // namespace
