#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "SpeFixture.h"
#include "entry/InputFile.h"
#include "platform/ByteSource.h"
#include "platform/FileSystem.h"

using namespace quenlix;
using quenlix::testing::TempFolder;

namespace {

std::vector<std::uint8_t> patternBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 11);
    }
    return bytes;
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// `count` bytes read at `offset`, as many as the source gave.
std::vector<std::uint8_t> readAt(const ByteSource& source, std::uint64_t offset,
                                 std::size_t count) {
    std::vector<std::uint8_t> into(count, 0xEE);
    into.resize(source.read(offset, into));
    return into;
}

std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& bytes, std::size_t from,
                                std::size_t count) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
            bytes.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

// Every source answers by position alone: reads in any order give the same bytes, one that
// runs past the end gives what there is, one beyond it nothing.
TEST(ByteSource, ReadsByPositionAloneAndShortAtTheEnd) {
    const std::vector<std::uint8_t> bytes = patternBytes(10000);
    TempFolder folder;
    writeBytes(folder / "f.spe", bytes);
    const MemorySource memory(bytes);
    const std::optional<platform::FileSource> file = platform::openRegularFile(folder / "f.spe");
    ASSERT_TRUE(file);
    const std::pair<const char*, const ByteSource*> sources[] = {{"memory", &memory},
                                                                 {"file", &*file}};
    for (const auto& [name, source] : sources) {
        SCOPED_TRACE(name);
        EXPECT_EQ(source->size(), bytes.size());
        EXPECT_EQ(readAt(*source, 9000, 100), slice(bytes, 9000, 100));
        EXPECT_EQ(readAt(*source, 10, 4100), slice(bytes, 10, 4100));
        EXPECT_EQ(readAt(*source, 9000, 100), slice(bytes, 9000, 100));
        EXPECT_EQ(readAt(*source, 0, bytes.size()), bytes);
        EXPECT_EQ(readAt(*source, 9990, 100), slice(bytes, 9990, 10));
        EXPECT_TRUE(readAt(*source, 10000, 5).empty());
        EXPECT_TRUE(readAt(*source, std::uint64_t{1} << 40, 5).empty());
        EXPECT_EQ(source->bytesFrom(4100), 5900u);
        EXPECT_EQ(source->bytesFrom(20000), 0u);
        EXPECT_EQ(readBytesAt(*source, 9996, 4), std::string(bytes.end() - 4, bytes.end()));
        EXPECT_EQ(readBytesAt(*source, 9996, 5), "");  // not all there
    }
}

// Offsets and sizes beyond 32 bits: a file of a little more than 4 GiB, sparse where the file
// system allows, with marks on either side of 4 GiB.
TEST(FileSource, ReadsBeyondFourGiB) {
    constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;
    TempFolder folder;
    const std::string path = folder / "large.spe";
    {
        std::ofstream out(path, std::ios::binary);
        out.write("head", 4);
        out.seekp(static_cast<std::streamoff>(k4GiB - 2));
        out.write("abcd", 4);
        out.seekp(static_cast<std::streamoff>(k4GiB + 100));
        out.write("tail", 4);
        if (!out.flush()) {
            GTEST_SKIP() << "no room for a file beyond 4 GiB here";
        }
    }
    const std::optional<platform::FileSource> file = platform::openRegularFile(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), k4GiB + 104);
    EXPECT_EQ(readBytesAt(*file, k4GiB - 2, 4), "abcd");
    EXPECT_EQ(readBytesAt(*file, k4GiB + 100, 4), "tail");
    EXPECT_EQ(readBytesAt(*file, 0, 4), "head");
    EXPECT_EQ(readBytesAt(*file, k4GiB + 2, 4), std::string(4, '\0'));
    EXPECT_EQ(file->bytesFrom(k4GiB), 104u);
}

// Another program may delete or rename a file while it is held open here (by a batch's entry in
// its turn, or by the look ahead for a moment before): that works on every system (on Windows
// only because the file is opened sharing its deletion), the bytes stay readable through the open
// file, and once it is closed the file is gone, or there under its new name alone, and its old
// name takes a new file.
TEST(FileSource, AFileHeldOpenCanBeDeletedOrRenamed) {
    const std::vector<std::uint8_t> bytes = patternBytes(5000);
    for (const bool deleted : {true, false}) {
        SCOPED_TRACE(deleted ? "deleted" : "renamed");
        TempFolder folder;
        writeBytes(folder / "f.spe", bytes);
        {
            const std::optional<platform::FileSource> file =
                platform::openRegularFile(folder / "f.spe");
            ASSERT_TRUE(file);
            std::error_code error;
            if (deleted) {
                std::filesystem::remove(folder / "f.spe", error);
            } else {
                std::filesystem::rename(folder / "f.spe", folder / "g.spe", error);
            }
            ASSERT_FALSE(error) << error.message();
            EXPECT_EQ(readAt(*file, 0, bytes.size()), bytes);
            // A deleted file's name is left alone here: where the system keeps it until the last
            // handle is closed, Windows refuses to open it, while Wine still opens it.
            if (!deleted) {
                EXPECT_FALSE(platform::openRegularFile(folder / "f.spe"));
                EXPECT_FALSE(platform::readSmallFile(folder / "f.spe", bytes.size()));
            }
        }
        EXPECT_EQ(folder.list(),
                  deleted ? std::vector<std::string>{} : std::vector<std::string>{"g.spe"});
        writeBytes(folder / "f.spe", slice(bytes, 0, 10));
        const std::optional<std::vector<char>> again =
            platform::readSmallFile(folder / "f.spe", bytes.size());
        ASSERT_TRUE(again);
        EXPECT_EQ(again->size(), 10u);
    }
}

// A batch's input that fits into its buffer is read into it whole and served from there; a
// larger one is served from the file. Either way the source holds the file's bytes.
TEST(InputFile, AnInputThatFitsIsServedFromTheBuffer) {
    constexpr std::size_t kBuffer = 8192;
    for (const std::size_t size : {std::size_t{0}, kBuffer - 1, kBuffer, kBuffer + 1}) {
        SCOPED_TRACE(size);
        const std::vector<std::uint8_t> bytes = patternBytes(size);
        TempFolder folder;
        writeBytes(folder / "f.spe", bytes);
        std::vector<std::uint8_t> buffer(kBuffer, 0xEE);
        const std::unique_ptr<ByteSource> source = openInput(folder / "f.spe", buffer);
        ASSERT_TRUE(source);
        // What the file holds now no longer matters to an input read whole.
        writeBytes(folder / "f.spe", std::vector<std::uint8_t>(size, 0x11));
        const bool fits = size <= kBuffer;
        EXPECT_EQ(source->size(), size);
        EXPECT_EQ(readAt(*source, 0, size), fits ? bytes : std::vector<std::uint8_t>(size, 0x11));
        if (fits) {
            EXPECT_EQ(slice(buffer, 0, size), bytes);
        }
    }
    TempFolder folder;
    EXPECT_EQ(openInput(folder / "missing.spe", {}), nullptr);
}

}  // namespace
