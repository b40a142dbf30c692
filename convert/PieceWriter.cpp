#include "PieceWriter.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "ByteBuffer.h"

namespace quenlix {

namespace {

// 1.5 MiB: a piece of the table writer's (128 Ki cells) fits without growing unless its cells are
// unusually long. Growing costs a copy and fresh pages.
constexpr std::size_t kPieceBlockSize = std::size_t{3} << 19;
constexpr std::size_t kSlotBytes = kPieceBlockSize + TextBlock::kSlack;

// Piece k is made in slot k % slots, one slot per thread that makes pieces and one that is being
// written. A helper takes the next piece in order and waits until the piece before it in that
// slot, k - slots, has been written; the calling thread writes each piece in order, making
// pieces itself while it waits. So a thread only ever waits for pieces before its own, which are
// made or being made, and at most `slots` pieces are held at once.
class PiecePipeline {
  public:
    PiecePipeline(std::size_t pieceCount, unsigned threads, const MakePiece& makePiece)
        : pieceCount_(pieceCount), makePiece_(makePiece), storage_((threads + 2) * kSlotBytes) {
        for (unsigned k = 0; k < threads + 2; ++k) {
            char* start = reinterpret_cast<char*>(storage_.data()) + k * kSlotBytes;
            slots_.push_back(Slot{TextBlock::over(start, kPieceBlockSize)});
        }
    }

    void run(unsigned threads, OutputSink& sink) {
        std::vector<std::thread> helpers;
        helpers.reserve(threads);
        try {
            for (unsigned t = 0; t < threads; ++t) {
                helpers.emplace_back([this, t] { makePieces(t); });
            }
            writeInOrder(sink, threads);
        } catch (...) {
            stop(std::current_exception());
        }
        for (std::thread& helper : helpers) {
            helper.join();
        }
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

  private:
    struct Slot {
        TextBlock block;
        std::size_t piece = 0;  // the piece it holds or is made for
        bool ready = false;     // the piece is complete and waits to be written
    };

    void makePieces(unsigned helper) {
        std::unique_lock lock(mutex_);
        while (nextPiece_ < pieceCount_ && !stopped_) {
            const std::size_t piece = nextPiece_++;
            // Its slot is free once the piece made in it before, piece - slots, is written.
            changed_.wait(lock, [&] { return stopped_ || piece < written_ + slots_.size(); });
            if (stopped_) {
                return;
            }
            make(piece, helper, lock);
        }
    }

    // Makes `piece` in its slot, with the lock released meanwhile; false when it failed.
    bool make(std::size_t piece, unsigned helper, std::unique_lock<std::mutex>& lock) {
        Slot& slot = slots_[piece % slots_.size()];
        slot.piece = piece;
        lock.unlock();
        try {
            slot.block.clear();
            makePiece_(piece, helper, slot.block);
        } catch (...) {
            stop(std::current_exception());
            lock.lock();
            return false;
        }
        lock.lock();
        slot.ready = true;
        changed_.notify_all();
        return true;
    }

    // While the next piece in order is not ready, this thread makes the next piece nobody has
    // taken, if its slot is free, rather than wait: on a machine with as many processors as
    // helpers it would otherwise sit idle for a thread wake-up, or compete with the helpers for
    // a processor, while they make what it then writes.
    void writeInOrder(OutputSink& sink, unsigned ownHelperNumber) {
        for (std::size_t piece = 0; piece < pieceCount_; ++piece) {
            Slot& slot = slots_[piece % slots_.size()];
            std::unique_lock lock(mutex_);
            for (;;) {
                if (stopped_) {
                    return;
                }
                if (slot.ready && slot.piece == piece) {
                    break;
                }
                if (nextPiece_ < pieceCount_ && nextPiece_ < written_ + slots_.size()) {
                    if (!make(nextPiece_++, ownHelperNumber, lock)) {
                        return;
                    }
                    continue;
                }
                changed_.wait(lock);
            }
            lock.unlock();
            const std::string_view text = slot.block.text();
            sink.write(text.data(), text.size());
            lock.lock();
            slot.ready = false;
            ++written_;
            changed_.notify_all();
        }
    }

    void stop(std::exception_ptr failure) {
        const std::lock_guard lock(mutex_);
        if (!failure_) {
            failure_ = failure;
        }
        stopped_ = true;
        changed_.notify_all();
    }

    const std::size_t pieceCount_;
    const MakePiece& makePiece_;
    // Every slot's block in one buffer: large enough for huge pages, so that the blocks take a
    // few page faults rather than one per 4 KiB. (With a block of its own each, a 1340 x 2000
    // float table took 560 more page faults than on one thread, and its processor time rose from
    // 28 to 46-52 ms, most of it in the virtual machine's page fault handling.)
    ByteBuffer storage_;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t nextPiece_ = 0;
    std::size_t written_ = 0;  // pieces handed to the sink
    bool stopped_ = false;
    std::exception_ptr failure_;
};

}  // namespace

void writePieces(std::size_t pieceCount, unsigned threads, const MakePiece& makePiece,
                 OutputSink& sink) {
    if (threads == 0) {
        TextBlock block(sink);
        for (std::size_t piece = 0; piece < pieceCount; ++piece) {
            makePiece(piece, 0, block);
        }
        block.finish();
        return;
    }
    PiecePipeline(pieceCount, threads, makePiece).run(threads, sink);
}

}  // namespace quenlix
