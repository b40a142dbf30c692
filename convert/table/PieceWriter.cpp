#include "table/PieceWriter.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ByteBuffer.h"

namespace quenlix {

namespace {

// 1.5 MiB: a piece of the table writer's (128 Ki cells) fits without growing unless its cells are
// unusually long. Growing costs a copy and fresh pages.
constexpr std::size_t kPieceBlockSize = std::size_t{3} << 19;
constexpr std::size_t kSlotBytes = kPieceBlockSize + TextBlock::kSlack;

// Piece k is made in slot k % slots: one slot per thread, and one that is being written. Every
// thread, the calling one included, does what is due: it writes the finished pieces in order
// when no other thread is writing, or else makes the next piece nobody has taken once that
// piece's slot is free (the piece made in it before, k - slots, is written), or else waits. So
// the writing goes to whichever thread is free, and no thread ever waits for a piece after its
// own. (A thread that only writes, making pieces while it waits, holds the others up;
// bench/README.md: piece writing.)
class PiecePipeline {
  public:
    PiecePipeline(std::size_t pieceCount, unsigned threads, const MakePiece& makePiece,
                  OutputSink& sink, BufferPool& buffers, const StopRequest* stop)
        : pieceCount_(pieceCount),
          makePiece_(makePiece),
          stop_(stop),
          sink_(sink),
          storage_((threads + 2) * kSlotBytes, &buffers) {
        for (unsigned k = 0; k < threads + 2; ++k) {
            char* start = reinterpret_cast<char*>(storage_.data()) + k * kSlotBytes;
            slots_.push_back(Slot{TextBlock::over(start, kPieceBlockSize)});
        }
    }

    void run(unsigned threads) {
        std::vector<std::thread> helpers;
        helpers.reserve(threads);
        try {
            for (unsigned t = 0; t < threads; ++t) {
                helpers.emplace_back([this, t] { work(t); });
            }
        } catch (...) {
            stop(std::current_exception());
        }
        work(threads);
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

    void work(unsigned maker) {
        std::unique_lock lock(mutex_);
        while (!stopped_ && written_ < pieceCount_) {
            if (!writing_ && nextIsReady()) {
                writeReady(lock);
            } else if (nextPiece_ < pieceCount_ && nextPiece_ < written_ + slots_.size()) {
                make(nextPiece_++, maker, lock);
            } else {
                changed_.wait(lock);
            }
        }
    }

    bool nextIsReady() const {
        const Slot& slot = slots_[written_ % slots_.size()];
        return written_ < pieceCount_ && slot.ready && slot.piece == written_;
    }

    // Writes the pieces that are ready, in order, with the lock released meanwhile; no other
    // thread writes until it is done.
    void writeReady(std::unique_lock<std::mutex>& lock) {
        writing_ = true;
        while (!stopped_ && nextIsReady()) {
            Slot& slot = slots_[written_ % slots_.size()];
            const bool written = unlocked(lock, [&] {
                const std::string_view text = slot.block.text();
                sink_.write(text.data(), text.size());
            });
            if (!written) {
                break;
            }
            slot.ready = false;
            ++written_;
            changed_.notify_all();
        }
        writing_ = false;
    }

    // Makes `piece` in its slot, with the lock released meanwhile.
    void make(std::size_t piece, unsigned maker, std::unique_lock<std::mutex>& lock) {
        Slot& slot = slots_[piece % slots_.size()];
        slot.piece = piece;
        const bool made = unlocked(lock, [&] {
            stopIfRequested(stop_);
            slot.block.clear();
            makePiece_(piece, maker, slot.block);
        });
        if (made) {
            slot.ready = true;
            changed_.notify_all();
        }
    }

    // Runs `step` with the lock released and takes it again; false when the step threw, which
    // stops the work.
    template <typename Step>
    bool unlocked(std::unique_lock<std::mutex>& lock, Step step) {
        lock.unlock();
        bool done = true;
        try {
            step();
        } catch (...) {
            stop(std::current_exception());
            done = false;
        }
        lock.lock();
        return done;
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
    const StopRequest* stop_;
    OutputSink& sink_;
    // Every slot's block in one buffer: large enough for huge pages, so that the blocks take a
    // few page faults rather than one per 4 KiB, which are dear on a virtual machine
    // (bench/README.md: piece blocks).
    ByteBuffer storage_;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t nextPiece_ = 0;
    std::size_t written_ = 0;  // pieces handed to the sink
    bool writing_ = false;     // a thread is handing pieces to the sink
    bool stopped_ = false;
    std::exception_ptr failure_;
};

}  // namespace

void writePieces(std::size_t pieceCount, unsigned threads, const MakePiece& makePiece,
                 OutputSink& sink, TableMemory& memory, const StopRequest* stop) {
    if (threads == 0) {
        TextBlock block(sink, &memory.spareBlock);
        for (std::size_t piece = 0; piece < pieceCount; ++piece) {
            stopIfRequested(stop);
            makePiece(piece, 0, block);
        }
        block.finish();
        return;
    }
    PiecePipeline(pieceCount, threads, makePiece, sink, memory.buffers, stop).run(threads);
}

void writePieces(std::size_t pieceCount, unsigned threads, const MakePiece& makePiece,
                 OutputSink& sink) {
    TableMemory memory;
    writePieces(pieceCount, threads, makePiece, sink, memory);
}

}  // namespace quenlix
