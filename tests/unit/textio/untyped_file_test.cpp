// The untyped file operations the backtrace service reads its file with:
// records, positions, short reads and the I/O result each leaves.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/memory/memory_platform.h"
#include "textio/untypedfile.h"

namespace {

class UntypedFile : public ::testing::Test {
protected:
    void SetUp() override {
        memory_platform::reset();
        reset_io_state();
        path_ = (std::filesystem::temp_directory_path() / "massiv_untyped_file.bin").string();
        // The stream is a temporary that closes at the end of this statement, so the ten bytes are
        // in the file before a test opens it. Each digit equals its own offset, so what a read
        // returns tells where it began.
        std::ofstream(path_, std::ios::binary) << "0123456789";
        ASSIGN(f_, path_.c_str());
    }
    void TearDown() override {
        // CLOSE does nothing while a code is pending, hence the clearing before it, and on a
        // closed file it would leave 103, hence the test. The file is closed before it is removed
        // because Windows refuses to delete a file open in this way.
        INOUTRES = 0;
        if (f_.MODE != FMCLOSED)
            CLOSE(f_);
        INOUTRES = 0;
        std::remove(path_.c_str());
    }

    std::string path_;
    FILEREC f_{};
};

TEST_F(UntypedFile, AssignLeavesTheRecordClosedWithItsName) {
    EXPECT_EQ(f_.MODE, FMCLOSED);
    std::u16string name(f_.NAME);
    // Only the lengths are compared, as NAME is UTF-16 and the path is bytes; they agree for a
    // path in ASCII.
    EXPECT_EQ(name.size(), path_.size());
    EXPECT_EQ(FILEMODE, 2) << "the run-time's initial open mode";
}

TEST_F(UntypedFile, RecordsAreCountedAndReadWhole) {
    // FILEMODE is global and RESET reads it when it opens the file: 64 opens for reading only. It
    // goes back to 2 at once so that later opens are not affected.
    FILEMODE = 64;
    RESET(f_, 4);
    FILEMODE = 2;
    ASSERT_EQ(INOUTRES, 0);
    EXPECT_EQ(f_.MODE, FMINPUT);
    EXPECT_EQ(FILESIZE(f_), 2) << "10 bytes hold two whole records of 4";

    char buf[16] = {};
    std::int64_t got = -1;
    // Positions count in records, so record 1 starts at byte 4. Six bytes remain for the three
    // records asked for.
    SEEK(f_, 1);
    BLOCKREAD(f_, buf, 3, got);
    EXPECT_EQ(INOUTRES, 0) << "a short read with a count is no error";
    EXPECT_EQ(got, 1) << "4567 is whole, 89 is not";
    EXPECT_EQ(std::string(buf, 4), "4567");
}

TEST_F(UntypedFile, FileSizeKeepsThePosition) {
    RESET(f_, 1);
    // With records of one byte the position is a byte offset. FILESIZE must come back to 3, or the
    // read below would not give '3'.
    SEEK(f_, 3);
    EXPECT_EQ(FILESIZE(f_), 10);
    char c = 0;
    BLOCKREAD(f_, &c, 1);
    EXPECT_EQ(c, '3');
    EXPECT_EQ(INOUTRES, 0);
}

TEST_F(UntypedFile, ShortReadWithoutCountIs100) {
    RESET(f_, 1);
    char buf[16];
    // Two bytes are left of the four asked for. This form of BLOCKREAD has no count to report that
    // in, so it sets the code.
    SEEK(f_, 8);
    BLOCKREAD(f_, buf, 4);
    EXPECT_EQ(INOUTRES, 100);
}

TEST_F(UntypedFile, FailuresLeaveTheirCode) {
    struct Case {
        const char* what;
        void (*run)(FILEREC& f, const std::string& path);
        std::uint16_t code;
        std::int32_t mode_after;
    };
    const Case cases[] = {
        {"reset of a missing file",
         [](FILEREC& f, const std::string& path) {
             ASSIGN(f, (path + ".missing").c_str());
             RESET(f, 1);
         },
         2, FMCLOSED},
        {"reset of a record ASSIGN did not set up",
         [](FILEREC& f, const std::string&) {
             // Overwrites the mode ASSIGN has just set; RESET must refuse the record with 102 and
             // leave the 0 in place.
             f.MODE = 0;
             RESET(f, 1);
         },
         102, 0},
        {"size of a closed file", [](FILEREC& f, const std::string&) { FILESIZE(f); }, 103, FMCLOSED},
        {"seek in a closed file", [](FILEREC& f, const std::string&) { SEEK(f, 0); }, 103, FMCLOSED},
        {"read from a closed file",
         [](FILEREC& f, const std::string&) {
             char c;
             BLOCKREAD(f, &c, 1);
         },
         103, FMCLOSED},
        {"close of a closed file", [](FILEREC& f, const std::string&) { CLOSE(f); }, 103, FMCLOSED},
        {"read from a file open for writing only",
         [](FILEREC& f, const std::string&) {
             // Mode 1 opens for writing only, so RESET leaves FMOUTPUT and the read gives 104
             // instead of the 103 of a closed file.
             FILEMODE = 1;
             RESET(f, 1);
             FILEMODE = 2;
             char c;
             BLOCKREAD(f, &c, 1);
         },
         104, FMOUTPUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        INOUTRES = 0;
        // The name is set again for each case because the first one points the record at a missing
        // file.
        ASSIGN(f_, path_.c_str());
        c.run(f_, path_);
        EXPECT_EQ(INOUTRES, c.code);
        EXPECT_EQ(f_.MODE, c.mode_after);
        INOUTRES = 0;
        if (f_.MODE == FMOUTPUT)
            CLOSE(f_);
        // Set by hand because one case leaves mode 0, which TearDown would take for an open file.
        f_.MODE = FMCLOSED;
    }
}

TEST_F(UntypedFile, PendingCodeMakesEveryOperationDoNothing) {
    RESET(f_, 1);
    INOUTRES = 7;
    char buf[4] = {'x', 'x', 'x', 'x'};
    // The count must change from -1 to 0 even though nothing is read, while the buffer keeps its
    // x.
    std::int64_t got = -1;
    SEEK(f_, 5);
    BLOCKREAD(f_, buf, 2, got);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(FILESIZE(f_), 0);
    CLOSE(f_);
    EXPECT_EQ(f_.MODE, FMINOUT) << "still open";
    EXPECT_EQ(INOUTRES, 7);

    INOUTRES = 0;
    // Position 0 and the bytes "01" show that the file stayed open and that the earlier calls
    // moved nothing.
    BLOCKREAD(f_, buf, 2);
    EXPECT_EQ(std::string(buf, 2), "01") << "the seek did not happen";
}

TEST_F(UntypedFile, ResetOfAnOpenFileStartsItAgain) {
    RESET(f_, 1);
    SEEK(f_, 6);
    // The second RESET needs no CLOSE before it: it goes back to the start and takes the new
    // record size, so one record of two bytes fills the buffer.
    RESET(f_, 2);
    EXPECT_EQ(INOUTRES, 0);
    char buf[2];
    BLOCKREAD(f_, buf, 1);
    EXPECT_EQ(std::string(buf, 2), "01");
    CLOSE(f_);
    EXPECT_EQ(f_.MODE, FMCLOSED);
    EXPECT_EQ(INOUTRES, 0);
}

}  // namespace
