#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "table/PieceWriter.h"

using namespace quenlix;

namespace {

// The text of piece k: its number and a length that varies a lot from piece to piece, up to
// several times a piece's block, so that blocks grow and later pieces often finish first.
std::string pieceText(std::size_t k) {
    const std::size_t length = (k * 7919) % 9 == 0 ? 3'000'000 : (k * 104729) % 5000;
    return "<" + std::to_string(k) + ">" + std::string(length, static_cast<char>('a' + k % 26));
}

void appendText(TextBlock& block, std::size_t k) {
    block.append(pieceText(k));
}

TEST(PieceWriter, SinkGetsThePiecesInOrderWhateverTheThreads) {
    constexpr std::size_t kPieces = 60;
    std::string expected;
    for (std::size_t k = 0; k < kPieces; ++k) {
        expected += pieceText(k);
    }
    for (const unsigned threads : {0u, 1u, 2u, 7u}) {
        StringSink sink;
        writePieces(
            kPieces, threads,
            [](std::size_t k, unsigned, TextBlock& block) { appendText(block, k); }, sink);
        EXPECT_EQ(sink.text.size(), expected.size()) << threads << " threads";
        EXPECT_TRUE(sink.text == expected) << threads << " threads";
    }
}

TEST(PieceWriter, EachPieceOnceAndMakersNumberedUpToTheHelperCount) {
    constexpr std::size_t kPieces = 500;
    std::atomic<int> made[kPieces] = {};
    std::atomic<bool> helperInRange = true;
    StringSink sink;
    writePieces(
        kPieces, 3,
        [&](std::size_t k, unsigned helper, TextBlock& block) {
            ++made[k];
            helperInRange = helperInRange && helper <= 3;  // 3: the calling thread
            block.append("x");
        },
        sink);
    EXPECT_EQ(sink.text, std::string(kPieces, 'x'));
    EXPECT_TRUE(helperInRange);
    for (std::size_t k = 0; k < kPieces; ++k) {
        ASSERT_EQ(made[k], 1) << "piece " << k;
    }
}

TEST(PieceWriter, NoPiecesWriteNothing) {
    StringSink sink;
    writePieces(
        0, 2, [](std::size_t, unsigned, TextBlock& block) { block.append("never"); }, sink);
    EXPECT_TRUE(sink.text.empty());
}

// A piece that throws stops the work: the exception reaches the caller once every helper has
// ended, and nothing after the failed piece reaches the sink.
TEST(PieceWriter, AFailedPieceStopsTheWorkAndIsRethrown) {
    for (const unsigned threads : {0u, 1u, 4u}) {
        StringSink sink;
        EXPECT_THROW(writePieces(
                         100, threads,
                         [](std::size_t k, unsigned, TextBlock& block) {
                             if (k == 37) {
                                 throw std::runtime_error("piece 37");
                             }
                             block.append("<" + std::to_string(k) + ">");
                         },
                         sink),
                     std::runtime_error)
            << threads << " threads";
        EXPECT_EQ(sink.text.find("<37>"), std::string::npos);
        EXPECT_EQ(sink.text.find("<38>"), std::string::npos);
    }
}

// The sink is written from whichever thread is free: a sink that throws stops the work as a
// failed piece does, and what it took before is a prefix of the table, in order.
TEST(PieceWriter, AFailingSinkStopsTheWorkAndIsRethrown) {
    class FailingSink : public StringSink {
      public:
        void write(const char* data, std::size_t size) override {
            if (++writes_ == 5) {
                throw std::runtime_error("disk gone");
            }
            StringSink::write(data, size);
        }

      private:
        int writes_ = 0;
    };
    std::string expected;
    for (std::size_t k = 0; k < 100; ++k) {
        expected += "<" + std::to_string(k) + ">" + std::string(200'000, 'x');
    }
    for (const unsigned threads : {0u, 1u, 4u}) {
        FailingSink sink;
        EXPECT_THROW(
            writePieces(
                100, threads,
                [](std::size_t k, unsigned, TextBlock& block) {
                    block.append("<" + std::to_string(k) + ">" + std::string(200'000, 'x'));
                },
                sink),
            std::runtime_error)
            << threads << " threads";
        EXPECT_FALSE(sink.text.empty()) << threads << " threads";
        EXPECT_LT(sink.text.size(), expected.size()) << threads << " threads";
        EXPECT_TRUE(expected.compare(0, sink.text.size(), sink.text) == 0) << threads << " threads";
    }
}

// A stop asked for while piece 5 is made ends the work before any piece after those already
// under way is begun: WorkStopped comes out once the helpers have ended, and the sink has no more
// than the text of the pieces begun, in order.
TEST(PieceWriter, AStopEndsTheWorkBeforeTheNextPiece) {
    constexpr std::size_t kPieces = 200;
    constexpr std::size_t kStopAt = 5;
    for (const unsigned threads : {0u, 1u, 3u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        StopRequest stop;
        std::atomic<std::size_t> begun = 0;
        StringSink sink;
        TableMemory memory;
        EXPECT_THROW(writePieces(
                         kPieces, threads,
                         [&](std::size_t k, unsigned, TextBlock& block) {
                             ++begun;
                             if (k == kStopAt) {
                                 stop.request();
                             }
                             appendText(block, k);
                         },
                         sink, memory, &stop),
                     WorkStopped);
        // The pieces held at once: one per thread and one being written.
        EXPECT_LE(begun.load(), kStopAt + 1 + threads + 1);
        std::string begunText;
        for (std::size_t k = 0; k < begun.load(); ++k) {
            begunText += pieceText(k);
        }
        EXPECT_LE(sink.text.size(), begunText.size());
        EXPECT_TRUE(begunText.compare(0, sink.text.size(), sink.text) == 0)
            << "the first pieces' text, in order";
    }
}

}  // namespace

// What the pieces take is kept by the caller's memory, not by any thread: the block of a
// table written on the calling thread goes back to it for the next table, and the pieces'
// storage, made for the helpers too, returns to its pool.
TEST(PieceWriter, MemoryComesFromTheWorkspaceAndGoesBackToIt) {
    TableMemory memory;
    StringSink sink;
    const MakePiece numbers = [](std::size_t piece, unsigned, TextBlock& block) {
        block.append(std::to_string(piece) + ";");
    };
    writePieces(3, 0, numbers, sink, memory);
    ASSERT_TRUE(memory.spareBlock);
    const char* const spare = memory.spareBlock.get();
    writePieces(3, 0, numbers, sink, memory);
    EXPECT_EQ(memory.spareBlock.get(), spare);
    EXPECT_EQ(memory.buffers.keptBytes(), 0u);
    writePieces(3, 1, numbers, sink, memory);
#if defined(__linux__)
    // Large buffers lie in mappings of their own only there.
    EXPECT_GT(memory.buffers.keptBytes(), 0u);
#endif
    EXPECT_EQ(sink.text, "0;1;2;0;1;2;0;1;2;");
}
