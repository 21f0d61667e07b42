// The keyboard on standard input when it is no terminal: a pipe or a file
// that a script feeds, one byte a key, and q once the input has ended.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/keyboard.h"
#include "platform/platform.h"
#include "tests/test_support.h"

namespace {

// Standard input taken from fd for the fixture's lifetime.
class StdinFrom {
public:
    explicit StdinFrom(int fd) : saved_(dup(0)) { dup2(fd, 0); }
    ~StdinFrom()
    {
        // A run with no standard input at all is left with none again.
        if (saved_ < 0) {
            close(0);
            return;
        }
        dup2(saved_, 0);
        close(saved_);
    }

private:
    int saved_;
};

TEST(Keyboard, PipeKeysOneByteEachThenQAtTheEnd)
{
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    {
        StdinFrom in(p[0]);
        KeyboardGuard keys;
        EXPECT_EQ(key_waiting(), 0);
        ASSERT_EQ(write(p[1], "a\xe9", 2), 2);
        EXPECT_NE(key_waiting(), 0);
        EXPECT_NE(key_waiting(), 0) << "key_waiting must leave the key";
        EXPECT_EQ(read_key(), 'a');
        EXPECT_EQ(read_key(), 0xe9);
        EXPECT_EQ(key_waiting(), 0);
        close(p[1]);
        EXPECT_NE(key_waiting(), 0) << "an ended input counts as a key";
        EXPECT_EQ(read_key(), 'q');
        EXPECT_EQ(read_key(), 'q');
    }
    close(p[0]);
}

TEST(Keyboard, FileKeysThenQ)
{
    TempDir dir;
    write_file(dir.file("keys"), {' ', 'r'});
    int fd = open(dir.file("keys").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    {
        StdinFrom in(fd);
        EXPECT_NE(key_waiting(), 0);
        EXPECT_EQ(read_key(), ' ');
        EXPECT_EQ(read_key(), 'r');
        EXPECT_NE(key_waiting(), 0);
        EXPECT_EQ(read_key(), 'q');
    }
    close(fd);
}

}  // namespace
